// A virtual display of a test's own: Xvfb started on a free display number that the server picks
// itself (-displayfd), ended with the object. Where Xvfb is not installed, or does not start,
// Name() is empty and Missing() says why, for the test's skip.
#pragma once
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace testsupport {

class XvfbDisplay {
public:
  XvfbDisplay() {
    const std::string program = FindProgram("Xvfb");
    if (program.empty()) {
      m_missing = "Xvfb is not installed (scripts/deps.sh installs it)";
      return;
    }
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
      m_missing = "no pipe for Xvfb's display number";
      return;
    }
    // The server writes the number it took to this descriptor once it serves.
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 5);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> args = {program, "-displayfd", "5", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&m_pid, program.c_str(), &fa, nullptr, argv.data(), environ) != 0) m_pid = 0;
    posix_spawn_file_actions_destroy(&fa);
    ::close(fds[1]);
    std::string number;
    // Bounded: a server that never serves makes the test skip instead of hang.
    for (int i = 0; m_pid > 0 && i < 300; ++i) {
      pollfd p{fds[0], POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      char c = 0;
      if (::read(fds[0], &c, 1) != 1) break;
      if (c == '\n') break;
      number += c;
    }
    ::close(fds[0]);
    if (number.empty()) {
      m_missing = "Xvfb did not start";
      Stop();
      return;
    }
    m_name = ":" + number;
  }
  ~XvfbDisplay() { Stop(); }
  XvfbDisplay(const XvfbDisplay&) = delete;
  XvfbDisplay& operator=(const XvfbDisplay&) = delete;

  // ":N", or empty when there is no display.
  const std::string& Name() const { return m_name; }
  const std::string& Missing() const { return m_missing; }

private:
  static std::string FindProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string all = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= all.size()) {
      size_t end = all.find(':', start);
      if (end == std::string::npos) end = all.size();
      std::string candidate = all.substr(start, end - start) + "/" + name;
      if (::access(candidate.c_str(), X_OK) == 0) return candidate;
      start = end + 1;
    }
    return std::string();
  }
  void Stop() {
    if (m_pid <= 0) return;
    ::kill(m_pid, SIGTERM);
    int ws = 0;
    ::waitpid(m_pid, &ws, 0);
    m_pid = 0;
  }

  pid_t m_pid = 0;
  std::string m_name, m_missing;
};

}  // namespace testsupport
