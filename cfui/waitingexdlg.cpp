// The busy dialog with its cancel button.
#include "cfui/waitingexdlg.h"

#include "resources/dlg_cftools.h"

CWaitingExDlg::CWaitingExDlg(CWnd* parent) : CDialog(IDD_WAITING_EX, parent) {}

const MessageMap* CWaitingExDlg::GetMessageMap() const {
  static const MessageMap map(CDialog::GetMessageMap(), {msgmap::Help(&CWaitingExDlg::OnHelpInfo)});
  return &map;
}

void CWaitingExDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_WAITEX_TEXT, m_Label);
}

BOOL CWaitingExDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  m_Label.SetWindowText(m_Text);
  return TRUE;
}

void CWaitingExDlg::OnCancel() {
  // Only the engine's cancel flag: the owner ends the dialog once its worker has stopped.
  if (m_CancelFileBackup) m_CancelFileBackup();
}

BOOL CWaitingExDlg::OnHelpInfo(HELPINFO*) {
  if (m_pParentWnd && ::IsWindow(m_pParentWnd->m_hWnd)) ::SendMessage(m_pParentWnd->m_hWnd, WM_HELP, 0, 0);
  return TRUE;
}
