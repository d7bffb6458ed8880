// Dialogs from templates: modal runs, notifications, data exchange, scripted answers.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/win/app.h"
#include "platform/win/controls.h"
#include "platform/win/dialog.h"
#include "platform/win/msgbox.h"
#include "platform/win/seams.h"

namespace {

// Runs one template-built dialog through its whole life and checks what its controls,
// notifications and members hold at each stage. A test usually queues a lambda with
// wintest::RespondToDialog before calling DoModal; the lambda receives the dialog's window, plays
// the user and has to end the dialog itself. Handlers in TestDlg count what was reported, so a
// test can read them while the dialog is open and again after it closes. The last two tests leave
// the script out: one lets the dialog answer itself, the other drives a progress bar in a modeless
// dialog from a worker thread.
enum { IDD_TEST = 9001, IDC_NAME = 1001, IDC_COUNT = 1002, IDC_SECONDS = 1003, IDC_FLAG = 1004, IDC_KIND = 1005,
       IDC_RADIO_A = 1006, IDC_RADIO_B = 1007, IDC_RADIO_C = 1008, IDC_LIMIT = 1009, IDC_APPLY = 1010 };

// Order matters here. WS_GROUP on radio A opens a group and WS_GROUP on IDC_LIMIT closes it, so
// exactly A, B and C exclude one another and share one index. A control inserted between them, or
// a lost WS_GROUP, changes what DDX_Radio counts.
const DlgItemTemplate kItems[] = {
    {CtlKind::Edit, IDC_NAME, "", WS_TABSTOP, 7, 7, 100, 12},
    {CtlKind::Edit, IDC_COUNT, "", WS_TABSTOP, 7, 22, 100, 12},
    {CtlKind::Edit, IDC_SECONDS, "", WS_TABSTOP, 7, 37, 100, 12},
    {CtlKind::CheckBox, IDC_FLAG, "&Flag", WS_TABSTOP, 7, 52, 100, 10},
    {CtlKind::ComboBox, IDC_KIND, "", CBS_DROPDOWNLIST | WS_TABSTOP, 7, 64, 100, 60},
    {CtlKind::RadioButton, IDC_RADIO_A, "A", WS_GROUP | WS_TABSTOP, 120, 7, 40, 10},
    {CtlKind::RadioButton, IDC_RADIO_B, "B", 0, 120, 19, 40, 10},
    {CtlKind::RadioButton, IDC_RADIO_C, "C", 0, 120, 31, 40, 10},
    {CtlKind::Edit, IDC_LIMIT, "", WS_TABSTOP | WS_GROUP, 120, 45, 60, 12},
    {CtlKind::PushButton, IDC_APPLY, "&Apply", WS_TABSTOP, 120, 80, 50, 14},
    {CtlKind::PushButton, IDOK, "OK", BS_DEFPUSHBUTTON | WS_TABSTOP, 7, 100, 50, 14},
    {CtlKind::PushButton, IDCANCEL, "Abbrechen", WS_TABSTOP, 62, 100, 50, 14},
};
const DlgTemplate kTemplate = {IDD_TEST, "Test", WS_CAPTION, 200, 120, "MS Sans Serif", 8, kItems, static_cast<int>(std::size(kItems))};
const DlgTemplate* const kTemplates[] = {&kTemplate};

class TestDlg : public CDialog {
public:
  // Registering in the constructor makes the template known before a caller can reach DoModal.
  // Each further instance registers the same static table again.
  TestDlg() : CDialog(IDD_TEST) { RegisterDialogTemplates(kTemplates, 1); }
  CString m_Name = "alpha";
  int m_Count = 5;
  UINT m_Seconds = 10;
  int m_Flag = 1;
  int m_Kind = 1;
  // Zero-based position within the radio group, not a control ID: 2 is IDC_RADIO_C.
  int m_Radio = 2;
  int m_Limit = 3;
  int changes = 0, clicks = 0, selChanges = 0, loaded = 0, applies = 0;
  // Set if an edit change arrives while IsLoadingData() is true, and never reset, so one early
  // notification is still visible after the dialog has closed.
  bool changedDuringLoad = false;
  CComboBox m_KindCombo;

