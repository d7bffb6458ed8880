// The watch window against the simulated controller: its three ends, its rows with values that
// arrive as reports, and changing a value through the change-value dialog.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QLabel>
#include <QHeaderView>
#include <QTest>
#include <QTreeView>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "controller/controllerconnection.h"
#include "controller/variablewatchdlg.h"
#include "core/settings.h"
#include "platform/win/controls.h"
#include "platform/win/frame.h"
#include "platform/win/msgbox.h"
#include "platform/win/seams.h"
#include "resources/resources.h"
#include "tests/controller/sim_connect.h"
#include "tests/outside/qapsim_fixture.h"

namespace test_variablewatchdlg {

using namespace simtest;

namespace {

// The window writes its layout to the settings as it goes: each test has a settings file of its own.
class WatchDialogTest : public SimTest {
 protected:
  // The order matters. The settings directory is redirected before the window is created, since
  // the window uses the stored layout. The connection is made while the answers still go to
  // capture_; only then is the poster reset and the window created.
  void SetUp() override {
    SimTest::SetUp();
    const char* old = std::getenv("XDG_CONFIG_HOME");
    // Kept apart from the text, so that TearDown can tell a variable that was not set from one
    // that was set to an empty text.
    hadConfig_ = old != nullptr;
    // Copied before setenv runs, because the pointer from getenv may no longer be valid once the
    // environment changes.
    if (old) oldConfig_ = old;
    setenv("XDG_CONFIG_HOME", (dir_ + "/config").c_str(), 1);
    InstallResources();
    wintest::ClearResponders();
    wintest::ClearRecords();
    ASSERT_NO_FATAL_FAILURE(ConnectToSimulatedCpu(lib_, capture_, conn_));
    // From here the reports go to the watch window.
    QapSim::SetPoster({});
    ASSERT_TRUE(dlg_.Create(IDD_VARIABLE_WATCH, nullptr));
  }
  // Links are released while the connection and the simulated controller still exist. The window
  // goes before XDG_CONFIG_HOME is restored, because it writes its layout as it goes and would
  // otherwise write into the user's own settings.
  void TearDown() override {
    dlg_.UnlinkAll();
    dlg_.DestroyWindow();
    wintest::ClearResponders();
    if (hadConfig_) setenv("XDG_CONFIG_HOME", oldConfig_.c_str(), 1);
    else unsetenv("XDG_CONFIG_HOME");
    SimTest::TearDown();
  }
  // InitState puts the result back to waiting, so one window can serve several runs. Template,
  // refresh time and connection must be set before StartWatch, which comes last.
  void Start(const std::string& text, bool show = true) {
    std::string path = dir_ + "/watch.txt";
    // The stream is a temporary and closes at the end of this statement, so the whole text is on
    // disk before the template is read.
    std::ofstream(path, std::ios::binary) << text;
    dlg_.InitState();
    dlg_.SetTemplateFile(("C:" + path).c_str());
    dlg_.SetRefreshTime(60000);
    dlg_.SetConnection(&conn_);
    if (show) {
      dlg_.ApplyWindowState();
      dlg_.ShowWindow(SW_SHOW);
    }
    dlg_.StartWatch();
  }
  RECT WindowRect() {
    RECT r{};
    ::GetWindowRect(dlg_.m_hWnd, &r);
    return r;
  }
  int ColumnWidth(int column) { return dlg_.GetListControl().GetColumnWidth(column); }
  // The width the list's head needs to show a column's title whole.
  int HeadNeeds(int column) {
    auto* list = qobject_cast<QTreeView*>(wintest::WidgetOfWindow(::GetDlgItem(dlg_.m_hWnd, IDC_WATCH_LIST)));
    // If the list is not found, the huge number makes the width checks fail; a 0 would let them
    // pass.
    return list ? list->header()->sectionSizeHint(column) : 1 << 20;
  }
  // The row is not checked here: it must be below the number of items in the loaded template.
  std::string Value(size_t row) { return dlg_.GetWatchList().GetItems()[row]->szValue; }
  // The notification carries no row number, so the row must be selected first. SendMessage returns
  // only after the handler has finished, including a dialog it opened; a responder for that dialog
  // must therefore be registered before this call.
  void DoubleClickRow(int row) {
    wintest::SelectListItem(dlg_.m_hWnd, IDC_WATCH_LIST, row);
    NMHDR hdr{::GetDlgItem(dlg_.m_hWnd, IDC_WATCH_LIST), IDC_WATCH_LIST, NM_DBLCLK};
    ::SendMessage(dlg_.m_hWnd, WM_NOTIFY, IDC_WATCH_LIST, reinterpret_cast<LPARAM>(&hdr));
  }
  CControllerConnection conn_;
  CVariableWatchDlg dlg_;
  bool hadConfig_ = false;
  std::string oldConfig_;
};

class WatchLayoutTest : public WatchDialogTest {
 protected:
  // Call this between DestroyWindow and Create: a window writes its own layout as it goes, which
  // would replace the stored one, and a new window picks the layout up when it opens.
  void Store(const TVariableWatchLayout& l) {
    CSettingsStore store;
    ASSERT_EQ(store.WriteVariableWatch(l), 1);
  }
};

}  // namespace

// The same window runs all four cases, and Start shows it again after it was hidden. "Continue"
// has to be the last case, because the checks behind the loop look at the window it leaves open.
TEST_F(WatchDialogTest, ThreeWaysToEndTheCommand) {
  struct Case {
    int button;  // 0: the close box
    int result;
    bool visible;
  } cases[] = {
      {IDC_WATCH_CLOSE, WATCH_RESULT_CLOSE, false},
      {IDC_WATCH_ABORT, WATCH_RESULT_ABORT, false},
      {0, WATCH_RESULT_CLOSE, false},
      {IDC_WATCH_CONTINUE, WATCH_RESULT_CONTINUE, true},
  };
  for (const Case& c : cases) {
    Start("[Global Variables]\r\ngOn\r\n");
    EXPECT_EQ(dlg_.GetResult(), WATCH_RESULT_WAITING);
    EXPECT_TRUE(wintest::ControlVisible(dlg_.m_hWnd, IDC_WATCH_CONTINUE));
    wintest::PressButton(dlg_.m_hWnd, IDOK);  // Enter outside the list does nothing
    EXPECT_EQ(dlg_.GetResult(), WATCH_RESULT_WAITING);
    if (c.button)
      wintest::PressButton(dlg_.m_hWnd, c.button);
    else
      wintest::CloseWindow(dlg_.m_hWnd);
    // If the result does not change within the five seconds, the loop just ends and the comparison
    // below reports it.
    wintest::RunUntil([&] { return dlg_.GetResult() != WATCH_RESULT_WAITING; }, 5000);
    EXPECT_EQ(dlg_.GetResult(), c.result) << c.button;
    EXPECT_EQ(::IsWindowVisible(dlg_.m_hWnd) != FALSE, c.visible) << c.button;
  }
  // After "continue" the window stays open and offers only to close it.
  EXPECT_FALSE(wintest::ControlVisible(dlg_.m_hWnd, IDC_WATCH_CONTINUE));
  EXPECT_FALSE(wintest::ControlVisible(dlg_.m_hWnd, IDC_WATCH_ABORT));
  CString closeText;
  closeText.LoadString(IDS_WATCH_CLOSE);
  EXPECT_EQ(wintest::ControlText(dlg_.m_hWnd, IDC_WATCH_CLOSE), closeText);
}

TEST_F(WatchDialogTest, ARowsValueIsChangedAfterItsCheck) {
  Start("[MAINTASK]\r\ncounter\r\nfehlt\r\n");
  // Values arrive as posted reports, so messages must be handled until the first one is there.
  // "fehlt" does not exist on the controller and gets N/A instead of a value.
  ASSERT_TRUE(wintest::RunUntil([&] { return Value(0) == "5"; }, 5000));
  EXPECT_EQ(Value(1), "N/A");

  // 40000 is no INT: the check's box comes and the dialog stays open for the next value.
  std::vector<CString> shown;
  // Registered before the double click, because the dialog is open only while DoubleClickRow runs.
  // The INT limit is 32767, so the first OK with 40000 brings the box and leaves the dialog
  // visible; the second OK with 12 is accepted.
  wintest::RespondToDialog(IDD_CHANGE_VARIABLE_VALUE, [&](HWND d) {
    shown.push_back(wintest::ControlText(d, IDC_CHANGE_NAME));
    shown.push_back(wintest::ControlText(d, IDC_CHANGE_VALUE));
    wintest::TypeText(d, IDC_CHANGE_VALUE, "40000");
    wintest::PressButton(d, IDOK);
    shown.push_back(::IsWindow(d) && ::IsWindowVisible(d) ? "open" : "closed");
    wintest::TypeText(d, IDC_CHANGE_VALUE, "12");
    wintest::PressButton(d, IDOK);
  }, 1);
  DoubleClickRow(0);
  // Three entries show that the responder ran to its end; without this the indexes below could
  // reach past the vector.
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[0], CString("[MAINTASK].counter"));
  EXPECT_EQ(shown[1], CString("5"));
  EXPECT_EQ(shown[2], CString("open"));
  std::vector<wintest::MessageBoxRecord> boxes = wintest::MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  CString check;
  check.LoadString(301);
  EXPECT_EQ(boxes[0].text, check);
  // The row changes through the report that follows the write, not at once. The bytes in the
  // controller are compared with an explicit length of 2, because 12 as INT is 0C 00 and a plain
  // literal would end at the zero.
  ASSERT_TRUE(wintest::RunUntil([&] { return Value(0) == "12"; }, 5000));
  EXPECT_EQ(QapSim::GetVariableBytes(QapSim::kDefaultStation, "MAINTASK", "counter"), std::string("\x0C\x00", 2));

