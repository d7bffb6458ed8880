// The watch of an open file's name: one inotify descriptor for the process, shared by the open
// files checked often enough to be watched; each mark counts the changes seen on it.
#include "platform/pathwatch.h"

#include <cerrno>
#include <mutex>
#include <sys/inotify.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <unordered_map>

namespace filelayer {
namespace {

struct TMark {
  int holders = 0;
  uint64_t changes = 0;  // events seen on it
  bool gone = false;     // the kernel dropped it (its file or folder was removed): it sees nothing more
};

// The process's descriptor and its marks by watch number. The descriptor is made at the first
// watch and never closed (the process's end closes it).
struct TWatchSet {
  std::mutex mutex;
  int fd = -1;
  std::unordered_map<int, TMark> marks;
  uint64_t lost = 0;  // queue overflows and failed reads: every watch then looks again

  // Takes the queued events (with the mutex held).
  void Drain() {
    alignas(struct inotify_event) char buf[4096];
    for (;;) {
      const ssize_t n = read(fd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) ++lost;
        return;
      }
      for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(struct inotify_event)) <= n;) {
        const auto* e = reinterpret_cast<const struct inotify_event*>(buf + at);
        at += static_cast<ssize_t>(sizeof(struct inotify_event) + e->len);
        if (e->mask & IN_Q_OVERFLOW) {
          ++lost;
          continue;
        }
        auto it = marks.find(e->wd);
        if (it == marks.end()) continue;  // a mark removed meanwhile
        ++it->second.changes;
        if (e->mask & IN_IGNORED) it->second.gone = true;
      }
    }
  }
};

TWatchSet& Watches() {
  static TWatchSet* set = new TWatchSet;  // kept to the process's end, past static destruction
  return *set;
}

// A file system shared over a network is changed by other machines too, which no watch of this
// machine sees.
bool SharedOverNetwork(int fd) {
  struct statfs where;
  if (fstatfs(fd, &where) != 0) return true;
  switch (static_cast<unsigned long>(where.f_type)) {
    case 0x6969UL:      // NFS
    case 0x517BUL:      // SMB
    case 0xFF534D42UL:  // CIFS
    case 0xFE534D42UL:  // SMB2
    case 0x65735546UL:  // FUSE
    case 0x01021997UL:  // 9P
    case 0x00C36400UL:  // CEPH
    case 0x73757245UL:  // CODA
    case 0x5346414FUL:  // AFS
    case 0x6B414653UL:  // AFS (kernel)
      return true;
    default:
      return false;
  }
}

}  // namespace

CNameWatch::~CNameWatch() { Release(); }

void CNameWatch::Release() {
  if (m_marks.empty()) return;
  TWatchSet& set = Watches();
  std::lock_guard<std::mutex> lock(set.mutex);
  for (const auto& [wd, seen] : m_marks) {
    auto it = set.marks.find(wd);
    if (it == set.marks.end() || --it->second.holders > 0) continue;
    if (!it->second.gone) inotify_rm_watch(set.fd, wd);
    set.marks.erase(it);
  }
  m_marks.clear();
}

// Marks on everything that could make the name stop naming the open file or the file stop
// being writable: the file's attributes and links (a chmod, a removal, a rename over it), its
// moves, and the moves and removal of every folder on its path (a link on the path is watched
// as itself and as what it leads to). Marks are added to what other watches of the same file or
// folder asked for (IN_MASK_ADD), never narrowing them. No marks when any could not be made.
void CNameWatch::Start(const std::string& host, int openFd) {
  m_started = true;
  if (SharedOverNetwork(openFd)) return;
  TWatchSet& set = Watches();
  {
    std::lock_guard<std::mutex> lock(set.mutex);
    if (set.fd < 0) set.fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (set.fd < 0) return;
    auto add = [&](const std::string& path, uint32_t mask) {
      const int wd = inotify_add_watch(set.fd, path.c_str(), mask | IN_MASK_ADD);
      if (wd < 0) return false;
      TMark& mark = set.marks[wd];
      ++mark.holders;
      m_marks.emplace_back(wd, mark.changes);
      return true;
    };
    bool ok = add(host, IN_ATTRIB | IN_MOVE_SELF | IN_DELETE_SELF | IN_DONT_FOLLOW);
    std::string path = host;
    for (;;) {
      const size_t slash = path.find_last_of('/');
      if (!ok || slash == std::string::npos || slash == 0) break;
      path.resize(slash);
      ok = add(path, IN_MOVE_SELF | IN_DELETE_SELF | IN_DONT_FOLLOW) && add(path, IN_MOVE_SELF | IN_DELETE_SELF);
    }
    m_lostSeen = set.lost;
    if (ok) return;
  }
  Release();
}

bool CNameWatch::MayHaveChanged(const std::string& host, int openFd) {
  if (!m_started) {
    if (++m_checks < kWatchAfterChecks) return true;
    Start(host, openFd);
    return true;
  }
  if (m_marks.empty()) return true;
  TWatchSet& set = Watches();
  std::lock_guard<std::mutex> lock(set.mutex);
  set.Drain();
  bool changed = set.lost != m_lostSeen;
  m_lostSeen = set.lost;
  for (auto& [wd, seen] : m_marks) {
    const auto it = set.marks.find(wd);
    if (it == set.marks.end() || it->second.gone || it->second.changes != seen) changed = true;
    if (it != set.marks.end()) seen = it->second.changes;
  }
  return changed;
}

int NameWatchMarks() {
  TWatchSet& set = Watches();
  std::lock_guard<std::mutex> lock(set.mutex);
  return static_cast<int>(set.marks.size());
}

}  // namespace filelayer
