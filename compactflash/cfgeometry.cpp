// Geometry and partition sizing of cards and images: the geometry table, the standard card
// capacities, the reserve of each partition, the fitting of the partitions to a card, the
// rescaling of a restored layout, the size labels and byte-size texts, and the boot-loader names.
#include <algorithm>
#include <cstring>

#include <vector>

#include "compactflash/cfengine.h"
#include "compactflash/cftext.h"
#include "resources/dlg_cf.h"

namespace {

const ULONGLONG kMiB = 1048576ull;
const ULONGLONG kGiB = 1073741824ull;

struct TGeometryRow {
  ULONGLONG upTo;
  int heads;
  int sectors;
};
// Rows run from small to large because CalcGeometry takes the first whose upTo is not below the
// size. A 32112640-byte card misses the 16 MiB row and gets 4 heads and 32 sectors from the 32 MiB
// one.
const TGeometryRow kGeometryRows[] = {
    {16 * kMiB, 2, 32},   {32 * kMiB, 4, 32},  {128 * kMiB, 8, 32}, {256 * kMiB, 16, 32},
    {512 * kMiB, 16, 63}, {kGiB, 32, 63},      {2 * kGiB, 64, 63},  {4 * kGiB, 128, 63},
};

// The sizes of the two kinds of 64 MB cards the geometry table does not decide.
const ULONGLONG k64MBEightHeads[] = {64225280ull, 63995904ull};
// Both sizes lie between 32 and 128 MiB, where the table would answer 8 heads, so they must be
// matched exactly before it is searched.
const ULONGLONG k64MBFourHeads[] = {65601536ull, 65028096ull};

// Must stay ascending: GetStandardCFCapacity returns the first entry that is large enough.
const ULONGLONG kStandardCapacities[] = {
    32112640ull,   32702464ull,   64225280ull,   65601536ull,   128450560ull,  130154496ull,  256901120ull,
    260571136ull,  384491520ull,  512483328ull,  521773056ull,  1024966656ull, 1047674880ull, 2048901120ull,
    2098446336ull, 4097802240ull, 4224761856ull, 8195604480ull, 8455200768ull,
};

// Reserve of one partition by its size in MB: the first row it reaches.
struct TReserveRow {
  int atLeastMB;
  int reserveMB;
};
// Must stay descending, as the first threshold reached wins: 600 MB gets 6. A size of 0 reaches no
// row and keeps a reserve of 0.
const TReserveRow kReserveRows[] = {{2000, 16}, {1000, 11}, {500, 6}, {100, 3}, {20, 2}, {1, 1}};

// Minimum reserve by disk size: above 'above' up to 'upTo'.
struct TMinReserveRow {
  ULONGLONG above;
  ULONGLONG upTo;
  int minimumMB;
};
const TMinReserveRow kMinReserveRows[] = {
    {4 * kGiB, 8 * kGiB, 10}, {2 * kGiB, 4 * kGiB, 7}, {kGiB, 2 * kGiB, 5}, {512 * kMiB, kGiB, 3},
    {256 * kMiB, 512 * kMiB, 2},
};

struct TLabelRow {
  ULONGLONG upTo;
  const char* label;
};
const TLabelRow kLabelRows[] = {
    {8 * kMiB, "8MB"},     {16 * kMiB, "16MB"},   {32 * kMiB, "32MB"},   {64 * kMiB, "64MB"},   {128 * kMiB, "128MB"},
    {192 * kMiB, "192MB"}, {256 * kMiB, "256MB"}, {384 * kMiB, "384MB"}, {512 * kMiB, "512MB"}, {kGiB, "1GB"},
    {2 * kGiB, "2GB"},     {4 * kGiB, "4GB"},     {8 * kGiB, "8GB"},
};

template <size_t N>
bool IsOneOf(const ULONGLONG (&sizes)[N], ULONGLONG size) {
  for (ULONGLONG s : sizes)
    if (s == size) return true;
  return false;
}

// Raises the reserve to the minimum of the disk's range and never lowers it: 3 MB on a 3 GiB disk
// becomes 7. Disks up to 256 MiB or above 8 GiB, and a disk size of 0, have no minimum.
int MinPartitionReserveMB(int reserve, ULONGLONG diskSize) {
  for (const TMinReserveRow& r : kMinReserveRows)
    if (diskSize > r.above && diskSize <= r.upTo) return reserve < r.minimumMB ? r.minimumMB : reserve;
  return reserve;
}

}  // namespace

