// bench-libs: platform
// A two-line silent run of the built program with a large settings file: the program reads its
// settings many times in a run (options, recent files, connection texts), and each read of an
// unchanged file costs nothing after the first. Reports the run's wall time per settings size
// (arguments in MB; 0 is a run without a settings file).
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

void BM_TwoLineRun(benchmark::State& state) {
  char pattern[] = "/tmp/qapt-bench-settings-XXXXXX";
  const char* made = mkdtemp(pattern);
  if (!made) {
    state.SkipWithError("no folder");
    return;
  }
  const fs::path root = made;
  if (state.range(0) > 0) WriteSettings(root / "cfg" / "QV" / "QAPTransfer" / "QAPTransfer.ini", static_cast<int>(state.range(0)));
  std::ofstream(root / "two.xcl", std::ios::binary) << "Remark \"a\"\r\nRemark \"b\"\r\n";
  // Settled, as a settings file is that was written before the run.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const std::string program = std::string(QAPT_BINARY_DIR) + "/bin/qaptransfer";
  for (auto _ : state) {
    const pid_t pid = fork();
    if (pid == 0) {
      setenv("XDG_CONFIG_HOME", (root / "cfg").c_str(), 1);
      setenv("QT_QPA_PLATFORM", "offscreen", 1);
      execl(program.c_str(), program.c_str(), "-silent", (root / "two.xcl").c_str(), (root / "two.log").c_str(),
            static_cast<char*>(nullptr));
      _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("the run failed");
  }
  std::error_code ec;
  fs::remove_all(root, ec);
}

}  // namespace

BENCHMARK(BM_TwoLineRun)->Arg(0)->Arg(50)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK_MAIN();
