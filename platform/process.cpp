// Processes: start from a command line, wait, exit codes, termination and the process list.
#include "platform/process.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <algorithm>
#include <string>
#include <vector>
#include <map>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/hostutil.h"
#include "platform/kernelobj.h"
#include "platform/paths.h"

// Presents host processes through Windows-style handles, built on posix_spawn, waitpid, pidfds,
// signals and /proc. A start splits the command line, resolves the program to a host file, spawns
// it and puts a ProcState behind the returned handles. Live handles on one child share that state,
// because waitpid gives out an exit status once; Poll stores it, and waits and exit-code queries
// use the stored result. g_children leads from a pid back to the state, so opening a child by id
// joins it. The snapshot and start-time functions keep no such state and read /proc directly.
extern char** environ;

namespace {

// A marker value with no ProcState behind it: functions that take a process handle compare against
// it before they call GetProc.
const HANDLE kCurrentProcess = reinterpret_cast<HANDLE>(static_cast<intptr_t>(0x7FFFFFF0));

// What is known about one process, shared by its handles. 'lock' guards the changing fields; once
// 'exited' is true, it and exitCode stay fixed.
struct ProcState {
  std::mutex lock;
  int pid = 0;
  bool child = false;
  bool exited = false;
  DWORD exitCode = STILL_ACTIVE;
  bool terminated = false;  // by TerminateProcess; exitCode then holds its code
  DWORD terminateCode = 0;
  // Set only for a process opened by id that is not a known child; -1 makes Poll test the pid
  // instead.
  int pidfd = -1;
  ~ProcState() {
    if (pidfd >= 0) close(pidfd);
  }

