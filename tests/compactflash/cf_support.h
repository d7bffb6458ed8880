// Shared pieces of the CompactFlash engine tests: a scratch folder, the binary folder with the
// real disk-image library, the disk table of sparse card files, and a list source of the test's.
#pragma once
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "compactflash/cfengine.h"
#include "core/globals.h"
#include "core/settings.h"
#include "platform/paths.h"
#include "platform/rawdisk.h"
#include "platform/win/seams.h"
#include "tests/support/testfolder.h"

namespace cftest {

namespace fs = std::filesystem;

const unsigned long long MiB = 1048576ull;

inline std::string Win(const fs::path& p) { return HostToWindowsPath(p.string().c_str()).GetString(); }

// Host form of a "C:\..." path.
inline fs::path Host(const std::string& win) {
  std::string s = win.size() >= 2 && win[1] == ':' ? win.substr(2) : win;
  for (char& c : s)
    if (c == '\\') c = '/';
  return s;
}

inline void WriteFile(const fs::path& p, const std::string& data) {
  fs::create_directories(p.parent_path());
  std::ofstream f(p, std::ios::binary);
  f.write(data.data(), static_cast<std::streamsize>(data.size()));
}
inline std::string ReadFile(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream s;  // the whole buffer at once: card images are many MiB
  s << f.rdbuf();
  return s.str();
}
// A sparse card file of the given size.
inline void MakeCard(const fs::path& p, unsigned long long size) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary).close();
  fs::resize_file(p, size);
}

// A list source that hands out what the test put into it.
class CFakeListSource : public ICFListSource {
public:
  int targetType = 3;
  CString updateFile;
  CString osVersion = "V2.80";
  CString bootRomName = "bootrom_test.sys";
  std::vector<TCFModuleEntry> modules;
  BOOL missing = FALSE;
  ECFModuleList moduleListResult = ECFModuleList::Done;
  int scans = 0;

  void ScanTarget(LPCTSTR, BOOL, CWnd*, IOutputSink*, int* type, CString& update, CString& version) override {
    ++scans;
    *type = targetType;
    update = updateFile;
    version = osVersion;
  }
  CString GetBootRomFileName(int, const CString&) override { return bootRomName; }
  ECFModuleList GetModuleList(CArray<TCFModuleEntry>& out, BOOL* miss) override {
    out.RemoveAll();
    for (const auto& m : modules) out.Add(m);
    *miss = missing;
    return moduleListResult;
  }
  CString GetCurrentKeyword() override { return "CFGenerate"; }
};

// The engine on the real library with direct disk access, a scratch folder and a disk table.
class EngineTest : public ::testing::Test {
protected:
  void SetUp() override {
    setenv("TMPDIR", (dir / "tmp").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    fs::create_directories(dir / "tmp");
    m_OldBin = g_BinDirectory;
    g_BinDirectory = Win(fs::path(PROJECT_BINARY_DIR) / "bin").c_str();
    SetCFAccessPolicyForTest(6, 1);  // the direct path: an administrator on an older system
    engine.SetSilent(TRUE);
    wintest::ClearRecords();
  }
  void TearDown() override {
    engine.UnloadDiskImageLibrary();
    SetCFAccessPolicyForTest(-1, -1);
    g_BinDirectory = m_OldBin;
    unsetenv("QAPT_DISKS");
    unsetenv("TMPDIR");
    unsetenv("XDG_CONFIG_HOME");
    ReloadDiskTable();
    wintest::ClearResponders();
    std::error_code ec;
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
  }
  // QAPT_DISKS from entries "<n>=<file>[,options]".
  void SetDisks(const std::string& table) {
    setenv("QAPT_DISKS", table.c_str(), 1);
    ReloadDiskTable();
  }
  // Files left in the temporary folder (staging, extraction, temporary images).
  std::vector<std::string> TempLeftovers() const {
    std::vector<std::string> left;
    for (auto& e : fs::directory_iterator(dir / "tmp")) {
      const std::string n = e.path().filename().string();
      if (n.rfind("QAPTransfer", 0) == 0 || n == "Temp") {
        if (n == "Temp" && fs::is_empty(e.path())) continue;
        left.push_back(n);
      }
    }
    return left;
  }

  testsupport::TestFolder folder_{"qapt-cftest"};
  fs::path dir{folder_.Host()};
  CCFEngine engine;

private:
  CString m_OldBin;
};

}  // namespace cftest
