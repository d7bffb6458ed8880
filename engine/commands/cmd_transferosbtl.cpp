// TransferOSBTL: the controller's operating system over a serial line through the bootstrap-loader
// session, with its progress tick (timer 13) and its stop.
#include <cstring>

#include "controller/btlsession.h"
#include "engine/commands/ctrlstate.h"
#include "engine/parse/xclparams.h"
#include "engine/run/engineglue.h"
#include "platform/files.h"
#include "platform/thread.h"
#include "platform/win/msgbox.h"
#include "resources/dlg_btl.h"
#include "resources/str_engine.h"

using namespace XclControl;

namespace {

CString ResolveOsFile(const char* file) { return EngineResolvePath(file, EngineBaseDirectory()); }

BOOL IsFile(const CString& path) {
  const DWORD a = ::GetFileAttributes(path);
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

// How often the worker looks whether timer 13 has seen the end of the transfer.
const DWORD kTimerEndPollMs = 50;

}  // namespace

int CXCLControllerCommands::DoTransferOSBTL(CILManager& m) {
  TControllerState& s = State(m);
  // The operating system is replaced and the controller's modules with it: the module store that
  // CheckModule and Download CHECK consult no longer holds.
  m.m_Step.moduleListCurrent = 0;
  s.moduleList.clear();
  m.SetResult("OK");
  TTransferOSBTLParams p;
  if (ParseTransferOSBTLLine(m.m_Line, p) != 0) return XCL_ERR_SYNTAX;
  const CString file = ResolveOsFile(p.file);
  CString text;
  if (!IsFile(file)) {
    AfxFormatString1(text, IDS_FILE_NOT_FOUND_NAMED, file);
    m.ReportFailure(text, 0);
    return XCL_ERR_REPORTED;
  }
  // The file is outside input: a file that would fail the download fails before the controller
  // is even asked who it is.
  if (!BtlCheckOsFile(file)) {
    text.LoadString(IDS_BTL_TRANSFER_ERROR);
    m.ReportFailure(text, 0);
    return XCL_ERR_REPORTED;
  }
  m.m_Step.btlFirstTick = 1;
  text.LoadString(IDS_CONNECTING_TARGET);
  m.WriteOutput(text);

  CBtlSession& session = s.btlSession;
  TBtlTransferData& d = session.Data();
  d.Clear();
  d.Port = static_cast<BYTE>(p.comPort);
  d.Baud = static_cast<DWORD>(p.baudRate);
  session.SetOwnerWindow(m.m_NotifyWnd);
  session.ReadTargetInfo();
  if (!session.GetResultText().IsEmpty()) {
    if (!m.m_Abort.load()) m.ReportFailure(session.GetResultText(), 0);
    return XCL_ERR_REPORTED;
  }

  m.m_Step.operationRunning = 1;
  m.m_Step.progressTimerActive = 1;
  ::SetTimer(m.m_NotifyWnd, XCL_TIMER_BTL_PROGRESS, 1000, &CILManager::TimerProc);
  if (!p.noErase) {
    text.LoadString(IDS_BTL_ERASING);
    m.WriteOutput(text);
  }
  std::memset(d.OsFile, 0, sizeof d.OsFile);
  std::strncpy(d.OsFile, file.GetString(), sizeof d.OsFile - 1);
  d.Port = static_cast<BYTE>(p.comPort);
  d.Baud = static_cast<DWORD>(p.baudRate);
  d.CanBaud = static_cast<DWORD>(p.canBaudRate);
  d.CanId = static_cast<WORD>(p.canId);
  d.Node = static_cast<BYTE>(p.canNode);
  d.NoErase = p.noErase ? 1 : 0;
  session.TransferOperatingSystem();

  m.m_Step.operationRunning = 0;
  // The progress timer stops itself at its next tick; without a window there is no tick.
  while (m.m_Step.progressTimerActive.load() && !m.m_Destroying.load() && ::IsWindow(m.m_NotifyWnd)) Sleep(kTimerEndPollMs);
  m.m_Step.progressTimerActive = 0;
  if (!m.m_Abort.load()) {
    if (session.GetResultText().IsEmpty()) m.WriteLineSucceeded();
    else m.ReportFailure(session.GetResultText(), 0);
  }
  return XCL_ERR_REPORTED;
}

BOOL CXCLControllerCommands::BtlTransferProgress(CILManager& m, int* percent) {
  TBtlTransferData& d = State(m).btlSession.Data();
  if (percent) *percent = d.Progress.load();
  return d.ErasePassed.load() ? TRUE : FALSE;
}

BOOL CXCLControllerCommands::CancelTransferOSBTL(CILManager& m) {
  State(m).btlSession.Cancel();
  return TRUE;  // the handler ends the step when the session has seen the cancel
}

namespace {

// Timer 13: the session's progress; the first tick after the erase writes the transfer line.
void OnBtlProgressTimer(CILManager& m, UINT_PTR) {
  if (!m.m_Step.operationRunning.load()) {
    ::KillTimer(m.m_NotifyWnd, XCL_TIMER_BTL_PROGRESS);
    m.m_Step.progressTimerActive = 0;
    return;
  }
  int percent = 0;
  if (!FamilyStateIfMade<TControllerState>(m) || !CXCLControllerCommands::BtlTransferProgress(m, &percent)) return;
  if (m.m_Step.btlFirstTick.load()) {
    m.m_Step.btlFirstTick = 0;
    CString text;
    text.LoadString(IDS_BTL_TRANSFERRING);
    m.WriteOutput(text);
  }
  m.SetCommandProgress(percent * 10000);
}

}  // namespace

void RegisterTransferOSBTLFamily() {
  typedef CXCLControllerCommands C;
  static const TXclKeywordRun runs[] = {{XCLK_TRANSFER_OS_BTL, [](CILManager& m, int, int*) { return C::DoTransferOSBTL(m); }}};
  static const TXclTimer timers[] = {{XCL_TIMER_BTL_PROGRESS, OnBtlProgressTimer}};
  static const TXclCancel cancels[] = {
      {XCLK_TRANSFER_OS_BTL, [](CILManager& m) { return FamilyStateIfMade<TControllerState>(m) ? C::CancelTransferOSBTL(m) : FALSE; }}};
  RegisterXclFamily({"transferosbtl", runs, {}, timers, cancels, XclControl::StartStep, XclControl::IsCurrent});
}
