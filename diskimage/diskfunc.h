// The disk engine: the open disk (a physical disk through a back-end, or an image file), its
// geometry, the used-block map, the partition tables, the mounted volumes, the presets for new
// disks, the loader code, the last error and the progress state.
#pragma once
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "diskimage/loadercode.h"
#include "platform/pio.h"
#include "platform/types.h"

constexpr int DI_MAX_PARTITIONS = 24;
constexpr DWORD DI_CHUNK = 512 * 1024;
constexpr BYTE DI_CLEAN_BYTE = 0xCD;

// A disk back-end: the engine reaches sectors only through this interface, so a back-end that
// forwards to the disk service can take the place of direct access. Every operation returns
// TRUE or FALSE with the reason as the thread's last error. A back-end closes its disk when it is
// destroyed.
class CIntfBase {
public:
  virtual ~CIntfBase() = default;
  virtual BOOL ListDisks(DWORD* mask, int firstDisk);
  virtual BOOL OpenDisk(int disk, BOOL lock, BOOL writeProtect, DWORD* driveMask);
  virtual BOOL CloseDisk();
  virtual BOOL ReadSectors(void* buf, DWORD* count, ULONGLONG offset);
  // The same read, where a back-end that reads more than asked (the disk service's read-ahead
  // block) brings nothing from 'aheadEnd' on: the bytes there are ones the engine has not written
  // since it made the disk, which it reads only when it asks for them. The default: ReadSectors.
  virtual BOOL ReadSectorsWithin(void* buf, DWORD* count, ULONGLONG offset, ULONGLONG aheadEnd);
  virtual BOOL WriteSectors(const void* buf, DWORD* count, ULONGLONG offset);
  virtual BOOL GetDeviceInfo(ULONGLONG* size, DWORD* mediaType, DWORD* busType, std::u16string* text);
  virtual HANDLE GetHandle();
  // While on, a back-end whose every transfer is a round trip (the disk service) may hold small
  // writes that continue each other and send them as one; the writes a back-end holds go out
  // before any other write, a read of their bytes, FlushWrites and CloseDisk, whose results then
  // carry their failure. Off by default. TRUE when this back-end holds writes while it gathers.
  virtual BOOL GatherWrites(BOOL on);
  virtual BOOL FlushWrites();
};

// Direct access: a physical disk of the local system, or the handle of an image file.
class CIntfDiskFile : public CIntfBase {
public:
  CIntfDiskFile() = default;
  ~CIntfDiskFile() override;
  BOOL ListDisks(DWORD* mask, int firstDisk) override;
  BOOL OpenDisk(int disk, BOOL lock, BOOL writeProtect, DWORD* driveMask) override;
  BOOL CloseDisk() override;
  BOOL ReadSectors(void* buf, DWORD* count, ULONGLONG offset) override;
  BOOL WriteSectors(const void* buf, DWORD* count, ULONGLONG offset) override;
  BOOL GetDeviceInfo(ULONGLONG* size, DWORD* mediaType, DWORD* busType, std::u16string* text) override;
  HANDLE GetHandle() override { return m_device.Get(); }
  void AttachFile(HANDLE h, BOOL writeProtect, BOOL readProtect);

  static DWORD GetDriveDiskBit(int firstDisk, char letter);
  static BOOL GetDriveSizeAndGeometry(HANDLE h, ULONGLONG* size, DWORD* mediaType);
  static BOOL QueryStorageDeviceText(HANDLE h, DWORD* busType, std::string* text, size_t capacity);

private:
  BOOL LockDiskVolumes(int disk, BOOL lock, DWORD* mask);
  void ReleaseVolumes();
  CPioHandle m_volumes[26];  // locked volumes of the open disk, by drive letter
  CPioHandle m_device;
  bool m_isDisk = false;   // a disk of the table (a card or card file), not an attached image file
  bool m_written = false;  // a write was sent since the open: the close flushes the disk
  bool m_writeProtect = true;
  bool m_readProtect = true;
};

