// The communication start of a run: the start-up connection of "-CONN:", the initialisation that
// every connection attempt goes through, the parameter-text merges of ConnectionChange, the online
// state and the service-mode requests around a run.
#include "core/settings.h"
#include "engine/commands/ctrlstate.h"
#include "engine/run/engineglue.h"
#include "engine/run/custommodedlg.h"
#include "engine/run/rundlg.h"
#include "controller/qapcomlib.h"
#include "engine/parse/keywords.h"
#include "engine/parse/xclline.h"
#include "platform/win/msgbox.h"
#include "resources/str_engine.h"

// ---- state -------------------------------------------------------------------------------------

TControllerState& CXCLControllerCommands::State(CILManager& m) {
  if (!m.m_Ctrl) m.m_Ctrl = std::make_shared<TControllerState>();
  return *m.m_Ctrl;
}

void CXCLControllerCommands::BindWindow(CILManager& m) {
  TControllerState& s = State(m);
  if (s.connection.GetOwnerWindow() != m.m_NotifyWnd) s.connection.SetOwnerWindow(m.m_NotifyWnd);
  s.transfer.SetOwnerWindow(m.m_NotifyWnd);
}

void CXCLControllerCommands::Expect(CILManager& m, LPARAM id) {
  if (id >= 0 && id < XCL_REQUEST_SLOTS) State(m).owner[id] = State(m).stepSerial.load();
}

BOOL CXCLControllerCommands::IsCurrent(CILManager& m, LPARAM id) {
  if (id < 0 || id >= XCL_REQUEST_SLOTS) return FALSE;
  TControllerState& s = State(m);
  return s.owner[id].load() == s.stepSerial.load() && !m.m_StepDone.load() && !m.m_RunFinished.load();
}

// ---- start-up connection -----------------------------------------------------------------------

