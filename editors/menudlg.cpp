// The menu definition editor.
#include "editors/menudlg.h"

#include "editors/keywordwindows.h"
#include "engine/parse/keywords.h"
#include "engine/parse/xclline.h"
#include "platform/win/frame.h"
#include "resources/dlg_flow_var_editors.h"
#include "resources/menu_main.h"

namespace {

// GetSubMenu counts from zero, so this is the fourth popup of the main menu; a new order of the
// menu bar has to be followed here.
constexpr int kInsertPopupPosition = 3;

// The submenu of the popup whose entries have no handler here and which goes as a whole (label,
// IF, GOTO and compare): found by what it holds, so a changed menu cannot lose another popup in its
// place.
bool HoldsRemovedSubmenuCommands(CMenu& menu) {
  // Stays false when no table row qualifies; otherwise an empty table would match the first
  // submenu looked at, and LoadInsertPopup would delete it.
  bool any = false;
  for (const TKeywordWindow& w : KeywordWindows()) {
    if (w.popup != POPUP_REMOVED_SUBMENU || !w.insertCommand) continue;
    if (!menu.FindCommand(w.insertCommand, nullptr)) return false;
    any = true;
  }
  return any;
}

}  // namespace

CMenuDefinitionDlg::CMenuDefinitionDlg(CWnd* parent)
    : CLineEditorDlg(IDD_MENU_DEFINITION, HID_MENU_DEFINITION, parent), m_Icon(::LoadIcon(IDI_POPUP_BUTTON)) {}

CString CMenuDefinitionDlg::Compose() const {
  CString line;
  // The name "Tools:Run" and the command Delete "A" give Menu "Tools:Run", "Delete "A"".
  line.Format("%s \"%s\", \"%s\"", XclKeywordName(XCLK_MENU), m_MenuName.GetString(), m_MenuCommand.GetString());
  if (m_ConnectedOnly) line += ", \"CONN_ONLY\"";
  return line;
}

// The command's reader takes it up to the line's last quote, so its quotes stay; the name's end at
// its closing quote.
TFieldChecks CMenuDefinitionDlg::FieldChecks() const {
  // The limits are the sizes of the parser's own record fields, so they follow when those change.
  return {{IDC_MENU_NAME, m_MenuName, static_cast<int>(sizeof(TMenuParams::name))},
          {IDC_MENU_COMMAND, m_MenuCommand, static_cast<int>(sizeof(TMenuParams::command)), ""}};
}

bool CMenuDefinitionDlg::MenuPrefixOfRow(const CString& row, CString& prefix) {
  // The cheap keyword test comes first, so only Menu rows go through the full parse.
  if (CXCLLine(row).GetKeyword().CompareNoCase(XclKeywordName(XCLK_MENU)) != 0) return false;
  TXclRecord rec;
  TXclParseEnv env;
  // Only the name is wanted, so the parse is told to leave module files unread.
  env.readModuleFiles = FALSE;
  if (ParseXclLineForEditor(row, env, rec) != XCL_PARSE_OK) return false;
  const TMenuParams* p = std::get_if<TMenuParams>(&rec);
  if (!p) return false;
  CString name = p->name;
  int colon = name.ReverseFind(':');
  // colon + 1 keeps the colon: "File:Tools:Run" gives "File:Tools:", to which a new item's name
  // can be added directly.
  prefix = colon >= 0 ? name.Left(colon + 1) : name;
  return true;
}

void CMenuDefinitionDlg::CollectMenuPrefixes(const CListCtrl* list, CStringArray& prefixes) {
  prefixes.RemoveAll();
  // Without a list, or before its window exists, the result is an empty collection, not the
  // previous one.
  if (!list || !list->m_hWnd) return;
  for (int row = 0; row < list->GetItemCount(); ++row) {
    CString prefix;
    if (!MenuPrefixOfRow(list->GetItemText(row, 0), prefix)) continue;
    bool known = false;
    for (int i = 0; i < prefixes.GetSize() && !known; ++i) known = prefixes[i] == prefix;
    if (!known) prefixes.Add(prefix);
  }
}

