// Runs the built program as a process in a temporary folder of its own (settings, simulator
// state), with no display; gives its exit status, its standard error and the files it wrote.
#pragma once
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/testfolder.h"

extern char** environ;

namespace apptest {

namespace fs = std::filesystem;

inline std::string ReadText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void WriteText(const fs::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary);
  out << text;
}

// A shell command's exit status as std::system gives it.
// The last line of a program's standard error (without its line end).
inline std::string LastLine(const std::string& err) {
  std::string s = err;
  if (!s.empty() && s.back() == '\n') s.pop_back();
  return s.substr(s.rfind('\n') == std::string::npos ? 0 : s.rfind('\n') + 1);
}

inline int Shell(const std::string& command) { return std::system(command.c_str()); }

// The Connection line of the lists run: the controller on the first serial port.
inline const char* const kConnection = "Connection \"/IF=COM1 /BD=57600\", \"/CN=1\", \"WT=10\"\r\n";

// The runtime's system files of the build.
inline const fs::path kSystemFiles = fs::path(PROJECT_BINARY_DIR) / "jt000" / "System";

struct RunResult {
  int status = -1;
  std::string err;
  double seconds = 0;
};

class ProgramFolder {
public:
  ProgramFolder() {
    fs::create_directories(root / "state");
    fs::create_directories(root / "cfg");
    fs::create_directories(root / "work");
  }
  fs::path Work() const { return root / "work"; }
  // Copies the example folder of the project into the work folder.
  void CopyExamples() const {
    for (const auto& e : fs::directory_iterator(fs::path(PROJECT_SOURCE_DIR) / "examples"))
      fs::copy_file(e.path(), Work() / e.path().filename(), fs::copy_options::overwrite_existing);
  }
  // Runs bin/qaptransfer with the arguments; extraEnv holds "NAME=value" items.
  RunResult Run(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv = {}) const {
    auto start = std::chrono::steady_clock::now();
    RunResult r = Finish(Start(args, extraEnv));
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return r;
  }
  // Starts bin/qaptransfer as Run does, without waiting: its pid (0 when it did not start).
  pid_t Start(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv = {}) const {
    std::string program = std::string(PROJECT_BINARY_DIR) + "/bin/qaptransfer";
    std::vector<std::string> env;
    // A variable of extraEnv replaces the inherited one of the same name (the first of two would win).
    auto givenAgain = [&](const std::string& v) {
      for (const auto& e : extraEnv)
        if (v.compare(0, e.find('=') + 1, e, 0, e.find('=') + 1) == 0) return true;
      return false;
    };
    for (char** e = environ; *e; ++e) {
      std::string v = *e;
      if (v.rfind("QAPCOM_", 0) == 0 || v.rfind("XDG_CONFIG_HOME=", 0) == 0 || v.rfind("QT_QPA_PLATFORM=", 0) == 0 ||
          givenAgain(v))
        continue;
      // A variable the caller sets replaces the inherited one (the first of two would win).
      bool replaced = false;
      for (const auto& x : extraEnv)
        if (x.find('=') != std::string::npos && v.rfind(x.substr(0, x.find('=') + 1), 0) == 0) replaced = true;
      if (!replaced) env.push_back(v);
    }
    // No display unless the caller names a platform of its own (a display under Xvfb).
    bool platformGiven = false;
    for (const auto& e : extraEnv) platformGiven = platformGiven || e.rfind("QT_QPA_PLATFORM=", 0) == 0;
    if (!platformGiven) env.push_back("QT_QPA_PLATFORM=offscreen");
    env.push_back("QAPCOM_STATE_DIR=" + (root / "state").string());
    env.push_back("XDG_CONFIG_HOME=" + (root / "cfg").string());
    env.push_back("LSAN_OPTIONS=suppressions=" + std::string(PROJECT_SOURCE_DIR) + "/tests/lsan.supp:print_suppressions=0");
    for (const auto& e : extraEnv) env.push_back(e);
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> av, ev;
    for (auto& a : argv) av.push_back(a.data());
    av.push_back(nullptr);
    for (auto& e : env) ev.push_back(e.data());
    ev.push_back(nullptr);
    fs::path errFile = root / "stderr.txt";
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    // SIGINT and SIGTERM as at a terminal, whatever the test runner ignores.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), &fa, &attr, av.data(), ev.data()) != 0) pid = 0;
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&fa);
    return pid;
  }
  // Waits for a program started by Start for at most limitMs: TRUE when it has ended (it is then
  // still to be reaped by Finish); one that runs on is killed, so that a run that never ends fails
  // its test by the test's own limit.
  bool EndsWithin(pid_t pid, int limitMs) const {
    for (int waited = 0; pid > 0; waited += 50) {
      siginfo_t info{};
      if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid)
        return true;
      if (waited >= limitMs) break;
      usleep(50000);
    }
    if (pid > 0) ::kill(pid, SIGKILL);
    return false;
  }
  // Waits for a program started by Start: its exit status (-1 for a death by a signal) and its
  // standard error.
  RunResult Finish(pid_t pid) const {
    RunResult r;
    if (pid > 0) {
      int ws = 0;
      waitpid(pid, &ws, 0);
      r.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : -1;
    }
    r.err = ReadText(root / "stderr.txt");
    return r;
  }
  // The host folder in the program's own path form ("C:\tmp\...").
  std::string WindowsForm(const fs::path& p) const {
    std::string w = "C:" + p.string();
    for (char& c : w)
      if (c == '/') c = '\\';
    return w;
  }

private:
  testsupport::TestFolder m_folder{"qapt-app-run"};

public:
  fs::path root{m_folder.Host()};
};

// The log with its time stamps and the work folder masked.
inline std::string MaskLog(const std::string& log, const std::string& windowsWork) {
  std::string s = std::regex_replace(log, std::regex(R"(\d{2}-\d{2}-\d{4}, \d{2}:\d{2}:\d{2})"), "<TIME>");
  size_t at;
  while ((at = s.find(windowsWork)) != std::string::npos) s.replace(at, windowsWork.size(), "<DIR>");
  return s;
}

}  // namespace apptest
