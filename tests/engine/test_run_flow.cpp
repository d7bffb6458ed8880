// Flow commands inside whole runs: results and jumps, exit codes, Call, Wait, and keywords whose
// handlers are not there.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>

#include "core/globals.h"
#include "platform/win/seams.h"
#include "tests/engine/run_support.h"

namespace {

class RunFlowTest : public ::testing::Test {
protected:
  void SetUp() override {
    FixTestClock();
    wintest::ClearResponders();
  }
  void TearDown() override {
    ReleaseTestClock();
    wintest::ClearResponders();
    g_StartMode = START_INTERACTIVE;
  }
  TRunOutcome Run(const std::string& list) {
    folder.Write("flow.xcl", list);
    TRunOptions options;
    options.createLog = 0;
    return RunListFile(folder.WinPath("flow.xcl"), "Log.txt", options);
  }
  TestFolder folder;
};

TEST_F(RunFlowTest, CompareKeepsTheResultAndClearErrorClearsTheExitCode) {
  TRunOutcome o = Run(
      "OnErrorResume\r\n"
      "Call \"fehlt.sh\"\r\n"
      "Compare \"Integer\", \"1\", \"2\"\r\n"
      "IF \"E#28320\" GOTO \"Weiter\"\r\n"
      "Remark \"nicht erreicht\"\r\n"
      "Label: \"Weiter\"\r\n"
      "ClearError\r\n");
  EXPECT_TRUE(HasRow(o, "-1")) << Dump(o);                   // Compare's output line
  EXPECT_TRUE(HasRow(o, "Bedingung ist WAHR")) << Dump(o);   // the result was still E#28320
  EXPECT_FALSE(HasRow(o, "5: Remark \"nicht erreicht\""));
  EXPECT_EQ(o.result, CString("OK"));
  EXPECT_EQ(o.exitCode, 0);
  EXPECT_EQ(o.rows.back(), "ABLAUF FERTIG (ERFOLGREICH): 07-03-2026, 09:05:04");
}

TEST_F(RunFlowTest, ReturnCodeSetByTheListWinsOverLaterFailures) {
  TRunOutcome o = Run(
      "OnErrorResume\r\n"
      "SetReturnCode \"5\"\r\n"
      "GetVar \"Fehlt\"\r\n");
  EXPECT_EQ(o.exitCode, 5);
  EXPECT_EQ(o.rows.back(), "ABLAUF FERTIG (FEHLGESCHLAGEN): 07-03-2026, 09:05:04");
}

TEST_F(RunFlowTest, KeywordsFailTheirLineWhenTheyCannotRun) {
  struct Case {
    const char* line;
    const char* failure;  // the failure row
    int exitCode;
  };
  const Case cases[] = {
      {"Frobnicate \"x\"", "Unbekannter Befehl: \"Frobnicate \"x\"\"", 28327},
      {"Wait", "Syntax-Fehler in der Kommandozeile: \"Wait\"", 28325},
      // The file commands need the disk-image library, which this run's binary folder lacks.
      {"CFBackupFiles \"9\", \"SYSTEM:a.txt\", \"C:\\tmp\"", "Fehler beim Laden der Datei \"QvDiskImage.dll\".", 28331},
      {"Call \"nowhere.sh\"", nullptr, 28320},
  };
  for (const Case& c : cases) {
    TRunOutcome o = Run(std::string(c.line) + "\r\nSetVar \"Nie\", \"x\"\r\n");
    if (c.failure) {
      EXPECT_TRUE(HasRow(o, c.failure)) << c.line << "\n" << Dump(o);
    }
    EXPECT_EQ(o.exitCode, c.exitCode) << c.line;
    EXPECT_EQ(o.rows.back(), "ABLAUF ABGEBROCHEN: 07-03-2026, 09:05:04") << c.line;
    for (const auto& row : o.rows) EXPECT_EQ(row.find("SetVar \"Nie\""), std::string::npos) << c.line;
  }
}

// A command object that fails with a text that is no known failure text (GetVar of a missing
// variable) sets no code of its own: a run that breaks off ends with 28331, a run that goes on
// ends with the fallback 1, and a code set before stays.
TEST_F(RunFlowTest, AFailureWithoutACodeNeverGivesTheObjectsOwnCode) {
  const struct {
    const char* list;
    int exitCode;
    const char* result;
  } cases[] = {
      {"GetVar \"Fehlt\"\r\n", 28331, "E#28331"},
      {"OnErrorResume\r\nGetVar \"Fehlt\"\r\n", 1, ""},
      {"OnErrorResume\r\nCall \"fehlt.sh\"\r\nGetVar \"Fehlt\"\r\n", 28320, "E#28320"},
  };
  for (const auto& c : cases) {
    TRunOutcome o = Run(c.list);
    EXPECT_TRUE(HasRow(o, "Die Variable \"Fehlt\" existiert nicht.")) << c.list << "\n" << Dump(o);
    EXPECT_EQ(o.exitCode, c.exitCode) << c.list << "\n" << Dump(o);
    EXPECT_EQ(o.result, CString(c.result)) << c.list << "\n" << Dump(o);
  }
}

TEST_F(RunFlowTest, CallPassesArgumentsAsAVectorAndReturnsTheExitCode) {
  // The program writes how many arguments it got and the first one, then exits with 3.
  folder.Write("prog.sh", "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > \"$(dirname \"$0\")/args.txt\"\nexit 3\n");
  chmod((folder.Host() + "/prog.sh").c_str(), 0755);
  TRunOutcome o = Run("Call \"prog.sh\", \"\"a b; echo c\" d\"\r\nWait \"-4\"\r\n");
  EXPECT_EQ(folder.Read("args.txt"), "2|a b; echo c");
  EXPECT_TRUE(HasRow(o, "3")) << Dump(o);
  EXPECT_TRUE(HasRow(o, "Wait \"-4\" ERFOLGREICH")) << Dump(o);  // a negative wait is no wait
  EXPECT_EQ(o.exitCode, 0);  // a program's own exit code is no failure
}

}  // namespace

