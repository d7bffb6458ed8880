// The flow and dialog commands: Message, Title, Wait, Call, Include, Choice, the command-object
// keywords, the error-mode and return-code commands, IF, GOTO, Menu and CustomModeSettings.
#include <climits>

#include "core/ui/filetexts.h"
#include "engine/run/engineglue.h"
#include "engine/run/ilmanager.h"
#include "engine/run/prompts.h"
#include "engine/run/rundlg.h"
#include "engine/run/scriptvars.h"
#include "engine/run/xclcommands.h"
#include "engine/parse/xclline.h"
#include "platform/handle.h"
#include "platform/win/msgbox.h"
#include "platform/files.h"
#include "resources/str_engine.h"

void CILManager::UserCancel(BOOL viaAbort) {
  if (!IsUserMode()) {
    CRunDlg* dlg = m_Windows.RunDlg();
    RunOnMain([dlg]() {
      if (dlg) dlg->CloseRun(0);
    });
  } else if (viaAbort) {
    RunOnMain([this]() { Abort(); });
  } else {
    m_Abort = 1;
  }
  SetStepDone();
}

int CILManager::DoMessage() {
  TRemarkParams p;
  if (ParseRemarkLine(m_Line, p) != 0) return XCL_ERR_SYNTAX;
  if (m_Destroying.load()) return XCL_ERR_REPORTED;
  const HWND owner = m_NotifyWnd;
  const CString text = p.text;
  const INT_PTR answer =
      RunPrompt([owner, &text]() { return static_cast<INT_PTR>(::MessageBox(owner, text, "QAP Transfer", MB_OKCANCEL)); });
  if (m_Abort.load()) {
    // Broken off before or while the box was open: nothing is written for the line.
    SetStepDone();
  } else if (answer == IDOK) {
    WriteLineSucceeded();
    SetStepDone();
  } else {
    UserCancel(FALSE);
  }
  return XCL_ERR_NONE;
}

int CILManager::DoTitle() {
  TTitleParams p;
  if (ParseTitleLine(m_Line, p) != 0) return XCL_ERR_SYNTAX;
  CString text = p.text;
  RunOnMain([this, text]() { m_Windows.ShowTitle(text, IsUserMode()); });
  WriteLineSucceeded();
  SetStepDone();
  return XCL_ERR_NONE;
}

int CILManager::DoWait() {
  TWaitParams p;
  if (ParseWaitLine(m_Line, p) != 0) return XCL_ERR_SYNTAX;
  // A negative time waits 0 seconds; the period is kept inside the timer's range.
  int64_t ms = p.seconds < 0 ? 0 : static_cast<int64_t>(p.seconds) * 1000;
  if (ms > INT_MAX) ms = INT_MAX;
  if (m_Abort.load()) {
    SetStepDone();
    return XCL_ERR_NONE;
  }
  ::SetTimer(m_NotifyWnd, XCL_TIMER_WAIT, static_cast<UINT>(ms), &CILManager::TimerProc);
  return XCL_ERR_NONE;
}

void CILManager::OnWaitTimer() {
  ::KillTimer(m_NotifyWnd, XCL_TIMER_WAIT);
  if (m_Abort.load() || m_RunFinished.load()) return;  // a stopped Wait writes nothing
  WriteLineSucceeded();
  SetStepDone();
}

int CILManager::DoCall() {
  m_Step.moduleListCurrent = 0;
  TCallParams p;
  if (ParseCallLine(m_Line, p) != 0) return XCL_ERR_SYNTAX;
  CString program = EngineResolvePath(p.program, EngineBaseDirectory());
  if (::GetFileAttributes(program) == INVALID_FILE_ATTRIBUTES) {
    CString text;
    AfxFormatString1(text, IDS_FILE_NOT_FOUND, program);
    ReportFailure(text, 0);
    return XCL_ERR_REPORTED;
  }
  if (m_Abort.load()) {
    SetStepDone();
    return XCL_ERR_NONE;
  }
  int exitCode = EngineRunProgramAndWait(program, p.arguments, p.hideWindow);
  if (m_Abort.load()) {
    SetStepDone();
    return XCL_ERR_NONE;
  }
  CString result;
  result.Format("%d", exitCode);
  SetResult(result);
  WriteOutput(result);
  WriteLineSucceeded();
  SetStepDone();
  return XCL_ERR_NONE;
}