// Creates the disk-service back-end; set by the service client when it is built in. Null: the
// service path is not available (operations that need it fail with ERROR_NOT_SUPPORTED). job is
// the engine's hold on the service: the first back-end that connects keeps its connection there
// and every later back-end of the same engine goes on with it, so one engine's work (a job) is
// never interleaved with another client's; the service is free again once the engine drops it.
extern CIntfBase* (*g_pfnCreateServiceBackend)(std::shared_ptr<void>* job);

// Used-block map: one bit per 512-byte unit, most significant bit first. Empty: all used.
class CBlockMap {
public:
  BOOL Allocate(ULONGLONG diskLength);
  void Clear() { m_bits.clear(); m_diskLength = 0; m_dirty = false; }
  bool Empty() const { return m_bits.empty(); }
  void MarkUsed(ULONGLONG length, ULONGLONG offset);
  void MarkUnused(ULONGLONG length, ULONGLONG offset);
  BOOL NextRun(ULONGLONG* pos, ULONGLONG* len, ULONGLONG maxLen, BOOL findUnused) const;
  // The end of the used units that follow 'from' without a gap, at most 'most' bytes on (from
  // itself when its unit is unused; from + most for an empty map).
  ULONGLONG UsedRunEnd(ULONGLONG from, ULONGLONG most) const;
  ULONGLONG UsedBytes() const;
  bool IsUsed(ULONGLONG unit) const;
  std::vector<BYTE>& Bits() { return m_bits; }
  const std::vector<BYTE>& Bits() const { return m_bits; }
  ULONGLONG DiskLength() const { return m_diskLength; }
  void SetDiskLength(ULONGLONG n) { m_diskLength = n; }
  bool m_dirty = false;

private:
  void Mark(ULONGLONG length, ULONGLONG offset, bool used);
  std::vector<BYTE> m_bits;
  ULONGLONG m_diskLength = 0;
};

struct TPartitionInfo {
  ULONGLONG tableOffset = 0;
  int entryIndex = 0;
  int type = 0;
  ULONGLONG length = 0;
  ULONGLONG start = 0;
  ULONGLONG volumeLength = 0;
  // The entry overlaps another one or reaches past the end of the disk: its length is cut to the
  // disk, and its volume is opened read-only (listing and copying out, never writing).
  bool overlaps = false;
  bool beyondDisk = false;
  bool Faulty() const { return overlaps || beyondDisk; }
};

struct TVolumePreset {
  int kind = 1;
  int partitionKind = 0;
  std::u16string name;
  bool custom = false;
  bool longNames = true;
  bool allowFat32 = true;
  int fatCount = 2;
  int clusterSize = 0;
  int rootEntries = 0;
};

class CVolumeFunc;
struct TDirEntryInfo;
typedef std::function<DWORD(BYTE* buf, DWORD n, ULONGLONG offset)> TFileBytes;

// Progress callback: FALSE asks the operation to stop.
typedef BOOL (*PFN_DI_PROGRESS)(void* user, ULONGLONG done, ULONGLONG total);

// The 32-byte image-file header, as read.
struct TImageHeaderData {
  DWORD magic = 0;
  WORD version = 0;
  WORD checksum = 0;
  DWORD sectors = 0;
  WORD heads = 0, sectorsPerTrack = 0, bytesPerSector = 0;
  BYTE level = 0, stream = 0;
  DWORD mapLength = 0;
};

class CDiskFunc {
public:
  CDiskFunc();
  ~CDiskFunc();
  CDiskFunc(const CDiskFunc&) = delete;
  CDiskFunc& operator=(const CDiskFunc&) = delete;

