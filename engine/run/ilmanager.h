// CILManager: the interpreter of command lists. It holds the lines of one run, executes them one
// per step on a worker thread, hands the commands that must run on the window's thread to command
// objects, and writes every result to the output list and the log file.
//
// Threads: the interpreter is built and destroyed on the main thread. The worker runs
// RunThread/ExecuteLine; everything that touches a window or the output rows and the log file
// runs on the main thread (calls from the worker are marshalled and block until done), so rows and
// log lines appear in call order. Flags shared by the two threads are atomics; waits for a flag
// wake as soon as it is set (the poll period is only their time-out).
#pragma once
#include <array>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "controller/zqnbutility.h"
#include "core/outputsink.h"
#include "engine/parse/listreader.h"
#include "engine/parse/xclparams.h"
#include "engine/run/step.h"
#include "engine/run/stepstate.h"
#include "engine/run/xclcommand.h"
#include "platform/arrays.h"
#include "platform/cstring.h"
#include "platform/handle.h"
#include "platform/types.h"
#include "platform/win/window.h"

class CRunDlg;
class CDialog;
class CCustomModeDlg;
class CListCtrl;
class CButton;
class CProgressCtrl;
class CXCLVariableTable;
struct NMHDR;

// The window messages of a run (the run window forwards them to its interpreter).
#ifndef WM_QAPRESPONSE
#define WM_QAPRESPONSE (WM_USER + 1)
#endif
#define WM_XCLCOMMANDDONE (WM_USER + 10)
#define WM_XCLEXECUTECOMMAND (WM_USER + 11)
#define WM_XCLPROGRESS (WM_USER + 12)
#define WM_XCLOUTPUT (WM_USER + 13)
// The interpreter's own: command objects whose done call has returned are deleted.
#define WM_XCLRETIRECOMMANDS (WM_USER + 14)
// The interpreter's own: the worker has ended the run; the end check runs without waiting for
// its next tick.
#define WM_XCLRUNENDED (WM_USER + 17)
// The interpreter's own: the output rows and progress values written off the main thread are
// shown.
#define WM_XCLAPPLYOUTPUT (WM_USER + 18)

// The run's own timers on the notify window (the families' are in engine/run/step.h).
#define XCL_TIMER_THREAD_END 25
// A batch run's window that a person can see closes this long after the end is shown, so its
// last rows and bars are painted before it goes; a hidden window, or one with no display, closes
// at once.
#define XCL_TIMER_RUN_CLOSE 26
#define XCL_RUN_CLOSE_HOLD_MS 100

// Kinds of the end of a run.
#define XCL_END_SUCCEEDED 0
#define XCL_END_FAILED 1
#define XCL_END_ABORTED 2

// Load modes of LoadCommandFile.
#define XCL_LOAD_USERMODE 0   // stop each file at its first Menu line
#define XCL_LOAD_APPEND 1     // append to the lines, counts unchanged
#define XCL_LOAD_RUN 2        // replace the lines


class CILManager : public CZQNBUtility, public IXclStep {
public:
  CILManager();
  virtual ~CILManager();
  CILManager(const CILManager&) = delete;
  CILManager& operator=(const CILManager&) = delete;

  // ---- set-up, in this order --------------------------------------------------------------------
  void SetOwnerWnd(CWnd* owner) { m_OwnerWnd = owner; }
  // The user-mode window and its window object.
  void SetCustomModeDlg(CCustomModeDlg* dlg, CWnd* window = nullptr) {
    m_CustomModeDlg = dlg;
    m_CustomModeWnd = window;
  }
  void SetRunDlg(CRunDlg* dlg) { m_RunDlg = dlg; }
  void SetNotifyWnd(HWND wnd);
  void SetStatusControls(CWnd* statusLine, CWnd* connectionStatus, CWnd* plcInfo);
  void SetServiceMode(int serviceMode) { m_ServiceMode = serviceMode ? 1 : 0; }
  int PrepareLogFile();
  // Reads a command-list file with its Includes (see XCL_LOAD_*); target: an array to fill
  // instead of the interpreter's lines. Returns 1 for modes 0 and 2, else 0.
  int LoadCommandFile(LPCTSTR path, LPCTSTR baseFolder, int mode, CStringArray* target = nullptr);
  // Takes the rows of a list that is not read from its file (an unsaved list named path, empty
  // for one without a name) as the lines of the run, read as the file would be.
  void LoadCommandRows(const CStringArray& rows, LPCTSTR path, LPCTSTR baseFolder);
  void SetLines(const CStringArray& lines);
  void BindControls(CListCtrl* outputList, int columnWidth, CProgressCtrl* commandBar, CProgressCtrl* totalBar,
                    CWnd* stopButton);
  void Start();

