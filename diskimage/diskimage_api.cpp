// The library object behind the exported functions: one global instance with the engine, the
// three settings and the progress and cancel words.
#include "diskimage/diskimage_api.h"

#include <atomic>
#include <cstdio>
#include <new>

#include "diskimage/diskfunc.h"
#include "diskimage/fatvolume.h"

// Whether the disk service is installed; provided by the service client when it is built in.
BOOL IsDiskServiceInstalled() __attribute__((weak));

namespace {
bool ServiceInstalled() { return g_pfnCreateServiceBackend && IsDiskServiceInstalled && IsDiskServiceInstalled(); }

class CDiskImage {
public:
  CDiskImage() {
    m_engine.SetProgressCallback(&CDiskImage::OnProgress, this);
    m_service = ServiceInstalled();
  }
  static BOOL OnProgress(void* user, ULONGLONG done, ULONGLONG total) {
    auto* self = static_cast<CDiskImage*>(user);
    self->m_percent.store(total ? static_cast<int>(done * 100 / total) : 0);
    return !self->m_cancel.load();
  }
  CDiskFunc m_engine;
  std::u16string m_filename;
  bool m_service = false;
  bool m_clean = true;
  std::atomic<int> m_percent{0};
  std::atomic<int> m_cancel{0};
};

CDiskImage* g_instance = nullptr;

std::u16string W(LPCWSTR s) { return s ? std::u16string(s) : std::u16string(); }

int Result(BOOL ok) { return ok ? 0 : DI_RESULT(g_instance->m_engine.GetError()); }

// Stores a system string; a null output pointer is skipped.
BOOL PutString(BSTR* out, const std::u16string& s) {
  if (!out) return TRUE;
  *out = SysAllocStringLen(s.data(), static_cast<UINT>(s.size()));
  return *out != nullptr;
}

FILETIME ToFileTime(ULONGLONG t) { return FILETIME{static_cast<DWORD>(t), static_cast<DWORD>(t >> 32)}; }

#define NEED_INSTANCE(failValue) \
  if (!g_instance) return failValue
constexpr int kNoInstance = DI_RESULT(ERROR_NOT_READY);
}  // namespace

DI_EXPORT int WINAPI DI_Initialize() {
  DI_Deinitialize();
  g_instance = new (std::nothrow) CDiskImage;
  return g_instance ? 0 : DI_RESULT(ERROR_NOT_ENOUGH_MEMORY);
}

DI_EXPORT void WINAPI DI_Deinitialize() {
  delete g_instance;  // drops the volumes without flushing and closes the disk
  g_instance = nullptr;
}

DI_EXPORT BSTR WINAPI DI_GetImageFilename() {
  NEED_INSTANCE(nullptr);
  return SysAllocStringLen(g_instance->m_filename.data(), static_cast<UINT>(g_instance->m_filename.size()));
}

DI_EXPORT void WINAPI DI_SetImageFilename(LPCWSTR name) {
  NEED_INSTANCE();
  g_instance->m_filename = W(name);
}

DI_EXPORT BOOL WINAPI DI_GetImageService() {
  NEED_INSTANCE(FALSE);
  return g_instance->m_service;
}

DI_EXPORT BOOL WINAPI DI_SetImageService(BOOL use) {
  NEED_INSTANCE(FALSE);
  g_instance->m_service = use != 0;
  return g_instance->m_service;
}

DI_EXPORT BOOL WINAPI DI_GetImageClean() {
  NEED_INSTANCE(FALSE);
  return g_instance->m_clean;
}

DI_EXPORT BOOL WINAPI DI_SetImageClean(BOOL clean) {
  NEED_INSTANCE(FALSE);
  g_instance->m_clean = clean != 0;
  return g_instance->m_clean;
}

DI_EXPORT void WINAPI DI_ProgressFuncReset() {
  NEED_INSTANCE();
  g_instance->m_percent.store(0);
  g_instance->m_cancel.store(0);
}

DI_EXPORT int WINAPI DI_ProgressFunc(BOOL cancel) {
  NEED_INSTANCE(0);
  g_instance->m_cancel.store(cancel ? 1 : 0);
  return g_instance->m_percent.load();
}

DI_EXPORT int WINAPI DI_SetDiskGeometry(int heads, int sectorsPerTrack, int bytesPerSector) {
  NEED_INSTANCE(kNoInstance);
  return Result(g_instance->m_engine.PresetGeometry(heads, sectorsPerTrack, bytesPerSector));
}

