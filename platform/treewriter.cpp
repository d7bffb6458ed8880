// Tree writes (CTreeWrite): the new files of a tree flushed together at its end, the copy of a
// file into a tree, and the placing of a complete temporary file under its name that tree writes
// and the atomic writer share.
#include "platform/files.h"

#include <algorithm>
#include <cctype>
#include <atomic>
#include <cerrno>
#include <dirent.h>
#include <sys/file.h>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <unordered_set>
#include <vector>

#include "platform/files_internal.h"
#include "platform/hostutil.h"
#include "platform/paths.h"
#include "platform/pausepoint.h"
#include "platform/pio.h"

using namespace filelayer;

namespace {

// Once a tree write has written many new files, a helper thread flushes the file system they lie
// on while the writer goes on, so the disk writes the first files while later ones are made and
// Finish finds little left to wait for. It only helps: Finish flushes the whole tree all the same;
// a flush the helper could not do makes Finish flush the tree file by file (the helper's flush has
// taken the file system's report of a failed write, which only the files can then give again).
class EarlyFlush {
public:
  EarlyFlush() = default;
  ~EarlyFlush() { Join(); }
  EarlyFlush(const EarlyFlush&) = delete;
  EarlyFlush& operator=(const EarlyFlush&) = delete;
  bool Running() const { return m_worker.joinable() && !m_state->done.load(); }
  // Starts a flush of the file system that holds 'folder' unless one runs.
  void Start(const std::string& folder) {
    if (Running()) return;
    Join();
    m_state->done = false;
    std::shared_ptr<State> state = m_state;
    // No thread to be had (the process's limit): Finish flushes everything, as it always does.
    try {
      m_worker = std::thread([state, folder] {
        const int fd = open(folder.c_str(), O_RDONLY | O_CLOEXEC | O_DIRECTORY);
        // A folder removed since has nothing to keep; any other failure counts.
        if (fd >= 0) {
          if (syncfs(fd) != 0) state->failed = true;
          close(fd);
        } else if (errno != ENOENT) {
          state->failed = true;
        }
        state->done = true;
      });
    } catch (const std::system_error&) {
      m_state->done = true;
    }
  }
  // Waits for a flush that runs; whether one failed.
  bool Join() {
    if (m_worker.joinable()) m_worker.join();
    return m_state->failed.load();
  }

private:
  struct State {
    std::atomic<bool> done{true};
    std::atomic<bool> failed{false};
  };
  std::shared_ptr<State> m_state = std::make_shared<State>();
  std::thread m_worker;
};

// New files of a tree between two early flushes.
constexpr size_t kEarlyFlushFiles = 512;

// The tree write of this thread (CTreeWrite): what its Finish flushes.
struct TreeState {
  int depth = 0;
  bool scratch = false;              // nothing is flushed
  std::vector<std::string> files;    // new files renamed into place, host paths
  std::vector<std::string> folders;  // folders that got an entry
  std::string lastFolder;
  size_t flushedUpTo = 0;  // the files an early flush was started after
  std::unique_ptr<EarlyFlush> early;
  std::unordered_set<std::string> cleaned;  // folders rid of stale temporary files in this write
};
thread_local TreeState t_tree;
}  // namespace

namespace filelayer {

bool InTreeWrite() { return t_tree.depth > 0; }
bool InScratchTree() { return t_tree.depth > 0 && t_tree.scratch; }

void NoteTreeFolder(const std::string& folder) {
  if (!InTreeWrite() || t_tree.scratch || folder == t_tree.lastFolder) return;
  t_tree.lastFolder = folder;
  t_tree.folders.push_back(folder);
}

// A new file renamed into place inside a tree write: flushed by Finish.
void NoteTreeFile(const std::string& host) {
  if (t_tree.scratch) return;
  t_tree.files.push_back(host);
  NoteTreeFolder(ParentOf(host));
  if (t_tree.files.size() - t_tree.flushedUpTo >= kEarlyFlushFiles) {
    if (!t_tree.early) t_tree.early = std::make_unique<EarlyFlush>();
    if (!t_tree.early->Running()) {
      t_tree.early->Start(t_tree.lastFolder);
      t_tree.flushedUpTo = t_tree.files.size();
    }
  }
}

// A folder made inside a tree write: its entry in its parent and the folder itself.
void NoteTreeFolderMade(const std::string& host) {
  NoteTreeFolder(ParentOf(host));
  NoteTreeFolder(host);
}

}  // namespace filelayer

