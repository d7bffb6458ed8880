// bench-libs:
// What a user pays on every batch run: the program's start and end with a one-line list in the
// silent mode, as a whole process, against a bare Qt application that starts and quits
// (bench_bare_qt beside this program, tests/support/bare_qt_start.cpp), run in turn; then lists
// of 10 000 and 100 000 SetVar lines as whole processes against 10 000 lines/s.
//   bench_start <build folder> [scratch folder] [runs]   (default $TMPDIR, 11 runs)
// Prints the load, the median seconds and peak memory of both, the ratio bare / program (above 1:
// the program is faster), and the SetVar lines per second with their ratio to 10 000 lines/s.
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

struct TRun {
  double seconds = -1;
  long maxRssKiB = 0;
  int status = -1;
};

// Runs argv with the private environment; its wall time and peak memory.
TRun Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env) {
  std::vector<char*> argv, envp;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  TRun r;
  pid_t pid = 0;
  const auto t0 = std::chrono::steady_clock::now();
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return r;
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return r;
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  r.maxRssKiB = usage.ru_maxrss;
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return r;
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void Put(const fs::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary);
  out << text;
}

// "C:" and the host path with backslashes: the program's own spelling of a host path.
std::string ToWin(const fs::path& host) {
  std::string w = "C:" + host.string();
  std::replace(w.begin(), w.end(), '/', '\\');
  return w;
}

double Load() {
  double l[1] = {0};
  return getloadavg(l, 1) == 1 ? l[0] : -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_start <build folder> [scratch folder] [runs]\n");
    return 2;
  }
  const fs::path build = fs::absolute(argv[1]);
  const char* tmp = std::getenv("TMPDIR");
  const fs::path scratch = argc >= 3 ? fs::path(argv[2]) : fs::path(tmp && *tmp ? tmp : "/tmp");
  const int runs = argc >= 4 ? std::max(1, std::atoi(argv[3])) : 11;
  char pattern[] = "bench_start.XXXXXX";
  const fs::path root = scratch / pattern;
  std::string rootText = root.string();
  if (!mkdtemp(rootText.data())) {
    std::perror("mkdtemp");
    return 1;
  }
  const fs::path dir = rootText;
  for (const char* d : {"tmp", "reg", "glob", "rt", "cfg"}) fs::create_directories(dir / d);
  fs::permissions(dir / "rt", fs::perms::owner_all, fs::perm_options::replace);
  const std::vector<std::string> env = {
      "QT_QPA_PLATFORM=offscreen",
      "PATH=/usr/bin:/bin",
      "HOME=" + (dir / "cfg").string(),
      "TMPDIR=" + (dir / "tmp").string(),
      "XDG_RUNTIME_DIR=" + (dir / "rt").string(),
      "XDG_CONFIG_HOME=" + (dir / "cfg").string(),
      "QAPT_GLOBAL_DIR=" + (dir / "glob").string(),
      "QAPT_REGISTRY_DIR=" + (dir / "reg").string(),
  };
  const std::string program = (build / "bin" / "qaptransfer").string();
  const std::string bareProgram = (fs::canonical("/proc/self/exe").parent_path() / "bench_bare_qt").string();

  // 1. The one-line list against the bare start, in turn.
  Put(dir / "one.xcl", "SetVar \"A\", \"1\"\r\n");
  std::vector<double> programTimes, bareTimes;
  long programRss = 0, bareRss = 0;
  const double loadBefore = Load();
  for (int i = 0; i < runs; ++i) {
    const TRun p = Spawn({program, "-silent", ToWin(dir / "one.xcl"), ToWin(dir / "one.log")}, env);
    const TRun b = Spawn({bareProgram}, env);
    if (p.status != 0 || b.status != 0) {
      std::fprintf(stderr, "a run failed: program %d, bare %d\n", p.status, b.status);
      return 1;
    }
    programTimes.push_back(p.seconds);
    bareTimes.push_back(b.seconds);
    programRss = std::max(programRss, p.maxRssKiB);
    bareRss = std::max(bareRss, b.maxRssKiB);
  }
  const double program1 = Median(programTimes), bare = Median(bareTimes);
  std::printf("load %.1f (1 min average before the runs), %d runs each\n", loadBefore, runs);
  std::printf("one-line list, -silent:   %.3f s (min %.3f), %ld MiB\n", program1,
              *std::min_element(programTimes.begin(), programTimes.end()), programRss / 1024);
  std::printf("bare Qt start and quit:   %.3f s (min %.3f), %ld MiB\n", bare,
              *std::min_element(bareTimes.begin(), bareTimes.end()), bareRss / 1024);
  std::printf("ratio bare / program:     %.2f\n", program1 > 0 ? bare / program1 : 0.0);

  // 2. SetVar lines as whole processes.
  for (int lines : {10000, 100000}) {
    std::string list;
    list.reserve(static_cast<size_t>(lines) * 32);
    for (int i = 0; i < lines; ++i)
      list += "SetVar \"V" + std::to_string(i % 100) + "\", \"Wert " + std::to_string(i) + "\"\r\n";
    const std::string name = "setvar" + std::to_string(lines);
    Put(dir / (name + ".xcl"), list);
    std::vector<double> rates;
    const int times = lines > 10000 ? 3 : 5;
    for (int i = 0; i < times; ++i) {
      const TRun p = Spawn({program, "-silent", ToWin(dir / (name + ".xcl")), ToWin(dir / (name + ".log"))}, env);
      if (p.status != 0) {
        std::fprintf(stderr, "the SetVar run failed: %d\n", p.status);
        return 1;
      }
      rates.push_back(lines / p.seconds);
    }
    const double rate = Median(rates);
    std::printf("SetVar %6d lines, whole process: %.0f lines/s (best %.0f), ratio to 10 000 lines/s %.2f\n", lines, rate,
                *std::max_element(rates.begin(), rates.end()), rate / 10000.0);
  }
  std::printf("load %.1f after the runs\n", Load());
  std::error_code ec;
  fs::remove_all(dir, ec);
  return 0;
}
