// Whole runs of command lists in the silent batch mode: the log file byte for byte, the exit code,
// break-on-error, and a stop during a Wait.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/globals.h"
#include "engine/run/ilmanager.h"
#include "engine/run/rundlg.h"
#include "platform/thread.h"
#include "platform/win/controls.h"
#include "platform/win/seams.h"
#include "resources/dlg_run.h"
#include "tests/engine/run_support.h"

namespace {

std::string Replace(std::string s, const std::string& from, const std::string& to) {
  for (size_t at = s.find(from); !from.empty() && at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
  return s;
}

std::string ReadExpected(const char* name) {
  std::string path = std::string(TEST_SOURCE_DIR) + "/data/" + name;
  FILE* f = fopen(path.c_str(), "rb");
  std::string s;
  if (!f) return s;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), f)) > 0) s.append(buf, n);
  fclose(f);
  return s;
}

class RunListTest : public ::testing::Test {
protected:
  void SetUp() override {
    FixTestClock();
    wintest::ClearResponders();
    wintest::ClearRecords();
  }
  void TearDown() override {
    wintest::ClearResponders();
    ReleaseTestClock();
    g_StartMode = START_INTERACTIVE;
  }
  TestFolder folder;
};

// The top list: flow commands, variables, a jump, an Include of a list in a sub-folder (written
// with LF line ends and no final line end), a Wait, a Message, a failing line under OnErrorResume,
// ClearError and SetReturnCode.
const char* kTopList =
    "Remark \"Ablauf mit Ablaufbefehlen\"\r\n"
    "SetVar \"Name\", \"Welt\"\r\n"
    "GetVar \"Name\"\r\n"
    "IF \"Welt\" GOTO \"Weiter\"\r\n"
    "Message \"nicht erreicht\"\r\n"
    "Label: \"Weiter\"\r\n"
    "   \r\n"
    "Include \"sub\\teil.xcl\"\r\n"
    "GetVar \"Teil\"\r\n"
    "Wait \"1\"\r\n"
    "Message \"Hallo <Name>\"\r\n"
    "OnErrorResume\r\n"
    "GetVar \"Fehlt\"\r\n"
    "ClearError\r\n"
    "SetReturnCode \"7\"\r\n"
    "Remark \"Ende\"\r\n";

const char* kSubList =
    "Remark \"im Unterordner\"\n"
    "SetVar \"Teil\", \"<Name> aus Teil\"";

TEST_F(RunListTest, SilentRunWritesTheExpectedLogAndExitCode) {
  folder.Write("top.xcl", kTopList);
  folder.Write("sub/teil.xcl", kSubList);
  wintest::RespondToMessageBox("Hallo Welt", IDOK);
  TRunOptions options;
  TRunOutcome o = RunListFile(folder.WinPath("top.xcl"), "Log.txt", options);

  EXPECT_EQ(o.exitCode, 7);
  std::string log = Replace(folder.Read("Log.txt"), folder.Win().str(), "<DIR>");
  std::string expected = ReadExpected("run_all.log");
  EXPECT_EQ(log, expected) << log;
  // The skipped Message never showed; the answered one did, with its placeholder replaced.
  bool hallo = false;
  for (const auto& box : wintest::MessageBoxes()) {
    EXPECT_NE(box.text, CString("nicht erreicht"));
    if (box.text == CString("Hallo Welt")) hallo = true;
  }
  EXPECT_TRUE(hallo);
}

TEST_F(RunListTest, BreakOnErrorEndsTheRunWithTheFailingLinesCode) {
  folder.Write("top.xcl",
               "SetVar \"A\", \"1\"\r\n"
               "Include \"fehlt.xcl\"\r\n"
               "SetVar \"B\", \"2\"\r\n");
  TRunOptions options;
  TRunOutcome o = RunListFile(folder.WinPath("top.xcl"), "Log.txt", options);

  EXPECT_EQ(o.exitCode, 28320);
  EXPECT_EQ(o.result, CString("E#28320"));
  EXPECT_TRUE(HasRow(o, "ABLAUF ABGEBROCHEN: 07-03-2026, 09:05:04"));
  for (const auto& row : o.rows) EXPECT_EQ(row.find("SetVar \"B\""), std::string::npos) << row;
}