namespace {

// Starts the writing back of a file's data, so that Finish mostly waits for what is already
// under way.
void StartWriteBack(int fd) { sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE); }

// Starts the writing back of a file of the tree (a small one has not started at its rename).
void StartWriteBackByName(const std::string& host) {
  const int fd = open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
  if (fd < 0) return;
  StartWriteBack(fd);
  close(fd);
}

// Flushes one file or folder by name (a file's name relative to the open folder 'at', or
// AT_FDCWD); a name that is gone (removed since) has nothing to keep. A file name is not followed
// (a link put there since is no file of the tree); a folder is (the named target folder may be a
// link).
bool FlushByName(int at, const std::string& name, bool folder) {
  int fd = openat(at, name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | (folder ? O_DIRECTORY : O_NOFOLLOW));
  if (fd < 0) return errno == ENOENT || errno == ENOTDIR || errno == ELOOP;
  struct stat st;
  bool ok = true;
  if (fstat(fd, &st) == 0 && (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)))
    ok = (folder ? fsync(fd) : fdatasync(fd)) == 0 || errno == EINVAL || errno == EROFS;
  const int e = errno;
  close(fd);
  errno = e;
  return ok;
}

// Flushes the files of a tree, each by its name inside its folder (opened once for the files
// that follow in it). FALSE with errno at the first failure; the rest are flushed all the same.
bool FlushFiles(const std::vector<std::string>& files) {
  bool ok = true;
  int err = 0, dir = -1;
  std::string open;
  for (const std::string& f : files) {
    const std::string folder = ParentOf(f);
    if (dir < 0 || folder != open) {
      if (dir >= 0) close(dir);
      dir = ::open(folder.c_str(), O_RDONLY | O_CLOEXEC | O_DIRECTORY);
      open = folder;
    }
    // A folder that is gone took its files with it; one that cannot be opened is flushed by
    // full names.
    if (dir < 0 && errno == ENOENT) continue;
    const bool flushed = dir >= 0 ? FlushByName(dir, BaseName(f), false) : FlushByName(AT_FDCWD, f, false);
    if (!flushed && ok) ok = false, err = errno;
  }
  if (dir >= 0) close(dir);
  errno = err;
  return ok;
}

// A tree of at least this many files is made durable by one flush of each file system it lies
// on: a flush per file costs each file a flush of the disk's cache.
constexpr size_t kSyncFsFiles = 64;

// Flushes the file systems that hold these folders, each once (its write-back errors included).
// FALSE when one could not be flushed (or a folder not opened): the caller flushes file by file.
bool SyncFileSystems(const std::vector<std::string>& folders) {
  std::vector<dev_t> done;
  for (const std::string& d : folders) {
    const int fd = open(d.c_str(), O_RDONLY | O_CLOEXEC | O_DIRECTORY);
    if (fd < 0) {
      if (errno == ENOENT) continue;  // removed since: nothing of it to keep
      return false;
    }
    struct stat st;
    bool ok = fstat(fd, &st) == 0;
    if (ok && std::find(done.begin(), done.end(), st.st_dev) == done.end()) {
      ok = syncfs(fd) == 0;
      if (ok) done.push_back(st.st_dev);
    }
    close(fd);
    if (!ok) return false;
  }
  return true;
}

}  // namespace

CTreeWrite::CTreeWrite(BOOL scratch) {
  if (t_tree.depth++ == 0) {
    t_tree = TreeState{};
    t_tree.depth = 1;
    t_tree.scratch = scratch != FALSE;
  }
  BeginFolderNameCache();
}

