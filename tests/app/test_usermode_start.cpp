// Start modes 5 and 7 as the real program runs them, the version record and the about box.
#include <gtest/gtest.h>

#include <cstdio>

#include "app/aboutdlg.h"
#include "core/appversion.h"
#include "platform/thread.h"
#include "platform/win/seams.h"
#include "resources/dlg_custommode.h"
#include "tests/app/run_program.h"
#include "tests/support/xvfbdisplay.h"

namespace test_usermode_start {

using namespace apptest;

namespace {

const char* const kOperator =
    "Connection \"/IF=COM1 /BD=57600\", \"/CN=1\", \"WT=10\"\r\n"
    "PLCStatus\r\n"
    "Menu \"Service:Load\", \"Include \"second.xcl\"\"\r\n"
    "Menu \"Service:Probe\", \"CPUType\", \"CONN_ONLY\"\r\n"
    "SSWVersion\r\n";

TEST(UserModeProcess, RunsTheStartUpLinesAndClosesByItself) {
  ProgramFolder folder;
  WriteText(folder.Work() / "operator.xcl", kOperator);
  WriteText(folder.Work() / "second.xcl", "CPUType\r\n");
  std::string dir = "-DIR:" + folder.WindowsForm(folder.Work());
  // A log name of its own: the shared list of log files renames one that another instance uses.
  std::string logName = folder.WindowsForm(folder.Work() / "operator-log.txt");
  RunResult r = folder.Run({"-custom", dir, "operator.xcl", logName});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(LastLine(r.err), "exit code 0") << r.err;
  std::string log = ReadText(folder.Work() / "operator-log.txt");
  EXPECT_NE(log.find("Connection \"/IF=COM1 /BD=57600\", \"/CN=1\", \"WT=10\" ERFOLGREICH"), std::string::npos) << log;
  EXPECT_NE(log.find("PLCStatus ERFOLGREICH"), std::string::npos) << log;
  // Nothing after the first Menu line runs, and no menu command did.
  EXPECT_EQ(log.find("SSWVersion"), std::string::npos) << log;
  EXPECT_EQ(log.find("CPUType"), std::string::npos) << log;
}

// A start-up connection of -CONN: that fails ends user mode with the library's code, as in the
// batch modes: a station that does not answer (after the wait) and one whose communication
// library cannot start (at once). The log ends with the break-off line; no window is left waiting
// for the run, nor, on a display, for the operator.
void ExpectAFailedStartUpConnectionEnds(const char* platform, const std::string& display) {
  struct Case {
    const char* name;
    const char* stations;
    int code;
  };
  const Case stations[] = {
      {"station does not answer", "[station S1]\nmatch = COM1\nplugged = no\n", 4808},
      {"library cannot start", "garbage\n", 12062},
  };
  const bool onDisplay = !display.empty();
  for (const Case& c : stations) {
    SCOPED_TRACE(std::string(c.name) + ", " + platform);
    ProgramFolder folder;
    WriteText(folder.Work() / "operator.xcl", kOperator);
    WriteText(folder.root / "stations.txt", c.stations);
    const std::string logName = folder.WindowsForm(folder.Work() / "operator-log.txt");
    std::vector<std::string> env = {"QAPCOM_STATION_FILE=" + (folder.root / "stations.txt").string(),
                                    std::string("QT_QPA_PLATFORM=") + platform};
    // The display libraries keep allocations to the process end: no leak check on a display.
    if (onDisplay) {
      env.push_back("DISPLAY=" + display);
      env.push_back("ASAN_OPTIONS=detect_leaks=0");
    }
    const pid_t pid = folder.Start({"-custom", "-DIR:" + folder.WindowsForm(folder.Work()),
                                    "-CONN:'/IF=COM1' '/CN=1' 'WT=5'", "operator.xcl", logName},
                                   env);
    ASSERT_GT(pid, 0);
    // A bound far above the wait, so that a program that never ends fails the test instead of
    // holding it.
    const bool ended = folder.EndsWithin(pid, 90000);
    const RunResult r = folder.Finish(pid);
    const std::string log = ReadText(folder.Work() / "operator-log.txt");
    ASSERT_TRUE(ended) << "user mode still running after 90 s\n" << r.err << log;
    EXPECT_EQ(r.status, c.code & 0xFF) << r.err;
    EXPECT_EQ(LastLine(r.err), "exit code " + std::to_string(c.code)) << r.err;
    EXPECT_NE(log.find("\"/IF=COM1\", \"/CN=1\", \"WT=5\""), std::string::npos) << log;
    EXPECT_EQ(log.find("PLCStatus ERFOLGREICH"), std::string::npos) << log;
    const std::string end = "ABLAUF ABGEBROCHEN\r\n";
    EXPECT_TRUE(log.size() >= end.size() && log.compare(log.size() - end.size(), end.size(), end) == 0) << log;
  }
}

TEST(UserModeProcess, AFailedStartUpConnectionEndsWithTheLibrarysCode) {
  ExpectAFailedStartUpConnectionEnds("offscreen", std::string());
}

TEST(UserModeProcess, AFailedStartUpConnectionEndsWithTheLibrarysCodeOnADisplay) {
  testsupport::XvfbDisplay display;
  if (display.Name().empty()) GTEST_SKIP() << display.Missing();
  ExpectAFailedStartUpConnectionEnds("xcb", display.Name());
}

// A user-mode run broken off by a signal is no success: its start-up lines broken off by SIGTERM
// end the program with 28331 (without a display the window closes once the run has ended).
TEST(UserModeProcess, ABrokenOffStartUpRunEndsWith28331) {
  ProgramFolder folder;
  WriteText(folder.Work() / "operator.xcl", "Remark \"vorher\"\r\nWait \"600\"\r\nMenu \"A:B\", \"CPUType\"\r\n");
  const fs::path log = folder.Work() / "operator-log.txt";
  const pid_t pid = folder.Start({"-custom", "-DIR:" + folder.WindowsForm(folder.Work()), "operator.xcl",
                                  folder.WindowsForm(log)});
  ASSERT_GT(pid, 0);
  // The Wait line has started.
  for (int i = 0; i < 1200 && ReadText(log).find("Wait \"600\"") == std::string::npos; ++i) usleep(50000);
  ASSERT_NE(ReadText(log).find("Wait \"600\""), std::string::npos) << ReadText(log);
  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  const bool ended = folder.EndsWithin(pid, 60000);
  const RunResult r = folder.Finish(pid);
  ASSERT_TRUE(ended) << "user mode went on after SIGTERM\n" << r.err;
  EXPECT_EQ(r.status, 28331 & 0xFF) << r.err;
  EXPECT_EQ(LastLine(r.err), "exit code 28331") << r.err;
  const std::string text = ReadText(log);
  const std::string end = "ABLAUF ABGEBROCHEN\r\n";
  EXPECT_TRUE(text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0) << text;
}

TEST(UserModeProcess, MissingListEndsWithItsCode) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* text;
    int code;
  };
  const Case cases[] = {
      {"no list given", {"-custom"}, "Kein Dateiname angegeben!", 28321},
      {"list file missing", {"-custom", "fehlt.xcl"}, "nicht gefunden", 28320},
      {"generator without a list", {"-GenerateCF"}, "Kein Dateiname angegeben!", 28321},
      {"generator on a missing list", {"-GenerateCF", "fehlt.xcl"}, "nicht gefunden", 28320},
  };
  for (const Case& c : cases) {
    ProgramFolder folder;
    std::vector<std::string> args = c.args;
    args.insert(args.begin() + 1, "-DIR:" + folder.WindowsForm(folder.Work()));
    RunResult r = folder.Run(args);
    EXPECT_EQ(r.status, c.code & 0xFF) << c.name << "\n" << r.err;
    EXPECT_NE(r.err.find(c.text), std::string::npos) << c.name << "\n" << r.err;
    EXPECT_EQ(LastLine(r.err), "exit code " + std::to_string(c.code)) << c.name << "\n" << r.err;
  }
}

