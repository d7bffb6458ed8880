// Helpers of the engine's run tests: resources, a private folder, host files, and a complete run of
// a command list in the silent batch mode (no shell, no launcher).
#pragma once
#include <string>
#include <vector>

#include "platform/cstring.h"
#include "tests/support/outputrows.h"
#include "tests/support/testfolder.h"

void InstallEngineTestResources();

// The private folder of a test (tests/support).
using testsupport::TestFolder;

struct TRunOutcome {
  int exitCode = 0;
  std::vector<std::string> rows;  // the output list
  CString result;                 // XCLLastResult at the end
};

struct TRunOptions {
  int createLog = 1;
  int overwriteLog = 1;
  int breakOnError = 1;
  int startMode = 2;  // silent
};

// Row look-ups of a run's output.
inline bool HasRow(const TRunOutcome& o, const std::string& row) { return testsupport::HasRow(o.rows, row); }
inline std::string Dump(const TRunOutcome& o) { return testsupport::JoinRows(o.rows); }

// The Connection line that starts a run's list: the controller on the first serial port, or on
// the network.
inline const char* const kConnection = "Connection \"/IF=COM1 /BD=57600\", \"/CN=1\", \"WT=10\"\r\n";
inline const char* const kTcpConnection = "Connection \"/IF=TCPIP\", \"/CN=1\", \"WT=10\"\r\n";

// Loads the list with its Includes (as the run launcher does for a saved list) and runs it in a
// run dialog until the dialog closes. hook, when set, is called on the main thread every 50 ms
// with the dialog while the run goes on.
TRunOutcome RunListFile(const CString& listPath, const CString& logName, const TRunOptions& options,
                        void (*hook)(void* dlg, void* data) = nullptr, void* data = nullptr);

// The data of a hook that presses Stop once: whether it has pressed it.
struct TStopState {
  bool pressed = false;
};

// A fixed local time for runs, so log lines are reproducible.
void FixTestClock();
void ReleaseTestClock();
