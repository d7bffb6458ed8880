// The main frame's parts: window class and title, the BackupModules switch, toolbars, status bar,
// accelerators, the context menu; tool-tip wrapping and page breaks with fake measurers.
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>
#include <QTreeView>
#include <map>
#include <set>

#include "platform/topwindows.h"
#include "resources/commands.h"
#include "resources/menu_main.h"
#include "tests/app/shell_fixture.h"

namespace test_shell_frame {

using namespace shelltest;

namespace {

TEST(ShellFrame, PublishedUnderItsClassWithTheDocumentTitle) {
  ShellFixture f;
  f.doc->SetTitle("liste.xcl");
  CWinApp* app = AfxGetApp();
  CString saved = app ? app->m_strAppName : CString();
  if (app) app->m_strAppName = "QAP Transfer";
  f.frame->UpdateFrameTitle();
  EXPECT_EQ(std::string(f.frame->GetClassName().GetString()), "QAPTransfer_Class");
  EXPECT_EQ(std::string(GetWindowTextString(f.frame->m_hWnd).GetString()), app ? "liste.xcl - QAP Transfer" : "liste.xcl");
  EXPECT_TRUE(wintest::RunUntil([&] {
    PublishedWindow w;
    return FindTopLevelWindow("QAPTransfer_Class", GetWindowTextString(f.frame->m_hWnd), &w) && w.pid == DWORD(getpid());
  }, 3000));
  if (app) app->m_strAppName = saved;
}

TEST(ShellFrame, BackupModulesEntryAndButtonFollowTheSetting) {
  for (int enabled : {0, 1}) {
    ShellFixture f(enabled);
    int pos = -1;
    EXPECT_EQ(f.frame->GetMenu()->FindCommand(2071, &pos) != nullptr, enabled == 1) << enabled;
    int index = f.frame->m_wndCommandListBar.CommandToIndex(2071);
    ASSERT_GE(index, 0);
    EXPECT_EQ(f.frame->m_wndCommandListBar.IsButtonHidden(index) != FALSE, enabled == 0) << enabled;
  }
}

TEST(ShellFrame, ToolbarsStatusBarAndTips) {
  ShellFixture f;
  const char* titles[] = {"Main", "CommandList", "GeneralFunctions"};
  CToolBar* bars[] = {&f.frame->m_wndToolBar, &f.frame->m_wndCommandListBar, &f.frame->m_wndGeneralBar};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(std::string(bars[i]->GetWindowText().GetString()), titles[i]);
    EXPECT_EQ(bars[i]->GetDockingSides(), DWORD(CBRS_ALIGN_ANY));
    EXPECT_EQ(bars[i]->GetCount(), g_MainToolbars[i].count);
  }
  // The tip of a button is its menu entry without '&' and the key text.
  int copy = f.frame->m_wndToolBar.CommandToIndex(57634);
  EXPECT_EQ(std::string(f.frame->m_wndToolBar.GetButtonTip(copy).GetString()), "Kopieren");
  EXPECT_EQ(std::string(MenuTextToTip("&IF -> GOTO\tStrg+Umschalt+X").GetString()), "IF -> GOTO");
  EXPECT_EQ(std::string(MenuTextToTip("A&&B").GetString()), "A&B");
  // 59392 switches all three toolbars, 59393 the status bar; the lock panes are blank.
  f.frame->ShowWindow(SW_SHOW);
  EXPECT_TRUE(f.frame->AreToolbarsVisible());
  f.Command(59392);
  for (CToolBar* b : bars) EXPECT_FALSE(b->IsVisible());
  f.Command(59392);
  for (CToolBar* b : bars) EXPECT_TRUE(b->IsVisible());
  EXPECT_TRUE(f.frame->IsStatusBarVisible());
  f.Command(59393);
  EXPECT_FALSE(f.frame->IsStatusBarVisible());
  ASSERT_EQ(f.frame->m_wndStatusBar.GetCount(), 4);
  for (int i = 1; i < 4; ++i) EXPECT_TRUE(f.frame->m_wndStatusBar.GetPaneText(i).IsEmpty());
  // A button is enabled by its update handler.
  int cut = f.frame->m_wndToolBar.CommandToIndex(57635);
  f.SetRows({"A"}, -1);
  EXPECT_FALSE(f.frame->m_wndToolBar.IsButtonEnabled(cut));
  f.view->SelectAndShow(0);
  EXPECT_TRUE(f.frame->m_wndToolBar.IsButtonEnabled(cut));
}

// The menu bar, the toolbars and the status bar become widgets when the window is first shown
// (a run that shows no window makes none). What was set while the window was hidden is what it
// shows then, in the frame's order, and the parts work together as ever: a hovered button's tip
// in the status bar, a menu title's click opening its entries, the list's selected row in view.
TEST(ShellFrame, AWindowShownLateShowsWhatWasSetWhileItWasHidden) {
  for (bool statusShown : {true, false}) {
    ShellFixture f;
    std::vector<std::string> rows;
    for (int i = 0; i < 80; ++i) rows.push_back("Remark \"Zeile " + std::to_string(i) + "\"");
    f.SetRows(rows, 70);
    f.frame->m_wndStatusBar.SetPaneText(0, "Bereit");
    EXPECT_EQ(std::string(f.frame->m_wndStatusBar.GetPaneText(0).GetString()), "Bereit");
    const int copy = f.frame->m_wndToolBar.CommandToIndex(57634);
    f.frame->m_wndToolBar.HideButton(copy, TRUE);
    EXPECT_TRUE(f.frame->m_wndToolBar.IsButtonHidden(copy));
    if (!statusShown) f.Command(59393);
    EXPECT_EQ(f.frame->IsStatusBarVisible() != FALSE, statusShown);
    EXPECT_TRUE(f.frame->AreToolbarsVisible());
    f.frame->MoveWindow(0, 0, 1000, 700);
    f.frame->ShowWindow(SW_SHOW);
    auto* host = qobject_cast<QMainWindow*>(wintest::WidgetOfWindow(f.frame->m_hWnd));
    ASSERT_TRUE(host);
    ASSERT_TRUE(wintest::RunUntil([&] { return host->isVisible(); }, 2000));
    QCoreApplication::processEvents();
    QMenuBar* menuBar = host->findChild<QMenuBar*>();
    ASSERT_TRUE(menuBar);
    EXPECT_TRUE(menuBar->isVisible());

    // The three toolbars lie under the menu bar, a row each in their order, with their buttons;
    // the button hidden before the show stays hidden.
    QList<QToolBar*> bars = host->findChildren<QToolBar*>();
    ASSERT_EQ(bars.size(), 3);
    const char* barTitles[] = {"Main", "CommandList", "GeneralFunctions"};
    int below = menuBar->geometry().bottom();
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(host->toolBarArea(bars[i]), Qt::TopToolBarArea) << i;
      EXPECT_TRUE(bars[i]->isVisible()) << i;
      EXPECT_GT(bars[i]->geometry().top(), below) << i;
      below = bars[i]->geometry().bottom();
      EXPECT_EQ(bars[i]->windowTitle().toStdString(), barTitles[i]);
      std::vector<UINT> ids, expected(g_MainToolbars[i].ids, g_MainToolbars[i].ids + g_MainToolbars[i].count);
      for (QAction* a : bars[i]->actions()) ids.push_back(a->isSeparator() ? 0u : a->data().toUInt());
      EXPECT_EQ(ids, expected) << i;
      EXPECT_EQ(bars[i]->iconSize(), QSize(g_MainToolbars[i].cx, g_MainToolbars[i].cy)) << i;
    }
    for (QAction* a : bars[0]->actions()) {
      if (a->isSeparator()) continue;
      QWidget* button = bars[0]->widgetForAction(a);
      ASSERT_TRUE(button);
      EXPECT_EQ(button->isVisible(), a->data().toUInt() != 57634u) << a->text().toStdString();
    }

    // The row selected while hidden is in view, under the list's header.
    auto* list = qobject_cast<QTreeView*>(wintest::WidgetOfWindow(f.view->GetListHandle()));
    ASSERT_TRUE(list);
    ASSERT_TRUE(wintest::RunUntil([&] { return list->isVisible(); }, 2000));
    QCoreApplication::processEvents();
    EXPECT_GT(list->header()->height(), 0);
    EXPECT_GE(list->viewport()->geometry().top(), list->header()->geometry().bottom());
    const QRect row = list->visualRect(list->model()->index(70, 0));
    EXPECT_TRUE(list->viewport()->rect().contains(row.center())) << row.y() << " in " << list->viewport()->height();
    EXPECT_EQ(list->currentIndex().row(), 70);

    // The status bar at the bottom, shown or hidden as it was asked, with its text; a hovered
    // button's tip goes to its first pane.
    QStatusBar* status = host->findChild<QStatusBar*>();
    ASSERT_TRUE(status);
    EXPECT_EQ(status->isVisible(), statusShown);
    QList<QLabel*> panes = status->findChildren<QLabel*>();
    ASSERT_EQ(panes.size(), 4);
    EXPECT_EQ(panes[0]->text().toStdString(), "Bereit");
    if (statusShown) {
      EXPECT_GT(status->geometry().top(), below);
      QAction* hovered = bars[1]->actions().first();
      QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
      QApplication::sendEvent(bars[1]->widgetForAction(hovered), &enter);
      EXPECT_EQ(panes[0]->text(), hovered->toolTip());
      EXPECT_FALSE(hovered->toolTip().isEmpty());
      EXPECT_EQ(std::string(f.frame->m_wndStatusBar.GetPaneText(0).GetString()), hovered->toolTip().toStdString());
    } else {
      f.Command(59393);
      EXPECT_TRUE(status->isVisible());
    }

    // The menu bar holds the menu's titles; a click on one opens its entries.
    std::vector<std::string> titles, menuTitles;
    for (QAction* a : menuBar->actions()) titles.push_back(a->text().toStdString());
    CMenu* menu = f.frame->GetMenu();
    for (const CMenu::Item& it : menu->m_Items)
      if (it.sub) menuTitles.push_back(it.text.GetString());
    EXPECT_EQ(titles, menuTitles);
    ASSERT_FALSE(menuBar->actions().isEmpty());
    QAction* first = menuBar->actions().first();
    QTest::mouseClick(menuBar, Qt::LeftButton, Qt::NoModifier, menuBar->actionGeometry(first).center());
    ASSERT_TRUE(wintest::RunUntil([&] { return first->menu()->isVisible(); }, 2000));
    EXPECT_FALSE(first->menu()->actions().isEmpty());
    first->menu()->close();
  }
}

