// The PC runtime's programs, built once per role (JT000_ROLE): the loader, the runtime, its
// debug variant, the stop program and the guard of the restarting-loader fault. Each writes
// what it was called with and what it did to the log file named by QAPT_JT000_LOG.
#include <dirent.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

#define ROLE_LOADER 1
#define ROLE_RUNTIME 2
#define ROLE_DEBUG 3
#define ROLE_STOP 4
#define ROLE_GUARD 5

namespace {

const char* const kProgramNames[] = {"jt000loader.exe", "JT000.exe", "JT000Debug.exe"};

// QAPT_JT000_FAULT holds fault names separated by commas.
bool HasFault(const char* name) {
  const char* f = std::getenv("QAPT_JT000_FAULT");
  const std::string list = std::string(",") + (f ? f : "") + ",";
  return list.find(std::string(",") + name + ",") != std::string::npos;
}

std::string ExePath(pid_t pid) {
  char link[64], buf[4096];
  std::snprintf(link, sizeof link, "/proc/%d/exe", static_cast<int>(pid));
  ssize_t n = readlink(link, buf, sizeof buf - 1);
  if (n <= 0) return "";
  buf[n] = 0;
  return buf;
}

std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

void Log(const std::string& text) {
  const char* name = std::getenv("QAPT_JT000_LOG");
  if (!name || !*name) return;
  FILE* f = std::fopen(name, "a");
  if (!f) return;
  std::fprintf(f, "%s\n", text.c_str());
  std::fclose(f);
}

void LogStart(int argc, char** argv) {
  char cwd[4096] = "";
  if (!getcwd(cwd, sizeof cwd)) cwd[0] = 0;
  std::string line = "start";
  for (int i = 0; i < argc; ++i) line += std::string(" [") + argv[i] + "]";
  line += std::string(" in ") + cwd;
  Log(line);
}

pid_t Spawn(const std::string& program, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return 0;
  return pid;
}

void StayRunning() {
  signal(SIGCHLD, SIG_IGN);  // children are reaped by the system
  for (;;) pause();
}

int Loader(int argc, char** argv) {
  if (HasFault("loader-exit")) return 0;
  bool start = false;
  for (int i = 1; i < argc; ++i) start = start || std::strcmp(argv[i], "-s") == 0;
  const std::string self = ExePath(getpid());
  signal(SIGCHLD, SIG_IGN);
  if (start) Spawn(FolderOf(self) + "/JT000.exe", {});
  if (HasFault("loader-restart")) {
    const char* guard = std::getenv("QAPT_JT000_GUARD");
    if (guard && *guard) Spawn(guard, {self, std::to_string(getpid())});
  }
  StayRunning();
  return 0;
}

// Waits for the loader to end, then starts it again (the restarting-loader fault).
int Guard(int argc, char** argv) {
  if (argc < 3) return 2;
  const pid_t pid = static_cast<pid_t>(std::atoi(argv[2]));
  while (kill(pid, 0) == 0 && !ExePath(pid).empty()) usleep(20000);
  const std::string loader = argv[1];
  if (chdir(FolderOf(loader).c_str()) != 0) return 1;
  Spawn(loader, {"-s"});
  return 0;
}

// Ends the runtime's programs that run from the stop program's own folder, loader first.
int Stop() {
  if (HasFault("stop-nothing")) {
    Log("did nothing");
    return 0;
  }
  if (HasFault("stop-hang")) {
    sleep(20);
    Log("did nothing");
    return 0;
  }
  const std::string folder = FolderOf(ExePath(getpid()));
  for (const char* name : kProgramNames) {
    const std::string path = folder + "/" + name;
    DIR* proc = opendir("/proc");
    if (!proc) return 1;
    while (dirent* e = readdir(proc)) {
      const pid_t pid = static_cast<pid_t>(std::atoi(e->d_name));
      if (pid <= 0 || pid == getpid() || ExePath(pid) != path) continue;
      if (kill(pid, SIGKILL) == 0) Log(std::string("ended ") + name);
    }
    closedir(proc);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  LogStart(argc, argv);
  switch (JT000_ROLE) {
    case ROLE_LOADER: return Loader(argc, argv);
    case ROLE_STOP: return Stop();
    case ROLE_GUARD: return Guard(argc, argv);
    default: StayRunning();
  }
  return 0;
}
