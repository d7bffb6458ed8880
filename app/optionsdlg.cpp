// The options dialog: general settings and CompactFlash-creation settings, validated and written
// to [OptionsGeneral] and [OptionsCFCreation]; it may change this instance's log-file name.
#include "app/optionsdlg.h"

#include <cstdio>

#include "core/fileutil.h"
#include "core/globals.h"
#include "core/sharedloglist.h"
#include "core/ui/uihelpers.h"
#include "platform/win/commdlg.h"
#include "platform/win/msgbox.h"
#include "resources/dlg_flow_var_editors.h"
#include "resources/dlg_options.h"
#include "resources/menu_main.h"

namespace {

// With arg, AfxFormatString1 puts it in place of %1 in the string resource; without arg the string
// is shown as it stands. ValidateAndSave passes the log path for a name in use and the ini path
// for a failed write.
void ShowOptionsError(HWND owner, UINT stringId, LPCTSTR arg = nullptr) {
  CString text;
  if (arg)
    AfxFormatString1(text, stringId, arg);
  else
    text.LoadString(stringId);
  ::MessageBox(owner, text, "QAP Transfer", MB_OK | MB_ICONERROR);
}

// A number field: its value when it holds one; else the platform's message and the old value.
int ReadIntField(HWND page, int id, int previous) {
  BOOL ok = FALSE;
  // TRUE asks for a signed number, so "-5" arrives as -5 and is turned down by the range check in
  // ValidateAndSave instead of becoming a huge positive value. An empty field leaves ok at FALSE.
  int v = static_cast<int>(::GetDlgItemInt(page, id, &ok, TRUE));
  if (ok) return v;
  AfxMessageBox(AFX_IDP_PARSE_INT, MB_OK | MB_ICONEXCLAMATION);
  return previous;
}

}  // namespace

// ---- general page --------------------------------------------------------------------------------

COptionsGeneralPage::COptionsGeneralPage() : CPropertyPage(IDD_OPTIONS_GENERAL) {}

const MessageMap* COptionsGeneralPage::GetMessageMap() const {
  // Built on the first call, then shared by all instances of the page. Edit fields report through
  // EN_CHANGE, check boxes through their click command. The create-log box has its own handler
  // because its state also decides which log controls are enabled.
  static const MessageMap map(CPropertyPage::GetMessageMap(), {
      msgmap::Control(EN_CHANGE, IDC_OPT_LOG_NAME, &COptionsGeneralPage::OnChange),
      msgmap::Control(EN_CHANGE, IDC_OPT_TIMEOUT, &COptionsGeneralPage::OnChange),
      msgmap::Control(EN_CHANGE, IDC_OPT_RETRY, &COptionsGeneralPage::OnChange),
      msgmap::Command(IDC_OPT_OVERWRITE_LOG, &COptionsGeneralPage::OnChange),
      msgmap::Command(IDC_OPT_BREAK_ON_ERROR, &COptionsGeneralPage::OnChange),
      msgmap::Command(IDC_OPT_STRIP_LIBRARY, &COptionsGeneralPage::OnChange),
      msgmap::Command(IDC_OPT_CREATE_LOG, &COptionsGeneralPage::OnCreateLogClicked),
      msgmap::Command(IDC_OPT_BROWSE, &COptionsGeneralPage::OnBrowse),
      msgmap::Command(IDC_OPT_GENERAL_DEFAULTS, &COptionsGeneralPage::OnDefaults),
  });
  return &map;
}

// F1 is answered here and not passed on: the default handling of WM_HELP sends it to the parent
// window, where COptionsDlg would open its own topic as well.
LRESULT COptionsGeneralPage::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_HELP) {
    ShowHelp(HID_OPTIONS_GENERAL);
    return TRUE;
  }
  return CPropertyPage::WindowProc(msg, wParam, lParam);
}

BOOL COptionsGeneralPage::OnInitDialog() {
  WriteControls();
  return TRUE;
}

