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
    {ID_INSERT_DOWNLOAD, "ID_INSERT_DOWNLOAD", XCLK_DOWNLOAD, INSERT_SEVERAL},
    EDITOR(ID_INSERT_UPLOAD, "ID_INSERT_UPLOAD", XCLK_UPLOAD),
    EDITOR(ID_INSERT_COLDSTART, "ID_INSERT_COLDSTART", XCLK_COLDSTART),
    EDITOR(ID_INSERT_WARMSTART, "ID_INSERT_WARMSTART", XCLK_WARMSTART),
    EDITOR(ID_INSERT_DIAGNOSE, "ID_INSERT_DIAGNOSE", XCLK_DIAGNOSE),
    EDITOR(ID_INSERT_STOP, "ID_INSERT_STOP", XCLK_STOP),
    {ID_INSERT_DELETE_MEMORY, "ID_INSERT_DELETE_MEMORY", XCLK_DELETE_MEMORY, INSERT_DELETEMEMORY},
    FIXED(ID_INSERT_PLC_STATUS, "ID_INSERT_PLC_STATUS", XCLK_PLC_STATUS),
    EDITOR(ID_INSERT_READ_ERROR_LOG_BOOK, "ID_INSERT_READ_ERROR_LOG_BOOK", XCLK_READ_ERROR_LOGBOOK),
    FIXED(ID_INSERT_MEMORY_INFO, "ID_INSERT_MEMORY_INFO", XCLK_MEMORY_INFO),
    FIXED(ID_INSERT_SSW_VERSION, "ID_INSERT_SSW_VERSION", XCLK_SSW_VERSION),
    FIXED(ID_INSERT_GET_DATE_AND_TIME, "ID_INSERT_GET_DATE_AND_TIME", XCLK_GET_DATE_AND_TIME),
    EDITOR(ID_INSERT_SET_DATE_AND_TIME, "ID_INSERT_SET_DATE_AND_TIME", XCLK_SET_DATE_AND_TIME),
    EDITOR(ID_INSERT_MODULE_LIST, "ID_INSERT_MODULE_LIST", XCLK_MODULE_LIST),
    FIXED(ID_INSERT_TASK_LIST, "ID_INSERT_TASK_LIST", XCLK_TASK_LIST),
    EDITOR(ID_INSERT_VARIABLE_LIST, "ID_INSERT_VARIABLE_LIST", XCLK_VARIABLE_LIST_GLOBAL),
    EDITOR(ID_INSERT_READ_VARIABLE, "ID_INSERT_READ_VARIABLE", XCLK_READ_VARIABLE),
    EDITOR(ID_INSERT_WRITE_VARIABLE, "ID_INSERT_WRITE_VARIABLE", XCLK_WRITE_VARIABLE),
    EDITOR(ID_INSERT_MESSAGE, "ID_INSERT_MESSAGE", XCLK_MESSAGE),
    EDITOR(ID_INSERT_CONNECTION, "ID_INSERT_CONNECTION", XCLK_CONNECTION),
    EDITOR(ID_INSERT_CALL, "ID_INSERT_CALL", XCLK_CALL),
    EDITOR(ID_INSERT_REMARK, "ID_INSERT_REMARK", XCLK_REMARK),
    EDITOR(ID_INSERT_DELETE, "ID_INSERT_DELETE", XCLK_DELETE),
    EDITOR(ID_INSERT_START_QAP_MAN, "ID_INSERT_START_QAP_MAN", XCLK_START_QAPMAN),
    FIXED(ID_INSERT_STOP_QAP_MAN, "ID_INSERT_STOP_QAP_MAN", XCLK_STOP_QAPMAN),
    EDITOR(ID_INSERT_WAIT, "ID_INSERT_WAIT", XCLK_WAIT),
    FIXED(ID_INSERT_WAIT_FOR_RECONNECTION, "ID_INSERT_WAIT_FOR_RECONNECTION", XCLK_WAIT_FOR_RECONNECTION),
    FIXED(ID_INSERT_ON_ERROR_RESUME, "ID_INSERT_ON_ERROR_RESUME", XCLK_ON_ERROR_RESUME),
    FIXED(ID_INSERT_ON_ERROR_BREAK, "ID_INSERT_ON_ERROR_BREAK", XCLK_ON_ERROR_BREAK),
    FIXED(ID_INSERT_CPU_TYPE, "ID_INSERT_CPU_TYPE", XCLK_CPU_TYPE),
    EDITOR(ID_INSERT_IF_GOTO, "ID_INSERT_IF_GOTO", XCLK_IF),
    {ID_INSERT_LABEL, "ID_INSERT_LABEL", XCLK_LABEL, INSERT_LABEL},
    EDITOR(ID_INSERT_WRITE_VARIABLE_LIST_TO_PLC, "ID_INSERT_WRITE_VARIABLE_LIST_TO_PLC",
           XCLK_WRITE_VARIABLE_LIST_TO_PLC),
    EDITOR(ID_INSERT_CHECK_MODULE, "ID_INSERT_CHECK_MODULE", XCLK_CHECK_MODULE),
    EDITOR(ID_INSERT_TITLE, "ID_INSERT_TITLE", XCLK_TITLE),
    EDITOR(ID_INSERT_INCLUDE, "ID_INSERT_INCLUDE", XCLK_INCLUDE),
    EDITOR(ID_INSERT_TRANSFER_OS_BTL, "ID_INSERT_TRANSFER_OS_BTL", XCLK_TRANSFER_OS_BTL),
    {ID_INSERT_CF_CREATE_PART, "ID_INSERT_CF_CREATE_PART", XCLK_CF_CREATE_PART, INSERT_CFCREATEPART},
    EDITOR(ID_INSERT_CF_FORMAT_PART, "ID_INSERT_CF_FORMAT_PART", XCLK_CF_FORMAT_PART),
    FIXED(ID_INSERT_CF_INFO, "ID_INSERT_CF_INFO", XCLK_CF_INFO),
    EDITOR(ID_INSERT_CHOICE, "ID_INSERT_CHOICE", XCLK_CHOICE),
    EDITOR(ID_INSERT_WRITE_VARIABLE_USER, "ID_INSERT_WRITE_VARIABLE_USER", XCLK_WRITE_VARIABLE_USER),
    EDITOR(ID_INSERT_CF_RESTORE, "ID_INSERT_CF_RESTORE", XCLK_CF_RESTORE),
    EDITOR(ID_INSERT_CF_CREATE_IMAGE, "ID_INSERT_CF_CREATE_IMAGE", XCLK_CF_CREATE_IMAGE),
    EDITOR(ID_INSERT_CF_CREATE_IMAGE_FROM_CF, "ID_INSERT_CF_CREATE_IMAGE_FROM_CF", XCLK_CF_CREATE_IMAGE_FROM_CF),
    EDITOR(ID_INSERT_CF_GENERATE, "ID_INSERT_CF_GENERATE", XCLK_CF_GENERATE),
    EDITOR(ID_INSERT_CONNECTION_CHANGE, "ID_INSERT_CONNECTION_CHANGE", XCLK_CONNECTION_CHANGE),
    EDITOR(ID_INSERT_MENU, "ID_INSERT_MENU", XCLK_MENU),
    EDITOR(ID_INSERT_HW_INFO, "ID_INSERT_HW_INFO", XCLK_HWINFO),
    FIXED(ID_INSERT_CURRENT_CONNECTION, "ID_INSERT_CURRENT_CONNECTION", XCLK_CURRENT_CONNECTION),
    FIXED(ID_INSERT_CLEAR_ERROR, "ID_INSERT_CLEAR_ERROR", XCLK_CLEAR_ERROR),
    EDITOR(ID_INSERT_REMOTE_INSTALL_GENERATE, "ID_INSERT_REMOTE_INSTALL_GENERATE", XCLK_REMOTE_INSTALL_GENERATE),
    EDITOR(ID_INSERT_VARIABLE_WATCH, "ID_INSERT_VARIABLE_WATCH", XCLK_VARIABLE_WATCH),
    EDITOR(ID_INSERT_SET_RETURN_CODE, "ID_INSERT_SET_RETURN_CODE", XCLK_SET_RETURN_CODE),
    EDITOR(ID_INSERT_BACKUP_MODULES, "ID_INSERT_BACKUP_MODULES", XCLK_BACKUP_MODULES),
    EDITOR(ID_INSERT_JT_UPDATE_FILE_GENERATE, "ID_INSERT_JT_UPDATE_FILE_GENERATE", XCLK_JT_UPDATE_FILE_GENERATE),
    EDITOR(ID_INSERT_LOGGER, "ID_INSERT_LOGGER", XCLK_LOGGER),
    EDITOR(ID_INSERT_CF_SERVICE, "ID_INSERT_CF_SERVICE", XCLK_CF_SERVICE),
    EDITOR(ID_INSERT_CUSTOM_MODE_SETTINGS, "ID_INSERT_CUSTOM_MODE_SETTINGS", XCLK_CUSTOM_MODE_SETTINGS),
    EDITOR(ID_INSERT_JT000, "ID_INSERT_JT000", XCLK_JT000),
    EDITOR(ID_INSERT_GET_MODULE_VERSION, "ID_INSERT_GET_MODULE_VERSION", XCLK_GET_MODULE_VERSION),
    EDITOR(ID_INSERT_SET_VAR, "ID_INSERT_SET_VAR", XCLK_SET_VAR),
    EDITOR(ID_INSERT_GET_VAR, "ID_INSERT_GET_VAR", XCLK_GET_VAR),
    EDITOR(ID_INSERT_COMPARE, "ID_INSERT_COMPARE", XCLK_COMPARE),
    EDITOR(ID_INSERT_GOTO, "ID_INSERT_GOTO", XCLK_GOTO),
    EDITOR(ID_INSERT_MESSAGE_BOX, "ID_INSERT_MESSAGE_BOX", XCLK_MESSAGE_BOX),
    EDITOR(ID_INSERT_INPUT_BOX, "ID_INSERT_INPUT_BOX", XCLK_INPUT_BOX),
    EDITOR(ID_INSERT_SNAPSHOT, "ID_INSERT_SNAPSHOT", XCLK_SNAPSHOT),
    EDITOR(ID_INSERT_CF_BACKUP_FILES, "ID_INSERT_CF_BACKUP_FILES", XCLK_CF_BACKUP_FILES),
    EDITOR(ID_INSERT_CF_RESTORE_FILES, "ID_INSERT_CF_RESTORE_FILES", XCLK_CF_RESTORE_FILES),
};

