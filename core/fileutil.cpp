#include "core/fileutil.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <unordered_map>
#include <algorithm>

#include "platform/environ.h"
#include "platform/handle.h"
#include "platform/paths.h"
#include "platform/pio.h"
#include "platform/process.h"
#include "platform/textconv.h"
#include "platform/textfile.h"
#include "platform/thread.h"

CString g_BackupFileName;
int g_CopiedFileCount = 0;

namespace {

PFN_PROGRESS_STEP g_ProgressStepper = nullptr;

bool IsSep(char c) { return IsPathSeparator(c); }

int LastSep(const CString& s) {
  for (int i = s.GetLength() - 1; i >= 0; --i)
    if (IsSep(s[i])) return i;
  return -1;
}

CString WithTrailingSep(LPCTSTR folder) {
  CString f(folder ? folder : "");
  if (f.IsEmpty() || !IsSep(f[f.GetLength() - 1])) f += '\\';
  return f;
}

bool IsDotEntry(const char* name) { return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0; }

CString TempFolder() {
  char buf[MAX_PATH + 1] = "";
  DWORD n = GetTempPath(sizeof buf, buf);
  if (n == 0 || n >= sizeof buf) return CString();
  return CString(buf);
}

// Walks the entries of folder\*.* and calls fn(entry, fullPath) for each but "." and "..".
// FALSE when a folder that is there could not be listed (an empty or missing folder has nothing
// to walk).
template <class Fn>
bool ForEachEntry(LPCTSTR folder, Fn fn) {
  CString base = WithTrailingSep(folder);
  WIN32_FIND_DATA fd;
  HANDLE h = FindFirstFile(base + "*.*", &fd);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD e = GetLastError();
    return e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND || e == ERROR_NO_MORE_FILES;
  }
  do {
    if (IsDotEntry(fd.cFileName)) continue;
    fn(fd, base + fd.cFileName);
  } while (FindNextFile(h, &fd));
  FindClose(h);
  return true;
}

// A folder entry that is a symbolic link: tree walks never enter one.
bool IsLinkedFolder(const WIN32_FIND_DATA& fd, const CString& full) {
  return (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && PioIsLink(full);
}

// Keeps the first failure of a tree copy.
void NoteFailure(TCopyFailure* failure, const CString& path) {
  if (!failure || !failure->path.IsEmpty()) return;
  failure->path = path;
  failure->error = GetLastError() ? GetLastError() : ERROR_WRITE_FAULT;
}

// TRUE when every file was copied. Only regular files and folders inside the source are taken: a
// link to a folder is not entered, a link to a file (or to nothing) is never read and counts as a
// file that could not be copied; a link in the target where a folder goes fails that folder, one
// where a file goes is replaced.
BOOL CopyTree(LPCTSTR source, LPCTSTR target, const TCopyProgress* progress, TCopyFailure* failure, bool link) {
  CString dst = WithTrailingSep(target);
  BOOL all = TRUE;
  const bool listed = ForEachEntry(source, [&](const WIN32_FIND_DATA& fd, const CString& full) {
    CString to = dst + fd.cFileName;
    if (IsLinkedFolder(fd, full)) return;
    // A writer's temporary file (one being written, or left by a killed write) is no file of the tree.
    if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && IsTreeTempName(fd.cFileName)) return;
    if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      if (PioIsLink(to)) {
        SetLastError(ERROR_ACCESS_DENIED);
        NoteFailure(failure, to);
        all = FALSE;
        return;
      }
      if (!CreateDirectory(to, nullptr) && !DirectoryExists(to)) {
        NoteFailure(failure, to);
        all = FALSE;
      }
      if (!CopyTree(full, to, progress, failure, link)) all = FALSE;
      return;
    }
    if (!(link ? LinkOrCopyFile(full, to) : CopyFileIntoTree(full, to))) {
      NoteFailure(failure, full);
      all = FALSE;
    }
    if (!progress) return;
    int step = progress->fileCount ? progress->range / progress->fileCount : 0;
    if (progress->progressControl && g_ProgressStepper) g_ProgressStepper(progress->progressControl, step);
    if (progress->callback && progress->userData)
      progress->callback(progress->userData, progress->base + step * g_CopiedFileCount);
    ++g_CopiedFileCount;
  });
  if (!listed) {
    NoteFailure(failure, source);
    all = FALSE;
  }
  return all;
}