  // A row marked N/A opens nothing.
  wintest::ClearRecords();
  DoubleClickRow(1);
  for (UINT id : wintest::DialogsShown()) EXPECT_NE(id, static_cast<UINT>(IDD_CHANGE_VARIABLE_VALUE));
}

// The rectangle and the column widths are judged apart: one too large for the screen falls back to
// the default size but keeps the widths, whereas a negative number drops both.
TEST_F(WatchLayoutTest, TheStoredLayoutIsUsedOnlyWhenItFitsTheScreen) {
  const int screenW = ::GetSystemMetrics(SM_CXFULLSCREEN), screenH = ::GetSystemMetrics(SM_CYFULLSCREEN);
  // The fitting case reaches to x = 540 and y = 330 and the default window measures 550 by 400, so
  // a smaller screen would spoil the expectations.
  ASSERT_GT(screenW, 600);
  ASSERT_GT(screenH, 450);
  struct Case {
    const char* what;
    // The first four numbers are edges and not sizes: left 20 and right 540 make a window 520
    // wide. The column widths follow.
    TVariableWatchLayout stored;
    bool used;
    // -1 stands for a width that depends on the font; it is measured in the loop below.
    std::vector<int> columns;  // as shown, and as written back when the window closes
  } cases[] = {
      {"fits", {20, 30, 20 + 520, 30 + 300, 100, 50, 40, 120}, true, {100, 50, 40, 120}},
      // A rectangle that is not used leaves the stored column widths in use.
      {"wider than the screen", {0, 0, screenW + 100, 300, 100, 50, 40, 120}, false, {100, 50, 40, 120}},
      {"higher than the screen", {0, 0, 520, screenH + 100, 110, 55, 45, 125}, false, {110, 55, 45, 125}},
      // The defaults; the scope column as wide as its head (-1).
      {"a negative value", {20, 30, 540, 330, -1, 50, 40, 120}, false, {180, 80, -1, 180}},
  };
  for (const Case& c : cases) {
    dlg_.DestroyWindow();  // writes its own layout as it goes
    Store(c.stored);
    ASSERT_TRUE(dlg_.Create(IDD_VARIABLE_WATCH, nullptr));
    Start("[Global Variables]\r\ngOn\r\n");
    RECT r = WindowRect();
    if (c.used) {
      EXPECT_EQ(r.left, c.stored.DlgX1) << c.what;
      EXPECT_EQ(r.top, c.stored.DlgY1) << c.what;
      EXPECT_EQ(r.right - r.left, c.stored.DlgX2 - c.stored.DlgX1) << c.what;
      EXPECT_EQ(r.bottom - r.top, c.stored.DlgY2 - c.stored.DlgY1) << c.what;
      EXPECT_EQ(ColumnWidth(0), c.stored.ColName) << c.what;
      EXPECT_EQ(ColumnWidth(3), c.stored.ColValue) << c.what;
    } else {
      // Only the size of the default window is fixed here; its position is not checked.
      EXPECT_EQ(r.right - r.left, 550) << c.what;
      EXPECT_EQ(r.bottom - r.top, 400) << c.what;
    }
    std::vector<int> columns = c.columns;
    for (int i = 0; i < 4; ++i) {
      // A reference, so that the measured width replaces the -1 and the comparison with the stored
      // layout at the end uses the real number.
      int& expected = columns[static_cast<size_t>(i)];
      if (expected < 0) {
        EXPECT_GE(ColumnWidth(i), HeadNeeds(i)) << c.what << " " << i;
        expected = ColumnWidth(i);
      }
      EXPECT_EQ(ColumnWidth(i), expected) << c.what << " " << i;
    }
    // Destroying the window writes the layout, so the settings can be read back only after this
    // line.
    dlg_.DestroyWindow();
    CSettingsStore store;
    TVariableWatchLayout back{};
    store.ReadVariableWatch(back);
    EXPECT_EQ((std::vector<int>{back.ColName, back.ColType, back.ColScope, back.ColValue}), columns) << c.what;
  }
}

