// Named shared memory between processes, and the "Global\" objects' group.
#include "platform/shm.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <map>
#include <mutex>
#include <grp.h>
#include <strings.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/environ.h"
#include "platform/handle.h"
#include "platform/hostutil.h"
#include "platform/kernelobj.h"

std::string ObjectBaseName(const char* name) {
  std::string n = name ? name : "";
  for (const char* prefix : {"Global\\", "Local\\", "Global/", "Local/"}) {
    size_t len = strlen(prefix);
    if (n.size() >= len && EqualNoCaseAscii(std::string_view(n).substr(0, len), prefix)) return n.substr(len);
  }
  return n;
}

namespace {

bool IsGlobalName(const char* name) {
  return name && (strncasecmp(name, "Global\\", 7) == 0 || strncasecmp(name, "Global/", 7) == 0);
}

// The group that may use "Global\" objects: QAPT_GLOBAL_GROUP (a group name or number); -1 when
// none is configured (the objects are then the creating user's alone).
gid_t GlobalGroup() {
  const char* g = getenv("QAPT_GLOBAL_GROUP");
  if (!g || !*g) return static_cast<gid_t>(-1);
  char* end = nullptr;
  long n = strtol(g, &end, 10);
  if (end && *end == '\0' && n >= 0) return static_cast<gid_t>(n);
  struct group* gr = getgrnam(g);
  return gr ? gr->gr_gid : static_cast<gid_t>(-1);
}

// Folder of "Global\" objects: QAPT_GLOBAL_DIR, the one fixed location that a service and its
// clients of other users share; without it, a folder of the per-user runtime folder. Only a
// creator of objects makes it (MakeGlobalFolder): an opener needs nothing there it did not find.
std::string GlobalFolderPath() {
  const char* d = getenv("QAPT_GLOBAL_DIR");
  return (d && *d) ? std::string(d) : GetHostRuntimeFolder() + "/global";
}

// Why the last "Global\" object of this thread was refused to its creator.
thread_local std::string t_globalRefusal;

bool Refuse(std::string why) {
  t_globalRefusal = std::move(why);
  return false;
}

std::string OctalMode(mode_t mode) {
  char buf[16];
  snprintf(buf, sizeof buf, "%04o", static_cast<unsigned>(mode & 07777));
  return buf;
}

// Owner and mode of something a creator of "Global\" objects opened in the shared place: it is
// this user's or the administrator's, and nobody else may use it (the configured group excepted).
bool OwnObject(const struct stat& st, const std::string& what) {
  if (st.st_uid != geteuid() && st.st_uid != 0)
    return Refuse(what + " belongs to user " + std::to_string(st.st_uid) + ", not to this program's user " +
                  std::to_string(geteuid()) + " or the administrator");
  const gid_t group = GlobalGroup();
  if ((st.st_mode & 0007) != 0 || ((st.st_mode & 0070) != 0 && (group == static_cast<gid_t>(-1) || st.st_gid != group)))
    return Refuse(what + " may be used by other users (mode " + OctalMode(st.st_mode) + ", group " +
                  std::to_string(st.st_gid) + ")");
  return true;
}

// The "Global\" folder as a creator of objects accepts it, made when missing (02770 for the
// configured group, else 0700): a real folder, no link, of this user or the administrator, that
// no other user may write to (group-writable only for the configured group). Its open descriptor,
// or -1 with the refusal set; every object of the creator is then opened below that descriptor.
int CheckedGlobalFolder(const std::string& dir);

int MakeGlobalFolder(const std::string& dir) {
  const gid_t group = GlobalGroup();
  if (mkdir(dir.c_str(), group == static_cast<gid_t>(-1) ? 0700 : 02770) == 0 && group != static_cast<gid_t>(-1)) {
    if (chown(dir.c_str(), static_cast<uid_t>(-1), group) == 0) chmod(dir.c_str(), 02770);
  }
  return CheckedGlobalFolder(dir);
}

// The checks of MakeGlobalFolder on a folder that is there.
int CheckedGlobalFolder(const std::string& dir) {
  const gid_t group = GlobalGroup();
  const std::string what = "the shared objects' folder \"" + dir + "\"";
  struct stat st;
  if (lstat(dir.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    Refuse(what + " is a symbolic link");
    return -1;
  }
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    Refuse(what + (errno == ELOOP ? " is a symbolic link" : " cannot be opened: " + std::string(strerror(errno))));
    return -1;
  }
  const char* fault = nullptr;
  std::string detail;
  if (fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode)) {
    fault = " is no folder";
  } else if (st.st_uid != geteuid() && st.st_uid != 0) {
    fault = " belongs to user ";
    detail = std::to_string(st.st_uid) + ", not to this program's user " + std::to_string(geteuid()) +
             " or the administrator";
  } else if (st.st_mode & S_IWOTH) {
    fault = " may be written by every user (mode ";
    detail = OctalMode(st.st_mode) + ")";
  } else if ((st.st_mode & S_IWGRP) && (group == static_cast<gid_t>(-1) || st.st_gid != group)) {
    fault = " may be written by group ";
    detail = std::to_string(st.st_gid) + ", which is not the configured QAPT_GLOBAL_GROUP";
  }
  if (fault) {
    close(fd);
    Refuse(what + fault + detail);
    return -1;
  }
  return fd;
}