// A whole tree copy: one tree write, made durable at its end.
BOOL CopyWholeTree(LPCTSTR source, LPCTSTR target, const TCopyProgress* progress, TCopyFailure* failure,
                   bool link) {
  CTreeWrite tree;
  if (!CreateDirectoryPath(target) && !DirectoryExists(target)) {
    NoteFailure(failure, target);
    return FALSE;
  }
  BOOL all = CopyTree(source, target, progress, failure, link);
  if (!tree.Finish()) {
    NoteFailure(failure, target);
    all = FALSE;
  }
  return all;
}

}  // namespace

void SetCopyProgressStepper(PFN_PROGRESS_STEP stepper) { g_ProgressStepper = stepper; }

// ---- Tests and small path operations ----------------------------------------------------------

BOOL FileExists(LPCTSTR path, WIN32_FIND_DATA* findData) {
  WIN32_FIND_DATA fd;
  HANDLE h = FindFirstFile(path ? path : "", &fd);
  if (h == INVALID_HANDLE_VALUE) return FALSE;
  FindClose(h);
  if (findData) *findData = fd;
  return TRUE;
}

BOOL IsReadableFile(LPCTSTR path) {
  if (!path || !*path) return FALSE;
  // The open refuses what is no regular file before it could wait for it.
  return CHandle(CreateFile(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr))
             ? TRUE
             : FALSE;
}

BOOL IsDanglingLink(LPCTSTR path) {
  const TPathKind kind = GetPathKind(path);
  return kind == PATH_DANGLING_LINK || kind == PATH_LINK_LOOP ? TRUE : FALSE;
}

BOOL IsFileThere(LPCTSTR path) {
  const DWORD a = ::GetFileAttributes(path);
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY) && !IsDanglingLink(path);
}

// The folder test asks for the attributes instead of switching the current folder for a moment,
// so a thread that resolves a relative path at the same time never sees a foreign folder.
BOOL DirectoryExists(LPCTSTR path) {
  if (!path || !*path) return FALSE;
  DWORD a = GetFileAttributes(path);
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) ? TRUE : FALSE;
}

TPathKind GetPathKind(LPCTSTR path, ULONGLONG* size) {
  if (size) *size = 0;
  std::string host = path && *path ? PioHostPath(path) : std::string();
  while (host.size() > 1 && host.back() == '/') host.pop_back();
  if (host.empty()) return PATH_MISSING;
  struct stat st;
  if (stat(host.c_str(), &st) != 0) {
    const int error = errno;
    if (error == ELOOP) return PATH_LINK_LOOP;
    if (error == EACCES) return PATH_NO_ACCESS;
    struct stat own;
    if (lstat(host.c_str(), &own) == 0 && S_ISLNK(own.st_mode)) return PATH_DANGLING_LINK;
    return PATH_MISSING;
  }
  if (S_ISREG(st.st_mode)) {
    if (size) *size = static_cast<ULONGLONG>(st.st_size);
    return PATH_FILE;
  }
  if (S_ISDIR(st.st_mode)) return PATH_FOLDER;
  if (S_ISFIFO(st.st_mode)) return PATH_PIPE;
  if (S_ISSOCK(st.st_mode)) return PATH_SOCKET;
  return PATH_DEVICE;
}

ULONGLONG GetFileSize64(LPCTSTR path) {
  WIN32_FIND_DATA fd;
  if (!FileExists(path, &fd)) return 0;
  return (static_cast<ULONGLONG>(fd.nFileSizeHigh) << 32) | fd.nFileSizeLow;
}

