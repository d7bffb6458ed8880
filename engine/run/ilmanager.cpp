// The interpreter's life: construction, set-up, the worker thread and its steps, the end of a run,
// the user's stop, the command-object messages and the tear-down.
#include "engine/run/ilmanager.h"

#include <map>
#include <thread>

#include "engine/run/engineglue.h"
#include "engine/run/errortexts.h"
#include "engine/run/registry.h"
#include "engine/run/rundlg.h"
#include "engine/run/scriptvars.h"
#include "engine/parse/xclline.h"
#include "platform/pausepoint.h"
#include "platform/win/app.h"
#include "platform/win/controls.h"
#include "platform/win/dialog.h"
#include "platform/win/msgbox.h"
#include "platform/process.h"
#include "platform/sync.h"
#include "platform/thread.h"
#include "resources/str_engine.h"

CILManager* g_CILManager = nullptr;

void ResetExitCode() { g_ExitCode = 0; }

namespace {

// The interpreter whose run is going on (set at its start, cleared at its end).
std::atomic<CILManager*> g_RunningManager{nullptr};

// Notify windows and their interpreters, so a timer reaches the interpreter of its window.
std::mutex g_NotifyMapMutex;
std::map<HWND, CILManager*>& NotifyMap() {
  static std::map<HWND, CILManager*> map;
  return map;
}

CILManager* ManagerOfWindow(HWND wnd) {
  std::lock_guard<std::mutex> lock(g_NotifyMapMutex);
  auto it = NotifyMap().find(wnd);
  return it == NotifyMap().end() ? nullptr : it->second;
}

const UINT_PTR kRunTimers[] = {XCL_TIMER_CONNECT_CHECK, XCL_TIMER_CONNECT_TIMEOUT, XCL_TIMER_CPU_STATE,
                               XCL_TIMER_WAIT, XCL_TIMER_BTL_PROGRESS, XCL_TIMER_CF_RESTORE,
                               XCL_TIMER_CF_GENERATE, XCL_TIMER_CF_IMAGE, XCL_TIMER_CF_IMAGE_FROM_CF,
                               XCL_TIMER_CF_SERVICE, XCL_TIMER_CF_RESTORE_FILES, XCL_TIMER_THREAD_END,
                               XCL_TIMER_RUN_CLOSE, XCL_TIMER_SHOW_OUTPUT};

}  // namespace

CILManager::CILManager() {
  m_MainThread = std::this_thread::get_id();
  m_Variables = new CXCLVariableTable();
  m_XCLLine = new CXCLLine();
  g_CILManager = this;
  g_ExitCode = 0;
  EngineReloadOptions();
  m_StripLibraryInfo = EngineOptionStripLibraryInfo() ? 1 : 0;
  m_BreakOnError = EngineOptionOnErrorBreak() ? 1 : 0;
  RegisterXclRunFamily();  // the run's own keywords, before any run (once per program)
}

CILManager::~CILManager() {
  // Tear-down with a live worker: every wait ends, no call of the worker reaches a window any
  // more, pending work is cancelled, and the worker is joined while events keep being handled.
  m_Destroying = 1;
  m_Abort = 1;
  CILManager* self = this;
  g_RunningManager.compare_exchange_strong(self, nullptr);
  {
    std::lock_guard<std::mutex> lock(m_WakeMutex);
  }
  m_Wake.notify_all();
  if (m_NotifyWnd && ::IsWindow(m_NotifyWnd))
    for (UINT_PTR id : kRunTimers) ::KillTimer(m_NotifyWnd, id);
  {
    std::lock_guard<std::mutex> lock(m_CommandsMutex);
    m_Commands.CancelAll();
  }
  EngineTerminateRunningProgram();
  CancelRunningOperation(GetCurrentKeyword());
  if (m_Thread) {
    auto finished = [this]() {
      DWORD code = 0;
      return !::GetExitCodeThread(m_Thread.Get(), &code) || code != STILL_ACTIVE;
    };
    while (!finished()) {
      if (WinLayerReady() && IsMainThread())
        PumpUntil(finished, 50);
      else
        ::WaitForSingleObject(m_Thread.Get(), 50);
    }
    ::WaitForSingleObject(m_Thread.Get(), INFINITE);
    m_Thread.Reset();
  }
  {
    std::lock_guard<std::mutex> lock(g_NotifyMapMutex);
    for (auto it = NotifyMap().begin(); it != NotifyMap().end();) {
      if (it->second == this)
        it = NotifyMap().erase(it);
      else
        ++it;
    }
  }
  m_Commands.DeleteAll();
  m_Retired.DeleteAll();
  delete m_XCLLine;
  m_XCLLine = nullptr;
  delete m_Variables;
  m_Variables = nullptr;
  if (g_CILManager == this) g_CILManager = nullptr;
  m_FamilyStates.DestroyAll();
}

