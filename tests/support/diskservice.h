// Ends the disk service a program under test started (it runs on after the program, as for a
// user) and waits until it has ended, so that a next program never meets it while it ends.
#pragma once
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace testsupport {

// Whether a process has ended (gone, or ended and not yet reaped by its parent).
inline bool ProcessEnded(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  if (!std::getline(in, stat)) return true;
  const size_t close = stat.rfind(')');
  return close == std::string::npos || close + 2 >= stat.size() || stat[close + 2] == 'Z';
}

// The service of the runtime folder's record (runtime/qaptransfer/service-QvDiskImageSvcx.pid):
// stopped as the layer's service stop does (SIGTERM; SIGKILL when it has not ended after a
// minute, a bound only a hung service reaches), then the record is removed.
inline void StopDiskService(const std::filesystem::path& runtimeFolder) {
  const std::filesystem::path record = runtimeFolder / "qaptransfer" / "service-QvDiskImageSvcx.pid";
  long pid = 0;
  {
    std::ifstream in(record);
    if (!(in >> pid)) pid = 0;
  }
  if (pid > 0 && kill(static_cast<pid_t>(pid), SIGTERM) == 0) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!ProcessEnded(static_cast<pid_t>(pid)) && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    if (!ProcessEnded(static_cast<pid_t>(pid))) kill(static_cast<pid_t>(pid), SIGKILL);
  }
  std::error_code ec;
  std::filesystem::remove(record, ec);
}

}  // namespace testsupport
