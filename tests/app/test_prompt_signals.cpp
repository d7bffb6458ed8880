// A batch run on a display (Xvfb) that gets SIGTERM while one of its prompts is open on the
// screen: the prompt closes, the run is broken off (the log ends with the break-off line, nothing
// after the prompt's line runs, the prompt's line does not succeed) and the program ends with
// 28331, whatever kind of prompt it was.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "tests/app/run_program.h"
#include "tests/support/xvfbdisplay.h"

namespace test_prompt_signals {

using namespace apptest;

namespace {

struct TPromptCase {
  const char* name;
  std::string lines;    // the list's lines up to the prompt's
  std::string prompt;   // the prompt's line
  const char* caption;  // the prompt's window title on the screen
};

// TRUE once a window with exactly this title is shown on the display.
bool WindowShown(const std::string& display, const std::string& caption) {
  const std::string command = "DISPLAY=" + display + " xdotool search --onlyvisible --name '^" + caption +
                              "$' >/dev/null 2>&1";
  return Shell(command) == 0;
}

TEST(PromptSignals, ASigtermClosesEveryKindOfPromptAndEndsTheRun) {
  if (Shell("command -v xdotool >/dev/null 2>&1") != 0) GTEST_SKIP() << "xdotool is not installed";
  testsupport::XvfbDisplay display;
  if (display.Name().empty()) GTEST_SKIP() << display.Missing();
  const TPromptCase cases[] = {
      {"MessageBox", "", "MessageBox \"Info\", \"Text\", \"Cap\", \"OK\"", "Cap"},
      {"Message", "", "Message \"Hallo\"", "QAP Transfer"},
      {"InputBox", "", "InputBox \"Prompt\", \"Eingabe\", \"def\", \"v\"", "Eingabe"},
      {"Choice", "", "Choice \"Welche?\", \"A,B\"", "Auswahl"},
      {"WriteVariableUser", kConnection, "WriteVariableUser \"MAINTASK\\counter\", \"INT\", \"Neuer Zaehler?\"",
       "Variableneingabe"},
  };
  for (const TPromptCase& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramFolder f;
    WriteText(f.Work() / "ask.xcl", c.lines + c.prompt + "\r\nRemark \"nachher\"\r\n");
    const fs::path log = f.Work() / "ask.log";
    // The display libraries keep allocations to the process end: no leak check on a display.
    const pid_t pid = f.Start({"-silent", f.WindowsForm(f.Work() / "ask.xcl"), f.WindowsForm(log)},
                              {"QT_QPA_PLATFORM=xcb", "DISPLAY=" + display.Name(), "ASAN_OPTIONS=detect_leaks=0"});
    ASSERT_GT(pid, 0);
    // The prompt is on the screen (bounded: a program that never shows it fails here).
    bool shown = false;
    for (int i = 0; i < 600 && !shown; ++i) {
      shown = WindowShown(display.Name(), c.caption);
      if (!shown) usleep(100000);
    }
    if (!shown) {
      ::kill(pid, SIGKILL);
      const RunResult r = f.Finish(pid);
      FAIL() << "the prompt was not shown\n" << r.err << ReadText(log);
    }
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    const bool ended = f.EndsWithin(pid, 60000);
    const RunResult r = f.Finish(pid);
    const std::string text = MaskLog(ReadText(log), f.WindowsForm(f.Work()));
    ASSERT_TRUE(ended) << "the run went on after SIGTERM\n" << text;
    EXPECT_EQ(r.status, 28331 & 0xFF) << r.err;
    EXPECT_EQ(LastLine(r.err), "exit code 28331") << r.err;
    EXPECT_EQ(text.find("nachher"), std::string::npos) << text;
    EXPECT_EQ(text.find(c.prompt + " ERFOLGREICH"), std::string::npos) << text;
    const std::string end = "ABLAUF ABGEBROCHEN: <TIME>\r\n";
    EXPECT_TRUE(text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0) << text;
  }
}

}  // namespace

}  // namespace test_prompt_signals
