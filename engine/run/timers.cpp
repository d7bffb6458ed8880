// The timers of a run. All of them live on the notify window and tick on the main thread; the
// worker only starts and kills them. Each tick is handed to the family that registered the
// timer (engine/run/registry.h); the run keeps only its own ticks here.
#include "engine/run/engineglue.h"
#include "engine/run/ilmanager.h"
#include "engine/run/registry.h"
#include "engine/run/rundlg.h"
#include "engine/parse/xclline.h"
#include "platform/process.h"
#include "platform/thread.h"
#include "platform/win/app.h"
#include "platform/win/controls.h"
#include "platform/win/msgbox.h"
#include "resources/dlg_btl.h"

void CILManager::OnTimer(UINT_PTR id) {
  switch (id) {
    case XCL_TIMER_WAIT: OnWaitTimer(); return;
    case XCL_TIMER_THREAD_END: OnThreadEndTimer(); return;
    case XCL_TIMER_RUN_CLOSE: OnRunCloseTimer(); return;
    case XCL_TIMER_SHOW_OUTPUT: m_Output.ApplyScreenUpdate(); return;
    default:
      if (TXclTimerFn tick = FindXclTimer(id)) tick(*this, id);
      return;
  }
}

void CILManager::OnThreadEndTimer() {
  DWORD code = 0;
  BOOL running = m_Thread && ::GetExitCodeThread(m_Thread.Get(), &code) && code == STILL_ACTIVE;
  if (!m_RunFinished.load() || running) return;
  ::KillTimer(m_NotifyWnd, XCL_TIMER_THREAD_END);
  ::KillTimer(m_NotifyWnd, XCL_TIMER_SHOW_OUTPUT);
  m_Output.SetBatched(false);
  m_Output.ApplyScreenUpdate();  // the worker's last rows and bar values before the window may close
  if (m_EndsProgram.load()) {
    // The run has written its end line: its window closes (the user-mode window too, which with
    // a display would wait for the operator) and the program ends.
    if (IsUserMode())
      m_Windows.CloseCustomMode();
    else if (CRunDlg* dlg = m_Windows.RunDlg())
      dlg->CloseRun(1);
    EnginePostCloseToMainWindow();
    return;
  }
  if (m_ClosesWindow.load()) {
    m_ClosesWindow = 0;
    if (CRunDlg* dlg = m_Windows.RunDlg()) dlg->CloseRun(1);
    return;
  }
  const int mode = EngineStartMode();
  // The automatic mode leaves the ended run on the screen for the user; with nobody at the
  // screen it closes like the silent and the auto-close modes, once its final state has been on
  // the screen.
  if ((mode == START_SILENT || mode == START_AUTOCLOSE || (mode == START_AUTOMATIC && NoDisplay())) && m_Windows.RunDlg()) {
    // The close comes after this tick has returned: posted when nothing is held, else when the
    // hold is over.
    const UINT hold = RunCloseHoldMs();
    if (hold == 0 && ::PostMessage(m_NotifyWnd, WM_XCLRUNCLOSE, 0, 0)) return;
    ::SetTimer(m_NotifyWnd, XCL_TIMER_RUN_CLOSE, hold, &CILManager::TimerProc);
  }
}

UINT CILManager::RunCloseHoldMs() const {
  // Only a window on a person's screen is held for its last paint.
  const CRunDlg* dlg = m_Windows.RunDlg();
  const BOOL seen = !NoDisplay() && dlg && dlg->IsWindow() && dlg->IsWindowVisible();
  return seen ? XCL_RUN_CLOSE_HOLD_MS : 0;
}

void CILManager::OnRunCloseTimer() {
  ::KillTimer(m_NotifyWnd, XCL_TIMER_RUN_CLOSE);
  if (CRunDlg* dlg = m_Windows.RunDlg()) dlg->CloseRun(0);
}