CTreeWrite::~CTreeWrite() {
  if (!m_open) return;
  m_open = false;
  EndFolderNameCache();
  if (--t_tree.depth == 0) t_tree = TreeState{};
}

BOOL CTreeWrite::Finish() {
  if (!m_open) return Fail(ERROR_INVALID_HANDLE);
  bool ok = true;
  int err = 0;
  if (t_tree.depth == 1) {
    const bool earlyFailed = t_tree.early && t_tree.early->Join();
    std::vector<std::string> files = std::move(t_tree.files), folders = std::move(t_tree.folders);
    std::sort(folders.begin(), folders.end());
    folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
    // A tree of many files: one flush of each file system it lies on (a flush per file would
    // cost each file a flush of the disk's cache). When one fails, and for a few files, file by
    // file, so that only a failure of the tree's own files counts: the writing back of every
    // file's data is started first, then the folders are flushed (the first of those flushes
    // commits the file system's journal with everything the tree changed, waiting for the data
    // it names), and the flush of each file that follows finds little left to wait for.
    if (files.size() < kSyncFsFiles || earlyFailed || !SyncFileSystems(folders)) {
      for (const std::string& f : files) StartWriteBackByName(f);
      for (const std::string& d : folders)
        if (!FlushByName(AT_FDCWD, d, true) && ok) ok = false, err = errno;
      if (!FlushFiles(files) && ok) ok = false, err = errno;
    }
  }
  m_open = false;
  EndFolderNameCache();
  if (--t_tree.depth == 0) t_tree = TreeState{};
  if (!ok) return Fail(ErrnoToWin32(err));
  return TRUE;
}

namespace {

// Whether unnamed files can be given a name through /proc/self/fd (checked once).
bool CanNameUnnamedFiles() {
  static const bool can = access("/proc/self/fd", X_OK) == 0;
  return can;
}

// Gives an unnamed file the name 'as' (relative to the open folder 'dir', or AT_FDCWD) through its
// descriptor; a kernel that allows that only to the privileged is given the name through /proc
// instead (remembered once it said no). errno on failure.
bool LinkUnnamed(int fd, int dir, const char* as) {
  static std::atomic<bool> emptyPath{true};
  if (emptyPath.load(std::memory_order_relaxed)) {
    if (linkat(fd, "", dir, as, AT_EMPTY_PATH) == 0) return true;
    if (errno != ENOENT && errno != EPERM && errno != EINVAL) return false;
    emptyPath.store(false, std::memory_order_relaxed);
  }
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  return linkat(AT_FDCWD, self.c_str(), dir, as, AT_SYMLINK_FOLLOW) == 0;
}

}  // namespace

namespace filelayer {

// The hidden temporary name of a file written beside its target: "." + name + ".tmp-" and six
// characters of mkostemp's.
constexpr size_t kTempTailSize = 11;  // ".tmp-XXXXXX"
bool IsTempName(const std::string& name) {
  if (name.size() < 2 + kTempTailSize || name[0] != '.' || name.compare(name.size() - kTempTailSize, 5, ".tmp-") != 0)
    return false;
  for (size_t i = name.size() - 6; i < name.size(); ++i)
    if (!std::isalnum(static_cast<unsigned char>(name[i]))) return false;
  return true;
}

// Removes the temporary files of that naming in 'dir' that no live writer holds (a writer holds
// its own by a lock until it is renamed): what a killed write left. Once per folder and tree
// write; outside a tree write at every write into the folder.
void RemoveStaleTemps(const std::string& dir) {
  if (InTreeWrite() && !t_tree.cleaned.insert(dir).second) return;
  PioRemoveStaleFiles(dir, IsTempName);
}

// A temporary file beside 'host' for a file that becomes 'host' when it is complete: descriptor,
// or -1. A new file of a tree write is made without a name in the target's folder ('temp' stays
// empty), named once when it is complete: one entry made in the folder instead of a temporary
// one, a rename and a removal. It is made with 'createMode' under the umask, as a create would
// make it (nobody can open it before it has its name), and *modeSet tells so; a hidden
// temporary name that is renamed is made private (0600) and gets its mode from the caller.
int CreateTempBeside(const std::string& host, std::string& temp, bool unnamed, mode_t createMode, bool* modeSet) {
  temp.clear();
  if (modeSet) *modeSet = false;
  std::string dir = ParentOf(host);
  RemoveStaleTemps(dir);
  if (unnamed && CanNameUnnamedFiles()) {
    const int fd = open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, createMode);
    if (fd >= 0 && modeSet) *modeSet = true;
    if (fd >= 0 || errno == ENOENT || errno == ENOTDIR || errno == EACCES) return fd;
  }
  std::string templ = (dir == "/" ? std::string() : dir) + "/." + BaseName(host) + ".tmp-XXXXXX";
  std::vector<char> name(templ.begin(), templ.end());
  name.push_back('\0');
  int fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return fd;
  // Held until it is renamed (or removed), so the clean-up of another writer leaves it alone.
  flock(fd, LOCK_EX | LOCK_NB);
  temp = name.data();
  return fd;
}