DI_EXPORT int WINAPI DI_GetDiskNumList(int* mask, int firstDisk) {
  NEED_INSTANCE(kNoInstance);
  DWORD m = 0;
  const BOOL ok = g_instance->m_engine.ListDisks(&m, firstDisk, g_instance->m_service);
  if (ok && mask) *mask = static_cast<int>(m);
  return Result(ok);
}

DI_EXPORT int WINAPI DI_GetDiskInfo(int* disk, int* mediaType, int* driveMask, LONGLONG* size, int* heads,
                                    int* sectorsPerTrack, int* bytesPerSector, int* partitions) {
  NEED_INSTANCE(kNoInstance);
  DWORD letters = 0;
  ULONGLONG sz = 0;
  const BOOL ok = g_instance->m_engine.GetDiskInfo(disk, mediaType, &letters, &sz, heads, sectorsPerTrack,
                                                   bytesPerSector, partitions);
  if (ok) {
    if (driveMask) *driveMask = static_cast<int>(letters);
    if (size) *size = static_cast<LONGLONG>(sz);
  }
  return Result(ok);
}

DI_EXPORT int WINAPI DI_GetDiskDeviceInfo(int* busType, int*, BSTR* text) {
  NEED_INSTANCE(kNoInstance);
  std::u16string t;
  const BOOL ok = g_instance->m_engine.GetDeviceInfo(busType, &t);
  if (ok && !PutString(text, t)) return DI_RESULT(ERROR_NOT_ENOUGH_MEMORY);
  return Result(ok);
}

DI_EXPORT int WINAPI DI_OpenDiskImage(int disk, BOOL lockVolumes, BOOL writeProtect) {
  NEED_INSTANCE(kNoInstance);
  return Result(g_instance->m_engine.Open(disk, g_instance->m_filename, g_instance->m_service, lockVolumes != 0,
                                          writeProtect != 0));
}

DI_EXPORT int WINAPI DI_CreateDiskImage(int disk, BOOL overwrite, DWORD sizeLow, DWORD sizeHigh, int bootTemplate) {
  NEED_INSTANCE(kNoInstance);
  const LONGLONG size = static_cast<LONGLONG>((static_cast<ULONGLONG>(sizeHigh) << 32) | sizeLow);
  return Result(g_instance->m_engine.Create(disk, g_instance->m_filename, g_instance->m_service, g_instance->m_clean,
                                            overwrite != 0, size, bootTemplate));
}

DI_EXPORT int WINAPI DI_RestoreDiskImage(int disk, BOOL overwrite, LPCWSTR source) {
  NEED_INSTANCE(kNoInstance);
  return Result(g_instance->m_engine.Restore(disk, g_instance->m_filename, g_instance->m_service, g_instance->m_clean,
                                             overwrite != 0, W(source)));
}

DI_EXPORT int WINAPI DI_SaveDiskImage(LPCWSTR target, int mode, BOOL overwrite) {
  NEED_INSTANCE(kNoInstance);
  return Result(g_instance->m_engine.SaveImage(W(target), mode, overwrite != 0));
}

DI_EXPORT int WINAPI DI_CopyDiskImage(int targetDisk) {
  NEED_INSTANCE(kNoInstance);
  return Result(g_instance->m_engine.CopyToDisk(targetDisk, g_instance->m_service, g_instance->m_clean));
}

DI_EXPORT int WINAPI DI_FlushDiskImage() {
  NEED_INSTANCE(kNoInstance);
  return Result(g_instance->m_engine.Flush());
}

DI_EXPORT int WINAPI DI_CloseDiskImage() {
  NEED_INSTANCE(kNoInstance);
  return Result(g_instance->m_engine.Close());
}

DI_EXPORT int WINAPI DI_CopyFilesToDiskImage(LPCWSTR spec, BOOL overwrite, BOOL goOn) {
  NEED_INSTANCE(kNoInstance);
  return Result(g_instance->m_engine.CopyFilesToDisk(W(spec), overwrite != 0, goOn != 0));
}

DI_EXPORT int WINAPI DI_GetPartitionInfo(int index, int* type, LONGLONG* length, LONGLONG* volumeLength) {
  NEED_INSTANCE(kNoInstance);
  TPartitionInfo p;
  const BOOL ok = g_instance->m_engine.GetPartitionInfo(index, &p);
  if (ok) {
    if (type) *type = p.type;
    if (length) *length = static_cast<LONGLONG>(p.length);
    if (volumeLength) *volumeLength = static_cast<LONGLONG>(p.volumeLength);
  }
  return Result(ok);
}

