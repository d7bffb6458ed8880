// The host system in Windows terms: version, user, computer, rights.
#include "platform/sysinfo.h"

#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

#include "platform/hostutil.h"

namespace {

// Answers Windows-style questions about the host from uname, os-release, the password database and
// the host name. Both GetVersionEx forms fill their version numbers through ParseRelease, while
// GetOperatingSystemName searches os-release text with OsReleaseValue and falls back to uname. The
// functions share no state. Those that fill a caller's structure or buffer check its declared size
// before writing to it.
void ParseRelease(DWORD& major, DWORD& minor, DWORD& build) {
  struct utsname u;
  major = minor = build = 0;
  if (uname(&u) != 0) return;
  unsigned a = 0, b = 0, c = 0;
  // Scanning stops at the first part that does not fit, and the rest stay 0: "6.1.0-18-amd64"
  // gives 6, 1, 0 and "6.8-rc1" gives 6, 8, 0.
  sscanf(u.release, "%u.%u.%u", &a, &b, &c);
  major = a;
  minor = b;
  build = c;
}

// The value of KEY=... in os-release text, without quotes.
std::string OsReleaseValue(const std::string& text, const char* key) {
  size_t pos = 0;
  std::string k = std::string(key) + "=";
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    // The key must start the line and be followed directly by "=", so NAME does not match a
    // PRETTY_NAME line, nor VERSION a VERSION_ID line.
    if (line.compare(0, k.size(), k) != 0) continue;
    std::string v = line.substr(k.size());
    // Only a matching pair of quotes is removed; the length check keeps a value that is a single
    // quote character from counting as its own pair.
    if (v.size() >= 2 && (v[0] == '"' || v[0] == '\'') && v.back() == v[0]) v = v.substr(1, v.size() - 2);
    return v;
  }
  return std::string();
}

}  // namespace

BOOL GetVersionEx(OSVERSIONINFO* info) {
  if (!info || info->dwOSVersionInfoSize < sizeof(OSVERSIONINFO)) return Fail(ERROR_INSUFFICIENT_BUFFER);
  ParseRelease(info->dwMajorVersion, info->dwMinorVersion, info->dwBuildNumber);
  info->dwPlatformId = VER_PLATFORM_WIN32_NT;
  info->szCSDVersion[0] = '\0';
  return TRUE;
}

BOOL GetVersionEx(OSVERSIONINFOEX* info) {
  if (!info) return Fail(ERROR_INVALID_PARAMETER);
  if (info->dwOSVersionInfoSize < sizeof(OSVERSIONINFO)) return Fail(ERROR_INSUFFICIENT_BUFFER);
  ParseRelease(info->dwMajorVersion, info->dwMinorVersion, info->dwBuildNumber);
  info->dwPlatformId = VER_PLATFORM_WIN32_NT;
  info->szCSDVersion[0] = '\0';
  // The caller's size decides how far the structure may be written: with only the shorter size
  // declared, the fields after szCSDVersion stay untouched.
  if (info->dwOSVersionInfoSize >= sizeof(OSVERSIONINFOEX)) {
    info->wServicePackMajor = 0;
    info->wServicePackMinor = 0;
    info->wSuiteMask = 0;
    info->wProductType = VER_NT_WORKSTATION;
    info->wReserved = 0;
  }
  return TRUE;
}

CString GetOperatingSystemName() {
  std::string text;
  const char* override = getenv("QAPT_OS_RELEASE");
  if (ReadHostFile(override && *override ? override : "/etc/os-release", text) ||
      ReadHostFile("/usr/lib/os-release", text)) {
    std::string v = OsReleaseValue(text, "PRETTY_NAME");
    if (v.empty()) {
      v = OsReleaseValue(text, "NAME");
      std::string ver = OsReleaseValue(text, "VERSION");
      if (!v.empty() && !ver.empty()) v += " " + ver;
    }
    if (!v.empty()) return CString(v);
  }
  struct utsname u;
  if (uname(&u) == 0) return CString(u.sysname);
  return CString("Linux");
}

CString GetOperatingSystemVersion() {
  struct utsname u;
  if (uname(&u) != 0) return CString();
  return CString(std::string(u.sysname) + " " + u.release);
}

BOOL GetUserName(LPTSTR buf, LPDWORD size) {
  if (!size) return Fail(ERROR_INVALID_PARAMETER);
  struct passwd pw, *res = nullptr;
  char tmp[4096];
  std::string name;
  // Without a password entry for the effective uid, the number itself serves as the name, for
  // example "1000".
  if (getpwuid_r(geteuid(), &pw, tmp, sizeof tmp, &res) == 0 && res)
    name = res->pw_name;
  else
    name = std::to_string(geteuid());
  if (!buf || *size < name.size() + 1) {
    *size = static_cast<DWORD>(name.size() + 1);
    return Fail(ERROR_INSUFFICIENT_BUFFER);
  }
  memcpy(buf, name.c_str(), name.size() + 1);
  *size = static_cast<DWORD>(name.size() + 1);
  return TRUE;
}

BOOL GetComputerName(LPTSTR buf, LPDWORD size) {
  if (!size) return Fail(ERROR_INVALID_PARAMETER);
  // Zero filling and the length passed as one less keep the last byte a NUL, even for a name that
  // fills the buffer.
  char host[256] = {};
  if (gethostname(host, sizeof host - 1) != 0) return FailErrno();
  std::string name = host;
  size_t dot = name.find('.');
  if (dot != std::string::npos) name.resize(dot);
  if (!buf || *size < name.size() + 1) {
    *size = static_cast<DWORD>(name.size() + 1);
    return Fail(ERROR_BUFFER_OVERFLOW);
  }
  // For "srv1" a successful call reports 4, while the failing branch above reports 5, because the
  // buffer needs room for the NUL.
  memcpy(buf, name.c_str(), name.size() + 1);
  *size = static_cast<DWORD>(name.size());
  return TRUE;
}

BOOL IsUserAnAdmin() { return geteuid() == 0 ? TRUE : FALSE; }
