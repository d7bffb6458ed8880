// The list of the main window as a person uses it: real key presses and mouse clicks sent to the
// list's widget (through the frame's accelerators and the list's own keys), and after each the
// rows the list painted on the screen compared with the document's rows.
#include <sys/stat.h>

#include <functional>

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QTest>
#include <QTreeView>
#include <QWindow>

#include "core/ui/uihelpers.h"
#include "platform/win/msgbox.h"
#include "tests/app/shell_fixture.h"

namespace test_shell_keys {

using namespace shelltest;

namespace {

struct ShownFrame : ShellFixture {
  FakeEditor coldstart, label;
  ShownFrame() {
    RegisterFake("Coldstart", coldstart);
    RegisterFake("Label", label);
    coldstart.lines = {"Coldstart \"60\""};
    label.lines = {"Label \"L\" :"};
    frame->MoveWindow(0, 0, 800, 500);
    frame->ShowWindow(SW_SHOW);
    view->OnInitialUpdate();
  }
  QTreeView* List() const { return qobject_cast<QTreeView*>(wintest::WidgetOfWindow(view->GetListHandle())); }
  std::vector<std::string> Painted() const {
    std::vector<std::string> out;
    for (const CString& s : wintest::ListPaintedTexts(view->GetListHandle())) out.push_back(s.GetString());
    return out;
  }
  // Waits until the list has painted what the document holds; false when it never does.
  bool ShowsTheRows() const {
    wintest::RunUntil([&] { return Painted() == Rows(view); }, 2000);
    return Painted() == Rows(view);
  }
  QRect RowRect(int row) const { return List()->visualRect(List()->model()->index(row, 0)); }
};

TEST(ShellKeys, EachKeyOnTheListDoesWhatItMustAndTheListShowsIt) {
  struct Case {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    std::vector<std::string> rows;  // before; row 1 is selected
    std::vector<std::string> expect;
    int editorOpened;  // how often the Coldstart editor opened
  };
  const std::vector<std::string> plain = {"A", "Coldstart \"30\"", "B"};
  const Case cases[] = {
      {"Shift alone does nothing", Qt::Key_Shift, Qt::ShiftModifier, plain, {"A", "Coldstart \"30\"", "B", ""}, 0},
      {"Control alone does nothing", Qt::Key_Control, Qt::ControlModifier, plain, {"A", "Coldstart \"30\"", "B", ""}, 0},
      {"Alt alone does nothing", Qt::Key_Alt, Qt::AltModifier, plain, {"A", "Coldstart \"30\"", "B", ""}, 0},
      {"Space edits the row", Qt::Key_Space, Qt::NoModifier, plain, {"A", "Coldstart \"60\"", "B", ""}, 1},
      {"Return inserts an empty row above", Qt::Key_Return, Qt::NoModifier, plain, {"A", "", "Coldstart \"30\"", "B", ""}, 0},
      {"Delete removes the row", Qt::Key_Delete, Qt::NoModifier, plain, {"A", "B", ""}, 0},
      {"Shift+Delete cuts the row", Qt::Key_Delete, Qt::ShiftModifier, plain, {"A", "B", ""}, 0},
      {"Ctrl+Shift+Q inserts a label", Qt::Key_Q, Qt::ControlModifier | Qt::ShiftModifier, plain,
       {"A", "Label \"L\" :", "Coldstart \"30\"", "B", ""}, 0},
      {"keypad + sets a remark", Qt::Key_Plus, Qt::KeypadModifier, plain, {"A", "Remark \"Coldstart \"30\"\"", "B", ""}, 0},
      {"keypad - removes the remark", Qt::Key_Minus, Qt::KeypadModifier, {"A", "Remark \"Stop\"", "B"}, {"A", "Stop", "B", ""}, 0},
      {"- removes the remark", Qt::Key_Minus, Qt::NoModifier, {"A", "Remark \"Stop\"", "B"}, {"A", "Stop", "B", ""}, 0},
      {"- on a row without remark does nothing", Qt::Key_Minus, Qt::NoModifier, plain, {"A", "Coldstart \"30\"", "B", ""}, 0},
      {"Ctrl+Space edits the row as Space", Qt::Key_Space, Qt::ControlModifier, plain, {"A", "Coldstart \"60\"", "B", ""}, 1},
      {"Ctrl+X cuts the row", Qt::Key_X, Qt::ControlModifier, plain, {"A", "B", ""}, 0},
      {"Ctrl+C copies, the rows stay", Qt::Key_C, Qt::ControlModifier, plain, {"A", "Coldstart \"30\"", "B", ""}, 0},
      {"Ctrl+V pastes above the row", Qt::Key_V, Qt::ControlModifier, plain, {"A", "P", "Coldstart \"30\"", "B", ""}, 0},
      {"Shift+Insert pastes above the row", Qt::Key_Insert, Qt::ShiftModifier, plain, {"A", "P", "Coldstart \"30\"", "B", ""}, 0},
  };
  for (const Case& c : cases) {
    ShownFrame f;
    QApplication::clipboard()->setText("P");
    f.SetRows(c.rows, 1);
    ASSERT_TRUE(f.ShowsTheRows()) << c.name;
    QTest::keyClick(f.List(), c.key, c.modifiers);
    EXPECT_EQ(Rows(f.view), c.expect) << c.name;
    EXPECT_EQ(f.coldstart.opened, c.editorOpened) << c.name;
    EXPECT_TRUE(f.ShowsTheRows()) << c.name;
  }
}

// The keys that move through the list move the selection as the platform's single-selection list
// does; the rows stay as they are and the Edit command follows the selected row.
TEST(ShellKeys, TheMovingKeysSelectTheRowAsThePlatformsList) {
  const struct {
    const char* platform;
    int from;
    std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>> keys;
    int selected;  // -2: the last row wholly shown, -3: a page below that
  } cases[] = {
      {"Down: the next row", 3, {{Qt::Key_Down, Qt::NoModifier}}, 4},
      {"Up: the previous row", 3, {{Qt::Key_Up, Qt::NoModifier}}, 2},
      {"Down on the append row: stays", 60, {{Qt::Key_Down, Qt::NoModifier}}, 60},
      {"Home: the first row", 3, {{Qt::Key_Home, Qt::NoModifier}}, 0},
      {"End: the append row", 3, {{Qt::Key_End, Qt::NoModifier}}, 60},
      {"Ctrl+Home: the first row", 3, {{Qt::Key_Home, Qt::ControlModifier}}, 0},
      {"Ctrl+End: the append row", 3, {{Qt::Key_End, Qt::ControlModifier}}, 60},
      {"Shift+Up: the previous row (one row is selected at a time)", 3, {{Qt::Key_Up, Qt::ShiftModifier}}, 2},
      {"Shift+Home: the first row", 3, {{Qt::Key_Home, Qt::ShiftModifier}}, 0},
      {"Shift+Ctrl+End: the append row", 3, {{Qt::Key_End, Qt::ShiftModifier | Qt::ControlModifier}}, 60},
      {"Page Down: the last row wholly shown", 0, {{Qt::Key_PageDown, Qt::NoModifier}}, -2},
      {"Page Down twice: a page on", 0, {{Qt::Key_PageDown, Qt::NoModifier}, {Qt::Key_PageDown, Qt::NoModifier}}, -3},
      {"Shift+Page Down: as Page Down", 0, {{Qt::Key_PageDown, Qt::ShiftModifier}}, -2},
      {"Page Up: the first row wholly shown", 0, {{Qt::Key_PageDown, Qt::NoModifier}, {Qt::Key_PageUp, Qt::NoModifier}}, 0},
  };
  std::vector<std::string> rows;
  for (int i = 0; i < 60; ++i) rows.push_back(i % 2 ? "Stop" : "PLCStatus");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.platform);
    ShownFrame f;
    FakeEditor stop;
    RegisterFake("Stop", stop);
    f.SetRows(rows, c.from);
    ASSERT_TRUE(wintest::RunUntil([&] { return !f.Painted().empty(); }, 2000));
    const QRect area = f.List()->viewport()->rect();
    auto whole = [&](int row) { return area.contains(f.RowRect(row)); };
    const int top = f.List()->indexAt(QPoint(1, 1)).row();
    int last = top;
    while (last < 60 && whole(last + 1)) ++last;
    ASSERT_GT(last - top, 2);
    for (const auto& k : c.keys) QTest::keyClick(f.List(), k.first, k.second);
    const int want = c.selected == -2 ? last : c.selected == -3 ? 2 * last - top : c.selected;
    EXPECT_EQ(f.view->GetFirstSelectedRow(), want);
    EXPECT_EQ(f.List()->selectionModel()->selectedRows().size(), 1);
    EXPECT_TRUE(whole(want)) << "the selected row is shown";
    EXPECT_EQ(g_ViewCommandFlags[3], want < 60 && want % 2 ? 1 : 0) << "Edit follows the row";
    std::vector<std::string> expect = rows;
    expect.push_back("");
    EXPECT_EQ(Rows(f.view), expect);
    EXPECT_EQ(stop.opened, 0);
  }
}