  BOOL OnInitDialog() override {
    // The list comes first, the members follow in CDialog::OnInitDialog.
    HWND combo = ::GetDlgItem(m_hWnd, IDC_KIND);
    // Without CBS_SORT the strings keep this order, so m_Kind = 1 selects "zwei". In an empty list
    // that index would select nothing. The raw handle is used because m_KindCombo is bound only
    // later, in DoDataExchange.
    for (const char* s : {"eins", "zwei", "drei"}) ::SendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    return CDialog::OnInitDialog();
  }
  // Serves both directions: loading writes the members into the controls, OK reads them back. pDX
  // carries the direction, so no line here may assume one.
  void DoDataExchange(CDataExchange* pDX) override {
    DDX_Control(pDX, IDC_KIND, m_KindCombo);
    DDX_Text(pDX, IDC_NAME, m_Name);
    DDX_Text(pDX, IDC_COUNT, m_Count);
    DDX_Text(pDX, IDC_SECONDS, m_Seconds);
    DDX_Check(pDX, IDC_FLAG, m_Flag);
    DDX_CBIndex(pDX, IDC_KIND, m_Kind);
    DDX_Radio(pDX, IDC_RADIO_A, m_Radio);
    DDX_Text(pDX, IDC_LIMIT, m_Limit);
    // Receives the value but no control ID, so it has to stay directly behind the DDX_Text of
    // IDC_LIMIT: that call determines which field gets the focus when the range check fails.
    DDV_MinMaxInt(pDX, m_Limit, 0, 65535);
  }
  void OnDataLoaded() override { ++loaded; }
  // Built on the first call and shared by all instances; the base map passed in handles what is
  // not listed. IDC_SECONDS and IDC_LIMIT have no entry, so typing there leaves the change counter
  // alone.
  const MessageMap* GetMessageMap() const override {
    static const MessageMap map(CDialog::GetMessageMap(), {
                                                              msgmap::Control(EN_CHANGE, IDC_NAME, &TestDlg::OnChange),
                                                              msgmap::Control(EN_CHANGE, IDC_COUNT, &TestDlg::OnChange),
                                                              msgmap::Command(IDC_FLAG, &TestDlg::OnClick),
                                                              msgmap::Control(CBN_SELCHANGE, IDC_KIND, &TestDlg::OnSel),
                                                              msgmap::Command(IDC_APPLY, &TestDlg::OnApply),
                                                              msgmap::Message(WM_CONTEXTMENU, &TestDlg::OnContextMenu),
                                                          });
    return &map;
  }
  void OnChange() {
    ++changes;
    if (IsLoadingData()) changedDuringLoad = true;
  }
  void OnClick() { ++clicks; }
  void OnSel() { ++selChanges; }
  void OnApply() { ++applies; }
  // For WM_CONTEXTMENU, wParam is the handle of the window that was clicked; it is kept so the
  // test can compare it after the dialog is gone.
  LRESULT OnContextMenu(WPARAM wp, LPARAM) {
    contextFrom = reinterpret_cast<HWND>(wp);
    return 0;
  }
  HWND contextFrom = nullptr;
};

}  // namespace

TEST(Dialogs, MembersReachControlsAndComeBack) {
  TestDlg dlg;
  wintest::ClearResponders();
  wintest::RespondToDialog(IDD_TEST, [&](HWND h) {
    EXPECT_EQ(wintest::ControlText(h, IDC_NAME), "alpha");
    EXPECT_EQ(wintest::ControlText(h, IDC_COUNT), "5");
    EXPECT_EQ(IsDlgButtonChecked(h, IDC_FLAG), 1u);
    EXPECT_EQ(wintest::ControlText(h, IDC_KIND), "zwei");
    EXPECT_EQ(IsDlgButtonChecked(h, IDC_RADIO_C), 1u);
    wintest::TypeText(h, IDC_NAME, "beta");
    // The blanks around the number are deliberate: the exchange has to accept them and deliver
    // -17.
    wintest::TypeText(h, IDC_COUNT, " -17 ");
    wintest::SetCheck(h, IDC_FLAG, 0);
    wintest::SelectComboIndex(h, IDC_KIND, 0);
    wintest::PressButton(h, IDC_RADIO_A);
    wintest::PressButton(h, IDOK);
  }, 1);
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(dlg.m_Name, "beta");
  EXPECT_EQ(dlg.m_Count, -17);
  EXPECT_EQ(dlg.m_Flag, 0);
  EXPECT_EQ(dlg.m_Kind, 0);
  EXPECT_EQ(dlg.m_Radio, 0);
  // Only the scripted SetCheck counts. Loading m_Flag = 1 into the box at the start raised no
  // click.
  EXPECT_EQ(dlg.clicks, 1);
  EXPECT_EQ(dlg.selChanges, 1);
  EXPECT_EQ(dlg.m_hWnd, nullptr);
  EXPECT_EQ(dlg.m_KindCombo.m_hWnd, nullptr);  // the bound control went with the dialog
}

