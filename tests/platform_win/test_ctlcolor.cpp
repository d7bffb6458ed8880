// What a dialog paints through WM_CTLCOLOR (background brush, frames around push buttons drawn
// at paint time) and the focus notifications of BS_NOTIFY buttons.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/win/ctlcolor.h"
#include "platform/win/dialog.h"
#include "platform/win/seams.h"

namespace {

// Checks how a dialog's answers to WM_CTLCOLOR reach the screen and which buttons report their
// focus. FrameDlg notes the last reported button in m_Focus; when a button is about to be painted,
// OnCtlColor compares it with that id, adds a frame if they match and returns the background
// brush. The dialog tests wait for the first focus report before they move the focus, then read
// painted pixels or the recorded events. The remaining tests use brushes, regions and system
// colours without opening a dialog.
enum { IDD_FRAMES = 9351, IDC_LEFT = 1101, IDC_RIGHT = 1102, IDC_QUIET = 1103 };

const COLORREF kBackground = RGB(20, 180, 60);
const COLORREF kFrame = RGB(255, 0, 0);

// The third button lacks BS_NOTIFY, the one style that matters for the focus reports.
const DlgItemTemplate kFrameItems[] = {
    {CtlKind::PushButton, IDC_LEFT, "Links", WS_TABSTOP | BS_NOTIFY, 20, 20, 50, 20},
    {CtlKind::PushButton, IDC_RIGHT, "Rechts", WS_TABSTOP | BS_NOTIFY, 100, 20, 50, 20},
    {CtlKind::PushButton, IDC_QUIET, "Still", WS_TABSTOP, 20, 60, 50, 14},
};
const DlgTemplate kFrameTemplate = {IDD_FRAMES, "Rahmen", WS_CAPTION, 170, 90, "MS Sans Serif", 8, kFrameItems,
                                    static_cast<int>(std::size(kFrameItems))};
const DlgTemplate* const kFrameTemplates[] = {&kFrameTemplate};

// Frames the button that last reported the focus in red, 3 pixels wide and 3 outside the button;
// the other buttons get no frame. The dialog is painted with its brush.
class FrameDlg : public CDialog {
public:
  FrameDlg() : CDialog(IDD_FRAMES) { RegisterDialogTemplates(kFrameTemplates, 1); }
  BOOL OnInitDialog() override {
    // Made before the base call, so the brush exists before the dialog is first painted.
    m_Brush.CreateSolidBrush(kBackground);
    return CDialog::OnInitDialog();
  }
  const MessageMap* GetMessageMap() const override {
    // The range 1101 to 1103 includes the quiet button. If it reports nothing, that is due to its
    // style and not to a gap in this map.
    static const MessageMap map(CDialog::GetMessageMap(), {
        msgmap::ControlRange(BN_SETFOCUS, IDC_LEFT, IDC_QUIET, &FrameDlg::OnSetFocus),
        msgmap::ControlRange(BN_KILLFOCUS, IDC_LEFT, IDC_QUIET, &FrameDlg::OnKillFocus),
        msgmap::CtlColor(&FrameDlg::OnCtlColor),
    });
    return &map;
  }
  void OnSetFocus(UINT id) {
    m_Focus = static_cast<int>(id);
    m_Events.push_back("set " + std::to_string(id));
  }
  // m_Focus is left alone here, so the frame stays where it is until another button reports the
  // focus.
  void OnKillFocus(UINT id) { m_Events.push_back("kill " + std::to_string(id)); }
  HBRUSH OnCtlColor(CCtlColorDC* dc, CWnd* control, UINT type) {
    // Slot 0 counts buttons, 1 the dialog itself and 2 all other types.
    ++m_Asked[type == CTLCOLOR_BTN ? 0 : type == CTLCOLOR_DLG ? 1 : 2];
    // The control is tested for null before its id is read.
    if (type == CTLCOLOR_BTN && control && control->GetDlgCtrlID() == m_Focus) {
      CRect r;
      control->GetClientRect(r);
      // The client rectangle starts at 0,0 in the button's own coordinates, so a button of 80 by
      // 30 gives -3,-3 to 83,33. The region therefore reaches outside the button.
      r.InflateRect(3, 3);
      CRgn region;
      region.CreateRoundRectRgn(r.left, r.top, r.right, r.bottom, 4, 4);
      CBrush red;
      red.CreateSolidBrush(kFrame);
      // The frame is as thick as the rectangle was enlarged, so it fills the gap up to the
      // button's edge and leaves the button's face free.
      dc->FrameRgn(&region, &red, 3, 3);
    }
    // The brush is a member because the handle returned is used after this function has ended.
    return m_Brush;
  }
  CBrush m_Brush;
  // 0 is none of the button ids, so no frame is drawn before the first report.
  int m_Focus = 0;
  int m_Asked[3] = {0, 0, 0};
  std::vector<std::string> m_Events;
};

// The dialog shows inactive; the first tab stop's focus is reported once it becomes active, and
// from then on a focus change is reported at once.
bool WaitUntilActive(const FrameDlg& dlg) {
  // IDC_LEFT is the first tab stop in the template, hence the first to report.
  return wintest::RunUntil([&] { return dlg.m_Focus == IDC_LEFT; }, 5000);
}

}  // namespace

