// The variable editors.
#include "editors/variabledlgs.h"

#include "editors/linetext.h"
#include "engine/parse/keywords.h"
#include "engine/parse/xclparams.h"
#include "platform/win/commdlg.h"
#include "platform/win/controls.h"
#include "resources/dlg_editors.h"
#include "resources/dlg_flow_var_editors.h"

namespace {

// The position is the value of m_TypeIndex and of the list selection. The names stand in
// alphabetical order, so the positions would match even in a sorting combo box. Entry 0, BOOL, is
// the type shown when none is given.
const char* const kTypes[] = {"BOOL", "DATE_AND_TIME", "DINT", "INT",  "LREAL", "REAL",
                              "SINT", "STRING",        "TIME", "UDINT", "UINT", "USINT"};
// Must equal the number of names above, since the lookups in both directions are bounded by it.
constexpr int kTypeCount = 12;

// These limits come from the parser's record fields, so resizing a field moves the check along.
// The sizes of the ReadVariable record also serve the other editors below.
constexpr int kTaskField = static_cast<int>(sizeof(TReadVariableParams::task));
constexpr int kVariableField = static_cast<int>(sizeof(TReadVariableParams::variable));
constexpr int kTypeField = static_cast<int>(sizeof(TReadVariableParams::type));
constexpr int kFileField = static_cast<int>(sizeof(TReadVariableParams::file));
// Also limits the prompt of the WriteVariableUser editor.
constexpr int kValueField = static_cast<int>(sizeof(TWriteVariableParams::value));
// The largest signed 32-bit value. The period is unsigned in the dialog but printed as an int, so
// a larger one would come out negative.
constexpr UINT kMaxPeriod = 2147483647u;

// The help topic of each list kind (Local, Global, All, File).
const int kListHelps[] = {HID_VARIABLE_LIST_LOCAL, HID_VARIABLE_LIST_GLOBAL, HID_VARIABLE_LIST_ALL, HID_VARIABLE_LIST_FILE};

// A file dialog whose chosen path replaces field; false (field unchanged) on Cancel.
bool BrowseFile(CWnd* owner, BOOL open, LPCTSTR defExt, LPCTSTR initialName, UINT filter, CString& field) {
  TFileBrowse spec;
  spec.open = open;
  spec.defExt = defExt;
  spec.initialName = initialName;
  // An input file has to exist already; for an output file the user is asked before an existing
  // one is chosen.
  spec.flags = open ? OFN_FILEMUSTEXIST : OFN_OVERWRITEPROMPT;
  spec.filterString = filter;
  return ChooseFile(owner, spec, field);
}

// Left returns the whole text if it is shorter than the prefix, so "D" against "DT#" simply
// compares unequal. "dt#2020" matches "DT#", as case is ignored.
bool StartsNoCase(const CString& text, LPCTSTR prefix) {
  CString p = prefix;
  return text.Left(p.GetLength()).CompareNoCase(p) == 0;
}

}  // namespace

// ---- the single-variable editors' shared part --------------------------------------------------------

int CVariableEditorDlg::TypeIndex(const CString& name) { return IndexOfWord(kTypes, kTypeCount, name); }
// Gives null for an index without a name; the callers below test for that before using the text.
LPCTSTR CVariableEditorDlg::TypeName(int index) { return WordAt(kTypes, kTypeCount, index); }

// Without a type the list opens on entry 0, BOOL. m_Type itself stays empty until ExchangeTarget
// reads the controls back, which is why the WriteVariableUser editor can still tell afterwards
// that no type was given.
void CVariableEditorDlg::ApplyTypeRule() { m_TypeIndex = m_Type.IsEmpty() ? 0 : TypeIndex(m_Type); }

// Builds the first two arguments shared by the three single-variable commands. Task "Main",
// variable "x" and type INT give "Main\x", "INT"; without a task the first argument is just "x",
// with no backslash.
CString CVariableEditorDlg::ComposeTargetAndType() const {
  LPCTSTR type = TypeName(m_TypeIndex);
  // If the index has no name, the type is written as it was given, so an unknown type is not
  // silently replaced by another one.
  CString typeName = type ? CString(type) : m_Type;
  CString text;
  if (m_Task.IsEmpty())
    text.Format("\"%s\", \"%s\"", m_Variable.GetString(), typeName.GetString());
  else
    text.Format("\"%s\\%s\", \"%s\"", m_Task.GetString(), m_Variable.GetString(), typeName.GetString());
  return text;
}

