// Connection, ConnectionChange, CurrentConnection and WaitForReconnection, with their answers
// (the connect chain of line, device, station and CPU), the connect timers and the events of the
// CPU link. A connection step stays open until a CPU event or the time-out ends it; the CPU events
// of a state change go on to the CPU-state family (cmd_cpustate.cpp).
#include <cstdlib>

#include "core/globals.h"
#include "engine/commands/connectionstate.h"
#include "engine/commands/ctrlstate.h"
#include "engine/parse/xclline.h"
#include "platform/win/msgbox.h"
#include "resources/str_engine.h"

using namespace XclControl;

namespace {

BOOL IsNoChange(const char* text) { return CString(text).CompareNoCase("NOCHANGE") == 0; }

BOOL IsConnectKeyword(const CString& keyword) {
  return keyword.CompareNoCase("Connection") == 0 || keyword.CompareNoCase("ConnectionChange") == 0;
}

void KillConnectTimers(IXclStep& m) {
  m.StopTimer(XCL_TIMER_CONNECT_CHECK);
  m.StopTimer(XCL_TIMER_CONNECT_TIMEOUT);
}

// A connect line that failed (or was stopped after its first try) leaves no CPU reached: the
// earlier connection was given up by its try, so the CPU counts as offline in every mode, and a
// later CPU-state line fails instead of taking the library's offline answer for the restart's.
void KillConnectTimersOffline(IXclStep& m) {
  KillConnectTimers(m);
  FormatOnlineStatus(m, FALSE);
}

// The start-up connection failed: the program ends with the code. The run is broken off and its
// step ended, so that it writes its end line; its window and the program close once the worker
// has returned (a window closed before that would take the run's last lines with it, and the
// user-mode window, with a display, would stay for the operator).
void EndStartupConnection(IXclStep& m, int code) {
  SetExitCode(code, 0);
  m.AbortRun();
  m.EndProgramAfterRun();
  m.SetStepDone();
}

// A conditional Connection failed: the next conditional Connection is tried, or the line fails.
void EndConditionalConnection(IXclStep& m) {
  TConnectionState& conn = ConnectionState(m);
  conn.conditional = 0;
  CString text;
  if (m.NextConnectionContinues()) {
    AfxFormatString1(text, IDS_LINE_FAILED, m.Line());
    m.WriteOutput(text);
  } else {
    text.LoadString(IDS_CONNECTION_FAILED);
    m.ReportFailure(text, 0);
  }
}

// A CPU event while a Connection or ConnectionChange step is open.
void OnConnectEvent(IXclStep& m, int e) {
  TConnectionState& conn = ConnectionState(m);
  if (m.IsStepDone()) return;
  if (e == 0) {
    KillConnectTimers(m);
    if (conn.conditional.load()) {
      conn.conditional = 0;
      if (m.NextConnectionContinues()) conn.conditionalSucceeded = 1;
    }
    if (conn.startupConnection.load()) {
      conn.startupConnection = 0;
      if (conn.connectTimedOut.load()) g_ExitCode = 0;
      FormatOnlineStatus(m, TRUE);
      m.SetStepDone();
      return;
    }
    FormatOnlineStatus(m, TRUE);
    m.WriteLineSucceeded();
    m.SetStepDone();
    return;
  }
  if (!conn.connectTimedOut.load()) {
    conn.connectArmed = 1;
    return;
  }
  KillConnectTimersOffline(m);
  if (conn.conditional.load()) {
    EndConditionalConnection(m);
    conn.startupConnection = 0;
    m.SetStepDone();
    return;
  }
  if (conn.startupConnection.load()) {
    EndStartupConnection(m, e);
    return;
  }
  m.ReportQapError(e);
  m.SetStepDone();
}

// A CPU event while WaitForReconnection waits.
void OnReconnectEvent(IXclStep& m, int e, BOOL offline) {
  CString text;
  if (e == 0) {
    text.LoadString(IDS_CONNECTION_ESTABLISHED);
    m.WriteOutput(text);
    m.WriteLineSucceeded();
    FormatOnlineStatus(m, TRUE);
    m.SetStepDone();
  } else if (offline) {
    text.LoadString(IDS_CONNECTION_CLOSED);
    m.WriteOutput(text);
    FormatOnlineStatus(m, FALSE);
  }
}

}  // namespace