BOOL GetFileTimeStamp(LPCTSTR path, SYSTEMTIME& utcTime) {
  CHandle h(CreateFile(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!h) return FALSE;
  FILETIME write;
  BOOL ok = GetFileTime(h.Get(), nullptr, nullptr, &write) && FileTimeToSystemTime(&write, &utcTime);
  return ok ? TRUE : FALSE;
}

BOOL TestFileAccess(LPCTSTR path, DWORD access) {
  bool existed = GetFileAttributes(path) != INVALID_FILE_ATTRIBUTES;
  if (!CHandle(CreateFile(path, access, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr))) return FALSE;
  if (!existed) DeleteFile(path);
  return TRUE;
}

BOOL IsPathInFolder(LPCTSTR path, LPCTSTR folder) {
  CString p(path ? path : "");
  CString f(folder ? folder : "");
  int sep = LastSep(p);
  CString head = sep < 0 ? CString() : p.Left(sep);
  return head.Left(f.GetLength()).CompareNoCase(f) == 0 && head.GetLength() >= f.GetLength();
}

CString GetSystemDrive() {
  char buf[MAX_PATH + 1] = "";
  DWORD n = GetSystemDirectory(buf, sizeof buf);
  if (n < 3 || n >= sizeof buf) return CString();
  return CString(buf, 3);
}

void StripFileName(CString& path) {
  int sep = LastSep(path);
  if (sep < 0) {
    path.Empty();
    return;
  }
  path = path.Left(sep);
  if (path.GetLength() == 2) path += '\\';
}

CString GetFolderOfPath(LPCTSTR path) {
  CString p(path ? path : "");
  StripFileName(p);
  return p;
}

void StripFolder(CString& path) {
  int sep = LastSep(path);
  if (sep >= 0) path = path.Mid(sep + 1);
}

CString GetFileNameOfPath(LPCTSTR path) {
  CString p(path ? path : "");
  StripFolder(p);
  return p;
}

void SplitExtension(LPCTSTR path, CString& base, CString& extension) {
  CString p(path ? path : "");
  int dot = p.ReverseFind('.');
  if (dot < 0) {
    base = p;
    extension.Empty();
  } else {
    base = p.Left(dot);
    extension = p.Mid(dot);
  }
}

CString GetExtension(LPCTSTR path) {
  CString base, ext;
  SplitExtension(path, base, ext);
  return ext;
}

CString ShortenBaseName(LPCTSTR fileName) {
  CString s(fileName ? fileName : "");
  int dot = s.Find('.');
  if (dot <= 8) return s;
  s.Delete(8, dot - 8);
  return s;
}

// ---- Names that differ only in case ----------------------------------------------------------

std::u16string CaseFoldedName(LPCTSTR name) {
  const char* n = name ? name : "";
  const int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, n, -1, nullptr, 0);
  std::u16string key;
  if (units > 0) {
    key.resize(static_cast<size_t>(units));
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, n, -1, key.data(), units);
    key.pop_back();  // the NUL
    CharUpperBuffW(key.data(), static_cast<DWORD>(key.size()));
    return key;
  }
  // Bytes that are no UTF-8: only their ASCII letters have a case (each byte a unit of its own,
  // above the range of characters so that it never meets one).
  for (const char* c = n; *c; ++c) {
    const unsigned char b = static_cast<unsigned char>(*c);
    key.push_back(b >= 'a' && b <= 'z' ? static_cast<char16_t>(b - 32) : b < 0x80 ? b : static_cast<char16_t>(0xF700 + b));
  }
  return key;
}

