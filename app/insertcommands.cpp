// The insert commands, the edit table of the line editor and the tool registry.
#include <map>

#include "app/qaptransfer.h"
#include "app/shellcommands.h"
#include "editors/editorregistry.h"
#include "engine/parse/keywords.h"
#include "engine/parse/xclline.h"
#include "platform/win/msgbox.h"

namespace {

#define FIXED(id, name, kw) {id, name, kw, INSERT_FIXED}
#define EDITOR(id, name, kw) {id, name, kw, INSERT_EDITOR}

// In the order of the insert command table; the keyword names the editor of the command (the one
// editor of the four VariableList keywords is registered under VariableListGlobal, the IF editor
// under IF).
const TInsertCommand kInsertCommands[] = {
    {ID_INSERT_DOWNLOAD, "ID_INSERT_DOWNLOAD", "Download", INSERT_SEVERAL},
    EDITOR(ID_INSERT_UPLOAD, "ID_INSERT_UPLOAD", "Upload"),
    EDITOR(ID_INSERT_COLDSTART, "ID_INSERT_COLDSTART", "Coldstart"),
    EDITOR(ID_INSERT_WARMSTART, "ID_INSERT_WARMSTART", "Warmstart"),
    EDITOR(ID_INSERT_DIAGNOSE, "ID_INSERT_DIAGNOSE", "Diagnose"),
    EDITOR(ID_INSERT_STOP, "ID_INSERT_STOP", "Stop"),
    {ID_INSERT_DELETE_MEMORY, "ID_INSERT_DELETE_MEMORY", "DeleteMemory", INSERT_DELETEMEMORY},
    FIXED(ID_INSERT_PLC_STATUS, "ID_INSERT_PLC_STATUS", "PLCStatus"),
    EDITOR(ID_INSERT_READ_ERROR_LOG_BOOK, "ID_INSERT_READ_ERROR_LOG_BOOK", "ReadErrorLogBook"),
    FIXED(ID_INSERT_MEMORY_INFO, "ID_INSERT_MEMORY_INFO", "MemoryInfo"),
    FIXED(ID_INSERT_SSW_VERSION, "ID_INSERT_SSW_VERSION", "SSWVersion"),
    FIXED(ID_INSERT_GET_DATE_AND_TIME, "ID_INSERT_GET_DATE_AND_TIME", "GetDateAndTime"),
    EDITOR(ID_INSERT_SET_DATE_AND_TIME, "ID_INSERT_SET_DATE_AND_TIME", "SetDateAndTime"),
    EDITOR(ID_INSERT_MODULE_LIST, "ID_INSERT_MODULE_LIST", "ModuleList"),
    FIXED(ID_INSERT_TASK_LIST, "ID_INSERT_TASK_LIST", "TaskList"),
    EDITOR(ID_INSERT_VARIABLE_LIST, "ID_INSERT_VARIABLE_LIST", "VariableListGlobal"),
    EDITOR(ID_INSERT_READ_VARIABLE, "ID_INSERT_READ_VARIABLE", "ReadVariable"),
    EDITOR(ID_INSERT_WRITE_VARIABLE, "ID_INSERT_WRITE_VARIABLE", "WriteVariable"),
    EDITOR(ID_INSERT_MESSAGE, "ID_INSERT_MESSAGE", "Message"),
    EDITOR(ID_INSERT_CONNECTION, "ID_INSERT_CONNECTION", "Connection"),
    EDITOR(ID_INSERT_CALL, "ID_INSERT_CALL", "Call"),
    EDITOR(ID_INSERT_REMARK, "ID_INSERT_REMARK", "Remark"),
    EDITOR(ID_INSERT_DELETE, "ID_INSERT_DELETE", "Delete"),
    EDITOR(ID_INSERT_START_QAP_MAN, "ID_INSERT_START_QAP_MAN", "StartQapMan"),
    FIXED(ID_INSERT_STOP_QAP_MAN, "ID_INSERT_STOP_QAP_MAN", "StopQapMan"),
    EDITOR(ID_INSERT_WAIT, "ID_INSERT_WAIT", "Wait"),
    FIXED(ID_INSERT_WAIT_FOR_RECONNECTION, "ID_INSERT_WAIT_FOR_RECONNECTION", "WaitForReconnection"),
    FIXED(ID_INSERT_ON_ERROR_RESUME, "ID_INSERT_ON_ERROR_RESUME", "OnErrorResume"),
    FIXED(ID_INSERT_ON_ERROR_BREAK, "ID_INSERT_ON_ERROR_BREAK", "OnErrorBreak"),
    FIXED(ID_INSERT_CPU_TYPE, "ID_INSERT_CPU_TYPE", "CPUType"),
    EDITOR(ID_INSERT_IF_GOTO, "ID_INSERT_IF_GOTO", "IF"),
    {ID_INSERT_LABEL, "ID_INSERT_LABEL", "Label", INSERT_LABEL},
    EDITOR(ID_INSERT_WRITE_VARIABLE_LIST_TO_PLC, "ID_INSERT_WRITE_VARIABLE_LIST_TO_PLC", "WriteVariableListToPLC"),
    EDITOR(ID_INSERT_CHECK_MODULE, "ID_INSERT_CHECK_MODULE", "CheckModule"),
    EDITOR(ID_INSERT_TITLE, "ID_INSERT_TITLE", "Title"),
    EDITOR(ID_INSERT_INCLUDE, "ID_INSERT_INCLUDE", "Include"),
    EDITOR(ID_INSERT_TRANSFER_OS_BTL, "ID_INSERT_TRANSFER_OS_BTL", "TransferOSBTL"),
    {ID_INSERT_CF_CREATE_PART, "ID_INSERT_CF_CREATE_PART", "CFCreatePart", INSERT_CFCREATEPART},
    EDITOR(ID_INSERT_CF_FORMAT_PART, "ID_INSERT_CF_FORMAT_PART", "CFFormatPart"),
    FIXED(ID_INSERT_CF_INFO, "ID_INSERT_CF_INFO", "CFInfo"),
    EDITOR(ID_INSERT_CHOICE, "ID_INSERT_CHOICE", "Choice"),
    EDITOR(ID_INSERT_WRITE_VARIABLE_USER, "ID_INSERT_WRITE_VARIABLE_USER", "WriteVariableUser"),
    EDITOR(ID_INSERT_CF_RESTORE, "ID_INSERT_CF_RESTORE", "CFRestore"),
    EDITOR(ID_INSERT_CF_CREATE_IMAGE, "ID_INSERT_CF_CREATE_IMAGE", "CFCreateImage"),
    EDITOR(ID_INSERT_CF_CREATE_IMAGE_FROM_CF, "ID_INSERT_CF_CREATE_IMAGE_FROM_CF", "CFCreateImageFromCF"),
    EDITOR(ID_INSERT_CF_GENERATE, "ID_INSERT_CF_GENERATE", "CFGenerate"),
    EDITOR(ID_INSERT_CONNECTION_CHANGE, "ID_INSERT_CONNECTION_CHANGE", "ConnectionChange"),
    EDITOR(ID_INSERT_MENU, "ID_INSERT_MENU", "Menu"),
    EDITOR(ID_INSERT_HW_INFO, "ID_INSERT_HW_INFO", "HWInfo"),
    FIXED(ID_INSERT_CURRENT_CONNECTION, "ID_INSERT_CURRENT_CONNECTION", "CurrentConnection"),
    FIXED(ID_INSERT_CLEAR_ERROR, "ID_INSERT_CLEAR_ERROR", "ClearError"),
    EDITOR(ID_INSERT_REMOTE_INSTALL_GENERATE, "ID_INSERT_REMOTE_INSTALL_GENERATE", "RemoteInstallGenerate"),
    EDITOR(ID_INSERT_VARIABLE_WATCH, "ID_INSERT_VARIABLE_WATCH", "VariableWatch"),
    EDITOR(ID_INSERT_SET_RETURN_CODE, "ID_INSERT_SET_RETURN_CODE", "SetReturnCode"),
    EDITOR(ID_INSERT_BACKUP_MODULES, "ID_INSERT_BACKUP_MODULES", "BackupModules"),
    EDITOR(ID_INSERT_JT_UPDATE_FILE_GENERATE, "ID_INSERT_JT_UPDATE_FILE_GENERATE", "JTUpdateFileGenerate"),
    EDITOR(ID_INSERT_LOGGER, "ID_INSERT_LOGGER", "Logger"),
    EDITOR(ID_INSERT_CF_SERVICE, "ID_INSERT_CF_SERVICE", "CFService"),
    EDITOR(ID_INSERT_CUSTOM_MODE_SETTINGS, "ID_INSERT_CUSTOM_MODE_SETTINGS", "CustomModeSettings"),
    EDITOR(ID_INSERT_JT000, "ID_INSERT_JT000", "JT000"),
    EDITOR(ID_INSERT_GET_MODULE_VERSION, "ID_INSERT_GET_MODULE_VERSION", "GetModuleVersion"),
    EDITOR(ID_INSERT_SET_VAR, "ID_INSERT_SET_VAR", "SetVar"),
    EDITOR(ID_INSERT_GET_VAR, "ID_INSERT_GET_VAR", "GetVar"),
    EDITOR(ID_INSERT_COMPARE, "ID_INSERT_COMPARE", "Compare"),
    EDITOR(ID_INSERT_GOTO, "ID_INSERT_GOTO", "GOTO"),
    EDITOR(ID_INSERT_MESSAGE_BOX, "ID_INSERT_MESSAGE_BOX", "MessageBox"),
    EDITOR(ID_INSERT_INPUT_BOX, "ID_INSERT_INPUT_BOX", "InputBox"),
    EDITOR(ID_INSERT_SNAPSHOT, "ID_INSERT_SNAPSHOT", "SnapShot"),
    EDITOR(ID_INSERT_CF_BACKUP_FILES, "ID_INSERT_CF_BACKUP_FILES", "CFBackupFiles"),
    EDITOR(ID_INSERT_CF_RESTORE_FILES, "ID_INSERT_CF_RESTORE_FILES", "CFRestoreFiles"),
};

// The keywords whose rows the line editor opens, in the order of its comparisons.
const char* const kEditKeywords[] = {
    "Connection", "ConnectionChange", "Download", "Upload", "JTUpdateFileGenerate", "CheckModule",
    "GetModuleVersion", "Delete", "TransferOSBTL", "Coldstart", "Warmstart", "Diagnose", "Stop", "DeleteMemory",
    "HWInfo", "ReadErrorLogBook", "Logger", "SetDateAndTime", "ModuleList", "VariableListLocal",
    "VariableListGlobal", "VariableListAll", "VariableListFile", "VariableWatch", "WriteVariableListToPLC",
    "ReadVariable", "WriteVariable", "WriteVariableUser", "SnapShot", "StartQapMan", "CFCreatePart",
    "CFFormatPart", "CFGenerate", "CFCreateImage", "CFCreateImageFromCF", "CFRestore", "CFService", "JT000",
    "RemoteInstallGenerate", "CFBackupFiles", "CFRestoreFiles", "BackupModules", "Remark", "Message", "Title",
    "Wait", "Call", "Include", "Choice", "MessageBox", "InputBox", "SetReturnCode", "SetVar", "GetVar", "Label",
    "IF", "GOTO", "Compare", "Menu", "CustomModeSettings",
};

#define COUNT(a) static_cast<int>(sizeof(a) / sizeof((a)[0]))

std::map<UINT, PFN_RUN_TOOL>& Tools() {
  static std::map<UINT, PFN_RUN_TOOL> tools;
  return tools;
}

int AskQuestion(HWND owner, UINT stringId) {
  CString text;
  text.LoadString(stringId);
  return ::MessageBox(owner, text, "QAP Transfer", MB_YESNO | MB_ICONQUESTION);
}

// The label name of a composed Label line: its first quoted argument.
CString LabelNameOf(const CString& line) {
  int a = line.Find('"');
  if (a < 0) return CString();
  int b = line.Find('"', a + 1);
  if (b < 0) return CString();
  return line.Mid(a + 1, b - a - 1);
}

// Inserts several lines so that they keep their order at the selection.
void InsertInOrder(CQAPTransferView* view, const CStringArray& lines) {
  int sel = view->GetFirstSelectedRow();
  if (sel < 0) {
    sel = view->m_Lines.GetSize() - 1;
    view->SelectAndShow(sel);
  }
  CString row = view->m_Lines[sel];
  row.Remove(' ');
  bool forward = sel == view->m_Lines.GetSize() - 1 || row.IsEmpty();
  if (forward) {
    // Each row goes above the selected row, which stays selected (also a row of blanks, which the
    // row insert alone would leave for the new row, reversing the order).
    for (int i = 0; i < lines.GetSize(); ++i) {
      view->InsertLines(lines[i]);
      view->SelectAndShow(sel + i + 1);
    }
  } else {
    for (int i = lines.GetSize() - 1; i >= 0; --i) view->InsertLines(lines[i]);
  }
}

}  // namespace