int CILManager::DoInclude() {
  m_Step.moduleListCurrent = 0;
  TIncludeParams p;
  if (ParseIncludeLine(m_Line, p) != 0) return XCL_ERR_SYNTAX;
  // A line without a whole quoted file name (the loader kept it for this) is a syntax error.
  CString argument;
  if (!GetCommandArgument(m_Line, 1, argument)) return XCL_ERR_SYNTAX;
  CString file = EngineResolvePath(p.file, EngineBaseDirectory());
  if (const UINT refusal = m_RunLines.RefusalOf(m_Line)) {
    // The file is there: the line fails with the reason and no code of its own (not that of a
    // missing file), so a run it breaks off ends with the break-off's code.
    CString text;
    AfxFormatString1(text, refusal, file);
    WriteOutput(text);
    SetRunFailed();
    return XCL_ERR_REPORTED;
  }
  // The file must be there and readable as a file (a pipe or device in its place is not); one
  // that is there but no file is named as what it is.
  if (!CHandle(::CreateFile(file, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr))) {
    CString text;
    if (!NotAFileText(file, text)) AfxFormatString1(text, IDS_FILE_NOT_FOUND, file);
    ReportFailure(text, 0);
    return XCL_ERR_REPORTED;
  }
  if (IsUserMode()) {
    m_RunLines.Clear();
    EngineSetBaseDirectory(EngineFolderOfPath(file));
    LoadCommandFile(file, EngineBaseDirectory(), XCL_LOAD_APPEND, nullptr);
    m_RunLines.Recount();
    m_IncludedListRun = 1;
    m_LineIndex = 0;
    m_MenuCommandLine = m_Line;
  }
  SetStepDone();
  return XCL_ERR_NONE;
}

int CILManager::DoChoice() {
  SetResult("");
  TChoiceParams p;
  if (ParseChoiceLine(m_Line, p) != 0) return XCL_ERR_SYNTAX;
  if (m_Destroying.load()) return XCL_ERR_REPORTED;
  // The run window, or in user mode the user-mode window, owns the prompt.
  CChoiceResultDlg dlg(m_Windows.PromptOwner());
  dlg.m_Question = p.question;
  dlg.m_Choices.Copy(p.choices);
  MeasurePromptText(m_NotifyWnd, p.question, &dlg.m_TextWidth, &dlg.m_TextHeight);
  // A break-off while the prompt is open closes it (Abort).
  const INT_PTR answer = RunPrompt([&dlg]() { return dlg.DoModal(); });
  if (m_Abort.load()) {
    // Broken off before or while the prompt was open.
    SetStepDone();
  } else if (answer == IDOK) {
    SetResult(dlg.m_Selection);
    WriteOutput(dlg.m_Selection);
    WriteLineSucceeded();
    SetStepDone();
  } else {
    UserCancel(TRUE);
  }
  return XCL_ERR_NONE;
}

int CILManager::DoMessageBox() {
  TMessageBoxParams p;
  if (m_XCLLine->ParseMessageBox(p) != 0) return XCL_ERR_SYNTAX;
  PostCommand(new XCLC_MessageBox(p, this, m_LineIndex.load(), m_NotifyWnd));
  return XCL_ERR_NONE;
}

int CILManager::DoInputBox() {
  TInputBoxParams p;
  if (m_XCLLine->ParseInputBox(p) != 0) return XCL_ERR_SYNTAX;
  PostCommand(new XCLC_InputBox(p, this, m_LineIndex.load(), m_NotifyWnd));
  return XCL_ERR_NONE;
}

