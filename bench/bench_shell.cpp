// bench-libs: app
// The list editor's file side and its text layout: opening and saving lists of 1 000, 10 000 and
// 100 000 rows through the document (rows into the list view and back to the file), against a
// CopyFile of the same file; tool-tip wrapping of long rows and page breaks of long lists with a
// fixed-width measurer. Report rows/s at 100 000 and the ratio to the copy; wrapping and page
// breaks must grow linearly.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/qaptransfer.h"
#include "platform/files.h"
#include "platform/win/app.h"
#include "resources/resources.h"

namespace fs = std::filesystem;

namespace {

// The static initializer runs on the first call only, so every caller gets the same folder. The
// process id in its name keeps runs at the same time apart, and XDG_CONFIG_HOME is pointed into it
// as a side effect.
fs::path Folder() {
  static fs::path p = [] {
    fs::path d = fs::temp_directory_path() / ("bench_shell_" + std::to_string(getpid()));
    fs::create_directories(d / "cfg");
    setenv("XDG_CONFIG_HOME", (d / "cfg").c_str(), 1);
    return d;
  }();
  return p;
}

// Turns a host path into a drive path: "/tmp/a.xcl" becomes "C:\tmp\a.xcl".
std::string Win(const fs::path& p) {
  std::string w = "C:" + p.string();
  for (char& c : w)
    if (c == '/') c = '\\';
  return w;
}

// The file is written once per size and then shared, so opening and copying at the same row count
// work on identical bytes. The stream closes at the end of the inner block, so the rows are on
// disk before the path is returned.
std::string ListFile(int rows) {
  fs::path p = Folder() / ("list_" + std::to_string(rows) + ".xcl");
  if (!fs::exists(p)) {
    std::ofstream out(p, std::ios::binary);
    for (int i = 0; i < rows; ++i) out << "Download \"C:\\Projekt\\Module\\modul" << i << ".qv\", \"ROM\"\r\n";
  }
  return Win(p);
}

struct Shell {
  // Must stay declared before doc, whose initializer already calls it.
  CSingleDocTemplate t{129, []() -> CDocument* { return new CQAPTransferDoc(); },
                       []() -> CFrameWnd* { return new CMainFrame(); }, []() -> CView* { return new CQAPTransferView(); }};
  // The null path asks for a new, untitled document. The cast relies on the first factory above
  // creating a CQAPTransferDoc.
  CQAPTransferDoc* doc = static_cast<CQAPTransferDoc*>(t.OpenDocumentFile(nullptr));
};

void BM_OpenSave(benchmark::State& state) {
  int rows = static_cast<int>(state.range(0));
  std::string list = ListFile(rows);
  // Saving goes to a second file, so each iteration opens the same unchanged list.
  std::string copy = Win(Folder() / "saved.xcl");
  Shell shell;
  for (auto _ : state) {
    if (!shell.doc->OnOpenDocument(list.c_str())) state.SkipWithError("open failed");
    if (!shell.doc->OnSaveDocument(copy.c_str())) state.SkipWithError("save failed");
  }
  // A row that is opened and saved counts once, so the rate covers both ways together.
  state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(BM_OpenSave)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_CopyFile(benchmark::State& state) {
  int rows = static_cast<int>(state.range(0));
  std::string list = ListFile(rows);
  std::string copy = Win(Folder() / "copied.xcl");
  for (auto _ : state)
    if (!::CopyFile(list.c_str(), copy.c_str(), FALSE)) state.SkipWithError("copy failed");
  state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(BM_CopyFile)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// With the 1680 limit used below, 240 characters fit on a line.
int SevenPerChar(const CString& text, void*) { return text.GetLength() * 7; }

void BM_TooltipWrap(benchmark::State& state) {
  std::string row;
  while (static_cast<int>(row.size()) < state.range(0)) row += "Download \"C:\\Projekt\\modul.qv\", \"ROM\", ";
  // The loop overshoots by whole 39-character pieces: for 1000 it stops at 1014, and this cuts the
  // row to the exact size.
  row.resize(static_cast<size_t>(state.range(0)));
  CString text(row.c_str());
  for (auto _ : state) benchmark::DoNotOptimize(WrapTooltipText(text, 1680, &SevenPerChar, nullptr).GetLength());
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_TooltipWrap)->Arg(1000)->Arg(8000)->Complexity(benchmark::oN);

// Integer division adds 14 for each full 120 characters: the 44-character rows below give 14, a
// row of 120 gives 28.
int RowHeight(const CString& text, void*) { return 14 * (1 + text.GetLength() / 120); }

void BM_Paginate(benchmark::State& state) {
  CStringArray rows;
  for (int i = 0; i < state.range(0); ++i) rows.Add("Download \"C:\\Projekt\\Module\\modul.qv\", \"ROM\"");
  for (auto _ : state) {
    int pages = 0;
    // Each call returns the row where the next page starts, so the loop ends only if that index
    // keeps advancing. At 14 a row, 71 rows fill 994 of the 1000.
    for (int at = 0; at < rows.GetSize(); ++pages) at = PaginateRows(rows, at, 1000, &RowHeight, nullptr);
    benchmark::DoNotOptimize(pages);
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_Paginate)->Arg(1000)->Arg(10000)->Complexity(benchmark::oN);

}  // namespace

int main(int argc, char** argv) {
  // Set before WinLayerInit so that Qt finds it at start; a platform chosen by the caller is kept.
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  WinLayerInit(argc, argv);
  InstallResources();
  g_StartMode = START_INTERACTIVE;
  // Called for its side effect: the private settings folder is in place before a benchmark creates
  // a document.
  Folder();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  // With the error code, a failed removal neither throws nor changes the exit code.
  fs::remove_all(Folder(), ec);
  return 0;
}
