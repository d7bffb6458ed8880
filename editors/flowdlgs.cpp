// The flow-control editors and the label collector.
#include "editors/flowdlgs.h"

#include "core/ui/uihelpers.h"
#include "engine/parse/keywords.h"
#include "engine/parse/xclline.h"
#include "engine/parse/xclparams.h"
#include "platform/win/commdlg.h"
#include "platform/win/frame.h"
#include "resources/dlg_editors.h"
#include "resources/dlg_flow_var_editors.h"

namespace {

// Taken from the IF record, but the Label and GOTO editors pass it as their limit too, so one size
// governs a label's definition and the jumps to it.
constexpr int kLabelField = static_cast<int>(sizeof(TIfParams::label));
constexpr int kConditionField = static_cast<int>(sizeof(TIfParams::condition));
// The null pointer ends the list. CCallDlg::Compose writes the same key text itself, so the two
// must be changed together.
const char* const kCallOptionKeys[] = {"HideWindow=", nullptr};

// The three conditions of the IF popup by command id.
const struct {
  UINT id;
  const char* condition;
} kConditionItems[] = {
    {ID_IF_CONDITION_OK, "OK"},
    {ID_IF_CONDITION_JUMP_ALWAYS, "@JUMP_ALWAYS@"},
    {ID_IF_CONDITION_ERROR_NUMBER, "E#"},
};


}  // namespace

// ---- label collection -------------------------------------------------------------------------------

bool CLabelCollector::LabelOfRow(const CString& row, CString& name) {
  // The keyword is compared as a whole, not as a prefix of the row, and without regard to case.
  CXCLLine line(row);
  if (line.GetKeyword().CompareNoCase(XclKeywordName(XCLK_LABEL)) != 0) return false;
  CString arg;
  // Read into a local first, so the caller's name stays untouched when the row has no such
  // argument.
  if (!line.GetArgument(1, arg)) return false;
  name = arg;
  return true;
}

void CLabelCollector::CollectLabels(CStringArray& labels) const {
  labels.RemoveAll();
  // The labels are already cleared at this point, so a missing list or one without a window yields
  // an empty array, not the caller's old contents.
  if (!m_List || !m_List->m_hWnd) return;
  // The count is read again after each row: the list may grow while it is read.
  for (int row = 0; row < m_List->GetItemCount(); ++row) {
    CString name;
    if (LabelOfRow(m_List->GetItemText(row, 0), name)) labels.Add(name);
  }
}

// ---- Label ------------------------------------------------------------------------------------------

CLabelDlg::CLabelDlg(CWnd* parent) : CLineEditorDlg(IDD_LABEL, HID_LABEL, parent) {}

CString CLabelDlg::Compose() const {
  CString line;
  // The keyword is followed by a colon here, unlike in the other editors: the name Start gives
  // Label: "Start".
  line.Format("%s: \"%s\"", XclKeywordName(XCLK_LABEL), m_LabelName.GetString());
  return line;
}

TFieldChecks CLabelDlg::FieldChecks() const { return {{IDC_LABEL_NAME, m_LabelName, kLabelField}}; }

void CLabelDlg::DoDataExchange(CDataExchange* pDX) { DDX_Text(pDX, IDC_LABEL_NAME, m_LabelName); }
// Tests the text in the box, not m_LabelName: the member changes only when data is exchanged and
// would lag behind the typing.
void CLabelDlg::UpdateOK() { EnableField(IDOK, !FieldText(IDC_LABEL_NAME).IsEmpty()); }

const MessageMap* CLabelDlg::GetMessageMap() const {
  // Static because its address is returned and must outlive the call; the map of CDialog is passed
  // in as the base for messages not listed here.
  static const MessageMap map(CDialog::GetMessageMap(),
                              {msgmap::Control(EN_CHANGE, IDC_LABEL_NAME, &CLabelDlg::UpdateOK)});
  return &map;
}

// ---- the jump editors' label box --------------------------------------------------------------------

void CJumpEditorDlg::FillLabels() {
  // Needs the combo's window, so it runs after CDialog::OnInitDialog. The names are appended
  // without clearing the box first, so a second call would list them twice.
  HWND combo = ::GetDlgItem(m_hWnd, IDC_JUMP_LABEL);
  for (int i = 0; i < m_Labels.GetSize(); ++i)
    ::SendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(m_Labels[i].GetString()));
  // Set as text instead of selected by index, so a preset label that is not among the offered
  // names still appears.
  if (!m_Label.IsEmpty()) ::SetWindowText(combo, m_Label);
}