// The keywords whose rows the line editor opens, in the order of its comparisons.
const EXclKeyword kEditKeywords[] = {
    XCLK_CONNECTION, XCLK_CONNECTION_CHANGE, XCLK_DOWNLOAD, XCLK_UPLOAD, XCLK_JT_UPDATE_FILE_GENERATE,
    XCLK_CHECK_MODULE, XCLK_GET_MODULE_VERSION, XCLK_DELETE, XCLK_TRANSFER_OS_BTL, XCLK_COLDSTART, XCLK_WARMSTART,
    XCLK_DIAGNOSE, XCLK_STOP, XCLK_DELETE_MEMORY, XCLK_HWINFO, XCLK_READ_ERROR_LOGBOOK, XCLK_LOGGER,
    XCLK_SET_DATE_AND_TIME, XCLK_MODULE_LIST, XCLK_VARIABLE_LIST_LOCAL, XCLK_VARIABLE_LIST_GLOBAL,
    XCLK_VARIABLE_LIST_ALL, XCLK_VARIABLE_LIST_FILE, XCLK_VARIABLE_WATCH, XCLK_WRITE_VARIABLE_LIST_TO_PLC,
    XCLK_READ_VARIABLE, XCLK_WRITE_VARIABLE, XCLK_WRITE_VARIABLE_USER, XCLK_SNAPSHOT, XCLK_START_QAPMAN,
    XCLK_CF_CREATE_PART, XCLK_CF_FORMAT_PART, XCLK_CF_GENERATE, XCLK_CF_CREATE_IMAGE, XCLK_CF_CREATE_IMAGE_FROM_CF,
    XCLK_CF_RESTORE, XCLK_CF_SERVICE, XCLK_JT000, XCLK_REMOTE_INSTALL_GENERATE, XCLK_CF_BACKUP_FILES,
    XCLK_CF_RESTORE_FILES, XCLK_BACKUP_MODULES, XCLK_REMARK, XCLK_MESSAGE, XCLK_TITLE, XCLK_WAIT, XCLK_CALL,
    XCLK_INCLUDE, XCLK_CHOICE, XCLK_MESSAGE_BOX, XCLK_INPUT_BOX, XCLK_SET_RETURN_CODE, XCLK_SET_VAR, XCLK_GET_VAR,
    XCLK_LABEL, XCLK_IF, XCLK_GOTO, XCLK_COMPARE, XCLK_MENU, XCLK_CUSTOM_MODE_SETTINGS,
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
  return c->kind == INSERT_FIXED || CEditorRegistry::Instance().HasEditor(XclKeywordName(c->keyword));
}

