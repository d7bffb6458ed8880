// The generic question and progress dialogs.
#include "core/ui/genericdlgs.h"

#include "resources/resource.h"

// With one unit per character and width 5, "C:\ab\cd" first exceeds the field at the prefix
// "C:\ab\"; the line ends there and "cd" follows on the next. Backslashes stay at the line ends,
// and a path without one is returned whole however wide it is.
CString WrapPathAtBackslashes(const CString& path, int width, const std::function<int(const CString&)>& measure) {
  if (measure(path) <= width) return path;
  CString shown;
  CString rest = path;
  // A growing prefix of the rest: once it is wider than the field and holds a backslash, the line
  // ends after its last backslash and the rest starts behind it. The prefix length counts on
  // after a break, so a following line may reach further than the field's width.
  for (int n = 0; n < rest.GetLength(); ++n) {
    const CString prefix = rest.Left(n);
    if (measure(prefix) <= width) continue;
    const int cut = prefix.ReverseFind('\\');
    if (cut < 0) continue;
    shown += rest.Left(cut + 1);
    shown += "\r\n";
    rest = rest.Mid(cut + 1);
  }
  shown += rest;
  return shown;
}

// Measures with the field's own window, so the control must already be attached: the dialogs call
// this after the base OnInitDialog, which runs their DoDataExchange.
static void ShowWrappedPath(CStatic& field, const CString& path) {
  RECT r;
  field.GetClientRect(&r);
  HWND h = field.m_hWnd;
  CString shown = WrapPathAtBackslashes(path, r.right - r.left, [h](const CString& s) { return static_cast<int>(GetTextExtent(h, s).cx); });
  field.SetWindowText(shown);
}

// ---- COverwritePromptDlg ----
COverwritePromptDlg::COverwritePromptDlg(CWnd* parent) : CDialog(IDD_OVERWRITE_PROMPT, parent) {}

// Built once and chained to the base map, so commands not listed here still reach CDialog.
const MessageMap* COverwritePromptDlg::GetMessageMap() const {
  static const MessageMap map(CDialog::GetMessageMap(), {
                                                            msgmap::Command(IDYES, &COverwritePromptDlg::OnYes),
                                                            msgmap::Command(IDC_YES_TO_ALL, &COverwritePromptDlg::OnYesToAll),
                                                            msgmap::Command(IDNO, &COverwritePromptDlg::OnNo),
                                                        });
  return &map;
}

void COverwritePromptDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_YES_TO_ALL, m_YesToAllButton);
  DDX_Control(pDX, IDC_PATH_TEXT, m_PathText);
}

// m_NoYesToAll and m_FileName are read here, so they must be set before the dialog is opened.
BOOL COverwritePromptDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  if (m_NoYesToAll == 1) m_YesToAllButton.EnableWindow(FALSE);
  ShowWrappedPath(m_PathText, m_FileName);
  return TRUE;
}

// The base handler would close the dialog with IDOK, which is none of the answers this dialog
// gives: IDYES, IDC_YES_TO_ALL, IDNO and IDCANCEL.
void COverwritePromptDlg::OnOK() {}  // Enter goes to the default button; the OK command itself does nothing
void COverwritePromptDlg::OnCancel() { EndDialog(IDCANCEL); }
void COverwritePromptDlg::OnYes() { EndDialog(IDYES); }
void COverwritePromptDlg::OnYesToAll() { EndDialog(IDC_YES_TO_ALL); }
void COverwritePromptDlg::OnNo() { EndDialog(IDNO); }

// ---- CIgnoreDlg ----
CIgnoreDlg::CIgnoreDlg(CWnd* parent) : CDialog(IDD_IGNORE_FILE, parent) {}

const MessageMap* CIgnoreDlg::GetMessageMap() const {
  static const MessageMap map(CDialog::GetMessageMap(), {
                                                            msgmap::Command(IDC_KEEP, &CIgnoreDlg::OnKeep),
                                                            msgmap::Command(IDC_IGNORE_ALL, &CIgnoreDlg::OnIgnoreAll),
                                                        });
  return &map;
}

void CIgnoreDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_PATH_TEXT, m_PathText);
}

BOOL CIgnoreDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  ShowWrappedPath(m_PathText, m_FileName);
  return TRUE;
}

// The result codes differ from the button names: keeping returns IDYES, ignoring all returns IDNO,
// and closing the dialog returns IDIGNORE. Code that evaluates the result depends on this mapping.
void CIgnoreDlg::OnKeep() { EndDialog(IDYES); }
void CIgnoreDlg::OnIgnoreAll() { EndDialog(IDNO); }
void CIgnoreDlg::OnCancel() { EndDialog(IDIGNORE); }

// ---- CProgressDlg ----
CProgressDlg::CProgressDlg(CWnd* parent) : CDialog(IDD_PROGRESS, parent) {}

const MessageMap* CProgressDlg::GetMessageMap() const {
  static const MessageMap map(CDialog::GetMessageMap(), {
                                                            msgmap::Command(IDCANCEL, &CProgressDlg::OnCancelButton),
                                                            msgmap::Help(&CProgressDlg::OnHelpInfo),
                                                        });
  return &map;
}

void CProgressDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_PATH_TEXT, m_TextCtrl);
  DDX_Control(pDX, IDC_PROGRESS_BAR, m_Progress);
}

// Applies the text and range stored before the window existed, so both can be set on a dialog that
// is not yet open.
BOOL CProgressDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  m_Progress.SetPos(0);
  m_TextCtrl.SetWindowText(m_Text);
  m_Progress.SetRange32(m_Min, m_Max);
  return TRUE;
}

// Only stores the limits; the bar takes them over in OnInitDialog, so a call after that doesn't
// change the visible range. The lambda refers to the parameters by reference and therefore must
// have run before this method returns.
void CProgressDlg::SetRange(int minimum, int maximum) {
  RunOnMainThread([&] {
    m_Min = minimum;
    m_Max = maximum;
  });
}

// Works before and after the window is created: the stored text serves OnInitDialog, and an
// existing window is updated at once. A null text clears the line.
void CProgressDlg::SetText(LPCTSTR text) {
  CString t = text ? text : "";
  // The text is stored and shown on the main thread, so the worker never races the dialog.
  RunOnMainThread([&] {
    m_Text = t;
    if (::IsWindow(m_hWnd)) SetDlgItemText(IDC_PATH_TEXT, m_Text);
  });
}

// Returns the position the bar had before the change, as PBM_SETPOS does; OffsetPos likewise.
// These go straight to the control by its id and need the window to exist.
int CProgressDlg::SetPos(int pos) { return static_cast<int>(::SendDlgItemMessage(m_hWnd, IDC_PROGRESS_BAR, PBM_SETPOS, static_cast<WPARAM>(pos), 0)); }
int CProgressDlg::GetPos() { return static_cast<int>(::SendDlgItemMessage(m_hWnd, IDC_PROGRESS_BAR, PBM_GETPOS, 0, 0)); }
int CProgressDlg::OffsetPos(int delta) { return static_cast<int>(::SendDlgItemMessage(m_hWnd, IDC_PROGRESS_BAR, PBM_DELTAPOS, static_cast<WPARAM>(delta), 0)); }

// Runs each hook that is set, in this order, and more than one may run. It doesn't end the dialog:
// the window stays up until other code closes it.
void CProgressDlg::OnCancelButton() {
  if (m_CancelGenerator) m_CancelGenerator();
  if (m_CancelFileBackup) m_CancelFileBackup();
  if (m_CancelCallback) m_CancelCallback(m_CancelUserData);
}

// Hands the help request to the parent window without the HELPINFO details, both message
// parameters being 0. TRUE marks it as handled even when there is no parent to receive it.
BOOL CProgressDlg::OnHelpInfo(HELPINFO*) {
  if (m_pParentWnd && m_pParentWnd->m_hWnd) ::SendMessage(m_pParentWnd->m_hWnd, WM_HELP, 0, 0);
  return TRUE;
}
