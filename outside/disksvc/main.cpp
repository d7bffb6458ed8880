// The disk service program. Options: --version N (the interface version it publishes).
// It runs until SIGTERM or SIGINT. When it cannot start, it says why on standard error and in
// its log, "QvDiskImageSvcx.log" in its user's runtime folder.
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "outside/disksvc/disksvc.h"
#include "platform/environ.h"
#include "platform/showntext.h"
#include "platform/types.h"

namespace {
std::atomic<bool> g_stop{false};
void OnSignal(int) { g_stop.store(true); }

// One line, with the time, appended to the service log (never through a link).
void WriteServiceLog(const std::string& text) {
  const std::string path = GetHostRuntimeFolder() + "/QvDiskImageSvcx.log";
  int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    std::fprintf(stderr, "disk service: its log \"%s\" cannot be written: %s\n", path.c_str(), std::strerror(errno));
    return;
  }
  char stamp[32] = "";
  const std::time_t now = std::time(nullptr);
  struct tm local;
  if (localtime_r(&now, &local)) std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
  const std::string line = std::string(stamp) + " " + text + "\n";
  if (write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
    std::fprintf(stderr, "disk service: its log \"%s\" cannot be written: %s\n", path.c_str(), std::strerror(errno));
  close(fd);
}
}  // namespace

int main(int argc, char** argv) {
  CDiskServiceHost::Options options;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--version") == 0 && i + 1 < argc) options.interfaceVersion = static_cast<WORD>(std::atoi(argv[++i]));
    if (std::strcmp(argv[i], "--silent") == 0) options.answer = false;
  }
  std::signal(SIGTERM, OnSignal);
  std::signal(SIGINT, OnSignal);
  CDiskServiceHost host;
  if (!host.Start(options)) {
    const std::string text = "disk service: not started: " + ShownText(host.StartError().c_str()).str();
    std::fprintf(stderr, "%s\n", text.c_str());
    WriteServiceLog(text);
    return 1;
  }
  host.Run(g_stop);
  return 0;
}
