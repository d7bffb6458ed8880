// What the interpreter writes of a run: its output and bars (through its output part), the fixed
// lines of a run and its lines, and how a failure becomes a result text and an exit code.
#include "engine/run/engineglue.h"
#include "engine/run/errortexts.h"
#include "engine/run/ilmanager.h"
#include "engine/run/registry.h"
#include "engine/run/scriptvars.h"
#include "platform/thread.h"
#include "platform/win/app.h"
#include "platform/showntext.h"
#include "platform/win/msgbox.h"
#include "resources/str_engine.h"

void CILManager::BindControls(CListCtrl* outputList, int columnWidth, CProgressCtrl* commandBar, CProgressCtrl* totalBar,
                              CWnd* stopButton) {
  // The controls are stored before the reset, because ResetControls works on the stored ones. It
  // may also widen the column beyond columnWidth.
  m_Windows.Bind(outputList, columnWidth, commandBar, totalBar, stopButton);
  RunOnMain([this]() {
    m_Output.DropPendingRows();
    m_Output.ClearRows();
    m_Windows.ResetControls();
  });
}

void CILManager::WriteRunHeader() {
  CString title;
  title.LoadString(IDS_RUN_STARTED);
  SYSTEMTIME t;
  ::GetLocalTime(&t);
  CString line;
  // Day before month, zero-padded: the seventh of March begins "07-03-".
  line.Format("%s: %02d-%02d-%04d, %02d:%02d:%02d", title.GetString(), t.wDay, t.wMonth, t.wYear, t.wHour, t.wMinute,
              t.wSecond);
  WriteOutput(line);
}

void CXclStepServices::WriteLineSucceeded() {
  int index = m_LineIndex.load();
  // The index is loaded once, so the range check and the access use the same value. Outside the
  // run's lines, m_Line is named in the row instead.
  CString line = index >= 0 && index < GetRunLines().GetSize() ? GetRunLines()[index] : m_Line;
  CString text;
  AfxFormatString1(text, IDS_KEYWORD_SUCCEEDED, ShownName(line));
  WriteOutput(text);
}

void CXclStepServices::WriteLineFailed() {
  CString text;
  AfxFormatString1(text, IDS_KEYWORD_FAILED, m_Keyword);
  WriteOutput(text);
}

int CILManager::PrepareLogFile() {
  m_FolderStack.RemoveAll();
  m_Output.PrepareLog();
  PrepareXclFamilies(*this);  // the families ready their engines for the run
  m_Abort = 0;
  m_ConsoleStopTaken = false;
  m_Output.ResetLogReports();
  return 1;
}

void CXclStepServices::SetErrorResult(int code) {
  // Once the code is fixed, this call leaves both the result text and the exit code as they are.
  if (m_ResultCodeFixed.load()) return;
  m_Result.Format("E#%d", code);
  SetResult(m_Result);
  SetExitCode(code, 0);
}

void CXclStepServices::ReportFailure(LPCTSTR text, int code) {
  CString copy = text ? text : "";
  WriteOutput(copy);
  // Code 0 means the caller knows no code, so one is looked up by the text. If that gives 0 too,
  // the result and exit code stay untouched, but the run still counts as failed.
  if (code == 0) code = MatchKnownFailure(copy);
  if (code != 0) {
    SetErrorResult(code);
    // SetErrorResult returns early once the code is fixed, so the result is set again here: a
    // later failure with code 42 still leaves "E#42" as the result, while the exit code is not
    // touched.
    m_Result.Format("E#%d", code);
    SetResult(m_Result);
  }
  m_RunSucceeded = 0;
}

void CXclStepServices::ReportQapError(int code) {
  if (code == 12043) return;  // request interrupted: no failure
  CString number;
  number.Format("%d", code);
  CString text;
  AfxFormatString1(text, IDS_QAP_ERROR_NUMBER, number);
  CString errorText;
  // Without a known text the row carries the number alone.
  if (GetQapErrorText(code, errorText)) text += errorText;
  WriteOutput(text);
  SetErrorResult(code);
  m_Result.Format("E#%d", code);
  SetResult(m_Result);
  m_RunSucceeded = 0;
}