  // ---- the engine's window messages (the run window forwards them) -------------------------------
  // Handles WM_QAPRESPONSE, WM_XCLCOMMANDDONE, WM_XCLEXECUTECOMMAND, WM_XCLPROGRESS, WM_XCLOUTPUT
  // and the interpreter's own messages; TRUE when msg was one of them (*result is then 0).
  BOOL HandleRunMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result);
  LRESULT OnQapResponse(WPARAM wParam, LPARAM lParam);
  void OnCommandDone(WPARAM wParam, LPARAM lParam);
  void OnCommandProgress(int percent);
  void OnCommandOutput(LPARAM outputRecord);
  // LVN_GETDISPINFO of the output list: the row's text, at most 250 characters.
  void OnGetOutputDispInfo(NMHDR* hdr);

  // ---- control of a run --------------------------------------------------------------------------
  void Abort();                      // the user's stop (main thread)
  // A console stop (Ctrl-C, a request to end the program; any thread): breaks the run going on
  // off as the user's stop does. FALSE when no run is going on or a stop is already under way,
  // so the request takes its usual course (the program ends).
  static BOOL BreakOffRunOnConsoleStop(DWORD ctrlType);
  void EndRun(int kind);             // worker thread, once per run
  static DWORD ThreadProc(LPVOID param);
  static void TimerProc(HWND wnd, UINT msg, UINT_PTR id, DWORD time);
  void OnTimer(UINT_PTR id);

  // ---- accessors ---------------------------------------------------------------------------------
  int GetLineCount() const { return m_LineCount; }
  HANDLE GetThreadHandle() const { return m_Thread.Get(); }
  CXCLVariableTable& GetVariableTable() { return *m_Variables; }
  void SetRunSucceeded(int value) { m_RunSucceeded = value ? 1 : 0; }
  int GetRunSucceeded() const { return m_RunSucceeded; }
  BOOL IsRunFinished() const override { return m_RunFinished; }
  BOOL IsAborted() const override { return m_Abort; }
  const CString& GetResult() const override { return m_Result; }
  const CString& GetLogFile() const { return m_LogFile; }
  // How long a batch run's window stays after its end is shown: XCL_RUN_CLOSE_HOLD_MS while a
  // person can see it (a display, the window shown), else 0.
  UINT RunCloseHoldMs() const;
  const CStringArray& GetRunLines() const { return m_RunLines; }
  // The output rows; main thread only while a run is going on (rows written by the worker and
  // not shown yet are taken in first).
  const CStringArray& GetOutputLines() const;
  // The output list holds the newest rows only (the log keeps every one): past this many rows
  // the oldest are dropped and the first row says how many.
  static constexpr int kMostOutputRows = 10000;
  // Empties the output rows (a new run, the user-mode window's clear).
  void ClearOutputRows();
  HWND GetNotifyWnd() const { return m_NotifyWnd; }

  // ---- single lines (outside a run: list view, editors) -------------------------------------------
  void SetLine(LPCTSTR line) { m_Line = line ? line : ""; }
  CString GetKeyword() const override;
  const CString& GetLine() const { return m_Line; }
  void SetIfZero(int* target, int value) {
    if (target && *target == 0) *target = value;
  }

  // ---- results, output and log (usable from both threads) ------------------------------------------
  void SetResult(LPCTSTR text) override;
  void SubstituteVariables();
  void WriteOutput(LPCTSTR text) override;
  void WriteRunHeader();
  void WriteLineSucceeded() override;
  void WriteLineFailed() override;
  // The command and total progress bars. From the worker the value is handed over without a
  // wait: it is shown in order before anything the worker hands over later (a posted message
  // carries it; the main thread takes the latest values), so a step costs no hand-off for its
  // bars. On the main thread the bars are set at once.
  void SetCommandProgress(int position) override;
  void SetTotalProgress(int position);
  void SetErrorResult(int code) override;
  void ReportFailure(LPCTSTR text, int code) override;
  void ReportQapError(int code) override;
  void SelectOutputLine(int row);
  void UpdateOutputColumn(int row);

  // ---- Include and jumps ------------------------------------------------------------------------
  void GotoLabel(LPCTSTR label);
  static CString GetLabelName(const CString& line);

  // ---- one step ---------------------------------------------------------------------------------
  void ExecuteLine();

  // The index of the last selected output row, shared by all interpreters (-1 none).
  static int s_SelectedOutputRow;

  // ---- step services: what the command handlers (engine/commands/) see of the run (IXclStep,
  // engine/run/step.h, says what each does) ------------------------------------------------------
  void SetStepDone() override;
  void SignalFlag(std::atomic<int>& flag, int value = 1) override;
  BOOL WaitForFlag(const std::atomic<int>& flag, int periodMs = 200, BOOL abortable = TRUE) override;
  void RunOnMain(const std::function<void()>& fn) override;
  void PostCommand(CXCLCommand* command) override;
  BOOL IsUserMode() const override;
  void SetCurrentKeyword(const CString& keyword) override;
  CString GetCurrentKeyword() const override;
  BOOL NextConnectionContinues() override;
  void UserCancel(BOOL viaAbort) override;
  const CString& Line() const override { return m_Line; }
  int LineIndex() const override { return m_LineIndex.load(); }
  CXCLLine& LineParser() override { return *m_XCLLine; }
  void SetRunFailed() override { m_RunSucceeded = 0; }
  BOOL BreaksOnError() const override { return m_BreakOnError.load(); }
  int CommandProgressPosition() const override;
  CProgressCtrl* CommandProgressBar() const override { return m_CommandProgress; }
  const CString& LogFileName() const override { return m_LogFile; }
  BOOL TakeLogAccessReport() override { return m_LogAccessReported.exchange(1) != 0; }
  BOOL IsStepDone() const override { return m_StepDone.load(); }
  CXCLCommandArray& Commands() override { return m_Commands; }
  HWND NotifyWindow() const override { return m_NotifyWnd; }
  BOOL StartTimer(UINT_PTR id, UINT periodMs) override;
  void StopTimer(UINT_PTR id) override;
  void AbortRun() override { m_Abort = 1; }
  BOOL IsTornDown() const override { return m_Destroying.load(); }
  void CloseRunWindow() override;
  CWnd* DialogOwner() const override;
  BOOL StripsLibraryInfo() const override { return m_StripLibraryInfo ? TRUE : FALSE; }
  BOOL IsServiceModeRun() const override { return m_ServiceMode ? TRUE : FALSE; }
  BOOL HasEnteredServiceMode() const override { return m_ServiceModeEntered.load() ? TRUE : FALSE; }
  void ShowUserModeStatus(BOOL online, const CString& connection, const CString& controller) override;
  TXclStepState& Step() override { return m_Step; }
  void* FamilyState(const void* tag, TMakeState make, TDestroyState destroy) override;
  const std::atomic<int>& AbortFlag() const override;
  // The communication start that connect attempts go through.
  int InitializeCommunication();      // 0 or the library's code
  int ConnectController();            // 0 or the library's code
  void DestroyWatchDialog();