int CILManager::DoSetVar() {
  TSetVarParams p;
  if (m_XCLLine->ParseSetVar(p) != 0) return XCL_ERR_SYNTAX;
  // The table is the worker's (it substitutes every line from it), so the value is set here; only
  // the row goes to the screen, with the next output update.
  m_Variables->SetVariable(p.name, p.value);
  WriteLineSucceeded();
  SetStepDone();
  return XCL_ERR_NONE;
}

int CILManager::DoGetVar() {
  TGetVarParams p;
  if (m_XCLLine->ParseGetVar(p) != 0) return XCL_ERR_SYNTAX;
  PostCommand(new XCLC_GetVar(p, this, m_LineIndex.load(), m_NotifyWnd));
  return XCL_ERR_NONE;
}

int CILManager::DoCompare() {
  TCompareParams p;
  if (m_XCLLine->ParseCompare(p) != 0) return XCL_ERR_SYNTAX;
  PostCommand(new XCLC_Compare(p, m_LineIndex.load(), m_NotifyWnd));
  return XCL_ERR_NONE;
}

int CILManager::DoOnErrorResume() {
  m_BreakOnError = 0;
  WriteLineSucceeded();
  SetStepDone();
  return XCL_ERR_NONE;
}

int CILManager::DoOnErrorBreak() {
  m_BreakOnError = 1;
  WriteLineSucceeded();
  SetStepDone();
  return XCL_ERR_NONE;
}

int CILManager::DoClearError() {
  m_RunSucceeded = 1;
  SetResult("OK");
  g_ExitCode = 0;
  WriteLineSucceeded();
  SetStepDone();
  return XCL_ERR_NONE;
}

int CILManager::DoSetReturnCode() {
  TSetReturnCodeParams p;
  if (ParseSetReturnCodeLine(m_Line, p) != 0) return XCL_ERR_SYNTAX;
  m_ResultCodeFixed = 1;
  SetExitCode(p.code, 1);
  WriteLineSucceeded();
  SetStepDone();
  return XCL_ERR_NONE;
}

int CILManager::DoIf() {
  TIfParams p;
  if (ParseIfLine(m_Line, p) != 0) return XCL_ERR_SYNTAX;
  CString result = m_Result;
  CString condition = p.condition;
  if (result.CompareNoCase("Coldstart") == 0 || result.CompareNoCase("Warmstart") == 0) {
    result.MakeUpper();
    condition.MakeUpper();
  }
  BOOL holds = result == condition || condition.CompareNoCase("@JUMP_ALWAYS@") == 0;
  CString text;
  if (holds) {
    text.LoadString(IDS_CONDITION_TRUE);
    WriteOutput(text);
    GotoLabel(p.label);
  } else {
    text.LoadString(IDS_CONDITION_FALSE);
    WriteOutput(text);
  }
  SetStepDone();
  return XCL_ERR_NONE;
}

int CILManager::DoGoto() {
  TGotoParams p;
  if (m_XCLLine->ParseGoto(p) != 0) return XCL_ERR_SYNTAX;
  GotoLabel(p.label);
  SetStepDone();
  return XCL_ERR_NONE;
}

int CILManager::DoMenu() {
  CString text;
  text.LoadString(IDS_MENU_USER_MODE_ONLY);
  WriteOutput(text);
  SetStepDone();
  return XCL_ERR_NONE;
}

int CILManager::DoCustomModeSettings() {
  if (IsUserMode()) {
    TCustomModeSettingsParams p;
    if (ParseCustomModeSettingsLine(m_Line, p) != 0) return XCL_ERR_SYNTAX;
    SetResult("OK");
    HWND custom = m_Windows.CustomModeHwnd();
    PostCommand(new CXCLC_CustomModeSettings(p.showOnlineStatus, custom, m_LineIndex.load(), m_NotifyWnd));
    return XCL_ERR_NONE;
  }
  CString text;
  AfxFormatString1(text, IDS_USER_MODE_ONLY_SKIPPED, m_Keyword);
  WriteOutput(text);
  SetStepDone();
  return XCL_ERR_NONE;
}