TEST(ShellFrame, AcceleratorsMatchByKeyAndCharacter) {
  struct Case {
    const char* name;
    TKeyStroke key;
    UINT command;
  };
  auto k = [](int vk, int digit, char ch, bool ctrl, bool shift, bool alt) {
    TKeyStroke s;
    s.virtualKey = vk;
    s.scanDigit = digit;
    s.character = ch;
    s.ctrl = ctrl;
    s.shift = shift;
    s.alt = alt;
    return s;
  };
  const Case cases[] = {
      {"Ctrl+Shift+1 by the key's position", k(0, 1, '!', true, true, false), 2019},
      {"Ctrl+Shift+1 on a layout without position", k(0, -1, '!', true, true, false), 2019},
      {"Ctrl+Shift+0", k('0', -1, 0, true, true, false), 2028},
      {"Ctrl+Shift+Q", k('Q', -1, 0, true, true, false), 2033},
      {"Ctrl+C", k('C', -1, 0, true, false, false), 57634},
      {"'+' typed", k(0, -1, '+', false, true, false), 2022},
      {"'-' on the keypad", k(0, -1, '-', false, false, false), 2023},
      {"Shift+F5 (the first entry wins)", k(0x74, -1, 0, false, true, false), 32999},
      {"Alt+F9", k(0x78, -1, 0, false, false, true), 32799},
      {"plain 1", k('1', 1, '1', false, false, false), 0},
      {"Ctrl+1 without Shift", k('1', 1, 0, true, false, false), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(MatchAccelerator(g_MainAccelerators, c.key), c.command) << c.name;
}

TEST(ShellFrame, AcceleratorsAreGatedByTheUpdateHandlers) {
  ShellFixture f;
  f.SetRows({"Stop"}, 0);
  TKeyStroke plus;
  plus.character = '+';
  EXPECT_TRUE(wintest::SendFrameKey(f.frame, plus));
  EXPECT_EQ(std::string(f.view->m_Lines[0].GetString()), "Remark \"Stop\"");
  // Set remark is disabled on a remark: the key does nothing.
  EXPECT_TRUE(wintest::SendFrameKey(f.frame, plus));
  EXPECT_EQ(std::string(f.view->m_Lines[0].GetString()), "Remark \"Stop\"");
}

TEST(ShellFrame, ContextMenuIsEnabledByTheFlagsAndCommandsGoToTheView) {
  ShellFixture f;
  f.SetRows({"Stop"}, 0);
  wintest::RespondToPopupMenu(2022);
  f.view->OnContextMenu(POINT{-1, -1});
  auto menus = wintest::PopupMenus();
  ASSERT_EQ(menus.size(), 1u);
  std::map<UINT, bool> enabled;
  for (const auto& e : menus[0].entries) enabled[e.first] = e.second;
  EXPECT_TRUE(enabled[32792]);
  EXPECT_TRUE(enabled[2022]);
  EXPECT_FALSE(enabled[2023]);
  wintest::RunUntil([&] { return f.view->m_Lines[0] != "Stop"; }, 2000);
  EXPECT_EQ(std::string(f.view->m_Lines[0].GetString()), "Remark \"Stop\"");
}

// Every command and popup of the main menu and the list's context menu has a mnemonic, and the
// mnemonics of one menu differ, except where the texts of a popup as given share one; the menu bar's
// never do (Alt with the letter opens one popup).
TEST(ShellFrame, EveryMenuEntryHasAMnemonicOfItsOwn) {
  // Given texts that share a mnemonic in their menu.
  const std::set<std::string> shared = {
      "&Modul \xC3\xBC" "berpr\xC3\xBC" "fen", "&Modulversion ermitteln",
      "&Eingabefenster", "R\xC3\xBC" "ckgabewert s&etzen", "&Variablenwert setzen", "&Variablenwert ermitteln"};
  for (UINT id : {UINT(IDR_MAINFRAME), UINT(IDR_LIST_CONTEXT)}) {
    const MenuTemplate* menu = FindMenuTemplate(id);
    ASSERT_NE(menu, nullptr) << id;
    // The entries of each popup, by the index of their popup (-1: the bar).
    std::map<int, std::vector<std::string>> popups;
    std::vector<int> parents(8, -1);
    for (int i = 0; i < menu->itemCount; ++i) {
      const MenuItemTemplate& item = menu->items[i];
      if (!item.text) continue;
      const int parent = item.level == 0 ? -1 : parents[item.level - 1];
      if (item.id == 0) parents[item.level] = i;  // a popup
      // The bar of the context menu is never shown; the recent-file entries are numbered.
      if ((id == IDR_LIST_CONTEXT && item.level == 0) || (item.id >= ID_RECENT_FIRST && item.id < ID_RECENT_FIRST + 4))
        continue;
      popups[parent].push_back(std::string(item.text).substr(0, std::string(item.text).find('\t')));
    }
    for (const auto& [parent, labels] : popups) {
      std::map<std::string, std::vector<std::string>> byKey;
      for (const std::string& label : labels) {
        const size_t amp = label.find('&');
        ASSERT_NE(amp, std::string::npos) << label;
        // The mnemonic is the character after '&' (one UTF-8 character), compared without case.
        std::string key = label.substr(amp + 1, (static_cast<unsigned char>(label[amp + 1]) >= 0xC0) ? 2 : 1);
        if (key.size() == 1) key[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(key[0])));
        byKey[key].push_back(label);
      }
      for (const auto& [key, same] : byKey) {
        if (same.size() < 2) continue;
        for (const std::string& label : same)
          EXPECT_TRUE(parent >= 0 && shared.count(label)) << "\"" << key << "\" twice: " << label;
      }
    }
  }
}

// ---- wrapping and pagination ----------------------------------------------------------------------

// Every character is 10 pixels wide, except that the text measured as one line ignores nothing.
int TenPerChar(const CString& text, void*) { return text.GetLength() * 10; }

TEST(ShellTooltip, WrappingTable) {
  struct Case {
    const char* name;
    const char* text;
    int limit;
    const char* expect;
  };
  const Case cases[] = {
      {"fits", "abc def", 100, "abc def"},
      {"break after the blank", "aaaa bbbb cccc", 60, "aaaa \r\nbbbb \r\ncccc"},
      {"break after the comma", "aaa,bbbbb", 60, "aaa,\r\nbbbbb"},
      {"no break point: unchanged", "abcdefghijklmnop", 60, "abcdefghijklmnop"},
      {"a break only at the first character: unchanged", " abcdefghijk", 60, " abcdefghijk"},
      {"line feed: cut with dots", "ab\ncdefghijklmnop", 60, "ab\ncde ..."},
  };
  for (const Case& c : cases)
    EXPECT_EQ(std::string(WrapTooltipText(c.text, c.limit, &TenPerChar, nullptr).GetString()), c.expect) << c.name;
}

// Each row is as high as its number of 10-character lines times 10.
int RowHeight(const CString& text, void*) {
  int chars = text.GetLength() - 2;  // without CR LF
  return 10 * (chars <= 0 ? 1 : (chars + 9) / 10);
}

TEST(ShellPrint, PageBreaksKeepTheRowThatReachesTheBottom) {
  struct Case {
    const char* name;
    std::vector<std::string> rows;
    int pageHeight;
    std::vector<int> pageStarts;
  };
  const Case cases[] = {
      {"three rows per page", {"a", "b", "c", "d", "e", "f", "g"}, 35, {0, 3, 6}},
      {"the row reaching the bottom starts the next page", {"a", "b", "c"}, 30, {0, 2}},
      {"a row higher than the page stands alone", {"a", std::string(50, 'x'), "b"}, 30, {0, 1, 2}},
      {"empty list", {}, 30, {}},
  };
  for (const Case& c : cases) {
    CStringArray rows;
    for (const auto& r : c.rows) rows.Add(r.c_str());
    std::vector<int> starts;
    for (int at = 0; at < rows.GetSize();) {
      starts.push_back(at);
      int next = PaginateRows(rows, at, c.pageHeight, &RowHeight, nullptr);
      ASSERT_GT(next, at) << c.name;
      at = next;
    }
    EXPECT_EQ(starts, c.pageStarts) << c.name;
  }
}

}  // namespace

