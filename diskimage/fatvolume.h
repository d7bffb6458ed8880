// Volumes on the partitions of a disk: the abstract volume and the FAT12/16/32 volume with its
// boot sector, FAT, cluster chains, directories, files and consistency check.
#pragma once
#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/types.h"

class CDiskFunc;

// One directory entry as passed between the engine and a volume. Times are 100 ns ticks since
// 1601 (the FILETIME scale).
struct TDirEntryInfo {
  std::u16string name;
  BYTE shortName[12] = {};
  DWORD attributes = 0;
  // Byte 12 of the entry: the FAT tools' marks of a short name spelt in lower case
  // (kCaseLowerBase, kCaseLowerExt of layouts.h).
  BYTE caseFlags = 0;
  ULONGLONG size = 0;
  ULONGLONG creation = 0, lastAccess = 0, lastWrite = 0;
  DWORD firstCluster = 0;
  int firstIndex = 0;
  int entryCount = 0;
};

struct TVolumeInfo {
  int kind = 1;
  std::u16string label;
  int partitionType = 0;
  ULONGLONG volumeLength = 0, dataBytes = 0, freeBytes = 0;
};

struct TVolumeFormatInfo {
  int kind = 1;
  int fatType = 0;  // 12, 16, 32
  BYTE oemName[8] = {};
  int fatCount = 0;
  DWORD clusterSize = 0;
  DWORD rootSectors = 0;
  int bytesPerSector = 0, sectorsPerTrack = 0, heads = 0;
};

struct TVolumeCheckResult {
  int kind = 1;
  int severity = 0;
  DWORD clusterSize = 0, totalClusters = 0, directories = 0;
  ULONGLONG dirBytes = 0;
  DWORD dirClusters = 0, files = 0;
  ULONGLONG fileBytes = 0;
  DWORD fileClusters = 0, freeClusters = 0, badClusters = 0, unusedDirClusters = 0, unusedFileClusters = 0,
        invalidEntries = 0, multipleClusters = 0, unassignedClusters = 0, damagedFiles = 0, damagedDirs = 0;
  // Entries a look-up by name cannot reach (a second entry of one name in a folder), short names
  // with characters a short name cannot hold, and a volume not shut down cleanly (the boot
  // sector's dirty flag or the clean-shutdown bit of FAT entry 1 cleared): 1.
  DWORD duplicateNames = 0, invalidShortNames = 0, dirty = 0;
};

// The bytes of a file being written onto a volume: fills buf with n bytes from byte offset of the
// file (the calls ask for the file's bytes in order). 0, or the Win32 code of the failure.
typedef std::function<DWORD(BYTE* buf, DWORD n, ULONGLONG offset)> TFileBytes;

class CVolumeFunc {
public:
  CVolumeFunc(CDiskFunc* disk, int kind) : m_disk(disk), m_kind(kind) {}
  virtual ~CVolumeFunc() = default;
  virtual BOOL Mount(int index);
  virtual BOOL Close() = 0;
  virtual BOOL Format(const std::u16string& name, int partitionKind, BOOL boot);
  virtual BOOL SetCurrentDir(const std::u16string& path);
  virtual BOOL Flush() = 0;
  virtual BOOL GetVolumeInfo(TVolumeInfo* info) = 0;
  virtual BOOL GetFormatInfo(TVolumeFormatInfo* info) = 0;
  virtual BOOL Check(TVolumeCheckResult* result) = 0;
  virtual BOOL FindNextEntry(BOOL restart, int mask, TDirEntryInfo* info) = 0;
  virtual BOOL GetEntryInfo(const std::u16string& name, TDirEntryInfo* info) = 0;
  virtual BOOL OpenDirectory(const std::u16string& path, BOOL create) = 0;
  virtual BOOL DeleteDirectory(const std::u16string& name) = 0;
  // 'pc' is a handle of platform/pio.h, read from offset 0.
  virtual BOOL WriteFileFrom(HANDLE pc, TDirEntryInfo* info, const std::u16string& name, BOOL overwrite) = 0;
  // 'pc' is written from offset 0.
  virtual BOOL ReadFileTo(HANDLE pc, const std::u16string& name, TDirEntryInfo* info) = 0;
  virtual BOOL DeleteFile(const std::u16string& name) = 0;

