// Windows path text and host paths: the drive table, case-insensitive matching of names, and
// the conversion both ways.
#include "platform/paths.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <mutex>
#include <unordered_map>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/files_internal.h"
#include "platform/hostutil.h"

namespace {

struct DriveEntry {
  char letter;
  std::string root;
};

std::mutex g_driveLock;
std::string g_driveSource = "\x01";  // the QAPT_DRIVES text the table was built from
std::vector<DriveEntry> g_drives;

std::string TrimSlashes(std::string s) {
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

std::vector<DriveEntry> DriveTable() {
  const char* env = getenv("QAPT_DRIVES");
  std::string src = env ? env : "";
  std::lock_guard<std::mutex> lk(g_driveLock);
  if (src != g_driveSource) {
    g_driveSource = src;
    g_drives.clear();
    size_t pos = 0;
    while (pos <= src.size()) {
      size_t end = src.find(';', pos);
      if (end == std::string::npos) end = src.size();
      std::string item = src.substr(pos, end - pos);
      pos = end + 1;
      size_t eq = item.find('=');
      if (eq == std::string::npos || eq == 0) continue;
      std::string name = item.substr(0, eq);
      while (!name.empty() && name.back() == ':') name.pop_back();
      if (name.size() != 1) continue;
      char letter = static_cast<char>(toupper(static_cast<unsigned char>(name[0])));
      std::string root = TrimSlashes(item.substr(eq + 1));
      if (letter < 'A' || letter > 'Z' || letter == 'C' || root.empty() || root[0] != '/') continue;
      g_drives.erase(std::remove_if(g_drives.begin(), g_drives.end(),
                                    [&](const DriveEntry& d) { return d.letter == letter; }),
                     g_drives.end());
      g_drives.push_back({letter, root});
    }
    std::sort(g_drives.begin(), g_drives.end(),
              [](const DriveEntry& a, const DriveEntry& b) { return a.letter < b.letter; });
  }
  return g_drives;
}

std::mutex g_cwdLock;
std::string g_cwd;  // Windows form, no trailing backslash except for a drive root

std::string InitialCwd() {
  char buf[4096];
  if (!getcwd(buf, sizeof buf)) return "C:\\";
  return std::string(HostToWindowsPath(buf).GetString());
}

// Splits the part after a root into components, resolving "." and "..".
void AppendComponents(std::vector<std::string>& parts, std::string_view rest) {
  size_t i = 0;
  while (i <= rest.size()) {
    size_t j = i;
    while (j < rest.size() && !IsPathSeparator(rest[j])) ++j;
    std::string_view comp = rest.substr(i, j - i);
    if (comp.empty() || comp == ".") {
    } else if (comp == "..") {
      if (!parts.empty()) parts.pop_back();
    } else {
      parts.emplace_back(comp);
    }
    i = j + 1;
  }
}

std::string CurrentDir() {
  std::lock_guard<std::mutex> lk(g_cwdLock);
  if (g_cwd.empty()) g_cwd = InitialCwd();
  return g_cwd;
}

}  // namespace

std::string GetDriveRoot(char letter) {
  letter = static_cast<char>(toupper(static_cast<unsigned char>(letter)));
  if (letter == 'C') return "/";
  for (const auto& d : DriveTable())
    if (d.letter == letter) return d.root;
  return std::string();
}

CString GetMappedDriveLetters() {
  std::string r = "C";
  for (const auto& d : DriveTable()) r += d.letter;
  return CString(r);
}

CString GetLayerCurrentDirectory() { return CString(CurrentDir()); }

void SetLayerCurrentDirectoryText(const std::string& abs) {
  std::lock_guard<std::mutex> lk(g_cwdLock);
  g_cwd = abs;
}

CString GetAbsoluteWindowsPath(const char* winPath) {
  std::string p = winPath ? winPath : "";
  bool trailing = !p.empty() && IsPathSeparator(p.back());
  std::string root;
  std::vector<std::string> parts;
  if (p.size() >= 2 && IsPathSeparator(p[0]) && IsPathSeparator(p[1])) {
    // Network path: "\\server\share" is the root.
    std::vector<std::string> all;
    AppendComponents(all, std::string_view(p).substr(2));
    root = "\\\\";
    if (!all.empty()) {
      root += all[0];
      if (all.size() > 1) root += "\\" + all[1];
      parts.assign(all.begin() + std::min<size_t>(2, all.size()), all.end());
    }
    std::string r = root;
    for (auto& c : parts) r += "\\" + c;
    if (trailing && !parts.empty()) r += "\\";
    return CString(r);
  }
  std::string cwd = CurrentDir();
  if (p.size() >= 2 && p[1] == ':' && isalpha(static_cast<unsigned char>(p[0]))) {
    char letter = static_cast<char>(toupper(static_cast<unsigned char>(p[0])));
    root = std::string(1, letter) + ":\\";
    std::string rest = p.substr(2);
    if (rest.empty() || !IsPathSeparator(rest[0])) {
      // Drive-relative: against the current folder when it is on that drive.
      if (cwd.size() >= 2 && toupper(static_cast<unsigned char>(cwd[0])) == letter && cwd[1] == ':')
        AppendComponents(parts, std::string_view(cwd).substr(2));
    }
    AppendComponents(parts, rest);
  } else if (!p.empty() && IsPathSeparator(p[0])) {
    if (cwd.size() >= 2 && cwd[0] == '\\' && cwd[1] == '\\') {
      CString base = GetAbsoluteWindowsPath(cwd.c_str());
      std::string b = base.GetString();
      // root of the network path: "\\server\share"
      size_t n = 0, i = 2;
      for (; i < b.size(); ++i)
        if (b[i] == '\\' && ++n == 2) break;
      root = b.substr(0, i);
      AppendComponents(parts, p);
      std::string r = root;
      for (auto& c : parts) r += "\\" + c;
      return CString(r);
    }
    root = cwd.substr(0, 2) + "\\";
    AppendComponents(parts, p);
  } else {
    if (cwd.size() >= 2 && cwd[0] == '\\' && cwd[1] == '\\')
      return GetAbsoluteWindowsPath((cwd + "\\" + p).c_str());
    root = cwd.substr(0, 2) + "\\";
    AppendComponents(parts, std::string_view(cwd).substr(2));
    AppendComponents(parts, p);
  }
  std::string r = root;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) r += "\\";
    r += parts[i];
  }
  if (trailing && !parts.empty()) r += "\\";
  return CString(r);
}

