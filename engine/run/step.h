// IXclStep: what a command handler (engine/commands/) sees of the run. A handler works on its line
// (its run function gets the line's record, engine/run/registry.h; Line and GetKeyword give the
// line as written), sets its result (SetResult, WriteLineSucceeded), reports its
// failure (ReportFailure, ReportQapError), ends its step (SetStepDone), waits for its answers
// (WaitForFlag, SignalFlag, RunOnMain) and keeps what lives from the step to its answers in the
// step-state record (Step) or in its family's own state (FamilyState). The interpreter implements
// it; a handler knows nothing else of the interpreter.
//
// Threads: the run functions of the keywords run on the worker, answers, timer ticks and CPU
// events on the main thread; what each member may be called from is said at the member.
#pragma once
#include <atomic>
#include <functional>
#include <mutex>

#include "core/outputsink.h"
#include "engine/run/stepstate.h"
#include "platform/cstring.h"
#include "platform/types.h"

// The timers of a run, all on the notify window; one list, so no two families take one id (the
// run's own, XCL_TIMER_THREAD_END and XCL_TIMER_RUN_CLOSE, are in engine/run/runmessages.h).
#define XCL_TIMER_CONNECT_CHECK 2
#define XCL_TIMER_CONNECT_TIMEOUT 3
#define XCL_TIMER_CPU_STATE 4
#define XCL_TIMER_WAIT 6
#define XCL_TIMER_BTL_PROGRESS 13
#define XCL_TIMER_CF_RESTORE 14
#define XCL_TIMER_CF_GENERATE 15
#define XCL_TIMER_CF_IMAGE 16
#define XCL_TIMER_CF_IMAGE_FROM_CF 17
#define XCL_TIMER_CF_SERVICE 18
#define XCL_TIMER_CF_RESTORE_FILES 19

// The progress bars run from 0 to this value.
#define XCL_PROGRESS_MAX 1000000

// What a keyword's run function returns: the error kind of its step (the step's error tail
// reports a syntax error, an unknown keyword and a communication error; a reported failure has
// been written by the handler).
#define XCL_ERR_NONE 0
#define XCL_ERR_SYNTAX 1
#define XCL_ERR_UNKNOWN 2
#define XCL_ERR_COMM 3
#define XCL_ERR_REPORTED 4

class CWnd;
class CProgressCtrl;
class CXCLCommand;
class CXCLCommandArray;
class CXCLLine;

class IXclStep : public IOutputSink {
public:
  // ---- the line ---------------------------------------------------------------------------------
  // The line of the step as it runs (variables substituted).
  virtual const CString& Line() const = 0;
  // The keyword of the line as written in it.
  virtual CString GetKeyword() const = 0;
  // The index of the line in the run (command objects are posted with it).
  virtual int LineIndex() const = 0;
  // The parser of single lines of the run (the command objects' own parsers).
  virtual CXCLLine& LineParser() = 0;

  // ---- the result (both threads) ------------------------------------------------------------------
  virtual void SetResult(LPCTSTR text) = 0;
  virtual const CString& GetResult() const = 0;
  // The result row of the line: succeeded, failed.
  virtual void WriteLineSucceeded() = 0;
  virtual void WriteLineFailed() = 0;
  // The run's error code (the first one set wins).
  virtual void SetErrorResult(int code) = 0;
  // The failure of the line with its text and code, with a communication code's text.
  virtual void ReportFailure(LPCTSTR text, int code) = 0;
  virtual void ReportQapError(int code) = 0;
  // The run no longer counts as succeeded (a line failed whose failure the handler reports itself).
  virtual void SetRunFailed() = 0;
  // TRUE when a failed line ends the run (OnErrorBreak); FALSE after OnErrorResume.
  virtual BOOL BreaksOnError() const = 0;

  // ---- output and progress (both threads) ----------------------------------------------------------
  // WriteOutput (IOutputSink): one row of the output list and one log entry.
  virtual void SetCommandProgress(int position) = 0;
  // The command bar's position as shown (main thread); 0 without a bar.
  virtual int CommandProgressPosition() const = 0;
  // The command bar itself, for an operation that moves it from its own progress (main thread
  // only; nullptr without a bar).
  virtual CProgressCtrl* CommandProgressBar() const = 0;
  // The log file of the run (empty without one).
  virtual const CString& LogFileName() const = 0;
  // Whether the log's failure was reported already; the first caller gets FALSE and marks it.
  virtual BOOL TakeLogAccessReport() = 0;

