// The exported functions: each calls the member of the same name on the global library object,
// which DI_Initialize creates and DI_Deinitialize deletes.
#include "diskimage/diskimage_api.h"

#include <new>

#include "diskimage/diskimage_obj.h"

namespace {
// The single library object, shared by all callers in the process. Null before DI_Initialize,
// after DI_Deinitialize and after a failed allocation, so the exported functions that forward to
// it test it first. Whatever the object holds, such as settings and the open disk, ends with it.
CDiskImage* g_instance = nullptr;

// Leaves the calling function early when no object exists. The semicolon comes from the place of
// use, and void functions pass an empty argument, which leaves a plain return. It expands to a
// bare if, so it belongs on a line of its own: an else written after it would attach to this test.
#define NEED_INSTANCE(failValue) \
  if (!g_instance) return failValue
// The result for functions that report a code: it lets a caller tell a missing DI_Initialize from
// a failure of the operation itself. Out parameters are then normally left as they were, because
// the return comes before the object could fill them.
constexpr int kNoInstance = DI_RESULT(ERROR_NOT_READY);
}  // namespace

// Returns 0 on success, otherwise the out-of-memory code, in which case g_instance stays null and
// later calls take their no-instance path.
DI_EXPORT int WINAPI DI_Initialize() {
  // A repeated call starts afresh: the old object goes first, and with it any open disk and
  // unflushed volume changes. On the first call this deletes a null pointer, which does nothing.
  DI_Deinitialize();
  g_instance = new (std::nothrow) CDiskImage;
  return g_instance ? 0 : DI_RESULT(ERROR_NOT_ENOUGH_MEMORY);
}

// Harmless without an object. Callers that want to keep pending volume changes call
// DI_FlushDiskImage before this.
DI_EXPORT void WINAPI DI_Deinitialize() {
  delete g_instance;  // drops the volumes without flushing and closes the disk
  // Without the reset, later calls would pass the null test with a dangling pointer, and the next
  // DI_Initialize would delete the object twice.
  g_instance = nullptr;
}

// Without an object the result is a null BSTR, which by COM convention equals an empty string, so
// it does not show that the library is uninitialized.
DI_EXPORT BSTR WINAPI DI_GetImageFilename() {
  NEED_INSTANCE(nullptr);
  return g_instance->GetImageFilename();
}

DI_EXPORT void WINAPI DI_SetImageFilename(LPCWSTR name) {
  NEED_INSTANCE();
  g_instance->SetImageFilename(name);
}

// FALSE also stands for a missing object here, since a BOOL has no room for the not-ready code;
// the same holds for the other BOOL functions.
DI_EXPORT BOOL WINAPI DI_GetImageService() {
  NEED_INSTANCE(FALSE);
  return g_instance->GetImageService();
}

DI_EXPORT BOOL WINAPI DI_SetImageService(BOOL use) {
  NEED_INSTANCE(FALSE);
  return g_instance->SetImageService(use);
}

DI_EXPORT BOOL WINAPI DI_GetImageClean() {
  NEED_INSTANCE(FALSE);
  return g_instance->GetImageClean();
}

DI_EXPORT BOOL WINAPI DI_SetImageClean(BOOL clean) {
  NEED_INSTANCE(FALSE);
  return g_instance->SetImageClean(clean);
}

DI_EXPORT void WINAPI DI_ProgressFuncReset() {
  NEED_INSTANCE();
  g_instance->ProgressFuncReset();
}

// Gives 0 rather than the not-ready code when no object exists, so a progress loop cannot detect a
// missing DI_Initialize through it.
DI_EXPORT int WINAPI DI_ProgressFunc(BOOL cancel) {
  NEED_INSTANCE(0);
  return g_instance->ProgressFunc(cancel);
}

DI_EXPORT int WINAPI DI_SetDiskGeometry(int heads, int sectorsPerTrack, int bytesPerSector) {
  NEED_INSTANCE(kNoInstance);
  return g_instance->SetDiskGeometry(heads, sectorsPerTrack, bytesPerSector);
}

DI_EXPORT int WINAPI DI_GetDiskNumList(int* mask, int firstDisk) {
  NEED_INSTANCE(kNoInstance);
  return g_instance->GetDiskNumList(mask, firstDisk);
}

DI_EXPORT int WINAPI DI_GetDiskInfo(int* disk, int* mediaType, int* driveMask, LONGLONG* size, int* heads,
                                    int* sectorsPerTrack, int* bytesPerSector, int* partitions) {
  NEED_INSTANCE(kNoInstance);
  return g_instance->GetDiskInfo(disk, mediaType, driveMask, size, heads, sectorsPerTrack, bytesPerSector, partitions);
}

