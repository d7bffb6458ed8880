// fuzz-libs: diskimage platform
// The image-file path of the disk engine: an arbitrary file opened as a disk image (header,
// block map, direct sectors or a saved stream), then its partitions and volumes walked, and the
// image closed again (writing the block map back when it changed).
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "tests/fuzz/fuzz_disk_memory.h"

namespace {
std::string ImagePath() {
  static std::string path = [] {
    const char* t = std::getenv("TMPDIR");
    std::string p = std::string(t && *t ? t : "/tmp") + "/fuzz-image-XXXXXX";
    int fd = mkstemp(p.data());
    if (fd >= 0) close(fd);
    return p;
  }();
  return path;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (4u << 20)) return 0;
  const std::string path = ImagePath();
  int fd = open(path.c_str(), O_WRONLY | O_TRUNC);
  if (fd < 0) return 0;
  size_t put = 0;
  while (put < size) {
    ssize_t n = write(fd, data + put, size - put);
    if (n <= 0) break;
    put += static_cast<size_t>(n);
  }
  close(fd);
  CDiskFunc e;
  std::u16string name(path.begin(), path.end());
  if (e.Open(-1, name, FALSE, FALSE, FALSE)) WalkDisk(e);
  e.Close();
  return 0;
}