  int Kind() const { return m_kind; }
  // The partition overlaps another one or reaches past the disk's end: every write is refused.
  bool ReadOnly() const { return m_readOnly; }
  bool Overlaps() const { return m_overlaps; }
  bool BeyondDisk() const { return m_beyondDisk; }
  const std::u16string& CurrentDir() const { return m_currentDir; }
  std::u16string NormalizeDir(const std::u16string& path) const;
  void SplitPath(const std::u16string& path, std::u16string* dir, std::u16string* name) const;
  BOOL ReadAt(void* buf, DWORD len, ULONGLONG offset);
  BOOL WriteAt(const void* buf, DWORD len, ULONGLONG offset);

protected:
  BOOL UpdatePartitionType(int type);
  BOOL SetError(DWORD code);
  CDiskFunc* m_disk;
  int m_kind;
  int m_index = -1;
  ULONGLONG m_volumeLength = 0;  // the length reported and used for new layouts
  ULONGLONG m_ioLength = 0;      // the partition's length: the bound of every transfer
  ULONGLONG m_start = 0;
  ULONGLONG m_tableOffset = 0;
  int m_partitionType = 0;
  bool m_readOnly = false;
  bool m_overlaps = false;
  bool m_beyondDisk = false;
  ULONGLONG m_progress = 0;
  std::u16string m_currentDir;
};

// Whether a FAT name character is valid (long names; short names add further exclusions).
bool IsValidLongNameChar(WCHAR c);
bool IsValidShortNameChar(WCHAR c);
// Whether a name read from a volume may become part of a host path: not empty, not "." or
// "..", no separator, no drive colon, no control character.
bool IsSafeHostName(const std::u16string& name);

class CFatVolume : public CVolumeFunc {
public:
  // Folder levels below the root that the check walks and a folder delete follows; a copy that
  // would make deeper folders fails before it writes.
  static constexpr int kMaxFolderDepth = 256;
  CFatVolume(CDiskFunc* disk, int presetIndex);
  BOOL Mount(int index) override;
  BOOL Close() override;
  BOOL Format(const std::u16string& name, int partitionKind, BOOL boot) override;
  BOOL Flush() override;
  BOOL GetVolumeInfo(TVolumeInfo* info) override;
  BOOL GetFormatInfo(TVolumeFormatInfo* info) override;
  BOOL Check(TVolumeCheckResult* result) override;
  BOOL FindNextEntry(BOOL restart, int mask, TDirEntryInfo* info) override;
  BOOL GetEntryInfo(const std::u16string& name, TDirEntryInfo* info) override;
  BOOL OpenDirectory(const std::u16string& path, BOOL create) override;
  BOOL DeleteDirectory(const std::u16string& name) override;
  BOOL WriteFileFrom(HANDLE pc, TDirEntryInfo* info, const std::u16string& name, BOOL overwrite) override;
  BOOL ReadFileTo(HANDLE pc, const std::u16string& name, TDirEntryInfo* info) override;
  BOOL DeleteFile(const std::u16string& name) override;
  // Reads up to len bytes of a file of the loaded directory from byte offset into buf (*read: the
  // count, 0 at or past the end). The whole chain is followed first: a broken one fails (7), and
  // so does (1392) one that the last check of the volume found sharing a cluster with another
  // file or folder, as long as the allocation table has not changed since.
  BOOL ReadFileRange(const std::u16string& name, ULONGLONG offset, BYTE* buf, DWORD len, DWORD* read);
  // WriteFileFrom with the file's bytes from 'bytes' instead of a host file.
  BOOL WriteFileBytes(const TFileBytes& bytes, TDirEntryInfo* info, const std::u16string& name, BOOL overwrite);
  // The clusters that hold the bytes of a file's entry, in order, as ReadFileTo follows them: a
  // chain that reaches a cluster a second time or ends before the size is covered is damaged (7).
  // 'marks' (one word per cluster, kept by the caller between files) and a 'mark' of its own for
  // every file spare clearing a table per file.
  BOOL FileClusters(const TDirEntryInfo& entry, std::vector<DWORD>* chain, std::vector<DWORD>* marks, DWORD mark);
  // Reads len bytes from byte offset of the file whose clusters 'chain' holds (offset + len
  // within the clusters); runs of consecutive clusters are read at once.
  BOOL ReadClusters(const std::vector<DWORD>& chain, ULONGLONG offset, BYTE* buf, DWORD len);