mode_t ObjectMode(bool global) { return global && GlobalGroup() != static_cast<gid_t>(-1) ? 0660 : 0600; }

// Gives a new file or shared-memory object of a global name to the configured group.
void ShareWithGroup(int fd, bool global) {
  const gid_t group = global ? GlobalGroup() : static_cast<gid_t>(-1);
  if (fd < 0 || group == static_cast<gid_t>(-1)) return;
  if (fchown(fd, static_cast<uid_t>(-1), group) == 0) fchmod(fd, 0660);
}

// A lock file of a named object. An opener (create false) never makes one: a missing lock file
// means that nobody made the object. A creator of "Global\" objects (folder >= 0) opens it below
// its checked folder, makes a missing one exclusively and accepts an existing one only when it
// is its own (OwnObject).
int OpenLockFile(const std::string& path, bool global, bool create, int folder = -1) {
  if (folder < 0) {
    int fd = open(path.c_str(), O_RDWR | (create ? O_CREAT : 0) | O_NOFOLLOW | O_CLOEXEC, ObjectMode(global));
    if (create) ShareWithGroup(fd, global);
    return fd;
  }
  const std::string name = path.substr(path.find_last_of('/') + 1);
  for (int attempt = 0; attempt < 2; ++attempt) {
    CFd fd(openat(folder, name.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC));
    if (!fd && errno == ENOENT) {
      fd.Reset(openat(folder, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, ObjectMode(global)));
      if (!fd && errno == EEXIST) continue;  // made by someone else meanwhile: checked as existing
      ShareWithGroup(fd.Get(), global);
    }
    if (!fd) {
      if (errno == ELOOP) Refuse("the lock file \"" + path + "\" is a symbolic link");
      return -1;
    }
    struct stat st;
    if (fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) {
      Refuse("the lock file \"" + path + "\" is no regular file");
      errno = EACCES;
      return -1;
    }
    if (!OwnObject(st, "the lock file \"" + path + "\"")) {
      errno = EACCES;
      return -1;
    }
    return fd.Release();
  }
  errno = EEXIST;
  return -1;
}

void FlockRetry(int fd, int op) {
  while (flock(fd, op) != 0 && errno == EINTR) {
  }
}

