#include "platform/profile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>
#include <vector>

#include "platform/environ.h"
#include "platform/files.h"
#include "platform/hostutil.h"
#include "platform/paths.h"

namespace {

struct Line {
  std::string text;  // without its line end
  std::string eol;   // "\r\n", "\n" or "" (last line without end)
};

std::vector<Line> SplitLines(const std::string& data) {
  std::vector<Line> lines;
  size_t pos = 0;
  while (pos < data.size()) {
    size_t nl = data.find('\n', pos);
    Line l;
    if (nl == std::string::npos) {
      l.text = data.substr(pos);
      pos = data.size();
    } else {
      l.text = data.substr(pos, nl - pos);
      l.eol = "\n";
      pos = nl + 1;
    }
    if (!l.eol.empty() && !l.text.empty() && l.text.back() == '\r') {
      l.text.pop_back();
      l.eol = "\r\n";
    }
    lines.push_back(std::move(l));
  }
  return lines;
}

std::string Trim(std::string_view s) {
  size_t a = 0, b = s.size();
  while (a < b && (s[a] == ' ' || s[a] == '\t')) ++a;
  while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t')) --b;
  return std::string(s.substr(a, b - a));
}

// Section name of a "[name]" line, or false.
bool SectionOf(const std::string& text, std::string& name) {
  std::string t = Trim(text);
  if (t.empty() || t[0] != '[') return false;
  size_t close = t.find(']');
  if (close == std::string::npos) return false;
  name = Trim(std::string_view(t).substr(1, close - 1));
  return true;
}

// Key and raw value of a "key=value" line, or false (comments and lines without "=").
bool KeyOf(const std::string& text, std::string& key, std::string& value) {
  std::string t = Trim(text);
  if (t.empty() || t[0] == ';' || t[0] == '[') return false;
  size_t eq = t.find('=');
  if (eq == std::string::npos) return false;
  key = Trim(std::string_view(t).substr(0, eq));
  value = Trim(std::string_view(t).substr(eq + 1));
  return true;
}

std::string Unquote(std::string v) {
  if (v.size() >= 2 && (v[0] == '"' || v[0] == '\'') && v.back() == v[0]) return v.substr(1, v.size() - 2);
  return v;
}

bool ProfileHostPath(LPCTSTR file, std::string& host) {
  if (!file || !*file) return false;
  std::string f = file;
  if (f.find_first_of("\\/") == std::string::npos && !(f.size() >= 2 && f[1] == ':')) {
    host = GetHostSystemFolder() + "/" + f;
    return true;
  }
  DWORD err = 0;
  if (!WindowsToHostPath(file, host, &err)) {
    SetLastError(err);
    return false;
  }
  return true;
}

bool LoadLines(LPCTSTR file, std::vector<Line>& lines) {
  std::string host, data;
  if (!ProfileHostPath(file, host) || !ReadHostFile(host, data)) return false;
  lines = SplitLines(data);
  return true;
}

// Index range [begin, end) of the lines of the first section of that name (the header excluded);
// false when absent.
bool FindSection(const std::vector<Line>& lines, const std::string& section, size_t& header, size_t& begin,
                 size_t& end) {
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string name;
    if (SectionOf(lines[i].text, name) && EqualNoCaseAscii(name, Trim(section))) {
      header = i;
      begin = i + 1;
      end = begin;
      while (end < lines.size() && !SectionOf(lines[end].text, name)) ++end;
      return true;
    }
  }
  return false;
}

// Copies a NUL-separated list; size-2 when it had to be cut.
DWORD CopyList(const std::vector<std::string>& items, LPTSTR buf, DWORD size) {
  if (!buf || size == 0) return 0;
  if (size == 1) {
    buf[0] = '\0';
    return 0;
  }
  std::string all;
  for (const auto& s : items) {
    all += s;
    all += '\0';
  }
  if (all.size() + 1 <= size) {
    memcpy(buf, all.data(), all.size());
    buf[all.size()] = '\0';
    if (all.empty()) {
      buf[0] = '\0';
      buf[1] = '\0';
    }
    return static_cast<DWORD>(all.size());
  }
  memcpy(buf, all.data(), size - 2);
  buf[size - 2] = '\0';
  buf[size - 1] = '\0';
  return size - 2;
}

DWORD CopyDefault(LPCTSTR def, LPTSTR buf, DWORD size) {
  std::string d = def ? def : "";
  while (!d.empty() && d.back() == ' ') d.pop_back();
  return CopyOutTruncated(d, buf, size);
}

// Holds the advisory lock of an INI file's read-modify-write.
class ProfileLock {
public:
  explicit ProfileLock(const std::string& host) {
    m_fd = open((host + ".lock").c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (m_fd >= 0)
      while (flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
      }
  }
  ~ProfileLock() {
    if (m_fd >= 0) close(m_fd);
  }
  bool Held() const { return m_fd >= 0; }

private:
  int m_fd = -1;
};

}  // namespace

