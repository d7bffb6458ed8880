// The bootstrap-loader dialog and its progress dialog.
#include "controller/btldialogs.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <strings.h>

#include "core/fileutil.h"
#include "core/settings.h"
#include "platform/process.h"
#include "platform/thread.h"
#include "platform/win/app.h"
#include "platform/win/commdlg.h"
#include "platform/win/msgbox.h"
#include "resources/dlg_btl.h"
#include "resources/str_engine.h"

// Runs target queries and operating-system transfers from a dialog, doing the slow part on a
// worker thread. UpdateData copies the controls into members, StartWorker records the mode (0
// reads target information, 1 transfers) and RunWorker works from those members. In mode 0 the
// worker writes the target fields back into them. OnTimer polls the thread, and only when it has
// ended copies those results to the controls, destroys the waiting or progress box and allows new
// work. Cancelling merely asks the worker to stop, and the destructor joins a running one because
// the thread uses the dialog object.
const DWORD g_BtlBaudTable[5] = {9600, 19200, 38400, 57600, 115200};
// The order matters: OnInitDialog fills the combo box from this table, so a combo index is also an
// index here.
const DWORD g_BtlCanBaudTable[10] = {10000, 20000, 50000, 100000, 125000, 150000, 250000, 500000, 800000, 1000000};

namespace {

// Null until SetBtlModuleNameLookup is called; until then GetCpuDisplayName returns numeric names
// unchanged.
PFN_BTL_MODULE_NAME g_ModuleNameLookup = nullptr;

// These three are positions in the baud tables above, not rates: entry 3 is 57600, entry 4 is
// 115200 and CAN entry 7 is 500000. They must move with the tables.
const int kBaud57600 = 3;
const int kBaud115200 = 4;
const int kCanBaud500000 = 7;
const int kDefaultCanId = 1598;
const int kDefaultNode = 1;
const int kPortCount = 8;
const UINT kTimerMs = 500;
// The target texts: large and heavy, so they read from a distance (cell height and average
// character width in pixels).
const int kTargetFontHeight = 50;
const int kTargetFontWidth = 20;
const int kTargetFontWeight = 800;
const char kNotAvailable[] = "N/A";
const char kCaption[] = "QAP Transfer";

// Controls that start work; disabled together while a worker runs.
const int kStartingControls[] = {IDC_BTL_GET_INFO, IDC_BTL_BROWSE, IDC_BTL_START,    IDC_BTL_OS_FILE, IDC_BTL_CAN_ID,
                                 IDC_BTL_CAN_NODE, IDC_BTL_PORT,   IDC_BTL_BAUD,     IDC_BTL_CAN_BAUD, IDC_BTL_NO_ERASE};

}  // namespace

void SetBtlModuleNameLookup(PFN_BTL_MODULE_NAME lookup) { g_ModuleNameLookup = lookup; }

// ---- CProgressBTLDlg ---------------------------------------------------------------------------------

CProgressBTLDlg::CProgressBTLDlg(CWnd* parent) : CDialog(IDD_PROGRESS_BTL, parent) {}

const MessageMap* CProgressBTLDlg::GetMessageMap() const {
  static const MessageMap map(CDialog::GetMessageMap(), {msgmap::Help(&CProgressBTLDlg::OnHelpInfo)});
  return &map;
}

void CProgressBTLDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_BTL_PROGRESS_TEXT, m_Text);
  DDX_Control(pDX, IDC_BTL_PROGRESS_BAR, m_Bar);
  DDX_Control(pDX, IDCANCEL, m_CancelButton);
}

BOOL CProgressBTLDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  // The template has no caption; where the window manager gives the box a title bar it names
  // the program.
  SetWindowText(kCaption);
  m_Bar.SetRange(0, 100);
  m_Bar.SetPos(0);
  return TRUE;
}

// Callable from the worker, since the window is touched only inside RunOnMainThread. The lambda
// holds t by reference, so it must finish before this method returns. The window test sits inside
// the lambda because the box may be gone by the time it runs.
void CProgressBTLDlg::SetText(LPCTSTR text) {
  const CString t = text ? text : "";
  RunOnMainThread([&] {
    if (::IsWindow(m_hWnd)) SetDlgItemText(IDC_BTL_PROGRESS_TEXT, t);
  });
}

