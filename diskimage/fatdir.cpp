// Directories and files of a FAT volume, and the consistency check.
#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "diskimage/diskfunc.h"
#include "diskimage/fatvolume.h"
#include "diskimage/layouts.h"
#include "platform/byteorder.h"
#include "platform/pio.h"
#include "platform/textconv.h"

namespace {
// Times are counted in units of 100 nanoseconds.
constexpr ULONGLONG kTicksPerSecond = 10000000ull;
constexpr int kMaxDepth = CFatVolume::kMaxFolderDepth;

// The key under which short names are compared: all 11 bytes, padding included and without a dot.
// ASCII letters are folded to upper case, so a short name stored in lower case still clashes with
// its upper-case twin; bytes above 127 stay as they are.
std::string ShortKey(const BYTE* n) {
  std::string k(reinterpret_cast<const char*>(n), 11);
  for (char& c : k)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return k;
}

// Whether the 11 bytes of a short name (not a dot entry, not a label) hold only what a short
// name may: no control character, no character that names exclude, no blank in front; bytes of
// the OEM code page above 127 are taken, and 0x05 in front stands for 0xE5.
bool IsValidStoredShortName(const BYTE* n) {
  for (int i = 0; i < 11; ++i) {
    const BYTE b = n[i];
    if (i == 0 && b == 0x05) continue;
    if (b >= 0x80) continue;
    if (b == ' ') {
      // A blank is refused in the first place only; further on it is taken as padding.
      if (i == 0) return false;
      continue;
    }
    if (!IsValidShortNameChar(b)) return false;
  }
  return true;
}

// The lower-case form of an upper-case letter a short name spells (ASCII and Latin-1 letters);
// any other character as it is.
WCHAR LowerShortChar(WCHAR c) {
  // 0xD7 is the multiplication sign, which sits among the Latin-1 capitals but has no lower case.
  // In the rest of the range the two cases lie 0x20 apart: 0xC9 becomes 0xE9.
  if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) return static_cast<WCHAR>(c + 0x20);
  return c;
}

// The case marks under which the upper-cased short name spells 'name' as given (its base and its
// extension each all lower case or all upper case), or -1 when a part mixes cases or the name
// holds a character beyond ASCII (whose case the code pages of other readers may not agree on):
// that name needs a long name.
int CaseFlagsFor(const std::u16string& name) {
  // The last dot parts base and extension. "readme.TXT" gives the base mark alone, "README.TXT"
  // gives 0, and "ReadMe.txt" gives -1 because its base mixes cases.
  const size_t dot = name.rfind(u'.');
  const size_t baseEnd = dot == std::u16string::npos ? name.size() : dot;
  int flags = 0;
  for (int part = 0; part < 2; ++part) {
    // Without a dot the base ends at the end of the name, and the clamp then makes the extension
    // an empty range instead of one that starts past the end.
    const size_t from = part == 0 ? 0 : std::min(baseEnd + 1, name.size()), to = part == 0 ? baseEnd : name.size();
    bool lower = false, upper = false;
    for (size_t k = from; k < to; ++k) {
      if (name[k] >= 0x80) return -1;
      WCHAR u = name[k];
      CharUpperBuffW(&u, 1);
      if (u != name[k]) {
        // The mark is usable only if lowering the upper-case letter, as NextEntry will do when
        // reading, gives back this very character.
        if (LowerShortChar(u) != name[k]) return -1;
        lower = true;
      } else if (LowerShortChar(u) != u) {
        upper = true;
      }
    }
    if (lower && upper) return -1;
    if (lower) flags |= part == 0 ? kCaseLowerBase : kCaseLowerExt;
  }
  return flags;
}

// The result is signed, since local time may lie behind UTC. Callers cast it to unsigned and rely
// on the wrap of 64-bit arithmetic, so adding a negative offset subtracts.
LONGLONG LocalOffsetTicks(ULONGLONG t) { return LocalOffsetSeconds(t) * static_cast<LONGLONG>(kTicksPerSecond); }
}  // namespace

// Entries hold local time, so the offset is taken off here; WriteFileBytes adds it. A time of 0
// means there is none and must stay 0, or it would turn into a wrong date.
ULONGLONG CFatVolume::StoredToUtc(ULONGLONG t) { return t ? t - static_cast<ULONGLONG>(LocalOffsetTicks(t)) : 0; }

std::u16string CFatVolume::Upper(const std::u16string& s) {
  std::u16string u = s;
  CharUpperBuffW(u.data(), static_cast<DWORD>(u.size()));
  return u;
}

// Rotates the sum right by one bit and adds the next byte, over the 11 bytes as stored on the
// disk. Each long-name entry carries the result, which ties it to its short entry.
BYTE CFatVolume::ShortNameChecksum(const BYTE* name) {
  BYTE sum = 0;
  for (int i = 0; i < 11; ++i) sum = static_cast<BYTE>(((sum & 1) << 7) + (sum >> 1) + name[i]);
  return sum;
}

// ---- Entries ---------------------------------------------------------------------------------

void CFatVolume::BytesToEntry(const BYTE* e, TDirEntryInfo* info) const {
  const TFatDirEntry& d = LayoutAt<TFatDirEntry>(e);
  std::memcpy(info->shortName, d.name, 11);
  info->shortName[11] = 0;
  info->caseFlags = d.caseFlags & (kCaseLowerBase | kCaseLowerExt);
  // On the disk 0xE5 in front marks a deleted entry, so a name that really starts with that byte
  // is stored with a substitute. In memory the real byte is used, and EntryToBytes swaps it back.
  if (info->shortName[0] == kDirNameLeadE5) info->shortName[0] = kDirEntryDeleted;
  info->attributes = d.attributes;
  info->size = d.size.Get();
  ULONGLONG t = 0;
  // The time field counts in steps of two seconds; the extra byte adds hundredths from 0 to 199. A
  // value of 150 adds 15,000,000 ticks, or 1.5 seconds, and larger values are held at 199.
  info->creation = DosDateTimeToTicks(static_cast<WORD>(d.creationDate.Get()), static_cast<WORD>(d.creationTime.Get()), &t)
                       ? t + static_cast<ULONGLONG>(std::min<BYTE>(d.creationCentis, 199)) * 100000ull
                       : 0;
  // The entry holds a date but no time for the last access, so the result is midnight of that day.
  info->lastAccess = DosDateTimeToTicks(static_cast<WORD>(d.accessDate.Get()), 0, &t) ? t : 0;
  info->lastWrite = DosDateTimeToTicks(static_cast<WORD>(d.writeDate.Get()), static_cast<WORD>(d.writeTime.Get()), &t) ? t : 0;
  // The upper half of the cluster number counts for FAT32 alone; on the smaller types the field is
  // ignored.
  info->firstCluster = (m_fatType == 3 ? d.clusterHigh.Get() << 16 : 0) | d.clusterLow.Get();
}

// The entry is zeroed first, so a time that is missing or cannot be expressed as a DOS date stays
// zero. Times are written as given: the caller must already have turned them into local time.
void CFatVolume::EntryToBytes(const TDirEntryInfo& info, DWORD firstCluster, BYTE* e) const {
  std::memset(e, 0, kDirEntrySize);
  TFatDirEntry& d = LayoutAt<TFatDirEntry>(e);
  std::memcpy(d.name, info.shortName, 11);
  if (d.name[0] == kDirEntryDeleted) d.name[0] = kDirNameLeadE5;
  d.attributes = static_cast<BYTE>(info.attributes);
  d.caseFlags = info.caseFlags & (kCaseLowerBase | kCaseLowerExt);
  WORD dd = 0, t = 0;
  if (info.creation && TicksToDosDateTime(info.creation, &dd, &t)) {
    d.creationTime.Set(t);
    d.creationDate.Set(dd);
    // The hundredths within the two seconds of the time field, from the whole 64-bit tick count
    // (ticks count from an even second, so the count of hundredths modulo 200 is that place).
    d.creationCentis = static_cast<BYTE>((info.creation / 100000) % 200);
  }
  if (info.lastAccess && TicksToDosDateTime(info.lastAccess, &dd, &t)) d.accessDate.Set(dd);
  if (info.lastWrite && TicksToDosDateTime(info.lastWrite, &dd, &t)) {
    d.writeTime.Set(t);
    d.writeDate.Set(dd);
  }
  d.clusterHigh.Set(m_fatType == 3 ? firstCluster >> 16 : 0);
  d.clusterLow.Set(firstCluster & 0xFFFF);
  // Keeps the low 32 bits; WriteFileBytes refuses a size of 4 GiB or more beforehand.
  d.size.Set(static_cast<DWORD>(info.size));
}