int XclControl::DecimalSeconds(const char* text) {
  const int32_t v = XclAtoi(text ? text : "");
  if (v < 0) return 0;
  return v > 0x7FFFFFFF / 1000 ? 0x7FFFFFFF / 1000 : static_cast<int>(v);
}

void StartConnectTimers(IXclStep& m, int waitSeconds) {
  // Each connect step tries at its first check, whatever the time-out timer did before it, and
  // reports only its own result.
  TConnectionState& conn = ConnectionState(m);
  conn.attempted = 0;
  conn.commResult = 0;
  // A wait of 0 seconds has no time-out timer: the first check tries once and then counts as
  // timed out.
  if (waitSeconds > 0) m.StartTimer(XCL_TIMER_CONNECT_TIMEOUT, static_cast<UINT>(waitSeconds) * 1000u);
  m.StartTimer(XCL_TIMER_CONNECT_CHECK, 1000);
}

void SetParameterOption(CString& parameters, LPCTSTR key, LPCTSTR value) {
  CString upper = parameters;
  upper.MakeUpper();
  CString k = key ? key : "";
  k.MakeUpper();
  int at = k.IsEmpty() ? -1 : upper.Find(k);
  CString item = CString(key ? key : "") + (value ? value : "");
  if (at >= 0) {
    int end = parameters.Find(' ', at);
    if (end < 0) end = parameters.GetLength();
    parameters = parameters.Left(at) + item + parameters.Mid(end);
  } else {
    parameters += " ";
    parameters += item;
  }
}

void MergeParameterChanges(CString& parameters, LPCTSTR changes) {
  CString change = changes ? changes : "";
  if (parameters.IsEmpty() || change.IsEmpty()) {
    parameters = change;
    return;
  }
  int i = 0, n = change.GetLength();
  while (i < n) {
    while (i < n && change[i] == ' ') ++i;
    if (i >= n) break;
    int end = change.Find(' ', i);
    if (end < 0) end = n;
    CString item = change.Mid(i, end - i);
    int eq = item.Find('=');
    // An item without "=" has no key of its own and is left out.
    if (eq >= 0) SetParameterOption(parameters, item.Left(eq + 1), item.Mid(eq + 1));
    i = end;
  }
}