  // ---- the end of the step, waits and the main thread ------------------------------------------------
  // Marks the step as ended and wakes the worker.
  virtual void SetStepDone() = 0;
  virtual BOOL IsStepDone() const = 0;
  // Sets a flag the worker may be waiting for and wakes it.
  virtual void SignalFlag(std::atomic<int>& flag, int value = 1) = 0;
  // Waits on the worker until the flag is set, the run is torn down or (with abortable) aborted;
  // periodMs is the poll period. TRUE when the flag was set.
  virtual BOOL WaitForFlag(const std::atomic<int>& flag, int periodMs = 200, BOOL abortable = TRUE) = 0;
  // Runs fn on the main thread, blocking the caller; skipped while the interpreter is torn down.
  virtual void RunOnMain(const std::function<void()>& fn) = 0;
  // Posts a command object to the main thread for execution (the run owns it from then on).
  virtual void PostCommand(CXCLCommand* command) = 0;
  // The run's command objects and their lock (a family's stop looks for its own object).
  virtual CXCLCommandArray& Commands() = 0;
  virtual std::mutex& CommandsMutex() = 0;
  // The run's window messages and timers go to this window (requests name it as their owner).
  virtual HWND NotifyWindow() const = 0;
  // A timer of the run on its notify window: its tick reaches the family that registered the id.
  virtual BOOL StartTimer(UINT_PTR id, UINT periodMs) = 0;
  virtual void StopTimer(UINT_PTR id) = 0;

  // ---- the run ---------------------------------------------------------------------------------------
  // The user's stop (or a console stop) has broken the run off; AbortRun breaks it off.
  virtual BOOL IsAborted() const = 0;
  virtual void AbortRun() = 0;
  // The interpreter is being torn down: every wait must end.
  virtual BOOL IsTornDown() const = 0;
  virtual BOOL IsRunFinished() const = 0;
  virtual BOOL IsUserMode() const = 0;
  // The user's cancel of a prompt: outside user mode the run dialog's cancel, else abort.
  virtual void UserCancel(BOOL viaAbort) = 0;
  // Opens a prompt of the line (open shows it modally and gives its answer) on the main thread,
  // where a break-off closes every prompt of the run: a run already broken off opens none and
  // gets IDCANCEL; one broken off while the prompt is open gets the prompt's cancel.
  virtual INT_PTR RunPrompt(const std::function<INT_PTR()>& open) = 0;
  // Ends a run that cannot go on, outside user mode: the run is broken off and its window closes
  // once the worker has written the end line and returned.
  virtual void CloseRunWindow() = 0;
  // The run ends the program (a failed start-up connection): once the worker has written the
  // end line and returned, the run window or the user-mode window closes and so does the main
  // window, in every mode, with a display or without.
  virtual void EndProgramAfterRun() = 0;
  // The owner of the step's dialogs: the user-mode window, else the run window.
  virtual CWnd* DialogOwner() const = 0;
  // The keyword as the main thread sees it (answers and CPU events decide by it).
  virtual void SetCurrentKeyword(const CString& keyword) = 0;
  virtual CString GetCurrentKeyword() const = 0;
  // TRUE when the next line that is not a remark is a conditional Connection.
  virtual BOOL NextConnectionContinues() = 0;
  // Downloads strip library information from module files (the program's option).
  virtual BOOL StripsLibraryInfo() const = 0;
  // The run was started in service mode, and whether this run has entered it.
  virtual BOOL IsServiceModeRun() const = 0;
  virtual BOOL HasEnteredServiceMode() const = 0;
  // The user-mode window's online indicator and its connection and controller texts (main thread).
  virtual void ShowUserModeStatus(BOOL online, const CString& connection, const CString& controller) = 0;

  // ---- state -----------------------------------------------------------------------------------------
  // What the handlers share with the run from a step to its answers.
  virtual TXclStepState& Step() = 0;
  // A family's own state for this run (see FamilyStateOf): made by make at the first call with
  // its tag (make nullptr: only looked up, nullptr when not made), destroyed with the interpreter
  // after its worker has ended. Both threads.
  typedef void* (*TMakeState)();
  typedef void (*TDestroyState)(void*);
  virtual void* FamilyState(const void* tag, TMakeState make, TDestroyState destroy) = 0;

  // ---- CompactFlash, deployment and variable families -------------------------------------------
  // The run's stop flag (IsAborted), for an operation of the controller layer that polls a flag
  // of its own while it runs (the variable-list reader). Both threads.
  virtual const std::atomic<int>& AbortFlag() const = 0;
};

// The tag of a family state type: one address per type.
template <class T>
inline const char kFamilyStateTag = 0;

// The family state of type T of the run: one object per run and type, made at the first use.
template <class T>
T& FamilyStateOf(IXclStep& step) {
  return *static_cast<T*>(step.FamilyState(
      &kFamilyStateTag<T>, []() -> void* { return new T(); }, [](void* p) { delete static_cast<T*>(p); }));
}

// The family state of type T when it was made in this run, else nullptr.
template <class T>
T* FamilyStateIfMade(IXclStep& step) {
  return static_cast<T*>(step.FamilyState(&kFamilyStateTag<T>, nullptr, nullptr));
}
