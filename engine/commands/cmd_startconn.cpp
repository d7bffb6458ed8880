// The controller side's state and the communication start of a run: the start-up connection of
// "-CONN:", the initialisation that every connection attempt goes through, the online state and
// the service-mode requests around a run, given to the run as its connection hooks; and the
// helpers every family's answers use.
#include "core/settings.h"
#include "engine/commands/connectionstate.h"
#include "engine/commands/ctrlstate.h"
#include "engine/run/engineglue.h"
#include "controller/qapcomlib.h"
#include "engine/parse/keywords.h"
#include "engine/parse/xclline.h"
#include "platform/win/msgbox.h"
#include "resources/str_engine.h"

using namespace XclControl;

// ---- state -------------------------------------------------------------------------------------

TControllerState& XclControl::State(IXclStep& m) {
  return FamilyStateOf<TControllerState>(m);
}

void XclControl::BindWindow(IXclStep& m) {
  TControllerState& s = State(m);
  if (s.connection.GetOwnerWindow() != m.NotifyWindow()) s.connection.SetOwnerWindow(m.NotifyWindow());
  s.transfer.SetOwnerWindow(m.NotifyWindow());
}

void XclControl::StartStep(IXclStep& m) {
  BindWindow(m);
  TControllerState& s = State(m);
  s.stepSerial = s.stepSerial.load() + 1;
}

void XclControl::Expect(IXclStep& m, LPARAM id) {
  if (id >= 0 && id < XCL_REQUEST_SLOTS) State(m).owner[id] = State(m).stepSerial.load();
}

BOOL XclControl::IsCurrent(IXclStep& m, LPARAM id) {
  if (id < 0 || id >= XCL_REQUEST_SLOTS) return FALSE;
  TControllerState& s = State(m);
  return s.owner[id].load() == s.stepSerial.load() && !m.IsStepDone() && !m.IsRunFinished();
}

namespace {

void ShowUserModeOnlineState(IXclStep& m, BOOL online);

// ---- start-up connection -----------------------------------------------------------------------

void ConnectAtStart(IXclStep& m) {
  XclControl::BindWindow(m);
  TControllerState& s = XclControl::State(m);
  TConnectionState& c = ConnectionState(m);
  c.routing = "";
  c.waitTime = 0;
  CString text = g_StartConnection;
  text.MakeUpper();
  int at = text.Find("'IGNORE'");
  if (at >= 0) {
    c.ignoreConnection = 1;
    text.Delete(at, 8);
  }
  at = text.Find("'WT=");
  if (at >= 0) {
    int end = text.Find('\'', at + 4);
    CString digits = end >= 0 ? text.Mid(at + 4, end - at - 4) : text.Mid(at + 4);
    c.waitTime = atoi(digits);
    text.Delete(at, end >= 0 ? end - at + 1 : text.GetLength() - at);
  }
  // The quoted parts: device, CPU and, after a fifth quote, the routing text.
  CString parts[3];
  int quote[6];
  int found = 0;
  for (int i = 0; i < text.GetLength() && found < 6; ++i)
    if (text[i] == '\'') quote[found++] = i;
  if (found >= 2) parts[0] = text.Mid(quote[0] + 1, quote[1] - quote[0] - 1);
  if (found >= 4) parts[1] = text.Mid(quote[2] + 1, quote[3] - quote[2] - 1);
  if (found >= 5) parts[2] = found >= 6 ? text.Mid(quote[4] + 1, quote[5] - quote[4] - 1) : text.Mid(quote[4] + 1);
  s.connection.SetDeviceParameters(parts[0]);
  s.connection.SetCpuParameters(parts[1]);
  c.routing = parts[2];
  if (c.waitTime < 5) c.waitTime = 30;
  c.tryOnce = false;

  CString out;
  out.LoadString(IDS_CONNECTING);
  m.WriteOutput(out);
  if (c.routing.IsEmpty())
    out.Format("\"%s\", \"%s\", \"WT=%d\"", parts[0].GetString(), parts[1].GetString(), c.waitTime);
  else
    out.Format("\"%s\", \"%s\", \"WT=%d\", \"%s\"", parts[0].GetString(), parts[1].GetString(), c.waitTime,
               c.routing.GetString());
  if (c.ignoreConnection) out += ", \"IGNORE\"";
  m.WriteOutput(out);

  int r = InitializeCommunication(m);
  if (r != 0) {
    // The program ends with the library's code once the run has written its end line.
    m.ReportQapError(r);
    SetExitCode(r, 0);
    m.AbortRun();
    m.EndProgramAfterRun();
    m.SetStepDone();
    return;
  }
  c.connectTimedOut = 0;
  c.connectArmed = 1;
  c.startupConnection = 1;
  m.SetCurrentKeyword("Connection");
  c.conditional = 0;
  c.lastCpuEventCode = 0;
  StartConnectTimers(m, c.waitTime);
}

void DeinitializeCommunication(IXclStep& m) {
  if (TControllerState* s = FamilyStateIfMade<TControllerState>(m)) s->connection.Deinitialize();
}

void WriteZeroToAccess128(IXclStep& m) {
  if (TControllerState* s = FamilyStateIfMade<TControllerState>(m)) s->connection.WriteZeroToAccess128();
}

int RequestServiceReset(IXclStep& m) {
  XclControl::BindWindow(m);
  return static_cast<int>(XclControl::State(m).connection.RequestReset());
}

int RequestServiceWarmStart(IXclStep& m) {
  XclControl::BindWindow(m);
  return static_cast<int>(XclControl::State(m).connection.RequestWarmStart());
}

// ---- online state and connection texts -----------------------------------------------------------


// "%s, %s\n%s": the text at offset 72, the text at offset 0 with a "." after its second
// character, and the state name of a PLC status reply.
CString FormatPlcInfo(const std::vector<BYTE>& reply) {
  CString name = XclControl::ReplyText(reply, 72, 146 - 72);
  CString version = XclControl::ReplyText(reply, 0, 72);
  if (version.GetLength() >= 2) version = version.Left(2) + "." + version.Mid(2);
  CString text;
  text.Format("%s, %s\n%s", name.GetString(), version.GetString(),
              XclControl::PlcStateName(reply).GetString());
  return text;
}

void ShowUserModeOnlineState(IXclStep& m, BOOL online) {
  TControllerState& s = XclControl::State(m);
  const CString& routing = ConnectionState(m).routing;
  CString connection = "OFFLINE", plc = "N/A";
  BOOL shown = FALSE;
  if (online) {
    // The controller's status, read at once from the CPU link; the window shows online only
    // when the read succeeds.
    std::vector<BYTE> reply(155, 0);
    if (s.connection.GetCpuLinkId() &&
        QapCom().Read(s.connection.GetCpuLinkId(), QAP_ACC_STATUS, nullptr, 0, reply.data(), 155) == 0) {
      shown = TRUE;
      connection.Format("ONLINE: \"%s\", \"%s\"", s.connection.GetDeviceParameters().GetString(),
                        s.connection.GetCpuParameters().GetString());
      if (!routing.IsEmpty()) {
        CString tail;
        tail.Format(", \"%s\"", routing.GetString());
        connection += tail;
      }
      plc = FormatPlcInfo(reply);
    } else {
      return;
    }
  }
  m.RunOnMain([&m, shown, connection, plc]() { m.ShowUserModeStatus(shown, connection, plc); });
}


}  // namespace

