// The step services: the line and its result, the flags of the run and the worker's waits on them,
// the hand-over to the main thread, command objects, the run's timers and the close of its window.
#include "engine/run/stepservices.h"

#include <chrono>

#include "engine/parse/xclline.h"
#include "engine/run/engineglue.h"
#include "engine/run/ilmanager.h"
#include "engine/run/rundlg.h"
#include "engine/run/scriptvars.h"
#include "platform/thread.h"
#include "platform/win/app.h"
#include "platform/win/controls.h"

BOOL CXclStepServices::StartTimer(UINT_PTR id, UINT periodMs) {
  return ::SetTimer(m_NotifyWnd, id, periodMs, &CILManager::TimerProc) != 0;
}

void CXclStepServices::StopTimer(UINT_PTR id) { ::KillTimer(m_NotifyWnd, id); }

void CXclStepServices::CloseRunWindow() {
  // A window closed at once would take the run's last lines with it (the interpreter goes with
  // its window while the worker still writes).
  if (IsUserMode() || !m_Windows.RunDlg()) return;
  m_Abort = 1;
  m_ClosesWindow = 1;
}

BOOL CXclStepServices::IsUserMode() const { return EngineStartMode() == START_USERMODE; }

void CXclStepServices::SignalFlag(std::atomic<int>& flag, int value) {
  flag = value;
  {
    std::lock_guard<std::mutex> lock(m_WakeMutex);
  }
  m_Wake.notify_all();
}

void CXclStepServices::SetStepDone() { SignalFlag(m_StepDone, 1); }

BOOL CXclStepServices::WaitForFlag(const std::atomic<int>& flag, int periodMs, BOOL abortable) {
  std::unique_lock<std::mutex> lock(m_WakeMutex);
  while (!flag.load()) {
    if (m_Destroying.load()) return FALSE;
    if (abortable && m_Abort.load()) return FALSE;
    m_Wake.wait_for(lock, std::chrono::milliseconds(periodMs));
  }
  return TRUE;
}

void CXclStepServices::RunOnMain(const std::function<void()>& fn) {
  if (m_Destroying.load()) return;
  if (std::this_thread::get_id() == m_MainThread || !WinLayerReady()) {
    fn();
    return;
  }
  // The rows and bar values the worker wrote before are shown first, as the batches of the
  // worker's updates may not have taken them yet.
  auto guarded = [this, &fn]() {
    if (m_Destroying.load()) return;
    m_Output.ApplyScreenUpdate();
    fn();
  };
  if (m_NotifyWnd)
    RunOnMainThread(guarded, m_NotifyWnd);
  else
    RunOnMainThread(guarded);
}

INT_PTR CXclStepServices::RunPrompt(const std::function<INT_PTR()>& open) {
  INT_PTR answer = IDCANCEL;
  // The check and the opening are one call on the main thread, where the break-off runs: a
  // break-off comes either before (no prompt) or while the prompt is open (it is closed).
  RunOnMain([&]() {
    if (!m_Abort.load() && !m_Destroying.load()) answer = open();
  });
  return answer;
}

void CXclStepServices::SetCurrentKeyword(const CString& keyword) {
  m_Keyword = keyword;
  std::lock_guard<std::mutex> lock(m_KeywordMutex);
  m_SharedKeyword = keyword;
}

CString CXclStepServices::GetCurrentKeyword() const {
  std::lock_guard<std::mutex> lock(m_KeywordMutex);
  return m_SharedKeyword;
}

void CXclStepServices::PostCommand(CXCLCommand* command) {
  {
    std::lock_guard<std::mutex> lock(m_CommandsMutex);
    m_Commands.Add(command);
  }
  ::PostMessage(m_NotifyWnd, WM_XCLEXECUTECOMMAND, static_cast<WPARAM>(command->GetLineIndex()),
                reinterpret_cast<LPARAM>(command));
}

CString CXclStepServices::GetKeyword() const { return ExtractKeyword(m_Line); }

void CXclStepServices::SetResult(LPCTSTR text) {
  m_Result = text ? text : "";
  m_Variables->SetVariable("XCLLastResult", m_Result);
}

BOOL CXclStepServices::NextConnectionContinues() {
  const CStringArray& lines = m_RunLines.Lines();
  for (int i = m_LineIndex.load() + 1; i < lines.GetSize(); ++i) {
    const CString& line = lines[i];
    if (line.GetLength() >= 10 && line.Left(10).CompareNoCase("Connection") == 0) {
      if (line.Find("\"C\"") >= 0) return TRUE;
      continue;
    }
    if (ExtractKeyword(line) == "Remark") continue;
    return FALSE;
  }
  return FALSE;
}