  // Setup
  BOOL PresetGeometry(int heads, int sectors, int bytesPerSector);
  BOOL SetGeometry(int heads, int sectors, int bytesPerSector);
  void PresetPartitionSize(int index, ULONGLONG size);
  void PresetVolumeName(int index, const std::u16string& name);
  void PresetVolumeUndefinedConf(int index);
  void PresetVolumeFatConf(int index, BOOL useDefaults, BOOL longNames, BOOL allowFat32, int fatCount,
                           int clusterSize, int rootEntries);
  void PresetVolumePartition(int index, int kind);
  BOOL AdjustLoaderCode(int slot, const std::u16string& file, const std::u16string& oem,
                        const std::u16string& sysFile);
  void SetProgressCallback(PFN_DI_PROGRESS fn, void* user) { m_pfnProgress = fn; m_progressUser = user; }

  // Disks
  BOOL ListDisks(DWORD* mask, int firstDisk, BOOL useService);
  BOOL Open(int disk, const std::u16string& image, BOOL useService, BOOL lock, BOOL writeProtect);
  // The disk opened for its device information alone: no partition table read, no volume.
  BOOL OpenDevice(int disk, BOOL useService, BOOL writeProtect);
  BOOL Create(int disk, const std::u16string& image, BOOL useService, BOOL clean, BOOL overwrite,
              LONGLONG size, int bootTemplate);
  BOOL Restore(int disk, const std::u16string& image, BOOL useService, BOOL clean, BOOL overwrite,
               const std::u16string& source);
  BOOL SaveImage(const std::u16string& target, int mode, BOOL overwrite);
  BOOL CopyToDisk(int target, BOOL useService, BOOL clean);
  // Opens a disk that the given back-end already serves (the engine owns it from the call on,
  // also when the call fails): its device data, partition tables and volumes, as for an opened
  // physical disk.
  BOOL OpenBackend(CIntfBase* backend, int disk);
  BOOL Flush();
  BOOL Close();
  void UnmountVolumes(BOOL flush);
  bool IsOpen() const { return m_backend != nullptr; }

  // Queries
  BOOL GetDiskInfo(int* disk, int* media, DWORD* letters, ULONGLONG* size, int* heads, int* sectors, int* bps,
                   int* partitions);
  BOOL GetDeviceInfo(int* bus, std::u16string* text);
  BOOL GetPartitionInfo(int index, TPartitionInfo* info);
  int PartitionCount() const { return m_partitionCount; }
  CVolumeFunc* GetVolume(int index);

  // Volume directories and files
  BOOL SetCurrentVolumeDir(int index, const std::u16string& path);
  BOOL GetCurrentVolumeDir(int index, std::u16string* path);
  BOOL FindNextVolumeDirEntry(int index, BOOL restart, int mask, TDirEntryInfo* info);
  BOOL GetVolumeDirEntryInfo(int index, const std::u16string& path, TDirEntryInfo* info);
  BOOL CreateVolumeDir(int index, const std::u16string& path);
  BOOL DeleteVolumeDir(int index, const std::u16string& path);
  BOOL DeleteVolumeFile(int index, const std::u16string& path);
  BOOL CopyFileToVolume(int index, const std::u16string& pcFile, const std::u16string& volPath,
                        const std::u16string& attrChanges, BOOL overwrite, BOOL createDirs);
  // The same for a file already opened ('attrs': its attributes).
  BOOL CopyOpenFileToVolume(int index, HANDLE file, DWORD attrs, const std::u16string& volPath,
                            const std::u16string& attrChanges, BOOL overwrite, BOOL createDirs);
  BOOL CopyFileFromVolume(int index, const std::u16string& pcFile, const std::u16string& volPath, BOOL overwrite);
  // Makes the new files that CopyFileFromVolume wrote since the last call durable (Flush and
  // Close call it).
  BOOL SyncCopiedFiles();
  BOOL ReadVolumeFile(int index, const std::u16string& volPath, ULONGLONG offset, BYTE* buf, DWORD len, DWORD* read);
  // Copies the files and folders of volume 'sourceIndex' of the image file 'sourceImage' onto
  // volume 'index' of the open disk, as a copy of them out to a host folder and that folder's
  // copy list would place them (volcopy.cpp), with no host file between.
  BOOL CopyVolumeFiles(int index, const std::u16string& sourceImage, int sourceIndex, BOOL overwrite);