// A completed selection: the picked name becomes the box's text before the enabling rule runs.
void CJumpEditorDlg::OnLabelSelected() {
  HWND combo = ::GetDlgItem(m_hWnd, IDC_JUMP_LABEL);
  int sel = static_cast<int>(::SendMessage(combo, CB_GETCURSEL, 0, 0));
  // Windows sends CBN_SELCHANGE before the edit field takes the picked item, so UpdateOK would
  // otherwise test the old text. Without a selection the index is negative and the text stays as
  // it is.
  if (sel >= 0) ::SetWindowText(combo, ComboItemText(IDC_JUMP_LABEL, sel));
  UpdateOK();
}

// ---- GOTO -------------------------------------------------------------------------------------------

CXCLGotoDlg::CXCLGotoDlg(CWnd* parent) : CJumpEditorDlg(IDD_GOTO, HID_GOTO, parent) {}

CString CXCLGotoDlg::Compose() const {
  CString line;
  line.Format("%s \"%s\"", XclKeywordName(XCLK_GOTO), m_Label.GetString());
  return line;
}

TFieldChecks CXCLGotoDlg::FieldChecks() const { return {{IDC_JUMP_LABEL, m_Label, kLabelField}}; }

BOOL CXCLGotoDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  FillLabels();
  // Comes after FillLabels because it reads the box's text, which holds the preset label only from
  // then on.
  UpdateOK();
  return TRUE;
}

// The label is read from the box's edit field, not through a list index.
void CXCLGotoDlg::DoDataExchange(CDataExchange* pDX) {
  // Only the saving direction is handled; FillLabels is what writes m_Label into the box.
  if (pDX->m_bSaveAndValidate) m_Label = FieldText(IDC_JUMP_LABEL);
}

// Any non-empty text will do, so a jump can be written to a label that the list does not hold yet.
void CXCLGotoDlg::UpdateOK() { EnableField(IDOK, !FieldText(IDC_JUMP_LABEL).IsEmpty()); }

const MessageMap* CXCLGotoDlg::GetMessageMap() const {
  // Typing and picking arrive as separate notifications, and both must reach the enabling rule;
  // picking goes through OnLabelSelected to bring the text up to date first.
  static const MessageMap map(CDialog::GetMessageMap(),
                              {
                                  msgmap::Control(CBN_EDITCHANGE, IDC_JUMP_LABEL, &CXCLGotoDlg::UpdateOK),
                                  msgmap::Control(CBN_SELCHANGE, IDC_JUMP_LABEL, &CXCLGotoDlg::OnLabelSelected),
                              });
  return &map;
}

// ---- IF -> GOTO -------------------------------------------------------------------------------------

CIfGotoDlg::CIfGotoDlg(CWnd* parent) : CJumpEditorDlg(IDD_IF_GOTO, HID_IF_GOTO, parent), m_Icon(::LoadIcon(IDI_POPUP_BUTTON)) {}
CIfGotoDlg::~CIfGotoDlg() = default;

LPCTSTR CIfGotoDlg::ConditionOfItem(UINT id) {
  for (const auto& item : kConditionItems)
    if (item.id == id) return item.condition;
  return nullptr;
}

CString CIfGotoDlg::Compose() const {
  CString line;
  // The condition E# with the label Failed gives IF "E#" GOTO "Failed". Quotes inside the
  // condition are written as they stand, without escaping.
  line.Format("%s \"%s\" %s \"%s\"", XclKeywordName(XCLK_IF), m_Condition.GetString(), XclKeywordName(XCLK_GOTO),
              m_Label.GetString());
  return line;
}

// The condition may hold quotes (its reader ends it at the last quote before GOTO), not GOTO itself.
TFieldChecks CIfGotoDlg::FieldChecks() const {
  return {{IDC_IF_CONDITION, m_Condition, kConditionField, ""}, {IDC_JUMP_LABEL, m_Label, kLabelField}};
}

bool CIfGotoDlg::WouldCompose() const {
  // Makes the same test as CheckBeforeCompose but shows no message and moves no focus. A change to
  // the rule must be made in both places, or the two will disagree about which conditions are
  // accepted.
  return m_Condition.Find(XclKeywordName(XCLK_GOTO)) < 0 && CJumpEditorDlg::WouldCompose();
}

