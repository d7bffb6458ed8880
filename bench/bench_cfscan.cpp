// bench-libs: editors
// The CompactFlash editors' scan of a command list against plain reads of the same files.
//   bench_cfscan [folder]   a list of 200 Download lines of 1 MB module files, one of them an
//                           update file: ScanCFCommandList against reading every file once with
//                           read(); the best of five runs each. Twice: the update file on the last
//                           line (every module file is loaded to read its type) and on the first
//                           (after it the scan only sizes the files)
// Prints the milliseconds of both and their ratio.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "editors/cfgenerateeditors.h"
#include "platform/paths.h"
#include "tests/compactflash/updatebuilder.h"

namespace {
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr int kModules = 200;
constexpr size_t kModuleBytes = 1000000;
constexpr int kRuns = 5;

double Ms(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

// The sum of the bytes read, so that nothing is optimised away.
uint64_t ReadPlain(const std::vector<std::string>& paths) {
  std::vector<char> buffer(1 << 16);
  uint64_t total = 0;
  for (const std::string& p : paths) {
    int fd = ::open(p.c_str(), O_RDONLY);
    if (fd < 0) std::abort();
    ssize_t n;
    while ((n = ::read(fd, buffer.data(), buffer.size())) > 0) total += static_cast<uint64_t>(n);
    ::close(fd);
  }
  return total;
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path folder = fs::path(argc > 1 ? argv[1] : "/tmp") / ("bench_cfscan_" + std::to_string(getpid()));
  fs::create_directories(folder);
  std::vector<std::string> paths;
  std::string list;
  for (int i = 0; i < kModules; ++i) {
    const std::string name = i == kModules - 1 ? "JT894sys.qv" : "m" + std::to_string(i) + ".qv";
    const fs::path p = folder / name;
    qvtest::Bytes bytes =
        i == kModules - 1 ? updtest::UpdateFile({updtest::VersionSection("V2.80", "img", "mp", "sp"),
                                      updtest::ImageSection(updtest::Pattern(kModuleBytes - 400, 3))})
               : updtest::Module("M" + std::to_string(i), kModuleBytes - 100, static_cast<uint8_t>(i));
    if (!qvtest::WriteFileBytes(p.string(), bytes)) std::abort();
    paths.push_back(p.string());
    list += "Download \"" + std::string(HostToWindowsPath(p.c_str()).GetString()) + "\", \"ROM\"\r\n";
  }
  // The same lines with the update file first.
  const size_t last = list.rfind("Download ");
  const std::string updateFirst = list.substr(last) + list.substr(0, last);
  const CString base = HostToWindowsPath(folder.c_str());
  for (const auto& [what, text] : {std::pair<const char*, std::string>{"update file last", list},
                                   std::pair<const char*, std::string>{"update file first", updateFirst}}) {
    const fs::path listPath = folder / "list.xcl";
    if (!qvtest::WriteFileBytes(listPath.string(), qvtest::Bytes(text.begin(), text.end()))) std::abort();
    const CString listWin = HostToWindowsPath(listPath.c_str());

    double scanBest = 1e30, readBest = 1e30;
    uint64_t sum = 0, bytes = 0;
    for (int run = 0; run < kRuns; ++run) {
      Clock::time_point t0 = Clock::now();
      TCFEditorScan scan;
      ScanCFCommandList(listWin, base, scan);
      scanBest = std::min(scanBest, Ms(t0));
      sum = scan.moduleSum;
      if (scan.targetIndex != 3) std::abort();
      t0 = Clock::now();
      bytes = ReadPlain(paths);
      readBest = std::min(readBest, Ms(t0));
    }
    if (sum != bytes) std::fprintf(stderr, "module sum %llu, bytes read %llu\n", (unsigned long long)sum,
                                   (unsigned long long)bytes);
    std::printf("scan of %d Download lines of 1 MB modules, %s: %.1f ms; plain reads of the same files: %.1f ms; "
                "ratio %.2f\n",
                kModules, what, scanBest, readBest, scanBest / readBest);
  }
  fs::remove_all(folder);
  return 0;
}
