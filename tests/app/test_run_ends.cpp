// How a run of the program ends, tested as processes: a CPU-state line succeeds only for a CPU that
// was reached, a Wait never ends before its time, a signal at the program's very end gives the code
// already reported, a break-off ends the programs a Call started down to the last one, and an
// instance ended by a signal or killed gives its log name back.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <sstream>
#include <thread>

#include "tests/app/run_program.h"
#include "tests/support/pausepoint.h"

namespace test_run_ends {

using namespace apptest;

namespace {

const char* const kUnplugged = "[station S1]\nmatch = COM1\nplugged = no\n";
const char* const kGoodConnection = "Connection \"/IF=COM1 /BD=57600\", \"/CN=1\", \"WT=10\"";
const char* const kFailedConnection = "Connection \"/IF=COM1 /BD=57600\", \"/CN=1\", \"WT=1\"";

// One program run of the table: its folder, its list and its process.
struct TStarted {
  std::string name;
  std::unique_ptr<ProgramFolder> folder;
  pid_t pid = 0;
  bool userMode = false;
};

// Starts the list in a folder of its own, in the silent batch mode or in user mode (whose lines
// before the first Menu line run, and which closes by itself without a display).
TStarted StartList(const std::string& name, const std::string& list, const std::string& stations, bool userMode) {
  TStarted s;
  s.name = name;
  s.userMode = userMode;
  s.folder = std::make_unique<ProgramFolder>();
  const ProgramFolder& f = *s.folder;
  WriteText(f.Work() / "list.xcl", list + (userMode ? "Menu \"Datei:Ende\", \"Remark \"x\"\"\r\n" : ""));
  std::vector<std::string> env;
  if (!stations.empty()) {
    WriteText(f.root / "stations.txt", stations);
    env.push_back("QAPCOM_STATION_FILE=" + (f.root / "stations.txt").string());
  }
  s.pid = f.Start({userMode ? "-custom" : "-silent", f.WindowsForm(f.Work() / "list.xcl"), f.WindowsForm(f.Work() / "list.log")},
                  env);
  return s;
}

// Whether a started program has ended (it is left to be reaped).
bool HasEnded(pid_t pid) {
  siginfo_t info{};
  return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
}

// Waits for the run and gives its result and its log.
RunResult EndOf(TStarted& s, std::string& log) {
  const bool ended = s.folder->EndsWithin(s.pid, 120000);
  RunResult r = s.folder->Finish(s.pid);
  log = ReadText(s.folder->Work() / "list.log");
  EXPECT_TRUE(ended) << s.name << ": still running after 120 s\n" << log;
  return r;
}

// The log's rows after the first one that starts with 'line' (the line's own result follows it).
std::string RowsFrom(const std::string& log, const std::string& line) {
  const size_t at = log.find(line);
  return at == std::string::npos ? std::string() : log.substr(at);
}

}  // namespace

// Coldstart, Warmstart, Diagnose and Stop with each wait, after a Connection that failed and after
// one that connected: after the failed one the line fails with the library's code (the CPU was
// never reached and acknowledged nothing), after the good one it succeeds.
void ExpectStateLinesSucceedOnlyForAReachedCpu(const char* keyword, bool userMode) {
  struct TCase {
    std::string name, stateLine;
    bool connected, userMode;
  };
  std::vector<TCase> cases;
  for (const char* wait : {"0", "1", "2"})
    for (bool connected : {false, true}) {
      const std::string line = std::string(keyword) + " \"" + wait + "\"";
      cases.push_back({line + (connected ? " after a good" : " after a failed") + " Connection" +
                           (userMode ? ", user mode" : ", silent"),
                       line, connected, userMode});
    }
  const size_t kAtOnce = 6;
  for (size_t first = 0; first < cases.size(); first += kAtOnce) {
    std::vector<std::pair<const TCase*, TStarted>> started;
    for (size_t i = first; i < cases.size() && i < first + kAtOnce; ++i) {
      const TCase& c = cases[i];
      const std::string list = std::string("OnErrorResume\r\n") + (c.connected ? kGoodConnection : kFailedConnection) +
                               "\r\n" + c.stateLine + "\r\nRemark \"danach\"\r\n";
      started.emplace_back(&c, StartList(c.name, list, c.connected ? "" : kUnplugged, c.userMode));
    }
    for (auto& [c, s] : started) {
      SCOPED_TRACE(c->name);
      ASSERT_GT(s.pid, 0);
      std::string log;
      const RunResult r = EndOf(s, log);
      const std::string own = RowsFrom(log, c->stateLine);
      ASSERT_FALSE(own.empty()) << log;
      if (c->connected) {
        EXPECT_EQ(LastLine(r.err), "exit code 0") << log;
        // The row after the line is its success.
        EXPECT_EQ(own.rfind(c->stateLine + "\r\n" + c->stateLine + " ERFOLGREICH\r\n", 0), 0u) << log;
      } else {
        EXPECT_EQ(LastLine(r.err), "exit code 4808") << log;
        EXPECT_EQ(own.find(c->stateLine + " ERFOLGREICH"), std::string::npos) << log;
        // The state line's own failure, after the Connection's.
        EXPECT_NE(own.find("QAP Fehler # 4808"), std::string::npos) << log;
      }
      EXPECT_NE(own.find("Remark \"danach\""), std::string::npos) << log;
    }
  }
}

// Each keyword in each mode is a test of its own (six runs each), so that the table stays short
// on a busy machine.
struct TStateLineCase {
  const char* keyword;
  bool userMode;
};

class CpuStateTable : public ::testing::TestWithParam<TStateLineCase> {};

TEST_P(CpuStateTable, SucceedsOnlyForACpuThatWasReached) {
  ExpectStateLinesSucceedOnlyForAReachedCpu(GetParam().keyword, GetParam().userMode);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, CpuStateTable,
    ::testing::Values(TStateLineCase{"Coldstart", false}, TStateLineCase{"Warmstart", false},
                      TStateLineCase{"Diagnose", false}, TStateLineCase{"Stop", false}, TStateLineCase{"Coldstart", true},
                      TStateLineCase{"Warmstart", true}, TStateLineCase{"Diagnose", true}, TStateLineCase{"Stop", true}),
    [](const ::testing::TestParamInfo<TStateLineCase>& i) {
      return std::string(i.param.keyword) + (i.param.userMode ? "InUserMode" : "Silent");
    });

// A CPU that restarts from an earlier state line and never comes back acknowledges no further
// one: Coldstart "0" succeeds once the restart was acknowledged, the Warmstart after it fails with
// the library's code, with and without user mode.
TEST(CpuStateLines, ALineForACpuThatStillRestartsFails) {
  for (bool userMode : {false, true}) {
    SCOPED_TRACE(userMode ? "user mode" : "silent");
    const std::string list = std::string("OnErrorResume\r\n") + kGoodConnection + "\r\nColdstart \"0\"\r\nWarmstart \"1\"\r\n";
    TStarted s = StartList("restart", list, "[station S1]\nmatch = COM1\nneverreturns = yes\n", userMode);
    ASSERT_GT(s.pid, 0);
    std::string log;
    const RunResult r = EndOf(s, log);
    EXPECT_NE(log.find("Coldstart \"0\" ERFOLGREICH"), std::string::npos) << log;
    const std::string own = RowsFrom(log, "Warmstart \"1\"");
    EXPECT_EQ(own.find("Warmstart \"1\" ERFOLGREICH"), std::string::npos) << log;
    EXPECT_NE(own.find("QAP Fehler # 4808"), std::string::npos) << log;
    EXPECT_EQ(LastLine(r.err), "exit code 4808") << log;
  }
}

// A CPU that came back while another line ran (a Wait) takes the next state line again.
TEST(CpuStateLines, ALineForACpuBackFromItsRestartSucceeds) {
  for (bool userMode : {false, true}) {
    SCOPED_TRACE(userMode ? "user mode" : "silent");
    const std::string list =
        std::string(kGoodConnection) + "\r\nColdstart \"0\"\r\nWait \"3\"\r\nWarmstart \"1\"\r\n";
    TStarted s = StartList("back", list, "", userMode);
    ASSERT_GT(s.pid, 0);
    std::string log;
    const RunResult r = EndOf(s, log);
    EXPECT_NE(log.find("Warmstart \"1\" ERFOLGREICH"), std::string::npos) << log;
    EXPECT_EQ(LastLine(r.err), "exit code 0") << log;
  }
}

// A Wait as a whole process never ends before its time, in a loop of runs (only the lower bound
// is tight: a busy machine makes a run longer, never shorter). The layer's timer itself is held
// to its time in the window layer's tests, where no process start hides a short wait.
TEST(Waits, AWaitAsAWholeProcessNeverEndsBeforeItsTime) {
  using Clock = std::chrono::steady_clock;
  for (int round = 0; round < 3; ++round) {
    struct TTimed {
      int seconds;
      Clock::time_point start;
      TStarted run;
    };
    std::vector<TTimed> started;
    for (int seconds : {1, 3, 1, 3}) {
      const Clock::time_point at = Clock::now();
      started.push_back({seconds, at,
                         StartList("Wait " + std::to_string(seconds), "Wait \"" + std::to_string(seconds) + "\"\r\n", "", false)});
    }
    for (TTimed& t : started) {
      SCOPED_TRACE(t.run.name);
      ASSERT_GT(t.run.pid, 0);
      std::string log;
      const RunResult r = EndOf(t.run, log);
      const double took = std::chrono::duration<double>(Clock::now() - t.start).count();
      EXPECT_GE(took, t.seconds) << log;
      EXPECT_EQ(LastLine(r.err), "exit code 0") << log;
      EXPECT_NE(log.find("Wait \"" + std::to_string(t.seconds) + "\" ERFOLGREICH"), std::string::npos) << log;
    }
  }
}

// A SIGINT or SIGTERM that comes once the program has written "exit code N" (held there by a pause
// point) neither crashes it nor changes its end: the status is N, in a loop of runs.
TEST(ProgramEnd, ASignalAfterTheExitCodeLineGivesThatCode) {
  for (int round = 0; round < 6; ++round) {
    const int sig = round % 2 ? SIGINT : SIGTERM;
    SCOPED_TRACE(std::string(sig == SIGINT ? "SIGINT" : "SIGTERM") + ", round " + std::to_string(round));
    ProgramFolder f;
    testsupport::HeldPausePoint end("program-exit-code-written");
    WriteText(f.Work() / "list.xcl", "Remark \"eins\"\r\nRemark \"zwei\"\r\n");
    const pid_t pid = f.Start({"-silent", f.WindowsForm(f.Work() / "list.xcl"), f.WindowsForm(f.Work() / "list.log")},
                              {end.Env()});
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(end.WaitReached([&] { return HasEnded(pid); }));
    EXPECT_EQ(LastLine(ReadText(f.root / "stderr.txt")), "exit code 0");
    ASSERT_EQ(::kill(pid, sig), 0);
    // A second one as well: neither is a break-off of a run any more.
    ASSERT_EQ(::kill(pid, sig), 0);
    end.Release();
    ASSERT_TRUE(f.EndsWithin(pid, 60000));
    int ws = 0;
    ASSERT_EQ(waitpid(pid, &ws, 0), pid);
    ASSERT_TRUE(WIFEXITED(ws)) << "ended by signal " << (WIFSIGNALED(ws) ? WTERMSIG(ws) : 0);
    EXPECT_EQ(WEXITSTATUS(ws), 0);
    EXPECT_EQ(LastLine(ReadText(f.root / "stderr.txt")), "exit code 0");
  }
}

namespace {

// The processes of this user whose command line holds the text (the programs of one test folder).
std::vector<pid_t> ProcessesNaming(const std::string& text) {
  std::vector<pid_t> found;
  for (const auto& e : fs::directory_iterator("/proc")) {
    const std::string name = e.path().filename().string();
    if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit)) continue;
    std::string cmdline = ReadText(e.path() / "cmdline");
    std::replace(cmdline.begin(), cmdline.end(), '\0', ' ');
    std::string stat = ReadText(e.path() / "stat");
    const size_t close = stat.rfind(')');
    // A zombie has ended; its parent reaps it.
    if (close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z') continue;
    if (cmdline.find(text) != std::string::npos) found.push_back(static_cast<pid_t>(std::stoi(name)));
  }
  return found;
}

}  // namespace