DWORD GetPrivateProfileString(LPCTSTR section, LPCTSTR key, LPCTSTR def, LPTSTR buf, DWORD size, LPCTSTR file) {
  if (!buf || size == 0) return 0;
  std::vector<Line> lines;
  bool loaded = LoadLines(file, lines);
  if (!section) {
    std::vector<std::string> names;
    for (const auto& l : lines) {
      std::string n;
      if (SectionOf(l.text, n)) names.push_back(n);
    }
    return CopyList(names, buf, size);
  }
  size_t header = 0, begin = 0, end = 0;
  bool found = loaded && FindSection(lines, section, header, begin, end);
  if (!key) {
    std::vector<std::string> keys;
    if (found)
      for (size_t i = begin; i < end; ++i) {
        std::string k, v;
        if (KeyOf(lines[i].text, k, v)) keys.push_back(k);
      }
    return CopyList(keys, buf, size);
  }
  if (found) {
    std::string want = Trim(key);
    for (size_t i = begin; i < end; ++i) {
      std::string k, v;
      if (KeyOf(lines[i].text, k, v) && EqualNoCaseAscii(k, want)) return CopyOutTruncated(Unquote(v), buf, size);
    }
  }
  return CopyDefault(def, buf, size);
}

UINT GetPrivateProfileInt(LPCTSTR section, LPCTSTR key, INT def, LPCTSTR file) {
  char buf[256];
  DWORD n = GetPrivateProfileString(section, key, "", buf, sizeof buf, file);
  if (n == 0) return static_cast<UINT>(def);
  const char* p = buf;
  while (*p == ' ' || *p == '\t') ++p;
  bool neg = false;
  if (*p == '-' || *p == '+') neg = *p++ == '-';
  long long v = 0;
  while (*p >= '0' && *p <= '9') {
    v = v * 10 + (*p++ - '0');
    if (v > 0xFFFFFFFFLL) v = 0xFFFFFFFFLL;
  }
  return static_cast<UINT>(neg ? -v : v);
}

DWORD GetPrivateProfileSection(LPCTSTR section, LPTSTR buf, DWORD size, LPCTSTR file) {
  if (!buf || size == 0) return 0;
  std::vector<Line> lines;
  std::vector<std::string> items;
  size_t header = 0, begin = 0, end = 0;
  if (section && LoadLines(file, lines) && FindSection(lines, section, header, begin, end))
    for (size_t i = begin; i < end; ++i) {
      std::string k, v;
      if (KeyOf(lines[i].text, k, v)) items.push_back(k + "=" + v);
    }
  return CopyList(items, buf, size);
}

DWORD GetPrivateProfileSectionNames(LPTSTR buf, DWORD size, LPCTSTR file) {
  return GetPrivateProfileString(nullptr, nullptr, nullptr, buf, size, file);
}

BOOL WritePrivateProfileString(LPCTSTR section, LPCTSTR key, LPCTSTR value, LPCTSTR file) {
  if (!section || !*section) return Fail(ERROR_INVALID_PARAMETER);
  std::string host;
  if (!ProfileHostPath(file, host)) return FALSE;
  ProfileLock lock(host);
  if (!lock.Held()) return FailErrno();
  std::string data;
  bool exists = ReadHostFile(host, data);
  if (!exists && errno != ENOENT) return FailErrno();
  std::vector<Line> lines = SplitLines(data);
  size_t header = 0, begin = 0, end = 0;
  bool found = FindSection(lines, section, header, begin, end);
  if (!key) {
    if (!found) return TRUE;
    lines.erase(lines.begin() + static_cast<long>(header), lines.begin() + static_cast<long>(end));
  } else if (!value) {
    if (!found) return TRUE;
    std::string want = Trim(key);
    bool removed = false;
    for (size_t i = begin; i < end; ++i) {
      std::string k, v;
      if (KeyOf(lines[i].text, k, v) && EqualNoCaseAscii(k, want)) {
        lines.erase(lines.begin() + static_cast<long>(i));
        removed = true;
        break;
      }
    }
    if (!removed) return TRUE;
  } else {
    std::string want = Trim(key);
    if (!found) {
      if (!lines.empty() && lines.back().eol.empty()) lines.back().eol = "\r\n";
      lines.push_back({"[" + Trim(section) + "]", "\r\n"});
      lines.push_back({want + "=" + value, "\r\n"});
    } else {
      bool replaced = false;
      size_t lastKey = header;
      for (size_t i = begin; i < end; ++i) {
        std::string k, v;
        if (!KeyOf(lines[i].text, k, v)) continue;
        lastKey = i;
        if (EqualNoCaseAscii(k, want)) {
          lines[i].text = k + "=" + value;
          replaced = true;
          break;
        }
      }
      if (!replaced) {
        if (lines[lastKey].eol.empty()) lines[lastKey].eol = "\r\n";
        lines.insert(lines.begin() + static_cast<long>(lastKey) + 1, Line{want + "=" + value, "\r\n"});
      }
    }
  }
  std::string out;
  for (const auto& l : lines) out += l.text + l.eol;
  if (exists && out == data) return TRUE;
  std::string win = HostToWindowsPath(host.c_str()).GetString();
  return WriteFileAtomically(win.c_str(), out.data(), out.size());
}
