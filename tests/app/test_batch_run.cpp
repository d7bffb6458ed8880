// End to end: the program runs command lists in its batch modes against the simulated controller,
// as a process with no display, and returns the exit status of its exit code.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

#include "tests/app/run_program.h"

namespace test_batch_run {

using namespace apptest;

namespace {

TEST(BatchRun, ExampleListSucceedsWithTheExpectedLog) {
  ProgramFolder f;
  f.CopyExamples();
  RunResult r = f.Run({"-silent", (f.Work() / "example.xcl").string(), (f.Work() / "example.log").string()});
  EXPECT_EQ(r.status, 0) << r.err;
  std::string log = MaskLog(ReadText(f.Work() / "example.log"), f.WindowsForm(f.Work()));
  EXPECT_EQ(log, ReadText(fs::path(TEST_SOURCE_DIR) / "data" / "example.log"));
  // The module list file holds the same rows with CR LF.
  std::string list = ReadText(f.Work() / "modules.txt");
  EXPECT_EQ(list.rfind("[Modulliste]\r\nEXAMPLE V1.02, UserRAM, ", 0), 0u) << list;
  EXPECT_NE(r.err.find("exit code 0"), std::string::npos);
}

// The list of a batch or user-mode run goes to the head of the recent files, as a list opened in
// the window does; the earlier ones move down.
TEST(BatchRun, TheRunListGoesToTheHeadOfTheRecentFiles) {
  ProgramFolder f;
  const struct {
    const char* mode;
    const char* list;
  } runs[] = {{"-silent", "erste.xcl"}, {"-autoclose", "zweite.xcl"}, {"-custom", "dritte.xcl"}, {"-automatic", "erste.xcl"}};
  std::vector<std::string> recent;  // newest first
  for (const auto& run : runs) {
    WriteText(f.Work() / run.list, "Remark \"nichts\"\r\n");
    const std::string list = f.WindowsForm(f.Work() / run.list);
    RunResult r = f.Run({run.mode, list, f.WindowsForm(f.Work() / "run.log")});
    EXPECT_EQ(r.status, 0) << run.mode << "\n" << r.err;
    recent.erase(std::remove(recent.begin(), recent.end(), list), recent.end());
    recent.insert(recent.begin(), list);
    const std::string ini = ReadText(f.root / "cfg" / "QV" / "QAPTransfer" / "QAPTransfer.ini");
    for (size_t k = 0; k < recent.size(); ++k) {
      const std::string entry = "FileName" + std::to_string(k + 1) + "=" + recent[k];
      const size_t at = ini.find(entry);
      ASSERT_NE(at, std::string::npos) << run.mode << " " << k << "\n" << ini;
      EXPECT_TRUE(ini[at + entry.size()] == '\r' || ini[at + entry.size()] == '\n') << run.mode << " " << k << "\n" << ini;
    }
  }
}

// Without a runtime folder of the session the program names its own to the window toolkit, so a
// batch run writes nothing to standard error but its exit line.
TEST(BatchRun, NoRuntimeFolderOfTheSessionGivesNoWarning) {
  ProgramFolder f;
  f.CopyExamples();
  const char* had = getenv("XDG_RUNTIME_DIR");
  std::string saved = had ? had : "";
  unsetenv("XDG_RUNTIME_DIR");
  RunResult r = f.Run({"-silent", (f.Work() / "example.xcl").string(), (f.Work() / "example.log").string()});
  if (had) setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.find("XDG_RUNTIME_DIR"), std::string::npos) << r.err;
}

// Each batch mode fails with the full code on standard error and its mapped status.
struct FailureCase {
  const char* name;
  std::string list;         // content of the list ("" = no list file is written)
  std::vector<std::string> args;  // "<LIST>" and "<LOG>" stand for the files
  int code;
  const char* logText;      // expected in the log ("" = no log expected)
  const char* errText;      // expected on standard error before the exit line
  const char* stationFile;  // simulator stations ("" = built-in)
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class BatchFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(BatchFailure, EndsWithItsCode) {
  const FailureCase& c = GetParam();
  ProgramFolder f;
  f.CopyExamples();
  fs::path list = f.Work() / "case.xcl", log = f.Work() / "case.log";
  if (c.list == "<FIFO>") ASSERT_EQ(mkfifo(list.c_str(), 0600), 0);  // a pipe where the list should be
  else if (!c.list.empty()) WriteText(list, c.list);
  std::vector<std::string> args;
  for (const auto& a : c.args) {
    args.push_back(a == "<LIST>" ? list.string() : a == "<LOG>" ? log.string() : a);
  }
  std::vector<std::string> env;
  if (*c.stationFile) {
    WriteText(f.root / "stations.txt", c.stationFile);
    env.push_back("QAPCOM_STATION_FILE=" + (f.root / "stations.txt").string());
  }
  RunResult r = f.Run(args, env);
  int status = (c.code & 0xFF) == 0 ? 255 : (c.code & 0xFF);
  EXPECT_EQ(r.status, status) << r.err;
  std::string exitLine = "exit code " + std::to_string(c.code) + "\n";
  ASSERT_GE(r.err.size(), exitLine.size()) << r.err;
  EXPECT_EQ(r.err.substr(r.err.size() - exitLine.size()), exitLine) << r.err;
  if (*c.errText) {
    size_t text = r.err.find(c.errText);
    EXPECT_NE(text, std::string::npos) << r.err;
    EXPECT_LT(text, r.err.size() - exitLine.size());
  }
  if (*c.logText) {
    EXPECT_NE(ReadText(log).find(c.logText), std::string::npos) << ReadText(log);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BatchFailure,
    ::testing::Values(
        FailureCase{"MissingModuleFile", std::string(kConnection) + "Download \"fehlt.qv\", \"RAM\"\r\n",
                    {"-silent", "<LIST>", "<LOG>"}, 28320, "Datei nicht gefunden \"", "", ""},
        FailureCase{"UnpluggedStation", "Connection \"/IF=COM1\", \"/CN=1\", \"WT=2\"\r\nPLCStatus\r\n",
                    {"-automatic", "<LIST>", "<LOG>"}, 4808, "QAP Fehler # 4808", "",
                    "[station S1]\nmatch = COM1\nplugged = no\n"},
        // The start-up connection of -CONN: ends the program with the library's code after its wait.
        FailureCase{"StartupConnectionFails", "PLCStatus\r\n",
                    {"-silent", "-CONN:'/IF=COM1' '/CN=1' 'WT=5'", "<LIST>", "<LOG>"}, 4808,
                    "Verbindung aufbauen...\r\n\"/IF=COM1\", \"/CN=1\", \"WT=5\"", "",
                    "[station S1]\nmatch = COM1\nplugged = no\n"},
        // A station file whose preloaded module cannot be loaded stops the simulator's start with
        // a clear message; the connection then fails with the library's code.
        FailureCase{"PreloadFails", "Connection \"/IF=COM1\", \"/CN=1\", \"WT=2\"\r\nPLCStatus\r\n",
                    {"-silent", "<LIST>", "<LOG>"}, 12062, "QAP Fehler # 12062",
                    "line 2: module file \"/nonexistent/x.qv\" cannot be read",
                    "[station S1]\nmodule = Ram /nonexistent/x.qv\n"},
        FailureCase{"NoListGiven", "", {"-silent"}, 28321, "", "Kein Dateiname angegeben!", ""},
        FailureCase{"ListMissing", "", {"-autoclose", "<LIST>"}, 28320, "", "nicht gefunden.", ""},
        FailureCase{"ListIsAPipe", "<FIFO>", {"-silent", "<LIST>", "<LOG>"}, 28320, "", "nicht gefunden.", ""}),
    [](const ::testing::TestParamInfo<FailureCase>& i) { return std::string(i.param.name); });

TEST(BatchRun, ColdstartTakesTheCpuOfflineAndBack) {
  ProgramFolder f;
  fs::path list = f.Work() / "cold.xcl", log = f.Work() / "cold.log";
  WriteText(list, std::string(kConnection) + "Coldstart \"60\"\r\nPLCStatus\r\n");
  WriteText(f.root / "stations.txt", "[station S1]\nmatch = COM1\nrestart = 2500\n");
  RunResult r = f.Run({"-silent", list.string(), log.string()},
                      {"QAPCOM_STATION_FILE=" + (f.root / "stations.txt").string()});
  EXPECT_EQ(r.status, 0) << r.err;
  std::string text = ReadText(log);
  // The line ends when the CPU is back, long before its time-out, and it then runs cold-started.
  EXPECT_NE(text.find("Coldstart \"60\" ERFOLGREICH\r\n4: PLCStatus\r\nColdStart\r\n"), std::string::npos) << text;
  EXPECT_GT(r.seconds, 2.5);
  EXPECT_LT(r.seconds, 30.0);
}

TEST(BatchRun, DownloadCheckSkipsAModuleAlreadyThere) {
  ProgramFolder f;
  f.CopyExamples();
  fs::path list = f.Work() / "check.xcl", log = f.Work() / "check.log";
  WriteText(list, std::string(kConnection) +
                      "Download \"example.qv\", \"RAM\"\r\nDownload \"example.qv\", \"RAM\", \"CHECK\"\r\n"
                      "GetModuleVersion \"EXAMPLE\"\r\n");
  RunResult r = f.Run({"-silent", list.string(), log.string()});
  EXPECT_EQ(r.status, 0) << r.err;
  std::string text = ReadText(log);
  EXPECT_NE(text.find("\"CHECK\"\r\nDownload \xC3\xBC" "bersprungen -> Modul bereits am Zielsystem\r\n"),
            std::string::npos)
      << text;
  // The module is on the station: its version is read through a module object of its own.
  EXPECT_NE(text.find("GetModuleVersion \"EXAMPLE\" ERFOLGREICH"), std::string::npos) << text;
}

}  // namespace

}  // namespace test_batch_run
