// The exported functions of the disk-image library. Every function has C linkage and is meant
// to be fetched by name at run time. Text arguments are wide (UTF-16, NUL-terminated); text
// results are system strings the caller frees with SysFreeString. A result code is 0 on success,
// otherwise 0x80080000 | a Win32 error code. 64-bit sizes passed in are split into two 32-bit
// halves, low half first.
#pragma once
#include "platform/files.h"
#include "platform/textconv.h"
#include "platform/types.h"

#ifndef WINAPI
#define WINAPI
#endif
#define DI_EXPORT extern "C" __attribute__((visibility("default")))

#define DI_RESULT(code) (static_cast<int>(0x80080000u | static_cast<DWORD>(code)))

DI_EXPORT int WINAPI DI_Initialize();
DI_EXPORT void WINAPI DI_Deinitialize();
DI_EXPORT BSTR WINAPI DI_GetImageFilename();
DI_EXPORT void WINAPI DI_SetImageFilename(LPCWSTR name);
DI_EXPORT BOOL WINAPI DI_GetImageService();
DI_EXPORT BOOL WINAPI DI_SetImageService(BOOL use);
DI_EXPORT BOOL WINAPI DI_GetImageClean();
DI_EXPORT BOOL WINAPI DI_SetImageClean(BOOL clean);
DI_EXPORT void WINAPI DI_ProgressFuncReset();
DI_EXPORT int WINAPI DI_ProgressFunc(BOOL cancel);
DI_EXPORT int WINAPI DI_SetDiskGeometry(int heads, int sectorsPerTrack, int bytesPerSector);
DI_EXPORT int WINAPI DI_GetDiskNumList(int* mask, int firstDisk);
DI_EXPORT int WINAPI DI_GetDiskInfo(int* disk, int* mediaType, int* driveMask, LONGLONG* size, int* heads,
                                    int* sectorsPerTrack, int* bytesPerSector, int* partitions);
DI_EXPORT int WINAPI DI_GetDiskDeviceInfo(int* busType, int* unused, BSTR* text);
DI_EXPORT int WINAPI DI_OpenDiskImage(int disk, BOOL lockVolumes, BOOL writeProtect);
DI_EXPORT int WINAPI DI_CreateDiskImage(int disk, BOOL overwrite, DWORD sizeLow, DWORD sizeHigh, int bootTemplate);
DI_EXPORT int WINAPI DI_RestoreDiskImage(int disk, BOOL overwrite, LPCWSTR source);
DI_EXPORT int WINAPI DI_SaveDiskImage(LPCWSTR target, int mode, BOOL overwrite);
DI_EXPORT int WINAPI DI_CopyDiskImage(int targetDisk);
DI_EXPORT int WINAPI DI_FlushDiskImage();
DI_EXPORT int WINAPI DI_CloseDiskImage();
DI_EXPORT int WINAPI DI_CopyFilesToDiskImage(LPCWSTR spec, BOOL overwrite, BOOL goOn);
DI_EXPORT int WINAPI DI_GetPartitionInfo(int index, int* type, LONGLONG* length, LONGLONG* volumeLength);
DI_EXPORT int WINAPI DI_GetVolumeInfo(int index, int* kind, BSTR* label, LONGLONG* dataBytes, LONGLONG* freeBytes);
DI_EXPORT int WINAPI DI_GetVolumeFormatInfo(int index, BSTR* text);
DI_EXPORT int WINAPI DI_CheckVolume(int index, int* severity, BSTR* text);
DI_EXPORT int WINAPI DI_SetCurrentVolumeDir(int index, LPCWSTR path);
DI_EXPORT int WINAPI DI_GetCurrentVolumeDir(int index, BSTR* path);
DI_EXPORT int WINAPI DI_FindNextVolumeDirEntry(int index, BOOL restart, int mask, BSTR* name, int* attributes);
DI_EXPORT int WINAPI DI_GetVolumeDirEntryInfo(int index, LPCWSTR path, int* attributes, LONGLONG* size,
                                              FILETIME* creation, FILETIME* lastAccess, FILETIME* lastWrite);