// Mode 7 takes the branch of the scanned target; a branch whose generator this program does not
// have ends with its own message and exit code 1.
TEST(GeneratorProcess, TakesTheBranchOfTheScannedTarget) {
  const std::string pcRuntime = "JT000 \"Update\", \"SourcePath='src' DestinationPath='rt' Start=1\"\r\n";
  const std::string card = "Download \"a.qv\", \"ROM\"\r\n";
  struct Case {
    const char* name;
    std::string list;
    UINT missing, other;
  };
  const Case cases[] = {
      {"PC runtime", pcRuntime, IDS_PCRUNTIME_TOOL_MISSING, IDS_CF_TOOL_MISSING},
      {"CompactFlash", card, IDS_CF_TOOL_MISSING, IDS_PCRUNTIME_TOOL_MISSING},
  };
  for (const Case& c : cases) {
    ProgramFolder folder;
    WriteText(folder.Work() / "g.xcl", c.list);
    RunResult r = folder.Run({"-GenerateCF", "-DIR:" + folder.WindowsForm(folder.Work()), "g.xcl"});
    CString own, other;
    own.LoadString(c.missing);
    other.LoadString(c.other);
    EXPECT_EQ(r.err.find(other.GetString()), std::string::npos) << c.name << "\n" << r.err;
    // Until the generator exists its branch says so and fails; once it exists it runs.
    if (r.err.find(own.GetString()) != std::string::npos)
      EXPECT_EQ(r.status, 1) << c.name << "\n" << r.err;
  }
}

