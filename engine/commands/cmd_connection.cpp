// Connection, ConnectionChange, CurrentConnection and WaitForReconnection, with their answers
// (the connect chain of line, device, station and CPU), the connect timers and the events of the
// CPU link. A connection step stays open until a CPU event or the time-out ends it; the CPU events
// of a state change go on to the CPU-state family (cmd_cpustate.cpp).
#include <cstdlib>

#include "core/globals.h"
#include "engine/commands/ctrlstate.h"
#include "engine/run/rundlg.h"
#include "platform/win/msgbox.h"
#include "resources/str_engine.h"

using namespace XclControl;

namespace {

typedef CXCLControllerCommands C;

BOOL IsNoChange(const char* text) { return CString(text).CompareNoCase("NOCHANGE") == 0; }

BOOL IsConnectKeyword(const CString& keyword) {
  return keyword.CompareNoCase("Connection") == 0 || keyword.CompareNoCase("ConnectionChange") == 0;
}

void KillConnectTimers(HWND wnd) {
  ::KillTimer(wnd, XCL_TIMER_CONNECT_CHECK);
  ::KillTimer(wnd, XCL_TIMER_CONNECT_TIMEOUT);
}

// The start-up connection failed: the run window closes and the program ends with the code.
void EndStartupConnection(CILManager& m, int code) {
  if (!m.IsUserMode() && m.m_RunDlg) m.m_RunDlg->CloseRun(1);
  SetExitCode(code, 0);
  EnginePostCloseToMainWindow();
}

// A conditional Connection failed: the next conditional Connection is tried, or the line fails.
void EndConditionalConnection(CILManager& m) {
  m.m_Step.conditional = 0;
  CString text;
  if (m.NextConnectionContinues()) {
    AfxFormatString1(text, IDS_LINE_FAILED, m.m_Line);
    m.WriteOutput(text);
  } else {
    text.LoadString(IDS_CONNECTION_FAILED);
    m.ReportFailure(text, 0);
  }
}

// A CPU event while a Connection or ConnectionChange step is open.
void OnConnectEvent(CILManager& m, int e) {
  TXclStepState& step = m.m_Step;
  if (m.m_StepDone.load()) return;
  if (e == 0) {
    KillConnectTimers(m.m_NotifyWnd);
    if (step.conditional.load()) {
      step.conditional = 0;
      if (m.NextConnectionContinues()) step.conditionalSucceeded = 1;
    }
    if (step.startupConnection.load()) {
      step.startupConnection = 0;
      if (step.connectTimedOut.load()) g_ExitCode = 0;
      m.FormatOnlineStatus(TRUE);
      m.SetStepDone();
      return;
    }
    m.FormatOnlineStatus(TRUE);
    m.WriteLineSucceeded();
    m.SetStepDone();
    return;
  }
  if (!step.connectTimedOut.load()) {
    step.connectArmed = 1;
    return;
  }
  KillConnectTimers(m.m_NotifyWnd);
  if (step.conditional.load()) {
    EndConditionalConnection(m);
    step.startupConnection = 0;
    m.SetStepDone();
    return;
  }
  if (step.startupConnection.load()) {
    EndStartupConnection(m, e);
    return;
  }
  m.ReportQapError(e);
  if (m.IsUserMode()) m.FormatOnlineStatus(FALSE);
  m.SetStepDone();
}

// A CPU event while WaitForReconnection waits.
void OnReconnectEvent(CILManager& m, int e, BOOL offline) {
  CString text;
  if (e == 0) {
    text.LoadString(IDS_CONNECTION_ESTABLISHED);
    m.WriteOutput(text);
    m.WriteLineSucceeded();
    m.FormatOnlineStatus(TRUE);
    m.SetStepDone();
  } else if (offline) {
    text.LoadString(IDS_CONNECTION_CLOSED);
    m.WriteOutput(text);
    m.FormatOnlineStatus(FALSE);
  }
}

}  // namespace

int XclControl::SecondsOrDefault(const char* text, int fallback) {
  if (!text) return fallback;
  char* end = nullptr;
  long v = std::strtol(text, &end, 10);
  if (end == text || v <= 0 || v > 0x7FFFFFFF / 1000) return fallback;
  return static_cast<int>(v);
}