namespace {

// The folder name map of a tree write (CTreeWrite): per host folder, the case-folded names it
// holds, each with its first spelling in byte order, and the folder's identity and change time
// when it was listed. A folder that changed since (by any process) is listed again; the writers
// of the layer add the entries they make, so writing many new files into one folder lists it
// once.
struct FolderNames {
  dev_t dev = 0;
  ino_t ino = 0;
  struct timespec mtime = {};
  std::unordered_map<std::string, std::string> first;  // folded name -> first spelling
};
struct NameCache {
  int depth = 0;
  std::unordered_map<std::string, FolderNames> folders;
};
thread_local NameCache t_names;
using filelayer::FoldAscii;
using filelayer::SameChangeTime;

void AddName(FolderNames& f, std::string_view name) {
  auto [it, added] = f.first.emplace(FoldAscii(name), std::string(name));
  if (!added && name < it->second) it->second = std::string(name);
}

// The first case-insensitive match of 'comp' in 'folder' (sorted byte order), or "".
std::string ListForMatch(const std::string& folder, const std::string& comp) {
  std::string best;
  DIR* d = opendir(folder.c_str());
  if (!d) return best;
  while (dirent* e = readdir(d)) {
    std::string_view name(e->d_name);
    if (name == "." || name == "..") continue;
    if (EqualNoCaseAscii(name, comp) && (best.empty() || name < best)) best = name;
  }
  closedir(d);
  return best;
}

// The same through the tree write's name map. 'known': the folder's status when the caller has
// just taken it.
std::string CachedMatch(const std::string& folder, const std::string& comp, const struct stat* known = nullptr) {
  struct stat st;
  if (known)
    st = *known;
  else if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    t_names.folders.erase(folder);
    return std::string();
  }
  auto it = t_names.folders.find(folder);
  if (it == t_names.folders.end() || it->second.dev != st.st_dev || it->second.ino != st.st_ino ||
      !SameChangeTime(it->second.mtime, st.st_mtim)) {
    FolderNames f;
    f.dev = st.st_dev;
    f.ino = st.st_ino;
    f.mtime = st.st_mtim;  // taken before the listing: a change while listing lists again
    DIR* d = opendir(folder.c_str());
    if (!d) return std::string();
    while (dirent* e = readdir(d)) {
      std::string_view name(e->d_name);
      if (name != "." && name != "..") AddName(f, name);
    }
    closedir(d);
    it = t_names.folders.insert_or_assign(folder, std::move(f)).first;
  }
  auto hit = it->second.first.find(FoldAscii(comp));
  if (hit == it->second.first.end()) return std::string();
  struct stat est;
  if (lstat((folder == "/" ? "/" + hit->second : folder + "/" + hit->second).c_str(), &est) != 0) {
    t_names.folders.erase(it);  // gone since: list again
    return ListForMatch(folder, comp);
  }
  return hit->second;
}

std::string SplitParent(const std::string& host, std::string* name) {
  size_t slash = host.find_last_of('/');
  if (slash == std::string::npos) return std::string();
  if (name) *name = host.substr(slash + 1);
  return slash == 0 ? "/" : host.substr(0, slash);
}

}  // namespace

void BeginFolderNameCache() { ++t_names.depth; }

void EndFolderNameCache() {
  if (t_names.depth > 0 && --t_names.depth == 0) t_names.folders.clear();
}