void CILManager::ConnectAtStart() {
  CXCLControllerCommands::BindWindow(*this);
  TControllerState& s = CXCLControllerCommands::State(*this);
  m_RemoteConnection = "";
  m_WaitTime = 0;
  CString text = g_StartConnection;
  text.MakeUpper();
  int at = text.Find("'IGNORE'");
  if (at >= 0) {
    m_IgnoreConnection = 1;
    text.Delete(at, 8);
  }
  at = text.Find("'WT=");
  if (at >= 0) {
    int end = text.Find('\'', at + 4);
    CString digits = end >= 0 ? text.Mid(at + 4, end - at - 4) : text.Mid(at + 4);
    m_WaitTime = atoi(digits);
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
  m_RemoteConnection = parts[2];
  if (m_WaitTime < 5) m_WaitTime = 30;

  CString out;
  out.LoadString(IDS_CONNECTING);
  WriteOutput(out);
  if (m_RemoteConnection.IsEmpty())
    out.Format("\"%s\", \"%s\", \"WT=%d\"", parts[0].GetString(), parts[1].GetString(), m_WaitTime);
  else
    out.Format("\"%s\", \"%s\", \"WT=%d\", \"%s\"", parts[0].GetString(), parts[1].GetString(), m_WaitTime,
               m_RemoteConnection.GetString());
  if (m_IgnoreConnection) out += ", \"IGNORE\"";
  WriteOutput(out);

  int r = InitializeCommunication();
  if (r != 0) {
    // The program ends with the library's code; the worker is ended with its interpreter (the
    // run dialog closes, the launcher destroys the interpreter).
    ReportQapError(r);
    SetExitCode(r, 0);
    m_Abort = 1;
    RunOnMain([this]() {
      if (!IsUserMode() && m_RunDlg) m_RunDlg->CloseRun(1);
      EnginePostCloseToMainWindow();
    });
    SetStepDone();
    return;
  }
  m_Step.connectTimedOut = 0;
  m_Step.connectArmed = 1;
  m_Step.startupConnection = 1;
  SetCurrentKeyword("Connection");
  m_Step.conditional = 0;
  m_Step.lastCpuEventCode = 0;
  ::SetTimer(m_NotifyWnd, XCL_TIMER_CONNECT_TIMEOUT, static_cast<UINT>(m_WaitTime) * 1000u, &CILManager::TimerProc);
  ::SetTimer(m_NotifyWnd, XCL_TIMER_CONNECT_CHECK, 1000, &CILManager::TimerProc);
}

int CILManager::InitializeCommunication() {
  CXCLControllerCommands::BindWindow(*this);
  TControllerState& s = CXCLControllerCommands::State(*this);
  s.connection.Deinitialize();
  m_RemoteConnection.Trim();
  TOptionsGeneral* o = g_GeneralOptions.GetOptions();
  return static_cast<int>(QapCom().Initialize(static_cast<DWORD>(o->TimeOut), static_cast<DWORD>(o->RetryTime),
                                              m_RemoteConnection, 0));
}

int CILManager::ConnectController() {
  CXCLControllerCommands::BindWindow(*this);
  return static_cast<int>(CXCLControllerCommands::State(*this).connection.Connect());
}

void CILManager::DeinitializeCommunication() {
  if (!m_Ctrl) return;
  m_Ctrl->connection.Deinitialize();
}

void CILManager::WriteZeroToAccess128() {
  if (m_Ctrl) m_Ctrl->connection.WriteZeroToAccess128();
}

int CILManager::RequestServiceReset() {
  CXCLControllerCommands::BindWindow(*this);
  return static_cast<int>(CXCLControllerCommands::State(*this).connection.RequestReset());
}

int CILManager::RequestServiceWarmStart() {
  CXCLControllerCommands::BindWindow(*this);
  return static_cast<int>(CXCLControllerCommands::State(*this).connection.RequestWarmStart());
}

BOOL CILManager::LineEntersServiceMode() {
  if (m_Keyword.CompareNoCase("Delete") == 0) return TRUE;
  if (m_Keyword.CompareNoCase("Download") != 0) return FALSE;
  TXclParseEnv env;
  TXclRecord rec;
  if (ParseXclLine(m_Line, env, rec) != XCL_PARSE_OK) return FALSE;
  const TDownloadParams* p = std::get_if<TDownloadParams>(&rec);
  if (!p) return FALSE;
  CString file = EngineResolvePath(p->file, EngineBaseDirectory());
  // An update file (".upd") is no module file.
  if (file.GetLength() >= 4 && file.Right(4).CompareNoCase(".upd") == 0) return FALSE;
  return ::GetFileAttributes(file) != INVALID_FILE_ATTRIBUTES;
}

// ---- online state and connection texts -----------------------------------------------------------

namespace {

// "%s, %s\n%s": the text at offset 72, the text at offset 0 with a "." after its second
// character, and the state name of a PLC status reply.
CString FormatPlcInfo(const std::vector<BYTE>& reply) {
  CString name = CXCLControllerCommands::ReplyText(reply, 72, 146 - 72);
  CString version = CXCLControllerCommands::ReplyText(reply, 0, 72);
  if (version.GetLength() >= 2) version = version.Left(2) + "." + version.Mid(2);
  CString text;
  text.Format("%s, %s\n%s", name.GetString(), version.GetString(),
              CXCLControllerCommands::PlcStateName(reply).GetString());
  return text;
}

}  // namespace

void CILManager::FormatOnlineStatus(BOOL online) {
  TControllerState& s = CXCLControllerCommands::State(*this);
  if (!IsUserMode()) s.connection.SetOnline(online ? 1 : 0);
  if (IsUserMode()) ShowUserModeOnlineState(online);
  if (online) {
    m_CurrentConnection.Format("\"%s\", \"%s\"", s.connection.GetDeviceParameters().GetString(),
                               s.connection.GetCpuParameters().GetString());
    if (!m_RemoteConnection.IsEmpty()) {
      CString tail;
      tail.Format(", \"%s\"", m_RemoteConnection.GetString());
      m_CurrentConnection += tail;
    }
  } else {
    m_CurrentConnection = "N/A";
  }
}

void CILManager::ShowUserModeOnlineState(BOOL online) {
  TControllerState& s = CXCLControllerCommands::State(*this);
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
      if (!m_RemoteConnection.IsEmpty()) {
        CString tail;
        tail.Format(", \"%s\"", m_RemoteConnection.GetString());
        connection += tail;
      }
      plc = FormatPlcInfo(reply);
    } else {
      return;
    }
  }
  RunOnMain([this, shown, connection, plc]() {
    if (m_CustomModeDlg && m_CustomModeDlg->IsWindow()) m_CustomModeDlg->SetOnline(shown);
    if (m_ConnectionStatus && m_ConnectionStatus->IsWindow()) m_ConnectionStatus->SetWindowText(connection);
    if (m_PlcInfo && m_PlcInfo->IsWindow()) m_PlcInfo->SetWindowText(plc);
  });
}

void CILManager::SetParameterOption(CString& parameters, LPCTSTR key, LPCTSTR value) {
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

void CILManager::MergeParameterChanges(CString& parameters, LPCTSTR changes) {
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