TEST(CtlColor, BackgroundBrushAndButtonFramesFollowTheFocus) {
  struct {
    int focus;
    // The left button has the focus at the start, so the first case is a real change. The quiet
    // button follows the left one, which shows that the frame stays behind.
    bool leftFramed, rightFramed;
  } cases[] = {{IDC_RIGHT, false, true}, {IDC_LEFT, true, false}, {IDC_QUIET, true, false}, {IDC_RIGHT, false, true}};
  // The third button reports no focus: the record, and so the frame, stay with the left one.
  FrameDlg dlg;
  wintest::RespondToDialog(IDD_FRAMES, [&](HWND h) {
    EXPECT_TRUE(WaitUntilActive(dlg));
    // Pixels are compared as long long because -1 means no pixel, a value that no colour may be
    // mistaken for.
    EXPECT_EQ(wintest::PaintedPixel(h, 3, 3), static_cast<long long>(kBackground)) << "the dialog takes its brush";
    for (const auto& c : cases) {
      ::SetFocus(::GetDlgItem(h, c.focus));
      for (const auto& [id, framed] : {std::pair{IDC_LEFT, c.leftFramed}, std::pair{IDC_RIGHT, c.rightFramed}}) {
        const CRect r = wintest::ControlRect(h, id);
        const int midY = (r.top + r.bottom) / 2, midX = (r.left + r.right) / 2;
        const long long want = static_cast<long long>(framed ? kFrame : kBackground);
        // Inside the frame's 3 pixels on every side; the frame's outside stays the background.
        EXPECT_EQ(wintest::PaintedPixel(h, r.left - 2, midY), want) << "focus " << c.focus << ", button " << id;
        // right and bottom lie one past the button. With left 40 and right 140 the frame covers
        // columns 37 to 39 and 140 to 142, so 38 and 141 are the middle ones. Above and below, the
        // outermost rows are read instead.
        EXPECT_EQ(wintest::PaintedPixel(h, r.right + 1, midY), want) << "focus " << c.focus << ", button " << id;
        EXPECT_EQ(wintest::PaintedPixel(h, midX, r.top - 3), want) << "focus " << c.focus << ", button " << id;
        EXPECT_EQ(wintest::PaintedPixel(h, midX, r.bottom + 2), want) << "focus " << c.focus << ", button " << id;
        // Two pixels beyond the frame's outer edge: 35 in the same example, where the frame starts
        // at 37.
        EXPECT_EQ(wintest::PaintedPixel(h, r.left - 5, midY), static_cast<long long>(kBackground))
            << "focus " << c.focus << ", button " << id;
      }
    }
    // A deleted brush paints nothing: the platform's background comes back.
    dlg.m_Brush.DeleteObject();
    EXPECT_NE(wintest::PaintedPixel(h, 3, 3), static_cast<long long>(kBackground));
    // A point outside the dialog has no colour.
    EXPECT_EQ(wintest::PaintedPixel(h, -1, 3), -1);
    dlg.EndDialog(IDCANCEL);
  }, 1);
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  // Only more than zero is asked for, as the number of repaints is not fixed.
  EXPECT_GT(dlg.m_Asked[0], 0);
  EXPECT_GT(dlg.m_Asked[1], 0);
}

