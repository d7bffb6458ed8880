// The dialog-command editors.
#include "editors/dialogcmddlgs.h"

#include "editors/linetext.h"
#include "engine/parse/keywords.h"
#include "engine/parse/xclparams.h"
#include "platform/win/controls.h"
#include "resources/dlg_flow_var_editors.h"

namespace {

// Combo items of the interpreter's name tables, in index order.
const char* const kBoxTypeItems[] = {"Einfach (kein Symbol)", "Information", "Warnung", "Fehler", "Frage"};
// Compose does not write these labels. It takes the names for the line from the interpreter's name
// functions by index, so a label may be reworded, but its position must stay.
const char* const kBoxButtonItems[] = {"OK", "OK & Abbrechen", "Wiederholen & Abbrechen", "Ja & Nein",
                                       "Ja, Nein & Abbrechen"};
const char* const kCompareItems[] = {"Integer", "Unsigned Integer", "String", "Double", "Version"};
// Shared length of the four tables above and below. FillCombo reads this many entries and InTable
// accepts indexes up to it, so a table that grows or shrinks has to change together with the
// others and this number.
constexpr int kTableSize = 5;
// Parallel to kBoxTypeItems: index 3, "Fehler", gives the error icon. The 0 at index 0 stands for
// no icon and is tested before loading.
const UINT kTypeIcons[] = {0, IDI_INFORMATION_ICON, IDI_WARNING_ICON, IDI_ERROR_ICON, IDI_QUESTION_ICON};

// Sizes of the record fields, which serve as fieldSize in the checks below. The longest accepted
// value is one character shorter, which leaves room for the terminating null.
constexpr int kValueField = static_cast<int>(sizeof(TWriteVariableParams::value));
constexpr int kVariableField = static_cast<int>(sizeof(TWriteVariableParams::variable));

// Appends the items so that the combo index equals the table index, which the exchange by
// DDX_CBIndex relies on. A combo with the CBS_SORT style would break this, because CB_ADDSTRING
// then inserts alphabetically.
void FillCombo(HWND dlg, int id, const char* const* items, int count) {
  HWND combo = ::GetDlgItem(dlg, id);
  for (int i = 0; i < count; ++i) ::SendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(items[i]));
}

// Accepts 0 to 4. The unset value -1 fails, so callers can test an index here before they use it
// on a table.
bool InTable(int index) { return index >= 0 && index < kTableSize; }

}  // namespace

// ---- Remark, Message, Title -------------------------------------------------------------------------

CTextLineDlg::CTextLineDlg(UINT templateId, int helpId, CWnd* parent, LPCTSTR keyword, int editId, int fieldSize)
    : CLineEditorDlg(templateId, helpId, parent), m_Keyword(keyword), m_EditId(editId), m_FieldSize(fieldSize) {}

// Quotes inside the text are not escaped: the text say "hi" is written as "say "hi"". m_Keyword is
// a plain pointer that is not copied, so the string given to the constructor must outlive the
// dialog.
CString CTextLineDlg::Compose() const {
  CString line;
  line.Format("%s \"%s\"", m_Keyword, m_Text.GetString());
  return line;
}

// The fourth element replaces the default delimiter of TFieldCheck, the quote. With the default in
// place RunFieldChecks would refuse inner quotes, which the readers of these lines accept.
TFieldChecks CTextLineDlg::FieldChecks() const { return {{m_EditId, m_Text, m_FieldSize, ""}}; }

// Returns FALSE because the focus has been set here; TRUE would let the dialog manager move it to
// the first tab stop.
BOOL CTextLineDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  FocusField(m_EditId);
  return FALSE;
}

void CTextLineDlg::DoDataExchange(CDataExchange* pDX) { DDX_Text(pDX, m_EditId, m_Text); }
// Reads the control, not m_Text, because the member is stale until the next data exchange. It is
// the on-screen counterpart of CanCompose, so the two conditions have to change together.
void CTextLineDlg::UpdateOK() { EnableField(IDOK, !FieldText(m_EditId).IsEmpty()); }