namespace {

struct TPromptLog {
  int questionWidth = -1;
  CString inputDefault;
};
TPromptLog g_PromptLog;

TEST_F(RunFlowTest, PromptsSetResultsAndTheirCancelStopsTheRun) {
  g_PromptLog = TPromptLog();
  wintest::RespondToDialog(226, [](HWND dlg) {
    if (g_PromptLog.questionWidth >= 0) {
      wintest::PressButton(dlg, IDCANCEL);  // the second Choice is cancelled
      return;
    }
    RECT r = wintest::ControlRect(dlg, 1170);
    g_PromptLog.questionWidth = r.right - r.left;  // a short question gets the least width
    wintest::SelectComboIndex(dlg, 1235, 3);
    wintest::PressButton(dlg, IDOK);
  });
  wintest::RespondToDialog(
      336,
      [](HWND dlg) {
        g_PromptLog.inputDefault = wintest::ControlText(dlg, 1024);
        wintest::TypeText(dlg, 1024, "Welt");
        wintest::PressButton(dlg, IDOK);
      },
      1);
  TRunOutcome o = Run(
      "Choice \"Wahl\", \"A-C, 5-6\"\r\n"
      "IF \"5\" GOTO \"Gewaehlt\"\r\n"
      "Remark \"nicht erreicht\"\r\n"
      "Label: \"Gewaehlt\"\r\n"
      "InputBox \"Name?\", \"Titel\", \"vorher\", \"N\"\r\n"
      "GetVar \"N\"\r\n"
      "Choice \"Noch einmal\", \"x, y\"\r\n"
      "SetVar \"Nie\", \"x\"\r\n");
  EXPECT_EQ(g_PromptLog.questionWidth, 250);
  EXPECT_EQ(g_PromptLog.inputDefault, CString("vorher"));
  EXPECT_TRUE(HasRow(o, "Bedingung ist WAHR")) << Dump(o);
  EXPECT_TRUE(HasRow(o, "Welt")) << Dump(o);
  EXPECT_TRUE(HasRow(o, "GetVar \"N\" ERFOLGREICH")) << Dump(o);
  EXPECT_EQ(o.exitCode, 28331);
  EXPECT_EQ(o.rows.back(), "ABLAUF ABGEBROCHEN: 07-03-2026, 09:05:04");
  for (const auto& row : o.rows) EXPECT_EQ(row.find("SetVar \"Nie\""), std::string::npos);
}

}  // namespace
