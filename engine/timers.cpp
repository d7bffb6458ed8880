// The timers of a run. All of them live on the notify window and tick on the main thread; the
// worker only starts and kills them.
#include "engine/engineglue.h"
#include "engine/ilmanager.h"
#include "engine/rundlg.h"
#include "engine/timers.h"
#include "engine/xclline.h"
#include "platform/process.h"
#include "platform/thread.h"
#include "platform/win/app.h"
#include "platform/win/controls.h"
#include "platform/win/msgbox.h"

// Handles the timer ticks of a run: connection attempts, timed waits, progress bars and the
// closing of the run dialog. OnTimer dispatches by timer id and shares its state with the rest of
// the run through member flags. A branch that finishes a step kills its timer before calling
// SetStepDone, so the step is not reported twice. CFProgressBarPosition turns a phase and its
// progress into a bar position, where 1000000 is the full bar, and NextConnectionContinues looks
// ahead in the list when a conditional connection has failed.
int CFProgressBarPosition(UINT_PTR timerId, int phase, int p, int v, int current) {
  switch (timerId) {
    case XCL_TIMER_CF_RESTORE:
      // With p from 0 to 100, phase 3 covers 300000 to 800000 and phase 4 the rest, so p 40 in
      // phase 3 gives 500000. Phase 5 alone spans 100000 to the end.
      switch (phase) {
        case 0: return v * 1000;
        case 1: return 50000 + p * 2000;
        case 2: return 300000;
        case 3: return 300000 + p * 5000;
        case 4: return 800000 + p * 2000;
        case 5: return 100000 + p * 9000;
        default: return current;
      }
    case XCL_TIMER_CF_GENERATE:
      // Phase 1 runs from 100000 to 800000 and phase 2 from there to the end.
      switch (phase) {
        case 0: return v * 1000;
        case 1: return 100000 + p * 7000;
        case 2: return 800000 + p * 2000;
        default: return current;
      }
    case XCL_TIMER_CF_IMAGE:
      switch (phase) {
        case 0: return v * 1000;
        case 1: return (100 + p) * 1000;
        case 2: return (200 + p) * 1000;
        case 3: return 300000 + p * 7000;
        default: return (phase * 100 + p) * 1000;
      }
    case XCL_TIMER_CF_IMAGE_FROM_CF:
    case XCL_TIMER_CF_SERVICE:
      return phase == 1 ? p * 10000 : current;
    case XCL_TIMER_CF_RESTORE_FILES:
      // This operation fills half the bar: p 100 gives 500000.
      return phase == 1 ? p * 10000 / 2 : current;
    default:
      return current;
  }
}

