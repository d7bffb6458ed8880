// bench-libs: generators
// The remote-install generator: an update file with 1 000 and 10 000 system files (and half as
// many modules) installed for one station, against "cp -r" of the tree it produced, in the same
// run; and one station regenerated in boot-settings files of 100 and 1 000 stations.
#include <benchmark/benchmark.h>
#include <stdlib.h>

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

void BM_RemoteInstall(benchmark::State& state) {
  Fixture f(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    fs::remove_all(f.root / "out");
    CRemoteInstallGenerator g;
    g.SetScanner(&f.scanner);
    g.SetSilent(TRUE);
    g.SetCommandListFile(Win(f.root / "list.xcl"));
    g.SetTargetPath(Win(f.root / "out" / "jtnbcfg.xml"));
    g.SetSectionVersions("V4.10", "");
    g.SetTargetIdentification("Node=3");
    g.Generate();
    if (!g.GetErrorText().IsEmpty()) state.SkipWithError(g.GetErrorText().GetString());
  }
}

void BM_CopyTreeWithCp(benchmark::State& state) {
  Fixture f(static_cast<int>(state.range(0)));
  CRemoteInstallGenerator g;
  g.SetScanner(&f.scanner);
  g.SetSilent(TRUE);
  g.SetCommandListFile(Win(f.root / "list.xcl"));
  g.SetTargetPath(Win(f.root / "out" / "jtnbcfg.xml"));
  g.SetSectionVersions("V4.10", "");
  g.SetTargetIdentification("Node=3");
  g.Generate();
  const std::string command = "cp -r " + (f.root / "out").string() + " " + (f.root / "copy").string();
  for (auto _ : state) {
    fs::remove_all(f.root / "copy");
    if (std::system(command.c_str()) != 0) state.SkipWithError("cp failed");
  }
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

BENCHMARK(BM_RemoteInstall)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyTreeWithCp)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BootSettingsMerge)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
