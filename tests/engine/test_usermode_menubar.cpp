// The user-mode window's menu bar with many Menu lines: the entries wrap onto more lines and the
// window grows by as much; the bar is used with real keys and clicks (Alt, F10, arrows, Return,
// mnemonics, Escape; clicks and hovering) and runs the commands it shows; a bar of one line is
// the toolkit's own bar to the pixel.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QtTest/QTest>
#include <functional>
#include <string>

#include "core/globals.h"
#include "engine/run/custommodedlg.h"
#include "engine/run/engineglue.h"
#include "outside/qapcom/qapsim.h"
#include "platform/win/dialogmenu.h"
#include "platform/win/seams.h"
#include "platform/win/wrapmenubar.h"
#include "resources/dlg_custommode.h"
#include "tests/engine/run_support.h"

namespace {

struct UserModeBarFixture : ::testing::Test {
  TestFolder folder;
  void SetUp() override {
    g_StartMode = START_USERMODE;
    g_BaseDirectory = folder.Win();
    g_BaseDirectoryGiven = FALSE;
    g_ConnectionParamGiven = FALSE;
    g_NoCancelRun = FALSE;
    g_LogFileName = "Log.txt";
    EngineSetOptions(1, 1, 1);
    QapSim::ResetStations();
    wintest::ClearResponders();
    wintest::ClearRecords();
  }
  void TearDown() override {
    wintest::ClearResponders();
    g_StartMode = START_INTERACTIVE;
  }

  // Opens the user-mode window on the list and runs the script in it once it is ready.
  void RunWindow(const std::string& name, const std::string& list, const std::function<void(CCustomModeDlg&, HWND)>& script) {
    folder.Write(name, list);
    CCustomModeDlg dlg;
    dlg.SetFilePath(folder.WinPath(name));
    bool ran = false;
    wintest::RespondToDialog(IDD_CUSTOM_MODE, [&](HWND h) {
      if (!WaitReady(dlg)) {
        // Closed here: a window that never gets ready fails the test instead of keeping it.
        ADD_FAILURE() << "not ready: ready " << dlg.IsReady() << ", run finished " << dlg.GetManager().IsRunFinished()
                      << ", shown \"" << wintest::ControlText(h, IDC_CM_READY) << "\"\n" << Output(dlg);
        dlg.EndDialog(IDCANCEL);
        ran = true;
        return;
      }
      script(dlg, h);
      ran = true;
      EXPECT_TRUE(wintest::ChooseDialogMenuCommand(h, ID_CM_EXIT));
    }, 1);
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_TRUE(ran) << "the script stopped early";
  }

  static std::string Output(CCustomModeDlg& dlg) {
    std::string out;
    const CStringArray& rows = dlg.GetManager().GetOutputLines();
    for (int i = 0; i < rows.GetSize(); ++i) out += std::string(rows[i].GetString()) + "\n";
    return out;
  }

