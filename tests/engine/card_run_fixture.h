// A silent run of card lines against sparse card files of the disk table, in a test folder of its
// own: the program's folder is the build's binary folder, the temporary folder, the registry and
// the simulated station's state lie below the test folder, and the card library goes the direct
// way (an administrator on an older system). Everything is given back at the end.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "compactflash/cfengine.h"
#include "core/globals.h"
#include "outside/qapcom/qapsim.h"
#include "platform/paths.h"
#include "platform/rawdisk.h"
#include "platform/win/seams.h"
#include "tests/compactflash/updatebuilder.h"
#include "tests/engine/run_support.h"

namespace cardrun {

inline std::string AsText(const qvtest::Bytes& b) { return std::string(b.begin(), b.end()); }

class CardRunFixture : public ::testing::Test {
protected:
  void SetUp() override {
    FixTestClock();
    wintest::ClearResponders();
    savedBin = g_BinDirectory;
    g_BinDirectory = HostToWindowsPath((std::string(PROJECT_BINARY_DIR) + "/bin").c_str());
    std::filesystem::create_directories(folder.Host() + "/tmp");
    setenv("TMPDIR", (folder.Host() + "/tmp").c_str(), 1);
    setenv("QAPT_REGISTRY_DIR", (folder.Host() + "/reg").c_str(), 1);
    QapSim::SetStateDirectory(folder.Host() + "/state");
    SetCFAccessPolicyForTest(6, 1);  // direct disk access, as an administrator on an older system
  }
  void TearDown() override {
    SetCFAccessPolicyForTest(-1, -1);
    unsetenv("QAPT_DISKS");
    ReloadDiskTable();
    unsetenv("QAPT_REGISTRY_DIR");
    unsetenv("TMPDIR");
    g_BinDirectory = savedBin;
    QapSim::ResetStations();
    wintest::ClearResponders();
    ReleaseTestClock();
  }
  // Runs a list of the test folder silently, its log "Log.txt".
  TRunOutcome Run(const std::string& list) {
    folder.Write("top.xcl", list);
    TRunOptions options;
    return RunListFile(folder.WinPath("top.xcl"), "Log.txt", options);
  }
  // A list to stage: an update file of target 5 and one module (and the lines given after them).
  void WriteStagedList(const std::string& extraLines = "") {
    using namespace updtest;
    folder.Write("os/jt801sys.qv", AsText(UpdateFile({VersionSection("V2.90", "/boot.img", "C:\\RPS", "C:\\SYS"),
                                                      ImageSection(Pattern(3000, 3)),
                                                      ModuleRecords("/QvmSection", {{"m.qv", Module("M", 300)}})})));
    folder.Write("os/app.qv", AsText(Module("APP", 500)));
    folder.Write("os/os.xcl", "Download \"jt801sys.qv\", \"SYSROM\"\r\nDownload \"app.qv\", \"ROM\"\r\n" + extraLines);
  }

  TestFolder folder;
  CString savedBin;
};

}  // namespace cardrun