// Space, a double click, Edit selection in the context menu and in Bearbeiten take one rule: the
// command is enabled exactly on the rows where Space opens an editor.
TEST(ShellKeys, TheEditCommandIsEnabledExactlyWhereSpaceOpensAnEditor) {
  const struct {
    const char* row;
    bool opens;
  } cases[] = {
      {"GOTO \"Start\"", true},
      {"wait \"5\"", true},           // the keyword in any case, as the run reads it
      {"Coldstart \"30\"", true},
      {"StopQapMan", false},          // begins with Stop, but is no Stop line
      {"Stopp", false},
      {"Download", false},            // its parser refuses the line: no editor opens
      {"PLCStatus", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row);
    ShownFrame f;
    FakeEditor any;
    for (const char* name : {"GOTO", "Wait", "Coldstart", "Stop", "StopQapMan", "Download", "PLCStatus"})
      RegisterFake(name, any);
    f.SetRows({"A", c.row, "B"}, 1);
    ASSERT_TRUE(f.ShowsTheRows());
    // The context menu from the menu key, and Bearbeiten in the menu bar.
    wintest::ClearPopupMenus();
    wintest::RespondToPopupMenu(0);
    QTest::keyClick(f.List(), Qt::Key_Menu);
    const auto menus = wintest::PopupMenus();
    ASSERT_EQ(menus.size(), 1u);
    bool inMenu = false;
    for (const auto& e : menus[0].entries)
      if (e.first == 32792) inMenu = e.second;
    EXPECT_EQ(inMenu, c.opens) << "Auswahl bearbeiten in the context menu";
    bool inBar = false;
    for (const auto& e : wintest::OpenFramePopup(f.frame, 1))
      if (e.id == 32792) inBar = e.enabled;
    EXPECT_EQ(inBar, c.opens) << "Auswahl bearbeiten in Bearbeiten";
    // Space, a double click and the command open the editor, or all three open nothing.
    QTest::keyClick(f.List(), Qt::Key_Space);
    EXPECT_EQ(any.opened, c.opens ? 1 : 0) << "Space";
    QTest::mouseDClick(f.List()->viewport(), Qt::LeftButton, Qt::NoModifier, f.RowRect(1).center());
    EXPECT_EQ(any.opened, c.opens ? 2 : 0) << "double click";
    EXPECT_EQ(wintest::ClickFrameCommand(f.frame, 32792), c.opens);
    EXPECT_EQ(any.opened, c.opens ? 3 : 0) << "the command";
  }
}

