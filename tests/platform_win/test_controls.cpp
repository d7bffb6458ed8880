// List views with owner data, combo boxes and property sheets.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <utility>
#include <vector>

#include "platform/win/app.h"
#include "platform/win/commdlg.h"
#include "platform/win/controls.h"
#include "platform/win/dialog.h"
#include "platform/win/seams.h"

namespace {
// Runs small dialogs, a property sheet, a multi-line edit, the file dialogs and number formatting
// through the platform layer and checks what they report. The tests that open a dialog of their
// own register its templates, queue a responder and only then call DoModal, since the responder
// does its work while the windows exist. It has to close the dialog itself, or DoModal would not
// return. ListDlg stores no rows: it makes the text on request and records notifications in public
// fields, which the responder compares with what it has just done to the list.
enum { IDD_LIST = 9201, IDC_LIST = 100, IDC_COMBO = 101, IDD_PAGE1 = 9202, IDD_PAGE2 = 9203, IDC_VALUE = 102 };
const DlgItemTemplate kListItems[] = {
    {CtlKind::ListView, IDC_LIST, "", LVS_REPORT | LVS_OWNERDATA | LVS_SINGLESEL | WS_TABSTOP, 5, 5, 200, 100},
    {CtlKind::ComboBox, IDC_COMBO, "", CBS_DROPDOWNLIST | CBS_SORT | WS_TABSTOP, 5, 110, 100, 60},
    {CtlKind::PushButton, IDOK, "OK", BS_DEFPUSHBUTTON, 5, 130, 50, 14},
};
// Both pages use this one array, so the edit has the same id on each. It has to be looked up
// through the window of the page that is meant.
const DlgItemTemplate kPageItems[] = {{CtlKind::Edit, IDC_VALUE, "", WS_TABSTOP, 5, 5, 80, 12}};
// The number after the item array is its length and must change together with it.
const DlgTemplate kList = {IDD_LIST, "Liste", WS_CAPTION, 210, 150, "MS Sans Serif", 8, kListItems, 3};
const DlgTemplate kPage1 = {IDD_PAGE1, "Erste", 0, 150, 60, "MS Sans Serif", 8, kPageItems, 1};
const DlgTemplate kPage2 = {IDD_PAGE2, "Zweite", 0, 150, 60, "MS Sans Serif", 8, kPageItems, 1};
const DlgTemplate* const kAll[] = {&kList, &kPage1, &kPage2};

class ListDlg : public CDialog {
public:
  ListDlg() : CDialog(IDD_LIST) { RegisterDialogTemplates(kAll, 3); }
  CListCtrl m_List;
  CComboBox m_Combo;
  // -1 stands for no selection yet, because 0 is a valid row.
  int changed = -1, asked = 0;
  std::vector<std::pair<int, UINT>> events;  // LVN_ITEMCHANGED: row, new state
  void DoDataExchange(CDataExchange* pDX) override {
    DDX_Control(pDX, IDC_LIST, m_List);
    DDX_Control(pDX, IDC_COMBO, m_Combo);
  }
  BOOL OnInitDialog() override {
    // The base call comes first: m_List and m_Combo are used right after it and must be attached
    // to their controls by then.
    CDialog::OnInitDialog();
    m_List.InsertColumn(0, "Zeile", LVCFMT_LEFT, 60);
    m_List.InsertColumn(1, "Text", LVCFMT_LEFT, 100);
    // With LVS_OWNERDATA the list is given a count and no texts. Rows 0 to 999 are valid from here
    // on.
    m_List.SetItemCountEx(1000);
    // Added out of order on purpose: CBS_SORT makes the indexes drei 0, eins 1, zwei 2.
    for (const char* s : {"zwei", "drei", "eins"}) m_Combo.AddString(s);
    return TRUE;
  }
  const MessageMap* GetMessageMap() const override {
    static const MessageMap map(CDialog::GetMessageMap(), {
                                                              msgmap::Notify(LVN_GETDISPINFO, IDC_LIST, &ListDlg::OnGetDispInfo),
                                                              msgmap::Notify(LVN_ITEMCHANGED, IDC_LIST, &ListDlg::OnItemChanged),
                                                          });
    return &map;
  }
  void OnGetDispInfo(NMHDR* hdr, LRESULT*) {
    // The header is the first member of the larger structure, so a pointer to it can be cast back.
    // This holds only for the notification code the map binds to this handler.
    auto* di = reinterpret_cast<NMLVDISPINFO*>(hdr);
    ++asked;
    // The buffer belongs to the caller and is written only when text is asked for. snprintf cuts
    // the text at cchTextMax and still ends it with a zero. Row 5, column 1 gives "r5c1".
    if (di->item.mask & LVIF_TEXT) std::snprintf(di->item.pszText, static_cast<size_t>(di->item.cchTextMax), "r%dc%d", di->item.iItem, di->item.iSubItem);
  }
  void OnItemChanged(NMHDR* hdr, LRESULT*) {
    auto* nm = reinterpret_cast<NMLISTVIEW*>(hdr);
    // A deselection arrives without LVIS_SELECTED, so changed keeps the last row selected while
    // events receives both kinds.
    if (nm->uNewState & LVIS_SELECTED) changed = nm->iItem;
    events.emplace_back(nm->iItem, nm->uNewState);
  }
};

class ValuePage : public CPropertyPage {
public:
  explicit ValuePage(UINT id) : CPropertyPage(id) {}
  int m_Value = 1;
  // The same line serves both directions: it shows m_Value in the edit and reads the edit back as
  // an int, which fails for a text such as "x".
  void DoDataExchange(CDataExchange* pDX) override { DDX_Text(pDX, IDC_VALUE, m_Value); }
};
}  // namespace