void CProgressBTLDlg::SetProgress(int percent) {
  RunOnMainThread([&] {
    if (::IsWindow(m_hWnd)) ::SendDlgItemMessage(m_hWnd, IDC_BTL_PROGRESS_BAR, PBM_SETPOS, static_cast<WPARAM>(percent), 0);
  });
}

// Does not call the base method, so the box stays open until OnTimer finds the worker finished and
// destroys it. The button is greyed first to show that the request was taken.
void CProgressBTLDlg::OnCancel() {
  if (::IsWindow(m_CancelButton.m_hWnd)) m_CancelButton.EnableWindow(FALSE);
  if (m_OwnerDlg) m_OwnerDlg->SetCancelFlag();
  if (m_Session) m_Session->Cancel();
}

// The box has no help of its own, so the request goes to the parent dialog; TRUE marks it as
// handled here.
BOOL CProgressBTLDlg::OnHelpInfo(HELPINFO*) {
  if (m_pParentWnd && m_pParentWnd->m_hWnd) ::SendMessage(m_pParentWnd->m_hWnd, WM_HELP, 0, 0);
  return TRUE;
}

// ---- CTransferOSBTLModeDlg: helpers --------------------------------------------------------------------

// "/" separates folders as "\\" does.
CString CTransferOSBTLModeDlg::GetFileNameOfPath(const CString& path) {
  const int slash = std::max(path.ReverseFind('\\'), path.ReverseFind('/'));
  if (slash < 0 || slash == path.GetLength() - 1) return "";
  return path.Mid(slash + 1);
}

// Only names starting with a digit are looked up. atoi reads the leading digits, and a number the
// lookup does not know leaves the name as it was.
CString CTransferOSBTLModeDlg::GetCpuDisplayName(const CString& name) {
  if (name.IsEmpty() || !std::isdigit(static_cast<unsigned char>(name[0]))) return name;
  if (!g_ModuleNameLookup) return name;
  const CString found = g_ModuleNameLookup(std::atoi(name.GetString()));
  return found.IsEmpty() ? name : found;
}

// Splits at the first dot and takes the three characters before it as the version. For
// "abc_d123.s05" the dot is at 8, so the CPU part "abc_d" becomes "ABCD" and "123" becomes "12.3";
// the third extension character then gives "12.35". With extension "s0" the result is "12.30".
void CTransferOSBTLModeDlg::ParseOsFileName(const CString& fileName, CString& cpuType, CString& osVersion) {
  const int dot = fileName.Find('.');
  const CString extension = dot < 0 ? fileName : fileName.Mid(dot + 1);
  CString cpu, version;
  // With three characters or fewer before the dot, nothing would be left for a CPU name, so they
  // all count as CPU and the version is not available.
  if (dot > 3) {
    cpu = fileName.Left(dot - 3);
    version = fileName.Mid(dot - 3, 3);
  } else {
    cpu = dot < 0 ? CString() : fileName.Left(dot);
    version = kNotAvailable;
  }
  cpu.Replace("_", "");
  // Only the last two characters must be digits. The length test comes first and keeps the
  // indexing within the text.
  if (version.GetLength() == 3 && std::isdigit(static_cast<unsigned char>(version[1])) &&
      std::isdigit(static_cast<unsigned char>(version[2]))) {
    version.Insert(2, '.');
  } else {
    version = kNotAvailable;
  }
  if (version != kNotAvailable) {
    if (extension.GetLength() == 3) version += extension.Mid(2, 1);
    else if (extension.GetLength() == 2) version += "0";
  }
  cpu.MakeUpper();
  cpuType = cpu;
  osVersion = version;
}

// ---- CTransferOSBTLModeDlg ------------------------------------------------------------------------------

CTransferOSBTLModeDlg::CTransferOSBTLModeDlg(CWnd* parent)
    : CDialog(IDD_BTL_TRANSFER, parent), m_WaitingDlg(nullptr), m_ProgressDlg(nullptr) {
  m_nIDHelp = HID_TRANSFER_OS_BTL;
}

// The flag is set before the join so that RunWorker skips its closing messages. The child windows
// go last because the worker may still use them until it has ended.
CTransferOSBTLModeDlg::~CTransferOSBTLModeDlg() {
  // A worker still running is told to stop and joined while events go on.
  if (m_Worker) {
    m_CancelFlag = 1;
    m_Session.Cancel();
    JoinWorker();
  }
  if (::IsWindow(m_WaitingDlg.m_hWnd)) m_WaitingDlg.DestroyWindow();
  if (::IsWindow(m_ProgressDlg.m_hWnd)) m_ProgressDlg.DestroyWindow();
}