// One map serves the three derived editors. An entry whose control is not in the current template
// simply never fires, but an editor with a new edit id needs an entry here, or OK would not follow
// the typing.
const MessageMap* CTextLineDlg::GetMessageMap() const {
  static const MessageMap map(CDialog::GetMessageMap(),
                              {
                                  msgmap::Control(EN_CHANGE, IDC_REMARK_TEXT, &CTextLineDlg::UpdateOK),
                                  msgmap::Control(EN_CHANGE, IDC_MESSAGE_TEXT, &CTextLineDlg::UpdateOK),
                                  msgmap::Control(EN_CHANGE, IDC_TITLE_TEXT, &CTextLineDlg::UpdateOK),
                              });
  return &map;
}

CRemarkDlg::CRemarkDlg(CWnd* parent)
    : CTextLineDlg(IDD_REMARK, HID_REMARK, parent, XclKeywordName(XCLK_REMARK), IDC_REMARK_TEXT,
                   static_cast<int>(sizeof(TRemarkParams::text))) {}
// Message borrows the size of Remark's field, so a change to TRemarkParams::text moves the limit
// of both editors.
CMessageDlg::CMessageDlg(CWnd* parent)
    : CTextLineDlg(IDD_MESSAGE, HID_MESSAGE, parent, XclKeywordName(XCLK_MESSAGE), IDC_MESSAGE_TEXT,
                   static_cast<int>(sizeof(TRemarkParams::text))) {}
CTitleDlg::CTitleDlg(CWnd* parent)
    : CTextLineDlg(IDD_TITLE, HID_TITLE, parent, XclKeywordName(XCLK_TITLE), IDC_TITLE_TEXT,
                   static_cast<int>(sizeof(TTitleParams::text))) {}

// ---- Wait -------------------------------------------------------------------------------------------

CWaitDlg::CWaitDlg(CWnd* parent) : CLineEditorDlg(IDD_WAIT, HID_WAIT, parent) {}

CString CWaitDlg::Compose() const {
  CString line;
  // The number is written in quotes like a text argument: 90 seconds become "90" after the
  // keyword.
  line.Format("%s \"%d\"", XclKeywordName(XCLK_WAIT), m_Seconds);
  return line;
}

BOOL CWaitDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  FocusField(IDC_SECONDS);
  return FALSE;
}

void CWaitDlg::DoDataExchange(CDataExchange* pDX) {
  DDX_Text(pDX, IDC_SECONDS, m_Seconds);
  // Follows the DDX call of the same control, since a failed check puts the focus on the control
  // exchanged last. 65536 is refused, UpdateData fails and OnOK stops. CanCompose repeats the
  // bounds for use without a window.
  DDV_MinMaxInt(pDX, m_Seconds, 0, 65535);
}

// ---- Choice -----------------------------------------------------------------------------------------

CChoiceDlg::CChoiceDlg(CWnd* parent) : CLineEditorDlg(IDD_CHOICE, HID_CHOICE, parent) {}

CString CChoiceDlg::Compose() const {
  CString line;
  // The command has to stay on one line, so line breaks in the question are turned into escapes.
  // The question comes first and the choices second, and the reader depends on that order.
  line.Format("%s \"%s\", \"%s\"", XclKeywordName(XCLK_CHOICE), CrLfToEscapes(m_Question).GetString(),
              m_Choices.GetString());
  return line;
}

TFieldChecks CChoiceDlg::FieldChecks() const {
  // The question is measured with its real line breaks, two characters each, not in the longer
  // escaped form that Compose writes.
  return {{IDC_MULTILINE_TEXT, m_Question, kValueField}, {IDC_CHOICE_CHOICES, m_Choices, kValueField}};
}