// Finds the next short entry from *pos on, gathers the long name in front of it and leaves *pos
// just behind it. It scans the whole buffer instead of stopping at the first end mark. An entry
// matches when it has all the bits of the mask, so a mask of 0 takes every entry, labels and dot
// entries included.
BOOL CFatVolume::NextEntry(const TDir& dir, int* pos, int mask, TDirEntryInfo* info) const {
  for (int i = std::max(*pos, 0); i < static_cast<int>(dir.capacity); ++i) {
    const BYTE* e = &dir.buf[static_cast<size_t>(i) * kDirEntrySize];
    const TFatDirEntry& d = LayoutAt<TFatDirEntry>(e);
    const BYTE b0 = d.name[0], attr = d.attributes;
    if ((attr & mask) != mask || attr == kLongNameAttributes || b0 == kDirEntryDeleted || b0 == kDirEntryEnd) continue;
    if (!(b0 >= 0x80 || IsValidShortNameChar(b0) || b0 == kDirNameLeadE5 || b0 == '.')) continue;
    // The checksum below is taken over the raw bytes, not over the converted short name, whose
    // first byte may have been swapped.
    BytesToEntry(e, info);
    // Long name: the entries in front of it, nearest first.
    const BYTE sum = ShortNameChecksum(e);
    std::u16string lfn;
    bool complete = false;
    // Long-name entries stand in reverse, so piece 1 is the nearest. Twenty pieces of 13
    // characters make 260, enough for the longest name of 255.
    int j = i - 1, seq = 1;
    for (; j >= 0 && seq <= 20; --j, ++seq) {
      const TFatLongNameEntry& l = LayoutAt<TFatLongNameEntry>(&dir.buf[static_cast<size_t>(j) * kDirEntrySize]);
      // Any break in the run, be it a wrong number, another checksum or a foreign entry, ends the
      // search. The name counts only if the piece marked as last was reached, so leftovers of
      // another file are not attached to this one.
      if (l.attributes != kLongNameAttributes || l.sequence == kDirEntryDeleted ||
          (l.sequence & kLongNameSequenceMask) != seq || l.checksum != sum)
        break;
      for (int k = 0; k < TFatLongNameEntry::kChars; ++k) lfn.push_back(static_cast<WCHAR>(l.Char(k).Get()));
      if (l.sequence & kLongNameLast) {
        complete = true;
        break;
      }
    }
    int first = i;
    info->name.clear();
    if (complete) {
      // A name that does not fill its last piece ends in a zero followed by filler, which is cut
      // off here.
      size_t nul = lfn.find(u'\0');
      if (nul != std::u16string::npos) lfn.resize(nul);
      // An empty or overlong name is dropped, and the short name below serves instead; the entry
      // then counts as standing alone.
      if (!lfn.empty() && lfn.size() <= 255) {
        info->name = lfn;
        first = j;
      }
    }
    // Builds the name from the 8.3 fields without their padding: "README  TXT" becomes
    // "README.TXT". The dot is added only when there is an extension.
    if (info->name.empty()) {
      int bl = 8, el = 3;
      while (bl > 0 && info->shortName[bl - 1] == ' ') --bl;
      while (el > 0 && info->shortName[8 + el - 1] == ' ') --el;
      // Spelt in lower case where the entry's case marks say so, as the FAT tools read them.
      const bool lowerBase = info->caseFlags & kCaseLowerBase, lowerExt = info->caseFlags & kCaseLowerExt;
      for (int k = 0; k < bl; ++k) {
        const WCHAR c = Cp850ToWide(info->shortName[k]);
        info->name.push_back(lowerBase ? LowerShortChar(c) : c);
      }
      if (el) {
        info->name.push_back(u'.');
        for (int k = 0; k < el; ++k) {
          const WCHAR c = Cp850ToWide(info->shortName[8 + k]);
          info->name.push_back(lowerExt ? LowerShortChar(c) : c);
        }
      }
    }
    // The group covers the long-name pieces, so a deletion takes them along. A short entry at
    // index 7 with two pieces gives first index 5 and a count of 3; the short entry is the last of
    // the group.
    info->firstIndex = first;
    info->entryCount = i - first + 1;
    *pos = i + 1;
    return TRUE;
  }
  *pos = static_cast<int>(dir.capacity);
  return FALSE;
}

void CFatVolume::BuildIndex(TDir* dir) {
  dir->names.clear();
  dir->shorts.clear();
  dir->tails.clear();
  int pos = 0;
  TDirEntryInfo e;
  while (NextEntry(*dir, &pos, 0, &e)) {
    dir->shorts.insert(ShortKey(e.shortName));
    // The position of the short entry is stored, since NextEntry starts there and looks backwards
    // for the long name. Labels are left out, as a file may bear the same name, but their short
    // names were noted above so that no generated name repeats one. Of two equal names the first
    // is kept.
    if (!(e.attributes & 0x08) || (e.attributes & 0x10)) dir->names.emplace(Upper(e.name), pos - 1);
  }
  dir->indexed = true;
}

BOOL CFatVolume::FindEntry(const std::u16string& name, TDirEntryInfo* info) {
  // The index is built on first use after a load, a deletion or a compaction, each of which leaves
  // it unset.
  if (!m_dir.indexed) BuildIndex(&m_dir);
  auto it = m_dir.names.find(Upper(name));
  if (it == m_dir.names.end()) return SetError(ERROR_FILE_NOT_FOUND);
  int pos = it->second;
  if (!NextEntry(m_dir, &pos, 0, info)) return SetError(ERROR_FILE_NOT_FOUND);
  return TRUE;
}

// Moves the entries in use to the front in their old order, which keeps long-name pieces next to
// their short entry, and zeroes the rest. It also sets inUse, which a freshly loaded folder does
// not have yet.
void CFatVolume::Compact(TDir* dir) {
  DWORD w = 0;
  for (DWORD i = 0; i < dir->capacity; ++i) {
    BYTE* e = &dir->buf[static_cast<size_t>(i) * kDirEntrySize];
    if (e[0] == kDirEntryEnd || e[0] == kDirEntryDeleted) continue;
    if (w != i) std::memcpy(&dir->buf[static_cast<size_t>(w) * kDirEntrySize], e, kDirEntrySize);
    ++w;
  }
  std::memset(&dir->buf[static_cast<size_t>(w) * kDirEntrySize], 0, static_cast<size_t>(dir->capacity - w) * kDirEntrySize);
  // Counting the entries alone does not mark the folder as changed; only a pending deletion does,
  // so reading a folder does not cause it to be written.
  if (w != dir->inUse || dir->compact) dir->dirty = dir->dirty || dir->compact;
  dir->inUse = w;
  dir->compact = false;
  // Entries may have moved, so the positions in the index no longer hold.
  dir->indexed = false;
}

// Appends the long-name pieces and the short entry behind the entries in use. This changes the
// buffer only; StoreDirectory later writes it and fits the chain to it.
BOOL CFatVolume::AddEntry(TDir* dir, DWORD firstCluster, const TDirEntryInfo& info) {
  if (dir->inUse == 0 || dir->compact) Compact(dir);
  // Rounds up to pieces of 13 characters: a name of 13 takes one, one of 14 takes two. An empty
  // name means that the short entry is enough.
  const size_t lfn = info.name.empty() ? 0 : (info.name.size() + 12) / 13;
  const DWORD n = static_cast<DWORD>(lfn) + 1;
  if (dir->inUse + n > dir->capacity) {
    // The root folder of the smaller FAT types has a fixed area on the disk and cannot grow.
    if (dir->first == -1) return SetError(ERROR_DISK_FULL);
    // The buffer grows by whole clusters: 130 entries need 4160 bytes, which with clusters of 4096
    // makes 8192 bytes, or 256 entries.
    const ULONGLONG bytes = (static_cast<ULONGLONG>(dir->inUse + n) * kDirEntrySize + m_clusterSize - 1) / m_clusterSize * m_clusterSize;
    if (bytes >= (1ull << 21)) return SetError(ERROR_DISK_FULL);  // 65536 entries at most
    dir->buf.resize(static_cast<size_t>(bytes), 0);
    dir->capacity = static_cast<DWORD>(bytes / kDirEntrySize);
  }
  // The short entry is written first although it stands last, because the pieces in front of it
  // need its checksum.
  BYTE* s = &dir->buf[static_cast<size_t>(dir->inUse + lfn) * kDirEntrySize];
  EntryToBytes(info, firstCluster, s);
  const BYTE sum = ShortNameChecksum(s);
  for (size_t k = 0; k < lfn; ++k) {
    // Piece 0 goes directly in front of the short entry and later pieces ever further forward, the
    // order in which NextEntry reads them.
    BYTE* at = &dir->buf[static_cast<size_t>(dir->inUse + lfn - 1 - k) * kDirEntrySize];
    std::memset(at, 0, kDirEntrySize);
    TFatLongNameEntry& l = LayoutAt<TFatLongNameEntry>(at);
    l.sequence = static_cast<BYTE>((k + 1) | (k + 1 == lfn ? kLongNameLast : 0));
    l.attributes = kLongNameAttributes;
    l.checksum = sum;
    for (int c = 0; c < TFatLongNameEntry::kChars; ++c) {
      const size_t idx = k * TFatLongNameEntry::kChars + static_cast<size_t>(c);
      // A zero ends the name if there is room for one, and 0xFFFF fills up. A name of 15
      // characters leaves its second piece with 2 characters, one zero and ten fillers; one of
      // exactly 13 gets no zero.
      WCHAR ch = idx < info.name.size() ? info.name[idx] : (idx == info.name.size() ? 0 : 0xFFFF);
      l.Char(c).Set(ch);
    }
  }
  const int shortIndex = static_cast<int>(dir->inUse + lfn);
  dir->inUse += n;
  dir->dirty = true;
  // An existing index is extended, which saves a rebuild for each file when many are added. The
  // entry is read back so that the key is the name as a listing reports it.
  if (dir->indexed) {
    dir->shorts.insert(ShortKey(info.shortName));
    if (!(info.attributes & 0x08) || (info.attributes & 0x10)) {
      TDirEntryInfo e;
      int pos = shortIndex;
      if (NextEntry(*dir, &pos, 0, &e)) dir->names.emplace(Upper(e.name), shortIndex);
    }
  }
  return TRUE;
}

