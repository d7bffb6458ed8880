// bench-libs: engine
// The cost of a run per line, and the window layer's bare thread hand-off for scale:
//   handoff           a worker hands an empty call to the main thread and waits for it
//   silent/...        a list run in the silent batch mode (run dialog, output list, log file)
//   sink/...          the same list with no output list and no log (the interpreter alone)
//   download_check    Download CHECK of a module already on the simulated station
//   plcstatus/<ms>    PLCStatus against the simulated station with that answer delay
//   goto/<n>          IF and GOTO jumps from label to label
//   download/<n>      Download of a module (sent every line) against the simulated station
// Every case reports lines (or hand-offs) per second, timed from the first counted line (after
// the loader's start marker, and a Connection line and a first Download where the case has
// them) to the end of the last line's step; the line cases also report the ratio of their rate
// to the hand-off rate measured first.
//   BENCH_RUN_MAX_LINES caps the list lengths (quick looks); BENCH_RUN_WHOLE=1 times whole runs,
//   from the window's opening to the run's end (connection set-up and close included);
//   BENCH_RUN_NOLOG=1 runs the silent cases without a log file (the log's share of a line).
#include <benchmark/benchmark.h>
#include <sys/prctl.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include "engine/commands/commands.h"
#include "core/globals.h"
#include "engine/run/engineglue.h"
#include "engine/run/ilmanager.h"
#include "engine/run/rundlg.h"
#include "outside/qapcom/qapsim.h"
#include "platform/win/app.h"
#include "platform/win/window.h"
#include "resources/resources.h"