// On the main thread this pumps events instead of blocking, because the worker hands window work
// to that thread and could otherwise wait for it forever. A failing exit-code query counts as
// finished, so the loop cannot hang on a bad handle.
void CTransferOSBTLModeDlg::JoinWorker() {
  auto finished = [this]() {
    DWORD code = 0;
    return !::GetExitCodeThread(m_Worker.Get(), &code) || code != STILL_ACTIVE;
  };
  while (!finished()) {
    if (WinLayerReady() && IsMainThread()) PumpUntil(finished, 50);
    else ::WaitForSingleObject(m_Worker.Get(), 50);
  }
  m_Worker.Reset();
  m_Running = 0;
}

const MessageMap* CTransferOSBTLModeDlg::GetMessageMap() const {
  static const MessageMap map(CDialog::GetMessageMap(),
                              {
                                  msgmap::Command(IDC_BTL_GET_INFO, &CTransferOSBTLModeDlg::OnGetInfo),
                                  msgmap::Command(IDC_BTL_BROWSE, &CTransferOSBTLModeDlg::OnBrowse),
                                  msgmap::Command(IDC_BTL_START, &CTransferOSBTLModeDlg::OnStart),
                                  msgmap::Control(EN_CHANGE, IDC_BTL_OS_FILE, &CTransferOSBTLModeDlg::OnChangeOsFile),
                                  msgmap::Timer(&CTransferOSBTLModeDlg::OnTimer),
                              });
  return &map;
}

// The three target fields are bound twice: as control objects, so that OnInitDialog can set their
// font, and as texts for the values.
void CTransferOSBTLModeDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDCANCEL, m_CancelButton);
  DDX_Control(pDX, IDC_BTL_TARGET_VERSION, m_TargetVersionCtrl);
  DDX_Control(pDX, IDC_BTL_TARGET_DETAIL, m_TargetDetailCtrl);
  DDX_Control(pDX, IDC_BTL_TARGET_CPU, m_TargetCpuCtrl);
  DDX_Control(pDX, IDC_BTL_START, m_StartButton);
  DDX_Text(pDX, IDC_BTL_OS_FILE, m_OsFile);
  DDX_Text(pDX, IDC_BTL_OS_VERSION, m_OsVersion);
  DDX_CBIndex(pDX, IDC_BTL_BAUD, m_BaudIndex);
  DDX_CBIndex(pDX, IDC_BTL_PORT, m_PortIndex);
  DDX_Text(pDX, IDC_BTL_CAN_ID, m_CanId);
  DDX_Text(pDX, IDC_BTL_CAN_NODE, m_CanNode);
  DDX_Text(pDX, IDC_BTL_TARGET_CPU, m_TargetCpu);
  DDX_Text(pDX, IDC_BTL_TARGET_DETAIL, m_TargetDetail);
  DDX_Text(pDX, IDC_BTL_TARGET_VERSION, m_TargetVersion);
  DDX_Text(pDX, IDC_BTL_CPU_TYPE, m_CpuType);
  DDX_CBIndex(pDX, IDC_BTL_CAN_BAUD, m_CanBaudIndex);
  DDX_Check(pDX, IDC_BTL_NO_ERASE, m_NoErase);
}

BOOL CTransferOSBTLModeDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  EnableControls(FALSE);
  auto add = [this](int id, const CString& text) {
    ::SendDlgItemMessage(m_hWnd, id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.GetString()));
  };
  // The combo boxes are filled before UpdateData(FALSE) below, which can only select entries that
  // exist.
  for (int i = 1; i <= kPortCount; ++i) {
    CString name;
    name.Format("COM%d", i);
    add(IDC_BTL_PORT, name);
  }
  for (DWORD b : g_BtlBaudTable) {
    CString text;
    text.Format("%u", static_cast<unsigned>(b));
    add(IDC_BTL_BAUD, text);
  }
  for (DWORD b : g_BtlCanBaudTable) {
    CString text;
    text.Format("%u", static_cast<unsigned>(b));
    add(IDC_BTL_CAN_BAUD, text);
  }
  m_TargetFont.CreatePixelFont(kTargetFontHeight, kTargetFontWidth, "Arial", kTargetFontWeight);
  m_TargetCpuCtrl.SetFont(&m_TargetFont);
  m_TargetVersionCtrl.SetFont(&m_TargetFont);
  m_TargetDetailCtrl.SetFont(&m_TargetFont);
  m_BaudIndex = kBaud115200;
  m_CanBaudIndex = kCanBaud500000;
  m_CanId = kDefaultCanId;
  m_CanNode = kDefaultNode;
  CSettingsStore store;
  TBTLOptions options;
  store.ReadBTL(options);
  // A stored port outside 0 to 7 falls back to index 0, which is COM1.
  m_PortIndex = options.COMPort >= 0 && options.COMPort < kPortCount ? options.COMPort : 0;
  m_OsFile = options.FileName;
  UpdateData(FALSE);
  ParseOsFileNameOfPath();
  m_Session.SetOwnerWindow(m_hWnd);
  StartInfoRead();
  return TRUE;
}