// Marks the group and puts off the compaction until the next AddEntry or StoreDirectory, so the
// indexes of the other entries stay valid until then.
void CFatVolume::MarkDeleted(TDir* dir, int first, int count) {
  for (int i = first; i < first + count && i < static_cast<int>(dir->capacity); ++i)
    dir->buf[static_cast<size_t>(i) * kDirEntrySize] = kDirEntryDeleted;
  dir->compact = true;
  dir->dirty = true;
  dir->indexed = false;
}

// Rewrites size, times, attributes and start cluster but keeps the stored short name and case
// marks. The long-name pieces in front depend on the checksum of that name and so remain valid.
void CFatVolume::UpdateEntry(TDir* dir, int shortIndex, const TDirEntryInfo& info, DWORD firstCluster) {
  BYTE* e = &dir->buf[static_cast<size_t>(shortIndex) * kDirEntrySize];
  BYTE name[11];
  std::memcpy(name, e, 11);
  TDirEntryInfo copy = info;
  std::memcpy(copy.shortName, name, 11);
  copy.caseFlags = LayoutAt<TFatDirEntry>(e).caseFlags;
  if (copy.shortName[0] == kDirNameLeadE5) copy.shortName[0] = kDirEntryDeleted;
  EntryToBytes(copy, firstCluster, e);
  dir->dirty = true;
}

// Derives the 8.3 name and decides whether a long name is needed. "My long file.text" gives base
// MYLONGFI and extension TEX with characters lost, so with 'tail' set it becomes MYLONG~1.TEX, or
// a higher number if that is taken. On return an empty info->name means that no long name is to be
// written.
BOOL CFatVolume::MakeShortName(const std::u16string& name, TDirEntryInfo* info, BOOL tail) {
  const std::u16string up = Upper(name);
  // Names longer than 255 characters are refused.
  if (up.empty() || up.size() > 255 || up.front() == '.' || up.back() == '.' || up.front() == ' ' || up.back() == ' ')
    return SetError(ERROR_INVALID_NAME);
  for (WCHAR c : up)
    if (c < 128 && !IsValidLongNameChar(c)) return SetError(ERROR_INVALID_NAME);
  bool needLong = false;
  BYTE sn[11];
  std::memset(sn, ' ', 11);
  const size_t dot = up.rfind(u'.');
  int bl = 0, el = 0;
  bool ext = false;
  for (size_t i = 0; i < up.size(); ++i) {
    const WCHAR c = up[i];
    // Only the last dot separates the extension; earlier ones are dropped along with blanks, so
    // "a.b.txt" gives AB and TXT.
    if (i == dot) {
      ext = true;
      continue;
    }
    if (c == ' ' || c == '.') {
      needLong = true;
      continue;
    }
    BYTE o = WideToCp850(c);
    // A result of 0 means that the character has no place in the OEM code page.
    if (o == 0) {
      o = '_';
      needLong = true;
    } else if (c < 128 && !IsValidShortNameChar(c)) {
      o = '_';
      needLong = true;
    }
    if (!ext) {
      if (bl < 8) sn[bl++] = o;
      else needLong = true;
    } else {
      if (el < 3) sn[8 + el++] = o;
      else needLong = true;
    }
  }
  if (bl == 0) {
    // A name without a base (all dropped) gets one from the substitution character.
    sn[0] = '_';
    bl = 1;
    needLong = true;
  }
  info->caseFlags = 0;
  if (!m_longNames) {
    // Without long names nothing could preserve what was lost, so the name is refused instead of
    // being changed silently.
    if (needLong) return SetError(ERROR_INVALID_NAME);
    std::memcpy(info->shortName, sn, 11);
    info->name.clear();
    return TRUE;
  }
  // A name that fits 8.3 but for its case keeps it in the entry's case marks, as the FAT tools
  // write it: each part all in lower case (or all upper); a part that mixes cases needs a long name.
  const int caseFlags = needLong || up == name ? 0 : CaseFlagsFor(name);
  if (caseFlags > 0) info->caseFlags = static_cast<BYTE>(caseFlags);
  if (needLong && tail) {
    // Must come before the reference into tails is taken: building the index empties that table
    // and would leave the reference dangling.
    if (!m_dir.indexed) BuildIndex(&m_dir);
    const std::string baseKey(reinterpret_cast<const char*>(sn), 11);
    // Remembers the next number to try for this base, so many similar names do not each search
    // from 1 again.
    int& next = m_dir.tails[baseKey];
    if (next < 1) next = 1;
    bool found = false;
    for (int k = next; k <= 9999999; ++k) {
      char t[12];
      const int tl = std::snprintf(t, sizeof t, "~%d", k);
      // The tail must fit into the 8 characters of the base; seven digits fill it completely.
      if (tl > 8) break;
      BYTE cand[11];
      std::memcpy(cand, sn, 11);
      // The base gives way to the tail: "~12" takes three places and leaves at most five
      // characters of the base. A shorter base is followed directly by its tail and then padded.
      const int p = std::min(bl, 8 - tl);
      for (int q = p; q < 8; ++q) cand[q] = ' ';
      std::memcpy(cand + p, t, static_cast<size_t>(tl));
      if (!m_dir.shorts.count(ShortKey(cand))) {
        std::memcpy(sn, cand, 11);
        next = k + 1;
        found = true;
        break;
      }
    }
    if (!found) return SetError(ERROR_INVALID_NAME);
  } else if (!needLong && caseFlags < 0) {
    // The name fits 8.3 but its case cannot be marked, so it gets a long name while the short one
    // stays without a tail.
    needLong = true;
  }
  if (sn[0] == kDirEntryDeleted) sn[0] = kDirNameLeadE5;
  std::memcpy(info->shortName, sn, 11);
  // Back to the form used in memory, where the real first byte is kept; EntryToBytes puts in the
  // substitute when the entry is written.
  if (info->shortName[0] == kDirNameLeadE5) info->shortName[0] = kDirEntryDeleted;
  info->name = needLong ? name : std::u16string();
  return TRUE;
}

// ---- Directories -------------------------------------------------------------------------------

BOOL CFatVolume::LoadDirectory(LONG first, TDir* dir) {
  *dir = TDir();
  dir->first = first;
  // A first cluster of -1 stands for the fixed root area, which lies directly behind the copies of
  // the FAT and has no chain.
  if (first == -1) {
    try {
      dir->buf.assign(m_rootBytes, 0);
    } catch (...) {
      return SetError(ERROR_NOT_ENOUGH_MEMORY);
    }
    if (!ReadAt(dir->buf.data(), m_rootBytes, m_fatOffset + static_cast<ULONGLONG>(m_fatCountVol) * m_fatLength))
      return FALSE;
  } else {
    ULONGLONG bytes = 0;
    if (!ChainLength(static_cast<DWORD>(first), &bytes)) return FALSE;
    if (bytes > (1ull << 21)) bytes = 1ull << 21;  // a directory holds at most 65536 entries
    try {
      dir->buf.assign(static_cast<size_t>(bytes), 0);
    } catch (...) {
      return SetError(ERROR_NOT_ENOUGH_MEMORY);
    }
    if (!ReadChain(static_cast<DWORD>(first), dir->buf.data(), bytes)) return FALSE;
  }
  dir->capacity = static_cast<DWORD>(dir->buf.size() / kDirEntrySize);
  dir->loaded = true;
  return TRUE;
}