DI_EXPORT int WINAPI DI_GetVolumeInfo(int index, int* kind, BSTR* label, LONGLONG* dataBytes, LONGLONG* freeBytes) {
  NEED_INSTANCE(kNoInstance);
  CVolumeFunc* v = g_instance->m_engine.GetVolume(index);
  TVolumeInfo info;
  const BOOL ok = v && v->GetVolumeInfo(&info);
  if (!ok) return Result(FALSE);
  if (kind) *kind = info.kind;
  if (dataBytes) *dataBytes = static_cast<LONGLONG>(info.dataBytes);
  if (freeBytes) *freeBytes = static_cast<LONGLONG>(info.freeBytes);
  if (!PutString(label, info.label)) return DI_RESULT(ERROR_NOT_ENOUGH_MEMORY);
  return 0;
}

DI_EXPORT int WINAPI DI_GetVolumeFormatInfo(int index, BSTR* text) {
  NEED_INSTANCE(kNoInstance);
  CVolumeFunc* v = g_instance->m_engine.GetVolume(index);
  if (!v) return Result(FALSE);
  TVolumeFormatInfo f;
  std::string t = "Format=undefined";
  if (v->GetFormatInfo(&f)) {
    char oem[9];
    for (int i = 0; i < 8; ++i) oem[i] = f.oemName[i] < 33 ? '.' : static_cast<char>(f.oemName[i]);
    oem[8] = 0;
    char buf[256];
    std::snprintf(buf, sizeof buf,
                  "Format=FAT Type=%u OemName=%s FatNum=%u ClusterSize=%u RootDirCnt=%u BytesPerSector=%u "
                  "SectorsPerTrack=%u TracksPerCylinder=%u",
                  static_cast<unsigned>(f.fatType), oem, static_cast<unsigned>(f.fatCount), f.clusterSize,
                  f.rootSectors, static_cast<unsigned>(f.bytesPerSector), static_cast<unsigned>(f.sectorsPerTrack),
                  static_cast<unsigned>(f.heads));
    t = buf;
  }
  std::u16string w;
  for (char c : t) w.push_back(static_cast<unsigned char>(c));
  if (!PutString(text, w)) return DI_RESULT(ERROR_NOT_ENOUGH_MEMORY);
  return 0;
}

DI_EXPORT int WINAPI DI_CheckVolume(int index, int* severity, BSTR* text) {
  NEED_INSTANCE(kNoInstance);
  CVolumeFunc* v = g_instance->m_engine.GetVolume(index);
  if (!v) return Result(FALSE);
  TVolumeCheckResult r;
  if (!v->Check(&r)) return Result(FALSE);
  if (severity) *severity = r.severity;
  char buf[512];
  std::snprintf(buf, sizeof buf,
                "Format=FAT TotalDirCnt=%u TotalFileCnt=%u ClusterSize=%u TotalClusters=%u BadClusters=%u "
                "UsedClusters=%u UnusedClusters=%u InvalidDirEntries=%u MultipleClusters=%u UnassignedClusters=%u "
                "DamagedFileCnt=%u DamagedDirCnt=%u",
                r.directories, r.files, r.clusterSize, r.totalClusters, r.badClusters, r.totalClusters - r.freeClusters,
                r.unusedDirClusters + r.unusedFileClusters, r.invalidEntries, r.multipleClusters,
                r.unassignedClusters, r.damagedFiles, r.damagedDirs);
  std::u16string w;
  for (const char* p = buf; *p; ++p) w.push_back(static_cast<unsigned char>(*p));
  if (!PutString(text, w)) return DI_RESULT(ERROR_NOT_ENOUGH_MEMORY);
  return 0;
}

DI_EXPORT int WINAPI DI_SetCurrentVolumeDir(int index, LPCWSTR path) {
  NEED_INSTANCE(kNoInstance);
  return Result(g_instance->m_engine.SetCurrentVolumeDir(index, W(path)));
}

DI_EXPORT int WINAPI DI_GetCurrentVolumeDir(int index, BSTR* path) {
  NEED_INSTANCE(kNoInstance);
  std::u16string p;
  if (!g_instance->m_engine.GetCurrentVolumeDir(index, &p)) return Result(FALSE);
  if (!PutString(path, p)) return DI_RESULT(ERROR_NOT_ENOUGH_MEMORY);
  return 0;
}

