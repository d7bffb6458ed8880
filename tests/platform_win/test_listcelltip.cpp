// The cell tips of a report list: which cell is under the mouse, when its text needs a tip, and
// which mouse messages reach the tip.
#include <gtest/gtest.h>

#include "platform/win/controls.h"
#include "platform/win/dialog.h"
#include "platform/win/frame.h"
#include "platform/win/listcelltip.h"
#include "platform/win/seams.h"

namespace {
// Checks the tip that shows a list cell's text when its column is too narrow for it. A modeless
// dialog holds a one-row report list and an edit field; its PreTranslateMessage hands messages to
// the tip before normal dialog handling. The tests build mouse messages from cell rectangles, pass
// them straight to that method and then read the tip's state, so neither a real mouse nor a wait
// for the tip's delay is involved.
enum { IDD_TIPLIST = 9301, IDC_TIPLIST = 100, IDC_TIPEDIT = 101 };
const DlgItemTemplate kTipItems[] = {
    {CtlKind::ListView, IDC_TIPLIST, "", LVS_REPORT | LVS_SINGLESEL | WS_TABSTOP, 5, 5, 250, 100},
    {CtlKind::Edit, IDC_TIPEDIT, "", WS_TABSTOP, 5, 110, 80, 12},
};
const DlgTemplate kTipList = {IDD_TIPLIST, "Zellen", WS_CAPTION, 260, 130, "MS Sans Serif", 8, kTipItems, 2};
const DlgTemplate* const kTipAll[] = {&kTipList};

const char kLongText[] = "a cell text of some length";
const char kShortText[] = "ok";

class TipListDlg : public CDialog {
public:
  TipListDlg() : CDialog(IDD_TIPLIST) { RegisterDialogTemplates(kTipAll, 1); }
  CListCtrl m_List;
  CListCellTip m_Tip;
  void DoDataExchange(CDataExchange* pDX) override { DDX_Control(pDX, IDC_TIPLIST, m_List); }
  BOOL OnInitDialog() override {
    // Has to come first: the exchange it runs binds m_List to its window, and the column and item
    // calls below need that window.
    CDialog::OnInitDialog();
    m_List.InsertColumn(0, "Name", LVCFMT_LEFT, 100);
    m_List.InsertColumn(1, "Wert", LVCFMT_LEFT, 100);
    m_List.InsertItem(0, kLongText);
    m_List.SetItemText(0, 1, kShortText);
    // "aaa" is the margin text whose width is added to the cell text, 700 the initial delay and
    // 300 the maximum tip width; the first test relies on all three.
    m_Tip.Attach(this, &m_List, "aaa", 700, 300);
    return TRUE;
  }
  BOOL PreTranslateMessage(MSG* msg) override {
    m_Tip.RelayMessage(msg);
    return CDialog::PreTranslateMessage(msg);
  }
};

class ListCellTipTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(dlg.Create(IDD_TIPLIST, nullptr)); dlg.ShowWindow(SW_SHOW); }
  void TearDown() override { dlg.DestroyWindow(); }
  // Calls the dialog's filter directly instead of posting, so the effect is complete on return. x
  // and y are client coordinates of the target window.
  void Send(HWND to, UINT message, int x, int y) {
    MSG msg{to, message, 0, MAKELPARAM(x, y)};
    dlg.PreTranslateMessage(&msg);
  }
  TipListDlg dlg;
};
}  // namespace

