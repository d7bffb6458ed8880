// The progress dialog of the card operations and the question before a card is erased.
#include "cfui/cfprogressdlg.h"

#include "compactflash/cfdialogs.h"
#include "platform/process.h"
#include "platform/thread.h"
#include "platform/win/app.h"
#include "platform/win/msgbox.h"
#include "resources/dlg_cf.h"
#include "resources/dlg_cftools.h"
#include "resources/pictures.h"

namespace {

// The bar's full length. GetCFProgressPosition and GetCFProgressEndPosition both answer on this
// scale, and OnInitDialog gives the bar the same range, so the three must change together.
const int kBarEnd = 1000;
// The worker sends no message when it ends. OnTimer finds that out by polling, so the dialog can
// stay open about half a second longer than the operation.
const UINT kPollMs = 500;

int Clamp(int v) { return v < 0 ? 0 : v > kBarEnd ? kBarEnd : v; }

// Ties an operation to its timer id, its caption and the place where the bar comes to rest. A new
// mode needs a row here, a case in GetCFProgressPosition and a case in RunWorker.
struct TModeRow {
  int mode;
  UINT timer;
  UINT captionId;
  int endPosition;  // -1: 1000 x the last phase
};
const TModeRow kModes[] = {
    {CF_MODE_GENERATE, 8, IDS_CFT_MAKING_DISK, -1},
    {CF_MODE_IMAGE, 9, IDS_CFT_MAKING_IMAGE, 400},
    {CF_MODE_IMAGE_FROM_CF, 10, IDS_CFT_IMAGE_FROM_CF, 100},
    {CF_MODE_RESTORE, 11, IDS_CFT_RESTORING_IMAGE, 1000},
};

// Null for an unknown mode. GetCFProgressTimerId turns that into timer 0, on which OnInitDialog
// closes the dialog before a worker exists.
const TModeRow* FindMode(int mode) {
  for (const TModeRow& r : kModes)
    if (r.mode == mode) return &r;
  return nullptr;
}

}  // namespace

// Gives each phase its own slice of the bar: a start offset plus p times a weight. With p at 50, a
// full-format generate stands at 7 * 50 + 100 = 450 in phase 1 and at 2 * 50 + 800 = 900 in phase
// 2; with quick format the same points are 150 and 600, because phase 2 then takes the larger
// share. A phase without a formula leaves the bar where it is.
int GetCFProgressPosition(int mode, int phase, int p, int e, BOOL quick, int current) {
  int pos = current;
  switch (mode) {
    case CF_MODE_GENERATE:
      if (phase == 0) pos = e;
      else if (phase == 1) pos = quick ? p + 100 : 7 * p + 100;
      else if (phase == 2) pos = quick ? 8 * p + 200 : 2 * p + 800;
      break;
    // With p running from 0 to 100 the slices join up: phase 1 covers 100 to 200, phase 2 covers
    // 200 to 300 and phase 3 covers 300 to 1000.
    case CF_MODE_IMAGE:
      if (phase == 0) pos = e;
      else if (phase == 1) pos = 100 + p;
      else if (phase == 2) pos = 200 + p;
      else if (phase == 3) pos = 7 * p + 300;
      break;
    case CF_MODE_IMAGE_FROM_CF:
      if (phase == 1) pos = 10 * p;
      break;
    // Phases 3 and 4 share 300 to 1000, split at 800 for a full format and at 400 for a quick one.
    // Phase 5 runs from 100 to 1000 by itself and so overlaps the slices of phases 1 to 4.
    case CF_MODE_RESTORE:
      if (phase == 0) pos = e;
      else if (phase == 1) pos = 2 * p + 50;
      else if (phase == 2) pos = 300;
      else if (phase == 3) pos = quick ? p + 300 : 5 * p + 300;
      else if (phase == 4) pos = quick ? 6 * p + 400 : 2 * p + 800;
      else if (phase == 5) pos = 9 * p + 100;
      break;
    default:
      break;
  }
  return Clamp(pos);
}