// Asks the list itself, because m_TypeIndex is out of date between two UpdateData calls.
bool CVariableEditorDlg::TypeChosenNow() const {
  return ::SendDlgItemMessage(m_hWnd, IDC_VAR_TYPE, CB_GETCURSEL, 0, 0) >= 0;
}

// Has to run before CDialog::OnInitDialog, which selects the item for m_TypeIndex; that needs the
// items to be there.
void CVariableEditorDlg::FillTypes() {
  HWND combo = ::GetDlgItem(m_hWnd, IDC_VAR_TYPE);
  for (const char* t : kTypes) ::SendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
}

void CVariableEditorDlg::ExchangeTarget(CDataExchange* pDX) {
  DDX_Text(pDX, IDC_VAR_TASK, m_Task);
  DDX_Text(pDX, IDC_VAR_NAME, m_Variable);
  // The index has to be exchanged before the name is derived from it below. When saving with
  // nothing selected, m_Type keeps its earlier name.
  DDX_CBIndex(pDX, IDC_VAR_TYPE, m_TypeIndex);
  // The written type is the text of the chosen item.
  if (pDX->m_bSaveAndValidate && TypeName(m_TypeIndex)) m_Type = TypeName(m_TypeIndex);
}

// The reader splits "task\variable" at the first backslash: the task may hold none, and the
// variable name only behind a task (the path "a\b\c" is the variable "b\c" of the task "a"); without
// a task its first backslash would make a task of its start.
TFieldChecks CVariableEditorDlg::TargetChecks() const {
  return {{IDC_VAR_TASK, m_Task, kTaskField, "\"\\"},
          {IDC_VAR_NAME, m_Variable, kVariableField, m_Task.IsEmpty() ? "\"\\" : "\""},
          {IDC_VAR_TYPE, m_Type, kTypeField}};
}

// ---- ReadVariable -----------------------------------------------------------------------------------

CReadVariableDlg::CReadVariableDlg(CWnd* parent) : CVariableEditorDlg(IDD_READ_VARIABLE, HID_READ_VARIABLE, parent) {}

// Variable "x" of type INT saved to out.txt in mode 0 gives ReadVariable "x", "INT", "out.txt",
// "APPEND". The other mode leaves the last word out, and without saving the line ends after the
// type.
CString CReadVariableDlg::Compose() const {
  CString line = "ReadVariable " + ComposeTargetAndType();
  if (m_SaveToFile) {
    CString tail;
    if (m_FileMode == 0)
      tail.Format(", \"%s\", \"APPEND\"", m_File.GetString());
    else
      tail.Format(", \"%s\"", m_File.GetString());
    line += tail;
  }
  return line;
}

void CReadVariableDlg::ApplyOpeningRules() {
  ApplyTypeRule();
  if (m_FileMode == -1) m_FileMode = 0;
}

// The member-based twin of the OK rule in UpdateOK, usable without a window. A condition changed
// in one of them has to change in the other.
bool CReadVariableDlg::CanCompose() const {
  return !m_Variable.IsEmpty() && TypeChosen() && (!m_SaveToFile || !m_File.IsEmpty());
}

TFieldChecks CReadVariableDlg::FieldChecks() const {
  TFieldChecks checks = TargetChecks();
  // A file name left over from an unticked save box is not part of the line, so it is not checked
  // either.
  if (m_SaveToFile) checks.push_back({IDC_VAR_FILE, m_File, kFileField});
  return checks;
}

BOOL CReadVariableDlg::OnInitDialog() {
  FillTypes();
  ApplyOpeningRules();
  return CDialog::OnInitDialog();
}

void CReadVariableDlg::DoDataExchange(CDataExchange* pDX) {
  ExchangeTarget(pDX);
  DDX_Check(pDX, IDC_SAVE_RESULT, m_SaveToFile);
  // DDX_Radio numbers the buttons of the group from the one named here, so mode 0 is "append", as
  // Compose expects. The order of the buttons in the dialog template must fit that.
  DDX_Radio(pDX, IDC_RV_APPEND, m_FileMode);
  DDX_Text(pDX, IDC_VAR_FILE, m_File);
}

