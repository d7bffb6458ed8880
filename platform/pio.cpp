// Positioned 64-bit file I/O on the layer's file objects, and temporary files created exclusively.
#include "platform/pio.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <mutex>
#include <cstdlib>
#include <cstring>

#include "platform/files.h"
#include "platform/paths.h"
#include "platform/pio_object.h"

// Wraps host descriptors in handle objects and gives them positioned I/O, sizes, times and Win32
// error codes. Opens end in PioWrapFd, calls on a handle pass through PioCast, and PioClose ends
// the object. A named temporary file also takes a slot in g_tempSlots, a table shared with the
// signal handler that unlinks such files. It is created, written, then committed or discarded, and
// both of these close the handle. Until then an exclusive flock tells the stale-file clean-up that
// it is in use.
DWORD PioErrnoToWin32(int err) {
  switch (err) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR: return ERROR_ACCESS_DENIED;
    case EEXIST: return ERROR_FILE_EXISTS;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case ENOSPC: return ERROR_DISK_FULL;
    case EROFS: return ERROR_WRITE_PROTECT;
    case EBUSY: return ERROR_BUSY;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    // The code a non-blocking flock fails with when another open holds the lock.
    case EWOULDBLOCK: return ERROR_SHARING_VIOLATION;
    default: return ERROR_IO_DEVICE;
  }
}

std::string PioHostPath(LPCSTR path) {
  if (!path || !*path) return {};
  // Two leading slashes are not taken as host form; such a path goes through the Windows mapping.
  if (path[0] == '/' && path[1] != '/') return path;  // host form
  std::string host;
  if (!WindowsToHostPath(path, host)) return {};
  return host;
}

namespace {
// The tick count at the host's second zero: added by ToTicks, subtracted by FromTicks.
constexpr ULONGLONG kTicks1970 = 116444736000000000ull;
ULONGLONG ToTicks(const struct timespec& ts) {
  // Times before 1970 become 0, as the unsigned sum below cannot take negative seconds.
  if (ts.tv_sec < 0) return 0;
  return kTicks1970 + static_cast<ULONGLONG>(ts.tv_sec) * 10000000ull + static_cast<ULONGLONG>(ts.tv_nsec) / 100;
}
// The inverse of ToTicks, except that earlier times are raised to 1970. For kTicks1970 + 10000005
// the quotient gives 1 second and the remainder 5 * 100 = 500 ns.
struct timespec FromTicks(ULONGLONG t) {
  struct timespec ts;
  if (t < kTicks1970) t = kTicks1970;
  ts.tv_sec = static_cast<time_t>((t - kTicks1970) / 10000000ull);
  ts.tv_nsec = static_cast<long>((t - kTicks1970) % 10000000ull * 100);
  return ts;
}
}  // namespace

BOOL PioGetFileInfo(HANDLE h, ULONGLONG* size, ULONGLONG* creation, ULONGLONG* lastAccess, ULONGLONG* lastWrite) {
  PioObject* o = PioCast(h);
  if (!o) { SetLastError(ERROR_INVALID_HANDLE); return FALSE; }
  struct stat st;
  if (::fstat(o->fd, &st) != 0) { SetLastError(PioErrnoToWin32(errno)); return FALSE; }
  // A nonzero limit is the size of a device, which fstat does not report in st_size.
  if (size) *size = o->limit ? o->limit : static_cast<ULONGLONG>(st.st_size);
  if (creation) *creation = ToTicks(st.st_ctim);
  if (lastAccess) *lastAccess = ToTicks(st.st_atim);
  if (lastWrite) *lastWrite = ToTicks(st.st_mtim);
  return TRUE;
}

BOOL PioSetFileTimes(HANDLE h, ULONGLONG lastAccess, ULONGLONG lastWrite) {
  PioObject* o = PioCast(h);
  if (!o) { SetLastError(ERROR_INVALID_HANDLE); return FALSE; }
  struct timespec ts[2];
  ts[0] = FromTicks(lastAccess);
  ts[1] = FromTicks(lastWrite);
  // UTIME_OMIT makes futimens ignore the whole entry, so the 1970 value that FromTicks made of a 0
  // is never stored.
  if (!lastAccess) ts[0].tv_nsec = UTIME_OMIT;
  if (!lastWrite) ts[1].tv_nsec = UTIME_OMIT;
  if (::futimens(o->fd, ts) != 0) { SetLastError(PioErrnoToWin32(errno)); return FALSE; }
  return TRUE;
}