// ---- set-up -----------------------------------------------------------------------------------

void CILManager::SetNotifyWnd(HWND wnd) {
  std::lock_guard<std::mutex> lock(g_NotifyMapMutex);
  if (m_NotifyWnd) {
    auto it = NotifyMap().find(m_NotifyWnd);
    if (it != NotifyMap().end() && it->second == this) NotifyMap().erase(it);
  }
  m_NotifyWnd = wnd;
  if (wnd) NotifyMap()[wnd] = this;
}

void CILManager::Start() {
  // The prompts this run opens come after this mark; the run's own window is older.
  m_PromptMark = ModalMark();
  SetResult("");
  StartThread();
}

void CILManager::StartThread() {
  {
    std::lock_guard<std::mutex> lock(m_CommandsMutex);
    m_Commands.DeleteAll();
  }
  DeleteRetiredCommands();
  m_RunFinished = 0;
  g_RunningManager = this;
  if (m_Thread) {
    ::WaitForSingleObject(m_Thread.Get(), INFINITE);
    m_Thread.Reset();
  }
  DWORD id = 0;
  m_Thread.Reset(::CreateThread(nullptr, 0, &CILManager::ThreadProc, this, 0, &id));
  if (m_NotifyWnd) ::SetTimer(m_NotifyWnd, XCL_TIMER_THREAD_END, 500, &CILManager::TimerProc);
  // The worker's rows and bar values go over in batches, taken at this timer's ticks.
  m_Output.SetBatched(m_NotifyWnd &&
                      ::SetTimer(m_NotifyWnd, XCL_TIMER_SHOW_OUTPUT, CXclOutputLog::kShowTickMs, &CILManager::TimerProc));
}

DWORD CILManager::ThreadProc(LPVOID param) {
  static_cast<CILManager*>(param)->RunThread();
  return 0;
}

// ---- the stop button ----------------------------------------------------------------------------

void CILManager::SetStopButton(UINT stringId, BOOL enable) {
  RunOnMain([this, stringId, enable]() { m_Windows.SetStopButton(stringId, enable); });
}

// ---- the worker ---------------------------------------------------------------------------------

void CILManager::RunThread() {
  m_Output.SetKeptOpen(true);
  if (!IsUserMode()) WriteRunHeader();
  if (EngineConnectionParamGiven()) {
    m_StepDone = 0;
    ConnectAtStart();
    WaitForFlag(m_StepDone, 200, FALSE);
  }
  m_LineIndex = 0;
  SetTotalProgress(0);
  for (;;) {
    m_StepDone = 0;
    if (m_Destroying.load()) {
      EndRun(XCL_END_ABORTED);
      return;
    }
    if (m_Abort.load()) {
      EndRun(XCL_END_ABORTED);
      return;
    }
    ExecuteLine();
    WaitForFlag(m_StepDone, 200, FALSE);
    if (m_Abort.load() || m_Destroying.load()) {
      EndRun(XCL_END_ABORTED);
      return;
    }
    SetCommandProgress(XCL_PROGRESS_MAX);
    m_LineIndex = m_LineIndex + 1;
    SetTotalProgress(m_RunLines.ProgressStep() * m_LineIndex);
    // Service mode: the controller is warm-started before the closing marker line.
    if (m_LineIndex == m_RunLines.Count() - 1 && m_ServiceMode && m_ServiceModeEntered.load() &&
        m_Keyword.CompareNoCase("Coldstart") != 0 && m_Keyword.CompareNoCase("Warmstart") != 0 &&
        m_Keyword.CompareNoCase("Stop") != 0 && m_Keyword.CompareNoCase("Diagnose") != 0) {
      m_Step.serviceRequestPending = 1;
      m_Step.serviceStateReached = 0;
      CString text;
      text.LoadString(IDS_WARM_START);
      WriteOutput(text);
      int r = RequestServiceWarmStart();
      // A request that could not be started is not waited for.
      if (r == 0) WaitForFlag(m_Step.serviceStateReached);
      m_Step.serviceRequestPending = 0;
    }
    if (m_LineIndex >= m_RunLines.Count()) {
      EndRun(m_RunSucceeded.load() ? XCL_END_SUCCEEDED : XCL_END_FAILED);
      return;
    }
    if (!m_RunSucceeded.load() && m_BreakOnError.load()) {
      EndRun(XCL_END_ABORTED);
      return;
    }
  }
}

