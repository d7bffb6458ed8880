// fuzz-libs: diskimage platform
// The partition table with its rules against arbitrary entries: four MBR entries and a disk size
// from the input. Every entry that overlaps another or reaches past the disk must be marked, cut
// to the disk and opened read-only; a write through such a volume must leave the disk unchanged.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "tests/fuzz/fuzz_disk_memory.h"

namespace {
DWORD Get32(const uint8_t* p) {
  DWORD v;
  std::memcpy(&v, p, 4);
  return v;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Input: 2 bytes disk size (in 4 KiB units, at least 16), then up to 4 entries of 9 bytes
  // (type, relative start, count), then the rest as the start of the first partition's sectors.
  if (size < 2) return 0;
  const size_t units = 16 + (static_cast<size_t>(data[0]) | static_cast<size_t>(data[1]) << 8) % 240;
  static std::vector<BYTE> disk;
  disk.assign(units * 4096, 0);
  size_t at = 2;
  for (int i = 0; i < 4 && at + 9 <= size; ++i, at += 9) {
    BYTE* p = &disk[446 + 16 * i];
    p[4] = data[at];
    std::memcpy(p + 8, data + at + 1, 4);
    std::memcpy(p + 12, data + at + 5, 4);
  }
  disk[510] = 0x55;
  disk[511] = 0xAA;
  if (at < size) std::memcpy(disk.data() + 512, data + at, std::min(size - at, disk.size() - 512));
  CDiskFunc e;
  e.SetGeometry(1, 1, 512);
  if (!e.OpenBackend(new CMemoryDisk(disk), 0)) return 0;
  const ULONGLONG length = disk.size();
  for (int i = 0; i < e.PartitionCount(); ++i) {
    TPartitionInfo p;
    if (!e.GetPartitionInfo(i, &p)) __builtin_trap();
    if (p.start < length && p.length > length - p.start) __builtin_trap();  // not cut to the disk
    if (p.volumeLength > p.length) __builtin_trap();
    for (int j = 0; j < e.PartitionCount(); ++j) {
      TPartitionInfo q;
      e.GetPartitionInfo(j, &q);
      const bool overlap = i != j && p.length && q.length && p.start < q.start + q.length && q.start < p.start + p.length;
      if (overlap && !(p.overlaps && q.overlaps)) __builtin_trap();  // an overlap not marked
    }
    CVolumeFunc* v = e.GetVolume(i);
    if (!v || !p.Faulty()) continue;
    if (!v->ReadOnly()) __builtin_trap();
    const std::vector<BYTE> before = disk;
    e.CreateVolumeDir(i, u"\\NEW");
    e.DeleteVolumeFile(i, u"\\X.TXT");
    e.Flush();
    if (disk != before) __builtin_trap();  // a read-only volume wrote to the disk
  }
  WalkDisk(e);
  e.UnmountVolumes(FALSE);
  return 0;
}
