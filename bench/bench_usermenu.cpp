// bench-libs: engine
// The user-mode window's menu bar built from lists of 1 000 and 10 000 Menu lines (popup names
// nested up to four levels, a tenth of the lines repeating an earlier name in another case)
// against the engine's loader reading the same list file in the same run. Lines per second are
// the "items_per_second" column; keeping the order of first appearance must not make the build
// grow faster than the list (compare the two sizes).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/globals.h"
#include "engine/run/custommenu.h"
#include "engine/run/engineglue.h"
#include "engine/run/ilmanager.h"
#include "platform/win/frame.h"

namespace {

std::vector<std::string> MenuLines(int count) {
  std::vector<std::string> lines;
  lines.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    std::string name;
    if (i % 10 == 9 && i > 0) {
      // A repeat of an earlier entry's popups, in upper case.
      name = "GRUPPE" + std::to_string((i / 7) % 50) + " : Unter" + std::to_string(i % 13) + ":Wieder" + std::to_string(i);
    } else {
      int depth = 1 + i % 4;
      name = "Gruppe" + std::to_string((i / 7) % 50);
      for (int d = 1; d < depth; ++d) name += ":Unter" + std::to_string((i + d) % 13);
      name += ":Eintrag" + std::to_string(i);
    }
    lines.push_back("Menu \"" + name + "\", \"Include \"teil" + std::to_string(i % 20) + ".xcl\"\"" +
                    (i % 3 == 0 ? ", \"CONN_ONLY\"" : ""));
  }
  return lines;
}

struct ListFile {
  std::string host, windows;
  explicit ListFile(const std::vector<std::string>& lines) {
    char pattern[] = "/tmp/bench-usermenu-XXXXXX";
    const char* dir = mkdtemp(pattern);
    host = std::string(dir ? dir : "/tmp") + "/list.xcl";
    FILE* f = fopen(host.c_str(), "wb");
    if (f) {
      for (const auto& l : lines) fprintf(f, "%s\r\n", l.c_str());
      fclose(f);
    }
    windows = "C:" + host;
    for (char& c : windows)
      if (c == '/') c = '\\';
  }
  ~ListFile() {
    unlink(host.c_str());
    rmdir(host.substr(0, host.rfind('/')).c_str());
  }
};

void BM_MenuBarBuild(benchmark::State& state) {
  std::vector<std::string> lines = MenuLines(static_cast<int>(state.range(0)));
  CStringArray in;
  for (const auto& l : lines) in.Add(l.c_str());
  for (auto _ : state) {
    CMenu bar;
    TCustomMenuCommands commands;
    TCustomPopupMenus popups;
    BuildCustomMenuBar(in, bar, commands, popups);
    benchmark::DoNotOptimize(bar.m_Items.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_LoaderSameList(benchmark::State& state) {
  std::vector<std::string> lines = MenuLines(static_cast<int>(state.range(0)));
  // The loader reads the whole list (mode 2): the Menu lines are kept as lines.
  ListFile file(lines);
  g_StartMode = START_SILENT;
  CString folder = file.windows.substr(0, file.windows.rfind('\\')).c_str();
  for (auto _ : state) {
    CILManager manager;
    manager.LoadCommandFile(file.windows.c_str(), folder, XCL_LOAD_RUN);
    benchmark::DoNotOptimize(manager.GetLineCount());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

}  // namespace

BENCHMARK(BM_MenuBarBuild)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoaderSameList)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
