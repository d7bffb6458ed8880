// Shared pieces of the deployment-generator tests: a list reader that answers from a table
// instead of a command list, and file helpers on host paths.
#pragma once
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "generators/deployscan.h"
#include "platform/paths.h"

namespace deploytest {

namespace fs = std::filesystem;

inline std::string Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void Write(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

inline CString Win(const fs::path& p) { return HostToWindowsPath(p.string().c_str()); }

// Every file below a folder with its content, by relative path.
inline std::vector<std::pair<std::string, std::string>> Tree(const fs::path& root) {
  std::vector<std::pair<std::string, std::string>> files;
  if (!fs::exists(root)) return files;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file()) files.emplace_back(fs::relative(e.path(), root).string(), Read(e.path()));
  std::sort(files.begin(), files.end());
  return files;
}

class FakeScanner : public IDeployListScanner {
public:
  TDeployTarget target;
  std::vector<TDeployModule> modules;
  BOOL missing = FALSE;
  CString unread;  // what GetUnreadText tells
  BOOL cancel = FALSE;
  std::function<void()> onModules;  // runs when the modules are asked for
  BOOL lastIncludeRam = FALSE;
  int scans = 0;

  void Configure(CWnd*, IOutputSink*, BOOL) override {}
  void ScanTarget(LPCTSTR, TDeployTarget& t) override {
    ++scans;
    t = target;
  }
  BOOL GetModules(LPCTSTR, BOOL includeRam, CDeployModuleArray& out, BOOL* m) override {
    lastIncludeRam = includeRam;
    if (onModules) onModules();
    for (const TDeployModule& module : modules)
      if (includeRam || module.memoryType != DEPLOY_MEMORY_RAM) out.Add(module);
    if (m) *m = missing;
    return !cancel;
  }
  CString GetUnreadText() override { return unread; }
};

inline TDeployModule ListModule(const fs::path& path, int type) {
  TDeployModule m;
  m.path = Win(path);
  m.memoryType = type;
  return m;
}

}  // namespace deploytest