// A drag that goes over the column head scrolls nothing and marks no row; the row lands where
// the mark was when the button is released (over the head no row is marked: below all rows, just
// above the append row, as a drop outside the rows).
TEST(ShellKeys, ADragOverTheColumnHeadScrollsNothingAndDropsWhereTheMarkWas) {
  std::vector<std::string> rows;
  for (int i = 0; i < 200; ++i) rows.push_back("R" + std::to_string(i));
  const struct {
    const char* name;
    bool backOntoARow;  // after the head, back onto the top row shown
  } cases[] = {{"released over the head", false}, {"back onto the top row, released there", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ShownFrame f;
    f.SetRows(rows, 200);  // the append row: the list is scrolled to its end
    ASSERT_TRUE(wintest::RunUntil([&] { return !f.Painted().empty(); }, 2000));
    QTreeView* list = f.List();
    QWidget* vp = list->viewport();
    QWindow* window = vp->window()->windowHandle();
    ASSERT_NE(window, nullptr);
    const int top = list->indexAt(QPoint(1, 1)).row();
    const int from = 195;
    ASSERT_TRUE(vp->rect().contains(f.RowRect(from))) << "R195 is shown";
    auto at = [&](QPoint p) { return vp->mapTo(vp->window(), p); };
    const QPoint start = f.RowRect(from).center();
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, at(start));
    const QPoint head(start.x(), -list->header()->height() / 2);
    for (int k = 1; k <= 6; ++k) QTest::mouseMove(window, at(start + (head - start) * k / 6));
    for (int k = 0; k < 5; ++k) QTest::mouseMove(window, at(head + QPoint(k, 0)));
    EXPECT_EQ(list->indexAt(QPoint(1, 1)).row(), top) << "the list did not scroll";
    EXPECT_FALSE(list->currentIndex().isValid()) << "over the head no row carries the mark";
    QPoint release = at(head);
    if (c.backOntoARow) {
      release = at(f.RowRect(top).center());
      QTest::mouseMove(window, release);
    }
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, release);
    std::vector<std::string> expect = rows;
    expect.erase(expect.begin() + from);
    expect.insert(c.backOntoARow ? expect.begin() + top : expect.end(), "R195");
    expect.push_back("");
    EXPECT_EQ(Rows(f.view), expect);
  }
}

