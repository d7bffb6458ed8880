// The library object behind the exported functions and the automation class.
#include "diskimage/diskimage_obj.h"

#include "diskimage/diskimage_api.h"

#include <cstdio>
#include <cstring>

#include "diskimage/fatvolume.h"

// Whether the disk service is installed; provided by the service client when it is built in.
BOOL IsDiskServiceInstalled() __attribute__((weak));

namespace {
// A weak function that no linked object defines has a null address, so the address is tested
// before the call; without that test a build that lacks the service client would call through
// null. The backend pointer is tested first, so all three conditions must hold for the answer to
// be true.
bool ServiceInstalled() { return g_pfnCreateServiceBackend && IsDiskServiceInstalled && IsDiskServiceInstalled(); }

// One count for the whole library, shared by every object. It is atomic because objects may be
// made and destroyed on different threads.
std::atomic<LONG> g_moduleLocks{0};

// Null becomes an empty string, so the members that pass their text through here accept null.
// Where null has to be refused, as in CopyVolumeFiles, the test must come before this call.
std::u16string W(LPCWSTR s) { return s ? std::u16string(s) : std::u16string(); }

// Stores a system string; a null output pointer is skipped.
BOOL PutString(BSTR* out, const std::u16string& s) {
  // Skipping counts as success, so a caller that does not want the text is not told that memory
  // ran out.
  if (!out) return TRUE;
  *out = SysAllocStringLen(s.data(), static_cast<UINT>(s.size()));
  // SysAllocStringLen gives a valid pointer even for an empty string, so null here means that the
  // allocation failed.
  return *out != nullptr;
}

// Splits the 64-bit tick count into the two halves of a FILETIME: 0x0000000500000007 gives low 7
// and high 5. A time of 0, which marks a missing one, becomes an all-zero FILETIME.
FILETIME ToFileTime(ULONGLONG t) { return FILETIME{static_cast<DWORD>(t), static_cast<DWORD>(t >> 32)}; }
}  // namespace

// The engine keeps the address of this object for its progress reports, so the object must stay
// where it was built; copying is deleted in the class for that reason too. The service setting
// starts from what is installed and can be changed later by SetImageService.
CDiskImage::CDiskImage() {
  m_engine.SetProgressCallback(&CDiskImage::OnProgress, this);
  m_service = ServiceInstalled();
  LockModule();
}

// The engine's destructor drops the volumes without flushing and closes the disk or image.
CDiskImage::~CDiskImage() { UnlockModule(); }

LONG CDiskImage::ModuleLocks() { return g_moduleLocks.load(); }
void CDiskImage::LockModule() { ++g_moduleLocks; }
void CDiskImage::UnlockModule() { --g_moduleLocks; }

// Called by the engine while an operation runs. It stores the percentage for ProgressFunc to pick
// up and returns FALSE once a cancel was requested, which the volume code turns into
// ERROR_CANCELLED.
BOOL CDiskImage::OnProgress(void* user, ULONGLONG done, ULONGLONG total) {
  auto* self = static_cast<CDiskImage*>(user);
  // Multiplying before dividing keeps the fraction: 3 of 8 gives 37, where dividing first would
  // give 0. A total of 0 is stored as 0 percent instead of being divided by.
  self->m_percent.store(total ? static_cast<int>(done * 100 / total) : 0);
  // The cancel word is not cleared here. It holds until ProgressFunc(FALSE) or ProgressFuncReset
  // clears it, so a later operation would see it as well.
  return !self->m_cancel.load();
}

// Reads the engine's last error, so it has to run right after the engine call it reports on,
// before another call can replace the code. Error 7 comes out as 0x80080007; on success the stored
// error is not looked at.
int CDiskImage::Result(BOOL ok) const { return ok ? 0 : DI_RESULT(m_engine.GetError()); }

BSTR CDiskImage::GetImageFilename() const {
  return SysAllocStringLen(m_filename.data(), static_cast<UINT>(m_filename.size()));
}

// The name is only stored here. Opening, creating and restoring hand it to the engine, so a change
// has no effect on an image that is already open; null clears it.
void CDiskImage::SetImageFilename(LPCWSTR name) {
  m_filename = W(name);
}

BOOL CDiskImage::GetImageService() const {
  return m_service;
}

// Any non-zero value is stored as true, and the stored value is returned. The setting is passed
// along with each engine call that needs it, so it affects later calls only.
BOOL CDiskImage::SetImageService(BOOL use) {
  m_service = use != 0;
  return m_service;
}

BOOL CDiskImage::GetImageClean() const {
  return m_clean;
}

BOOL CDiskImage::SetImageClean(BOOL clean) {
  m_clean = clean != 0;
  return m_clean;
}

void CDiskImage::ProgressFuncReset() {
  m_percent.store(0);
  m_cancel.store(0);
}