int CXCLControllerCommands::DoConnection(CILManager& m, BOOL change) {
  TControllerState& s = State(m);
  TXclStepState& step = m.m_Step;
  if (m.m_IgnoreConnection) {
    CString text;
    text.LoadString(IDS_CONNECTION_IGNORED);
    m.WriteOutput(text);
    m.SetStepDone();
    return XCL_ERR_NONE;
  }
  step.moduleListCurrent = 0;
  step.conditional = 0;
  m.SetResult("OK");
  TXclRecord rec;
  const TConnectionLineParams* p = ParseLine<TConnectionLineParams>(m, rec);
  if (!p) return XCL_ERR_SYNTAX;

  CString device = s.connection.GetDeviceParameters();
  CString cpu = s.connection.GetCpuParameters();
  int waitTime = m.m_WaitTime;
  CString routing = m.m_RemoteConnection;
  if (!change) {
    device = p->deviceDescriptor;
    cpu = p->cpuDescriptor;
    waitTime = SecondsOrDefault(p->waitTime, 30);
    routing = p->routing;
  } else {
    if (!IsNoChange(p->deviceDescriptor)) CILManager::MergeParameterChanges(device, p->deviceDescriptor);
    if (!IsNoChange(p->cpuDescriptor)) CILManager::MergeParameterChanges(cpu, p->cpuDescriptor);
    if (!IsNoChange(p->waitTime)) waitTime = SecondsOrDefault(p->waitTime, 30);
    if (!IsNoChange(p->routing)) CILManager::MergeParameterChanges(routing, p->routing);
    if (waitTime <= 0) waitTime = 30;
  }
  if (CString(p->cFlag).CompareNoCase("C") == 0) step.conditional = 1;

  if (step.conditional.load() && step.conditionalSucceeded.load()) {
    if (!m.NextConnectionContinues()) step.conditionalSucceeded = 0;
    CString text;
    AfxFormatString1(text, IDS_CONNECTION_SKIPPED, m.m_Line);
    m.WriteOutput(text);
    m.SetStepDone();
    return XCL_ERR_NONE;
  }

  s.connection.SetDeviceParameters(device);
  s.connection.SetCpuParameters(cpu);
  m.m_WaitTime = waitTime;
  m.m_RemoteConnection = routing;
  step.connectTimedOut = 0;
  step.lastCpuEventCode = 0;
  step.connectArmed = 1;
  ::SetTimer(m.m_NotifyWnd, XCL_TIMER_CONNECT_TIMEOUT, static_cast<UINT>(waitTime) * 1000u, &CILManager::TimerProc);
  ::SetTimer(m.m_NotifyWnd, XCL_TIMER_CONNECT_CHECK, 1000, &CILManager::TimerProc);
  return XCL_ERR_NONE;
}

int CXCLControllerCommands::DoCurrentConnection(CILManager& m) {
  m.SetResult(m.m_CurrentConnection);
  m.WriteOutput(m.m_Result);
  m.WriteLineSucceeded();
  m.SetStepDone();
  return XCL_ERR_NONE;
}

int CXCLControllerCommands::DoWaitForReconnection(CILManager& m) {
  m.m_Step.moduleListCurrent = 0;
  m.SetResult("OK");
  // Ended by the CPU event that reports the connection back.
  return XCL_ERR_NONE;
}

void CXCLControllerCommands::OnConnectAnswer(CILManager& m, DWORD handle, LPARAM id) {
  // An event of the chain issues the next create; a failure there fails as the create would.
  DWORD r = State(m).connection.OnConnectResponse(handle, id);
  if (r == 0 || m.m_StepDone.load() || m.m_RunFinished.load()) return;
  if (!IsConnectKeyword(m.GetCurrentKeyword())) return;
  KillConnectTimers(m.m_NotifyWnd);
  m.ReportQapError(static_cast<int>(r));
  if (m.m_Step.startupConnection.load()) {
    EndStartupConnection(m, static_cast<int>(r));
    return;
  }
  m.SetStepDone();
}

void CXCLControllerCommands::OnConnectTimer(CILManager& m, UINT_PTR id) {
  TXclStepState& step = m.m_Step;
  if (id == XCL_TIMER_CONNECT_TIMEOUT) {
    ::KillTimer(m.m_NotifyWnd, XCL_TIMER_CONNECT_TIMEOUT);
    step.connectTimedOut = 1;
    return;
  }
  int r;
  if (step.connectArmed.load() && !step.connectTimedOut.load()) {
    step.connectArmed = 0;
    r = m.InitializeCommunication();
    g_CommResult = r;
    if (r == 0) {
      r = m.ConnectController();
      g_CommResult = r;
    }
    if (r != 0) step.connectArmed = 1;
  } else {
    r = g_CommResult;
  }
  // Failures are tried again on every tick and reported only after the time-out.
  if (!step.connectTimedOut.load()) return;
  if (r == 0) {
    r = step.lastCpuEventCode.load();
    if (r == 0) return;
    g_CommResult = r;
  }
  if (!step.connectArmed.load()) return;
  KillConnectTimers(m.m_NotifyWnd);
  if (step.startupConnection.load()) {
    EndStartupConnection(m, g_CommResult);
    return;
  }
  if (step.conditional.load())
    EndConditionalConnection(m);
  else
    m.ReportQapError(g_CommResult);
  m.SetStepDone();
}