void CChoiceDlg::DoDataExchange(CDataExchange* pDX) {
  DDX_Text(pDX, IDC_CHOICE_CHOICES, m_Choices);
  DDX_Text(pDX, IDC_MULTILINE_TEXT, m_Question);
}

// Only the choices are required. An empty question still composes and leaves "" as the first
// argument.
void CChoiceDlg::UpdateOK() { EnableField(IDOK, !FieldText(IDC_CHOICE_CHOICES).IsEmpty()); }

const MessageMap* CChoiceDlg::GetMessageMap() const {
  static const MessageMap map(CDialog::GetMessageMap(),
                              {msgmap::Control(EN_CHANGE, IDC_CHOICE_CHOICES, &CChoiceDlg::UpdateOK)});
  return &map;
}

// ---- MessageBox -------------------------------------------------------------------------------------

CXCLMessageBoxDlg::CXCLMessageBoxDlg(CWnd* parent) : CLineEditorDlg(IDD_MESSAGE_BOX, HID_MESSAGE_BOX, parent) {}

// Reverses the escaping done in Compose. Code that assigns m_Text directly has to supply real CR
// LF itself.
void CXCLMessageBoxDlg::SetText(const CString& text) { m_Text = EscapesToCrLf(text); }

// InTable has to come first: with the unset type -1 the lookup would read in front of the array.
HICON CXCLMessageBoxDlg::IconOfType(int type) { return InTable(type) && kTypeIcons[type] ? ::LoadIcon(kTypeIcons[type]) : nullptr; }

CString CXCLMessageBoxDlg::Compose() const {
  CString line;
  // Argument order is type, text, title, buttons. Type and buttons go out as names looked up by
  // index, and the text is escaped to keep the command on one line.
  line.Format("%s \"%s\", \"%s\", \"%s\", \"%s\"", XclKeywordName(XCLK_MESSAGE_BOX),
              GetMessageBoxIconName(m_BoxType).GetString(), CrLfToEscapes(m_Text).GetString(), m_Title.GetString(),
              GetMessageBoxButtonsName(m_Buttons).GetString());
  return line;
}

void CXCLMessageBoxDlg::ApplyOpeningRules() {
  // Replaces just the unset value. A preset outside the table, such as 7, is left as it is, and
  // CanCompose then reports that no line can be composed.
  if (m_BoxType == -1) m_BoxType = XCL_MBICON_SIMPLE;
  if (m_Buttons == -1) m_Buttons = XCL_MBBUTTONS_OK;
}

// A type or buttons index outside the tables would write an empty name, which no reader takes.
bool CXCLMessageBoxDlg::CanCompose() const { return InTable(m_BoxType) && InTable(m_Buttons); }

TFieldChecks CXCLMessageBoxDlg::FieldChecks() const {
  return {{IDC_MULTILINE_TEXT, m_Text, kValueField}, {IDC_TITLE_TEXT, m_Title, kValueField}};
}

BOOL CXCLMessageBoxDlg::OnInitDialog() {
  // The lists are filled and the defaults set before the base call, which loads the members into
  // the controls: an index can be selected only once its item exists.
  FillCombo(m_hWnd, IDC_MB_TYPE, kBoxTypeItems, kTableSize);
  FillCombo(m_hWnd, IDC_MB_BUTTONS, kBoxButtonItems, kTableSize);
  ApplyOpeningRules();
  CDialog::OnInitDialog();
  // Shows the icon of the initial type; later changes come through OnTypeSelected.
  ShowTypeIcon();
  return TRUE;
}

void CXCLMessageBoxDlg::DoDataExchange(CDataExchange* pDX) {
  DDX_CBIndex(pDX, IDC_MB_TYPE, m_BoxType);
  DDX_Text(pDX, IDC_MULTILINE_TEXT, m_Text);
  DDX_Text(pDX, IDC_TITLE_TEXT, m_Title);
  DDX_CBIndex(pDX, IDC_MB_BUTTONS, m_Buttons);
}