// Writes just these two fields. UpdateData(FALSE) would also overwrite the other controls with
// member values that may be older than what the user has entered.
void CTransferOSBTLModeDlg::ParseOsFileNameOfPath() {
  const CString name = GetFileNameOfPath(m_OsFile);
  if (name.IsEmpty()) return;
  ParseOsFileName(name, m_CpuType, m_OsVersion);
  SetDlgItemText(IDC_BTL_CPU_TYPE, m_CpuType);
  SetDlgItemText(IDC_BTL_OS_VERSION, m_OsVersion);
}

void CTransferOSBTLModeDlg::WriteSettings() {
  CSettingsStore store;
  TBTLOptions options;
  // Reads the stored options first so that those not set here keep their values.
  store.ReadBTL(options);
  options.COMPort = m_PortIndex;
  std::memset(options.FileName, 0, sizeof options.FileName);
  // Copying at most size - 1 bytes into the zeroed buffer keeps it terminated; a longer path is
  // cut.
  std::strncpy(options.FileName, m_OsFile.GetString(), sizeof options.FileName - 1);
  store.WriteBTL(options);
}

// Flag and mode are set before the thread exists because RunWorker reads them. Callers disable the
// starting controls first, which keeps a second worker from being started over this one.
void CTransferOSBTLModeDlg::StartWorker(int mode) {
  m_CancelFlag = 0;
  m_Running = 1;
  m_Mode = mode;
  m_Worker.Reset(::CreateThread(nullptr, 0, &CTransferOSBTLModeDlg::TransferOSBTLThreadProc, this, 0, nullptr));
  SetTimer(IDT_BTL_WORKER, kTimerMs, nullptr);
}

void CTransferOSBTLModeDlg::StartInfoRead() {
  UpdateData(TRUE);
  EnableControls(FALSE);
  WriteSettings();
  CString text;
  text.LoadString(IDS_READING_TARGET_INFO);
  m_WaitingDlg.SetText(text);
  if (!::IsWindow(m_WaitingDlg.m_hWnd)) {
    m_WaitingDlg.m_pParentWnd = this;
    // Created hidden on the main thread; the worker shows it through CenterChild.
    m_WaitingDlg.Create(IDD_WAITING, this);
    m_WaitingDlg.ShowWindow(SW_HIDE);
  }
  StartWorker(0);
}

void CTransferOSBTLModeDlg::OnGetInfo() { StartInfoRead(); }

void CTransferOSBTLModeDlg::OnStart() {
  // Input that cannot be taken over from the controls ends the attempt before anything is disabled
  // or saved.
  if (!UpdateData(TRUE)) return;
  EnableControls(FALSE);
  WriteSettings();
  if (!::IsWindow(m_ProgressDlg.m_hWnd)) {
    m_ProgressDlg.m_pParentWnd = this;
    m_ProgressDlg.Create(IDD_PROGRESS_BTL, this);
    // Stays hidden until RunWorker has passed its checks, so its questions appear before the
    // progress box.
    m_ProgressDlg.ShowWindow(SW_HIDE);
  }
  m_ProgressDlg.SetTransferObject(&m_Session);
  m_ProgressDlg.SetOwnerDialog(this);
  StartWorker(1);
}

DWORD CTransferOSBTLModeDlg::TransferOSBTLThreadProc(LPVOID param) {
  static_cast<CTransferOSBTLModeDlg*>(param)->RunWorker();
  // The end of the thread is recognised by its exit code, so this must never equal STILL_ACTIVE.
  return 0;
}

