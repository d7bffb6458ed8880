// The watch of an open file's name (pathwatch.cpp): whether anything that could make the name
// stop naming the open file, or the file stop being writable, may have happened since the last
// look. Used inside the layer only (IsOpenFileWritableAtItsName).
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace filelayer {

// A file checked only a few times is looked at by its name each time and never watched; from
// the kWatchAfterChecks-th check on, its name is watched through the one inotify descriptor of
// the process. The descriptor lives as long as the process: closing an inotify descriptor waits
// for the kernel's grace period, which no file's close and no run's end should wait for. A
// watch's marks leave the descriptor when the last watch that holds them ends (their removal
// does not wait).
class CNameWatch {
public:
  static constexpr int kWatchAfterChecks = 16;

  CNameWatch() = default;
  ~CNameWatch();
  CNameWatch(const CNameWatch&) = delete;
  CNameWatch& operator=(const CNameWatch&) = delete;

  // FALSE only when a watch of 'host' has been in place since the previous call and saw no change
  // (the events queued meanwhile are taken). TRUE otherwise: the caller then looks at the name,
  // and that look counts for the next call (a watch made by this call is in place before it).
  // openFd: the open file, for its file system (one shared over a network is never watched:
  // other machines change it unseen).
  bool MayHaveChanged(const std::string& host, int openFd);

  // Whether this watch holds marks of the process's descriptor (for tests).
  bool Watching() const { return !m_marks.empty(); }

private:
  void Start(const std::string& host, int openFd);
  void Release();

  int m_checks = 0;
  bool m_started = false;  // a watch was tried (m_marks empty: none could be made)
  std::vector<std::pair<int, uint64_t>> m_marks;  // the marks it relies on, each with its change count seen
  uint64_t m_lostSeen = 0;  // the descriptor's count of lost events, as seen
};

// Marks of the process's descriptor held by open files' watches (for tests).
int NameWatchMarks();

}  // namespace filelayer
