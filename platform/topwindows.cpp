// The per-user registry of published top-level windows: publishing, finding, asking to close.
#include "platform/topwindows.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/environ.h"
#include "platform/hostutil.h"

namespace {

std::string Folder() {
  std::string dir = GetHostRuntimeFolder() + "/windows";
  EnsurePrivateHostDir(dir);
  return dir;
}

std::string EntryStem(DWORD pid, DWORD number) { return std::to_string(pid) + "-" + std::to_string(number); }

std::string OneLine(const char* s) {
  std::string r = s ? s : "";
  std::replace(r.begin(), r.end(), '\n', ' ');
  std::replace(r.begin(), r.end(), '\r', ' ');
  return r;
}

bool WriteSmallFile(const std::string& path, const std::string& content) {
  std::string tmp = path + ".tmp" + std::to_string(getpid());
  int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool ok = write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size());
  ok = close(fd) == 0 && ok;
  if (ok && rename(tmp.c_str(), path.c_str()) == 0) return true;
  unlink(tmp.c_str());
  return false;
}

// The start time of a process (in clock ticks since boot, the 22nd field of its stat line), "" when
// it is gone or a zombie. A pid is used again by later processes; the pid and its start time
// name one process.
std::string StartOf(DWORD pid) {
  std::string stat;
  if (!HostProcessAlive(static_cast<int>(pid)) || !ReadHostFile("/proc/" + std::to_string(pid) + "/stat", stat))
    return std::string();
  const size_t close = stat.rfind(')');
  if (close == std::string::npos || close + 2 >= stat.size() || stat[close + 2] == 'Z') return std::string();
  // After the name: the state is field 3, the start time field 22.
  size_t at = close + 2;
  for (int field = 3; field < 22 && at != std::string::npos; ++field) {
    at = stat.find(' ', at);
    if (at != std::string::npos) ++at;
  }
  if (at == std::string::npos) return std::string();
  return stat.substr(at, stat.find(' ', at) - at);
}

// The entries this process published and has not withdrawn: removed when the process ends, so
// none is left for a later process that gets the same pid. The paths are kept whole, so the
// removal at the end needs nothing else of the program.
std::mutex g_OwnLock;
pid_t g_OwnPid = 0;  // the process the entries are of (a forked child that exits keeps them)
std::set<std::string>& OwnEntries() {
  static auto* entries = new std::set<std::string>();
  return *entries;
}

void RemoveOwnEntries() {
  std::lock_guard<std::mutex> hold(g_OwnLock);
  if (g_OwnPid != getpid()) return;
  for (const std::string& base : OwnEntries()) {
    unlink((base + ".win").c_str());
    unlink((base + ".close").c_str());
  }
  OwnEntries().clear();
}

// The entry's process is the one that wrote it: alive, not a zombie, and started when the entry
// says (the third line).
bool EntryAlive(DWORD pid, const std::string& content) {
  size_t second = content.find('\n');
  if (second != std::string::npos) second = content.find('\n', second + 1);
  if (second == std::string::npos) return false;
  const size_t end = content.find('\n', second + 1);
  const std::string start = content.substr(second + 1, end == std::string::npos ? std::string::npos : end - second - 1);
  return !start.empty() && start == StartOf(pid);
}

}  // namespace

BOOL PublishTopLevelWindow(DWORD number, LPCTSTR className, LPCTSTR title) {
  const std::string base = Folder() + "/" + EntryStem(static_cast<DWORD>(getpid()), number);
  // The first window of a process removes the entries that processes which ended without their
  // exit (killed) left behind, so that they do not pile up between look-ups.
  static std::atomic<pid_t> swept{0};
  if (swept.exchange(getpid()) != getpid()) (void)ListTopLevelWindows();
  {
    std::lock_guard<std::mutex> hold(g_OwnLock);
    static const bool removedAtExit = std::atexit(RemoveOwnEntries) == 0;
    (void)removedAtExit;
    if (g_OwnPid != getpid()) OwnEntries().clear();
    g_OwnPid = getpid();
    OwnEntries().insert(base);
  }
  const std::string content =
      OneLine(className) + "\n" + OneLine(title) + "\n" + StartOf(static_cast<DWORD>(getpid())) + "\n";
  return WriteSmallFile(base + ".win", content) ? TRUE : FALSE;
}

void WithdrawTopLevelWindow(DWORD number) {
  std::string base = Folder() + "/" + EntryStem(static_cast<DWORD>(getpid()), number);
  unlink((base + ".win").c_str());
  unlink((base + ".close").c_str());
  std::lock_guard<std::mutex> hold(g_OwnLock);
  OwnEntries().erase(base);
}

std::vector<PublishedWindow> ListTopLevelWindows() {
  std::vector<PublishedWindow> list;
  std::string dir = Folder();
  DIR* d = opendir(dir.c_str());
  if (!d) return list;
  std::vector<std::string> names;
  while (dirent* e = readdir(d)) names.emplace_back(e->d_name);
  closedir(d);
  for (const auto& n : names) {
    unsigned long pid = 0, number = 0;
    char tail[16] = {};
    if (sscanf(n.c_str(), "%lu-%lu.%15s", &pid, &number, tail) != 3 || std::string(tail) != "win") continue;
    std::string content;
    if (!ReadHostFile(dir + "/" + n, content)) continue;
    if (!EntryAlive(static_cast<DWORD>(pid), content)) {
      // Its process ended, or its pid now names another process.
      unlink((dir + "/" + n).c_str());
      unlink((dir + "/" + EntryStem(static_cast<DWORD>(pid), static_cast<DWORD>(number)) + ".close").c_str());
      continue;
    }
    size_t nl = content.find('\n');
    if (nl == std::string::npos) continue;
    size_t nl2 = content.find('\n', nl + 1);
    PublishedWindow w;
    w.pid = static_cast<DWORD>(pid);
    w.number = static_cast<DWORD>(number);
    w.className = CString(content.substr(0, nl));
    w.title = CString(content.substr(nl + 1, nl2 == std::string::npos ? std::string::npos : nl2 - nl - 1));
    list.push_back(w);
  }
  std::sort(list.begin(), list.end(), [](const PublishedWindow& a, const PublishedWindow& b) {
    return a.pid != b.pid ? a.pid < b.pid : a.number < b.number;
  });
  return list;
}

BOOL FindTopLevelWindow(LPCTSTR className, LPCTSTR title, PublishedWindow* found) {
  for (const auto& w : ListTopLevelWindows()) {
    if (className && w.className != className) continue;
    if (title && w.title != title) continue;
    if (found) *found = w;
    return TRUE;
  }
  return FALSE;
}

BOOL RequestTopLevelWindowClose(DWORD pid, DWORD number) {
  std::string base = Folder() + "/" + EntryStem(pid, number);
  std::string content;
  if (!ReadHostFile(base + ".win", content) || !EntryAlive(pid, content)) return FALSE;
  return WriteSmallFile(base + ".close", "close\n") ? TRUE : FALSE;
}

bool TakeTopLevelWindowCloseRequest(DWORD number) {
  std::string path = Folder() + "/" + EntryStem(static_cast<DWORD>(getpid()), number) + ".close";
  return unlink(path.c_str()) == 0;
}
