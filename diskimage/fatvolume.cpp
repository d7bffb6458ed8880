/*
 * Reads, formats and updates FAT12, FAT16 and FAT32 volumes inside one partition of a disk, with
 * byte offsets relative to the partition start. Mounting takes the geometry from the boot sector,
 * then loads the first FAT copy into m_fat and the root directory into m_dir. Chain operations
 * then work on m_fat through GetFatEntry and SetFatEntry, while file data goes directly to the
 * disk. Changes to the table and directory stay in memory until Flush, so closing without it loses
 * them. m_fatType is 1, 2 or 3 for the three FAT widths, and 0 while no FAT volume is usable.
 */
#include "diskimage/fatvolume.h"

#include <algorithm>
#include <cstring>

#include "diskimage/diskfunc.h"
#include "diskimage/layouts.h"
#include "platform/textconv.h"
#include "platform/byteorder.h"

namespace {
// Partition types for which Mount tries to read a FAT. They are exactly the values
// PartitionTypeFor can return, so a volume formatted here is recognised at the next mount; a type
// added there must be added here too.
const int kFatTypes[] = {0x01, 0x04, 0x06, 0x0B, 0x0C, 0x0E, 0x11, 0x14, 0x16, 0x1B, 0x1C, 0x1E};
}  // namespace

// ---- Names ---------------------------------------------------------------------------------------

bool IsValidLongNameChar(WCHAR c) {
  // Control characters and DEL fail before the punctuation list is consulted. Values above 127
  // pass, so non-ASCII names are accepted.
  if (c < 32 || c == 127) return false;
  switch (c) {
    case '"': case '*': case '/': case ':': case '<': case '>': case '?': case '\\': case '|': return false;
    default: return true;
  }
}

// Builds on the long-name rule, so whatever passes here is also valid in a long name. Lower-case
// letters pass as well: upper-casing is left to the caller, as Format does for the label.
bool IsValidShortNameChar(WCHAR c) {
  if (!IsValidLongNameChar(c)) return false;
  switch (c) {
    case ' ': case '+': case ',': case '.': case ';': case '=': case '[': case ']': return false;
    default: return true;
  }
}

// Accepts a name that is a single path component: separators, a colon, and the two dot names are
// refused. This is looser than the FAT rules, since '*' or '?' pass here.
bool IsSafeHostName(const std::u16string& name) {
  if (name.empty() || name == u"." || name == u"..") return false;
  for (WCHAR c : name)
    if (c < 32 || c == 127 || c == '/' || c == '\\' || c == ':') return false;
  return true;
}

// ---- Abstract volume ---------------------------------------------------------------------------

BOOL CVolumeFunc::SetError(DWORD code) { return m_disk->SetError(code); }

BOOL CVolumeFunc::Mount(int index) {
  Close();
  m_currentDir = u"\\";
  TPartitionInfo r;
  // A failed lookup returns with the earlier volume already closed and the current directory back
  // at the root.
  if (!m_disk->GetPartitionInfo(index, &r)) return FALSE;
  m_index = index;
  m_volumeLength = r.volumeLength;
  m_start = r.start;
  // Transfers are bounded by the partition itself (and the disk), not by the shorter length
  // reported for new layouts, so a volume formatted elsewhere is reachable in full.
  const ULONGLONG disk = m_disk->IoLimit();
  // The start is compared first because the unsigned subtraction would wrap for a partition that
  // begins beyond the limit. Such a partition gets length 0 and its transfers fail. With a limit
  // of 1000, a start of 900 and a length of 200, 100 bytes remain reachable.
  m_ioLength = r.start >= disk ? 0 : std::min(r.length, disk - r.start);
  // Format lays out new volumes from this length, so it must not exceed what WriteAt can reach.
  m_volumeLength = std::min(m_volumeLength, m_ioLength);
  m_tableOffset = r.tableOffset;
  m_partitionType = r.type;
  m_overlaps = r.overlaps;
  m_beyondDisk = r.beyondDisk;
  // From here on WriteAt and UpdatePartitionType refuse to work on a faulty partition, and
  // CFatVolume::Flush returns success without doing anything.
  m_readOnly = r.Faulty();
  return TRUE;
}

// The base class has nothing to lay out, so it reports success without writing; CFatVolume
// supplies the real work.
BOOL CVolumeFunc::Format(const std::u16string&, int, BOOL) { return TRUE; }

// The member changes after the disk has accepted the new type, so a failure leaves the old value
// in place.
BOOL CVolumeFunc::UpdatePartitionType(int type) {
  if (m_readOnly) return SetError(ERROR_WRITE_PROTECT);
  if (!m_disk->SetPartitionType(m_index, type)) return FALSE;
  m_partitionType = type;
  return TRUE;
}

// A read that crosses the end of the partition is shortened and can still succeed, with the rest
// of buf left as it was. With m_ioLength 1000, offset 900 and len 200, 100 bytes are read. Callers
// that need the full length must check the range themselves, as ReadBootSector does for the FAT.
BOOL CVolumeFunc::ReadAt(void* buf, DWORD len, ULONGLONG offset) {
  if (offset >= m_ioLength) return SetError(ERROR_SECTOR_NOT_FOUND);
  if (len > m_ioLength - offset) len = static_cast<DWORD>(m_ioLength - offset);
  return m_disk->ReadAt(buf, len, m_start + offset);
}

BOOL CVolumeFunc::WriteAt(const void* buf, DWORD len, ULONGLONG offset) {
  if (m_readOnly) return SetError(ERROR_WRITE_PROTECT);
  if (offset >= m_ioLength) return SetError(ERROR_SECTOR_NOT_FOUND);
  // Writes are shortened like reads, so bytes beyond the partition are not written and a
  // neighbouring partition stays untouched.
  if (len > m_ioLength - offset) len = static_cast<DWORD>(m_ioLength - offset);
  return m_disk->WriteAt(buf, len, m_start + offset);
}

// Resolves a path against the current directory into a form that begins and ends with a backslash,
// so a name can be appended directly. With the current directory \a\b\, the path ..\c gives \a\c\.
// It works on text alone and does not check that the directories exist.
std::u16string CVolumeFunc::NormalizeDir(const std::u16string& path) const {
  std::u16string p;
  if (!path.empty() && path[0] == '\\') p = path;
  else p = (!m_currentDir.empty() && m_currentDir[0] == '\\' ? m_currentDir : std::u16string(u"\\")) + path;
  // The closing backslash guarantees that the search in the loop below finds an end for each
  // component, the last included.
  if (p.back() != '\\') p += u'\\';
  std::vector<std::u16string> parts;
  size_t i = 1;
  while (i < p.size()) {
    size_t j = p.find(u'\\', i);
    std::u16string c = p.substr(i, j - i);
    // A ".." at the root has nothing to remove and is ignored, so the result cannot climb above
    // the root.
    if (c == u"..") {
      if (!parts.empty()) parts.pop_back();
    } else if (c != u"." && !c.empty()) {
      parts.push_back(c);
    }
    i = j + 1;
  }
  std::u16string out = u"\\";
  for (auto& c : parts) out += c + u"\\";
  return out;
}