protected:
  // A run keeps the log open from its start to its end (see m_LogHandle).
  void SetLogKeptOpen(bool keep);
  void RunThread();
  void StartThread();
  CListReader NewListReader(int mode) const;
  void KeepRefusals(const CListReader& reader);
  void ReportLogNotWritable();
  void SetStopButton(UINT stringId, BOOL enable);
  void RetireCommands();
  void DeleteRetiredCommands();

  // Keyword handlers (flow and dialog commands and the common steps); the run's own family
  // (flowfamily.cpp) registers them.
  friend void RegisterXclRunFamily();
  int ExecuteKeyword(const CString& keyword, int* commCode);
  int DoStartMarker();
  int DoEndMarker();
  int DoMessage();
  int DoTitle();
  int DoWait();
  void OnWaitTimer();
  int DoCall();
  int DoInclude();
  int DoChoice();
  int DoMessageBox();
  int DoInputBox();
  int DoSetVar();
  int DoGetVar();
  int DoCompare();
  int DoOnErrorResume();
  int DoOnErrorBreak();
  int DoClearError();
  int DoSetReturnCode();
  int DoIf();
  int DoGoto();
  int DoMenu();
  int DoCustomModeSettings();
  int DoNotYetAvailable();
  // The timer ticks the run handles itself besides Wait's: the end of the worker, and the close
  // of a batch run's window after its end is shown.
  void OnThreadEndTimer();
  void OnRunCloseTimer();

  // Controller and user-mode work that the connection family (through its hooks, see
  // engine/run/registry.h) and the user-mode window provide.
  void ConnectAtStart();
  int RequestServiceWarmStart();      // 0 when the request was started
  void WriteZeroToAccess128();
  void DeinitializeCommunication();
  void CustomModeRunEnded();
  // Cancels the running operation of the keyword through its family's stop; TRUE when that
  // operation will end the step.
  BOOL CancelRunningOperation(const CString& keyword);
  void CustomModeSetBusy();
  // Service-mode entry before a line: TRUE when this line enters it (a Download of an existing
  // module file that is no update file, or a Delete).
  BOOL LineEntersServiceMode();
  int RequestServiceReset();          // 0 when the request was started