namespace {

int DoConnection(IXclStep& m, BOOL change, const TXclRecord& rec) {
  TControllerState& s = State(m);
  TConnectionState& c = ConnectionState(m);
  TXclStepState& step = m.Step();
  if (c.ignoreConnection) {
    CString text;
    text.LoadString(IDS_CONNECTION_IGNORED);
    m.WriteOutput(text);
    m.SetStepDone();
    return XCL_ERR_NONE;
  }
  step.moduleListCurrent = 0;
  c.conditional = 0;
  m.SetResult("OK");
  const TConnectionLineParams* p = std::get_if<TConnectionLineParams>(&rec);
  if (!p) return XCL_ERR_SYNTAX;

  CString device = s.connection.GetDeviceParameters();
  CString cpu = s.connection.GetCpuParameters();
  int waitTime = c.waitTime;
  CString routing = c.routing;
  if (!change) {
    device = p->deviceDescriptor;
    cpu = p->cpuDescriptor;
    // The line's wait as written: "WT=0" tries once, at the first check.
    waitTime = DecimalSeconds(p->waitTime);
    routing = p->routing;
  } else {
    if (!IsNoChange(p->deviceDescriptor)) MergeParameterChanges(device, p->deviceDescriptor);
    if (!IsNoChange(p->cpuDescriptor)) MergeParameterChanges(cpu, p->cpuDescriptor);
    if (!IsNoChange(p->waitTime))
      waitTime = DecimalSeconds(p->waitTime);
    else if (waitTime <= 0)
      waitTime = 30;  // no wait known yet: the default one
    if (!IsNoChange(p->routing)) MergeParameterChanges(routing, p->routing);
  }
  if (CString(p->cFlag).CompareNoCase("C") == 0) c.conditional = 1;

  if (c.conditional.load() && c.conditionalSucceeded.load()) {
    if (!m.NextConnectionContinues()) c.conditionalSucceeded = 0;
    CString text;
    AfxFormatString1(text, IDS_CONNECTION_SKIPPED, m.Line());
    m.WriteOutput(text);
    m.SetStepDone();
    return XCL_ERR_NONE;
  }

  s.connection.SetDeviceParameters(device);
  s.connection.SetCpuParameters(cpu);
  c.waitTime = waitTime;
  c.tryOnce = waitTime <= 0;
  c.routing = routing;
  c.connectTimedOut = 0;
  c.lastCpuEventCode = 0;
  c.connectArmed = 1;
  StartConnectTimers(m, waitTime);
  return XCL_ERR_NONE;
}

int DoCurrentConnection(IXclStep& m) {
  m.SetResult(ConnectionState(m).currentConnection);
  m.WriteOutput(m.GetResult());
  m.WriteLineSucceeded();
  m.SetStepDone();
  return XCL_ERR_NONE;
}

int DoWaitForReconnection(IXclStep& m) {
  m.Step().moduleListCurrent = 0;
  m.SetResult("OK");
  // Ended by the CPU event that reports the connection back.
  return XCL_ERR_NONE;
}

void OnConnectAnswer(IXclStep& m, DWORD handle, LPARAM id) {
  // An event of the chain issues the next create; a failure there fails as the create would.
  DWORD r = State(m).connection.OnConnectResponse(handle, id);
  if (r == 0 || m.IsStepDone() || m.IsRunFinished()) return;
  if (!IsConnectKeyword(m.GetCurrentKeyword())) return;
  KillConnectTimersOffline(m);
  m.ReportQapError(static_cast<int>(r));
  if (ConnectionState(m).startupConnection.load()) {
    EndStartupConnection(m, static_cast<int>(r));
    return;
  }
  m.SetStepDone();
}

void OnConnectTimer(IXclStep& m, UINT_PTR id) {
  TConnectionState& conn = ConnectionState(m);
  if (id == XCL_TIMER_CONNECT_TIMEOUT) {
    m.StopTimer(XCL_TIMER_CONNECT_TIMEOUT);
    conn.connectTimedOut = 1;
    return;
  }
  int r;
  // A time-out that came before the first check (a wait of one second: both timers fall due
  // together) does not keep the line from its try: the time-out decides only after it.
  if (conn.connectArmed.load() && (!conn.connectTimedOut.load() || !conn.attempted.load())) {
    conn.attempted = 1;
    conn.connectArmed = 0;
    r = InitializeCommunication(m);
    conn.commResult = r;
    if (r == 0) {
      r = ConnectController(m);
      conn.commResult = r;
    }
    if (r != 0) conn.connectArmed = 1;
    if (conn.tryOnce) conn.connectTimedOut = 1;
  } else {
    r = conn.commResult;
  }
  // Failures are tried again on every tick and reported only after the time-out.
  if (!conn.connectTimedOut.load()) return;
  if (r == 0) {
    r = conn.lastCpuEventCode.load();
    if (r == 0) return;
    conn.commResult = r;
  }
  if (!conn.connectArmed.load()) return;
  KillConnectTimersOffline(m);
  if (conn.startupConnection.load()) {
    EndStartupConnection(m, conn.commResult);
    return;
  }
  if (conn.conditional.load())
    EndConditionalConnection(m);
  else
    m.ReportQapError(conn.commResult);
  m.SetStepDone();
}

void OnCpuEvent(IXclStep& m, DWORD handle) {
  TConnectionState& conn = ConnectionState(m);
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
  conn.lastCpuEventCode = e;
  CString keyword = m.GetCurrentKeyword();
  BOOL offline = IsOfflineCode(e);
  // After a run its events are dropped, except in user mode: the window shows the connection
  // state between its menu commands too.
  if (m.IsRunFinished() && !m.IsUserMode()) return;
  // The online flag follows the CPU in every mode: a CPU that came back between lines, or during
  // a line that does not wait for it, takes the next CPU-state request.
  if (keyword.IsEmpty()) {
    if (e == 0 || offline) FormatOnlineStatus(m, e == 0);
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
    if (m.IsUserMode() && !m.IsStepDone()) {
      m.WriteLineSucceeded();
      FormatOnlineStatus(m, TRUE);
      m.SetStepDone();
    } else if (!m.IsUserMode()) {
      FormatOnlineStatus(m, TRUE);
    }
  } else if (offline) {
    FormatOnlineStatus(m, FALSE);
  } else if (!m.IsStepDone()) {
    FailStep(m, e);
  }
}

// The user's stop of a connect step: its timers end and so does the step.
BOOL CancelConnect(IXclStep& m) {
  if (ConnectionState(m).attempted.load())
    KillConnectTimersOffline(m);
  else
    KillConnectTimers(m);
  m.SetStepDone();
  return TRUE;
}

}  // namespace

