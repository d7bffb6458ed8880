// The CompactFlash tools in the tool registry: the generation dialog the start mode
// "-GenerateCF" and the Extras launcher run, and the HDD/CF utility; with nobody at the screen
// the generation dialog ends at once and no card is touched.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "app/cftoolentries.h"
#include "app/shellcommands.h"
#include "compactflash/cfengine.h"
#include "core/globals.h"
#include "platform/paths.h"
#include "platform/rawdisk.h"
#include "platform/win/seams.h"
#include "resources/dlg_cftools.h"
#include "tests/app/run_program.h"
#include "tests/support/diskservice.h"

namespace test_cf_tools_start {

using namespace apptest;

namespace {

const UINT kGenerateCF = 32800;
const UINT kHddCfUtility = 57645;

// A card file of the disk table, filled with a pattern so any write shows.
std::string MakePatternCard(const fs::path& p) {
  std::string bytes(4 << 20, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + 3);
  WriteText(p, bytes);
  return bytes;
}

struct RegisteredTools : ::testing::Test {
  void SetUp() override {
    m_Bin = g_BinDirectory;
    g_BinDirectory = HostToWindowsPath((fs::path(PROJECT_BINARY_DIR) / "bin").string().c_str());
    SetCFAccessPolicyForTest(6, 1);  // direct disk access, as an administrator
    RegisterCompactFlashTools();
    wintest::ClearResponders();
    wintest::ClearRecords();
  }
  void TearDown() override {
    for (UINT id : {kGenerateCF, kHddCfUtility, 32987u, 32988u}) UnregisterTool(id);
    unsetenv("QAPT_DISKS");
    ReloadDiskTable();
    SetCFAccessPolicyForTest(-1, -1);
    g_BinDirectory = m_Bin;
    wintest::ClearResponders();
  }
  CString m_Bin;
};

TEST_F(RegisteredTools, GenerationAndUtilityAreRegistered) {
  EXPECT_TRUE(IsToolRegistered(kGenerateCF));
  EXPECT_TRUE(IsToolRegistered(kHddCfUtility));
}

TEST_F(RegisteredTools, GenerationOpensOnTheRequestsList) {
  ProgramFolder f;
  WriteText(f.Work() / "cf.xcl", "Stop\r\n");
  CString shown;
  wintest::RespondToDialog(IDD_GENERATE_CF, [&](HWND h) {
    shown = wintest::ControlText(h, IDC_GCF_LIST);
    wintest::PressButton(h, IDCANCEL);
  });
  TToolRequest r;
  r.command = kGenerateCF;
  r.listPath = f.WindowsForm(f.Work() / "cf.xcl").c_str();
  EXPECT_EQ(IDCANCEL, RunRegisteredTool(r));
  EXPECT_EQ(std::string(r.listPath.GetString()), std::string(shown.GetString()));
}

TEST_F(RegisteredTools, NobodyAtTheScreenEndsTheGenerationAndLeavesTheCardAlone) {
  ProgramFolder f;
  const fs::path card = f.root / "card.img";
  const std::string before = MakePatternCard(card);
  setenv("QAPT_DISKS", ("0=" + card.string()).c_str(), 1);
  ReloadDiskTable();
  WriteText(f.Work() / "cf.xcl", "Download \"os.qv\", \"ROM\"\r\n");
  TToolRequest r;
  r.command = kGenerateCF;
  r.listPath = f.WindowsForm(f.Work() / "cf.xcl").c_str();
  EXPECT_EQ(IDCANCEL, RunRegisteredTool(r));
  EXPECT_EQ(before, ReadText(card));
}

// The start mode as a process: the mode's dispatch reaches the registered generation tool. The
// disk service is installed (a service table, run as the current user) in a runtime folder of the
// test's own, and ended afterwards if the library started it.
class CompactFlashStartProcess : public ::testing::Test {
protected:
  void SetUp() override {
    fs::create_directories(f.root / "rt");
    fs::permissions(f.root / "rt", fs::perms::owner_all, fs::perm_options::replace);
    WriteText(f.root / "services.txt",
              "QvDiskImageSvcx|Disk service|" + std::string(PROJECT_BINARY_DIR) + "/bin/QvDiskImageSvcx\n");
  }
  void TearDown() override {
    testsupport::StopDiskService(f.root / "rt");
  }
  RunResult Run(const std::vector<std::string>& args, const std::string& disks) {
    return f.Run(args, {disks, "XDG_RUNTIME_DIR=" + (f.root / "rt").string(),
                        "QAPT_SERVICE_TABLE=" + (f.root / "services.txt").string(),
                        "QAPT_DISKSVC_USER=" + std::to_string(getuid())});
  }
  ProgramFolder f;
};

TEST_F(CompactFlashStartProcess, GenerateCFCodesAndNobodyAtTheScreen) {
  const fs::path card = f.root / "card.img";
  const std::string before = MakePatternCard(card);
  const std::string disks = "QAPT_DISKS=0=" + card.string();
  RunResult none = Run({"-GenerateCF"}, disks);
  EXPECT_EQ(28321 & 0xFF, none.status) << none.err;
  RunResult missing = Run({"-GenerateCF", (f.Work() / "none.xcl").string()}, disks);
  EXPECT_EQ(28320 & 0xFF, missing.status) << missing.err;
  WriteText(f.Work() / "cf.xcl", "Download \"os.qv\", \"ROM\"\r\n");
  RunResult given = Run({"-GenerateCF", (f.Work() / "cf.xcl").string()}, disks);
  EXPECT_EQ(0, given.status) << given.err;
  EXPECT_NE(std::string::npos, given.err.find("dialog 183")) << given.err;
  EXPECT_EQ(before, ReadText(card));
}

}  // namespace

}  // namespace test_cf_tools_start