// Besides OK it also switches the file controls, so it is the one place that brings the dialog in
// line with the save box.
void CReadVariableDlg::UpdateOK() {
  BOOL save = IsFieldChecked(IDC_SAVE_RESULT);
  for (int id : {IDC_VAR_FILE, IDC_ED_BROWSE, IDC_RV_APPEND, IDC_RV_NEW_FILE}) EnableField(id, save);
  EnableField(IDOK, !FieldText(IDC_VAR_NAME).IsEmpty() && TypeChosenNow() && (!save || !FieldText(IDC_VAR_FILE).IsEmpty()));
}

const MessageMap* CReadVariableDlg::GetMessageMap() const {
  static const MessageMap map(CDialog::GetMessageMap(),
                              {
                                  msgmap::Control(EN_CHANGE, IDC_VAR_NAME, &CReadVariableDlg::UpdateOK),
                                  msgmap::Control(EN_CHANGE, IDC_VAR_FILE, &CReadVariableDlg::UpdateOK),
                                  msgmap::Control(CBN_SELCHANGE, IDC_VAR_TYPE, &CReadVariableDlg::UpdateOK),
                                  msgmap::Command(IDC_SAVE_RESULT, &CReadVariableDlg::OnSaveClicked),
                                  msgmap::Command(IDC_ED_BROWSE, &CReadVariableDlg::OnBrowse),
                              });
  return &map;
}

void CReadVariableDlg::OnSaveClicked() {
  // Comes first because the file field has to be enabled before it can take the focus.
  UpdateOK();
  if (IsFieldChecked(IDC_SAVE_RESULT)) FocusField(IDC_VAR_FILE);
}

void CReadVariableDlg::OnBrowse() {
  // Saves the user's entries first; the UpdateData(FALSE) below rewrites the fields from the
  // members and would otherwise undo them.
  UpdateData(TRUE);
  if (!BrowseFile(this, FALSE, "txt", "VarInfo1.txt", IDS_FILTER_TEXT, m_File)) return;
  UpdateData(FALSE);
  UpdateOK();
}

// ---- WriteVariable ----------------------------------------------------------------------------------

CWriteVariableDlg::CWriteVariableDlg(CWnd* parent) : CVariableEditorDlg(IDD_WRITE_VARIABLE, HID_WRITE_VARIABLE, parent) {}

// Type TIME turns "5s" into "T#5s", while "t#5s" stays as it is. Applying it twice adds nothing,
// which matters because it runs on opening and again on OK. The type names are compared with their
// case, and an empty value of these two types becomes the bare prefix.
CString CWriteVariableDlg::PrefixedValue(const CString& type, const CString& value) {
  if (type == "DATE_AND_TIME" && !StartsNoCase(value, "DT#")) return "DT#" + value;
  if (type == "TIME" && !StartsNoCase(value, "T#")) return "T#" + value;
  return value;
}

CString CWriteVariableDlg::Compose() const {
  // With a file as the source, the value argument is still written, but empty, to keep the file in
  // fourth place: "x", "INT", "", "v.txt". With a value the line ends after it: "x", "INT", "5".
  CString valuePart;
  if (m_Source == 1)
    valuePart.Format("\"\", \"%s\"", m_File.GetString());
  else
    valuePart.Format("\"%s\"", m_Value.GetString());
  return "WriteVariable " + ComposeTargetAndType() + ", " + valuePart;
}

void CWriteVariableDlg::ApplyOpeningRules() {
  ApplyTypeRule();
  m_Value = PrefixedValue(m_Type, m_Value);
  if (m_Source == -1) m_Source = 0;
  // Comes after the default and overrides it: a line that names a file opens on the file source,
  // even if the caller had set m_Source to 0.
  if (!m_File.IsEmpty()) m_Source = 1;
}

bool CWriteVariableDlg::CanCompose() const {
  return !m_Variable.IsEmpty() && TypeChosen() && (m_Source == 1 ? !m_File.IsEmpty() : !m_Value.IsEmpty());
}