int InitializeCommunication(IXclStep& m) {
  XclControl::BindWindow(m);
  TControllerState& s = XclControl::State(m);
  s.connection.Deinitialize();
  CString& routing = ConnectionState(m).routing;
  routing.Trim();
  TOptionsGeneral* o = g_GeneralOptions.GetOptions();
  return static_cast<int>(QapCom().Initialize(static_cast<DWORD>(o->TimeOut), static_cast<DWORD>(o->RetryTime),
                                              routing, 0));
}

int ConnectController(IXclStep& m) {
  XclControl::BindWindow(m);
  return static_cast<int>(XclControl::State(m).connection.Connect());
}

void FormatOnlineStatus(IXclStep& m, BOOL online) {
  TControllerState& s = XclControl::State(m);
  TConnectionState& c = ConnectionState(m);
  // The flag gates the CPU-state requests in every mode: a CPU that is away (not reached, or
  // restarting) acknowledges no state change.
  s.connection.SetOnline(online ? 1 : 0);
  if (m.IsUserMode()) ShowUserModeOnlineState(m, online);
  if (online) {
    c.currentConnection.Format("\"%s\", \"%s\"", s.connection.GetDeviceParameters().GetString(),
                               s.connection.GetCpuParameters().GetString());
    if (!c.routing.IsEmpty()) {
      CString tail;
      tail.Format(", \"%s\"", c.routing.GetString());
      c.currentConnection += tail;
    }
  } else {
    c.currentConnection = "N/A";
  }
}

// ---- the helpers of the answers ------------------------------------------------------------------

DWORD XclControl::ReadAnswer(DWORD handle, std::vector<BYTE>& data, DWORD maxBytes) {
  DWORD word = 0, length = 0;
  BYTE info[20] = {};
  DWORD r = QapCom().AnswerInfo(handle, &word, &length, info, sizeof info);
  if (r != 0) {
    QapCom().AnswerData(handle, nullptr, 0);
    return r;
  }
  if (length > maxBytes) {
    // A reply larger than any this request can have is not taken in.
    QapCom().AnswerData(handle, nullptr, 0);
    return QAP_E_PROTOCOL;
  }
  data.assign(length, 0);
  r = QapCom().AnswerData(handle, length ? data.data() : nullptr, length);
  return r;
}

CString XclControl::ReplyText(const std::vector<BYTE>& data, size_t offset, size_t field) {
  if (offset >= data.size()) return CString();
  size_t n = data.size() - offset;
  if (field < n) n = field;
  const char* p = reinterpret_cast<const char*>(data.data() + offset);
  size_t len = 0;
  while (len < n && p[len]) ++len;
  return CString(p, static_cast<int>(len));
}

void XclControl::FailStep(IXclStep& m, int code) {
  m.ReportQapError(code);
  m.SetStepDone();
}

// The run's connection hooks (RegisterConnectionFamily gives them to the run).
void SetConnectionHooks() {
  TXclConnectionHooks hooks;
  hooks.connectAtStart = [](IXclStep& m) { ConnectAtStart(m); };
  hooks.initialize = [](IXclStep& m) { return InitializeCommunication(m); };
  hooks.connect = [](IXclStep& m) { return ConnectController(m); };
  hooks.deinitialize = [](IXclStep& m) { DeinitializeCommunication(m); };
  hooks.writeZeroToAccess128 = [](IXclStep& m) { WriteZeroToAccess128(m); };
  hooks.requestServiceReset = [](IXclStep& m) { return RequestServiceReset(m); };
  hooks.requestServiceWarmStart = [](IXclStep& m) { return RequestServiceWarmStart(m); };
  hooks.formatOnlineStatus = [](IXclStep& m, BOOL online) { FormatOnlineStatus(m, online); };
  SetXclConnectionHooks(hooks);
}
