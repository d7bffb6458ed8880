/*
 * Drives a physical disk or an image through one back-end object, and keeps its partition tables,
 * its FAT volumes and a map of the blocks in use. Reads and writes enter at ReadAt and WriteAt,
 * which check the range, and pass through RawRead and RawWrite, which shift the offset and call
 * the back-end. Writes mark the block map, which later tells CopyToDisk what to carry over.
 * Opening fixes the disk length, then reads the partition tables, then mounts volumes, since each
 * step relies on the one before. Closing flushes the volumes, then the map, then held writes,
 * before the back-end goes.
 */
#include "diskimage/diskfunc.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <set>
#include <thread>

#include "diskimage/fatvolume.h"
#include "diskimage/layouts.h"
#include "platform/pio.h"
#include "platform/rawdisk.h"
#include "platform/textconv.h"

// Hook that makes the back-end for calls with useService set. While it is null, NewBackend fails
// such calls with ERROR_NOT_SUPPORTED. The job pointer handed to it is the engine's own
// m_serviceJob, so whatever the hook stores there outlives a single back-end.
CIntfBase* (*g_pfnCreateServiceBackend)(std::shared_ptr<void>* job) = nullptr;

// ---- Wide text ------------------------------------------------------------------------------

std::string WideToAnsi(const std::u16string& w) {
  // The conversion call treats a length of 0 as an error, so empty text leaves early. Otherwise
  // the first call only measures and the second fills a string of that size; as the length is
  // passed in, no closing zero is counted.
  if (w.empty()) return {};
  int n = WideCharToMultiByte(CP_ACP, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
  std::string s(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_ACP, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr, nullptr);
  return s;
}

std::u16string AnsiToWide(const std::string& a) {
  if (a.empty()) return {};
  int n = MultiByteToWideChar(CP_ACP, 0, a.data(), static_cast<int>(a.size()), nullptr, 0);
  std::u16string w(static_cast<size_t>(n), u'\0');
  MultiByteToWideChar(CP_ACP, 0, a.data(), static_cast<int>(a.size()), w.data(), n);
  return w;
}

// Widens byte by byte through unsigned char, so 0xE9 becomes U+00E9 and not a sign-extended
// 0xFFE9. A null pointer gives an empty string.
std::u16string WideFromAscii(const char* s) {
  std::u16string w;
  while (s && *s) w.push_back(static_cast<unsigned char>(*s++));
  return w;
}

// ---- Back-ends -------------------------------------------------------------------------------

BOOL CIntfBase::ListDisks(DWORD*, int) { return TRUE; }
BOOL CIntfBase::OpenDisk(int, BOOL, BOOL, DWORD*) { return TRUE; }
BOOL CIntfBase::CloseDisk() { return TRUE; }
BOOL CIntfBase::ReadSectors(void*, DWORD*, ULONGLONG) { return TRUE; }
// The last argument is the offset up to which a back-end may read ahead. The base reads nothing
// beyond the request, so it can drop it.
BOOL CIntfBase::ReadSectorsWithin(void* buf, DWORD* count, ULONGLONG offset, ULONGLONG) {
  return ReadSectors(buf, count, offset);
}
BOOL CIntfBase::WriteSectors(const void*, DWORD*, ULONGLONG) { return TRUE; }
// Success without touching the out-parameters: the engine sets its size to 0 before the call, so a
// back-end that does not override this is refused with ERROR_FILE_CORRUPT.
BOOL CIntfBase::GetDeviceInfo(ULONGLONG*, DWORD*, DWORD*, std::u16string*) { return TRUE; }
HANDLE CIntfBase::GetHandle() { return INVALID_HANDLE_VALUE; }
BOOL CIntfBase::GatherWrites(BOOL) { return FALSE; }
BOOL CIntfBase::FlushWrites() { return TRUE; }

CIntfDiskFile::~CIntfDiskFile() { CloseDisk(); }

// Tells which physical disks a drive letter lies on, as bits counted from firstDisk: with
// firstDisk 1, a volume on disk 3 gives bit 2, value 4. Three sources are tried in turn: the
// storage device number, the volume's disk extents (which can name several disks), and the DOS
// device name. A letter that cannot be opened gives 0.
DWORD CIntfDiskFile::GetDriveDiskBit(int firstDisk, char letter) {
  char root[4] = {letter, ':', '\\', 0};
  UINT type = GetRawDriveType(root);
  if (type != DRIVE_NO_ROOT_DIR && type != DRIVE_REMOVABLE && type != DRIVE_FIXED) return 0;
  char name[8] = {'\\', '\\', '.', '\\', letter, ':', 0};
  CPioHandle owner(OpenRawDevice(name, PIO_READ));
  if (!owner) return 0;
  const HANDLE h = owner.Get();
  DWORD bits = 0;
  auto bit = [&](DWORD n) {
    // Compared as signed 64-bit values so that firstDisk + 32 cannot overflow and the shift below
    // stays within 0 to 31. Disks outside this window of 32 are left out.
    if (static_cast<LONGLONG>(n) >= firstDisk && static_cast<LONGLONG>(n) < static_cast<LONGLONG>(firstDisk) + 32)
      bits |= 1u << (n - static_cast<DWORD>(firstDisk));
  };
  STORAGE_DEVICE_NUMBER dn{};
  DWORD ret = 0;
  if (DeviceIoControl(h, IOCTL_STORAGE_GET_DEVICE_NUMBER, nullptr, 0, &dn, sizeof dn, &ret, nullptr)) {
    bit(dn.DeviceNumber);
  } else {
    alignas(8) BYTE buf[1024];
    if (DeviceIoControl(h, IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS, nullptr, 0, buf, sizeof buf, &ret, nullptr)) {
      auto* v = reinterpret_cast<VOLUME_DISK_EXTENTS*>(buf);
      // The driver supplies the count, so it is cut to the entries that fit in buf, and the loop
      // cannot read past it.
      DWORD n = std::min<DWORD>(v->NumberOfDiskExtents,
                                (sizeof buf - offsetof(VOLUME_DISK_EXTENTS, Extents)) / sizeof(DISK_EXTENT));
      for (DWORD i = 0; i < n; ++i) bit(v->Extents[i].DiskNumber);
    } else {
      char dev[3] = {letter, ':', 0};
      char target[256];
      if (QueryRawDosDevice(dev, target, sizeof target) &&
          strncasecmp(target, "\\Device\\Harddisk", 16) == 0 && target[16] >= '0' && target[16] <= '9') {
        DWORD n = 0;
        // The prefix is 16 characters long, so the number starts at target[16]:
        // "\Device\Harddisk12\..." gives 12. The limit on n stops after at most six digits, before
        // the value could overflow.
        for (const char* p = target + 16; *p >= '0' && *p <= '9' && n < 100000; ++p) n = n * 10 + (*p - '0');
        bit(n);
      }
    }
  }
  return bits;
}

BOOL CIntfDiskFile::ListDisks(DWORD* mask, int firstDisk) {
  // Works from drive letters C to Z, so a disk without any letter does not show up in the mask.
  DWORD drives = GetRawLogicalDrives();
  DWORD m = 0;
  for (char c = 'C'; c <= 'Z'; ++c)
    if (drives & (1u << (c - 'A'))) m |= GetDriveDiskBit(firstDisk, c);
  if (mask) *mask = m;
  return TRUE;
}

void CIntfDiskFile::ReleaseVolumes() {
  for (CPioHandle& h : m_volumes) {
    if (!h) continue;
    DWORD ret;
    // The result is not needed: closing the handle on the next line drops the lock in any case.
    DeviceIoControl(h.Get(), FSCTL_UNLOCK_VOLUME, nullptr, 0, nullptr, 0, &ret, nullptr);
    h.Reset();
  }
}

BOOL CIntfDiskFile::LockDiskVolumes(int disk, BOOL lock, DWORD* mask) {
  *mask = 0;
  DWORD drives = GetRawLogicalDrives();
  for (char c = 'C'; c <= 'Z'; ++c) {
    // With the wanted disk as the base it is bit 0 itself, so the value 1 means that the volume
    // lies on this disk.
    if (!(drives & (1u << (c - 'A'))) || GetDriveDiskBit(disk, c) != 1) continue;
    *mask |= 1u << (c - 'A');
    if (!lock) continue;
    char name[8] = {'\\', '\\', '.', '\\', c, ':', 0};
    CPioHandle h(OpenRawDevice(name, PIO_READ));
    // A volume that cannot be opened is not locked, but its letter is already in the mask and is
    // still reported to the caller.
    if (!h) continue;
    bool locked = false;
    // A lock is refused while another program has files open on the volume, so it is tried ten
    // times, 250 ms apart, about 2.5 seconds per volume.
    for (int i = 0; i < 10 && !locked; ++i) {
      DWORD ret;
      locked = DeviceIoControl(h.Get(), FSCTL_LOCK_VOLUME, nullptr, 0, nullptr, 0, &ret, nullptr);
      if (!locked) std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    if (!locked) {
      // Gives back the volumes locked earlier in this loop, so a failed call leaves none locked.
      // The handle of the current one closes as h goes out of scope.
      ReleaseVolumes();
      return FALSE;
    }
    // The lock lasts as long as the handle is open, so it is kept by letter until ReleaseVolumes.
    m_volumes[c - 'A'] = std::move(h);
  }
  return TRUE;
}

BOOL CIntfDiskFile::OpenDisk(int disk, BOOL lock, BOOL writeProtect, DWORD* driveMask) {
  m_writeProtect = writeProtect != 0;
  m_readProtect = false;
  DWORD mask = 0;
  if (!LockDiskVolumes(disk, lock, &mask)) {
    // Unlocking the other volumes may have changed the last error, so a fixed code is set after
    // it.
    SetLastError(ERROR_SHARING_VIOLATION);
    return FALSE;
  }
  if (driveMask) *driveMask = mask;
  char name[40];
  std::snprintf(name, sizeof name, "\\\\.\\PhysicalDrive%u", static_cast<unsigned>(disk));
  m_device.Reset(OpenRawDevice(name, writeProtect ? PIO_READ : (PIO_READ | PIO_WRITE)));
  m_isDisk = true;
  m_written = false;
  return m_device.IsValid();
}

BOOL CIntfDiskFile::CloseDisk() {
  // What was written reaches the card (or the card file) before the close reports success: a
  // card taken out of its reader after the job holds what the job wrote.
  BOOL ok = TRUE;
  if (m_written && m_isDisk && m_device.IsValid() && !PioFlush(m_device.Get())) ok = FALSE;
  // Closing the device and unlocking the volumes may overwrite the last error, so the code of a
  // failed flush is saved here and put back below. The device goes before the locks: the volumes
  // stay locked for as long as this object can still write to the disk.
  const DWORD err = GetLastError();
  m_written = false;
  m_device.Reset();
  ReleaseVolumes();
  if (!ok) SetLastError(err);
  return ok;
}

BOOL CIntfDiskFile::ReadSectors(void* buf, DWORD* count, ULONGLONG offset) {
  if (m_readProtect) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  // Here count is in bytes, not sectors: the wanted length going in, the length really read coming
  // out. It is set on failure too, and a short read can return success, so the caller must
  // compare.
  DWORD done = 0;
  BOOL ok = PioReadAt(m_device.Get(), buf, *count, offset, &done);
  *count = done;
  return ok;
}

BOOL CIntfDiskFile::WriteSectors(const void* buf, DWORD* count, ULONGLONG offset) {
  if (m_writeProtect) {
    SetLastError(ERROR_WRITE_PROTECT);
    return FALSE;
  }
  DWORD done = 0;
  // Set before the write, so that CloseDisk also flushes after a write that failed half way.
  m_written = true;
  BOOL ok = PioWriteAt(m_device.Get(), buf, *count, offset, &done);
  *count = done;
  return ok;
}

namespace {
// A probe only: the data is thrown away, and a short read counts as unreadable.
BOOL ReadSectorAt(HANDLE h, ULONGLONG offset, DWORD len) {
  BYTE buf[4096];
  DWORD got = 0;
  if (len > sizeof buf) len = sizeof buf;
  return PioReadAt(h, buf, len, offset, &got) && got == len;
}
}  // namespace

// Prefers the extended query, which gives the exact size. The older one only knows whole
// cylinders, so the sectors after the last whole cylinder have to be found by reading.
BOOL CIntfDiskFile::GetDriveSizeAndGeometry(HANDLE h, ULONGLONG* size, DWORD* mediaType) {
  DISK_GEOMETRY_EX gx{};
  DWORD ret = 0;
  if (DeviceIoControl(h, IOCTL_DISK_GET_DRIVE_GEOMETRY_EX, nullptr, 0, &gx, sizeof gx, &ret, nullptr)) {
    *size = static_cast<ULONGLONG>(gx.DiskSize);
    *mediaType = gx.Geometry.MediaType;
    return TRUE;
  }
  DISK_GEOMETRY g{};
  if (!DeviceIoControl(h, IOCTL_DISK_GET_DRIVE_GEOMETRY, nullptr, 0, &g, sizeof g, &ret, nullptr)) return FALSE;
  const ULONGLONG bps = g.BytesPerSector;
  ULONGLONG s = static_cast<ULONGLONG>(g.Cylinders) * g.TracksPerCylinder * g.SectorsPerTrack * bps;
  const ULONGLONG track = static_cast<ULONGLONG>(g.SectorsPerTrack) * bps;
  const ULONGLONG cyl = g.TracksPerCylinder * track;
  // Only devices of fewer than 1000 cylinders are probed. The test s > bps keeps s - bps from
  // wrapping, and bps must not be 0 or the second loop would never move.
  if (bps && s > bps && s < 1000 * cyl) {
    const DWORD probe = static_cast<DWORD>(std::min<ULONGLONG>(bps, 4096));
    ULONGLONG pos = s - bps;
    // pos is the last sector taken as readable. It moves on by whole tracks, then by single
    // sectors, for less than one cylinder. With 63 sectors of 512 bytes per track and 100 more
    // readable sectors, one track step and 37 sector steps add 51200 bytes.
    const ULONGLONG limit = pos + cyl;
    while (track && pos + track < limit && ReadSectorAt(h, pos + track, probe)) pos += track;
    while (pos + bps < limit && ReadSectorAt(h, pos + bps, probe)) pos += bps;
    s = pos + bps;
  }
  *size = s;
  *mediaType = g.MediaType;
  return TRUE;
}

BOOL CIntfDiskFile::QueryStorageDeviceText(HANDLE h, DWORD* busType, std::string* text, size_t capacity) {
  // A zeroed query asks for the standard device descriptor.
  STORAGE_PROPERTY_QUERY q{};
  alignas(8) BYTE answer[2048] = {};
  DWORD ret = 0;
  if (!DeviceIoControl(h, IOCTL_STORAGE_QUERY_PROPERTY, &q, sizeof q, answer, sizeof answer, &ret, nullptr))
    return FALSE;
  auto* d = reinterpret_cast<STORAGE_DEVICE_DESCRIPTOR*>(answer);
  *busType = d->BusType;
  text->clear();
  const DWORD offs[4] = {d->VendorIdOffset, d->ProductIdOffset, d->ProductRevisionOffset, d->SerialNumberOffset};
  for (int i = 0; i < 4; ++i) {
    // The offsets come from the device: 0 means that the field is absent, and one beyond the
    // answer is ignored. strnlen keeps a string without a closing zero inside the buffer.
    if (offs[i] && offs[i] < sizeof answer) {
      size_t n = strnlen(reinterpret_cast<const char*>(answer) + offs[i], sizeof answer - offs[i]);
      size_t room = capacity > text->size() ? capacity - text->size() : 0;
      // A field that does not fit is dropped whole, not cut. Its line end is still added, so the
      // text has four lines and the line number tells the field: vendor, product, revision, serial
      // number.
      if (n + (i == 0 ? 5 : 6) < room) text->append(reinterpret_cast<const char*>(answer) + offs[i], n);
    }
    text->push_back('\n');
  }
  return TRUE;
}

BOOL CIntfDiskFile::GetDeviceInfo(ULONGLONG* size, DWORD* mediaType, DWORD* busType, std::u16string* text) {
  *busType = 0;
  text->clear();
  if (!GetDriveSizeAndGeometry(m_device.Get(), size, mediaType)) return FALSE;
  if (*mediaType == RemovableMedia || *mediaType == FixedMedia) {
    std::string t;
    DWORD bus = 0;
    // Bus type and text are extras: when this query fails they stay 0 and empty, and the call
    // still succeeds with size and media type.
    if (QueryStorageDeviceText(m_device.Get(), &bus, &t, 2052)) {
      *busType = bus;
      *text = AnsiToWide(t);
    }
  }
  return TRUE;
}

void CIntfDiskFile::AttachFile(HANDLE h, BOOL writeProtect, BOOL readProtect) {
  // Has to come before m_isDisk changes, since CloseDisk uses that flag to decide whether the
  // former device needs a flush.
  CloseDisk();
  m_device.Reset(h);
  // The library's own image file: its saves make themselves durable where they need it.
  m_isDisk = false;
  m_writeProtect = writeProtect != 0;
  m_readProtect = readProtect != 0;
}

// ---- Block map ---------------------------------------------------------------------------------

BOOL CBlockMap::Allocate(ULONGLONG diskLength) {
  try {
    // One byte stands for eight units of 512 bytes, that is 4096 bytes; the 2 extra cover a
    // partial last group and leave a spare. A length of 10000 gives 2 + 2 = 4 bytes. All units
    // start as unused. An empty vector has another meaning: there is no map.
    m_bits.assign(static_cast<size_t>(diskLength / 4096 + 2), 0);
  } catch (...) {
    return FALSE;
  }
  m_diskLength = diskLength;
  m_dirty = true;
  return TRUE;
}

void CBlockMap::Mark(ULONGLONG length, ULONGLONG offset, bool used) {
  if (m_bits.empty() || length == 0) return;
  // Every 512-byte unit the range touches, also for unaligned ranges.
  ULONGLONG first = offset / 512, last = (offset + length - 1) / 512;
  // The map does not grow: a range that starts past its end is ignored and one that crosses the
  // end is cut.
  const ULONGLONG units = static_cast<ULONGLONG>(m_bits.size()) * 8;
  if (first >= units) return;
  last = std::min(last, units - 1);
  // The highest bit of a byte is its first unit. 1000 bytes at offset 5000 touch units 9 to 11,
  // which are the bits 0x40, 0x20 and 0x10 of byte 1. Groups of eight units inside the range are
  // set as one byte.
  for (ULONGLONG u = first; u <= last;) {
    if ((u & 7) == 0 && u + 7 <= last) {
      m_bits[u >> 3] = used ? 0xFF : 0;
      u += 8;
      continue;
    }
    BYTE bit = static_cast<BYTE>(0x80 >> (u & 7));
    if (used) m_bits[u >> 3] |= bit;
    else m_bits[u >> 3] &= static_cast<BYTE>(~bit);
    ++u;
  }
  m_dirty = true;
}

void CBlockMap::MarkUsed(ULONGLONG length, ULONGLONG offset) { Mark(length, offset, true); }
void CBlockMap::MarkUnused(ULONGLONG length, ULONGLONG offset) { Mark(length, offset, false); }

bool CBlockMap::IsUsed(ULONGLONG unit) const {
  // Without a map nothing is known about the content, so everything counts as used; units past the
  // end of an existing map count as unused.
  if (m_bits.empty()) return true;
  if ((unit >> 3) >= m_bits.size()) return false;
  return (m_bits[unit >> 3] & (0x80 >> (unit & 7))) != 0;
}

BOOL CBlockMap::NextRun(ULONGLONG* pos, ULONGLONG* len, ULONGLONG maxLen, BOOL findUnused) const {
  // pos and len form a cursor: start with 0 and 0 and pass both back unchanged, and the search
  // goes on where the last run ended. A search for used units skips unused ones first. A search
  // for unused units does not skip: it returns FALSE with len 0 as soon as the next unit is used,
  // and CopyToDisk relies on this to alternate between the two.
  ULONGLONG p = *pos + *len;
  *pos = p;
  *len = 0;
  if (p >= m_diskLength) return FALSE;
  if (m_bits.empty()) {
    if (findUnused) return FALSE;
    *len = std::min(maxLen, m_diskLength - p);
    return *len != 0;
  }
  ULONGLONG unit = p / 512;
  const ULONGLONG endUnit = (m_diskLength + 511) / 512;
  if (!findUnused) {
    while (unit < endUnit && !IsUsed(unit)) {
      if ((unit & 7) == 0 && (unit >> 3) < m_bits.size() && m_bits[unit >> 3] == 0) unit += 8;
      else ++unit;
    }
    if (unit >= endUnit) {
      *pos = m_diskLength;
      return FALSE;
    }
    // This rounds down to the start of a unit, so maxLen must be a multiple of 512. Otherwise the
    // next call would step back and return some bytes twice.
    p = unit * 512;
    *pos = p;
  }
  ULONGLONG limit = std::min(m_diskLength, p + maxLen);
  ULONGLONG u = unit;
  const bool want = !findUnused;
  while (u * 512 < limit && IsUsed(u) == want) {
    // Eight units are taken at once only when all of them end within the limit, so a run is not
    // stretched past maxLen by this step.
    if ((u & 7) == 0 && (u >> 3) < m_bits.size() && m_bits[u >> 3] == (want ? 0xFF : 0) && (u + 8) * 512 <= limit)
      u += 8;
    else
      ++u;
  }
  ULONGLONG end = std::min(limit, u * 512);
  *len = end > p ? end - p : 0;
  return *len != 0;
}

// Finds where the used run at 'from' ends, looking at most 'most' bytes ahead. With units 3 to 5
// used, from 1536 and most 8192 the result is 3072. The final max matters when 'from' lies inside
// an unused unit, whose start would otherwise be returned.
ULONGLONG CBlockMap::UsedRunEnd(ULONGLONG from, ULONGLONG most) const {
  if (m_bits.empty()) return from + most;
  const ULONGLONG limit = from + most;
  ULONGLONG u = from / 512;
  while (u * 512 < limit && IsUsed(u)) {
    if ((u & 7) == 0 && (u >> 3) < m_bits.size() && m_bits[u >> 3] == 0xFF) u += 8;
    else ++u;
  }
  return std::max(from, std::min(limit, u * 512));
}

ULONGLONG CBlockMap::UsedBytes() const {
  if (m_bits.empty()) return m_diskLength;
  // Half the value range serves as "no limit", because NextRun adds maxLen to a position and the
  // full range would wrap.
  ULONGLONG pos = 0, len = 0, sum = 0;
  while (NextRun(&pos, &len, ~0ull >> 1, FALSE)) sum += len;
  return sum;
}

// ---- Engine ------------------------------------------------------------------------------------

CDiskFunc::CDiskFunc() {
  // The first partition asks for 0xFFFFFFFF sectors of 512 bytes by default; WriteTableLevel cuts
  // this to what the disk has.
  m_sizePresets[0] = 0x1FFFFFFFE00ull;
  for (int i = 0; i < DI_MAX_PARTITIONS; ++i) {
    char name[16];
    // The underscore fills one-digit numbers up, so the names VOLUME_0 and VOLUME10 both have
    // eight characters.
    std::snprintf(name, sizeof name, "VOLUME%s%u", i < 10 ? "_" : "", static_cast<unsigned>(i));
    m_volumePresets[i].name = WideFromAscii(name);
  }
}

CDiskFunc::~CDiskFunc() {
  SyncCopiedFiles();
  // The volumes are dropped without a Flush call; a caller who needs their changes written, and
  // needs to hear of errors, calls Close first.
  UnmountVolumes(FALSE);  // the back-end closes its disk as it goes
}

BOOL CDiskFunc::SetError(DWORD code) {
  // Returns FALSE so that a caller can fail with "return SetError(...)". Code 0 is stored as 1, so
  // that a failure is not taken for "no error".
  m_lastError = code ? code : 1;
  return FALSE;
}

BOOL CDiskFunc::SetGeometry(int heads, int sectors, int bps) {
  // A zero in either value selects 32 heads and 63 sectors together, so half a geometry is not
  // mixed with a default. Values are stored only after all checks pass. 63 is the most that the
  // six sector bits of a partition record can hold.
  if (heads == 0 || sectors == 0) {
    heads = 32;
    sectors = 63;
  }
  if (bps == 0) bps = 512;
  if ((bps != 512 && bps != 1024 && bps != 2048 && bps != 4096) || heads < 1 || heads > 256 || sectors < 1 ||
      sectors > 63)
    return SetError(ERROR_INVALID_PARAMETER);
  m_heads = heads;
  m_sectorsPerTrack = sectors;
  m_bytesPerSector = bps;
  return TRUE;
}

BOOL CDiskFunc::PresetGeometry(int heads, int sectors, int bps) {
  // Refused while a disk is open, because the disk length and the table offsets have been worked
  // out with the current geometry.
  if (m_backend) return SetError(ERROR_ACCESS_DENIED);
  return SetGeometry(heads, sectors, bps);
}

void CDiskFunc::PresetPartitionSize(int index, ULONGLONG size) {
  if (index >= 0 && index < DI_MAX_PARTITIONS) m_sizePresets[index] = size;
}

void CDiskFunc::PresetVolumeName(int index, const std::u16string& name) {
  if (index >= 0 && index < DI_MAX_PARTITIONS) m_volumePresets[index].name = name.substr(0, 31);
}

void CDiskFunc::PresetVolumeUndefinedConf(int index) {
  // Kind 0 makes FormatVolumes pass over the partition. Like the other volume presets, a bad index
  // is ignored without an error.
  if (index < 0 || index >= DI_MAX_PARTITIONS) return;
  m_volumePresets[index].kind = 0;
  m_volumePresets[index].custom = false;
}

void CDiskFunc::PresetVolumeFatConf(int index, BOOL useDefaults, BOOL longNames, BOOL allowFat32, int fatCount,
                                    int clusterSize, int rootEntries) {
  if (index < 0 || index >= DI_MAX_PARTITIONS) return;
  TVolumePreset& p = m_volumePresets[index];
  p.kind = 1;
  if (useDefaults) {
    p.custom = false;
    return;
  }
  p.custom = true;
  p.longNames = longNames != 0;
  p.allowFat32 = allowFat32 != 0;
  // Values out of range are pulled in quietly, not refused: a count of 0 becomes 1 and a count of
  // 5 becomes 3.
  p.fatCount = fatCount <= 0 ? 1 : std::min(fatCount, 3);
  p.clusterSize = std::clamp(clusterSize, 0, 0x40000);
  p.rootEntries = std::clamp(rootEntries, 0, 0x7FFF);
}

void CDiskFunc::PresetVolumePartition(int index, int kind) {
  if (index >= 0 && index < DI_MAX_PARTITIONS) m_volumePresets[index].partitionKind = kind;
}

BOOL CDiskFunc::AdjustLoaderCode(int slot, const std::u16string& file, const std::u16string& oem,
                                 const std::u16string& sysFile) {
  DWORD e = m_loader.LoadFiles(slot, file, oem, sysFile);
  return e ? SetError(e) : TRUE;
}

std::unique_ptr<CIntfBase> CDiskFunc::NewBackend(BOOL useService) {
  if (useService) {
    if (!g_pfnCreateServiceBackend) {
      SetError(ERROR_NOT_SUPPORTED);
      return nullptr;
    }
    std::unique_ptr<CIntfBase> b(g_pfnCreateServiceBackend(&m_serviceJob));
    if (!b) SetError(ERROR_NOT_ENOUGH_MEMORY);
    return b;
  }
  return std::make_unique<CIntfDiskFile>();
}

BOOL CDiskFunc::ListDisks(DWORD* mask, int firstDisk, BOOL useService) {
  if (m_backend) return SetError(ERROR_ACCESS_DENIED);
  std::unique_ptr<CIntfBase> b = NewBackend(useService);
  if (!b) return FALSE;
  BOOL ok = b->ListDisks(mask, firstDisk);
  if (!ok) SetSystemError();
  return ok;
}

BOOL CDiskFunc::SetSizeFromBytes(ULONGLONG bytes) {
  // Despite its name, this is the number of sectors in a whole cylinder. The length is rounded
  // down to cylinders: with 32 heads, 63 sectors and 512 bytes, 10,000,000 bytes are 19531
  // sectors, 9 cylinders of 2016, so 9,289,728 bytes remain.
  const ULONGLONG track = static_cast<ULONGLONG>(m_heads) * m_sectorsPerTrack;
  const ULONGLONG sectors = bytes / m_bytesPerSector;
  const ULONGLONG cylinders = sectors / track;
  const ULONGLONG usable = cylinders * track;
  // There must be room for one cylinder and 258 sectors, and sector numbers have to fit the 32-bit
  // fields of a partition table. The members keep their values on failure.
  if (usable < track + 258 || usable >= (1ull << 32)) return SetError(ERROR_INVALID_PARAMETER);
  m_diskLength = usable * m_bytesPerSector;
  m_cylinders = cylinders;
  return TRUE;
}

BOOL CDiskFunc::SetSizeKeepingSectors(ULONGLONG bytes) {
  if (!SetSizeFromBytes(bytes)) return FALSE;
  const ULONGLONG whole = bytes / m_bytesPerSector * m_bytesPerSector;
  // Keeps the sectors after the last whole cylinder, while m_cylinders still counts whole ones. In
  // the example of 10,000,000 bytes the length becomes 9,999,872.
  if (whole > m_diskLength && whole / m_bytesPerSector < (1ull << 32)) m_diskLength = whole;
  return TRUE;
}

void CDiskFunc::CoverPartitionEnds() {
  // Lengthens the disk when a partition ends after the last whole cylinder; it does not shorten
  // it. It needs the beyondDisk marks, so the tables must have been read before.
  ULONGLONG end = m_diskLength;
  for (int i = 0; i < m_partitionCount; ++i) {
    const TPartitionInfo& r = m_partitions[i];
    if (!r.beyondDisk) end = std::max(end, r.start + r.length);
  }
  end = std::min(end, IoLimit()) / m_bytesPerSector * m_bytesPerSector;
  if (end <= m_diskLength || end / m_bytesPerSector >= (1ull << 32)) return;
  m_diskLength = end;
  m_map.SetDiskLength(end);
}

BOOL CDiskFunc::OpenDisk(bool withMap, int disk, BOOL useService, ULONGLONG maxSize, BOOL lock, BOOL writeProtect) {
  // The back-end stays in a local variable until every check has passed, so a failure on the way
  // destroys it and leaves m_backend unset.
  std::unique_ptr<CIntfBase> b = NewBackend(useService);
  if (!b) return FALSE;
  DWORD mask = 0, media = 0, bus = 0;
  ULONGLONG size = 0;
  std::u16string text;
  if (!b->OpenDisk(disk, lock, writeProtect, &mask) || !b->GetDeviceInfo(&size, &media, &bus, &text))
    return SetSystemError();
  m_driveMask = mask;
  m_mediaType = media;
  m_deviceSize = size;
  m_busType = bus;
  m_deviceText = text;
  m_disk = disk;
  m_partitionCount = 0;
  m_isImage = false;
  m_mapOffset = 0;
  m_dataOffset = 0;
  if (size == 0) return SetError(ERROR_FILE_CORRUPT);
  if (maxSize && maxSize < size) size = maxSize;
  if (!SetSizeFromBytes(size)) return SetError(m_lastError);
  // With a size limit nothing past the rounded length may be touched; without one the whole device
  // is open to reads and writes, including the sectors after the last whole cylinder.
  m_ioLimit = maxSize ? m_diskLength : m_deviceSize;
  m_writesMayBeHeld = false;
  m_gatherError = 0;
  // A disk about to be created starts with an all-unused map that the writes fill. For an existing
  // disk there is no map, which makes everything count as used.
  if (withMap) {
    if (!m_map.Allocate(m_diskLength)) return SetError(ERROR_NOT_ENOUGH_MEMORY);
  } else {
    m_map.Clear();
    m_map.SetDiskLength(m_diskLength);
  }
  m_backend = std::move(b);
  return TRUE;
}

BOOL CDiskFunc::RawRead(void* buf, DWORD len, ULONGLONG offset) {
  DWORD n = len;
  // A disk this engine made has its written bytes in the map: a read brings none ahead past
  // them (on a new card the rest is the card's old content or, on a card file, the holes the
  // host file system fills with zeroes, and the engine reads it only where it asks).
  const ULONGLONG aheadEnd =
      m_map.Empty() ? ~0ull : m_map.UsedRunEnd(offset + len, DI_CHUNK) + m_dataOffset;
  if (!m_backend->ReadSectorsWithin(buf, &n, offset + m_dataOffset, aheadEnd)) return SetSystemError();
  if (n != len) return SetError(ERROR_GEN_FAILURE);
  return TRUE;
}

BOOL CDiskFunc::RawWrite(const void* buf, DWORD len, ULONGLONG offset) {
  // When the back-end may be holding writes, an error can belong to one that was already reported
  // as done. It is therefore kept, and later writes through here fail with the same code until the
  // disk is closed or another is opened.
  if (m_gatherError) return SetError(m_gatherError);
  DWORD n = len;
  ++m_writesSent;
  BOOL ok = m_backend->WriteSectors(buf, &n, offset + m_dataOffset) ? TRUE : SetWriteError();
  if (ok && n != len) ok = SetError(ERROR_GEN_FAILURE);
  if (!ok && m_writesMayBeHeld) m_gatherError = m_lastError;
  return ok;
}

BOOL CDiskFunc::FlushHeldWrites() {
  if (!m_backend || !m_writesMayBeHeld) return TRUE;
  if (!m_backend->FlushWrites()) {
    SetWriteError();
    m_gatherError = m_lastError;
    return FALSE;
  }
  // Cleared only on success, so after a failure the next call tries the flush again.
  m_writesMayBeHeld = false;
  return TRUE;
}

BOOL CDiskFunc::ReadAt(void* buf, DWORD len, ULONGLONG offset) {
  if (!m_backend) return SetError(ERROR_NOT_READY);
  // Subtracting after the first test avoids the sum offset + len, which could wrap around and
  // pass.
  if (offset > IoLimit() || len > IoLimit() - offset) return SetError(ERROR_SECTOR_NOT_FOUND);
  return RawRead(buf, len, offset);
}

BOOL CDiskFunc::WriteAt(const void* buf, DWORD len, ULONGLONG offset) {
  if (!m_backend) return SetError(ERROR_NOT_READY);
  if (offset > IoLimit() || len > IoLimit() - offset) return SetError(ERROR_SECTOR_NOT_FOUND);
  if (len == 0) return TRUE;
  const ULONGLONG bps = static_cast<ULONGLONG>(m_bytesPerSector);
  if (offset % bps || len % bps) {
    // A partial sector is read, changed and written whole.
    ULONGLONG a = offset / bps * bps, e = (offset + len + bps - 1) / bps * bps;
    if (e > IoLimit()) e = IoLimit();
    std::vector<BYTE> tmp(static_cast<size_t>(e - a));
    // Only the first and last sectors need their old content; those between are overwritten. With
    // 512-byte sectors, 1000 bytes at 700 give a = 512 and e = 2048: the sectors at 512 and 1536
    // are read, the data goes to tmp + 188, and 1536 bytes are written.
    if (!RawRead(tmp.data(), static_cast<DWORD>(bps), a)) return FALSE;
    if (e - a > bps && !RawRead(tmp.data() + (e - a - bps), static_cast<DWORD>(bps), e - bps)) return FALSE;
    std::memcpy(tmp.data() + (offset - a), buf, len);
    if (!RawWrite(tmp.data(), static_cast<DWORD>(e - a), a)) return FALSE;
  } else if (!RawWrite(buf, len, offset)) {
    return FALSE;
  }
  m_map.MarkUsed(len, offset);
  return TRUE;
}

BOOL CDiskFunc::FillAt(BYTE value, ULONGLONG len, ULONGLONG offset) {
  if (!m_backend) return SetError(ERROR_NOT_READY);
  if (offset > m_diskLength || len > m_diskLength - offset) return SetError(ERROR_SECTOR_NOT_FOUND);
  // The range goes to the back-end as it is, without the read-and-merge of WriteAt, so offset and
  // length must be whole sectors. Pieces are cut to a multiple of the sector size for the same
  // reason.
  const DWORD chunk = DI_CHUNK / m_bytesPerSector * m_bytesPerSector;
  std::vector<BYTE> buf(std::min<ULONGLONG>(chunk, len), value);
  for (ULONGLONG done = 0; done < len;) {
    DWORD n = static_cast<DWORD>(std::min<ULONGLONG>(chunk, len - done));
    if (!RawWrite(buf.data(), n, offset + done)) return FALSE;
    done += n;
  }
  // Filler is no content: marking it unused lets a later copy leave it out.
  m_map.MarkUnused(len, offset);
  return TRUE;
}

BOOL CDiskFunc::ReportProgress(ULONGLONG done, ULONGLONG total, int kind) {
  // Kind 2 sets the total over all phases, kind 1 starts a phase, other kinds report within it.
  // With an overall total of 300 and a first phase of 100, 50 done in the second phase shows as
  // 150 of 300. A FALSE from the callback asks to stop, and callers turn it into ERROR_CANCELLED.
  if (kind == 2) {
    m_overallTotal = total;
    m_phaseTotal = 0;
    m_accumulated = 0;
    return TRUE;
  }
  if (kind == 1) {
    m_accumulated += m_phaseTotal;
    m_phaseTotal = total;
    done = 0;
  }
  ULONGLONG d, t;
  if (m_overallTotal) {
    d = m_accumulated + done;
    t = m_overallTotal;
  } else {
    d = done;
    t = m_phaseTotal;
  }
  if (d > t) d = t;
  if (t != 0 && m_pfnProgress) return m_pfnProgress(m_progressUser, d, t);
  return TRUE;
}

// ---- Open, create, close ---------------------------------------------------------------------

BOOL CDiskFunc::Open(int disk, const std::u16string& image, BOOL useService, BOOL lock, BOOL writeProtect) {
  Close();
  BOOL ok = disk < 0 ? OpenImageFile(image) : OpenDisk(false, disk, useService, 0, lock, writeProtect);
  if (!ok) return FALSE;
  // The result is not tested: a disk whose tables cannot be read stays open with no partitions.
  ReadPartitionTables();
  if (disk >= 0) CoverPartitionEnds();
  if (!MountVolumes()) {
    UnmountVolumes(FALSE);
    return FALSE;
  }
  return TRUE;
}

BOOL CDiskFunc::OpenDevice(int disk, BOOL useService, BOOL writeProtect) {
  Close();
  // Neither reads the tables nor mounts volumes, and does not lock the disk's volumes.
  return disk < 0 ? SetError(ERROR_INVALID_PARAMETER) : OpenDisk(false, disk, useService, 0, FALSE, writeProtect);
}

BOOL CDiskFunc::OpenBackend(CIntfBase* backend, int disk) {
  // Ownership is taken first, so the back-end is destroyed on every early return. It has to be
  // open already, as OpenDisk is not called on it.
  std::unique_ptr<CIntfBase> b(backend);
  Close();
  DWORD media = 0, bus = 0;
  ULONGLONG size = 0;
  std::u16string text;
  if (!b->GetDeviceInfo(&size, &media, &bus, &text)) return SetSystemError();
  m_driveMask = 0;
  m_mediaType = media;
  m_deviceSize = size;
  m_busType = bus;
  m_deviceText = text;
  m_disk = disk;
  m_partitionCount = 0;
  m_isImage = false;
  m_mapOffset = 0;
  m_dataOffset = 0;
  if (size == 0) return SetError(ERROR_FILE_CORRUPT);
  if (!SetSizeFromBytes(size)) return FALSE;
  m_ioLimit = size;
  m_map.Clear();
  m_map.SetDiskLength(m_diskLength);
  m_writesMayBeHeld = false;
  m_gatherError = 0;
  m_backend = std::move(b);
  ReadPartitionTables();
  if (!MountVolumes()) {
    UnmountVolumes(FALSE);
    return FALSE;
  }
  return TRUE;
}

BOOL CDiskFunc::WriteEmptyMbr(BOOL clean) {
  // A signature with no records: this wipes the old first table, so no old partition can be read
  // back before the new tables are in place.
  std::vector<BYTE> two(static_cast<size_t>(m_bytesPerSector) * 2, 0);
  SetBootSignature(two.data());
  if (!WriteAt(two.data(), static_cast<DWORD>(two.size()), 0)) return FALSE;
  if (!clean) return TRUE;
  const ULONGLONG start = two.size();
  const DWORD chunk = DI_CHUNK / m_bytesPerSector * m_bytesPerSector;
  std::vector<BYTE> buf(chunk, DI_CLEAN_BYTE);
  if (!ReportProgress(0, m_diskLength, 1)) return SetError(ERROR_CANCELLED);
  for (ULONGLONG pos = start; pos < m_diskLength;) {
    DWORD n = static_cast<DWORD>(std::min<ULONGLONG>(chunk, m_diskLength - pos));
    DWORD w = n;
    ++m_writesSent;
    if (!m_backend->WriteSectors(buf.data(), &w, pos + m_dataOffset)) return SetWriteError();
    if (w != n) return SetError(ERROR_INVALID_BLOCK_LENGTH);
    // The clean fill counts as unused, while the two sectors written through WriteAt above stay
    // marked as used.
    m_map.MarkUnused(n, pos);
    pos += n;
    if (!ReportProgress(pos, m_diskLength, 0)) return SetError(ERROR_CANCELLED);
  }
  return TRUE;
}

BOOL CDiskFunc::Create(int disk, const std::u16string& image, BOOL useService, BOOL clean, BOOL overwrite,
                       LONGLONG size, int bootTemplate) {
  const BOOL boot = bootTemplate != 0;
  // Done before Close, so that a template which cannot be used leaves the currently open disk as
  // it is.
  DWORD e = m_loader.SelectBootTemplate(bootTemplate);
  if (e) return SetError(e);
  Close();
  // For a disk 0 means the whole device; an image has no device to take a size from and needs a
  // real one.
  if (size < 0) size = 0;
  BOOL ok = disk < 0 ? CreateImageFile(image, overwrite, static_cast<ULONGLONG>(size))
                     : OpenDisk(true, disk, useService, static_cast<ULONGLONG>(size), TRUE, FALSE);
  if (!ok) return FALSE;
  if (disk < 0 && size == 0) return SetError(ERROR_INVALID_PARAMETER);
  if (!WriteEmptyMbr(clean)) return FALSE;
  for (int i = 0; i < DI_MAX_PARTITIONS; ++i) {
    // Decides how the table link leading to this partition is typed: 0x0F for kinds 2 and 3, 0x05
    // for the others.
    int k = m_volumePresets[i].partitionKind;
    m_lba[i] = k == 2 || k == 3;
  }
  if (!WritePartitionTables(boot)) return FALSE;
  // Formatting works from m_partitions, which is filled by reading the new tables back from the
  // disk.
  ReadPartitionTables();
  if (!FormatVolumes(boot)) {
    UnmountVolumes(FALSE);
    return FALSE;
  }
  return TRUE;
}

BOOL CDiskFunc::FormatVolumes(BOOL boot) {
  bool first = true;
  for (int i = 0; i < m_partitionCount; ++i) {
    if (m_volumePresets[i].kind == 0) continue;
    auto v = std::make_unique<CFatVolume>(this, i);
    if (!v->Mount(i)) return FALSE;
    // Boot code goes only to the first volume formatted, which need not be partition 0 when
    // earlier ones have kind 0.
    if (!v->Format(m_volumePresets[i].name, m_volumePresets[i].partitionKind, first ? boot : FALSE)) return FALSE;
    first = false;
    m_volumes[i] = std::move(v);
  }
  return TRUE;
}

BOOL CDiskFunc::MountVolumes() {
  // The FAT12, FAT16 and FAT32 types and their hidden forms, which have 0x10 added. Other
  // partitions keep an empty slot, so a volume has the same index as its partition.
  static const int kFat[] = {0x01, 0x04, 0x06, 0x0B, 0x0C, 0x0E, 0x11, 0x14, 0x16, 0x1B, 0x1C, 0x1E};
  for (int i = 0; i < m_partitionCount; ++i) {
    if (std::find(std::begin(kFat), std::end(kFat), m_partitions[i].type) == std::end(kFat)) continue;
    auto v = std::make_unique<CFatVolume>(this, i);
    if (!v->Mount(i)) return FALSE;
    m_volumes[i] = std::move(v);
  }
  return TRUE;
}

void CDiskFunc::UnmountVolumes(BOOL flush) {
  for (auto& v : m_volumes) {
    if (v && flush) v->Flush();
    v.reset();
  }
}

BOOL CDiskFunc::Flush() {
  if (!SyncCopiedFiles()) return FALSE;
  if (!m_backend) return SetError(ERROR_NOT_READY);
  BOOL ok = TRUE;
  // Volumes come first because their writes can still change the block map, and held writes come
  // last so that they include both. A failing step does not stop the later ones.
  for (auto& v : m_volumes)
    if (v && !v->Flush()) ok = FALSE;
  if (!WriteBackBlockMap()) ok = FALSE;
  if (!FlushHeldWrites()) ok = FALSE;
  return ok;
}

BOOL CDiskFunc::Close() {
  // Runs even with no disk open. After that an error only turns the result to FALSE; the remaining
  // steps still run, so the back-end is closed and released whatever failed before.
  BOOL ok = SyncCopiedFiles();
  if (!m_backend) return ok;
  for (auto& v : m_volumes) {
    if (v && !v->Flush()) ok = FALSE;
    v.reset();
  }
  if (!WriteBackBlockMap()) ok = FALSE;
  if (!FlushHeldWrites()) ok = FALSE;
  if (!m_backend->CloseDisk()) ok = SetSystemError();
  m_backend.reset();
  m_gatherError = 0;
  m_partitionCount = 0;
  m_map.Clear();
  m_disk = -1;
  m_ioLimit = 0;
  return ok;
}

BOOL CDiskFunc::GetDiskInfo(int* disk, int* media, DWORD* letters, ULONGLONG* size, int* heads, int* sectors, int* bps,
                            int* partitions) {
  if (!m_backend) return SetError(ERROR_NOT_READY);
  if (disk) *disk = m_disk;
  if (media) *media = static_cast<int>(m_mediaType);
  if (letters) *letters = m_driveMask;
  // The device's full size where known, which can be larger than m_diskLength with its cut to
  // whole cylinders.
  if (size) *size = m_deviceSize > 0 ? m_deviceSize : m_diskLength;
  if (heads) *heads = m_heads;
  if (sectors) *sectors = m_sectorsPerTrack;
  if (bps) *bps = m_bytesPerSector;
  if (partitions) *partitions = m_partitionCount;
  return TRUE;
}

BOOL CDiskFunc::GetDeviceInfo(int* bus, std::u16string* text) {
  if (!m_backend) return SetError(ERROR_NOT_READY);
  if (bus) *bus = static_cast<int>(m_busType);
  if (text) *text = m_deviceText;
  return TRUE;
}

BOOL CDiskFunc::GetPartitionInfo(int index, TPartitionInfo* info) {
  if (index < 0 || index >= m_partitionCount) return SetError(ERROR_FILE_NOT_FOUND);
  *info = m_partitions[index];
  return TRUE;
}

CVolumeFunc* CDiskFunc::GetVolume(int index) {
  if (index < 0 || index >= DI_MAX_PARTITIONS || !m_volumes[index]) {
    SetError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  // The engine keeps ownership: the pointer is valid only until the volumes are unmounted or the
  // disk is closed.
  return m_volumes[index].get();
}

// ---- Partition tables ------------------------------------------------------------------------

void CDiskFunc::LbaToChs(ULONGLONG s, int heads, int sectors, BYTE chs[3]) {
  const ULONGLONG hs = static_cast<ULONGLONG>(heads) * sectors;
  // Sectors count from 1, heads and cylinders from 0. With 32 heads and 63 sectors, sector
  // 1,000,000 is cylinder 496, head 1, sector 2. Cylinder bits 8 and 9 share a byte with the
  // sector, so the bytes are 01 42 F0.
  ULONGLONG c = s / hs, h = (s % hs) / sectors, sec = (s % sectors) + 1;
  // An address the three bytes cannot hold becomes FF FF FF, and readers have to use the 32-bit
  // sector fields.
  if (c > 1023 || h > 255 || sec > 63) {
    chs[0] = chs[1] = chs[2] = 0xFF;
    return;
  }
  chs[0] = static_cast<BYTE>(h);
  chs[1] = static_cast<BYTE>(sec | ((c >> 2) & 0xC0));
  chs[2] = static_cast<BYTE>(c & 0xFF);
}


BOOL CDiskFunc::WriteTableLevel(int depth, ULONGLONG* pos, ULONGLONG* extBase, BOOL active, bool* created,
                                ULONGLONG* tableSector) {
  *created = false;
  // One call handles one partition and recurses for the next. Success with 'created' false means
  // that the chain ends here, so a size of 0 also cuts off the presets after it.
  if (depth > 23 || m_sizePresets[depth] == 0) return TRUE;
  const ULONGLONG spt = static_cast<ULONGLONG>(m_sectorsPerTrack);
  const ULONGLONG cyl = spt * m_heads;
  const ULONGLONG usable = m_diskLength / m_bytesPerSector;
  CLoaderCode::Selection mbr;
  if (depth == 0) {
    DWORD e = m_loader.GetSlot(0, &mbr);
    if (e) return SetError(e);
  }
  ULONGLONG g = depth == 0 ? std::max(1, mbr.sectors) : 1;
  // The partition starts on the next track boundary after the table and loader sectors: with 63
  // sectors per track, 1 becomes 63. An exact multiple moves on a full track, so 63 becomes 126.
  g += spt - (g % spt);
  ULONGLONG v = (m_sizePresets[depth] + m_bytesPerSector - 1) / m_bytesPerSector;
  // Rounded up to whole cylinders, then cut to the space left. With 32 heads and 63 sectors,
  // 1,000,000 bytes are 1954 sectors and become 2016; less the gap of 63, the partition gets 1953.
  v = (v + cyl - 1) / cyl * cyl;
  v = std::min(v, usable > *pos ? usable - *pos : 0);
  v = std::min<ULONGLONG>(v, 0xFFFFFFFEull);
  // Fewer than 256 sectors make no partition; the chain ends without an error.
  if (v < g || v - g < 256) return TRUE;
  const ULONGLONG c = v - g;
  const ULONGLONG t = *pos;
  std::vector<BYTE> sec(static_cast<size_t>(m_bytesPerSector), 0);
  TPartitionSector& table = LayoutAt<TPartitionSector>(sec.data());
  if (depth == 0 && mbr.code) std::memcpy(sec.data(), mbr.code, kPartitionCodeSize);
  if (depth > 0) table.diskSignature.Set(0xAABBCCDD);
  SetBootSignature(sec.data());
  auto entry = [&](int idx, BYTE status, BYTE type, ULONGLONG rel, ULONGLONG count, ULONGLONG firstAbs) {
    TPartitionRecord& p = table.records[idx];
    p.status = status;
    p.type = type;
    const ULONGLONG last = firstAbs + count - 1;
    if (last >= (1ull << 32)) {
      std::memset(p.firstChs, 0xFF, sizeof p.firstChs);
      std::memset(p.lastChs, 0xFF, sizeof p.lastChs);
    } else {
      LbaToChs(firstAbs, m_heads, m_sectorsPerTrack, p.firstChs);
      LbaToChs(last, m_heads, m_sectorsPerTrack, p.lastChs);
    }
    p.relative.Set(static_cast<DWORD>(rel));
    p.count.Set(static_cast<DWORD>(count));
  };
  // The start is stored relative to this table's own sector, while the CHS fields take the
  // absolute one. The type is 0 for now; SetPartitionType can change it in place later.
  entry(0, (depth == 0 && active) ? 0x80 : 0, 0, g, c, t + g);
  *pos += v;
  if (depth == 1) *extBase = t;
  bool nextCreated = false;
  ULONGLONG nextTable = 0;
  // The later levels go first because the link below needs the next table's place and the end of
  // the whole chain. Sector 0 is thus written last, and a failure further on leaves no links to a
  // half-made chain.
  if (!WriteTableLevel(depth + 1, pos, extBase, active, &nextCreated, &nextTable)) return FALSE;
  if (nextCreated) {
    // Links count from the first extended table, except in sector 0, where they are absolute. With
    // three partitions of 2016 sectors the tables lie at 0, 2016 and 4032, and both links hold
    // 2016. The count runs from the next table to the end of the chain.
    const ULONGLONG rel = depth == 0 ? nextTable : nextTable - *extBase;
    entry(1, 0, m_lba[depth + 1] ? 0x0F : 0x05, rel, *pos - nextTable, nextTable);
  }
  const ULONGLONG bps = static_cast<ULONGLONG>(m_bytesPerSector);
  if (!WriteAt(sec.data(), static_cast<DWORD>(bps), t * bps)) return FALSE;
  ULONGLONG next = t + 1;
  if (depth == 0) {
    // Each 512-byte piece of loader code starts a sector of its own, zero-padded where sectors are
    // larger.
    for (int i = 1; i < mbr.sectors; ++i, ++next) {
      std::vector<BYTE> s2(static_cast<size_t>(bps), 0);
      std::memcpy(s2.data(), mbr.code + 512 * i, 512);
      if (!WriteAt(s2.data(), static_cast<DWORD>(bps), next * bps)) return FALSE;
    }
  }
  std::vector<BYTE> zero(static_cast<size_t>(bps), 0);
  if (next * bps < m_diskLength && !WriteAt(zero.data(), static_cast<DWORD>(bps), next * bps)) return FALSE;
  *created = true;
  *tableSector = t;
  return TRUE;
}

BOOL CDiskFunc::WritePartitionTables(BOOL active) {
  ULONGLONG pos = 0, ext = 0, table = 0;
  bool created = false;
  return WriteTableLevel(0, &pos, &ext, active, &created, &table);
}

BOOL CDiskFunc::ReadPartitionTables() {
  m_partitionCount = 0;
  if (!m_backend) return SetError(ERROR_NOT_READY);
  const ULONGLONG bps = static_cast<ULONGLONG>(m_bytesPerSector);
  std::vector<BYTE> sec(static_cast<size_t>(bps));
  if (!ReadAt(sec.data(), static_cast<DWORD>(bps), 0)) return FALSE;
  ULONGLONG t = 0, ext = 0;
  std::set<ULONGLONG> visited{0};
  int links = 0;
  for (;;) {
    if (!HasBootSignature(sec.data())) break;
    const TPartitionSector& table = LayoutAt<TPartitionSector>(sec.data());
    // The first table has four records in use; a table further down the chain has two, its
    // partition and the link onward.
    const int n = t == 0 ? 4 : 2;
    ULONGLONG link = 0;
    for (int i = 0; i < n; ++i) {
      const TPartitionRecord& p = table.records[i];
      const DWORD rel = p.relative.Get(), cnt = p.count.Get();
      if (rel == 0 || cnt == 0) continue;
      if (p.type == 0x05 || p.type == 0x0F) {
        // Only the first link of a table is followed.
        if (!link) link = rel;
        continue;
      }
      TPartitionInfo& r = m_partitions[m_partitionCount];
      r = TPartitionInfo();
      r.tableOffset = t * bps;
      r.entryIndex = i;
      r.type = p.type;
      r.length = static_cast<ULONGLONG>(cnt) * bps;
      r.start = (t + rel) * bps;
      r.volumeLength = cnt > rel ? static_cast<ULONGLONG>(cnt - rel) * bps : 0;
      if (++m_partitionCount == DI_MAX_PARTITIONS) break;
    }
    if (m_partitionCount == DI_MAX_PARTITIONS) break;
    if (!link) break;
    const ULONGLONG next = link + ext;
    // The first extended table becomes the base for all later links, the mirror of
    // WriteTableLevel. Until then the base is 0, which makes the link in sector 0 absolute.
    if (t == 0) ext = next;
    // A chain is followed for at most 24 links and never into a sector read before.
    if (++links > DI_MAX_PARTITIONS || !visited.insert(next).second) break;
    if (next >= IoLimit() / bps) {
      // The chain goes on past the disk's end (a card cut short): the partitions read so far
      // stay, and the one the lost table would hold is listed as reaching past the disk, so that
      // the later ones keep their places and the lost one is named, never taken for a volume.
      TPartitionInfo& r = m_partitions[m_partitionCount];
      r = TPartitionInfo();
      r.tableOffset = next * bps;
      r.start = next * bps;
      // There is room for this entry, since a full list has already left the loop.
      ++m_partitionCount;
      break;
    }
    if (!ReadAt(sec.data(), static_cast<DWORD>(bps), next * bps)) {
      // An unreadable table inside the disk empties the whole list, unlike a chain that leads past
      // the end, where the partitions found so far stay.
      m_partitionCount = 0;
      return SetError(m_lastError ? m_lastError : ERROR_SECTOR_NOT_FOUND);
    }
    t = next;
  }
  MarkFaultyPartitions();
  return TRUE;
}

void CDiskFunc::MarkFaultyPartitions() {
  const ULONGLONG disk = IoLimit();
  for (int i = 0; i < m_partitionCount; ++i) {
    TPartitionInfo& r = m_partitions[i];
    // Cut first, compared afterwards: the overlap test below works with lengths that end inside
    // the disk. The subtraction runs only when the start lies inside it.
    if (r.start >= disk || r.length > disk - r.start) {
      r.beyondDisk = true;
      r.length = r.start >= disk ? 0 : disk - r.start;
      r.volumeLength = std::min(r.volumeLength, r.length);
    }
  }
  for (int i = 0; i < m_partitionCount; ++i)
    for (int j = i + 1; j < m_partitionCount; ++j) {
      TPartitionInfo& a = m_partitions[i];
      TPartitionInfo& b = m_partitions[j];
      // Strict comparisons, so partitions that merely touch do not overlap. Both are marked, not
      // only the later one.
      if (a.start < b.start + b.length && b.start < a.start + a.length) a.overlaps = b.overlaps = true;
    }
}

BOOL CDiskFunc::SetPartitionType(int index, int type) {
  if (index < 0 || index >= m_partitionCount) return SetError(ERROR_INTERNAL_ERROR);
  TPartitionInfo& r = m_partitions[index];
  std::vector<BYTE> sec(static_cast<size_t>(m_bytesPerSector));
  // The table sector is read again and written back whole, so that only the type byte changes. The
  // list in memory follows only after the write has succeeded.
  if (!ReadAt(sec.data(), static_cast<DWORD>(sec.size()), r.tableOffset)) return FALSE;
  if (!HasBootSignature(sec.data()) || r.entryIndex < 0 || r.entryIndex >= 4) return SetError(ERROR_SECTOR_NOT_FOUND);
  LayoutAt<TPartitionSector>(sec.data()).records[r.entryIndex].type = static_cast<BYTE>(type);
  if (!WriteAt(sec.data(), static_cast<DWORD>(sec.size()), r.tableOffset)) return FALSE;
  r.type = type;
  return TRUE;
}

// ---- Copy to another disk ---------------------------------------------------------------------

BOOL CDiskFunc::CopyToDisk(int target, BOOL useService, BOOL clean) {
  if (!m_backend) return SetError(ERROR_NOT_READY);
  if (target < 0 || target == m_disk) return SetError(ERROR_INVALID_PARAMETER);
  // The copy reads the source through its back-end, so changes still held by the volumes must be
  // written out first.
  if (!Flush()) return FALSE;
  CDiskFunc dst;
  dst.SetGeometry(m_heads, m_sectorsPerTrack, m_bytesPerSector);
  // The target is opened without a map and without mounting, since tables and volumes arrive as
  // plain sectors. Its volumes are locked, and dst closes the disk when it leaves this function.
  if (!dst.OpenDisk(false, target, useService, 0, TRUE, FALSE)) return SetError(dst.m_lastError);
  // The source may reach past its last whole cylinder (a partition of another tool's layout):
  // the target needs the room of its device for it.
  if (dst.IoLimit() < m_diskLength) return SetError(ERROR_DISK_FULL);
  const DWORD chunk = DI_CHUNK / m_bytesPerSector * m_bytesPerSector;
  // For a clean copy the last quarter of the buffer holds filler and the rest carries data: a
  // chunk of 1,048,576 bytes would split into 786,432 for data and 262,144 of filler. Both parts
  // are whole sectors.
  const DWORD fillLen = clean ? chunk / 4 / m_bytesPerSector * m_bytesPerSector : 0;
  const DWORD dataLen = chunk - fillLen;
  std::vector<BYTE> buf(chunk);
  std::memset(buf.data() + dataLen, DI_CLEAN_BYTE, fillLen);
  // A clean copy writes every byte of the disk, any other only the used ones.
  const ULONGLONG total = clean ? m_diskLength : m_map.UsedBytes();
  ULONGLONG done = 0;
  if (!ReportProgress(0, total, 1)) return SetError(ERROR_CANCELLED);
  ULONGLONG pos = 0, len = 0;
  for (;;) {
    // Writes filler up to the next used unit, after which one piece of data is copied and the
    // outer loop comes back here. With no map everything counts as used and there is nothing to
    // fill.
    if (clean && !m_map.Empty()) {
      ULONGLONG up = pos, ul = len;
      while (m_map.NextRun(&up, &ul, fillLen, TRUE)) {
        DWORD w = static_cast<DWORD>(ul);
        ++dst.m_writesSent;
        if (!dst.m_backend->WriteSectors(buf.data() + dataLen, &w, up) || w != ul) return SetError(ERROR_INVALID_BLOCK_LENGTH);
        done += ul;
        if (!ReportProgress(done, total, 0)) return SetError(ERROR_CANCELLED);
      }
      // The search that ended the loop left its position at the first used unit with length 0, so
      // the data search goes on from exactly there.
      pos = up;
      len = ul;
    }
    if (!m_map.NextRun(&pos, &len, dataLen, FALSE)) break;
    if (!ReadAt(buf.data(), static_cast<DWORD>(len), pos)) return FALSE;
    DWORD w = static_cast<DWORD>(len);
    ++dst.m_writesSent;
    if (!dst.m_backend->WriteSectors(buf.data(), &w, pos) || w != len) return SetError(ERROR_INVALID_BLOCK_LENGTH);
    done += len;
    if (!ReportProgress(done, total, 0)) return SetError(ERROR_CANCELLED);
  }
  // Filler and data together must have covered the total exactly; a difference means that the runs
  // skipped or repeated something.
  if (done != total) return SetError(ERROR_INTERNAL_ERROR);
  return TRUE;
}