public:
  // ---- members ----------------------------------------------------------------------------------
  CStringArray m_OutputLines;
  CXCLCommandArray m_Commands;
  // The lock of m_Commands (the worker posts, the main thread executes and retires).
  std::mutex& CommandsMutex() override { return m_CommandsMutex; }
  CString m_Line;
  CString m_Keyword;
  CString m_Result;
  CString m_LogFile;
  CString m_MenuCommandLine;
  CStringArray m_RunLines;
  CStringArray m_FolderStack;
  std::atomic<int> m_LineIndex{0};
  int m_LineCount = 0;
  int m_ProgressStep = 0;
  int m_OutputColumnWidth = 0;
  // The output list's width of each printable ASCII character (0: not measured yet).
  std::array<int, 128> m_OutputCharWidths{};
  HWND m_NotifyWnd = nullptr;
  CHandle m_Thread;
  std::atomic<int> m_StepDone{0};
  // What the command handlers share with the run (module lists, connection, CPU state, ...).
  TXclStepState m_Step;
  int m_StripLibraryInfo = 0;
  std::atomic<int> m_BreakOnError{1};
  std::atomic<int> m_RunSucceeded{1};
  std::atomic<int> m_LogAccessReported{0};
  std::atomic<int> m_Abort{0};
  std::atomic<bool> m_ConsoleStopTaken{false};  // a signal broke this run off
  std::atomic<CDialog*> m_OpenPrompt{nullptr};  // the Choice prompt while it is open
  int m_IncludedListRun = 0;
  std::atomic<int> m_RunFinished{0};
  int m_WatchDlgCreated = 0;
  int m_ServiceMode = 0;
  std::atomic<int> m_ServiceModeEntered{0};
  std::atomic<int> m_ResultCodeFixed{0};
  CButton* m_StopButton = nullptr;
  CListCtrl* m_OutputList = nullptr;
  CProgressCtrl* m_CommandProgress = nullptr;
  CProgressCtrl* m_TotalProgress = nullptr;
  CWnd* m_StatusLine = nullptr;
  CWnd* m_ConnectionStatus = nullptr;
  CWnd* m_PlcInfo = nullptr;
  CWnd* m_OwnerWnd = nullptr;
  CCustomModeDlg* m_CustomModeDlg = nullptr;
  CWnd* m_CustomModeWnd = nullptr;
  // Include lines the loader put in place of a file it refused (an Include cycle or a nesting too
  // deep); they fail when executed although their file exists.
  CStringArray m_RefusedIncludes;
  CUIntArray m_RefusedIncludeReasons;  // per line above: the number of the text that says why
  // The jumps' label index of m_RunLines: built at the first jump after the lines were loaded
  // or set, dropped whenever they change (ForgetLabelIndex).
  struct TLabelIndex;
  std::shared_ptr<TLabelIndex> m_LabelIndex;
  void ForgetLabelIndex() { m_LabelIndex.reset(); }
  CRunDlg* m_RunDlg = nullptr;
  CXCLVariableTable* m_Variables = nullptr;
  class CXCLLine* m_XCLLine = nullptr;

  // Connection texts and the online state (the connection family's hook); in user mode also the
  // window's online indicator and its connection and controller texts.
  void FormatOnlineStatus(BOOL online);

  // Tear-down: set by the destructor before it cancels and joins; every wait ends on it and no
  // call from the worker reaches a window any more.
  std::atomic<int> m_Destroying{0};