void NoteHostEntryAdded(const std::string& hostPath) {
  if (t_names.depth == 0) return;
  std::string name;
  const std::string folder = SplitParent(hostPath, &name);
  auto it = t_names.folders.find(folder);
  if (it == t_names.folders.end() || name.empty()) return;
  struct stat st;
  // The map takes the new entry and the folder's new change time. (A change another process
  // makes in the same clock tick is not seen, as one made just after a listing never is.)
  if (stat(folder.c_str(), &st) != 0 || st.st_dev != it->second.dev || st.st_ino != it->second.ino) {
    t_names.folders.erase(it);
    return;
  }
  AddName(it->second, name);
  it->second.mtime = st.st_mtim;
}

void NoteHostEntryRemoved(const std::string& hostPath) {
  if (t_names.depth == 0) return;
  t_names.folders.erase(SplitParent(hostPath, nullptr));
}

bool WindowsToHostPath(const char* winPath, std::string& host, DWORD* error) {
  return WindowsToHostPath(winPath, host, error, nullptr);
}

bool WindowsToHostPath(const char* winPath, std::string& host, DWORD* error, bool* missing) {
  if (missing) *missing = false;
  auto fail = [&](DWORD code) {
    if (error) *error = code;
    return false;
  };
  if (!winPath || !*winPath) return fail(ERROR_PATH_NOT_FOUND);
  std::string abs = GetAbsoluteWindowsPath(winPath).GetString();
  if (abs.size() >= 2 && abs[0] == '\\' && abs[1] == '\\') return fail(ERROR_BAD_NETPATH);
  if (abs.size() < 3 || abs[1] != ':') return fail(ERROR_INVALID_NAME);
  std::string root = GetDriveRoot(abs[0]);
  if (root.empty()) return fail(ERROR_PATH_NOT_FOUND);
  std::vector<std::string> parts;
  AppendComponents(parts, std::string_view(abs).substr(3));
  std::string cur = root == "/" ? std::string() : root;
  // Where every component exists as spelled (the common case), the look-up rule gives the path
  // as spelled: one lstat of the whole path shows it (a path walk succeeds only through names
  // that exist exactly). A new name in an existing folder needs the folder's stat and a look-up
  // of its last component alone.
  if (!parts.empty()) {
    std::string exact = cur;
    for (const auto& comp : parts) exact += "/" + comp;
    struct stat st;
    if (lstat(exact.c_str(), &st) == 0) {
      host = exact;
      if (error) *error = 0;
      return true;
    }
    const size_t slash = exact.find_last_of('/');
    const std::string folder = slash == 0 ? "/" : exact.substr(0, slash);
    if (errno == ENOENT && (parts.size() == 1 || (stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)))) {
      const std::string& comp = parts.back();
      const std::string best = t_names.depth == 0 ? ListForMatch(folder, comp)
                               : parts.size() == 1 ? CachedMatch(folder, comp)
                                                   : CachedMatch(folder, comp, &st);
      host = best.empty() ? exact : (folder == "/" ? "/" : folder + "/") + best;
      if (missing) *missing = best.empty();
      if (error) *error = 0;
      return true;
    }
  }
  bool lookUp = true;
  for (const auto& comp : parts) {
    std::string exact = cur + "/" + comp;
    struct stat st;
    if (!lookUp || lstat(exact.c_str(), &st) == 0) {
      cur = exact;
      continue;
    }
    // Case-insensitive fallback: the first match in sorted order.
    const std::string folder = cur.empty() ? "/" : cur;
    const std::string best = t_names.depth > 0 ? CachedMatch(folder, comp) : ListForMatch(folder, comp);
    if (best.empty()) {
      lookUp = false;  // nothing below a missing name exists
      cur = exact;
    } else {
      cur += "/" + best;
    }
  }
  host = cur.empty() ? "/" : cur;
  if (error) *error = 0;
  return true;
}

CString HostToWindowsPath(const char* hostPath) {
  std::string h = hostPath ? hostPath : "";
  if (h.empty() || h[0] != '/') {
    std::replace(h.begin(), h.end(), '/', '\\');
    return CString(h);
  }
  std::vector<std::string> parts;
  AppendComponents(parts, h);
  std::string norm;
  for (auto& c : parts) norm += "/" + c;
  if (norm.empty()) norm = "/";
  char letter = 'C';
  size_t best = 0;
  for (const auto& d : DriveTable()) {
    if (d.root.size() > best && (norm == d.root || norm.compare(0, d.root.size() + 1, d.root + "/") == 0)) {
      best = d.root.size();
      letter = d.letter;
    }
  }
  std::string rest = letter == 'C' ? norm : norm.substr(best);
  std::replace(rest.begin(), rest.end(), '/', '\\');
  if (rest.empty()) rest = "\\";
  return CString(std::string(1, letter) + ":" + rest);
}