void CVolumeFunc::SplitPath(const std::u16string& path, std::u16string* dir, std::u16string* name) const {
  size_t k = path.rfind(u'\\');
  if (k == std::u16string::npos) {
    *name = path;
    *dir = NormalizeDir(u"");
  } else {
    *name = path.substr(k + 1);
    *dir = NormalizeDir(k == 0 ? std::u16string(u"\\") : path.substr(0, k));
  }
}

// Checks the spelling of each component before changing anything, so a refused path leaves the
// current directory as it was. An empty path is accepted and keeps the current directory.
// Existence on the volume is not tested here.
BOOL CVolumeFunc::SetCurrentDir(const std::u16string& path) {
  size_t i = 0;
  while (i <= path.size()) {
    size_t j = path.find(u'\\', i);
    if (j == std::u16string::npos) j = path.size();
    std::u16string c = path.substr(i, j - i);
    // 255 characters is the limit of a long file name.
    if (c.size() > 255) return SetError(ERROR_INVALID_NAME);
    if (!c.empty() && c != u"." && c != u"..")
      for (WCHAR ch : c)
        if (!IsValidLongNameChar(ch)) return SetError(ERROR_INVALID_NAME);
    i = j + 1;
  }
  m_currentDir = NormalizeDir(path);
  return TRUE;
}

// ---- FAT volume: boot sector and FAT ---------------------------------------------------------

CFatVolume::CFatVolume(CDiskFunc* disk, int presetIndex) : CVolumeFunc(disk, 1), m_presetIndex(presetIndex) {
  const TVolumePreset& p = disk->VolumePreset(presetIndex);
  // Any other preset leaves these members at their initial values.
  if (p.custom) {
    m_longNames = p.longNames;
    m_allowFat32 = p.allowFat32;
    m_fatCount = p.fatCount;
    // A zero here or in the root preset lets ChooseLayout compute the value from the volume size.
    m_clusterPreset = p.clusterSize;
    m_rootPreset = p.rootEntries;
  }
}

// Discards the table and directory without writing them; call Flush first if changes are to be
// kept.
BOOL CFatVolume::Close() {
  m_fatType = 0;
  m_fat.clear();
  m_checkVisits.clear();
  m_owners.clear();
  m_fatDirty = false;
  m_dir = TDir();
  return TRUE;
}

// Success does not imply a FAT volume: with another partition type or unreadable contents the
// mount still succeeds and m_fatType is 0. The partition can then still be formatted, since Format
// needs only the lengths and offsets set by the base class.
BOOL CFatVolume::Mount(int index) {
  if (!CVolumeFunc::Mount(index)) return FALSE;
  if (std::find(std::begin(kFatTypes), std::end(kFatTypes), m_partitionType) != std::end(kFatTypes)) {
    // The order matters: LoadFat needs the geometry from the boot sector, and LoadDirectory needs
    // the table to follow a root that is a cluster chain. The first failure stops the sequence.
    if (!ReadBootSector() || !LoadFat() || !LoadDirectory(RootFirst(), &m_dir)) {
      const DWORD e = m_disk->GetError();
      m_fatType = 0;
      m_fat.clear();
      m_dir = TDir();
      // Running out of memory says nothing about the contents of the volume, so it is reported
      // instead of being treated as an unformatted partition.
      if (e == ERROR_NOT_ENOUGH_MEMORY) return FALSE;
    } else {
      m_dir.path = u"\\";
      m_readAtWrites = m_disk->WritesSent();
    }
  }
  m_dir.pos = -1;
  return TRUE;
}

BOOL CFatVolume::ReadBootSector() {
  const DWORD b = static_cast<DWORD>(m_disk->BytesPerSector());
  std::vector<BYTE> s(b);
  if (!ReadAt(s.data(), b, 0)) return FALSE;
  const TFat16BootSector& s16 = LayoutAt<TFat16BootSector>(s.data());
  const TFat32BootSector& s32 = LayoutAt<TFat32BootSector>(s.data());
  const TFatBiosParams& p = s16.bpb;
  // Accepts a short jump followed by a NOP (EB xx 90) or a near jump (E9). The sector size must
  // equal the disk's, because the offsets below are computed with it, and zero sectors per cluster
  // would divide by zero further down.
  if (!((p.jump[0] == 0xEB && p.jump[2] == 0x90) || p.jump[0] == 0xE9) || p.bytesPerSector.Get() != b ||
      p.sectorsPerCluster == 0 || p.reservedSectors.Get() == 0 || !HasBootSignature(s.data()))
    return SetError(ERROR_NOT_DOS_DISK);
  const ULONGLONG spc = p.sectorsPerCluster, reserved = p.reservedSectors.Get(), fats = p.fatCount;
  const ULONGLONG rootEntries = p.rootEntries.Get();
  // Rounds the root directory up to whole sectors: 512 entries of 32 bytes are 16384 bytes, or 32
  // sectors of 512.
  const ULONGLONG rootSecs = (rootEntries * 32 + b - 1) / b;
  ULONGLONG fatSecs = p.fatSectors16.Get();
  // FAT32 keeps its table length in the wider field and leaves the 16-bit one at zero. The sector
  // total below falls back in the same way.
  if (fatSecs == 0) fatSecs = s32.fatSectors32.Get();
  ULONGLONG total = p.totalSectors16.Get();
  if (total == 0) total = p.totalSectors32.Get();
  // The first data sector, counted from the start of the volume. It must lie below the total, or
  // the subtraction that gives the cluster count would wrap.
  const ULONGLONG d = reserved + fats * fatSecs + rootSecs;
  if (d >= total || fats < 1 || fats > 3) return SetError(ERROR_NOT_DOS_DISK);
  // Values that do not fit inside the partition are not a volume of this disk.
  if (total * b > m_ioLength || fatSecs * b > 0xFFFFFFFFull || spc * b > 0x80000) return SetError(ERROR_NOT_DOS_DISK);
  // The cluster count alone decides the FAT width; the type text in the boot sector is not
  // consulted. With 20000 sectors, 1 reserved, two FATs of 20, 32 root sectors and 4 sectors per
  // cluster, (20000 - 73) / 4 gives 4981 clusters, hence FAT16.
  const ULONGLONG clusters = (total - d) / spc;
  int type = clusters <= 4084 ? 1 : clusters <= 65524 ? 2 : 3;
  m_serial = 0;
  std::memcpy(m_label, "NO NAME    ", 11);
  // The extended parameters sit at a different place on FAT32, so they can be read only once the
  // type is known. Without their signature the serial stays 0 and the label stays "NO NAME".
  const TFatExtParams& ext = type == 3 ? s32.ext : s16.ext;
  m_bootDirty = false;
  if (ext.bootSignature == kFatExtSignature) {
    m_bootDirty = (ext.unused & 1) != 0;
    m_serial = ext.serial.Get();
    std::memcpy(m_label, ext.label, sizeof ext.label);
  }
  if (type == 3) {
    if (s32.version.Get() != 0) return SetError(ERROR_NOT_DOS_DISK);
    m_rootCluster = s32.rootCluster.Get();
    m_rootBytes = 0;
    const DWORD fsi = s32.fsInfoSector.Get();
    // Sector 0 is the boot sector itself, so 0 serves as "no information sector"; a number outside
    // the reserved area is treated the same way.
    m_fsInfoSector = fsi != 0 && fsi < reserved ? fsi : 0;
    const DWORD backup = s32.backupBootSector.Get();
    // The copy sits as far behind the backup boot sector as the original sits behind sector 0.
    // With the information sector at 1, the backup at 6 and 32 reserved sectors, the copy is
    // sector 7.
    m_fsInfoBackup =
        m_fsInfoSector && m_fsInfoSector < backup && backup + m_fsInfoSector < reserved ? backup + m_fsInfoSector : 0;
  } else {
    m_rootCluster = 0;
    m_fsInfoSector = 0;
    m_fsInfoBackup = 0;
    m_rootBytes = static_cast<DWORD>(rootSecs * b);
  }
  // Data clusters are numbered 2 to clusters + 1, so a FAT32 root must start within that range.
  // FAT12 and FAT16 need a fixed root area instead.
  if (clusters <= 3 || (type != 3 && m_rootBytes == 0) || (type == 3 && (m_rootCluster < 2 || m_rootCluster > clusters + 1)))
    return SetError(ERROR_NOT_DOS_DISK);
  m_media = p.media;
  // The limits checked above keep this product and the cluster size within 32 bits.
  m_fatLength = static_cast<DWORD>(fatSecs * b);
  m_fatOffset = reserved * b;
  m_fatCountVol = static_cast<int>(fats);
  m_clusterSize = static_cast<DWORD>(spc * b);
  m_clusterCount = static_cast<DWORD>(clusters);
  m_dataOffset = d * b;
  std::memcpy(m_oem, p.oem, sizeof p.oem);
  m_bps = static_cast<int>(b);
  m_spt = static_cast<int>(p.sectorsPerTrack.Get());
  m_heads = static_cast<int>(p.heads.Get());
  // Set last, so that an early return does not mark the volume as a readable FAT.
  m_fatType = type;
  return TRUE;
}