private:
  // The worker waits on this for the flags it polls; writers of those flags notify it.
  std::mutex m_WakeMutex;
  std::condition_variable m_Wake;
  // Guards m_Commands: the worker appends, the main thread cancels and deletes.
  std::mutex m_CommandsMutex;
  // Command objects whose step has ended; deleted once their done call has returned.
  CXCLCommandArray m_Retired;
  std::thread::id m_MainThread;
  // Progress values the worker set that the main thread has not shown yet (-1: none).
  struct TPendingProgress {
    int command = -1;
    int total = -1;
  };
  std::mutex m_ProgressMutex;
  TPendingProgress m_PendingProgress;
  // Output texts written but not shown yet, in their order. The log entry is appended under
  // the same lock, so the rows and the log keep one order whichever thread writes.
  std::mutex m_OutputMutex;
  std::vector<CString> m_PendingOutput;
  // A WM_XCLAPPLYOUTPUT is on its way: it shows the pending rows and progress values, so the
  // worker posts one message for both (the flag drops before the handler takes them).
  std::atomic<bool> m_ScreenUpdatePosted{false};
  // Worker: posts that message unless one is on its way; FALSE when the window is gone.
  bool PostScreenUpdate();
  // Main thread: the handler of that message.
  void ApplyScreenUpdate();
  // Main thread: the pending texts become rows of the output list.
  void ApplyPendingOutput();
  // Main thread: drops the oldest rows once the list holds half as many again as it keeps.
  void DropOldestOutputRows();
  long long m_DroppedOutputRows = 0;  // rows dropped from the front since the list was emptied
  // Appends one entry to the log; FALSE when the log cannot be written (a passing sharing
  // conflict loses the entry without a word and counts as written).
  BOOL AppendLogEntry(const CString& text);
  // While a run goes on the log stays open between entries (shared for reading and writing);
  // each entry first checks that the log's name still names the open file and that it may be
  // written, else the log is opened anew (a log removed meanwhile is then reported). Outside
  // a run every entry opens and closes the log.
  CHandle m_LogHandle;
  bool m_KeepLogOpen = false;
  DWORD m_LogError = 0;     // the system's code of the last log entry that could not be written
  std::atomic<bool> m_LogWritten{false};  // an entry of this run reached the log
  void QueueProgress(int command, int total);
  void ApplyPendingProgress();
  // The current keyword as the main thread sees it (Abort decides by it).
  mutable std::mutex m_KeywordMutex;
  CString m_SharedKeyword;
  // The families' states of this run (IXclStep::FamilyState), by tag; destroyed after the worker.
  struct TFamilyStateSlot {
    void* object = nullptr;
    TDestroyState destroy = nullptr;
  };
  std::mutex m_FamilyStatesMutex;
  std::map<const void*, TFamilyStateSlot> m_FamilyStates;
  void DestroyFamilyStates();
};

// The most recently constructed interpreter (its destructor clears it when it is still this one).
extern CILManager* g_CILManager;

// g_ExitCode := 0.
void ResetExitCode();