namespace {

void CollectCaseClashes(const CString& folder, std::vector<TCaseClash>& clashes, bool enterHidden) {
  struct Entry {
    std::string name;
    bool folder;
  };
  std::vector<Entry> entries;
  ForEachEntry(folder, [&](const WIN32_FIND_DATA& fd, const CString& full) {
    const bool isFolder = (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    // A linked folder is never entered by a tree copy, so it brings no name into the target.
    if (isFolder && PioIsLink(full)) return;
    if (isFolder && !enterHidden && fd.cFileName[0] == '.') return;
    if (!isFolder && IsTreeTempName(fd.cFileName)) return;  // never copied
    entries.push_back({fd.cFileName, isFolder});
  });
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
  const CString base = WithTrailingSep(folder);
  std::unordered_map<std::u16string, size_t> seen;
  for (size_t i = 0; i < entries.size(); ++i) {
    const auto [at, isNew] = seen.emplace(CaseFoldedName(entries[i].name.c_str()), i);
    if (!isNew) {
      clashes.push_back({base + entries[at->second].name.c_str(), base + entries[i].name.c_str()});
      continue;
    }
    if (entries[i].folder) CollectCaseClashes(base + entries[i].name.c_str(), clashes, enterHidden);
  }
}

}  // namespace

BOOL FindCaseClashes(LPCTSTR folder, std::vector<TCaseClash>& clashes, BOOL enterHidden) {
  clashes.clear();
  CString root = folder ? folder : "";
  while (root.GetLength() > 3 && IsSep(root[root.GetLength() - 1])) root.Truncate(root.GetLength() - 1);
  CollectCaseClashes(root, clashes, enterHidden != FALSE);
  return clashes.empty() ? TRUE : FALSE;
}

// ---- Creating, copying, deleting and measuring ------------------------------------------------

BOOL CreateDirectoryPath(LPCTSTR path) {
  CString p(path ? path : "");
  if (p.GetLength() <= 3) return p.GetLength() == 3 && p[1] == ':' && IsSep(p[2]) ? TRUE : FALSE;
  CString built = p.Left(3);
  bool network = IsSep(built[0]) && IsSep(built[1]);
  auto ensure = [&](const CString& folder) -> bool {
    if (network) {
      int seps = 0;
      for (int i = 0; i < folder.GetLength(); ++i) seps += IsSep(folder[i]) ? 1 : 0;
      // Server and share are never created: a folder counts only once four separators lead to it.
      if (seps < 4) return true;
    }
    if (DirectoryExists(folder)) return true;
    return CreateDirectory(folder, nullptr) || DirectoryExists(folder);
  };
  for (int i = 3; i < p.GetLength(); ++i) {
    if (IsSep(p[i])) {
      if (!built.IsEmpty() && !IsSep(built[built.GetLength() - 1]) && !ensure(built)) return FALSE;
    }
    built += p[i];
  }
  if (!IsSep(built[built.GetLength() - 1]) && !ensure(built)) return FALSE;
  return TRUE;
}

BOOL CopyDirectoryTree(LPCTSTR source, LPCTSTR target) { return CopyDirectoryTree(source, target, nullptr); }

BOOL CopyDirectoryTree(LPCTSTR source, LPCTSTR target, TCopyFailure* firstFailure) {
  return CopyWholeTree(source, target, nullptr, firstFailure, false);
}

BOOL CopyDirectoryWithProgress(LPCTSTR source, LPCTSTR target, const TCopyProgress& progress) {
  g_CopiedFileCount = 0;
  return CopyWholeTree(source, target, &progress, nullptr, false);
}

BOOL LinkDirectoryTree(LPCTSTR source, LPCTSTR target, TCopyFailure* firstFailure) {
  return CopyWholeTree(source, target, nullptr, firstFailure, true);
}

BOOL LinkOrCopyFile(LPCTSTR source, LPCTSTR target) {
  // Only a file that is no link and keeps its owner-write bit is shared: its staged name then
  // needs no attribute change, and removing the staged name leaves the file as it is.
  // The second name is made only for a regular file (never a link) and only where no entry is
  // (a file or a link there is replaced by the copy).
  const DWORD attrs = GetFileAttributes(source);
  if (attrs != INVALID_FILE_ATTRIBUTES && !(attrs & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) &&
      CreateHardLink(target, source, nullptr))
    return TRUE;
  return CopyFileIntoTree(source, target);
}

BOOL CreateTreeFolder(LPCTSTR root, LPCTSTR folder) {
  CString r(root ? root : ""), f(folder ? folder : "");
  while (r.GetLength() > 3 && IsSep(r[r.GetLength() - 1])) r.Truncate(r.GetLength() - 1);
  while (f.GetLength() > 3 && IsSep(f[f.GetLength() - 1])) f.Truncate(f.GetLength() - 1);
  if (f.GetLength() < r.GetLength() || f.Left(r.GetLength()).CompareNoCase(r) != 0 ||
      (f.GetLength() > r.GetLength() && !IsSep(f[r.GetLength()]) && !IsSep(r[r.GetLength() - 1]))) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (!CreateDirectoryPath(r) && !DirectoryExists(r)) return FALSE;
  CString built = r;
  const CString rest = f.Mid(r.GetLength());
  int pos = 0;
  for (CString part = rest.Tokenize("\\/", pos); pos >= 0; part = rest.Tokenize("\\/", pos)) {
    if (part == "." || part == "..") {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
    if (!IsSep(built[built.GetLength() - 1])) built += "\\";
    built += part;
    if (PioIsLink(built)) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
    if (DirectoryExists(built)) continue;
    if (!CreateDirectory(built, nullptr) && !DirectoryExists(built)) return FALSE;
  }
  return TRUE;
}

void DeleteDirectoryTree(LPCTSTR folder, BOOL removeSelf) {
  // A link is removed as a link; what it names stays untouched.
  if (PioIsLink(folder)) {
    if (removeSelf) DeleteFile(folder);
    return;
  }
  ForEachEntry(folder, [&](const WIN32_FIND_DATA& fd, const CString& full) {
    if (IsLinkedFolder(fd, full)) {
      DeleteFile(full);
    } else if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      DeleteDirectoryTree(full, TRUE);
      SetFileAttributes(full, FILE_ATTRIBUTE_NORMAL);
      RemoveDirectory(full);
    } else if (!DeleteFile(full)) {
      // A read-only file is made writable first (only then: a staged name may share its file).
      SetFileAttributes(full, FILE_ATTRIBUTE_NORMAL);
      DeleteFile(full);
    }
  });
  if (removeSelf) {
    SetFileAttributes(folder, FILE_ATTRIBUTE_NORMAL);
    RemoveDirectory(folder);
  }
}

ULONGLONG GetDirectorySize(LPCTSTR folder) {
  ULONGLONG total = 0;
  ForEachEntry(folder, [&](const WIN32_FIND_DATA& fd, const CString& full) {
    if (IsLinkedFolder(fd, full)) return;
    if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
      total += GetDirectorySize(full);
    else
      total += (static_cast<ULONGLONG>(fd.nFileSizeHigh) << 32) | fd.nFileSizeLow;
  });
  return total;
}

static void CollectDirectoryInfo(LPCTSTR folder, BOOL recursive, TDirectoryInfo& info) {
  ForEachEntry(folder, [&](const WIN32_FIND_DATA& fd, const CString& full) {
    if (IsLinkedFolder(fd, full)) return;
    if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      if (recursive) CollectDirectoryInfo(full, recursive, info);
      return;
    }
    ++info.fileCount;
    info.totalSize += GetFileSize64(full);
    info.files.Add(full);
  });
}

