// CHostTree: the backup folder on the PC as the file backup writes and reads it, entered from the
// folder the user named without following a link below it (see cffilebackup_internal.h).
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>

#include "compactflash/cffilebackup_internal.h"
#include "core/fileutil.h"
#include "platform/console.h"
#include "platform/handle.h"
#include "platform/paths.h"
#include "platform/pausepoint.h"

namespace cffiles {

namespace {

std::string UpperAscii(const std::string& s) {
  std::string u = s;
  for (char& c : u)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return u;
}

// 100-ns ticks since 1601 (UTC) -> a time of the host.
timespec TicksToTimespec(ULONGLONG ticks) {
  const ULONGLONG kEpochTicks = 116444736000000000ull;
  timespec t{};
  if (ticks <= kEpochTicks) return t;
  const ULONGLONG unixTicks = ticks - kEpochTicks;
  t.tv_sec = static_cast<time_t>(unixTicks / 10000000ull);
  t.tv_nsec = static_cast<long>((unixTicks % 10000000ull) * 100);
  return t;
}

void CloseFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

CString HostErrorText(int error) {
  switch (error) {
    case EACCES:
    case EPERM: return "Zugriff verweigert";
    case EROFS: return "Das Ziel ist schreibgeschützt";
    case ENOSPC:
    case EDQUOT: return "Auf dem Datenträger ist nicht genug Speicherplatz";
    case ELOOP: return "Eine Verknüpfung an dieser Stelle wird nicht verfolgt";
    case ENOTDIR: return "Eine Datei steht an Stelle eines Verzeichnisses";
    case ENOENT: return "Nicht vorhanden";
    case EISDIR: return "Ein Verzeichnis dieses Namens ist vorhanden";
    case ENAMETOOLONG: return "Der Name ist zu lang";
    case EIO: return "Ein- oder Ausgabefehler";
    default: {
      CString text;
      text.Format("Systemfehler %d (%s)", error, std::strerror(error));
      return text;
    }
  }
}

CString NotCopiedText(const CString& shown) {
  CString text;
  text.Format("\"%s\" ist eine Verknüpfung oder keine gewöhnliche Datei und wird nicht kopiert.", shown.GetString());
  return text;
}

BOOL CHostTree::Open(const CString& root, BOOL create, CString& error) {
  Close();
  m_RootText = root;
  std::string host;
  DWORD code = 0;
  // A folder the backup makes is part of what it writes: flushed at the end even when no file
  // goes into it.
  const bool makesRoot = create && !DirectoryExists(root);
  if (makesRoot) CreateDirectoryPath(root);
  if (!WindowsToHostPath(root, host, &code)) {
    error.Format("\"%s\": %s", root.GetString(), HostErrorText(ENOENT).GetString());
    return FALSE;
  }
  // The named folder itself may be a link: that is the user's own choice.
  m_Root = ::open(host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (m_Root < 0) {
    int failure = errno;
    // A folder that could not be made is told by why it could not (a read-only or full disk),
    // not as one that is not there.
    if (makesRoot && failure == ENOENT && ::mkdir(host.c_str(), 0777) != 0 && errno != EEXIST && errno != ENOENT)
      failure = errno;
    error.Format("\"%s\": %s", root.GetString(), HostErrorText(failure).GetString());
    return FALSE;
  }
  m_Written = makesRoot;
  return TRUE;
}

void CHostTree::Close() {
  if (m_Dir != m_Root) CloseFd(m_Dir);
  m_Dir = -1;
  CloseFd(m_Root);
  m_DirRelative.Empty();
  m_Names.clear();
  m_NamesRead = false;
  m_NamesWhole = false;
  m_Written = false;
  m_WrittenFiles.clear();
  m_WrittenFolders.clear();
}

CString CHostTree::Shown(const CString& name) const {
  CString shown = m_RootText;
  if (!m_DirRelative.IsEmpty()) shown += "\\" + m_DirRelative;
  if (!name.IsEmpty()) shown += "\\" + name;
  return shown;
}

int CHostTree::OpenPart(int parent, const std::string& name, BOOL create, bool* made) {
  *made = false;
  const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
  int fd = ::openat(parent, name.c_str(), flags);
  if (fd >= 0 || errno != ENOENT) return fd;
  // Another case of the name, the first in sorted order, as the layer's paths find it.
  std::string found;
  const int listed = ::openat(parent, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (DIR* d = listed >= 0 ? ::fdopendir(listed) : nullptr) {
    const std::string want = UpperAscii(name);
    while (dirent* e = ::readdir(d)) {
      const std::string n = e->d_name;
      if (n != "." && n != ".." && UpperAscii(n) == want && (found.empty() || n < found)) found = n;
    }
    ::closedir(d);
  } else if (listed >= 0) {
    ::close(listed);
  }
  if (!found.empty()) return ::openat(parent, found.c_str(), flags);
  if (!create) {
    errno = ENOENT;
    return -1;
  }
  if (::mkdirat(parent, name.c_str(), 0777) != 0 && errno != EEXIST) return -1;
  *made = true;
  return ::openat(parent, name.c_str(), flags);
}

BOOL CHostTree::Enter(const CString& relative, BOOL create, CString& error) {
  if (m_Root < 0) {
    error = Shown(relative) + ": " + HostErrorText(EBADF);
    return FALSE;
  }
  if (m_Dir >= 0 && relative.CompareNoCase(m_DirRelative) == 0) return TRUE;
  if (m_Dir != m_Root) CloseFd(m_Dir);
  m_Dir = -1;
  m_Names.clear();
  m_NamesRead = false;
  m_NamesWhole = false;
  m_DirMade = false;
  m_DirRelative.Empty();
  int current = m_Root;
  CString walked;
  const std::string text = relative.GetString();
  size_t start = 0;
  bool made = false;
  while (start < text.size()) {
    size_t end = text.find('\\', start);
    if (end == std::string::npos) end = text.size();
    const std::string part = text.substr(start, end - start);
    start = end + 1;
    if (part.empty()) continue;
    const std::string parent = walked.GetString();
    walked += walked.IsEmpty() ? CString(part.c_str()) : CString("\\") + part.c_str();
    const int next = OpenPart(current, part, create, &made);
    if (next >= 0 && made) {
      // A folder made here is flushed at the end with the folder that got its entry.
      m_Written = true;
      if (m_WrittenFolders.empty() || m_WrittenFolders.back() != parent) m_WrittenFolders.push_back(parent);
    }
    int failure = errno;
    if (next < 0 && (failure == ENOTDIR || failure == ELOOP)) {
      // A link in place of a folder is named as such; so is a file.
      struct stat st;
      failure = ::fstatat(current, part.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode) ? ELOOP : ENOTDIR;
    }
    if (current != m_Root) ::close(current);
    if (next < 0) {
      CString shown = m_RootText + "\\" + walked;
      error.Format("\"%s\": %s", shown.GetString(), HostErrorText(failure).GetString());
      errno = failure;  // the caller tells a missing folder from one it may not enter
      return FALSE;
    }
    current = next;
  }
  m_Dir = current;
  m_DirRelative = relative;
  m_DirMade = made;
  return TRUE;
}

void CHostTree::ReadNames() {
  if (m_NamesRead) return;
  m_NamesRead = true;
  if (m_Dir < 0) return;
  if (m_DirMade) {
    m_NamesWhole = true;
    return;
  }
  const int listed = ::openat(m_Dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* d = listed >= 0 ? ::fdopendir(listed) : nullptr;
  if (!d) {
    if (listed >= 0) ::close(listed);
    return;
  }
  // A listing that breaks off (readdir ends with errno set) holds only some of the names.
  for (;;) {
    errno = 0;
    const dirent* e = ::readdir(d);
    if (!e) break;
    const std::string n = e->d_name;
    if (n == "." || n == "..") continue;
    auto [it, added] = m_Names.emplace(UpperAscii(n), n);
    if (!added && n < it->second) it->second = n;
  }
  m_NamesWhole = errno == 0;
  ::closedir(d);
}

CString CHostTree::Resolve(const CString& name) {
  ReadNames();
  const auto it = m_Names.find(UpperAscii(name.GetString()));
  return it == m_Names.end() ? name : CString(it->second.c_str());
}

BOOL CHostTree::HoldsFile(const CString& name) {
  if (m_Dir < 0) return FALSE;
  struct stat st;
  return ::fstatat(m_Dir, Resolve(name), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) ? TRUE : FALSE;
}

namespace {

// Whether unnamed files can be given a name through /proc/self/fd (looked at once).
bool CanNameUnnamedFiles() {
  static const bool can = ::access("/proc/self/fd", X_OK) == 0;
  return can;
}

std::string SelfPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

}  // namespace

int CHostTree::CreateNamedTemp(CString& temp) {
  static std::atomic<unsigned> s_counter{0};
  static const unsigned s_pid = static_cast<unsigned>(::getpid());
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp.Format(".qapt-%u-%u.tmp", s_pid, s_counter.fetch_add(1) + 1);
    const int fd = ::openat(m_Dir, temp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

BOOL CHostTree::WriteFile(const CString& name, const TFill& fill, ULONGLONG lastWrite, BOOL readOnly, CString& error) {
  const CString target = Resolve(name);
  auto fail = [&](int code) {
    error.Format("\"%s\": %s", Shown(target).GetString(), HostErrorText(code).GetString());
    return FALSE;
  };
  if (m_Dir < 0) return fail(EBADF);
  // The new file takes the mode of the file it replaces; read-only loses its write bits. A name
  // the folder's listing (or its making in this run) does not hold is not looked at again: if
  // something comes under it meanwhile, the link below meets it and replaces it as a rename does.
  struct stat old;
  const bool listedAbsent = m_NamesWhole && m_Names.find(UpperAscii(target.GetString())) == m_Names.end();
  const bool replaces = !listedAbsent && ::fstatat(m_Dir, target, &old, AT_SYMLINK_NOFOLLOW) == 0;
  // A new file is written without a name in its folder and named once it is complete: a killed
  // run leaves nothing of it, and the folder gets one entry (no temporary one, no rename). A
  // file that replaces one (or where the folder cannot hold unnamed files) is written under a
  // hidden temporary name that is renamed over it.
  int fd = -1;
  if (!replaces && CanNameUnnamedFiles()) {
    fd = ::openat(m_Dir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return fail(errno);
  }
  const bool unnamed = fd >= 0;
  CString temp;
  if (!unnamed && (fd = CreateNamedTemp(temp)) < 0) return fail(errno);
  // The temporary name never outlives the process, also when a signal ends it.
  struct CTemp {
    int dir;
    CString name;
    bool keep = false;
    CTemp(int d, const CString& n) : dir(d), name(n) {
      if (!name.IsEmpty()) ::RegisterTemporaryFile(dir, name);
    }
    ~CTemp() {
      if (name.IsEmpty()) return;
      if (!keep) ::unlinkat(dir, name, 0);
      ::UnregisterTemporaryFile(dir, name);
    }
  } guard{m_Dir, temp};
  CFd owned(fd);
  m_Written = true;
  // A watcher may hold the copy here while a file is being written.
  PausePoint("host-file-being-written");
  CString fillError;
  if (!fill(fd, fillError)) {
    error.Format("\"%s\": %s", Shown(target).GetString(), fillError.GetString());
    return FALSE;
  }
  // A new file that stays writable keeps the mode it was made with: its status is not read.
  if (replaces || readOnly) {
    struct stat mine;
    if (::fstat(fd, &mine) != 0) return fail(errno);
    mode_t mode = replaces && S_ISREG(old.st_mode) ? old.st_mode & 07777 : mine.st_mode & 07777;
    if (readOnly) mode &= ~static_cast<mode_t>(0222);
    if (mode != (mine.st_mode & 07777) && ::fchmod(fd, mode) != 0) return fail(errno);
  }
  if (lastWrite) {
    const timespec t = TicksToTimespec(lastWrite);
    const timespec times[2] = {t, t};
    ::futimens(fd, times);
  }
  // No write-back is started per file: on a busy disk that call waits for the queue, and the one
  // durability pass at the end (Sync) writes the whole tree in one go.
  if (unnamed) {
    if (::linkat(AT_FDCWD, SelfPath(fd).c_str(), m_Dir, target, AT_SYMLINK_FOLLOW) != 0) {
      // Something came under that name meanwhile (a link, a file): replaced as a rename
      // replaces it, through a hidden temporary name.
      if (errno != EEXIST) return fail(errno);
      CString spareName;
      const int spare = CreateNamedTemp(spareName);
      if (spare < 0) return fail(errno);
      ::close(spare);
      guard.name = spareName;
      ::RegisterTemporaryFile(m_Dir, guard.name);
      if (::unlinkat(m_Dir, guard.name, 0) != 0 ||
          ::linkat(AT_FDCWD, SelfPath(fd).c_str(), m_Dir, guard.name, AT_SYMLINK_FOLLOW) != 0)
        return fail(errno);
    }
  }
  if (::close(owned.Release()) != 0) return fail(errno);
  if (!guard.name.IsEmpty() && ::renameat(m_Dir, guard.name, m_Dir, target) != 0) return fail(errno);
  guard.keep = true;
  const std::string folder = m_DirRelative.GetString();
  if (m_WrittenFolders.empty() || m_WrittenFolders.back() != folder) m_WrittenFolders.push_back(folder);
  m_WrittenFiles.push_back(folder.empty() ? std::string(target.GetString()) : folder + "\\" + target.GetString());
  if (m_NamesRead) m_Names[UpperAscii(target.GetString())] = target.GetString();
  return TRUE;
}

BOOL CHostTree::Sync(CString& error) {
  if (m_Root < 0 || !m_Written) return TRUE;
  auto done = [&] {
    m_WrittenFiles.clear();
    m_WrittenFolders.clear();
    m_Written = false;
    return TRUE;
  };
  PausePoint("host-tree-flushed");
  // One call for the file system that holds the tree (its write-back errors included).
  if (::syncfs(m_Root) == 0) return done();
  // Else every file written, then every folder that got one, then the root, so the failure is
  // told with the file it belongs to.
  auto syncOne = [&](const std::string& relative, int flags) -> bool {
    std::string host = relative;
    std::replace(host.begin(), host.end(), '\\', '/');
    const int fd = ::openat(m_Root, host.empty() ? "." : host.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | flags);
    if (fd < 0) return errno == ENOENT;  // replaced or removed since: nothing of ours to keep
    const bool ok = ::fsync(fd) == 0 || errno == EINVAL;
    const int e = errno;
    ::close(fd);
    if (!ok) {
      error.Format("\"%s\\%s\": %s", m_RootText.GetString(), relative.c_str(), HostErrorText(e).GetString());
      errno = e;
    }
    return ok;
  };
  for (const std::string& file : m_WrittenFiles)
    if (!syncOne(file, 0)) return FALSE;
  std::sort(m_WrittenFolders.begin(), m_WrittenFolders.end());
  m_WrittenFolders.erase(std::unique(m_WrittenFolders.begin(), m_WrittenFolders.end()), m_WrittenFolders.end());
  for (const std::string& folder : m_WrittenFolders)
    if (!syncOne(folder, O_DIRECTORY)) return FALSE;
  if (!syncOne(std::string(), O_DIRECTORY)) return FALSE;
  return done();
}

BOOL CHostTree::List(std::vector<TEntry>& entries, CString& error) {
  entries.clear();
  const int listed = m_Dir >= 0 ? ::openat(m_Dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
  DIR* d = listed >= 0 ? ::fdopendir(listed) : nullptr;
  if (!d) {
    const int e = errno;
    if (listed >= 0) ::close(listed);
    error.Format("\"%s\": %s", Shown(CString()).GetString(), HostErrorText(e).GetString());
    return FALSE;
  }
  while (dirent* e = ::readdir(d)) {
    const std::string n = e->d_name;
    if (n == "." || n == "..") continue;
    struct stat st;
    TEntry entry;
    entry.name = n.c_str();
    if (::fstatat(m_Dir, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
      entry.kind = 2;
    else
      entry.kind = S_ISREG(st.st_mode) ? 0 : S_ISDIR(st.st_mode) ? 1 : 2;
    entries.push_back(entry);
  }
  ::closedir(d);
  return TRUE;
}

int CHostTree::OpenFile(const CString& name) {
  if (m_Dir < 0) {
    errno = EBADF;
    return -1;
  }
  const int fd = ::openat(m_Dir, Resolve(name), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    errno = EINVAL;
    return -1;
  }
  return fd;
}

}  // namespace cffiles