// Checks the value or the file, whichever Compose will write. Text in the unused field cannot
// block OK.
TFieldChecks CWriteVariableDlg::FieldChecks() const {
  TFieldChecks checks = TargetChecks();
  if (m_Source == 1)
    checks.push_back({IDC_VAR_FILE, m_File, kFileField});
  else
    checks.push_back({IDC_WV_VALUE, m_Value, kValueField});
  return checks;
}

// OK applies the prefix again, to the type chosen now.
bool CWriteVariableDlg::CheckBeforeCompose() {
  m_Value = PrefixedValue(m_Type, m_Value);
  // Shows the prefixed value in its field as well, so that reading the controls again does not
  // bring back the text without the prefix.
  UpdateData(FALSE);
  return true;
}

BOOL CWriteVariableDlg::OnInitDialog() {
  FillTypes();
  ApplyOpeningRules();
  CDialog::OnInitDialog();
  // Follows the base call because it reads the radio buttons, which are set only when the members
  // have been moved into the controls.
  ApplySource(true);
  // FALSE tells Windows that the focus is already placed; TRUE would move it to the dialog's
  // default control.
  return FALSE;
}

void CWriteVariableDlg::DoDataExchange(CDataExchange* pDX) {
  ExchangeTarget(pDX);
  // The first button is index 0, the value; the file is 1. Compose, CanCompose and FieldChecks all
  // depend on this numbering.
  DDX_Radio(pDX, IDC_WV_FROM_VALUE, m_Source);
  DDX_Text(pDX, IDC_WV_VALUE, m_Value);
  DDX_Text(pDX, IDC_VAR_FILE, m_File);
}

// Enables the fields before setting the focus, since a disabled control cannot take it. The radio
// button is read directly, as m_Source has not yet followed the click.
void CWriteVariableDlg::ApplySource(bool focus) {
  bool file = ::IsDlgButtonChecked(m_hWnd, IDC_WV_FROM_FILE) == BST_CHECKED;
  EnableField(IDC_WV_VALUE, !file);
  EnableField(IDC_VAR_FILE, file);
  EnableField(IDC_ED_BROWSE, file);
  if (focus) FocusField(file ? IDC_VAR_FILE : IDC_WV_VALUE);
  UpdateOK();
}

void CWriteVariableDlg::OnSourceClicked() { ApplySource(true); }

// Only the field of the selected source counts, so a value typed earlier does not enable OK while
// the file source is chosen with an empty name.
void CWriteVariableDlg::UpdateOK() {
  bool file = ::IsDlgButtonChecked(m_hWnd, IDC_WV_FROM_FILE) == BST_CHECKED;
  EnableField(IDOK, !FieldText(IDC_VAR_NAME).IsEmpty() && TypeChosenNow() &&
                        !FieldText(file ? IDC_VAR_FILE : IDC_WV_VALUE).IsEmpty());
}

const MessageMap* CWriteVariableDlg::GetMessageMap() const {
  static const MessageMap map(CDialog::GetMessageMap(),
                              {
                                  msgmap::Control(EN_CHANGE, IDC_VAR_NAME, &CWriteVariableDlg::UpdateOK),
                                  msgmap::Control(EN_CHANGE, IDC_WV_VALUE, &CWriteVariableDlg::UpdateOK),
                                  msgmap::Control(EN_CHANGE, IDC_VAR_FILE, &CWriteVariableDlg::UpdateOK),
                                  msgmap::Control(CBN_SELCHANGE, IDC_VAR_TYPE, &CWriteVariableDlg::UpdateOK),
                                  msgmap::Command(IDC_WV_FROM_VALUE, &CWriteVariableDlg::OnSourceClicked),
                                  msgmap::Command(IDC_WV_FROM_FILE, &CWriteVariableDlg::OnSourceClicked),
                                  msgmap::Command(IDC_ED_BROWSE, &CWriteVariableDlg::OnBrowse),
                              });
  return &map;
}

void CWriteVariableDlg::OnBrowse() {
  UpdateData(TRUE);
  // The button is enabled just for the file source, so a chosen path needs no change of m_Source.
  if (!BrowseFile(this, TRUE, "txt", "*.txt", IDS_FILTER_TEXT, m_File)) return;
  UpdateData(FALSE);
  UpdateOK();
}

// ---- WriteVariableUser ------------------------------------------------------------------------------