// A break-off ends the program a Call started and the programs that one started: A calls B, B
// calls C, C waits; SIGTERM to A ends A with 28331 and leaves none of them running.
TEST(ProgramEnd, ABreakOffEndsTheCalledProgramsDownToTheLast) {
  ProgramFolder f;
  const std::string program = f.WindowsForm(fs::path(PROJECT_BINARY_DIR) / "bin" / "qaptransfer");
  auto call = [&](const char* list) {
    return "Call \"" + program + "\", \"-silent " + f.WindowsForm(f.Work() / (std::string(list) + ".xcl")) + " " +
           f.WindowsForm(f.Work() / (std::string(list) + ".log")) + "\"\r\n";
  };
  WriteText(f.Work() / "a.xcl", call("b"));
  WriteText(f.Work() / "b.xcl", call("c"));
  WriteText(f.Work() / "c.xcl", "Remark \"C wartet\"\r\nWait \"60\"\r\n");
  const pid_t a = f.Start({"-silent", f.WindowsForm(f.Work() / "a.xcl"), f.WindowsForm(f.Work() / "a.log")});
  ASSERT_GT(a, 0);
  // C's Wait has begun: the whole chain runs.
  for (int i = 0; i < 2400 && ReadText(f.Work() / "c.log").find("Wait \"60\"") == std::string::npos; ++i) usleep(50000);
  ASSERT_NE(ReadText(f.Work() / "c.log").find("Wait \"60\""), std::string::npos) << ReadText(f.Work() / "a.log");
  const std::string mark = f.WindowsForm(f.Work());
  ASSERT_EQ(ProcessesNaming(mark + "\\c.xcl").size(), 1u);
  ASSERT_EQ(::kill(a, SIGTERM), 0);
  const bool ended = f.EndsWithin(a, 60000);
  const RunResult r = f.Finish(a);
  ASSERT_TRUE(ended) << r.err;
  EXPECT_EQ(r.status, 28331 & 0xFF) << r.err;
  EXPECT_EQ(LastLine(r.err), "exit code 28331") << r.err;
  // Nothing of the chain is left (B and C were ended with A's break-off, not after it).
  std::vector<pid_t> left = ProcessesNaming(mark);
  for (pid_t p : left) ::kill(p, SIGKILL);
  EXPECT_TRUE(left.empty()) << left.size() << " program(s) of the chain still running";
  EXPECT_EQ(ReadText(f.Work() / "c.log").find("Wait \"60\" ERFOLGREICH"), std::string::npos);
}