const TInsertCommand* FindInsertCommand(UINT id) {
  for (const TInsertCommand& c : kInsertCommands)
    if (c.id == id) return &c;
  return nullptr;
}

int GetInsertCommandCount() { return COUNT(kInsertCommands); }
const TInsertCommand& GetInsertCommandAt(int index) { return kInsertCommands[index]; }

BOOL IsInsertCommandAvailable(UINT id) {
  const TInsertCommand* c = FindInsertCommand(id);
  if (!c) return FALSE;
  return c->kind == INSERT_FIXED || CEditorRegistry::Instance().HasEditor(c->keyword);
}

const char* FindEditKeyword(const CString& keyword) {
  for (const char* k : kEditKeywords)
    if (keyword.CompareNoCase(k) == 0) return k;
  return nullptr;
}

int GetEditKeywordCount() { return COUNT(kEditKeywords); }

void RunInsertCommand(CQAPTransferView* view, UINT id) {
  const TInsertCommand* c = FindInsertCommand(id);
  if (!view || !c) return;
  CQAPTransferDoc* doc = view->GetDocument();
  if (c->kind == INSERT_FIXED) {
    view->InsertLines(c->keyword);
    if (doc) doc->SetModifiedTitle(TRUE);
    return;
  }
  TEditorContext ctx;
  ctx.listLines = &view->m_Lines;
  ctx.listControl = view->GetListHandle();
  CStringArray lines;
  if (CEditorRegistry::Instance().OpenBlank(c->keyword, ctx, lines) != IDOK) return;
  switch (c->kind) {
    case INSERT_LABEL: {
      CString name = LabelNameOf(lines[0]);
      if (view->LabelExists(name, -1)) {
        CString text;
        AfxFormatString1(text, IDS_LABEL_EXISTS, name);
        ::MessageBox(AfxGetMainWnd() ? AfxGetMainWnd()->m_hWnd : nullptr, text, "QAP Transfer", MB_OK | MB_ICONERROR);
        return;
      }
      view->InsertLines(lines[0]);
      break;
    }
    case INSERT_SEVERAL:
      InsertInOrder(view, lines);
      break;
    case INSERT_DELETEMEMORY: {
      if (AskQuestion(view->m_hWnd, IDS_RECOMMEND_DIAGNOSE) == IDYES) {
        lines.InsertAt(0, CString("Diagnose"));
        lines.Add("Coldstart");
      }
      InsertInOrder(view, lines);
      break;
    }
    case INSERT_CFCREATEPART: {
      CStringArray one;
      one.Add(lines[0]);
      if (AskQuestion(view->m_hWnd, IDS_RECOMMEND_WARMSTART) == IDYES) one.Add("Warmstart");
      InsertInOrder(view, one);
      break;
    }
    default:
      view->InsertLines(lines[0]);
      break;
  }
  if (doc) doc->SetModifiedTitle(TRUE);
}