CWriteVariableUserDlg::CWriteVariableUserDlg(CWnd* parent) : CVariableEditorDlg(IDD_EDIT_WRITE_VARIABLE_USER, HID_EDIT_WRITE_VARIABLE_USER, parent) {}

// The prompt is written even when empty, giving "" as the third argument, for example
// WriteVariableUser "x", "INT", "".
CString CWriteVariableUserDlg::Compose() const {
  CString prompt;
  prompt.Format(", \"%s\"", m_Prompt.GetString());
  return "WriteVariableUser " + ComposeTargetAndType() + prompt;
}

void CWriteVariableUserDlg::ApplyOpeningRules() { ApplyTypeRule(); }

TFieldChecks CWriteVariableUserDlg::FieldChecks() const {
  TFieldChecks checks = TargetChecks();
  checks.push_back({IDC_MULTILINE_TEXT, m_Prompt, kValueField});
  return checks;
}

BOOL CWriteVariableUserDlg::OnInitDialog() {
  FillTypes();
  // Remembered before the base call, because OnDataLoaded uses it up once the controls are filled.
  // From then on the list shows BOOL and would look like a deliberate choice.
  m_StartDisabled = m_Type.IsEmpty();
  ApplyOpeningRules();
  return CDialog::OnInitDialog();
}

void CWriteVariableUserDlg::DoDataExchange(CDataExchange* pDX) {
  ExchangeTarget(pDX);
  DDX_Text(pDX, IDC_MULTILINE_TEXT, m_Prompt);
}

// Without a type name OK starts disabled; from then on it follows the variable name.
void CWriteVariableUserDlg::OnDataLoaded() {
  // Works once: the flag is cleared so that a later load, or a change of name or type, goes
  // through the normal rule in UpdateOK.
  if (m_StartDisabled) {
    m_StartDisabled = false;
    EnableField(IDOK, FALSE);
    return;
  }
  UpdateOK();
}

void CWriteVariableUserDlg::UpdateOK() { EnableField(IDOK, !FieldText(IDC_VAR_NAME).IsEmpty() && TypeChosenNow()); }

const MessageMap* CWriteVariableUserDlg::GetMessageMap() const {
  static const MessageMap map(CDialog::GetMessageMap(),
                              {
                                  msgmap::Control(EN_CHANGE, IDC_VAR_NAME, &CWriteVariableUserDlg::UpdateOK),
                                  msgmap::Control(CBN_SELCHANGE, IDC_VAR_TYPE, &CWriteVariableUserDlg::UpdateOK),
                              });
  return &map;
}

// ---- VariableList -----------------------------------------------------------------------------------

CVariableListDlg::CVariableListDlg(CWnd* parent) : CLineEditorDlg(IDD_VARIABLE_LIST, HID_VARIABLE_LIST_LOCAL, parent) {}

// 0 means "no topic for this kind"; WindowProc then leaves the current help topic alone.
int CVariableListDlg::HelpOfKind(int kind) { return kind >= 0 && kind < 4 ? kListHelps[kind] : 0; }

// The layout depends on the kind. Task "Main" saved to out.txt gives the keyword followed by Main,
// "out.txt"; the Global kind gives the keyword followed directly by "out.txt". An unknown kind
// returns an empty string.
CString CVariableListDlg::Compose() const {
  CString line;
  switch (m_Kind) {
    case 0: {
      // The task is written bare; the reader takes a bare task up to the first comma with its blanks
      // trimmed, so a task with a comma or with blanks at an end is written in quotes.
      CString trimmed = m_Task;
      trimmed.Trim(" \t");
      // "Main" is written bare, while "A,B" or "Main " goes into quotes, where the comma or the
      // blank survives reading. Both formats take the same two arguments.
      const bool bare = m_Task.Find(',') < 0 && trimmed == m_Task;
      line.Format(bare ? "%s %s" : "%s \"%s\"", XclKeywordName(XCLK_VARIABLE_LIST_LOCAL), m_Task.GetString());
      break;
    }
    case 1: line = XclKeywordName(XCLK_VARIABLE_LIST_GLOBAL); break;
    case 2: line = XclKeywordName(XCLK_VARIABLE_LIST_ALL); break;
    case 3: line.Format("%s \"%s\"", XclKeywordName(XCLK_VARIABLE_LIST_FILE), m_TemplateFile.GetString()); break;
    default: return CString();
  }
  if (m_SaveToFile) {
    // The Global and All readers take the file as the first argument, the others behind a comma.
    CString tail;
    tail.Format(m_Kind == 1 || m_Kind == 2 ? " \"%s\"" : ", \"%s\"", m_OutputFile.GetString());
    line += tail;
  }
  return line;
}