TEST(CtlColor, OnlyNotifyButtonsReportTheirFocus) {
  FrameDlg dlg;
  wintest::RespondToDialog(IDD_FRAMES, [&](HWND h) {
    EXPECT_TRUE(WaitUntilActive(dlg));
    // Drops the report that came with the activation. The left button still has the focus, so the
    // first move begins with its "kill".
    dlg.m_Events.clear();
    for (int id : {IDC_RIGHT, IDC_QUIET, IDC_LEFT, IDC_RIGHT}) ::SetFocus(::GetDlgItem(h, id));
    dlg.EndDialog(IDCANCEL);
  }, 1);
  dlg.DoModal();
  // Four moves give six entries, not eight: going to the quiet button records only "kill 1102",
  // and leaving it only "set 1101".
  const std::vector<std::string> want = {"kill 1101", "set 1102", "kill 1102", "set 1101", "kill 1101", "set 1102"};
  EXPECT_EQ(dlg.m_Events, want);
}

TEST(CtlColor, BrushesAndRegionsRefuseWhatIsNotThere) {
  CBrush brush;
  ASSERT_TRUE(brush.CreateSolidBrush(RGB(1, 2, 3)));
  // Keeps the plain handle, to ask for the old brush after the object has moved on to a new one.
  const HBRUSH first = brush;
  COLORREF c = 0;
  EXPECT_TRUE(GetBrushColor(first, &c));
  EXPECT_EQ(c, RGB(1, 2, 3));
  ASSERT_TRUE(brush.CreateSolidBrush(RGB(4, 5, 6)));  // replaces the first one
  EXPECT_FALSE(GetBrushColor(first, &c)) << "a replaced brush is gone";
  // Deleting a handle that is already gone reports failure.
  EXPECT_FALSE(DeleteBrush(first));
  EXPECT_TRUE(GetBrushColor(brush, &c));
  EXPECT_EQ(c, RGB(4, 5, 6));

  CRgn region, never;
  region.CreateRoundRectRgn(10, 10, 0, 0, 4, 4);  // corners in any order
  // The corners 10,10 and 0,0 are put in order, so left becomes 0 and bottom 10.
  EXPECT_EQ(region.m_Rect.left, 0);
  EXPECT_EQ(region.m_Rect.bottom, 10);
  CBrush deleted;
  deleted.CreateSolidBrush(RGB(9, 9, 9));
  deleted.DeleteObject();
  // The first row is the valid call; each later row spoils exactly one of its inputs.
  struct {
    const char* what;
    const CRgn* rgn;
    const CBrush* brush;
    int width, height;
    BOOL drawn;
  } cases[] = {
      {"a frame", &region, &brush, 4, 4, TRUE},
      {"a region never created", &never, &brush, 4, 4, FALSE},
      {"a deleted brush", &region, &deleted, 4, 4, FALSE},
      {"no brush", &region, nullptr, 4, 4, FALSE},
      {"zero width", &region, &brush, 0, 4, FALSE},
      {"zero height", &region, &brush, 4, 0, FALSE},
  };
  for (const auto& k : cases) {
    // A new dc for each case, so the count of frames starts at zero.
    CCtlColorDC dc;
    EXPECT_EQ(dc.FrameRgn(k.rgn, k.brush, k.width, k.height), k.drawn) << k.what;
    // A refused frame must leave no entry behind, or it could still be drawn later.
    EXPECT_EQ(dc.m_Frames.size(), k.drawn ? 1u : 0u) << k.what;
  }
}

TEST(CtlColor, SystemColoursAreTheRolesOfThePlatform) {
  const COLORREF menu = GetSysColor(COLOR_MENU);
  EXPECT_EQ(GetSysColor(COLOR_MENU), menu) << "stable";
  EXPECT_NE(GetSysColor(COLOR_WINDOW), 0u);
  EXPECT_NE(menu, 0u) << "the menu colour is no black";
  // An unknown index gives 0, which is also the value of black. The checks for non-zero above rely
  // on neither role being black.
  EXPECT_EQ(GetSysColor(9999), 0u);
}