const MessageMap* CXCLMessageBoxDlg::GetMessageMap() const {
  static const MessageMap map(CDialog::GetMessageMap(),
                              {msgmap::Control(CBN_SELCHANGE, IDC_MB_TYPE, &CXCLMessageBoxDlg::OnTypeSelected)});
  return &map;
}

void CXCLMessageBoxDlg::OnTypeSelected() {
  // Brings the new selection into m_BoxType, which ShowTypeIcon reads. It transfers the other
  // fields too, but DoDataExchange has no range checks here, so a half-finished entry raises no
  // message.
  UpdateData(TRUE);
  ShowTypeIcon();
}

// For "Einfach" the icon is null, which clears the picture left by the previous type.
void CXCLMessageBoxDlg::ShowTypeIcon() { SetPictureIcon(IDC_MB_ICON, IconOfType(m_BoxType)); }

// ---- InputBox ---------------------------------------------------------------------------------------

CXCLInputBoxDlg::CXCLInputBoxDlg(CWnd* parent) : CLineEditorDlg(IDD_EDIT_INPUT_BOX, HID_EDIT_INPUT_BOX, parent) {}

void CXCLInputBoxDlg::SetText(const CString& text) { m_Text = EscapesToCrLf(text); }

void CXCLInputBoxDlg::SetVariableName(const CString& name) {
  m_VariableName = name;
  // A preset name ticks the box and an empty one unticks it, so a caller need not set the flag
  // separately.
  m_StoreInVariable = name.IsEmpty() ? 0 : 1;
}

CString CXCLInputBoxDlg::Compose() const {
  CString line;
  // Repeats the rule of DoDataExchange for lines composed without a window, where no exchange has
  // cleared the name. An unticked box still writes the fourth argument, as "".
  CString variable = m_StoreInVariable ? m_VariableName : CString();
  line.Format("%s \"%s\", \"%s\", \"%s\", \"%s\"", XclKeywordName(XCLK_INPUT_BOX), CrLfToEscapes(m_Text).GetString(),
              m_Title.GetString(), m_DefaultValue.GetString(), variable.GetString());
  return line;
}

TFieldChecks CXCLInputBoxDlg::FieldChecks() const {
  TFieldChecks checks{{IDC_MULTILINE_TEXT, m_Text, kValueField},
                      {IDC_TITLE_TEXT, m_Title, kValueField},
                      {IDC_IB_DEFAULT, m_DefaultValue, kValueField}};
  // An unticked box leaves the name out of the line, so a leftover name must not block OK.
  if (m_StoreInVariable) checks.push_back({IDC_VAR_NAME, m_VariableName, kVariableField});
  return checks;
}

void CXCLInputBoxDlg::DoDataExchange(CDataExchange* pDX) {
  DDX_Text(pDX, IDC_MULTILINE_TEXT, m_Text);
  DDX_Text(pDX, IDC_TITLE_TEXT, m_Title);
  DDX_Text(pDX, IDC_IB_DEFAULT, m_DefaultValue);
  // Has to run before the clearing step at the end, which tests the flag transferred here.
  DDX_Check(pDX, IDC_SAVE_RESULT, m_StoreInVariable);
  DDX_Text(pDX, IDC_VAR_NAME, m_VariableName);
  // An unticked box writes no variable, whatever the field still shows.
  if (pDX->m_bSaveAndValidate && !m_StoreInVariable) m_VariableName.Empty();
}

void CXCLInputBoxDlg::UpdateOK() {
  // Unticked: the name field is greyed and OK is available. Ticked: OK waits for a name.
  // CanCompose states the same rule on the members.
  BOOL store = IsFieldChecked(IDC_SAVE_RESULT);
  EnableField(IDC_VAR_NAME, store);
  EnableField(IDOK, !store || !FieldText(IDC_VAR_NAME).IsEmpty());
}

