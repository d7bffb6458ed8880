// fuzz-libs: diskimage platform
// The partition-table reader on arbitrary first sectors of a small disk: the MBR, extended
// boot records anywhere in the first 64 KiB, and whatever volumes they name.
#include <cstddef>
#include <algorithm>
#include <cstdint>

#include "tests/fuzz/fuzz_disk_memory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::vector<BYTE> disk(256 << 10);
  std::fill(disk.begin(), disk.end(), 0);
  std::memcpy(disk.data(), data, std::min<size_t>(size, 64 << 10));
  CDiskFunc e;
  e.SetGeometry(1, 1, 512);  // small disks are whole cylinders
  if (e.OpenBackend(new CMemoryDisk(disk), 0)) WalkDisk(e);
  e.UnmountVolumes(FALSE);
  return 0;
}