int GetCFProgressEndPosition(int mode, int lastPhase) {
  const TModeRow* row = FindMode(mode);
  if (!row) return 0;
  // For a row with -1, last phase 0 gives 0, phase 1 gives 1000, and phase 2 gives 2000, which is
  // held at 1000.
  return Clamp(row->endPosition < 0 ? kBarEnd * lastPhase : row->endPosition);
}

UINT GetCFProgressTimerId(int mode) {
  const TModeRow* row = FindMode(mode);
  return row ? row->timer : 0;
}

// ---- CProgressCFDlg ----------------------------------------------------------------------------

CProgressCFDlg::CProgressCFDlg(CWnd* parent) : CDialog(IDD_PROGRESS_CF, parent) {}

// After a normal run OnTimer has already released m_Thread, so the wait below is skipped.
CProgressCFDlg::~CProgressCFDlg() {
  // The dialog ends only after its worker; a window torn down early still waits for it here.
  if (m_Thread) {
    if (m_Engine) m_Engine->Cancel();
    const HANDLE thread = m_Thread.Get();
    // The wait has to keep handling messages: RunWorker sets the caption's text from the worker
    // thread, and that call returns only after this thread has processed it. A plain blocking wait
    // could leave both threads waiting for each other.
    PumpUntil([thread] { return ::WaitForSingleObject(thread, 0) == WAIT_OBJECT_0; }, 24 * 3600 * 1000);
  }
  // The engine belongs to the caller and outlives this dialog, so its pointer to the dialog is
  // taken back once the worker is done with it.
  if (m_Engine) m_Engine->SetProgressDialog(nullptr);
}

const MessageMap* CProgressCFDlg::GetMessageMap() const {
  static const MessageMap map(CDialog::GetMessageMap(), {
      msgmap::Timer(&CProgressCFDlg::OnTimer),
      msgmap::Help(&CProgressCFDlg::OnHelpInfo),
  });
  return &map;
}

void CProgressCFDlg::DoDataExchange(CDataExchange* pDX) {
  DDX_Control(pDX, IDC_PCF_CAPTION, m_Caption);
  DDX_Control(pDX, IDC_PCF_BAR, m_Bar);
}

BOOL CProgressCFDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  const UINT timer = GetCFProgressTimerId(m_Mode);
  // RunWorker uses the engine and the mode's table row without checking them; it relies on this
  // test having passed.
  if (!m_Engine || !timer) {
    EndDialog(IDOK);
    return TRUE;
  }
  // The engine must know the dialog, and m_Error must be cleared, before the thread is created,
  // since the worker may start at once.
  m_Engine->SetProgressDialog(this);
  m_Bar.SetRange32(0, kBarEnd);
  m_Bar.SetPos(0);
  m_Error = 0;
  m_Thread.Reset(::CreateThread(nullptr, 0, &CProgressCFDlg::WorkerEntry, this, 0, nullptr));
  if (!m_Thread) {
    EndDialog(IDOK);
    return TRUE;
  }
  SetTimer(timer, kPollMs, nullptr);
  return TRUE;
}

// CreateThread takes a plain function, so the object travels as the parameter. It must stay alive
// until the thread ends, which is why OnCancel does not close the dialog.
DWORD CProgressCFDlg::WorkerEntry(LPVOID self) {
  static_cast<CProgressCFDlg*>(self)->RunWorker();
  return 0;
}

