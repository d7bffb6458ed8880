// fuzz-libs: diskimage platform
// The partition-table reader on arbitrary first sectors of a small disk: the MBR, extended
// boot records anywhere in the first 64 KiB, and whatever volumes they name.
#include <cstddef>
#include <cstdint>

#include "tests/fuzz/fuzz_disk_memory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<BYTE> disk(2 << 20, 0);
  std::memcpy(disk.data(), data, std::min<size_t>(size, 64 << 10));
  CDiskFunc e;
  if (e.OpenBackend(new CMemoryDisk(std::move(disk)), 0)) WalkDisk(e);
  e.UnmountVolumes(FALSE);
  return 0;
}
