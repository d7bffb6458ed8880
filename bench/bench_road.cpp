// bench-libs: app
// The main road against the simulated controller: one Connection and one Download, then 1 000
// Download CHECK lines of the module already on the station (each reads the module file and
// compares it with the stored module list) and 1 000 PLCStatus lines (each one controller round
// trip), in the silent batch mode. Prints the controller lines per second of each list.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/commands/commands.h"
#include "core/globals.h"
#include "engine/run/engineglue.h"
#include "engine/run/ilmanager.h"
#include "engine/run/rundlg.h"
#include "platform/win/app.h"
#include "resources/resources.h"

namespace {

const int kLines = 1000;
namespace fs = std::filesystem;

fs::path Folder() {
  fs::path folder = fs::temp_directory_path() / "bench_road";
  fs::create_directories(folder / "state");
  return folder;
}

CString ToWin(const std::string& host) {
  std::string w = "C:" + host;
  for (char& c : w)
    if (c == '/') c = '\\';
  return CString(w);
}

std::string WriteList(const char* name, const std::string& line) {
  fs::path folder = Folder();
  fs::copy_file(fs::path(__FILE__).parent_path().parent_path() / "examples" / "example.qv", folder / "example.qv",
                fs::copy_options::overwrite_existing);
  std::ofstream out(folder / name, std::ios::binary);
  out << "Connection \"/IF=COM1 /BD=57600\", \"/CN=1\", \"WT=10\"\r\n";
  out << "Download \"example.qv\", \"RAM\"\r\n";
  for (int i = 0; i < kLines; ++i) out << line << "\r\n";
  return (folder / name).string();
}

void RunList(benchmark::State& state, const std::string& hostList) {
  CString list = ToWin(hostList);
  CString folder = list.Left(list.ReverseFind('\\'));
  g_StartMode = START_SILENT;
  g_BaseDirectory = folder;
  g_BaseDirectoryGiven = FALSE;
  EngineSetOptions(FALSE, FALSE, TRUE);
  int exitCode = 0;
  for (auto _ : state) {
    CRunDlg dlg;
    CILManager manager;
    manager.PrepareLogFile();
    manager.LoadCommandFile(list, folder, XCL_LOAD_RUN);
    dlg.SetManager(&manager);
    dlg.DoModal();
    exitCode = g_ExitCode.load();
  }
  state.counters["lines_per_second"] = benchmark::Counter(
      static_cast<double>(kLines) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["exit_code"] = exitCode;
}

void BM_DownloadCheck(benchmark::State& state) {
  RunList(state, WriteList("check.xcl", "Download \"example.qv\", \"RAM\", \"CHECK\""));
}
void BM_PlcStatus(benchmark::State& state) { RunList(state, WriteList("status.xcl", "PLCStatus")); }

BENCHMARK(BM_DownloadCheck)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_PlcStatus)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  setenv("QAPCOM_STATE_DIR", (Folder() / "state").c_str(), 1);
  WinLayerInit(argc, argv);
  InstallResources();
  RegisterXclCommands();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
