// The layer's service table in place of the platform's service control manager.
#include "platform/service.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <strings.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/environ.h"
#include "platform/hostutil.h"
#include "platform/process.h"

namespace {

// One parsed line of the table. OpenService copies it into the handle, so an open handle keeps its
// name and command even when the table is edited later.
struct ServiceEntry {
  std::string name, display, command;
};

// Manager and service handles share this type. The functions that need one kind test 'manager'
// first, and 'entry' stays empty in a manager handle.
struct ScHandle {
  bool manager = false;
  ServiceEntry entry;
};

std::string TablePath() {
  const char* env = std::getenv("QAPT_SERVICE_TABLE");
  if (env && *env) return env;
  return GetHostAppDataFolder() + "/qaptransfer/services.txt";
}

bool SameNameNoCase(const std::string& a, const char* b) {
  return b && strcasecmp(a.c_str(), b) == 0;
}

std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return std::string();
  size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

// Reads the table afresh on each call, so an edit shows at the next lookup. The first matching
// line wins, and 'out' is untouched on false.
bool FindService(const char* name, ServiceEntry& out) {
  // The table is a settings file: read only when it is a regular file (a pipe never waited for).
  std::string text;
  if (!ReadHostFile(TablePath(), text)) return false;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    line = Trim(line);
    if (line.empty() || line[0] == '#') continue;
    size_t a = line.find('|');
    if (a == std::string::npos) continue;
    // Only the first two bars split the line, so the command may hold more: "a|B|prog x|y" gives
    // the command "prog x|y".
    size_t b = line.find('|', a + 1);
    if (b == std::string::npos) continue;
    ServiceEntry e{Trim(line.substr(0, a)), Trim(line.substr(a + 1, b - a - 1)), Trim(line.substr(b + 1))};
    if (SameNameNoCase(e.name, name)) {
      out = e;
      return true;
    }
  }
  return false;
}

// Callers pass the name as the table spells it, not as the program typed it, so every spelling
// leads to one file. "My Svc-1" gives "service-My_Svc_1.pid".
std::string PidFile(const std::string& name) {
  std::string safe;
  for (char c : name) safe += (std::isalnum(static_cast<unsigned char>(c)) ? c : '_');
  return GetHostRuntimeFolder() + "/service-" + safe + ".pid";
}

pid_t RunningPid(const std::string& name) {
  std::string pidText;
  if (!ReadHostFile(PidFile(name), pidText)) return 0;
  std::istringstream in(pidText);
  long pid = 0;
  // Zero and negative values must not reach kill, which takes them as process groups.
  if (!(in >> pid) || pid <= 0) return 0;
  // Signal 0 delivers nothing and only tests that the process exists and may be signalled.
  if (kill(static_cast<pid_t>(pid), 0) != 0) return 0;
  // A zombie child of ours counts as ended.
  std::ifstream st("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  std::getline(st, text);
  // The program name stands in parentheses and may itself hold ")", so the search runs from the
  // end. In "42 (a) b) Z 1" the last ")" is at 8 and the state letter at 10.
  size_t close = text.rfind(')');
  if (close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z') return 0;
  return static_cast<pid_t>(pid);
}

ScHandle* AsHandle(SC_HANDLE h) { return reinterpret_cast<ScHandle*>(h); }

}  // namespace

SC_HANDLE OpenSCManager(LPCTSTR machine, LPCTSTR database, DWORD) {
  if (machine && *machine) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  if (database && *database && strcasecmp(database, SERVICES_ACTIVE_DATABASE) != 0) {
    SetLastError(ERROR_INVALID_NAME);
    return nullptr;
  }
  auto* h = new ScHandle;
  h->manager = true;
  SetLastError(0);
  return reinterpret_cast<SC_HANDLE>(h);
}

SC_HANDLE OpenService(SC_HANDLE manager, LPCTSTR name, DWORD) {
  ScHandle* m = AsHandle(manager);
  if (!m || !m->manager) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  ServiceEntry e;
  if (!FindService(name, e)) {
    SetLastError(ERROR_SERVICE_DOES_NOT_EXIST);
    return nullptr;
  }
  auto* h = new ScHandle;
  h->entry = e;
  SetLastError(0);
  return reinterpret_cast<SC_HANDLE>(h);
}

BOOL StartService(SC_HANDLE service, DWORD, LPCTSTR*) {
  ScHandle* s = AsHandle(service);
  if (!s || s->manager) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (RunningPid(s->entry.name)) {
    SetLastError(ERROR_SERVICE_ALREADY_RUNNING);
    return FALSE;
  }
  // CreateProcess takes a writable command line, so it gets a copy and the handle's entry stays
  // intact.
  std::string cmd = s->entry.command;
  STARTUPINFO si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcess(nullptr, cmd.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr, nullptr, &si, &pi))
    return FALSE;
  std::string pidPath = PidFile(s->entry.name);
  // The id is written aside and renamed into place, so RunningPid never reads a half-written file.
  // The inner block closes the stream, and so flushes it, before the rename.
  std::string tmp = pidPath + ".tmp";
  {
    std::ofstream out(tmp, std::ios::trunc);
    out << pi.dwProcessId << "\n";
  }
  ::rename(tmp.c_str(), pidPath.c_str());
  // Closing these handles does not end the process; later calls find it through the pid file.
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  SetLastError(0);
  return TRUE;
}