// Opened without a stored layout, every column head is shown whole ("Gültigkeitsbereich" too).
TEST_F(WatchLayoutTest, EveryColumnHeadFitsItsColumn) {
  dlg_.DestroyWindow();
  // With -1 in every field no part of the layout is usable, which has the same effect as an empty
  // settings file.
  Store({-1, -1, -1, -1, -1, -1, -1, -1});
  ASSERT_TRUE(dlg_.Create(IDD_VARIABLE_WATCH, nullptr));
  Start("[Global Variables]\r\ngOn\r\n");
  for (int i = 0; i < 4; ++i) EXPECT_GE(ColumnWidth(i), HeadNeeds(i)) << i;
}

// A maximised window is marked by 0xFFFF in DlgX1 in place of a position, and the column widths
// are still stored beside it. The second Create must find that mark and open the window maximised
// again.
TEST_F(WatchLayoutTest, AMaximisedWindowIsStoredAndOpensMaximised) {
  dlg_.DestroyWindow();
  Store({-1, -1, -1, -1, -1, -1, -1, -1});
  ASSERT_TRUE(dlg_.Create(IDD_VARIABLE_WATCH, nullptr));
  Start("[Global Variables]\r\ngOn\r\n");
  EXPECT_FALSE(::IsZoomed(dlg_.m_hWnd));
  dlg_.ShowWindow(SW_MAXIMIZE);
  // The new state may show only after messages have been handled, and the layout must not be
  // written before that.
  wintest::RunUntil([&] { return ::IsZoomed(dlg_.m_hWnd) != FALSE; }, 2000);
  dlg_.DestroyWindow();  // the layout is written as the window goes
  TVariableWatchLayout l{};
  CSettingsStore().ReadVariableWatch(l);
  EXPECT_EQ(l.DlgX1, 0xFFFF);
  EXPECT_EQ(l.ColName, 180);

  ASSERT_TRUE(dlg_.Create(IDD_VARIABLE_WATCH, nullptr));
  Start("[Global Variables]\r\ngOn\r\n");
  EXPECT_TRUE(wintest::RunUntil([&] { return ::IsZoomed(dlg_.m_hWnd) != FALSE; }, 2000));
}