void GetDirectoryInfo(LPCTSTR folder, BOOL recursive, TDirectoryInfo& info) {
  info.fileCount = 0;
  info.totalSize = 0;
  info.files.RemoveAll();
  CollectDirectoryInfo(folder, recursive, info);
}

// ---- Text lines --------------------------------------------------------------------------------

BOOL ReadFileLines(LPCTSTR path, std::vector<CString>& lines) {
  std::string all;
  if (!::ReadTextFile(path, all)) return FALSE;
  for (const TTextLine& l : SplitTextLines(all)) lines.emplace_back(std::string_view(all).substr(l.begin, l.length));
  return TRUE;
}

int ReadTextLine(HANDLE file, char* buffer, int bufferSize) {
  const int cap = bufferSize > 0 ? bufferSize - 1 : 0;
  long long length = 0;  // characters of the line so far, stored or not
  auto put = [&](char c) {
    if (length < cap) buffer[length] = c;
    ++length;
  };
  auto finish = [&](int result) {
    if (bufferSize > 0) buffer[length < cap ? length : cap] = '\0';
    return result;
  };
  bool prevCR = false;
  char chunk[1024];
  for (;;) {
    DWORD n = 0;
    if (!ReadFile(file, chunk, sizeof chunk, &n, nullptr) || n == 0) return finish(0);
    if (prevCR && chunk[0] == '\n') {
      --length;  // the CR that ended the previous chunk belongs to the line end
      SetFilePointer(file, -static_cast<LONG>(n - 1), nullptr, FILE_CURRENT);
      return finish(1);
    }
    for (DWORD i = 0; i + 1 < n; ++i) {
      if (chunk[i] == '\r' && chunk[i + 1] == '\n') {
        for (DWORD k = 0; k < i; ++k) put(chunk[k]);
        SetFilePointer(file, -static_cast<LONG>(n - (i + 2)), nullptr, FILE_CURRENT);
        return finish(1);
      }
    }
    for (DWORD k = 0; k < n; ++k) put(chunk[k]);
    prevCR = chunk[n - 1] == '\r';
  }
}