void RegisterConnectionFamily() {
  static const TXclKeywordRun runs[] = {
      // An ignored connection passes whatever its line says.
      {XCLK_CONNECTION, [](IXclStep& m, int, const TXclRecord& rec, int*) { return DoConnection(m, FALSE, rec); },
       XCL_LINE_PARSED_LATE},
      {XCLK_CONNECTION_CHANGE,
       [](IXclStep& m, int, const TXclRecord& rec, int*) { return DoConnection(m, TRUE, rec); }, XCL_LINE_PARSED_LATE},
      {XCLK_CURRENT_CONNECTION, [](IXclStep& m, int, const TXclRecord&, int*) { return DoCurrentConnection(m); }},
      {XCLK_WAIT_FOR_RECONNECTION,
       [](IXclStep& m, int, const TXclRecord&, int*) { return DoWaitForReconnection(m); }},
  };
  auto connect = [](IXclStep& m, DWORD h, LPARAM id, BOOL) { OnConnectAnswer(m, h, id); };
  static const TXclAnswer answers[] = {
      {QAPID_LINE_CREATED, connect},   {QAPID_LINE_EVENT, connect},    {QAPID_DEVICE_CREATED, connect},
      {QAPID_DEVICE_EVENT, connect},   {QAPID_STATION_CREATED, connect}, {QAPID_STATION_EVENT, connect},
      {QAPID_CPU_CREATED, connect},
      {QAPID_CPU_EVENT, [](IXclStep& m, DWORD h, LPARAM, BOOL) { OnCpuEvent(m, h); }},
  };
  auto tick = [](IXclStep& m, UINT_PTR id) { OnConnectTimer(m, id); };
  static const TXclTimer timers[] = {{XCL_TIMER_CONNECT_CHECK, tick}, {XCL_TIMER_CONNECT_TIMEOUT, tick}};
  auto cancel = [](IXclStep& m) { return CancelConnect(m); };
  static const TXclCancel cancels[] = {{XCLK_CONNECTION, cancel}, {XCLK_CONNECTION_CHANGE, cancel}};
  RegisterXclFamily({"connection", runs, answers, timers, cancels, XclControl::StartStep, XclControl::IsCurrent});
  SetConnectionHooks();
}
