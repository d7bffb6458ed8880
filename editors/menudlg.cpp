// The menu definition editor.
#include "editors/menudlg.h"

#include "engine/parse/keywords.h"
#include "engine/parse/xclline.h"
#include "platform/win/frame.h"
#include "resources/commands.h"
#include "resources/dlg_flow_var_editors.h"
#include "resources/menu_main.h"

namespace {

// Entries that put a bare keyword into the command field.
const struct {
  UINT id;
  const char* keyword;
} kBareKeywords[] = {
    {ID_INSERT_CURRENT_CONNECTION, "CurrentConnection"}, {ID_INSERT_WAIT_FOR_RECONNECTION, "WaitForReconnection"},
    {ID_INSERT_CPU_TYPE, "CPUType"}, {ID_INSERT_SSW_VERSION, "SSWVersion"}, {ID_INSERT_PLC_STATUS, "PLCStatus"},
    {ID_INSERT_MEMORY_INFO, "MemoryInfo"}, {ID_INSERT_GET_DATE_AND_TIME, "GetDateAndTime"},
    {ID_INSERT_TASK_LIST, "TaskList"}, {ID_INSERT_ON_ERROR_RESUME, "OnErrorResume"},
    {ID_INSERT_ON_ERROR_BREAK, "OnErrorBreak"}, {ID_INSERT_CLEAR_ERROR, "ClearError"},
    {ID_INSERT_START_QAP_MAN, "StartQapMan"}, {ID_INSERT_STOP_QAP_MAN, "StopQapMan"}, {ID_INSERT_CF_INFO, "CFInfo"},
};

// Entries that open an editor blank (by its registry name) and take the line it composes; of the
// several lines of Download and DeleteMemory only the first.
const struct {
  UINT id;
  const char* editor;
} kEditorEntries[] = {
    {ID_INSERT_CONNECTION, EDITOR_NAME_CONNECTION_MENU},
    {ID_INSERT_CONNECTION_CHANGE, EDITOR_NAME_CONNECTION_CHANGE_MENU},
    {ID_INSERT_DOWNLOAD, "Download"},
    {ID_INSERT_UPLOAD, "Upload"},
    {ID_INSERT_CHECK_MODULE, "CheckModule"},
    {ID_INSERT_DELETE, "Delete"},
    {ID_INSERT_DELETE_MEMORY, EDITOR_NAME_DELETE_MEMORY_MENU},
    {ID_INSERT_MODULE_LIST, "ModuleList"},
    {ID_INSERT_GET_MODULE_VERSION, "GetModuleVersion"},
    {ID_INSERT_JT_UPDATE_FILE_GENERATE, "JTUpdateFileGenerate"},
    {ID_INSERT_JT000, "JT000"},
    {ID_INSERT_TRANSFER_OS_BTL, "TransferOSBTL"},
    {ID_INSERT_CF_GENERATE, "CFGenerate"},
    {ID_INSERT_CF_CREATE_IMAGE, "CFCreateImage"},
    {ID_INSERT_CF_CREATE_IMAGE_FROM_CF, "CFCreateImageFromCF"},
    {ID_INSERT_CF_RESTORE, "CFRestore"},
    {ID_INSERT_CF_CREATE_PART, "CFCreatePart"},
    {ID_INSERT_CF_FORMAT_PART, "CFFormatPart"},
    {ID_INSERT_CF_SERVICE, "CFService"},
    {ID_INSERT_CF_BACKUP_FILES, "CFBackupFiles"},
    {ID_INSERT_CF_RESTORE_FILES, "CFRestoreFiles"},
    {ID_INSERT_REMOTE_INSTALL_GENERATE, "RemoteInstallGenerate"},
    {ID_INSERT_CALL, "Call"},
    {ID_INSERT_INCLUDE, "Include"},
    {ID_INSERT_GOTO, "GOTO"},
    {ID_INSERT_MESSAGE, "Message"},
    {ID_INSERT_TITLE, "Title"},
    {ID_INSERT_WAIT, "Wait"},
    {ID_INSERT_CHOICE, "Choice"},
    {ID_INSERT_MESSAGE_BOX, "MessageBox"},
    {ID_INSERT_INPUT_BOX, "InputBox"},
    {ID_INSERT_SET_VAR, "SetVar"},
    {ID_INSERT_GET_VAR, "GetVar"},
    {ID_INSERT_COMPARE, "Compare"},
    {ID_INSERT_CUSTOM_MODE_SETTINGS, "CustomModeSettings"},
    {ID_INSERT_VARIABLE_LIST, "VariableListGlobal"},
    {ID_INSERT_WRITE_VARIABLE_LIST_TO_PLC, "WriteVariableListToPLC"},
    {ID_INSERT_READ_VARIABLE, "ReadVariable"},
    {ID_INSERT_WRITE_VARIABLE, "WriteVariable"},
    {ID_INSERT_WRITE_VARIABLE_USER, "WriteVariableUser"},
    {ID_INSERT_VARIABLE_WATCH, "VariableWatch"},
    {ID_INSERT_COLDSTART, "Coldstart"},
    {ID_INSERT_WARMSTART, "Warmstart"},
    {ID_INSERT_DIAGNOSE, "Diagnose"},
    {ID_INSERT_STOP, "Stop"},
    {ID_INSERT_HW_INFO, "HWInfo"},
    {ID_INSERT_READ_ERROR_LOG_BOOK, "ReadErrorLogBook"},
    {ID_INSERT_LOGGER, "Logger"},
    {ID_INSERT_SET_DATE_AND_TIME, "SetDateAndTime"},
    {ID_INSERT_SNAPSHOT, "SnapShot"},
};

// The popup of the label, IF, GOTO and compare commands: removed by what it holds, so a changed
// menu cannot lose another popup in its place.
const UINT kBranchCommands[] = {ID_INSERT_IF_GOTO, ID_INSERT_LABEL, ID_INSERT_COMPARE, ID_INSERT_GOTO};
// Entries the editor does not offer: the menu definition itself and the remark.
const UINT kRemovedCommands[] = {ID_INSERT_MENU, ID_INSERT_REMARK};
constexpr int kInsertPopupPosition = 3;

bool HoldsBranchCommands(CMenu& menu) {
  for (UINT id : kBranchCommands)
    if (!menu.FindCommand(id, nullptr)) return false;
  return true;
}

}  // namespace

