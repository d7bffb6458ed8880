// Output rows and log bytes, failure texts and their codes, the error-code table, and the value
// command objects' comparison.
#include <gtest/gtest.h>

#include "core/globals.h"
#include "engine/commands/cfprogress.h"
#include "engine/run/engineglue.h"
#include "engine/run/errortexts.h"
#include "engine/run/ilmanager.h"
#include "engine/run/rundlg.h"
#include "engine/run/scriptvars.h"
#include "engine/run/xclcommands.h"
#include "platform/win/msgbox.h"
#include "platform/win/seams.h"
#include "resources/str_engine.h"
#include "resources/str_variables.h"
#include "tests/engine/run_support.h"

namespace {

std::vector<std::string> ManagerRows(const CILManager& m) {
  std::vector<std::string> v;
  for (int i = 0; i < m.GetOutputLines().GetSize(); ++i) v.push_back(m.GetOutputLines()[i].str());
  return v;
}

class OutputTest : public ::testing::Test {
protected:
  void SetUp() override {
    g_BaseDirectoryGiven = FALSE;
    g_BaseDirectory = folder.Win();
    g_LogFileName = "logs\\run.log";
    g_GermanUI = TRUE;
  }
  TestFolder folder;
};

TEST_F(OutputTest, RowsSplitAtLineFeedsAndTheLogEndsEachLineOnceWithCrLf) {
  EngineSetOptions(TRUE, TRUE, TRUE);
  CILManager m;
  m.PrepareLogFile();  // creates the missing folder and the file
  m.WriteOutput("a\tb\nc");
  m.WriteOutput("x\r\ny");
  m.WriteOutput("end\n");
  std::vector<std::string> rows = {"a b", "c", "x", "y", "end", ""};
  EXPECT_EQ(ManagerRows(m), rows);
  EXPECT_EQ(folder.Read("logs/run.log"), "a\tb\r\nc\r\nx\r\ny\r\nend\r\n\r\n");
}

// A name read from a card or a file reaches rows and log with its control characters escaped:
// an escape sequence, a bell or a carriage return in it cannot act on a screen or overwrite a
// line of the log.
TEST_F(OutputTest, ControlCharactersOfNamesAreShownEscapedInRowsAndLog) {
  EngineSetOptions(TRUE, TRUE, TRUE);
  CILManager m;
  m.PrepareLogFile();
  m.WriteOutput("Datei \"USER:\\a\x1B]0;x\a\x1B[2Jb.qv\" konnte nicht kopiert werden.");
  m.WriteOutput("name\r16-12-2026 ERFOLGREICH");
  std::vector<std::string> rows = {"Datei \"USER:\\a\\x1B]0;x\\x07\\x1B[2Jb.qv\" konnte nicht kopiert werden.",
                                   "name\\x0D16-12-2026 ERFOLGREICH"};
  EXPECT_EQ(ManagerRows(m), rows);
  EXPECT_EQ(folder.Read("logs/run.log"), rows[0] + "\r\n" + rows[1] + "\r\n");
}

// A line break in a name (of a file, a card entry, a module, a variable) never starts a row or a
// log line of its own: the name goes into the text escaped, the text's own line breaks stay. A tab
// stays a tab: the log keeps it, the row shows a blank.
TEST_F(OutputTest, ALineBreakInANameStaysInsideItsRowAndLogLine) {
  EngineSetOptions(TRUE, TRUE, TRUE);
  auto one = [](UINT id, const char* a) {
    CString t;
    AfxFormatString1(t, id, a);
    return t;
  };
  auto two = [](UINT id, const char* a, const char* b) {
    CString t;
    AfxFormatString2(t, id, a, b);
    return t;
  };
  struct Case {
    const char* name;
    CString text;
    std::vector<std::string> rows;
    std::vector<std::string> log;  // when it differs from the rows
  } cases[] = {
      {"a file name with a line feed", one(IDS_FILE_NOT_FOUND, "C:\\a\nERFOLGREICH.xcl"),
       {"Datei \"C:\\a\\x0AERFOLGREICH.xcl\" nicht gefunden."},
       {}},
      {"a CR LF and a tab in a variable name, a line feed in the file's",
       two(IDS_VARIABLE_NOT_IN_FILE, "T\\v\r\nx\ty", "w\n.txt"),
       {"Die Variable \"T\\v\\x0D\\x0Ax y\" wurde in der angeführten Datei \"w\\x0A.txt\" nicht gefunden."},
       {"Die Variable \"T\\v\\x0D\\x0Ax\ty\" wurde in der angeführten Datei \"w\\x0A.txt\" nicht gefunden."}},
      {"the text's own line break stays", one(IDS_FILE_WRITE_PROTECTED, "C:\\b\n.txt"),
       {"Auf Datei \"C:\\b\\x0A.txt\" kann nicht zugegriffen werden.", "Datei ist schreibgeschützt."},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    folder.Write("logs/run.log", "");
    CILManager m;
    m.PrepareLogFile();
    m.WriteOutput(c.text);
    EXPECT_EQ(ManagerRows(m), c.rows);
    std::string log;
    for (const std::string& r : c.log.empty() ? c.rows : c.log) log += r + "\r\n";
    EXPECT_EQ(folder.Read("logs/run.log"), log);
  }
}

TEST_F(OutputTest, LogIsAppendedOrOverwrittenByTheSetting) {
  for (int overwrite = 0; overwrite <= 1; ++overwrite) {
    folder.Write("logs/run.log", "old\r\n");
    EngineSetOptions(TRUE, overwrite, TRUE);
    CILManager m;
    m.PrepareLogFile();
    m.WriteOutput("new");
    EXPECT_EQ(folder.Read("logs/run.log"), overwrite ? "new\r\n" : "old\r\nnew\r\n") << overwrite;
  }
  EngineSetOptions(FALSE, FALSE, TRUE);
  folder.Write("logs/run.log", "kept\r\n");
  CILManager m;
  m.PrepareLogFile();
  m.WriteOutput("not logged");
  EXPECT_EQ(folder.Read("logs/run.log"), "kept\r\n");
}

TEST_F(OutputTest, FailuresGetTheirCodesFromTheKnownTexts) {
  EngineSetOptions(FALSE, FALSE, TRUE);
  struct Case {
    UINT stringId;
    const char* arg;
    int code;              // code passed to ReportFailure
    const char* result;    // XCLLastResult after it
    int exitCode;
  };
  const Case cases[] = {
      {32844, "x.qv", 0, "E#28320", 28320},  // entry 0 ("Datei") matches before entry 4
      {32843, "Wait", 0, "E#28325", 28325},
      {32846, "Foo", 0, "E#28327", 28327},
      {32840, nullptr, 0, "E#28328", 28328},
      {32882, "L", 0, "OK", 0},              // no known text: result and exit code unchanged
      {32882, "L", 1, "E#1", 1},             // a code given with the text is used
  };
  for (const Case& c : cases) {
    CILManager m;
    m.SetResult("OK");
    CString text;
    if (c.arg)
      AfxFormatString1(text, c.stringId, c.arg);
    else
      text.LoadString(c.stringId);
    m.ReportFailure(text, c.code);
    EXPECT_EQ(m.GetResult(), CString(c.result)) << c.stringId;
    EXPECT_EQ(g_ExitCode.load(), c.exitCode) << c.stringId;
    EXPECT_EQ(m.GetRunSucceeded(), 0);
    EXPECT_EQ(ManagerRows(m).back(), text.str());
  }
}

TEST_F(OutputTest, CommunicationErrorsCarryTheirTableText) {
  EngineSetOptions(FALSE, FALSE, TRUE);
  {
    CILManager m;
    m.ReportQapError(4808);
    EXPECT_EQ(ManagerRows(m).back(), "QAP Fehler # 4808: Keine Verbindung zur RPS verf\xC3\xBCgbar");
    EXPECT_EQ(m.GetResult(), CString("E#4808"));
    EXPECT_EQ(g_ExitCode.load(), 4808);
    m.ReportQapError(99999);  // not in the table: no text; the first code stays the exit code
    EXPECT_EQ(ManagerRows(m).back(), "QAP Fehler # 99999");
    EXPECT_EQ(g_ExitCode.load(), 4808);
  }
  {
    CILManager m;
    m.SetResult("OK");
    m.ReportQapError(12043);  // request interrupted: nothing at all
    EXPECT_TRUE(ManagerRows(m).empty());
    EXPECT_EQ(m.GetRunSucceeded(), 1);
    EXPECT_EQ(m.GetResult(), CString("OK"));
  }
}

TEST(ErrorTable, HoldsEveryCodeInTableOrderWithBothLanguages) {
  ASSERT_EQ(g_QapErrorTextCount, 695);
  EXPECT_EQ(g_QapErrorTexts[0].code, 14001);
  EXPECT_EQ(g_QapErrorTexts[694].code, 13228);
  int duplicates = 0;
  for (int i = 0; i < g_QapErrorTextCount; ++i) {
    EXPECT_NE(g_QapErrorTexts[i].english[0], 0) << i;
    EXPECT_NE(g_QapErrorTexts[i].german[0], 0) << i;
    for (int j = 0; j < i; ++j)
      if (g_QapErrorTexts[j].code == g_QapErrorTexts[i].code) ++duplicates;
  }
  EXPECT_EQ(duplicates, 4 + 12 + 4 + 1);  // the second run of 13201 to 13225
  struct Row {
    int code;
    BOOL german;
    const char* text;
  };
  const Row rows[] = {
      {14001, FALSE, ": Write service not supported"},
      {14001, TRUE, ": Der Schreibvorgang wird nicht unterst\xC3\xBCtzt"},
      {13097, FALSE, ": Station not available"},
      {13228, TRUE, ": Protokollfehler"},
      {12043, FALSE, ": Request interrupted"},
      {4808, FALSE, ": No connection available to the PLC"},
      {4100, FALSE, ": Communication error (code range 4000-4999)"},
  };
  for (const Row& r : rows) {
    CString text;
    EXPECT_TRUE(GetQapErrorTextIn(r.code, r.german, text)) << r.code;
    EXPECT_EQ(text, CString(r.text));
  }
  CString text = "unchanged";
  EXPECT_FALSE(GetQapErrorTextIn(28320, FALSE, text));
  EXPECT_EQ(text, CString(""));
}

TEST(KnownFailures, PrefixesFollowTheirRules) {
  struct Case {
    int index;
    const char* prefix;
  };
  const Case cases[] = {
      {0, "Datei"},
      {1, "Kein Dateiname angegeben!"},
      {5, "Syntax-Fehler in der Kommandozeile:"},
      {7, "Unbekannter Befehl:"},
      {11, "ABLAUF ABGEBROCHEN"},
      {14, "Die Anwendung, die zur Erstellung einer JT Update Datei ben\xC3\xB6tigt wird, konnnte nicht gefunden werden"},
      {15, "Die angegebene JT Basisdatei (*.s*) "},
  };
  for (const Case& c : cases) EXPECT_EQ(GetKnownFailurePrefix(c.index), CString(c.prefix)) << c.index;
  EXPECT_EQ(MatchKnownFailure("ABLAUF ABGEBROCHEN"), 28331);
  EXPECT_EQ(MatchKnownFailure("Datenfehler"), 0);  // "Datei" must match whole
  EXPECT_EQ(MatchKnownFailure(""), 0);
}

TEST(CompareObject, OrdersByType) {
  struct Case {
    int type;
    const char* a;
    const char* b;
    const char* result;
  };
  const Case cases[] = {
      {XCL_COMPARE_INTEGER, "10", "9", "1"},     {XCL_COMPARE_STRING, "10", "9", "-1"},
      {XCL_COMPARE_UNSIGNED, "-1", "1", "1"},    {XCL_COMPARE_DOUBLE, "1.50", "1.5", "0"},
      {XCL_COMPARE_INTEGER, "abc", "0", "0"},    {XCL_COMPARE_DOUBLE, "nan", "1", ""},
      {XCL_COMPARE_VERSION, "V1.10", "V1.9", "1"}, {7, "1", "1", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(XCLC_Compare::CompareValues(c.type, c.a, c.b), CString(c.result)) << c.type << " " << c.a << " " << c.b;
}

TEST(CFProgress, FormulasOfTheProgressTimers) {
  struct Case {
    UINT_PTR timer;
    int phase, p, v, current, expected;
  };
  const Case cases[] = {
      {XCL_TIMER_CF_RESTORE, 0, 50, 7, 1, 7000},      {XCL_TIMER_CF_RESTORE, 5, 10, 0, 1, 190000},
      {XCL_TIMER_CF_RESTORE, 6, 10, 0, 123, 123},     {XCL_TIMER_CF_GENERATE, 1, 10, 0, 1, 170000},
      {XCL_TIMER_CF_GENERATE, 3, 10, 0, 5, 5},        {XCL_TIMER_CF_IMAGE, 7, 10, 0, 1, 710000},
      {XCL_TIMER_CF_IMAGE_FROM_CF, 1, 42, 0, 1, 420000}, {XCL_TIMER_CF_SERVICE, 0, 42, 0, 9, 9},
      {XCL_TIMER_CF_RESTORE_FILES, 1, 33, 0, 1, 165000},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CFProgressBarPosition(c.timer, c.phase, c.p, c.v, c.current), c.expected) << c.timer << "/" << c.phase;
}

}  // namespace

namespace {

struct TBarSamples {
  std::vector<std::pair<int, int>> seen;  // command bar, total bar
};

// Samples both bars; once the run has ended (its last sample taken) the dialog is closed as the
// user closes it, since an interactive run leaves its ended state on the screen.
void SampleBars(void* dlg, void* data) {
  auto* d = static_cast<CRunDlg*>(dlg);
  if (!d->m_CommandProgress.GetSafeHwnd() || !d->m_TotalProgress.GetSafeHwnd()) return;
  const bool ended = d->m_Manager && d->m_Manager->IsRunFinished();
  static_cast<TBarSamples*>(data)->seen.emplace_back(d->m_CommandProgress.GetPos(), d->m_TotalProgress.GetPos());
  if (ended) wintest::PressKey(d->GetSafeHwnd(), VK_ESCAPE);
}

}  // namespace

// The worker hands its bar values over without waiting; they are still shown in order: the total
// bar never goes back, a line that waits shows its fresh command bar while it waits, and an ended
// run shows both bars full.
TEST_F(OutputTest, ProgressBarsFollowTheStepsInOrder) {
  std::string list;
  for (int i = 0; i < 200; ++i) list += "SetVar \"V\", \"" + std::to_string(i) + "\"\r\n";
  list += "Wait \"1\"\r\n";
  for (int i = 0; i < 200; ++i) list += "Remark \"r" + std::to_string(i) + "\"\r\n";
  folder.Write("bars.xcl", list);
  TRunOptions options;
  // A batch run with nobody at the screen closes at its end; the interactive one stays for the
  // last sample.
  options.startMode = START_INTERACTIVE;
  TBarSamples samples;
  TRunOutcome o = RunListFile(folder.WinPath("bars.xcl"), "Log.txt", options, &SampleBars, &samples);
  EXPECT_EQ(o.exitCode, 0);
  ASSERT_GE(samples.seen.size(), 5u);
  bool waitedWithFreshBar = false;
  for (size_t i = 0; i < samples.seen.size(); ++i) {
    if (i > 0) {
      EXPECT_GE(samples.seen[i].second, samples.seen[i - 1].second) << "sample " << i;
    }
    const int total = samples.seen[i].second;
    if (samples.seen[i].first == 0 && total > 0 && total < XCL_PROGRESS_MAX) waitedWithFreshBar = true;
  }
  EXPECT_TRUE(waitedWithFreshBar);
  EXPECT_EQ(samples.seen.back(), std::make_pair(XCL_PROGRESS_MAX, XCL_PROGRESS_MAX));
}