namespace {

// The rows an A4 page in portrait holds: as many one-line rows as fit its printable height, measured
// as the print job measures them (its font on the printer).
int RowsPerA4Page(const std::string& row, const fs::path& scratch) {
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(QString::fromStdString(scratch.string()));
  printer.setPageSize(QPageSize(QPageSize::A4));
  QPainter painter;
  if (!painter.begin(&printer)) return 0;
  painter.setFont(QFont(QApplication::font().family(), 10));
  const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
  const int line = painter.boundingRect(QRect(0, 0, page.width(), 1 << 24), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                                        QString::fromStdString(row))
                       .height();
  painter.end();
  return line > 0 ? (page.height() - 1) / line : 0;
}

TEST(ShellPrint, ListPrintsToPdfOnAsManyPagesAsItNeeds) {
  ShellFixture probe;
  const int perPage = RowsPerA4Page("Download \"modul0.qv\", \"ROM\"", probe.folder.root / "probe.pdf");
  // A page is filled to its bottom: about 70 rows of a 10-point text in portrait.
  ASSERT_GE(perPage, 60);
  ASSERT_LE(perPage, 80);
  struct Case {
    int rows;  // with the empty last row of the list
    int pages;
  };
  const Case cases[] = {{3, 1}, {perPage, 1}, {perPage + 1, 2}, {400, (400 + perPage - 1) / perPage}};
  for (const Case& c : cases) {
    ShellFixture f;
    std::vector<std::string> rows;
    for (int i = 0; i + 1 < c.rows; ++i) rows.push_back("Download \"modul" + std::to_string(i) + ".qv\", \"ROM\"");
    f.SetRows(rows, -1);
    ASSERT_EQ(f.view->m_Lines.GetSize(), c.rows);
    fs::path pdf = f.folder.root / "liste.pdf";
    int pages = wintest::PrintViewToPdf(f.view, pdf.c_str());
    EXPECT_EQ(pages, c.pages) << c.rows << " rows, " << perPage << " rows a page";
    EXPECT_EQ(ReadText(pdf).substr(0, 5), "%PDF-") << c.rows;
    EXPECT_EQ(f.view->m_NextPrintRow, f.view->m_Lines.GetSize()) << "every row printed";
  }
}

}  // namespace