// Writes the folder if it was changed. A pending deletion is compacted first, so the chain can
// shrink to the entries that are left.
BOOL CFatVolume::StoreDirectory(TDir* dir) {
  if (!dir->loaded || !dir->dirty) return TRUE;
  if (dir->compact) Compact(dir);
  if (dir->first == -1) {
    if (!WriteAt(dir->buf.data(), static_cast<DWORD>(dir->buf.size()),
                 m_fatOffset + static_cast<ULONGLONG>(m_fatCountVol) * m_fatLength))
      return FALSE;
  } else {
    // The count is 0 both for a folder that was not counted yet and for an empty one. The whole
    // buffer is written then, so no entry can be cut off by mistake.
    const DWORD entries = dir->inUse ? dir->inUse : dir->capacity;
    ULONGLONG bytes = (static_cast<ULONGLONG>(entries) * kDirEntrySize + m_clusterSize - 1) / m_clusterSize * m_clusterSize;
    if (bytes == 0) bytes = m_clusterSize;
    if (bytes > dir->buf.size()) bytes = dir->buf.size();
    DWORD first = static_cast<DWORD>(dir->first);
    // A folder whose chain another chain meets keeps all its clusters (its tail written empty):
    // freeing them would take them from the other file or folder.
    ULONGLONG held = 0;
    if (ChainLength(first, &held) && held > bytes && !ChainExclusive(first)) bytes = std::min<ULONGLONG>(held, dir->buf.size());
    if (!ResizeChain(&first, bytes)) return FALSE;
    // The entry in the parent folder names the old first cluster, so a chain that now starts
    // elsewhere could no longer be found.
    if (first != static_cast<DWORD>(dir->first)) return SetError(ERROR_INTERNAL_ERROR);
    if (!WriteChain(first, dir->buf.data(), bytes)) return FALSE;
  }
  dir->dirty = false;
  return TRUE;
}

// Takes a cluster, writes the dot entries into it and only then adds the entry to the open folder.
// If a step fails the cluster is freed, so none stays taken without an owner.
BOOL CFatVolume::NewDirectoryCluster(const std::u16string& name, DWORD parentCluster) {
  if (m_readOnly) return SetError(ERROR_WRITE_PROTECT);
  TDirEntryInfo info;
  if (!MakeShortName(name, &info, TRUE)) return FALSE;
  DWORD c = 0;
  if (!ResizeChain(&c, m_clusterSize)) return FALSE;
  ULONGLONG now = CurrentTicksUtc();
  // Entries hold local time, so the offset is added to the UTC clock.
  now += static_cast<ULONGLONG>(LocalOffsetTicks(now));
  info.attributes = 0x10;
  info.size = 0;
  info.creation = info.lastAccess = info.lastWrite = now;
  std::vector<BYTE> cl(m_clusterSize, 0);
  TDirEntryInfo dot = info;
  // The dot entry started as a copy of the new folder's own data, whose case marks do not apply to
  // it.
  dot.caseFlags = 0;
  std::memcpy(dot.shortName, ".          ", 11);
  EntryToBytes(dot, c, cl.data());
  std::memcpy(dot.shortName, "..         ", 11);
  EntryToBytes(dot, parentCluster, cl.data() + kDirEntrySize);
  if (!WriteChain(c, cl.data(), m_clusterSize)) {
    // Saved first, because freeing the chain may replace the error code.
    const DWORD e = m_disk->GetError();
    FreeChain(c);
    return SetError(e == ERROR_GEN_FAILURE ? ERROR_INVALID_DATA : e);  // a short write is 13; a refused one keeps its code
  }
  if (!AddEntry(&m_dir, c, info)) {
    FreeChain(c);
    return FALSE;
  }
  return TRUE;
}

// Opens the folder that a path names, up to its last backslash: what follows is taken as a file
// name and ignored, so "\A\B" opens "\A\". With 'create' set, missing folders are made on the way.
BOOL CFatVolume::OpenDirectory(const std::u16string& path, BOOL create) {
  if (!m_fatType) return SetError(ERROR_NOT_DOS_DISK);
  if (path.empty() || path[0] != '\\') return SetError(ERROR_INVALID_NAME);
  size_t i;
  // If the loaded folder lies on the path, the walk goes on from there and saves reading from the
  // root. Loaded paths end in a backslash, so "\A\" is not mistaken for the start of "\AB\".
  if (m_dir.loaded && !m_dir.path.empty() && path.size() >= m_dir.path.size() &&
      Upper(path.substr(0, m_dir.path.size())) == Upper(m_dir.path)) {
    i = m_dir.path.size();
  } else {
    // Changes in the loaded folder exist only in its buffer and would be lost when another folder
    // is loaded over it.
    if (!StoreLoaded()) return FALSE;
    if (!LoadDirectory(RootFirst(), &m_dir)) return FALSE;
    m_dir.path = u"\\";
    i = 1;
  }
  while (i < path.size()) {
    size_t j = path.find(u'\\', i);
    if (j == std::u16string::npos) break;
    const std::u16string comp = path.substr(i, j - i);
    i = j + 1;
    // Doubled backslashes are skipped.
    if (comp.empty()) continue;
    TDirEntryInfo e;
    if (FindEntry(comp, &e)) {
      if (!(e.attributes & 0x10)) return SetError(ERROR_BAD_PATHNAME);
    } else {
      if (!create) return SetError(ERROR_PATH_NOT_FOUND);
      // By the FAT format the ".." entry of a folder in the root names cluster 0, even on FAT32,
      // where the root has a real cluster number.
      const DWORD parent = m_dir.path == u"\\" ? 0 : static_cast<DWORD>(m_dir.first);
      if (!NewDirectoryCluster(comp, parent)) return FALSE;
      // Looked up again to learn the cluster that the new folder received.
      if (!FindEntry(comp, &e)) return FALSE;
    }
    // Data clusters are numbered from 2, so a folder entry with a lower number leads nowhere.
    if (e.firstCluster < 2) return SetError(ERROR_ARENA_TRASHED);
    const std::u16string newPath = m_dir.path + comp + u"\\";
    if (!StoreLoaded()) return FALSE;
    if (!LoadDirectory(static_cast<LONG>(e.firstCluster), &m_dir)) {
      // Without this a later call could take the half-loaded folder as a starting point.
      m_dir.path.clear();
      m_dir.loaded = false;
      return FALSE;
    }
    m_dir.path = newPath;
  }
  return TRUE;
}

BOOL CFatVolume::FindNextEntry(BOOL restart, int mask, TDirEntryInfo* info) {
  if (!m_dir.loaded) return SetError(ERROR_DIRECTORY);
  if (restart) m_dir.pos = 0;
  // A position of -1 means that the listing has ended; further calls report the end again until a
  // restart.
  if (m_dir.pos < 0) return SetError(ERROR_NO_MORE_FILES);
  // Keeps the read-only, hidden, system, folder and archive bits; a label bit in the mask would
  // match entries that are skipped below.
  mask &= 0x37;
  while (NextEntry(m_dir, &m_dir.pos, mask, info)) {
    if (info->shortName[0] == '.' || ((info->attributes & 0x08) && !(info->attributes & 0x10))) continue;
    info->attributes &= 0x37;
    return TRUE;
  }
  m_dir.pos = -1;
  return SetError(ERROR_NO_MORE_FILES);
}

BOOL CFatVolume::GetEntryInfo(const std::u16string& name, TDirEntryInfo* info) {
  if (!m_dir.loaded) return SetError(ERROR_DIRECTORY);
  if (!FindEntry(name, info)) return FALSE;
  info->attributes &= 0x37;
  return TRUE;
}

BOOL CFatVolume::DeleteFile(const std::u16string& name) {
  if (m_readOnly) return SetError(ERROR_WRITE_PROTECT);
  if (!m_dir.loaded) return SetError(ERROR_DIRECTORY);
  TDirEntryInfo e;
  if (!FindEntry(name, &e)) return FALSE;
  if (e.attributes & 0x10) return SetError(ERROR_OPEN_FAILED);
  // The chain goes first: a damaged one, or one that another chain or a folder meets, is refused
  // with the entry and every cluster kept.
  if (!ChainExclusive(e.firstCluster) || !FreeChain(e.firstCluster)) return FALSE;
  // Only the buffer is marked here; the entry disappears from the disk when the folder is stored.
  MarkDeleted(&m_dir, e.firstIndex, e.entryCount);
  return TRUE;
}

// Walks the folders from 'top' and raises a counter for each cluster that a chain reaches. The
// caller supplies the counters, which lets the same walk fill an array for the whole volume or a
// map for a single tree.
void CFatVolume::CountChains(LONG top, const std::function<BYTE&(DWORD)>& count) {
  // Counts the chain's clusters; whether it ends as a chain should, reaching no cluster counted
  // before (a chain that meets one counted stops there: the meeting cluster shows it).
  auto follow = [&](DWORD first) {
    LONG c = static_cast<LONG>(first);
    for (ULONGLONG links = 0; links <= static_cast<ULONGLONG>(m_clusterCount) + 1; ++links) {
      if (c < 2 || static_cast<DWORD>(c) > m_clusterCount + 1) return false;
      BYTE& v = count(static_cast<DWORD>(c));
      const bool met = v != 0;
      // Saturates, because wrapping to 0 would make a much shared cluster look unused.
      if (v < 255) ++v;
      if (met) return false;
      const LONG next = GetFatEntry(static_cast<DWORD>(c));
      if (next == -1) return true;
      if (next < 2) return false;
      c = next;
    }
    return false;
  };
  // Breadth first from the top folder, as the check walks; the loaded folder is taken as held
  // (its changes may not be stored yet), a folder that cannot be read adds only its own chain.
  std::vector<std::pair<LONG, int>> pending{{top, 0}};
  // No entry names the chain of a FAT32 root, so it is counted here. The fixed root has no
  // clusters to count.
  if (top != -1 && !follow(static_cast<DWORD>(top))) pending.clear();
  for (size_t k = 0; k < pending.size(); ++k) {
    const auto [first, depth] = pending[k];
    TDir own;
    const TDir* dir = &own;
    if (m_dir.loaded && m_dir.first == first) dir = &m_dir;
    else if (!LoadDirectory(first, &own)) continue;
    for (DWORD i = 0; i < dir->capacity; ++i) {
      const TFatDirEntry& d = LayoutAt<TFatDirEntry>(&dir->buf[static_cast<size_t>(i) * kDirEntrySize]);
      // Dot entries are left out because they name clusters that are counted through the parent;
      // counting them again would make every folder look shared.
      if (d.name[0] == kDirEntryEnd || d.name[0] == kDirEntryDeleted || d.name[0] == '.' ||
          d.attributes == kLongNameAttributes || ((d.attributes & 0x08) && !(d.attributes & 0x10)))
        continue;
      const DWORD c = (m_fatType == 3 ? d.clusterHigh.Get() << 16 : 0) | d.clusterLow.Get();
      if (c == 0) continue;
      const bool whole = follow(c);
      // A folder whose chain met a counted cluster is not entered, which keeps a folder reached
      // twice, or one that contains itself, from being walked again.
      if ((d.attributes & 0x10) && whole && depth < kMaxDepth) pending.emplace_back(static_cast<LONG>(c), depth + 1);
    }
  }
}