// The shared-memory object of a name is named "<prefix>-<16 hex digits>": the digits are drawn
// at random by the creator and published in the file "<lock base>.name" of the object's folder,
// which only the folder's owner (and the configured group) can write. Nobody can make the object
// before its creator does, so an object planted under any name is never met.
std::string RandomObjectName(const std::string& prefix) {
  unsigned char r[8];
  size_t got = 0;
  while (got < sizeof r) {
    const ssize_t n = getrandom(r + got, sizeof r - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::string();
    got += static_cast<size_t>(n);
  }
  std::string name = prefix + "-";
  static const char kHex[] = "0123456789abcdef";
  for (unsigned char c : r) {
    name += kHex[c >> 4];
    name += kHex[c & 15];
  }
  return name;
}

// The published name of the object, when the name file holds one of this prefix (empty when it
// is missing or holds anything else). A creator (folder >= 0) reads it below its checked folder
// and takes it only when the file is its own.
std::string ReadPublishedName(const std::string& lockBase, const std::string& prefix, int folder) {
  const std::string file = lockBase + ".name";
  const std::string leaf = file.substr(file.find_last_of('/') + 1);
  // Never waits on a planted pipe (its open would wait for a writer), never follows a link.
  const int flags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  CFd fd(folder >= 0 ? openat(folder, leaf.c_str(), flags) : open(file.c_str(), flags));
  if (!fd) return std::string();
  struct stat st;
  if (fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > 400) return std::string();
  if (folder >= 0 && st.st_uid != geteuid() && st.st_uid != 0) return std::string();
  char buf[512];
  const ssize_t n = read(fd.Get(), buf, sizeof buf);
  if (n <= 0) return std::string();
  std::string name(buf, static_cast<size_t>(n));
  if (name.size() != prefix.size() + 17 || name.compare(0, prefix.size(), prefix) != 0 || name[prefix.size()] != '-')
    return std::string();
  for (size_t i = prefix.size() + 1; i < name.size(); ++i)
    if (!std::isxdigit(static_cast<unsigned char>(name[i]))) return std::string();
  return name;
}

// Rewrites a name file in place: only one that is this user's own regular file, with no other
// link and with the mode and group a new name file gets, so that the result is what a new file
// renamed over it would be. Every reader and writer of a name file holds the object's gate lock,
// so nobody reads it half written; a name file left half written by a writer that died holds no
// name of the prefix and counts as missing. FALSE (nothing taken) for any other file or failure.
bool RewriteName(const std::string& file, const std::string& leaf, const std::string& name, bool global, int folder) {
  // Never waits on a planted pipe, never follows a link.
  const int flags = O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  CFd fd(folder >= 0 ? openat(folder, leaf.c_str(), flags) : open(file.c_str(), flags));
  if (!fd) return false;
  struct stat st;
  const gid_t group = global ? GlobalGroup() : static_cast<gid_t>(-1);
  if (fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid() || st.st_nlink != 1 ||
      (st.st_mode & 07777) != ObjectMode(global) || (group != static_cast<gid_t>(-1) && st.st_gid != group))
    return false;
  return pwrite(fd.Get(), name.data(), name.size(), 0) == static_cast<ssize_t>(name.size()) &&
         ftruncate(fd.Get(), static_cast<off_t>(name.size())) == 0 && close(fd.Release()) == 0;
}

// Publishes the object's name. A name file met again is rewritten in place (RewriteName): a new
// file for each publication costs a new inode, which a journalled file system whose inode tables
// hold many recently freed ones allocates slowly. Any other is replaced: the name is written to
// a new file renamed over the name file, so a reader sees the old name or the new one whole.
// FALSE with errno on failure.
bool PublishName(const std::string& lockBase, const std::string& name, bool global, int folder) {
  const std::string file = lockBase + ".name";
  const std::string leaf = file.substr(file.find_last_of('/') + 1);
  if (RewriteName(file, leaf, name, global, folder)) return true;
  const std::string tmpLeaf = leaf + "." + std::to_string(getpid()) + ".new";
  const std::string tmp = file.substr(0, file.size() - leaf.size()) + tmpLeaf;
  auto openNew = [&]() {
    return folder >= 0 ? openat(folder, tmpLeaf.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, ObjectMode(global))
                       : open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, ObjectMode(global));
  };
  auto unlinkNew = [&]() { return folder >= 0 ? unlinkat(folder, tmpLeaf.c_str(), 0) : unlink(tmp.c_str()); };
  CFd fd(openNew());
  if (!fd && errno == EEXIST) {  // left by a process of this id that died while publishing
    unlinkNew();
    fd.Reset(openNew());
  }
  if (!fd) return false;
  ShareWithGroup(fd.Get(), global);
  const bool written = write(fd.Get(), name.data(), name.size()) == static_cast<ssize_t>(name.size());
  const int closed = close(fd.Release());
  const bool renamed = written && closed == 0 &&
                       (folder >= 0 ? renameat(folder, tmpLeaf.c_str(), folder, leaf.c_str())
                                    : rename(tmp.c_str(), file.c_str())) == 0;
  if (!renamed) {
    const int e = errno;
    unlinkNew();
    errno = written ? e : EIO;
    return false;
  }
  return true;
}

