// fuzz-libs: diskimage platform
// The FAT reader on arbitrary volumes: the input is the start of a FAT partition (boot sector,
// FATs, root directory, first clusters); its first byte chooses the partition type. The volume
// is read, then changed.
#include <cstddef>
#include <algorithm>
#include <cstdint>

#include "tests/fuzz/fuzz_disk_memory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static const BYTE kTypes[] = {0x01, 0x04, 0x06, 0x0B, 0x0C, 0x0E};
  static std::vector<BYTE> disk(1 << 20);
  std::fill(disk.begin(), disk.end(), 0);
  BYTE* mbr = disk.data();
  mbr[446 + 4] = kTypes[data[0] % 6];
  const DWORD start = 63, count = static_cast<DWORD>(disk.size() / 512 - start);
  std::memcpy(mbr + 446 + 8, &start, 4);
  std::memcpy(mbr + 446 + 12, &count, 4);
  mbr[510] = 0x55;
  mbr[511] = 0xAA;
  std::memcpy(disk.data() + start * 512, data + 1, std::min<size_t>(size - 1, disk.size() - start * 512));
  CDiskFunc e;
  e.SetGeometry(1, 1, 512);  // small disks are whole cylinders
  if (e.OpenBackend(new CMemoryDisk(disk), 0)) {
    WalkDisk(e);
    ChangeDisk(e);
  }
  e.UnmountVolumes(FALSE);
  return 0;
}