void CXCLControllerCommands::OnCpuEvent(CILManager& m, DWORD handle) {
  DWORD word = 0, length = 0;
  BYTE info[20] = {};
  QapCom().AnswerInfo(handle, &word, &length, info, sizeof info);
  DWORD kind = GetLE32(info + 4);
  DWORD sub = GetLE32(info + 8);
  if (kind == 1 && sub == QAP_SUBKIND_PROGRESS) {
    BYTE buf[40] = {};
    QapCom().AnswerData(handle, buf, length < sizeof buf ? length : sizeof buf);
    DWORD type = GetLE32(buf);
    DWORD pct = GetLE32(buf + 4);
    if (type == QAP_PROGRESS_CPU && pct <= 100) m.SetCommandProgress(static_cast<int>(pct) * 10000);
    return;
  }
  int e = static_cast<int>(QapCom().AnswerData(handle, nullptr, 0));
  if (kind != 1) return;
  m.m_Step.lastCpuEventCode = e;
  CString keyword = m.GetCurrentKeyword();
  BOOL offline = IsOfflineCode(e);
  // After a run its events are dropped, except in user mode: the window shows the connection
  // state between its menu commands too.
  if (m.m_RunFinished.load() && !m.IsUserMode()) return;
  if (keyword.IsEmpty()) {
    if (m.IsUserMode() && (e == 0 || offline)) m.FormatOnlineStatus(e == 0);
    return;
  }
  if (IsConnectKeyword(keyword)) {
    OnConnectEvent(m, e);
    return;
  }
  if (keyword.CompareNoCase("WaitForReconnection") == 0) {
    OnReconnectEvent(m, e, offline);
    return;
  }
  if (OnCpuStateEvent(m, keyword, e)) return;
  // Any other step: a lost connection shows offline, another failure ends the open step.
  if (e == 0) {
    if (m.IsUserMode() && !m.m_StepDone.load()) {
      m.WriteLineSucceeded();
      m.FormatOnlineStatus(TRUE);
      m.SetStepDone();
    }
  } else if (offline) {
    m.FormatOnlineStatus(FALSE);
  } else if (!m.m_StepDone.load()) {
    FailStep(m, e);
  }
}

namespace {

// The user's stop of a connect step: its timers end and so does the step.
BOOL CancelConnect(CILManager& m) {
  KillConnectTimers(m.m_NotifyWnd);
  m.SetStepDone();
  return TRUE;
}

}  // namespace

void RegisterConnectionFamily() {
  static const TXclKeywordRun runs[] = {
      {XCLK_CONNECTION, [](CILManager& m, int, int*) { return C::DoConnection(m, FALSE); }},
      {XCLK_CONNECTION_CHANGE, [](CILManager& m, int, int*) { return C::DoConnection(m, TRUE); }},
      {XCLK_CURRENT_CONNECTION, [](CILManager& m, int, int*) { return C::DoCurrentConnection(m); }},
      {XCLK_WAIT_FOR_RECONNECTION, [](CILManager& m, int, int*) { return C::DoWaitForReconnection(m); }},
  };
  auto connect = [](CILManager& m, DWORD h, LPARAM id, BOOL) { C::OnConnectAnswer(m, h, id); };
  static const TXclAnswer answers[] = {
      {QAPID_LINE_CREATED, connect},   {QAPID_LINE_EVENT, connect},    {QAPID_DEVICE_CREATED, connect},
      {QAPID_DEVICE_EVENT, connect},   {QAPID_STATION_CREATED, connect}, {QAPID_STATION_EVENT, connect},
      {QAPID_CPU_CREATED, connect},
      {QAPID_CPU_EVENT, [](CILManager& m, DWORD h, LPARAM, BOOL) { C::OnCpuEvent(m, h); }},
  };
  static const TXclTimer timers[] = {{XCL_TIMER_CONNECT_CHECK, C::OnConnectTimer},
                                     {XCL_TIMER_CONNECT_TIMEOUT, C::OnConnectTimer}};
  static const TXclCancel cancels[] = {{XCLK_CONNECTION, CancelConnect}, {XCLK_CONNECTION_CHANGE, CancelConnect}};
  RegisterXclFamily({"connection", runs, answers, timers, cancels, XclControl::StartStep, XclControl::IsCurrent});
  SetConnectionHooks();
}