BOOL CFatVolume::BuildOwners() {
  std::vector<BYTE> owners;
  try {
    // Clusters are numbered from 2 to count + 1, so two more places allow the number itself to
    // serve as the index.
    owners.assign(static_cast<size_t>(m_clusterCount) + 2, 0);
  } catch (...) {
    return SetError(ERROR_NOT_ENOUGH_MEMORY);
  }
  CountChains(RootFirst(), [&owners](DWORD c) -> BYTE& { return owners[c]; });
  // Replaced only when complete; after a failed allocation the old state remains.
  m_owners = std::move(owners);
  return TRUE;
}

// Compares two counts for each cluster of the tree. A count of 2 on the volume against 1 inside
// the tree means that something outside names the cluster as well, and the deletion is refused; 2
// against 2 means that the sharing lies within the tree.
BOOL CFatVolume::TreeExclusive(DWORD top, const std::vector<DWORD>& chains) {
  if (m_owners.empty() && !BuildOwners()) return FALSE;
  // The chains the tree's own entries name, counted as the volume's walk counts them: a cluster
  // the volume's walk reached more often was reached from outside the tree too.
  std::unordered_map<DWORD, BYTE> inside;
  CountChains(static_cast<LONG>(top), [&inside](DWORD c) -> BYTE& { return inside[c]; });
  for (DWORD first : chains) {
    ULONGLONG guard = 0;
    for (LONG c = static_cast<LONG>(first); c != -1; c = GetFatEntry(static_cast<DWORD>(c))) {
      // The step limit ends a chain that loops, since no sound chain has more links than the
      // volume has clusters.
      if (c < 2 || static_cast<DWORD>(c) > m_clusterCount + 1 || ++guard > static_cast<ULONGLONG>(m_clusterCount) + 1)
        return SetError(ERROR_ARENA_TRASHED);
      const auto own = inside.find(static_cast<DWORD>(c));
      if (m_owners[static_cast<size_t>(c)] > (own == inside.end() ? 0 : own->second)) return SetError(ERROR_ARENA_TRASHED);
    }
  }
  return TRUE;
}

// Whether no other chain on the volume reaches the clusters of this one. An empty file, with first
// cluster 0, has nothing to share. The counts are built on first need and reused while they are
// held.
BOOL CFatVolume::ChainExclusive(DWORD first) {
  if (first == 0) return TRUE;
  if (m_owners.empty() && !BuildOwners()) return FALSE;
  ULONGLONG guard = 0;
  for (LONG c = static_cast<LONG>(first); c != -1; c = GetFatEntry(static_cast<DWORD>(c))) {
    if (c < 2 || static_cast<DWORD>(c) > m_clusterCount + 1 || ++guard > static_cast<ULONGLONG>(m_clusterCount) + 1 ||
        m_owners[static_cast<size_t>(c)] > 1)
      return SetError(ERROR_ARENA_TRASHED);
  }
  return TRUE;
}

// Gathers the chains below a folder without changing anything. 'visiting' holds the folders from
// the start down to this one, and each folder's own chain is listed after those of its contents.
BOOL CFatVolume::CollectTree(DWORD first, int depth, std::vector<DWORD>* visiting, std::vector<DWORD>* chains) {
  // A directory that is its own ancestor is not entered again.
  if (std::find(visiting->begin(), visiting->end(), first) != visiting->end()) return TRUE;
  // A tree deeper than a path can name is not taken apart in part: the whole deletion is refused.
  if (depth > kMaxDepth) return SetError(ERROR_FILENAME_EXCED_RANGE);
  visiting->push_back(first);
  TDir dir;
  if (!LoadDirectory(static_cast<LONG>(first), &dir)) return FALSE;
  int pos = 0;
  TDirEntryInfo e;
  while (NextEntry(dir, &pos, 0, &e)) {
    if (e.shortName[0] == '.' || (e.attributes & 0x08) || e.firstCluster < 2) continue;
    if (e.attributes & 0x10) {
      if (!CollectTree(e.firstCluster, depth + 1, visiting, chains)) return FALSE;
    } else {
      ULONGLONG bytes = 0;
      if (!ChainLength(e.firstCluster, &bytes) && m_disk->GetError() == ERROR_ARENA_TRASHED) return FALSE;
      chains->push_back(e.firstCluster);
    }
  }
  visiting->pop_back();
  chains->push_back(first);
  return TRUE;
}

BOOL CFatVolume::DeleteTree(DWORD first, std::vector<DWORD>* visiting) {
  // Every folder is read and every chain checked before the first cluster is freed, so a
  // refusal leaves the tree as it was.
  std::vector<DWORD> chains;
  if (!CollectTree(first, 0, visiting, &chains)) return FALSE;
  // Nor is a tree that another chain meets: only the tree's own entries may name its clusters.
  if (!TreeExclusive(first, chains)) return FALSE;
  for (DWORD c : chains)
    if (!FreeChain(c)) return FALSE;
  return TRUE;
}

BOOL CFatVolume::DeleteDirectory(const std::u16string& name) {
  if (m_readOnly) return SetError(ERROR_WRITE_PROTECT);
  if (!m_dir.loaded) return SetError(ERROR_DIRECTORY);
  TDirEntryInfo e;
  if (!FindEntry(name, &e)) return FALSE;
  if (!(e.attributes & 0x10)) return SetError(ERROR_OPEN_FAILED);
  if (e.shortName[0] == '.') return SetError(ERROR_INVALID_NAME);
  std::vector<DWORD> visiting;
  // CollectTree returns at once for a folder in this list, with no chains gathered. An entry that
  // names the open folder or the root is thus removed while the clusters it names are kept.
  if (m_dir.first >= 2) visiting.push_back(static_cast<DWORD>(m_dir.first));
  if (m_fatType == 3) visiting.push_back(m_rootCluster);  // an entry naming the root is never deleted
  if (e.firstCluster >= 2 && !DeleteTree(e.firstCluster, &visiting)) return FALSE;
  MarkDeleted(&m_dir, e.firstIndex, e.entryCount);
  return TRUE;
}

// Adapts a host file to the byte source that WriteFileBytes expects: 0 for success, otherwise an
// error code.
BOOL CFatVolume::WriteFileFrom(HANDLE pc, TDirEntryInfo* info, const std::u16string& name, BOOL overwrite) {
  auto fromHost = [pc](BYTE* buf, DWORD n, ULONGLONG offset) -> DWORD {
    DWORD got = 0;
    if (!PioReadAt(pc, buf, n, offset, &got)) {
      const DWORD e = GetLastError();
      // A failure without a code must not be passed on as 0, which would count as success.
      return e ? e : static_cast<DWORD>(ERROR_GEN_FAILURE);
    }
    // A short read fails too, for instance when the host file shrank after its size was taken.
    return got == n ? 0 : static_cast<DWORD>(ERROR_GEN_FAILURE);
  };
  return WriteFileBytes(fromHost, info, name, overwrite);
}

