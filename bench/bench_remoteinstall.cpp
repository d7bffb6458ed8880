// bench-libs: generators
// The remote-install generator: an update file with 1 000 and 10 000 system files (and half as
// many modules) installed for one station, against "cp -r" of the tree it produced, in the same
// run (program time, anchor time, ratio), and beside it "cp -r" followed by "sync -f" (a copy
// made durable as the program's tree is); then one station regenerated in boot-settings files of
// 100 and 1 000 stations.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "generators/remoteinstallgen.h"
#include "tests/compactflash/updatebuilder.h"
#include "tests/generators/deploy_fixture.h"

namespace fs = std::filesystem;
using namespace deploytest;

namespace {

struct Fixture {
  fs::path root;
  FakeScanner scanner;
  explicit Fixture(int systemFiles) {
    char pattern[] = "/tmp/bench-ri-XXXXXX";
    root = mkdtemp(pattern);
    using namespace updtest;
    std::vector<Record> system, modules;
    for (int i = 0; i < systemFiles; ++i) system.push_back({"s" + std::to_string(i) + ".dat", Pattern(512, uint8_t(i))});
    for (int i = 0; i < systemFiles / 2; ++i) modules.push_back({"m" + std::to_string(i) + ".qv", Module("M", 256)});
    const Bytes update = UpdateFile({VersionSection("V4.10", "C:/BOOT/jtboot.bin", "C:\\qvm", "C:\\sys"),
                                     ImageSection(Pattern(4096, 1)), ModuleRecords("/QvmSection", modules),
                                     SystemSection(system)});
    Write(root / "JT894_01.qv", std::string(update.begin(), update.end()));
    Write(root / "list.xcl", "");
    scanner.target.kind = 3;
    scanner.target.cpuType = "JT894";
    scanner.target.updateFile = Win(root / "JT894_01.qv");
  }
  ~Fixture() { fs::remove_all(root); }
};

// Processor seconds (user and system) of this process so far.
double ProcessorSeconds() {
  struct rusage u;
  getrusage(RUSAGE_SELF, &u);
  return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// One run of the generator into a fresh "out" folder; seconds, or a negative number on failure.
// 'processor': its processor seconds.
double GenerateOnce(Fixture& f, double& processor) {
  fs::remove_all(f.root / "out");
  std::system("sync");
  const auto t0 = std::chrono::steady_clock::now();
  const double cpu0 = ProcessorSeconds();
  CRemoteInstallGenerator g;
  g.SetScanner(&f.scanner);
  g.SetSilent(TRUE);
  g.SetCommandListFile(Win(f.root / "list.xcl"));
  g.SetTargetPath(Win(f.root / "out" / "jtnbcfg.xml"));
  g.SetSectionVersions("V4.10", "");
  g.SetTargetIdentification("Node=3");
  g.Generate();
  const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  processor = ProcessorSeconds() - cpu0;
  return g.GetErrorText().IsEmpty() ? t : -1;
}

// The program and its anchor in the same run, best of three each: the generator against "cp -r"
// of the tree it produced.
int RemoteInstallRows() {
  for (int files : {1000, 10000}) {
    Fixture f(files);
    double program = 1e9, anchor = 1e9, durable = 1e9, processor = 1e9;
    for (int run = 0; run < 3; ++run) {
      double cpu = 0;
      const double t = GenerateOnce(f, cpu);
      if (t < 0) return 1;
      program = std::min(program, t);
      processor = std::min(processor, cpu);
      fs::remove_all(f.root / "copy");
      std::system("sync");
      const auto t0 = std::chrono::steady_clock::now();
      const std::string command = "cp -r " + (f.root / "out").string() + " " + (f.root / "copy").string();
      if (std::system(command.c_str()) != 0) return 1;
      anchor = std::min(anchor, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
      fs::remove_all(f.root / "copy");
      std::system("sync");
      const auto t1 = std::chrono::steady_clock::now();
      if (std::system((command + " && sync -f " + f.root.string()).c_str()) != 0) return 1;
      durable = std::min(durable, std::chrono::duration<double>(std::chrono::steady_clock::now() - t1).count());
    }
    std::printf("%5d system files: remote install %.3f s, cp -r %.3f s, ratio (cp time / program time) %.2f; "
                "cp -r + sync -f %.3f s, ratio %.2f; program processor time %.3f s\n",
                files, program, anchor, anchor / program, durable, durable / program, processor);
  }
  return 0;
}

void BM_BootSettingsMerge(benchmark::State& state) {
  std::string old = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<?QV Boot Settings Version=\"1.0\"?>\r\n<BootSettings>\r\n";
  const int stations = static_cast<int>(state.range(0));
  for (int i = 1; i <= stations; ++i)
    old += "  <Station Node=\"" + std::to_string(i) + "\">\r\n    <Include Name=\"srv/S_" + std::to_string(i) + "/S_" +
           std::to_string(i) + ".xml\"/>\r\n  </Station>\r\n";
  old += "</BootSettings>\r\n";
  const CString station = ("Node=\"" + std::to_string(stations / 2) + "\"").c_str();
  for (auto _ : state) benchmark::DoNotOptimize(MergeBootSettings(old, true, station));
}

}  // namespace

BENCHMARK(BM_BootSettingsMerge)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  if (RemoteInstallRows() != 0) return 1;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
