// bench-libs: diskimage platform
// Driver for bench/diskimage_vs_tools.sh: builds a card image with the library, or fills and
// copies raw disks of the disk table, and prints the seconds it took.
//   bench_diskimage card <image> <MiB> <stage>   four volumes, <stage>/Part0..Part3 copied in
//   bench_diskimage rewrite <image> <stage>      the same copy again onto the image made by card:
//                                                every file overwritten
//   bench_diskimage fill <disk>                  create on a table disk with the clean filler
//   bench_diskimage copy <from> <to>             copy a whole table disk to another
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "diskimage/diskimage_api.h"

namespace {
std::u16string W(const std::string& s) {
  std::u16string w;
  int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  w.resize(static_cast<size_t>(n));
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}
std::string Win(std::string p) {
  for (char& c : p)
    if (c == '/') c = '\\';
  return "C:" + p;
}
int Check(int r, const char* what) {
  if (r != 0) {
    std::fprintf(stderr, "%s failed: 0x%08X\n", what, static_cast<unsigned>(r));
    std::exit(1);
  }
  return r;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: bench_diskimage card|fill|copy ...\n");
    return 2;
  }
  const std::string mode = argv[1];
  Check(DI_Initialize(), "init");
  DI_SetImageService(FALSE);
  const auto t0 = std::chrono::steady_clock::now();
  if (mode == "card" && argc == 5) {
    const unsigned long long mib = std::strtoull(argv[3], nullptr, 10);
    const unsigned long long part = (mib << 20) / 4 - (1 << 20);
    DI_SetImageClean(FALSE);
    for (int i = 0; i < 4; ++i) {
      DI_PresetPartitionSize(i, static_cast<DWORD>(part), static_cast<DWORD>(part >> 32));
      DI_PresetVolumeFatConf(i, TRUE, TRUE, TRUE, 2, 0, 0);
    }
    DI_SetImageFilename(W(Win(argv[2])).c_str());
    const unsigned long long size = mib << 20;
    Check(DI_CreateDiskImage(-1, TRUE, static_cast<DWORD>(size), static_cast<DWORD>(size >> 32), 0), "create");
    std::string spec;
    for (int i = 0; i < 4; ++i) {
      if (i) spec += "|";
      spec += std::to_string(i) + ":\\*/" + Win(std::string(argv[4]) + "/Part" + std::to_string(i)) + "\\*";
    }
    Check(DI_CopyFilesToDiskImage(W(spec).c_str(), TRUE, FALSE), "copy files");
    Check(DI_CloseDiskImage(), "close");
  } else if (mode == "rewrite" && argc == 4) {
    DI_SetImageClean(FALSE);
    DI_SetImageFilename(W(Win(argv[2])).c_str());
    Check(DI_OpenDiskImage(-1, FALSE, FALSE), "open");
    std::string spec;
    for (int i = 0; i < 4; ++i) {
      if (i) spec += "|";
      spec += std::to_string(i) + ":\\*/" + Win(std::string(argv[3]) + "/Part" + std::to_string(i)) + "\\*";
    }
    Check(DI_CopyFilesToDiskImage(W(spec).c_str(), TRUE, FALSE), "copy files");
    Check(DI_CloseDiskImage(), "close");
  } else if (mode == "fill") {
    DI_SetImageClean(TRUE);
    DI_PresetPartitionSize(0, 0, 0);  // no partitions: the filler alone
    Check(DI_CreateDiskImage(std::atoi(argv[2]), TRUE, 0, 0, 0), "create");
    Check(DI_CloseDiskImage(), "close");
  } else if (mode == "copy" && argc == 4) {
    DI_SetImageClean(FALSE);
    Check(DI_OpenDiskImage(std::atoi(argv[2]), FALSE, TRUE), "open");
    Check(DI_CopyDiskImage(std::atoi(argv[3])), "copy");
    Check(DI_CloseDiskImage(), "close");
  } else {
    std::fprintf(stderr, "bad arguments\n");
    return 2;
  }
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  std::printf("%.3f\n", s);
  DI_Deinitialize();
  return 0;
}