// Creates or overwrites a file in the open folder. The checks that can refuse come first, then the
// chain is sized, the data written along it, and last the entry completed, so an entry does not
// describe data that was not written.
BOOL CFatVolume::WriteFileBytes(const TFileBytes& bytes, TDirEntryInfo* info, const std::u16string& name,
                                BOOL overwrite) {
  if (m_readOnly) return SetError(ERROR_WRITE_PROTECT);
  if (!m_dir.loaded) return SetError(ERROR_DIRECTORY);
  // The size field of an entry has 32 bits.
  if (info->size >= (1ull << 32)) return SetError(ERROR_BAD_LENGTH);
  TDirEntryInfo old;
  const bool exists = FindEntry(name, &old) != FALSE;
  int shortIndex = -1;
  if (exists) {
    if (old.attributes & 0x10) return SetError(ERROR_OPEN_FAILED);
    if (!overwrite) return SetError(ERROR_ALREADY_EXISTS);
    // The short entry is the last of its group, behind the long-name pieces.
    shortIndex = old.firstIndex + old.entryCount - 1;
  } else if (!MakeShortName(name, info, TRUE)) {
    return FALSE;
  }
  const ULONGLONG cs = m_clusterSize;
  const ULONGLONG newClusters = (info->size + cs - 1) / cs;
  ULONGLONG held = 0;
  if (exists && old.firstCluster) {
    // A damaged chain of the old file refuses the overwrite before anything changes (the file
    // and its clusters stay).
    ULONGLONG b = 0;
    if (ChainLength(old.firstCluster, &b)) held = b / cs;
    else if (m_disk->GetError() == ERROR_ARENA_TRASHED) return FALSE;
    // Nor are new bytes written into clusters that another file or a folder holds as well.
    if (!ChainExclusive(old.firstCluster)) return FALSE;
  }
  // The old file's clusters are reused, so only the difference must be free: a file that holds 2
  // clusters and needs 3 asks for one. Testing this now spares the old file when the disk is too
  // full.
  if (newClusters > held && newClusters - held > m_freeCount) return SetError(ERROR_DISK_FULL);
  // The first report comes before any change, so a cancel at this point leaves the old file whole.
  if (!m_disk->ReportProgress(0, info->size, 1)) return SetError(ERROR_CANCELLED);
  // Keeps read-only, hidden, system and archive; the folder and label bits must not reach a file
  // entry.
  info->attributes &= 0x27;
  auto toLocal = [](ULONGLONG t) { return t ? t + static_cast<ULONGLONG>(LocalOffsetTicks(t)) : 0; };
  TDirEntryInfo stored = *info;
  stored.creation = toLocal(info->creation);
  stored.lastAccess = toLocal(info->lastAccess);
  stored.lastWrite = toLocal(info->lastWrite);
  // Up to 256 KiB, rounded up to whole clusters and at least one: 5000 bytes with clusters of 4096
  // give a buffer of 8192.
  const ULONGLONG bufBytes = std::max<ULONGLONG>(cs, (std::min<ULONGLONG>(info->size, 0x40000) + cs - 1) / cs * cs);
  std::vector<BYTE> buf;
  try {
    buf.resize(static_cast<size_t>(bufBytes));
  } catch (...) {
    return SetError(ERROR_NOT_ENOUGH_MEMORY);
  }
  DWORD first = 0;
  if (exists) {
    TDirEntryInfo mark = old;
    mark.size = 0;
    // While the data is being replaced, the old entry shows size 0 and a start cluster that cannot
    // exist, so it does not pass off half-written data as the file.
    UpdateEntry(&m_dir, shortIndex, mark, 0xFFFFFFFF);
    first = old.firstCluster;
  }
  // Undoes a started write. The error is saved first and set again last, because freeing the chain
  // may replace it.
  auto fail = [&]() {
    const DWORD e = m_disk->GetError();
    if (first) FreeChain(first);
    // A failed overwrite leaves no entry behind that looks like a valid file.
    if (exists) MarkDeleted(&m_dir, old.firstIndex, old.entryCount);
    m_disk->SetError(e);
    return FALSE;
  };
  if (!ResizeChain(&first, info->size)) return fail();
  // Write the data along the chain, chunk by chunk.
  LONG c = first ? static_cast<LONG>(first) : -1;
  ULONGLONG done = 0;
  while (done < info->size) {
    const DWORD n = static_cast<DWORD>(std::min<ULONGLONG>(bufBytes, info->size - done));
    if (const DWORD e = bytes(buf.data(), n, done)) {
      m_disk->SetError(e);
      return fail();
    }
    const ULONGLONG padded = (n + cs - 1) / cs * cs;
    // Clears the rest of the last cluster, so leftovers in the buffer do not reach the disk: 5000
    // bytes are followed by 3192 zeros to fill 8192.
    std::memset(buf.data() + n, 0, static_cast<size_t>(padded - n));
    // Runs of adjacent clusters of this chunk.
    ULONGLONG off = 0;
    while (off < padded) {
      // The chain was sized for the data above, so running out of clusters here is an internal
      // error.
      if (c < 2) {
        m_disk->SetError(ERROR_INTERNAL_ERROR);
        return fail();
      }
      const DWORD run = static_cast<DWORD>(c);
      ULONGLONG rb = 0;
      LONG next;
      // Extends the run while the next cluster is adjacent and the chunk needs more: the chain 5,
      // 6, 7, 20 is written as one block of three clusters and one of a single cluster.
      for (;;) {
        rb += cs;
        next = GetFatEntry(static_cast<DWORD>(c));
        if (off + rb >= padded || next != c + 1) break;
        c = next;
      }
      if (!WriteAt(buf.data() + off, static_cast<DWORD>(rb), ClusterOffset(run))) {
        if (m_disk->GetError() == ERROR_GEN_FAILURE) m_disk->SetError(ERROR_INTERNAL_ERROR);
        return fail();
      }
      off += rb;
      c = next;
    }
    done += n;
    if (!m_disk->ReportProgress(done, info->size, 0)) {
      m_disk->SetError(ERROR_CANCELLED);
      return fail();
    }
  }
  if (exists) {
    // Only now does the entry get its real size, times and start cluster; its name stays the
    // stored one.
    UpdateEntry(&m_dir, shortIndex, stored, first);
  } else if (!AddEntry(&m_dir, first, stored)) {
    return fail();
  }
  return TRUE;
}

// Copies a file of the open folder into an open host file. Reading goes in runs of adjacent
// clusters as in WriteFileBytes, and on success the times in *info are turned into UTC for the
// host.
BOOL CFatVolume::ReadFileTo(HANDLE pc, const std::u16string& name, TDirEntryInfo* info) {
  if (!m_dir.loaded) return SetError(ERROR_DIRECTORY);
  if (!FindEntry(name, info)) return FALSE;
  if (info->attributes & 0x10) return SetError(ERROR_OPEN_FAILED);
  if (!m_disk->ReportProgress(0, info->size, 1)) return SetError(ERROR_CANCELLED);
  const ULONGLONG cs = m_clusterSize;
  const ULONGLONG bufBytes = std::max<ULONGLONG>(cs, (std::min<ULONGLONG>(info->size, 0x40000) + cs - 1) / cs * cs);
  std::vector<BYTE> buf;
  try {
    buf.resize(static_cast<size_t>(bufBytes));
  } catch (...) {
    return SetError(ERROR_NOT_ENOUGH_MEMORY);
  }
  // A chain that reaches a cluster a second time, or ends before the size is covered, is a
  // damaged file (broken chain, 7): its data would be another file's or repeated.
  std::vector<bool> visited;
  try {
    visited.assign(static_cast<size_t>(m_clusterCount) + 2, false);
  } catch (...) {
    return SetError(ERROR_NOT_ENOUGH_MEMORY);
  }
  LONG c = static_cast<LONG>(info->firstCluster);
  ULONGLONG done = 0;
  while (done < info->size) {
    const DWORD n = static_cast<DWORD>(std::min<ULONGLONG>(bufBytes, info->size - done));
    DWORD off = 0;
    while (off < n) {
      // A chain that ends before the size is covered arrives here with -1.
      if (c < 2 || static_cast<DWORD>(c) > m_clusterCount + 1) return SetError(ERROR_ARENA_TRASHED);
      const DWORD run = static_cast<DWORD>(c);
      ULONGLONG rb = 0;
      LONG next;
      for (;;) {
        rb += cs;
        if (static_cast<DWORD>(c) > m_clusterCount + 1 || visited[static_cast<size_t>(c)]) return SetError(ERROR_ARENA_TRASHED);
        visited[static_cast<size_t>(c)] = true;
        next = GetFatEntry(static_cast<DWORD>(c));
        if (off + rb >= n || next != c + 1) break;
        c = next;
      }
      // The last run is cut to the bytes the file has, so what lies behind its end in the cluster
      // is not copied.
      const DWORD len = static_cast<DWORD>(std::min<ULONGLONG>(rb, n - off));
      if (!ReadAt(buf.data() + off, len, ClusterOffset(run))) {
        if (m_disk->GetError() == ERROR_GEN_FAILURE) m_disk->SetError(ERROR_INTERNAL_ERROR);
        return FALSE;
      }
      off += len;
      c = next;
    }
    DWORD put = 0;
    if (!PioWriteAt(pc, buf.data(), n, done, &put)) return m_disk->SetSystemError();
    // A write that was accepted but came out short is a failure as well.
    if (put != n) return SetError(ERROR_GEN_FAILURE);
    done += n;
    if (!m_disk->ReportProgress(done, info->size, 0)) return SetError(ERROR_CANCELLED);
  }
  info->attributes &= 0x37;
  info->creation = StoredToUtc(info->creation);
  info->lastAccess = StoredToUtc(info->lastAccess);
  info->lastWrite = StoredToUtc(info->lastWrite);
  return TRUE;
}