// Makes the shared-memory object of a name anew under a fresh random name (set into *shmName)
// and publishes that name. The object of the name published before is removed when no holder is
// left (only when it is this user's own for a creator of "Global\" objects, strict).
int CreateSegmentObject(const std::string& lockBase, const std::string& prefix, std::string* shmName, size_t size,
                        bool global, bool strict, int folder) {
  const std::string old = ReadPublishedName(lockBase, prefix, folder);
  if (!old.empty()) {
    CFd stale(shm_open(old.c_str(), O_RDONLY | O_CLOEXEC, 0));
    struct stat st;
    if (stale && (!strict || (fstat(stale.Get(), &st) == 0 && (st.st_uid == geteuid() || st.st_uid == 0))))
      shm_unlink(old.c_str());
  }
  CFd fd;
  for (int attempt = 0; attempt < 4 && !fd; ++attempt) {
    *shmName = RandomObjectName(prefix);
    if (shmName->empty()) return -1;
    fd.Reset(shm_open(shmName->c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, ObjectMode(global)));
    if (!fd && errno != EEXIST) return -1;  // taken (by a planter's guess): another draw
  }
  if (!fd) return -1;
  ShareWithGroup(fd.Get(), global);
  if (ftruncate(fd.Get(), static_cast<off_t>(size)) != 0 || !PublishName(lockBase, *shmName, global, folder)) {
    const int e = errno;
    shm_unlink(shmName->c_str());
    errno = e;
    return -1;
  }
  return fd.Release();
}

}  // namespace

std::string GetGlobalObjectRefusal() { return t_globalRefusal; }

std::string GetGlobalFolderRefusal() {
  const std::string dir = GlobalFolderPath();
  struct stat st;
  if (lstat(dir.c_str(), &st) != 0 && errno == ENOENT) return std::string();  // a creator makes it
  const std::string kept = t_globalRefusal;
  t_globalRefusal.clear();
  const int fd = CheckedGlobalFolder(dir);
  std::string why = fd < 0 ? t_globalRefusal : std::string();
  if (fd >= 0) close(fd);
  t_globalRefusal = kept;
  return why;
}