BOOL QueryServiceStatus(SC_HANDLE service, SERVICE_STATUS* status) {
  ScHandle* s = AsHandle(service);
  if (!s || s->manager || !status) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  std::memset(status, 0, sizeof *status);
  status->dwServiceType = 0x10;  // own process
  status->dwCurrentState = RunningPid(s->entry.name) ? SERVICE_RUNNING : SERVICE_STOPPED;
  return TRUE;
}

BOOL ControlService(SC_HANDLE service, DWORD control, SERVICE_STATUS* status) {
  ScHandle* s = AsHandle(service);
  if (!s || s->manager) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (control != SERVICE_CONTROL_STOP) {
    SetLastError(ERROR_INVALID_SERVICE_CONTROL);
    return FALSE;
  }
  pid_t pid = RunningPid(s->entry.name);
  if (!pid) {
    SetLastError(ERROR_SERVICE_NOT_ACTIVE);
    return FALSE;
  }
  kill(pid, SIGTERM);
  // At most 200 waits of 10 ms, 2 s in all, ending early once the process is gone or a zombie.
  for (int i = 0; i < 200 && RunningPid(s->entry.name); ++i) usleep(10000);
  if (RunningPid(s->entry.name)) kill(pid, SIGKILL);
  ::unlink(PidFile(s->entry.name).c_str());
  // Queried after the pid file is removed, so RunningPid finds no file and the state reads
  // SERVICE_STOPPED.
  if (status) QueryServiceStatus(service, status);
  return TRUE;
}

BOOL GetServiceDisplayName(SC_HANDLE manager, LPCTSTR name, LPTSTR display, LPDWORD size) {
  ScHandle* m = AsHandle(manager);
  if (!m || !m->manager || !size) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  ServiceEntry e;
  if (!FindService(name, e)) {
    SetLastError(ERROR_SERVICE_DOES_NOT_EXIST);
    return FALSE;
  }
  DWORD need = static_cast<DWORD>(e.display.size());
  // The terminator needs room too: a 5-character name needs *size of at least 6, yet 5 is reported
  // back, so the caller adds one.
  if (!display || *size <= need) {
    *size = need;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(display, e.display.c_str(), need + 1);
  *size = need;
  return TRUE;
}

BOOL CloseServiceHandle(SC_HANDLE handle) {
  if (!handle) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  delete AsHandle(handle);
  return TRUE;
}