namespace {

using Clock = std::chrono::steady_clock;
double g_HandOffsPerSecond = 0;
int g_MaxLines = 1 << 30;
bool g_WholeRun = false;  // BENCH_RUN_WHOLE=1: from the window's opening to the run's end

std::string Folder() {
  std::string folder = (std::filesystem::temp_directory_path() / "bench_run").string();
  std::filesystem::create_directories(folder);
  return folder;
}

CString ToWin(const std::string& host) {
  std::string w = "C:" + host;
  for (char& c : w)
    if (c == '/') c = '\\';
  return CString(w);
}

const char* kConnection = "Connection \"/IF=COM1 /BD=57600\", \"/CN=1\", \"WT=10\"\r\n";

// A list of 'count' lines made by 'line'; 'head' comes first (not counted).
template <class F>
std::string WriteList(const std::string& name, const std::string& head, int count, F line) {
  std::string path = Folder() + "/" + name + ".xcl";
  std::ofstream out(path, std::ios::binary);
  out << head;
  for (int i = 0; i < count; ++i) out << line(i) << "\r\n";
  return path;
}

// The run dialog without its output list: the interpreter's rows go nowhere.
class CSinkRunDlg : public CRunDlg {
public:
  BOOL OnInitDialog() override {
    BOOL r = CRunDlg::OnInitDialog();
    if (m_Manager) m_Manager->BindControls(nullptr, 0, nullptr, nullptr, nullptr);
    return r;
  }
};

// Runs the list once; returns the seconds from the start of the list's line 'head' (the lines
// before it set the run up; the loader's marker lines in front of the list's own are skipped as
// well) to the end of the last line's step, and its exit code.
double RunOnce(const std::string& host, bool sink, int head, int* exitCode) {
  CString list = ToWin(host);
  CString folder = list.Left(list.ReverseFind('\\'));
  g_StartMode = START_SILENT;
  g_BaseDirectory = folder;
  g_BaseDirectoryGiven = FALSE;
  g_LogFileName = "bench_run.log";
  EngineSetOptions(sink || std::getenv("BENCH_RUN_NOLOG") ? FALSE : TRUE, TRUE, TRUE);
  CRunDlg plain;
  CSinkRunDlg quiet;
  CRunDlg& dlg = sink ? quiet : plain;
  CILManager manager;
  manager.PrepareLogFile();
  manager.LoadCommandFile(list, folder, XCL_LOAD_RUN);
  dlg.SetManager(&manager);
  int first = 0;
  const CStringArray& lines = manager.GetRunLines();
  while (first < lines.GetSize() && lines[first].Left(1) == "@") ++first;
  first += head;
  // The run is timed to its end line; the window closes by its end timer afterwards.
  std::atomic<bool> closed{false};
  std::atomic<double> seconds{0};
  std::thread watch([&] {
    auto t0 = Clock::now();
    bool started = first == 0 || g_WholeRun;
    // The end: the last line's step has ended (the run's end work, such as closing the
    // connection, is not a line's cost).
    while (!closed.load() && !manager.IsRunFinished() && (g_WholeRun || manager.LineIndex() < manager.GetLineCount())) {
      if (!started && manager.LineIndex() >= first) {
        started = true;
        t0 = Clock::now();
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  });
  dlg.DoModal();
  closed = true;
  watch.join();
  *exitCode = g_ExitCode.load();
  return seconds.load();
}

void Report(benchmark::State& state, int lines, double seconds, int exitCode) {
  const double rate = seconds > 0 ? lines / seconds : 0;
  state.counters["lines_per_second"] = rate;
  if (g_HandOffsPerSecond > 0) state.counters["ratio_to_handoff"] = rate / g_HandOffsPerSecond;
  state.counters["exit_code"] = exitCode;
}

void RunCase(benchmark::State& state, const std::string& path, int lines, bool sink, int head = 0) {
  double total = 0;
  int exitCode = 0, runs = 0;
  for (auto _ : state) {
    const double s = RunOnce(path, sink, head, &exitCode);
    state.SetIterationTime(s);
    total += s;
    ++runs;
  }
  Report(state, lines, total / runs, exitCode);
}

int Lines(benchmark::State& state) { return static_cast<int>(std::min<int64_t>(state.range(0), g_MaxLines)); }

void BM_HandOff(benchmark::State& state) {
  const int count = 200000;
  for (auto _ : state) {
    std::atomic<bool> done{false};
    double seconds = 0;
    std::thread worker([&] {
      const auto t0 = Clock::now();
      for (int i = 0; i < count; ++i) RunOnMainThread([] {});
      seconds = std::chrono::duration<double>(Clock::now() - t0).count();
      done = true;
      RunOnMainThread([] { PostQuitMessage(0); });
    });
    RunMessageLoop();
    worker.join();
    state.SetIterationTime(seconds);
    g_HandOffsPerSecond = count / seconds;
  }
  state.counters["handoffs_per_second"] = g_HandOffsPerSecond;
}
BENCHMARK(BM_HandOff)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

void SetVar(benchmark::State& state, bool sink) {
  const int n = Lines(state);
  std::string path = WriteList("setvar" + std::to_string(n), "", n, [](int i) {
    return "SetVar \"V" + std::to_string(i % 100) + "\", \"Wert " + std::to_string(i) + "\"";
  });
  RunCase(state, path, n, sink);
}
void BM_SilentSetVar(benchmark::State& state) { SetVar(state, false); }
void BM_SinkSetVar(benchmark::State& state) { SetVar(state, true); }
BENCHMARK(BM_SilentSetVar)->Name("silent/setvar")->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(BM_SinkSetVar)->Name("sink/setvar")->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

void Remark(benchmark::State& state, bool sink) {
  const int n = Lines(state);
  std::string path = WriteList("remark" + std::to_string(n), "", n,
                               [](int i) { return "Remark \"Zeile " + std::to_string(i) + "\""; });
  RunCase(state, path, n, sink);
}
void BM_SilentRemark(benchmark::State& state) { Remark(state, false); }
void BM_SinkRemark(benchmark::State& state) { Remark(state, true); }
BENCHMARK(BM_SilentRemark)->Name("silent/remark")->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(BM_SinkRemark)->Name("sink/remark")->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

// The module goes to the station once; every further line finds it there.
void BM_DownloadCheck(benchmark::State& state) {
  const int n = Lines(state);
  const std::string module = Folder() + "/example.qv";
  std::filesystem::copy_file(std::string(QAPT_SOURCE_DIR) + "/examples/example.qv", module,
                             std::filesystem::copy_options::overwrite_existing);
  std::string path = WriteList("download" + std::to_string(n), std::string(kConnection) + "Download \"example.qv\", \"RAM\"\r\n", n,
                               [](int) { return std::string("Download \"example.qv\", \"RAM\", \"CHECK\""); });
  QapSim::SetStateDirectory(Folder() + "/state");
  RunCase(state, path, n, false, 2);
}
BENCHMARK(BM_DownloadCheck)->Name("silent/download_check")->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

// Jumps: groups of four lines, "Label", "IF ... GOTO" to the next label, "Label", "GOTO" to the
// next group, so every line runs once and every other line jumps. A jump costs no more in a long
// list than in a short one: the rate is given against the goal of 10 000 lines per second
// (of_goal) at two sizes, the second ten times the first (a rate that falls with the size is a
// cost per line that grows with it).
void BM_Goto(benchmark::State& state) {
  const int n = Lines(state) / 4 * 4;
  std::string path = WriteList("goto" + std::to_string(n), "", n, [](int i) {
    const std::string k = std::to_string(i / 4), next = std::to_string(i / 4 + 1);
    switch (i % 4) {
      case 0: return "Label: \"L" + k + "\"";
      case 1: return "IF \"@JUMP_ALWAYS@\" GOTO \"M" + k + "\"";
      case 2: return "Label: \"M" + k + "\"";
      default: return "GOTO \"L" + next + "\"";
    }
  });
  // The last jump's label.
  std::ofstream(path, std::ios::binary | std::ios::app) << "Label: \"L" << n / 4 << "\"\r\n";
  RunCase(state, path, n + 1, false);
  state.counters["goal_lines_per_second"] = 10000;
  state.counters["of_goal"] = state.counters["lines_per_second"] / 10000.0;
}
BENCHMARK(BM_Goto)->Name("silent/goto")->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

// Download of the module every line (no check): each line sends it and waits for its answer,
// which the simulated station gives after its answer delay of 5 ms; the delay bound is 200
// lines per second (anchor_lines_per_second), of_delay_bound the rate against it.
void BM_Download(benchmark::State& state) {
  const int n = Lines(state);
  const std::string module = Folder() + "/example.qv";
  std::filesystem::copy_file(std::string(QAPT_SOURCE_DIR) + "/examples/example.qv", module,
                             std::filesystem::copy_options::overwrite_existing);
  std::string path = WriteList("download_real" + std::to_string(n), kConnection, n,
                               [](int) { return std::string("Download \"example.qv\", \"RAM\""); });
  QapSim::SetStateDirectory(Folder() + "/state");
  QapSim::SetAnswerDelay(5);
  RunCase(state, path, n, false, 1);
  state.counters["anchor_lines_per_second"] = 200;
  state.counters["of_delay_bound"] = state.counters["lines_per_second"] / 200.0;
}
BENCHMARK(BM_Download)->Name("silent/download")->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

// How long a timed wait of 'ms' takes on this machine, as the simulator waits for an answer's
// due time (a condition variable's timed wait on a thread with 1 ns timer slack); mean of 100.
double MeasuredWaitMs(int ms) {
  double seconds = 0;
  std::thread t([&] {
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    std::mutex m;
    std::condition_variable cv;
    std::unique_lock<std::mutex> lock(m);
    for (int i = 0; i < 100; ++i) {
      const auto t0 = Clock::now();
      cv.wait_until(lock, t0 + std::chrono::milliseconds(ms), [] { return false; });
      seconds += std::chrono::duration<double>(Clock::now() - t0).count();
    }
  });
  t.join();
  return seconds * 1000.0 / 100;
}

// At 5 ms the best rate is 200 lines per second (the delay-bound rate, of_delay_bound). The
// machine's own timed wait of that length is measured in the same run (wait_ms); of_wait_bound
// is the rate against the bound that wait sets (one answer wait per line, nothing else).
void BM_PlcStatus(benchmark::State& state) {
  const int n = Lines(state);
  QapSim::SetAnswerDelay(static_cast<DWORD>(state.range(1)));
  std::string path = WriteList("plcstatus" + std::to_string(n), kConnection, n, [](int) { return std::string("PLCStatus"); });
  RunCase(state, path, n, false, 1);
  if (state.range(1) > 0) {
    const double waitMs = MeasuredWaitMs(static_cast<int>(state.range(1)));
    state.counters["of_delay_bound"] = state.counters["lines_per_second"] / (1000.0 / static_cast<double>(state.range(1)));
    state.counters["wait_ms"] = waitMs;
    state.counters["of_wait_bound"] = state.counters["lines_per_second"] / (1000.0 / waitMs);
  }
  QapSim::SetAnswerDelay(5);
}
BENCHMARK(BM_PlcStatus)->Name("silent/plcstatus")->Args({2000, 0})->Args({1000, 5})->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

}  // namespace

int main(int argc, char** argv) {
  if (const char* max = std::getenv("BENCH_RUN_MAX_LINES")) g_MaxLines = std::atoi(max);
  g_WholeRun = std::getenv("BENCH_RUN_WHOLE") != nullptr;
  WinLayerInit(argc, argv);
  InstallResources();
  RegisterXclCommands();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
