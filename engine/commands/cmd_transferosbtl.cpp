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

// The bootstrap-loader session of the run, made at the family's step start.
struct TBtlState {
  CBtlSession session;
  // The first progress tick of the transfer writes the erase line.
  std::atomic<int> firstTick{0};
};

void StartBtlStep(IXclStep& m) {
  StartStep(m);
  FamilyStateOf<TBtlState>(m);
}

int RunTransferOSBTL(IXclStep& m, const TXclRecord& rec) {
  TControllerState& s = State(m);
  TXclStepState& step = m.Step();
  // The operating system is replaced and the controller's modules with it: the module store that
  // CheckModule and Download CHECK consult no longer holds.
  step.moduleListCurrent = 0;
  s.moduleList.clear();
  m.SetResult("OK");
  const TTransferOSBTLParams* line = std::get_if<TTransferOSBTLParams>(&rec);
  if (!line) return XCL_ERR_SYNTAX;
  const TTransferOSBTLParams& p = *line;
  const CString file = ResolveOsFile(p.file);
  CString text;
  if (!IsFile(file)) {
    AfxFormatString1(text, IDS_FILE_NOT_FOUND_NAMED, file);
    m.ReportFailure(text, 0);
    return XCL_ERR_REPORTED;
  }
  // The file is outside input: a file that would fail the download fails before the controller
  // is even asked who it is.
  if (!BtlCheckOsFile(file, &text)) {
    m.ReportFailure(text, 0);
    return XCL_ERR_REPORTED;
  }
  FamilyStateOf<TBtlState>(m).firstTick = 1;
  text.LoadString(IDS_CONNECTING_TARGET);
  m.WriteOutput(text);

  CBtlSession& session = FamilyStateOf<TBtlState>(m).session;
  TBtlTransferData& d = session.Data();
  d.Clear();
  d.Port = static_cast<BYTE>(p.comPort);
  d.Baud = static_cast<DWORD>(p.baudRate);
  session.SetOwnerWindow(m.NotifyWindow());
  session.ReadTargetInfo();
  if (!session.GetResultText().IsEmpty()) {
    if (!m.IsAborted()) m.ReportFailure(session.GetResultText(), 0);
    return XCL_ERR_REPORTED;
  }

  step.operationRunning = 1;
  step.progressTimerActive = 1;
  m.StartTimer(XCL_TIMER_BTL_PROGRESS, 1000);
  // The erase is announced when it starts: a value the loader refuses stops the line before it.
  d.OnEraseStart = [&m]() {
    CString erasing;
    erasing.LoadString(IDS_BTL_ERASING);
    m.WriteOutput(erasing);
  };
  std::memset(d.OsFile, 0, sizeof d.OsFile);
  std::strncpy(d.OsFile, file.GetString(), sizeof d.OsFile - 1);
  d.Port = static_cast<BYTE>(p.comPort);
  d.Baud = static_cast<DWORD>(p.baudRate);
  d.CanBaud = static_cast<DWORD>(p.canBaudRate);
  d.CanId = static_cast<WORD>(p.canId);
  d.Node = static_cast<BYTE>(p.canNode);
  d.NoErase = p.noErase ? 1 : 0;
  session.TransferOperatingSystem();
  d.OnEraseStart = nullptr;

  step.operationRunning = 0;
  // The progress timer stops itself at its next tick; without a window there is no tick.
  while (step.progressTimerActive.load() && !m.IsTornDown() && ::IsWindow(m.NotifyWindow())) Sleep(kTimerEndPollMs);
  step.progressTimerActive = 0;
  if (!m.IsAborted()) {
    if (session.GetResultText().IsEmpty()) m.WriteLineSucceeded();
    else m.ReportFailure(session.GetResultText(), 0);
  }
  return XCL_ERR_REPORTED;
}

// The progress that timer 13 reads: TRUE once the erase has passed.
BOOL BtlTransferProgress(TBtlState& btl, int* percent) {
  TBtlTransferData& d = btl.session.Data();
  if (percent) *percent = d.Progress.load();
  return d.ErasePassed.load() ? TRUE : FALSE;
}

// The stop: the handler ends the step when the session has seen the cancel; no session, no
// operation to end.
BOOL CancelTransferOSBTL(IXclStep& m) {
  TBtlState* btl = FamilyStateIfMade<TBtlState>(m);
  if (!btl) return FALSE;
  btl->session.Cancel();
  return TRUE;
}

// Timer 13: the session's progress; the first tick after the erase writes the transfer line.
void OnBtlProgressTimer(IXclStep& m) {
  TXclStepState& step = m.Step();
  if (!step.operationRunning.load()) {
    m.StopTimer(XCL_TIMER_BTL_PROGRESS);
    step.progressTimerActive = 0;
    return;
  }
  int percent = 0;
  TBtlState* btl = FamilyStateIfMade<TBtlState>(m);
  if (!btl || !BtlTransferProgress(*btl, &percent)) return;
  if (btl->firstTick.load()) {
    btl->firstTick = 0;
    CString text;
    text.LoadString(IDS_BTL_TRANSFERRING);
    m.WriteOutput(text);
  }
  m.SetCommandProgress(percent * 10000);
}

}  // namespace

void RegisterTransferOSBTLFamily() {
  static const TXclKeywordRun runs[] = {
      // The module store is dropped before the line's syntax counts.
      {XCLK_TRANSFER_OS_BTL, [](IXclStep& m, int, const TXclRecord& rec, int*) { return RunTransferOSBTL(m, rec); },
       XCL_LINE_PARSED_LATE}};
  static const TXclTimer timers[] = {{XCL_TIMER_BTL_PROGRESS, [](IXclStep& m, UINT_PTR) { OnBtlProgressTimer(m); }}};
  static const TXclCancel cancels[] = {{XCLK_TRANSFER_OS_BTL, [](IXclStep& m) { return CancelTransferOSBTL(m); }}};
  RegisterXclFamily({"transferosbtl", runs, {}, timers, cancels, StartBtlStep, XclControl::IsCurrent});
}