// Runs on the worker thread. It reads the fields the caller filled before DoModal, and they must
// not change while it runs.
void CProgressCFDlg::RunWorker() {
  const TModeRow* row = FindMode(m_Mode);
  CString caption;
  caption.LoadString(row->captionId);
  m_Caption.SetWindowText(caption);
  BOOL ok = FALSE;
  switch (m_Mode) {
    case CF_MODE_GENERATE:
      // The geometry is no parameter of GenerateCF, so the engine has to hold it before the call.
      m_Engine->SetGenerateOptions(m_Geometry);
      ok = m_Engine->GenerateCF(m_ListPath, m_DiskNumber, m_DiskSize, m_Safe, m_System, m_Data, m_User, m_UserFolder,
                                m_StripLibraryInfo);
      break;
    case CF_MODE_IMAGE:
      ok = m_Engine->GenerateImageFile(m_ListPath, m_ImagePath, m_Safe, m_System, m_Data, m_User, m_UserFolder,
                                       m_StripLibraryInfo);
      break;
    case CF_MODE_IMAGE_FROM_CF:
      ok = m_Engine->CreateImageFromCF(m_DiskNumber, m_ImagePath);
      break;
    case CF_MODE_RESTORE:
      ok = m_Engine->RestoreImage(m_ImagePath, m_DiskNumber, m_DiskSize);
      break;
  }
  // A cancelled operation also returns FALSE but does not count as a failure. m_Error is atomic
  // because it is written here and read on the dialog's thread.
  if (!ok && !m_Engine->IsCancelled()) m_Error = 1;
}

void CProgressCFDlg::OnTimer(UINT_PTR id) {
  // A timer message that is still queued can arrive while the closing note is open; m_Thread is
  // empty by then and the message is dropped.
  if (id != GetCFProgressTimerId(m_Mode) || !m_Thread) return;
  int e = 0, phase = 0;
  const int p = m_Engine->GetProgress(&e, &phase);
  DWORD code = 0;
  ::GetExitCodeThread(m_Thread.Get(), &code);
  // WorkerEntry returns 0, so the exit code of a finished worker cannot be mistaken for
  // STILL_ACTIVE.
  if (code == STILL_ACTIVE) {
    // A cancel that came before the operation began (which clears the engine's flag) is given
    // again until the engine holds it.
    if (m_CancelRequested && !m_Engine->IsCancelled()) m_Engine->Cancel();
    // A percent of -1 leaves the bar alone. The present position goes in as well, so that a phase
    // without a formula keeps it.
    if (p != -1) m_Bar.SetPos(GetCFProgressPosition(m_Mode, phase, p, e, m_Engine->GetImageClean(), m_Bar.GetPos()));
    return;
  }
  // Timer and thread handle go before the note is shown: the message box handles messages itself,
  // and a live timer would enter this branch again.
  KillTimer(id);
  m_Thread.Reset();
  m_FinalPosition = GetCFProgressEndPosition(m_Mode, m_Engine->GetPhase());
  m_Bar.SetPos(m_FinalPosition);
  // Both modes write to the card, and the note is meant for a card that was written completely, so
  // failed and cancelled runs skip it.
  if ((m_Mode == CF_MODE_GENERATE || m_Mode == CF_MODE_RESTORE) && !m_Error.load() && !m_Engine->IsCancelled()) {
    CString note;
    note.LoadString(IDS_CFT_NOTE_REINSERT);
    m_NoteShown = TRUE;
    ::MessageBox(m_hWnd, note, "QAP Transfer", MB_OK | MB_ICONINFORMATION);
  }
  EndDialog(IDOK);
}

void CProgressCFDlg::OnCancel() {
  // The dialog stays until the worker has ended; the timer closes it then.
  m_CancelRequested = TRUE;
  if (m_Engine) m_Engine->Cancel();
}

// Help is left to the parent window. The message carries no HELPINFO, so a parent's handler must
// not rely on one; CGenerateCFDlg::OnHelpInfo ignores its argument.
BOOL CProgressCFDlg::OnHelpInfo(HELPINFO*) {
  if (m_pParentWnd && ::IsWindow(m_pParentWnd->m_hWnd)) ::SendMessage(m_pParentWnd->m_hWnd, WM_HELP, 0, 0);
  return TRUE;
}

// ---- CWarningGenerateCompactFlashDlg -------------------------------------------------------------

CWarningGenerateCompactFlashDlg::CWarningGenerateCompactFlashDlg(CWnd* parent) : CDialog(IDD_WARNING_GENERATE_CF, parent) {}

