// Connection and CPU-state commands, and the dispatch of all controller keywords. The steps stay
// open until the CPU link's events or the timers of the run end them (engine/answers.cpp,
// engine/timers.cpp).
#include <cstdlib>

#include "core/globals.h"
#include "engine/ctrlstate.h"
#include "engine/xclc_manager.h"
#include "engine/xclcommands.h"
#include "engine/keywords.h"
#include "engine/xclline.h"
#include "platform/win/msgbox.h"

namespace {

// The decimal value of a seconds text; 0 or no number gives the default.
int SecondsOrDefault(const char* text, int fallback) {
  // Null, text without a leading number, zero and negative values all give the fallback.
  if (!text) return fallback;
  char* end = nullptr;
  long v = std::strtol(text, &end, 10);
  // The upper bound of 2147483 seconds keeps the later multiplication by 1000 for the timer within
  // 32 bits. Text after the digits is ignored, so "45s" gives 45.
  if (end == text || v <= 0 || v > 0x7FFFFFFF / 1000) return fallback;
  return static_cast<int>(v);
}

BOOL IsNoChange(const char* text) { return CString(text).CompareNoCase("NOCHANGE") == 0; }

}  // namespace

// Binds the window and renews the step serial before a handler can send anything. XCL_ERR_NONE
// does not mean the step is finished: handlers that wait for an answer return it with the step
// still open, and only those that call SetStepDone have ended it.
int CILManager::ExecuteControllerKeyword(int keywordId, int* commCode) {
  CXCLControllerCommands::BindWindow(*this);
  TControllerState& s = CXCLControllerCommands::State(*this);
  s.stepSerial = s.stepSerial.load() + 1;
  typedef CXCLControllerCommands C;
  switch (keywordId) {
    case XCLK_CONNECTION: return C::DoConnection(*this, FALSE);
    case XCLK_CONNECTION_CHANGE: return C::DoConnection(*this, TRUE);
    case XCLK_CURRENT_CONNECTION: return C::DoCurrentConnection(*this);
    case XCLK_WAIT_FOR_RECONNECTION: return C::DoWaitForReconnection(*this);
    case XCLK_COLDSTART:
    case XCLK_WARMSTART:
    case XCLK_DIAGNOSE:
    case XCLK_STOP: return C::DoCpuState(*this, keywordId);
    case XCLK_DOWNLOAD: return C::DoDownload(*this, commCode);
    case XCLK_UPLOAD: return C::DoUpload(*this, commCode);
    case XCLK_DELETE: return C::DoDelete(*this, commCode);
    case XCLK_DELETE_MEMORY: return C::DoDeleteMemory(*this, commCode);
    case XCLK_CHECK_MODULE: return C::DoCheckModule(*this, commCode);
    case XCLK_MODULE_LIST: return C::DoModuleList(*this, commCode);
    case XCLK_CPU_TYPE:
    case XCLK_SSW_VERSION:
    case XCLK_PLC_STATUS:
    case XCLK_MEMORY_INFO:
    case XCLK_GET_DATE_AND_TIME:
    case XCLK_TASK_LIST: return C::DoInfoRead(*this, keywordId, commCode);
    case XCLK_SET_DATE_AND_TIME: return C::DoSetDateAndTime(*this, commCode);
    case XCLK_SNAPSHOT: return C::DoSnapShot(*this);
    case XCLK_HWINFO: return C::DoHWInfo(*this, commCode);
    case XCLK_READ_ERROR_LOGBOOK: return C::DoReadErrorLogBook(*this, commCode);
    case XCLK_BACKUP_MODULES: return C::DoBackupModules(*this, commCode);
    case XCLK_LOGGER: return C::DoLogger(*this, commCode);
    case XCLK_JT_UPDATE_FILE_GENERATE: return C::DoJTUpdateFileGenerate(*this, commCode);
    case XCLK_CF_GENERATE:
    case XCLK_CF_CREATE_IMAGE:
    case XCLK_CF_CREATE_IMAGE_FROM_CF:
    case XCLK_CF_RESTORE:
    case XCLK_CF_SERVICE: return C::DoCFJob(*this, keywordId);
    case XCLK_CF_INFO: return C::DoCFInfo(*this, commCode);
    case XCLK_CF_CREATE_PART: return C::DoCFCreatePart(*this, commCode);
    case XCLK_CF_FORMAT_PART: return C::DoCFFormatPart(*this, commCode);
    // The result is set only after a good parse, so a syntax error leaves the previous result in
    // place. The line index is read now, because the command is posted and not run here.
    case XCLK_GET_MODULE_VERSION: {
      TGetModuleVersionParams p;
      if (m_XCLLine->ParseGetModuleVersion(p) != 0) return XCL_ERR_SYNTAX;
      SetResult("OK");
      PostCommand(new XCLC_GetModuleVersion(p, this, m_LineIndex.load(), m_NotifyWnd));
      return XCL_ERR_NONE;
    }
    case XCLK_START_QAPMAN:
    case XCLK_STOP_QAPMAN: {
      CXCLCommand* command;
      if (keywordId == XCLK_START_QAPMAN) {
        TStartQapManParams p;
        if (m_XCLLine->ParseStartQapMan(p) != 0) return XCL_ERR_SYNTAX;
        XCLC_StartQapMan* start = new XCLC_StartQapMan(m_LineIndex.load(), m_NotifyWnd);
        start->loadLocal = p.loadLocal;
        start->programFolder = g_BinDirectory;
        command = start;
      } else {
        // Clearing this flag makes the next CheckModule request a fresh module list.
        m_ModuleListCurrent = 0;
        command = new XCLC_StopQapMan(m_LineIndex.load(), m_NotifyWnd);
      }
      SetResult("OK");
      PostCommand(command);
      return XCL_ERR_NONE;
    }
    // A keyword without a case of its own ends up here, so a new controller keyword needs a case
    // above.
    default: return C::DoVariableCommand(*this, keywordId, commCode);
  }
}

