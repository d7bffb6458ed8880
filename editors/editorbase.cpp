// The editor pattern: help, OK checks, browsing, the several-files flow.
#include "editors/editorbase.h"

#include "core/fileutil.h"
#include "editors/linetext.h"
#include "core/ui/uihelpers.h"
#include "platform/win/commdlg.h"
#include "platform/win/controls.h"
#include "platform/win/msgbox.h"
#include "resources/dlg_editors.h"

namespace {
// A function-local static is built on first use, so a handler can be set even during the start-up
// of other static objects.
EditorHelpHandler& HelpHandler() {
  static EditorHelpHandler handler;
  return handler;
}
}  // namespace

void SetEditorHelpHandler(EditorHelpHandler handler) { HelpHandler() = std::move(handler); }

CEditorDlg::CEditorDlg(UINT templateId, int helpId, CWnd* parent) : CDialog(templateId, parent), m_HelpId(helpId) {}

LRESULT CEditorDlg::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  // An editor without its own topic passes the message to the base class. Otherwise TRUE marks it
  // as handled, so the request does not travel on to the parent and open a second topic.
  if (msg == WM_HELP && m_HelpId != 0) {
    if (HelpHandler())
      HelpHandler()(m_HelpId);
    else
      ShowHelp(m_HelpId);
    return TRUE;
  }
  return CDialog::WindowProc(msg, wParam, lParam);
}

CString CEditorDlg::FieldText(int id) const { return GetWindowTextString(::GetDlgItem(m_hWnd, id)); }
BOOL CEditorDlg::IsFieldChecked(int id) const { return ::IsDlgButtonChecked(m_hWnd, id) == BST_CHECKED; }
void CEditorDlg::EnableField(int id, BOOL enable) { ::EnableWindow(::GetDlgItem(m_hWnd, id), enable); }
void CEditorDlg::ShowField(int id, BOOL show) { ::ShowWindow(::GetDlgItem(m_hWnd, id), show ? SW_SHOW : SW_HIDE); }
void CEditorDlg::FocusField(int id) { GotoDlgCtrl(GetDlgItem(id)); }

CString CEditorDlg::ComboItemText(int id, int index) const {
  // The wrapper merely borrows the control's window. Keep Detach on every path out, since an MFC
  // window object destroys a window it still holds when it goes out of scope.
  CComboBox box;
  box.Attach(::GetDlgItem(m_hWnd, id));
  CString text;
  // The range test lets callers pass the -1 of a combo without a selection and get an empty text.
  if (index >= 0 && index < box.GetCount()) box.GetLBText(index, text);
  box.Detach();
  return text;
}

void CEditorDlg::SetButtonIcon(int id, HICON icon) {
  CButton button;
  button.Attach(::GetDlgItem(m_hWnd, id));
  button.SetIcon(icon);
  button.Detach();
}

void CEditorDlg::SetPictureIcon(int id, HICON icon) {
  CStatic picture;
  picture.Attach(::GetDlgItem(m_hWnd, id));
  picture.SetIcon(icon);
  picture.Detach();
}

// fieldSize counts the terminating null: with 260, a value of 259 characters passes and one of 260
// is refused.
bool CEditorDlg::CheckFitsField(int id, const CString& value, int fieldSize) {
  if (value.GetLength() < fieldSize) return true;
  // The exchange object is in save mode, in which DDV_MaxChars validates. PrepareEditCtrl names
  // the control that receives the focus; the validator then shows its message and throws, and the
  // exception is turned into false here.
  CDataExchange dx(this, TRUE);
  dx.PrepareEditCtrl(id);
  try {
    DDV_MaxChars(&dx, value, fieldSize - 1);
  } catch (CUserException&) {
    return false;
  }
  return false;
}