  static bool WaitReady(CCustomModeDlg& dlg) {
    return wintest::RunUntil([&] { return dlg.IsReady() && dlg.GetManager().IsRunFinished(); }, 20000);
  }
};

// 30 Menu lines: 14 popups "Station NN" (two of them with two commands) and 14 commands on the bar.
std::string ManyMenuLines() {
  std::string list;
  for (int n = 1; n <= 14; ++n) {
    char line[160];
    std::snprintf(line, sizeof line, "Menu \"Station %02d:Start\", \"Message \"Start %02d\"\"\r\n", n, n);
    list += line;
  }
  list += "Menu \"Station 01:Stop\", \"Message \"Stop 01\"\"\r\n";
  list += "Menu \"Station 13:Stop\", \"Message \"Stop 13\"\"\r\n";
  for (int n = 1; n <= 14; ++n) {
    char line[160];
    std::snprintf(line, sizeof line, "Menu \"Befehl %02d\", \"Message \"Befehl %02d\"\"\r\n", n, n);
    list += line;
  }
  return list;
}

const char* const kShortList = "Menu \"Service:Start\", \"Message \"Start\"\"\r\nMenu \"Run\", \"Message \"Run\"\"\r\n";

WrapMenuBar* BarOf(HWND h) { return wintest::WidgetOfWindow(h)->findChild<WrapMenuBar*>(); }

RECT WindowRect(HWND h) {
  RECT r{};
  ::GetWindowRect(h, &r);
  return r;
}

int Height(const RECT& r) { return r.bottom - r.top; }

// The command ran: its Message line showed its box with the text.
bool Ran(const char* text) {
  for (const auto& box : wintest::MessageBoxes())
    if (box.text == text) return true;
  return false;
}

QAction* EntryNamed(WrapMenuBar* bar, const char* text) {
  for (QAction* a : bar->entries())
    if (a->text() == QString::fromUtf8(text)) return a;
  return nullptr;
}

int IndexOf(WrapMenuBar* bar, QAction* entry) { return static_cast<int>(bar->entries().indexOf(entry)); }

// Where a person's key goes: the open popup, else the focused widget of the window.
QWidget* KeyTarget(HWND h) {
  if (QWidget* popup = QApplication::activePopupWidget()) return popup;
  QWidget* top = wintest::WidgetOfWindow(h);
  QWidget* focus = QApplication::focusWidget();
  if (focus && focus->window() == top) return focus;
  return top->focusWidget() ? top->focusWidget() : top;
}

void Key(HWND h, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  QTest::keyClick(KeyTarget(h), key, mods);
  QApplication::processEvents();
}

void Settle() { wintest::RunUntil([] { return false; }, 50); }

// The darkest pixel of the entry's text as the bar shows it (0 black ... 255 white).
int DarkestPixel(WrapMenuBar* bar, QAction* entry) {
  const QImage img = bar->grab(bar->actionGeometry(entry)).toImage();
  int darkest = 255;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) darkest = std::min(darkest, qGray(img.pixel(x, y)));
  return darkest;
}

// The entry is drawn in the highlight colour (the keys or an open popup are on it).
bool ShowsHighlight(WrapMenuBar* bar, QAction* entry) {
  const QImage img = bar->grab(bar->actionGeometry(entry)).toImage();
  const QRgb want = bar->palette().color(QPalette::Highlight).rgb();
  int hits = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) hits += (img.pixel(x, y) & 0xFFFFFF) == (want & 0xFFFFFF);
  return hits > img.width() * img.height() / 3;
}

// The window's layout for both lists: every entry visible inside the bar, none over another, the
// bar exactly as high as its lines, the window taller by the bar's growth and centred.
TEST_F(UserModeBarFixture, ManyMenuLinesWrapOntoMoreLinesAndTheWindowGrowsByAsMuch) {
  struct Shown {
    int barHeight = 0, lines = 0, windowHeight = 0, buttonBelowBar = 0, entries = 0, entryHeight = 0;
  };
  auto measure = [&](const std::string& list, Shown& shown) {
    RunWindow("list.xcl", list, [&](CCustomModeDlg& dlg, HWND h) {
      WrapMenuBar* bar = BarOf(h);
      ASSERT_NE(bar, nullptr);
      ASSERT_TRUE(bar->isVisible());
      shown.entries = static_cast<int>(bar->entries().size());
      EXPECT_EQ(shown.entries, dlg.GetMenuBar().GetMenuItemCount());
      shown.lines = bar->lineCount(bar->width());
      shown.barHeight = bar->height();
      shown.entryHeight = bar->actionGeometry(bar->entries()[0]).height();
      EXPECT_EQ(shown.barHeight, wintest::DialogMenuBarHeight(h));
      EXPECT_EQ(bar->width(), wintest::WidgetOfWindow(h)->width());
      QRegion taken;
      for (QAction* a : bar->entries()) {
        const QRect r = bar->actionGeometry(a);
        EXPECT_TRUE(a->isVisible()) << a->text().toStdString();
        EXPECT_FALSE(r.isEmpty()) << a->text().toStdString();
        EXPECT_TRUE(bar->rect().contains(r)) << a->text().toStdString();
        EXPECT_FALSE(taken.intersects(r)) << a->text().toStdString();
        taken += r;
      }
      const RECT win = WindowRect(h);
      QWidget* top = wintest::WidgetOfWindow(h);
      shown.windowHeight = Height(win);
      const RECT button = WindowRect(::GetDlgItem(h, IDC_CM_STOP));
      shown.buttonBelowBar = button.top - win.top - shown.barHeight;
      // Centred on the screen (to a pixel of rounding).
      const QRect screen = top->screen()->availableGeometry();
      const QPoint centre = top->pos() + QPoint(top->width() / 2, top->height() / 2);
      EXPECT_LE((centre - screen.center()).manhattanLength(), 1) << centre.x() << "," << centre.y();
    });
  };
  Shown one, many;
  measure(kShortList, one);
  measure(ManyMenuLines(), many);
  EXPECT_EQ(one.entries, 3);
  EXPECT_EQ(one.lines, 1);
  EXPECT_EQ(many.entries, 29);
  EXPECT_GT(many.lines, 1);
  // Each further line is as high as an entry.
  EXPECT_EQ(many.barHeight - one.barHeight, (many.lines - 1) * many.entryHeight);
  EXPECT_EQ(many.windowHeight - one.windowHeight, many.barHeight - one.barHeight);
  EXPECT_EQ(many.buttonBelowBar, one.buttonBelowBar);
}

