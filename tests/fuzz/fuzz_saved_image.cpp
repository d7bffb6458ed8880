// fuzz-libs: diskimage platform
// Restoring a saved or working image file from arbitrary bytes into a new image file. Disks
// larger than 64 MiB are skipped so a run never writes much.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "diskimage/diskimage_api.h"

namespace {
std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

struct TSetup {
  std::string source, target;
  TSetup() {
    const std::string dir = "/tmp/fuzz-saved-image-" + std::to_string(getpid());
    mkdir(dir.c_str(), 0700);
    source = dir + "/in.zp";
    target = dir + "/out.img";
    DI_Initialize();
    DI_SetImageClean(FALSE);
  }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TSetup setup;
  if (size >= 22) {
    uint32_t sectors;
    uint16_t bps;
    std::memcpy(&sectors, data + 12, 4);
    std::memcpy(&bps, data + 20, 2);
    if (static_cast<uint64_t>(sectors) * bps > (64u << 20)) return 0;
  }
  FILE* f = std::fopen(setup.source.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  const std::u16string target = Wide("C:" + setup.target), source = Wide("C:" + setup.source);
  DI_SetImageFilename(target.c_str());
  DI_RestoreDiskImage(-1, TRUE, source.c_str());
  DI_CloseDiskImage();
  return 0;
}