// Connection replaces all four values, while the change form starts from the current ones. Both
// work on local copies, and the stored connection is touched only after the parse and the
// conditional check, so a rejected or skipped line leaves it as it was.
int CXCLControllerCommands::DoConnection(CILManager& m, BOOL change) {
  TControllerState& s = State(m);
  // This comes before the parse: an ignored line succeeds whatever its parameters are, and the
  // result and the module-list flag keep their values.
  if (m.m_IgnoreConnection) {
    CString text;
    text.LoadString(32950);
    m.WriteOutput(text);
    m.SetStepDone();
    return XCL_ERR_NONE;
  }
  m.m_ModuleListCurrent = 0;
  m.m_Conditional = 0;
  m.SetResult("OK");
  TXclParseEnv env;
  TXclRecord rec;
  if (ParseXclLine(m.m_Line, env, rec) != XCL_PARSE_OK) return XCL_ERR_SYNTAX;
  const TConnectionLineParams* p = std::get_if<TConnectionLineParams>(&rec);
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
    // Device, CPU and routing texts are merged into the current ones unless they say NOCHANGE. The
    // wait time is a single number and is replaced: an empty text there gives 30, not the old
    // value. The last check covers NOCHANGE when no wait time was stored yet.
    if (!IsNoChange(p->deviceDescriptor)) CILManager::MergeParameterChanges(device, p->deviceDescriptor);
    if (!IsNoChange(p->cpuDescriptor)) CILManager::MergeParameterChanges(cpu, p->cpuDescriptor);
    if (!IsNoChange(p->waitTime)) waitTime = SecondsOrDefault(p->waitTime, 30);
    if (!IsNoChange(p->routing)) CILManager::MergeParameterChanges(routing, p->routing);
    if (waitTime <= 0) waitTime = 30;
  }
  if (CString(p->cFlag).CompareNoCase("C") == 0) m.m_Conditional = 1;

  // A conditional line is skipped, and counted as done, once the success flag is set. The flag
  // survives as long as NextConnectionContinues agrees: with two such lines left, the first skip
  // keeps it and the second clears it, so the next group is tried afresh.
  if (m.m_Conditional.load() && m.m_ConditionalSucceeded.load()) {
    if (!m.NextConnectionContinues()) m.m_ConditionalSucceeded = 0;
    CString text;
    AfxFormatString1(text, 32851, m.m_Line);
    m.WriteOutput(text);
    m.SetStepDone();
    return XCL_ERR_NONE;
  }

  s.connection.SetDeviceParameters(device);
  s.connection.SetCpuParameters(cpu);
  m.m_WaitTime = waitTime;
  m.m_RemoteConnection = routing;
  // The outcome of the previous attempt is cleared before arming, so that it cannot be taken for
  // the outcome of this one. Two timers follow: one for the whole wait, 30 seconds becoming 30000
  // ms, and one that ticks every second. Setting them again replaces timers still running under
  // the same ids.
  m.m_ConnectTimedOut = 0;
  m.m_LastCpuEventCode = 0;
  m.m_ConnectArmed = 1;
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