DI_EXPORT int WINAPI DI_CreateVolumeDir(int index, LPCWSTR path);
DI_EXPORT int WINAPI DI_DeleteVolumeDir(int index, LPCWSTR path);
DI_EXPORT int WINAPI DI_CopyFileToVolume(int index, LPCWSTR pcFile, LPCWSTR volumePath, BOOL overwrite);
DI_EXPORT int WINAPI DI_CopyFileFromVolume(int index, LPCWSTR pcFile, LPCWSTR volumePath, BOOL overwrite);
DI_EXPORT int WINAPI DI_DeleteVolumeFile(int index, LPCWSTR path);
// Reads up to 'size' bytes of a volume file from byte 'offset' into 'buffer' (*read: the count, 0
// at or past the end). Fails as DI_CopyFileFromVolume does on a damaged chain (7), and with 1392
// for a file whose clusters the last DI_CheckVolume of the volume found shared (MultipleClusters).
DI_EXPORT int WINAPI DI_ReadVolumeFile(int index, LPCWSTR volumePath, DWORD offset, void* buffer, DWORD size,
                                       DWORD* read);
// Copies the files and folders of volume 'sourceIndex' of the image file 'sourceImage' (opened
// by the call and closed again; not the open disk) onto volume 'index' of the open disk, as
// DI_CopyFileFromVolume of every file into a host folder and DI_CopyFilesToDiskImage of that
// folder would: names and bytes as they are, the archive bit set, read-only kept, hidden and
// system dropped, the last write and access times kept (a missing one
// and the creation time: the time of the copy), an empty folder made as such, the entries in the
// order of a copy list. Progress as DI_CopyFilesToDiskImage; stops at the first failure (7: a
// damaged chain in the source); the bytes written are on the disk when it returns.
DI_EXPORT int WINAPI DI_CopyVolumeFiles(int index, LPCWSTR sourceImage, int sourceIndex, BOOL overwrite);
// Opens disk 'disk' (never locking its volumes) for what DI_GetDiskInfo and DI_GetDiskDeviceInfo
// tell of the device: it fails as DI_OpenDiskImage does, but reads none of the disk (no partition,
// no volume: DI_GetDiskInfo gives 0 partitions). DI_CloseDiskImage closes it.
DI_EXPORT int WINAPI DI_OpenDiskDevice(int disk, BOOL writeProtect);
DI_EXPORT void WINAPI DI_PresetPartitionSize(int index, DWORD sizeLow, DWORD sizeHigh);
DI_EXPORT void WINAPI DI_PresetVolumeName(int index, LPCWSTR name);
DI_EXPORT void WINAPI DI_PresetVolumeUndefinedConf(int index);
DI_EXPORT void WINAPI DI_PresetVolumeFatConf(int index, BOOL useDefaults, BOOL longNames, BOOL allowFat32,
                                             int fatCount, int clusterSize, int rootEntries);
DI_EXPORT void WINAPI DI_PresetVolumePartition(int index, int partitionKind);
DI_EXPORT int WINAPI DI_AdjustLoaderCode(int slot, LPCWSTR codeFile, LPCWSTR oemName, LPCWSTR systemFile);

