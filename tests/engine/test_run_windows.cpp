// The windows a visible run opens, used as a person uses them: the watch window of a VariableWatch
// line (a row picked with the mouse, its value changed with the Return key and typed digits, each of
// its three buttons clicked) with the run window open behind it, and where the prompts of Choice
// and InputBox open.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QGuiApplication>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/globals.h"
#include "outside/qapcom/qapsim.h"
#include "platform/win/controls.h"
#include "platform/win/seams.h"
#include "resources/dlg_run.h"
#include "resources/dlg_variables.h"
#include "tests/engine/run_support.h"

namespace test_run_windows {

namespace {

class RunWindowsTest : public ::testing::Test {
protected:
  void SetUp() override {
    InstallEngineTestResources();
    wintest::ClearResponders();
    QapSim::ResetStations();
    QapSim::SetStateDirectory(folder.Host() + "/state");
  }
  void TearDown() override {
    wintest::ClearResponders();
    QapSim::ResetStations();
    g_StartMode = START_INTERACTIVE;
  }
  // A visible run: the run window shows and closes itself at the end.
  TRunOutcome Run(const std::string& lines) {
    folder.Write("watch.xcl", std::string(kConnection) + lines);
    TRunOptions options;
    options.startMode = START_AUTOCLOSE;
    return RunListFile(folder.WinPath("watch.xcl"), "Log.txt", options);
  }
  TestFolder folder;
};

// The top-level window a control lives in, and the control's centre in that window.
QWindow* WindowOf(QWidget* w) { return w->window()->windowHandle(); }
QPoint CentreIn(QWidget* w, QPoint local) { return w->mapTo(w->window(), local); }

void Click(HWND dlg, int id) {
  QWidget* b = wintest::WidgetOfWindow(::GetDlgItem(dlg, id));
  ASSERT_NE(b, nullptr);
  QTest::mouseClick(WindowOf(b), Qt::LeftButton, {}, CentreIn(b, b->rect().center()));
}

QRect Frame(QWidget* w) { return w ? w->frameGeometry() : QRect(); }

CString CellText(HWND dlg, int row, int column) {
  auto* list = static_cast<CListCtrl*>(CWnd::FromHandle(::GetDlgItem(dlg, IDC_WATCH_LIST)));
  return list ? list->GetItemText(row, column) : CString();
}

}  // namespace

TEST_F(RunWindowsTest, TheWatchWindowTakesClicksAndKeysWhileTheRunGoesOn) {
  folder.Write("watch.txt", "[MAINTASK]\r\ncounter\r\n");
  struct Case {
    int button;
    bool windowStaysOpen;
    bool runGoesOn;
  } cases[] = {
      {IDC_WATCH_CONTINUE, true, true},
      {IDC_WATCH_CLOSE, false, true},
      {IDC_WATCH_ABORT, false, false},
  };
  int value = 20;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    QapSim::ResetStations();
    const std::string typed = std::to_string(++value);
    bool shown = false, valueShown = false, asked = false, answered = false, openAfter = false;
    CString nameAsked;
    wintest::RespondToDialog(
        IDD_VARIABLE_WATCH,
        [&](HWND dlg) {
          shown = true;
          valueShown = wintest::RunUntil([&] { return CellText(dlg, 0, 3) == "5"; }, 10000);
          // The row picked with the mouse, then Return: the change-value dialog opens for it.
          QWidget* listWidget = wintest::WidgetOfWindow(::GetDlgItem(dlg, IDC_WATCH_LIST));
          auto* view = qobject_cast<QAbstractItemView*>(listWidget);
          ASSERT_NE(view, nullptr);
          const QRect row = view->visualRect(view->model()->index(0, 0));
          QTest::mouseClick(WindowOf(view), Qt::LeftButton, {}, CentreIn(view->viewport(), row.center()));
          wintest::RespondToDialog(
              IDD_CHANGE_VARIABLE_VALUE,
              [&](HWND change) {
                asked = true;
                nameAsked = wintest::ControlText(change, IDC_CHANGE_NAME);
                QWidget* edit = wintest::WidgetOfWindow(::GetDlgItem(change, IDC_CHANGE_VALUE));
                ASSERT_NE(edit, nullptr);
                QWindow* w = WindowOf(edit);
                QTest::mouseClick(w, Qt::LeftButton, {}, CentreIn(edit, edit->rect().center()));
                QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
                for (char ch : typed) QTest::keyClick(w, ch);
                QTest::keyClick(w, Qt::Key_Return);
              },
              1);
          QTest::keyClick(WindowOf(view), Qt::Key_Return);
          wintest::RunUntil([&] { return CellText(dlg, 0, 3) == typed.c_str(); }, 10000);
          Click(dlg, c.button);
          // Answered: the window closed, or (continue) offers only to close it now.
          answered = wintest::RunUntil(
              [&] { return !::IsWindowVisible(dlg) || !wintest::ControlVisible(dlg, IDC_WATCH_CONTINUE); }, 5000);
          openAfter = ::IsWindowVisible(dlg) != FALSE;
          if (!answered) wintest::PressButton(dlg, IDC_WATCH_ABORT);  // the run must end all the same
        },
        1);
    TRunOutcome o = Run("VariableWatch \"watch.txt\", \"200\"\r\nSetVar \"Weiter\", \"x\"\r\n");
    EXPECT_TRUE(shown);
    EXPECT_TRUE(valueShown) << "the row shows the controller's value";
    EXPECT_TRUE(asked) << "Return in the list opens the change-value dialog";
    EXPECT_TRUE(answered) << "the click on the button reached the window";
    EXPECT_EQ(nameAsked, CString("[MAINTASK].counter"));
    EXPECT_EQ(QapSim::GetVariableBytes(QapSim::kDefaultStation, "MAINTASK", "counter"),
              std::string(1, static_cast<char>(value)) + std::string(1, '\0'))
        << "the typed value reached the controller";
    EXPECT_EQ(openAfter, c.windowStaysOpen);
    bool reached = false;
    for (const std::string& r : o.rows) reached |= r.find("SetVar \"Weiter\"") != std::string::npos;
    EXPECT_EQ(reached, c.runGoesOn) << Dump(o);
    if (c.runGoesOn) EXPECT_TRUE(HasRow(o, "VariableWatch \"watch.txt\", \"200\" ERFOLGREICH")) << Dump(o);
  }
}