  // Copy list
  BOOL CopyFilesToDisk(const std::u16string& spec, BOOL overwrite, BOOL goOn);
  struct TCopyEntry {
    int volume;
    std::u16string target, source, attrs;
    // A file found by a folder walk: its host path and attributes as the walk saw them, so the
    // copy opens it without looking its name up again.
    std::string host;
    DWORD found = 0;
  };
  BOOL ParseCopySpec(const std::u16string& spec, ULONGLONG* total, std::vector<TCopyEntry>* entries);
  static void SortCopyEntries(std::vector<TCopyEntry>* entries);

  // For back-ends and volumes
  BOOL ReadAt(void* buf, DWORD len, ULONGLONG offset);
  BOOL WriteAt(const void* buf, DWORD len, ULONGLONG offset);
  BOOL FillAt(BYTE value, ULONGLONG len, ULONGLONG offset);
  BOOL SetError(DWORD code);
  BOOL SetSystemError() { return SetError(GetLastError()); }
  // A write to the disk that found no room where the disk's data lives (the host file system
  // that holds a card's image file): told apart from a volume without free clusters
  // (ERROR_DISK_FULL), which a larger partition mends.
  BOOL SetWriteError() {
    const DWORD e = GetLastError();
    return SetError(e == ERROR_DISK_FULL ? ERROR_HANDLE_DISK_FULL : e);
  }
  DWORD GetError() const { return m_lastError; }
  BOOL ReportProgress(ULONGLONG done, ULONGLONG total, int kind);
  BOOL SetPartitionType(int index, int type);
  int BytesPerSector() const { return m_bytesPerSector; }
  // Writes sent to this disk since the engine was made (failed ones too): the same count means
  // that nothing of the disk changed through the engine meanwhile.
  ULONGLONG WritesSent() const { return m_writesSent; }
  // Bytes that transfers may reach: a disk opened as it is can be read up to the device's end
  // (a volume made elsewhere may run past the last whole cylinder).
  ULONGLONG IoLimit() const { return std::max(m_ioLimit, m_diskLength); }
  int Heads() const { return m_heads; }
  int SectorsPerTrack() const { return m_sectorsPerTrack; }
  ULONGLONG DiskLength() const { return m_diskLength; }
  const TPartitionInfo& Partition(int i) const { return m_partitions[i]; }
  CLoaderCode& Loader() { return m_loader; }
  const TVolumePreset& VolumePreset(int i) const { return m_volumePresets[i]; }
  CBlockMap& BlockMap() { return m_map; }

  // Partition tables
  BOOL ReadPartitionTables();
  void MarkFaultyPartitions();
  BOOL WritePartitionTables(BOOL active);
  static void LbaToChs(ULONGLONG lba, int heads, int sectors, BYTE chs[3]);

private:
  BOOL OpenDisk(bool withMap, int disk, BOOL useService, ULONGLONG maxSize, BOOL lock, BOOL writeProtect);
  BOOL SetSizeFromBytes(ULONGLONG bytes);
  // A length another tool or a stored header gave: whole cylinders as SetSizeFromBytes makes
  // them, then up to the last whole sector of 'bytes' where it reaches further (a card
  // partitioned with another geometry may end a partition past the last whole cylinder).
  BOOL SetSizeKeepingSectors(ULONGLONG bytes);
  // The disk length grows to the end of the furthest partition inside the device, so an image
  // of the disk keeps every partition whole.
  void CoverPartitionEnds();
  BOOL WriteEmptyMbr(BOOL clean);
  BOOL WriteTableLevel(int depth, ULONGLONG* pos, ULONGLONG* extBase, BOOL active, bool* created,
                       ULONGLONG* tableSector);
  BOOL MountVolumes();
  BOOL FormatVolumes(BOOL boot);
  BOOL CreateImageFile(const std::u16string& name, BOOL overwrite, ULONGLONG size);
  BOOL OpenImageFile(const std::u16string& name);
  BOOL ReadImageHeader(HANDLE h, TImageHeaderData* hd);
  BOOL WriteImageHeader(HANDLE h, ULONGLONG sectors, int level, int streamFlag, DWORD mapLen);
  BOOL WriteBackBlockMap();
  BOOL RawRead(void* buf, DWORD len, ULONGLONG offset);
  BOOL RawWrite(const void* buf, DWORD len, ULONGLONG offset);
  std::unique_ptr<CIntfBase> NewBackend(BOOL useService);