void CVariableListDlg::ApplyOpeningRules() {
  if (m_Kind == -1) m_Kind = 0;
}

// Kinds 1 and 2 need no input of their own, so they depend on the save option alone. UpdateOK
// repeats these conditions on the live controls.
bool CVariableListDlg::CanCompose() const {
  if (m_Kind < 0 || m_Kind > 3) return false;
  if (m_Kind == 0 && m_Task.IsEmpty()) return false;
  if (m_Kind == 3 && m_TemplateFile.IsEmpty()) return false;
  return !m_SaveToFile || !m_OutputFile.IsEmpty();
}

// Adds just the texts that Compose writes for the current kind; fields of the other kinds may hold
// leftovers.
TFieldChecks CVariableListDlg::FieldChecks() const {
  TFieldChecks checks;
  if (m_Kind == 0) checks.push_back({IDC_VAR_TASK, m_Task, kTaskField});
  if (m_Kind == 3) checks.push_back({IDC_VL_TEMPLATE, m_TemplateFile, kFileField});
  if (m_SaveToFile) checks.push_back({IDC_VAR_FILE, m_OutputFile, kFileField});
  return checks;
}

LRESULT CVariableListDlg::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_HELP && m_hWnd) {
    // Brings m_Kind up to date with the radio buttons, so that help matches the kind now shown.
    // The new topic must be set before the message goes on to the base class.
    UpdateData(TRUE);
    if (HelpOfKind(m_Kind)) SetHelpId(HelpOfKind(m_Kind));
  }
  return CLineEditorDlg::WindowProc(msg, wParam, lParam);
}

static int KindShown(HWND dlg) {
  // The order of the ids defines the kind numbers 0 to 3 and must match the button order that
  // DDX_Radio uses. -1 means that no button is checked.
  const int ids[] = {IDC_VL_KIND_LOCAL, IDC_VL_KIND_GLOBAL, IDC_VL_KIND_ALL, IDC_VL_KIND_FILE};
  for (int i = 0; i < 4; ++i)
    if (::IsDlgButtonChecked(dlg, ids[i]) == BST_CHECKED) return i;
  return -1;
}

BOOL CVariableListDlg::OnInitDialog() {
  ApplyOpeningRules();
  CDialog::OnInitDialog();
  // Kinds 0 and 3 have put the focus into their field (FALSE: placed).
  const int kind = KindShown(m_hWnd);
  // For these two kinds TRUE would let Windows move the focus away from the field again. Kinds 1
  // and 2 have no field to focus and take the default.
  return kind == 0 || kind == 3 ? FALSE : TRUE;
}

// Exchanges the texts of disabled fields too, so a task or template survives switching to another
// kind and back.
void CVariableListDlg::DoDataExchange(CDataExchange* pDX) {
  DDX_Radio(pDX, IDC_VL_KIND_LOCAL, m_Kind);
  DDX_Text(pDX, IDC_VAR_TASK, m_Task);
  DDX_Text(pDX, IDC_VL_TEMPLATE, m_TemplateFile);
  DDX_Check(pDX, IDC_VL_SAVE, m_SaveToFile);
  DDX_Text(pDX, IDC_VAR_FILE, m_OutputFile);
}

// The two calls set up separate groups of controls, one ruled by the kind and one by the save box.
// They rely on the buttons already showing the members' values.
void CVariableListDlg::OnDataLoaded() {
  ApplyKind(true);
  OnSaveClicked();
}


// The task field belongs to kind 0, the template field and its browse button to kind 3. Enabling
// comes first so that the focus can land in the field.
void CVariableListDlg::ApplyKind(bool focus) {
  int kind = KindShown(m_hWnd);
  EnableField(IDC_VAR_TASK, kind == 0);
  EnableField(IDC_VL_TEMPLATE, kind == 3);
  EnableField(IDC_VL_BROWSE_TEMPLATE, kind == 3);
  if (focus && kind == 0) FocusField(IDC_VAR_TASK);
  if (focus && kind == 3) FocusField(IDC_VL_TEMPLATE);
  UpdateOK();
}

