// bench-libs: editors
// The editors as the list editor uses them: opening an editor on a line and confirming it at once
// with a scripted OK, for 1 000 and 10 000 lines (the canonical lines repeated), against parsing
// the same lines alone; and composing the Download lines of 10 000 chosen files (sort, relative
// folder, join, split, compose) against sorting alone. Reported as lines (or files) per second.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/textutil.h"
#include "editors/editorentries.h"
#include "editors/editorregistry.h"
#include "editors/linetext.h"
#include "editors/moduledlgs.h"
#include "engine/parse/keywords.h"
#include "platform/win/app.h"
#include "platform/win/seams.h"
#include "resources/dlg_editors.h"
#include "resources/resources.h"

namespace {

// The benchmarks walk these lines in order and start over after the last: 1000 lines are 71 full
// rounds of 14 plus the first 6 lines again.
const char* const kLines[] = {
    "Connection \"/IF=COM1 /BD=57600\", \"/CN=1\", \"WT=30\"",
    "Connection \"/IF=tcpip\", \"/DA=1\", \"WT=10\", \"C\", \"IP=10.0.0.2 PN=11159\"",
    "ConnectionChange \"NOCHANGE\", \"/CN=1\", \"WT=5\", \"\"",
    "Download \"C:\\m\\a.qv\", \"MEMCARD\", \"MT=x\", \"CHECK\", \"ModuleName=abc\", \"DLMode=COPY_MODE\"",
    "Upload \"mod\", \"C:\\x.qv\", \"MT=QVT\", \"ModuleName=new\"",
    "Delete \"mod\"",
    "CheckModule \"C:\\a.qv\", \"QCT\", \"E\"",
    "ModuleList \"C:\\ModuleList1.txt\"",
    "GetModuleVersion \"mod\"",
    "DeleteMemory FIXRAM",
    "TransferOSBTL \"C:\\os.s3\", \"COM2\", \"57600\", \"500000\", \"1598\", \"0\", \"NC\"",
    "JTUpdateFileGenerate \"base.s3\", \"upd.qv\", \"\", \"CANBaud=UPLOAD CANID=1598 CANNode=0\"",
    "JT000 \"Update\", \"SourcePath='C:\\rt src' DestinationPath='D:\\rt' Start=1\"",
    "BackupModules \"C:\\bk\", \"Upload=1 BackupFile='C:\\bk\\up.xcl' RestoreFile='C:\\bk\\down.xcl'\"",
};
constexpr int kLineCount = static_cast<int>(sizeof kLines / sizeof kLines[0]);
// Each dialog that a line above can open needs its template here, because only these get a
// scripted OK.
const UINT kTemplates[] = {IDD_CONNECTION,   IDD_ADD_MODULE,      IDD_UPLOAD_MODULE,  IDD_DELETE_MODULE,
                           IDD_CHECK_MODULE, IDD_MODULE_LIST,     IDD_GET_MODULE_VERSION, IDD_DELETE_MEMORY,
                           IDD_TRANSFER_OS_BTL, IDD_JT_UPDATE_FILE, IDD_JT000_XCL,    IDD_BACKUP_MODULES};

// Both the editor and the parse benchmark take their settings from here, so their figures differ
// only by the work done. Module files are not read, so the paths in the lines need not exist.
TXclParseEnv Env() {
  TXclParseEnv env;
  env.readModuleFiles = FALSE;
  env.quickFormatDefault = 1;
  return env;
}

void BM_OpenOnLineWithOK(benchmark::State& state) {
  // One responder per template presses OK as the dialog opens, so no run waits for a user.
  for (UINT t : kTemplates) wintest::RespondToDialog(t, [](HWND h) { wintest::PressButton(h, IDOK); });
  CEditorRegistry registry;
  // Registration stays outside the timed loop; only opening and confirming are measured.
  RegisterAllEditors(registry);
  const int n = static_cast<int>(state.range(0));
  TXclParseEnv env = Env();
  for (auto _ : state) {
    for (int i = 0; i < n; ++i) {
      CStringArray result;
      registry.OpenOnLine(kLines[i % kLineCount], env, TEditorContext(), result);
      benchmark::DoNotOptimize(result.GetSize());
    }
  }
  // Removes the scripted answers so that they do not carry over into later benchmarks.
  wintest::ClearResponders();
  // The counter holds the total of lines over all iterations, and kIsRate divides it by the
  // measured time, which is processor time unless UseRealTime is set.
  state.counters["lines/s"] = benchmark::Counter(static_cast<double>(n) * state.iterations(), benchmark::Counter::kIsRate);
}
// A single iteration is forced, so the larger case opens 10000 lines once instead of as often as
// the library would choose.
BENCHMARK(BM_OpenOnLineWithOK)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ParseAlone(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  TXclParseEnv env = Env();
  for (auto _ : state) {
    for (int i = 0; i < n; ++i) {
      // A new record for each line keeps fields of the previous line out of the result; building
      // it is part of the measured time.
      TXclRecord rec;
      benchmark::DoNotOptimize(ParseXclLine(kLines[i % kLineCount], env, rec));
    }
  }
  state.counters["lines/s"] = benchmark::Counter(static_cast<double>(n) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ParseAlone)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// Builds distinct paths in scrambled order, so that sorting has real work to do. For n = 10000, i
// = 1 gives folder line2 and module_04729. As 104729 shares no factor with 10000, each module
// number occurs once. The product fits an int only up to i = 20505, which limits n.
CStringArray ChosenFiles(int n) {
  CStringArray paths;
  for (int i = 0; i < n; ++i) {
    CString p;
    p.Format("C:\\projects\\line%d\\modules\\module_%05d.qv", (i * 7919) % 13, (i * 104729) % n);
    paths.Add(p);
  }
  return paths;
}

void BM_ComposeDownloadOfChosenFiles(benchmark::State& state) {
  const CStringArray chosen = ChosenFiles(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    CStringArray paths;
    // The sort works in place, so each pass starts from a fresh copy; otherwise later passes would
    // sort a list already in order.
    paths.Copy(chosen);
    SortStringArray(paths);
    CAddModuleDlg dlg;
    // The sorted paths go into the dialog as one joined string, and Compose turns that into lines.
    // The dialog is never shown, so no responder is needed here.
    dlg.m_FileNames = JoinChosenPaths(paths, true, "Mods", " | ");
    dlg.ApplyOpeningRules();
    CStringArray lines;
    dlg.Compose(lines);
    benchmark::DoNotOptimize(lines.GetSize());
  }
  state.counters["files/s"] = benchmark::Counter(static_cast<double>(state.range(0)) * state.iterations(),
                                                 benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ComposeDownloadOfChosenFiles)->Arg(10000)->Unit(benchmark::kMillisecond);

// Repeats the copy and sort of the benchmark above on the same paths, so the difference between
// the two is the cost of composing.
void BM_SortAlone(benchmark::State& state) {
  const CStringArray chosen = ChosenFiles(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    CStringArray paths;
    paths.Copy(chosen);
    SortStringArray(paths);
    benchmark::DoNotOptimize(paths.GetSize());
  }
  state.counters["files/s"] = benchmark::Counter(static_cast<double>(state.range(0)) * state.iterations(),
                                                 benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SortAlone)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

// The window layer and the resources are set up before any benchmark runs, because the editor
// benchmark opens dialogs from those templates.
int main(int argc, char** argv) {
  WinLayerInit(argc, argv);
  InstallResources();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