void CTransferOSBTLModeDlg::CenterChild(CWnd& child) {
  RunOnMainThread([&] {
    if (!::IsWindow(child.m_hWnd) || !::IsWindow(m_hWnd)) return;
    RECT mine, theirs;
    GetWindowRect(&mine);
    child.GetWindowRect(&theirs);
    const int w = theirs.right - theirs.left, h = theirs.bottom - theirs.top;
    // For a parent from 100 to 500 and a child 200 wide, left is (100 + 500 - 200) / 2 = 200,
    // leaving 100 on each side.
    child.MoveWindow((mine.left + mine.right - w) / 2, (mine.top + mine.bottom - h) / 2, w, h);
    child.ShowWindow(SW_SHOW);
  });
}

// The number of non-null arguments picks the formatting call, so arg2 needs arg1 as well. Returns
// the button pressed.
int CTransferOSBTLModeDlg::Ask(UINT stringId, LPCTSTR arg1, LPCTSTR arg2, UINT type) {
  CString text;
  if (arg2) AfxFormatString2(text, stringId, arg1, arg2);
  else if (arg1) AfxFormatString1(text, stringId, arg1);
  else text.LoadString(stringId);
  return ::MessageBox(m_hWnd, text, kCaption, type);
}

void CTransferOSBTLModeDlg::RunWorker() {
  TBtlTransferData& d = m_Session.Data();
  if (m_Mode == 0) {
    CenterChild(m_WaitingDlg);
    d.Clear();
    d.Port = static_cast<BYTE>(m_PortIndex < 0 ? 0 : m_PortIndex);
    // The query uses this fixed rate whatever the baud box shows.
    d.Baud = 115200;
    m_Session.ReadTargetInfo();
    // An empty result text is how the session reports success, here and after the transfer.
    if (m_Session.GetResultText().IsEmpty()) {
      m_TargetCpu = GetCpuDisplayName(d.CpuName);
      m_TargetVersion = d.OsVersion;
      m_TargetDetail = d.TargetDetail;
      m_BaudIndex = m_TargetCpu.CompareNoCase("RZ847") == 0 ? kBaud57600 : kBaud115200;
      m_CanBaudIndex = kCanBaud500000;
      // A reported rate missing from the table leaves the 500000 entry selected; 250000 would
      // select entry 6.
      for (int i = 0; i < 10; ++i)
        if (g_BtlCanBaudTable[i] == d.CanBaud) m_CanBaudIndex = i;
      // 0xFFFF as identifier, and 0 or 0xFF as node, are replaced by the defaults.
      m_CanId = d.CanId == 0xFFFF ? kDefaultCanId : d.CanId;
      m_CanNode = d.Node == 0 || d.Node == 0xFF ? kDefaultNode : d.Node;
    } else {
      // This text also keeps Start disabled, since UpdateStartButton compares the target CPU with
      // it.
      m_TargetCpu = m_TargetVersion = m_TargetDetail = kNotAvailable;
      if (!m_CancelFlag.load()) Ask(IDS_BTL_NO_TARGET, nullptr, nullptr, MB_OK | MB_ICONERROR);
    }
    return;
  }
  if (!FileExists(m_OsFile)) {
    Ask(IDS_FILE_NOT_FOUND, m_OsFile, nullptr, MB_OK | MB_ICONERROR);
    return;
  }
  // Differing CPU names need an explicit Yes; any other answer ends the worker without a transfer.
  if (m_TargetCpu != m_CpuType &&
      Ask(IDS_BTL_HARDWARE_CONFLICT, m_TargetCpu, m_CpuType, MB_YESNO | MB_ICONERROR) != IDYES)
    return;
  if (m_TargetCpu == "RZ847" && m_BaudIndex > kBaud57600) {
    Ask(IDS_BTL_RZ847_BAUD, nullptr, nullptr, MB_OK | MB_ICONERROR);
    return;
  }
  CString text;
  text.LoadString(m_NoErase ? IDS_BTL_TRANSFERRING : IDS_BTL_ERASING);
  m_ProgressDlg.SetText(text);
  CenterChild(m_ProgressDlg);
  std::memset(d.OsFile, 0, sizeof d.OsFile);
  std::strncpy(d.OsFile, m_OsFile.GetString(), sizeof d.OsFile - 1);
  d.Port = static_cast<BYTE>(m_PortIndex < 0 ? 0 : m_PortIndex);
  // A combo box without a selection gives -1, so the index is checked before the table is read.
  d.Baud = g_BtlBaudTable[m_BaudIndex >= 0 && m_BaudIndex < 5 ? m_BaudIndex : kBaud115200];
  d.CanBaud = g_BtlCanBaudTable[m_CanBaudIndex >= 0 && m_CanBaudIndex < 10 ? m_CanBaudIndex : kCanBaud500000];
  d.NoErase = m_NoErase ? 1 : 0;
  d.CanId = static_cast<WORD>(m_CanId);
  d.Node = static_cast<BYTE>(m_CanNode);
  m_Session.TransferOperatingSystem();
  // A cancelled transfer ends without a success or failure message.
  if (m_CancelFlag.load()) return;
  if (m_Session.GetResultText().IsEmpty()) Ask(IDS_BTL_OS_LOADED, nullptr, nullptr, MB_OK | MB_ICONINFORMATION);
  else Ask(IDS_BTL_TRANSFER_FAILED, nullptr, nullptr, MB_OK | MB_ICONERROR);
}