BOOL CFatVolume::LoadFat() {
  m_checkVisits.clear();
  m_owners.clear();
  const ULONGLONG n = m_clusterCount;
  // Bytes needed for entries 0 to n + 1, as the first two entries belong to no cluster. With 100
  // clusters, FAT12 needs 100 + 51 + 2 = 153 bytes, which is 102 entries of one and a half bytes;
  // FAT16 needs 204 and FAT32 408.
  const ULONGLONG need = m_fatType == 1 ? n + (n + 3) / 2 + 2 : m_fatType == 2 ? 2 * n + 4 : 4 * (n + 2);
  if (m_fatLength < need - (m_fatType == 1 ? 1 : 0) && m_fatLength < need) {
    // FAT12 needs ceil((n + 2) * 1.5) bytes; the formula above may ask for one more.
    if (!(m_fatType == 1 && m_fatLength >= (n + 2) * 3 / 2 + ((n + 2) & 1))) return SetError(ERROR_NOT_DOS_DISK);
  }
  try {
    // Four spare zero bytes follow the table. Flush writes m_fatLength bytes, so they do not reach
    // the disk.
    m_fat.assign(m_fatLength + 4, 0);
  } catch (...) {
    return SetError(ERROR_NOT_ENOUGH_MEMORY);
  }
  // ReadBootSector has checked that the whole volume lies within m_ioLength, so this read is not
  // shortened.
  if (!ReadAt(m_fat.data(), m_fatLength, m_fatOffset)) {
    m_fat.clear();
    return FALSE;
  }
  std::memset(m_fat.data() + m_fatLength, 0, 4);
  // Entry 1 with its clean-shutdown and error bits ignored.
  LONG e1 = 0;
  if (m_fatType == 1) e1 = GetFatEntry(1);
  else if (m_fatType == 2) e1 = (GetLE16(&m_fat[2]) | 0xC000) >= 0xFFF8 ? -1 : 0;
  else e1 = ((GetLE32(&m_fat[4]) & 0x0FFFFFFF) | 0x0C000000) >= 0x0FFFFFF8 ? -1 : 0;
  // The first byte of the table must repeat the media byte of the boot sector; a mismatch means
  // the table is not where the boot sector says.
  if (m_fat[0] != m_media || e1 != -1) {
    m_fat.clear();
    return SetError(ERROR_NOT_DOS_DISK);
  }
  m_freeCount = 0;
  m_nextFree = 0;
  const DWORD last = m_clusterCount + 1;
  // An entry is free exactly when all its bits are 0: a FAT16 or FAT32 table's words are looked
  // at straight (every mount counts them all), a FAT12 one's through GetFatEntry.
  auto count = [&](auto isFree) {
    // The first free cluster found becomes the start of the next search, and counting goes on from
    // there. On a full volume both members stay 0, which ResizeChain takes as "start at cluster
    // 2".
    DWORD c = 2;
    while (c <= last && !isFree(c)) ++c;
    if (c > last) return;
    m_nextFree = c;
    for (; c <= last; ++c) m_freeCount += isFree(c) ? 1 : 0;
  };
  const BYTE* fat = m_fat.data();
  if (m_fatType == 2)
    count([fat](DWORD c) { return GetLE16(fat + 2 * static_cast<size_t>(c)) == 0; });
  else if (m_fatType == 3)
    count([fat](DWORD c) { return (GetLE32(fat + 4 * static_cast<size_t>(c)) & 0x0FFFFFFF) == 0; });
  else
    count([this](DWORD c) { return GetFatEntry(c) == 0; });
  m_fatDirty = false;
  return TRUE;
}

// Translates the three widths into common codes: -1 for an end mark, and -9 for a bad cluster, an
// entry number out of range or a missing table. Other values come back as they are, 0 meaning
// free, so a link that points past the last cluster is returned too and callers must check its
// range.
LONG CFatVolume::GetFatEntry(DWORD n) const {
  if (n > m_clusterCount + 1 || m_fat.empty()) return -9;
  DWORD v;
  if (m_fatType == 1) {
    // Two FAT12 entries share three bytes. Entry 4 is the low 12 bits of the word at byte 6, entry
    // 5 the high 12 bits of the word at byte 7.
    const size_t off = n + n / 2;
    DWORD w = GetLE16(&m_fat[off]);
    v = (n & 1) ? w >> 4 : w & 0xFFF;
    if (v >= 0xFF8) return -1;
    if (v == 0xFF7) return -9;
  } else if (m_fatType == 2) {
    v = GetLE16(&m_fat[2 * static_cast<size_t>(n)]);
    if (v >= 0xFFF8) return -1;
    if (v == 0xFFF7) return -9;
  } else {
    // The top four bits of a FAT32 entry are reserved and take no part in the value.
    v = GetLE32(&m_fat[4 * static_cast<size_t>(n)]) & 0x0FFFFFFF;
    if (v >= 0x0FFFFFF8) return -1;
    if (v == 0x0FFFFFF7) return -9;
  }
  return static_cast<LONG>(v);
}