void CVariableListDlg::OnKindClicked() { ApplyKind(true); }

void CVariableListDlg::OnSaveClicked() {
  BOOL save = IsFieldChecked(IDC_VL_SAVE);
  EnableField(IDC_VAR_FILE, save);
  EnableField(IDC_ED_BROWSE, save);
  UpdateOK();
}

// Starts from "a kind is chosen", and the tests below can only take the permission away. Kind 0
// with a task but a ticked save box and no file name therefore leaves OK disabled.
void CVariableListDlg::UpdateOK() {
  int kind = KindShown(m_hWnd);
  bool ok = kind >= 0;
  if (kind == 0 && FieldText(IDC_VAR_TASK).IsEmpty()) ok = false;
  if (kind == 3 && FieldText(IDC_VL_TEMPLATE).IsEmpty()) ok = false;
  if (IsFieldChecked(IDC_VL_SAVE) && FieldText(IDC_VAR_FILE).IsEmpty()) ok = false;
  EnableField(IDOK, ok);
}

const MessageMap* CVariableListDlg::GetMessageMap() const {
  static const MessageMap map(CDialog::GetMessageMap(),
                              {
                                  msgmap::Command(IDC_VL_KIND_LOCAL, &CVariableListDlg::OnKindClicked),
                                  msgmap::Command(IDC_VL_KIND_GLOBAL, &CVariableListDlg::OnKindClicked),
                                  msgmap::Command(IDC_VL_KIND_ALL, &CVariableListDlg::OnKindClicked),
                                  msgmap::Command(IDC_VL_KIND_FILE, &CVariableListDlg::OnKindClicked),
                                  msgmap::Command(IDC_VL_SAVE, &CVariableListDlg::OnSaveClicked),
                                  msgmap::Control(EN_CHANGE, IDC_VAR_TASK, &CVariableListDlg::UpdateOK),
                                  msgmap::Control(EN_CHANGE, IDC_VAR_FILE, &CVariableListDlg::UpdateOK),
                                  msgmap::Control(EN_CHANGE, IDC_VL_TEMPLATE, &CVariableListDlg::UpdateOK),
                                  msgmap::Command(IDC_ED_BROWSE, &CVariableListDlg::OnBrowseOutput),
                                  msgmap::Command(IDC_VL_BROWSE_TEMPLATE, &CVariableListDlg::OnBrowseTemplate),
                              });
  return &map;
}

void CVariableListDlg::OnBrowseOutput() {
  UpdateData(TRUE);
  if (!BrowseFile(this, FALSE, "txt", "VariableList1", IDS_FILTER_TEXT, m_OutputFile)) return;
  UpdateData(FALSE);
  UpdateOK();
}

void CVariableListDlg::OnBrowseTemplate() {
  UpdateData(TRUE);
  if (!BrowseFile(this, TRUE, "tpl", nullptr, IDS_FILTER_TEMPLATE, m_TemplateFile)) return;
  UpdateData(FALSE);
  UpdateOK();
}

// ---- WriteVariableListToPLC -------------------------------------------------------------------------

CWriteVariableListToPLCDlg::CWriteVariableListToPLCDlg(CWnd* parent)
    : CLineEditorDlg(IDD_WRITE_VARIABLE_LIST_TO_PLC, HID_WRITE_VARIABLE_LIST_TO_PLC, parent) {}

CString CWriteVariableListToPLCDlg::Compose() const {
  CString line;
  line.Format("%s \"%s\"", XclKeywordName(XCLK_WRITE_VARIABLE_LIST_TO_PLC), m_File.GetString());
  return line;
}

TFieldChecks CWriteVariableListToPLCDlg::FieldChecks() const { return {{IDC_VAR_FILE, m_File, kFileField}}; }

void CWriteVariableListToPLCDlg::DoDataExchange(CDataExchange* pDX) { DDX_Text(pDX, IDC_VAR_FILE, m_File); }
// The file name is the command's sole argument and so the sole condition for OK.
void CWriteVariableListToPLCDlg::UpdateOK() { EnableField(IDOK, !FieldText(IDC_VAR_FILE).IsEmpty()); }