CMenuDefinitionDlg::CMenuDefinitionDlg(CWnd* parent)
    : CLineEditorDlg(IDD_MENU_DEFINITION, HID_MENU_DEFINITION, parent), m_Icon(::LoadIcon(IDI_POPUP_BUTTON)) {}

CString CMenuDefinitionDlg::Compose() const {
  CString line;
  line.Format("%s \"%s\", \"%s\"", "Menu", m_MenuName.GetString(), m_MenuCommand.GetString());
  if (m_ConnectedOnly) line += ", \"CONN_ONLY\"";
  return line;
}

// The command's reader takes it up to the line's last quote, so its quotes stay; the name's end at
// its closing quote.
TFieldChecks CMenuDefinitionDlg::FieldChecks() const {
  return {{IDC_MENU_NAME, m_MenuName, static_cast<int>(sizeof(TMenuParams::name))},
          {IDC_MENU_COMMAND, m_MenuCommand, static_cast<int>(sizeof(TMenuParams::command)), ""}};
}

bool CMenuDefinitionDlg::MenuPrefixOfRow(const CString& row, CString& prefix) {
  if (CXCLLine(row).GetKeyword().CompareNoCase("Menu") != 0) return false;
  TXclRecord rec;
  TXclParseEnv env;
  env.readModuleFiles = FALSE;
  if (ParseXclLineForEditor(row, env, rec) != XCL_PARSE_OK) return false;
  const TMenuParams* p = std::get_if<TMenuParams>(&rec);
  if (!p) return false;
  CString name = p->name;
  int colon = name.ReverseFind(':');
  prefix = colon >= 0 ? name.Left(colon + 1) : name;
  return true;
}

void CMenuDefinitionDlg::CollectMenuPrefixes(const CListCtrl* list, CStringArray& prefixes) {
  prefixes.RemoveAll();
  if (!list || !list->m_hWnd) return;
  for (int row = 0; row < list->GetItemCount(); ++row) {
    CString prefix;
    if (!MenuPrefixOfRow(list->GetItemText(row, 0), prefix)) continue;
    bool known = false;
    for (int i = 0; i < prefixes.GetSize() && !known; ++i) known = prefixes[i] == prefix;
    if (!known) prefixes.Add(prefix);
  }
}

bool CMenuDefinitionDlg::PopupAction(UINT id, CString& keyword, CString& editor) {
  keyword.Empty();
  editor.Empty();
  for (const auto& b : kBareKeywords)
    if (b.id == id) {
      keyword = b.keyword;
      return true;
    }
  for (const auto& e : kEditorEntries)
    if (e.id == id) {
      editor = e.editor;
      return true;
    }
  return false;
}

