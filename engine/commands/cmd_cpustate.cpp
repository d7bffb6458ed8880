// Coldstart, Warmstart, Diagnose and Stop: the state request, its answer, the one-second wait tick
// that ends the step once the controller acknowledged and the wait time passed, and the CPU events
// of a state change (also those of the service-mode requests around a run).
#include "engine/commands/cpustatestate.h"
#include "engine/commands/ctrlstate.h"

using namespace XclControl;

namespace {

int DoCpuState(IXclStep& m, int keywordId, const TXclRecord& rec) {
  TControllerState& s = State(m);
  TXclStepState& step = m.Step();
  BOOL service = m.HasEnteredServiceMode();
  if (keywordId == XCLK_COLDSTART && service) {
    step.serviceRequestPending = 1;
    step.serviceStateReached = 0;
    Expect(m, QAPID_DIAGNOSE_NOW);
    DWORD r = s.connection.RequestDiagnose();
    if (r != 0) {
      step.serviceRequestPending = 0;
      m.ReportQapError(static_cast<int>(r));
      return XCL_ERR_REPORTED;
    }
    m.WaitForFlag(step.serviceStateReached);
    step.serviceRequestPending = 0;
    if (m.IsAborted()) return XCL_ERR_REPORTED;
  }
  step.moduleListCurrent = 0;
  m.SetResult("OK");
  const TCpuStateParams* p = std::get_if<TCpuStateParams>(&rec);
  if (!p) return XCL_ERR_SYNTAX;
  // Only a line without a time-out waits the longest; "0" ends at the first tick after the
  // acknowledgement.
  TCpuStateWait& wait = FamilyStateOf<TCpuStateWait>(m);
  wait.seconds = p->timeout[0] ? DecimalSeconds(p->timeout) : 65535;
  wait.elapsed = 0;
  wait.acknowledged = 0;
  int kind;
  LPARAM id;
  switch (keywordId) {
    case XCLK_COLDSTART: kind = service ? 3 : 0; id = service ? QAPID_RESET_STATE : QAPID_COLDSTART; break;
    case XCLK_WARMSTART: kind = service ? 3 : 1; id = service ? QAPID_RESET_STATE : QAPID_WARMSTART; break;
    case XCLK_DIAGNOSE: kind = 2; id = QAPID_DIAGNOSE; break;
    default: kind = 3; id = QAPID_RESET_STATE; break;
  }
  Expect(m, id);
  wait.sentOnline = s.connection.IsOnline() ? 1 : 0;
  DWORD r = s.connection.RequestCpuState(kind);
  if (r != 0) {
    m.ReportQapError(static_cast<int>(r));
    return XCL_ERR_REPORTED;
  }
  m.StartTimer(XCL_TIMER_CPU_STATE, 1000);
  return XCL_ERR_NONE;
}

void OnCpuStateAnswer(IXclStep& m, DWORD handle, LPARAM id, BOOL current) {
  int r = static_cast<int>(QapCom().WriteAnswer(handle));
  // The service-mode requests are ended by their CPU events, not by their answers.
  if (id == QAPID_RESET || id == QAPID_DIAGNOSE_NOW || id == QAPID_WARMSTART_NOW) return;
  if (!current) return;
  TCpuStateWait& wait = FamilyStateOf<TCpuStateWait>(m);
  // An offline answer is the restart's own only for a request that reached an online CPU: one
  // that drops off while it restarts answers so. A CPU that was away already acknowledged nothing.
  if (r != 0 && (!IsOfflineCode(r) || !wait.sentOnline.load())) {
    m.StopTimer(XCL_TIMER_CPU_STATE);
    FailStep(m, r);
  }
  wait.acknowledged = 1;
}

void OnCpuStateTimer(IXclStep& m) {
  TCpuStateWait& wait = FamilyStateOf<TCpuStateWait>(m);
  // One second has passed; the wait ends on the tick that completes the wait time.
  wait.elapsed = wait.elapsed + 1;
  if (wait.acknowledged.load() && wait.elapsed.load() >= wait.seconds.load()) {
    m.StopTimer(XCL_TIMER_CPU_STATE);
    m.WriteLineSucceeded();
    m.SetStepDone();
  }
}

// The user's stop of a state change: the wait ends and so does the step.
BOOL CancelCpuState(IXclStep& m) {
  m.StopTimer(XCL_TIMER_CPU_STATE);
  m.SetStepDone();
  return TRUE;
}

}  // namespace

BOOL OnCpuStateEvent(IXclStep& m, const CString& keyword, int e) {
  TXclStepState& step = m.Step();
  BOOL offline = IsOfflineCode(e);
  if (m.IsServiceModeRun() && step.serviceRequestPending.load()) {
    if (e == 0) {
      FormatOnlineStatus(m, TRUE);
      m.SignalFlag(step.serviceStateReached);
    } else if (offline) {
      FormatOnlineStatus(m, FALSE);
    }
    return TRUE;
  }
  if (keyword.CompareNoCase("Coldstart") != 0 && keyword.CompareNoCase("Warmstart") != 0 &&
      keyword.CompareNoCase("Diagnose") != 0 && keyword.CompareNoCase("Stop") != 0)
    return FALSE;
  if (offline) {
    FormatOnlineStatus(m, FALSE);
  } else if (e == 0 && !m.IsStepDone()) {
    m.StopTimer(XCL_TIMER_CPU_STATE);
    m.WriteLineSucceeded();
    FormatOnlineStatus(m, TRUE);
    m.SetStepDone();
  }
  return TRUE;
}

void RegisterCpuStateFamily() {
  // A Coldstart in service mode enters diagnose before its line's syntax counts.
  auto state = [](IXclStep& m, int id, const TXclRecord& rec, int*) { return DoCpuState(m, id, rec); };
  static const TXclKeywordRun runs[] = {{XCLK_COLDSTART, state, XCL_LINE_PARSED_LATE},
                                        {XCLK_WARMSTART, state, XCL_LINE_PARSED_LATE},
                                        {XCLK_DIAGNOSE, state, XCL_LINE_PARSED_LATE},
                                        {XCLK_STOP, state, XCL_LINE_PARSED_LATE}};
  auto answer = [](IXclStep& m, DWORD h, LPARAM id, BOOL c) { OnCpuStateAnswer(m, h, id, c); };
  static const TXclAnswer answers[] = {
      {QAPID_COLDSTART, answer},   {QAPID_WARMSTART, answer},   {QAPID_DIAGNOSE, answer},
      {QAPID_RESET_STATE, answer}, {QAPID_RESET, answer},       {QAPID_DIAGNOSE_NOW, answer},
      {QAPID_WARMSTART_NOW, answer},
  };
  static const TXclTimer timers[] = {{XCL_TIMER_CPU_STATE, [](IXclStep& m, UINT_PTR) { OnCpuStateTimer(m); }}};
  auto cancel = [](IXclStep& m) { return CancelCpuState(m); };
  static const TXclCancel cancels[] = {
      {XCLK_COLDSTART, cancel}, {XCLK_WARMSTART, cancel}, {XCLK_DIAGNOSE, cancel}, {XCLK_STOP, cancel}};
  RegisterXclFamily({"cpustate", runs, answers, timers, cancels, XclControl::StartStep, XclControl::IsCurrent});
}