int GetMinPartitionReserveMB(int reserve, ULONGLONG diskSize) { return MinPartitionReserveMB(reserve, diskSize); }

void CCFEngine::CalcGeometry(ULONGLONG size, int* heads, int* sectors, int* bytes) {
  // These values remain for sizes above the last table row, 4 GiB.
  int h = 255, s = 63;
  if (IsOneOf(k64MBEightHeads, size)) {
    h = 8;
    s = 32;
  } else if (IsOneOf(k64MBFourHeads, size)) {
    h = 4;
    s = 32;
  } else {
    for (const TGeometryRow& r : kGeometryRows) {
      if (size <= r.upTo) {
        h = r.heads;
        s = r.sectors;
        break;
      }
    }
  }
  if (heads) *heads = h;
  if (sectors) *sectors = s;
  if (bytes) *bytes = 512;
}

void CCFEngine::SetGeometryForSize(ULONGLONG size) {
  int heads = 255, sectors = 63, bytes = 512;
  CalcGeometry(size, &heads, &sectors, &bytes);
  if (m_Functions) m_Functions->DI_SetDiskGeometry(heads, sectors, bytes);
}

// Rounds up to a listed capacity; 0 means that even the largest entry is too small.
ULONGLONG CCFEngine::GetStandardCFCapacity(ULONGLONG size) {
  for (ULONGLONG c : kStandardCapacities)
    if (c >= size) return c;
  return 0;
}

int CCFEngine::GetPartitionReserveMB(int mb, ULONGLONG diskSize) {
  int reserve = 0;
  for (const TReserveRow& r : kReserveRows) {
    if (mb >= r.atLeastMB) {
      reserve = r.reserveMB;
      break;
    }
  }
  return MinPartitionReserveMB(reserve, diskSize);
}

// Sizes are in MB, or in percent of a known disk, and data counts twice because there are two data
// partitions. Returns the bytes to use and writes the sizes back in MB; on failure it reports the
// error, returns ~0 and leaves the three sizes as they were.
ULONGLONG CCFEngine::CalcPartitionSizes(ULONGLONG diskSize, BOOL percent, int* system, int* data, int* user) {
  long long s = *system, d = *data, u = *user;
  if (diskSize != 0) {
    if (percent) {
      if (s + 2 * d + u > 100) {
        ReportError(0, LoadText(IDS_CF_PERCENT_ABOVE_100));
        return ~0ull;
      }
      // Dividing first loses under 100 bytes. On 1024966656 bytes, 50 percent gives 50 * 10249666
      // = 512483300 bytes, cut to 488 whole MB.
      const ULONGLONG hundredth = diskSize / 100;
      s = static_cast<long long>(static_cast<ULONGLONG>(s) * hundredth / kMiB);
      d = static_cast<long long>(static_cast<ULONGLONG>(d) * hundredth / kMiB);
      u = static_cast<long long>(static_cast<ULONGLONG>(u) * hundredth / kMiB);
    }
    if (s + 2 * d + u > static_cast<long long>(diskSize / kMiB)) {
      ReportError(0, LoadText(IDS_CF_CARD_TOO_SMALL_FOR_SIZES));
      return ~0ull;
    }
  } else {
    // Without a disk the smallest fitting standard capacity stands in for it, so 100 MB selects
    // 128450560 bytes. Past the largest entry this stays 0 and the shrinking below is skipped.
    diskSize = GetStandardCFCapacity(static_cast<ULONGLONG>(s + 2 * d + u) * kMiB);
  }
  long long reserve = 2 * GetPartitionReserveMB(static_cast<int>(d), diskSize) +
                      GetPartitionReserveMB(static_cast<int>(u), diskSize);
  // The system partition adds a reserve only when it stands alone.
  if (d == 0 && u == 0) reserve += GetPartitionReserveMB(static_cast<int>(s), diskSize);
  const ULONGLONG needed = static_cast<ULONGLONG>(s + 2 * d + u + reserve) * kMiB;
  ULONGLONG result = needed;
  int si = static_cast<int>(s), di = static_cast<int>(d), ui = static_cast<int>(u);
  // The sizes fitted without their reserve but not with it, so the reserve is taken out of the
  // partitions.
  if (diskSize != 0 && diskSize < needed) {
    ShrinkPartitions(&si, &di, &ui, static_cast<int>(reserve));
    result = diskSize;
  }
  *system = si;
  *data = di;
  *user = ui;
  return result;
}