// A value of -1 writes the end mark of the current width. m_freeCount is not adjusted here: a
// caller that takes or frees a cluster must do that itself. The table is changed in memory and
// marked for Flush.
void CFatVolume::SetFatEntry(DWORD n, LONG value) {
  if (n > m_clusterCount + 1 || m_fat.empty()) return;
  m_checkVisits.clear();
  DWORD v = static_cast<DWORD>(value);
  if (m_fatType == 1) {
    v = value == -1 ? 0xFFF : v & 0xFFF;
    const size_t off = n + n / 2;
    DWORD w = GetLE16(&m_fat[off]);
    // The word also holds four bits of the neighbouring entry, which must survive. Storing 0x123
    // in entry 3 over the word 0xABCD gives 0x123D.
    w = (n & 1) ? (w & 0x000F) | (v << 4) : (w & 0xF000) | v;
    PutLE16(&m_fat[off], w);
  } else if (m_fatType == 2) {
    PutLE16(&m_fat[2 * static_cast<size_t>(n)], value == -1 ? 0xFFFF : v & 0xFFFF);
  } else {
    DWORD old = GetLE32(&m_fat[4 * static_cast<size_t>(n)]);
    v = value == -1 ? 0x0FFFFFFF : v & 0x0FFFFFFF;
    // The reserved top four bits keep the value they had.
    PutLE32(&m_fat[4 * static_cast<size_t>(n)], (old & 0xF0000000) | v);
  }
  m_fatDirty = true;
}

// ---- Layout and format ---------------------------------------------------------------------

int CFatVolume::PartitionTypeFor(int fatType, int kind, ULONGLONG sectors) {
  // Kinds 1 and 3 are hidden, kinds 2 and 3 use LBA addressing. FAT12, and FAT16 up to 65535
  // sectors, have no LBA variant here, so for them kind 2 gives the same type as kind 0. Kind 3
  // with FAT16 and 100000 sectors gives 0x1E.
  const bool hidden = kind == 1 || kind == 3, lba = kind == 2 || kind == 3;
  if (fatType == 12) return hidden ? 0x11 : 0x01;
  if (fatType == 16) {
    if (sectors <= 0xFFFF) return hidden ? 0x14 : 0x04;
    return lba ? (hidden ? 0x1E : 0x0E) : (hidden ? 0x16 : 0x06);
  }
  return lba ? (hidden ? 0x1C : 0x0C) : (hidden ? 0x1B : 0x0B);
}

// Finds a FAT width and cluster size that agree for a volume of d sectors of b bytes. It starts
// with FAT12, computes how many clusters fit, and then changes the width or the cluster size until
// the count lies in the range of the width tried. In the loop m is sectors per cluster, r the
// reserved sectors, i the sectors of one FAT and u the clusters.
BOOL CFatVolume::ChooseLayout(DWORD b, ULONGLONG d, BOOL boot, TLayout* out) {
  const DWORD c = static_cast<DWORD>(m_clusterPreset);
  ULONGLONG m = 2;
  if (c) {
    // A preset cluster size is rounded up to a power of two in sectors: 3000 bytes on 512-byte
    // sectors need 6 sectors and become 8.
    const ULONGLONG want = (c + b - 1) / b;
    m = 1;
    while (m < want) m <<= 1;
  }
  // The 1024 cap binds the computed default only; a preset is used as given.
  ULONGLONG g = m_rootPreset ? static_cast<ULONGLONG>(m_rootPreset) : std::min<ULONGLONG>(d > 8191 ? d / 128 : 64, 1024);
  const ULONGLONG perSector = b / 32;
  // Root entries are rounded up to whole sectors. A volume of 40960 sectors of 512 bytes gets 320
  // entries, which fill 20 sectors.
  ULONGLONG l = std::min((g + perSector - 1) / perSector, d / perSector);
  const int fc = m_fatCount;
  int o = 12;
  // The search may step back and forth between types; it gives up after a bounded number of steps.
  for (int step = 0; step < 64; ++step) {
    ULONGLONG r = o == 32 ? 32 : 1;
    // Boot code that spans several sectors needs a larger reserved area, and this depends on the
    // width because FAT32 uses a different loader slot.
    if (boot) r = std::max<ULONGLONG>(r, static_cast<ULONGLONG>(m_disk->Loader().SlotSectors(o == 32 ? 2 : 1)));
    ULONGLONG t = o == 32 ? r : r + l, i = 0, u = 0;
    // Each extra FAT sector takes space from the clusters it has to describe, so the table grows
    // one sector at a time until it covers what is left. With 2880 sectors of 512 bytes, two FATs,
    // 1 reserved sector, 4 root sectors and 2 sectors per cluster, this ends at 5 sectors per FAT
    // and 1432 clusters, needing 2151 of 2560 bytes.
    for (;;) {
      t += fc;
      i += 1;
      if (t + m >= d) {
        u = 0;
        break;
      }
      u = (d - t) / m;
      const ULONGLONG need = o == 12 ? u + (u + 3) / 2 + 2 : o == 16 ? 2 * u + 4 : 4 * (u + 2);
      if (i * b >= need) break;
    }
    // ReadBootSector refuses volumes of 3 clusters or fewer, so such a layout could not be mounted
    // again.
    if (u < 4) return SetError(ERROR_INVALID_PARAMETER);
    const ULONGLONG cb = m * b;
    if (o == 12) {
      if (u < 4085) {
        *out = {12, static_cast<DWORD>(r), static_cast<DWORD>(i), static_cast<DWORD>(l), static_cast<DWORD>(m)};
        return TRUE;
      }
      // A preset cluster size is kept and the width changes instead. Otherwise clusters grow up to
      // 4096 bytes before FAT16 is tried with small clusters.
      if (c) o = 16;
      else if (cb <= 4095) m *= 2;
      else { o = 16; m = 2; }
    } else if (o == 16) {
      // FAT16 is accepted from 4096 clusters, a little above the 4084 up to which ReadBootSector
      // reads a volume as FAT12. Below that the clusters are halved to get more of them, and at
      // one sector per cluster the search returns to FAT12.
      if (u <= 4095) {
        if (m == 1) { o = 12; m = 2; }
        else m /= 2;
      } else if (u < 65525) {
        *out = {16, static_cast<DWORD>(r), static_cast<DWORD>(i), static_cast<DWORD>(l), static_cast<DWORD>(m)};
        return TRUE;
      } else if (c) {
        o = 32;
      } else if ((m_allowFat32 && cb >= 16384) || (!m_allowFat32 && cb >= 65536)) {
        // With FAT32 allowed, the search leaves FAT16 once clusters of 16 KB are still too many;
        // otherwise FAT16 clusters may grow to 64 KB first.
        o = 32;
        m = 8;
      } else {
        m *= 2;
      }
    } else {
      // FAT32 must have more than 65535 clusters, because the count alone makes ReadBootSector
      // treat the volume as FAT32 later.
      if (u <= 65535) {
        if (m < 2) { o = 16; m = 2; }
        else m /= 2;
      } else if (m_allowFat32 && u < 0x0FFFFFFF) {
        *out = {32, static_cast<DWORD>(r), static_cast<DWORD>(i), 0, static_cast<DWORD>(m)};
        return TRUE;
      } else if (cb > 65535) {
        return SetError(ERROR_INVALID_PARAMETER);
      } else if (c) {
        o = 12;
        m *= 2;
      } else {
        m *= 2;
      }
    }
    if (m > 256) return SetError(ERROR_INVALID_PARAMETER);
  }
  return SetError(ERROR_INVALID_PARAMETER);
}

