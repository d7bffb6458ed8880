// The library object: the engine, the three settings and the progress and cancel words, with
// one member per automation member. The exported DI_ functions call these members on one global
// instance; automation clients create further, independent instances.
#pragma once
#include <atomic>
#include <string>

#include "diskimage/diskfunc.h"
#include "platform/files.h"
#include "platform/textconv.h"
#include "platform/types.h"

class CDiskImage {
public:
  CDiskImage();
  ~CDiskImage();
  CDiskImage(const CDiskImage&) = delete;
  CDiskImage& operator=(const CDiskImage&) = delete;

  // Objects alive plus server locks; the library may be unloaded only when this is 0.
  static LONG ModuleLocks();
  static void LockModule();
  static void UnlockModule();

  // Properties. Text results are system strings the caller frees.
  BSTR GetImageFilename() const;
  void SetImageFilename(LPCWSTR name);
  BOOL GetImageService() const;
  BOOL SetImageService(BOOL use);
  BOOL GetImageClean() const;
  BOOL SetImageClean(BOOL clean);

  // Methods, in the order of the automation members. Results: 0 or 0x80080000 | Win32 code.
  void ProgressFuncReset();
  int ProgressFunc(BOOL cancel);
  int SetDiskGeometry(int heads, int sectorsPerTrack, int bytesPerSector);
  int GetDiskNumList(int* mask, int firstDisk);
  int GetDiskInfo(int* disk, int* mediaType, int* driveMask, LONGLONG* size, int* heads, int* sectorsPerTrack,
                  int* bytesPerSector, int* partitions);
  int OpenDiskImage(int disk, BOOL lockVolumes, BOOL writeProtect);
  int OpenDiskDevice(int disk, BOOL writeProtect);
  int CreateDiskImage(int disk, BOOL overwrite, LONGLONG size, int bootTemplate);
  int RestoreDiskImage(int disk, BOOL overwrite, LPCWSTR source);
  int SaveDiskImage(LPCWSTR target, int mode, BOOL overwrite);
  int CopyDiskImage(int targetDisk);
  int FlushDiskImage();
  int CloseDiskImage();
  int CopyFilesToDiskImage(LPCWSTR spec, BOOL overwrite, BOOL goOn);
  int GetPartitionInfo(int index, int* type, LONGLONG* length, LONGLONG* volumeLength);
  int GetVolumeInfo(int index, int* kind, BSTR* label, LONGLONG* dataBytes, LONGLONG* freeBytes);
  int GetVolumeFormatInfo(int index, BSTR* text);
  int CheckVolume(int index, int* severity, BSTR* text);
  int SetCurrentVolumeDir(int index, LPCWSTR path);
  int GetCurrentVolumeDir(int index, BSTR* path);
  int FindNextVolumeDirEntry(int index, BOOL restart, int mask, BSTR* name, int* attributes);
  int GetVolumeDirEntryInfo(int index, LPCWSTR path, int* attributes, LONGLONG* size, FILETIME* creation,
                            FILETIME* lastAccess, FILETIME* lastWrite);
  int CreateVolumeDir(int index, LPCWSTR path);
  int DeleteVolumeDir(int index, LPCWSTR path);
  int CopyFileToVolume(int index, LPCWSTR pcFile, LPCWSTR volumePath, BOOL overwrite);
  int CopyFileFromVolume(int index, LPCWSTR pcFile, LPCWSTR volumePath, BOOL overwrite);
  int ReadVolumeFile(int index, LPCWSTR volumePath, DWORD offset, void* buffer, DWORD size, DWORD* read);
  int CopyVolumeFiles(int index, LPCWSTR sourceImage, int sourceIndex, BOOL overwrite);
  int DeleteVolumeFile(int index, LPCWSTR path);
  void PresetPartitionSize(int index, ULONGLONG size);
  void PresetVolumeName(int index, LPCWSTR name);
  void PresetVolumeUndefinedConf(int index);
  void PresetVolumeFatConf(int index, BOOL useDefaults, BOOL longNames, BOOL allowFat32, int fatCount,
                           int clusterSize, int rootEntries);
  void PresetVolumePartition(int index, int partitionKind);
  int AdjustLoaderCode(int slot, LPCWSTR codeFile, LPCWSTR oemName, LPCWSTR systemFile);
  int GetDiskDeviceInfo(int* busType, int* unused, BSTR* text);

private:
  static BOOL OnProgress(void* user, ULONGLONG done, ULONGLONG total);
  int Result(BOOL ok) const;

  CDiskFunc m_engine;
  std::u16string m_filename;
  bool m_service = false;
  bool m_clean = true;
  std::atomic<int> m_percent{0};
  std::atomic<int> m_cancel{0};
};
