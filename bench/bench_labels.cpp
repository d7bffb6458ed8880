// bench-libs: editors
// Collecting the jump labels and the menu path prefixes of a list, as the IF, GOTO and menu
// editors do when they open, over an owner-data list control of 10 000 and 100 000 rows (a tenth of
// them Label and Menu lines), against loading the same list file with the engine's list loader in
// the same run. Each case reports its time per pass in ms; the collections also report their ratio
// to the load of the same size ("vs_load").
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/commands/commands.h"
#include "core/globals.h"
#include "editors/flowdlgs.h"
#include "editors/menudlg.h"
#include "engine/run/engineglue.h"
#include "engine/run/ilmanager.h"
#include "platform/win/app.h"
#include "platform/win/dialog.h"
#include "resources/resources.h"
#include "../tests/support/ownerdatalist.h"

namespace {

std::map<int, double> g_LoadMs;  // rows -> ms per load

std::vector<std::string> MakeRows(int count) {
  std::vector<std::string> rows;
  rows.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    if (i % 20 == 0)
      rows.push_back("Label: \"L" + std::to_string(i) + "\"");
    else if (i % 20 == 10)
      rows.push_back("Menu \"M" + std::to_string(i % 7) + ":Sub" + std::to_string(i % 5) + ":Item" + std::to_string(i) +
                     "\", \"Download \"C:\\m\\a.qv\", \"ROM\"\", \"CONN_ONLY\"");
    else if (i % 2)
      rows.push_back("Wait \"1\"");
    else
      rows.push_back("Remark \"row " + std::to_string(i) + "\"");
  }
  return rows;
}

CString ToWin(const std::string& host) {
  std::string w = "C:" + host;
  for (char& c : w)
    if (c == '/') c = '\\';
  return CString(w);
}

void BM_LoadList(benchmark::State& state) {
  int rows = static_cast<int>(state.range(0));
  std::string folder = (std::filesystem::temp_directory_path() / "bench_labels").string();
  std::filesystem::create_directories(folder);
  std::string path = folder + "/list.xcl";
  {
    FILE* f = std::fopen(path.c_str(), "wb");
    for (const std::string& r : MakeRows(rows)) std::fprintf(f, "%s\r\n", r.c_str());
    std::fclose(f);
  }
  EngineSetOptions(FALSE, FALSE, TRUE);
  g_BaseDirectory = ToWin(folder);
  double total = 0;
  for (auto _ : state) {
    CILManager m;
    auto start = std::chrono::steady_clock::now();
    m.LoadCommandFile(ToWin(path), ToWin(folder), XCL_LOAD_RUN);
    total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    benchmark::DoNotOptimize(m.GetRunLines().GetSize());
  }
  g_LoadMs[rows] = total / static_cast<double>(state.iterations());
  state.counters["ms"] = g_LoadMs[rows];
  std::filesystem::remove_all(folder);
}

template <class Collect>
void Collection(benchmark::State& state, Collect collect) {
  int rows = static_cast<int>(state.range(0));
  testsupport::COwnerDataList list(MakeRows(rows));
  double total = 0;
  for (auto _ : state) {
    CStringArray out;
    auto start = std::chrono::steady_clock::now();
    collect(&list.m_List, out);
    total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    benchmark::DoNotOptimize(out.GetSize());
  }
  double ms = total / static_cast<double>(state.iterations());
  state.counters["ms"] = ms;
  if (g_LoadMs.count(rows)) state.counters["vs_load"] = ms / g_LoadMs[rows];
}

void BM_CollectLabels(benchmark::State& state) {
  Collection(state, [](const CListCtrl* l, CStringArray& out) { CLabelCollector(l).CollectLabels(out); });
}

void BM_CollectMenuPrefixes(benchmark::State& state) {
  Collection(state, [](const CListCtrl* l, CStringArray& out) { CMenuDefinitionDlg::CollectMenuPrefixes(l, out); });
}

BENCHMARK(BM_LoadList)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CollectLabels)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CollectMenuPrefixes)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  WinLayerInit(argc, argv);
  InstallResources();
  RegisterXclCommands();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