void CILManager::EndRun(int kind) {
  SetCurrentKeyword("");
  if (IsUserMode())
    WriteZeroToAccess128();
  else
    DeinitializeCommunication();
  if (!IsUserMode()) {
    CString text, a, b;
    switch (kind) {
      case XCL_END_SUCCEEDED:
        a.LoadString(IDS_RUN_FINISHED);
        b.LoadString(IDS_RUN_SUCCEEDED);
        text.Format("%s (%s)", a.GetString(), b.GetString());
        RunOnMain([this]() {
          m_Output.ApplyPendingProgress();  // older values of the worker first
          m_Windows.SetTotalBar(XCL_PROGRESS_MAX);
        });
        break;
      case XCL_END_FAILED:
        a.LoadString(IDS_RUN_FINISHED);
        b.LoadString(IDS_RUN_FAILED);
        text.Format("%s (%s)", a.GetString(), b.GetString());
        break;
      default:
        text.LoadString(IDS_RUN_ABORTED);
        SetExitCode(FAILURE_RUN_ABORTED, 0);
        m_Result.Format("E#%d", g_ExitCode.load());
        SetResult(m_Result);
        break;
    }
    // A run that went on after a failed line that gave no code ends with exit code 1, unless a
    // SetReturnCode line fixed the code; a broken-off run has its 28331.
    if (kind == XCL_END_FAILED && !m_ResultCodeFixed.load()) SetExitCode(1, 0);
    SYSTEMTIME t;
    ::GetLocalTime(&t);
    CString line;
    line.Format("%s: %02d-%02d-%04d, %02d:%02d:%02d", text.GetString(), t.wDay, t.wMonth, t.wYear, t.wHour,
                t.wMinute, t.wSecond);
    WriteOutput(line);
    SetStopButton(IDS_CLOSE, TRUE);
  } else {
    if (kind == XCL_END_FAILED && !m_ResultCodeFixed.load()) SetExitCode(1, 0);
    if (kind == XCL_END_ABORTED) {
      // A run broken off is no success in user mode either: 28331, unless a code came first.
      SetExitCode(FAILURE_RUN_ABORTED, 0);
      CString text;
      text.LoadString(IDS_RUN_ABORTED);
      WriteOutput(text);
    }
    SetStopButton(IDS_CANCEL_RUN, FALSE);
    CustomModeRunEnded();
    if (m_IncludedListRun) {
      m_IncludedListRun = 0;
      SetCommandProgress(XCL_PROGRESS_MAX);
      if (!m_Abort.load()) {
        CString text;
        CString fmt;
        fmt.LoadString(m_RunSucceeded.load() ? IDS_KEYWORD_SUCCEEDED : IDS_KEYWORD_FAILED);
        text = fmt;
        text.Replace("%1", m_MenuCommandLine.GetString());
        WriteOutput(text);
      }
    }
  }
  m_Output.SetKeptOpen(false);
  CILManager* self = this;
  g_RunningManager.compare_exchange_strong(self, nullptr);
  m_RunFinished = 1;
  // The end check then runs at once instead of at the next tick of its 500 ms timer.
  if (m_NotifyWnd) ::PostMessage(m_NotifyWnd, WM_XCLRUNENDED, 0, 0);
}

// ---- the user's stop ----------------------------------------------------------------------------

BOOL CILManager::IsRunGoingOn() { return g_RunningManager.load() != nullptr ? TRUE : FALSE; }