TEST_F(RunListTest, FailureWithoutCodeStillEndsWithANonZeroExitCode) {
  // A missing label has no code of its own; under OnErrorResume the run ends as failed.
  folder.Write("top.xcl",
               "OnErrorResume\r\n"
               "GOTO \"Nirgends\"\r\n"
               "SetVar \"B\", \"2\"\r\n");
  TRunOptions options;
  TRunOutcome o = RunListFile(folder.WinPath("top.xcl"), "Log.txt", options);

  EXPECT_TRUE(HasRow(o, "Sprungmarke \"Nirgends\" nicht gefunden."));
  EXPECT_TRUE(HasRow(o, "ABLAUF FERTIG (FEHLGESCHLAGEN): 07-03-2026, 09:05:04"));
  EXPECT_EQ(o.exitCode, 1);
}

void PressStopDuringWait(void* dlgPtr, void* data) {
  CRunDlg* dlg = static_cast<CRunDlg*>(dlgPtr);
  TStopState* state = static_cast<TStopState*>(data);
  if (state->pressed || !dlg->m_Manager) return;
  const CStringArray& rows = dlg->m_Manager->GetOutputLines();
  for (int i = 0; i < rows.GetSize(); ++i) {
    if (rows[i].Find("Wait \"30\"") >= 0) {
      state->pressed = true;
      wintest::PressButton(dlg->GetSafeHwnd(), IDCANCEL);
      return;
    }
  }
}

TEST_F(RunListTest, StopDuringWaitAbortsAtOnce) {
  folder.Write("top.xcl",
               "SetVar \"A\", \"1\"\r\n"
               "Wait \"30\"\r\n"
               "SetVar \"B\", \"2\"\r\n");
  TStopState state;
  TRunOptions options;
  ULONGLONG start = GetTickCount64();
  TRunOutcome o = RunListFile(folder.WinPath("top.xcl"), "Log.txt", options, &PressStopDuringWait, &state);

  EXPECT_TRUE(state.pressed);
  EXPECT_LT(GetTickCount64() - start, 20000u);
  EXPECT_EQ(o.exitCode, 28331);
  EXPECT_EQ(o.rows.back(), "ABLAUF ABGEBROCHEN: 07-03-2026, 09:05:04");
  for (const auto& row : o.rows) {
    EXPECT_EQ(row.find("Wait \"30\" ERFOLGREICH"), std::string::npos);
    EXPECT_EQ(row.find("SetVar \"B\""), std::string::npos);
  }
}

// A long run keeps the newest rows of its output list only, the first row saying how many older
// ones were dropped; the log keeps every row. Lines that write rows of their own and a jump loop
// that runs through its labels many times both end with the bound held.
TEST_F(RunListTest, ALongRunHoldsTheNewestOutputRowsAndTheWholeLog) {
  const int kept = CILManager::kMostOutputRows;
  std::string list;
  const int lines = 2 * kept;  // a row each and the run's own: the list outgrows the bound
  for (int i = 0; i < lines; ++i) list += "Remark \"Zeile " + std::to_string(i) + "\"\r\n";
  folder.Write("long.xcl", list);
  TRunOptions options;
  TRunOutcome o = RunListFile(folder.WinPath("long.xcl"), "Log.txt", options);
  EXPECT_EQ(o.exitCode, 0);
  ASSERT_FALSE(o.rows.empty());
  EXPECT_LE(o.rows.size(), static_cast<size_t>(kept + kept / 2));
  EXPECT_EQ(o.rows.back(), "ABLAUF FERTIG (ERFOLGREICH): 07-03-2026, 09:05:04");
  // The note names the dropped rows: with the rows held, every row the log has.
  const std::string log = folder.Read("Log.txt");
  size_t logRows = 0;
  for (size_t at = log.find("\r\n"); at != std::string::npos; at = log.find("\r\n", at + 2)) ++logRows;
  const std::string note = "... " + std::to_string(logRows - (o.rows.size() - 1)) +
                           " ältere Ausgabezeilen werden hier nicht mehr gezeigt; das Protokoll enthält alle.";
  EXPECT_EQ(o.rows.front(), note);
  EXPECT_NE(log.find("Remark \"Zeile 0\""), std::string::npos);
  EXPECT_NE(log.find("Remark \"Zeile " + std::to_string(lines - 1) + "\""), std::string::npos);
  // The rows held are the log's last ones, in order.
  size_t from = log.size();
  for (size_t i = o.rows.size(); i-- > 1;) {
    const size_t at = log.rfind(o.rows[i] + "\r\n", from);
    ASSERT_NE(at, std::string::npos) << o.rows[i];
    from = at == 0 ? 0 : at - 1;
  }
}

