// Console control events over SIGINT and SIGTERM: the signal handler only writes the signal's
// number into a pipe; a watcher thread reads it and calls the handlers until the program ends
// them (EndConsoleCtrlHandling), which stops the watcher and waits for it.
#include "platform/console.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// The watcher's state lives to the very end of the process (never destroyed): a signal may come
// while exit() destroys static objects, and nothing the watcher reads may go before it.
struct TWatch {
  std::mutex mutex;
  std::vector<PHANDLER_ROUTINE> handlers;
  int pipe[2] = {-1, -1};
  struct sigaction previousInt {}, previousTerm {};
  bool watching = false;
  bool ended = false;
  std::thread watcher;
};

TWatch& Watch() {
  static TWatch* watch = new TWatch;
  return *watch;
}

// The byte that ends the watcher (no signal has the number 0).
const unsigned char kEndWatching = 0;

std::mutex g_temporaryMutex;
std::vector<std::pair<int, std::string>> g_temporaryFiles;

void RemoveTemporaryFiles() {
  std::lock_guard<std::mutex> lock(g_temporaryMutex);
  for (const auto& [folder, name] : g_temporaryFiles) ::unlinkat(folder, name.c_str(), 0);
  g_temporaryFiles.clear();
}

struct sigaction* Previous(int sig) { return sig == SIGINT ? &Watch().previousInt : &Watch().previousTerm; }

// The pipe's write end is read once, when the handler is installed, and never closed.
int g_signalPipe = -1;

void OnSignal(int sig) {
  const int saved = errno;
  const unsigned char b = static_cast<unsigned char>(sig);
  // A full pipe drops the event: enough of them are waiting already.
  ssize_t written = ::write(g_signalPipe, &b, 1);
  (void)written;
  errno = saved;
}

// The usual course of the signal: the action that was there before ours, at once.
void TakeUsualCourse(int sig) {
  RemoveTemporaryFiles();
  ::sigaction(sig, Previous(sig), nullptr);
  ::raise(sig);
}

void WatchSignals() {
  TWatch& w = Watch();
  for (;;) {
    unsigned char b = 0;
    ssize_t got = ::read(w.pipe[0], &b, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got != 1 || b == kEndWatching) return;
    const int sig = b;
    std::vector<PHANDLER_ROUTINE> handlers;
    {
      std::lock_guard<std::mutex> lock(w.mutex);
      // A signal that comes while the program ends is dropped: it ends as it reports.
      if (w.ended) continue;
      handlers = w.handlers;
    }
    const DWORD type = sig == SIGINT ? CTRL_C_EVENT : CTRL_CLOSE_EVENT;
    bool taken = false;
    for (auto h = handlers.rbegin(); h != handlers.rend() && !taken; ++h) taken = (*h)(type) != FALSE;
    if (!taken) TakeUsualCourse(sig);
  }
}

bool StartWatching() {
  TWatch& w = Watch();
  if (w.watching) return true;
  if (w.ended) return false;
  if (::pipe2(w.pipe, O_CLOEXEC) != 0) return false;
  ::fcntl(w.pipe[1], F_SETFL, O_NONBLOCK);
  g_signalPipe = w.pipe[1];
  w.watcher = std::thread(WatchSignals);
  for (int sig : {SIGINT, SIGTERM}) {
    if (::sigaction(sig, nullptr, Previous(sig)) != 0) continue;
    if (!(Previous(sig)->sa_flags & SA_SIGINFO) && Previous(sig)->sa_handler == SIG_IGN) continue;
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sa.sa_flags = SA_RESTART;
    sigemptyset(&sa.sa_mask);
    ::sigaction(sig, &sa, nullptr);
  }
  w.watching = true;
  return true;
}

}  // namespace

BOOL SetConsoleCtrlHandler(PHANDLER_ROUTINE handler, BOOL add) {
  TWatch& w = Watch();
  std::lock_guard<std::mutex> lock(w.mutex);
  if (!handler) return FALSE;
  if (!add) {
    auto it = std::find(w.handlers.rbegin(), w.handlers.rend(), handler);
    if (it == w.handlers.rend()) return FALSE;
    w.handlers.erase(std::next(it).base());
    return TRUE;
  }
  if (!StartWatching()) return FALSE;
  w.handlers.push_back(handler);
  return TRUE;
}

void EndConsoleCtrlHandling() {
  TWatch& w = Watch();
  {
    std::lock_guard<std::mutex> lock(w.mutex);
    if (w.ended) return;
    w.ended = true;
    w.handlers.clear();
  }
  // A signal from here on is written into the pipe and never read: it is taken and dropped.
  if (!w.watching || !w.watcher.joinable()) return;
  if (w.watcher.get_id() == std::this_thread::get_id()) {
    w.watcher.detach();  // a handler that ends the program itself
    return;
  }
  // The end byte waits behind the signals already written; a full pipe is read empty by the
  // watcher first, so it is written until it fits.
  while (::write(w.pipe[1], &kEndWatching, 1) != 1 && (errno == EAGAIN || errno == EINTR))
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  w.watcher.join();
}

void RegisterTemporaryFile(int folder, const char* name) {
  if (!name) return;
  static const bool atExit = (std::atexit(RemoveTemporaryFiles), true);
  (void)atExit;
  std::lock_guard<std::mutex> lock(g_temporaryMutex);
  g_temporaryFiles.emplace_back(folder, name);
}

void UnregisterTemporaryFile(int folder, const char* name) {
  if (!name) return;
  std::lock_guard<std::mutex> lock(g_temporaryMutex);
  for (auto it = g_temporaryFiles.begin(); it != g_temporaryFiles.end(); ++it) {
    if (it->first == folder && it->second == name) {
      g_temporaryFiles.erase(it);
      return;
    }
  }
}
