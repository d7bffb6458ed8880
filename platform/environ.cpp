// Environment values (exact name first, then case-insensitively) and the special folders.
#include "platform/environ.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/hostutil.h"
#include "platform/paths.h"

// Answers environment look-ups and works out the special folders, as host paths inside and as
// Windows paths at the Windows-style functions. A look-up tries the process environment and then
// SyntheticValue, which derives a few names from the same folder functions that SHGetFolderPath
// uses. Folders build on each other: the system and runtime folders default to places in the
// temporary folder, and PrivateSubFolder moves them to the user's private folder when they are not
// the user's own. g_tempLock guards that private folder's cached name.
extern char** environ;

namespace {

std::mutex g_tempLock;
std::string g_fallbackTemp;

std::string HomeFolder() {
  const char* home = getenv("HOME");
  if (home && *home == '/') return home;
  struct passwd pw, *res = nullptr;
  char buf[4096];
  // res->pw_dir points into buf; the return copies it into a string before buf goes.
  if (getpwuid_r(geteuid(), &pw, buf, sizeof buf, &res) == 0 && res && res->pw_dir) return res->pw_dir;
  return "/";
}

std::string StripTrailingSlash(std::string s) {
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

// Exact name first, then case-insensitively.
const char* FindEnv(const char* name) {
  if (!name || !*name) return nullptr;
  if (const char* v = getenv(name)) return v;
  size_t n = strlen(name);
  for (char** e = environ; e && *e; ++e) {
    const char* eq = strchr(*e, '=');
    // The lengths must agree, so "TEMP" does not match an entry "TEMPDIR=...". The first match in
    // environment order wins.
    if (eq && static_cast<size_t>(eq - *e) == n && EqualNoCaseAscii(std::string_view(*e, n), name)) return eq + 1;
  }
  return nullptr;
}

bool SyntheticValue(const char* name, std::string& out) {
  std::string n = LowerAscii(name);
  if (n == "temp" || n == "tmp") {
    out = HostToWindowsPath(GetHostTempFolder().c_str()).GetString();
  } else if (n == "appdata" || n == "localappdata") {
    out = HostToWindowsPath(GetHostAppDataFolder().c_str()).GetString();
  } else if (n == "userprofile") {
    out = HostToWindowsPath(HomeFolder().c_str()).GetString();
  } else if (n == "systemroot" || n == "windir") {
    out = HostToWindowsPath(GetHostSystemFolder().c_str()).GetString();
  } else if (n == "username") {
    struct passwd pw, *res = nullptr;
    char buf[4096];
    if (getpwuid_r(geteuid(), &pw, buf, sizeof buf, &res) != 0 || !res) return false;
    out = res->pw_name;
  } else if (n == "computername") {
    // Zeroed and passed one byte short, so a cut name is still terminated.
    char buf[256] = {};
    if (gethostname(buf, sizeof buf - 1) != 0) return false;
    out = buf;
  } else {
    return false;
  }
  return true;
}

}  // namespace

bool GetEnvironmentValue(const char* name, CString& value) {
  std::string v;
  // A variable that is set but empty counts as found, so no derived value replaces it.
  if (const char* raw = FindEnv(name)) {
    v = raw;
    if (!v.empty() && v[0] == '/') v = HostToWindowsPath(v.c_str()).GetString();
  } else if (!SyntheticValue(name, v)) {
    value.Empty();
    return false;
  }
  value = CString(v);
  return true;
}

DWORD GetEnvironmentVariable(LPCTSTR name, LPTSTR buf, DWORD size) {
  CString v;
  if (!GetEnvironmentValue(name, v)) {
    SetLastError(ERROR_ENVVAR_NOT_FOUND);
    if (buf && size) buf[0] = '\0';
    return 0;
  }
  return CopyOutOrNeeded(std::string(v.GetString()), buf, size);
}

BOOL SetEnvironmentVariable(LPCTSTR name, LPCTSTR value) {
  if (!name || !*name || strchr(name, '=')) return Fail(ERROR_INVALID_PARAMETER);
  // Writing uses the exact name: setting "path" next to "PATH" adds a second variable, and FindEnv
  // then returns the exact one.
  int r = value ? setenv(name, value, 1) : unsetenv(name);
  return r == 0 ? TRUE : FailErrno();
}

DWORD ExpandEnvironmentStrings(LPCTSTR src, LPTSTR dst, DWORD size) {
  std::string in = src ? src : "", out;
  size_t i = 0;
  while (i < in.size()) {
    if (in[i] == '%') {
      size_t j = in.find('%', i + 1);
      if (j != std::string::npos && j > i + 1) {
        CString v;
        if (GetEnvironmentValue(in.substr(i + 1, j - i - 1).c_str(), v)) {
          out += v.GetString();
          i = j + 1;
          continue;
        }
      }
      // Only this one % is copied, so the next % may still open a name: in "%no%TEMP%", with no
      // variable "no", "%no" stays and "%TEMP%" is replaced. Values go straight to out and are not
      // expanded again.
      out += in[i++];
      continue;
    }
    out += in[i++];
  }
  // The count includes the terminator, and dst stays untouched when it is too small.
  DWORD needed = static_cast<DWORD>(out.size() + 1);
  if (dst && size >= needed) memcpy(dst, out.c_str(), needed);
  return needed;
}

namespace {
// This user's private folder under /tmp, found again by every process of the user; a fresh one
// (when every usual name is taken) lives only as long as this process.
std::string PrivateUserFolder() {
  std::lock_guard<std::mutex> lk(g_tempLock);
  // The cached folder is checked again at each call, since it may have been removed or changed
  // meanwhile.
  if (!g_fallbackTemp.empty() && EnsurePrivateHostDir(g_fallbackTemp)) return g_fallbackTemp;
  bool fresh = false;
  g_fallbackTemp = PrivateFolderUnder("/tmp", "qaptransfer-" + std::to_string(geteuid()), &fresh);
  if (fresh) {
    // The lambda handed to atexit cannot capture, so the path sits in a static. It is constructed
    // before atexit is called and therefore destroyed after the handler has run.
    static std::string removeAtExit;
    removeAtExit = g_fallbackTemp;
    atexit([] { RemoveHostTree(removeAtExit); });
  }
  return g_fallbackTemp;
}

// "<folder>/<name>" when that is a folder of this user alone, else the same name in the user's
// private folder: lock and gate files of named objects never lie where others could change them.
std::string PrivateSubFolder(const std::string& folder, const char* name) {
  std::string dir = folder + "/" + name;
  if (EnsurePrivateHostDir(dir)) return dir;
  const std::string own = PrivateUserFolder();
  if (own.empty()) return dir;
  dir = own + "/" + name;
  EnsurePrivateHostDir(dir);
  return dir;
}
}  // namespace

std::string GetHostTempFolder() {
  const char* t = getenv("TMPDIR");
  if (t && *t == '/') return StripTrailingSlash(t);
  std::string own = PrivateUserFolder();
  return own.empty() ? "/tmp" : own;
}

std::string GetHostAppDataFolder() {
  const char* x = getenv("XDG_CONFIG_HOME");
  if (x && *x == '/') return StripTrailingSlash(x);
  std::string home = HomeFolder();
  // A home of "/" is dropped to avoid "//.config".
  return (home == "/" ? std::string() : StripTrailingSlash(home)) + "/.config";
}

std::string GetHostProgramFolder() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return "/";
  // readlink writes no terminator, so n gives the length.
  std::string p(buf, static_cast<size_t>(n));
  size_t slash = p.find_last_of('/');
  // "/app/bin/x" gives "/app/bin"; a program directly under the root gives "/" and not an empty
  // text.
  return slash == 0 || slash == std::string::npos ? "/" : p.substr(0, slash);
}