void CTransferOSBTLModeDlg::OnTimer(UINT_PTR id) {
  if (id != IDT_BTL_WORKER || !m_Worker) return;
  DWORD code = 0;
  if (!::GetExitCodeThread(m_Worker.Get(), &code) || code != STILL_ACTIVE) {
    KillTimer(IDT_BTL_WORKER);
    m_Worker.Reset();
    if (m_Mode == 0) {
      if (::IsWindow(m_WaitingDlg.m_hWnd)) m_WaitingDlg.DestroyWindow();
      // Must precede UpdateStartButton, which reads the target CPU back from its control.
      UpdateData(FALSE);
      UpdateStartButton();
    } else if (::IsWindow(m_ProgressDlg.m_hWnd)) {
      m_ProgressDlg.DestroyWindow();
    }
    // Cleared before the last UpdateStartButton, which keeps Start disabled while it is set. That
    // call must also follow EnableControls(TRUE), which enables Start unconditionally.
    m_Running = 0;
    EnableControls(TRUE);
    UpdateStartButton();
  } else if (m_Mode == 1 && m_Session.Data().ErasePassed.load()) {
    CString text;
    text.LoadString(IDS_BTL_TRANSFERRING);
    m_ProgressDlg.SetText(text);
    m_ProgressDlg.SetProgress(m_Session.Data().Progress.load());
  }
  m_CancelButton.EnableWindow(TRUE);
}

// While a worker runs this only requests a stop, because the thread still uses the dialog. The
// dialog closes on a cancel that arrives after OnTimer has cleared m_Running.
void CTransferOSBTLModeDlg::OnCancel() {
  if (m_Running.load()) {
    m_CancelButton.EnableWindow(FALSE);
    m_CancelFlag = 1;
    m_Session.Cancel();
    return;
  }
  EndDialog(IDCANCEL);
}

void CTransferOSBTLModeDlg::OnBrowse() {
  CString filter;
  filter.LoadString(IDS_FILTER_OS);
  CFileDialog dlg(TRUE, "s*", "*.s*", OFN_FILEMUSTEXIST | OFN_HIDEREADONLY, filter, this);
  if (dlg.DoModal() != IDOK) return;
  m_OsFile = dlg.GetPathName();
  ParseOsFileName(dlg.GetFileName(), m_CpuType, m_OsVersion);
  // Puts the chosen path into its control first, because OnChangeOsFile reads it back from there.
  UpdateData(FALSE);
  OnChangeOsFile();
}

void CTransferOSBTLModeDlg::OnChangeOsFile() {
  // Comes first because it refreshes m_OsFile from the edit control, and the next line parses that
  // member.
  UpdateStartButton();
  if (!GetFileNameOfPath(m_OsFile).IsEmpty()) ParseOsFileNameOfPath();
}

void CTransferOSBTLModeDlg::UpdateStartButton() {
  GetDlgItemText(IDC_BTL_OS_FILE, m_OsFile);
  GetDlgItemText(IDC_BTL_TARGET_CPU, m_TargetCpu);
  const BOOL enable = m_TargetCpu != kNotAvailable && !m_OsFile.IsEmpty() && !m_Running.load();
  m_StartButton.EnableWindow(enable);
}

// Cancel is not in the list, so it stays usable while the others are disabled.
void CTransferOSBTLModeDlg::EnableControls(BOOL enable) {
  for (int id : kStartingControls) ::EnableWindow(::GetDlgItem(m_hWnd, id), enable);
}
