// A user session in the main window: rows made by insert commands, keys, the clipboard, remarks
// and a drag, saved with Save As; the program then runs the saved list in silent mode against the
// simulated controller.
#include "tests/app/shell_fixture.h"

namespace test_shell_scenario {

using namespace shelltest;

namespace {

CString g_SavePath;
BOOL AnswerSave(BOOL open, const CString&, CString& chosen) {
  if (open) return FALSE;
  chosen = g_SavePath;
  return TRUE;
}

TEST(ShellScenario, EditSaveAndRunSilently) {
  ShellFixture f;
  f.frame->ShowWindow(SW_SHOW);
  // Paste the connection line (the clipboard holds what another program copied).
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  SetClipboardText("Connection \"/IF=COM1 /BD=57600\", \"/CN=1\", \"WT=10\"");
  CloseClipboard();
  f.view->UpdateCommandUIFlags();
  ASSERT_TRUE(f.frame->RunGatedCommand(57637));
  ASSERT_TRUE(f.frame->RunGatedCommand(2007));  // PLCStatus
  ASSERT_TRUE(f.frame->RunGatedCommand(2031));  // CPUType
  // Enter on CPUType puts an empty row above it.
  f.view->SelectAndShow(2);
  f.view->OnKey(VK_RETURN);
  EXPECT_EQ(Rows(f.view), (std::vector<std::string>{"Connection \"/IF=COM1 /BD=57600\", \"/CN=1\", \"WT=10\"", "PLCStatus",
                                                    "", "CPUType", ""}));
  // Remark on and off again.
  f.view->SelectAndShow(1);
  ASSERT_TRUE(f.frame->RunGatedCommand(2022));
  EXPECT_EQ(std::string(f.view->m_Lines[1].GetString()), "Remark \"PLCStatus\"");
  ASSERT_TRUE(f.frame->RunGatedCommand(2023));
  EXPECT_EQ(std::string(f.view->m_Lines[1].GetString()), "PLCStatus");
  // CPUType dragged above PLCStatus.
  ASSERT_TRUE(wintest::DragListRow(f.view->GetListHandle(), 3, 1));
  EXPECT_EQ(Rows(f.view), (std::vector<std::string>{"Connection \"/IF=COM1 /BD=57600\", \"/CN=1\", \"WT=10\"", "CPUType",
                                                    "PLCStatus", "", ""}));
  // Clear list answered No keeps everything.
  CString q;
  q.LoadString(32796);
  wintest::RespondToMessageBox(q, IDNO, {}, 1);
  ASSERT_TRUE(f.frame->RunGatedCommand(32794));
  EXPECT_EQ(f.view->m_Lines.GetSize(), 5);
  // Save As.
  g_SavePath = f.Win("sitzung.xcl").c_str();
  CQAPTransferDoc::s_AskPath = &AnswerSave;
  ASSERT_TRUE(f.frame->RunGatedCommand(57604));
  std::string bytes = ReadText(f.folder.Work() / "sitzung.xcl");
  ASSERT_GE(bytes.size(), 4u);
  EXPECT_EQ(bytes.substr(bytes.size() - 4), "\r\n\r\n");
  EXPECT_EQ(bytes, "Connection \"/IF=COM1 /BD=57600\", \"/CN=1\", \"WT=10\"\r\nCPUType\r\nPLCStatus\r\n\r\n\r\n");
  EXPECT_FALSE(f.doc->IsModified());
  RunResult r = f.folder.Run({"-silent", f.Win("sitzung.xcl")});
  EXPECT_EQ(r.status, 0) << r.err;
}

}  // namespace

}  // namespace test_shell_scenario
