// The PC-runtime tool of the tool registry as the "-GenerateCF" start runs it for a list that
// targets the PC runtime: nobody at the screen, so the default button generates and the dialog
// closes itself; a failure closes it too and leaves exit code 1. Scripted answers drive the
// dialog's checks. The same as a process is left for when the start mode dispatches to the tool.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "app/deploytools.h"
#include "app/shellcommands.h"
#include "core/globals.h"
#include "platform/paths.h"
#include "platform/win/seams.h"
#include "resources/dlg_deploy.h"
#include "resources/resources.h"
#include "tests/app/run_program.h"

namespace test_deploy_tool {

using namespace apptest;

namespace {

// Ends every process whose program lies below the folder. A loader may be starting the runtime
// while it is ended, so the rounds go on until one finds nothing left: a runtime that survived
// would keep the test's output open.
void EndLoaders(const fs::path& folder) {
  for (int round = 0; round < 500; ++round) {
    int killed = 0;
    for (const auto& e : fs::directory_iterator("/proc")) {
      std::error_code ec;
      const fs::path exe = fs::read_symlink(e.path() / "exe", ec);
      if (!ec && exe.string().rfind(folder.string() + "/", 0) == 0)
        killed += kill(std::atoi(e.path().filename().c_str()), SIGKILL) == 0;
    }
    if (killed == 0) return;
    usleep(10000);
  }
}

class PCRuntimeTool : public ::testing::Test {
protected:
  void SetUp() override {
    InstallResources();
    RegisterDeployTools();
    wintest::ClearResponders();
    g_ExitCode = 0;
    setenv("XDG_CONFIG_HOME", (f.root / "cfg").c_str(), 1);
    setenv("QAPT_JT000_LOG", (f.root / "runtime.log").c_str(), 1);
    fs::copy(kSystemFiles, f.Work() / "System", fs::copy_options::recursive);
    WriteText(f.Work() / "rom.qv", "ROM");
    WriteText(f.Work() / "runtime.xcl",
              "JT000 \"CreateStructure\", \"SourceFile='runtime.xcl' SourcePath='System' DestinationPath='rt' Start=1\"\r\n"
              "Download \"rom.qv\", \"ROM\"\r\n");
  }
  void TearDown() override {
    EndLoaders(f.Work());
    wintest::ClearResponders();
    g_ExitCode = 0;
    unsetenv("QAPT_JT000_LOG");
  }
  // The request the "-GenerateCF" start makes for a list with a JT000 target.
  TToolRequest ModeSevenRequest(const std::string& list) {
    TToolRequest r;
    r.command = ID_GENERATE_PCRUNTIME;
    r.listPath = f.WindowsForm(f.Work() / list).c_str();
    r.destination = f.WindowsForm(f.Work() / "rt").c_str();
    r.automatic = TRUE;
    return r;
  }
  ProgramFolder f;
};

TEST_F(PCRuntimeTool, NobodyAtTheScreenGeneratesAndCloses) {
  ASSERT_TRUE(IsToolRegistered(ID_GENERATE_PCRUNTIME));
  EXPECT_EQ(RunRegisteredTool(ModeSevenRequest("runtime.xcl")), 0);
  EXPECT_EQ(g_ExitCode.load(), 0);
  EXPECT_EQ(ReadText(f.Work() / "rt" / "RPSHD" / "USERROM" / "00000002.qv"), "ROM");
  EXPECT_TRUE(fs::exists(f.Work() / "rt" / "jt000loader.exe"));
  // The loader starts on its own: its line comes when it runs.
  const std::string started = "jt000loader.exe] [-s] in " + (f.Work() / "rt").string();
  for (int waited = 0; waited < 10000 && ReadText(f.root / "runtime.log").find(started) == std::string::npos; waited += 50)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_NE(ReadText(f.root / "runtime.log").find(started), std::string::npos) << ReadText(f.root / "runtime.log");
}

TEST_F(PCRuntimeTool, AFailureClosesTheDialogWithExitCodeOne) {
  struct Case {
    const char* name;
    std::string list;
    std::string destination;
    const char* told;  // the last box names it ("" = not looked at)
  } cases[] = {
      {"list missing", "none.xcl", "", ""},
      {"target of three characters", "runtime.xcl", "C:\\", ""},
      {"source folder of the list missing", "bad.xcl", "", ""},
      // Nothing is asked and nothing is made: a structure without the file's content is no success.
      {"Include of the list missing", "include.xcl", "", "gone.xcl\" nicht gefunden."},
      {"module of the list missing", "module.xcl", "", "gone.qv\" nicht gefunden."},
  };
  WriteText(f.Work() / "bad.xcl", "JT000 \"CreateStructure\", \"SourceFile='bad.xcl' SourcePath='gone' DestinationPath='rt'\"\r\n");
  for (const char* name : {"include", "module"})
    WriteText(f.Work() / (std::string(name) + ".xcl"),
              "JT000 \"CreateStructure\", \"SourceFile='" + std::string(name) +
                  ".xcl' SourcePath='System' DestinationPath='rt' Start=0\"\r\nDownload \"rom.qv\", \"ROM\"\r\n" +
                  (std::string(name) == "include" ? "Include \"gone.xcl\"\r\n" : "Download \"gone.qv\", \"ROM\"\r\n"));
  for (const Case& c : cases) {
    g_ExitCode = 0;
    wintest::ClearRecords();
    fs::remove_all(f.Work() / "rt");
    TToolRequest r = ModeSevenRequest(c.list);
    if (!c.destination.empty()) r.destination = c.destination.c_str();
    EXPECT_EQ(RunRegisteredTool(r), 1) << c.name;
    EXPECT_EQ(g_ExitCode.load(), 1) << c.name;
    EXPECT_FALSE(fs::exists(f.Work() / "rt" / "RPSHD")) << c.name;
    if (!*c.told) continue;
    for (UINT shown : wintest::DialogsShown()) EXPECT_NE(shown, static_cast<UINT>(IDD_IGNORE_FILE)) << c.name;
    const std::vector<wintest::MessageBoxRecord> boxes = wintest::MessageBoxes();
    ASSERT_FALSE(boxes.empty()) << c.name;
    EXPECT_NE(std::string(boxes.back().text.GetString()).find(c.told), std::string::npos)
        << c.name << ": " << boxes.back().text.GetString();
  }
}

TEST_F(PCRuntimeTool, ChecksOfTheCreateButton) {
  // The user presses Create on an empty dialog, then with a missing list, then closes it.
  wintest::ClearRecords();
  const std::string target = f.WindowsForm(f.Work() / "rt");
  wintest::RespondToDialog(IDD_JT000_GENERATE, [&](HWND h) {
    wintest::TypeText(h, IDC_JTG_LIST, "");
    wintest::PressButton(h, IDC_JTG_CREATE);
    wintest::TypeText(h, IDC_JTG_LIST, "C:\\no\\such.xcl");
    wintest::PressButton(h, IDC_JTG_CREATE);
    wintest::TypeText(h, IDC_JTG_LIST, f.WindowsForm(f.Work() / "runtime.xcl").c_str());
    wintest::TypeText(h, IDC_JTG_TARGET, "");
    wintest::PressButton(h, IDC_JTG_CREATE);
    wintest::TypeText(h, IDC_JTG_TARGET, "C:\\");
    wintest::PressButton(h, IDC_JTG_CREATE);
    wintest::PressButton(h, IDCANCEL);
  });
  TToolRequest r;
  r.command = ID_GENERATE_PCRUNTIME;
  EXPECT_EQ(RunRegisteredTool(r), 1);
  const std::vector<wintest::MessageBoxRecord> boxes = wintest::MessageBoxes();
  const char* const expected[] = {"Keine Quelldatei ausgewählt.", "such.xcl\" existiert nicht.", "Kein Zielverzeichnis angegeben.",
                                  "muss mindestens ein Unterverzeichnis enthalten."};
  ASSERT_EQ(boxes.size(), std::size(expected));
  for (size_t i = 0; i < boxes.size(); ++i)
    EXPECT_NE(std::string(boxes[i].text.GetString()).find(expected[i]), std::string::npos) << boxes[i].text.GetString();
  EXPECT_FALSE(fs::exists(f.Work() / "rt"));
  EXPECT_EQ(g_ExitCode.load(), 0);  // not started by the batch start: no exit code
}

// "-GenerateCF" dispatches a PC-runtime list to the tool registry.
TEST_F(PCRuntimeTool, GenerateCFProcessBuildsTheRuntimeTree) {
  RunResult r = f.Run({"-GenerateCF", (f.Work() / "runtime.xcl").string()},
                      {"QAPT_JT000_LOG=" + (f.root / "runtime.log").string()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadText(f.Work() / "rt" / "RPSHD" / "USERROM" / "00000002.qv"), "ROM");
  EXPECT_NE(ReadText(f.root / "runtime.log").find("jt000loader.exe] [-s]"), std::string::npos);
}

}  // namespace

}  // namespace test_deploy_tool