TEST(ListView, OwnerDataAsksTheParentAndReportsSelection) {
  ListDlg dlg;
  wintest::RespondToDialog(IDD_LIST, [&](HWND) {
    EXPECT_EQ(dlg.m_List.GetItemCount(), 1000);
    EXPECT_EQ(dlg.m_List.GetItemText(5, 1), "r5c1");
    EXPECT_EQ(dlg.m_List.GetItemText(999, 0), "r999c0");
    EXPECT_GT(dlg.asked, 0);
    dlg.m_List.SetItemState(3, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    EXPECT_EQ(dlg.changed, 3);
    // The search starts after the given row, so -1 includes row 0.
    EXPECT_EQ(dlg.m_List.GetNextItem(-1, LVNI_SELECTED), 3);
    EXPECT_EQ(dlg.m_List.GetSelectedCount(), 1);
    // Sorted combo: the list is in order and the indexes follow it.
    CString s;
    dlg.m_Combo.GetLBText(0, s);
    EXPECT_EQ(s, "drei");
    // Filling the combo box selects nothing.
    EXPECT_EQ(dlg.m_Combo.GetCurSel(), CB_ERR);
    // The comparison ignores case, and the result is the sorted index, not the order of adding.
    EXPECT_EQ(dlg.m_Combo.FindStringExact(-1, "ZWEI"), 2);
    dlg.EndDialog(IDOK);
  }, 1);
  EXPECT_EQ(dlg.DoModal(), IDOK);
}

// An output list adds a row, moves the selection to it and scrolls to it, row after row. The
// list applies these in batches; every caller still sees the current rows and selection, and
// the parent hears of each selection change once, when it is made.
TEST(ListView, FollowingTheNewestRowIsCurrentForEveryCaller) {
  ListDlg dlg;
  wintest::RespondToDialog(IDD_LIST, [&](HWND) {
    CListCtrl& list = dlg.m_List;
    const UINT both = LVIS_SELECTED | LVIS_FOCUSED;
    // Row 1000 is the first one beyond the count set in OnInitDialog. No row is selected before
    // it, so only later rounds have a predecessor to deselect.
    for (int row = 1000; row < 1005; ++row) {
      dlg.events.clear();
      list.SetItemCountEx(row + 1);
      if (row > 1000) list.SetItemState(row - 1, 0, both);
      list.SetItemState(row, both, both);
      list.EnsureVisible(row, FALSE);
      EXPECT_EQ(list.GetItemCount(), row + 1) << "row " << row;
      std::vector<std::pair<int, UINT>> told;
      if (row > 1000) told.emplace_back(row - 1, 0u);
      told.emplace_back(row, static_cast<UINT>(LVIS_SELECTED));
      // One entry for each change, the deselection first. The new state is LVIS_SELECTED alone
      // although the same call also set the focus.
      EXPECT_EQ(dlg.events, told) << "row " << row;
      EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), row) << "row " << row;
      EXPECT_EQ(list.GetItemState(row, both), both) << "row " << row;
      EXPECT_EQ(list.GetSelectedCount(), 1) << "row " << row;
      EXPECT_EQ(list.GetItemText(row, 0), CString("r") + CString(std::to_string(row).c_str()) + "c0");
    }
    // Applied by the list's own timer: nothing is told twice.
    dlg.events.clear();
    list.SetItemCountEx(1006);
    list.SetItemState(1004, 0, both);
    list.SetItemState(1005, both, both);
    // The condition is never true, so messages are pumped until the time limit and the list's
    // timer gets its turn.
    PumpUntil([] { return false; }, 150);
    EXPECT_EQ(dlg.events, (std::vector<std::pair<int, UINT>>{{1004, 0u}, {1005, LVIS_SELECTED}}));
    EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 1005);
    // A selected row that is deselected before it was applied leaves nothing selected; a
    // shorter count removes rows at once.
    list.SetItemCountEx(1007);
    list.SetItemState(1006, both, both);
    // The mask names only LVIS_SELECTED, so this call does not touch the focus state.
    list.SetItemState(1006, 0, LVIS_SELECTED);
    EXPECT_EQ(list.GetSelectedCount(), 0);
    list.SetItemCountEx(10);
    EXPECT_EQ(list.GetItemCount(), 10);
    EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), -1);
    dlg.EndDialog(IDOK);
  }, 1);
  EXPECT_EQ(dlg.DoModal(), IDOK);
}