// Takes mb from the partitions in proportion to their size, data weighing double. With 50, 20 and
// 10 MB and mb 10 the total is 100, leaving 45, 18 and 9.
void CCFEngine::ShrinkPartitions(int* system, int* data, int* user, int mb) {
  const double total = static_cast<double>(*system) + 2.0 * *data + *user;
  if (total <= 0) return;
  *system -= static_cast<int>(*system * static_cast<double>(mb) / total);
  *data -= static_cast<int>(*data * static_cast<double>(mb) / total);
  *user -= static_cast<int>(*user * static_cast<double>(mb) / total);
}

// Hands the card's spare bytes to the first partition of a small layout, or to the second and
// third of a larger one. PlaceRestoredPartitions later recognises the changed partitions by a
// length that differs from imageLength.
void CCFEngine::RescalePartitions(TCFRestoreRecord* records, int count, ULONGLONG diskSize) {
  if (!records || count <= 0) return;
  ULONGLONG used = 0;
  for (int i = 0; i < count; ++i) used += records[i].length;
  const ULONGLONG spare = diskSize > used ? diskSize - used : 0;
  if (count < 3) {
    records[0].length += spare;
  } else if (spare <= kMiB) {
    records[0].length = records[0].length > 102400 ? records[0].length - 102400 : 0;
  } else {
    // The branch above ensures spare exceeds 1 MiB, so the subtraction cannot wrap. A spare of 201
    // MiB gives halves of 100 MiB, less a 3 MiB reserve: 97 MiB each.
    ULONGLONG half = (spare - kMiB) / 2;
    const ULONGLONG reserve =
        static_cast<ULONGLONG>(GetPartitionReserveMB(static_cast<int>(half / kMiB), 0)) * kMiB;
    half = half > reserve ? half - reserve : 0;
    records[1].length += half;
    records[2].length += half;
  }
}