  // The enumeration of the loaded directory starts again at its first entry.
  void RestartEnumeration() {
    if (m_dir.loaded) m_dir.pos = 0;
  }
  int FatType() const { return m_fatType; }  // 0 none, 1 FAT12, 2 FAT16, 3 FAT32
  DWORD ClusterCount() const { return m_clusterCount; }
  DWORD ClusterSize() const { return m_clusterSize; }
  DWORD FreeClusters() const { return m_freeCount; }

  struct TLayout {
    int fatType = 0;  // 12, 16, 32
    DWORD reserved = 0, fatSectors = 0, rootSectors = 0, sectorsPerCluster = 0;
  };
  // Chooses the layout of a new volume of d sectors of b bytes.
  BOOL ChooseLayout(DWORD b, ULONGLONG d, BOOL boot, TLayout* out);
  // Builds the 11-byte short name; 'tail' asks for a numeric tail where a long name is needed.
  BOOL MakeShortName(const std::u16string& name, TDirEntryInfo* info, BOOL tail);
  static int PartitionTypeFor(int fatType, int kind, ULONGLONG sectors);
  static BYTE ShortNameChecksum(const BYTE* name);
  // A time as a directory entry stores it (local time) as the universal time it stands for; 0
  // (no time) stays 0.
  static ULONGLONG StoredToUtc(ULONGLONG t);

  // Cluster chains (public for the check).
  LONG GetFatEntry(DWORD n) const;
  void SetFatEntry(DWORD n, LONG value);
  BOOL ChainLength(DWORD first, ULONGLONG* bytes);
  BOOL ResizeChain(DWORD* first, ULONGLONG length);

private:
  struct TDir {
    std::vector<BYTE> buf;
    LONG first = -1;  // -1: fixed root
    DWORD capacity = 0;
    DWORD inUse = 0;
    bool compact = false;
    bool dirty = false;
    std::u16string path;
    int pos = -1;
    bool loaded = false;
    // Look-up indexes, built on first use and dropped when entries move or go.
    bool indexed = false;
    std::unordered_map<std::u16string, int> names;  // upper-cased reported name -> short entry
    std::unordered_set<std::string> shorts;          // upper-cased 11-byte short names
    std::unordered_map<std::string, int> tails;      // base before a tail -> next tail to try
  };
  void BuildIndex(TDir* dir);
  static std::u16string Upper(const std::u16string& s);
  BOOL ReadBootSector();
  BOOL LoadFat();
  BOOL WriteBootSector(const BYTE label[11], int partitionKind, BOOL boot, const TLayout& lay);
  void NewFat();
  // Brings the FAT32 information sector in line with the table: a free count and a next-free
  // hint it holds are set to the table's, one it marks unknown stays unknown.
  BOOL UpdateFsInfo();
  BOOL UpdateFsInfoSector(DWORD sectorNumber);
  BOOL ReadChain(DWORD first, BYTE* buf, ULONGLONG len);
  BOOL WriteChain(DWORD first, const BYTE* buf, ULONGLONG len);
  BOOL TransferChain(DWORD first, BYTE* buf, ULONGLONG len, bool write);
  BOOL FreeChain(DWORD first);
  // Visits per cluster of the last check (empty when none, or when the table changed since).
  std::vector<BYTE> m_checkVisits;
  // How many chains (of files and folders, as the volume's folders name them, the loaded folder
  // as held) reach each cluster: walked once when a change of a chain first needs it, then kept
  // in step by every cluster a chain frees or takes (empty: not walked since the table was read).
  std::vector<BYTE> m_owners;
  BOOL BuildOwners();
  // Counts per cluster (through 'count') the chains named from the folder whose chain starts at
  // 'top' (-1: the fixed root) and the folders below it, breadth first.
  void CountChains(LONG top, const std::function<BYTE&(DWORD)>& count);
  // Whether the chains of the folder tree from 'top' are reached by the tree's own entries alone.
  BOOL TreeExclusive(DWORD top, const std::vector<DWORD>& chains);
  void SetOwner(DWORD c, BYTE n) {
    if (!m_owners.empty()) m_owners[c] = n;
  }
  // Whether every cluster of the chain from 'first' is reached by that chain alone: a chain that
  // another chain or a folder meets is refused (7), as a looped or broken one is.
  BOOL ChainExclusive(DWORD first);
  ULONGLONG ClusterOffset(DWORD n) const { return m_dataOffset + static_cast<ULONGLONG>(n - 2) * m_clusterSize; }
  LONG RootFirst() const { return m_fatType == 3 ? static_cast<LONG>(m_rootCluster) : -1; }

