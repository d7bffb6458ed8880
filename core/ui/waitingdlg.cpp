// The busy dialog.
#include "core/ui/waitingdlg.h"

#include "resources/dlg_btl.h"

CWaitingDlg::CWaitingDlg(CWnd* parent) : CDialog(IDD_WAITING, parent) {}

const MessageMap* CWaitingDlg::GetMessageMap() const {
  static const MessageMap map(CDialog::GetMessageMap(), {msgmap::Help(&CWaitingDlg::OnHelpInfo)});
  return &map;
}

void CWaitingDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_WAITING_TEXT, m_Label);
}

BOOL CWaitingDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  // The base call above attaches m_Label through DoDataExchange; only then can it take text stored
  // before the window existed.
  m_Label.SetWindowText(m_Text);
  return TRUE;
}

BOOL CWaitingDlg::CreateHidden(CWnd* parent) {
  m_pParentWnd = parent;
  if (!Create(IDD_WAITING, parent)) return FALSE;
  ShowWindow(SW_HIDE);
  return TRUE;
}

void CWaitingDlg::SetText(LPCTSTR text) {
  const CString t = text ? text : "";
  // The lambda captures locals by reference, so RunOnMainThread must finish it before returning.
  RunOnMainThread([&] {
    m_Text = t;
    if (::IsWindow(m_hWnd)) SetDlgItemText(IDC_WAITING_TEXT, m_Text);
  });
}

BOOL CWaitingDlg::OnHelpInfo(HELPINFO*) {
  // Help is passed to the parent with zero parameters, so its handler gets no HELPINFO to read.
  if (m_pParentWnd && m_pParentWnd->m_hWnd) ::SendMessage(m_pParentWnd->m_hWnd, WM_HELP, 0, 0);
  return TRUE;
}
