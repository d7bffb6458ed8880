// CBtlSession: the bootstrap-loader transfer object. It reads the target's identification,
// transfers an operating system, turns outcomes into result texts, lets another thread cancel,
// and makes the communication manager release its serial ports while the program uses one.
//
// The caller fills the transfer data (Clear first), calls SetOwnerWindow, runs one operation on
// a worker thread and reads GetResultText: empty means success, anything else is the error text.
// Cancel may be called from any thread; the running operation then ends with "VORGANG
// ABGEBROCHEN" once the engine's blocking read has returned.
#pragma once
#include <atomic>

#include "controller/btlengine.h"
#include "platform/cstring.h"
#include "platform/types.h"

// Result kinds of SetResult.
#define BTL_RESULT_SUCCESS 0
#define BTL_RESULT_KEEP 1
#define BTL_RESULT_CONNECTION 2
#define BTL_RESULT_TRANSFER 3
#define BTL_RESULT_CANCELLED 4

class CBtlSession {
public:
  CBtlSession() { m_Data.Clear(); }
  ~CBtlSession();
  CBtlSession(const CBtlSession&) = delete;
  CBtlSession& operator=(const CBtlSession&) = delete;

  TBtlTransferData& Data() { return m_Data; }
  void SetOwnerWindow(HWND window) { m_Owner = window; }
  int GetMode() const { return m_Mode; }
  CString GetResultText() const { return m_ResultText; }
  void SetResult(int kind);
  void Cancel();
  BOOL IsCancelled() const { return m_Cancel.load() != 0; }
  void ReadTargetInfo();
  void TransferOperatingSystem();
  // The last transfer refused its OS file before the port was opened (the result text says why).
  bool OsFileRefused() const { return m_OsFileRefused; }
  // True while the engine is held (between its open and the next SetResult).
  bool HoldsEngine() const { return m_Engine != nullptr; }

private:
  bool WasCancelled() const { return m_Cancel.load() || m_Data.Cancel.load(); }

  TBtlTransferData m_Data;
  HWND m_Owner = nullptr;
  TBtlEngineState* m_Engine = nullptr;
  CString m_ResultText;
  int m_Mode = 0;
  bool m_OsFileRefused = false;
  std::atomic<int> m_Cancel{0};
};

// The CPUs whose transfer writes no XInfo item.
bool BtlCpuHasNoXInfo(const char* cpuName);