// Nothing is reported while the members are written into the controls; the enabling rule runs once
// after; text the program sets later, and the user's typing, are reported.
TEST(Dialogs, NoNotificationsDuringLoadThenEnablingRuleOnce) {
  TestDlg dlg;
  wintest::RespondToDialog(IDD_TEST, [&](HWND h) {
    EXPECT_EQ(dlg.changes, 0);
    EXPECT_EQ(dlg.selChanges, 0);
    EXPECT_EQ(dlg.loaded, 1);
    dlg.m_Name = "gamma";
    // The text really changes here, from "alpha" to "gamma", which would normally raise EN_CHANGE.
    // The counter has to stay at 0 while OnDataLoaded runs a second time.
    dlg.UpdateData(FALSE);
    EXPECT_EQ(dlg.changes, 0);
    EXPECT_EQ(dlg.loaded, 2);
    SetDlgItemText(h, IDC_NAME, "delta");  // the program's own change: reported as on the platform
    EXPECT_EQ(dlg.changes, 1);
    wintest::TypeText(h, IDC_NAME, "epsilon");
    EXPECT_EQ(dlg.changes, 2);
    CheckDlgButton(h, IDC_FLAG, 0);  // setting a check is no click
    EXPECT_EQ(dlg.clicks, 0);
    wintest::PressButton(h, IDCANCEL);
  }, 1);
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  EXPECT_FALSE(dlg.changedDuringLoad);
  // "gamma" was assigned to the member directly. "delta" and "epsilon" existed only in the
  // control, and Cancel does not read it back.
  EXPECT_EQ(dlg.m_Name, "gamma");  // cancel keeps the members
}

// Each case enters a bad value, presses Enter, then corrects the field and confirms again. The
// values cover trailing letters, empty text, a number above the int maximum of 2147483647, a
// negative for an unsigned member, and both sides of the range 0 to 65535.
TEST(Dialogs, FailedExchangeKeepsDialogOpenWithFocusOnField) {
  struct Case {
    int id;
    const char* text;
    const char* message;
  } cases[] = {
      {IDC_COUNT, "12x", "Bitte geben Sie einen Integer-Wert ein."},
      {IDC_COUNT, "", "Bitte geben Sie einen Integer-Wert ein."},
      {IDC_COUNT, "3000000000", "Bitte geben Sie einen Integer-Wert ein."},
      {IDC_SECONDS, "-1", "Bitte geben Sie einen positiven Integer-Wert ein."},
      {IDC_LIMIT, "65536", "Bitte geben Sie einen Integer-Wert zwischen 0 und 65535 ein."},
      {IDC_LIMIT, "-2", "Bitte geben Sie einen Integer-Wert zwischen 0 und 65535 ein."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TestDlg dlg;
    // Empties the recorded message boxes, so the count checked below belongs to this case alone.
    wintest::ClearRecords();
    wintest::RespondToMessageBox(nullptr, IDOK, {}, -1);
    bool stillOpen = false;
    HWND focus = nullptr, field = nullptr;
    wintest::RespondToDialog(IDD_TEST, [&](HWND h) {
      wintest::TypeText(h, c.id, c.text);
      wintest::SetCheck(h, IDC_FLAG, 0);  // the focus moves away from the field first
      wintest::PressKey(h, VK_RETURN);    // Enter is the default button: OK
      // State is captured here and compared after DoModal, because the window no longer exists by
      // then.
      stillOpen = IsWindow(h) != FALSE;
      focus = wintest::FocusedControl();
      field = GetDlgItem(h, c.id);
      // 7 is valid for all three fields used in the cases, so the second OK can close the dialog.
      wintest::TypeText(h, c.id, "7");
      wintest::PressButton(h, IDOK);
    }, 1);
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(focus, field);
    auto boxes = wintest::MessageBoxes();
    // Exactly one box: the failed attempt reported once and the corrected one not at all. The
    // assertion also guards the access to boxes[0].
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, c.message);
    wintest::ClearResponders();
  }
}

TEST(Dialogs, KeysAndCloseBox) {
  struct Case {
    int key;  // 0: close box
    int expected;
  } cases[] = {{VK_ESCAPE, IDCANCEL}, {VK_RETURN, IDOK}, {0, IDCANCEL}};
  for (const Case& c : cases) {
    TestDlg dlg;
    wintest::RespondToDialog(IDD_TEST, [&](HWND h) {
      if (c.key)
        wintest::PressKey(h, c.key);
      else
        wintest::CloseWindow(h);
    }, 1);
    EXPECT_EQ(dlg.DoModal(), c.expected) << c.key;
  }
  // A right click on a control reaches the dialog as WM_CONTEXTMENU naming the control.
  {
    TestDlg d;
    HWND flag = nullptr;
    wintest::RespondToDialog(IDD_TEST, [&](HWND h) {
      flag = GetDlgItem(h, IDC_FLAG);
      wintest::RightClick(h, IDC_FLAG);
      wintest::PressKey(h, VK_ESCAPE);
    }, 1);
    d.DoModal();
    EXPECT_EQ(d.contextFrom, flag);
  }
  // Enter on a focused push button presses that button, not the default one.
  TestDlg dlg;
  wintest::RespondToDialog(IDD_TEST, [&](HWND h) {
    // OnApply only counts and does not end the dialog, so it is still open after Enter and needs
    // the Escape to finish, which gives IDCANCEL.
    SetFocus(GetDlgItem(h, IDC_APPLY));
    wintest::PressKey(h, VK_RETURN);
    EXPECT_EQ(dlg.applies, 1);
    EXPECT_TRUE(IsWindow(h));
    wintest::PressKey(h, VK_ESCAPE);
  }, 1);
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
}

