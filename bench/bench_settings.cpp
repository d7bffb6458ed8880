// bench-libs: platform
// A two-line silent run of the built program with a large settings file: the program reads its
// settings many times in a run (options, recent files, connection texts), and each read of an
// unchanged file costs nothing after the first. Reports the run's wall time per settings size
// (arguments in MB; 0 is a run without a settings file), for three kinds of run:
// - SameList: the list is already the first of the recent files, the file is only read;
// - NewList: a list new to the recent files, the file is rewritten once with the four names;
// - FirstRun: a settings file the program has not taken up yet (no conversion mark), which the
//   run fills with every setting it lacks.
// Before each run the settings file has settled, as a file does that was written before the run.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A settings file of about 'mb' megabytes: the program's sections and a large section of keys
// that nobody asks for.
void WriteSettings(const fs::path& ini, int mb) {
  fs::create_directories(ini.parent_path());
  std::ofstream out(ini, std::ios::binary);
  out << "[OptionsGeneral]\r\nCreateLogFile=1\r\nTimeOut=5\r\n[RecentFiles]\r\nFileName1=C:\\l.xcl\r\n[Padding]\r\n";
  const std::string value(48, 'x');
  const size_t bytes = static_cast<size_t>(mb) * 1024 * 1024;
  for (size_t written = 0, i = 0; written < bytes; ++i) {
    const std::string line = "Key" + std::to_string(i) + "=" + value + "\r\n";
    out << line;
    written += line.size();
  }
}

// A folder of its own with a settings file of 'mb' megabytes (none for 0).
class RunFolder {
public:
  explicit RunFolder(int mb) {
    char pattern[] = "/tmp/qapt-bench-settings-XXXXXX";
    if (const char* made = mkdtemp(pattern)) m_root = made;
    m_mb = mb;
    if (Made()) WriteFreshSettings();
  }
  ~RunFolder() {
    std::error_code ec;
    if (Made()) fs::remove_all(m_root, ec);
  }
  bool Made() const { return !m_root.empty(); }
  void WriteFreshSettings() const {
    if (m_mb > 0) WriteSettings(m_root / "cfg" / "QV" / "QAPTransfer" / "QAPTransfer.ini", m_mb);
  }
  // A two-line list of that name.
  fs::path List(const std::string& name) const {
    const fs::path list = m_root / name;
    std::ofstream(list, std::ios::binary) << "Remark \"a\"\r\nRemark \"b\"\r\n";
    return list;
  }
  // Runs the list silently; false when the run failed.
  bool Run(const fs::path& list) const {
    static const std::string program = std::string(QAPT_BINARY_DIR) + "/bin/qaptransfer";
    const pid_t pid = fork();
    if (pid == 0) {
      setenv("XDG_CONFIG_HOME", (m_root / "cfg").c_str(), 1);
      setenv("QT_QPA_PLATFORM", "offscreen", 1);
      execl(program.c_str(), program.c_str(), "-silent", list.c_str(), (m_root / "two.log").c_str(),
            static_cast<char*>(nullptr));
      _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

private:
  fs::path m_root;
  int m_mb = 0;
};

void Settle() { std::this_thread::sleep_for(std::chrono::milliseconds(300)); }

enum RunKind { kSameList, kNewList, kFirstRun };

void TwoLineRun(benchmark::State& state, RunKind kind) {
  const RunFolder folder(static_cast<int>(state.range(0)));
  if (!folder.Made()) {
    state.SkipWithError("no folder");
    return;
  }
  const fs::path same = folder.List("two.xcl");
  // The program has taken the file up once, and the list is the first of its recent files.
  if (kind != kFirstRun && !folder.Run(same)) {
    state.SkipWithError("the run failed");
    return;
  }
  int n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    fs::path list = same;
    if (kind == kNewList) list = folder.List("new" + std::to_string(++n) + ".xcl");
    if (kind == kFirstRun) folder.WriteFreshSettings();
    Settle();
    state.ResumeTiming();
    if (!folder.Run(list)) state.SkipWithError("the run failed");
  }
}

void BM_SameList(benchmark::State& state) { TwoLineRun(state, kSameList); }
void BM_NewList(benchmark::State& state) { TwoLineRun(state, kNewList); }
void BM_FirstRun(benchmark::State& state) { TwoLineRun(state, kFirstRun); }

}  // namespace

BENCHMARK(BM_SameList)->Arg(0)->Arg(50)->Iterations(3)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_NewList)->Arg(0)->Arg(50)->Iterations(3)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_FirstRun)->Arg(0)->Arg(50)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK_MAIN();