DI_EXPORT int WINAPI DI_FindNextVolumeDirEntry(int index, BOOL restart, int mask, BSTR* name, int* attributes) {
  NEED_INSTANCE(kNoInstance);
  TDirEntryInfo e;
  if (!g_instance->m_engine.FindNextVolumeDirEntry(index, restart != 0, mask, &e)) return Result(FALSE);
  if (attributes) *attributes = static_cast<int>(e.attributes);
  if (!PutString(name, e.name)) return DI_RESULT(ERROR_NOT_ENOUGH_MEMORY);
  return 0;
}

DI_EXPORT int WINAPI DI_GetVolumeDirEntryInfo(int index, LPCWSTR path, int* attributes, LONGLONG* size,
                                              FILETIME* creation, FILETIME* lastAccess, FILETIME* lastWrite) {
  NEED_INSTANCE(kNoInstance);
  TDirEntryInfo e;
  if (!g_instance->m_engine.GetVolumeDirEntryInfo(index, W(path), &e)) return Result(FALSE);
  if (attributes) *attributes = static_cast<int>(e.attributes);
  if (size) *size = static_cast<LONGLONG>(e.size);
  if (creation) *creation = ToFileTime(e.creation);
  if (lastAccess) *lastAccess = ToFileTime(e.lastAccess);
  if (lastWrite) *lastWrite = ToFileTime(e.lastWrite);
  return 0;
}

DI_EXPORT int WINAPI DI_CreateVolumeDir(int index, LPCWSTR path) {
  NEED_INSTANCE(kNoInstance);
  return Result(g_instance->m_engine.CreateVolumeDir(index, W(path)));
}

DI_EXPORT int WINAPI DI_DeleteVolumeDir(int index, LPCWSTR path) {
  NEED_INSTANCE(kNoInstance);
  return Result(g_instance->m_engine.DeleteVolumeDir(index, W(path)));
}

DI_EXPORT int WINAPI DI_CopyFileToVolume(int index, LPCWSTR pcFile, LPCWSTR volumePath, BOOL overwrite) {
  NEED_INSTANCE(kNoInstance);
  return Result(g_instance->m_engine.CopyFileToVolume(index, W(pcFile), W(volumePath), u"", overwrite != 0, FALSE));
}

DI_EXPORT int WINAPI DI_CopyFileFromVolume(int index, LPCWSTR pcFile, LPCWSTR volumePath, BOOL overwrite) {
  NEED_INSTANCE(kNoInstance);
  return Result(g_instance->m_engine.CopyFileFromVolume(index, W(pcFile), W(volumePath), overwrite != 0));
}

DI_EXPORT int WINAPI DI_DeleteVolumeFile(int index, LPCWSTR path) {
  NEED_INSTANCE(kNoInstance);
  return Result(g_instance->m_engine.DeleteVolumeFile(index, W(path)));
}

DI_EXPORT void WINAPI DI_PresetPartitionSize(int index, DWORD sizeLow, DWORD sizeHigh) {
  NEED_INSTANCE();
  g_instance->m_engine.PresetPartitionSize(index, (static_cast<ULONGLONG>(sizeHigh) << 32) | sizeLow);
}

DI_EXPORT void WINAPI DI_PresetVolumeName(int index, LPCWSTR name) {
  NEED_INSTANCE();
  g_instance->m_engine.PresetVolumeName(index, W(name));
}

DI_EXPORT void WINAPI DI_PresetVolumeUndefinedConf(int index) {
  NEED_INSTANCE();
  g_instance->m_engine.PresetVolumeUndefinedConf(index);
}

DI_EXPORT void WINAPI DI_PresetVolumeFatConf(int index, BOOL useDefaults, BOOL longNames, BOOL allowFat32,
                                             int fatCount, int clusterSize, int rootEntries) {
  NEED_INSTANCE();
  g_instance->m_engine.PresetVolumeFatConf(index, useDefaults != 0, longNames != 0, allowFat32 != 0, fatCount,
                                           clusterSize, rootEntries);
}

DI_EXPORT void WINAPI DI_PresetVolumePartition(int index, int partitionKind) {
  NEED_INSTANCE();
  g_instance->m_engine.PresetVolumePartition(index, partitionKind);
}

DI_EXPORT int WINAPI DI_AdjustLoaderCode(int slot, LPCWSTR codeFile, LPCWSTR oemName, LPCWSTR systemFile) {
  NEED_INSTANCE(kNoInstance);
  return Result(g_instance->m_engine.AdjustLoaderCode(slot, W(codeFile), W(oemName), W(systemFile)));
}