TEST(Dialogs, ModalDialogFromWorkerBlocksItAndReturnsScriptedAnswer) {
  // -5 means "no answer yet"; it differs from both IDOK and IDCANCEL, so any change shows that
  // DoModal has returned.
  std::atomic<INT_PTR> result{-5};
  CString seenName;
  bool blocked = false;
  wintest::RespondToDialog(IDD_TEST, [&](HWND h) {
    // The condition is never true, so this pumps for its full limit and gives a worker that was
    // not blocked time to store its result.
    PumpUntil([] { return false; }, 30);
    blocked = result == -5;  // the worker waits while its dialog is open
    seenName = wintest::ControlText(h, IDC_NAME);
    wintest::TypeText(h, IDC_NAME, "from worker");
    wintest::PressButton(h, IDOK);
  }, 1);
  CString name;
  std::thread worker([&] {
    TestDlg dlg;  // built on the worker; its widgets exist only inside DoModal on the main thread
    dlg.m_Name = "w";
    result = dlg.DoModal();
    name = dlg.m_Name;
  });
  // The main thread has to keep pumping, since the dialog runs on it. Joining straight away would
  // leave both threads waiting for each other.
  ASSERT_TRUE(wintest::RunUntil([&] { return result != -5; }, 5000));
  // The worker stores result before it copies name, so name may be read only after the join.
  worker.join();
  EXPECT_EQ(result, IDOK);
  EXPECT_TRUE(blocked);
  EXPECT_EQ(seenName, "w");
  EXPECT_EQ(name, "from worker");
}

TEST(NobodyAtScreen, DialogPressesItsDefaultButton) {
  wintest::ClearResponders();
  TestDlg dlg;
  dlg.m_Name = "kept";
  EXPECT_EQ(dlg.DoModal(), IDOK);  // the default button (OK) with the members as they were
  EXPECT_EQ(dlg.m_Name, "kept");
  // A dialog whose default answer fails its checks still never waits.
  TestDlg bad;
  // 70000 lies above the limit of 65535, so the automatic OK fails its range check. The message
  // box is answered by the script, and the dialog then ends with IDCANCEL.
  bad.m_Limit = 70000;
  wintest::RespondToMessageBox(nullptr, IDOK, {}, -1);
  EXPECT_EQ(bad.DoModal(), IDCANCEL);
  wintest::ClearResponders();
}

TEST(Controls, ProgressBarMessagesFromWorker) {
  TestDlg dummy;  // registers the template
  static const DlgItemTemplate items[] = {{CtlKind::Progress, 50, "", 0, 5, 5, 100, 10}};
  static const DlgTemplate t = {9002, "", 0, 120, 30, "MS Sans Serif", 8, items, 1};
  static const DlgTemplate* const list[] = {&t};
  RegisterDialogTemplates(list, 1);
  CDialog dlg(9002);
  ASSERT_TRUE(dlg.Create(9002));
  CProgressCtrl bar;
  bar.Attach(GetDlgItem(dlg.m_hWnd, 50));
  std::atomic<bool> done{false};
  std::thread worker([&] {
    bar.SetRange32(0, 3000000);
    bar.SetPos(2500000);
    // 2500000 + 600000 would be 3100000; the position stops at 3000000.
    bar.OffsetPos(600000);  // clamped to the range
    done = true;
  });
  // Calls from the worker to a window of this thread need this thread to process messages, hence
  // pumping instead of a plain join.
  ASSERT_TRUE(wintest::RunUntil([&] { return done.load(); }, 5000));
  worker.join();
  EXPECT_EQ(bar.GetPos(), 3000000);
  int lo, hi;
  bar.GetRange(lo, hi);
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, 3000000);
  // Narrowing the range also moves the position: 3000000 is pulled down to the new upper end, 20.
  bar.SetRange32(10, 20);
  EXPECT_EQ(bar.GetPos(), 20);
  dlg.DestroyWindow();
  // Destroying the parent also clears the handle in the attached wrapper, although bar itself is
  // still in scope.
  EXPECT_EQ(bar.m_hWnd, nullptr);
  EXPECT_EQ(bar.GetPos(), 0);  // no window: no position, no crash
}