const MessageMap* CWarningGenerateCompactFlashDlg::GetMessageMap() const {
  static const MessageMap map(CDialog::GetMessageMap(), {
      msgmap::CtlColor(&CWarningGenerateCompactFlashDlg::OnCtlColor),
      msgmap::Simple(WM_DESTROY, &CWarningGenerateCompactFlashDlg::OnDestroy),
      msgmap::Help(&CWarningGenerateCompactFlashDlg::OnHelpInfo),
  });
  return &map;
}

BOOL CWarningGenerateCompactFlashDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  // Nobody at the screen erases no card: the default answer becomes "Nein".
  if (NoDisplay()) SetDefID(IDCANCEL);
  const HWND picture = ::GetDlgItem(m_hWnd, IDC_WGCF_PICTURE);
  if (m_CardType == IDC_CF_TYPE_SILICONSYSTEMS || m_CardType == IDC_CF_TYPE_SANDISK) {
    m_Bitmap.LoadBitmap(m_CardType == IDC_CF_TYPE_SILICONSYSTEMS ? IDB_CF_WARNING_TYPE_A : IDB_CF_WARNING_TYPE_B);
    CStatic pictureCtrl;
    // pictureCtrl just borrows the window. The handle is taken out again below, so that the
    // wrapper is destroyed without holding a window that belongs to the dialog.
    pictureCtrl.m_hWnd = picture;
    pictureCtrl.SetBitmap(m_Bitmap);
    pictureCtrl.m_hWnd = nullptr;
    return TRUE;
  }
  // No card type: the text ends with "." and what is below the picture moves up over it.
  CString text = GetWindowTextString(::GetDlgItem(m_hWnd, IDC_WGCF_TEXT));
  if (text.Right(1) == ":") text = text.Left(text.GetLength() - 1) + ".";
  ::SetDlgItemText(m_hWnd, IDC_WGCF_TEXT, text);
  ::ShowWindow(picture, SW_HIDE);
  CRect pictureRect, yesRect;
  ::GetWindowRect(picture, &pictureRect);
  ::GetWindowRect(::GetDlgItem(m_hWnd, IDOK), &yesRect);
  // Chosen so that the Yes button's top lands 35 pixels below the bottom of the hidden picture.
  // With the picture ending at 300 and the button starting at 400, everything moves up by 65 and
  // the button starts at 335.
  const int up = yesRect.top - pictureRect.bottom - 35;
  for (int id : {IDC_WGCF_QUESTION, IDOK, IDCANCEL}) {
    const HWND item = ::GetDlgItem(m_hWnd, id);
    CRect r;
    ::GetWindowRect(item, &r);
    // GetWindowRect answers in screen coordinates, but MoveWindow places a child in its parent's
    // client coordinates.
    POINT topLeft = {r.left, r.top};
    ::ScreenToClient(m_hWnd, &topLeft);
    ::MoveWindow(item, topLeft.x, topLeft.y - up, r.Width(), r.Height(), TRUE);
  }
  // The window loses the same height its controls moved up, which keeps the margin below the
  // buttons.
  CRect self;
  ::GetWindowRect(m_hWnd, &self);
  ::MoveWindow(m_hWnd, self.left, self.top, self.Width(), self.Height() - up, TRUE);
  return TRUE;
}

HBRUSH CWarningGenerateCompactFlashDlg::OnCtlColor(CCtlColorDC* pDC, CWnd* pWnd, UINT nCtlColor) {
  if (nCtlColor == CTLCOLOR_STATIC && pWnd && pWnd->GetDlgCtrlID() == IDC_WGCF_TEXT) pDC->SetTextColor(RGB(255, 0, 0));
  return nullptr;
}

// A static control does not own the bitmap it shows, so the bitmap is a member that lasts as long
// as the window and is freed here.
void CWarningGenerateCompactFlashDlg::OnDestroy() { m_Bitmap.DeleteObject(); }

BOOL CWarningGenerateCompactFlashDlg::OnHelpInfo(HELPINFO*) {
  if (m_pParentWnd && ::IsWindow(m_pParentWnd->m_hWnd)) ::SendMessage(m_pParentWnd->m_hWnd, WM_HELP, 0, 0);
  return TRUE;
}