TEST(ShellKeys, TheShownRowsFollowEveryChange) {
  ShownFrame f;
  f.SetRows({"A", "Coldstart \"30\"", "B"}, 1);
  ASSERT_TRUE(f.ShowsTheRows());
  QWidget* vp = f.List()->viewport();
  // Edit by a double click on the row.
  QTest::mouseDClick(vp, Qt::LeftButton, Qt::NoModifier, f.RowRect(1).center());
  EXPECT_EQ(f.coldstart.opened, 1);
  EXPECT_EQ(std::string(f.view->m_Lines[1].GetString()), "Coldstart \"60\"");
  EXPECT_TRUE(f.ShowsTheRows()) << "edit";
  // Remark and its removal by the typed characters.
  QTest::keyClick(f.List(), '+');
  EXPECT_EQ(std::string(f.view->m_Lines[1].GetString()), "Remark \"Coldstart \"60\"\"");
  EXPECT_TRUE(f.ShowsTheRows()) << "remark";
  QTest::keyClick(f.List(), '-');
  EXPECT_EQ(std::string(f.view->m_Lines[1].GetString()), "Coldstart \"60\"");
  EXPECT_TRUE(f.ShowsTheRows()) << "remark removed";
  // Insert, delete and a drag.
  QTest::keyClick(f.List(), Qt::Key_Return);
  EXPECT_TRUE(f.ShowsTheRows()) << "insert";
  QTest::keyClick(f.List(), Qt::Key_Delete);
  EXPECT_TRUE(f.ShowsTheRows()) << "delete";
  ASSERT_TRUE(wintest::DragListRow(f.view->GetListHandle(), 0, 3));
  EXPECT_EQ(Rows(f.view), (std::vector<std::string>{"Coldstart \"60\"", "B", "A", ""}));
  EXPECT_TRUE(f.ShowsTheRows()) << "drag";
}