void CILManager::OnTimer(UINT_PTR id) {
  switch (id) {
    case XCL_TIMER_CONNECT_CHECK: {
      int r;
      if (m_ConnectArmed.load() && !m_ConnectTimedOut.load()) {
        // Disarmed during the attempt and armed again only on failure, so after a success later
        // ticks reuse g_CommResult instead of connecting again.
        m_ConnectArmed = 0;
        r = InitializeCommunication();
        g_CommResult = r;
        if (r == 0) {
          r = ConnectController();
          g_CommResult = r;
        }
        if (r != 0) m_ConnectArmed = 1;
      } else {
        r = g_CommResult;
      }
      // Failures are tried again on every tick and reported only after the time-out.
      if (!m_ConnectTimedOut.load()) return;
      if (r == 0) {
        // A connection that succeeded can still end as a failure if the CPU has reported an event
        // code.
        r = m_LastCpuEventCode.load();
        if (r == 0) return;
        g_CommResult = r;
      }
      if (!m_ConnectArmed.load()) return;
      ::KillTimer(m_NotifyWnd, XCL_TIMER_CONNECT_CHECK);
      ::KillTimer(m_NotifyWnd, XCL_TIMER_CONNECT_TIMEOUT);
      // A failed start-up connection ends the whole program, so no step is marked done.
      if (m_StartupConnection.load()) {
        if (!IsUserMode() && m_RunDlg) m_RunDlg->CloseRun(1);
        SetExitCode(g_CommResult, 0);
        EnginePostCloseToMainWindow();
        return;
      }
      if (m_Conditional.load()) {
        m_Conditional = 0;
        // When the list offers another way to connect, the failure is only written as output and
        // the run goes on to it.
        if (NextConnectionContinues()) {
          CString text;
          AfxFormatString1(text, 32849, m_Line);
          WriteOutput(text);
        } else {
          CString text;
          text.LoadString(32840);
          ReportFailure(text, 0);
        }
      } else {
        ReportQapError(g_CommResult);
      }
      SetStepDone();
      return;
    }
    case XCL_TIMER_CONNECT_TIMEOUT:
      ::KillTimer(m_NotifyWnd, XCL_TIMER_CONNECT_TIMEOUT);
      // Only sets the flag; the next connect-check tick does the reporting.
      m_ConnectTimedOut = 1;
      return;
    case XCL_TIMER_CPU_STATE:
      // One second has passed; the wait ends on the tick that completes the wait time.
      m_StateWaitElapsed = m_StateWaitElapsed + 1;
      // Both conditions must hold. With a wait of 5 seconds and an acknowledgement after 7, the
      // count is already past 5 and the next tick ends the step.
      if (m_StateAcknowledged.load() && m_StateWaitElapsed.load() >= m_StateWaitSeconds.load()) {
        ::KillTimer(m_NotifyWnd, XCL_TIMER_CPU_STATE);
        WriteLineSucceeded();
        SetStepDone();
      }
      return;
    case XCL_TIMER_WAIT:
      ::KillTimer(m_NotifyWnd, XCL_TIMER_WAIT);
      if (m_Abort.load() || m_RunFinished.load()) return;  // a stopped Wait writes nothing
      WriteLineSucceeded();
      SetStepDone();
      return;
    case XCL_TIMER_BTL_PROGRESS:
      if (m_OperationRunning.load()) {
        int percent = 0;
        if (BtlTransferProgress(&percent)) {
          // The text is written once, at the first tick that has real progress to show.
          if (m_BtlFirstTick.load()) {
            m_BtlFirstTick = 0;
            CString text;
            text.LoadString(32911);
            WriteOutput(text);
          }
          SetCommandProgress(percent * 10000);
        }
      } else {
        ::KillTimer(m_NotifyWnd, XCL_TIMER_BTL_PROGRESS);
        m_ProgressTimerActive = 0;
      }
      return;
    case XCL_TIMER_CF_RESTORE:
    case XCL_TIMER_CF_GENERATE:
    case XCL_TIMER_CF_IMAGE:
    case XCL_TIMER_CF_IMAGE_FROM_CF:
    case XCL_TIMER_CF_SERVICE:
    case XCL_TIMER_CF_RESTORE_FILES: {
      int phase = 0, first = 0;
      int p = CFEngineProgress(&phase, &first);
      // Either sign ends the polling: the operation has stopped, or the engine reports -1.
      if (!m_OperationRunning.load() || p == -1) {
        ::KillTimer(m_NotifyWnd, id);
        m_ProgressTimerActive = 0;
        return;
      }
      // Passed on so that a phase without its own formula leaves the bar where it is.
      int current = m_CommandProgress && m_CommandProgress->IsWindow() ? m_CommandProgress->GetPos() : 0;
      SetCommandProgress(CFProgressBarPosition(id, phase, p, first, current));
      return;
    }
    case XCL_TIMER_THREAD_END: {
      DWORD code = 0;
      // No thread handle, or a failed query, counts as not running.
      BOOL running = m_Thread && ::GetExitCodeThread(m_Thread, &code) && code == STILL_ACTIVE;
      // The timer keeps polling until the worker has really ended, so the dialog is not closed
      // under a live thread.
      if (m_RunFinished.load() && !running) {
        ::KillTimer(m_NotifyWnd, XCL_TIMER_THREAD_END);
        if (!IsUserMode()) DestroyWatchDialog();
        int mode = EngineStartMode();
        // Mode 3 leaves the ended run on the screen for the user; with nobody at the screen it
        // closes like the other batch modes.
        if ((mode == 2 || mode == 4 || (mode == 3 && NoDisplay())) && m_RunDlg) m_RunDlg->CloseRun(0);
      }
      return;
    }
    default:
      return;
  }
}

// Skips remarks and Connection lines without "C". A Remark followed by a Connection line with "C"
// gives TRUE; a Download line between them gives FALSE, as does the end of the list.
BOOL CILManager::NextConnectionContinues() {
  for (int i = m_LineIndex.load() + 1; i < m_RunLines.GetSize(); ++i) {
    const CString& line = m_RunLines[i];
    if (line.GetLength() >= 10 && line.Left(10).CompareNoCase("Connection") == 0) {
      if (line.Find("\"C\"") >= 0) return TRUE;
      continue;
    }
    if (ExtractKeyword(line) == "Remark") continue;
    return FALSE;
  }
  return FALSE;
}