const MessageMap* CWriteVariableListToPLCDlg::GetMessageMap() const {
  static const MessageMap map(CDialog::GetMessageMap(),
                              {
                                  msgmap::Control(EN_CHANGE, IDC_VAR_FILE, &CWriteVariableListToPLCDlg::UpdateOK),
                                  msgmap::Command(IDC_ED_BROWSE, &CWriteVariableListToPLCDlg::OnBrowse),
                              });
  return &map;
}

void CWriteVariableListToPLCDlg::OnBrowse() {
  UpdateData(TRUE);
  if (!BrowseFile(this, TRUE, "txt", "*.txt", IDS_FILTER_TEXT, m_File)) return;
  UpdateData(FALSE);
  UpdateOK();
}

// ---- VariableWatch ----------------------------------------------------------------------------------

CVariableWatchConfigDlg::CVariableWatchConfigDlg(CWnd* parent) : CLineEditorDlg(IDD_EDIT_VARIABLE_WATCH, HID_EDIT_VARIABLE_WATCH, parent) {}

CString CVariableWatchConfigDlg::Compose() const {
  CString line;
  // The cast matches the unsigned period to %d; it keeps its value because CanCompose and the
  // range check stop at kMaxPeriod. watch.tpl with the default period gives "watch.tpl", "1000".
  line.Format("%s \"%s\", \"%d\"", XclKeywordName(XCLK_VARIABLE_WATCH), m_File.GetString(), static_cast<int>(m_Period));
  return line;
}

// 0 stands for "not set" when the editor opens. The replacement happens just then; a 0 typed later
// lies within the range check and is kept.
void CVariableWatchConfigDlg::ApplyOpeningRules() {
  if (m_Period == 0) m_Period = 1000;
}

// m_Period is unsigned, so the upper bound is the one that needs testing.
bool CVariableWatchConfigDlg::CanCompose() const { return !m_File.IsEmpty() && m_Period <= kMaxPeriod; }

TFieldChecks CVariableWatchConfigDlg::FieldChecks() const { return {{IDC_VAR_FILE, m_File, kFileField}}; }

BOOL CVariableWatchConfigDlg::OnInitDialog() {
  // Must precede the base call, or the field would show 0 in place of 1000.
  ApplyOpeningRules();
  return CDialog::OnInitDialog();
}

void CVariableWatchConfigDlg::DoDataExchange(CDataExchange* pDX) {
  DDX_Text(pDX, IDC_VAR_FILE, m_File);
  DDX_Text(pDX, IDC_WATCH_PERIOD, m_Period);
  // Has to follow the DDX_Text of the same field directly, since a failed check sends the user
  // back to the control exchanged last. It has an effect only when the controls are read, not when
  // they are filled.
  DDV_MinMaxUInt(pDX, m_Period, 0, kMaxPeriod);
}

// Looks at the file name alone, although a change of the period calls it too. A period out of
// range is caught by the check in DoDataExchange.
void CVariableWatchConfigDlg::UpdateOK() { EnableField(IDOK, !FieldText(IDC_VAR_FILE).IsEmpty()); }

const MessageMap* CVariableWatchConfigDlg::GetMessageMap() const {
  static const MessageMap map(CDialog::GetMessageMap(),
                              {
                                  msgmap::Control(EN_CHANGE, IDC_VAR_FILE, &CVariableWatchConfigDlg::UpdateOK),
                                  msgmap::Control(EN_CHANGE, IDC_WATCH_PERIOD, &CVariableWatchConfigDlg::UpdateOK),
                                  msgmap::Command(IDC_ED_BROWSE, &CVariableWatchConfigDlg::OnBrowse),
                              });
  return &map;
}

void CVariableWatchConfigDlg::OnBrowse() {
  // Keeps a period that was typed but not yet stored; the UpdateData(FALSE) after a successful
  // choice would otherwise reset it.
  UpdateData(TRUE);
  if (!BrowseFile(this, TRUE, "tpl", nullptr, IDS_FILTER_TEMPLATE, m_File)) return;
  UpdateData(FALSE);
  UpdateOK();
}