bool CEditorDlg::CheckNoDelimiter(int id, const CString& value, char delimiter) {
  if (value.Find(delimiter) < 0) return true;
  // The character shown in the other kind of quotes.
  char shown[4] = {delimiter == '"' ? '\'' : '"', delimiter, delimiter == '"' ? '\'' : '"', 0};
  // The message box comes before the focus change, so that the cursor is in the refused field once
  // the box is closed.
  ShowErrorFormat1(m_hWnd, IDS_ED_VALUE_HOLDS_DELIMITER, shown);
  FocusField(id);
  return false;
}

// Compares upper-case copies but returns the entry of the caller's own list, which keeps its
// spelling and stays valid after the local strings are gone.
const char* FindItemKey(const TFieldCheck& check) {
  if (!check.keys) return nullptr;
  CString upper = check.value;
  upper.MakeUpper();
  for (const char* const* k = check.keys; *k; ++k) {
    CString key = *k;
    key.MakeUpper();
    // Goes on past hits inside a longer word. With key "Size=" and value "MaxSize=1 size=2", the
    // hit at 3 follows an X and is skipped, and the one at 10 follows a blank and counts.
    for (int at = upper.Find(key); at >= 0; at = upper.Find(key, at + 1)) {
      // The test for position 0 comes first, so the character before the hit is read only where
      // there is one.
      if (at == 0 || (!check.keysAtStartOnly && (upper[at - 1] == ' ' || upper[at - 1] == '\t'))) return *k;
      // Find returns the leftmost hit. If that is not at the start, no later one can be, so the
      // next key is tried.
      if (check.keysAtStartOnly) break;
    }
  }
  return nullptr;
}

// Applies the same tests as RunFieldChecks without messages or focus. A new kind of check has to
// go into both, or WouldCompose and OK would disagree.
bool FieldChecksPass(const TFieldChecks& checks) {
  for (const TFieldCheck& c : checks) {
    // A size of 0 means no limit and skips the length test.
    if (c.fieldSize > 0 && c.value.GetLength() >= c.fieldSize) return false;
    for (const char* d = c.delimiters; d && *d; ++d)
      if (c.value.Find(*d) >= 0) return false;
    if (FindItemKey(c)) return false;
  }
  return true;
}

bool CEditorDlg::CheckNoItemKey(const TFieldCheck& check) {
  const char* key = FindItemKey(check);
  if (!key) return true;
  CString shown;
  shown.Format("\"%s\"", key);
  ShowErrorFormat1(m_hWnd, IDS_ED_VALUE_HOLDS_DELIMITER, shown);
  FocusField(check.id);
  return false;
}

bool CEditorDlg::RunFieldChecks(const TFieldChecks& checks) {
  for (const TFieldCheck& c : checks) {
    // A null or empty delimiter list runs no test. For one value, delimiters come first, then item
    // keys, then length, which decides the message shown when several are wrong.
    for (const char* d = c.delimiters; d && *d; ++d)
      if (!CheckNoDelimiter(c.id, c.value, *d)) return false;
    if (!CheckNoItemKey(c)) return false;
    if (c.fieldSize > 0 && !CheckFitsField(c.id, c.value, c.fieldSize)) return false;
  }
  return true;
}

void CLineEditorDlg::OnOK() {
  // The order matters: the members are refreshed first, and FieldChecks copies their values only
  // after the editor's own checks have passed. Short-circuiting stops at the first refusal, so one
  // message appears and the dialog stays open.
  if (!UpdateData(TRUE) || !CheckBeforeCompose() || !RunFieldChecks(FieldChecks())) return;
  // Stored before EndDialog, so GetCommand has the line when DoModal returns.
  m_Command = Compose();
  if (m_Command.IsEmpty()) return;
  EndDialog(IDOK);
}

void CEditorDlg::ShowError(UINT stringId) { ShowErrorString(m_hWnd, stringId); }