bool OpenNamedSegment(const char* kind, const char* name, size_t size, bool create, NamedSegment& seg,
                      bool* existed, DWORD* error, const std::function<void(void*, size_t)>& init) {
  auto fail = [&](DWORD code) {
    if (error) *error = code;
    return false;
  };
  std::string base = ObjectBaseName(name);
  if (base.empty()) return fail(ERROR_INVALID_NAME);
  std::string safe = SafeObjectName(base);
  const bool global = IsGlobalName(name);
  // The creator of a global object is the one its users trust: it checks what it finds.
  const bool strict = global && create;
  if (strict) t_globalRefusal.clear();
  std::string dir = global ? GlobalFolderPath() : GetHostRuntimeFolder();
  CFd folder;
  if (strict) {
    folder.Reset(MakeGlobalFolder(dir));
    if (!folder) return fail(ERROR_ACCESS_DENIED);
  }
  std::string stem = std::string(kind) + "-" + safe;
  if (stem.size() > 180) {
    char h[32];
    snprintf(h, sizeof h, "%016zx", std::hash<std::string>()(stem));
    stem = std::string(kind) + "-" + safe.substr(0, 120) + "-" + h;
  }
  seg.lockBase = dir + "/" + stem;
  // The shared-memory name carries the runtime folder's identity so separate runtime folders
  // (separate sessions) never meet.
  struct stat dst;
  const bool dirKnown = folder ? fstat(folder.Get(), &dst) == 0 : stat(dir.c_str(), &dst) == 0;
  unsigned long long dirId = dirKnown ? static_cast<unsigned long long>(dst.st_ino) : 0;
  const std::string prefix = global ? "/qapt-global-" + std::to_string(dirId) + "-" + stem
                                    : "/qapt-" + std::to_string(geteuid()) + "-" + std::to_string(dirId) + "-" + stem;
  // A lock file an opener does not find: nobody made the object.
  auto lockFailure = [&]() { return fail(errno == ENOENT && !create ? ERROR_FILE_NOT_FOUND : ErrnoToWin32(errno)); };

  CFd gate(OpenLockFile(seg.lockBase + ".gate", global, create, folder.Get()));
  if (!gate) return lockFailure();
  FlockRetry(gate.Get(), LOCK_EX);
  CFd holder(OpenLockFile(seg.lockBase + ".holders", global, create, folder.Get()));
  if (!holder) return lockFailure();
  bool live = flock(holder.Get(), LOCK_EX | LOCK_NB) != 0;
  CFd fd;
  if (!live) {
    if (!create) {
      // Content of holders that have all ended.
      const std::string left = ReadPublishedName(seg.lockBase, prefix, -1);
      if (!left.empty()) shm_unlink(left.c_str());
      return fail(ERROR_FILE_NOT_FOUND);
    }
    fd.Reset(CreateSegmentObject(seg.lockBase, prefix, &seg.shmName, size, global, strict, folder.Get()));
    FlockRetry(holder.Get(), LOCK_SH);
  } else {
    FlockRetry(holder.Get(), LOCK_SH);
    seg.shmName = ReadPublishedName(seg.lockBase, prefix, folder.Get());
    if (!seg.shmName.empty()) fd.Reset(shm_open(seg.shmName.c_str(), O_RDWR | O_CLOEXEC, 0600));
    else errno = ENOENT;
    if (!fd && errno == ENOENT && create) {
      live = false;
      fd.Reset(CreateSegmentObject(seg.lockBase, prefix, &seg.shmName, size, global, strict, folder.Get()));
    }
  }
  if (!fd) return fail(strict && !t_globalRefusal.empty() ? ERROR_ACCESS_DENIED : ErrnoToWin32(errno));
  struct stat st;
  if (fstat(fd.Get(), &st) != 0) return fail(ErrnoToWin32(errno));
  if (strict && !OwnObject(st, "the shared-memory object \"/dev/shm" + seg.shmName + "\"")) return fail(ERROR_ACCESS_DENIED);
  size_t actual = static_cast<size_t>(st.st_size);
  void* p = actual ? mmap(nullptr, actual, PROT_READ | PROT_WRITE, MAP_SHARED, fd.Get(), 0) : nullptr;
  if (actual && p == MAP_FAILED) return fail(ErrnoToWin32(errno));
  if (!live && init && p) init(p, actual);
  // Closing the gate releases its lock; the holder lock stays with the segment.
  gate.Reset();
  seg.shmFd = fd.Release();
  seg.holderFd = holder.Release();
  seg.base = p;
  seg.size = actual;
  if (existed) *existed = live;
  if (error) *error = 0;
  return true;
}

int OpenNamedLockFile(const char* name, const NamedSegment& seg, const char* suffix, bool create) {
  const std::string path = seg.lockBase + suffix;
  if (!IsGlobalName(name)) return OpenLockFile(path, false, true);  // a per-user name: made by any opener
  if (!create) return OpenLockFile(path, true, false);
  CFd folder(MakeGlobalFolder(GlobalFolderPath()));
  if (!folder) {
    errno = EACCES;
    return -1;
  }
  return OpenLockFile(path, true, true, folder.Get());
}