  // Copy list helpers
  BOOL AddCopyEntry(int volume, const std::u16string& target, const std::u16string& source,
                    const std::u16string& attrs, std::vector<TCopyEntry>* entries, std::string host = std::string(),
                    DWORD found = 0);
  BOOL AddCopyFile(int volume, const std::u16string& target, const std::u16string& source,
                   const std::u16string& attrs, ULONGLONG* total, std::vector<TCopyEntry>* entries);
  BOOL AddCopyDirectory(int volume, const std::u16string& target, const std::u16string& pattern,
                        const std::u16string& attrs, ULONGLONG* total, std::vector<TCopyEntry>* entries,
                        int depth, bool* added);
  BOOL RunCopyEntries(const std::vector<TCopyEntry>& entries, BOOL overwrite, BOOL goOn);
  BOOL CopyFoundFileToVolume(const TCopyEntry& e, BOOL overwrite);
  // Writes one file onto a volume at volPath from 'bytes' (info: its size, attributes and times).
  BOOL WriteVolumeFile(int index, const TFileBytes& bytes, TDirEntryInfo* info, const std::u16string& volPath,
                       BOOL overwrite, BOOL createDirs);

  DWORD m_mapOffset = 0;
  ULONGLONG m_dataOffset = 0;
  int m_disk = -1;
  // The connection to the disk service this engine holds from its first use to its end.
  std::shared_ptr<void> m_serviceJob;
  std::unique_ptr<CIntfBase> m_backend;
  // File data copied onto a volume may be held by the back-end (GatherWrites) until a later
  // write, read, flush or close sends it. A write or flush that fails while data may be held can
  // have lost data of files the volumes' tables already name: from then on the disk takes no
  // write (its tables never name data that is not there) until it is opened again.
  bool m_writesMayBeHeld = false;
  DWORD m_gatherError = 0;
  ULONGLONG m_writesSent = 0;
  // Sends what the back-end holds (a failure stops the disk's writes as above).
  BOOL FlushHeldWrites();
  bool m_isImage = false;
  TPartitionInfo m_partitions[DI_MAX_PARTITIONS];
  int m_partitionCount = 0;
  DWORD m_driveMask = 0;
  DWORD m_mediaType = 0;
  ULONGLONG m_deviceSize = 0;
  DWORD m_busType = 0;
  std::u16string m_deviceText;
  ULONGLONG m_diskLength = 0;
  ULONGLONG m_cylinders = 0;
  ULONGLONG m_ioLimit = 0;  // end of reachable bytes: the device size of an opened disk
  int m_heads = 32, m_sectorsPerTrack = 63, m_bytesPerSector = 512;
  CLoaderCode m_loader;
  CBlockMap m_map;
  bool m_lba[DI_MAX_PARTITIONS] = {};
  DWORD m_lastError = 0;
  PFN_DI_PROGRESS m_pfnProgress = nullptr;
  void* m_progressUser = nullptr;
  ULONGLONG m_phaseTotal = 0, m_overallTotal = 0, m_accumulated = 0;
  ULONGLONG m_sizePresets[DI_MAX_PARTITIONS] = {};
  std::unique_ptr<CVolumeFunc> m_volumes[DI_MAX_PARTITIONS];
  std::vector<std::string> m_unsyncedFolders;  // host folders of new files not yet on disk
  TVolumePreset m_volumePresets[DI_MAX_PARTITIONS];
};

// Wide text helpers of the library.
std::string WideToAnsi(const std::u16string& w);
std::u16string AnsiToWide(const std::string& a);
std::u16string WideFromAscii(const char* s);