TEST_F(WatchLayoutTest, TheWindowKeepsItsMinimumSizeAndLaysOutItsButtons) {
  Start("[Global Variables]\r\ngOn\r\n");
  // 200 by 80 is below the minimum, so the window has to end up at least 470 by 140.
  dlg_.MoveWindow(10, 10, 200, 80);
  RECT r = WindowRect();
  EXPECT_GE(r.right - r.left, 470);
  EXPECT_GE(r.bottom - r.top, 140);
  dlg_.MoveWindow(10, 10, 700, 500);
  r = WindowRect();
  // An ASSERT, because the list width below follows from it: 700 less 10 pixels gives 690.
  ASSERT_EQ(r.right - r.left, 700);
  // The list fills the width; the buttons sit in one row under it.
  RECT list{}, cont{}, close{}, abort{};
  ::GetWindowRect(::GetDlgItem(dlg_.m_hWnd, IDC_WATCH_LIST), &list);
  ::GetWindowRect(::GetDlgItem(dlg_.m_hWnd, IDC_WATCH_CONTINUE), &cont);
  ::GetWindowRect(::GetDlgItem(dlg_.m_hWnd, IDC_WATCH_CLOSE), &close);
  ::GetWindowRect(::GetDlgItem(dlg_.m_hWnd, IDC_WATCH_ABORT), &abort);
  EXPECT_EQ(list.right - list.left, 690);
  EXPECT_EQ(cont.top, close.top);
  EXPECT_EQ(close.top, abort.top);
  // One row under the list, from left to right: continue, close, abort, with gaps between them.
  EXPECT_GT(cont.top, list.bottom);
  EXPECT_LT(cont.right, close.left);
  EXPECT_LT(close.right, abort.left);
}