// Builds the whole reserved area in memory, writes it in one transfer, and then sets the geometry
// members for the new volume. NewFat depends on those members, so it must run afterwards.
BOOL CFatVolume::WriteBootSector(const BYTE label[11], int partitionKind, BOOL boot, const TLayout& lay) {
  const DWORD b = static_cast<DWORD>(m_disk->BytesPerSector());
  const ULONGLONG d = m_volumeLength / b;
  const bool f32 = lay.fatType == 32;
  // The time in milliseconds times 64 leaves room for the partition index, so partitions with
  // indexes below 64 formatted in the same millisecond get different serials.
  m_serial = static_cast<DWORD>(CurrentTicksUtc() / 10000) * 64 + static_cast<DWORD>(m_index);
  m_media = 0xF8;
  m_rootCluster = f32 ? 2 : 0;
  CLoaderCode::Selection slot, slot3;
  m_disk->Loader().GetSlot(f32 ? 2 : 1, &slot);
  if (f32) m_disk->Loader().GetSlot(3, &slot3);
  BYTE oem[8];
  std::memcpy(oem, "Q&V_____", 8);
  // A name given by the loader slot wins over the one inside its code, and the default stays if
  // neither is present. This applies even when no boot code is installed.
  if (!slot.oemName.empty()) {
    std::memset(oem, ' ', 8);
    std::memcpy(oem, slot.oemName.data(), std::min<size_t>(8, slot.oemName.size()));
  } else if (slot.code) {
    const TFatBiosParams& code = LayoutAt<TFatBiosParams>(slot.code);
    bool any = false;
    for (BYTE c : code.oem) any |= c != 0;
    if (any) std::memcpy(oem, code.oem, sizeof oem);
  }
  const DWORD r = lay.reserved;
  // Starting from zeros matters: a 16-bit sector total or FAT length left unset reads as 0, which
  // sends ReadBootSector to the 32-bit field.
  std::vector<BYTE> buf(static_cast<size_t>(r) * b, 0);
  BYTE* s = buf.data();
  TFat16BootSector& s16 = LayoutAt<TFat16BootSector>(s);
  TFat32BootSector& s32 = LayoutAt<TFat32BootSector>(s);
  TFatBiosParams& p = s16.bpb;
  std::memcpy(p.oem, oem, sizeof p.oem);
  p.bytesPerSector.Set(b);
  p.sectorsPerCluster = static_cast<BYTE>(lay.sectorsPerCluster);
  p.reservedSectors.Set(r);
  p.fatCount = static_cast<BYTE>(m_fatCount);
  // Converts sectors back to entries: 20 sectors of 512 bytes hold 320. FAT32 has no root sectors,
  // so it stores 0.
  p.rootEntries.Set(lay.rootSectors * b / 32);
  if (!f32 && d <= 0xFFFF) p.totalSectors16.Set(static_cast<DWORD>(d));
  p.media = m_media;
  p.sectorsPerTrack.Set(static_cast<DWORD>(m_disk->SectorsPerTrack()));
  p.heads.Set(static_cast<DWORD>(m_disk->Heads()));
  // Counted from the table that describes the partition, not from the start of the disk.
  p.hiddenSectors.Set(static_cast<DWORD>((m_start - m_tableOffset) / b));
  if (f32 || d > 0xFFFF) p.totalSectors32.Set(static_cast<DWORD>(d));
  SetBootSignature(s);
  const bool useCode = boot && slot.code;
  // The boot code's jump and its code bytes behind the parameters (up to the signature).
  auto takeCode = [&](size_t codeOffset) {
    // The bytes between the jump and codeOffset are not copied, so the parameters of this volume
    // are kept.
    std::memcpy(p.jump, slot.code, sizeof p.jump);
    std::memcpy(s + codeOffset, slot.code + codeOffset, kBootSignatureOffset - codeOffset);
  };
  auto setExt = [&](TFatExtParams& ext, const char* fsType) {
    ext.driveNumber = 0x80;
    // Without this mark ReadBootSector would ignore the serial and label.
    ext.bootSignature = kFatExtSignature;
    ext.serial.Set(m_serial);
    std::memcpy(ext.label, label, sizeof ext.label);
    std::memcpy(ext.fsType, fsType, sizeof ext.fsType);
  };
  if (!f32) {
    m_fsInfoSector = 0;
    m_fsInfoBackup = 0;
    // The displacement counts from the end of the two-byte jump: 0x3C + 2 is offset 62, just
    // behind the FAT12/FAT16 parameters. On FAT32, 0x58 + 2 is offset 90.
    p.jump[0] = 0xEB; p.jump[1] = 0x3C; p.jump[2] = 0x90;
    // Runs after the default jump is stored because it replaces it.
    if (useCode) takeCode(offsetof(TFat16BootSector, code));
    p.fatSectors16.Set(lay.fatSectors);
    setExt(s16.ext, lay.fatType == 12 ? "FAT12   " : "FAT16   ");
    for (DWORD k = 1; k < r; ++k) {
      BYTE* sector = s + static_cast<size_t>(k) * b;
      if (useCode && static_cast<int>(k) < slot.sectors) std::memcpy(sector, slot.code + 512 * k, 512);
      else SetBootSignature(sector);
    }
  } else {
    p.jump[0] = 0xEB; p.jump[1] = 0x58; p.jump[2] = 0x90;
    DWORD fsi = 1, bk = 6, slotUse = 0;
    if (useCode) {
      takeCode(offsetof(TFat32BootSector, code));
      if (slot.sectors >= 2) {
        const TFat32BootSector& code = LayoutAt<TFat32BootSector>(slot.code);
        // The loader may expect the information and backup sectors at its own positions. They are
        // adopted if they fit the reserved area; otherwise 1 and 6 remain and slotUse stays 0, so
        // only the first sector of the code is installed.
        DWORD F = code.fsInfoSector.Get(), B = code.backupBootSector.Get();
        bool ok = B != 0 ? (F < r / 2 && F != 0 && F < B) : (F < r && F != 0);
        if (ok) {
          fsi = F;
          bk = B;
          slotUse = std::min<DWORD>(static_cast<DWORD>(slot.sectors), B != 0 ? r / 2 : r);
        }
      }
    }
    s32.fatSectors32.Set(lay.fatSectors);
    s32.flags.Set(0);
    s32.version.Set(0);
    s32.rootCluster.Set(2);
    s32.fsInfoSector.Set(fsi);
    s32.backupBootSector.Set(bk);
    m_fsInfoSector = fsi;
    // The copy counts only if it falls inside the backup area, which is as long as the part in
    // front of it: with 1, 6 and 32 reserved sectors, 7 is below 12.
    m_fsInfoBackup = bk != 0 && bk + fsi < std::min<DWORD>(2 * bk, r) ? bk + fsi : 0;
    setExt(s32.ext, "FAT32   ");
    const DWORD backupEnd = bk ? std::min<DWORD>(2 * bk, r) : 0;
    for (DWORD k = 1; k < r && (bk == 0 || k < bk); ++k) {
      BYTE* sector = s + static_cast<size_t>(k) * b;
      // The information sector is tested first, so it takes precedence over loader code at the
      // same sector.
      if (k == fsi) {
        TFatFsInfoSector& info = LayoutAt<TFatFsInfoSector>(sector);
        info.leadSignature.Set(kFsInfoLeadSignature);
        info.structSignature.Set(kFsInfoStructSignature);
        // 0xFFFFFFFF means "unknown". UpdateFsInfoSector leaves unknown fields alone, so a volume
        // formatted here keeps them unknown.
        info.freeClusters.Set(0xFFFFFFFF);
        info.nextFree.Set(0xFFFFFFFF);
        SetBootSignature(sector);
      } else if (k < slotUse) {
        std::memcpy(sector, slot.code + 512 * k, 512);
      } else if (bk) {
        SetBootSignature(sector);
      }
    }
    // Must follow the loop above, as it copies finished sectors: with a backup at 6, sectors 0 to
    // 5 become 6 to 11.
    for (DWORD k = bk; k < backupEnd; ++k) std::memcpy(s + static_cast<size_t>(k) * b, s + static_cast<size_t>(k - bk) * b, b);
    // The third loader slot goes behind the backup, at sector 12 in the usual case, and is cut off
    // at the end of the reserved area.
    DWORD k = bk ? backupEnd : std::max<DWORD>(slotUse, 2);
    for (int j = 0; slot3.code && j < slot3.sectors && k < r; ++j, ++k)
      std::memcpy(s + static_cast<size_t>(k) * b, slot3.code + 512 * j, 512);
  }
  // Nothing has reached the disk before this point.
  if (!WriteAt(buf.data(), static_cast<DWORD>(buf.size()), 0)) return FALSE;
  // Layout values of the new volume.
  m_fatType = lay.fatType == 12 ? 1 : lay.fatType == 16 ? 2 : 3;
  m_fatLength = lay.fatSectors * b;
  m_fatOffset = static_cast<ULONGLONG>(r) * b;
  m_fatCountVol = m_fatCount;
  m_clusterSize = lay.sectorsPerCluster * b;
  m_rootBytes = lay.rootSectors * b;
  // The count matches the one ChooseLayout found: 1 + 2 * 5 + 4 = 15 sectors precede the data, and
  // (2880 - 15) / 2 gives 1432 clusters.
  const ULONGLONG dataSec = r + static_cast<ULONGLONG>(m_fatCount) * lay.fatSectors + lay.rootSectors;
  m_dataOffset = dataSec * b;
  m_clusterCount = static_cast<DWORD>((d - dataSec) / lay.sectorsPerCluster);
  std::memcpy(m_oem, oem, 8);
  m_bps = static_cast<int>(b);
  m_spt = m_disk->SectorsPerTrack();
  m_heads = m_disk->Heads();
  std::memcpy(m_label, label, 11);
  (void)partitionKind;
  return TRUE;
}