// Runs when the page opens and after LoadDefaults. SetDlgItemText makes an edit field send
// EN_CHANGE, which reaches OnChange and enables Apply, so the call that disables Apply has to stay
// behind the last field.
void COptionsGeneralPage::WriteControls() {
  CheckDlgButton(IDC_OPT_CREATE_LOG, m_CreateLogFile ? 1 : 0);
  SetDlgItemText(IDC_OPT_LOG_NAME, m_LogFileName);
  CheckDlgButton(IDC_OPT_OVERWRITE_LOG, m_OverwriteLogFile ? 1 : 0);
  SetDlgItemInt(IDC_OPT_TIMEOUT, static_cast<UINT>(m_TimeOut));
  SetDlgItemInt(IDC_OPT_RETRY, static_cast<UINT>(m_RetryTime));
  CheckDlgButton(IDC_OPT_BREAK_ON_ERROR, m_OnErrorBreak ? 1 : 0);
  CheckDlgButton(IDC_OPT_STRIP_LIBRARY, m_StripLibraryInfo ? 1 : 0);
  // Reads the state of the create-log box, so the box must be set first; CheckDlgButton sends no
  // click that would run OnCreateLogClicked.
  UpdateEnabling();
  // Filling the fields is no change of the user's.
  if (m_pOptions) m_pOptions->EnableApply(FALSE);
}

// Needs the page's window; ValidateAndSave tests m_hWnd before calling. Greyed log controls are
// read too, so the name and the overwrite choice survive while the log is switched off.
void COptionsGeneralPage::ReadControls() {
  m_CreateLogFile = IsDlgButtonChecked(IDC_OPT_CREATE_LOG) ? 1 : 0;
  GetDlgItemText(IDC_OPT_LOG_NAME, m_LogFileName);
  m_OverwriteLogFile = IsDlgButtonChecked(IDC_OPT_OVERWRITE_LOG) ? 1 : 0;
  m_TimeOut = ReadIntField(m_hWnd, IDC_OPT_TIMEOUT, m_TimeOut);
  m_RetryTime = ReadIntField(m_hWnd, IDC_OPT_RETRY, m_RetryTime);
  m_OnErrorBreak = IsDlgButtonChecked(IDC_OPT_BREAK_ON_ERROR) ? 1 : 0;
  m_StripLibraryInfo = IsDlgButtonChecked(IDC_OPT_STRIP_LIBRARY) ? 1 : 0;
}

void COptionsGeneralPage::UpdateEnabling() {
  BOOL on = IsDlgButtonChecked(IDC_OPT_CREATE_LOG) ? TRUE : FALSE;
  for (int id : {IDC_OPT_LOG_NAME, IDC_OPT_BROWSE, IDC_OPT_OVERWRITE_LOG}) ::EnableWindow(::GetDlgItem(m_hWnd, id), on);
}

// Sets the members only; the caller shows them with WriteControls. "Log.txt" has no folder here:
// ValidateAndSave resolves it against g_BaseDirectory before it is compared or stored.
void COptionsGeneralPage::LoadDefaults() {
  m_CreateLogFile = 1;
  m_LogFileName = "Log.txt";
  m_OverwriteLogFile = 0;
  m_TimeOut = 60;
  m_RetryTime = 0;
  m_OnErrorBreak = 1;
  m_StripLibraryInfo = 0;
}

void COptionsGeneralPage::OnChange() {
  if (m_pOptions) m_pOptions->EnableApply(TRUE);
}

void COptionsGeneralPage::OnCreateLogClicked() {
  UpdateEnabling();
  OnChange();
}

void COptionsGeneralPage::OnBrowse() {
  CString all, filter;
  all.LoadString(IDS_ED_ALL_FILES);
  filter.Format("%s (*.*)|*.*||", all.GetString());
  CString current;
  GetDlgItemText(IDC_OPT_LOG_NAME, current);
  // FALSE makes this a save dialog, so the name of a log file that does not exist yet can be
  // chosen.
  CFileDialog dlg(FALSE, nullptr, current, OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY, filter, this);
  if (dlg.DoModal() != IDOK) return;
  SetDlgItemText(IDC_OPT_LOG_NAME, dlg.GetPathName());
  OnChange();
}

// WriteControls ends by disabling Apply, so OnChange must come after it. The defaults reach the
// settings only through OK or Apply.
void COptionsGeneralPage::OnDefaults() {
  LoadDefaults();
  WriteControls();
  OnChange();
}

// ---- CompactFlash page -----------------------------------------------------------------------------

COptionsCFCreationPage::COptionsCFCreationPage() : CPropertyPage(IDD_OPTIONS_CFCREATION) {}