// After a row was dragged and dropped, the next click on a row selects that row. The mouse goes
// through the window, as the window system hands it on.
TEST(ShellKeys, AfterADropTheNextClickSelectsItsRow) {
  const struct {
    int from, to, clicked;
  } cases[] = {{0, 3, 1}, {2, 0, 2}, {1, 3, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to));
    ShownFrame f;
    f.SetRows({"A", "B", "C", "D"}, 0);
    ASSERT_TRUE(f.ShowsTheRows());
    QWidget* vp = f.List()->viewport();
    QWindow* window = vp->window()->windowHandle();
    ASSERT_NE(window, nullptr);
    auto at = [&](int row, int dy = 0) { return vp->mapTo(vp->window(), f.RowRect(row).center() + QPoint(0, dy)); };
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, at(c.from));
    for (int dy : {4, 8, 12}) QTest::mouseMove(window, at(c.from, c.to > c.from ? dy : -dy));
    QTest::mouseMove(window, at(c.to));
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, at(c.to));
    ASSERT_TRUE(f.ShowsTheRows());
    ASSERT_NE(Rows(f.view), (std::vector<std::string>{"A", "B", "C", "D", ""})) << "no row was moved";
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, at(c.clicked), 500);
    std::vector<int> selected;
    for (const QModelIndex& i : f.List()->selectionModel()->selectedRows()) selected.push_back(i.row());
    EXPECT_EQ(selected, std::vector<int>{c.clicked});
    // And a second click on another row too.
    const int other = c.clicked == 0 ? 1 : 0;
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, at(other), 500);
    selected.clear();
    for (const QModelIndex& i : f.List()->selectionModel()->selectedRows()) selected.push_back(i.row());
    EXPECT_EQ(selected, std::vector<int>{other});
  }
}