// A bar that fits on one line is the toolkit's bar: the same height, entries at the same places.
TEST_F(UserModeBarFixture, ABarOfOneLineMeasuresAsTheToolkitsBar) {
  RunWindow("short.xcl", kShortList, [&](CCustomModeDlg&, HWND h) {
    WrapMenuBar* bar = BarOf(h);
    ASSERT_NE(bar, nullptr);
    QMenuBar reference(wintest::WidgetOfWindow(h));
    for (QAction* a : bar->entries()) reference.addAction(a->text());
    reference.setGeometry(0, 0, bar->width(), reference.sizeHint().height());
    EXPECT_EQ(bar->height(), reference.sizeHint().height());
    ASSERT_EQ(reference.actions().size(), bar->entries().size());
    for (int i = 0; i < bar->entries().size(); ++i)
      EXPECT_EQ(bar->actionGeometry(bar->entries()[i]), reference.actionGeometry(reference.actions()[i]))
          << bar->entries()[i]->text().toStdString();
  });
}

// The keyboard: Alt and F10 enter the bar, Right goes from the end of a line onto the next, Left
// from the first entry round to the last, Return runs a command of the second line, Down opens a
// popup there and Return runs its first command, Alt+letter opens "&Datei", Escape closes the
// popup and then leaves the bar with the focus back where it was.
TEST_F(UserModeBarFixture, TheKeyboardReachesEntriesOnTheFollowingLinesAndRunsThem) {
  RunWindow("many.xcl", ManyMenuLines(), [&](CCustomModeDlg& dlg, HWND h) {
    WrapMenuBar* bar = BarOf(h);
    ASSERT_NE(bar, nullptr);
    const int firstLineTop = bar->actionGeometry(bar->entries()[0]).top();
    int secondLine = -1;
    for (int i = 0; i < bar->entries().size() && secondLine < 0; ++i)
      if (bar->actionGeometry(bar->entries()[i]).top() > firstLineTop) secondLine = i;
    ASSERT_GT(secondLine, 0);
    QWidget* focusBefore = QApplication::focusWidget();

    struct Entering {
      const char* name;
      Qt::Key key;
    };
    const Entering ways[] = {{"Alt", Qt::Key_Alt}, {"F10", Qt::Key_F10}};
    for (const Entering& way : ways) {
      SCOPED_TRACE(way.name);
      Key(h, way.key);
      ASSERT_EQ(bar->activeAction(), bar->entries()[0]);
      EXPECT_TRUE(bar->hasFocus());
      Key(h, Qt::Key_Left);
      EXPECT_EQ(bar->activeAction(), bar->entries().back());
      Key(h, Qt::Key_Right);
      EXPECT_EQ(bar->activeAction(), bar->entries()[0]);
      Key(h, Qt::Key_Escape);
      EXPECT_EQ(bar->activeAction(), nullptr);
      EXPECT_EQ(QApplication::focusWidget(), focusBefore);
      EXPECT_TRUE(::IsWindow(h)) << "Escape in the bar closed the window";
    }

    // Right across the end of the first line onto the second; that entry's popup or command.
    Key(h, Qt::Key_F10);
    for (int i = 0; i < secondLine; ++i) Key(h, Qt::Key_Right);
    QAction* onSecond = bar->activeAction();
    ASSERT_EQ(onSecond, bar->entries()[secondLine]);
    EXPECT_GT(bar->actionGeometry(onSecond).top(), firstLineTop);
    // The person sees where the keys are: that entry alone is drawn highlighted.
    EXPECT_TRUE(ShowsHighlight(bar, onSecond));
    EXPECT_FALSE(ShowsHighlight(bar, bar->entries()[secondLine + 1]));
    EXPECT_FALSE(ShowsHighlight(bar, bar->entries()[0]));
    const std::string label = onSecond->text().toStdString();
    if (onSecond->menu()) {
      Key(h, Qt::Key_Down);
      ASSERT_EQ(bar->openPopup(), onSecond->menu());
      ASSERT_TRUE(wintest::RunUntil([&] { return onSecond->menu()->isVisible(); }, 2000));
      ASSERT_NE(onSecond->menu()->activeAction(), nullptr);
      EXPECT_EQ(onSecond->menu()->activeAction()->text(), QString("Start"));
      Key(h, Qt::Key_Return);
      const std::string row = "Start " + label.substr(label.size() - 2);
      ASSERT_TRUE(wintest::RunUntil([&] { return Ran(row.c_str()); }, 5000)) << row;
    } else {
      Key(h, Qt::Key_Return);
      ASSERT_TRUE(wintest::RunUntil([&] { return Ran(label.c_str()); }, 5000)) << label;
    }
    ASSERT_TRUE(WaitReady(dlg));
    EXPECT_EQ(bar->activeAction(), nullptr);
    EXPECT_EQ(bar->openPopup(), nullptr);

    // The last command of the bar, on its last line, through Left from the first entry.
    Key(h, Qt::Key_Alt);
    Key(h, Qt::Key_Left);
    EXPECT_EQ(bar->activeAction(), EntryNamed(bar, "Befehl 14"));
    EXPECT_EQ(bar->actionGeometry(bar->activeAction()).top(), bar->actionGeometry(bar->entries().back()).top());
    Key(h, Qt::Key_Return);
    ASSERT_TRUE(wintest::RunUntil([&] { return Ran("Befehl 14"); }, 5000));
    ASSERT_TRUE(WaitReady(dlg));

    // Alt+D opens "&Datei" with its first entry; Left/Right in an open popup move it along the
    // bar; Escape closes the popup, the bar keeps the entry; Escape again leaves the bar.
    QAction* file = EntryNamed(bar, "&Datei");
    ASSERT_NE(file, nullptr);
    Key(h, Qt::Key_D, Qt::AltModifier);
    ASSERT_EQ(bar->openPopup(), file->menu());
    EXPECT_EQ(file->menu()->activeAction()->text(), QString("B&eenden"));
    Key(h, Qt::Key_Right);
    EXPECT_EQ(bar->openPopup(), bar->entries()[1]->menu());
    Key(h, Qt::Key_Left);
    EXPECT_EQ(bar->openPopup(), file->menu());
    Key(h, Qt::Key_Escape);
    EXPECT_EQ(bar->openPopup(), nullptr);
    EXPECT_FALSE(file->menu()->isVisible());
    EXPECT_EQ(bar->activeAction(), file);
    Key(h, Qt::Key_Escape);
    EXPECT_EQ(bar->activeAction(), nullptr);
    EXPECT_TRUE(::IsWindow(h));
  });
}