BOOL WriteTextLine(HANDLE file, LPCTSTR text) {
  CString line;
  line.Format("%s\r\n", text ? text : "");
  DWORD written = 0;
  return WriteFile(file, line.GetString(), static_cast<DWORD>(line.GetLength()), &written, nullptr) &&
                 written == static_cast<DWORD>(line.GetLength())
             ? TRUE
             : FALSE;
}

// ---- Temporary names ------------------------------------------------------------------------------

BOOL MakeTempFilePath(ULONGLONG sizeNeeded, CString& path, int number) {
  CString temp = TempFolder();
  if (temp.IsEmpty()) return FALSE;
  if (sizeNeeded == 0) {
    path.Format("%sTemp%d.tmp", temp.GetString(), number);
    return TRUE;
  }
  const ULONGLONG need = sizeNeeded + 1048576ull;
  // The drives are those of the layer's drive table (C: first), all of them fixed disks.
  CString letters = GetMappedDriveLetters();
  for (int i = 0; i < letters.GetLength(); ++i) {
    char d = letters[i];
    CString root;
    root.Format("%c:\\", d);
    // The system drive's root is the host root, which is never written to: its temporary files
    // go to the user's temporary folder on that drive instead.
    bool system = d == 'C' || d == 'c';
    CString folder = system ? temp + "Temp" : root + "Temp";
    ULARGE_INTEGER freeToCaller, total, totalFree;
    if (!GetDiskFreeSpaceEx(system ? temp : root, &freeToCaller, &total, &totalFree)) continue;
    // The room this user may write to: blocks kept for the system do not count.
    if (freeToCaller.QuadPart < need) continue;
    if (!DirectoryExists(folder) && !CreateDirectory(folder, nullptr) && !DirectoryExists(folder)) continue;
    path.Format("%s\\Temp%d.tmp", folder.GetString(), number);
    return TRUE;
  }
  return FALSE;
}

CString GetRunTag() {
  static const CString tag = [] {
    ULONGLONG start = 0;
    GetProcessStartTicks(GetCurrentProcessId(), &start);
    CString t;
    t.Format("%lu-%llu", static_cast<unsigned long>(GetCurrentProcessId()), static_cast<unsigned long long>(start));
    return t;
  }();
  return tag;
}

BOOL IsRunTagAlive(const CString& tag) {
  const int dash = tag.Find('-');
  if (dash <= 0) return FALSE;
  const DWORD pid = static_cast<DWORD>(std::strtoul(tag.Left(dash).GetString(), nullptr, 10));
  const ULONGLONG start = std::strtoull(tag.Mid(dash + 1).GetString(), nullptr, 10);
  ULONGLONG now = 0;
  return GetProcessStartTicks(pid, &now) && now == start ? TRUE : FALSE;
}

CString RunTagOfName(const CString& name) {
  static const char kPrefix[] = "QAPTransfer_";
  if (name.GetLength() <= static_cast<int>(sizeof kPrefix - 1) || name.Left(sizeof kPrefix - 1) != kPrefix)
    return CString();
  const std::string rest = name.Mid(sizeof kPrefix - 1).GetString();
  for (size_t at = 0; at <= rest.size();) {
    size_t end = rest.find_first_of("_.", at);
    if (end == std::string::npos) end = rest.size();
    const std::string part = rest.substr(at, end - at);
    const size_t dash = part.find('-');
    if (dash != std::string::npos && dash > 0 && dash + 1 < part.size() &&
        part.find_first_not_of("0123456789-") == std::string::npos && part.find('-', dash + 1) == std::string::npos)
      return CString(part.c_str());
    at = end + 1;
  }
  return CString();
}

