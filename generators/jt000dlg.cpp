// The PC-runtime dialog.
#include "generators/jt000dlg.h"

#include "core/fileutil.h"
#include "core/globals.h"
#include "core/settings.h"
#include "core/ui/uihelpers.h"
#include "platform/thread.h"
#include "platform/win/app.h"
#include "platform/win/commdlg.h"
#include "platform/win/msgbox.h"
#include "resources/dlg_deploy.h"

namespace {
// Upper limit for the worker's wait on the progress window: in steps of 20 ms this is 500 tries,
// after which the generator runs anyway.
const int kWaitForProgressMs = 10000;
const UINT kWorkerPollMs = 500;
}  // namespace

CJT000GenerateDlg::CJT000GenerateDlg(CWnd* parent) : CDialog(IDD_JT000_GENERATE, parent), m_Progress(this) {}

// Destroying a std::thread that is still joinable terminates the process, so a running worker is
// cancelled and joined here. Messages are pumped for up to 60 seconds meanwhile, since the worker
// may need this thread to handle its window calls; the join then waits for as long as it takes.
CJT000GenerateDlg::~CJT000GenerateDlg() {
  if (!m_Worker.joinable()) return;
  CancelJT000StructureGeneration();
  PumpUntil([this] { return m_WorkerDone.load() != 0; }, 60000);
  m_Worker.join();
}

const MessageMap* CJT000GenerateDlg::GetMessageMap() const {
  static const MessageMap map(CDialog::GetMessageMap(),
                              {msgmap::Command(IDC_JTG_CREATE, &CJT000GenerateDlg::OnCreate),
                               msgmap::Command(IDC_JTG_BROWSE_LIST, &CJT000GenerateDlg::OnBrowseList),
                               msgmap::Command(IDC_JTG_BROWSE_TARGET, &CJT000GenerateDlg::OnBrowseTarget),
                               msgmap::Timer(&CJT000GenerateDlg::OnTimer), msgmap::Help(&CJT000GenerateDlg::OnHelpInfo)});
  return &map;
}

void CJT000GenerateDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Text(pDX, IDC_JTG_LIST, m_CommandList);
  DDX_Text(pDX, IDC_JTG_TARGET, m_TargetFolder);
  DDX_Check(pDX, IDC_JTG_START, m_Start);
  DDX_Check(pDX, IDC_JTG_EXPLORER, m_Explorer);
}

BOOL CJT000GenerateDlg::OnInitDialog() {
  CSettingsStore store;
  TJT000CreateStructureOptions options{};
  // The stored flags go into the members before the base class call, which moves them into the
  // check boxes through DoDataExchange.
  store.ReadJT000CreateStructure(options);
  m_Start = options.Start ? TRUE : FALSE;
  m_Explorer = options.OpenInExplorer ? TRUE : FALSE;
  CDialog::OnInitDialog();
  return TRUE;
}

BOOL CJT000GenerateDlg::OnHelpInfo(HELPINFO*) {
  ShowHelp(HID_JT000_GENERATE);
  return TRUE;
}

// Shows the text and leaves the dialog open for another try, unless m_CloseAfterSuccess is set.
void CJT000GenerateDlg::ShowFailure(const CString& text) {
  m_Failed = TRUE;
  AfxMessageBox(text, MB_OK | MB_ICONERROR);
  if (!m_CloseAfterSuccess) return;
  // Nobody closes the dialog: it ends after the failure, and the process does not exit 0.
  SetExitCode(1);
  EndDialog(IDCANCEL);
}

void CJT000GenerateDlg::Fail(UINT stringId, LPCTSTR argument, int focus) {
  CString text;
  if (argument)
    AfxFormatString1(text, stringId, argument);
  else
    text.LoadString(stringId);
  // The focus is moved before the message box opens, so the user is back at the faulty field when
  // it closes.
  if (CWnd* control = GetDlgItem(focus)) control->SetFocus();
  ShowFailure(text);
}

void CJT000GenerateDlg::OnBrowseList() {
  UpdateData(TRUE);
  CString filter;
  filter.LoadString(IDS_FILTER_COMMAND_LIST);
  CFileDialog dialog(TRUE, nullptr, m_CommandList, OFN_FILEMUSTEXIST | OFN_HIDEREADONLY, filter, this);
  if (dialog.DoModal() != IDOK) return;
  m_CommandList = dialog.GetPathName();
  UpdateData(FALSE);
}

void CJT000GenerateDlg::OnBrowseTarget() {
  UpdateData(TRUE);
  // Works on a copy, so a cancelled folder choice leaves m_TargetFolder as typed.
  CString start = m_TargetFolder;
  ResolvePath(start, GetFolderOfPath(m_CommandList));
  if (!DirectoryExists(start)) start.Empty();
  CString title, chosen;
  title.LoadString(IDS_SELECT_TARGET_FOLDER);
  if (!BrowseForFolder(m_hWnd, title, start, chosen)) return;
  m_TargetFolder = chosen;
  UpdateData(FALSE);
}