bool CIfGotoDlg::CheckBeforeCompose() {
  if (m_Condition.Find(XclKeywordName(XCLK_GOTO)) < 0) return true;
  // The message names the word that is refused, and the focus then goes to the condition so that
  // the user can correct it.
  ShowErrorFormat1(m_hWnd, IDS_ED_VALUE_HOLDS_DELIMITER, "\"GOTO\"");
  FocusField(IDC_IF_CONDITION);
  return false;
}

BOOL CIfGotoDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  FillLabels();
  UpdateOK();
  SetButtonIcon(IDC_IF_CONDITION_BUTTON, m_Icon);
  return TRUE;
}

void CIfGotoDlg::DoDataExchange(CDataExchange* pDX) {
  DDX_Text(pDX, IDC_IF_CONDITION, m_Condition);
  if (pDX->m_bSaveAndValidate) m_Label = FieldText(IDC_JUMP_LABEL);
}

// Only the label counts, as in CanCompose: an empty condition does not keep OK disabled.
void CIfGotoDlg::UpdateOK() { EnableField(IDOK, !FieldText(IDC_JUMP_LABEL).IsEmpty()); }

const MessageMap* CIfGotoDlg::GetMessageMap() const {
  static const MessageMap map(CDialog::GetMessageMap(),
                              {
                                  msgmap::Control(CBN_EDITCHANGE, IDC_JUMP_LABEL, &CIfGotoDlg::UpdateOK),
                                  msgmap::Control(CBN_SELCHANGE, IDC_JUMP_LABEL, &CIfGotoDlg::OnLabelSelected),
                                  msgmap::Command(IDC_IF_CONDITION_BUTTON, &CIfGotoDlg::OnConditionButton),
                              });
  return &map;
}

// Menu 199's first popup at the button's top-right corner; an item replaces the whole condition.
void CIfGotoDlg::OnConditionButton() {
  CMenu menu;
  if (!menu.LoadMenu(IDR_IF_CONDITION)) return;
  // TrackPopupMenu needs a popup, not the menu that holds it. The popup belongs to menu, which
  // must therefore live until the choice is made.
  CMenu* popup = menu.GetSubMenu(0);
  if (!popup) return;
  CRect button;
  ::GetWindowRect(::GetDlgItem(m_hWnd, IDC_IF_CONDITION_BUTTON), &button);
  // TPM_RETURNCMD makes the call return the chosen id instead of sending a command, and 0 when the
  // menu is dismissed. The position is in screen coordinates, which is what GetWindowRect
  // delivers.
  UINT chosen = static_cast<UINT>(
      popup->TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON | TPM_RETURNCMD, button.right, button.top, this));
  LPCTSTR condition = ConditionOfItem(chosen);
  // An id outside kConditionItems leaves both the member and the box unchanged.
  if (!condition) return;
  m_Condition = condition;
  SetDlgItemText(IDC_IF_CONDITION, m_Condition);
  FocusField(IDC_IF_CONDITION);
  // Equal start and end select nothing and put the caret behind the text, so further typing
  // extends the condition instead of replacing it. For E# both are 2.
  int end = m_Condition.GetLength();
  ::SendDlgItemMessage(m_hWnd, IDC_IF_CONDITION, EM_SETSEL, static_cast<WPARAM>(end), end);
  UpdateOK();
}

// ---- Call -------------------------------------------------------------------------------------------

CCallDlg::CCallDlg(CWnd* parent) : CLineEditorDlg(IDD_CALL, HID_CALL, parent) {}

CString CCallDlg::Compose() const {
  CString line;
  // Empty parameters are left out altogether, not written as empty quotes. The program a.exe with
  // parameters /s and the window hidden gives Call "a.exe", "/s", "HideWindow=1"; without
  // parameters it gives Call "a.exe", "HideWindow=1".
  if (m_Parameters.IsEmpty())
    line.Format("%s \"%s\"", XclKeywordName(XCLK_CALL), m_Program.GetString());
  else
    line.Format("%s \"%s\", \"%s\"", XclKeywordName(XCLK_CALL), m_Program.GetString(), m_Parameters.GetString());
  // The option is written only when set, with a fixed 1 whatever non-zero value m_HideWindow has;
  // there is no form with 0.
  if (m_HideWindow) {
    CString item;
    item.Format(", \"%s1\"", "HideWindow=");
    line += item;
  }
  return line;
}

