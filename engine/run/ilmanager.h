// CILManager: the interpreter of command lists. It executes the lines of one run one per step on
// a worker thread, runs the keywords of the run itself (markers, flow and dialog commands) and
// hands the others to their families, hands the commands that must run on the window's thread to
// command objects, and ends and stops the run. The step the command handlers see and the parts of
// the run (its lines, output and log, windows) are its step services (engine/run/stepservices.h).
//
// Threads: the interpreter is built and destroyed on the main thread. The worker runs
// RunThread/ExecuteLine; everything that touches a window or the output rows and the log file
// runs on the main thread (calls from the worker are marshalled and block until done), so rows and
// log lines appear in call order. Flags shared by the two threads are atomics; waits for a flag
// wake as soon as it is set (the poll period is only their time-out).
#pragma once
#include <atomic>
#include <functional>
#include <mutex>

#include "controller/zqnbutility.h"
#include "core/outputsink.h"
#include "engine/parse/listreader.h"
#include "engine/parse/xclparams.h"
#include "engine/run/runmessages.h"
#include "engine/run/stepservices.h"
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
class CProgressCtrl;
struct NMHDR;

class CILManager : public CZQNBUtility, public CXclStepServices {
public:
  CILManager();
  virtual ~CILManager();
  CILManager(const CILManager&) = delete;
  CILManager& operator=(const CILManager&) = delete;

  // ---- set-up, in this order (main thread) ---------------------------------------------------------
  void SetOwnerWnd(CWnd* owner) { m_Windows.SetOwner(owner); }
  // The user-mode window and its window object.
  void SetCustomModeDlg(CCustomModeDlg* dlg, CWnd* window = nullptr) { m_Windows.SetCustomMode(dlg, window); }
  void SetRunDlg(CRunDlg* dlg) { m_Windows.SetRunDlg(dlg); }
  void SetNotifyWnd(HWND wnd);
  void SetStatusControls(CWnd* statusLine, CWnd* connectionStatus, CWnd* plcInfo) {
    m_Windows.SetStatusControls(statusLine, connectionStatus, plcInfo);
  }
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

  // ---- the engine's window messages (the run window forwards them; main thread) --------------------
  // Handles WM_QAPRESPONSE, WM_XCLCOMMANDDONE, WM_XCLEXECUTECOMMAND, WM_XCLPROGRESS, WM_XCLOUTPUT
  // and the interpreter's own messages; TRUE when msg was one of them (*result is then 0).
  BOOL HandleRunMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result);
  LRESULT OnQapResponse(WPARAM wParam, LPARAM lParam);
  void OnCommandDone(WPARAM wParam, LPARAM lParam);
  // LVN_GETDISPINFO of the output list: the row's text, at most 250 characters.
  void OnGetOutputDispInfo(NMHDR* hdr) { m_Output.OnGetDispInfo(hdr); }

  // ---- control of a run --------------------------------------------------------------------------
  void Abort();                      // the user's stop (main thread)
  // A console stop (Ctrl-C, a request to end the program; any thread): breaks the run going on
  // off as the user's stop does. FALSE when no run is going on or a stop is already under way,
  // so the request takes its usual course (the program ends).
  static BOOL BreakOffRunOnConsoleStop(DWORD ctrlType);
  // A run of the program is going on (any thread).
  static BOOL IsRunGoingOn();
  static void TimerProc(HWND wnd, UINT msg, UINT_PTR id, DWORD time);
  void OnTimer(UINT_PTR id);
  // How long a batch run's window stays after its end is shown: XCL_RUN_CLOSE_HOLD_MS while a
  // person can see it (a display, the window shown), else 0.
  UINT RunCloseHoldMs() const;

  // A jump to the label from the current line; a label not found fails the line.
  void GotoLabel(LPCTSTR label);
  // Connection texts and the online state (the connection family's hook); in user mode also the
  // window's online indicator and its connection and controller texts.
  void FormatOnlineStatus(BOOL online);

  // ---- IXclStep beyond the step services (engine/run/stepservices.h) --------------------------------
  void UserCancel(BOOL viaAbort) override;

protected:
  // A run keeps the log open from its start to its end.
  void SetLogKeptOpen(bool keep) { m_Output.SetKeptOpen(keep); }
  // The worker: its loop, one step of it, the end of the run (once per run).
  static DWORD ThreadProc(LPVOID param);
  void RunThread();
  void StartThread();
  void ExecuteLine();
  void EndRun(int kind);
  void WriteRunHeader();
  void SetTotalProgress(int position) { m_Output.QueueProgress(-1, position); }
  void OnCommandProgress(int percent);
  void OnCommandOutput(LPARAM outputRecord);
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

private:
  CString m_MenuCommandLine;  // user mode: the Include line of the menu command that runs
  CStringArray m_FolderStack;  // the base folders of the file blocks the line stands in
  int m_IncludedListRun = 0;  // user mode: a menu command's list runs
  std::atomic<bool> m_ConsoleStopTaken{false};  // a signal broke this run off
  CHandle m_Thread;  // the worker
  // How long the main thread waits for a worker that has said it is returning.
  static constexpr DWORD kWorkerReturnMs = 50;
  // Command objects whose step has ended; deleted once their done call has returned.
  CXCLCommandArray m_Retired;
};

// The most recently constructed interpreter (its destructor clears it when it is still this one).
extern CILManager* g_CILManager;

// g_ExitCode := 0.
void ResetExitCode();