// After a drop the moved row is the selected one, however it was selected before the drag; a drop
// that moves nothing leaves the selection where it was. The next row command (here Delete, then
// Ctrl+S) acts on that row. The mouse goes through the window, as the window system hands it on.
TEST(ShellKeys, AfterADropTheRowCommandsActOnTheMovedRow) {
  enum Select { kClick, kShiftClick, kCtrlClick, kArrowDown, kNotSelected };
  enum Drop { kOntoE, kOntoAppendRow, kBelowTheRows, kOutside, kOntoC };
  const struct {
    Drop drop;
    const char* name;
    std::vector<std::string> afterDrop;
    std::vector<std::string> afterDelete;
  } drops[] = {
      {kOntoE, "onto E", {"A", "C", "D", "B", "E", ""}, {"A", "C", "D", "E", ""}},
      {kOntoAppendRow, "onto the append row", {"A", "C", "D", "E", "B", ""}, {"A", "C", "D", "E", ""}},
      {kBelowTheRows, "below the rows", {"A", "C", "D", "E", "B", ""}, {"A", "C", "D", "E", ""}},
      {kOutside, "outside the window", {"A", "C", "D", "E", "B", ""}, {"A", "C", "D", "E", ""}},
      {kOntoC, "onto C, no move", {"A", "B", "C", "D", "E", ""}, {"A", "C", "D", "E", ""}},
  };
  const struct {
    Select select;
    const char* name;
  } selects[] = {{kClick, "click"},
                 {kShiftClick, "Shift+click"},
                 {kCtrlClick, "Ctrl+click"},
                 {kArrowDown, "arrow down"},
                 {kNotSelected, "not selected"}};
  for (const auto& s : selects) {
    for (const auto& d : drops) {
      SCOPED_TRACE(std::string(s.name) + ", dropped " + d.name);
      ShownFrame f;
      f.SetRows({"A", "B", "C", "D", "E"}, 0);
      ASSERT_TRUE(f.ShowsTheRows());
      QWidget* vp = f.List()->viewport();
      QWindow* window = vp->window()->windowHandle();
      ASSERT_NE(window, nullptr);
      auto at = [&](int row, int dy = 0) { return vp->mapTo(vp->window(), f.RowRect(row).center() + QPoint(0, dy)); };
      switch (s.select) {
        case kClick: QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, at(1), 500); break;
        case kShiftClick: QTest::mouseClick(window, Qt::LeftButton, Qt::ShiftModifier, at(1), 500); break;
        case kCtrlClick: QTest::mouseClick(window, Qt::LeftButton, Qt::ControlModifier, at(1), 500); break;
        case kArrowDown: QTest::keyClick(f.List(), Qt::Key_Down); break;
        case kNotSelected: break;
      }
      const int selectedBefore = s.select == kNotSelected ? 0 : 1;
      ASSERT_EQ(f.view->GetFirstSelectedRow(), selectedBefore);
      QPoint release;
      switch (d.drop) {
        case kOntoE: release = at(4); break;
        case kOntoAppendRow: release = at(5); break;
        case kBelowTheRows: release = at(5, 3 * f.RowRect(5).height()); break;
        case kOutside: release = QPoint(-40, vp->window()->height() + 40); break;  // the window system's grab
        case kOntoC: release = at(2); break;
      }
      QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, at(1), 500);
      for (int dy : {4, 8, 12}) QTest::mouseMove(window, at(1, dy));
      QTest::mouseMove(window, release);
      QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, release);
      ASSERT_EQ(Rows(f.view), d.afterDrop);
      ASSERT_TRUE(f.ShowsTheRows());
      std::vector<int> selected;
      for (const QModelIndex& i : f.List()->selectionModel()->selectedRows()) selected.push_back(i.row());
      const int moved = d.drop == kOntoC ? 1 : d.drop == kOntoE ? 3 : 4;
      EXPECT_EQ(selected, std::vector<int>{moved});
      // The row commands act on the selection: Delete removes B, Ctrl+S saves the rest.
      const CString path = f.Win("drop.xcl").c_str();
      f.doc->SetPathName(path);
      QTest::keyClick(f.List(), Qt::Key_Delete);
      EXPECT_EQ(Rows(f.view), d.afterDelete);
      QTest::keyClick(f.List(), Qt::Key_S, Qt::ControlModifier);
      EXPECT_EQ(ReadText(f.folder.Work() / "drop.xcl"), "A\r\nC\r\nD\r\nE\r\n\r\n");  // the append row ends it
    }
  }
}