// The watch window answered, the run goes on to a Choice prompt. "Ablauf fortsetzen" leaves the
// watch window open and in front: the run window is not brought over it, and while the prompt
// waits the watch window still takes a click on its close button. Closed, the watch window hands
// the front to the run window.
TEST_F(RunWindowsTest, AContinuedWatchWindowStaysInFrontOfTheRunWindow) {
  folder.Write("watch.txt", "[MAINTASK]\r\ncounter\r\n");
  struct Case {
    int button;
    bool staysOpen;
  } cases[] = {{IDC_WATCH_CONTINUE, true}, {IDC_WATCH_CLOSE, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    QapSim::ResetStations();
    HWND watch = nullptr, run = nullptr;
    bool clicked = false, runToFront = false, openAtPrompt = false, closedAtPrompt = false;
    std::vector<QWindow*> activated;  // the windows that took the front after the click
    QMetaObject::Connection watcher = QObject::connect(qApp, &QGuiApplication::focusWindowChanged, [&](QWindow* w) {
      if (clicked && w) activated.push_back(w);
    });
    wintest::RespondToDialog(
        IDD_VARIABLE_WATCH,
        [&](HWND dlg) {
          watch = dlg;
          wintest::RunUntil([&] { return CellText(dlg, 0, 3) == "5"; }, 10000);
          clicked = true;
          Click(dlg, c.button);
        },
        1);
    wintest::RespondToDialog(
        IDD_CHOICE_RESULT,
        [&](HWND prompt) {
          run = wintest::DialogOwner(prompt);
          QWidget* runWidget = wintest::WidgetOfWindow(run);
          for (QWindow* w : activated) runToFront |= runWidget && w == runWidget->windowHandle();
          openAtPrompt = ::IsWindowVisible(watch) != FALSE;
          if (openAtPrompt) {
            Click(watch, IDC_WATCH_CLOSE);
            closedAtPrompt = wintest::RunUntil([&] { return !::IsWindowVisible(watch); }, 5000);
          }
          Click(prompt, IDOK);
        },
        1);
    TRunOutcome o = Run("VariableWatch \"watch.txt\", \"200\"\r\nChoice \"Welche?\", \"eins, zwei\"\r\n");
    QObject::disconnect(watcher);
    ASSERT_NE(run, nullptr) << "the run reached its prompt. " << Dump(o);
    EXPECT_EQ(openAtPrompt, c.staysOpen);
    EXPECT_EQ(runToFront, !c.staysOpen) << "the run window comes to the front only when the watch window went";
    if (c.staysOpen) EXPECT_TRUE(closedAtPrompt) << "the watch window takes a click while the prompt waits";
    EXPECT_TRUE(HasRow(o, "eins")) << Dump(o);
  }
}

// A prompt opens over the window it belongs to (the run window here), where a dialog of its
// template centred over that window starts, not in the screen's corner; it then sizes itself to
// its question and keeps that corner. The closed combo of Choice is as high as a combo.
TEST_F(RunWindowsTest, PromptsOpenOverTheRunWindow) {
  struct Case {
    UINT templateId;
    int input;
    const char* line;
    const char* answered;  // a row of the run once OK was clicked
  } cases[] = {
      {IDD_CHOICE_RESULT, IDC_CHOICE_COMBO, "Choice \"Welche?\", \"eins, zwei\"\r\n", "eins"},
      {IDD_INPUT_BOX, IDC_INPUT_EDIT, "InputBox \"Name?\", \"Eingabe\", \"Otto\", \"name\"\r\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.templateId);
    QRect prompt, owner;
    RECT input{}, ok{}, client{}, question{};
    wintest::RespondToDialog(
        c.templateId,
        [&](HWND h) {
          QWidget* w = wintest::WidgetOfWindow(h);
          ASSERT_NE(w, nullptr);
          prompt = Frame(w);
          owner = Frame(w->parentWidget());
          input = wintest::ControlRect(h, c.input);
          ok = wintest::ControlRect(h, IDOK);
          question = wintest::ControlRect(h, IDC_PROMPT_TEXT);
          ::GetClientRect(h, &client);
          Click(h, IDOK);
        },
        1);
    TRunOutcome o = Run(std::string(c.line) + "SetVar \"Weiter\", \"x\"\r\n");
    ASSERT_FALSE(owner.isEmpty()) << "the prompt belongs to the run window";
    EXPECT_TRUE(owner.contains(prompt.topLeft())) << "the prompt opens over the run window, not at the screen's corner";
    EXPECT_LT(std::abs(prompt.center().x() - owner.center().x()), owner.width() / 4);
    EXPECT_LT(std::abs(prompt.center().y() - owner.center().y()), owner.height() / 4);
    const int inputHeight = input.bottom - input.top, okHeight = ok.bottom - ok.top;
    EXPECT_GT(inputHeight, 10);
    EXPECT_LE(inputHeight, okHeight + 8) << "the closed input control is no higher than a line";
    EXPECT_LT(prompt.height(), 200);
    EXPECT_EQ(client.bottom - ok.bottom, question.top) << "under the buttons the margin above the question, no empty band";
    if (c.answered[0]) EXPECT_TRUE(HasRow(o, c.answered)) << Dump(o);
    bool reached = false;
    for (const std::string& r : o.rows) reached |= r.find("SetVar \"Weiter\"") != std::string::npos;
    EXPECT_TRUE(reached) << "OK clicked: the run goes on. " << Dump(o);
  }
}

}  // namespace test_run_windows
