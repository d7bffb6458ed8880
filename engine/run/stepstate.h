// TXclStepState: the state the command handlers share with the run and with each other. A handler
// sets it when its step starts, its answers, timer ticks and CPU events read and change it, and the
// worker waits on its flags. A flag that one family alone uses lives in that family's own state
// (FamilyStateOf, engine/run/step.h). Fields the main thread and the worker both touch are atomics; every writer of a flag
// the worker waits for goes through CILManager::SignalFlag so the worker wakes.
#pragma once
#include <atomic>

struct TXclStepState {
  // ---- module commands --------------------------------------------------------------------------
  // The module-list store is current (CheckModule reads it without a new request).
  std::atomic<int> moduleListCurrent{0};
  // The module list of a check (CheckModule, Download "CHECK", BackupModules) has arrived.
  std::atomic<int> moduleListArrived{0};
  // A transfer answer failed; the unlink answer then ends the step without a success line (the
  // run clears it at each line).
  std::atomic<int> transferFailed{0};

  // ---- connection ---------------------------------------------------------------------------------
  // A conditional Connection ("C") is running; a previous one succeeded.
  std::atomic<int> conditional{0}, conditionalSucceeded{0};
  // The connect time-out has passed; a connect attempt is due on the next check tick.
  std::atomic<int> connectTimedOut{0}, connectArmed{0};
  // The start-up connection of "-CONN:" is running.
  std::atomic<int> startupConnection{0};
  // The code of the last CPU event.
  std::atomic<int> lastCpuEventCode{0};

  // ---- CPU state ----------------------------------------------------------------------------------
  // The wait of Coldstart, Warmstart, Diagnose and Stop: seconds to wait, seconds passed, and
  // whether the controller acknowledged the state request.
  std::atomic<int> stateWaitSeconds{0}, stateWaitElapsed{0}, stateAcknowledged{0};
  // Service mode: a state request is out, and the state it asked for was reached.
  std::atomic<int> serviceRequestPending{0}, serviceStateReached{0};

  // ---- long operations with a progress timer ------------------------------------------------------
  std::atomic<int> operationRunning{0}, progressTimerActive{0};
};
