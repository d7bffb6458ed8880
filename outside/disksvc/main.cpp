// The disk service program. Options: --version N (the interface version it publishes).
// It runs until SIGTERM or SIGINT.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "outside/disksvc/disksvc.h"
#include "platform/types.h"

namespace {
std::atomic<bool> g_stop{false};
void OnSignal(int) { g_stop.store(true); }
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
    std::fprintf(stderr, "disk service: cannot create its shared objects (error %u)\n", GetLastError());
    return 1;
  }
  host.Run(g_stop);
  return 0;
}
