// RemoteInstallGenerate and JT000 inside a run: a remote-install structure regenerated for three
// stations and written to a card folder, the PC-runtime folder created from a list and updated
// (the runtime's stand-in programs stopped and started), and a runtime whose loader cannot be
// ended failing its line.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>
#include <filesystem>

#include "compactflash/cfengine.h"
#include "core/globals.h"
#include "outside/qapcom/qapsim.h"
#include "platform/paths.h"
#include "platform/rawdisk.h"
#include "platform/win/seams.h"
#include "resources/dlg_cf.h"
#include "tests/compactflash/updatebuilder.h"
#include "tests/engine/run_support.h"

namespace fs = std::filesystem;

namespace {

const fs::path kSystemFiles = fs::path(PROJECT_BINARY_DIR) / "jt000" / "System";

std::string ExeOf(const fs::path& proc) {
  std::error_code ec;
  fs::path p = fs::read_symlink(proc / "exe", ec);
  return ec ? "" : p.string();
}

// Ends every process whose program lies below the folder, and every guard started for it. The
// guards go first in each round (a guard restarts its loader when that ends), and the rounds go on
// until one finds nothing left: a process that survived would keep the test's output open.
void EndProcessesBelow(const std::string& folder) {
  for (int round = 0; round < 500; ++round) {
    int killed = 0;
    for (bool guards : {true, false}) {
      for (const auto& e : fs::directory_iterator("/proc")) {
        const int pid = std::atoi(e.path().filename().c_str());
        if (pid <= 0) continue;
        const std::string exe = ExeOf(e.path());
        // A process that ends while its command line is read gives an empty one (the stream
        // insertion keeps the read error to itself).
        std::ifstream cmd(e.path() / "cmdline");
        std::stringstream text;
        text << cmd.rdbuf();
        const std::string line = text.str();
        const bool guard = exe.find("jt000guard") != std::string::npos && line.find(folder) != std::string::npos;
        if (guards ? guard : exe.rfind(folder + "/", 0) == 0) killed += kill(pid, SIGKILL) == 0;
      }
    }
    if (killed == 0) return;
    usleep(10000);
  }
}

// Waits up to ten seconds for what the runtime's programs do on their own.
template <typename Done>
void WaitUntil(Done done) {
  for (int waited = 0; waited < 10000 && !done(); waited += 50)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

bool LoaderRunsFrom(const fs::path& folder) {
  for (const auto& e : fs::directory_iterator("/proc"))
    if (ExeOf(e.path()) == (folder / "jt000loader.exe").string()) return true;
  return false;
}

class DeployRun : public ::testing::Test {
protected:
  void SetUp() override {
    FixTestClock();
    wintest::ClearResponders();
    wintest::ClearRecords();
    folder.Write("tmp/.keep", "");
    fs::remove(folder.Host() + "/tmp/.keep");
    savedTmp = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
    setenv("TMPDIR", (folder.Host() + "/tmp").c_str(), 1);
    setenv("QAPT_REGISTRY_DIR", (folder.Host() + "/reg").c_str(), 1);
    setenv("QAPT_JT000_LOG", (folder.Host() + "/runtime.log").c_str(), 1);
    setenv("QAPT_JT000_GUARD", (std::string(PROJECT_BINARY_DIR) + "/bin/jt000guard").c_str(), 1);
    QapSim::SetStateDirectory(folder.Host() + "/state");
    using namespace updtest;
    const Bytes update = UpdateFile({VersionSection("V4.10", "C:/BOOT/jtboot.bin", "C:\\qvm", "C:\\sys"),
                                     ImageSection(Pattern(100, 3)),
                                     ModuleRecords("/QvmSection", {{"qvm1.qv", Module("QVM1", 40)}}),
                                     ModuleRecords("/SysRomSection", {{"arsys.qv", Module("ARSYS", 30)}})});
    folder.Write("JT894_01.qv", std::string(update.begin(), update.end()));
    for (const char* name : {"rom.qv", "sys.qv", "ram.qv"}) {
      const Bytes m = Module(name, 20);
      folder.Write(name, std::string(m.begin(), m.end()));
    }
    folder.Write("app.xcl",
                 "Download \"JT894_01.qv\", \"ROM\"\r\nDownload \"rom.qv\", \"ROM\"\r\nDownload \"sys.qv\", \"SYSROM\"\r\n"
                 "Download \"ram.qv\", \"RAM\"\r\n");
  }
  void TearDown() override {
    EndProcessesBelow(folder.Host());
    for (const char* v : {"QAPT_REGISTRY_DIR", "QAPT_JT000_LOG", "QAPT_JT000_GUARD", "QAPT_JT000_FAULT"}) unsetenv(v);
    if (savedTmp.empty())
      unsetenv("TMPDIR");
    else
      setenv("TMPDIR", savedTmp.c_str(), 1);
    QapSim::ResetStations();
    wintest::ClearResponders();
    ReleaseTestClock();
  }
  TRunOutcome Run(const std::string& list) {
    folder.Write("top.xcl", list);
    return RunListFile(folder.WinPath("top.xcl"), "Log.txt", TRunOptions());
  }
  TestFolder folder;
  std::string savedTmp;
};

TEST_F(DeployRun, RemoteInstallForThreeStationsAndACardFolder) {
  const std::string tail = "\"SAFE\", \"SYSTEM=50MB DATA1=20MB DATA2=20MB\"\r\n";
  TRunOutcome o = Run("RemoteInstallGenerate \"app.xcl\", \"out\\jtnbcfg.xml\", \"srv\", \"V4.10\", \"A1\", \"Node=3\", " + tail +
                      "RemoteInstallGenerate \"app.xcl\", \"out\\jtnbcfg.xml\", \"srv\", \"V4.10\", \"A1\", \"MACID=00:1A:2B:3C:4D:5E\", " + tail +
                      "RemoteInstallGenerate \"app.xcl\", \"out\\jtnbcfg.xml\", \"srv\", \"V4.10\", \"A1\", \"Node=default\", " + tail +
                      "RemoteInstallGenerate \"app.xcl\", \"<CF>TargetDirectory=card\", \"\", \"V4.10\", \"A1\", \"Node=3\", " + tail);
  ASSERT_EQ(o.exitCode, 0) << Dump(o);
  const std::string boot = folder.Read("out/jtnbcfg.xml");
  const size_t node = boot.find("<Station Node=\"3\">"), mac = boot.find("<Station Mac=\"00-1a-2b-3c-4d-5e\">"),
               def = boot.find("<Station Node=\"default\">");
  ASSERT_NE(node, std::string::npos) << boot;
  ASSERT_NE(mac, std::string::npos) << boot;
  ASSERT_NE(def, std::string::npos) << boot;
  EXPECT_LT(node, mac);
  EXPECT_LT(mac, def);
  EXPECT_NE(boot.find("<Include Name=\"srv/JT894_default/JT894_default.xml\"/>"), std::string::npos) << boot;
  const std::string image = folder.Read("out/JT894_3/JT894_3.xml");
  // ROM and SYSROM modules of the list, numbered from 3 after the update file's SysRom module;
  // the RAM module is not installed.
  for (const char* file : {"SYSROM/00000003.qv", "USERROM/00000004.qv", "SYSROM/00000005.qv"})
    EXPECT_TRUE(fs::exists(folder.Host() + "/out/JT894_3/application/" + file)) << file;
  EXPECT_FALSE(fs::exists(folder.Host() + "/out/JT894_3/application/USERROM/00000006.qv"));
  EXPECT_NE(image.find("<File Source=\"srv/JT894_3/system/qvm/qvm1.qv\" Destination=\"C:/qvm\"/>"), std::string::npos) << image;
  EXPECT_NE(folder.Read("card/jtnbcfg.xml").find("<Include Name=\"JT894_3/JT894_3.xml\"/>"), std::string::npos);
  EXPECT_TRUE(fs::is_empty(folder.Host() + "/tmp")) << "scratch folder left";
}

TEST_F(DeployRun, RemoteInstallFailuresFailTheirLines) {
  TRunOutcome o = Run("OnErrorResume\r\n"
                      "RemoteInstallGenerate \"none.xcl\", \"out\\jtnbcfg.xml\", \"\", \"\", \"A1\", \"Node=3\", \"SAFE\", \"\"\r\n"
                      "RemoteInstallGenerate \"none.xcl\", \"<USB>\", \"\", \"\", \"A1\", \"Node=3\", \"SAFE\", \"\"\r\n"
                      "RemoteInstallGenerate \"app.xcl\", \"<CF>Other=x\", \"\", \"\", \"A1\", \"Node=3\", \"SAFE\", \"\"\r\n");
  const std::string rows = Dump(o);
  EXPECT_NE(o.exitCode, 0);
  EXPECT_NE(rows.find("Datei \"" + std::string(folder.WinPath("none.xcl")) + "\" nicht gefunden."), std::string::npos) << rows;
  // A missing list fails a USB line before any drive is asked for.
  for (UINT shown : wintest::DialogsShown()) EXPECT_NE(shown, static_cast<UINT>(IDD_SELECT_USB_DEVICE));
  // The list exists: the card target names no folder, and the failure says so.
  EXPECT_EQ(rows.find("Datei \"" + std::string(folder.WinPath("app.xcl")) + "\" nicht gefunden."), std::string::npos) << rows;
  EXPECT_NE(rows.find("Das Ziel \"<CF>Other=x\" nennt kein Zielverzeichnis"), std::string::npos) << rows;
  for (const std::string& row : o.rows)
    EXPECT_FALSE(row.rfind("RemoteInstallGenerate", 0) == 0 && row.find("ERFOLGREICH") != std::string::npos) << row;
  EXPECT_FALSE(fs::exists(folder.Host() + "/out"));
}

// A list whose Include or module cannot be read (missing, a folder, a dangling link; a Download of
// a missing module) fails the generator's line with the file's name, and nothing is written: a
// structure without that file's content is never made.
TEST_F(DeployRun, GeneratorsFailOnAFileOfTheListTheyCannotReadBeforeTheyWrite) {
  fs::copy(kSystemFiles, folder.Host() + "/System", fs::copy_options::recursive);
  fs::create_directories(folder.Host() + "/afolder.xcl");
  fs::create_symlink(folder.Host() + "/nowhere.xcl", folder.Host() + "/dangling.xcl");
  struct Case {
    const char* what;
    const char* line;  // the list's line that names the file
    const char* named;
  } cases[] = {
      {"missing Include", "Include \"gone.xcl\"", "gone.xcl"},
      {"Include of a folder", "Include \"afolder.xcl\"", "afolder.xcl"},
      {"Include of a dangling link", "Include \"dangling.xcl\"", "dangling.xcl"},
      {"Download of a missing module", "Download \"gone.qv\", \"ROM\"", "gone.qv"},
  };
  for (const Case& c : cases) {
    folder.Write("app2.xcl", std::string("Message \"top\"\r\nDownload \"JT894_01.qv\", \"ROM\"\r\n") + c.line + "\r\n");
    folder.Write("rt.xcl", std::string("JT000 \"CreateStructure\", \"SourceFile='rt.xcl' SourcePath='System' "
                                       "DestinationPath='rt' Start=0\"\r\n") +
                               c.line + "\r\nDownload \"rom.qv\", \"ROM\"\r\n");
    for (const char* generator :
         {"RemoteInstallGenerate \"app2.xcl\", \"out\\jtnbcfg.xml\", \"sub\", \"\", \"2.0\", \"HostName=plc\", "
          "\"NORMAL\", \"SYSTEM=100MB USER=20MB\"",
          "JT000 \"CreateStructure\", \"SourceFile='rt.xcl' Start=0\""}) {
      fs::remove_all(folder.Host() + "/out");
      fs::remove_all(folder.Host() + "/rt");
      TRunOutcome o = Run(std::string(generator) + "\r\n");
      const std::string rows = Dump(o);
      EXPECT_NE(o.exitCode, 0) << c.what << rows;
      const std::string named = std::string(folder.WinPath(c.named)) + "\"";
      bool told = false;
      for (const std::string& row : o.rows) told = told || row.find(named) != std::string::npos;
      EXPECT_TRUE(told) << c.what << " " << generator << rows;
      for (const std::string& row : o.rows) EXPECT_EQ(row.find("ERFOLGREICH"), std::string::npos) << c.what << row;
      EXPECT_FALSE(fs::exists(folder.Host() + "/out")) << c.what;
      EXPECT_FALSE(fs::exists(folder.Host() + "/rt")) << c.what;
    }
  }
}

// The USB medium: the drive comes from the disk table (an image file on the USB bus) and its
// letter from the drive table, as a stick would be mounted.
TEST_F(DeployRun, RemoteInstallOntoTheUsbDriveTheUserPicks) {
  const CString oldBin = g_BinDirectory;
  g_BinDirectory = HostToWindowsPath((std::string(PROJECT_BINARY_DIR) + "/bin").c_str());
  SetCFAccessPolicyForTest(6, 1);
  folder.Write("stick.img", "");
  fs::resize_file(folder.Host() + "/stick.img", 64ull << 20);
  setenv("QAPT_DISKS", ("0=" + folder.Host() + "/stick.img,removable,bus=7,letters=E").c_str(), 1);
  setenv("QAPT_DRIVES", ("E=" + folder.Host() + "/stick").c_str(), 1);
  ReloadDiskTable();
  struct Case {
    const char* name;
    int button;
    int exitCode;
    bool onStick, nextLineRan;
  } cases[] = {
      {"drive chosen", IDOK, 0, true, true},
      {"choice cancelled: the run stops", IDCANCEL, 28331, false, false},
  };
  for (const Case& c : cases) {
    fs::remove_all(folder.Host() + "/stick");
    fs::create_directories(folder.Host() + "/stick");
    fs::remove_all(folder.Host() + "/out");
    int asked = 0;
    wintest::RespondToDialog(IDD_SELECT_USB_DEVICE, [&](HWND h) {
      ++asked;
      wintest::SelectListItem(h, IDC_USB_LIST, 0);
      wintest::PressButton(h, c.button);
    }, 1);
    TRunOutcome o = Run("RemoteInstallGenerate \"app.xcl\", \"<USB>\", \"srv\", \"V4.10\", \"A1\", \"Node=5\", \"SAFE\", \"\"\r\n"
                        "RemoteInstallGenerate \"app.xcl\", \"out\\jtnbcfg.xml\", \"\", \"\", \"A1\", \"Node=5\", \"SAFE\", \"\"\r\n");
    EXPECT_EQ(asked, 1) << c.name;
    EXPECT_EQ(o.exitCode, c.exitCode) << c.name << Dump(o);
    const std::string boot = folder.Read("stick/jtnbcfg.xml");
    // The USB medium takes no source prefix: the stick holds the station folder at its root.
    EXPECT_EQ(boot.find("<Include Name=\"JT894_5/JT894_5.xml\"/>") != std::string::npos, c.onStick) << c.name << boot;
    EXPECT_EQ(fs::exists(folder.Host() + "/stick/JT894_5/application/USERROM/00000004.qv"), c.onStick) << c.name;
    EXPECT_EQ(fs::exists(folder.Host() + "/out/jtnbcfg.xml"), c.nextLineRan) << c.name;
  }
  unsetenv("QAPT_DISKS");
  unsetenv("QAPT_DRIVES");
  ReloadDiskTable();
  SetCFAccessPolicyForTest(-1, -1);
  g_BinDirectory = oldBin;
}

TEST_F(DeployRun, RuntimeFolderCreatedFromAListThenUpdated) {
  fs::copy(kSystemFiles, folder.Host() + "/System", fs::copy_options::recursive);
  folder.Write("rt.xcl", "JT000 \"CreateStructure\", \"SourceFile='rt.xcl' SourcePath='System' DestinationPath='rt' Start=1\"\r\n"
                         "Download \"rom.qv\", \"ROM\"\r\nDownload \"ram.qv\", \"RAM\"\r\n");
  TRunOutcome o = Run("JT000 \"CreateStructure\", \"SourceFile='rt.xcl' Start=1\"\r\n");
  ASSERT_EQ(o.exitCode, 0) << Dump(o);
  const fs::path rt = folder.Host() + "/rt";
  EXPECT_EQ(folder.Read("rt/RPSHD/USERROM/00000002.qv"), folder.Read("rom.qv"));
  EXPECT_EQ(folder.Read("rt/RPSHD/USERRAM/00000003.qv"), folder.Read("ram.qv"));
  EXPECT_EQ(fs::file_size(rt / "RPSHD" / "USERROM" / "INDEX.TXT"), 41u);
  EXPECT_TRUE(fs::exists(rt / "jtrtk.dll"));
  const std::string loaderStart = "jt000loader.exe] [-s] in " + rt.string() + "\n";
  // The loader starts the runtime on its own, after the line has ended: the update is to stop
  // both, so it starts once the runtime is up (on a loaded machine that takes a while).
  const std::string runtimeStart = "JT000.exe] in " + rt.string() + "\n";
  WaitUntil([&] { return folder.Read("runtime.log").find(runtimeStart) != std::string::npos; });
  o = Run("JT000 \"Update\", \"SourcePath='System' DestinationPath='rt' Start=0\"\r\n");
  ASSERT_EQ(o.exitCode, 0) << Dump(o);
  EXPECT_FALSE(fs::exists(rt / "RPSHD"));
  // The loaders start on their own: wait for the second start line.
  WaitUntil([&] {
    const std::string text = folder.Read("runtime.log");
    const size_t at = text.find(loaderStart);
    return at != std::string::npos && text.find(loaderStart, at + 1) != std::string::npos;
  });
  const std::string log = folder.Read("runtime.log");
  const size_t first = log.find(loaderStart);
  ASSERT_NE(first, std::string::npos) << log;
  // The update stops the runtime the structure started, then starts the loader again.
  EXPECT_NE(log.find("jt000stop.exe] in " + rt.string() + "\nended jt000loader.exe\nended JT000.exe", first), std::string::npos)
      << log;
  EXPECT_NE(log.find(loaderStart, first + 1), std::string::npos) << log;
}

TEST_F(DeployRun, ALoaderThatRestartsFailsTheLineWithTheBoundedKillText) {
  fs::copy(kSystemFiles, folder.Host() + "/rt", fs::copy_options::recursive);
  fs::copy(kSystemFiles, folder.Host() + "/System", fs::copy_options::recursive);
  // The stop program ends nothing, so the loader is running when the generator first looks.
  setenv("QAPT_JT000_FAULT", "loader-restart,stop-nothing", 1);
  TRunOutcome o = Run("JT000 \"Update\", \"SourcePath='System' DestinationPath='rt' Start=0\"\r\n"
                      "JT000 \"Update\", \"SourcePath='System' DestinationPath='rt' Start=0\"\r\n");
  const std::string rows = Dump(o);
  EXPECT_NE(o.exitCode, 0) << rows;
  EXPECT_NE(rows.find("jt000loader.exe\" konnte nicht beendet werden."), std::string::npos) << rows;
  EXPECT_TRUE(LoaderRunsFrom(folder.Host() + "/rt"));
}

}  // namespace