int RemoveLeftoversOfEndedRuns() {
  namespace fs = std::filesystem;
  std::vector<std::string> folders;
  const CString temp = TempFolder();
  if (temp.IsEmpty()) return 0;
  folders.push_back(PioHostPath(temp));
  folders.push_back(PioHostPath(temp + "Temp"));
  const CString letters = GetMappedDriveLetters();
  for (int i = 0; i < letters.GetLength(); ++i) {
    if (letters[i] == 'C' || letters[i] == 'c') continue;  // the system drive's root is never written
    CString root;
    root.Format("%c:\\Temp", letters[i]);
    folders.push_back(PioHostPath(root));
  }
  int removed = 0;
  for (const std::string& folder : folders) {
    if (folder.empty()) continue;
    std::error_code ec;
    for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
      const std::string path = it->path().string();
      const CString tag = RunTagOfName(it->path().filename().string().c_str());
      if (tag.IsEmpty() || IsRunTagAlive(tag)) continue;
      struct stat st;
      if (::lstat(path.c_str(), &st) != 0 || st.st_uid != ::geteuid()) continue;
      std::error_code gone;
      if (fs::remove_all(path, gone) > 0 && !gone) ++removed;
    }
  }
  return removed;
}

CString MakeUniqueTempFolderName() {
  CString temp = TempFolder();
  DWORD t = GetTickCount();
  CString name;
  // The run's tag in the name: what a killed run left is removed at a later start.
  for (DWORD i = 1;; ++i) {
    name.Format("%sQAPTransfer_%s_%u", temp.GetString(), GetRunTag().GetString(), static_cast<unsigned>(t + i));
    if (!DirectoryExists(name) && !FileExists(name)) return name;
  }
}

BOOL ClaimUniqueTempFolder(CString& folder) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    folder = MakeUniqueTempFolderName();
    if (::CreateDirectory(folder, nullptr)) return TRUE;
    if (::GetLastError() != ERROR_ALREADY_EXISTS) return FALSE;
  }
  return FALSE;
}

// ---- Path resolution ----------------------------------------------------------------------------

void CollapseDotSegments(CString& path) {
  // A segment is "." or ".." only when a separator or the end follows: ".git" and "..foo" are names.
  auto isDotSegment = [](const CString& s, int at, int dots) {
    if (at < 0 || at + dots >= s.GetLength() + 0 || !IsSep(s[at])) return false;
    for (int k = 1; k <= dots; ++k)
      if (s[at + k] != '.') return false;
    int after = at + dots + 1;
    return after >= s.GetLength() || IsSep(s[after]);
  };
  auto findSegment = [&](const CString& s, int dots, int from) {
    for (int i = from; i < s.GetLength(); ++i)
      if (isDotSegment(s, i, dots)) return i;
    return -1;
  };
  CString work = path;
  for (int at = findSegment(work, 2, 0); at >= 0; at = findSegment(work, 2, 0)) {
    CString before = work.Left(at);
    int sep = LastSep(before);
    if (sep < 0) return;  // nothing to go up from: the path stays as it was
    work.Delete(sep, at + 3 - sep);
  }
  for (int at = findSegment(work, 1, 0); at >= 0; at = findSegment(work, 1, at)) work.Delete(at, 2);
  path = work;
}