BOOL CILManager::BreakOffRunOnConsoleStop(DWORD ctrlType) {
  (void)ctrlType;
  CILManager* running = g_RunningManager.load();
  // The first signal of a run breaks it off; a second one ends the program, also when it comes
  // before the main thread has made the first one's stop.
  if (!running || running->m_Abort.load() || running->m_ConsoleStopTaken.exchange(true)) return FALSE;
  // The stop is made on the main thread, as the stop button's; the interpreter is looked up
  // again there, as its run may have ended meanwhile. The signal's thread does not wait for it:
  // the main thread may be busy with a long step (a file being written), and a second signal
  // must still be seen meanwhile.
  std::thread([running]() {
    RunOnMainThread([running]() {
      if (g_RunningManager.load() == running && !running->IsRunFinished()) running->Abort();
    });
  }).detach();
  return TRUE;
}

void CILManager::Abort() {
  m_Abort = 1;
  {
    std::lock_guard<std::mutex> lock(m_WakeMutex);
  }
  m_Wake.notify_all();
  SetStopButton(IDS_CANCEL_ELLIPSIS, FALSE);
  // Every prompt of the run that is open closes (a box, an input, a choice, and whatever they
  // opened themselves): the run is over, and a prompt would hold its line for ever.
  EndModalsSince(m_PromptMark.load());
  {
    std::lock_guard<std::mutex> lock(m_CommandsMutex);
    m_Commands.CancelAll();
  }
  // An object's library may answer its cancel at any moment from here, before the step's own
  // stop below as well as after it.
  PausePoint("run-stop-commands-cancelled");
  CString keyword = GetCurrentKeyword();
  if (keyword.CompareNoCase("Wait") == 0) {
    ::KillTimer(m_NotifyWnd, XCL_TIMER_WAIT);
    SetStepDone();
  } else if (keyword.CompareNoCase("Call") == 0) {
    // The line's wait returns when the program has ended; its step ends as usual.
    EngineTerminateRunningProgram();
  } else if (!CancelRunningOperation(keyword)) {
    // No family stops an operation of this keyword: the step ends now.
    SetStepDone();
  }
}

// ---- command objects ----------------------------------------------------------------------------

void CILManager::RetireCommands() {
  {
    std::lock_guard<std::mutex> lock(m_CommandsMutex);
    for (int i = 0; i < m_Commands.GetSize(); ++i) m_Retired.Add(m_Commands[i]);
    m_Commands.RemoveAll();
  }
  // Deleted once the done call that got us here has returned.
  if (!m_Retired.IsEmpty()) ::PostMessage(m_NotifyWnd, WM_XCLRETIRECOMMANDS, 0, 0);
}

void CILManager::DeleteRetiredCommands() { m_Retired.DeleteAll(); }

void CILManager::OnCommandDone(WPARAM wParam, LPARAM lParam) {
  (void)wParam;
  CXCLCommand* command = reinterpret_cast<CXCLCommand*>(lParam);
  if (!command) return;
  {
    std::lock_guard<std::mutex> lock(m_CommandsMutex);
    if (!m_Commands.Contains(command)) return;  // not (or no longer) an object of this step
  }
  int code = command->GetResultCode();
  int abortFlag = command->GetAbortFlag();
  CString text = command->GetResultText();
  if (code != 0) {
    if (!text.IsEmpty())
      // A known failure text gives its own code; otherwise only an object code of the exit-code
      // range (28338 and 28339 of the Logger) is one. Any other object code (1 of GetVar or
      // StartQapMan) sets none: a run that breaks off then ends with 28331.
      ReportFailure(text, MatchKnownFailure(text) || code < 28320 || code > 28339 ? 0 : code);
    else
      ReportQapError(code);
  } else {
    if (!text.IsEmpty()) WriteOutput(text);
    if (!abortFlag) WriteLineSucceeded();
  }
  // An object whose prompt the break-off closed reports its abort after the stop: the stop has
  // been made, the step ends.
  if (!abortFlag || m_Abort.load()) {
    RetireCommands();
    SetStepDone();
    return;
  }
  if (IsUserMode()) {
    Abort();
  } else if (m_Windows.RunDlg() && !EngineNoCancelRun()) {
    m_Windows.RunDlg()->CloseRun(0);
  } else {
    // The run cannot be stopped by the user: the line ends as the object left it.
    RetireCommands();
    SetStepDone();
  }
}