std::string GetHostSystemFolder() {
  std::string dir;
  const char* s = getenv("QAPT_SYSTEM_DIR");
  if (s && *s == '/') {
    dir = StripTrailingSlash(s);
    MakeHostDirs(dir, 0755);
  } else {
    dir = PrivateSubFolder(GetHostTempFolder(), "system");
  }
  // Empty marker files let a test for these libraries in the system folder succeed; LoadLibrary
  // serves them as built-in modules.
  for (const char* marker : {"kernel32.dll", "psapi.dll", "advapi32.dll"}) {
    std::string p = dir + "/" + marker;
    if (access(p.c_str(), F_OK) != 0) {
      // O_EXCL leaves a file alone that another process made since the access call, and a failure
      // here is ignored.
      int fd = open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
      if (fd >= 0) close(fd);
    }
  }
  return dir;
}

namespace {
// The runtime folder used when the session has none: "runtime" in the temporary folder, or the
// user's private folder when that one is not this user's own.
std::string FallbackRuntimeFolder() { return PrivateSubFolder(GetHostTempFolder(), "runtime"); }

// TRUE when the session's XDG_RUNTIME_DIR is a folder of this user.
bool SessionRuntimeUsable(const char* x) {
  struct stat st;
  return x && *x == '/' && stat(x, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid();
}
}  // namespace

std::string GetHostRuntimeFolder() {
  const char* x = getenv("XDG_RUNTIME_DIR");
  std::string fallback = FallbackRuntimeFolder();
  // The fallback handed on as XDG_RUNTIME_DIR (ProvideToolkitRuntimeFolder) is the same folder,
  // so this process and its children meet in one place.
  if (SessionRuntimeUsable(x) && StripTrailingSlash(x) != fallback) {
    std::string dir = StripTrailingSlash(x) + "/qaptransfer";
    if (EnsurePrivateHostDir(dir)) return dir;
  }
  return fallback;
}

namespace {
// The runtime folder an XDG_RUNTIME_DIR value names for the session: "" for none, for one that is
// not this user's, and for the layer's own fallback (which every process of the user shares).
std::string SessionRuntimeKey(const char* x) {
  if (!SessionRuntimeUsable(x)) return std::string();
  std::string dir = StripTrailingSlash(x);
  return dir == FallbackRuntimeFolder() ? std::string() : dir;
}
}  // namespace

BOOL IsProcessOfThisSession(DWORD pid) {
  if (pid == static_cast<DWORD>(getpid())) return TRUE;
  const std::string proc = "/proc/" + std::to_string(pid);
  struct stat st;
  if (stat(proc.c_str(), &st) != 0 || st.st_uid != geteuid()) return FALSE;
  std::string environ;
  // The kernel shows the environment the process was started with, so a folder it set later
  // through ProvideToolkitRuntimeFolder is not seen. SessionRuntimeKey maps both no folder and
  // that fallback to "", so the two still compare equal.
  if (!ReadHostFile(proc + "/environ", environ)) return FALSE;
  const char* theirs = nullptr;
  // Entries are separated by NULs and at stands at the start of one, so "MY_XDG_RUNTIME_DIR=" does
  // not match. 16 is the length of "XDG_RUNTIME_DIR=".
  for (size_t at = 0; at < environ.size();) {
    size_t end = environ.find('\0', at);
    if (end == std::string::npos) end = environ.size();
    if (environ.compare(at, 16, "XDG_RUNTIME_DIR=") == 0) theirs = environ.c_str() + at + 16;
    at = end + 1;
  }
  return SessionRuntimeKey(theirs) == SessionRuntimeKey(getenv("XDG_RUNTIME_DIR")) ? TRUE : FALSE;
}

void ProvideToolkitRuntimeFolder() {
  if (SessionRuntimeUsable(getenv("XDG_RUNTIME_DIR"))) return;
  std::string dir = FallbackRuntimeFolder();
  // Checked here because PrivateSubFolder returns a path even when no private folder could be
  // made. Set in this process's environment, the value is by default inherited by children started
  // later.
  if (EnsurePrivateHostDir(dir)) setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
}

namespace {
UINT CopyFolderOut(const std::string& host, LPTSTR buf, UINT size) {
  std::string win = HostToWindowsPath(host.c_str()).GetString();
  return CopyOutOrNeeded(win, buf, size);
}
}  // namespace

UINT GetSystemDirectory(LPTSTR buf, UINT size) { return CopyFolderOut(GetHostSystemFolder(), buf, size); }
UINT GetWindowsDirectory(LPTSTR buf, UINT size) { return CopyFolderOut(GetHostSystemFolder(), buf, size); }

HRESULT SHGetFolderPath(HWND, int csidl, HANDLE, DWORD, LPTSTR path) {
  bool create = (csidl & CSIDL_FLAG_CREATE) != 0;
  std::string host;
  // The low byte picks the folder; the create flag lies above it.
  switch (csidl & 0xff) {
    case CSIDL_APPDATA:
    case CSIDL_LOCAL_APPDATA: host = GetHostAppDataFolder(); break;
    case CSIDL_COMMON_APPDATA: {
      const char* c = getenv("QAPT_COMMON_APPDATA");
      host = (c && *c == '/') ? StripTrailingSlash(c) : GetHostAppDataFolder();
      break;
    }
    case CSIDL_PERSONAL:
    case CSIDL_PROFILE:
    case CSIDL_DESKTOP:
    case CSIDL_DESKTOPDIRECTORY: host = HomeFolder(); break;
    case CSIDL_PROGRAM_FILES:
    case CSIDL_PROGRAMS: host = GetHostProgramFolder(); break;
    case CSIDL_SYSTEM:
    case CSIDL_WINDOWS: host = GetHostSystemFolder(); break;
    default: return E_INVALIDARG;
  }
  // Done before path is tested, so a null path still creates the folder.
  if (create) MakeHostDirs(host, 0755);
  if (!path) return E_INVALIDARG;
  std::string win = HostToWindowsPath(host.c_str()).GetString();
  // A text of MAX_PATH characters is refused too, as the terminator needs the last place.
  if (win.size() >= MAX_PATH) return E_FAIL;
  memcpy(path, win.c_str(), win.size() + 1);
  return S_OK;
}

BOOL SHGetSpecialFolderPath(HWND owner, LPTSTR path, int csidl, BOOL create) {
  return SHGetFolderPath(owner, csidl | (create ? CSIDL_FLAG_CREATE : 0), nullptr, 0, path) == S_OK;
}