  // Directories
  BOOL LoadDirectory(LONG first, TDir* dir);
  BOOL StoreDirectory(TDir* dir);
  BOOL StoreLoaded() { return StoreDirectory(&m_dir); }
  void Compact(TDir* dir);
  BOOL NextEntry(const TDir& dir, int* pos, int mask, TDirEntryInfo* info) const;
  BOOL FindEntry(const std::u16string& name, TDirEntryInfo* info);
  BOOL AddEntry(TDir* dir, DWORD firstCluster, const TDirEntryInfo& info);
  void MarkDeleted(TDir* dir, int first, int count);
  void UpdateEntry(TDir* dir, int shortIndex, const TDirEntryInfo& info, DWORD firstCluster);
  BOOL NewDirectoryCluster(const std::u16string& name, DWORD parentCluster);
  BOOL DeleteTree(DWORD first, std::vector<DWORD>* visiting);
  BOOL CollectTree(DWORD first, int depth, std::vector<DWORD>* visiting, std::vector<DWORD>* chains);
  // 'loaded': the folder's entries as read already, or where the ones read are kept (null: none).
  BOOL CheckDirectory(LONG first, int depth, TVolumeCheckResult* r, std::vector<BYTE>* visits,
                      std::vector<LONG>* pending, TDir* loaded = nullptr);
  BOOL FollowForCheck(DWORD first, std::vector<BYTE>* visits, TVolumeCheckResult* r, ULONGLONG* bytes,
                      DWORD* clusters, bool* damaged);
  void EntryToBytes(const TDirEntryInfo& info, DWORD firstCluster, BYTE* e) const;
  void BytesToEntry(const BYTE* e, TDirEntryInfo* info) const;

  int m_presetIndex;
  int m_fatType = 0;
  DWORD m_serial = 0;
  BYTE m_label[11] = {};
  BYTE m_media = 0xF8;
  DWORD m_rootBytes = 0;
  DWORD m_rootCluster = 0;
  DWORD m_fsInfoSector = 0;  // FAT32: the information sector (0: none)
  DWORD m_fsInfoBackup = 0;  // FAT32: its copy among the backup boot sectors (0: none)
  bool m_bootDirty = false;  // the boot sector's dirty flag
  DWORD m_fatLength = 0;
  ULONGLONG m_fatOffset = 0;
  int m_fatCountVol = 2;
  DWORD m_clusterSize = 0;
  DWORD m_clusterCount = 0;
  ULONGLONG m_dataOffset = 0;
  std::vector<BYTE> m_fat;
  bool m_fatDirty = false;
  // The disk's WritesSent when the mount read the boot sector and the FAT, until the first check
  // (none: never equal).
  ULONGLONG m_readAtWrites = ~0ull;
  DWORD m_nextFree = 0;
  DWORD m_freeCount = 0;
  TDir m_dir;
  BYTE m_oem[8] = {};
  int m_bps = 0, m_spt = 0, m_heads = 0;
  ULONGLONG m_formatTime = 0;
  // Format settings
  bool m_longNames = true, m_allowFat32 = true;
  int m_fatCount = 2, m_clusterPreset = 0, m_rootPreset = 0;
};