// What the run window's output list shows once a run waits: the hook reads the list itself (its
// item count and each item's text), not the interpreter's rows. The worker's rows go over in
// batches; when the run comes to a long Wait, every row written before it is in the list in the
// order of the log, also those written after the worker's last posted update.
struct TShownRows {
  bool stopped = false;
  std::vector<std::string> shown;
};

void RecordShownRowsAtWait(void* dlgPtr, void* data) {
  CRunDlg* dlg = static_cast<CRunDlg*>(dlgPtr);
  TShownRows* state = static_cast<TShownRows*>(data);
  if (state->stopped) return;
  auto* list = static_cast<CListCtrl*>(CWnd::FromHandle(::GetDlgItem(dlg->GetSafeHwnd(), IDC_RUN_OUTPUT)));
  if (!list) return;
  const int count = list->GetItemCount();
  if (count == 0 || list->GetItemText(count - 1, 0).Find("Wait \"30\"") < 0) return;
  for (int i = 0; i < count; ++i) state->shown.push_back(list->GetItemText(i, 0).str());
  state->stopped = true;
  wintest::PressButton(dlg->GetSafeHwnd(), IDCANCEL);
}

TEST_F(RunListTest, TheWindowShowsEveryRowInOrderWhileTheRunGoesOn) {
  std::string remarks, jumps;
  for (int i = 0; i < 600; ++i) remarks += "Remark \"Zeile " + std::to_string(i) + "\"\r\n";
  for (int i = 0; i < 150; ++i) {
    const std::string k = std::to_string(i);
    jumps += "Label: \"L" + k + "\"\r\nIF \"@JUMP_ALWAYS@\" GOTO \"M" + k + "\"\r\nLabel: \"M" + k +
             "\"\r\nGOTO \"L" + std::to_string(i + 1) + "\"\r\n";
  }
  jumps += "Label: \"L150\"\r\n";
  const struct {
    const char* name;
    int startMode;
    std::string lines;
  } cases[] = {
      {"hidden window, remarks", START_SILENT, remarks},
      {"hidden window, jumps", START_SILENT, jumps},
      {"visible window, remarks", START_AUTOCLOSE, remarks},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    folder.Write("rows.xcl", c.lines + "Wait \"30\"\r\nSetVar \"Nie\", \"1\"\r\n");
    TRunOptions options;
    options.startMode = c.startMode;
    TShownRows state;
    TRunOutcome o = RunListFile(folder.WinPath("rows.xcl"), "Log.txt", options, &RecordShownRowsAtWait, &state);
    ASSERT_TRUE(state.stopped) << Dump(o);
    EXPECT_EQ(o.exitCode, 28331);
    // The log's rows up to the Wait line's, one for one.
    const std::string log = folder.Read("Log.txt");
    std::vector<std::string> logged;
    for (size_t at = 0, end; (end = log.find("\r\n", at)) != std::string::npos; at = end + 2) {
      logged.push_back(log.substr(at, end - at));
      if (logged.back().find("Wait \"30\"") != std::string::npos) break;
    }
    ASSERT_GT(logged.size(), 450u);
    ASSERT_NE(logged.back().find("Wait \"30\""), std::string::npos);
    EXPECT_EQ(state.shown, logged);
  }
}

}  // namespace