// The rows' icons: 0 for a row with a value, 1 for one marked N/A.
TEST_F(WatchDialogTest, RowsWithoutAValueShowTheirOwnIcon) {
  Start("[MAINTASK]\r\ncounter\r\nfehlt\r\n");
  ASSERT_TRUE(wintest::RunUntil([&] { return Value(0) == "5"; }, 5000));
  const int expected[] = {0, 1};
  for (int row = 0; row < 2; ++row) {
    // The list asks its parent for the icon with this message, and the answer is written into info
    // during SendMessage. Starting at -1, a request that nobody answers matches neither 0 nor 1.
    NMLVDISPINFO info{};
    info.hdr = {::GetDlgItem(dlg_.m_hWnd, IDC_WATCH_LIST), IDC_WATCH_LIST, LVN_GETDISPINFO};
    info.item.mask = LVIF_IMAGE;
    info.item.iItem = row;
    info.item.iImage = -1;
    ::SendMessage(dlg_.m_hWnd, WM_NOTIFY, IDC_WATCH_LIST, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(info.item.iImage, expected[row]) << "row " << row;
  }
}

TEST_F(WatchDialogTest, TheTipShowsACellTooNarrowForItsText) {
  Start("[MAINTASK]\r\ncounter\r\n");
  HWND list = ::GetDlgItem(dlg_.m_hWnd, IDC_WATCH_LIST);
  CListCtrl* lc = &dlg_.GetListControl();
  CRect cell;
  ASSERT_TRUE(lc->GetSubItemRect(0, 0, 0, cell));
  // Hands the message straight to PreTranslateMessage, so no real pointer has to move. The
  // coordinates are relative to the window given in "over".
  auto moveOver = [&](HWND over, int x, int y) {
    MSG msg{over, WM_MOUSEMOVE, 0, MAKELPARAM(x, y)};
    dlg_.PreTranslateMessage(&msg);
  };
  struct Case {
    const char* what;
    int nameWidth;
    bool active;
  } cases[] = {{"narrow column", 20, true}, {"wide column", 400, false}};
  for (const Case& c : cases) {
    lc->SetColumnWidth(0, c.nameWidth);
    // Read again because the new width changes the rectangle. The point 5 pixels in from the left
    // lies inside the cell even at a width of 20.
    ASSERT_TRUE(lc->GetSubItemRect(0, 0, 0, cell));
    moveOver(list, cell.left + 5, cell.top + cell.Height() / 2);
    EXPECT_EQ(dlg_.GetToolTip().IsActive() != FALSE, c.active) << c.what;
    if (c.active) EXPECT_EQ(dlg_.GetToolTip().GetText(), CString("[MAINTASK].counter")) << c.what;
  }
  // Narrow again, so that the tip is active before the pointer leaves the rows; after the wide
  // case it is already off and the next check would prove nothing.
  lc->SetColumnWidth(0, 20);
  moveOver(list, cell.left + 5, cell.top + cell.Height() / 2);
  ASSERT_TRUE(dlg_.GetToolTip().IsActive());
  moveOver(list, cell.left + 5, cell.top + 40 * cell.Height());  // below the last row
  EXPECT_FALSE(dlg_.GetToolTip().IsActive());
  moveOver(dlg_.m_hWnd, 1, 1);  // off the list: the text goes
  EXPECT_TRUE(dlg_.GetToolTip().GetText().IsEmpty());
  // The delay is in milliseconds: the tip waits one second. The large maximum width keeps long
  // names from being wrapped early.
  EXPECT_EQ(dlg_.GetToolTip().GetDelayTime(TTDT_INITIAL), 1000);
  EXPECT_EQ(dlg_.GetToolTip().GetMaxTipWidth(), 0x7FFF);
}

// Return on a row opens the change-value dialog; its name label shows the name in blue, a line of
// 16 pixels, whole inside the label (no lower pixels cut).
TEST_F(WatchDialogTest, TheChangeDialogShowsTheNameWholeInItsLabel) {
  Start("[MAINTASK]\r\ncounter\r\n");
  ASSERT_TRUE(wintest::RunUntil([&] { return Value(0) == "5"; }, 5000));
  QWidget* list = wintest::WidgetOfWindow(::GetDlgItem(dlg_.m_hWnd, IDC_WATCH_LIST));
  ASSERT_NE(list, nullptr);
  // Filled while the dialog is open and checked afterwards, since the label no longer exists once
  // the dialog has closed.
  QString text;
  QFont font;
  QRect inside;
  QColor colour;
  wintest::RespondToDialog(IDD_CHANGE_VARIABLE_VALUE, [&](HWND d) {
    auto* label = qobject_cast<QLabel*>(wintest::WidgetOfWindow(::GetDlgItem(d, IDC_CHANGE_NAME)));
    ASSERT_NE(label, nullptr);
    text = label->text();
    font = label->font();
    inside = label->contentsRect();
    colour = label->palette().color(label->foregroundRole());
    wintest::PressButton(d, IDCANCEL);
  }, 1);
  // Returns after the dialog has been cancelled by the responder, so the values can be compared
  // right away.
  QTest::keyClick(list, Qt::Key_Return);
  EXPECT_EQ(text, QStringLiteral("[MAINTASK].counter"));
  const QFontMetrics fm(font);
  EXPECT_FALSE(font.bold());
  EXPECT_LE(fm.height(), 16);
  EXPECT_GE(fm.height(), 14);
  // The height of the font must fit the label's inner area, not its outer size, as a frame or
  // margin takes some of it.
  EXPECT_LE(fm.height(), inside.height()) << "the line's lower pixels are cut";
  EXPECT_LE(fm.horizontalAdvance(text), inside.width());
  EXPECT_EQ(colour, QColor(0, 0, 255));
}

namespace {
// The hook is a plain function without an object of its own, so the topics are collected in a
// variable outside the test, which has to be cleared before use.
std::vector<DWORD_PTR> g_helpTopics;
void RecordTopic(HWND, DWORD_PTR id) { g_helpTopics.push_back(id); }
}  // namespace

TEST_F(WatchDialogTest, EachWindowAsksForItsOwnHelpTopic) {
  g_helpTopics.clear();
  SetHelpHook(&RecordTopic);
  Start("[MAINTASK]\r\ncounter\r\n");
  ASSERT_TRUE(wintest::RunUntil([&] { return Value(0) == "5"; }, 5000));
  wintest::PressKey(dlg_.m_hWnd, VK_F1);
  // The second F1 is pressed inside the change-value dialog, so the order of the topics is fixed:
  // first the watch window, then the dialog.
  wintest::RespondToDialog(IDD_CHANGE_VARIABLE_VALUE, [&](HWND d) {
    wintest::PressKey(d, VK_F1);
    wintest::PressButton(d, IDCANCEL);
  }, 1);
  DoubleClickRow(0);
  // Removed before the ASSERT below, which could leave the test early and keep the hook in place
  // for later tests.
  SetHelpHook(nullptr);
  ASSERT_EQ(g_helpTopics.size(), 2u);
  EXPECT_EQ(g_helpTopics[0], static_cast<DWORD_PTR>(HID_BASE_RESOURCE + IDD_VARIABLE_WATCH));
  // The watch window's topic is built from its dialog id, while the change-value dialog has a help
  // id of its own; both are added to the same base.
  EXPECT_EQ(g_helpTopics[1], static_cast<DWORD_PTR>(HID_BASE_RESOURCE + IDH_CHANGE_VARIABLE_VALUE));
}

}  // namespace test_variablewatchdlg