// Polls and steers in one call: it returns the last percentage and overwrites the cancel word, so
// passing FALSE withdraws a cancel that was not yet noticed. Both words are atomic, which lets
// another thread call this while an operation runs.
int CDiskImage::ProgressFunc(BOOL cancel) {
  m_cancel.store(cancel ? 1 : 0);
  return m_percent.load();
}

int CDiskImage::SetDiskGeometry(int heads, int sectorsPerTrack, int bytesPerSector) {
  return Result(m_engine.PresetGeometry(heads, sectorsPerTrack, bytesPerSector));
}

int CDiskImage::GetDiskNumList(int* mask, int firstDisk) {
  DWORD m = 0;
  const BOOL ok = m_engine.ListDisks(&m, firstDisk, m_service);
  // The caller's mask is written on success only; on failure it keeps its old value.
  if (ok && mask) *mask = static_cast<int>(m);
  return Result(ok);
}

int CDiskImage::GetDiskInfo(int* disk, int* mediaType, int* driveMask, LONGLONG* size, int* heads,
                                    int* sectorsPerTrack, int* bytesPerSector, int* partitions) {
  DWORD letters = 0;
  ULONGLONG sz = 0;
  // The int outputs go straight to the engine. The drive letters and the size pass through locals
  // because their types differ from the caller's, and are handed over on success only.
  const BOOL ok = m_engine.GetDiskInfo(disk, mediaType, &letters, &sz, heads, sectorsPerTrack,
                                                   bytesPerSector, partitions);
  if (ok) {
    if (driveMask) *driveMask = static_cast<int>(letters);
    if (size) *size = static_cast<LONGLONG>(sz);
  }
  return Result(ok);
}

int CDiskImage::GetDiskDeviceInfo(int* busType, int* /*unused*/, BSTR* text) {
  std::u16string t;
  const BOOL ok = m_engine.GetDeviceInfo(busType, &t);
  // The engine call succeeded here, so its error code says nothing about the failed allocation;
  // the memory error is returned directly. The other members that return text do the same.
  if (ok && !PutString(text, t)) return DI_RESULT(ERROR_NOT_ENOUGH_MEMORY);
  return Result(ok);
}

int CDiskImage::OpenDiskImage(int disk, BOOL lockVolumes, BOOL writeProtect) {
  return Result(m_engine.Open(disk, m_filename, m_service, lockVolumes != 0,
                                          writeProtect != 0));
}

int CDiskImage::OpenDiskDevice(int disk, BOOL writeProtect) {
  return Result(m_engine.OpenDevice(disk, m_service, writeProtect != 0));
}

int CDiskImage::CreateDiskImage(int disk, BOOL overwrite, LONGLONG size, int bootTemplate) {
  return Result(m_engine.Create(disk, m_filename, m_service, m_clean,
                                            overwrite != 0, size, bootTemplate));
}

int CDiskImage::RestoreDiskImage(int disk, BOOL overwrite, LPCWSTR source) {
  return Result(m_engine.Restore(disk, m_filename, m_service, m_clean,
                                             overwrite != 0, W(source)));
}

int CDiskImage::SaveDiskImage(LPCWSTR target, int mode, BOOL overwrite) {
  return Result(m_engine.SaveImage(W(target), mode, overwrite != 0));
}

// The target is given by its number alone; the stored image filename is not passed on.
int CDiskImage::CopyDiskImage(int targetDisk) {
  return Result(m_engine.CopyToDisk(targetDisk, m_service, m_clean));
}

int CDiskImage::FlushDiskImage() {
  return Result(m_engine.Flush());
}

int CDiskImage::CloseDiskImage() {
  return Result(m_engine.Close());
}

int CDiskImage::CopyFilesToDiskImage(LPCWSTR spec, BOOL overwrite, BOOL goOn) {
  return Result(m_engine.CopyFilesToDisk(W(spec), overwrite != 0, goOn != 0));
}

int CDiskImage::GetPartitionInfo(int index, int* type, LONGLONG* length, LONGLONG* volumeLength) {
  TPartitionInfo p;
  const BOOL ok = m_engine.GetPartitionInfo(index, &p);
  // The outputs are filled before the fault test, so for a faulty entry the caller gets both the
  // values and the error result.
  if (ok) {
    if (type) *type = p.type;
    if (length) *length = static_cast<LONGLONG>(p.length);
    if (volumeLength) *volumeLength = static_cast<LONGLONG>(p.volumeLength);
    // An entry that overlaps another or reaches past the disk is listed, with its length cut to
    // the disk, and reported as invalid data.
    if (p.Faulty()) return DI_RESULT(ERROR_INVALID_DATA);
  }
  return Result(ok);
}