// Closes a complete temporary file of 'size' bytes and renames it to 'target': flushed first when
// it replaces a file or no tree write runs, else left to the tree write's Finish. errno on failure
// (the temporary file is then removed).
bool PublishTemp(int fd, const std::string& temp, const std::string& target, bool replaces,
                 unsigned long long size) {
  const bool deferred = InScratchTree() || (InTreeWrite() && !replaces);
  bool ok = true;
  if (InScratchTree()) {
  } else if (deferred) {
    // A large file's writing back starts now; the many small files of a tree go to the disk
    // together at its end (one write-back of many files merges their writes).
    if (size >= kWriteBackAtRename) StartWriteBack(fd);
  } else if (fdatasync(fd) != 0)
    ok = false;
  int e = errno;
  if (temp.empty()) {
    // An unnamed file gets its name; when a file came under that name meanwhile, it is replaced
    // as a rename would replace it (through a hidden temporary name).
    if (ok && !LinkUnnamed(fd, AT_FDCWD, target.c_str())) {
      e = errno;
      ok = false;
      if (e == EEXIST) {
        std::string named;
        const int spare = CreateTempBeside(target, named);
        if (spare >= 0) {
          close(spare);
          unlink(named.c_str());
          flock(fd, LOCK_EX | LOCK_NB);  // its hidden name is held as a temporary file's is
          ok = LinkUnnamed(fd, AT_FDCWD, named.c_str());
          if (ok && rename(named.c_str(), target.c_str()) != 0) {
            e = errno;
            unlink(named.c_str());
            ok = false;
          }
        }
      }
    }
    if (close(fd) != 0 && ok) ok = false, e = errno;
    if (!ok) {
      errno = e;
      return false;
    }
  } else {
    // Renamed while it is still held: a clean-up of the folder never takes it for a stale one.
    if (ok && rename(temp.c_str(), target.c_str()) != 0) ok = false, e = errno;
    if (close(fd) != 0 && ok) ok = false, e = errno;
    if (!ok) {
      unlink(temp.c_str());
      errno = e;
      return false;
    }
  }
  NoteHostEntryAdded(target);
  if (deferred) NoteTreeFile(target);
  return true;
}

// A new file without a name in the open folder 'dir', made as a create would make it (mode 0666
// under the umask): descriptor, or -1 with errno.
int CreateUnnamedIn(int dir) { return openat(dir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666); }

