// Every connection wait ends: the program run as a process with a limit of the test's own, for the
// waits 0, 1, 2 and 5 of each line that takes one (the connect lines and the CPU-state lines), against a good station, an unplugged one and
// one whose communication library cannot start, with and without "C". Each run ends by itself
// with the line's own result: success, or the failure with this line's code (never a code left
// from an earlier line).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/app/run_program.h"

namespace test_connection_waits {

using namespace apptest;

namespace {

enum class EStation { Good, Unplugged, Unusable };

const char* StationName(EStation s) {
  switch (s) {
    case EStation::Good: return "good";
    case EStation::Unplugged: return "unplugged";
    case EStation::Unusable: return "unusable";
  }
  return "?";
}

// The station file of the simulated controller: none for its own station on COM1.
std::string StationFile(EStation s) {
  switch (s) {
    case EStation::Good: return std::string();
    case EStation::Unplugged: return "[station S1]\nmatch = COM1\nplugged = no\n";
    case EStation::Unusable: return "garbage\n";  // every initialisation of the library fails
  }
  return std::string();
}

struct TWaitRun {
  std::string name;
  std::string list;
  std::string stations;  // the station file (empty: the simulator's own station)
  int waitSeconds;
  // The result: the exit code, a text the log holds, and the log's end line.
  int code;
  std::string logHas;
  std::string endLine;
};

struct TStarted {
  const TWaitRun* run;
  std::unique_ptr<ProgramFolder> folder;
  pid_t pid = 0;
};

// Runs the cases a few at a time (each program on a folder of its own) and checks each: it ends
// within its wait and a generous bound, with its result.
void RunAll(const std::vector<TWaitRun>& runs) {
  const size_t kAtOnce = 6;
  for (size_t first = 0; first < runs.size(); first += kAtOnce) {
    std::vector<TStarted> started;
    for (size_t i = first; i < runs.size() && i < first + kAtOnce; ++i) {
      TStarted s;
      s.run = &runs[i];
      s.folder = std::make_unique<ProgramFolder>();
      WriteText(s.folder->Work() / "wait.xcl", runs[i].list);
      std::vector<std::string> env;
      if (!runs[i].stations.empty()) {
        WriteText(s.folder->root / "stations.txt", runs[i].stations);
        env.push_back("QAPCOM_STATION_FILE=" + (s.folder->root / "stations.txt").string());
      }
      s.pid = s.folder->Start({"-silent", s.folder->WindowsForm(s.folder->Work() / "wait.xcl"),
                               s.folder->WindowsForm(s.folder->Work() / "wait.log")},
                              env);
      started.push_back(std::move(s));
    }
    for (TStarted& s : started) {
      const TWaitRun& c = *s.run;
      SCOPED_TRACE(c.name);
      ASSERT_GT(s.pid, 0);
      // Far above the wait, so that only a run that never ends fails here.
      const int limitMs = (c.waitSeconds + 60) * 1000;
      const bool ended = s.folder->EndsWithin(s.pid, limitMs);
      const RunResult r = s.folder->Finish(s.pid);
      const std::string log = MaskLog(ReadText(s.folder->Work() / "wait.log"), s.folder->WindowsForm(s.folder->Work()));
      EXPECT_TRUE(ended) << "still running after " << limitMs / 1000 << " s\n" << log;
      if (!ended) continue;
      EXPECT_EQ(LastLine(r.err), "exit code " + std::to_string(c.code)) << log;
      EXPECT_NE(log.find(c.logHas), std::string::npos) << log;
      const std::string end = c.endLine + ": <TIME>\r\n";
      EXPECT_TRUE(log.size() >= end.size() && log.compare(log.size() - end.size(), end.size(), end) == 0) << log;
    }
  }
}

const char* const kSucceeded = "ABLAUF FERTIG (ERFOLGREICH)";
const char* const kBrokenOff = "ABLAUF ABGEBROCHEN";

// The result of a connect line that is the only (or the last) one of its kind.
void ExpectedResult(EStation station, bool conditional, const std::string& line, TWaitRun& run) {
  if (station == EStation::Good) {
    run.code = 0;
    run.logHas = line + " ERFOLGREICH";
    run.endLine = kSucceeded;
    return;
  }
  run.endLine = kBrokenOff;
  if (conditional) {
    run.code = 28328;
    run.logHas = "Verbindung FEHLGESCHLAGEN";
  } else if (station == EStation::Unplugged) {
    run.code = 4808;
    run.logHas = "QAP Fehler # 4808";
  } else {
    run.code = 12062;
    run.logHas = "QAP Fehler # 12062";
  }
}

// Each wait against each station, with and without "C": a Connection line, or a ConnectionChange
// (the first of its run: its parameters merged into empty ones).
std::vector<TWaitRun> WaitRuns(bool change) {
  std::vector<TWaitRun> runs;
  for (EStation station : {EStation::Good, EStation::Unplugged, EStation::Unusable}) {
    for (int wait : {0, 1, 2, 5}) {
      for (bool conditional : {false, true}) {
        const std::string wt = "\"WT=" + std::to_string(wait) + "\"";
        const std::string line =
            change ? "ConnectionChange \"/IF=COM1 /BD=57600\", \"/CN=1\", " + wt + (conditional ? ", \"C\"" : ", \"NOCHANGE\"")
                   : "Connection \"/IF=COM1 /BD=57600\", \"/CN=1\", " + wt + (conditional ? ", \"C\"" : "");
        TWaitRun run{std::string(StationName(station)) + ": " + line, line + "\r\nPLCStatus\r\n", StationFile(station),
                     wait, 0, "", ""};
        ExpectedResult(station, conditional, line, run);
        runs.push_back(run);
      }
    }
  }
  return runs;
}

TEST(ConnectionWaits, EveryConnectionLineEndsWithItsOwnResult) { RunAll(WaitRuns(false)); }

TEST(ConnectionWaits, EveryConnectionChangeLineEndsWithItsOwnResult) { RunAll(WaitRuns(true)); }

// After a failed connection the next connect line tries for itself: with COM1 unplugged and COM2
// up, the COM2 line succeeds whatever its wait, and a series of conditional lines ends at the
// first that connects; a ConnectionChange of the wait alone connects anew.
TEST(ConnectionWaits, AFailedConnectionLeavesTheNextLineItsOwnTry) {
  const std::string two = "[station S1]\nmatch = COM1\nplugged = no\n[station S2]\nmatch = COM2\n";
  std::vector<TWaitRun> runs;
  for (int wait : {0, 1, 2, 5}) {
    const std::string wt = "\"WT=" + std::to_string(wait) + "\"";
    const std::string second = "Connection \"/IF=COM2 /BD=57600\", \"/CN=1\", " + wt;
    runs.push_back({"then COM2 " + wt,
                    "OnErrorResume\r\nConnection \"/IF=COM1 /BD=57600\", \"/CN=1\", \"WT=2\"\r\n" + second +
                        "\r\nPLCStatus\r\n",
                    two, wait + 2, 4808, second + " ERFOLGREICH", "ABLAUF FERTIG (FEHLGESCHLAGEN)"});
    const std::string secondC = second + ", \"C\"";
    runs.push_back({"conditional then COM2 " + wt,
                    "Connection \"/IF=COM1 /BD=57600\", \"/CN=1\", \"WT=1\", \"C\"\r\n" + secondC +
                        "\r\nConnection \"/IF=COM3\", \"/CN=1\", \"WT=1\", \"C\"\r\nPLCStatus\r\n",
                    two, wait + 1, 0, secondC + " ERFOLGREICH", kSucceeded});
    // A change of the wait alone, after a good connection.
    const std::string change = "ConnectionChange \"NOCHANGE\", \"NOCHANGE\", " + wt + ", \"NOCHANGE\"";
    runs.push_back({"change of the wait " + wt,
                    "Connection \"/IF=COM1 /BD=57600\", \"/CN=1\", \"WT=2\"\r\n" + change + "\r\nPLCStatus\r\n", "",
                    wait + 2, 0, change + " ERFOLGREICH", kSucceeded});
  }
  RunAll(runs);
}

// The CPU-state lines end after their wait: against a good station each succeeds whatever its
// wait; against a station that is not connected (unplugged, or its library cannot start) each
// fails at once with the library's code.
TEST(ConnectionWaits, EveryCpuStateLineEnds) {
  const std::string connection = "Connection \"/IF=COM1 /BD=57600\", \"/CN=1\", \"WT=2\"\r\n";
  std::vector<TWaitRun> runs;
  for (const char* keyword : {"Coldstart", "Warmstart", "Diagnose", "Stop"}) {
    for (int wait : {0, 1, 2, 5}) {
      const std::string line = std::string(keyword) + " \"" + std::to_string(wait) + "\"";
      runs.push_back({"good: " + line, connection + line + "\r\n", "", wait + 2, 0, line + " ERFOLGREICH", kSucceeded});
    }
    const std::string line = std::string(keyword) + " \"2\"";
    for (EStation station : {EStation::Unplugged, EStation::Unusable})
      runs.push_back({std::string(StationName(station)) + ": " + line, line + "\r\n", StationFile(station), 2, 12062,
                      "QAP Fehler # 12062", kBrokenOff});
  }
  RunAll(runs);
}

// A start-up connection of -CONN: that fails ends each batch mode with the library's code once
// the run has written its end line: the log ends with the break-off line.
TEST(ConnectionWaits, AFailedStartUpConnectionEndsTheBatchRunAfterItsEndLine) {
  struct TStartUp {
    std::string mode;
    EStation station;
    int code;
    std::unique_ptr<ProgramFolder> folder;
    pid_t pid = 0;
  };
  std::vector<TStartUp> runs;
  for (const char* mode : {"-silent", "-automatic", "-autoclose"})
    for (EStation station : {EStation::Unplugged, EStation::Unusable})
      runs.push_back({mode, station, station == EStation::Unplugged ? 4808 : 12062, std::make_unique<ProgramFolder>()});
  for (TStartUp& r : runs) {
    WriteText(r.folder->Work() / "start.xcl", "PLCStatus\r\n");
    WriteText(r.folder->root / "stations.txt", StationFile(r.station));
    r.pid = r.folder->Start({r.mode, "-CONN:'/IF=COM1' '/CN=1' 'WT=5'", r.folder->WindowsForm(r.folder->Work() / "start.xcl"),
                             r.folder->WindowsForm(r.folder->Work() / "start.log")},
                            {"QAPCOM_STATION_FILE=" + (r.folder->root / "stations.txt").string()});
  }
  for (TStartUp& r : runs) {
    SCOPED_TRACE(r.mode + " " + StationName(r.station));
    ASSERT_GT(r.pid, 0);
    const bool ended = r.folder->EndsWithin(r.pid, 90000);
    const RunResult result = r.folder->Finish(r.pid);
    const std::string log = MaskLog(ReadText(r.folder->Work() / "start.log"), r.folder->WindowsForm(r.folder->Work()));
    EXPECT_TRUE(ended) << "still running after 90 s\n" << log;
    if (!ended) continue;
    EXPECT_EQ(LastLine(result.err), "exit code " + std::to_string(r.code)) << log;
    EXPECT_EQ(log.find("PLCStatus"), std::string::npos) << log;
    const std::string end = std::string(kBrokenOff) + ": <TIME>\r\n";
    EXPECT_TRUE(log.size() >= end.size() && log.compare(log.size() - end.size(), end.size(), end) == 0) << log;
  }
}

}  // namespace

}  // namespace test_connection_waits