const char* FindEditKeyword(const CString& keyword) {
  for (EXclKeyword id : kEditKeywords)
    if (keyword.CompareNoCase(XclKeywordName(id)) == 0) return XclKeywordName(id);
  return nullptr;
}

int GetEditKeywordCount() { return COUNT(kEditKeywords); }

void RunInsertCommand(CQAPTransferView* view, UINT id) {
  const TInsertCommand* c = FindInsertCommand(id);
  if (!view || !c) return;
  CQAPTransferDoc* doc = view->GetDocument();
  if (c->kind == INSERT_FIXED) {
    view->InsertLines(XclKeywordName(c->keyword));
    if (doc) doc->SetModifiedTitle(TRUE);
    return;
  }
  TEditorContext ctx;
  ctx.listLines = &view->m_Lines;
  ctx.listControl = view->GetListHandle();
  CStringArray lines;
  if (CEditorRegistry::Instance().OpenBlank(XclKeywordName(c->keyword), ctx, lines) != IDOK) return;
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
        lines.InsertAt(0, CString(XclKeywordName(XCLK_DIAGNOSE)));
        lines.Add(XclKeywordName(XCLK_COLDSTART));
      }
      InsertInOrder(view, lines);
      break;
    }
    case INSERT_CFCREATEPART: {
      CStringArray one;
      one.Add(lines[0]);
      if (AskQuestion(view->m_hWnd, IDS_RECOMMEND_WARMSTART) == IDYES) one.Add(XclKeywordName(XCLK_WARMSTART));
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
  bool several = CString(keyword) == XclKeywordName(XCLK_DOWNLOAD) && result.GetSize() > 1;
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