// Names a complete unnamed file of a tree write 'name' in the open folder 'dir' ('target' is its
// host path) and closes it; its flush is left to the tree write's Finish. A file that came under
// that name meanwhile is replaced, as a rename replaces it. errno on failure (nothing is named).
bool PublishUnnamedAt(int fd, int dir, const std::string& name, const std::string& target, unsigned long long size) {
  if (!InScratchTree() && size >= kWriteBackAtRename) StartWriteBack(fd);
  bool ok = LinkUnnamed(fd, dir, name.c_str());
  int e = errno;
  if (!ok && e == EEXIST) {
    // A hidden name of its own first (a free one beside it), then renamed over the entry.
    std::string named;
    const int spare = CreateTempBeside(target, named);
    if (spare >= 0) {
      close(spare);
      unlink(named.c_str());
      flock(fd, LOCK_EX | LOCK_NB);  // its hidden name is held as a temporary file's is
      const std::string hidden = BaseName(named);
      ok = LinkUnnamed(fd, dir, hidden.c_str());
      e = errno;
      if (ok && renameat(dir, hidden.c_str(), dir, name.c_str()) != 0) {
        e = errno;
        unlinkat(dir, hidden.c_str(), 0);
        ok = false;
      }
    }
  }
  if (close(fd) != 0 && ok) ok = false, e = errno;
  if (!ok) {
    errno = e;
    return false;
  }
  NoteHostEntryAdded(target);
  NoteTreeFile(target);
  return true;
}

}  // namespace filelayer

// ---- A folder of a tree write -------------------------------------------------------------------

// The folder's entries, case-folded, and the folder's identity and change time when they were
// listed (or last changed by the folder's writer).
struct CTreeFolder::Names {
  dev_t dev = 0;
  ino_t ino = 0;
  struct timespec mtime = {};
  bool listed = false;
  std::unordered_set<std::string> folded;
};

CTreeFolder::CTreeFolder() = default;
CTreeFolder::~CTreeFolder() { Close(); }

void CTreeFolder::Close() {
  if (m_fd >= 0) close(m_fd);
  m_fd = -1;
  m_names.reset();
  m_win.Empty();
  m_host.clear();
}

BOOL CTreeFolder::Open(LPCTSTR folder) {
  Close();
  m_win = folder ? folder : "";
  if (!MapPath(m_win, m_host)) return FALSE;
  m_unnamed = CanNameUnnamedFiles();
  // The host root's entries are refused by the full path's writer; a scratch tree names its files
  // as every other write does.
  if (!InTreeWrite() || m_host == "/") return TRUE;
  m_fd = open(m_host.c_str(), O_RDONLY | O_CLOEXEC | O_DIRECTORY);
  if (m_fd >= 0) m_names = std::make_unique<Names>();
  RemoveStaleTemps(m_host);
  return TRUE;
}

bool CTreeFolder::TakesNew(const std::string& name) {
  if (m_fd < 0 || !m_unnamed || !InTreeWrite() || name.empty() || name.find_first_of("/\\") != std::string::npos ||
      name == "." || name == "..")
    return false;
  struct stat st;
  if (fstat(m_fd, &st) != 0) return false;
  Names& n = *m_names;
  if (!n.listed || n.dev != st.st_dev || n.ino != st.st_ino || !SameChangeTime(n.mtime, st.st_mtim)) {
    // Listed (again): the change time is taken before the listing, so a change made while it
    // lists is seen at the next look-up.
    n.listed = false;
    n.folded.clear();
    const int dup = openat(m_fd, ".", O_RDONLY | O_CLOEXEC | O_DIRECTORY);
    DIR* d = dup >= 0 ? fdopendir(dup) : nullptr;
    if (!d) {
      if (dup >= 0) close(dup);
      return false;
    }
    while (dirent* e = readdir(d)) {
      const std::string entry(e->d_name);
      if (entry != "." && entry != "..") n.folded.insert(FoldAscii(entry));
    }
    closedir(d);
    n.dev = st.st_dev;
    n.ino = st.st_ino;
    n.mtime = st.st_mtim;
    n.listed = true;
  }
  return n.folded.find(FoldAscii(name)) == n.folded.end();
}

void CTreeFolder::Added(const std::string& name) {
  if (!m_names || !m_names->listed) return;
  struct stat st;
  if (fstat(m_fd, &st) != 0 || st.st_dev != m_names->dev || st.st_ino != m_names->ino) {
    m_names->listed = false;
    return;
  }
  m_names->folded.insert(FoldAscii(name));
  m_names->mtime = st.st_mtim;
}