  // Tests without blocking whether the process has ended and records its exit code the first time
  // it sees that. It takes 'lock' itself, and std::mutex is not recursive, so callers must not
  // hold it.
  bool Poll() {
    std::lock_guard<std::mutex> lk(lock);
    // A second waitpid on a reaped child would fail or, once the pid is reused, could concern
    // another child, so the stored answer ends the matter.
    if (exited) return true;
    if (child) {
      int status = 0;
      pid_t r = waitpid(pid, &status, WNOHANG);
      if (r == 0) return false;
      exited = true;
      if (r < 0) {
        // waitpid has no status to give, for example because the child was already reaped; the
        // code is then 0 unless a terminate call supplied one.
        exitCode = terminated ? terminateCode : 0;
      } else if (terminated) {
        exitCode = terminateCode;
      } else if (WIFEXITED(status)) {
        exitCode = static_cast<DWORD>(WEXITSTATUS(status));
      } else if (WIFSIGNALED(status)) {
        // A child ended by SIGKILL (9) reports 128 + 9 = 137, unless it was killed through
        // TerminateProcess or TerminateProcessTree, whose code takes precedence above.
        exitCode = 128u + static_cast<DWORD>(WTERMSIG(status));
      } else {
        // Neither a normal exit nor a death by signal, so the child still counts as running.
        exited = false;
      }
      return exited;
    }
    bool gone;
    if (pidfd >= 0) {
      // A pidfd becomes readable when its process ends; the timeout of 0 makes this a pure test.
      struct pollfd p = {pidfd, POLLIN, 0};
      gone = poll(&p, 1, 0) > 0;
    } else {
      gone = !HostProcessAlive(pid);
    }
    if (gone) {
      exited = true;
      // Only a parent can fetch the real exit status, so a process that is not our child gets 0 or
      // the terminate code.
      exitCode = terminated ? terminateCode : 0;
    }
    return exited;
  }
};

std::mutex g_childLock;
// Weak entries let a state go away with its last handle; CreateProcess clears out the expired
// ones.
std::map<int, std::weak_ptr<ProcState>> g_children;

// Acquiring takes nothing away: an ended process stays signalled for every later wait and every
// handle that shares the state.
class ProcessObject : public KObject {
public:
  explicit ProcessObject(std::shared_ptr<ProcState> s) : KObject(KObjectKind::Process), state(std::move(s)) {}
  bool IsWaitable() const override { return true; }
  bool TryAcquire() override { return state->Poll(); }
  std::shared_ptr<ProcState> state;
};

std::shared_ptr<ProcState> GetProc(HANDLE h) {
  auto p = LookupKObjectAs<ProcessObject>(h, KObjectKind::Process);
  return p ? p->state : nullptr;
}

bool IsExecutableFile(const std::string& host) {
  struct stat st;
  return stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(host.c_str(), X_OK) == 0;
}

// The name must be longer than the suffix, so ".exe" alone does not count and stripping never
// leaves an empty name.
bool EndsWithExe(const std::string& s) {
  return s.size() > 4 && EqualNoCaseAscii(std::string_view(s).substr(s.size() - 4), ".exe");
}

// Finds the program file for a Windows program path; sets the error when none.
bool ResolveProgram(const std::string& program, std::string& host) {
  // "C:tool" also counts as having a folder, because of the colon at index 1, and so skips the
  // $PATH search.
  bool hasFolder = program.find_first_of("\\/") != std::string::npos ||
                   (program.size() >= 2 && program[1] == ':');
  std::vector<std::string> candidates;
  // Adds the path as given, then without ".exe": "C:\x\tool.exe" yields the host paths of
  // "C:\x\tool.exe" and "C:\x\tool", in that order. A path that cannot be converted adds nothing.
  auto addWin = [&](const std::string& win) {
    std::string h;
    if (WindowsToHostPath(win.c_str(), h)) candidates.push_back(h);
    if (EndsWithExe(win) && WindowsToHostPath(win.substr(0, win.size() - 4).c_str(), h)) candidates.push_back(h);
  };
  if (hasFolder) {
    addWin(program);
  } else {
    addWin(std::string(GetLayerCurrentDirectory().GetString()) + "\\" + program);
    const char* path = getenv("PATH");
    std::string p = path ? path : "/usr/bin:/bin";
    size_t pos = 0;
    while (pos <= p.size()) {
      size_t end = p.find(':', pos);
      if (end == std::string::npos) end = p.size();
      std::string dir = p.substr(pos, end - pos);
      pos = end + 1;
      // Empty and relative $PATH entries are skipped, so apart from the layer's current folder
      // only absolute folders are searched.
      if (dir.empty() || dir[0] != '/') continue;
      candidates.push_back(dir + "/" + program);
      if (EndsWithExe(program)) candidates.push_back(dir + "/" + program.substr(0, program.size() - 4));
    }
  }
  for (const auto& c : candidates) {
    if (IsExecutableFile(c)) {
      host = c;
      return true;
    }
  }
  // Nothing was executable. If a candidate exists all the same, such as a folder or a file without
  // execute permission, the error is access denied rather than not found.
  for (const auto& c : candidates) {
    struct stat st;
    if (stat(c.c_str(), &st) == 0) {
      SetLastError(ERROR_ACCESS_DENIED);
      return false;
    }
  }
  SetLastError(hasFolder && !candidates.empty() ? ErrnoToWin32(ENOENT, false) : ERROR_FILE_NOT_FOUND);
  if (hasFolder && !candidates.empty()) {
    std::string parent = candidates[0].substr(0, candidates[0].find_last_of('/'));
    struct stat st;
    // For "/a/b/tool" the parent is "/a/b"; if that is no folder, the error becomes path not
    // found. An empty parent means the file would sit in the root, which needs no check.
    if (!parent.empty() && (stat(parent.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))) SetLastError(ERROR_PATH_NOT_FOUND);
  }
  return false;
}

HANDLE NewProcessHandle(const std::shared_ptr<ProcState>& s) {
  return RegisterKObject(std::make_shared<ProcessObject>(s));
}

}  // namespace

