// One step of a run: the common steps of every line, the keyword dispatch through the keyword
// table, the base-folder stack of the marker lines, and the error tail.
#include "core/globals.h"
#include "engine/commands/ctrlstate.h"
#include "engine/commands/xclc_manager.h"
#include "engine/commands/xclcommands.h"
#include "engine/run/engineglue.h"
#include "engine/run/ilmanager.h"
#include "engine/parse/keywords.h"
#include "engine/run/scriptvars.h"
#include "engine/parse/xclline.h"
#include "platform/win/msgbox.h"
#include "resources/str_engine.h"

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
  m_Step.transferFailed = 0;

  // 7. Service-mode entry before the first Download of a module file or the first Delete.
  if (m_ServiceMode && !m_ServiceModeEntered.load() && LineEntersServiceMode()) {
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

// The controller keywords: one row per keyword, handed to its family's handler file.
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
    case XCLK_TRANSFER_OS_BTL: return C::DoTransferOSBTL(*this);
    case XCLK_JT_UPDATE_FILE_GENERATE: return C::DoJTUpdateFileGenerate(*this, commCode);
    case XCLK_REMOTE_INSTALL_GENERATE: return C::DoRemoteInstallGenerate(*this);
    case XCLK_JT000: return C::DoJT000(*this);
    case XCLK_CF_GENERATE:
    case XCLK_CF_CREATE_IMAGE:
    case XCLK_CF_CREATE_IMAGE_FROM_CF:
    case XCLK_CF_RESTORE:
    case XCLK_CF_SERVICE: return C::DoCFJob(*this, keywordId);
    case XCLK_CF_INFO: return C::DoCFInfo(*this, commCode);
    case XCLK_CF_CREATE_PART: return C::DoCFCreatePart(*this, commCode);
    case XCLK_CF_FORMAT_PART: return C::DoCFFormatPart(*this, commCode);
    case XCLK_CF_BACKUP_FILES:
    case XCLK_CF_RESTORE_FILES: return C::DoCFFiles(*this, keywordId);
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
        m_Step.moduleListCurrent = 0;
        command = new XCLC_StopQapMan(m_LineIndex.load(), m_NotifyWnd);
      }
      SetResult("OK");
      PostCommand(command);
      return XCL_ERR_NONE;
    }
    default: return C::DoVariableCommand(*this, keywordId, commCode);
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
