// Static controls created while a dialog runs: placed where asked, hidden unless WS_VISIBLE, with
// the font of the control they copy it from, and reachable by id like template controls.
#include <gtest/gtest.h>

#include "platform/win/app.h"
#include "platform/win/dialog.h"
#include "platform/win/runtimectl.h"
#include "platform/win/seams.h"

namespace {
// Runs a small dialog modally and adds three static controls to it in OnInitDialog, after its
// check box was given a big font. Two of them copy the check box's font, and one of these starts
// hidden; the third names no control and keeps the dialog's font. The responder then looks at them
// through the dialog's window while DoModal runs, and ends it by pressing OK.
enum { IDD_RUNTIME = 9231, IDC_BIG = 100, IDC_PLAIN = 101, IDC_MADE = 200, IDC_MADE_HIDDEN = 201, IDC_MADE_PLAIN = 202 };
const DlgItemTemplate kRuntimeItems[] = {
    {CtlKind::CheckBox, IDC_BIG, "Gro\xC3\x9F", WS_TABSTOP | BS_AUTOCHECKBOX, 5, 5, 80, 10},
    {CtlKind::Static, IDC_PLAIN, "Klein", SS_LEFT, 5, 20, 80, 8},
    {CtlKind::PushButton, IDOK, "OK", BS_DEFPUSHBUTTON, 5, 60, 50, 14},
};
// The last number is the count of kRuntimeItems and must change with it.
const DlgTemplate kRuntime = {IDD_RUNTIME, "Laufzeit", WS_CAPTION, 150, 80, "MS Sans Serif", 8, kRuntimeItems, 3};
const DlgTemplate* const kRuntimeTemplates[] = {&kRuntime};

class RuntimeDlg : public CDialog {
public:
  // Registered here, so the template is known by its id before DoModal needs it.
  RuntimeDlg() : CDialog(IDD_RUNTIME) { RegisterDialogTemplates(kRuntimeTemplates, 1); }
  // A member, so the font lives as long as the controls that use it.
  CFont m_Font;
  HWND made = nullptr, hidden = nullptr, plain = nullptr;
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    // The size is in tenths of a point: 200 is 20 points.
    m_Font.CreatePointFont(200, "Arial", FW_BOLD);
    // Must come before the statics are made, since they take the font the check box has at that
    // moment.
    GetDlgItem(IDC_BIG)->SetFont(&m_Font);
    made = CreateStaticControl(m_hWnd, "MB", WS_CHILD | WS_VISIBLE | SS_LEFT, RECT{120, 10, 200, 40}, IDC_MADE,
                               ::GetDlgItem(m_hWnd, IDC_BIG));
    hidden = CreateStaticControl(m_hWnd, "%", WS_CHILD | SS_LEFT, RECT{120, 50, 160, 60}, IDC_MADE_HIDDEN,
                                 ::GetDlgItem(m_hWnd, IDC_BIG));
    plain = CreateStaticControl(m_hWnd, "x", WS_CHILD | WS_VISIBLE, RECT{10, 70, 30, 80}, IDC_MADE_PLAIN);
    return TRUE;
  }
};

TEST(RuntimeControls, StaticsArePlacedShownAndTakeTheFontAsked) {
  RuntimeDlg dlg;
  bool seen = false;
  wintest::RespondToDialog(IDD_RUNTIME, [&](HWND h) {
    seen = true;
    EXPECT_EQ(::GetDlgItem(h, IDC_MADE), dlg.made);
    const RECT r = wintest::ControlRect(h, IDC_MADE);
    EXPECT_EQ(r.left, 120);
    EXPECT_EQ(r.top, 10);
    EXPECT_EQ(r.right, 200);
    EXPECT_EQ(r.bottom, 40);
    EXPECT_TRUE(wintest::ControlVisible(h, IDC_MADE));
    EXPECT_FALSE(wintest::ControlVisible(h, IDC_MADE_HIDDEN));
    EXPECT_TRUE(wintest::ControlVisible(h, IDC_MADE_PLAIN));
    EXPECT_EQ(wintest::ControlText(h, IDC_MADE), CString("MB"));
    // The big font of the check box: its text is wider than in the dialog's own font.
    const SIZE big = GetTextExtent(dlg.made, "MMMM");
    const SIZE own = GetTextExtent(dlg.plain, "MMMM");
    EXPECT_EQ(big.cx, GetTextExtent(::GetDlgItem(h, IDC_BIG), "MMMM").cx);
    EXPECT_GT(big.cx, own.cx);
    EXPECT_EQ(own.cx, GetTextExtent(::GetDlgItem(h, IDC_PLAIN), "MMMM").cx);
    // Shown and moved later like any control.
    ::ShowWindow(dlg.hidden, SW_SHOW);
    EXPECT_TRUE(wintest::ControlVisible(h, IDC_MADE_HIDDEN));
    ::MoveWindow(dlg.hidden, 5, 6, 30, 12, TRUE);
    EXPECT_EQ(wintest::ControlRect(h, IDC_MADE_HIDDEN).left, 5);
    ::SetWindowText(dlg.hidden, "% von");
    EXPECT_EQ(wintest::ControlText(h, IDC_MADE_HIDDEN), CString("% von"));
    wintest::PressButton(h, IDOK);
  });
  EXPECT_EQ(dlg.DoModal(), IDOK);
  // Without this the test would pass unnoticed if the responder, which holds most of the checks,
  // never ran.
  EXPECT_TRUE(seen);
  // Statics made at run time go away with the dialog, like those of the template.
  EXPECT_FALSE(::IsWindow(dlg.made));
}

TEST(RuntimeControls, NoParentNoControl) {
  EXPECT_EQ(CreateStaticControl(nullptr, "x", WS_VISIBLE, RECT{0, 0, 1, 1}, 5), nullptr);
}

}  // namespace