// A right click on a row selects it before its context menu opens (as on the platform's list),
// so the menu's commands act on the row under the mouse, not on the one selected before.
TEST(ShellFrame, RightClickSelectsTheRowUnderTheMouseForItsContextMenu) {
  ShellFixture f;
  f.SetRows({"Stop", "Coldstart \"30\"", "PLCStatus"}, 0);
  f.frame->ShowWindow(SW_SHOW);
  QTreeView* list = nullptr;
  for (QWidget* w : QApplication::allWidgets())
    if (auto* t = qobject_cast<QTreeView*>(w); t && t->isVisible() && t->model() && t->model()->rowCount() == 4) list = t;
  ASSERT_TRUE(list);
  QWidget* vp = list->viewport();
  const QPoint at = list->visualRect(list->model()->index(2, 0)).center();
  wintest::RespondToPopupMenu(ID_DELETE_SELECTION);
  for (QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
    QMouseEvent e(t, QPointF(at), QPointF(vp->mapToGlobal(at)), Qt::RightButton,
                  t == QEvent::MouseButtonPress ? Qt::RightButton : Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(vp, &e);
  }
  EXPECT_TRUE(wintest::RunUntil([&] { return f.view->m_Lines.GetSize() == 3; }, 2000));
  EXPECT_EQ(Rows(f.view), (std::vector<std::string>{"Stop", "Coldstart \"30\"", ""}));
}

}  // namespace test_shell_frame