const MessageMap* COptionsCFCreationPage::GetMessageMap() const {
  static const MessageMap map(CPropertyPage::GetMessageMap(), {
      msgmap::Command(IDC_OPT_SAVE_PROJECT, &COptionsCFCreationPage::OnChange),
      msgmap::Command(IDC_OPT_SAVE_NONE, &COptionsCFCreationPage::OnChange),
      msgmap::Command(IDC_OPT_DELETE_TEMP, &COptionsCFCreationPage::OnChange),
      msgmap::Command(IDC_OPT_KEEP_TEMP, &COptionsCFCreationPage::OnChange),
      msgmap::Command(IDC_OPT_QUICK_FORMAT, &COptionsCFCreationPage::OnChange),
      msgmap::Command(IDC_OPT_CF_DEFAULTS, &COptionsCFCreationPage::OnDefaults),
  });
  return &map;
}

LRESULT COptionsCFCreationPage::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_HELP) {
    ShowHelp(HID_OPTIONS_CFCREATION);
    return TRUE;
  }
  return CPropertyPage::WindowProc(msg, wParam, lParam);
}

BOOL COptionsCFCreationPage::OnInitDialog() {
  // -1 is the member's starting value for "not set". It becomes 0 here so that the first button of
  // each pair is chosen.
  if (m_SaveType == -1) m_SaveType = 0;
  if (m_KeepTempFiles == -1) m_KeepTempFiles = 0;
  WriteControls();
  return TRUE;
}

void COptionsCFCreationPage::WriteControls() {
  // CheckRadioButton clears every button whose id lies between the first two arguments, so the ids
  // of a pair must stay together. A value other than 1 selects the first button.
  CheckRadioButton(IDC_OPT_SAVE_PROJECT, IDC_OPT_SAVE_NONE, m_SaveType == 1 ? IDC_OPT_SAVE_NONE : IDC_OPT_SAVE_PROJECT);
  CheckRadioButton(IDC_OPT_DELETE_TEMP, IDC_OPT_KEEP_TEMP, m_KeepTempFiles == 1 ? IDC_OPT_KEEP_TEMP : IDC_OPT_DELETE_TEMP);
  CheckDlgButton(IDC_OPT_QUICK_FORMAT, m_QuickFormat ? 1 : 0);
  if (m_pOptions) m_pOptions->EnableApply(FALSE);
}

void COptionsCFCreationPage::ReadControls() {
  m_SaveType = IsDlgButtonChecked(IDC_OPT_SAVE_NONE) ? 1 : 0;
  m_KeepTempFiles = IsDlgButtonChecked(IDC_OPT_KEEP_TEMP) ? 1 : 0;
  m_QuickFormat = IsDlgButtonChecked(IDC_OPT_QUICK_FORMAT) ? 1 : 0;
}

void COptionsCFCreationPage::OnChange() {
  if (m_pOptions) m_pOptions->EnableApply(TRUE);
}

void COptionsCFCreationPage::OnDefaults() {
  m_SaveType = 0;
  m_KeepTempFiles = 0;
  m_QuickFormat = 1;
  WriteControls();
  OnChange();
}

// ---- the dialog -------------------------------------------------------------------------------------

COptionsDlg::COptionsDlg(CWnd* parent) : CDialog(IDD_OPTIONS, parent), m_Sheet("") {}

const MessageMap* COptionsDlg::GetMessageMap() const {
  static const MessageMap map(CDialog::GetMessageMap(), {
      msgmap::Command(IDC_OPTIONS_APPLY, &COptionsDlg::OnApply),
  });
  return &map;
}

LRESULT COptionsDlg::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_HELP) {
    ShowHelp(HID_OPTIONS_GENERAL);
    return TRUE;
  }
  return CDialog::WindowProc(msg, wParam, lParam);
}

BOOL COptionsDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  TOptionsGeneral general{};
  // The page members are filled before the sheet is created, because each page copies them into
  // its controls in its own OnInitDialog.
  m_Store.ReadOptionsGeneral(general);
  m_General.m_CreateLogFile = general.CreateLogFile;
  m_General.m_LogFileName = g_LogFileName;  // the name this instance uses
  m_General.m_OverwriteLogFile = general.OverwriteLogFile;
  m_General.m_TimeOut = general.TimeOut;
  m_General.m_RetryTime = general.RetryTime;
  m_General.m_OnErrorBreak = general.OnErrorBreak;
  m_General.m_StripLibraryInfo = general.StripLibraryInfo;
  TOptionsCFCreation cf{};
  m_Store.ReadOptionsCFCreation(cf);
  m_CFCreation.m_SaveType = cf.SaveType;
  m_CFCreation.m_KeepTempFiles = cf.KeepTempFiles;
  m_CFCreation.m_QuickFormat = cf.QuickFormat;
  m_Sheet.AddPage(&m_General);
  m_Sheet.AddPage(&m_CFCreation);
  // Set before Create, so that a page filling its fields can already reach EnableApply through
  // this pointer.
  m_General.m_pOptions = this;
  m_CFCreation.m_pOptions = this;
  m_Sheet.Create(this, WS_CHILD | WS_VISIBLE);
  // Nothing differs from the stored settings yet, whatever notifications the filling of the pages
  // has sent.
  EnableApply(FALSE);
  return TRUE;
}

