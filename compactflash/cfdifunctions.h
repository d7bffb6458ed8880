// The table of disk-image library functions the CompactFlash engine binds by name. The engine
// declares the function types itself (it does not include the library's header); they are checked
// against the library's declarations. Text arguments are wide, text results system strings,
// 64-bit sizes passed in as two 32-bit halves, low half first.
#pragma once
#include "platform/files.h"
#include "platform/textconv.h"
#include "platform/types.h"

typedef int (*TDI_Initialize)();
typedef void (*TDI_Deinitialize)();
typedef BSTR (*TDI_GetImageFilename)();
typedef void (*TDI_SetImageFilename)(LPCWSTR name);
typedef BOOL (*TDI_GetImageService)();
typedef BOOL (*TDI_SetImageService)(BOOL use);
typedef BOOL (*TDI_GetImageClean)();
typedef BOOL (*TDI_SetImageClean)(BOOL clean);
typedef void (*TDI_ProgressFuncReset)();
typedef int (*TDI_ProgressFunc)(BOOL cancel);
typedef int (*TDI_SetDiskGeometry)(int heads, int sectorsPerTrack, int bytesPerSector);
typedef int (*TDI_GetDiskNumList)(int* mask, int firstDisk);
typedef int (*TDI_GetDiskInfo)(int* disk, int* mediaType, int* driveMask, LONGLONG* size, int* heads,
                               int* sectorsPerTrack, int* bytesPerSector, int* partitions);
typedef int (*TDI_GetDiskDeviceInfo)(int* busType, int* unused, BSTR* text);
typedef int (*TDI_OpenDiskImage)(int disk, BOOL lockVolumes, BOOL writeProtect);
typedef int (*TDI_CreateDiskImage)(int disk, BOOL overwrite, DWORD sizeLow, DWORD sizeHigh, int bootTemplate);
typedef int (*TDI_RestoreDiskImage)(int disk, BOOL overwrite, LPCWSTR source);
typedef int (*TDI_SaveDiskImage)(LPCWSTR target, int mode, BOOL overwrite);
typedef int (*TDI_CopyDiskImage)(int targetDisk);
typedef int (*TDI_FlushDiskImage)();
typedef int (*TDI_CloseDiskImage)();
typedef int (*TDI_CopyFilesToDiskImage)(LPCWSTR spec, BOOL overwrite, BOOL goOn);
typedef int (*TDI_GetPartitionInfo)(int index, int* type, LONGLONG* length, LONGLONG* volumeLength);
typedef int (*TDI_GetVolumeInfo)(int index, int* kind, BSTR* label, LONGLONG* dataBytes, LONGLONG* freeBytes);
typedef int (*TDI_GetVolumeFormatInfo)(int index, BSTR* text);
typedef int (*TDI_CheckVolume)(int index, int* severity, BSTR* text);
typedef int (*TDI_SetCurrentVolumeDir)(int index, LPCWSTR path);
typedef int (*TDI_GetCurrentVolumeDir)(int index, BSTR* path);
typedef int (*TDI_FindNextVolumeDirEntry)(int index, BOOL restart, int mask, BSTR* name, int* attributes);
typedef int (*TDI_GetVolumeDirEntryInfo)(int index, LPCWSTR path, int* attributes, LONGLONG* size,
                                         FILETIME* creation, FILETIME* lastAccess, FILETIME* lastWrite);
typedef int (*TDI_CreateVolumeDir)(int index, LPCWSTR path);
typedef int (*TDI_DeleteVolumeDir)(int index, LPCWSTR path);
typedef int (*TDI_CopyFileToVolume)(int index, LPCWSTR pcFile, LPCWSTR volumePath, BOOL overwrite);
typedef int (*TDI_CopyFileFromVolume)(int index, LPCWSTR pcFile, LPCWSTR volumePath, BOOL overwrite);
typedef int (*TDI_DeleteVolumeFile)(int index, LPCWSTR path);
typedef void (*TDI_PresetPartitionSize)(int index, DWORD sizeLow, DWORD sizeHigh);
typedef void (*TDI_PresetVolumeName)(int index, LPCWSTR name);
typedef void (*TDI_PresetVolumeUndefinedConf)(int index);
typedef void (*TDI_PresetVolumeFatConf)(int index, BOOL useDefaults, BOOL longNames, BOOL allowFat32, int fatCount,
                                        int clusterSize, int rootEntries);
