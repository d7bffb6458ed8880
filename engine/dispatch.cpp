// One step of a run: the common steps of every line, the keyword dispatch through the keyword
// table, the base-folder stack of the marker lines, and the error tail.
#include "engine/engineglue.h"
#include "engine/ilmanager.h"
#include "engine/keywords.h"
#include "engine/scriptvars.h"
#include "engine/xclline.h"
#include "platform/win/msgbox.h"

void CILManager::SubstituteVariables() { SubstituteScriptVariables(m_Line, *m_Variables); }

void CILManager::ExecuteLine() {
  // 1-3. Busy window, fresh command bar, the current line.
  if (IsUserMode()) CustomModeSetBusy();
  SetCommandProgress(0);
  int index = m_LineIndex.load();
  m_Line = index >= 0 && index < m_RunLines.GetSize() ? m_RunLines[index] : CString();
  // 4. Placeholders. A value with a double quote would change the line's arguments.
  int substitution = SubstituteScriptVariables(m_Line, *m_Variables);
  // 5-6.
  m_XCLLine->SetText(m_Line);
  SetCurrentKeyword(GetKeyword());
  int error = XCL_ERR_NONE;
  int commCode = 0;
  m_TransferFailed = 0;

  // 7. Service-mode entry before the first Download of a module file or the first Delete.
  if (m_ServiceMode && !m_ServiceModeEntered.load() && LineEntersServiceMode()) {
    m_ServiceRequestPending = 1;
    m_ServiceStateReached = 0;
    CString text;
    text.LoadString(168);
    WriteOutput(text);
    int r = RequestServiceReset();
    if (r != 0) {
      // The reset could not be requested: nothing is waited for and the line is not executed.
      m_ServiceRequestPending = 0;
      ReportQapError(r);
      SetStepDone();
      return;
    }
    WaitForFlag(m_ServiceStateReached);
    m_ServiceModeEntered = 1;
    m_ServiceRequestPending = 0;
    if (m_Abort.load()) {
      SetStepDone();
      return;
    }
  }

  // 8. The line in the output.
  if (IsUserMode()) {
    WriteOutput(m_Line);
    CString line = m_Line;
    RunOnMain([this, line]() {
      if (m_StatusLine && m_StatusLine->IsWindow()) m_StatusLine->SetWindowText(line);
    });
  } else {
    CString text;
    text.Format("%d: %s", index + 1, m_Line.GetString());
    WriteOutput(text);
  }

  // 9. The keyword's handler.
  if (substitution == XCL_SUBST_QUOTE)
    error = XCL_ERR_SYNTAX;
  else
    error = ExecuteKeyword(m_Keyword, &commCode);

  // 10. Error tail.
  switch (error) {
    case XCL_ERR_SYNTAX: {
      CString text;
      AfxFormatString1(text, 32843, m_Line);
      ReportFailure(text, 0);
      SetStepDone();
      break;
    }
    case XCL_ERR_UNKNOWN: {
      SetCurrentKeyword("");
      CString text;
      AfxFormatString1(text, 32846, m_Line);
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
  (void)commCode;
  const TXclKeywordRow* row = FindXclKeyword(keyword);
  if (!row) return XCL_ERR_UNKNOWN;
  switch (row->id) {
    case XCLK_REMARK:
    case XCLK_LABEL:
      SetStepDone();
      return XCL_ERR_NONE;
    case XCLK_START_MARKER: return DoStartMarker();
    case XCLK_END_MARKER: return DoEndMarker();
    case XCLK_BACKUP_MODULES:
      if (!EngineBackupModulesEnabled()) return XCL_ERR_UNKNOWN;
      return ExecuteControllerKeyword(row->id, commCode);
    case XCLK_MESSAGE: return DoMessage();
    case XCLK_TITLE: return DoTitle();
    case XCLK_WAIT: return DoWait();
    case XCLK_CALL: return DoCall();
    case XCLK_INCLUDE: return DoInclude();
    case XCLK_CHOICE: return DoChoice();
    case XCLK_MESSAGE_BOX: return DoMessageBox();
    case XCLK_INPUT_BOX: return DoInputBox();
    case XCLK_ON_ERROR_RESUME: return DoOnErrorResume();
    case XCLK_ON_ERROR_BREAK: return DoOnErrorBreak();
    case XCLK_CLEAR_ERROR: return DoClearError();
    case XCLK_SET_RETURN_CODE: return DoSetReturnCode();
    case XCLK_SET_VAR: return DoSetVar();
    case XCLK_GET_VAR: return DoGetVar();
    case XCLK_IF: return DoIf();
    case XCLK_GOTO: return DoGoto();
    case XCLK_COMPARE: return DoCompare();
    case XCLK_MENU: return DoMenu();
    case XCLK_CUSTOM_MODE_SETTINGS: return DoCustomModeSettings();
    default: {
      // The controller commands; the CompactFlash, generator and tool commands come later.
      int r = ExecuteControllerKeyword(row->id, commCode);
      return r >= 0 ? r : DoNotYetAvailable();
    }
  }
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
