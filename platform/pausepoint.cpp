// Pause points: a marked moment where a process waits while a watcher holds it (QAPT_PAUSE_POINT).
#include "platform/pausepoint.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

void PausePoint(const char* name) {
  const char* held = std::getenv("QAPT_PAUSE_POINT");
  if (!held || !name || !*name) return;
  const char* eq = std::strchr(held, '=');
  const size_t length = std::strlen(name);
  if (!eq || static_cast<size_t>(eq - held) < length || std::strncmp(held, name, length) != 0 || !eq[1]) return;
  // "name@N": the point stops at its Nth reach in this process only.
  unsigned long nth = 1;
  if (held + length != eq) {
    if (held[length] != '@') return;
    char* end = nullptr;
    nth = std::strtoul(held + length + 1, &end, 10);
    if (end != eq || nth == 0) return;
  }
  {
    // Counted per holding: a new value of the variable starts the count again.
    static std::mutex lock;
    static std::string counted;
    static unsigned long reaches = 0;
    std::lock_guard<std::mutex> hold(lock);
    if (counted != held) {
      counted = held;
      reaches = 0;
    }
    if (++reaches != nth) return;
  }
  const std::string stem = std::string(eq + 1) + "/" + name;
  const std::string release = stem + ".release";
  if (::access(release.c_str(), F_OK) == 0) return;
  // The mark tells the watcher that the point is reached; it cannot be made: nobody waits to release.
  const int mark = ::open((stem + ".reached").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (mark < 0) return;
  ::close(mark);
  while (::access(release.c_str(), F_OK) != 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
}