bool CEditorDlg::BrowseFolder(CString& field) {
  CString title;
  title.LoadString(IDS_SELECT_TARGET_FOLDER);
  // The field may hold any typed text, so it is offered as the starting folder only if it exists.
  CString preselect = !field.IsEmpty() && DirectoryExists(field) ? field : CString();
  CString chosen;
  if (!BrowseForFolder(m_hWnd, title, preselect.IsEmpty() ? nullptr : preselect.GetString(), chosen)) return false;
  field = chosen;
  return true;
}

bool ChooseFiles(CWnd* owner, const TFileBrowse& spec, CStringArray& paths, int& filterIndex) {
  CString filter;
  // A composed filter wins over the string-table id; with neither, the dialog gets a null filter.
  if (spec.filterText)
    filter = spec.filterText;
  else if (spec.filterString)
    filter.LoadString(spec.filterString);
  CFileDialog dlg(spec.open, spec.defExt, spec.initialName, spec.flags, filter.IsEmpty() ? nullptr : filter.GetString(),
                  owner);
  if (dlg.DoModal() != IDOK) return false;
  // Cleared only after OK, which keeps the caller's list intact on Cancel.
  paths.RemoveAll();
  void* pos = dlg.GetStartPosition();
  while (pos) paths.Add(dlg.GetNextPathName(pos));
  if (paths.GetSize() == 0) return false;
  filterIndex = static_cast<int>(dlg.m_ofn.nFilterIndex);
  return true;
}

bool ChooseFile(CWnd* owner, const TFileBrowse& spec, CString& path) {
  CStringArray paths;
  // Required by ChooseFiles but not passed on; the caller gets just the first path.
  int filterIndex = 1;
  if (!ChooseFiles(owner, spec, paths, filterIndex)) return false;
  path = paths[0];
  return true;
}

bool ChooseOpenFile(CWnd* owner, UINT filter, CString& path) {
  TFileBrowse spec;
  spec.flags = OFN_FILEMUSTEXIST;
  spec.filterString = filter;
  return ChooseFile(owner, spec, path);
}

bool WriteChosenPaths(CWnd* owner, const CStringArray& paths, LPCTSTR separator, CString& field) {
  if (paths.GetSize() == 0) return false;
  // A single path skips the question and is stored unchanged, so separator matters for two or
  // more.
  if (paths.GetSize() == 1) {
    field = paths[0];
    return true;
  }
  CPathTypeDlg question(owner);
  if (question.DoModal() != IDOK) return false;
  field = JoinChosenPaths(paths, question.m_Relative != 0, question.m_RelativeFolder, separator);
  return true;
}

// ---- CPathTypeDlg ----
CPathTypeDlg::CPathTypeDlg(CWnd* parent) : CDialog(IDD_PATH_TYPE, parent) {}

void CPathTypeDlg::DoDataExchange(CDataExchange* pDX) {
  DDX_Check(pDX, IDC_PATH_RELATIVE, m_Relative);
  DDX_Text(pDX, IDC_PATH_RELATIVE_FOLDER, m_RelativeFolder);
}

void CPathTypeDlg::OnDataLoaded() {
  ::EnableWindow(::GetDlgItem(m_hWnd, IDC_PATH_RELATIVE_FOLDER), m_Relative != 0);
}

const MessageMap* CPathTypeDlg::GetMessageMap() const {
  static const MessageMap map(CDialog::GetMessageMap(),
                              {msgmap::Command(IDC_PATH_RELATIVE, &CPathTypeDlg::OnRelativeClicked)});
  return &map;
}

void CPathTypeDlg::OnRelativeClicked() {
  // Reads the check box itself, because m_Relative keeps its old value until the next data
  // exchange.
  BOOL on = ::IsDlgButtonChecked(m_hWnd, IDC_PATH_RELATIVE) == BST_CHECKED;
  HWND edit = ::GetDlgItem(m_hWnd, IDC_PATH_RELATIVE_FOLDER);
  ::EnableWindow(edit, on);
  // Comes after the enabling, since a disabled edit cannot be typed into.
  if (on) GotoDlgCtrl(GetDlgItem(IDC_PATH_RELATIVE_FOLDER));
}
