// TXclStepState: the state the command handlers share with the run and with each other. A handler
// sets it when its step starts, its answers, timer ticks and CPU events read and change it, and the
// worker waits on its flags. A flag that one family alone uses lives in that family's own state
// (FamilyStateOf, engine/run/step.h). Fields the main thread and the worker both touch are
// atomics; every writer of a flag the worker waits for goes through CILManager::SignalFlag so the
// worker wakes.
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

  // ---- service mode -------------------------------------------------------------------------------
  // A state request is out, and the state it asked for was reached.
  std::atomic<int> serviceRequestPending{0}, serviceStateReached{0};

  // ---- long operations with a progress timer ------------------------------------------------------
  std::atomic<int> operationRunning{0}, progressTimerActive{0};
};