void CFatVolume::NewFat() {
  m_checkVisits.clear();
  m_owners.clear();
  m_fat.assign(m_fatLength + 4, 0);
  m_fat[0] = m_media;
  // The media byte, then 0xFF up to the end of entry 1 (on FAT32 its top four bits too).
  const int n = m_fatType == 1 ? 2 : m_fatType == 2 ? 3 : 7;
  for (int i = 1; i <= n; ++i) m_fat[i] = 0xFF;
  // Counts all clusters as free; Format subtracts the one that a FAT32 root occupies.
  m_freeCount = m_clusterCount;
  m_nextFree = 0;
  m_fatDirty = true;
}

// Writes the boot area at once but leaves the new FAT and root directory in memory, so Flush must
// follow to complete the volume. A failure sets m_fatType to 0, even if the boot area has already
// been replaced.
BOOL CFatVolume::Format(const std::u16string& name, int partitionKind, BOOL boot) {
  m_formatTime = CurrentTicksUtc();
  // FAT directory entries hold local time, so the offset is added before the time is used for
  // them.
  m_formatTime += static_cast<ULONGLONG>(LocalOffsetSeconds(m_formatTime) * 10000000LL);
  m_currentDir.clear();
  m_dir = TDir();
  auto fail = [&]() {
    m_fatType = 0;
    m_fat.clear();
    m_dir = TDir();
    return FALSE;
  };
  // Label: the upper-cased name in the OEM code page, invalid characters as "_", 11 bytes.
  BYTE label[11];
  std::memset(label, ' ', 11);
  {
    std::u16string up = name;
    CharUpperBuffW(up.data(), static_cast<DWORD>(up.size()));
    size_t k = 0;
    for (size_t i = 0; i < up.size() && k < 11; ++i) {
      WCHAR c = up[i];
      BYTE o = WideToCp850(c);
      // A space is allowed here although the short-name rule refuses it, since labels may contain
      // one. The name "a.b" becomes "A_B" padded with spaces.
      if (c != ' ' && (o == 0 || (c < 128 && !IsValidShortNameChar(c)))) o = '_';
      label[k++] = o;
    }
    // In a directory 0xE5 as the first byte marks a deleted entry, so FAT stores 0x05 in its
    // place.
    if (label[0] == 0xE5) label[0] = 0x05;
  }
  const DWORD b = static_cast<DWORD>(m_disk->BytesPerSector());
  TLayout lay;
  if (!ChooseLayout(b, m_volumeLength / b, boot, &lay)) return fail();
  if (!WriteBootSector(label, partitionKind, boot, lay)) return fail();
  NewFat();
  // Root directory.
  if (m_fatType == 3) {
    // The root takes its cluster directly instead of through ResizeChain, so the free count and
    // the search start are adjusted by hand. This has to come after NewFat, which clears the
    // table.
    SetFatEntry(m_rootCluster, -1);
    --m_freeCount;
    m_nextFree = m_rootCluster + 1;
    m_dir.first = static_cast<LONG>(m_rootCluster);
    m_dir.buf.assign(m_clusterSize, 0);
  } else {
    // -1 stands for the fixed root area, which has no cluster chain.
    m_dir.first = -1;
    m_dir.buf.assign(m_rootBytes, 0);
  }
  m_dir.capacity = static_cast<DWORD>(m_dir.buf.size() / 32);
  m_dir.inUse = 0;
  m_dir.compact = false;
  m_dir.dirty = true;
  m_dir.loaded = true;
  m_dir.path = u"\\";
  m_currentDir = u"\\";
  CLoaderCode::Selection slot;
  m_disk->Loader().GetSlot(m_fatType == 3 ? 2 : 1, &slot);
  // Creates the directory entry of the loader's file with the system attribute, under its short
  // name alone.
  if (boot && !slot.systemFile.empty()) {
    TDirEntryInfo sys;
    if (!MakeShortName(slot.systemFile, &sys, FALSE)) return fail();
    sys.name.clear();
    sys.caseFlags = 0;  // the loader finds the file by its 11 bytes, which the boot code names
    sys.attributes = 0x04;
    sys.creation = sys.lastAccess = sys.lastWrite = m_formatTime;
    if (!AddEntry(&m_dir, 0, sys)) return fail();
  }
  TDirEntryInfo lab;
  std::memcpy(lab.shortName, label, 11);
  // Attribute 0x08 marks a volume label. The same 11 bytes were also written to the boot sector.
  lab.attributes = 0x08;
  lab.creation = lab.lastAccess = lab.lastWrite = m_formatTime;
  if (!AddEntry(&m_dir, 0, lab)) return fail();
  // Done last, so the partition entry keeps its old type if an earlier step fails.
  if (!UpdatePartitionType(PartitionTypeFor(lay.fatType, partitionKind, m_volumeLength / b))) return fail();
  return TRUE;
}