BOOL CFatVolume::ReadFileRange(const std::u16string& name, ULONGLONG offset, BYTE* buf, DWORD len, DWORD* read) {
  *read = 0;
  if (!m_dir.loaded) return SetError(ERROR_DIRECTORY);
  TDirEntryInfo info;
  if (!FindEntry(name, &info)) return FALSE;
  if (info.attributes & 0x10) return SetError(ERROR_OPEN_FAILED);
  // The clusters that hold the file's bytes, each once; the chain's rules are those of ReadFileTo.
  const ULONGLONG cs = m_clusterSize;
  const ULONGLONG needed = (info.size + cs - 1) / cs;
  // The visit counts have this size only when a check has filled them; without one, shared
  // clusters are not looked for.
  const bool checked = m_checkVisits.size() == static_cast<size_t>(m_clusterCount) + 2;
  std::vector<DWORD> chain;
  std::vector<bool> visited;
  try {
    chain.reserve(static_cast<size_t>(std::min<ULONGLONG>(needed, m_clusterCount)));
    visited.assign(static_cast<size_t>(m_clusterCount) + 2, false);
  } catch (...) {
    return SetError(ERROR_NOT_ENOUGH_MEMORY);
  }
  LONG c = static_cast<LONG>(info.firstCluster);
  // The whole chain is followed even for a small range, so damage behind the requested bytes is
  // reported as well.
  for (ULONGLONG k = 0; k < needed; ++k) {
    if (c < 2 || static_cast<DWORD>(c) > m_clusterCount + 1 || visited[static_cast<size_t>(c)])
      return SetError(ERROR_ARENA_TRASHED);
    if (checked && m_checkVisits[static_cast<size_t>(c)] > 1) return SetError(ERROR_FILE_CORRUPT);
    visited[static_cast<size_t>(c)] = true;
    chain.push_back(static_cast<DWORD>(c));
    c = GetFatEntry(static_cast<DWORD>(c));
  }
  // Tested after the chain, so a read past the end succeeds with 0 bytes only for a file whose
  // chain holds up.
  if (offset >= info.size || len == 0) return TRUE;
  // Cut at the end of the file: 500 bytes asked at offset 900 of a file of 1000 give 100.
  const ULONGLONG want = std::min<ULONGLONG>(len, info.size - offset);
  if (!ReadClusters(chain, offset, buf, static_cast<DWORD>(want))) return FALSE;
  *read = static_cast<DWORD>(want);
  return TRUE;
}

// Lists the clusters of a file. 'marks' is kept by the caller across calls, and a fresh mark for
// each file makes clearing it between files unnecessary. The mark must not be 0, the value of
// untouched places; using one mark for several files also refuses clusters they share.
BOOL CFatVolume::FileClusters(const TDirEntryInfo& entry, std::vector<DWORD>* chain, std::vector<DWORD>* marks,
                              DWORD mark) {
  chain->clear();
  const ULONGLONG cs = m_clusterSize;
  if (!cs) return SetError(ERROR_NOT_DOS_DISK);
  const ULONGLONG needed = (entry.size + cs - 1) / cs;
  try {
    if (marks->size() != static_cast<size_t>(m_clusterCount) + 2) marks->assign(static_cast<size_t>(m_clusterCount) + 2, 0);
    chain->reserve(static_cast<size_t>(std::min<ULONGLONG>(needed, m_clusterCount)));
  } catch (...) {
    return SetError(ERROR_NOT_ENOUGH_MEMORY);
  }
  LONG c = static_cast<LONG>(entry.firstCluster);
  for (ULONGLONG k = 0; k < needed; ++k) {
    if (c < 2 || static_cast<DWORD>(c) > m_clusterCount + 1 || (*marks)[static_cast<size_t>(c)] == mark)
      return SetError(ERROR_ARENA_TRASHED);
    (*marks)[static_cast<size_t>(c)] = mark;
    chain->push_back(static_cast<DWORD>(c));
    c = GetFatEntry(static_cast<DWORD>(c));
  }
  return TRUE;
}

BOOL CFatVolume::ReadClusters(const std::vector<DWORD>& chain, ULONGLONG offset, BYTE* buf, DWORD len) {
  const ULONGLONG cs = m_clusterSize;
  // The range must lie within the clusters given. This also excludes a cluster size of 0, by which
  // the offset is divided below.
  if (!cs || offset + len > chain.size() * cs) return SetError(ERROR_INVALID_PARAMETER);
  ULONGLONG done = 0;
  while (done < len) {
    const ULONGLONG at = offset + done;
    // With clusters of 4096, offset 5000 lies in the second cluster, index 1, at byte 904.
    size_t k = static_cast<size_t>(at / cs);
    const ULONGLONG inCluster = at % cs;
    // A run of consecutive clusters is read at once.
    size_t end = k + 1;
    while (end < chain.size() && chain[end] == chain[end - 1] + 1 && (end - k) * cs < len - done + inCluster) ++end;
    // The first cluster of a run may be entered in the middle, so that part is taken off the
    // length of the run.
    const ULONGLONG n = std::min<ULONGLONG>((end - k) * cs - inCluster, len - done);
    if (!ReadAt(buf + done, static_cast<DWORD>(n), ClusterOffset(chain[k]) + inCluster)) {
      if (m_disk->GetError() == ERROR_GEN_FAILURE) m_disk->SetError(ERROR_INTERNAL_ERROR);
      return FALSE;
    }
    done += n;
  }
  return TRUE;
}

BOOL CFatVolume::GetVolumeInfo(TVolumeInfo* info) {
  // The label is stored in the root, so this makes the root the open folder, after storing changes
  // in the one open before.
  if (!OpenDirectory(u"\\", FALSE)) return FALSE;
  info->kind = 1;
  info->label.clear();
  for (DWORD i = 0; i < m_dir.capacity; ++i) {
    const TFatDirEntry& e = LayoutAt<TFatDirEntry>(&m_dir.buf[static_cast<size_t>(i) * kDirEntrySize]);
    const BYTE b0 = e.name[0], attr = e.attributes;
    // A label has the label bit but not the folder bit, and long-name entries carry the label bit
    // too, so they are excluded by their exact attribute value. The first label found is used.
    if (b0 == kDirEntryEnd || b0 == kDirEntryDeleted || attr == kLongNameAttributes || !(attr & 0x08) || (attr & 0x10))
      continue;
    int n = 11;
    while (n > 0 && e.name[n - 1] == ' ') --n;
    for (int k = 0; k < n; ++k) info->label.push_back(Cp850ToWide(k == 0 && b0 == kDirNameLeadE5 ? kDirEntryDeleted : e.name[k]));
    break;
  }
  info->partitionType = m_partitionType;
  info->volumeLength = m_volumeLength;
  info->dataBytes = static_cast<ULONGLONG>(m_clusterCount) * m_clusterSize;
  info->freeBytes = static_cast<ULONGLONG>(m_freeCount) * m_clusterSize;
  return TRUE;
}

// ---- Check -----------------------------------------------------------------------------------

BOOL CFatVolume::FollowForCheck(DWORD first, std::vector<BYTE>* visits, TVolumeCheckResult* r, ULONGLONG* bytes,
                                DWORD* clusters, bool* damaged) {
  *bytes = 0;
  *clusters = 0;
  *damaged = false;
  // An entry without clusters is no damage in itself; the caller decides, as a folder must have
  // one and an empty file need not.
  if (first == 0) return TRUE;
  LONG c = static_cast<LONG>(first);
  for (ULONGLONG links = 0; links <= static_cast<ULONGLONG>(m_clusterCount) + 1; ++links) {
    if (c < 2 || static_cast<DWORD>(c) > m_clusterCount + 1) {
      *damaged = true;
      return TRUE;
    }
    BYTE& v = (*visits)[static_cast<size_t>(c)];
    // Counts a cluster when it is reached for the second time and not again after that, so one
    // shared by three files adds 1.
    if (v == 1) ++r->multipleClusters;
    if (v) *damaged = true;
    if (v < 255) ++v;  // the visit counter saturates
    ++*clusters;
    *bytes += m_clusterSize;
    m_progress += m_clusterSize;
    LONG next = GetFatEntry(static_cast<DWORD>(c));
    if (next == -1) return TRUE;
    // A chain that met a visited cluster stops there, because the clusters behind it were already
    // followed. That also ends a loop.
    if (next < 2 || *damaged) {
      *damaged = true;
      return TRUE;
    }
    c = next;
  }
  *damaged = true;
  return TRUE;
}