void CILManager::OnCommandProgress(int percent) { SetCommandProgress(percent * 10000); }

void CILManager::OnCommandOutput(LPARAM outputRecord) {
  const TXCLCommandOutput* record = reinterpret_cast<const TXCLCommandOutput*>(outputRecord);
  if (!record) return;
  CString text = record->text;
  WriteOutput(text);
}

BOOL CILManager::HandleRunMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (result) *result = 0;
  switch (msg) {
    case WM_QAPRESPONSE:
      OnQapResponse(wParam, lParam);
      return TRUE;
    case WM_XCLCOMMANDDONE:
      if (lParam) OnCommandDone(wParam, lParam);
      return TRUE;
    case WM_XCLEXECUTECOMMAND:
      if (lParam) {
        CXCLCommand* command = reinterpret_cast<CXCLCommand*>(lParam);
        bool known;
        {
          std::lock_guard<std::mutex> lock(m_CommandsMutex);
          known = m_Commands.Contains(command);
        }
        // A cancelled object (the run was stopped before it ran) is not executed; its step ends.
        if (known && !m_Abort.load())
          command->Execute();
        else if (known)
          SetStepDone();
      }
      return TRUE;
    case WM_XCLPROGRESS:
      if (lParam) OnCommandProgress(static_cast<int>(wParam));
      return TRUE;
    case WM_XCLOUTPUT:
      if (lParam) OnCommandOutput(lParam);
      return TRUE;
    case WM_XCLRETIRECOMMANDS:
      DeleteRetiredCommands();
      return TRUE;
    case WM_XCLAPPLYOUTPUT:
      m_Output.ApplyScreenUpdate();
      return TRUE;
    case WM_XCLRUNENDED:
      // The worker is returning (this message is the last thing it does): the end is handled as
      // soon as the thread has gone. Should it not go within a short wait, its end timer, while
      // the end is not yet handled, checks every millisecond until it has.
      if (m_RunFinished.load() && ::KillTimer(m_NotifyWnd, XCL_TIMER_THREAD_END)) {
        if (m_Thread && ::WaitForSingleObject(m_Thread.Get(), kWorkerReturnMs) == WAIT_OBJECT_0)
          OnThreadEndTimer();
        else
          ::SetTimer(m_NotifyWnd, XCL_TIMER_THREAD_END, 1, &CILManager::TimerProc);
      }
      return TRUE;
    case WM_XCLRUNCLOSE:
      OnRunCloseTimer();
      return TRUE;
    default:
      return FALSE;
  }
}

// ---- timers -------------------------------------------------------------------------------------

void CILManager::TimerProc(HWND wnd, UINT msg, UINT_PTR id, DWORD time) {
  (void)msg;
  (void)time;
  CILManager* manager = ManagerOfWindow(wnd);
  if (!manager) manager = g_CILManager;
  if (manager) manager->OnTimer(id);
}

// ---- the lines ----------------------------------------------------------------------------------

int CILManager::LoadCommandFile(LPCTSTR path, LPCTSTR baseFolder, int mode, CStringArray* target) {
  const bool replaces = mode == XCL_LOAD_USERMODE || mode == XCL_LOAD_RUN;
  if (replaces) m_LineIndex = 0;
  m_RunLines.Load(path, baseFolder, mode, target);
  return replaces ? 1 : 0;
}

void CILManager::LoadCommandRows(const CStringArray& rows, LPCTSTR path, LPCTSTR baseFolder) {
  m_RunLines.LoadRows(rows, path, baseFolder);
  m_LineIndex = 0;
}

void CILManager::SetLines(const CStringArray& lines) {
  m_RunLines.Set(lines);
  m_LineIndex = 0;
}

void CILManager::GotoLabel(LPCTSTR labelText) {
  CString label = labelText ? labelText : "";
  const int to = m_RunLines.FindLabel(label, m_LineIndex.load());
  if (to >= 0) {
    m_LineIndex = to;
    return;
  }
  CString text;
  AfxFormatString1(text, IDS_LABEL_NOT_FOUND, label);
  ReportFailure(text, 0);
}

// ---- small helpers ------------------------------------------------------------------------------