// After a drop the other row commands too act on the moved row: cut, copy and paste, the editor
// opened by Space, Return, "-" and the context menu's "Auswahl löschen".
TEST(ShellKeys, AfterADropEachRowCommandTakesTheMovedRow) {
  struct Case {
    const char* name;
    std::function<void(ShownFrame&)> act;
    std::vector<std::string> expect;
  };
  const Case cases[] = {
      {"Ctrl+X, then Ctrl+V on A",
       [](ShownFrame& f) {
         QTest::keyClick(f.List(), Qt::Key_X, Qt::ControlModifier);
         f.view->SelectAndShow(0);
         QTest::keyClick(f.List(), Qt::Key_V, Qt::ControlModifier);
       },
       {"Remark \"B\"", "Remark \"A\"", "Remark \"C\"", "Remark \"D\"", "Remark \"E\"", ""}},
      {"Ctrl+C, then Ctrl+V on A",
       [](ShownFrame& f) {
         QTest::keyClick(f.List(), Qt::Key_C, Qt::ControlModifier);
         f.view->SelectAndShow(0);
         QTest::keyClick(f.List(), Qt::Key_V, Qt::ControlModifier);
       },
       {"Remark \"B\"", "Remark \"A\"", "Remark \"C\"", "Remark \"D\"", "Remark \"B\"", "Remark \"E\"", ""}},
      {"Return inserts above B", [](ShownFrame& f) { QTest::keyClick(f.List(), Qt::Key_Return); },
       {"Remark \"A\"", "Remark \"C\"", "Remark \"D\"", "", "Remark \"B\"", "Remark \"E\"", ""}},
      {"- removes B's remark", [](ShownFrame& f) { QTest::keyClick(f.List(), '-'); },
       {"Remark \"A\"", "Remark \"C\"", "Remark \"D\"", "B", "Remark \"E\"", ""}},
      {"the context menu's Auswahl löschen",
       [](ShownFrame& f) {
         wintest::RespondToPopupMenu(32793);
         QTest::keyClick(f.List(), Qt::Key_Menu);
         wintest::RunUntil([&] { return f.view->m_Lines.GetSize() == 5; }, 2000);
       },
       {"Remark \"A\"", "Remark \"C\"", "Remark \"D\"", "Remark \"E\"", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ShownFrame f;
    f.SetRows({"Remark \"A\"", "Remark \"B\"", "Remark \"C\"", "Remark \"D\"", "Remark \"E\""}, 1);
    ASSERT_TRUE(f.ShowsTheRows());
    ASSERT_TRUE(wintest::DragListRow(f.view->GetListHandle(), 1, 4));
    ASSERT_EQ(Rows(f.view), (std::vector<std::string>{"Remark \"A\"", "Remark \"C\"", "Remark \"D\"", "Remark \"B\"",
                                                     "Remark \"E\"", ""}));
    c.act(f);
    EXPECT_EQ(Rows(f.view), c.expect);
  }
}

// A row whose text holds a line break is drawn on one line, and every row keeps one line's height.
TEST(ShellKeys, ARowWithALineBreakIsShownOnOneLine) {
  int plainHeight = 0;
  {
    ShownFrame f;
    f.SetRows({"A", "B"}, 0);
    ASSERT_TRUE(f.ShowsTheRows());
    plainHeight = f.RowRect(0).height();
  }
  for (const char* first : {"erste\nzweite", "erste\r\nzweite", "erste\rzweite"}) {
    ShownFrame f;
    f.SetRows({first, "B", "C"}, 0);
    wintest::RunUntil([&] { return !f.Painted().empty() && f.Painted()[0] == "erste zweite"; }, 2000);
    ASSERT_FALSE(f.Painted().empty());
    EXPECT_EQ(f.Painted()[0], "erste zweite");
    for (int row = 0; row < 3; ++row) EXPECT_EQ(f.RowRect(row).height(), plainHeight) << row;
  }
}

// The context menu opens from the keyboard too, at the selected row, and its command goes to the
// view.
TEST(ShellKeys, TheMenuKeyAndShiftF10OpenTheContextMenuAtTheRow) {
  const struct {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
  } cases[] = {{"menu key", Qt::Key_Menu, Qt::NoModifier}, {"Shift+F10", Qt::Key_F10, Qt::ShiftModifier}};
  for (const auto& c : cases) {
    ShownFrame f;
    f.SetRows({"A", "Stop", "B"}, 1);
    ASSERT_TRUE(f.ShowsTheRows()) << c.name;
    wintest::ClearPopupMenus();
    wintest::RespondToPopupMenu(2022);
    QTest::keyClick(f.List(), c.key, c.modifiers);
    const auto menus = wintest::PopupMenus();
    ASSERT_EQ(menus.size(), 1u) << c.name;
    // Beside the list's left edge, at the height of the selected row.
    const QRect row = f.RowRect(1);
    const QPoint rowOnScreen = f.List()->viewport()->mapToGlobal(row.center());
    EXPECT_NEAR(menus[0].at.y, rowOnScreen.y(), row.height()) << c.name;
    wintest::RunUntil([&] { return f.view->m_Lines[1] != "Stop"; }, 2000);
    EXPECT_EQ(std::string(f.view->m_Lines[1].GetString()), "Remark \"Stop\"") << c.name;
  }
}

TEST(ShellKeys, CtrlSSaysWhyASaveFailedAndKeepsTheList) {
  struct Case {
    const char* name;
    const char* file;  // in the work folder
    bool readOnly;
    const char* says;  // part of the box's text
  };
  const Case cases[] = {
      {"a folder that does not exist", "fehlt\\liste.xcl", false, "Das System kann den angegebenen Pfad nicht finden."},
      {"a write-protected file", "ro.xcl", true, "schreibgesch\xC3\xBCtzt"},
  };
  for (const Case& c : cases) {
    ShownFrame f;
    if (c.readOnly) {
      WriteText(f.folder.Work() / c.file, "ALT\r\n");
      chmod((f.folder.Work() / c.file).c_str(), 0444);
    }
    const CString path = f.Win(c.file).c_str();
    f.doc->SetPathName(path);
    f.SetRows({"NEU"}, 0);
    f.doc->SetModifiedTitle(TRUE);
    const CString title = f.doc->GetTitle();
    const CString base = g_BaseDirectory;
    QTest::keyClick(f.List(), Qt::Key_S, Qt::ControlModifier);
    auto boxes = wintest::MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u) << c.name;
    EXPECT_NE(boxes[0].text.Find(c.says), -1) << c.name << ": " << boxes[0].text.GetString();
    EXPECT_NE(boxes[0].text.Find(path), -1) << c.name;
    EXPECT_EQ(boxes[0].type & MB_ICONMASK, MB_ICONERROR) << c.name;
    // The list is as it was: rows, name, title with its mark, base folder; the old file whole.
    EXPECT_EQ(Rows(f.view), (std::vector<std::string>{"NEU", ""})) << c.name;
    EXPECT_TRUE(f.doc->IsModified()) << c.name;
    EXPECT_EQ(f.doc->GetPathName(), path) << c.name;
    EXPECT_EQ(f.doc->GetTitle(), title) << c.name;
    EXPECT_EQ(g_BaseDirectory, base) << c.name;
    if (c.readOnly) {
      EXPECT_EQ(ReadText(f.folder.Work() / c.file), "ALT\r\n") << c.name;
    }
  }
}

TEST(ShellKeys, F1NamesTheMissingHelpFileOrOpensTheFoundOne) {
  ShownFrame f;
  const CString savedBin = g_BinDirectory;
  const PFN_HTMLHELP savedHelp = g_HtmlHelp;
  CMainFrame::s_ShowTopic = &ShowHelp;
  g_HtmlHelp = nullptr;  // as the program starts: no compiled-help viewer
  fs::create_directories(f.folder.Work() / "bin");
  g_BinDirectory = f.Win("bin").c_str();
  f.SetRows({"Stop"}, 0);
  QTest::keyClick(f.List(), Qt::Key_F1);
  auto boxes = wintest::MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(std::string(boxes[0].text.GetString()), "Die Hilfedatei \"QAPTransfer.chm\" wurde nicht gefunden.");
  EXPECT_EQ(std::string(boxes[0].caption.GetString()), "QAP Transfer");
  EXPECT_TRUE(wintest::HelpCalls().empty());
  // A help file in the binary folder is handed to the desktop's viewer.
  WriteText(f.folder.Work() / "bin" / "QAPTransfer.chm", "help");
  wintest::ClearRecords();
  QTest::keyClick(f.List(), Qt::Key_F1);
  EXPECT_TRUE(wintest::MessageBoxes().empty());
  auto calls = wintest::HelpCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].file, f.Win("bin\\QAPTransfer.chm").c_str());
  g_BinDirectory = savedBin;
  g_HtmlHelp = savedHelp;
}

}  // namespace

}  // namespace test_shell_keys
