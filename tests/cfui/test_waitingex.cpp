// The busy dialog with cancel: its line and what its button and Escape do.
#include "cfui/waitingexdlg.h"
#include "resources/dlg_cftools.h"
#include "tests/cfui/cft_support.h"

namespace {

// Exercises the busy dialog as a modeless window: each test sets it up, calls Create, presses keys
// or buttons and destroys it itself. This counter takes the engine's place, and the dialog calls
// its Cancel for every cancel request. Cancelling only passes the request on; it does not close
// the window.
struct CountingBackup {
  int cancels = 0;
  void Cancel() { ++cancels; }
};

// set tells whether SetText is called at all, which keeps "never set" apart from "set to null".
struct LineCase {
  bool set;
  const char* text;
  const char* shown;
};

TEST(WaitingExDialog, StoredTextReplacesTheTemplateText) {
  const LineCase cases[] = {
      {false, nullptr, ""},
      {true, nullptr, ""},
      {true, "", ""},
      {true, "Diskinformation wird gelesen ... bitte warten", "Diskinformation wird gelesen ... bitte warten"},
  };
  for (const LineCase& c : cases) {
    CWaitingExDlg dlg;
    // Called before Create, so the stored text has to reach the control while the dialog is being
    // set up.
    if (c.set) dlg.SetText(c.text);
    ASSERT_TRUE(dlg.Create(IDD_WAITING_EX));
    EXPECT_STREQ(c.shown, wintest::ControlText(dlg.m_hWnd, IDC_WAITEX_TEXT).GetString()) << (c.text ? c.text : "null");
    dlg.DestroyWindow();
  }
}

TEST(WaitingExDialog, CancelTwiceCancelsTwiceAndStaysOpen) {
  // Declared before the dialog, so it outlives the pointer handed over below.
  CountingBackup backup;
  CWaitingExDlg dlg;
  dlg.SetCancelFileBackup(&backup);
  ASSERT_TRUE(dlg.Create(IDD_WAITING_EX));
  dlg.ShowWindow(SW_SHOW);
  wintest::PressButton(dlg.m_hWnd, IDCANCEL);
  wintest::PressButton(dlg.m_hWnd, IDCANCEL);
  EXPECT_EQ(2, backup.cancels);
  EXPECT_TRUE(::IsWindow(dlg.m_hWnd));
  EXPECT_TRUE(::IsWindowVisible(dlg.m_hWnd));
  // Escape takes the same path as the button: the count goes from 2 to 3 and the window stays.
  wintest::PressKey(dlg.m_hWnd, VK_ESCAPE);
  EXPECT_EQ(3, backup.cancels);
  EXPECT_TRUE(::IsWindowVisible(dlg.m_hWnd));
  dlg.DestroyWindow();
}

// SetCancelFileBackup is not called, so the press has no target; it must neither crash nor close
// the window.
TEST(WaitingExDialog, WithoutEngineCancelDoesNothing) {
  CWaitingExDlg dlg;
  ASSERT_TRUE(dlg.Create(IDD_WAITING_EX));
  dlg.ShowWindow(SW_SHOW);
  wintest::PressButton(dlg.m_hWnd, IDCANCEL);
  EXPECT_TRUE(::IsWindowVisible(dlg.m_hWnd));
  dlg.DestroyWindow();
}

}  // namespace