// No timer is started and nothing is sent here, so this command sets no time limit of its own.
int CXCLControllerCommands::DoWaitForReconnection(CILManager& m) {
  m.m_ModuleListCurrent = 0;
  m.SetResult("OK");
  // Ended by the CPU event that reports the connection back.
  return XCL_ERR_NONE;
}

int CXCLControllerCommands::DoCpuState(CILManager& m, int keywordId) {
  TControllerState& s = State(m);
  // Read once, so the kind chosen further down still fits the path taken here even if the mode
  // changes during the wait.
  BOOL service = m.m_ServiceModeEntered.load() != 0;
  if (keywordId == XCLK_COLDSTART && service) {
    // In service mode a cold start first asks for diagnose and waits for that state. Both flags
    // are set before the request, since the state may be reached before the wait begins.
    m.m_ServiceRequestPending = 1;
    m.m_ServiceStateReached = 0;
    Expect(m, QAPID_DIAGNOSE_NOW);
    DWORD r = s.connection.RequestDiagnose();
    if (r != 0) {
      m.m_ServiceRequestPending = 0;
      m.ReportQapError(static_cast<int>(r));
      return XCL_ERR_REPORTED;
    }
    m.WaitForFlag(m.m_ServiceStateReached);
    m.m_ServiceRequestPending = 0;
    if (m.m_Abort.load()) return XCL_ERR_REPORTED;
  }
  m.m_ModuleListCurrent = 0;
  m.SetResult("OK");
  TXclParseEnv env;
  TXclRecord rec;
  if (ParseXclLine(m.m_Line, env, rec) != XCL_PARSE_OK) return XCL_ERR_SYNTAX;
  const TCpuStateParams* p = std::get_if<TCpuStateParams>(&rec);
  if (!p) return XCL_ERR_SYNTAX;
  // Without a timeout the limit is 65535 seconds, a little over 18 hours. Limit, elapsed time and
  // acknowledgement are reset before the request, so nothing carries over from an earlier state
  // change.
  m.m_StateWaitSeconds = SecondsOrDefault(p->timeout, 65535);
  m.m_StateWaitElapsed = 0;
  m.m_StateAcknowledged = 0;
  int kind;
  LPARAM id;
  // The kind sent and the id expected must be changed together. In service mode cold and warm
  // start both send kind 3, the same request as Stop, which takes the default branch.
  switch (keywordId) {
    case XCLK_COLDSTART: kind = service ? 3 : 0; id = service ? QAPID_RESET_STATE : QAPID_COLDSTART; break;
    case XCLK_WARMSTART: kind = service ? 3 : 1; id = service ? QAPID_RESET_STATE : QAPID_WARMSTART; break;
    case XCLK_DIAGNOSE: kind = 2; id = QAPID_DIAGNOSE; break;
    default: kind = 3; id = QAPID_RESET_STATE; break;
  }
  // The id is registered before sending, so a quick answer finds it. A refused request is reported
  // here and starts no timer.
  Expect(m, id);
  DWORD r = s.connection.RequestCpuState(kind);
  if (r != 0) {
    m.ReportQapError(static_cast<int>(r));
    return XCL_ERR_REPORTED;
  }
  ::SetTimer(m.m_NotifyWnd, XCL_TIMER_CPU_STATE, 1000, &CILManager::TimerProc);
  return XCL_ERR_NONE;
}