// Function types, for callers that fetch the functions by name.
typedef int(WINAPI* PFN_DI_Initialize)();
typedef void(WINAPI* PFN_DI_Deinitialize)();
typedef BSTR(WINAPI* PFN_DI_GetImageFilename)();
typedef void(WINAPI* PFN_DI_SetImageFilename)(LPCWSTR);
typedef BOOL(WINAPI* PFN_DI_GetImageService)();
typedef BOOL(WINAPI* PFN_DI_SetImageService)(BOOL);
typedef BOOL(WINAPI* PFN_DI_GetImageClean)();
typedef BOOL(WINAPI* PFN_DI_SetImageClean)(BOOL);
typedef void(WINAPI* PFN_DI_ProgressFuncReset)();
typedef int(WINAPI* PFN_DI_ProgressFunc)(BOOL);
typedef int(WINAPI* PFN_DI_SetDiskGeometry)(int, int, int);
typedef int(WINAPI* PFN_DI_GetDiskNumList)(int*, int);
typedef int(WINAPI* PFN_DI_GetDiskInfo)(int*, int*, int*, LONGLONG*, int*, int*, int*, int*);
typedef int(WINAPI* PFN_DI_GetDiskDeviceInfo)(int*, int*, BSTR*);
typedef int(WINAPI* PFN_DI_OpenDiskImage)(int, BOOL, BOOL);
typedef int(WINAPI* PFN_DI_CreateDiskImage)(int, BOOL, DWORD, DWORD, int);
typedef int(WINAPI* PFN_DI_RestoreDiskImage)(int, BOOL, LPCWSTR);
typedef int(WINAPI* PFN_DI_SaveDiskImage)(LPCWSTR, int, BOOL);
typedef int(WINAPI* PFN_DI_CopyDiskImage)(int);
typedef int(WINAPI* PFN_DI_FlushDiskImage)();
typedef int(WINAPI* PFN_DI_CloseDiskImage)();
typedef int(WINAPI* PFN_DI_CopyFilesToDiskImage)(LPCWSTR, BOOL, BOOL);
typedef int(WINAPI* PFN_DI_GetPartitionInfo)(int, int*, LONGLONG*, LONGLONG*);
typedef int(WINAPI* PFN_DI_GetVolumeInfo)(int, int*, BSTR*, LONGLONG*, LONGLONG*);
typedef int(WINAPI* PFN_DI_GetVolumeFormatInfo)(int, BSTR*);
typedef int(WINAPI* PFN_DI_CheckVolume)(int, int*, BSTR*);
typedef int(WINAPI* PFN_DI_SetCurrentVolumeDir)(int, LPCWSTR);
typedef int(WINAPI* PFN_DI_GetCurrentVolumeDir)(int, BSTR*);
typedef int(WINAPI* PFN_DI_FindNextVolumeDirEntry)(int, BOOL, int, BSTR*, int*);
typedef int(WINAPI* PFN_DI_GetVolumeDirEntryInfo)(int, LPCWSTR, int*, LONGLONG*, FILETIME*, FILETIME*, FILETIME*);
typedef int(WINAPI* PFN_DI_CreateVolumeDir)(int, LPCWSTR);
typedef int(WINAPI* PFN_DI_DeleteVolumeDir)(int, LPCWSTR);
typedef int(WINAPI* PFN_DI_CopyFileToVolume)(int, LPCWSTR, LPCWSTR, BOOL);
typedef int(WINAPI* PFN_DI_CopyFileFromVolume)(int, LPCWSTR, LPCWSTR, BOOL);
typedef int(WINAPI* PFN_DI_DeleteVolumeFile)(int, LPCWSTR);
typedef int(WINAPI* PFN_DI_ReadVolumeFile)(int, LPCWSTR, DWORD, void*, DWORD, DWORD*);
typedef int(WINAPI* PFN_DI_CopyVolumeFiles)(int, LPCWSTR, int, BOOL);
typedef int(WINAPI* PFN_DI_OpenDiskDevice)(int, BOOL);
typedef void(WINAPI* PFN_DI_PresetPartitionSize)(int, DWORD, DWORD);
typedef void(WINAPI* PFN_DI_PresetVolumeName)(int, LPCWSTR);
typedef void(WINAPI* PFN_DI_PresetVolumeUndefinedConf)(int);
typedef void(WINAPI* PFN_DI_PresetVolumeFatConf)(int, BOOL, BOOL, BOOL, int, int, int);
typedef void(WINAPI* PFN_DI_PresetVolumePartition)(int, int);
typedef int(WINAPI* PFN_DI_AdjustLoaderCode)(int, LPCWSTR, LPCWSTR, LPCWSTR);