// ---- editing a row ------------------------------------------------------------------------------

BOOL CQAPTransferView::EditSelectedLine(const CString& text, int row) {
  if (row < 0 || row >= m_Lines.GetSize()) return FALSE;
  const char* keyword = FindEditKeyword(ExtractKeyword(text));
  if (!keyword) return FALSE;
  TXclParseEnv env;
  env.baseFolder = g_BaseDirectory.GetString();
  TEditorContext ctx;
  ctx.listLines = &m_Lines;
  ctx.listControl = m_List.m_hWnd;
  CStringArray result;
  if (CEditorRegistry::Instance().OpenOnLine(text, env, ctx, result) != IDOK || result.GetSize() == 0) return FALSE;
  bool several = CString(keyword) == "Download" && result.GetSize() > 1;
  if (several) {
    m_Lines.RemoveAt(row);
    for (int i = 0; i < result.GetSize(); ++i) m_Lines.InsertAt(row + i, result[i]);
  } else {
    // One line; of the DeleteMemory editor's lines only the first.
    m_Lines[row] = result[0];
  }
  RefreshList();
  return TRUE;
}

// ---- tools --------------------------------------------------------------------------------------

void RegisterTool(UINT command, PFN_RUN_TOOL run) {
  if (run) Tools()[command] = run;
}
void UnregisterTool(UINT command) { Tools().erase(command); }
BOOL IsToolRegistered(UINT command) { return Tools().count(command) ? TRUE : FALSE; }
int RunRegisteredTool(const TToolRequest& request) {
  auto it = Tools().find(request.command);
  return it == Tools().end() ? IDCANCEL : it->second(request);
}