PioObject* PioCast(HANDLE h) {
  auto* o = static_cast<PioObject*>(h);
  // Null and INVALID_HANDLE_VALUE are ruled out before the magic is read, since neither points to
  // an object. PioClose clears the magic before it deletes the object.
  if (!h || h == INVALID_HANDLE_VALUE || o->magic != PioObject::kMagic) return nullptr;
  return o;
}

BOOL PioIsHandle(HANDLE h) { return PioCast(h) != nullptr; }

// The object takes over the descriptor: PioClose closes it, so the caller must not.
HANDLE PioWrapFd(int fd, DWORD access) {
  auto* o = new PioObject;
  o->fd = fd;
  o->access = access;
  return o;
}

HANDLE PioOpenHost(const std::string& host, DWORD access, int creation, BOOL exclusive, bool blockDevice,
                   unsigned long long* device) {
  if (host.empty()) { SetLastError(ERROR_PATH_NOT_FOUND); return INVALID_HANDLE_VALUE; }
  // Never blocking (a pipe would hold the open), never truncating before the kind is known.
  int fl = O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
  fl |= (access & PIO_WRITE) ? ((access & PIO_READ) ? O_RDWR : O_WRONLY) : O_RDONLY;
  // Truncation waits until the kind is checked and the lock is held. O_TRUNC in the open would
  // empty a file that another handle holds exclusively.
  bool truncate = false;
  switch (creation) {
    case PIO_CREATE_NEW: fl |= O_CREAT | O_EXCL; break;
    case PIO_CREATE_ALWAYS: fl |= O_CREAT; truncate = true; break;
    case PIO_OPEN_ALWAYS: fl |= O_CREAT; break;
    default: break;
  }
  // A missing device must fail to open, not come into being as a regular file of that name.
  if (blockDevice) fl &= ~(O_CREAT | O_EXCL);
  int fd = ::open(host.c_str(), fl, 0644);
  if (fd < 0) {
    int e = errno;
    DWORD code = PioErrnoToWin32(e);
    if (e == ENOENT) {
      // ENOENT fits both a missing file and a missing folder, so the parent decides the code. For
      // "/a/b/c" it looks at "/a/b"; for "/c" the parent is empty and the code stays
      // ERROR_FILE_NOT_FOUND.
      std::string dir = host.substr(0, host.find_last_of('/') == std::string::npos ? 0 : host.find_last_of('/'));
      struct stat st;
      if (!dir.empty() && ::stat(dir.c_str(), &st) != 0) code = ERROR_PATH_NOT_FOUND;
    }
    if (e == ENXIO) code = ERROR_ACCESS_DENIED;  // a pipe without a reader
    SetLastError(code);
    return INVALID_HANDLE_VALUE;
  }
  struct stat st;
  const bool kindOk = ::fstat(fd, &st) == 0 && (blockDevice ? S_ISBLK(st.st_mode) : S_ISREG(st.st_mode));
  if (!kindOk) {
    ::close(fd);
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  // The number of the device itself (st_rdev), not of the file system that holds its node.
  if (device) *device = static_cast<unsigned long long>(st.st_rdev);
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  // The lock is advisory and does not wait: it stops other exclusive opens, while an open without
  // 'exclusive' never asks for it. It goes when the descriptor is closed.
  if (exclusive && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    SetLastError(ERROR_SHARING_VIOLATION);
    return INVALID_HANDLE_VALUE;
  }
  if (truncate && ::ftruncate(fd, 0) != 0) {
    // The code is taken before close, which may change errno.
    DWORD code = PioErrnoToWin32(errno);
    ::close(fd);
    SetLastError(code);
    return INVALID_HANDLE_VALUE;
  }
  return PioWrapFd(fd, access);
}

HANDLE PioOpen(LPCSTR path, DWORD access, int creation, BOOL exclusive) {
  return PioOpenHost(PioHostPath(path), access, creation, exclusive);
}

BOOL PioReadAt(HANDLE h, void* buf, DWORD len, ULONGLONG offset, DWORD* done) {
  PioObject* o = PioCast(h);
  if (done) *done = 0;
  if (!o) { SetLastError(ERROR_INVALID_HANDLE); return FALSE; }
  // A handle with failRead set refuses every read, before its access is looked at; failWrite does
  // the same for writes.
  if (o->failRead) { SetLastError(ERROR_CRC); return FALSE; }
  if (!(o->access & PIO_READ)) { SetLastError(ERROR_ACCESS_DENIED); return FALSE; }
  DWORD got = 0;
  // pread may return less than asked, so the loop goes on until the request is full or the end is
  // met. An error after some bytes returns FALSE with those bytes counted in *done.
  while (got < len) {
    ssize_t n = ::pread(o->fd, static_cast<char*>(buf) + got, len - got, static_cast<off_t>(offset + got));
    if (n < 0) {
      if (errno == EINTR) continue;
      SetLastError(PioErrnoToWin32(errno));
      if (done) *done = got;
      return FALSE;
    }
    if (n == 0) break;
    got += static_cast<DWORD>(n);
  }
  if (done) *done = got;
  return TRUE;
}

BOOL PioWriteAt(HANDLE h, const void* buf, DWORD len, ULONGLONG offset, DWORD* done) {
  PioObject* o = PioCast(h);
  if (done) *done = 0;
  if (!o) { SetLastError(ERROR_INVALID_HANDLE); return FALSE; }
  if (o->failWrite) { SetLastError(ERROR_WRITE_FAULT); return FALSE; }
  if (!(o->access & PIO_WRITE)) { SetLastError(ERROR_ACCESS_DENIED); return FALSE; }
  if (o->limit && offset + len > o->limit) {
    // A device does not grow: a transfer past its end moves what fits.
    len = offset >= o->limit ? 0 : static_cast<DWORD>(o->limit - offset);
  }
  DWORD put = 0;
  while (put < len) {
    ssize_t n = ::pwrite(o->fd, static_cast<const char*>(buf) + put, len - put, static_cast<off_t>(offset + put));
    if (n < 0) {
      if (errno == EINTR) continue;
      SetLastError(PioErrnoToWin32(errno));
      if (done) *done = put;
      return FALSE;
    }
    put += static_cast<DWORD>(n);
  }
  if (done) *done = put;
  return TRUE;
}

BOOL PioGetSize(HANDLE h, ULONGLONG* size) {
  PioObject* o = PioCast(h);
  if (!o) { SetLastError(ERROR_INVALID_HANDLE); return FALSE; }
  if (o->limit) { *size = o->limit; return TRUE; }
  struct stat st;
  if (::fstat(o->fd, &st) != 0) { SetLastError(PioErrnoToWin32(errno)); return FALSE; }
  *size = static_cast<ULONGLONG>(st.st_size);
  return TRUE;
}

// Access is not tested here: on a handle opened only for reading, ftruncate itself fails.
BOOL PioSetSize(HANDLE h, ULONGLONG size) {
  PioObject* o = PioCast(h);
  if (!o) { SetLastError(ERROR_INVALID_HANDLE); return FALSE; }
  if (::ftruncate(o->fd, static_cast<off_t>(size)) != 0) { SetLastError(PioErrnoToWin32(errno)); return FALSE; }
  return TRUE;
}

BOOL PioReserve(HANDLE h, ULONGLONG size) {
  PioObject* o = PioCast(h);
  if (!o) { SetLastError(ERROR_INVALID_HANDLE); return FALSE; }
  // posix_fallocate rejects a length of 0, so an empty reservation succeeds without it.
  if (size == 0) return TRUE;
  // off_t is signed; a larger value would turn negative in the cast.
  if (size > static_cast<ULONGLONG>(LLONG_MAX)) { SetLastError(ERROR_INVALID_PARAMETER); return FALSE; }
  struct stat st;
  const bool known = ::fstat(o->fd, &st) == 0;
  // The error comes back as the result, not in errno.
  const int e = ::posix_fallocate(o->fd, 0, static_cast<off_t>(size));
  if (e != 0) {
    // A failed reservation may have grown the file: it keeps the size it had.
    if (known && static_cast<ULONGLONG>(st.st_size) < size) (void)::ftruncate(o->fd, st.st_size);
    SetLastError(PioErrnoToWin32(e));
    return FALSE;
  }
  return TRUE;
}

BOOL PioFlush(HANDLE h) {
  PioObject* o = PioCast(h);
  if (!o) { SetLastError(ERROR_INVALID_HANDLE); return FALSE; }
  // EINVAL and EROFS mean that the descriptor's file cannot be synced, which counts as success.
  if (::fdatasync(o->fd) != 0 && errno != EINVAL && errno != EROFS) { SetLastError(PioErrnoToWin32(errno)); return FALSE; }
  return TRUE;
}

namespace {
// Declared ahead for PioClose; the slot table it works on comes further down.
void ForgetTempName(PioObject* o);
}  // namespace

BOOL PioClose(HANDLE h) {
  PioObject* o = PioCast(h);
  if (!o) { SetLastError(ERROR_INVALID_HANDLE); return FALSE; }
  // The hook runs first, while the descriptor is open and the object whole. The temporary file's
  // slot is freed next, so a later signal no longer unlinks that name.
  if (o->onClose) o->onClose(o);
  ForgetTempName(o);
  ::close(o->fd);
  o->magic = 0;
  delete o;
  return TRUE;
}

std::string PioTempFolder() {
  // The layer's temporary folder (a private per-user folder unless TMPDIR names one).
  char buf[MAX_PATH + 1];
  const DWORD n = GetTempPath(sizeof buf, buf);
  // A result of sizeof buf or more means that the path did not fit, so the buffer is not used. An
  // unmapped path leaves s empty too, and the environment then decides.
  std::string s = n > 0 && n < sizeof buf ? PioHostPath(buf) : std::string();
  if (s.empty()) {
    const char* t = std::getenv("TMPDIR");
    s = t && *t ? t : "/tmp";
  }
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

namespace {
// Named temporary files alive in this process. A SIGINT or SIGTERM removes them before the
// signal takes its course; fixed slots, so the handler needs no allocation and no lock.
constexpr int kTempSlots = 64;
// A slot goes from 0 to 1 to 2 and back to 0. The handler reads the path in state 2 only, so it
// never meets a half-copied name.
struct TTempSlot {
  std::atomic<int> state{0};  // 0 free, 1 being filled, 2 holds a name
  char path[PATH_MAX];
};
TTempSlot g_tempSlots[kTempSlots];
struct sigaction g_previousInt, g_previousTerm;
std::once_flag g_signalsOnce;

void RemoveTempFilesOnSignal(int sig, siginfo_t* info, void* context) {
  for (TTempSlot& slot : g_tempSlots)
    if (slot.state.load() == 2) ::unlink(slot.path);
  // Hands the signal on to whatever was installed before, in the form that its flags call for.
  struct sigaction* previous = sig == SIGINT ? &g_previousInt : &g_previousTerm;
  if (previous->sa_flags & SA_SIGINFO) {
    if (previous->sa_sigaction) previous->sa_sigaction(sig, info, context);
    return;
  }
  if (previous->sa_handler != SIG_DFL && previous->sa_handler != SIG_IGN) {
    previous->sa_handler(sig);
    return;
  }
  ::sigaction(sig, previous, nullptr);
  ::raise(sig);
}

void InstallSignalCleanup() {
  std::call_once(g_signalsOnce, [] {
    for (int sig : {SIGINT, SIGTERM}) {
      struct sigaction* previous = sig == SIGINT ? &g_previousInt : &g_previousTerm;
      // The earlier action is stored before the handler is installed, because the handler reads it
      // as soon as a signal comes.
      if (::sigaction(sig, nullptr, previous) != 0) continue;
      if (!(previous->sa_flags & SA_SIGINFO) && previous->sa_handler == SIG_IGN) continue;  // never ends us
      struct sigaction sa {};
      sa.sa_sigaction = RemoveTempFilesOnSignal;
      sa.sa_flags = SA_SIGINFO | SA_RESTART;
      sigemptyset(&sa.sa_mask);
      ::sigaction(sig, &sa, nullptr);
    }
  });
}

// Returns the slot that ForgetTempName later frees, or -1 when the name is too long or no slot is
// free. The file stays usable without a slot.
int RegisterTempName(const std::string& path) {
  if (path.size() >= PATH_MAX) return -1;
  for (int i = 0; i < kTempSlots; ++i) {
    int expected = 0;
    // The exchange claims a free slot for one thread, so two files created at once cannot share
    // it.
    if (!g_tempSlots[i].state.compare_exchange_strong(expected, 1)) continue;
    std::memcpy(g_tempSlots[i].path, path.c_str(), path.size() + 1);
    g_tempSlots[i].state.store(2);
    return i;
  }
  return -1;  // all slots taken: this file is only removed by the next clean-up of its folder
}

void ForgetTempName(PioObject* o) {
  if (o->tempSlot >= 0) g_tempSlots[o->tempSlot].state.store(0);
  o->tempSlot = -1;
}

// The mask can only be read by setting it, so it is 0 for a moment and then put back. A mask of
// 022 gives 0644.
mode_t NewFileMode() {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}
}  // namespace

// A file counts as stale when its exclusive lock can be taken at once. Temporary files being
// written hold that lock through their open handle, and the kernel drops it when their process
// dies.
void PioRemoveStaleFiles(const std::string& dir, const std::function<bool(const std::string&)>& matches) {
  if (dir.empty()) return;
  DIR* d = ::opendir(dir.c_str());
  if (!d) return;
  while (dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (!matches(name)) continue;
    const std::string path = dir + "/" + name;
    // O_NOFOLLOW skips links, and O_NONBLOCK keeps a pipe of a matching name from holding the
    // open.
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st;
    // Only this user's own files, and only those no live writer holds.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0)
      ::unlink(path.c_str());
    ::close(fd);
  }
  ::closedir(d);
}

void PioRemoveStaleTempFiles(LPCSTR folder, LPCSTR prefix) {
  std::string dir = folder && *folder ? PioHostPath(folder) : PioTempFolder();
  const std::string p = prefix ? prefix : "";
  // Without a prefix, the name test would take every ten-character name that ends in ".tmp".
  if (dir.empty() || p.empty()) return;
  // "<prefix>XXXXXX.tmp" as PioCreateTempFile names them.
  PioRemoveStaleFiles(dir, [&p](const std::string& name) {
    // Six random characters and ".tmp" make the 10: with the prefix "abc" a name has 13
    // characters.
    return name.size() == p.size() + 10 && name.compare(0, p.size(), p) == 0 &&
           name.compare(name.size() - 4, 4, ".tmp") == 0;
  });
}

HANDLE PioCreateTempFile(LPCSTR folder, LPCSTR prefix, BOOL deleteOnClose, std::string* name) {
  std::string dir = folder && *folder ? PioHostPath(folder) : PioTempFolder();
  if (dir.empty()) { SetLastError(ERROR_PATH_NOT_FOUND); return INVALID_HANDLE_VALUE; }
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  std::string tmpl = dir + "/" + (prefix ? prefix : "") + "XXXXXX.tmp";
  std::string buf = tmpl;
  if (!deleteOnClose) InstallSignalCleanup();  // before the file exists
  // The 4 is the length of ".tmp", which keeps the X's in front of it. The call writes the chosen
  // name into buf.
  int fd = ::mkostemps(buf.data(), 4, O_CLOEXEC);  // O_EXCL, mode 0600
  if (fd < 0) { SetLastError(PioErrnoToWin32(errno)); return INVALID_HANDLE_VALUE; }
  // Named at once, so a signal that comes now already removes it.
  const int slot = deleteOnClose ? -1 : RegisterTempName(buf);
  if (deleteOnClose) ::unlink(buf.c_str());
  auto* o = static_cast<PioObject*>(PioWrapFd(fd, PIO_READ | PIO_WRITE));
  if (!deleteOnClose) {
    // Held while it is written, so a clean-up of its folder by another process leaves it alone.
    ::flock(fd, LOCK_EX | LOCK_NB);
    // Only a named file gets tempName, and this is what CommitTempFile and PioDiscardTempFile go
    // by.
    o->tempName = buf;
    o->tempSlot = slot;
  }
  if (name) *name = buf;
  return o;
}

namespace {
// Sets the mode and syncs through the descriptor, closes the handle, then renames. Syncing before
// the rename keeps the target name from pointing to data that is not yet on disk; sync = false
// leaves that to a later PioSyncFileSystems.
BOOL CommitTempFile(HANDLE h, LPCSTR target, bool sync) {
  PioObject* o = PioCast(h);
  // A file made with deleteOnClose has no name left to rename, so it is refused.
  if (!o || o->tempName.empty()) { SetLastError(ERROR_INVALID_HANDLE); return FALSE; }
  // Copied because PioClose deletes the object that holds the name.
  std::string tmp = o->tempName;
  std::string dst = PioHostPath(target);
  // The new file takes the mode of the file it replaces (a new one: the usual mode of new files).
  struct stat old;
  ::fchmod(o->fd, !dst.empty() && ::stat(dst.c_str(), &old) == 0 && S_ISREG(old.st_mode) ? (old.st_mode & 07777)
                                                                                       : NewFileMode());
  BOOL ok = !sync || ::fsync(o->fd) == 0 || errno == EINVAL;
  // errno is read before PioClose can change it.
  DWORD err = ok ? 0 : PioErrnoToWin32(errno);
  PioClose(h);
  // rename works within one file system only. A temporary file made on another one than the
  // target's fails with EXDEV, which maps to ERROR_IO_DEVICE, so it should be created in the
  // target's folder.
  if (ok && (dst.empty() || ::rename(tmp.c_str(), dst.c_str()) != 0)) {
    ok = FALSE;
    err = dst.empty() ? ERROR_PATH_NOT_FOUND : PioErrnoToWin32(errno);
  }
  if (!ok) {
    ::unlink(tmp.c_str());
    // Set last, so that the calls of the clean-up cannot replace the code.
    SetLastError(err);
  }
  return ok;
}
}  // namespace

BOOL PioCommitTempFile(HANDLE h, LPCSTR target) { return CommitTempFile(h, target, true); }
BOOL PioCommitTempFileUnsynced(HANDLE h, LPCSTR target) { return CommitTempFile(h, target, false); }

// A failing path does not stop the others: each remaining file system is still flushed, and the
// first error is reported at the end. An empty list succeeds.
BOOL PioSyncFileSystems(const std::vector<std::string>& paths) {
  std::vector<dev_t> done;
  DWORD err = 0;
  for (const std::string& path : paths) {
    const std::string host = PioHostPath(path.c_str());
    const int fd = host.empty() ? -1 : ::open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0) {
      if (!err) err = host.empty() ? ERROR_PATH_NOT_FOUND : PioErrnoToWin32(errno);
      if (fd >= 0) ::close(fd);
      continue;
    }
    bool seen = false;
    // File systems are told apart by st_dev: three paths, two of them on the same device, lead to
    // two syncfs calls.
    for (dev_t d : done) seen = seen || d == st.st_dev;
    if (!seen) {
      done.push_back(st.st_dev);
      if (::syncfs(fd) != 0 && !err) err = PioErrnoToWin32(errno);
    }
    ::close(fd);
  }
  if (err) SetLastError(err);
  return err == 0;
}

void PioDiscardTempFile(HANDLE h) {
  PioObject* o = PioCast(h);
  if (!o) return;
  // The name outlives the object this way; a file without one is just closed.
  std::string tmp = o->tempName;
  PioClose(h);
  if (!tmp.empty()) ::unlink(tmp.c_str());
}

BOOL PioIsFileOrNew(LPCSTR path) {
  std::string h = PioHostPath(path);
  struct stat st;
  if (h.empty()) return FALSE;
  // A link to nothing gives ENOENT and counts as new. A path that runs through a regular file
  // gives ENOTDIR and is refused.
  if (::stat(h.c_str(), &st) != 0) return errno == ENOENT;
  return S_ISREG(st.st_mode);
}

BOOL PioIsLink(LPCSTR path) {
  // Trailing slashes are taken off below, since lstat on "link/" would follow the link.
  std::string h = PioHostPath(path);
  while (h.size() > 1 && h.back() == '/') h.pop_back();
  struct stat st;
  return !h.empty() && ::lstat(h.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}