void COptionsDlg::EnableApply(BOOL enable) { ::EnableWindow(::GetDlgItem(m_hWnd, IDC_OPTIONS_APPLY), enable); }

BOOL COptionsDlg::ValidateAndSave() {
  // A page without a window has no controls to read; its members still hold what OnInitDialog
  // loaded, and those values are checked and written back.
  if (m_General.m_hWnd) m_General.ReadControls();
  if (m_CFCreation.m_hWnd) m_CFCreation.ReadControls();
  // Both limits are allowed: 0 and 3600 pass, -1 and 3601 are refused.
  if (m_General.m_TimeOut < 0 || m_General.m_TimeOut > 3600) {
    ShowOptionsError(m_hWnd, IDS_TIMEOUT_RANGE);
    // Page 0 is the general page, the first one added. It must be in front before the focus can go
    // to its field.
    m_Sheet.SetActivePage(0);
    ::SetFocus(::GetDlgItem(m_General.m_hWnd, IDC_OPT_TIMEOUT));
    return FALSE;
  }
  if (m_General.m_RetryTime < 0 || m_General.m_RetryTime > 3600) {
    ShowOptionsError(m_hWnd, IDS_RETRY_TIME_RANGE);
    m_Sheet.SetActivePage(0);
    ::SetFocus(::GetDlgItem(m_General.m_hWnd, IDC_OPT_RETRY));
    return FALSE;
  }
  CString name = m_General.m_LogFileName;
  if (name.IsEmpty()) name = "Log.txt";
  // Gives the name the form used for the comparison with g_LogFileName and for the test in the
  // shared list. The comparison ignores case, so a change of case alone does not count as a new
  // name.
  ResolvePath(name, g_BaseDirectory);
  if (name.CompareNoCase(g_LogFileName) != 0) {
    if (g_SharedLogFileList.Contains(name)) {
      ShowOptionsError(m_hWnd, IDS_LOG_IN_USE, name);
      return FALSE;
    }
    // This instance's entry in the list of log files in use follows the new name.
    if (g_SharedLogFileList.IsOpen()) g_SharedLogFileList.Replace(g_LogFileName, name);
    g_LogFileName = name;
  }
  TOptionsGeneral general{};
  general.CreateLogFile = m_General.m_CreateLogFile;
  snprintf(general.LogFileName, sizeof general.LogFileName, "%s", name.GetString());
  general.OverwriteLogFile = m_General.m_OverwriteLogFile;
  general.TimeOut = m_General.m_TimeOut;
  general.RetryTime = m_General.m_RetryTime;
  general.OnErrorBreak = m_General.m_OnErrorBreak;
  general.StripLibraryInfo = m_General.m_StripLibraryInfo;
  TOptionsCFCreation cf{};
  // The CompactFlash members can still be -1 when that page never ran its OnInitDialog; 0 is
  // stored then, the same value the page would have shown.
  cf.SaveType = m_CFCreation.m_SaveType < 0 ? 0 : m_CFCreation.m_SaveType;
  cf.KeepTempFiles = m_CFCreation.m_KeepTempFiles < 0 ? 0 : m_CFCreation.m_KeepTempFiles;
  cf.QuickFormat = m_CFCreation.m_QuickFormat;
  // Both sections are written before either result is tested, so a failure of the first does not
  // keep the second from being tried.
  int a = m_Store.WriteOptionsGeneral(general);
  int b = m_Store.WriteOptionsCFCreation(cf);
  if (!a || !b) {
    ShowOptionsError(m_hWnd, IDS_OPTIONS_READ_ONLY, m_Store.GetIniPath());
    return FALSE;
  }
  g_GeneralOptions.Reload();
  return TRUE;
}

void COptionsDlg::OnOK() {
  if (ValidateAndSave()) EndDialog(IDOK);
}

void COptionsDlg::OnApply() {
  if (ValidateAndSave()) EnableApply(FALSE);
}