typedef int (*TDI_AdjustLoaderCode)(int slot, LPCWSTR codeFile, LPCWSTR oemName, LPCWSTR systemFile);
// Bound apart from the table, when the library has it: reads a volume file's bytes into memory.
typedef int (*TDI_ReadVolumeFile)(int index, LPCWSTR volumePath, DWORD offset, void* buffer, DWORD size, DWORD* read);
// Bound apart from the table, when the library has it: copies the files of a volume of an image
// file onto a volume of the open disk, with no host files between.
typedef int (*TDI_CopyVolumeFiles)(int index, LPCWSTR sourceImage, int sourceIndex, BOOL overwrite);
// Bound apart from the table, when the library has it: opens a disk for its device information
// alone, reading none of it (closed by DI_CloseDiskImage).
typedef int (*TDI_OpenDiskDevice)(int disk, BOOL writeProtect);

// The bound table: the loaded flag, then the functions in binding order (g_DIFunctionNames).
struct TDIFunctionTable {
  int loaded;
  TDI_Initialize DI_Initialize;
  TDI_Deinitialize DI_Deinitialize;
  TDI_GetImageFilename DI_GetImageFilename;
  TDI_SetImageFilename DI_SetImageFilename;
  TDI_GetImageService DI_GetImageService;
  TDI_SetImageService DI_SetImageService;
  TDI_GetImageClean DI_GetImageClean;
  TDI_SetImageClean DI_SetImageClean;
  TDI_ProgressFuncReset DI_ProgressFuncReset;
  TDI_ProgressFunc DI_ProgressFunc;
  TDI_SetDiskGeometry DI_SetDiskGeometry;
  TDI_GetDiskNumList DI_GetDiskNumList;
  TDI_GetDiskInfo DI_GetDiskInfo;
  TDI_GetDiskDeviceInfo DI_GetDiskDeviceInfo;
  TDI_OpenDiskImage DI_OpenDiskImage;
  TDI_CreateDiskImage DI_CreateDiskImage;
  TDI_RestoreDiskImage DI_RestoreDiskImage;
  TDI_SaveDiskImage DI_SaveDiskImage;
  TDI_CopyDiskImage DI_CopyDiskImage;
  TDI_FlushDiskImage DI_FlushDiskImage;
  TDI_CloseDiskImage DI_CloseDiskImage;
  TDI_CopyFilesToDiskImage DI_CopyFilesToDiskImage;
  TDI_GetPartitionInfo DI_GetPartitionInfo;
  TDI_GetVolumeInfo DI_GetVolumeInfo;
  TDI_GetVolumeFormatInfo DI_GetVolumeFormatInfo;
  TDI_CheckVolume DI_CheckVolume;
  TDI_SetCurrentVolumeDir DI_SetCurrentVolumeDir;
  TDI_GetCurrentVolumeDir DI_GetCurrentVolumeDir;
  TDI_FindNextVolumeDirEntry DI_FindNextVolumeDirEntry;
  TDI_GetVolumeDirEntryInfo DI_GetVolumeDirEntryInfo;
  TDI_CreateVolumeDir DI_CreateVolumeDir;
  TDI_DeleteVolumeDir DI_DeleteVolumeDir;
  TDI_CopyFileToVolume DI_CopyFileToVolume;
  TDI_CopyFileFromVolume DI_CopyFileFromVolume;
  TDI_DeleteVolumeFile DI_DeleteVolumeFile;
  TDI_PresetPartitionSize DI_PresetPartitionSize;
  TDI_PresetVolumeName DI_PresetVolumeName;
  TDI_PresetVolumeUndefinedConf DI_PresetVolumeUndefinedConf;
  TDI_PresetVolumeFatConf DI_PresetVolumeFatConf;
  TDI_AdjustLoaderCode DI_AdjustLoaderCode;
};

#define CF_DI_FUNCTION_COUNT 40
// The exported names, in table order.
extern const char* const g_DIFunctionNames[CF_DI_FUNCTION_COUNT];