// Checks the input, stores the options and runs the generator on a worker while the progress
// dialog is modal here. The checks return at the first failure, before the settings are written.
void CJT000GenerateDlg::OnCreate() {
  UpdateData(TRUE);
  m_Failed = FALSE;
  if (m_CommandList.IsEmpty()) return Fail(IDS_NO_SOURCE_LIST, nullptr, IDC_JTG_LIST);
  if (!FileExists(m_CommandList)) return Fail(IDS_SOURCE_LIST_MISSING, m_CommandList, IDC_JTG_LIST);
  if (m_TargetFolder.IsEmpty()) return Fail(IDS_JT_NO_TARGET, nullptr, IDC_JTG_TARGET);
  // Refuses a bare drive root: "C:\" has 3 characters, while "C:\a" has 4 and passes.
  if (m_TargetFolder.GetLength() <= 3) return Fail(IDS_JT_BAD_TARGET, m_TargetFolder, IDC_JTG_TARGET);
  if (!CreateDirectoryPath(m_TargetFolder)) return Fail(IDS_DEPLOY_FOLDER_FAILED, m_TargetFolder, IDC_JTG_TARGET);

  CSettingsStore store;
  TJT000CreateStructureOptions options{m_Start ? 1 : 0, m_Explorer ? 1 : 0};
  store.WriteJT000CreateStructure(options);

  CString text;
  text.LoadString(IDS_JT_CREATING);
  m_Progress.SetText(text);
  m_Progress.SetRange(0, 10000);
  m_Progress.SetCancelCallback(&OnJT000ProgressCancel, 1);
  m_Generator.SetMode(JT000_MODE_CREATE_STRUCTURE);
  m_Generator.SetCommandListFile(m_CommandList);
  m_Generator.SetSourceFolder("");  // the list's JT000 line names it
  m_Generator.SetTargetFolder(m_TargetFolder);
  m_Generator.SetStartFlag(m_Start ? 1 : 0);
  m_Generator.SetExplorerFlag(m_Explorer ? 1 : 0);
  CJT000StructureGenerator::SetOwnerWindow(m_hWnd);
  m_Generator.SetProgressDialog(&m_Progress);

  // Assigning to a std::thread that is still joinable would terminate the process.
  if (m_Worker.joinable()) m_Worker.join();
  // Reset before the thread starts; a 1 left from an earlier run would end the waits below at
  // once.
  m_WorkerDone = 0;
  m_Worker = std::thread([this] {
    ::SetTimer(m_hWnd, IDT_JTG_WORKER, kWorkerPollMs, nullptr);
    // The generator drives the progress dialog's bar: it must exist first.
    for (int waited = 0; waited < kWaitForProgressMs; waited += 20) {
      if (m_Progress.m_hWnd && ::IsWindow(m_Progress.m_hWnd) && m_Progress.GetProgressCtrl().m_hWnd) break;
      ::Sleep(20);
    }
    m_Generator.Run();
    // Set last, because OnTimer and both PumpUntil waits take it as the end of the run.
    m_WorkerDone = 1;
  });
  // Blocks until the progress dialog ends, normally through OnTimer.
  m_Progress.DoModal();
  // The progress dialog can close before the worker has finished, so messages are still handled
  // for up to ten minutes before the blocking join.
  PumpUntil([this] { return m_WorkerDone.load() != 0; }, 600000);
  m_Worker.join();
  KillTimer(IDT_JTG_WORKER);

  // A cancelled run without a message ends silently with the dialog open; a message is shown as a
  // failure even after a cancel.
  if (IsJT000StructureGenerationCancelled() && m_Generator.GetMessageText().IsEmpty()) return;
  if (!m_Generator.GetMessageText().IsEmpty()) return ShowFailure(m_Generator.GetMessageText());
  text.LoadString(IDS_JT_CREATED);
  AfxMessageBox(text, MB_OK | MB_ICONINFORMATION);
  if (m_CloseAfterSuccess) EndDialog(IDOK);
}

// Closes the progress dialog from the window's own thread, at the first tick after the worker has
// finished.
void CJT000GenerateDlg::OnTimer(UINT_PTR id) {
  if (id != IDT_JTG_WORKER || !m_WorkerDone.load()) return;
  KillTimer(IDT_JTG_WORKER);
  if (m_Progress.m_hWnd && ::IsWindow(m_Progress.m_hWnd)) m_Progress.EndDialog(IDOK);
}
