// The log of a run: kept open from the run's start to its end, it still follows its name (a log
// removed, replaced, renamed away or write-protected meanwhile is handled as if each entry opened
// it anew), and rows written by the worker and by the main thread reach the list and the log in
// one order.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>

#include "core/globals.h"
#include "engine/run/engineglue.h"
#include "engine/run/ilmanager.h"
#include "platform/files.h"
#include "platform/restypes.h"
#include "platform/win/controls.h"
#include "platform/win/dialog.h"
#include "platform/win/frame.h"
#include "platform/win/seams.h"
#include "tests/engine/run_support.h"

namespace {

class KeptLogManager : public CILManager {
public:
  using CILManager::SetLogKeptOpen;
};

class LogFileTest : public ::testing::Test {
public:
  void SetUp() override {
    InstallEngineTestResources();
    g_StartMode = START_SILENT;
    g_BaseDirectoryGiven = FALSE;
    g_BaseDirectory = folder.Win();
    g_LogFileName = "run.log";
    EngineSetOptions(TRUE, TRUE, TRUE);
  }
  void TearDown() override { chmod((folder.Host() + "/run.log").c_str(), 0644); }
  std::string Host(const char* name) { return folder.Host() + "/" + name; }
  bool Exists(const char* name) {
    struct stat st;
    return stat(Host(name).c_str(), &st) == 0;
  }
  TestFolder folder;
};

TEST_F(LogFileTest, AKeptLogFollowsItsNameBetweenEntries) {
  struct TCase {
    const char* name;
    std::function<void(LogFileTest&)> meanwhile;
    bool reported;           // the second entry is reported as a log that cannot be written (the run stops)
    const char* log;         // run.log afterwards (null: there is none)
    const char* other;       // other.log afterwards (null: not looked at)
    bool goesOn = false;     // the run goes on without its log, and one row says so and why
  } cases[] = {
      {"nothing", [](LogFileTest&) {}, false, "eins\r\nzwei\r\n", nullptr},
      {"appended by another writer",
       [](LogFileTest& t) { std::ofstream(t.Host("run.log"), std::ios::binary | std::ios::app) << "fremd\r\n"; },
       false, "eins\r\nfremd\r\nzwei\r\n", nullptr},
      {"removed", [](LogFileTest& t) { std::remove(t.Host("run.log").c_str()); }, false, nullptr, nullptr, true},
      {"removed and made anew",
       [](LogFileTest& t) {
         std::remove(t.Host("run.log").c_str());
         std::ofstream(t.Host("run.log"), std::ios::binary) << "neu\r\n";
       },
       false, "neu\r\nzwei\r\n", nullptr},
      {"renamed away", [](LogFileTest& t) { std::rename(t.Host("run.log").c_str(), t.Host("other.log").c_str()); },
       false, nullptr, "eins\r\n", true},
      {"replaced by a rename",
       [](LogFileTest& t) {
         std::ofstream(t.Host("new.log"), std::ios::binary) << "ersetzt\r\n";
         std::rename(t.Host("new.log").c_str(), t.Host("run.log").c_str());
       },
       false, "ersetzt\r\nzwei\r\n", nullptr},
      {"write-protected", [](LogFileTest& t) { chmod(t.Host("run.log").c_str(), 0444); }, true, "eins\r\n", nullptr},
      {"replaced by a link to another file",
       [](LogFileTest& t) {
         std::ofstream(t.Host("other.log"), std::ios::binary) << "fremd\r\n";
         std::remove(t.Host("run.log").c_str());
         ASSERT_EQ(symlink(t.Host("other.log").c_str(), t.Host("run.log").c_str()), 0);
       },
       true, "fremd\r\n", "fremd\r\n"},
  };
  for (const TCase& c : cases) {
    chmod(Host("run.log").c_str(), 0644);
    std::remove(Host("run.log").c_str());
    std::remove(Host("other.log").c_str());
    KeptLogManager m;
    m.PrepareLogFile();
    m.SetLogKeptOpen(true);
    m.WriteOutput("eins");
    c.meanwhile(*this);
    m.ResetStepDone();  // a reported log ends the step
    m.WriteOutput("zwei");
    EXPECT_EQ(m.IsStepDone() != 0, c.reported) << c.name;
    m.SetLogKeptOpen(false);
    if (c.log)
      EXPECT_EQ(folder.Read("run.log"), c.log) << c.name;
    else
      EXPECT_FALSE(Exists("run.log")) << c.name;
    if (c.other) EXPECT_EQ(folder.Read("other.log"), c.other) << c.name;
    // The rows are never lost.
    ASSERT_EQ(m.GetOutputLines().GetSize(), c.goesOn ? 3 : 2) << c.name;
    if (c.goesOn) {
      EXPECT_EQ(std::string(m.GetOutputLines()[2].GetString()),
                "Protokolldatei \"" + std::string(folder.WinPath("run.log").GetString()) +
                    "\" kann nicht mehr geschrieben werden: Nicht vorhanden. Der Ablauf wird ohne Protokoll "
                    "fortgesetzt.")
          << c.name;
      // Said once: later entries that cannot be written add nothing.
      m.SetLogKeptOpen(true);
      m.WriteOutput("drei");
      EXPECT_EQ(m.GetOutputLines().GetSize(), 4) << c.name;
      EXPECT_EQ(m.IsStepDone(), 0) << c.name;
      m.SetLogKeptOpen(false);
    }
  }
}

// A log whose name is a link is never written through, neither when the run makes or empties it
// nor by an entry: the run stops with a text that says why, and the file the link names keeps
// its bytes (a missing one is not made).
TEST_F(LogFileTest, ALogThatIsALinkIsNeverWrittenThrough) {
  struct TCase {
    const char* name;
    bool overwrite;
    const char* target;  // the linked file's bytes (null: there is none)
  } cases[] = {
      {"appended to", false, "fremd\r\n"},
      {"overwritten", true, "fremd\r\n"},
      {"naming no file", false, nullptr},
  };
  for (const TCase& c : cases) {
    std::remove(Host("run.log").c_str());
    std::remove(Host("elsewhere.txt").c_str());
    if (c.target) folder.Write("elsewhere.txt", c.target);
    ASSERT_EQ(symlink(Host("elsewhere.txt").c_str(), Host("run.log").c_str()), 0);
    EngineSetOptions(TRUE, c.overwrite, TRUE);
    wintest::ClearRecords();
    CILManager m;
    m.PrepareLogFile();
    m.WriteOutput("eins");
    if (c.target)
      EXPECT_EQ(folder.Read("elsewhere.txt"), c.target) << c.name;
    else
      EXPECT_FALSE(Exists("elsewhere.txt")) << c.name;
    std::vector<wintest::MessageBoxRecord> boxes = wintest::MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u) << c.name;
    EXPECT_EQ(boxes[0].text, CString("Protokolldatei \"") + m.GetLogFile() +
                                 "\" wird nicht geschrieben: sie ist eine symbolische Verknüpfung.")
        << c.name;
    EXPECT_NE(m.IsStepDone(), 0) << c.name;  // the run stops
    EXPECT_EQ(m.GetOutputLines().GetSize(), 1) << c.name;
  }
  std::remove(Host("run.log").c_str());
}