TEST_F(ListCellTipTest, ACellTooNarrowForItsTextWithTheMarginShowsItsText) {
  CListCtrl& list = dlg.m_List;
  // The limit between tip and no tip, measured rather than fixed so that it follows the font: a
  // column of this width needs no tip, one pixel less does.
  const int fits = list.GetStringWidth(CString(kLongText) + "aaa");
  const HWND h = list.m_hWnd;
  const HWND other = ::GetDlgItem(dlg.m_hWnd, IDC_TIPEDIT);
  // Where the mouse is: a cell of row 0 or below the only row.
  enum At { kName, kValue, kBelow };
  struct Case {
    const char* what;
    int nameWidth;  // the first column's width
    At at;
    bool active;
    const char* text;
  } cases[] = {
      {"narrow column", 20, kName, true, kLongText},
      {"one pixel short of text and margin", fits - 1, kName, true, kLongText},
      {"exactly text and margin wide", fits, kName, false, ""},
      {"wide column", 400, kName, false, ""},
      {"the second column, wide enough for its short text", 20, kValue, false, ""},
      {"below the last row", 20, kBelow, false, ""},
  };
  for (const Case& c : cases) {
    // A tip that was showing before each move.
    list.SetColumnWidth(0, 20);
    CRect cell;
    ASSERT_TRUE(list.GetSubItemRect(0, 0, 0, cell));
    Send(h, WM_MOUSEMOVE, cell.left + 5, cell.top + cell.Height() / 2);
    ASSERT_TRUE(dlg.m_Tip.GetToolTip().IsActive()) << c.what;

    list.SetColumnWidth(0, c.nameWidth);
    // The rectangle is read again after the width change, because resizing column 0 also shifts
    // column 1.
    ASSERT_TRUE(list.GetSubItemRect(0, c.at == kValue ? 1 : 0, 0, cell));
    // Forty row heights below row 0 is well past the only row, so the point hits no cell.
    const int y = c.at == kBelow ? cell.top + 40 * cell.Height() : cell.top + cell.Height() / 2;
    Send(h, WM_MOUSEMOVE, cell.left + 5, y);
    EXPECT_EQ(dlg.m_Tip.GetToolTip().IsActive() != FALSE, c.active) << c.what;
    EXPECT_EQ(dlg.m_Tip.GetToolTip().GetText(), CString(c.text)) << c.what;
  }
  // Off the list the text goes too.
  list.SetColumnWidth(0, 20);
  CRect cell;
  ASSERT_TRUE(list.GetSubItemRect(0, 0, 0, cell));
  Send(h, WM_MOUSEMOVE, cell.left + 5, cell.top + cell.Height() / 2);
  // A move over the edit field is not the list's own message, yet it has to clear the text.
  Send(other, WM_MOUSEMOVE, 2, 2);
  EXPECT_TRUE(dlg.m_Tip.GetToolTip().GetText().IsEmpty());
  EXPECT_EQ(dlg.m_Tip.GetToolTip().GetDelayTime(TTDT_INITIAL), 700);
  EXPECT_EQ(dlg.m_Tip.GetToolTip().GetMaxTipWidth(), 300);
}

TEST_F(ListCellTipTest, MouseMessagesOfTheListReachTheTipButDoubleClicksDoNot) {
  const HWND h = dlg.m_List.m_hWnd;
  const HWND other = ::GetDlgItem(dlg.m_hWnd, IDC_TIPEDIT);
  struct Case {
    const char* what;
    HWND to;
    UINT message;
    bool relayed;
  } cases[] = {
      {"a move", h, WM_MOUSEMOVE, true},
      {"a left press", h, WM_LBUTTONDOWN, true},
      {"a right release", h, WM_RBUTTONUP, true},
      {"a left double click", h, WM_LBUTTONDBLCLK, false},
      {"a right double click", h, 0x0206u, false},
      {"a key", h, 0x0100u, false},
      {"a move over another control", other, WM_MOUSEMOVE, false},
  };
  for (const Case& c : cases) {
    // Sets a known starting value for each case. A message that is held back leaves 0x0202 in
    // place, while a relayed one replaces it.
    Send(h, 0x0202u, 3, 3);  // a left release over the list: the last one passed on
    ASSERT_EQ(dlg.m_Tip.GetLastRelayed(), 0x0202u);
    Send(c.to, c.message, 3, 3);
    EXPECT_EQ(dlg.m_Tip.GetLastRelayed(), c.relayed ? c.message : 0x0202u) << c.what;
  }
}

TEST_F(ListCellTipTest, AnOwnerTextCallbackGivesTheCellText) {
  CListCtrl& list = dlg.m_List;
  // With a callback set, the tip takes its text from here and not from the list, where this cell
  // holds "ok".
  dlg.m_Tip.SetCellText([](int row, int column) {
    CString s;
    s.Format("row %d column %d, told by the owner", row, column);
    return s;
  });
  // Ten pixels are too few for the owner's text, so the tip has a reason to appear.
  list.SetColumnWidth(1, 10);
  CRect cell;
  ASSERT_TRUE(list.GetSubItemRect(0, 1, 0, cell));
  Send(list.m_hWnd, WM_MOUSEMOVE, cell.left + 3, cell.top + cell.Height() / 2);
  EXPECT_TRUE(dlg.m_Tip.GetToolTip().IsActive());
  EXPECT_EQ(dlg.m_Tip.GetToolTip().GetText(), CString("row 0 column 1, told by the owner"));
}