HANDLE GetCurrentProcess() { return kCurrentProcess; }
DWORD GetCurrentProcessId() { return static_cast<DWORD>(getpid()); }
// exit() runs the atexit handlers and does not return. The mapping matters because the host keeps
// only the low byte: code 256 would otherwise end as 0.
void ExitProcess(UINT code) { exit(ExitCodeToProcessStatus(code)); }

std::vector<std::string> SplitCommandLine(const char* cmdLine) {
  std::vector<std::string> args;
  if (!cmdLine) return args;
  const char* p = cmdLine;
  while (*p == ' ' || *p == '\t') ++p;
  if (!*p) return args;
  // The program name: quotes group, backslashes are literal.
  std::string first;
  bool inQuote = false;
  // An unclosed quote runs to the end of the text. Backslashes are copied one for one here, so
  // "C:\dir\" in quotes keeps its last backslash and the quote still closes.
  while (*p && (inQuote || (*p != ' ' && *p != '\t'))) {
    if (*p == '"')
      inQuote = !inQuote;
    else
      first += *p;
    ++p;
  }
  args.push_back(first);
  for (;;) {
    while (*p == ' ' || *p == '\t') ++p;
    if (!*p) break;
    std::string arg;
    inQuote = false;
    while (*p) {
      if (!inQuote && (*p == ' ' || *p == '\t')) break;
      if (*p == '\\') {
        size_t n = 0;
        while (*p == '\\') {
          ++n;
          ++p;
        }
        // Three backslashes and a quote give one backslash and a literal quote. With two, one
        // backslash is added and the quote is left for the next turn of the loop, where it toggles
        // grouping.
        if (*p == '"') {
          arg.append(n / 2, '\\');
          if (n % 2) {
            arg += '"';
            ++p;
          }
        } else {
          arg.append(n, '\\');
        }
        continue;
      }
      if (*p == '"') {
        // Reading p[1] stays in bounds because *p is not the terminator. The group stays open
        // after the doubled quote, so "a""b" in the input gives a"b.
        if (inQuote && p[1] == '"') {
          arg += '"';
          p += 2;
          continue;
        }
        inQuote = !inQuote;
        ++p;
        continue;
      }
      arg += *p++;
    }
    // Added even when empty, so "" on the command line yields an empty argument instead of
    // vanishing.
    args.push_back(arg);
  }
  return args;
}

CString QuoteCommandLineArgument(const char* arg) {
  std::string a = arg ? arg : "";
  // Backslashes alone need no quoting, since SplitCommandLine takes them literally unless a quote
  // follows.
  if (!a.empty() && a.find_first_of(" \t\"") == std::string::npos) return CString(a);
  std::string r = "\"";
  // Counts the backslashes held back until the next character shows whether they must be doubled.
  size_t n = 0;
  for (char c : a) {
    if (c == '\\') {
      ++n;
      continue;
    }
    if (c == '"') {
      // Before a quote, n backslashes become 2n + 1: the split halves the even part and uses the
      // odd one to make the quote literal.
      r.append(2 * n + 1, '\\');
      r += '"';
    } else {
      r.append(n, '\\');
      r += c;
    }
    n = 0;
  }
  r.append(2 * n, '\\');
  r += '"';
  return CString(r);
}

CString JoinCommandLine(const std::vector<std::string>& args) {
  CString r;
  for (size_t i = 0; i < args.size(); ++i) {
    if (i) r += " ";
    r += QuoteCommandLineArgument(args[i].c_str());
  }
  return r;
}

int ExitCodeToProcessStatus(DWORD code) {
  int low = static_cast<int>(code & 0xFF);
  // 3 stays 3, 259 (0x103) becomes 3, and 256 (0x100) has a low byte of 0 and becomes 255.
  return (code != 0 && low == 0) ? 255 : low;
}