TFieldChecks CCallDlg::FieldChecks() const {
  // Serves only to name the record's fields inside sizeof, which does not evaluate its operand, so
  // the null pointer is not dereferenced.
  const TCallParams* rec = nullptr;
  return {{IDC_VAR_FILE, m_Program, static_cast<int>(sizeof rec->program)},
          {IDC_CALL_PARAMETERS, m_Parameters, static_cast<int>(sizeof rec->arguments), "\"", kCallOptionKeys, true}};
}

BOOL CCallDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  FocusField(IDC_VAR_FILE);
  // FALSE tells Windows that the focus has been set here; with TRUE it would move the focus to its
  // own default control.
  return FALSE;
}

void CCallDlg::DoDataExchange(CDataExchange* pDX) {
  DDX_Text(pDX, IDC_VAR_FILE, m_Program);
  DDX_Text(pDX, IDC_CALL_PARAMETERS, m_Parameters);
  DDX_Check(pDX, IDC_CALL_HIDE_WINDOW, m_HideWindow);
}

void CCallDlg::UpdateOK() { EnableField(IDOK, !FieldText(IDC_VAR_FILE).IsEmpty()); }

const MessageMap* CCallDlg::GetMessageMap() const {
  static const MessageMap map(CDialog::GetMessageMap(),
                              {
                                  msgmap::Control(EN_CHANGE, IDC_VAR_FILE, &CCallDlg::UpdateOK),
                                  msgmap::Command(IDC_ED_BROWSE, &CCallDlg::OnBrowse),
                              });
  return &map;
}

void CCallDlg::OnBrowse() {
  // Saves what has been typed before the file dialog opens. Otherwise UpdateData(FALSE) below
  // would overwrite newly typed parameters and the check box with the members' older values.
  UpdateData(TRUE);
  if (!ChooseOpenFile(this, IDS_FILTER_CALL, m_Program)) return;
  UpdateData(FALSE);
  UpdateOK();
}

// ---- Include ----------------------------------------------------------------------------------------

CIncludeDlg::CIncludeDlg(CWnd* parent) : CLineEditorDlg(IDD_INCLUDE, HID_INCLUDE, parent) {}

CString CIncludeDlg::Compose() const {
  CString line;
  line.Format("%s \"%s\"", XclKeywordName(XCLK_INCLUDE), m_File.GetString());
  return line;
}

TFieldChecks CIncludeDlg::FieldChecks() const {
  // The limit is the size of the record field that holds the file name, so it follows the field
  // when that is resized.
  return {{IDC_VAR_FILE, m_File, static_cast<int>(sizeof(TIncludeParams::file))}};
}

BOOL CIncludeDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  FocusField(IDC_VAR_FILE);
  return FALSE;
}

void CIncludeDlg::DoDataExchange(CDataExchange* pDX) { DDX_Text(pDX, IDC_VAR_FILE, m_File); }
void CIncludeDlg::UpdateOK() { EnableField(IDOK, !FieldText(IDC_VAR_FILE).IsEmpty()); }

const MessageMap* CIncludeDlg::GetMessageMap() const {
  static const MessageMap map(CDialog::GetMessageMap(),
                              {
                                  msgmap::Control(EN_CHANGE, IDC_VAR_FILE, &CIncludeDlg::UpdateOK),
                                  msgmap::Command(IDC_ED_BROWSE, &CIncludeDlg::OnBrowse),
                              });
  return &map;
}

void CIncludeDlg::OnBrowse() {
  UpdateData(TRUE);
  // When no file is chosen the box is not rewritten and keeps the typed name, which the exchange
  // above has already copied into m_File.
  if (!ChooseOpenFile(this, IDS_FILTER_COMMAND_LIST, m_File)) return;
  UpdateData(FALSE);
  UpdateOK();
}

// ---- SetReturnCode ----------------------------------------------------------------------------------

CSetReturnCodeDlg::CSetReturnCodeDlg(CWnd* parent) : CLineEditorDlg(IDD_SET_RETURN_CODE, HID_SET_RETURN_CODE, parent) {}

CString CSetReturnCodeDlg::Compose() const {
  CString line;
  // The number is written in quotes like a text argument, with a minus sign when negative: 5 gives
  // "5" and -1 gives "-1". An int is never empty, so an untouched dialog composes the default "0".
  line.Format("%s \"%d\"", XclKeywordName(XCLK_SET_RETURN_CODE), m_ReturnCode);
  return line;
}

void CSetReturnCodeDlg::DoDataExchange(CDataExchange* pDX) { DDX_Text(pDX, IDC_RETURN_CODE, m_ReturnCode); }
