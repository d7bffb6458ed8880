// A private temporary folder of a test: made fresh under the host's temporary folder, removed with
// everything in it at the end; files are written and read below it by relative host paths.
#pragma once
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/cstring.h"

namespace testsupport {

class TestFolder {
public:
  explicit TestFolder(const std::string& prefix = "qapt-test") {
    namespace fs = std::filesystem;
    std::string pattern = (fs::temp_directory_path() / (prefix + "-XXXXXX")).string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back(0);
    const char* made = mkdtemp(buffer.data());
    m_host = made ? made : pattern;
  }
  ~TestFolder() {
    std::error_code ec;
    std::filesystem::remove_all(m_host, ec);
  }
  TestFolder(const TestFolder&) = delete;
  TestFolder& operator=(const TestFolder&) = delete;

  const std::string& Host() const { return m_host; }
  // A host path below the folder.
  std::string Path(const std::string& relative) const { return m_host + "/" + relative; }
  // The folder and a path below it as the program names them ("C:\...").
  CString Win() const { return HostToWin(m_host); }
  CString WinPath(const std::string& relative) const { return HostToWin(m_host + "/" + relative); }
  // Writes bytes to a file below the folder (folders created).
  void Write(const std::string& relative, const std::string& bytes) const {
    std::filesystem::path p = std::filesystem::path(m_host) / relative;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out << bytes;
  }
  std::string Read(const std::string& relative) const {
    std::ifstream in(std::filesystem::path(m_host) / relative, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

private:
  static CString HostToWin(const std::string& host) {
    std::string w = "C:" + host;
    for (char& c : w)
      if (c == '/') c = '\\';
    return CString(w);
  }
  std::string m_host;
};

}  // namespace testsupport
