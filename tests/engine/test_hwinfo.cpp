// HWInfo: the hardware-information answer becomes the hardware tree, the text of one position is
// the line's result, and "ALL" lists the tree to the output and the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "controller/qapcomlib.h"
#include "core/globals.h"
#include "engine/run/ilmanager.h"
#include "engine/commands/ctrlstate.h"
#include "engine/commands/hwinfostate.h"
#include "engine/run/engineglue.h"
#include "generators/hardwarelist.h"
#include "outside/qapcom/qapsim.h"
#include "platform/win/seams.h"
#include "resources/resources.h"
#include "tests/controller/fakeqapcom.h"
#include "tests/engine/run_support.h"

namespace {

// A reply of family 2 (header, then entries): a CPU in slot 1, modules in slots 10 and 2.
const BYTE kReply[] = {3,    0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0,  // count 3, -, family 2
                       0x30, 7, 0xFF, 0xFF, 1, 1,                // CPU 7 in slot 1
                       0x60, 0, 44, 10,                          // module 44 in slot 10
                       0x60, 0, 45, 2};                          // module 45 in slot 2
// The second field is 2 for every row, matching the family in kReply, and the third is the module
// number the reply is looked up by: 7 gives TQCPU, 44 gives DI44, 45 gives DO45.
const char* kList = "TQCPU, 2, 7, -1, 1, 0, 0\r\nDI44, 2, 44, -1, 0, 0, 0\r\nDO45, 2, 45, -1, 0, 0, 0\r\n";

// Serves one canned reply: AnswerInfo announces its length, and AnswerData then hands out the
// bytes.
class InfoQapCom : public FakeQapCom {
public:
  std::vector<BYTE> data;
  // Returned by AnswerData after the bytes are copied, so a failing read can still come with a
  // complete reply in the buffer.
  DWORD result = 0;
  DWORD AnswerInfo(DWORD, DWORD* word, DWORD* len, void* block, DWORD blockLen) override {
    if (word) *word = 0;
    if (len) *len = static_cast<DWORD>(data.size());
    if (block) std::memset(block, 0, blockLen);
    return 0;
  }
  DWORD AnswerData(DWORD, void* buf, DWORD len) override {
    // The smaller length bounds the copy; a buffer longer than the reply keeps its old bytes
    // behind it.
    if (buf) std::memcpy(buf, data.data(), std::min<size_t>(len, data.size()));
    return result;
  }
};

// Sets up one answer without a run or a connection. The destructor body unsets the library before
// the members go, so the global pointer is cleared while lib still exists.
struct AnswerFixture {
  TestFolder folder;
  InfoQapCom lib;
  CILManager m;
  AnswerFixture() {
    SetQapComLibrary(&lib);
    InstallResources();
    EngineSetOptions(FALSE, FALSE, TRUE);
    folder.Write("HWList.txt", kList);
    g_HardwareList.Load(folder.WinPath("HWList.txt"));
  }
  ~AnswerFixture() {
    SetQapComLibrary(nullptr);
    g_HardwareList.Clear();
  }
  // Does by hand what comes before an answer: the step gets a new serial, its done mark is
  // cleared, and position and file are put in the command's state. Expect must follow the new
  // serial; in the other order the answer counts as one of an earlier step and is dropped, as the
  // end of the failure test shows.
  void Answer(const CString& slot, const CString& file) {
    TControllerState& s = XclControl::State(m);
    s.stepSerial = s.stepSerial.load() + 1;
    m.ResetStepDone();
    FamilyStateOf<THWInfoState>(m).slot = slot;
    FamilyStateOf<THWInfoState>(m).file = file;
    XclControl::Expect(m, QAPID_HARDWARE_INFO);
    m.OnQapResponse(5, QAPID_HARDWARE_INFO);
  }
  std::vector<std::string> Rows() const {
    std::vector<std::string> rows;
    for (int i = 0; i < m.GetOutputLines().GetSize(); ++i) rows.push_back(m.GetOutputLines()[i].str());
    return rows;
  }
};

// The reply names slots 1, 10 and 2, but the listing runs 1, 2, 10: positions are ordered by
// number, not by arrival or as text. "All" leaves the result empty, and "S1", which matches no
// position, gives "N/A" and still counts as success.
TEST(HWInfoAnswer, TheResultIsTheTextOfThePositionOrTheListingForAll) {
  struct Case {
    const char* slot;
    bool withFile;
    const char* result;
    std::vector<std::string> rows;  // before the success line
    // Null where the case names no file, so none is read.
    const char* file;
  } cases[] = {
      {"SL10", false, "DI44", {"DI44"}, nullptr},
      {"SL1", true, "TQCPU", {"TQCPU"}, "TQCPU\r\n"},
      {"S1", false, "N/A", {"N/A"}, nullptr},
      {"All", true, "", {"Family : 7996", "SL1 : TQCPU", "SL2 : DO45", "SL10 : DI44"},
       "Family : 7996\r\nSL1 : TQCPU\r\nSL2 : DO45\r\nSL10 : DI44\r\n"},
  };
  for (const Case& c : cases) {
    // A new fixture for each case keeps output rows and tree.txt of the case before out of the
    // comparison.
    AnswerFixture f;
    f.lib.data.assign(kReply, kReply + sizeof kReply);
    f.Answer(c.slot, c.withFile ? f.folder.WinPath("tree.txt") : CString());
    EXPECT_EQ(f.m.IsStepDone(), 1) << c.slot;
    EXPECT_STREQ(f.m.GetResult().GetString(), c.result) << c.slot;
    std::vector<std::string> rows = f.Rows();
    // One row more than listed, for the success line that is checked by itself below.
    ASSERT_EQ(rows.size(), c.rows.size() + 1) << c.slot;
    EXPECT_EQ(std::vector<std::string>(rows.begin(), rows.end() - 1), c.rows) << c.slot;
    EXPECT_NE(rows.back().find("ERFOLGREICH"), std::string::npos) << rows.back();
    if (c.file) {
      EXPECT_EQ(f.folder.Read("tree.txt"), c.file) << c.slot;
    }
  }
}

// The header takes 12 bytes, so 11 are one too few and give the same text as an empty reply. In
// the last case the bytes are complete but the read returns 4816, and that code decides the
// result.
TEST(HWInfoAnswer, AFailedOrShortReplyFailsTheLine) {
  struct Case {
    std::vector<BYTE> data;
    DWORD result;
    const char* text;
  } cases[] = {
      {{}, 0, "E#13228"},                       // no header
      {{1, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0}, 0, "E#13228"},  // 11 bytes
      {std::vector<BYTE>(kReply, kReply + sizeof kReply), 4816, "E#4816"},
  };
  for (const Case& c : cases) {
    AnswerFixture f;
    // A known old text shows that the failure replaced the result and did not just leave it empty.
    f.m.SetResult("before");
    f.lib.data = c.data;
    f.lib.result = c.result;
    f.Answer("ALL", CString());
    EXPECT_EQ(f.m.IsStepDone(), 1);
    EXPECT_STREQ(f.m.GetResult().GetString(), c.text);
  }
  // The answer of a step that is over is read and dropped.
  AnswerFixture f;
  f.lib.data.assign(kReply, kReply + sizeof kReply);
  f.m.SetResult("before");
  XclControl::Expect(f.m, QAPID_HARDWARE_INFO);
  TControllerState& s = XclControl::State(f.m);
  // The serial moves on after Expect, the reverse of the order in Answer, so the awaited answer
  // belongs to the step before.
  s.stepSerial = s.stepSerial.load() + 1;
  f.m.OnQapResponse(5, QAPID_HARDWARE_INFO);
  EXPECT_STREQ(f.m.GetResult().GetString(), "before");
  EXPECT_TRUE(f.Rows().empty());
}

// A whole list against the simulated controller with the reply of a station file.
TEST(HWInfoRun, AListReadsTheTreeOfTheConnectedController) {
  FixTestClock();
  wintest::ClearResponders();
  TestFolder folder;
  folder.Write("HWList.txt", kList);
  g_HardwareList.Load(folder.WinPath("HWList.txt"));
  std::string hex;
  // Two hex digits for each byte, without separators: 3, 0, 0 becomes "030000". The buffer needs a
  // third place for the closing zero.
  for (BYTE b : kReply) {
    char two[4];
    std::snprintf(two, sizeof two, "%02x", b);
    hex += two;
  }
  ASSERT_EQ(QapSim::LoadStationText("[station S1]\nmatch = COM1\nhardware = " + hex + "\n"), 0);
  folder.Write("hw.xcl",
               "Connection \"/IF=COM1 /BD=57600\", \"/CN=1\", \"WT=10\"\r\n"
               "HWInfo \"ALL\", \"out\\tree.txt\"\r\n"
               "HWInfo \"SL2\"\r\n");
  // Writing a file there makes the folder "out" exist before the list runs.
  folder.Write("out/keep", "");
  TRunOutcome o = RunListFile(folder.WinPath("hw.xcl"), folder.WinPath("hw.log"), TRunOptions());
  // Station, hardware list, clock and start mode are global, so they are put back before the
  // checks; the outcome and the files stay readable.
  QapSim::ResetStations();
  g_HardwareList.Clear();
  ReleaseTestClock();
  g_StartMode = START_INTERACTIVE;
  EXPECT_EQ(o.exitCode, 0);
  // The run ends with the result of its last line, the query for SL2, and not with the empty one
  // of "ALL".
  EXPECT_STREQ(o.result.GetString(), "DO45");
  EXPECT_EQ(folder.Read("out/tree.txt"), "Family : 7996\r\nSL1 : TQCPU\r\nSL2 : DO45\r\nSL10 : DI44\r\n");
  std::string log = folder.Read("hw.log");
  EXPECT_NE(log.find("Family : 7996\r\nSL1 : TQCPU\r\nSL2 : DO45\r\nSL10 : DI44\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("HWInfo \"SL2\"\r\nDO45\r\n"), std::string::npos) << log;
}

}  // namespace