// Both outputs are cleared first and at most one is set, which is how RunPopupEntry tells a bare
// keyword from an editor to open.
bool CMenuDefinitionDlg::PopupAction(UINT id, CString& keyword, CString& editor) {
  keyword.Empty();
  editor.Empty();
  const TKeywordWindow* w = FindInsertCommandWindow(id);
  if (!w) return false;
  switch (w->popup) {
    case POPUP_BARE_KEYWORD:
      keyword = XclKeywordName(w->keyword);
      return true;
    case POPUP_EDITOR:
      // An entry with a menu mode opens under that mode's registry name, which selects the variant
      // of the editor meant for menus.
      editor = w->menuMode ? w->menuMode->name : XclKeywordName(w->keyword);
      return true;
    default:
      return false;
  }
}

// On success popup points into menu, so the caller keeps menu alive for as long as it uses popup.
bool CMenuDefinitionDlg::LoadInsertPopup(CMenu& menu, CMenu*& popup) {
  popup = nullptr;
  if (!menu.LoadMenu(IDR_MAINFRAME)) return false;
  popup = menu.GetSubMenu(kInsertPopupPosition);
  if (!popup) return false;
  for (int pos = 0; pos < popup->GetMenuItemCount(); ++pos) {
    CMenu* sub = popup->GetSubMenu(pos);
    if (sub && HoldsRemovedSubmenuCommands(*sub)) {
      // A submenu has no command id, so it is deleted by position. That shifts the positions after
      // it, and the loop has to stop here.
      popup->DeleteMenu(static_cast<UINT>(pos), MF_BYPOSITION);
      break;
    }
  }
  // These single entries go by command id, which the deletion above does not shift.
  for (const TKeywordWindow& w : KeywordWindows())
    if (w.popup == POPUP_REMOVED) popup->DeleteMenu(w.insertCommand, MF_BYCOMMAND);
  return true;
}

bool CMenuDefinitionDlg::RunPopupEntry(UINT id) {
  CString keyword, editor;
  if (!PopupAction(id, keyword, editor)) return false;
  if (!keyword.IsEmpty()) {
    m_MenuCommand = keyword;
    return true;
  }
  // A registry set by the owner comes before the shared instance.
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
  // The name is only read here. OnInitDialog writes it to the box once, and a later
  // UpdateData(FALSE) leaves the box as it is.
  if (pDX->m_bSaveAndValidate) m_MenuName = FieldText(IDC_MENU_NAME);
  DDX_Check(pDX, IDC_MENU_CONN_ONLY, m_ConnectedOnly);
  DDX_Text(pDX, IDC_MENU_COMMAND, m_MenuCommand);
}

// The name is the picked entry right after a selection, else the box's text.
void CMenuDefinitionDlg::UpdateOK() {
  CString name = FieldText(IDC_MENU_NAME);
  int sel = static_cast<int>(::SendDlgItemMessage(m_hWnd, IDC_MENU_NAME, CB_GETCURSEL, 0, 0));
  // CBN_SELCHANGE arrives before the combo box copies the picked entry into its edit part, so
  // FieldText would still give the old text at that moment.
  if (m_NamePickedFromList && sel >= 0) name = ComboItemText(IDC_MENU_NAME, sel);
  EnableField(IDOK, !name.IsEmpty() && !FieldText(IDC_MENU_COMMAND).IsEmpty());
}

void CMenuDefinitionDlg::OnNameEdited() {
  // From now on the typed text counts, even if the list still reports a current selection.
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
  // TPM_RETURNCMD makes the call return the chosen id instead of posting a command message; 0
  // means the popup was dismissed.
  UINT chosen = static_cast<UINT>(
      popup->TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON | TPM_RETURNCMD, button.right, button.top, this));
  if (!chosen) return;
  // What was typed is taken into the members first; otherwise UpdateData(FALSE) below would write
  // older values over it. This waits until an entry is chosen, so dismissing the popup changes
  // nothing.
  UpdateData(TRUE);
  if (!RunPopupEntry(chosen)) return;
  UpdateData(FALSE);
  UpdateOK();
}
