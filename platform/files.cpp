// Files and folders in Windows terms over the host file system: file objects and their share
// modes, names, finding, folders. File times are in filetimes.cpp, tree writes in
// treewriter.cpp, the atomic replacement in atomicfile.cpp, the watch of an open file's name in
// pathwatch.cpp.
#include "platform/files.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <mutex>
#include <vector>

#include "platform/environ.h"
#include "platform/files_internal.h"
#include "platform/handle.h"
#include "platform/hostutil.h"
#include "platform/kernelobj.h"
#include "platform/paths.h"
#include "platform/pathwatch.h"
#include "platform/process.h"
#include "platform/serial.h"
#include "platform/volume.h"

// Carries Windows file calls out on POSIX descriptors and host paths. A name passes through
// MapPath to become a host path, its status is checked, and then the host call is made; errno is
// translated into a last-error value on the way back. An open ends in a FileObject, registered as
// a kernel object, and later calls on the handle fetch it again through GetFile. Device handles
// share that object type but hand reads, writes and flushes to their HostDevice. Searches gather
// their whole result when they start, so FindNextFile just walks a stored list.
#define ERROR_NEGATIVE_SEEK_LAYER 131u

using namespace filelayer;

// ---- File objects ----------------------------------------------------------------------------------
namespace {

// Handles refer to this object through shared pointers. Handles made by DuplicateHandle therefore
// share one descriptor, one file position and one set of share marks, and a call still running
// keeps the descriptor open when another thread closes the handle.
class FileObject : public KObject {
public:
  // With a negative fd or a failed fstat, dev and ino stay 0.
  FileObject(int fd, std::string host) : KObject(KObjectKind::File), fd(fd), host(std::move(host)) {
    struct stat st;
    if (fd >= 0 && fstat(fd, &st) == 0) {
      dev = st.st_dev;
      ino = st.st_ino;
    }
  }
  ~FileObject() override {
    if (deleteOnClose) unlink(host.c_str());
    // A device's descriptor belongs to the HostDevice; closing it here as well would close the
    // same number twice.
    if (fd >= 0 && !device) close(fd);
    // Closing this descriptor ends its open file description, and the kernel drops the share marks
    // with it, so no unlocking is needed.
    if (lockFd >= 0) close(lockFd);
  }
  int fd;
  std::shared_ptr<HostDevice> device;  // owns fd when set
  int lockFd = -1;  // holds the share-mode marks
  // Host path used for the open, or empty for a wrapped descriptor given without a path; the name
  // check answers FALSE for an empty one.
  std::string host;
  bool deleteOnClose = false;
  // The opened file's identity (fixed for the descriptor's life), for name checks.
  dev_t dev = 0;
  ino_t ino = 0;
  // The name check's watch (see IsOpenFileWritableAtItsName).
  std::mutex watchMutex;
  // Guarded by watchMutex, together with watchedYes.
  CNameWatch watch;
  bool watchedYes = false;  // the last check found the name naming the file
};

// Both values that callers use for "no handle" are refused before the look-up. Callers keep the
// returned pointer for the whole call, which keeps the object alive meanwhile.
std::shared_ptr<FileObject> GetFile(HANDLE h) {
  if (h == INVALID_HANDLE_VALUE || !h) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return LookupKObjectAs<FileObject>(h, KObjectKind::File);
}

// Null until SetDeviceOpenHandler is called; CreateFile then answers ERROR_FILE_NOT_FOUND for
// device names.
std::atomic<DeviceOpenHandler> g_deviceHandler{nullptr};

// Share modes: every open holds read locks (open file description locks, so they belong to
// this open alone) on marker bytes far beyond any data: one for each access it has and one for
// each access it denies to others. An open fails when another open denies an access it wants, or
// has an access it denies. A short flock on the same descriptor makes check and take one step.
constexpr off_t kShareBase = static_cast<off_t>(1) << 62;
// Offsets from kShareBase. An open for reading that shares only reading holds kAccRead (base + 0)
// and kDenyWrite (base + 3).
enum : int { kAccRead = 0, kAccWrite = 1, kDenyRead = 2, kDenyWrite = 3 };

// Asks whether a write lock could be placed on the mark, without placing one. A write lock
// conflicts with read locks of other opens, whereas asking for a read lock would never find them.
// When the question itself fails, the mark counts as not held.
bool OthersHold(int fd, int mark) {
  struct flock fl = {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = kShareBase + mark;
  fl.l_len = 1;
  if (fcntl(fd, F_OFD_GETLK, &fl) != 0) return false;
  return fl.l_type != F_UNLCK;
}

// A read lock lets several opens hold the same mark at once, and it is the kind that a descriptor
// opened read-only, as lockFd is, may take.
bool Hold(int fd, int mark) {
  struct flock fl = {};
  fl.l_type = F_RDLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = kShareBase + mark;
  fl.l_len = 1;
  return fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

// Returns false only for a sharing conflict; true with lockFd at -1 means that no marks were
// taken. Example: A reads and shares reading, so it holds kAccRead and kDenyWrite. B, wanting to
// write, finds kDenyWrite and is refused; C, wanting to read with share 0, finds kAccRead, an
// access it denies, and is refused too.
bool AcquireShareState(const std::string& host, int fd, bool rd, bool wr, DWORD share, int& lockFd) {
  lockFd = -1;
  if (!rd && !wr) return true;  // an open for attributes only is never refused
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return true;
  (void)host;
  // A dup of fd would share its open file description, while this path gives a separate one to
  // carry the locks. It also reaches the right file when the name has been changed since.
  std::string self = "/proc/self/fd/" + std::to_string(fd);  // the same file, a new open of it
  lockFd = open(self.c_str(), O_RDONLY | O_CLOEXEC);
  if (lockFd < 0) return true;  // no marks possible: no emulation for this open
  // A signal can interrupt the wait, so it is taken up again. Without this lock two openers could
  // both check before either had set its marks, and both would succeed.
  while (flock(lockFd, LOCK_EX) != 0 && errno == EINTR) {
  }
  // A share bit that is absent is a denial, so share 0 denies both reading and writing.
  // FILE_SHARE_DELETE plays no part here.
  const bool denyRead = !(share & FILE_SHARE_READ), denyWrite = !(share & FILE_SHARE_WRITE);
  bool ok = !(rd && OthersHold(lockFd, kDenyRead)) && !(wr && OthersHold(lockFd, kDenyWrite)) &&
            !(denyRead && OthersHold(lockFd, kAccRead)) && !(denyWrite && OthersHold(lockFd, kAccWrite));
  if (ok) {
    if (rd) Hold(lockFd, kAccRead);
    if (wr) Hold(lockFd, kAccWrite);
    if (denyRead) Hold(lockFd, kDenyRead);
    if (denyWrite) Hold(lockFd, kDenyWrite);
  }
  // Only the flock is released. The marks are fcntl locks, a separate kind, and stay until lockFd
  // is closed.
  flock(lockFd, LOCK_UN);
  if (!ok) {
    close(lockFd);
    lockFd = -1;
  }
  return ok;
}

}  // namespace

namespace filelayer {

// ERROR_PATH_NOT_FOUND when the folder of 'host' is missing, else ERROR_FILE_NOT_FOUND.
DWORD MissingError(const std::string& host) {
  size_t slash = host.find_last_of('/');
  // For "/a/b" the folder is "/a". For "/b" the cut would leave an empty text, so "/" is named
  // outright.
  std::string parent = slash == 0 ? "/" : host.substr(0, slash);
  struct stat st;
  if (stat(parent.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return ERROR_PATH_NOT_FOUND;
  return ERROR_FILE_NOT_FOUND;
}

// ENOENT does not tell a missing file from a missing folder, but Windows callers expect two
// different codes, so the folder is looked at afterwards.
DWORD ErrorAfterErrno(int err, const std::string& host) {
  if (err == ENOENT) return MissingError(host);
  return ErrnoToWin32(err);
}

bool MapPath(LPCTSTR name, std::string& host) { return MapPath(name, host, nullptr); }

// Sets the last error only on failure. The missing pointer goes on to WindowsToHostPath as it is
// and may be null, as the two-argument form passes it.
bool MapPath(LPCTSTR name, std::string& host, bool* missing) {
  DWORD err = 0;
  if (!WindowsToHostPath(name, host, &err, missing)) {
    SetLastError(err);
    return false;
  }
  return true;
}

// Entries directly in the host root (drive C:'s root) are never created, changed or removed.
bool InHostRoot(const std::string& host) {
  // True for "/etc"; false for "/" itself, which is too short, and for "/etc/x", which has a
  // second slash.
  return host.size() > 1 && host[0] == '/' && host.find('/', 1) == std::string::npos;
}

// True means refused, with the last error already set, so callers can chain it after MapPath with
// || and simply return.
bool RefuseRoot(const std::string& host) {
  if (!InHostRoot(host)) return false;
  SetLastError(ERROR_ACCESS_DENIED);
  return true;
}

std::string BaseName(const std::string& host) {
  size_t slash = host.find_last_of('/');
  return slash == std::string::npos ? host : host.substr(slash + 1);
}

// Gives a usable folder in each case: "." for a name without a slash, "/" for an entry of the
// root, and "/a" for "/a/b".
std::string ParentOf(const std::string& host) {
  size_t slash = host.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : host.substr(0, slash);
}

}  // namespace filelayer

namespace {

// Read-only reflects the owner's write bit alone, not whether this user could write. A folder ".x"
// with mode 0555 gives DIRECTORY, READONLY and HIDDEN together. For character and block devices
// the result is replaced, not added to.
DWORD AttributesOf(const struct stat& st, const std::string& name) {
  DWORD a = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
  if (!(st.st_mode & S_IWUSR)) a |= FILE_ATTRIBUTE_READONLY;
  if (!name.empty() && name[0] == '.' && name != "." && name != "..") a |= FILE_ATTRIBUTE_HIDDEN;
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) a = FILE_ATTRIBUTE_DEVICE;
  return a;
}

// An access of 0, or one for attributes only, makes both tests false. CreateFile then opens
// read-only and AcquireShareState takes no marks.
bool WantsRead(DWORD access) { return access & (GENERIC_READ | GENERIC_ALL | FILE_READ_DATA); }
bool WantsWrite(DWORD access) {
  return access & (GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA | FILE_APPEND_DATA);
}

}  // namespace

namespace filelayer {

// write may take fewer bytes than offered, so the rest is offered again. On false, errno holds the
// reason and part of the data may already be written.
bool WriteAll(int fd, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = write(fd, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Copies up to 'length' bytes of 'in' from 'position' on to the end of 'out' (at its file
// position); the number copied, less at the source's end, or -1 (errno set). The kernel copies
// them where it can (no pass through the program's memory), else through a buffer.
long long CopyRange(int in, off_t position, int out, unsigned long long length) {
  unsigned long long done = 0;
  bool kernel = true;
  std::vector<char> buf;
  while (done < length) {
    // Length may be ~0ull, so each request is capped at 1 GiB, which fits both size_t and the
    // signed result.
    const size_t part = static_cast<size_t>(std::min<unsigned long long>(length - done, 1u << 30));
    ssize_t n;
    if (kernel) {
      // The offset is passed separately, so the position of 'in' does not move. It is worked out
      // anew from 'done' each time, which lets the buffer path go on at the exact byte where the
      // kernel path stopped. The target gets no offset and advances its own position.
      loff_t from = position + static_cast<off_t>(done);
      n = copy_file_range(in, &from, out, nullptr, part, 0);
      // EBADF is in the list because copy_file_range gives it for a target opened for appending,
      // where a plain write works. If a descriptor really is bad, the buffer path fails in turn
      // and returns -1.
      if (n < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP ||
                    errno == EBADF || errno == EPERM || errno == ETXTBSY)) {
        kernel = false;  // not between these two files: the buffer does it
        continue;
      }
    } else {
      if (buf.empty()) buf.resize(1 << 16);
      n = pread(in, buf.data(), std::min(part, buf.size()), position + static_cast<off_t>(done));
      // The bytes must all reach 'out' before 'done' grows; after a failure here the target may
      // hold part of this block.
      if (n > 0 && !WriteAll(out, buf.data(), static_cast<size_t>(n))) return -1;
    }
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (n == 0 && kernel) {
      kernel = false;  // the end, or a file whose size says nothing (the buffer reads on)
      continue;
    }
    if (n == 0) break;
    done += static_cast<unsigned long long>(n);
  }
  return static_cast<long long>(done);
}

// The whole of 'in' to the end of 'out'.
bool CopyFd(int in, int out) { return CopyRange(in, 0, out, ~0ull) >= 0; }

}  // namespace filelayer

// Takes over the descriptor: it is closed with the last handle, so the caller must not close it.
// No share marks are set for it.
HANDLE WrapHostFileDescriptor(int fd, const char* hostPath) {
  if (fd < 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return INVALID_HANDLE_VALUE;
  }
  return RegisterKObject(std::make_shared<FileObject>(fd, hostPath ? hostPath : ""));
}

// The descriptor is lent, not given: the FileObject still closes it, so it is good only while a
// handle keeps that object alive.
int GetHostFileDescriptor(HANDLE file) {
  auto f = GetFile(file);
  return f ? f->fd : -1;
}

void SetDeviceOpenHandler(DeviceOpenHandler handler) { g_deviceHandler = handler; }

// The object gets the device's descriptor number for calls such as fstat, while the device remains
// its owner.
HANDLE WrapHostDevice(std::shared_ptr<HostDevice> device, const char* hostPath) {
  if (!device || device->Descriptor() < 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return INVALID_HANDLE_VALUE;
  }
  auto obj = std::make_shared<FileObject>(device->Descriptor(), hostPath ? hostPath : "");
  obj->device = std::move(device);
  return RegisterKObject(obj);
}

// Null in two cases, an unknown handle and a handle to a plain file; the second is reported as
// ERROR_INVALID_HANDLE here.
std::shared_ptr<HostDevice> GetHostDevice(HANDLE file) {
  auto f = GetFile(file);
  if (f && !f->device) SetLastError(ERROR_INVALID_HANDLE);
  return f ? f->device : nullptr;
}

// Removes the handle, not necessarily the object: a duplicate or a running call may still hold it,
// and the descriptor is closed when the last of them lets go.
BOOL CloseHandle(HANDLE h) {
  if (h == GetCurrentProcess()) return TRUE;
  if (!h || h == INVALID_HANDLE_VALUE || !UnregisterKObject(h)) return Fail(ERROR_INVALID_HANDLE);
  NotifyKObjectChange();
  return TRUE;
}

// The new handle refers to the same object, so a seek through one handle moves the other. The
// access and inherit arguments are ignored, and both processes must be the current one.
BOOL DuplicateHandle(HANDLE srcProcess, HANDLE src, HANDLE dstProcess, HANDLE* dst, DWORD, BOOL, DWORD options) {
  if (srcProcess != GetCurrentProcess() || dstProcess != GetCurrentProcess() || !dst)
    return Fail(ERROR_INVALID_PARAMETER);
  // The current-process value is not looked up like other handles; opening the process by its id
  // gives a real handle instead.
  if (src == GetCurrentProcess()) {
    *dst = OpenProcess(PROCESS_ALL_ACCESS, FALSE, GetCurrentProcessId());
    return *dst ? TRUE : FALSE;
  }
  auto obj = LookupKObject(src);
  if (!obj) return FALSE;
  *dst = RegisterKObject(obj);
  // The source goes only after the new handle is registered, so the object always has a holder in
  // between.
  if (options & DUPLICATE_CLOSE_SOURCE) UnregisterKObject(src);
  return TRUE;
}

// Checks run from cheap to binding: the special names, the status of the name, the open, the
// status of the descriptor, the share marks, and only then truncation. A failure on the way closes
// what was opened. The security attributes and the template handle are ignored. The last error is
// set on success too.
HANDLE CreateFile(LPCTSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES, DWORD creation,
                  DWORD flagsAndAttrs, HANDLE) {
  if (!name || !*name) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  if (ParseSerialPortName(name, nullptr)) return OpenSerialPort(name, access);
  // Matches "\\.\" with either kind of slash. Each test runs only when the one before it held, so
  // a short name is not read beyond its NUL.
  if (IsPathSeparator(name[0]) && IsPathSeparator(name[1]) && name[2] == '.' && IsPathSeparator(name[3])) {
    if (DeviceOpenHandler h = g_deviceHandler.load()) return h(name, access, share, creation, flagsAndAttrs);
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  // The five creation values are consecutive, from CREATE_NEW to TRUNCATE_EXISTING, so one range
  // test covers them.
  if (creation < CREATE_NEW || creation > TRUNCATE_EXISTING) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  std::string host;
  if (!MapPath(name, host)) return INVALID_HANDLE_VALUE;
  const bool noFollow = flagsAndAttrs & FILE_FLAG_OPEN_REPARSE_POINT;
  const bool rd = WantsRead(access), wr = WantsWrite(access);
  struct stat st;
  // With noFollow the link itself is looked at, so that it can be refused below; otherwise a link
  // counts as what it points to.
  bool exists = (noFollow ? lstat(host.c_str(), &st) : stat(host.c_str(), &st)) == 0;
  if (exists && noFollow && S_ISLNK(st.st_mode)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  if (exists && creation == CREATE_NEW) {
    SetLastError(ERROR_FILE_EXISTS);
    return INVALID_HANDLE_VALUE;
  }
  if (!exists && (creation == OPEN_EXISTING || creation == TRUNCATE_EXISTING)) {
    SetLastError(MissingError(host));
    return INVALID_HANDLE_VALUE;
  }
  // O_TRUNC is not among the open flags. The file is emptied by ftruncate after the share check,
  // so an open that is refused leaves the contents as they were.
  const bool truncate = creation == CREATE_ALWAYS || creation == TRUNCATE_EXISTING;
  // Reading an existing entry of the root is allowed; only opens that would write, empty or create
  // one are refused.
  if ((wr || truncate || !exists) && RefuseRoot(host)) return INVALID_HANDLE_VALUE;
  int flags = O_CLOEXEC | (noFollow ? O_NOFOLLOW : 0);
  if (exists && S_ISDIR(st.st_mode)) {
    // As on the platform, a folder opens only with FILE_FLAG_BACKUP_SEMANTICS. It is opened
    // read-only whatever access was asked for.
    if (!(flagsAndAttrs & FILE_FLAG_BACKUP_SEMANTICS) || truncate) {
      SetLastError(ERROR_ACCESS_DENIED);
      return INVALID_HANDLE_VALUE;
    }
    flags |= O_RDONLY | O_DIRECTORY;
  } else if (exists && !S_ISREG(st.st_mode)) {
    // A pipe, socket or device where a file is expected: an open could block for ever, and
    // its data is no file's. Refused before it is opened.
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  } else {
    // The missing owner write bit stands for the read-only attribute. It is tested here because
    // the host's open would let the superuser through.
    if (exists && !(st.st_mode & S_IWUSR) && (wr || truncate)) {
      SetLastError(ERROR_ACCESS_DENIED);
      return INVALID_HANDLE_VALUE;
    }
    flags |= (rd && wr) ? O_RDWR : (wr ? O_WRONLY : O_RDONLY);
    if (truncate && !wr) flags = (flags & ~O_ACCMODE) | O_WRONLY;
    // O_EXCL makes the open fail if the name has appeared since the status check. "Not existing"
    // thus stays true below, where the new entry is noted and the last error is chosen.
    if (!exists) flags |= O_CREAT | O_EXCL;
    // Data appended only: every write goes to the file's end as it is then, in one call.
    if ((access & FILE_APPEND_DATA) && !(access & (GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA))) flags |= O_APPEND;
  }
  // The umask still narrows these bits. A file created with 0444 shows as read-only afterwards,
  // yet the descriptor that created it can write.
  mode_t mode = (flagsAndAttrs & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
  // Without blocking: the name may have become a pipe since the check above.
  flags |= O_NONBLOCK | O_NOCTTY;
  int fd = open(host.c_str(), flags, mode);
  if (fd < 0 && errno == EEXIST && creation != CREATE_NEW) {
    // Created by someone else meanwhile: open it as existing.
    exists = true;
    // A link whose target is missing also gets here: stat reported nothing, and O_EXCL does not
    // follow links. This second open then fails with ENOENT.
    fd = open(host.c_str(), flags & ~(O_CREAT | O_EXCL), mode);
  }
  if (fd < 0) {
    // With O_NOFOLLOW, ELOOP says that the name is now a link, which gets the same answer as a
    // link found by the earlier check.
    SetLastError(errno == ELOOP ? ERROR_ACCESS_DENIED : ErrorAfterErrno(errno, host));
    return INVALID_HANDLE_VALUE;
  }
  struct stat opened;
  // The first check looked at the name, this one looks at what was really opened. A folder passes
  // only if it was asked for as one.
  if (fstat(fd, &opened) != 0 || !(S_ISREG(opened.st_mode) || (S_ISDIR(opened.st_mode) && (flags & O_DIRECTORY)))) {
    close(fd);
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  // Later reads and writes are meant to wait as usual. The flags are read back first so that
  // O_APPEND survives.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  // Share modes among the layer's users (see the header).
  int lockFd = -1;
  // Emptying a file counts as writing, so it is refused while another open denies writing, even if
  // the caller asked for no write access.
  if (!AcquireShareState(host, fd, rd, wr || truncate, share, lockFd)) {
    close(fd);
    SetLastError(ERROR_SHARING_VIOLATION);
    return INVALID_HANDLE_VALUE;
  }
  if (truncate && exists && ftruncate(fd, 0) != 0) {
    DWORD e = ErrnoToWin32(errno);
    close(fd);
    if (lockFd >= 0) close(lockFd);
    SetLastError(e);
    return INVALID_HANDLE_VALUE;
  }
  if (!exists) NoteHostEntryAdded(host);
  auto obj = std::make_shared<FileObject>(fd, host);
  obj->lockFd = lockFd;
  // Set only after the last failure exit, so that an open which fails never deletes the file.
  obj->deleteOnClose = (flagsAndAttrs & FILE_FLAG_DELETE_ON_CLOSE) != 0;
  HANDLE h = RegisterKObject(obj);
  // Set last, so that nothing called above can overwrite it. Callers of CREATE_ALWAYS and
  // OPEN_ALWAYS learn from it whether the file was there before.
  SetLastError((exists && (creation == CREATE_ALWAYS || creation == OPEN_ALWAYS)) ? ERROR_ALREADY_EXISTS : 0);
  return h;
}

namespace {

// Whether the name names the open file and it may be written: one call.
bool NameNamesFile(const FileObject& f) {
  struct stat named;
  if (stat(f.host.c_str(), &named) != 0) return false;
  // Device and inode together identify a file. While the descriptor is open its inode number
  // cannot be reused, so a new file under the old name is sure to differ.
  return S_ISREG(named.st_mode) && named.st_dev == f.dev && named.st_ino == f.ino && (named.st_mode & S_IWUSR);
}

}  // namespace

BOOL IsOpenFileWritableAtItsName(HANDLE h) {
  auto f = GetFile(h);
  if (!f || f->device || f->host.empty()) return FALSE;
  // The descriptor's identity was taken when it was opened. A file checked often has its name
  // watched (pathwatch.cpp): a check of an unchanged name then costs one read of the watch. Only
  // a yes is kept: a name found changed is looked at again by every check (it may be renamed
  // back).
  std::lock_guard<std::mutex> lock(f->watchMutex);
  // The watch is asked on each check, even after an earlier no, because it is the left operand.
  // The short way out needs both an unchanged name and a kept yes.
  if (!f->watch.MayHaveChanged(f->host, f->fd) && f->watchedYes) return TRUE;
  f->watchedYes = NameNamesFile(*f);
  return f->watchedYes;
}

// Reaching the end of the file is a success with *read below toRead, down to 0. The overlapped
// argument is ignored, so reading happens at the current file position.
BOOL ReadFile(HANDLE h, LPVOID buf, DWORD toRead, LPDWORD read, LPOVERLAPPED) {
  if (read) *read = 0;
  auto f = GetFile(h);
  if (!f) return FALSE;
  if (!buf && toRead) return Fail(ERROR_INVALID_PARAMETER);
  if (f->device) return f->device->Read(buf, toRead, read);
  DWORD done = 0;
  char* p = static_cast<char*>(buf);
  while (done < toRead) {
    ssize_t n = ::read(f->fd, p + done, toRead - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      // An error after some data still reports the bytes that were read; the file position has
      // moved past them.
      if (read) *read = done;
      return FailErrno();
    }
    if (n == 0) break;
    done += static_cast<DWORD>(n);
    if (done == toRead) break;
    // A short read of a pipe or terminal is all there is for now; a file is read on.
    struct stat st;
    if (fstat(f->fd, &st) == 0 && !S_ISREG(st.st_mode) && !S_ISBLK(st.st_mode)) break;
  }
  if (read) *read = done;
  return TRUE;
}

// On FALSE, data may hold the part read so far, so callers must go by the result and not by the
// text.
BOOL ReadWholeFile(LPCTSTR path, std::string& data, size_t maxBytes, DWORD share) {
  data.clear();
  CHandle file(CreateFile(path, GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return FALSE;
  // A file whose status gives it more than the limit is refused before a byte is read; one that
  // grows while it is read is still stopped at the limit below.
  LARGE_INTEGER size{};
  // A size of 0 proves nothing, since files under /proc report 0 and still have contents. Such a
  // file is simply read until its end.
  if (GetFileSizeEx(file.Get(), &size) && size.QuadPart > 0) {
    if (static_cast<unsigned long long>(size.QuadPart) > maxBytes) return Fail(ERROR_BAD_LENGTH);
    data.reserve(static_cast<size_t>(size.QuadPart));
  }
  std::vector<char> chunk(65536);
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(file.Get(), chunk.data(), static_cast<DWORD>(chunk.size()), &got, nullptr)) return FALSE;
    if (got == 0) return TRUE;
    // data.size() never exceeds maxBytes, so the subtraction cannot wrap, while adding the two
    // could overflow. With a limit of 100000, the first 65536 bytes leave 34464, and a next chunk
    // of 34465 is refused.
    if (got > maxBytes - data.size()) return Fail(ERROR_BAD_LENGTH);
    data.append(chunk.data(), got);
  }
}

// Goes on until all bytes are written, whatever kind of file it is, or an error comes; *written
// then tells how many got out before it.
BOOL WriteFile(HANDLE h, LPCVOID buf, DWORD toWrite, LPDWORD written, LPOVERLAPPED) {
  if (written) *written = 0;
  auto f = GetFile(h);
  if (!f) return FALSE;
  if (!buf && toWrite) return Fail(ERROR_INVALID_PARAMETER);
  if (f->device) return f->device->Write(buf, toWrite, written);
  DWORD done = 0;
  const char* p = static_cast<const char*>(buf);
  while (done < toWrite) {
    ssize_t n = ::write(f->fd, p + done, toWrite - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (written) *written = done;
      return FailErrno();
    }
    done += static_cast<DWORD>(n);
  }
  if (written) *written = done;
  return TRUE;
}

BOOL FlushFileBuffers(HANDLE h) {
  auto f = GetFile(h);
  if (!f) return FALSE;
  if (f->device) return f->device->Flush();
  // Pipes and similar descriptors cannot be synced and report EINVAL. Having nothing to flush
  // counts as success.
  if (fsync(f->fd) != 0 && errno != EINVAL && errno != EROFS) return FailErrno();
  return TRUE;
}

// Works at the current position: a file of 100 bytes positioned at 40 is cut to 40, and one
// positioned at 150 grows, with zeros in the gap.
BOOL SetEndOfFile(HANDLE h) {
  auto f = GetFile(h);
  if (!f) return FALSE;
  off_t pos = lseek(f->fd, 0, SEEK_CUR);
  if (pos < 0 || ftruncate(f->fd, pos) != 0) return FailErrno();
  return TRUE;
}

BOOL SetFilePointerEx(HANDLE h, LARGE_INTEGER dist, PLARGE_INTEGER newPos, DWORD method) {
  auto f = GetFile(h);
  if (!f) return FALSE;
  int whence = method == FILE_BEGIN ? SEEK_SET : method == FILE_CURRENT ? SEEK_CUR : method == FILE_END ? SEEK_END : -1;
  if (whence < 0) return Fail(ERROR_INVALID_PARAMETER);
  if (whence == SEEK_END && dist.QuadPart >= 0) {
    // Never before the start: one call (appending writers seek here once per entry).
    off_t pos = lseek(f->fd, static_cast<off_t>(dist.QuadPart), SEEK_END);
    if (pos < 0) return FailErrno();
    if (newPos) newPos->QuadPart = pos;
    return TRUE;
  }
  off_t base = 0;
  if (whence == SEEK_CUR) base = lseek(f->fd, 0, SEEK_CUR);
  // For a distance back from the end the target is worked out before anything moves. With 100
  // bytes, -30 gives 70, while -130 gives -30 and is refused below with the position unchanged.
  if (whence == SEEK_END) {
    struct stat st;
    if (fstat(f->fd, &st) != 0) return FailErrno();
    base = st.st_size;
  }
  if (base + dist.QuadPart < 0) return Fail(ERROR_NEGATIVE_SEEK_LAYER);
  off_t pos = lseek(f->fd, static_cast<off_t>(base + dist.QuadPart), SEEK_SET);
  if (pos < 0) return FailErrno();
  if (newPos) newPos->QuadPart = pos;
  return TRUE;
}

// With distHigh the two halves form one signed 64-bit distance: high -1 and low -16 make -16. The
// low half is first made unsigned, or its sign would spill into the high half. Without distHigh,
// distLow alone is the signed distance.
DWORD SetFilePointer(HANDLE h, LONG distLow, LONG* distHigh, DWORD method) {
  LARGE_INTEGER d, out;
  if (distHigh)
    d.QuadPart = static_cast<LONGLONG>((static_cast<ULONGLONG>(static_cast<DWORD>(*distHigh)) << 32) |
                                       static_cast<DWORD>(distLow));
  else
    d.QuadPart = distLow;
  if (!SetFilePointerEx(h, d, &out, method)) return INVALID_SET_FILE_POINTER;
  if (distHigh) *distHigh = static_cast<LONG>(out.QuadPart >> 32);
  // A valid position can have 0xFFFFFFFF as its low half, the same as the failure value. A last
  // error of 0 is how a caller tells them apart.
  SetLastError(0);
  return static_cast<DWORD>(out.QuadPart & 0xFFFFFFFF);
}

BOOL GetFileSizeEx(HANDLE h, PLARGE_INTEGER size) {
  auto f = GetFile(h);
  if (!f || !size) return FALSE;
  struct stat st;
  if (fstat(f->fd, &st) != 0) return FailErrno();
  size->QuadPart = st.st_size;
  return TRUE;
}

DWORD GetFileSize(HANDLE h, LPDWORD high) {
  LARGE_INTEGER s;
  if (!GetFileSizeEx(h, &s)) return INVALID_FILE_SIZE;
  if (high) *high = static_cast<DWORD>(static_cast<ULONGLONG>(s.QuadPart) >> 32);
  // Same rule as in SetFilePointer: a size with the low half 0xFFFFFFFF looks like
  // INVALID_FILE_SIZE unless the last error is 0.
  SetLastError(0);
  return static_cast<DWORD>(s.QuadPart & 0xFFFFFFFF);
}

DWORD GetFileType(HANDLE h) {
  auto f = GetFile(h);
  if (!f) return FILE_TYPE_UNKNOWN;
  struct stat st;
  if (fstat(f->fd, &st) != 0) return FILE_TYPE_UNKNOWN;
  if (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode) || S_ISBLK(st.st_mode)) return FILE_TYPE_DISK;
  if (S_ISCHR(st.st_mode)) return FILE_TYPE_CHAR;
  // Sockets and FIFOs both end up here as pipes.
  return FILE_TYPE_PIPE;
}

BOOL GetFileTime(HANDLE h, LPFILETIME creation, LPFILETIME accessTime, LPFILETIME write) {
  auto f = GetFile(h);
  if (!f) return FALSE;
  struct stat st;
  if (fstat(f->fd, &st) != 0) return FailErrno();
  // The host's status-change time stands in for the creation time, so it moves when, for example,
  // the mode of the file changes.
  if (creation) *creation = UnixTimeToFileTime(st.st_ctim.tv_sec, st.st_ctim.tv_nsec);
  if (accessTime) *accessTime = UnixTimeToFileTime(st.st_atim.tv_sec, st.st_atim.tv_nsec);
  if (write) *write = UnixTimeToFileTime(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
  return TRUE;
}

// The creation time is ignored. The order of ts is the one futimens expects, access time first and
// then modification time.
BOOL SetFileTime(HANDLE h, const FILETIME*, const FILETIME* accessTime, const FILETIME* write) {
  auto f = GetFile(h);
  if (!f) return FALSE;
  struct timespec ts[2];
  for (int i = 0; i < 2; ++i) {
    const FILETIME* ft = i == 0 ? accessTime : write;
    // A null pointer or a zero time means "leave as it is", which UTIME_OMIT tells the host for
    // that entry alone.
    if (!ft || FileTimeToTicks(*ft) == 0) {
      ts[i].tv_sec = 0;
      ts[i].tv_nsec = UTIME_OMIT;
    } else {
      long ns = 0;
      ts[i].tv_sec = static_cast<time_t>(FileTimeToUnixTime(*ft, &ns));
      ts[i].tv_nsec = ns;
    }
  }
  if (futimens(f->fd, ts) != 0) return FailErrno();
  return TRUE;
}

// ---- Names ----------------------------------------------------------------------------------------
BOOL DeleteFile(LPCTSTR name) {
  std::string host;
  if (!MapPath(name, host) || RefuseRoot(host)) return FALSE;
  struct stat st;
  // lstat looks at a link itself, which is also what unlink removes; the file it points to stays.
  if (lstat(host.c_str(), &st) != 0) return Fail(ErrorAfterErrno(errno, host));
  if (S_ISDIR(st.st_mode)) return Fail(ERROR_ACCESS_DENIED);
  // unlink asks for write permission on the folder, not on the file, so the read-only attribute
  // must be enforced here. A link's own mode bits carry no such meaning.
  if (!S_ISLNK(st.st_mode) && !(st.st_mode & S_IWUSR)) return Fail(ERROR_ACCESS_DENIED);
  if (unlink(host.c_str()) != 0) return Fail(ErrorAfterErrno(errno, host));
  NoteHostEntryRemoved(host);
  return TRUE;
}

namespace {
// The host target of a rename or copy: when the Windows target names the source itself in
// another case, the new spelling is used.
std::string TargetHost(LPCTSTR to, const std::string& toHost, const struct stat* srcSt) {
  struct stat st;
  // Renaming "Readme.txt" to "README.TXT" maps to the existing file, so both statuses name the
  // same device and inode. The result is then the folder plus the name as typed, "README.TXT".
  if (srcSt && stat(toHost.c_str(), &st) == 0 && st.st_dev == srcSt->st_dev && st.st_ino == srcSt->st_ino) {
    std::string win = GetAbsoluteWindowsPath(to).GetString();
    size_t sep = win.find_last_of('\\');
    return ParentOf(toHost) + "/" + win.substr(sep + 1);
  }
  return toHost;
}

// Works on host paths that the caller has already checked against the root rule. A failure once
// the target is open removes the target, so no partial copy is left under its name.
BOOL CopyHostFile(const std::string& from, const std::string& to, bool failIfExists) {
  // Only files are copied: a pipe or device could block the open or the reads for ever.
  int in = open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (in < 0) return Fail(ErrorAfterErrno(errno, from));
  struct stat sst;
  if (fstat(in, &sst) != 0 || !S_ISREG(sst.st_mode)) {
    close(in);
    return Fail(ERROR_ACCESS_DENIED);
  }
  fcntl(in, F_SETFL, fcntl(in, F_GETFL) & ~O_NONBLOCK);
  struct stat dst;
  if (stat(to.c_str(), &dst) == 0) {
    if (failIfExists) {
      close(in);
      return Fail(ERROR_FILE_EXISTS);
    }
    // Opening the target with O_TRUNC would empty the source before a byte was read.
    if (dst.st_dev == sst.st_dev && dst.st_ino == sst.st_ino) {
      close(in);
      return Fail(ERROR_SHARING_VIOLATION);
    }
    if (!S_ISREG(dst.st_mode) || !(dst.st_mode & S_IWUSR)) {
      close(in);
      return Fail(ERROR_ACCESS_DENIED);
    }
  }
  // O_EXCL repeats the failIfExists test within the open itself, for a target that appears after
  // the stat above.
  int out = open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | (failIfExists ? O_EXCL : 0), 0666);
  if (out < 0) {
    DWORD e = ErrorAfterErrno(errno, to);
    close(in);
    // Creating a file reports "not found" for something missing on the way to it, so the caller is
    // told that the path is missing.
    return Fail(e == ERROR_FILE_NOT_FOUND ? ERROR_PATH_NOT_FOUND : e);
  }
  NoteHostEntryAdded(to);
  bool ok = CopyFd(in, out);
  // Kept because close below may change errno before it is reported.
  int savedErrno = errno;
  close(in);
  if (ok) {
    // Set after the contents, since writing would renew the modification time.
    struct timespec ts[2] = {sst.st_atim, sst.st_mtim};
    futimens(out, ts);
    if (!(sst.st_mode & S_IWUSR)) {
      // The source's read-only state is passed on: a source with 0444 gives a target without write
      // bits. The open descriptor is not affected by this.
      fchmod(out, sst.st_mode & 0555);
    } else if (sst.st_mode & 0111) {
      // A copied program stays a program: the execute bits travel with the content (under the
      // umask, as the other bits of a new file).
      mode_t mask = umask(0);
      // umask can be read only by setting it, so the old value is put back at once.
      umask(mask);
      // A source with 0755 under umask 022 gives 0777 without 022, which is 0755; a source with
      // 0700 gives 0766 without 022, which is 0744.
      fchmod(out, (0666 | (sst.st_mode & 0111)) & ~mask);
    }
  }
  // Some file systems report a failed write only at close, so the copy counts as done only once
  // this succeeds.
  if (close(out) != 0 && ok) {
    ok = false;
    savedErrno = errno;
  }
  if (!ok) {
    unlink(to.c_str());
    SetLastError(ErrnoToWin32(savedErrno));
    return FALSE;
  }
  return TRUE;
}
}  // namespace

BOOL MoveFileEx(LPCTSTR from, LPCTSTR to, DWORD flags) {
  std::string src, dstRaw;
  if (!MapPath(from, src) || !MapPath(to, dstRaw) || RefuseRoot(src) || RefuseRoot(dstRaw)) return FALSE;
  struct stat sst;
  if (lstat(src.c_str(), &sst) != 0) return Fail(ErrorAfterErrno(errno, src));
  std::string dst = TargetHost(to, dstRaw, &sst);
  struct stat dst_st;
  // TargetHost gives another path than dstRaw only for a change of spelling. The entry found under
  // the old spelling is then the source itself, so the checks for an existing target are skipped.
  bool sameFile = dst != dstRaw;
  if (!sameFile && lstat(dst.c_str(), &dst_st) == 0) {
    if (!(flags & MOVEFILE_REPLACE_EXISTING)) return Fail(ERROR_ALREADY_EXISTS);
    if (S_ISDIR(dst_st.st_mode) || S_ISDIR(sst.st_mode)) return Fail(ERROR_ACCESS_DENIED);
    // rename does not look at the target's own mode, so a read-only target has to be refused here.
    if (!S_ISLNK(dst_st.st_mode) && !(dst_st.st_mode & S_IWUSR)) return Fail(ERROR_ACCESS_DENIED);
  }
  if (rename(src.c_str(), dst.c_str()) == 0) {
    NoteHostEntryRemoved(src);
    NoteHostEntryRemoved(dst);
    return TRUE;
  }
  // rename cannot cross file systems. Regular files may be copied instead if the caller allows it;
  // folders and links get the error below.
  if (errno == EXDEV && (flags & MOVEFILE_COPY_ALLOWED) && S_ISREG(sst.st_mode)) {
    if (!CopyHostFile(src, dst, false)) return FALSE;
    // The source is removed only after the copy is complete, so a failure on the way leaves it in
    // place.
    unlink(src.c_str());
    NoteHostEntryRemoved(src);
    return TRUE;
  }
  if (errno == EXDEV) return Fail(ERROR_NOT_SAME_DEVICE_LAYER);
  return Fail(ErrorAfterErrno(errno, dst));
}

// Without MOVEFILE_REPLACE_EXISTING, a target that already exists is refused.
BOOL MoveFile(LPCTSTR from, LPCTSTR to) { return MoveFileEx(from, to, MOVEFILE_COPY_ALLOWED); }

// Only the target is held to the root rule, since the source is merely read.
BOOL CopyFile(LPCTSTR from, LPCTSTR to, BOOL failIfExists) {
  std::string src, dst;
  if (!MapPath(from, src) || !MapPath(to, dst) || RefuseRoot(dst)) return FALSE;
  return CopyHostFile(src, dst, failIfExists);
}

BOOL CreateDirectory(LPCTSTR name, LPSECURITY_ATTRIBUTES) {
  std::string host;
  if (!MapPath(name, host)) return FALSE;
  struct stat existing;
  // Tested before the root rule, so a folder that exists in the root gives ERROR_ALREADY_EXISTS. A
  // caller creating a path folder by folder can take that as "go on".
  if (stat(host.c_str(), &existing) == 0) return Fail(ERROR_ALREADY_EXISTS);
  if (RefuseRoot(host)) return FALSE;
  if (mkdir(host.c_str(), 0777) != 0) {
    if (errno == EEXIST) return Fail(ERROR_ALREADY_EXISTS);
    if (errno == ENOENT) return Fail(ERROR_PATH_NOT_FOUND);
    return FailErrno();
  }
  NoteHostEntryAdded(host);
  NoteTreeFolderMade(host);
  return TRUE;
}

// The new name comes first and the existing file second, the reverse of CopyFile.
BOOL CreateHardLink(LPCTSTR newName, LPCTSTR existing, LPSECURITY_ATTRIBUTES) {
  std::string src, dst;
  if (!MapPath(existing, src) || !MapPath(newName, dst) || RefuseRoot(dst)) return FALSE;
  struct stat st;
  if (lstat(src.c_str(), &st) != 0) return Fail(ErrorAfterErrno(errno, src));
  if (!S_ISREG(st.st_mode)) return Fail(ERROR_ACCESS_DENIED);
  if (link(src.c_str(), dst.c_str()) != 0) {
    if (errno == EEXIST) return Fail(ERROR_ALREADY_EXISTS);
    if (errno == EXDEV) return Fail(ERROR_NOT_SAME_DEVICE_LAYER);
    if (errno == ENOENT) return Fail(ERROR_PATH_NOT_FOUND);
    return FailErrno();
  }
  NoteHostEntryAdded(dst);
  NoteTreeFolder(ParentOf(dst));
  return TRUE;
}

BOOL RemoveDirectory(LPCTSTR name) {
  std::string host;
  if (!MapPath(name, host) || RefuseRoot(host)) return FALSE;
  if (rmdir(host.c_str()) != 0) {
    // rmdir does not follow links, so a link to a folder ends here as well.
    if (errno == ENOTDIR) return Fail(ERROR_DIRECTORY);
    if (errno == ENOENT) return Fail(MissingError(host));
    return FailErrno();
  }
  NoteHostEntryRemoved(host);
  return TRUE;
}

DWORD GetFileAttributes(LPCTSTR name) {
  std::string host;
  if (!MapPath(name, host)) return INVALID_FILE_ATTRIBUTES;
  struct stat st;
  // A link whose target is missing fails stat but passes lstat, so it still has attributes and
  // counts as existing.
  if (stat(host.c_str(), &st) != 0 && lstat(host.c_str(), &st) != 0) {
    SetLastError(ErrorAfterErrno(errno, host));
    return INVALID_FILE_ATTRIBUTES;
  }
  return AttributesOf(st, BaseName(host));
}

BOOL IsSymbolicLink(LPCTSTR name) {
  std::string host;
  struct stat st;
  return MapPath(name, host) && lstat(host.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Only the read-only attribute has an effect; the others are accepted and dropped. Setting it
// clears the write bits for everyone, clearing it gives back the owner's alone: 0664 becomes 0444
// and then 0644.
BOOL SetFileAttributes(LPCTSTR name, DWORD attrs) {
  std::string host;
  if (!MapPath(name, host) || RefuseRoot(host)) return FALSE;
  struct stat st;
  if (stat(host.c_str(), &st) != 0) return Fail(ErrorAfterErrno(errno, host));
  mode_t mode = st.st_mode & 07777;
  if (attrs & FILE_ATTRIBUTE_READONLY)
    mode &= ~static_cast<mode_t>(0222);
  else
    mode |= S_IWUSR;
  // An unchanged mode needs no chmod, which would fail for a user who does not own the file.
  if (mode != (st.st_mode & 07777) && chmod(host.c_str(), mode) != 0) return FailErrno();
  return TRUE;
}

// ---- Find -----------------------------------------------------------------------------------------
namespace {

// A snapshot taken by FindFirstFile: later changes in the folder do not show. The index next is
// the entry that FindNextFile hands out, from 0 to the number of entries.
class FindObject : public KObject {
public:
  FindObject() : KObject(KObjectKind::Find) {}
  std::vector<WIN32_FIND_DATA> entries;
  size_t next = 0;
};

// Folds ASCII letters only, so the bytes of multi-byte characters compare exactly.
inline char Fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// On a mismatch the last star takes one more character and matching resumes behind it. For "abcbd"
// against "a*bd" the star first takes nothing, "b" fits, "d" fails on "c"; it then takes "b", then
// "bc", after which "bd" fits. Only the last star needs retrying, since an earlier one gains
// nothing by taking more.
bool Glob(const char* n, const char* p) {
  const char* star = nullptr;
  const char* mark = nullptr;
  while (*n) {
    if (*p == '?') {
      ++n;
      ++p;
    } else if (*p == '*') {
      star = p++;
      mark = n;
    } else if (Fold(*p) == Fold(*n)) {
      ++n;
      ++p;
    } else if (star) {
      p = star + 1;
      n = ++mark;
    } else {
      return false;
    }
  }
  while (*p == '*') ++p;
  return *p == '\0';
}

// The name must be shorter than MAX_PATH, as it is copied whole with its NUL; the callers check
// this. Clearing the record first leaves no stray bytes in the fields not set here. Folders report
// size 0.
void FillFindData(WIN32_FIND_DATA& d, const struct stat& st, const std::string& name) {
  memset(&d, 0, sizeof d);
  d.dwFileAttributes = AttributesOf(st, name);
  d.ftCreationTime = UnixTimeToFileTime(st.st_ctim.tv_sec, st.st_ctim.tv_nsec);
  d.ftLastAccessTime = UnixTimeToFileTime(st.st_atim.tv_sec, st.st_atim.tv_nsec);
  d.ftLastWriteTime = UnixTimeToFileTime(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
  ULONGLONG size = S_ISDIR(st.st_mode) ? 0 : static_cast<ULONGLONG>(st.st_size);
  d.nFileSizeHigh = static_cast<DWORD>(size >> 32);
  d.nFileSizeLow = static_cast<DWORD>(size & 0xFFFFFFFF);
  memcpy(d.cFileName, name.c_str(), name.size() + 1);
}

// Describes the target of a link, or the link itself when the target is missing, so broken links
// still appear in listings.
bool StatEntry(const std::string& path, struct stat& st) {
  return stat(path.c_str(), &st) == 0 || lstat(path.c_str(), &st) == 0;
}

}  // namespace

bool MatchFileNamePattern(const char* name, const char* pattern) {
  if (!name || !pattern) return false;
  std::string p = pattern;
  if (p == "*" || p == "*.*") return true;
  const bool hasDot = strchr(name, '.') != nullptr;
  // "a.*" also matches the name "a": when the name has no dot, the ".*" is cut off and the rest is
  // tried.
  if (p.size() >= 2 && p.compare(p.size() - 2, 2, ".*") == 0) {
    if (Glob(name, p.c_str())) return true;
    return !hasDot && Glob(name, p.substr(0, p.size() - 2).c_str());
  }
  // A final dot asks for names without one: "*." matches "makefile" but not "a.txt". Patterns made
  // of dots alone are left to the plain comparison.
  if (p.size() >= 2 && p.back() == '.' && p.find_first_not_of('.') != std::string::npos)
    return !hasDot && Glob(name, p.substr(0, p.size() - 1).c_str());
  return Glob(name, p.c_str());
}

// Without wildcards the one name is looked up directly; with them the folder is read, sorted and
// stored. The handle is registered only when there is at least one entry, and the first is
// delivered at once.
HANDLE FindFirstFile(LPCTSTR pattern, LPWIN32_FIND_DATA data) {
  std::string pat = pattern ? pattern : "";
  if (pat.empty() || IsPathSeparator(pat.back()) || !data) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  size_t sep = pat.find_last_of("\\/");
  std::string dirPart, namePart;
  if (sep != std::string::npos) {
    // The separator stays with the folder: "C:\*" must give "C:\", because "C:" alone does not
    // name the root.
    dirPart = pat.substr(0, sep + 1);
    namePart = pat.substr(sep + 1);
  } else if (pat.size() >= 2 && pat[1] == ':') {
    dirPart = pat.substr(0, 2);
    namePart = pat.substr(2);
  } else {
    dirPart = ".";
    namePart = pat;
  }
  if (namePart.empty() || namePart == "." || namePart == "..") {
    // "C:\a\." and "C:\a\.." name folders: find the folder itself.
    if (namePart.empty()) {
      SetLastError(ERROR_FILE_NOT_FOUND);
      return INVALID_HANDLE_VALUE;
    }
  }
  std::string dirWin = GetAbsoluteWindowsPath(dirPart.c_str()).GetString();
  std::string dirHost;
  if (!MapPath(dirWin.c_str(), dirHost)) return INVALID_HANDLE_VALUE;
  struct stat st;
  if (stat(dirHost.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  auto obj = std::make_shared<FindObject>();
  const std::string prefix = dirHost == "/" ? "/" : dirHost + "/";
  // A plain name goes through MapPath, so it is found by the same rules as in the other calls,
  // without reading the folder.
  if (namePart.find_first_of("*?") == std::string::npos) {
    std::string full;
    if (namePart == "." || namePart == "..") {
      std::string abs = GetAbsoluteWindowsPath(pat.c_str()).GetString();
      // An absolute path of three characters is a drive root such as "C:\", which is no entry of
      // any folder.
      if (abs.size() <= 3 || !MapPath(abs.c_str(), full)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
      }
    } else if (!MapPath((dirWin + (dirWin.back() == '\\' ? "" : "\\") + namePart).c_str(), full)) {
      return INVALID_HANDLE_VALUE;
    }
    struct stat est;
    std::string base = BaseName(full);
    if (!StatEntry(full, est) || base.size() >= MAX_PATH) {
      SetLastError(ERROR_FILE_NOT_FOUND);
      return INVALID_HANDLE_VALUE;
    }
    WIN32_FIND_DATA d;
    FillFindData(d, est, base);
    obj->entries.push_back(d);
  } else {
    DIR* dir = opendir(dirHost.c_str());
    if (!dir) {
      SetLastError(ErrnoToWin32(errno, true));
      return INVALID_HANDLE_VALUE;
    }
    // Names are gathered first and their status is read after sorting, since readdir gives them in
    // no particular order.
    std::vector<std::string> names;
    while (dirent* e = readdir(dir)) {
      std::string n = e->d_name;
      if (n == "." || n == "..") continue;
      if (n.size() < MAX_PATH && MatchFileNamePattern(n.c_str(), namePart.c_str())) names.push_back(n);
    }
    closedir(dir);
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
      int c = CompareNoCaseAscii(a, b);
      // Names that differ only in case are ordered by their bytes, so the listing is the same each
      // time.
      return c != 0 ? c < 0 : a < b;
    });
    // A folder other than a drive root lists "." and ".." first, as on the platform.
    std::string absDir = dirWin;
    bool isRoot = absDir.size() <= 3;
    if (!isRoot) {
      for (const char* dots : {".", ".."}) {
        // The dot entries must fit the pattern as well: "*" lists them, "*.txt" does not.
        if (!MatchFileNamePattern(dots, namePart.c_str())) continue;
        struct stat dst;
        if (stat((prefix + dots).c_str(), &dst) != 0) continue;
        WIN32_FIND_DATA d;
        FillFindData(d, dst, dots);
        obj->entries.push_back(d);
      }
    }
    for (const auto& n : names) {
      struct stat est;
      // An entry removed since the folder was read is left out without an error.
      if (!StatEntry(prefix + n, est)) continue;
      WIN32_FIND_DATA d;
      FillFindData(d, est, n);
      obj->entries.push_back(d);
    }
    if (obj->entries.empty()) {
      SetLastError(ERROR_FILE_NOT_FOUND);
      return INVALID_HANDLE_VALUE;
    }
  }
  *data = obj->entries[0];
  // Entry 0 has just been handed out, so FindNextFile starts with entry 1.
  obj->next = 1;
  SetLastError(0);
  return RegisterKObject(obj);
}

BOOL FindNextFile(HANDLE find, LPWIN32_FIND_DATA data) {
  auto f = LookupKObjectAs<FindObject>(find, KObjectKind::Find);
  if (!f || !data) return FALSE;
  // At the end data is left untouched, and the handle stays open until FindClose.
  if (f->next >= f->entries.size()) return Fail(ERROR_NO_MORE_FILES);
  *data = f->entries[f->next++];
  return TRUE;
}

BOOL FindClose(HANDLE find) {
  // The look-up by kind keeps a file handle passed by mistake from being closed here.
  auto f = LookupKObjectAs<FindObject>(find, KObjectKind::Find);
  if (!f) return FALSE;
  UnregisterKObject(find);
  return TRUE;
}

// ---- Folders --------------------------------------------------------------------------------------
DWORD GetCurrentDirectory(DWORD size, LPTSTR buf) {
  return CopyOutOrNeeded(std::string(GetLayerCurrentDirectory().GetString()), buf, size);
}

BOOL SetCurrentDirectory(LPCTSTR path) {
  if (!path || !*path) return Fail(ERROR_INVALID_PARAMETER);
  std::string abs = GetAbsoluteWindowsPath(path).GetString();
  std::string host;
  if (!MapPath(abs.c_str(), host)) return FALSE;
  struct stat st;
  if (stat(host.c_str(), &st) != 0) return Fail(ErrorAfterErrno(errno, host));
  if (!S_ISDIR(st.st_mode)) return Fail(ERROR_DIRECTORY);
  // The stored text has no final backslash, except for a root such as "C:\", which needs it.
  if (abs.size() > 3 && abs.back() == '\\') abs.pop_back();
  SetLayerCurrentDirectoryText(abs);
  return TRUE;
}

DWORD GetFullPathName(LPCTSTR name, DWORD size, LPTSTR buf, LPTSTR* filePart) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_NAME);
    return 0;
  }
  std::string abs = GetAbsoluteWindowsPath(name).GetString();
  DWORD r = CopyOutOrNeeded(abs, buf, size);
  if (filePart) {
    *filePart = nullptr;
    // The length equals abs.size() only when the text was copied. For "C:\a\b.txt" a buffer of 11
    // gives 10 and filePart points at buf + 5; a buffer of 10 gives 11 and filePart stays null.
    if (r == abs.size() && buf && !abs.empty() && abs.back() != '\\') {
      size_t sep = abs.find_last_of('\\');
      if (sep != std::string::npos) *filePart = buf + sep + 1;
    }
  }
  return r;
}

DWORD GetTempPath(DWORD size, LPTSTR buf) {
  std::string win = HostToWindowsPath(GetHostTempFolder().c_str()).GetString();
  // Callers append a file name directly, so the result always ends in a backslash.
  if (win.empty() || win.back() != '\\') win += '\\';
  return CopyOutOrNeeded(win, buf, size);
}

// A nonzero unique just forms the name and creates nothing. Zero searches for a free number and
// leaves an empty file behind to reserve the name.
UINT GetTempFileName(LPCTSTR path, LPCTSTR prefix, UINT unique, LPTSTR buf) {
  if (!path || !buf) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::string dir = path;
  if (!dir.empty() && !IsPathSeparator(dir.back())) dir += '\\';
  std::string pre = prefix ? std::string(prefix).substr(0, 3) : std::string();
  auto format = [&](UINT n) {
    char num[16];
    // Only the low 16 bits are used, in hexadecimal: folder "C:\t", prefix "setup" and number
    // 0x1A2B give "C:\t\set1A2B.TMP".
    snprintf(num, sizeof num, "%X", n & 0xFFFFu);
    return dir + pre + num + ".TMP";
  };
  if (unique != 0) {
    std::string r = format(unique);
    if (r.size() >= MAX_PATH) {
      SetLastError(ERROR_FILENAME_EXCED_RANGE);
      return 0;
    }
    memcpy(buf, r.c_str(), r.size() + 1);
    return unique & 0xFFFFu;
  }
  // Time and process id spread the starting points, so that programs running together seldom try
  // the same names. The loop then goes once round all 16-bit values.
  UINT start = static_cast<UINT>((time(nullptr) ^ getpid()) & 0xFFFF);
  for (UINT i = 0; i < 0x10000; ++i) {
    UINT n = (start + i) & 0xFFFF;
    // 0 is the return value for failure, so it cannot serve as a number.
    if (n == 0) continue;
    std::string r = format(n);
    if (r.size() >= MAX_PATH) {
      SetLastError(ERROR_FILENAME_EXCED_RANGE);
      return 0;
    }
    // CREATE_NEW tests and claims the name in one step, so two callers cannot be given the same
    // file.
    HANDLE h = CreateFile(r.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      CloseHandle(h);
      memcpy(buf, r.c_str(), r.size() + 1);
      return n;
    }
    // Only a taken name is worth another try. Other errors, such as a missing folder, would come
    // back for each number, so the last error from CreateFile is passed on.
    if (GetLastError() != ERROR_FILE_EXISTS) return 0;
  }
  SetLastError(ERROR_FILE_EXISTS);
  return 0;
}

DWORD GetModuleFileName(HMODULE module, LPTSTR buf, DWORD size) {
  std::string host;
  if (module && !GetLoadedModuleHostPath(module, host)) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return 0;
  }
  if (!module) {
    char p[4096];
    // readlink adds no NUL, so the text is taken by its length.
    ssize_t n = readlink("/proc/self/exe", p, sizeof p - 1);
    if (n <= 0) return FailErrno();
    host.assign(p, static_cast<size_t>(n));
  }
  std::string win = HostToWindowsPath(host.c_str()).GetString();
  if (!buf || size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  // Unlike the calls that return the size needed, this one gives a cut text and returns size
  // itself: a path of 20 characters with size 10 returns 10 with ERROR_INSUFFICIENT_BUFFER.
  if (win.size() + 1 > size) {
    CopyOutTruncated(win, buf, size);
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
  }
  memcpy(buf, win.c_str(), win.size() + 1);
  SetLastError(0);
  return static_cast<DWORD>(win.size());
}

BOOL GetDiskFreeSpaceEx(LPCTSTR dir, PULARGE_INTEGER freeToCaller, PULARGE_INTEGER total,
                        PULARGE_INTEGER totalFree) {
  std::string host;
  std::string win = dir && *dir ? dir : GetLayerCurrentDirectory().GetString();
  if (!MapPath(win.c_str(), host)) return FALSE;
  struct statvfs vfs;
  if (statvfs(host.c_str(), &vfs) != 0) return FailErrno(true);
  // The block counts are in units of f_frsize; f_bsize is used only where that is 0.
  ULONGLONG unit = vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize;
  // f_bavail leaves out the blocks reserved for the superuser, which f_bfree below includes, so
  // the caller's share can be the smaller one.
  if (freeToCaller) freeToCaller->QuadPart = static_cast<ULONGLONG>(vfs.f_bavail) * unit;
  if (total) total->QuadPart = static_cast<ULONGLONG>(vfs.f_blocks) * unit;
  if (totalFree) totalFree->QuadPart = static_cast<ULONGLONG>(vfs.f_bfree) * unit;
  return TRUE;
}

// FALSE also covers an empty name and a path whose status cannot be read, so it does not prove
// that the volume is writable.
BOOL IsOnReadOnlyVolume(LPCTSTR dir) {
  std::string host;
  if (!dir || !*dir || !MapPath(dir, host)) return FALSE;
  struct statvfs vfs;
  return statvfs(host.c_str(), &vfs) == 0 && (vfs.f_flag & ST_RDONLY) != 0;
}

BOOL CreatePrivateDirectory(LPCTSTR path) {
  std::string host;
  if (!MapPath(path, host)) return FALSE;
  if (!EnsurePrivateHostDir(host)) return Fail(ERROR_ACCESS_DENIED);
  return TRUE;
}

HANDLE CreateTempFolderFile(LPCTSTR name, DWORD access, DWORD creation) {
  std::string n = name ? name : "";
  // Only a plain name is accepted. Separators, dot names and a colon could lead out of the
  // temporary folder.
  if (n.empty() || n == "." || n == ".." || n.find_first_of("\\/:") != std::string::npos) {
    SetLastError(ERROR_INVALID_NAME);
    return INVALID_HANDLE_VALUE;
  }
  std::string host = GetHostTempFolder() + "/" + n;
  std::string win = HostToWindowsPath(host.c_str()).GetString();
  // The temporary folder may be shared with other users. This flag makes CreateFile refuse a link
  // found under the name instead of following it.
  return CreateFile(win.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, creation,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}
