// The per-user registry of published top-level windows: publishing, finding, asking to close.
#include "platform/topwindows.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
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

// A process counts as alive unless it is gone or a zombie.
bool Alive(DWORD pid) {
  if (!HostProcessAlive(static_cast<int>(pid))) return false;
  std::string stat;
  if (ReadHostFile("/proc/" + std::to_string(pid) + "/stat", stat)) {
    size_t close = stat.rfind(')');
    if (close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z') return false;
  }
  return true;
}

}  // namespace

BOOL PublishTopLevelWindow(DWORD number, LPCTSTR className, LPCTSTR title) {
  std::string path = Folder() + "/" + EntryStem(static_cast<DWORD>(getpid()), number) + ".win";
  return WriteSmallFile(path, OneLine(className) + "\n" + OneLine(title) + "\n") ? TRUE : FALSE;
}

void WithdrawTopLevelWindow(DWORD number) {
  std::string base = Folder() + "/" + EntryStem(static_cast<DWORD>(getpid()), number);
  unlink((base + ".win").c_str());
  unlink((base + ".close").c_str());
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
    if (!Alive(static_cast<DWORD>(pid))) {
      unlink((dir + "/" + n).c_str());
      unlink((dir + "/" + EntryStem(static_cast<DWORD>(pid), static_cast<DWORD>(number)) + ".close").c_str());
      continue;
    }
    std::string content;
    if (!ReadHostFile(dir + "/" + n, content)) continue;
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
  struct stat st;
  if (stat((base + ".win").c_str(), &st) != 0 || !Alive(pid)) return FALSE;
  return WriteSmallFile(base + ".close", "close\n") ? TRUE : FALSE;
}

bool TakeTopLevelWindowCloseRequest(DWORD number) {
  std::string path = Folder() + "/" + EntryStem(static_cast<DWORD>(getpid()), number) + ".close";
  return unlink(path.c_str()) == 0;
}