TEST(AboutBox, TextsFromTheVersionRecord) {
  EXPECT_EQ(ProgramLanguage(), 0x0407);
  SYSTEMTIME t{};
  t.wYear = 2031;
  t.wMonth = 5;
  t.wDay = 2;
  SetTestClock(&t);
  CString product, details;
  wintest::RespondToDialog(IDD_ABOUTBOX, [&](HWND h) {
    product = wintest::ControlText(h, IDC_ABOUT_PRODUCT);
    details = wintest::ControlText(h, IDC_ABOUT_TEXT);
    std::string png = std::string(PROJECT_BINARY_DIR) + "/app_about_box.png";
    EXPECT_TRUE(wintest::GrabWindowPng(h, png.c_str()));
    wintest::PressButton(h, IDOK);
  }, 1);
  CAboutDlg dlg;
  EXPECT_EQ(dlg.DoModal(), IDOK);
  SetTestClock(nullptr);
  EXPECT_EQ(std::string(product.GetString()), std::string("QAP Transfer ") + QAPT_PRODUCT_VERSION);
  std::string text = details.GetString();
  std::string head = std::string(" ") + QAPT_FILE_VERSION + "\r\n\r\n";
  EXPECT_NE(text.find(head), std::string::npos) << text;
  EXPECT_NE(text.find(" 2031\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\r\nAlle Rechte vorbehalten."), std::string::npos) << text;
}

TEST(AboutBox, PlaceholderVersionShowsTheProductAlone) {
  static const VersionStringTemplate strings[] = {
      {"ProductName", "Produkt"},        {"ProductVersion", "*quvvinfo*123456789012345"},
      {"FileDescription", "Beschreibung"}, {"FileVersion", "9.8.7"},
      {"LegalCopyright", "(C)"},         {"CompanyName", "Firma"},
  };
  static const VersionResourceTemplate record = {0x0409, 0x04B0, strings, 6};
  RegisterVersionResource(&record);
  TAboutTexts texts;
  ASSERT_TRUE(ReadAboutTexts(2030, texts));
  RegisterVersionResource(&g_ProgramVersion);
  EXPECT_EQ(std::string(texts.product.GetString()), "Produkt");
  EXPECT_EQ(std::string(texts.details.GetString()),
            "Beschreibung 9.8.7\r\n\r\n(C) 2030\r\nFirma\r\nAlle Rechte vorbehalten.");
  // The program's own record is back.
  EXPECT_EQ(ProgramLanguage(), 0x0407);
}

TEST(VersionRecord, QueriesAreBoundedAndOnlyTheProgramHasOne) {
  char module[MAX_PATH] = {};
  ::GetModuleFileName(nullptr, module, MAX_PATH);
  DWORD handle = 1;
  DWORD size = ::GetFileVersionInfoSize(module, &handle);
  EXPECT_EQ(handle, 0u);
  ASSERT_GT(size, 16u);
  EXPECT_EQ(::GetFileVersionInfoSize("C:\\anderes.exe", &handle), 0u);
  std::vector<BYTE> block(size);
  EXPECT_FALSE(::GetFileVersionInfo(module, 0, size - 1, block.data()));
  ASSERT_TRUE(::GetFileVersionInfo(module, 0, size, block.data()));
  struct Case {
    const char* query;
    const char* value;  // nullptr: no such value
  };
  const Case cases[] = {
      {"\\StringFileInfo\\040704b0\\ProductName", "QAP Transfer"},
      {"\\StringFileInfo\\040704B0\\productname", "QAP Transfer"},
      {"\\StringFileInfo\\040704b0\\FileVersion", QAPT_FILE_VERSION},
      {"\\StringFileInfo\\040904b0\\ProductName", nullptr},
      {"\\StringFileInfo\\040704b0\\Unbekannt", nullptr},
      {"\\StringFileInfo\\040704b0", nullptr},
      {"\\", nullptr},
  };
  for (const Case& c : cases) {
    void* data = nullptr;
    UINT length = 0;
    BOOL found = ::VerQueryValue(block.data(), c.query, &data, &length);
    EXPECT_EQ(found != FALSE, c.value != nullptr) << c.query;
    if (found && c.value) {
      EXPECT_STREQ(static_cast<const char*>(data), c.value) << c.query;
      EXPECT_EQ(length, strlen(c.value) + 1) << c.query;
    }
  }
  // A block cut short is read no further than its own size says.
  block[4] = 20;
  block[5] = block[6] = block[7] = 0;
  void* data = nullptr;
  UINT length = 0;
  EXPECT_FALSE(::VerQueryValue(block.data(), "\\StringFileInfo\\040704b0\\ProductName", &data, &length));
}

}  // namespace

}  // namespace test_usermode_start