// Turns byte lengths into whole-cylinder slots. The records change only when every partition fits;
// a partition without enough room is described in shortOf.
BOOL CCFEngine::PlaceRestoredPartitions(TCFRestoreRecord* records, int count, ULONGLONG diskSize, int heads,
                                        int sectors, TRestoreShortfall* shortOf) {
  if (!records || count <= 0 || heads <= 0 || sectors <= 0) return FALSE;
  // The library places each partition on whole cylinders with its table in the first track, so
  // a preset of the bare length would lose that track and the partition placed last would be cut
  // at the card's end. Each partition gets the cylinders its length needs with the track; the
  // partitions the rescaling gave the spare (or the 100 KiB less) give back what the rounding
  // took, DATA1 and DATA2 alike.
  const ULONGLONG track = static_cast<ULONGLONG>(sectors);
  const ULONGLONG cylinder = track * static_cast<ULONGLONG>(heads);
  const ULONGLONG usable = diskSize / 512 / cylinder * cylinder;
  std::vector<ULONGLONG> slot(static_cast<size_t>(count));
  std::vector<bool> spare(static_cast<size_t>(count));
  ULONGLONG sum = 0;
  int spareCount = 0;
  for (int i = 0; i < count; ++i) {
    const ULONGLONG s = (records[i].length + 511) / 512 + track;
    // With 16 heads and 63 sectors a cylinder is 1008 sectors: 10 MiB needs 20480 + 63 sectors,
    // rounded up to 21 cylinders.
    slot[i] = (s + cylinder - 1) / cylinder * cylinder;
    sum += slot[i];
    spare[i] = records[i].length != records[i].imageLength;
    spareCount += spare[i] ? 1 : 0;
  }
  // When rescaling changed no length, the first partition has to absorb the rounding; this also
  // keeps the divisor below from being zero.
  if (spareCount == 0) {
    spare[0] = true;
    spareCount = 1;
  }
  if (sum > usable) {
    // The excess is split evenly and each share rounded up to a cylinder: 3 cylinders over two
    // partitions cost 2 each.
    const ULONGLONG share = ((sum - usable + spareCount - 1) / spareCount + cylinder - 1) / cylinder * cylinder;
    for (int i = 0; i < count; ++i)
      if (spare[i]) slot[i] = slot[i] > share ? slot[i] - share : 0;
  }
  sum = 0;
  for (int i = 0; i < count; ++i) {
    // A partition keeps its whole length, one that took the spare at least what its volume takes.
    const ULONGLONG need = (spare[i] ? records[i].taken : records[i].imageLength);
    const ULONGLONG room = slot[i] > track ? slot[i] - track : 0;
    // Besides its content, each partition must have at least 256 sectors (128 KiB) after the table
    // track.
    if (room < 256 || room < (need + 511) / 512) {
      if (shortOf) *shortOf = {i, std::max<ULONGLONG>(need, 256 * 512), room * 512};
      return FALSE;
    }
    sum += slot[i];
  }
  for (int i = 0; i < count; ++i) records[i].length = slot[i] * 512;
  return TRUE;
}

CString GetCFSizeLabel(ULONGLONG size) {
  for (const TLabelRow& r : kLabelRows)
    if (size <= r.upTo) return r.label;
  return "> 8GB";
}

// Units are binary and chosen before rounding, so 1572864 gives "1.5 MB" while 1048575 still
// prints as "1024.0 KB".
CString FormatByteSize(ULONGLONG size) {
  CString s;
  if (size >= kGiB)
    s.Format("%.1f GB", static_cast<double>(size) / static_cast<double>(kGiB));
  else if (size >= kMiB)
    s.Format("%.1f MB", static_cast<double>(size) / static_cast<double>(kMiB));
  else if (size >= 1024)
    s.Format("%.1f KB", static_cast<double>(size) / 1024.0);
  else if (size == 1)
    s = "1 Byte";
  else
    s.Format("%lld Bytes", static_cast<long long>(size));
  return s;
}

int FindBootLoaderKeyword(LPCTSTR text) { return text && CString(text).CompareNoCase("AUTO") == 0 ? 0 : -1; }

// ExtractVolume joins card names into host paths, so separators, colons and control characters are
// refused, as are names of only dots and blanks such as "..".
BOOL IsSafeCardName(LPCTSTR name) {
  if (!name || !*name) return FALSE;
  bool onlyDots = true;
  for (const char* p = name; *p; ++p) {
    // Where char is signed, bytes from 0x80 up would be negative and be refused as control
    // characters without this cast.
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c < 0x20 || c == 0x7F || c == '\\' || c == '/' || c == ':') return FALSE;
    if (c != '.' && c != ' ') onlyDots = false;
  }
  return onlyDots ? FALSE : TRUE;
}
