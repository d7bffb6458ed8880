// Console control events over SIGINT and SIGTERM: the signal handler only writes the signal's
// number into a pipe; a watcher thread reads it and calls the handlers.
#include "platform/console.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

std::mutex g_mutex;
std::vector<PHANDLER_ROUTINE> g_handlers;
int g_pipe[2] = {-1, -1};
struct sigaction g_previousInt, g_previousTerm;
bool g_watching = false;

std::mutex g_temporaryMutex;
std::vector<std::pair<int, std::string>> g_temporaryFiles;

void RemoveTemporaryFiles() {
  std::lock_guard<std::mutex> lock(g_temporaryMutex);
  for (const auto& [folder, name] : g_temporaryFiles) ::unlinkat(folder, name.c_str(), 0);
  g_temporaryFiles.clear();
}

struct sigaction* Previous(int sig) { return sig == SIGINT ? &g_previousInt : &g_previousTerm; }

void OnSignal(int sig) {
  const int saved = errno;
  const unsigned char b = static_cast<unsigned char>(sig);
  // A full pipe drops the event: enough of them are waiting already.
  ssize_t written = ::write(g_pipe[1], &b, 1);
  (void)written;
  errno = saved;
}

// The usual course of the signal: the action that was there before ours, at once.
void TakeUsualCourse(int sig) {
  RemoveTemporaryFiles();
  ::sigaction(sig, Previous(sig), nullptr);
  ::raise(sig);
}

void Watch() {
  for (;;) {
    unsigned char b = 0;
    ssize_t got = ::read(g_pipe[0], &b, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got != 1) return;
    const int sig = b;
    std::vector<PHANDLER_ROUTINE> handlers;
    {
      std::lock_guard<std::mutex> lock(g_mutex);
      handlers = g_handlers;
    }
    const DWORD type = sig == SIGINT ? CTRL_C_EVENT : CTRL_CLOSE_EVENT;
    bool taken = false;
    for (auto h = handlers.rbegin(); h != handlers.rend() && !taken; ++h) taken = (*h)(type) != FALSE;
    if (!taken) TakeUsualCourse(sig);
  }
}

bool StartWatching() {
  if (g_watching) return true;
  if (::pipe2(g_pipe, O_CLOEXEC) != 0) return false;
  ::fcntl(g_pipe[1], F_SETFL, O_NONBLOCK);
  std::thread(Watch).detach();
  for (int sig : {SIGINT, SIGTERM}) {
    if (::sigaction(sig, nullptr, Previous(sig)) != 0) continue;
    if (!(Previous(sig)->sa_flags & SA_SIGINFO) && Previous(sig)->sa_handler == SIG_IGN) continue;
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sa.sa_flags = SA_RESTART;
    sigemptyset(&sa.sa_mask);
    ::sigaction(sig, &sa, nullptr);
  }
  g_watching = true;
  return true;
}

}  // namespace

BOOL SetConsoleCtrlHandler(PHANDLER_ROUTINE handler, BOOL add) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!handler) return FALSE;
  if (!add) {
    auto it = std::find(g_handlers.rbegin(), g_handlers.rend(), handler);
    if (it == g_handlers.rend()) return FALSE;
    g_handlers.erase(std::next(it).base());
    return TRUE;
  }
  if (!StartWatching()) return FALSE;
  g_handlers.push_back(handler);
  return TRUE;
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
