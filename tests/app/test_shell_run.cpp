// Running the list of the main window with F5 as a person does: a saved list, the same rows
// changed and not saved, and a new list without a name run alike, line for line.
#include <chrono>

#include <QTest>
#include <QTreeView>

#include "core/globals.h"
#include "platform/win/controls.h"
#include "resources/dlg_run.h"
#include "resources/str_engine.h"
#include "tests/app/shell_fixture.h"

namespace test_shell_run {

using namespace shelltest;

namespace {

struct RunFrame : ShellFixture {
  RunFrame() {
    frame->MoveWindow(0, 0, 800, 500);
    frame->ShowWindow(SW_SHOW);
    view->OnInitialUpdate();
  }
  // Opens the file as a person does: Ctrl+O, the file chosen in the open dialog.
  void Open(const char* name) {
    Chosen() = Win(name);
    CQAPTransferDoc::s_AskPath = [](BOOL, const CString&, CString& chosen) {
      chosen = Chosen().c_str();
      return TRUE;
    };
    QTest::keyClick(List(), Qt::Key_O, Qt::ControlModifier);
  }
  static std::string& Chosen() {
    static std::string path;
    return path;
  }
  QTreeView* List() const { return qobject_cast<QTreeView*>(wintest::WidgetOfWindow(view->GetListHandle())); }

  // A row of the run's output with the work folder as <DIR> and without the times of the first
  // and the last row.
  std::string Normalized(const CString& row) const {
    std::string text = row.GetString();
    const std::string dir = Win("");
    for (size_t at; !dir.empty() && (at = text.find(dir)) != std::string::npos;) text.replace(at, dir.size(), "<DIR>");
    if (text.rfind("ABLAUF ", 0) == 0 && text.find(": ") != std::string::npos) text.erase(text.find(": "));
    return text;
  }

  // Presses F5 on the list, answers the question with Yes, waits in the run dialog for the end
  // of the run, and returns what the dialog's output list shows then.
  std::vector<std::string> RunWithF5() {
    std::vector<std::string> shown;
    bool ended = false;
    wintest::RespondToMessageBox(nullptr, IDYES, {}, 1);
    wintest::RespondToDialog(
        IDD_RUN,
        [&](HWND dlg) {
          CString close;
          close.LoadString(IDS_CLOSE);
          ended = wintest::RunUntil([&] { return wintest::ControlText(dlg, IDC_RUN_STOP) == close; }, 30000);
          auto* list = static_cast<CListCtrl*>(CWnd::FromHandle(::GetDlgItem(dlg, IDC_RUN_OUTPUT)));
          for (int i = 0; list && i < list->GetItemCount(); ++i) shown.push_back(Normalized(list->GetItemText(i, 0)));
          // The button says "close" a moment before the run has wound down, when a press is still
          // ignored: pressed again for a short while (a press after the end closes the dialog).
          const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
          wintest::RunUntil(
              [&] {
                wintest::PressButton(dlg, IDC_RUN_STOP);
                return std::chrono::steady_clock::now() > until;
              },
              5000);
        },
        1);
    g_ExitCode = 0;
    QTest::keyClick(List(), Qt::Key_F5);
    EXPECT_TRUE(ended) << "the run came to its end";
    return shown;
  }
};

// An Include row whose file name does not parse fails the run whether the list is saved or not;
// before, the rows of an unsaved list left it out and the run succeeded.
TEST(ShellRun, AnUnsavedListRunsAsTheSavedOneWithAMalformedInclude) {
  const std::string content = "Remark \"vorher\"\r\nInclude \"teil.xcl\r\nRemark \"nachher\"\r\n";
  std::vector<std::string> savedRun;
  int savedCode = 0;
  {
    RunFrame f;
    WriteText(f.folder.Work() / "liste.xcl", content);
    f.Open("liste.xcl");
    ASSERT_EQ(f.view->m_Lines.GetSize(), 4) << "the list was opened";
    ASSERT_FALSE(f.doc->IsModified());
    savedRun = f.RunWithF5();
    savedCode = g_ExitCode.load();
  }
  EXPECT_NE(savedCode, 0) << "the saved list's run fails";
  bool failedInclude = false;
  for (const std::string& row : savedRun) failedInclude |= row.find("Include \"teil.xcl") != std::string::npos;
  EXPECT_TRUE(failedInclude) << "the Include line is run";

  {
    // The same file, changed in the window and not saved: an Enter and a Delete on the list.
    RunFrame f;
    WriteText(f.folder.Work() / "liste.xcl", content);
    f.Open("liste.xcl");
    f.view->SelectAndShow(0);
    QTest::keyClick(f.List(), Qt::Key_Return);
    QTest::keyClick(f.List(), Qt::Key_Delete);
    ASSERT_TRUE(f.doc->IsModified());
    EXPECT_EQ(f.RunWithF5(), savedRun) << "the unsaved rows run line for line as the saved file";
    EXPECT_EQ(g_ExitCode.load(), savedCode);
  }
  {
    // A new list without a name holding the same rows.
    RunFrame f;
    f.SetRows({"Remark \"vorher\"", "Include \"teil.xcl", "Remark \"nachher\""}, 0);
    const std::vector<std::string> shown = f.RunWithF5();
    EXPECT_EQ(g_ExitCode.load(), savedCode) << "the new list's run fails as the saved one";
    EXPECT_EQ(shown.size(), savedRun.size());
  }
}

}  // namespace

}  // namespace test_shell_run
