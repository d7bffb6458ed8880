// A writer killed in the middle: runs work in a child process and kills it (SIGKILL) once a folder
// holds some entries under their names, then lists what the child left.
#pragma once
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

// The regular files below folder whose names do not begin with a dot (a writer's temporary names
// do), relative to folder.
inline std::vector<std::string> VisibleFiles(const std::string& folder) {
  namespace fs = std::filesystem;
  std::vector<std::string> out;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (it->path().filename().string()[0] == '.' || !it->is_regular_file()) continue;
    out.push_back(fs::relative(it->path(), folder).string());
  }
  return out;
}

// Runs work in a child and kills it once 'folder' holds 'files' visible files (or after ten
// seconds); returns when the child is gone.
inline void KillWhenFilesAppear(const std::string& folder, size_t files, const std::function<void()>& work) {
  const pid_t child = fork();
  if (child == 0) {
    work();
    _exit(0);
  }
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  int status = 0;
  while (std::chrono::steady_clock::now() < end && waitpid(child, &status, WNOHANG) == 0) {
    if (VisibleFiles(folder).size() >= files) break;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  kill(child, SIGKILL);
  waitpid(child, &status, 0);
}

}  // namespace testsupport
