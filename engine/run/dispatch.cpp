// One step of a run: the common steps of every line, the keyword dispatch through the keyword
// table (the run's own keywords here, the families' through their registration), the base-folder
// stack of the marker lines, and the error tail.
#include "engine/run/engineglue.h"
#include "engine/run/ilmanager.h"
#include "engine/run/registry.h"
#include "engine/parse/keywords.h"
#include "engine/run/scriptvars.h"
#include "engine/parse/xclline.h"
#include "platform/win/msgbox.h"
#include "resources/str_engine.h"

void CILManager::ExecuteLine() {
  // 1-3. Busy window, fresh command bar, the current line.
  if (IsUserMode()) CustomModeSetBusy();
  SetCommandProgress(0);
  int index = m_LineIndex.load();
  m_Line = m_RunLines.At(index);
  // A line that holds a NUL byte is no command line: it is shown with each NUL as "\x00" and
  // fails as a syntax error (the text after a NUL is never dropped silently).
  const bool holdsNul = m_Line.str().find('\0') != std::string::npos;
  if (holdsNul) {
    std::string shown;
    for (char c : m_Line.str()) shown += c == '\0' ? std::string("\\x00") : std::string(1, c);
    m_Line = CString(std::move(shown));
  }
  // 4. Placeholders. A value with a double quote would change the line's arguments.
  int substitution = SubstituteScriptVariables(m_Line, *m_Variables);
  // 5-6.
  m_XCLLine->SetText(m_Line);
  SetCurrentKeyword(GetKeyword());
  int error = XCL_ERR_NONE;
  int commCode = 0;
  m_Step.transferFailed = 0;

  // 7. Service-mode entry before the first Download of a module file or the first Delete.
  if (!holdsNul && m_ServiceMode && !m_ServiceModeEntered.load() && LineEntersServiceMode()) {
    m_Step.serviceRequestPending = 1;
    m_Step.serviceStateReached = 0;
    CString text;
    text.LoadString(IDS_STARTING_SERVICE_MODE);
    WriteOutput(text);
    int r = RequestServiceReset();
    if (r != 0) {
      // The reset could not be requested: nothing is waited for and the line is not executed.
      m_Step.serviceRequestPending = 0;
      ReportQapError(r);
      SetStepDone();
      return;
    }
    WaitForFlag(m_Step.serviceStateReached);
    m_ServiceModeEntered = 1;
    m_Step.serviceRequestPending = 0;
    if (m_Abort.load()) {
      SetStepDone();
      return;
    }
  }

  // 8. The line in the output.
  if (IsUserMode()) {
    WriteOutput(m_Line);
    CString line = m_Line;
    RunOnMain([this, line]() { m_Windows.ShowStatusLine(line); });
  } else {
    CString text;
    text.Format("%d: %s", index + 1, m_Line.GetString());
    WriteOutput(text);
  }

  // 9. The keyword's handler.
  if (substitution == XCL_SUBST_QUOTE || holdsNul)
    error = XCL_ERR_SYNTAX;
  else
    error = ExecuteKeyword(m_Keyword, &commCode);

  // 10. Error tail.
  switch (error) {
    case XCL_ERR_SYNTAX: {
      CString text;
      AfxFormatString1(text, IDS_COMMAND_LINE_SYNTAX, m_Line);
      ReportFailure(text, 0);
      SetStepDone();
      break;
    }
    case XCL_ERR_UNKNOWN: {
      SetCurrentKeyword("");
      CString text;
      AfxFormatString1(text, IDS_UNKNOWN_COMMAND, m_Line);
      ReportFailure(text, 0);
      SetStepDone();
      break;
    }
    case XCL_ERR_COMM:
      ReportQapError(commCode);
      SetStepDone();
      break;
    case XCL_ERR_REPORTED:
      SetStepDone();
      break;
    default:
      break;
  }
}

int CILManager::ExecuteKeyword(const CString& keyword, int* commCode) {
  const TXclKeywordRow* row = FindXclKeyword(keyword);
  if (!row) return XCL_ERR_UNKNOWN;
  // The keywords the run executes itself: the markers, the flow and the dialog commands.
  struct TFlowRun {
    EXclKeyword id;
    int (CILManager::*run)();
  };
  static const TFlowRun kFlowRuns[] = {
      {XCLK_START_MARKER, &CILManager::DoStartMarker},
      {XCLK_END_MARKER, &CILManager::DoEndMarker},
      {XCLK_MESSAGE, &CILManager::DoMessage},
      {XCLK_TITLE, &CILManager::DoTitle},
      {XCLK_WAIT, &CILManager::DoWait},
      {XCLK_CALL, &CILManager::DoCall},
      {XCLK_INCLUDE, &CILManager::DoInclude},
      {XCLK_CHOICE, &CILManager::DoChoice},
      {XCLK_MESSAGE_BOX, &CILManager::DoMessageBox},
      {XCLK_INPUT_BOX, &CILManager::DoInputBox},
      {XCLK_ON_ERROR_RESUME, &CILManager::DoOnErrorResume},
      {XCLK_ON_ERROR_BREAK, &CILManager::DoOnErrorBreak},
      {XCLK_CLEAR_ERROR, &CILManager::DoClearError},
      {XCLK_SET_RETURN_CODE, &CILManager::DoSetReturnCode},
      {XCLK_SET_VAR, &CILManager::DoSetVar},
      {XCLK_GET_VAR, &CILManager::DoGetVar},
      {XCLK_IF, &CILManager::DoIf},
      {XCLK_GOTO, &CILManager::DoGoto},
      {XCLK_COMPARE, &CILManager::DoCompare},
      {XCLK_MENU, &CILManager::DoMenu},
      {XCLK_CUSTOM_MODE_SETTINGS, &CILManager::DoCustomModeSettings},
  };
  if (row->id == XCLK_REMARK || row->id == XCLK_LABEL) {
    SetStepDone();
    return XCL_ERR_NONE;
  }
  for (const TFlowRun& flow : kFlowRuns)
    if (flow.id == row->id) return (this->*flow.run)();
  // The keywords of the command families (engine/commands/), as each family registered them.
  TXclStepStartFn start = nullptr;
  TXclRunFn run = FindXclKeywordRun(row->id, &start);
  if (!run) return DoNotYetAvailable();
  if (start) start(*this);
  int r = run(*this, row->id, commCode);
  return r >= 0 ? r : DoNotYetAvailable();
}

int CILManager::DoNotYetAvailable() {
  // Until their handlers exist these commands fail their line; they never pass as done.
  CString text;
  text.Format("Befehl \"%s\" kann von dieser Programmversion nicht ausgef\xC3\xBChrt werden.", m_Keyword.GetString());
  ReportFailure(text, 1);
  return XCL_ERR_REPORTED;
}

int CILManager::DoStartMarker() {
  m_FolderStack.Add(EngineBaseDirectory());
  if (!EngineBaseDirectoryGiven()) {
    TIncludeParams p;
    if (ParseStartMarkerLine(m_Line, p) == 0) {
      CString folder = EngineFolderOfPath(p.file);
      if (!folder.IsEmpty()) EngineSetBaseDirectory(folder);
    }
  }
  SetStepDone();
  return XCL_ERR_NONE;
}

int CILManager::DoEndMarker() {
  if (!EngineBaseDirectoryGiven() && !m_FolderStack.IsEmpty()) {
    EngineSetBaseDirectory(m_FolderStack[m_FolderStack.GetSize() - 1]);
    m_FolderStack.RemoveAt(m_FolderStack.GetSize() - 1);
  }
  SetStepDone();
  return XCL_ERR_NONE;
}
