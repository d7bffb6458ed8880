// The hardware-list generation dialog.
#include "generators/hwlistdlg.h"

#include "generators/hardwarelist.h"
#include "platform/process.h"
#include "platform/thread.h"
#include "platform/win/app.h"
#include "platform/win/msgbox.h"
#include "resources/str_engine.h"

#define WM_GENHWLIST_HIDE (WM_USER + 16)

CGenHWListDlg::CGenHWListDlg(CWnd* parent) : CDialog(IDD_GEN_HWLIST, parent) {}

CGenHWListDlg::~CGenHWListDlg() {
  if (m_Thread) {
    // The dialog ends only after its worker, unless it never ran its loop: then the worker is
    // stopped and waited for while the main thread keeps handling its calls.
    DWORD code = 0;
    if (::GetExitCodeThread(m_Thread.Get(), &code) && code == STILL_ACTIVE) {
      g_HardwareList.CancelGenerate();
      PumpUntil([this]() {
        DWORD c = 0;
        return !::GetExitCodeThread(m_Thread.Get(), &c) || c != STILL_ACTIVE;
      }, 60000);
    }
  }
}

const MessageMap* CGenHWListDlg::GetMessageMap() const {
  static const MessageMap map(CDialog::GetMessageMap(), {msgmap::Timer(&CGenHWListDlg::OnTimer)});
  return &map;
}

LRESULT CGenHWListDlg::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_GENHWLIST_HIDE) {
    ShowWindow(SW_HIDE);
    return 0;
  }
  return CDialog::WindowProc(msg, wParam, lParam);
}

BOOL CGenHWListDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  // The dialog ends by itself; with nobody at the screen its button must not be pressed for him.
  if (NoDisplay()) SetDefID(0);
  if (m_Hidden) {
    ShowWindow(SW_HIDE);
    // Hidden again once the modal loop has shown the dialog.
    PostMessage(WM_GENHWLIST_HIDE);
  }
  m_Thread.Reset(::CreateThread(nullptr, 0, &CGenHWListDlg::WorkerProc, this, 0, nullptr));
  if (!m_Thread) EndDialog(IDOK);
  return TRUE;
}

DWORD WINAPI CGenHWListDlg::WorkerProc(LPVOID param) {
  CGenHWListDlg* dlg = static_cast<CGenHWListDlg*>(param);
  ::SetTimer(dlg->m_hWnd, HWLIST_TIMER_ID, 1000, nullptr);
  g_HardwareList.Generate(dlg->m_Folder, dlg->m_OutputFile);
  return 0;
}

void CGenHWListDlg::OnCancel() {
  // The dialog stays open until the worker has stopped.
  m_Cancelled = TRUE;
  if (CWnd* button = GetDlgItem(IDCANCEL)) button->EnableWindow(FALSE);
  g_HardwareList.CancelGenerate();
}

void CGenHWListDlg::OnTimer(UINT_PTR id) {
  if (id != HWLIST_TIMER_ID || !m_Thread) return;
  DWORD code = 0;
  if (::GetExitCodeThread(m_Thread.Get(), &code) && code == STILL_ACTIVE) return;
  KillTimer(HWLIST_TIMER_ID);
  if (!m_Cancelled && !m_Hidden) {
    CString text, caption;
    AfxFormatString1(text, IDS_HWLIST_CREATED, m_OutputFile);
    caption.LoadString(IDS_APP_TITLE);
    if (caption.IsEmpty()) caption = "QAP Transfer";
    ::MessageBox(m_hWnd, text, caption, MB_OK | MB_ICONINFORMATION);
  }
  EndDialog(IDOK);
}
