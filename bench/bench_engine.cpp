// bench-libs: engine
// A run of 10 000 SetVar lines in the silent batch mode: the worker sets each variable itself and
// hands only the output rows to the main thread, so this measures the step loop and its output.
#include <benchmark/benchmark.h>

#include <cstdio>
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

int kLines = 10000;  // BENCH_ENGINE_LINES overrides (quick looks)

std::string WriteList() {
  std::string folder = (std::filesystem::temp_directory_path() / "bench_engine").string();
  std::filesystem::create_directories(folder);
  std::string path = folder + "/setvar.xcl";
  std::ofstream out(path, std::ios::binary);
  for (int i = 0; i < kLines; ++i) out << "SetVar \"V" << (i % 100) << "\", \"Wert " << i << "\"\r\n";
  return path;
}

CString ToWin(const std::string& host) {
  std::string w = "C:" + host;
  for (char& c : w)
    if (c == '/') c = '\\';
  return CString(w);
}

void BM_SetVarList(benchmark::State& state) {
  CString list = ToWin(WriteList());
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
  state.counters["lines_per_second"] =
      benchmark::Counter(static_cast<double>(kLines) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["exit_code"] = exitCode;
}
BENCHMARK(BM_SetVarList)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (const char* lines = std::getenv("BENCH_ENGINE_LINES")) kLines = std::atoi(lines);
  WinLayerInit(argc, argv);
  InstallResources();
  RegisterXclCommands();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