bool CMenuDefinitionDlg::LoadInsertPopup(CMenu& menu, CMenu*& popup) {
  popup = nullptr;
  if (!menu.LoadMenu(IDR_MAINFRAME)) return false;
  popup = menu.GetSubMenu(kInsertPopupPosition);
  if (!popup) return false;
  for (int pos = 0; pos < popup->GetMenuItemCount(); ++pos) {
    CMenu* sub = popup->GetSubMenu(pos);
    if (sub && HoldsBranchCommands(*sub)) {
      popup->DeleteMenu(static_cast<UINT>(pos), MF_BYPOSITION);
      break;
    }
  }
  for (UINT id : kRemovedCommands) popup->DeleteMenu(id, MF_BYCOMMAND);
  return true;
}

bool CMenuDefinitionDlg::RunPopupEntry(UINT id) {
  CString keyword, editor;
  if (!PopupAction(id, keyword, editor)) return false;
  if (!keyword.IsEmpty()) {
    m_MenuCommand = keyword;
    return true;
  }
  const CEditorRegistry& registry = m_Registry ? *m_Registry : CEditorRegistry::Instance();
  TEditorContext ctx;
  ctx.parent = m_hWnd;
  ctx.registry = &registry;
  CStringArray lines;
  // An editor that composed nothing (or was cancelled) changes nothing.
  if (registry.OpenBlank(editor, ctx, lines) != IDOK || lines.GetSize() == 0) return false;
  m_MenuCommand = lines[0];
  return true;
}

BOOL CMenuDefinitionDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  CStringArray prefixes;
  CollectMenuPrefixes(m_List, prefixes);
  HWND combo = ::GetDlgItem(m_hWnd, IDC_MENU_NAME);
  for (int i = 0; i < prefixes.GetSize(); ++i)
    ::SendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(prefixes[i].GetString()));
  ::SetWindowText(combo, m_MenuName);
  SetButtonIcon(IDC_MENU_COMMAND_BUTTON, m_Icon);
  UpdateOK();
  return TRUE;
}

void CMenuDefinitionDlg::DoDataExchange(CDataExchange* pDX) {
  if (pDX->m_bSaveAndValidate) m_MenuName = FieldText(IDC_MENU_NAME);
  DDX_Check(pDX, IDC_MENU_CONN_ONLY, m_ConnectedOnly);
  DDX_Text(pDX, IDC_MENU_COMMAND, m_MenuCommand);
}

// The name is the picked entry right after a selection, else the box's text.
void CMenuDefinitionDlg::UpdateOK() {
  CString name = FieldText(IDC_MENU_NAME);
  int sel = static_cast<int>(::SendDlgItemMessage(m_hWnd, IDC_MENU_NAME, CB_GETCURSEL, 0, 0));
  if (m_NamePickedFromList && sel >= 0) name = ComboItemText(IDC_MENU_NAME, sel);
  EnableField(IDOK, !name.IsEmpty() && !FieldText(IDC_MENU_COMMAND).IsEmpty());
}

void CMenuDefinitionDlg::OnNameEdited() {
  m_NamePickedFromList = 0;
  UpdateOK();
}

void CMenuDefinitionDlg::OnNameSelected() {
  m_NamePickedFromList = 1;
  UpdateOK();
}

const MessageMap* CMenuDefinitionDlg::GetMessageMap() const {
  static const MessageMap map(CDialog::GetMessageMap(),
                              {
                                  msgmap::Control(CBN_EDITCHANGE, IDC_MENU_NAME, &CMenuDefinitionDlg::OnNameEdited),
                                  msgmap::Control(CBN_SELCHANGE, IDC_MENU_NAME, &CMenuDefinitionDlg::OnNameSelected),
                                  msgmap::Control(EN_CHANGE, IDC_MENU_COMMAND, &CMenuDefinitionDlg::UpdateOK),
                                  msgmap::Command(IDC_MENU_COMMAND_BUTTON, &CMenuDefinitionDlg::OnCommandButton),
                              });
  return &map;
}

// The insert popup at the button's top-right corner; the chosen entry's handler sets the command.
void CMenuDefinitionDlg::OnCommandButton() {
  CMenu menu;
  CMenu* popup = nullptr;
  if (!LoadInsertPopup(menu, popup)) return;
  CRect button;
  ::GetWindowRect(::GetDlgItem(m_hWnd, IDC_MENU_COMMAND_BUTTON), &button);
  UINT chosen = static_cast<UINT>(
      popup->TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON | TPM_RETURNCMD, button.right, button.top, this));
  if (!chosen) return;
  UpdateData(TRUE);
  if (!RunPopupEntry(chosen)) return;
  UpdateData(FALSE);
  UpdateOK();
}