namespace {

// Copies the whole of 'in' to 'out'; for a file whose flush Finish does ('deferred') the writing
// back of each piece starts as soon as it is copied.
bool CopyIntoTreeFile(int in, int out, bool deferred) {
  if (!deferred) return CopyFd(in, out);
  for (off_t at = 0;;) {
    const long long n = CopyRange(in, at, out, kWriteBackStep);
    if (n < 0) return false;
    if (n > 0) sync_file_range(out, at, n, SYNC_FILE_RANGE_WRITE);
    at += n;
    if (static_cast<unsigned long long>(n) < kWriteBackStep) return true;
  }
}

}  // namespace

BOOL IsTreeTempName(LPCTSTR name) { return name && IsTempName(name) ? TRUE : FALSE; }

BOOL CopyFileIntoTree(LPCTSTR from, LPCTSTR to) {
  std::string src, dst;
  bool missing = false;
  if (!MapPath(from, src) || !MapPath(to, dst, &missing) || RefuseRoot(dst)) return FALSE;
  int in = open(src.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW);
  if (in < 0 && errno == ELOOP) {
    // A link is never read: refused, or missing when it leads nowhere.
    struct stat target;
    return Fail(stat(src.c_str(), &target) != 0 && errno == ENOENT ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED);
  }
  if (in < 0) return Fail(ErrorAfterErrno(errno, src));
  struct stat sst;
  if (fstat(in, &sst) != 0 || !S_ISREG(sst.st_mode)) {
    close(in);
    return Fail(ERROR_ACCESS_DENIED);
  }
  fcntl(in, F_SETFL, fcntl(in, F_GETFL) & ~O_NONBLOCK);
  struct stat dst_st;
  bool replaces = false;
  // A target the look-up has just found missing is not looked at again.
  const bool exists = !missing && lstat(dst.c_str(), &dst_st) == 0;
  if (exists) {
    if (dst_st.st_dev == sst.st_dev && dst_st.st_ino == sst.st_ino) {
      close(in);
      return Fail(ERROR_SHARING_VIOLATION);
    }
    if (S_ISDIR(dst_st.st_mode) || (S_ISREG(dst_st.st_mode) && !(dst_st.st_mode & S_IWUSR)) ||
        (!S_ISREG(dst_st.st_mode) && !S_ISLNK(dst_st.st_mode))) {
      close(in);
      return Fail(ERROR_ACCESS_DENIED);
    }
    replaces = S_ISREG(dst_st.st_mode);
  }
  std::string temp;
  // The copy's mode: read and write under the umask plus the source's execute bits, or the
  // source's read and execute bits when it is read-only.
  const bool readOnly = !(sst.st_mode & S_IWUSR);
  bool modeSet = false;
  int out = CreateTempBeside(dst, temp, InTreeWrite() && !exists, 0666 | (sst.st_mode & 0111), &modeSet);
  if (out < 0) {
    DWORD e = ErrorAfterErrno(errno, dst);
    close(in);
    return Fail(e == ERROR_FILE_NOT_FOUND ? ERROR_PATH_NOT_FOUND : e);
  }
  bool ok = CopyIntoTreeFile(in, out, InTreeWrite() && !InScratchTree() && !replaces);
  int savedErrno = errno;
  close(in);
  if (ok) {
    struct timespec ts[2] = {sst.st_atim, sst.st_mtim};
    futimens(out, ts);
    if (readOnly) {
      fchmod(out, sst.st_mode & 0555);
    } else if (!modeSet) {
      mode_t mask = umask(0);
      umask(mask);
      fchmod(out, (0666 | (sst.st_mode & 0111)) & ~mask);
    }
  }
  if (!ok) {
    close(out);
    unlink(temp.c_str());
    SetLastError(ErrnoToWin32(savedErrno));
    return FALSE;
  }
  // A watcher may hold the copy here: complete under its hidden temporary name, not yet renamed.
  if (!temp.empty()) PausePoint("temp-file-written");
  if (!PublishTemp(out, temp, dst, replaces, static_cast<unsigned long long>(sst.st_size)))
    return Fail(ErrnoToWin32(errno));
  return TRUE;
}