BOOL CFatVolume::Flush() {
  if (!m_fatType || m_readOnly) return TRUE;  // a read-only volume holds no changes
  // The directory first: storing it may allocate clusters, which the FAT then carries. A folder
  // that cannot be stored does not keep the table back: the chains of files written before into
  // folders already stored are on the disk all the same.
  const BOOL stored = StoreDirectory(&m_dir);
  // The error is saved because the writes that follow may replace the disk's last error.
  const DWORD storeError = stored ? 0 : m_disk->GetError();
  if (m_fatDirty) {
    // Each FAT copy receives the whole table. If one write fails, m_fatDirty stays set and the
    // next Flush writes them again.
    for (int k = 0; k < m_fatCountVol; ++k)
      if (!WriteAt(m_fat.data(), m_fatLength, m_fatOffset + static_cast<ULONGLONG>(k) * m_fatLength)) return FALSE;
    if (!UpdateFsInfo()) return FALSE;
    m_fatDirty = false;
  }
  return stored ? TRUE : SetError(storeError);
}

BOOL CFatVolume::UpdateFsInfo() {
  if (m_fatType != 3 || m_fsInfoSector == 0) return TRUE;
  // The information sector and its copy among the backup boot sectors carry the same counts.
  if (!UpdateFsInfoSector(m_fsInfoSector)) return FALSE;
  return m_fsInfoBackup ? UpdateFsInfoSector(m_fsInfoBackup) : TRUE;
}

BOOL CFatVolume::UpdateFsInfoSector(DWORD sectorNumber) {
  const DWORD b = static_cast<DWORD>(m_bps ? m_bps : m_disk->BytesPerSector());
  const ULONGLONG offset = static_cast<ULONGLONG>(sectorNumber) * b;
  std::vector<BYTE> sector(b);
  if (!ReadAt(sector.data(), b, offset)) return FALSE;
  TFatFsInfoSector& info = LayoutAt<TFatFsInfoSector>(sector.data());
  // A sector without its signatures is not an information sector: it is left as it is.
  if (info.leadSignature.Get() != kFsInfoLeadSignature || info.structSignature.Get() != kFsInfoStructSignature)
    return TRUE;
  bool changed = false;
  // An unknown count stays unknown; a known one is corrected to the current value.
  if (info.freeClusters.Get() != 0xFFFFFFFF && info.freeClusters.Get() != m_freeCount) {
    info.freeClusters.Set(m_freeCount);
    changed = true;
  }
  if (info.nextFree.Get() != 0xFFFFFFFF) {
    // The hint names a free cluster: the first one from where the next search would start.
    DWORD hint = 0xFFFFFFFF;
    // After the last cluster has been handed out m_nextFree points one past the end, and the
    // search wraps to cluster 2.
    DWORD cand = m_nextFree < 2 || m_nextFree > m_clusterCount + 1 ? 2 : m_nextFree;
    // With no free cluster the loop does not run and the hint becomes "unknown".
    for (DWORD k = 0; m_freeCount && k < m_clusterCount; ++k) {
      if (GetFatEntry(cand) == 0) {
        hint = cand;
        break;
      }
      cand = cand >= m_clusterCount + 1 ? 2 : cand + 1;
    }
    if (info.nextFree.Get() != hint) {
      info.nextFree.Set(hint);
      changed = true;
    }
  }
  return changed ? WriteAt(sector.data(), b, offset) : TRUE;
}

BOOL CFatVolume::GetFormatInfo(TVolumeFormatInfo* info) {
  if (!m_fatType) return SetError(ERROR_NOT_DOS_DISK);
  info->kind = 1;
  info->fatType = m_fatType == 1 ? 12 : m_fatType == 2 ? 16 : 32;
  std::memcpy(info->oemName, m_oem, 8);
  info->fatCount = m_fatCountVol;
  info->clusterSize = m_clusterSize;
  // Gives 0 for FAT32, whose root is an ordinary chain.
  info->rootSectors = m_bps ? m_rootBytes / static_cast<DWORD>(m_bps) : 0;
  info->bytesPerSector = m_bps;
  info->sectorsPerTrack = m_spt;
  info->heads = m_heads;
  return TRUE;
}

// ---- Chains ------------------------------------------------------------------------------------