BOOL CreateProcess(LPCTSTR app, LPTSTR cmdLine, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES, BOOL, DWORD,
                   LPVOID, LPCTSTR curDir, LPSTARTUPINFO, LPPROCESS_INFORMATION pi) {
  std::vector<std::string> args = SplitCommandLine(cmdLine);
  std::string program;
  if (app && *app) {
    program = app;
    // A null or blank command line still needs an argv[0], so the program path stands in for it.
    if (args.empty()) args.push_back(program);
  } else {
    if (args.empty() || args[0].empty()) return Fail(ERROR_FILE_NOT_FOUND);
    program = args[0];
  }
  std::string host;
  if (!ResolveProgram(program, host)) return FALSE;
  std::string dirHost;
  std::string dirWin = curDir && *curDir ? curDir : GetLayerCurrentDirectory().GetString();
  DWORD err = 0;
  // The folder is checked before the spawn so that a bad one is reported as ERROR_DIRECTORY and
  // not as a failure to start the program.
  if (!WindowsToHostPath(dirWin.c_str(), dirHost, &err)) return Fail(ERROR_DIRECTORY);
  struct stat st;
  if (stat(dirHost.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return Fail(ERROR_DIRECTORY);

  std::vector<char*> argv;
  // argv points into the strings of 'args', so these must not change or go away before posix_spawn
  // returns.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // The folder change happens in the child only; the working folder of this process stays as it
  // is.
  posix_spawn_file_actions_addchdir_np(&fa, dirHost.c_str());
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  // The dispositions of SIGKILL and SIGSTOP cannot be changed, so both are left out of the set to
  // reset.
  sigdelset(&all, SIGKILL);
  sigdelset(&all, SIGSTOP);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  // Blocked and ignored signals survive an exec. Without these flags the child would inherit them
  // from the calling thread and process.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = 0;
  int r = posix_spawn(&pid, host.c_str(), &fa, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  posix_spawnattr_destroy(&attr);
  // posix_spawn returns the error number itself, so errno is not consulted.
  if (r != 0) return Fail(ErrnoToWin32(r));

  auto state = std::make_shared<ProcState>();
  state->pid = pid;
  state->child = true;
  {
    std::lock_guard<std::mutex> lk(g_childLock);
    for (auto it = g_children.begin(); it != g_children.end();)
      it = it->second.expired() ? g_children.erase(it) : std::next(it);
    // Assignment replaces an older entry for the same pid, which matters when the system uses a
    // pid again.
    g_children[pid] = state;
  }
  if (pi) {
    pi->hProcess = NewProcessHandle(state);
    // A second object over the same state: waiting on either handle sees the same end.
    pi->hThread = NewProcessHandle(state);
    pi->dwProcessId = static_cast<DWORD>(pid);
    pi->dwThreadId = static_cast<DWORD>(pid);
  } else {
    // Nobody holds a handle: keep the state so the child is still reaped when asked by id.
    static std::mutex keepLock;
    // The strong reference keeps the weak entry in g_children alive, so OpenProcess can still
    // reach this child's state.
    static std::vector<std::shared_ptr<ProcState>> keep;
    std::lock_guard<std::mutex> lk(keepLock);
    keep.push_back(state);
  }
  SetLastError(0);
  return TRUE;
}

BOOL GetExitCodeProcess(HANDLE process, LPDWORD code) {
  if (!code) return Fail(ERROR_INVALID_PARAMETER);
  if (process == kCurrentProcess) {
    *code = STILL_ACTIVE;
    return TRUE;
  }
  auto s = GetProc(process);
  if (!s) return FALSE;
  // Poll runs before the lock is taken because it locks the same mutex; it also picks up an end
  // that nobody has waited for.
  s->Poll();
  std::lock_guard<std::mutex> lk(s->lock);
  *code = s->exited ? s->exitCode : STILL_ACTIVE;
  return TRUE;
}

BOOL TerminateProcess(HANDLE process, UINT code) {
  if (process == kCurrentProcess) ExitProcess(code);
  auto s = GetProc(process);
  if (!s) return FALSE;
  {
    // Held from the test to the recorded code: Poll reaps under this lock, so it can neither free
    // the child's pid before the kill nor store an exit code before 'terminated' is set.
    std::lock_guard<std::mutex> lk(s->lock);
    if (s->exited) return Fail(ERROR_ACCESS_DENIED);
    if (kill(s->pid, SIGKILL) != 0) return FailErrno();
    s->terminated = true;
    s->terminateCode = code;
  }
  NotifyKObjectChange();
  return TRUE;
}

namespace {

// The state letter and the parent of a process from its stat line; false when it is gone.
bool StateAndParent(int pid, char* state, int* parent) {
  std::string stat;
  if (!ReadHostFile("/proc/" + std::to_string(pid) + "/stat", stat)) return false;
  // After the name (which may hold blanks and parentheses): the state, then the parent.
  const size_t close = stat.rfind(')');
  // In "12 (a b) S 7 ..." the state S sits two characters after the last parenthesis and the
  // parent 7 begins four after it; the bound covers both reads.
  if (close == std::string::npos || close + 4 >= stat.size()) return false;
  *state = stat[close + 2];
  *parent = std::atoi(stat.c_str() + close + 4);
  return true;
}

// Stops a process and waits a moment for the stop to take: a stopped process starts no other.
void StopProcess(int pid) {
  if (kill(pid, SIGSTOP) != 0) return;
  // SIGSTOP takes effect asynchronously, hence the polling: up to 500 looks about 1 ms apart, so
  // roughly half a second before it gives up. An ended process (Z, X) also counts as done.
  for (int i = 0; i < 500; ++i) {
    char state = 0;
    int parent = 0;
    if (!StateAndParent(pid, &state, &parent) || state == 'T' || state == 't' || state == 'Z' || state == 'X') return;
    usleep(1000);
  }
}

// The processes whose parent is one of 'tree' and that it does not hold yet.
std::vector<int> ChildrenOutside(const std::vector<int>& tree) {
  std::vector<int> found;
  DIR* d = opendir("/proc");
  if (!d) return found;
  while (dirent* e = readdir(d)) {
    char* end = nullptr;
    const long pid = std::strtol(e->d_name, &end, 10);
    // Only names that are a number to their last character are processes; entries such as "self"
    // or "meminfo" drop out here.
    if (pid <= 0 || !end || *end) continue;
    char state = 0;
    int parent = 0;
    if (!StateAndParent(static_cast<int>(pid), &state, &parent)) continue;
    if (std::find(tree.begin(), tree.end(), parent) == tree.end()) continue;
    // Leaving out known members lets the caller's loop end once a round finds nothing new.
    if (std::find(tree.begin(), tree.end(), static_cast<int>(pid)) != tree.end()) continue;
    found.push_back(static_cast<int>(pid));
  }
  closedir(d);
  return found;
}

}  // namespace

BOOL TerminateProcessTree(HANDLE process, UINT code) {
  if (process == kCurrentProcess) ExitProcess(code);
  auto s = GetProc(process);
  if (!s) return FALSE;
  {
    std::lock_guard<std::mutex> lk(s->lock);
    if (s->exited) return Fail(ERROR_ACCESS_DENIED);
    // Gathered top down, each stopped before its children are looked for; a process that ended
    // meanwhile is simply not found.
    std::vector<int> tree{s->pid};
    StopProcess(s->pid);
    // With 10 the parent of 11 and 11 of 12, round one finds 11, round two finds 12 and round
    // three finds nothing. The cap bounds the work if new processes keep turning up.
    for (size_t rounds = 0; rounds < 4096; ++rounds) {
      const std::vector<int> more = ChildrenOutside(tree);
      if (more.empty()) break;
      for (int pid : more) {
        StopProcess(pid);
        tree.push_back(pid);
      }
    }
    // Kills from the deepest found up to index 1, so 12 and then 11 in that example. Failures are
    // ignored, as a descendant may have ended already; only the kill of the root decides the
    // result.
    for (size_t i = tree.size(); i-- > 1;) kill(tree[i], SIGKILL);
    if (kill(s->pid, SIGKILL) != 0) return FailErrno();
    s->terminated = true;
    s->terminateCode = code;
  }
  NotifyKObjectChange();
  return TRUE;
}

HANDLE OpenProcess(DWORD, BOOL, DWORD pid) {
  if (pid == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  {
    // A known child must share its existing state: a fresh one would not be marked as a child, and
    // its exit code would be lost to the caller.
    std::lock_guard<std::mutex> lk(g_childLock);
    auto it = g_children.find(static_cast<int>(pid));
    if (it != g_children.end())
      if (auto s = it->second.lock()) return NewProcessHandle(s);
  }
  if (!HostProcessAlive(static_cast<int>(pid))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto s = std::make_shared<ProcState>();
  s->pid = static_cast<int>(pid);
  // A pidfd stays tied to this process even if its pid is used again later. If the call fails the
  // value is -1 and Poll falls back to HostProcessAlive.
  s->pidfd = static_cast<int>(syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
  return NewProcessHandle(s);
}

DWORD GetProcessId(HANDLE process) {
  if (process == kCurrentProcess) return GetCurrentProcessId();
  auto s = GetProc(process);
  return s ? static_cast<DWORD>(s->pid) : 0;
}

namespace {
bool ExePathOf(int pid, std::string& out) {
  char buf[4096];
  std::string link = "/proc/" + std::to_string(pid) + "/exe";
  ssize_t n = readlink(link.c_str(), buf, sizeof buf - 1);
  if (n <= 0) return false;
  // readlink writes no terminator, so the length it returns sets the end of the text.
  out.assign(buf, static_cast<size_t>(n));
  // Linux appends this to the link target once the executable has been removed or replaced on
  // disk.
  const std::string deleted = " (deleted)";
  if (out.size() > deleted.size() && out.compare(out.size() - deleted.size(), deleted.size(), deleted) == 0)
    out.resize(out.size() - deleted.size());
  return true;
}
}  // namespace

DWORD GetModuleFileNameEx(HANDLE process, HMODULE module, LPTSTR buf, DWORD size) {
  if (module) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  int pid = process == kCurrentProcess ? getpid() : 0;
  if (!pid) {
    auto s = GetProc(process);
    if (!s) return 0;
    pid = s->pid;
  }
  std::string host;
  if (!ExePathOf(pid, host)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return 0;
  }
  return CopyOutTruncated(std::string(HostToWindowsPath(host.c_str()).GetString()), buf, size);
}

// ---- Tool-help snapshot ---------------------------------------------------------------------------
namespace {
// Holds a list filled once at creation and a read position, so a walk is unaffected by processes
// that start or end meanwhile.
class SnapshotObject : public KObject {
public:
  SnapshotObject() : KObject(KObjectKind::Snapshot) {}
  std::vector<PROCESSENTRY32> entries;
  size_t next = 0;
};

BOOL SnapshotEntry(HANDLE snapshot, LPPROCESSENTRY32 entry, bool first) {
  auto s = LookupKObjectAs<SnapshotObject>(snapshot, KObjectKind::Snapshot);
  if (!s) return FALSE;
  if (!entry || entry->dwSize < sizeof(PROCESSENTRY32)) return Fail(ERROR_INVALID_PARAMETER);
  // Process32First rewinds, so a snapshot can be walked again; Process32Next on a fresh one also
  // begins at the first entry.
  if (first) s->next = 0;
  if (s->next >= s->entries.size()) return Fail(ERROR_NO_MORE_FILES);
  *entry = s->entries[s->next++];
  return TRUE;
}
}  // namespace

HANDLE CreateToolhelp32Snapshot(DWORD flags, DWORD) {
  if (!(flags & TH32CS_SNAPPROCESS)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  DIR* d = opendir("/proc");
  if (!d) {
    FailErrno();
    return INVALID_HANDLE_VALUE;
  }
  auto snap = std::make_shared<SnapshotObject>();
  std::vector<int> pids;
  while (dirent* e = readdir(d)) {
    char* end = nullptr;
    long pid = strtol(e->d_name, &end, 10);
    if (pid > 0 && end && *end == '\0') pids.push_back(static_cast<int>(pid));
  }
  closedir(d);
  std::sort(pids.begin(), pids.end());
  for (int pid : pids) {
    std::string stat;
    // A process may end between the folder listing and this read; it is then left out without
    // failing the snapshot.
    if (!ReadHostFile("/proc/" + std::to_string(pid) + "/stat", stat)) continue;
    // The name itself may contain parentheses, so it runs from the first opening one to the last
    // closing one.
    size_t open = stat.find('('), close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) continue;
    std::string comm = stat.substr(open + 1, close - open - 1);
    // Fields after the name: state ppid pgrp ... num_threads is the 18th after state.
    std::vector<std::string> fields;
    // Skips the parenthesis and the blank, which makes the state index 0, the parent index 1 and
    // the thread count index 17.
    size_t pos = close + 2;
    while (pos < stat.size()) {
      size_t sp = stat.find(' ', pos);
      if (sp == std::string::npos) sp = stat.size();
      fields.push_back(stat.substr(pos, sp - pos));
      pos = sp + 1;
    }
    if (fields.size() > 0 && fields[0] == "Z") continue;  // ended, not yet reaped
    PROCESSENTRY32 pe;
    memset(&pe, 0, sizeof pe);
    pe.dwSize = sizeof pe;
    pe.th32ProcessID = static_cast<DWORD>(pid);
    pe.th32ParentProcessID = fields.size() > 1 ? static_cast<DWORD>(strtoul(fields[1].c_str(), nullptr, 10)) : 0;
    pe.cntThreads = fields.size() > 17 ? static_cast<DWORD>(strtoul(fields[17].c_str(), nullptr, 10)) : 1;
    pe.pcPriClassBase = 8;
    std::string exe, name = comm;
    // The executable's file name is preferred because the kernel cuts the name in stat to 15
    // characters. Kernel threads have no readable link and keep the stat name.
    if (ExePathOf(pid, exe)) name = exe.substr(exe.find_last_of('/') + 1);
    CopyOutTruncated(name, pe.szExeFile, MAX_PATH);
    snap->entries.push_back(pe);
  }
  return RegisterKObject(snap);
}

BOOL Process32First(HANDLE snapshot, LPPROCESSENTRY32 entry) { return SnapshotEntry(snapshot, entry, true); }
BOOL Process32Next(HANDLE snapshot, LPPROCESSENTRY32 entry) { return SnapshotEntry(snapshot, entry, false); }

BOOL GetProcessStartTicks(DWORD pid, ULONGLONG* ticks) {
  std::string stat;
  if (pid == 0 || !ReadHostFile("/proc/" + std::to_string(pid) + "/stat", stat)) return Fail(ERROR_INVALID_PARAMETER);
  // The fields after the name (which may hold blanks and parentheses): state is the first, the
  // start time the twentieth.
  const size_t close = stat.rfind(')');
  if (close == std::string::npos || close + 2 >= stat.size()) return Fail(ERROR_INVALID_PARAMETER);
  std::vector<std::string> fields;
  for (size_t pos = close + 2; pos < stat.size();) {
    size_t sp = stat.find(' ', pos);
    if (sp == std::string::npos) sp = stat.size();
    fields.push_back(stat.substr(pos, sp - pos));
    pos = sp + 1;
  }
  // Index 19 must exist before it is read, and a zombie (Z) or dead (X) process counts as gone
  // although its stat file can still be read.
  if (fields.size() < 20 || fields[0] == "Z" || fields[0] == "X") return Fail(ERROR_INVALID_PARAMETER);
  // 'ticks' may be null, in which case the call only tells whether the process lives.
  if (ticks) *ticks = std::strtoull(fields[19].c_str(), nullptr, 10);
  return TRUE;
}
