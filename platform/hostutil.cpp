// Helpers shared by the layer's implementation files: error codes from errno, copying out to
// callers' buffers, ASCII case folding, host files and folders, object names, live processes.
#include "platform/hostutil.h"

#include <ftw.h>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// Gives the layer its common ground with the host: errno values become Win32 codes, text goes out
// to caller buffers, names are compared without regard to ASCII case, and files, folders and
// processes are checked through POSIX calls. The folder helpers build on each other, from making
// parents, to making one folder private, to finding a usable private name. Those that fail with a
// plain false mostly leave the reason in errno, which FailErrno can turn into the thread's last
// error.
DWORD ErrnoToWin32(int err, bool pathLookup) {
  switch (err) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return pathLookup ? ERROR_PATH_NOT_FOUND : ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM: return ERROR_ACCESS_DENIED;
    case EROFS: return ERROR_WRITE_PROTECT;
    case EEXIST: return ERROR_FILE_EXISTS;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case EISDIR: return ERROR_ACCESS_DENIED;
    case ENOSPC: return ERROR_DISK_FULL;
    case EDQUOT: return ERROR_DISK_FULL;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EBADF: return ERROR_INVALID_HANDLE;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case EBUSY: return ERROR_BUSY;
    case EWOULDBLOCK: return ERROR_SHARING_VIOLATION;
    case ELOOP: return ERROR_CANT_RESOLVE_FILENAME_LAYER;
    case EXDEV: return ERROR_NOT_SAME_DEVICE_LAYER;
    case EIO: return ERROR_IO_DEVICE;
    case EPIPE: return ERROR_BROKEN_PIPE;
    case ENOSYS:
    case ENOTSUP: return ERROR_NOT_SUPPORTED;
    default: return ERROR_INVALID_FUNCTION;
  }
}

// Must run before another call can change errno.
BOOL FailErrno(bool pathLookup) {
  SetLastError(ErrnoToWin32(errno, pathLookup));
  return FALSE;
}

DWORD CopyOutOrNeeded(const std::string& s, char* buf, DWORD size) {
  // A result not below 'size' tells the caller that nothing was written. Three characters need a
  // size of 4: with 4 the result is 3, with 3 it is 4.
  if (!buf || s.size() + 1 > size) return static_cast<DWORD>(s.size() + 1);
  memcpy(buf, s.c_str(), s.size() + 1);
  return static_cast<DWORD>(s.size());
}

DWORD CopyOutTruncated(std::string_view s, char* buf, DWORD size) {
  // Size 0 must leave here, as size - 1 below would wrap to a huge count.
  if (!buf || size == 0) return 0;
  size_t n = s.size() < size - 1 ? s.size() : size - 1;
  memcpy(buf, s.data(), n);
  buf[n] = '\0';
  return static_cast<DWORD>(n);
}

static inline unsigned char FoldAscii(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }

// Bytes are compared unsigned, so those above 127 sort after ASCII. When one text begins the other
// the shorter sorts first: "ab" against "ABC" gives -1.
int CompareNoCaseAscii(std::string_view a, std::string_view b) {
  size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = FoldAscii(static_cast<unsigned char>(a[i]));
    unsigned char y = FoldAscii(static_cast<unsigned char>(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

bool EqualNoCaseAscii(std::string_view a, std::string_view b) {
  return a.size() == b.size() && CompareNoCaseAscii(a, b) == 0;
}

std::string LowerAscii(std::string_view s) {
  std::string r(s);
  for (auto& c : r) c = static_cast<char>(FoldAscii(static_cast<unsigned char>(c)));
  return r;
}

bool ReadHostFile(const std::string& path, std::string& out) {
  // Opened without waiting and taken only as a regular file: a pipe in the place of a store or
  // settings file would hold the open (and every read) for ever.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return false;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    // Set after close, so the caller sees a refusal and not a stale errno.
    errno = EACCES;
    return false;
  }
  // The flag was needed only for the open; the reads below run in the ordinary blocking mode.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  // A failure before this point leaves the caller's text as it was; a failed read later can leave
  // part of the file in it.
  out.clear();
  char buf[65536];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      close(fd);
      return false;
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  return true;
}

bool MakeHostDirs(const std::string& path, unsigned mode) {
  if (path.empty()) return false;
  struct stat st;
  if (stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  size_t slash = path.find_last_of('/');
  if (slash != std::string::npos && slash > 0) {
    // Missing parents get 0755 whatever 'mode' is; only the last folder gets 'mode'. The recursion
    // ends at a folder that exists or at a path with no parent left.
    if (!MakeHostDirs(path.substr(0, slash), 0755)) return false;
  }
  if (mkdir(path.c_str(), mode) == 0) return true;
  // Another process may have made the folder since the stat above, which counts as success.
  return errno == EEXIST && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool EnsurePrivateHostDir(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash != std::string::npos && slash > 0 && !MakeHostDirs(path.substr(0, slash), 0755)) return false;
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  // Owner and mode are checked and changed through this descriptor, so they concern the same
  // folder even if the name is moved meanwhile.
  int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;  // a symbolic link or no folder
  struct stat st;
  bool ok = fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid();
  // Any group or other bit triggers the change: 0755 & 0077 is 0055, so the mode becomes 0700.
  if (ok && (st.st_mode & 0077) != 0) ok = fchmod(fd, 0700) == 0;
  close(fd);
  return ok;
}

std::string PrivateFolderUnder(const std::string& parent, const std::string& name, bool* fresh) {
  if (fresh) *fresh = false;
  const std::string base = (parent == "/" ? std::string() : parent) + "/" + name;
  if (EnsurePrivateHostDir(base)) return base;
  // The fixed order lets processes that meet the same taken names settle on the same folder.
  for (int i = 1; i <= 16; ++i) {
    const std::string candidate = base + "-" + std::to_string(i);
    if (EnsurePrivateHostDir(candidate)) return candidate;
  }
  std::string templ = base + "-XXXXXX";
  // mkdtemp writes the chosen name over the X's, so it needs a writable, NUL-terminated copy.
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) return std::string();
  if (fresh) *fresh = true;
  return buf.data();
}

namespace {
// Returns 0 even when the removal fails, since any other value would stop the walk and leave the
// remaining entries in place.
int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) { return remove(path) == 0 ? 0 : 0; }
}  // namespace

void RemoveHostTree(const std::string& path) {
  if (path.empty() || path == "/") return;
  // FTW_DEPTH visits a folder after its contents, when it can be empty and so removable.
  nftw(path.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

// '%' is escaped too, so different names keep different forms: "a/b" gives "a%2Fb", while "a%2Fb"
// gives "a%252Fb".
std::string SafeObjectName(std::string_view name) {
  static const char hex[] = "0123456789ABCDEF";
  std::string r;
  for (unsigned char c : name) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
        c == '.') {
      r += static_cast<char>(c);
    } else {
      r += '%';
      r += hex[c >> 4];
      r += hex[c & 15];
    }
  }
  // These two would name a folder itself or its parent; ".." becomes "%2E.".
  if (r == "." || r == "..") r = "%2E" + r.substr(1);
  return r;
}

bool HostProcessAlive(int pid) {
  // kill takes zero and negative ids as process groups, not as one process.
  if (pid <= 0) return false;
  if (kill(pid, 0) == 0) return true;
  // Being refused permission to signal a process still proves that it exists.
  if (errno == EPERM) return true;
  return false;
}