namespace {

// The window entries of a process in the runtime folder.
bool HasWindowEntry(const fs::path& runtime, pid_t pid) {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(runtime / "qaptransfer" / "windows", ec))
    if (e.path().filename().string().rfind(std::to_string(pid) + "-", 0) == 0) return true;
  return false;
}

}  // namespace

// An instance ended by SIGTERM with no run going on ends through its normal exit, and one that is
// killed leaves its entries to the next run: either way the next run takes the log name it had
// (Log_1 again, not Log_2), and the killed one's window entry is gone.
TEST(ProgramEnd, AnEndedInstanceGivesItsLogNameBack) {
  for (int sig : {SIGTERM, SIGKILL}) {
    SCOPED_TRACE(sig == SIGTERM ? "SIGTERM" : "SIGKILL");
    ProgramFolder f;
    const fs::path runtime = f.root / "rt";
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
    fs::create_directories(f.root / "cfg" / "QV" / "QAPTransfer");
    WriteText(f.root / "cfg" / "QV" / "QAPTransfer" / "QAPTransfer.ini",
              "[OptionsGeneral]\r\nLogFileName=" + f.WindowsForm(f.Work() / "Log.txt") + "\r\n");
    const std::vector<std::string> env = {"XDG_RUNTIME_DIR=" + runtime.string()};
    // A, an open window, holds Log.txt; B, another one, Log_1.txt.
    const pid_t a = f.Start({}, env);
    ASSERT_GT(a, 0);
    for (int i = 0; i < 1200 && !HasWindowEntry(runtime, a); ++i) usleep(50000);
    ASSERT_TRUE(HasWindowEntry(runtime, a));
    const pid_t b = f.Start({}, env);
    ASSERT_GT(b, 0);
    for (int i = 0; i < 1200 && !HasWindowEntry(runtime, b); ++i) usleep(50000);
    ASSERT_TRUE(HasWindowEntry(runtime, b));
    ASSERT_EQ(::kill(b, sig), 0);
    ASSERT_TRUE(f.EndsWithin(b, 60000));
    int ws = 0;
    ASSERT_EQ(waitpid(b, &ws, 0), b);
    if (sig == SIGTERM) {
      EXPECT_TRUE(WIFEXITED(ws) && WEXITSTATUS(ws) == 0) << "ended by the signal itself";
    }
    // C runs a list: its lines go to the name B had.
    WriteText(f.Work() / "list.xcl", "Remark \"C\"\r\n");
    pid_t c = f.Start({"-silent", f.WindowsForm(f.Work() / "list.xcl")}, env);
    ASSERT_TRUE(f.EndsWithin(c, 60000));
    const RunResult r = f.Finish(c);
    EXPECT_EQ(LastLine(r.err), "exit code 0") << r.err;
    EXPECT_NE(ReadText(f.Work() / "Log_1.txt").find("Remark \"C\""), std::string::npos);
    EXPECT_FALSE(fs::exists(f.Work() / "Log_2.txt"));
    EXPECT_FALSE(HasWindowEntry(runtime, b));
    ::kill(a, SIGKILL);
    waitpid(a, &ws, 0);
  }
}

