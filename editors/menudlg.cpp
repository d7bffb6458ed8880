// The menu definition editor.
#include "editors/menudlg.h"

#include "engine/parse/keywords.h"
#include "engine/parse/xclline.h"
#include "platform/win/frame.h"
#include "resources/dlg_editors3.h"
#include "resources/menu_main.h"

namespace {

// Entries that put a bare keyword into the command field.
const struct {
  UINT id;
  const char* keyword;
} kBareKeywords[] = {
    {2058, "CurrentConnection"}, {2028, "WaitForReconnection"}, {2031, "CPUType"},       {2010, "SSWVersion"},
    {2007, "PLCStatus"},         {2009, "MemoryInfo"},          {2011, "GetDateAndTime"}, {2014, "TaskList"},
    {2029, "OnErrorResume"},     {2030, "OnErrorBreak"},        {2059, "ClearError"},     {2025, "StartQapMan"},
    {2026, "StopQapMan"},        {2045, "CFInfo"},
};

// Entries that open an editor blank (by its registry name) and take the line it composes; of the
// several lines of Download and DeleteMemory only the first.
const struct {
  UINT id;
  const char* editor;
} kEditorEntries[] = {
    {2019, EDITOR_NAME_CONNECTION_MENU},
    {2052, EDITOR_NAME_CONNECTION_CHANGE_MENU},
    {2000, "Download"},
    {2001, "Upload"},
    {2039, "CheckModule"},
    {2024, "Delete"},
    {2006, EDITOR_NAME_DELETE_MEMORY_MENU},
    {2013, "ModuleList"},
    {2084, "GetModuleVersion"},
    {2073, "JTUpdateFileGenerate"},
    {2081, "JT000"},
    {2042, "TransferOSBTL"},
    {2051, "CFGenerate"},
    {2049, "CFCreateImage"},
    {2050, "CFCreateImageFromCF"},
    {2048, "CFRestore"},
    {2043, "CFCreatePart"},
    {2044, "CFFormatPart"},
    {2077, "CFService"},
    {32826, "CFBackupFiles"},
    {32831, "CFRestoreFiles"},
    {2061, "RemoteInstallGenerate"},
    {2020, "Call"},
    {2041, "Include"},
    {2088, "GOTO"},
    {2018, "Message"},
    {2040, "Title"},
    {2027, "Wait"},
    {2046, "Choice"},
    {2089, "MessageBox"},
    {2090, "InputBox"},
    {2085, "SetVar"},
    {2086, "GetVar"},
    {2087, "Compare"},
    {2079, "CustomModeSettings"},
    {2015, "VariableListGlobal"},
    {2038, "WriteVariableListToPLC"},
    {2016, "ReadVariable"},
    {2017, "WriteVariable"},
    {2047, "WriteVariableUser"},
    {2066, "VariableWatch"},
    {2002, "Coldstart"},
    {2003, "Warmstart"},
    {2004, "Diagnose"},
    {2005, "Stop"},
    {2057, "HWInfo"},
    {2008, "ReadErrorLogBook"},
    {2075, "Logger"},
    {2012, "SetDateAndTime"},
    {32807, "SnapShot"},
};

// The popup of the label, IF, GOTO and compare commands: removed by what it holds, so a changed
// menu cannot lose another popup in its place.
const UINT kBranchCommands[] = {2032, 2033, 2087, 2088};
// Entries the editor does not offer: the menu definition itself and the remark.
const UINT kRemovedCommands[] = {2053, 2021};
constexpr int kInsertPopupPosition = 3;

bool HoldsBranchCommands(CMenu& menu) {
  for (UINT id : kBranchCommands)
    if (!menu.FindCommand(id, nullptr)) return false;
  return true;
}

}  // namespace

CMenuDefinitionDlg::CMenuDefinitionDlg(CWnd* parent)
    : CLineEditorDlg(IDD_MENU_DEFINITION, 170, parent), m_Icon(::LoadIcon(IDI_POPUP_BUTTON)) {}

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
