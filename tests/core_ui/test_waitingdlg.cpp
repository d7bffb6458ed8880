// The busy dialog: it shows its line, follows SetText while shown, and neither Enter, Escape nor
// its parent's help request closes it.
#include <gtest/gtest.h>

#include <thread>

#include "core/ui/waitingdlg.h"
#include "platform/win/app.h"
#include "platform/win/seams.h"
#include "resources/dlg_btl.h"

namespace {

TEST(WaitingDialog, KeysLeaveItOpenAndSetTextChangesTheShownLine) {
  CWaitingDlg dlg;
  dlg.SetText("Informationen werden vom Zielsystem geladen... ");
  ASSERT_TRUE(dlg.Create(IDD_WAITING, nullptr));
  dlg.ShowWindow(SW_SHOW);
  EXPECT_EQ(wintest::ControlText(dlg.m_hWnd, IDC_WAITING_TEXT), "Informationen werden vom Zielsystem geladen... ");
  for (int key : {VK_ESCAPE, VK_RETURN}) {
    wintest::PressKey(dlg.m_hWnd, key);
    PumpUntil([] { return false; }, 50);
    EXPECT_TRUE(::IsWindow(dlg.m_hWnd)) << key;
    EXPECT_TRUE(::IsWindowVisible(dlg.m_hWnd)) << key;
  }
  // From a worker thread, as the bootstrap-loader dialog's worker may.
  std::thread worker([&dlg] { dlg.SetText("Verbindung wird hergestellt..."); });
  PumpUntil([&] { return dlg.GetText() == "Verbindung wird hergestellt..."; }, 2000);
  worker.join();
  EXPECT_EQ(wintest::ControlText(dlg.m_hWnd, IDC_WAITING_TEXT), "Verbindung wird hergestellt...");
  dlg.SetText(nullptr);
  EXPECT_EQ(wintest::ControlText(dlg.m_hWnd, IDC_WAITING_TEXT), "");
  dlg.SetText("Informationen werden vom Zielsystem geladen... ");
  CString png;
  png.Format("%s/dialog_210_text.png", PROJECT_BINARY_DIR);
  EXPECT_TRUE(wintest::GrabWindowPng(dlg.m_hWnd, png));
  dlg.DestroyWindow();
}

}  // namespace