// Checks one folder and puts its subfolders into 'pending' for the caller. Damage is counted in *r
// and returns TRUE so that the walk goes on; FALSE is returned only for a cancel.
BOOL CFatVolume::CheckDirectory(LONG first, int depth, TVolumeCheckResult* r, std::vector<BYTE>* visits,
                                std::vector<LONG>* pending, TDir* loaded) {
  TDir own;
  TDir& dir = loaded ? *loaded : own;
  const bool root = depth == 0;
  // A folder's chain is followed when the entry naming it is read. No entry names the FAT32 root,
  // so its chain is followed here.
  if (root && m_fatType == 3) {
    ULONGLONG bytes;
    DWORD clusters;
    bool damaged;
    FollowForCheck(static_cast<DWORD>(first), visits, r, &bytes, &clusters, &damaged);
    if (damaged || clusters == 0) {
      ++r->damagedDirs;
      return TRUE;
    }
  }
  if (!dir.loaded && !LoadDirectory(first, &dir)) {
    ++r->damagedDirs;
    return TRUE;
  }
  int valid = 0;
  bool labelSeen = false;
  for (DWORD i = 0; i < dir.capacity; ++i) {
    const BYTE* e = &dir.buf[static_cast<size_t>(i) * kDirEntrySize];
    const TFatDirEntry& d = LayoutAt<TFatDirEntry>(e);
    if (d.name[0] == kDirEntryEnd || d.name[0] == kDirEntryDeleted) continue;
    ++valid;
    if (d.attributes == kLongNameAttributes) continue;
    TDirEntryInfo info;
    BytesToEntry(e, &info);
    const bool isDot = d.name[0] == '.';
    // The first two entries of a folder below the root must be "." and "..". If they are not, the
    // cluster probably holds something else, and the rest is not interpreted.
    if (!root && valid <= 2) {
      const bool ok = (d.attributes & 0x10) && std::memcmp(d.name, valid == 1 ? ".          " : "..         ", 11) == 0;
      if (!ok) {
        ++r->damagedDirs;
        return TRUE;
      }
      continue;
    }
    if ((d.attributes & 0x08) && !(d.attributes & 0x10)) {
      // One label in the root is normal; a second one, or one in a subfolder, is an invalid entry.
      if (root && !labelSeen) labelSeen = true;
      else ++r->invalidEntries;
      continue;
    }
    if (isDot) {
      ++r->invalidEntries;
      continue;
    }
    if (!IsValidStoredShortName(d.name)) ++r->invalidShortNames;
    ULONGLONG bytes;
    DWORD clusters;
    bool damaged;
    FollowForCheck(info.firstCluster, visits, r, &bytes, &clusters, &damaged);
    if (!m_disk->ReportProgress(m_progress, 0, 0)) return SetError(ERROR_CANCELLED);
    if (info.attributes & 0x10) {
      if (damaged || clusters == 0 || depth >= kMaxDepth) ++r->damagedDirs;
      else pending->push_back(static_cast<LONG>(info.firstCluster));
    } else if (damaged || info.size > bytes) {
      // Damaged covers a chain that is broken or shared, and one too short for the size in the
      // entry.
      ++r->damagedFiles;
    } else {
      ++r->files;
      r->fileBytes += info.size;
      r->fileClusters += clusters;
      // Counts whole clusters beyond the need: 5000 bytes in 3 clusters of 4096 leave 7288 bytes,
      // which is one cluster. The unused part of the last needed cluster does not count.
      r->unusedFileClusters += static_cast<DWORD>((bytes - info.size) / m_clusterSize);
    }
  }
  // A second entry of a name (short or reported) already in the folder cannot be reached by it.
  {
    std::unordered_set<std::string> shorts;
    std::unordered_set<std::u16string> names;
    int pos = 0;
    TDirEntryInfo e;
    while (NextEntry(dir, &pos, 0, &e)) {
      if ((e.attributes & 0x08) && !(e.attributes & 0x10)) continue;
      if (e.shortName[0] == '.') continue;
      // Taken before the second test, so that both names are entered in their sets whatever the
      // first insertion gave; an entry that repeats both still counts once.
      const bool again = !shorts.insert(ShortKey(e.shortName)).second;
      if (!names.insert(Upper(e.name)).second || again) ++r->duplicateNames;
    }
  }
  // The fixed root occupies no clusters and is left out of the folder figures.
  if (dir.first != -1) {
    ++r->directories;
    const ULONGLONG used = static_cast<ULONGLONG>(valid) * kDirEntrySize;
    r->dirBytes += used;
    const DWORD clusters = static_cast<DWORD>(dir.buf.size() / m_clusterSize);
    r->dirClusters += clusters;
    const DWORD needed = static_cast<DWORD>((used + m_clusterSize - 1) / m_clusterSize);
    // A folder keeps at least one cluster, so an empty one is not counted as wasting it. Three
    // entries in a folder of 4 clusters need one and leave 3 unused.
    if (clusters > needed) r->unusedDirClusters += clusters - std::max<DWORD>(needed, 1);
  }
  return TRUE;
}

BOOL CFatVolume::Check(TVolumeCheckResult* r) {
  if (!m_fatType) return SetError(ERROR_NOT_DOS_DISK);
  // Changes held in memory are written first, so the walk sees the volume as it is on the disk.
  if (!Flush()) return FALSE;
  // The boot sector and the FAT are read anew, unless the volume was mounted with nothing written
  // to the disk since and this is its first check (a check right after the open, as a file
  // backup makes it): what the mount read is then what the disk holds. A later check reads them.
  const bool asMounted = !m_fatDirty && !m_fat.empty() && m_readAtWrites == m_disk->WritesSent();
  // No real count of writes is expected to equal this value, so the next check reads the boot
  // sector and the FAT anew.
  m_readAtWrites = ~0ull;
  // So is the root folder the mount read, when it is still the one held. The walk reads it
  // otherwise, and what it read (this check writes nothing) is the root folder held after it.
  TDir root;
  // Moved out before m_dir is replaced below, which would throw the buffer away.
  if (asMounted && m_dir.loaded && !m_dir.dirty && m_dir.first == RootFirst()) root = std::move(m_dir);
  m_currentDir.clear();
  m_dir = TDir();
  if (asMounted) {
    m_checkVisits.clear();
  } else if (!ReadBootSector() || !LoadFat()) {
    // What was read cannot be relied on, so the volume counts as unformatted and later calls
    // refuse it.
    m_fatType = 0;
    return FALSE;
  }
  *r = TVolumeCheckResult();
  r->clusterSize = m_clusterSize;
  r->totalClusters = m_clusterCount;
  // The clusters in use, in bytes, give the total against which the walk reports its progress.
  const ULONGLONG used = static_cast<ULONGLONG>(m_clusterCount - m_freeCount) * m_clusterSize;
  m_progress = 0;
  if (!m_disk->ReportProgress(0, used, 1)) return SetError(ERROR_CANCELLED);
  std::vector<BYTE> visits(static_cast<size_t>(m_clusterCount) + 2, 0);
  std::vector<LONG> pending{RootFirst()};
  // Breadth first: each directory is walked after the one that holds it.
  std::vector<int> depths{0};
  // The list grows while it is walked, so it is gone through by index, and depths is extended in
  // step with it.
  for (size_t k = 0; k < pending.size(); ++k) {
    std::vector<LONG> found;
    if (!CheckDirectory(pending[k], depths[k], r, &visits, &found, k == 0 ? &root : nullptr)) return FALSE;
    for (LONG f : found) {
      pending.push_back(f);
      depths.push_back(depths[k] + 1);
    }
  }
  for (DWORD c = 2; c <= m_clusterCount + 1; ++c) {
    const LONG v = GetFatEntry(c);
    // GetFatEntry gives -9 for a cluster marked bad. Any other cluster that is neither free nor
    // reached by a chain belongs to no file.
    if (v == -9) ++r->badClusters;
    else if (v != 0 && visits[c] == 0) ++r->unassignedClusters;
  }
  r->freeClusters = m_freeCount;
  if (m_bootDirty) r->dirty = 1;
  // The second FAT entry holds a bit that is set while the volume is clean; a cleared bit means
  // that it was not properly closed. On FAT16 it is the top bit of 16, on FAT32 bit 27.
  if (m_fatType == 2 && !(GetLE16(&m_fat[2]) & 0x8000)) r->dirty = 1;
  if (m_fatType == 3 && !(GetLE32(&m_fat[4]) & 0x08000000)) r->dirty = 1;
  // Ordered from worst to mildest, so the first group that applies decides: 3 for damage, 2 for
  // lost clusters, 1 for waste, bad clusters or the dirty mark.
  if (r->invalidEntries || r->multipleClusters || r->damagedFiles || r->damagedDirs || r->duplicateNames ||
      r->invalidShortNames)
    r->severity = 3;
  else if (r->unassignedClusters) r->severity = 2;
  else if (r->badClusters || r->unusedDirClusters || r->unusedFileClusters || r->dirty) r->severity = 1;
  else r->severity = 0;
  // The visits are the chains per cluster of the folders as stored, which the flush made them.
  m_owners = visits;
  // Moved only after the copy above was made, since the vector is empty afterwards. ReadFileRange
  // uses these counts to refuse files with shared clusters.
  m_checkVisits = std::move(visits);
  if (root.loaded) {
    m_dir = std::move(root);
    m_dir.path = u"\\";
    // Set to the end, so a listing of the root needs a restart before it returns entries.
    m_dir.pos = -1;
  } else if (LoadDirectory(RootFirst(), &m_dir)) {
    m_dir.path = u"\\";
  }
  m_currentDir = u"\\";
  return TRUE;
}