BOOL CFatVolume::ChainLength(DWORD first, ULONGLONG* bytes) {
  *bytes = 0;
  // A file without clusters has no chain; its length is 0 and that is no error.
  if (first == 0) return TRUE;
  ULONGLONG n = 0;
  LONG c = static_cast<LONG>(first);
  // A valid chain cannot contain more clusters than the volume has, so running past this bound
  // means the links form a loop.
  for (ULONGLONG links = 0; links <= static_cast<ULONGLONG>(m_clusterCount) + 1; ++links) {
    if (c < 2 || static_cast<DWORD>(c) > m_clusterCount + 1) return SetError(ERROR_ARENA_TRASHED);
    ++n;
    // FAT file sizes have 32 bits. With 32 KB clusters the 131072nd cluster reaches 4 GB and is
    // refused.
    if (n * m_clusterSize >= (1ull << 32)) return SetError(ERROR_BAD_LENGTH);
    LONG next = GetFatEntry(static_cast<DWORD>(c));
    if (next == -1) {
      *bytes = n * m_clusterSize;
      return TRUE;
    }
    // A chain may not run into a free entry, a bad cluster or the reserved number 1.
    if (next == -9 || next < 2) return SetError(ERROR_ARENA_TRASHED);
    c = next;
  }
  return SetError(ERROR_ARENA_TRASHED);
}

// Moves len bytes along a chain, where len may end inside a cluster. A longer chain is fine; a
// shorter or broken one fails, and the parts already transferred stay transferred. With len 0 the
// first cluster is not looked at.
BOOL CFatVolume::TransferChain(DWORD first, BYTE* buf, ULONGLONG len, bool write) {
  LONG c = static_cast<LONG>(first);
  ULONGLONG done = 0;
  ULONGLONG guard = 0;
  while (done < len) {
    if (c < 2 || static_cast<DWORD>(c) > m_clusterCount + 1) return SetError(ERROR_ARENA_TRASHED);
    // A run of adjacent clusters in one transfer.
    DWORD runStart = static_cast<DWORD>(c);
    ULONGLONG runBytes = 0;
    LONG next = c;
    for (;;) {
      runBytes += m_clusterSize;
      if (++guard > static_cast<ULONGLONG>(m_clusterCount) + 1) return SetError(ERROR_ARENA_TRASHED);
      next = GetFatEntry(static_cast<DWORD>(c));
      // A run ends when it covers the rest, reaches 4 MB, or the next cluster is not adjacent. For
      // the chain 5, 6, 7, 20 with 4096-byte clusters and 14000 bytes, clusters 5 to 7 move 12288
      // bytes at once and cluster 20 the remaining 1712.
      if (done + runBytes >= len || runBytes >= (1u << 22) || next != c + 1) break;
      c = next;
    }
    const DWORD n = static_cast<DWORD>(std::min(runBytes, len - done));
    const BOOL ok = write ? WriteAt(buf + done, n, ClusterOffset(runStart)) : ReadAt(buf + done, n, ClusterOffset(runStart));
    if (!ok) return FALSE;
    done += n;
    if (done < len) {
      if (next == -1 || next < 2) return SetError(ERROR_ARENA_TRASHED);
      c = next;
    }
  }
  return TRUE;
}

BOOL CFatVolume::ReadChain(DWORD first, BYTE* buf, ULONGLONG len) { return TransferChain(first, buf, len, false); }
BOOL CFatVolume::WriteChain(DWORD first, const BYTE* buf, ULONGLONG len) {
  // Casting away const is sound because the write path does not modify the buffer.
  return TransferChain(first, const_cast<BYTE*>(buf), len, true);
}

BOOL CFatVolume::FreeChain(DWORD first) {
  // The chain is resized through a local copy, so the caller must clear its own first-cluster
  // value.
  DWORD f = first;
  return first ? ResizeChain(&f, 0) : TRUE;
}

// Makes a chain hold length bytes, rounded up to whole clusters, by freeing its tail or appending
// clusters. *first is 0 for an empty chain and is updated when the chain becomes empty or gets its
// first cluster. With 4096-byte clusters, a length of 10000 needs three: the remainder goes 5904,
// 1808, 0.
BOOL CFatVolume::ResizeChain(DWORD* first, ULONGLONG length) {
  // The whole chain is followed before anything changes: a link below 2 that is no end mark (a
  // free entry, a bad cluster), a link past the last cluster or a loop gives 7 with nothing freed.
  ULONGLONG guard = 0;
  for (LONG c = *first == 0 ? -1 : static_cast<LONG>(*first); c != -1; c = GetFatEntry(static_cast<DWORD>(c))) {
    if (c < 2 || static_cast<DWORD>(c) > m_clusterCount + 1) return SetError(ERROR_ARENA_TRASHED);
    if (++guard > static_cast<ULONGLONG>(m_clusterCount) + 1) return SetError(ERROR_ARENA_TRASHED);
  }
  LONG c = *first == 0 ? -1 : static_cast<LONG>(*first);
  LONG prev = 0;
  ULONGLONG left = length;
  while (c != -1) {
    // The link is read before the entry is overwritten, or the rest of the chain would be lost.
    LONG next = GetFatEntry(static_cast<DWORD>(c));
    if (left > 0) {
      left = left > m_clusterSize ? left - m_clusterSize : 0;
      // The cluster that covers the last byte becomes the new end; those after it are freed.
      if (left == 0) SetFatEntry(static_cast<DWORD>(c), -1);
      prev = c;
    } else {
      SetFatEntry(static_cast<DWORD>(c), 0);
      SetOwner(static_cast<DWORD>(c), 0);
      ++m_freeCount;
      // No cluster was kept, which happens when the new length is 0.
      if (prev == 0) *first = 0;
    }
    c = next;
  }
  // The existing clusters were enough, so nothing has to be added.
  if (left == 0) return TRUE;
  std::vector<DWORD> added;
  while (left > 0) {
    if (m_freeCount == 0) {
      for (DWORD a : added) { SetFatEntry(a, 0); SetOwner(a, 0); ++m_freeCount; }
      if (prev && !added.empty()) SetFatEntry(static_cast<DWORD>(prev), -1);
      if (added.size() && *first == added[0]) *first = 0;
      return SetError(ERROR_DISK_FULL);
    }
    // Searching from the last allocation onwards tends to give adjacent clusters, which
    // TransferChain can move in one run.
    DWORD cand = m_nextFree < 2 || m_nextFree > m_clusterCount + 1 ? 2 : m_nextFree;
    DWORD found = 0;
    for (DWORD k = 0; k < m_clusterCount; ++k) {
      if (GetFatEntry(cand) == 0) { found = cand; break; }
      cand = cand >= m_clusterCount + 1 ? 2 : cand + 1;
    }
    if (!found) return SetError(ERROR_INTERNAL_ERROR);
    m_nextFree = found + 1;
    // The new cluster is marked as an end before it is linked, so the next search does not pick it
    // again and the chain stays terminated.
    SetFatEntry(found, -1);
    SetOwner(found, 1);
    --m_freeCount;
    if (prev) SetFatEntry(static_cast<DWORD>(prev), static_cast<LONG>(found));
    else *first = found;
    added.push_back(found);
    prev = static_cast<LONG>(found);
    left = left > m_clusterSize ? left - m_clusterSize : 0;
  }
  return TRUE;
}
