// VariableWatch: the watch window shows the variables of a template until the user continues the
// run, closes the window or aborts the run; the worker waits for that answer.
#include <atomic>
#include <memory>

#include "controller/variablewatchdlg.h"
#include "engine/commands/ctrlstate.h"
#include "engine/commands/variablecmds.h"
#include "engine/run/engineglue.h"
#include "engine/run/errortexts.h"
#include "engine/parse/xclline.h"
#include "platform/files.h"
#include "platform/win/app.h"
#include "platform/win/msgbox.h"
#include "resources/str_variables.h"

using namespace XclControl;

namespace {

// VariableWatch's state in a run: its window (made at the first use, on the main thread) and the
// flag its answer sets.
struct TVariableWatchState {
  std::unique_ptr<CVariableWatchDlg> watchDlg;
  std::atomic<int> watchDone{0};
};

}  // namespace

int RunVariableWatch(IXclStep& m, const TVariableWatchParams& p) {
  m.SetResult("OK");
  CString file = EngineResolvePath(p.file, EngineBaseDirectory());
  DWORD a = ::GetFileAttributes(file);
  if (a == INVALID_FILE_ATTRIBUTES || (a & FILE_ATTRIBUTE_DIRECTORY)) {
    CString text;
    AfxFormatString1(text, IDS_TEMPLATE_FILE_MISSING, file);
    m.ReportFailure(text, 0);
    return XCL_ERR_REPORTED;
  }
  TControllerState& c = State(m);
  TVariableWatchState& s = FamilyStateOf<TVariableWatchState>(m);
  s.watchDone = 0;
  SetWatchErrorTextLookup(&GetQapErrorText);
  CVariableWatchDlg* dlg = nullptr;
  int period = p.period;
  m.RunOnMain([&m, &c, &s, &dlg, file, period]() {
    if (!s.watchDlg) {
      s.watchDlg = std::make_unique<CVariableWatchDlg>();
      if (!s.watchDlg->Create(IDD_VARIABLE_WATCH, nullptr)) {
        s.watchDlg.reset();
        return;
      }
      s.watchDlg->ShowWindow(SW_HIDE);
    }
    dlg = s.watchDlg.get();
    dlg->InitState();
    dlg->SetTemplateFile(file);
    dlg->SetRefreshTime(period);
    dlg->SetConnection(&c.connection);
    IXclStep* step = &m;
    std::atomic<int>* done = &s.watchDone;
    dlg->SetResultNotify([step, done]() { step->SignalFlag(*done); });
    dlg->ApplyWindowState();
    dlg->ShowWindow(SW_SHOW);
    dlg->StartWatch();
    dlg->SetForegroundWindow();
    if (IsAnsweredByNobody(dlg->m_hWnd)) {
      // Nobody is there to answer: the watch goes on with its default button.
      WriteNoDisplayLog("dialog 290 \"Variablen Watch\": nobody at the screen, answered 3");
      dlg->PostMessage(WM_COMMAND, IDC_WATCH_CONTINUE, 0);
    }
  });
  if (!dlg) return XCL_ERR_REPORTED;
  m.WaitForFlag(s.watchDone, 200, TRUE);
  if (dlg->GetResult() == WATCH_RESULT_WAITING) {
    // The run was stopped or is torn down: the watch ends as by its abort button.
    m.RunOnMain([dlg]() { dlg->Abort(); });
  }
  // The front goes back to the run window when the watch window went away; a watch window the
  // user keeps open ("continue the run") stays in front of it.
  m.RunOnMain([&m, dlg]() {
    if (m.NotifyWindow() && !dlg->IsWindowVisible()) ::SetForegroundWindow(m.NotifyWindow());
  });
  int result = dlg->GetResult();
  if (result == WATCH_RESULT_ABORT || result == WATCH_RESULT_WAITING) {
    m.AbortRun();
    m.SetStepDone();
    return XCL_ERR_NONE;
  }
  CString errors = dlg->GetErrorText();
  if (errors.IsEmpty()) {
    m.WriteLineSucceeded();
  } else {
    CString failed, text;
    failed.LoadString(IDS_RESULT_FAILED);
    text.Format("%s\n%s %s", errors.GetString(), m.GetKeyword().GetString(), failed.GetString());
    m.ReportFailure(text, 0);
    int code = dlg->GetFirstError();
    if (code != 0) m.SetErrorResult(code);
  }
  m.SetStepDone();
  return XCL_ERR_NONE;
}