// Two runs of different lists in one settings folder: the first is held between its read of the
// recent files and its write (its lock held), the second comes meanwhile; both lists are in
// [RecentFiles] at the end.
TEST(ProgramEnd, TwoRunsAtOnceKeepBothRecentFiles) {
  ProgramFolder f;
  WriteText(f.Work() / "one.xcl", "Remark \"eins\"\r\n");
  WriteText(f.Work() / "two.xcl", "Remark \"zwei\"\r\n");
  testsupport::HeldPausePoint held("profile-keys-read");
  const pid_t one = f.Start({"-silent", f.WindowsForm(f.Work() / "one.xcl"), f.WindowsForm(f.Work() / "one.log")},
                            {held.Env()});
  ASSERT_GT(one, 0);
  ASSERT_TRUE(held.WaitReached([&] { return HasEnded(one); }));
  const pid_t two = f.Start({"-silent", f.WindowsForm(f.Work() / "two.xcl"), f.WindowsForm(f.Work() / "two.log")});
  ASSERT_GT(two, 0);
  // The second run waits for the lock of the settings file (or has ended, with a settings write
  // that ignored it): a waiter of a lock is listed in /proc/locks with "->".
  const std::string waiting = " -> ";
  for (int i = 0; i < 1200; ++i) {
    if (HasEnded(two)) break;
    const std::string locks = ReadText("/proc/locks");
    bool blocked = false;
    std::istringstream lines(locks);
    for (std::string line; std::getline(lines, line);)
      if (line.find(waiting) != std::string::npos && line.find(" " + std::to_string(two) + " ") != std::string::npos)
        blocked = true;
    if (blocked) break;
    usleep(50000);
  }
  held.Release();
  ASSERT_TRUE(f.EndsWithin(one, 60000));
  ASSERT_TRUE(f.EndsWithin(two, 60000));
  int ws = 0;
  waitpid(one, &ws, 0);
  waitpid(two, &ws, 0);
  const std::string ini = ReadText(f.root / "cfg" / "QV" / "QAPTransfer" / "QAPTransfer.ini");
  EXPECT_NE(ini.find(f.WindowsForm(f.Work() / "one.xcl")), std::string::npos) << ini;
  EXPECT_NE(ini.find(f.WindowsForm(f.Work() / "two.xcl")), std::string::npos) << ini;
}

}  // namespace test_run_ends
