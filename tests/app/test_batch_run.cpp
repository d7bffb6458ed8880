// End to end: the program runs command lists in its batch modes against the simulated controller,
// as a process with no display, and returns the exit status of its exit code.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

#include "core/qvfile.h"
#include "tests/app/run_program.h"
#include "tests/compactflash/updatebuilder.h"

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

// A run removes the entries of its windows from the runtime folder as it ends: none is left to be
// A settings file or the registry store that is a pipe (or another file that is none) is never
// waited for: the run ends with its result and its log, with the settings' defaults, and the pipe
// is left as it is.
TEST(BatchRun, SettingsFilesThatArePipesAreNotWaitedFor) {
  const char* const kinds[] = {"cfg/QV/QAPTransfer/QAPTransfer.ini", "reg/HKEY_CURRENT_USER.reg",
                               "reg/HKEY_LOCAL_MACHINE.reg"};
  for (const char* kind : kinds) {
    SCOPED_TRACE(kind);
    ProgramFolder f;
    const fs::path pipe = f.root / kind;
    fs::create_directories(pipe.parent_path());
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    WriteText(f.Work() / "list.xcl", "Remark \"nichts\"\r\n");
    const pid_t pid = f.Start({"-silent", (f.Work() / "list.xcl").string(), (f.Work() / "list.log").string()},
                              {"QAPT_REGISTRY_DIR=" + (f.root / "reg").string()});
    ASSERT_TRUE(f.EndsWithin(pid, 60000)) << "the run waits for a writer of the pipe";
    const RunResult r = f.Finish(pid);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(ReadText(f.Work() / "list.log").find("ABLAUF FERTIG (ERFOLGREICH)"), std::string::npos) << r.err;
    struct stat st;
    ASSERT_EQ(lstat(pipe.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
  }
}

// taken for a window of a later process that gets the same pid.
TEST(BatchRun, ARunLeavesNoWindowEntryBehind) {
  ProgramFolder f;
  f.CopyExamples();
  const fs::path runtime = f.root / "rt";
  fs::create_directories(runtime);
  fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
  for (const char* mode : {"-silent", "-autoclose"}) {
    RunResult r = f.Run({mode, (f.Work() / "example.xcl").string(), (f.Work() / "example.log").string()},
                        {"XDG_RUNTIME_DIR=" + runtime.string()});
    EXPECT_EQ(r.status, 0) << mode << "\n" << r.err;
    std::vector<std::string> left;
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(runtime, ec))
      if (e.path().extension() == ".win") left.push_back(e.path().filename().string());
    EXPECT_TRUE(left.empty()) << mode << ": " << (left.empty() ? "" : left.front());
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
        // A pipe in the list's place is never opened: it is named as what it is.
        FailureCase{"ListIsAPipe", "<FIFO>", {"-silent", "<LIST>", "<LOG>"}, 28320, "",
                    "wird nicht gelesen: sie ist keine Datei, sondern eine Pipe.", ""}),
    [](const ::testing::TestParamInfo<FailureCase>& i) { return std::string(i.param.name); });

TEST(BatchRun, ColdstartTakesTheCpuOfflineAndBack) {
  ProgramFolder f;
  fs::path list = f.Work() / "cold.xcl", log = f.Work() / "cold.log";
  // The time-out is an hour: a line that waited it out instead of ending when the CPU is back would
  // run into the test's own time-out, so no wall-clock bound of the machine's load is needed.
  WriteText(list, std::string(kConnection) + "Coldstart \"3600\"\r\nPLCStatus\r\n");
  WriteText(f.root / "stations.txt", "[station S1]\nmatch = COM1\nrestart = 2500\n");
  RunResult r = f.Run({"-silent", list.string(), log.string()},
                      {"QAPCOM_STATION_FILE=" + (f.root / "stations.txt").string()});
  EXPECT_EQ(r.status, 0) << r.err;
  std::string text = ReadText(log);
  // The line ends when the CPU is back, long before its time-out, and it then runs cold-started.
  EXPECT_NE(text.find("Coldstart \"3600\" ERFOLGREICH\r\n4: PLCStatus\r\nColdStart\r\n"), std::string::npos) << text;
  // Never before the station's restart of 2.5 s is over.
  EXPECT_GT(r.seconds, 2.5);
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

// A module name of more than 10 characters is cut to its first 10 with a row that says so, and the
// transfer goes on: the station holds the module under the cut name, and an Upload writes its
// file only under the name the module gets.
TEST(BatchRun, LongModuleNamesAreCutToTen) {
  ProgramFolder f;
  f.CopyExamples();
  fs::path list = f.Work() / "names.xcl", log = f.Work() / "names.log";
  WriteText(list, std::string(kConnection) +
                      "Download \"example.qv\", \"RAM\", \"ModuleName=ABCDEFGHIJKL\"\r\n"
                      "GetModuleVersion \"ABCDEFGHIJ\"\r\n"
                      "Upload \"ABCDEFGHIJ\", \"up.qv\", \"ModuleName=RENAMEDTOOLONG\"\r\n"
                      "Download \"example.qv\", \"RAM\", \"ModuleName=EXACTLY10C\"\r\n");
  RunResult r = f.Run({"-silent", list.string(), log.string()});
  const std::string text = ReadText(log);
  EXPECT_EQ(r.status, 0) << r.err << text;
  for (const char* row : {"Modulname \"ABCDEFGHIJKL\" ist länger als 10 Zeichen: das Modul heißt \"ABCDEFGHIJ\".\r\n"
                          "Download \"example.qv\", \"RAM\", \"ModuleName=ABCDEFGHIJKL\" ERFOLGREICH",
                          "GetModuleVersion \"ABCDEFGHIJ\" ERFOLGREICH",
                          "Modulname \"RENAMEDTOOLONG\" ist länger als 10 Zeichen: das Modul heißt \"RENAMEDTOO\".",
                          "Upload \"ABCDEFGHIJ\", \"up.qv\", \"ModuleName=RENAMEDTOOLONG\" ERFOLGREICH"})
    EXPECT_NE(text.find(row), std::string::npos) << row << "\n" << text;
  // A name of 10 characters is no longer than a module holds.
  EXPECT_EQ(text.find("EXACTLY10C\" ist"), std::string::npos) << text;
  CQVFile uploaded;
  ASSERT_EQ(uploaded.Load(f.WindowsForm(f.Work() / "up.qv").c_str()), 0) << text;
  EXPECT_STREQ(uploaded.GetName(), "RENAMEDTOO");
}

// With -servicemode the first Download of a module file (or a Delete) resets the controller into
// service mode; an operating-system update file does not, whatever its file name, and a module
// file does, whatever its name.
TEST(BatchRun, ServiceModeIsEnteredForModulesKnownByTheirContent) {
  const struct {
    const char* name;
    const char* file;
    bool update;   // the file is an operating-system update file
    bool enters;
  } cases[] = {
      {"a module", "m.qv", false, true},
      {"a module named as an update file", "m.upd", false, true},
      {"an update file named as a module", "os.qv", true, false},
      {"an update file named as one", "os.upd", true, false},
  };
  for (const auto& c : cases) {
    ProgramFolder f;
    const fs::path module = fs::path(PROJECT_SOURCE_DIR) / "examples" / "example.qv";
    if (c.update) {
      using namespace updtest;
      const Bytes update = UpdateFile({VersionSection("V2.90", "/boot.img", "C:\\RPS", "C:\\SYS"),
                                       ImageSection(Pattern(3000, 3))});
      WriteText(f.Work() / c.file, std::string(update.begin(), update.end()));
    } else {
      fs::copy_file(module, f.Work() / c.file);
    }
    fs::path list = f.Work() / "service.xcl", log = f.Work() / "service.log";
    WriteText(list, std::string("OnErrorResume\r\n") + kConnection + "Download \"" + c.file + "\", \"RAM\"\r\n");
    RunResult r = f.Run({"-silent", "-servicemode", "-DIR:" + f.WindowsForm(f.Work()), list.string(), log.string()});
    const std::string text = ReadText(log);
    EXPECT_EQ(text.find("SPS im Servicemodus starten...") != std::string::npos, c.enters) << c.name << "\n" << text;
    if (!c.update) EXPECT_EQ(r.status, 0) << c.name << "\n" << r.err << text;
  }
}

// Runs the program as ProgramFolder::Run does, but ends it when it is still running after the
// bound: a wait that is far too long fails the test instead of holding it. ended: whether the
// program ended by itself.
RunResult RunBounded(const ProgramFolder& f, const std::vector<std::string>& args,
                     const std::vector<std::string>& env, int boundSeconds, bool* ended) {
  const pid_t pid = f.Start(args, env);
  *ended = false;
  for (int i = 0; pid > 0 && i < boundSeconds * 10 && !*ended; ++i) {
    siginfo_t info{};
    *ended = waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
    if (!*ended) usleep(100000);
  }
  if (pid > 0 && !*ended) ::kill(pid, SIGKILL);
  return f.Finish(pid);
}

// A CPU-state line's time-out is the number it gives: "0" (or a negative or no number) ends the
// wait at the first tick after the acknowledgement, also when the CPU does not come back; and a
// Connection's "WT=0" tries once instead of waiting 30 seconds.
TEST(BatchRun, WaitsOfZeroSecondsEndAtTheFirstTick) {
  const struct {
    const char* name;
    const char* station;
    std::string lines;
    const char* row;  // the row the log holds
  } cases[] = {
      {"Coldstart 0", "neverreturns = yes\n", std::string(kConnection) + "Coldstart \"0\"\r\n", "Coldstart \"0\" ERFOLGREICH"},
      {"Warmstart 0", "neverreturns = yes\n", std::string(kConnection) + "Warmstart \"0\"\r\n", "Warmstart \"0\" ERFOLGREICH"},
      {"Diagnose below 0", "neverreturns = yes\n", std::string(kConnection) + "Diagnose \"-3\"\r\n",
       "Diagnose \"-3\" ERFOLGREICH"},
      {"Stop without a number", "neverreturns = yes\n", std::string(kConnection) + "Stop \"x\"\r\n",
       "Stop \"x\" ERFOLGREICH"},
      {"Connection WT=0 to an unplugged station", "plugged = no\n",
       "OnErrorResume\r\nConnection \"/IF=COM1\", \"/CN=1\", \"WT=0\"\r\nSetVar \"Danach\", \"1\"\r\n", "QAP Fehler # 4808"},
      {"Connection WT=0", "", "Connection \"/IF=COM1\", \"/CN=1\", \"WT=0\"\r\n",
       "Connection \"/IF=COM1\", \"/CN=1\", \"WT=0\" ERFOLGREICH"},
  };
  for (const auto& c : cases) {
    ProgramFolder f;
    fs::path list = f.Work() / "wait.xcl", log = f.Work() / "wait.log";
    WriteText(list, c.lines);
    WriteText(f.root / "stations.txt", std::string("[station S1]\nmatch = COM1\n") + c.station);
    bool ended = false;
    const RunResult r = RunBounded(f, {"-silent", list.string(), log.string()},
                                   {"QAPCOM_STATION_FILE=" + (f.root / "stations.txt").string()}, 60, &ended);
    const std::string text = ReadText(log);
    ASSERT_TRUE(ended) << c.name << ": still waiting after 60 s\n" << text;
    EXPECT_NE(text.find(c.row), std::string::npos) << c.name << "\n" << r.err << text;
  }
}

}  // namespace

}  // namespace test_batch_run