const MessageMap* CXCLInputBoxDlg::GetMessageMap() const {
  static const MessageMap map(CDialog::GetMessageMap(),
                              {
                                  msgmap::Command(IDC_SAVE_RESULT, &CXCLInputBoxDlg::OnStoreClicked),
                                  msgmap::Control(EN_CHANGE, IDC_VAR_NAME, &CXCLInputBoxDlg::UpdateOK),
                              });
  return &map;
}

void CXCLInputBoxDlg::OnStoreClicked() {
  // The name field must be enabled before it gets the focus, as a disabled window cannot take
  // keyboard input.
  UpdateOK();
  if (IsFieldChecked(IDC_SAVE_RESULT)) FocusField(IDC_VAR_NAME);
}

// ---- SetVar, GetVar ---------------------------------------------------------------------------------

CXCLSetVarDlg::CXCLSetVarDlg(CWnd* parent) : CLineEditorDlg(IDD_SET_VAR, HID_SET_VAR, parent) {}

CString CXCLSetVarDlg::Compose() const {
  CString line;
  // The value may be empty, which writes "" as the second argument; the name may not, as UpdateOK
  // and CanCompose require one.
  line.Format("%s \"%s\", \"%s\"", XclKeywordName(XCLK_SET_VAR), m_VariableName.GetString(), m_Value.GetString());
  return line;
}

TFieldChecks CXCLSetVarDlg::FieldChecks() const {
  return {{IDC_VAR_NAME, m_VariableName, kVariableField}, {IDC_SETVAR_VALUE, m_Value, kValueField}};
}

void CXCLSetVarDlg::DoDataExchange(CDataExchange* pDX) {
  DDX_Text(pDX, IDC_VAR_NAME, m_VariableName);
  DDX_Text(pDX, IDC_SETVAR_VALUE, m_Value);
}

void CXCLSetVarDlg::UpdateOK() { EnableField(IDOK, !FieldText(IDC_VAR_NAME).IsEmpty()); }

const MessageMap* CXCLSetVarDlg::GetMessageMap() const {
  static const MessageMap map(CDialog::GetMessageMap(),
                              {msgmap::Control(EN_CHANGE, IDC_VAR_NAME, &CXCLSetVarDlg::UpdateOK)});
  return &map;
}

CXCLGetVarDlg::CXCLGetVarDlg(CWnd* parent) : CLineEditorDlg(IDD_GET_VAR, HID_GET_VAR, parent) {}

CString CXCLGetVarDlg::Compose() const {
  CString line;
  line.Format("%s \"%s\"", XclKeywordName(XCLK_GET_VAR), m_VariableName.GetString());
  return line;
}

// Keeps the default delimiter, so a name with a quote is refused; it would end the argument early.
TFieldChecks CXCLGetVarDlg::FieldChecks() const { return {{IDC_VAR_NAME, m_VariableName, kVariableField}}; }

void CXCLGetVarDlg::DoDataExchange(CDataExchange* pDX) { DDX_Text(pDX, IDC_VAR_NAME, m_VariableName); }
void CXCLGetVarDlg::UpdateOK() { EnableField(IDOK, !FieldText(IDC_VAR_NAME).IsEmpty()); }

const MessageMap* CXCLGetVarDlg::GetMessageMap() const {
  static const MessageMap map(CDialog::GetMessageMap(),
                              {msgmap::Control(EN_CHANGE, IDC_VAR_NAME, &CXCLGetVarDlg::UpdateOK)});
  return &map;
}

// ---- Compare ----------------------------------------------------------------------------------------

CXCLCompareDlg::CXCLCompareDlg(CWnd* parent) : CLineEditorDlg(IDD_COMPARE, HID_COMPARE, parent) {}