int CDiskImage::GetVolumeInfo(int index, int* kind, BSTR* label, LONGLONG* dataBytes, LONGLONG* freeBytes) {
  CVolumeFunc* v = m_engine.GetVolume(index);
  TVolumeInfo info;
  // A missing volume and a failed query take the same path out, before any output is written; the
  // code then comes from the engine's last error.
  const BOOL ok = v && v->GetVolumeInfo(&info);
  if (!ok) return Result(FALSE);
  if (kind) *kind = info.kind;
  if (dataBytes) *dataBytes = static_cast<LONGLONG>(info.dataBytes);
  if (freeBytes) *freeBytes = static_cast<LONGLONG>(info.freeBytes);
  if (!PutString(label, info.label)) return DI_RESULT(ERROR_NOT_ENOUGH_MEMORY);
  return 0;
}

int CDiskImage::GetVolumeFormatInfo(int index, BSTR* text) {
  CVolumeFunc* v = m_engine.GetVolume(index);
  if (!v) return Result(FALSE);
  TVolumeFormatInfo f;
  // Stays the answer, with result 0, when the volume exists but has no readable format. Only a
  // missing volume is an error here.
  std::string t = "Format=undefined";
  if (v->GetFormatInfo(&f)) {
    char oem[9];
    // Control characters and blanks become dots, so the name stays one word and the text can be
    // split at blanks: "IBM  3.3" is shown as "IBM..3.3". The field has 8 bytes and no terminator,
    // which is added below.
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
  // Going through unsigned char keeps a byte above 127 in the range 0x80 to 0xFF; a signed char
  // would be widened to 0xFF80 and up.
  for (char c : t) w.push_back(static_cast<unsigned char>(c));
  if (!PutString(text, w)) return DI_RESULT(ERROR_NOT_ENOUGH_MEMORY);
  return 0;
}

int CDiskImage::CheckVolume(int index, int* severity, BSTR* text) {
  CVolumeFunc* v = m_engine.GetVolume(index);
  if (!v) return Result(FALSE);
  TVolumeCheckResult r;
  // A volume whose partition reaches past the disk's end (a card cut short) that cannot be read
  // is told as such: its sectors are not there.
  if (!v->Check(&r)) return v->BeyondDisk() ? DI_RESULT(ERROR_SECTOR_NOT_FOUND) : Result(FALSE);
  // An overlap or a partition past the end of the disk outweighs whatever the walk found, so even
  // an otherwise faultless volume is reported with the highest severity.
  if (v->Overlaps() || v->BeyondDisk()) r.severity = 3;
  if (severity) *severity = r.severity;
  char buf[640];
  // UsedClusters is derived as total less free: 1000 clusters with 400 free give 600.
  // UnusedClusters adds up the clusters that folders and files hold beyond their need.
  std::snprintf(buf, sizeof buf,
                "Format=FAT TotalDirCnt=%u TotalFileCnt=%u ClusterSize=%u TotalClusters=%u BadClusters=%u "
                "UsedClusters=%u UnusedClusters=%u InvalidDirEntries=%u MultipleClusters=%u UnassignedClusters=%u "
                "DamagedFileCnt=%u DamagedDirCnt=%u",
                r.directories, r.files, r.clusterSize, r.totalClusters, r.badClusters, r.totalClusters - r.freeClusters,
                r.unusedDirClusters + r.unusedFileClusters, r.invalidEntries, r.multipleClusters,
                r.unassignedClusters, r.damagedFiles, r.damagedDirs);
  // Counters beyond the fixed ones are named only when they found something.
  auto add = [&buf](const char* name, DWORD n) {
    // Writes at the present end of the text and passes only the room that is left, so a text that
    // grew too long is cut instead of running past the buffer.
    if (n) std::snprintf(buf + std::strlen(buf), sizeof buf - std::strlen(buf), " %s=%u", name, static_cast<unsigned>(n));
  };
  add("DuplicateNames", r.duplicateNames);
  add("InvalidShortNames", r.invalidShortNames);
  add("DirtyVolume", r.dirty);
  // The bound of strncat does not count the terminator it adds, hence the extra 1 taken off.
  if (v->Overlaps()) std::strncat(buf, " PartitionOverlaps=1", sizeof buf - std::strlen(buf) - 1);
  if (v->BeyondDisk()) std::strncat(buf, " PartitionBeyondDisk=1", sizeof buf - std::strlen(buf) - 1);
  std::u16string w;
  for (const char* p = buf; *p; ++p) w.push_back(static_cast<unsigned char>(*p));
  if (!PutString(text, w)) return DI_RESULT(ERROR_NOT_ENOUGH_MEMORY);
  return 0;
}

int CDiskImage::SetCurrentVolumeDir(int index, LPCWSTR path) {
  return Result(m_engine.SetCurrentVolumeDir(index, W(path)));
}

int CDiskImage::GetCurrentVolumeDir(int index, BSTR* path) {
  std::u16string p;
  if (!m_engine.GetCurrentVolumeDir(index, &p)) return Result(FALSE);
  if (!PutString(path, p)) return DI_RESULT(ERROR_NOT_ENOUGH_MEMORY);
  return 0;
}

int CDiskImage::FindNextVolumeDirEntry(int index, BOOL restart, int mask, BSTR* name, int* attributes) {
  TDirEntryInfo e;
  if (!m_engine.FindNextVolumeDirEntry(index, restart != 0, mask, &e)) return Result(FALSE);
  if (attributes) *attributes = static_cast<int>(e.attributes);
  if (!PutString(name, e.name)) return DI_RESULT(ERROR_NOT_ENOUGH_MEMORY);
  return 0;
}

int CDiskImage::GetVolumeDirEntryInfo(int index, LPCWSTR path, int* attributes, LONGLONG* size,
                                              FILETIME* creation, FILETIME* lastAccess, FILETIME* lastWrite) {
  TDirEntryInfo e;
  if (!m_engine.GetVolumeDirEntryInfo(index, W(path), &e)) return Result(FALSE);
  if (attributes) *attributes = static_cast<int>(e.attributes);
  if (size) *size = static_cast<LONGLONG>(e.size);
  if (creation) *creation = ToFileTime(e.creation);
  if (lastAccess) *lastAccess = ToFileTime(e.lastAccess);
  if (lastWrite) *lastWrite = ToFileTime(e.lastWrite);
  return 0;
}

int CDiskImage::CreateVolumeDir(int index, LPCWSTR path) {
  return Result(m_engine.CreateVolumeDir(index, W(path)));
}

int CDiskImage::DeleteVolumeDir(int index, LPCWSTR path) {
  return Result(m_engine.DeleteVolumeDir(index, W(path)));
}

int CDiskImage::CopyFileToVolume(int index, LPCWSTR pcFile, LPCWSTR volumePath, BOOL overwrite) {
  return Result(m_engine.CopyFileToVolume(index, W(pcFile), W(volumePath), u"", overwrite != 0, FALSE));
}

int CDiskImage::CopyFileFromVolume(int index, LPCWSTR pcFile, LPCWSTR volumePath, BOOL overwrite) {
  return Result(m_engine.CopyFileFromVolume(index, W(pcFile), W(volumePath), overwrite != 0));
}

int CDiskImage::ReadVolumeFile(int index, LPCWSTR volumePath, DWORD offset, void* buffer, DWORD size, DWORD* read) {
  DWORD got = 0;
  // A null buffer is accepted with a size of 0, since nothing is then copied into it.
  if (!buffer && size) return DI_RESULT(ERROR_INVALID_PARAMETER);
  const BOOL ok = m_engine.ReadVolumeFile(index, W(volumePath), offset, static_cast<BYTE*>(buffer), size, &got);
  // Written on failure too, so the caller does not mistake an old value for bytes read.
  if (read) *read = got;
  return Result(ok);
}

int CDiskImage::CopyVolumeFiles(int index, LPCWSTR sourceImage, int sourceIndex, BOOL overwrite) {
  // Tested before W is applied, because W would make null and an empty name look the same.
  if (!sourceImage || !*sourceImage) return DI_RESULT(ERROR_INVALID_PARAMETER);
  return Result(m_engine.CopyVolumeFiles(index, W(sourceImage), sourceIndex, overwrite != 0));
}

int CDiskImage::DeleteVolumeFile(int index, LPCWSTR path) {
  return Result(m_engine.DeleteVolumeFile(index, W(path)));
}

void CDiskImage::PresetPartitionSize(int index, ULONGLONG size) {
  m_engine.PresetPartitionSize(index, size);
}

void CDiskImage::PresetVolumeName(int index, LPCWSTR name) {
  m_engine.PresetVolumeName(index, W(name));
}

void CDiskImage::PresetVolumeUndefinedConf(int index) {
  m_engine.PresetVolumeUndefinedConf(index);
}

void CDiskImage::PresetVolumeFatConf(int index, BOOL useDefaults, BOOL longNames, BOOL allowFat32,
                                             int fatCount, int clusterSize, int rootEntries) {
  m_engine.PresetVolumeFatConf(index, useDefaults != 0, longNames != 0, allowFat32 != 0, fatCount,
                                           clusterSize, rootEntries);
}

void CDiskImage::PresetVolumePartition(int index, int partitionKind) {
  m_engine.PresetVolumePartition(index, partitionKind);
}

int CDiskImage::AdjustLoaderCode(int slot, LPCWSTR codeFile, LPCWSTR oemName, LPCWSTR systemFile) {
  return Result(m_engine.AdjustLoaderCode(slot, W(codeFile), W(oemName), W(systemFile)));
}
