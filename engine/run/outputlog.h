// CXclOutputLog: the output rows and the log file of a run, and the progress values on their way
// to the bars. A text written becomes rows of the output list and one log entry; the rows and the
// bars are shown through the run's windows (engine/run/runwindows.h).
//
// Threads: Write, QueueProgress and the log calls may come from either thread. The log entry is
// written at once by the writing thread; rows and bar values written on the worker wait until the
// main thread takes them (one posted WM_XCLAPPLYOUTPUT for all of them, or a call handed over to
// the main thread), so the worker never waits for the screen. While a run's show timer ticks
// (SetBatched) the worker posts at most one update every kBatchMs; what it writes in between is
// taken by the timer's next tick, so a line that writes rows costs no hand-off between threads
// and the window still shows every row, in order, within kBatchMs + kShowTickMs. Rows and log
// entries are appended under one lock and so keep the order of the writes. The rows themselves,
// the screen and the display-info calls belong to the main thread.
#pragma once
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/arrays.h"
#include "platform/cstring.h"
#include "platform/handle.h"
#include "platform/types.h"

class CXclRunWindows;
class IXclStep;
struct NMHDR;

class CXclOutputLog {
public:
  // The output list holds the newest rows only (the log keeps every one): past this many rows
  // the oldest are dropped and the first row says how many.
  static constexpr int kMostRows = 10000;
  // The worker's updates while the show timer ticks: one posted at most this often, the rest
  // taken at the timer's ticks.
  static constexpr int kBatchMs = 50;
  static constexpr unsigned kShowTickMs = 50;

  // run: the interpreter (its main thread hand-over, notify window, tear-down and user mode);
  // windows: where the rows and bars are shown. Made on the main thread.
  CXclOutputLog(IXclStep& run, CXclRunWindows& windows);
  CXclOutputLog(const CXclOutputLog&) = delete;
  CXclOutputLog& operator=(const CXclOutputLog&) = delete;

  // ---- rows -------------------------------------------------------------------------------------
  // One text: its rows (a TAB shown as a blank, each line feed starting a row) and one log entry;
  // control characters are shown escaped in both. A log that cannot be written is reported.
  void Write(LPCTSTR text);
  // The rows; main thread only while a run is going on (rows written by the worker and not shown
  // yet are taken in first).
  const CStringArray& Rows();
  // Main thread: rows written but not shown yet are dropped, and the rows are emptied.
  void DropPendingRows();
  void ClearRows();
  // LVN_GETDISPINFO of the output list: the row's text, at most 250 characters.
  void OnGetDispInfo(NMHDR* hdr) const;

  // ---- progress ---------------------------------------------------------------------------------
  // The bars' new values (-1: that bar unchanged). From the worker the values are handed over
  // without a wait and shown in order before anything the worker hands over later (the main
  // thread takes the latest values); on the main thread the bars are set at once.
  void QueueProgress(int command, int total);
  // Main thread: the bar values the worker set that are not shown yet.
  void ApplyPendingProgress();
  // Main thread: the handler of WM_XCLAPPLYOUTPUT and of the show timer, the pending values and
  // rows.
  void ApplyScreenUpdate();
  // Main thread: the run's show timer ticks (true, from the run's start) or has stopped (false,
  // at its end): while it ticks the worker's updates go over in batches.
  void SetBatched(bool batched) { m_Batched = batched; }

  // ---- the log ----------------------------------------------------------------------------------
  // Before a run: a log held open by an earlier run is closed, the log's name is resolved (a log
  // on a CD-ROM goes to the temporary folder) and the log is made, or emptied when the options
  // say so.
  void PrepareLog();
  // Before a run: no failure of the log was reported or seen yet, nothing written.
  void ResetLogReports();
  // While a run goes on the log stays open between entries (see m_LogHandle).
  void SetKeptOpen(bool keep);
  const CString& LogFile() const { return m_LogFile; }
  // Whether the log's failure was reported already; the first caller gets FALSE and marks it.
  BOOL TakeLogAccessReport() { return m_LogAccessReported.exchange(1) != 0; }
  BOOL LogAccessReported() const { return m_LogAccessReported.load() != 0; }

private:
  bool OnMainThread() const;
  // Worker: posts WM_XCLAPPLYOUTPUT unless one is on its way or, while the show timer ticks, one
  // went less than kBatchMs ago; FALSE when the window is gone.
  bool PostScreenUpdate();
  // Main thread: the pending texts become rows of the output list.
  void ApplyPendingOutput();
  // Main thread: drops the oldest rows once the list holds half as many again as it keeps.
  void DropOldestRows();
  // Appends one entry to the log; FALSE when the log cannot be written (a passing sharing
  // conflict loses the entry without a word and counts as written).
  BOOL AppendLogEntry(const CString& text);
  // Once per run: a log that no longer records the run is said in the output and on standard
  // error; one that could never be written (write-protected, a link) stops the run.
  void ReportLogNotWritable();

  IXclStep& m_Run;
  CXclRunWindows& m_Windows;
  const std::thread::id m_MainThread;

  CStringArray m_Rows;
  long long m_DroppedRows = 0;  // rows dropped from the front since the list was emptied
  // Output texts written but not shown yet, in their order. The log entry is appended under
  // the same lock, so the rows and the log keep one order whichever thread writes.
  std::mutex m_OutputMutex;
  std::vector<CString> m_PendingOutput;
  // A WM_XCLAPPLYOUTPUT is on its way: it shows the pending rows and progress values, so the
  // worker posts one message for both (the flag drops before the handler takes them).
  std::atomic<bool> m_ScreenUpdatePosted{false};
  // The show timer ticks; the steady clock's milliseconds of the worker's last posted update.
  std::atomic<bool> m_Batched{false};
  std::atomic<long long> m_LastPostMs{0};
  // Progress values the worker set that the main thread has not shown yet (-1: none).
  struct TPendingProgress {
    int command = -1;
    int total = -1;
  };
  std::mutex m_ProgressMutex;
  TPendingProgress m_PendingProgress;

  CString m_LogFile;
  // While a run goes on the log stays open between entries (shared for reading and writing,
  // open for appending); each entry first checks that the log's name still names the open file
  // and that it may be written (a watch of the name, so the check is cheap), else the log is
  // opened anew (a log removed meanwhile is then reported). Outside a run every entry opens and
  // closes the log. Guarded by m_OutputMutex.
  CHandle m_LogHandle;
  bool m_KeepLogOpen = false;
  DWORD m_LogError = 0;     // the system's code of the last log entry that could not be written
  std::atomic<bool> m_LogWritten{false};  // an entry of this run reached the log
  std::atomic<int> m_LogAccessReported{0};
};