// The mouse: a click opens a popup of the second line, moving onto another popup entry opens that
// one, a click on the open entry closes it; a click on a command entry runs it, and while a run
// goes on the command entries are drawn grey and a click on one does nothing.
TEST_F(UserModeBarFixture, TheMouseOpensPopupsOfEveryLineAndRunsCommands) {
  std::string list = ManyMenuLines() + "Menu \"Warten\", \"Wait \"30\"\"\r\n";
  RunWindow("many.xcl", list, [&](CCustomModeDlg& dlg, HWND h) {
    WrapMenuBar* bar = BarOf(h);
    ASSERT_NE(bar, nullptr);
    const int firstLineTop = bar->actionGeometry(bar->entries()[0]).top();
    QAction* lower = nullptr;  // a popup entry below the first line
    for (QAction* a : bar->entries())
      if (a->menu() && bar->actionGeometry(a).top() > firstLineTop) {
        lower = a;
        break;
      }
    ASSERT_NE(lower, nullptr) << "no popup below the first line";
    const int at = IndexOf(bar, lower);
    QAction* neighbour = bar->entries()[at - 1];
    ASSERT_NE(neighbour->menu(), nullptr);

    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(lower).center());
    ASSERT_TRUE(wintest::RunUntil([&] { return lower->menu()->isVisible(); }, 2000));
    EXPECT_EQ(bar->openPopup(), lower->menu());
    // The popup opens below its entry.
    EXPECT_GE(lower->menu()->geometry().top(), bar->mapToGlobal(bar->actionGeometry(lower).bottomLeft()).y());
    QTest::mouseMove(bar, bar->actionGeometry(neighbour).center());
    ASSERT_TRUE(wintest::RunUntil([&] { return neighbour->menu()->isVisible(); }, 2000));
    EXPECT_FALSE(lower->menu()->isVisible());
    EXPECT_EQ(bar->activeAction(), neighbour);
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(neighbour).center());
    ASSERT_TRUE(wintest::RunUntil([&] { return !neighbour->menu()->isVisible(); }, 2000));
    EXPECT_EQ(bar->openPopup(), nullptr);

    // Escape in a popup the mouse opened: the bar keeps the keys on its entry, and a second
    // Escape gives them back to the control that had them.
    QWidget* focusBefore = QApplication::focusWidget();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(lower).center());
    ASSERT_TRUE(wintest::RunUntil([&] { return lower->menu()->isVisible(); }, 2000));
    Key(h, Qt::Key_Escape);
    EXPECT_FALSE(lower->menu()->isVisible());
    EXPECT_EQ(bar->activeAction(), lower);
    EXPECT_TRUE(bar->hasFocus());
    Key(h, Qt::Key_Right);
    EXPECT_EQ(bar->activeAction(), bar->entries()[at + 1]);
    Key(h, Qt::Key_Escape);
    EXPECT_EQ(bar->activeAction(), nullptr);
    EXPECT_EQ(QApplication::focusWidget(), focusBefore);
    EXPECT_TRUE(::IsWindow(h));

    QAction* command = EntryNamed(bar, "Befehl 07");
    ASSERT_NE(command, nullptr);
    const int enabledInk = DarkestPixel(bar, command);
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(command).center());
    ASSERT_TRUE(wintest::RunUntil([&] { return Ran("Befehl 07"); }, 5000));
    ASSERT_TRUE(WaitReady(dlg));

    // Busy: the commands greyed on the bar, a click runs nothing; the stop button ends the run.
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(EntryNamed(bar, "Warten")).center());
    ASSERT_TRUE(wintest::RunUntil([&] { return !dlg.IsReady(); }, 5000));
    Settle();
    command = EntryNamed(bar, "Befehl 08");
    ASSERT_NE(command, nullptr);
    EXPECT_FALSE(command->isEnabled());
    EXPECT_GT(DarkestPixel(bar, command), enabledInk + 40) << "a greyed entry is drawn as an enabled one";
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(command).center());
    wintest::PressButton(h, IDC_CM_STOP);
    ASSERT_TRUE(WaitReady(dlg));
    Settle();
    EXPECT_FALSE(Ran("Befehl 08"));
    EXPECT_TRUE(EntryNamed(bar, "Befehl 08")->isEnabled());
  });
}

}  // namespace