// On the not-ready path text is not written, so a caller that frees it afterwards sets it to null
// before the call. The same goes for the other BSTR out parameters.
DI_EXPORT int WINAPI DI_GetDiskDeviceInfo(int* busType, int* unused, BSTR* text) {
  NEED_INSTANCE(kNoInstance);
  return g_instance->GetDiskDeviceInfo(busType, unused, text);
}

DI_EXPORT int WINAPI DI_OpenDiskImage(int disk, BOOL lockVolumes, BOOL writeProtect) {
  NEED_INSTANCE(kNoInstance);
  return g_instance->OpenDiskImage(disk, lockVolumes, writeProtect);
}

DI_EXPORT int WINAPI DI_OpenDiskDevice(int disk, BOOL writeProtect) {
  NEED_INSTANCE(kNoInstance);
  return g_instance->OpenDiskDevice(disk, writeProtect);
}

DI_EXPORT int WINAPI DI_CreateDiskImage(int disk, BOOL overwrite, DWORD sizeLow, DWORD sizeHigh, int bootTemplate) {
  NEED_INSTANCE(kNoInstance);
  // The size arrives as two 32-bit halves. The high one is widened before the shift, because
  // shifting a 32-bit value by 32 is undefined. Example: sizeHigh 1 and sizeLow 0 give 4294967296
  // bytes, 4 GiB.
  const ULONGLONG size = (static_cast<ULONGLONG>(sizeHigh) << 32) | sizeLow;
  return g_instance->CreateDiskImage(disk, overwrite, static_cast<LONGLONG>(size), bootTemplate);
}

DI_EXPORT int WINAPI DI_RestoreDiskImage(int disk, BOOL overwrite, LPCWSTR source) {
  NEED_INSTANCE(kNoInstance);
  return g_instance->RestoreDiskImage(disk, overwrite, source);
}

DI_EXPORT int WINAPI DI_SaveDiskImage(LPCWSTR target, int mode, BOOL overwrite) {
  NEED_INSTANCE(kNoInstance);
  return g_instance->SaveDiskImage(target, mode, overwrite);
}

DI_EXPORT int WINAPI DI_CopyDiskImage(int targetDisk) {
  NEED_INSTANCE(kNoInstance);
  return g_instance->CopyDiskImage(targetDisk);
}

DI_EXPORT int WINAPI DI_FlushDiskImage() {
  NEED_INSTANCE(kNoInstance);
  return g_instance->FlushDiskImage();
}

DI_EXPORT int WINAPI DI_CloseDiskImage() {
  NEED_INSTANCE(kNoInstance);
  return g_instance->CloseDiskImage();
}

DI_EXPORT int WINAPI DI_CopyFilesToDiskImage(LPCWSTR spec, BOOL overwrite, BOOL goOn) {
  NEED_INSTANCE(kNoInstance);
  return g_instance->CopyFilesToDiskImage(spec, overwrite, goOn);
}

DI_EXPORT int WINAPI DI_GetPartitionInfo(int index, int* type, LONGLONG* length, LONGLONG* volumeLength) {
  NEED_INSTANCE(kNoInstance);
  return g_instance->GetPartitionInfo(index, type, length, volumeLength);
}

DI_EXPORT int WINAPI DI_GetVolumeInfo(int index, int* kind, BSTR* label, LONGLONG* dataBytes, LONGLONG* freeBytes) {
  NEED_INSTANCE(kNoInstance);
  return g_instance->GetVolumeInfo(index, kind, label, dataBytes, freeBytes);
}

DI_EXPORT int WINAPI DI_GetVolumeFormatInfo(int index, BSTR* text) {
  NEED_INSTANCE(kNoInstance);
  return g_instance->GetVolumeFormatInfo(index, text);
}

DI_EXPORT int WINAPI DI_CheckVolume(int index, int* severity, BSTR* text) {
  NEED_INSTANCE(kNoInstance);
  return g_instance->CheckVolume(index, severity, text);
}

DI_EXPORT int WINAPI DI_SetCurrentVolumeDir(int index, LPCWSTR path) {
  NEED_INSTANCE(kNoInstance);
  return g_instance->SetCurrentVolumeDir(index, path);
}

DI_EXPORT int WINAPI DI_GetCurrentVolumeDir(int index, BSTR* path) {
  NEED_INSTANCE(kNoInstance);
  return g_instance->GetCurrentVolumeDir(index, path);
}

// No cursor is passed, so the position of a listing has to be kept behind the object between
// calls; restart is how a caller asks to begin again.
DI_EXPORT int WINAPI DI_FindNextVolumeDirEntry(int index, BOOL restart, int mask, BSTR* name, int* attributes) {
  NEED_INSTANCE(kNoInstance);
  return g_instance->FindNextVolumeDirEntry(index, restart, mask, name, attributes);
}

