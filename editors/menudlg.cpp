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
  EXclKeyword keyword;
} kBareKeywords[] = {
    {ID_INSERT_CURRENT_CONNECTION, XCLK_CURRENT_CONNECTION},
    {ID_INSERT_WAIT_FOR_RECONNECTION, XCLK_WAIT_FOR_RECONNECTION}, {ID_INSERT_CPU_TYPE, XCLK_CPU_TYPE},
    {ID_INSERT_SSW_VERSION, XCLK_SSW_VERSION}, {ID_INSERT_PLC_STATUS, XCLK_PLC_STATUS},
    {ID_INSERT_MEMORY_INFO, XCLK_MEMORY_INFO}, {ID_INSERT_GET_DATE_AND_TIME, XCLK_GET_DATE_AND_TIME},
    {ID_INSERT_TASK_LIST, XCLK_TASK_LIST}, {ID_INSERT_ON_ERROR_RESUME, XCLK_ON_ERROR_RESUME},
    {ID_INSERT_ON_ERROR_BREAK, XCLK_ON_ERROR_BREAK}, {ID_INSERT_CLEAR_ERROR, XCLK_CLEAR_ERROR},
    {ID_INSERT_START_QAP_MAN, XCLK_START_QAPMAN}, {ID_INSERT_STOP_QAP_MAN, XCLK_STOP_QAPMAN},
    {ID_INSERT_CF_INFO, XCLK_CF_INFO},
};

// Entries that open an editor blank and take the line it composes; of the several lines of Download
// and DeleteMemory only the first. The editor is the keyword's own, or the menu mode named here.
const struct {
  UINT id;
  EXclKeyword keyword;
  const char* mode = nullptr;  // registry name of the keyword editor's menu mode
} kEditorEntries[] = {
    {ID_INSERT_CONNECTION, XCLK_CONNECTION, EDITOR_NAME_CONNECTION_MENU},
    {ID_INSERT_CONNECTION_CHANGE, XCLK_CONNECTION_CHANGE, EDITOR_NAME_CONNECTION_CHANGE_MENU},
    {ID_INSERT_DOWNLOAD, XCLK_DOWNLOAD},
    {ID_INSERT_UPLOAD, XCLK_UPLOAD},
    {ID_INSERT_CHECK_MODULE, XCLK_CHECK_MODULE},
    {ID_INSERT_DELETE, XCLK_DELETE},
    {ID_INSERT_DELETE_MEMORY, XCLK_DELETE_MEMORY, EDITOR_NAME_DELETE_MEMORY_MENU},
    {ID_INSERT_MODULE_LIST, XCLK_MODULE_LIST},
    {ID_INSERT_GET_MODULE_VERSION, XCLK_GET_MODULE_VERSION},
    {ID_INSERT_JT_UPDATE_FILE_GENERATE, XCLK_JT_UPDATE_FILE_GENERATE},
    {ID_INSERT_JT000, XCLK_JT000},
    {ID_INSERT_TRANSFER_OS_BTL, XCLK_TRANSFER_OS_BTL},
    {ID_INSERT_CF_GENERATE, XCLK_CF_GENERATE},
    {ID_INSERT_CF_CREATE_IMAGE, XCLK_CF_CREATE_IMAGE},
    {ID_INSERT_CF_CREATE_IMAGE_FROM_CF, XCLK_CF_CREATE_IMAGE_FROM_CF},
    {ID_INSERT_CF_RESTORE, XCLK_CF_RESTORE},
    {ID_INSERT_CF_CREATE_PART, XCLK_CF_CREATE_PART},
    {ID_INSERT_CF_FORMAT_PART, XCLK_CF_FORMAT_PART},
    {ID_INSERT_CF_SERVICE, XCLK_CF_SERVICE},
    {ID_INSERT_CF_BACKUP_FILES, XCLK_CF_BACKUP_FILES},
    {ID_INSERT_CF_RESTORE_FILES, XCLK_CF_RESTORE_FILES},
    {ID_INSERT_REMOTE_INSTALL_GENERATE, XCLK_REMOTE_INSTALL_GENERATE},
    {ID_INSERT_CALL, XCLK_CALL},
    {ID_INSERT_INCLUDE, XCLK_INCLUDE},
    {ID_INSERT_GOTO, XCLK_GOTO},
    {ID_INSERT_MESSAGE, XCLK_MESSAGE},
    {ID_INSERT_TITLE, XCLK_TITLE},
    {ID_INSERT_WAIT, XCLK_WAIT},
    {ID_INSERT_CHOICE, XCLK_CHOICE},
    {ID_INSERT_MESSAGE_BOX, XCLK_MESSAGE_BOX},
    {ID_INSERT_INPUT_BOX, XCLK_INPUT_BOX},
    {ID_INSERT_SET_VAR, XCLK_SET_VAR},
    {ID_INSERT_GET_VAR, XCLK_GET_VAR},
    {ID_INSERT_COMPARE, XCLK_COMPARE},
    {ID_INSERT_CUSTOM_MODE_SETTINGS, XCLK_CUSTOM_MODE_SETTINGS},
    {ID_INSERT_VARIABLE_LIST, XCLK_VARIABLE_LIST_GLOBAL},
    {ID_INSERT_WRITE_VARIABLE_LIST_TO_PLC, XCLK_WRITE_VARIABLE_LIST_TO_PLC},
    {ID_INSERT_READ_VARIABLE, XCLK_READ_VARIABLE},
    {ID_INSERT_WRITE_VARIABLE, XCLK_WRITE_VARIABLE},
    {ID_INSERT_WRITE_VARIABLE_USER, XCLK_WRITE_VARIABLE_USER},
    {ID_INSERT_VARIABLE_WATCH, XCLK_VARIABLE_WATCH},
    {ID_INSERT_COLDSTART, XCLK_COLDSTART},
    {ID_INSERT_WARMSTART, XCLK_WARMSTART},
    {ID_INSERT_DIAGNOSE, XCLK_DIAGNOSE},
    {ID_INSERT_STOP, XCLK_STOP},
    {ID_INSERT_HW_INFO, XCLK_HWINFO},
    {ID_INSERT_READ_ERROR_LOG_BOOK, XCLK_READ_ERROR_LOGBOOK},
    {ID_INSERT_LOGGER, XCLK_LOGGER},
    {ID_INSERT_SET_DATE_AND_TIME, XCLK_SET_DATE_AND_TIME},
    {ID_INSERT_SNAPSHOT, XCLK_SNAPSHOT},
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
  line.Format("%s \"%s\", \"%s\"", XclKeywordName(XCLK_MENU), m_MenuName.GetString(), m_MenuCommand.GetString());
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
  if (CXCLLine(row).GetKeyword().CompareNoCase(XclKeywordName(XCLK_MENU)) != 0) return false;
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
      keyword = XclKeywordName(b.keyword);
      return true;
    }
  for (const auto& e : kEditorEntries)
    if (e.id == id) {
      editor = e.mode ? e.mode : XclKeywordName(e.keyword);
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
