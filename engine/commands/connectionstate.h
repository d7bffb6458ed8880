// The connection family's state and the calls its two files share (cmd_connection.cpp: the
// keywords, their answers, timers and the CPU events; cmd_startconn.cpp: the communication start,
// the start-up connection and the online state). BackupModules and Logger read the connection
// texts too.
#pragma once
#include <atomic>

#include "engine/run/step.h"
#include "platform/cstring.h"
#include "platform/types.h"

// The run's connection beside the device and CPU parameters of the connection object: the
// routing text and the wait time of the last Connection line (or of "-CONN:"), whether "-CONN:"
// asked to ignore the list's Connection lines, and the text CurrentConnection gives; and the
// flags of a connect step, which its timer ticks and CPU events (main thread) read and change.
struct TConnectionState {
  CString routing;
  int waitTime = 0;
  bool tryOnce = false;  // the connection being made has a wait of 0 seconds: one try at the first check
  int ignoreConnection = 0;
  CString currentConnection = "N/A";
  // A conditional Connection ("C") is running; a previous one succeeded.
  std::atomic<int> conditional{0}, conditionalSucceeded{0};
  // The connect time-out has passed; a connect attempt is due on the next check tick.
  std::atomic<int> connectTimedOut{0}, connectArmed{0};
  // The start-up connection of "-CONN:" is running.
  std::atomic<int> startupConnection{0};
  // The code of the last CPU event.
  std::atomic<int> lastCpuEventCode{0};
  // The connect step has made its first attempt; the result of its last initialisation or
  // connect (0 before any). Both start anew with each step: a line never reports the result of
  // an earlier line, and its time-out never ends it before it has tried once.
  std::atomic<int> attempted{0};
  int commResult = 0;
};

inline TConnectionState& ConnectionState(IXclStep& m) { return FamilyStateOf<TConnectionState>(m); }

// The communication start that every connect attempt goes through, and a connect attempt; each
// 0 or the library's code.
int InitializeCommunication(IXclStep& m);
int ConnectController(IXclStep& m);
// The timers of a connect step: the one-second check and the time-out after waitSeconds.
void StartConnectTimers(IXclStep& m, int waitSeconds);

// The parameter texts of ConnectionChange: SetParameterOption replaces the option of the key
// (with its "=") by key and value, or appends it; MergeParameterChanges sets each "key=value"
// item of changes so (empty parameters or changes: the parameters become the changes).
void SetParameterOption(CString& parameters, LPCTSTR key, LPCTSTR value);
void MergeParameterChanges(CString& parameters, LPCTSTR changes);
