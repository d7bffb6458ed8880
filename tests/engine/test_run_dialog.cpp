// The run dialog: its button over a run (stop, ignored while stopping, close after the end) and
// its picture offscreen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <filesystem>

#include "core/globals.h"
#include "engine/run/ilmanager.h"
#include "engine/run/rundlg.h"
#include "platform/win/seams.h"
#include "tests/engine/run_support.h"

namespace {

struct TDialogScript {
  int phase = 0;
  bool ignoredWhileStopping = false;
  CString buttonAfterEnd;
  bool buttonEnabledAfterEnd = false;
  bool grabbed = false;
  std::string png;
};

void DriveDialog(void* dlgPtr, void* data) {
  CRunDlg* dlg = static_cast<CRunDlg*>(dlgPtr);
  TDialogScript* s = static_cast<TDialogScript*>(data);
  CILManager* m = dlg->m_Manager;
  if (!m || !dlg->GetSafeHwnd()) return;
  switch (s->phase) {
    case 0: {
      const CStringArray& rows = m->GetOutputLines();
      for (int i = 0; i < rows.GetSize(); ++i) {
        if (rows[i].Find("Wait \"30\"") >= 0) {
          wintest::PressKey(dlg->GetSafeHwnd(), VK_ESCAPE);  // Escape stops like the button
          // A second cancel while the stop is under way leaves the dialog open.
          dlg->CloseRun(0);
          s->ignoredWhileStopping = ::IsWindow(dlg->GetSafeHwnd()) != 0;
          s->phase = 1;
          return;
        }
      }
      return;
    }
    case 1:
      if (!m->IsRunFinished()) return;
      s->buttonAfterEnd = wintest::ControlText(dlg->GetSafeHwnd(), IDCANCEL);
      s->buttonEnabledAfterEnd = wintest::ControlEnabled(dlg->GetSafeHwnd(), IDCANCEL);
      s->grabbed = wintest::GrabWindowPng(dlg->GetSafeHwnd(), s->png.c_str());
      s->phase = 2;
      wintest::PressKey(dlg->GetSafeHwnd(), VK_ESCAPE);  // after the end Escape closes
      return;
    default:
      return;
  }
}

TEST(RunDialog, StopsOnceClosesAfterTheEndAndRendersOffscreen) {
  FixTestClock();
  TestFolder folder;
  std::string list;
  for (int i = 1; i <= 12; ++i)
    list += "SetVar \"Wert" + std::to_string(i) + "\", \"Ein etwas l\xC3\xA4ngerer Wert f\xC3\xBCr Zeile " +
            std::to_string(i) + "\"\r\n";
  list += "Wait \"30\"\r\nSetVar \"Nie\", \"x\"\r\n";
  folder.Write("dlg.xcl", list);
  TDialogScript script;
  script.png = std::string(PROJECT_BINARY_DIR) + "/engine_run_dialog.png";
  TRunOptions options;
  // An interactive run leaves the ended run on the screen; an automatic one closes by itself when
  // nobody is at the screen, which would race the script below.
  options.startMode = START_INTERACTIVE;
  TRunOutcome o = RunListFile(folder.WinPath("dlg.xcl"), "Log.txt", options, &DriveDialog, &script);
  ReleaseTestClock();
  g_StartMode = START_INTERACTIVE;

  EXPECT_EQ(script.phase, 2);
  EXPECT_TRUE(script.ignoredWhileStopping);
  EXPECT_EQ(script.buttonAfterEnd, CString("&Schlie\xC3\x9F" "en"));
  EXPECT_TRUE(script.buttonEnabledAfterEnd);
  EXPECT_TRUE(script.grabbed);
  EXPECT_TRUE(std::filesystem::exists(script.png));
  EXPECT_EQ(o.exitCode, 28331);
  EXPECT_EQ(o.rows.back(), "ABLAUF ABGEBROCHEN: 07-03-2026, 09:05:04");
}

// With nobody at a screen the batch modes' window is held for no paint after the run's end: the
// hold is asked while the run waits, then the run is stopped and its window closes by itself.
struct THoldScript {
  bool asked = false;
  UINT hold = 12345;
};

void AskHoldThenStop(void* dlgPtr, void* data) {
  CRunDlg* dlg = static_cast<CRunDlg*>(dlgPtr);
  THoldScript* s = static_cast<THoldScript*>(data);
  CILManager* m = dlg->m_Manager;
  if (s->asked || !m || !dlg->GetSafeHwnd()) return;
  const CStringArray& rows = m->GetOutputLines();
  bool waiting = false;
  for (int i = 0; i < rows.GetSize() && !waiting; ++i) waiting = rows[i].Find("Wait \"30\"") >= 0;
  if (!waiting) return;
  s->hold = m->RunCloseHoldMs();
  s->asked = true;
  m->Abort();
}

TEST(RunDialog, BatchWindowWithNobodyAtTheScreenClosesWithoutAHold) {
  for (int mode : {START_SILENT, START_AUTOCLOSE, START_AUTOMATIC}) {
    TestFolder folder;
    folder.Write("hold.xcl", "SetVar \"A\", \"1\"\r\nWait \"30\"\r\nSetVar \"Nie\", \"x\"\r\n");
    THoldScript script;
    TRunOptions options;
    options.startMode = mode;
    TRunOutcome o = RunListFile(folder.WinPath("hold.xcl"), "Log.txt", options, &AskHoldThenStop, &script);
    EXPECT_TRUE(script.asked) << mode;
    EXPECT_EQ(script.hold, 0u) << mode;
    EXPECT_EQ(o.exitCode, 28331) << mode;
    EXPECT_EQ(Dump(o).find("Nie"), std::string::npos) << Dump(o);
  }
  g_StartMode = START_INTERACTIVE;
}

// A silent run's window is never shown, not even for a moment; it works unseen all the same: its
// output list holds the run's rows. The other batch modes show it.
struct TUnseenScript {
  bool seen = false;
  bool visible = true;
  int listRows = -1;
  CString lastRow;
};

void ReadListThenStop(void* dlgPtr, void* data) {
  CRunDlg* dlg = static_cast<CRunDlg*>(dlgPtr);
  auto* s = static_cast<TUnseenScript*>(data);
  CILManager* m = dlg->m_Manager;
  if (s->seen || !m || !dlg->GetSafeHwnd()) return;
  const CStringArray& rows = m->GetOutputLines();
  if (rows.GetSize() == 0 || rows[rows.GetSize() - 1].Find("Wait \"30\"") < 0) return;
  s->seen = true;
  s->visible = dlg->IsWindowVisible() != FALSE;
  s->listRows = dlg->m_OutputList.GetItemCount();
  if (s->listRows > 0) s->lastRow = dlg->m_OutputList.GetItemText(s->listRows - 1, 0);
  m->Abort();
}

// Counts the dialog windows shown.
struct TShownDialogs : QObject {
  int shown = 0;
  bool eventFilter(QObject* obj, QEvent* e) override {
    if (e->type() == QEvent::Show && qobject_cast<QDialog*>(obj) && static_cast<QWidget*>(obj)->isWindow()) ++shown;
    return false;
  }
};

TEST(RunDialog, ASilentRunsWindowIsNeverShownYetHoldsTheRunsRows) {
  struct Case {
    int mode;
    bool shown;
  } cases[] = {{START_SILENT, false}, {START_AUTOCLOSE, true}, {START_AUTOMATIC, true}};
  for (const Case& c : cases) {
    TestFolder folder;
    folder.Write("unseen.xcl", "SetVar \"A\", \"1\"\r\nSetVar \"B\", \"2\"\r\nWait \"30\"\r\nSetVar \"Nie\", \"x\"\r\n");
    TUnseenScript script;
    TShownDialogs shows;
    qApp->installEventFilter(&shows);
    TRunOptions options;
    options.startMode = c.mode;
    TRunOutcome o = RunListFile(folder.WinPath("unseen.xcl"), "Log.txt", options, &ReadListThenStop, &script);
    qApp->removeEventFilter(&shows);
    ASSERT_TRUE(script.seen) << c.mode;
    EXPECT_EQ(script.visible, c.shown) << c.mode;
    EXPECT_EQ(shows.shown > 0, c.shown) << c.mode;
    EXPECT_GE(script.listRows, 4) << c.mode;
    EXPECT_GE(script.lastRow.Find("Wait \"30\""), 0) << c.mode << ": " << script.lastRow.GetString();
    EXPECT_EQ(o.exitCode, 28331) << c.mode;
  }
  g_StartMode = START_INTERACTIVE;
}

}  // namespace