TEST_F(LogFileTest, AKeptLogCanBeReadMeanwhileAndIsFreeAfterTheRun) {
  KeptLogManager m;
  m.PrepareLogFile();
  m.SetLogKeptOpen(true);
  m.WriteOutput("eins");
  const CString log = folder.WinPath("run.log");
  HANDLE reader = ::CreateFile(log, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  char buf[16] = {};
  DWORD got = 0;
  EXPECT_TRUE(::ReadFile(reader, buf, sizeof buf - 1, &got, nullptr));
  EXPECT_STREQ(buf, "eins\r\n");
  ::CloseHandle(reader);
  m.WriteOutput("zwei");
  m.SetLogKeptOpen(false);
  // The run's end gives the log up: an open that shares nothing succeeds.
  HANDLE sole = ::CreateFile(log, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_NE(sole, INVALID_HANDLE_VALUE);
  if (sole != INVALID_HANDLE_VALUE) ::CloseHandle(sole);
  EXPECT_EQ(folder.Read("run.log"), "eins\r\nzwei\r\n");
}

// Whole runs: the worker writes each line's row, the main thread the rows of the command objects
// and answers; the log holds the rows in the list's order, each ended by CR LF.
TEST_F(LogFileTest, RowsAndLogKeepOneOrderInAWholeRun) {
  FixTestClock();
  struct TCase {
    const char* name;
    std::string list;
  } cases[] = {
      {"set and get", "SetVar \"A\", \"1\"\r\nGetVar \"A\"\r\nSetVar \"B\", \"2\"\r\nGetVar \"B\"\r\n"},
      {"remarks between", "Remark \"r1\"\r\nSetVar \"A\", \"x\"\r\nRemark \"r2\"\r\nGetVar \"A\"\r\nRemark \"r3\"\r\n"},
      {"a failing line", "SetVar \"A\", \"1\"\r\nGetVar \"Fehlt\"\r\nRemark \"nie\"\r\n"},
  };
  for (const TCase& c : cases) {
    std::string many = c.list;
    for (int i = 0; i < 200; ++i) many += "SetVar \"V" + std::to_string(i % 7) + "\", \"" + std::to_string(i) + "\"\r\n";
    if (c.list.find("Fehlt") != std::string::npos) many = c.list;  // the run breaks off there
    folder.Write("list.xcl", many);
    TRunOutcome o = RunListFile(folder.WinPath("list.xcl"), "run.log", TRunOptions());
    std::string joined;
    for (const std::string& row : o.rows) joined += row + "\r\n";
    EXPECT_GT(o.rows.size(), 3u) << c.name;
    EXPECT_EQ(folder.Read("run.log"), joined) << c.name << "\n" << Dump(o);
  }
  ReleaseTestClock();
}

// Texts from outside (a list's path, a variable's value put into a line) never make a log line or
// output row of their own: their line breaks are shown escaped, as a NUL in a list line is. A
// list named to look like the end of a run plants no end line.
TEST_F(LogFileTest, ALineBreakFromOutsideMakesNoLogLineOfItsOwn) {
  struct Case {
    const char* what;
    std::string name;  // of the list
    std::string list;
    const char* shown;  // in the log
  } cases[] = {
      {"list name", "a\nABLAUF FERTIG (ERFOLGREICH): x.xcl", "Remark \"r\"\r\n", "a\\x0AABLAUF FERTIG (ERFOLGREICH): x.xcl"},
      {"list name with CR LF", "b\r\nABLAUF FERTIG (ERFOLGREICH): y.xcl", "Remark \"r\"\r\n",
       "b\\x0D\\x0AABLAUF FERTIG (ERFOLGREICH): y.xcl"},
  };
  for (const Case& c : cases) {
    folder.Write(c.name, c.list);
    TRunOutcome o = RunListFile(folder.WinPath(c.name.c_str()), "run.log", TRunOptions());
    EXPECT_EQ(o.exitCode, 0) << c.what << Dump(o);
    const std::string log = folder.Read("run.log");
    int ends = 0;
    for (size_t at = log.find("ABLAUF FERTIG"); at != std::string::npos; at = log.find("ABLAUF FERTIG", at + 1))
      if (at == 0 || log[at - 1] == '\n') ++ends;
    EXPECT_EQ(ends, 1) << c.what << "\n" << log;
    EXPECT_NE(log.find(c.shown), std::string::npos) << c.what << "\n" << log;
    for (const std::string& row : o.rows) EXPECT_NE(row.rfind("ABLAUF FERTIG (ERFOLGREICH): x", 0), 0u) << row;
    std::remove(Host("run.log").c_str());
  }
}

// The output column starts as wide as its list (less frame and scroll bar) where the list is
// wider than the starting width, and keeps a starting width the list does not reach.
TEST_F(LogFileTest, TheOutputColumnStartsAsWideAsItsList) {
  static const DlgItemTemplate items[] = {
      {CtlKind::ListView, 60, "", WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_SINGLESEL | LVS_OWNERDATA, 5, 5, 300, 100}};
  static const DlgTemplate t = {9713, "", 0, 320, 120, "MS Sans Serif", 8, items, 1};
  static const DlgTemplate* const list[] = {&t};
  RegisterDialogTemplates(list, 1);
  EngineSetOptions(FALSE, TRUE, TRUE);
  for (int start : {10, 420, 5000}) {
    CDialog dlg(9713);
    ASSERT_TRUE(dlg.Create(9713));
    CListCtrl out;
    out.Attach(GetDlgItem(dlg.m_hWnd, 60));
    out.InsertColumn(0, "Output", LVCFMT_LEFT, start);
    CRect client;
    out.GetClientRect(&client);
    const int fill = client.Width() - ::GetSystemMetrics(SM_CXVSCROLL) - 4;
    ASSERT_GT(fill, 10);
    CILManager m;
    m.BindControls(&out, start, nullptr, nullptr, nullptr);
    EXPECT_EQ(out.GetColumnWidth(0), std::max(start, fill)) << start;
    m.WriteOutput("kurz");
    EXPECT_EQ(out.GetColumnWidth(0), std::max(start, fill)) << start;
    m.BindControls(nullptr, 0, nullptr, nullptr, nullptr);
    out.Detach();
    dlg.DestroyWindow();
  }
}

// The output column grows to the widest row shown so far (its text's width and a margin), also
// where a row with fewer characters is the wider one, and for rows beyond plain ASCII.
TEST_F(LogFileTest, TheOutputColumnIsAsWideAsTheWidestRow) {
  // A list narrower than the rows, so that each case's column grows past the list.
  static const DlgItemTemplate items[] = {
      {CtlKind::ListView, 60, "", WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_SINGLESEL | LVS_OWNERDATA, 5, 5, 30, 100}};
  static const DlgTemplate t = {9712, "", 0, 220, 120, "MS Sans Serif", 8, items, 1};
  static const DlgTemplate* const list[] = {&t};
  RegisterDialogTemplates(list, 1);
  EngineSetOptions(FALSE, TRUE, TRUE);
  const struct {
    const char* name;
    std::vector<const char*> rows;
  } cases[] = {
      {"narrow letters, then fewer wide ones", {"iiiiiiiiiiiiiiiiiiii", "WWWWWWWWWWWW", "ll", "MMMMMMMMMMMMM"}},
      {"growing numbers", {"SetVar \"V1\", \"Wert 1\"", "SetVar \"V1\", \"Wert 10\"", "SetVar \"V1\", \"Wert 100\""}},
      {"beyond ASCII", {"abc", "\xc3\x9c\xc3\x9c\xc3\x9c\xc3\x9c\xc3\x9c\xc3\x9c", "a\tb"}},
  };
  for (const auto& c : cases) {
    CDialog dlg(9712);
    ASSERT_TRUE(dlg.Create(9712));
    CListCtrl out;
    out.Attach(GetDlgItem(dlg.m_hWnd, 60));
    out.InsertColumn(0, "Output", LVCFMT_LEFT, 10);
    CILManager m;
    m.BindControls(&out, 10, nullptr, nullptr, nullptr);
    int widest = out.GetColumnWidth(0);  // the list's width when that is wider than 10
    EXPECT_GE(widest, 10);
    for (const char* row : c.rows) {
      m.WriteOutput(row);
      const CString shown = m.GetOutputLines()[m.GetOutputLines().GetSize() - 1];
      widest = std::max(widest, EngineTextWidth(out.GetSafeHwnd(), shown) + 20);
      EXPECT_EQ(out.GetColumnWidth(0), widest) << c.name << ": " << row;
    }
    m.BindControls(nullptr, 0, nullptr, nullptr, nullptr);
    out.Detach();
    dlg.DestroyWindow();
  }
}

}  // namespace