DI_EXPORT int WINAPI DI_GetVolumeDirEntryInfo(int index, LPCWSTR path, int* attributes, LONGLONG* size,
                                              FILETIME* creation, FILETIME* lastAccess, FILETIME* lastWrite) {
  NEED_INSTANCE(kNoInstance);
  return g_instance->GetVolumeDirEntryInfo(index, path, attributes, size, creation, lastAccess, lastWrite);
}

DI_EXPORT int WINAPI DI_CreateVolumeDir(int index, LPCWSTR path) {
  NEED_INSTANCE(kNoInstance);
  return g_instance->CreateVolumeDir(index, path);
}

DI_EXPORT int WINAPI DI_DeleteVolumeDir(int index, LPCWSTR path) {
  NEED_INSTANCE(kNoInstance);
  return g_instance->DeleteVolumeDir(index, path);
}

// The engine's method of this name also takes attribute changes and a createDirs flag. Callers
// cannot set them here, so the object has to choose them.
DI_EXPORT int WINAPI DI_CopyFileToVolume(int index, LPCWSTR pcFile, LPCWSTR volumePath, BOOL overwrite) {
  NEED_INSTANCE(kNoInstance);
  return g_instance->CopyFileToVolume(index, pcFile, volumePath, overwrite);
}

DI_EXPORT int WINAPI DI_CopyFileFromVolume(int index, LPCWSTR pcFile, LPCWSTR volumePath, BOOL overwrite) {
  NEED_INSTANCE(kNoInstance);
  return g_instance->CopyFileFromVolume(index, pcFile, volumePath, overwrite);
}

// offset has 32 bits, although the engine's read takes 64, so a read can start no later than byte
// 4294967295 of the file.
DI_EXPORT int WINAPI DI_ReadVolumeFile(int index, LPCWSTR volumePath, DWORD offset, void* buffer, DWORD size,
                                       DWORD* read) {
  // Cleared before the instance test, so that a caller who looks only at the count sees no bytes
  // even on the not-ready path. A null read is allowed at this point.
  if (read) *read = 0;
  NEED_INSTANCE(kNoInstance);
  return g_instance->ReadVolumeFile(index, volumePath, offset, buffer, size, read);
}

DI_EXPORT int WINAPI DI_CopyVolumeFiles(int index, LPCWSTR sourceImage, int sourceIndex, BOOL overwrite) {
  NEED_INSTANCE(kNoInstance);
  return g_instance->CopyVolumeFiles(index, sourceImage, sourceIndex, overwrite);
}

DI_EXPORT int WINAPI DI_DeleteVolumeFile(int index, LPCWSTR path) {
  NEED_INSTANCE(kNoInstance);
  return g_instance->DeleteVolumeFile(index, path);
}

// Has no result, so a preset made before DI_Initialize is dropped silently, as with the other
// preset functions; one made earlier does not carry over to a new object.
DI_EXPORT void WINAPI DI_PresetPartitionSize(int index, DWORD sizeLow, DWORD sizeHigh) {
  NEED_INSTANCE();
  // Joined as in DI_CreateDiskImage but kept unsigned. Example: sizeHigh 2 and sizeLow 0x80000000
  // give 8 GiB + 2 GiB = 10737418240 bytes.
  g_instance->PresetPartitionSize(index, (static_cast<ULONGLONG>(sizeHigh) << 32) | sizeLow);
}

DI_EXPORT void WINAPI DI_PresetVolumeName(int index, LPCWSTR name) {
  NEED_INSTANCE();
  g_instance->PresetVolumeName(index, name);
}

DI_EXPORT void WINAPI DI_PresetVolumeUndefinedConf(int index) {
  NEED_INSTANCE();
  g_instance->PresetVolumeUndefinedConf(index);
}

DI_EXPORT void WINAPI DI_PresetVolumeFatConf(int index, BOOL useDefaults, BOOL longNames, BOOL allowFat32,
                                             int fatCount, int clusterSize, int rootEntries) {
  NEED_INSTANCE();
  g_instance->PresetVolumeFatConf(index, useDefaults, longNames, allowFat32, fatCount, clusterSize, rootEntries);
}

DI_EXPORT void WINAPI DI_PresetVolumePartition(int index, int partitionKind) {
  NEED_INSTANCE();
  g_instance->PresetVolumePartition(index, partitionKind);
}

// Unlike the presets above, this reports a result code, so a missing object does show.
DI_EXPORT int WINAPI DI_AdjustLoaderCode(int slot, LPCWSTR codeFile, LPCWSTR oemName, LPCWSTR systemFile) {
  NEED_INSTANCE(kNoInstance);
  return g_instance->AdjustLoaderCode(slot, codeFile, oemName, systemFile);
}
