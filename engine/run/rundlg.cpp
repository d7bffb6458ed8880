#include "engine/run/rundlg.h"

#include "core/globals.h"
#include "engine/run/ilmanager.h"
#include "engine/run/prompts.h"
#include "platform/win/app.h"
#include "platform/win/msgbox.h"
#include "resources/str_engine.h"

#define RUN_OUTPUT_COLUMN_WIDTH 420

CRunDlg::CRunDlg(CWnd* parent) : CDialog(IDD_RUN, parent) { RegisterEngineDialogTemplates(); }

CRunDlg::~CRunDlg() = default;

const MessageMap* CRunDlg::GetMessageMap() const {
  static const MessageMap map(CDialog::GetMessageMap(),
                              {msgmap::Notify(LVN_GETDISPINFO, IDC_RUN_OUTPUT, &CRunDlg::OnGetDispInfo)});
  return &map;
}

void CRunDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_RUN_STOP, m_StopButton);
  DDX_Control(pDX, IDC_RUN_COMMAND_PROGRESS, m_CommandProgress);
  DDX_Control(pDX, IDC_RUN_TOTAL_PROGRESS, m_TotalProgress);
  DDX_Control(pDX, IDC_RUN_OUTPUT, m_OutputList);
}

LRESULT CRunDlg::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_CLOSE && g_NoCancelRun) return 0;
  LRESULT result = 0;
  if (m_Manager && m_Manager->HandleRunMessage(msg, wParam, lParam, &result)) return result;
  return CDialog::WindowProc(msg, wParam, lParam);
}

BOOL CRunDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  // The run dialog answers nobody's question: with nobody at the screen it must not be answered
  // with its default button (that would stop the run at once); it runs and closes by itself.
  if (NoDisplay()) SetDefID(0);
  if (g_NoCancelRun) m_StopButton.ShowWindow(SW_HIDE);
  CString caption;
  caption.LoadString(IDS_RUN_CAPTION);
  if (m_ServiceMode) {
    CString service;
    service.LoadString(IDS_SERVICE_MODE);
    CString both;
    both.Format("%s (%s)", caption.GetString(), service.GetString());
    caption = both;
  }
  SetWindowText(caption);
  if (m_Manager && m_Manager->GetLineCount() != 0) {
    CString stop;
    stop.LoadString(IDS_STOP);
    m_StopButton.SetWindowText(stop);
    m_OutputList.SetExtendedStyle(m_OutputList.GetExtendedStyle() | LVS_EX_FULLROWSELECT);
    m_OutputList.InsertColumn(0, "Output", LVCFMT_LEFT, RUN_OUTPUT_COLUMN_WIDTH);
    m_Manager->SetRunDlg(this);
    m_Manager->SetNotifyWnd(m_hWnd);
    m_Manager->BindControls(&m_OutputList, RUN_OUTPUT_COLUMN_WIDTH, &m_CommandProgress, &m_TotalProgress,
                            &m_StopButton);
    m_Manager->Start();
  } else {
    CString text;
    text.LoadString(IDS_NO_COMMANDS);
    ::MessageBox(m_hWnd, text, "QAP Transfer", MB_OK | MB_ICONINFORMATION);
    EndDialog(IDOK);
  }
  return TRUE;
}

INT_PTR CRunDlg::DoModal() {
  SetModalUnseen(g_StartMode == START_SILENT);
  return CDialog::DoModal();
}

void CRunDlg::OnOK() {}

void CRunDlg::OnCancel() {
  // An ended run (or none): the dialog closes.
  if (!m_Manager || m_Manager->IsRunFinished()) {
    CDialog::OnCancel();
    return;
  }
  CString text, stop;
  m_StopButton.GetWindowText(text);
  stop.LoadString(IDS_STOP);
  if (text == stop) {
    // The run is going on: stop it; the dialog stays open until the end line.
    if (!g_NoCancelRun) m_Manager->Abort();
    return;
  }
  // While a stop is under way the cancel is ignored: the interpreter is destroyed when the dialog
  // closes, so the dialog closes only once the run has ended.
}

void CRunDlg::CloseRun(int close) {
  if (close)
    CDialog::OnCancel();
  else
    OnCancel();
}

void CRunDlg::OnGetDispInfo(NMHDR* hdr, LRESULT* result) {
  if (result) *result = 0;
  if (m_Manager) m_Manager->OnGetOutputDispInfo(hdr);
}