void ResolvePath(CString& path, LPCTSTR base) {
  if (path.GetLength() >= 2 && IsSep(path[0]) && IsSep(path[1])) return;
  if (path.IsEmpty()) return;
  if (path.GetLength() >= 2 && path[0] == '.' && IsSep(path[1])) {
    path.Delete(0, 2);
    if (path.IsEmpty()) {
      path = base ? base : "";
      return;
    }
  }
  if (path.Left(10).CompareNoCase("@TEMP_DIR@") == 0 && path.GetLength() >= 10) {
    CString rest = path.Mid(10);
    if (!rest.IsEmpty() && IsSep(rest[0])) rest.Delete(0, 1);
    path.Format("%s\\%s", TempFolder().GetString(), rest.GetString());
  }

  bool missing = false;
  for (int pos = 0;;) {
    int open = path.Find('%', pos);
    if (open < 0) break;
    int close = path.Find('%', open + 1);
    if (close < 0) break;
    CString name = path.Mid(open + 1, close - open - 1);
    char value[32768];
    DWORD n = name.IsEmpty() ? 0 : GetEnvironmentVariable(name, value, sizeof value);
    if (n > 0 && n < sizeof value) {
      path.Delete(open, close - open + 1);
      path.Insert(open, value);
      pos = open + static_cast<int>(n);
    } else {
      path.Delete(open, close - open + 1);
      missing = true;
      pos = open;
    }
  }
  auto oneLeadingSep = [&]() { return path.GetLength() >= 1 && IsSep(path[0]) && !(path.GetLength() >= 2 && IsSep(path[1])); };
  if (missing && oneLeadingSep()) return;
  if (path.GetLength() >= 2 && path[1] == ':') return;

  if (oneLeadingSep()) {
    char cur[MAX_PATH + 1] = "";
    DWORD n = GetCurrentDirectory(sizeof cur, cur);
    if (n >= 2 && n < sizeof cur && cur[1] == ':') {
      CString drive;
      drive.Format("%c:", cur[0]);
      path.Insert(0, drive.GetString());
    }
  } else {
    CString joined;
    joined.Format("%s\\%s", base ? base : "", path.GetString());
    path = joined;
  }

  bool network = path.GetLength() >= 2 && IsSep(path[0]) && IsSep(path[1]);
  CString single;
  for (int i = 0; i < path.GetLength(); ++i) {
    single += path[i];
    if (IsSep(path[i]) && i + 1 < path.GetLength() && IsSep(path[i + 1])) ++i;
  }
  if (network) single.Insert(0, '\\');
  path = single;
  CollapseDotSegments(path);
}

CString WithBackslashes(const CString& path) {
  CString out = path;
  out.Replace('/', '\\');
  return out;
}

BOOL ResolvePathBuffer(char* buffer, int bufferSize, LPCTSTR base) {
  if (!buffer || bufferSize <= 0 || !*buffer) return TRUE;
  CString p(buffer);
  ResolvePath(p, base);
  if (p.GetLength() >= bufferSize) return FALSE;
  std::memcpy(buffer, p.GetString(), static_cast<size_t>(p.GetLength()) + 1);
  return TRUE;
}

// ---- Backups ------------------------------------------------------------------------------------

BOOL BackupFile(LPCTSTR path) {
  g_BackupFileName.Empty();
  CString name;
  for (int n = 0;; ++n) {
    name.Format("%s%d", path ? path : "", n);
    if (!FileExists(name)) break;
  }
  if (!CopyFile(path, name, TRUE) || !FileExists(name)) return FALSE;
  g_BackupFileName = name;
  return TRUE;
}

BOOL RestoreBackupFile(LPCTSTR path) {
  if (g_BackupFileName.IsEmpty() || !FileExists(g_BackupFileName)) return FALSE;
  // The backup is renamed over the target in one step: the target is never gone in between.
  if (!MoveFileEx(g_BackupFileName, path, MOVEFILE_REPLACE_EXISTING)) return FALSE;
  g_BackupFileName.Empty();
  return TRUE;
}

void OpenFolderInExplorer(LPCTSTR folder, HWND owner) {
  if (!DirectoryExists(folder)) return;
  (void)owner;
  // The desktop's file manager opens the folder; the host path is passed as one argument.
  std::string host;
  if (!WindowsToHostPath(folder, host)) return;
  CString cmd;
  cmd.Format("xdg-open %s", QuoteCommandLineArgument(host.c_str()).GetString());
  STARTUPINFO si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (CreateProcess(nullptr, cmd.GetBuffer(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
    CHandle process(pi.hProcess), thread(pi.hThread);
  }
  cmd.ReleaseBuffer();
}
