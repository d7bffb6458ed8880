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
    {2000, "ID_INSERT_DOWNLOAD", "Download", INSERT_SEVERAL},
    EDITOR(2001, "ID_INSERT_UPLOAD", "Upload"),
    EDITOR(2002, "ID_INSERT_COLDSTART", "Coldstart"),
    EDITOR(2003, "ID_INSERT_WARMSTART", "Warmstart"),
    EDITOR(2004, "ID_INSERT_DIAGNOSE", "Diagnose"),
    EDITOR(2005, "ID_INSERT_STOP", "Stop"),
    {2006, "ID_INSERT_DELETE_MEMORY", "DeleteMemory", INSERT_DELETEMEMORY},
    FIXED(2007, "ID_INSERT_PLC_STATUS", "PLCStatus"),
    EDITOR(2008, "ID_INSERT_READ_ERROR_LOG_BOOK", "ReadErrorLogBook"),
    FIXED(2009, "ID_INSERT_MEMORY_INFO", "MemoryInfo"),
    FIXED(2010, "ID_INSERT_SSW_VERSION", "SSWVersion"),
    FIXED(2011, "ID_INSERT_GET_DATE_AND_TIME", "GetDateAndTime"),
    EDITOR(2012, "ID_INSERT_SET_DATE_AND_TIME", "SetDateAndTime"),
    EDITOR(2013, "ID_INSERT_MODULE_LIST", "ModuleList"),
    FIXED(2014, "ID_INSERT_TASK_LIST", "TaskList"),
    EDITOR(2015, "ID_INSERT_VARIABLE_LIST", "VariableListGlobal"),
    EDITOR(2016, "ID_INSERT_READ_VARIABLE", "ReadVariable"),
    EDITOR(2017, "ID_INSERT_WRITE_VARIABLE", "WriteVariable"),
    EDITOR(2018, "ID_INSERT_MESSAGE", "Message"),
    EDITOR(2019, "ID_INSERT_CONNECTION", "Connection"),
    EDITOR(2020, "ID_INSERT_CALL", "Call"),
    EDITOR(2021, "ID_INSERT_REMARK", "Remark"),
    EDITOR(2024, "ID_INSERT_DELETE", "Delete"),
    EDITOR(2025, "ID_INSERT_START_QAP_MAN", "StartQapMan"),
    FIXED(2026, "ID_INSERT_STOP_QAP_MAN", "StopQapMan"),
    EDITOR(2027, "ID_INSERT_WAIT", "Wait"),
    FIXED(2028, "ID_INSERT_WAIT_FOR_RECONNECTION", "WaitForReconnection"),
    FIXED(2029, "ID_INSERT_ON_ERROR_RESUME", "OnErrorResume"),
    FIXED(2030, "ID_INSERT_ON_ERROR_BREAK", "OnErrorBreak"),
    FIXED(2031, "ID_INSERT_CPU_TYPE", "CPUType"),
    EDITOR(2032, "ID_INSERT_IF_GOTO", "IF"),
    {2033, "ID_INSERT_LABEL", "Label", INSERT_LABEL},
    EDITOR(2038, "ID_INSERT_WRITE_VARIABLE_LIST_TO_PLC", "WriteVariableListToPLC"),
    EDITOR(2039, "ID_INSERT_CHECK_MODULE", "CheckModule"),
    EDITOR(2040, "ID_INSERT_TITLE", "Title"),
    EDITOR(2041, "ID_INSERT_INCLUDE", "Include"),
    EDITOR(2042, "ID_INSERT_TRANSFER_OS_BTL", "TransferOSBTL"),
    {2043, "ID_INSERT_CF_CREATE_PART", "CFCreatePart", INSERT_CFCREATEPART},
    EDITOR(2044, "ID_INSERT_CF_FORMAT_PART", "CFFormatPart"),
    FIXED(2045, "ID_INSERT_CF_INFO", "CFInfo"),
    EDITOR(2046, "ID_INSERT_CHOICE", "Choice"),
    EDITOR(2047, "ID_INSERT_WRITE_VARIABLE_USER", "WriteVariableUser"),
    EDITOR(2048, "ID_INSERT_CF_RESTORE", "CFRestore"),
    EDITOR(2049, "ID_INSERT_CF_CREATE_IMAGE", "CFCreateImage"),
    EDITOR(2050, "ID_INSERT_CF_CREATE_IMAGE_FROM_CF", "CFCreateImageFromCF"),
    EDITOR(2051, "ID_INSERT_CF_GENERATE", "CFGenerate"),
    EDITOR(2052, "ID_INSERT_CONNECTION_CHANGE", "ConnectionChange"),
    EDITOR(2053, "ID_INSERT_MENU", "Menu"),
    EDITOR(2057, "ID_INSERT_HW_INFO", "HWInfo"),
    FIXED(2058, "ID_INSERT_CURRENT_CONNECTION", "CurrentConnection"),
    FIXED(2059, "ID_INSERT_CLEAR_ERROR", "ClearError"),
    EDITOR(2061, "ID_INSERT_REMOTE_INSTALL_GENERATE", "RemoteInstallGenerate"),
    EDITOR(2066, "ID_INSERT_VARIABLE_WATCH", "VariableWatch"),
    EDITOR(2067, "ID_INSERT_SET_RETURN_CODE", "SetReturnCode"),
    EDITOR(2071, "ID_INSERT_BACKUP_MODULES", "BackupModules"),
    EDITOR(2073, "ID_INSERT_JT_UPDATE_FILE_GENERATE", "JTUpdateFileGenerate"),
    EDITOR(2075, "ID_INSERT_LOGGER", "Logger"),
    EDITOR(2077, "ID_INSERT_CF_SERVICE", "CFService"),
    EDITOR(2079, "ID_INSERT_CUSTOM_MODE_SETTINGS", "CustomModeSettings"),
    EDITOR(2081, "ID_INSERT_JT000", "JT000"),
    EDITOR(2084, "ID_INSERT_GET_MODULE_VERSION", "GetModuleVersion"),
    EDITOR(2085, "ID_INSERT_SET_VAR", "SetVar"),
    EDITOR(2086, "ID_INSERT_GET_VAR", "GetVar"),
    EDITOR(2087, "ID_INSERT_COMPARE", "Compare"),
    EDITOR(2088, "ID_INSERT_GOTO", "GOTO"),
    EDITOR(2089, "ID_INSERT_MESSAGE_BOX", "MessageBox"),
    EDITOR(2090, "ID_INSERT_INPUT_BOX", "InputBox"),
    EDITOR(32807, "ID_INSERT_SNAPSHOT", "SnapShot"),
    EDITOR(32826, "ID_INSERT_CF_BACKUP_FILES", "CFBackupFiles"),
    EDITOR(32831, "ID_INSERT_CF_RESTORE_FILES", "CFRestoreFiles"),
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
        AfxFormatString1(text, 32938, name);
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
      if (AskQuestion(view->m_hWnd, 32795) == IDYES) {
        lines.InsertAt(0, CString("Diagnose"));
        lines.Add("Coldstart");
      }
      InsertInOrder(view, lines);
      break;
    }
    case INSERT_CFCREATEPART: {
      CStringArray one;
      one.Add(lines[0]);
      if (AskQuestion(view->m_hWnd, 32935) == IDYES) one.Add("Warmstart");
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