void CloseNamedSegment(NamedSegment& seg) {
  if (seg.base) munmap(seg.base, seg.size);
  if (seg.shmFd >= 0) close(seg.shmFd);
  if (seg.holderFd >= 0) {
    int gate = open((seg.lockBase + ".gate").c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (gate >= 0) FlockRetry(gate, LOCK_EX);
    // The last holder removes the block; a later opener starts afresh either way.
    if (flock(seg.holderFd, LOCK_EX | LOCK_NB) == 0) shm_unlink(seg.shmName.c_str());
    close(seg.holderFd);
    if (gate >= 0) {
      flock(gate, LOCK_UN);
      close(gate);
    }
  }
  seg = NamedSegment();
}

// ---- Mappings -------------------------------------------------------------------------------------
namespace {

class MappingObject : public KObject {
public:
  MappingObject() : KObject(KObjectKind::Mapping) {}
  ~MappingObject() override {
    if (named)
      CloseNamedSegment(seg);
    else if (seg.base)
      munmap(seg.base, seg.size);
  }
  NamedSegment seg;
  bool named = false;
};

// Views hold their mapping object, so a view stays valid after its handle is closed.
std::mutex g_viewLock;
std::map<const void*, std::pair<std::shared_ptr<MappingObject>, size_t>> g_views;

}  // namespace

HANDLE CreateFileMapping(HANDLE file, LPSECURITY_ATTRIBUTES, DWORD, DWORD sizeHigh, DWORD sizeLow, LPCTSTR name) {
  if (file != INVALID_HANDLE_VALUE) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  size_t size = (static_cast<size_t>(sizeHigh) << 32) | sizeLow;
  if (size == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto obj = std::make_shared<MappingObject>();
  bool existed = false;
  if (name && *name) {
    DWORD err = 0;
    if (!OpenNamedSegment("map", name, size, true, obj->seg, &existed, &err)) {
      SetLastError(err);
      return nullptr;
    }
    obj->named = true;
  } else {
    void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) {
      FailErrno();
      return nullptr;
    }
    obj->seg.base = p;
    obj->seg.size = size;
  }
  HANDLE h = RegisterKObject(obj);
  SetLastError(existed ? ERROR_ALREADY_EXISTS : 0);
  return h;
}

HANDLE OpenFileMapping(DWORD, BOOL, LPCTSTR name) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto obj = std::make_shared<MappingObject>();
  DWORD err = 0;
  if (!OpenNamedSegment("map", name, 0, false, obj->seg, nullptr, &err)) {
    SetLastError(err);
    return nullptr;
  }
  obj->named = true;
  return RegisterKObject(obj);
}

BOOL GetUserIdByName(LPCTSTR name, DWORD* uid) {
  if (!name || !*name || !uid) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  char* end = nullptr;
  long n = strtol(name, &end, 10);
  if (end && *end == '\0' && n >= 0) {
    *uid = static_cast<DWORD>(n);
    return TRUE;
  }
  struct passwd* pw = getpwnam(name);
  if (!pw) {
    SetLastError(ERROR_NONE_MAPPED);
    return FALSE;
  }
  *uid = static_cast<DWORD>(pw->pw_uid);
  return TRUE;
}

BOOL GetFileMappingOwner(HANDLE mapping, DWORD* uid) {
  auto m = LookupKObjectAs<MappingObject>(mapping, KObjectKind::Mapping);
  if (!m) return FALSE;
  struct stat st;
  if (!m->named || m->seg.shmFd < 0 || fstat(m->seg.shmFd, &st) != 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (uid) *uid = static_cast<DWORD>(st.st_uid);
  return TRUE;
}

LPVOID MapViewOfFile(HANDLE mapping, DWORD, DWORD offsetHigh, DWORD offsetLow, size_t bytes) {
  auto m = LookupKObjectAs<MappingObject>(mapping, KObjectKind::Mapping);
  if (!m) return nullptr;
  size_t offset = (static_cast<size_t>(offsetHigh) << 32) | offsetLow;
  if (!m->seg.base || offset >= m->seg.size || (bytes && bytes > m->seg.size - offset)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  void* view = static_cast<char*>(m->seg.base) + offset;
  std::lock_guard<std::mutex> lk(g_viewLock);
  auto it = g_views.find(view);
  if (it != g_views.end())
    ++it->second.second;
  else
    g_views.emplace(view, std::make_pair(m, size_t{1}));
  return view;
}

BOOL UnmapViewOfFile(LPCVOID view) {
  std::shared_ptr<MappingObject> last;  // released outside the lock
  std::lock_guard<std::mutex> lk(g_viewLock);
  auto it = g_views.find(view);
  if (it == g_views.end()) return Fail(ERROR_INVALID_PARAMETER);
  if (--it->second.second == 0) {
    last = std::move(it->second.first);
    g_views.erase(it);
  }
  return TRUE;
}

BOOL FlushViewOfFile(LPCVOID view, size_t) { return view ? TRUE : Fail(ERROR_INVALID_PARAMETER); }