CString CXCLCompareDlg::Compose() const {
  CString line;
  // Writes the type by name, then the two values in the order shown, since swapping them would
  // change what is compared.
  line.Format("%s \"%s\", \"%s\", \"%s\"", XclKeywordName(XCLK_COMPARE), GetCompareTypeName(m_CompareType).GetString(),
              m_Value1.GetString(), m_Value2.GetString());
  return line;
}

void CXCLCompareDlg::ApplyOpeningRules() {
  if (m_CompareType == -1) m_CompareType = XCL_COMPARE_INTEGER;
}

// The values play no part: two empty ones still compose. For this reason the class has no UpdateOK
// of its own.
bool CXCLCompareDlg::CanCompose() const { return InTable(m_CompareType); }

TFieldChecks CXCLCompareDlg::FieldChecks() const {
  return {{IDC_CMP_VALUE1, m_Value1, kValueField}, {IDC_CMP_VALUE2, m_Value2, kValueField}};
}

BOOL CXCLCompareDlg::OnInitDialog() {
  // As in the message box editor, items and default type must be in place before the base call
  // loads the controls.
  FillCombo(m_hWnd, IDC_CMP_TYPE, kCompareItems, kTableSize);
  ApplyOpeningRules();
  return CDialog::OnInitDialog();
}

void CXCLCompareDlg::DoDataExchange(CDataExchange* pDX) {
  DDX_CBIndex(pDX, IDC_CMP_TYPE, m_CompareType);
  DDX_Text(pDX, IDC_CMP_VALUE1, m_Value1);
  DDX_Text(pDX, IDC_CMP_VALUE2, m_Value2);
}

// ---- CustomModeSettings -----------------------------------------------------------------------------

CCustomModeSettingsDlg::CCustomModeSettingsDlg(CWnd* parent) : CLineEditorDlg(IDD_CUSTOM_MODE_SETTINGS, HID_CUSTOM_MODE_SETTINGS, parent) {}

CString CCustomModeSettingsDlg::Compose() const {
  CString line;
  // Key and number share one quoted argument, for example "ShowOnlineStatus=1". Any nonzero member
  // is written as 1.
  line.Format("%s \"%s%d\"", XclKeywordName(XCLK_CUSTOM_MODE_SETTINGS),
              "ShowOnlineStatus=", m_ShowOnlineStatus ? 1 : 0);
  return line;
}

void CCustomModeSettingsDlg::DoDataExchange(CDataExchange* pDX) {
  DDX_Check(pDX, IDC_CUSTOM_ONLINE_STATUS, m_ShowOnlineStatus);
}

// ---- StartQapMan ------------------------------------------------------------------------------------

CXCLStartQAPManagerDlg::CXCLStartQAPManagerDlg(CWnd* parent) : CLineEditorDlg(IDD_START_QAP_MANAGER, kNoHelp, parent) {}

CString CXCLStartQAPManagerDlg::Compose() const {
  CString line;
  CString arg;
  // The blank belongs to the argument, so choice 0 gives the bare keyword with no trailing blank,
  // and choice 1 appends "LoadLocal" in quotes.
  if (m_Choice == 1) arg.Format(" \"%s\"", "LoadLocal");
  line.Format("%s%s", XclKeywordName(XCLK_START_QAPMAN), arg.GetString());
  return line;
}

void CXCLStartQAPManagerDlg::ApplyOpeningRules() {
  // Without this an unset choice would open the dialog with neither radio button marked.
  if (m_Choice == -1) m_Choice = 0;
}

BOOL CXCLStartQAPManagerDlg::OnInitDialog() {
  ApplyOpeningRules();
  return CDialog::OnInitDialog();
}

// The id names the first button of the radio group, and m_Choice counts from it. The order of the
// buttons in the template therefore decides what 0 and 1 mean.
void CXCLStartQAPManagerDlg::DoDataExchange(CDataExchange* pDX) { DDX_Radio(pDX, IDC_QAPMAN_INSTALLED, m_Choice); }