TEST(PropertySheet, OkSavesTheActivePageAndAFailedCheckKeepsItOpen) {
  RegisterDialogTemplates(kAll, 3);
  ValuePage p1(IDD_PAGE1), p2(IDD_PAGE2);
  p1.m_Value = 4;
  CPropertySheet sheet("Optionen");
  sheet.AddPage(&p1);
  sheet.AddPage(&p2);
  bool openAfterBadValue = false;
  CString shown;
  // Queued before the sheet opens, so that a message box brought up by the refused value finds its
  // answer and does not hold up the responder.
  wintest::RespondToMessageBox(nullptr, IDOK, {}, -1);
  wintest::RespondToDialog(IDD_PAGE1, [&](HWND h) {
    shown = wintest::ControlText(p1.m_hWnd, IDC_VALUE);
    wintest::TypeText(p1.m_hWnd, IDC_VALUE, "x");
    // OK goes to the sheet's window h, while the edit is reached through the page's own window.
    SendMessage(h, WM_COMMAND, IDOK, 0);
    openAfterBadValue = IsWindow(h) != FALSE;
    wintest::TypeText(p1.m_hWnd, IDC_VALUE, "42");
    wintest::PressKey(h, VK_RETURN);
  }, 1);
  EXPECT_EQ(sheet.DoModal(), IDOK);
  EXPECT_EQ(shown, "4");
  EXPECT_TRUE(openAfterBadValue);
  // The second attempt stored 42. The refused "x" did not end the sheet, and the value passed from
  // 4 to 42 through the page's data exchange.
  EXPECT_EQ(p1.m_Value, 42);
  EXPECT_EQ(p1.m_hWnd, nullptr);
  wintest::ClearResponders();
}

TEST(MultiLineEdit, EnterIsTheDefaultButtonCtrlEnterANewLine) {
  static const DlgItemTemplate items[] = {
      {CtlKind::Edit, 200, "", ES_MULTILINE | WS_TABSTOP, 5, 5, 100, 40},
      {CtlKind::PushButton, IDOK, "OK", BS_DEFPUSHBUTTON, 5, 50, 50, 14},
  };
  static const DlgTemplate t = {9210, "Text", WS_CAPTION, 120, 70, "MS Sans Serif", 8, items, 2};
  static const DlgTemplate* const list[] = {&t};
  RegisterDialogTemplates(list, 1);
  CDialog dlg(9210);
  CString text;
  bool openAfterCtrlEnter = false;
  wintest::RespondToDialog(9210, [&](HWND h) {
    SetFocus(GetDlgItem(h, 200));
    wintest::TypeText(h, 200, "eins");
    // The last argument holds Ctrl down. The text has to be read before the plain Return below,
    // which closes the dialog.
    wintest::PressKey(h, VK_RETURN, true);
    openAfterCtrlEnter = IsWindow(h) != FALSE;
    text = wintest::ControlText(h, 200);
    wintest::PressKey(h, VK_RETURN);
  }, 1);
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_TRUE(openAfterCtrlEnter);
  EXPECT_EQ(text, "eins\r\n");
}

TEST(FileDialog, FiltersAndNobodyAtTheScreen) {
  // Names and patterns alternate between the bars. The single bar at the end closes the second
  // pair and opens no third.
  auto f = CFileDialog::ParseFilter("Befehlslisten (*.xcl)|*.xcl|Alle Dateien|*.*;*|");
  ASSERT_EQ(f.size(), 2u);
  EXPECT_EQ(f[0].first, "Befehlslisten (*.xcl)");
  EXPECT_EQ(f[0].second, "*.xcl");
  EXPECT_EQ(f[1].second, "*.*;*");
  EXPECT_EQ(CFileDialog::ParseFilter("A|*.a||").size(), 1u);
  EXPECT_TRUE(CFileDialog::ParseFilter(nullptr).empty());
  CFileDialog dlg(TRUE, "xcl", nullptr, OFN_FILEMUSTEXIST, "A|*.a||");
  // No file name was queued for this dialog, so it is cancelled and its path stays empty.
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  EXPECT_EQ(dlg.GetPathName(), "");
  CString chosen = "unchanged";
  EXPECT_FALSE(BrowseForFolder(nullptr, "Ordner", "C:\\tmp", chosen));
  // A refused choice must leave the caller's string as it was.
  EXPECT_EQ(chosen, "unchanged");
}

TEST(Locale, NumbersStayInTheCLocale) {
  // A null locale only asks for the current setting and changes nothing.
  EXPECT_STREQ(setlocale(LC_NUMERIC, nullptr), "C");
  CString s;
  s.Format("%.2f", 1.5);
  // A locale with a decimal comma would give "1,50" here.
  EXPECT_EQ(s, "1.50");
}
