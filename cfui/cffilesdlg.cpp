// The file backup and restore dialogs.
#include "cfui/cffilesdlg.h"

#include "compactflash/cfdialogs.h"
#include "core/fileutil.h"
#include "core/ui/uihelpers.h"
#include "platform/thread.h"
#include "platform/process.h"
#include "platform/win/app.h"
#include "platform/win/commdlg.h"
#include "platform/win/dialogmenu.h"
#include "platform/win/msgbox.h"
#include "platform/win/picture.h"
#include "resources/dlg_cftools.h"
#include "resources/pictures.h"
#include "resources/resource.h"

namespace {

// Milliseconds between two looks at whether the worker thread has ended; see OnTimer.
const UINT kPollMs = 100;
const char* const kCaption = "QAP Transfer";
// The tree's pictures in the order of the image codes.
const UINT kTreeIcons[] = {IDI_CF_DISK,          IDI_CF_FOLDER,        IDI_CF_FILE,       IDI_CF_SYSTEM_FOLDER,
                           IDI_CF_SYSTEM_FILE,   IDI_CF_MODULE_FOLDER, IDI_CF_MODULE_FILE};

// EnableControls walks this list up to the closing 0, so the 0 has to stay last. Start is not
// listed here, because UpdateStartButton alone decides its state.
const int kBackupControls[] = {IDC_CFB_DISK_GROUP, IDC_CFB_CONTENT_GROUP, IDC_CFB_TARGET_GROUP, IDC_CFB_SELECT_DISK,
                               IDC_CFB_TREE,       IDC_CFB_CHECK_ALL,     IDC_CFB_UNCHECK_ALL,  IDC_CFB_BROWSE,
                               IDC_CFB_FOLDER,     IDCANCEL,              0};
// Start is in this list, but UpdateStartButton runs after the walk and has the last word on it.
const int kRestoreControls[] = {IDC_CFR_SOURCE_GROUP, IDC_CFR_CONTENT_GROUP, IDC_CFR_DISK_GROUP, IDC_CFR_FOLDER,
                                IDC_CFB_BROWSE,       IDC_CFR_REFRESH,       IDC_CFB_CHECK_ALL,  IDC_CFB_UNCHECK_ALL,
                                IDC_CFB_SELECT_DISK,  IDC_CFB_TREE,          IDC_CFB_START,      IDCANCEL,
                                0};

// The two timer numbers must differ: OnTimer tells the end of reading from the end of copying by
// them.
const TCFFilesDlgIds kBackupIds = {IDC_CFB_DISK_TEXT, IDC_CFB_FOLDER, 21, 22, IDS_CFT_READING_CARD,
                                   IDS_CFT_BACKING_UP, IDS_CFT_BACKUP_DONE, kBackupControls};
const TCFFilesDlgIds kRestoreIds = {IDC_CFR_DISK_TEXT, IDC_CFR_FOLDER, 23, 24, IDS_CFT_READING_BACKUP,
                                    IDS_CFT_RESTORING, IDS_CFT_RESTORE_DONE, kRestoreControls};

CString Text(UINT id) {
  CString s;
  s.LoadString(id);
  return s;
}

// True for the three kinds of file; folders and partitions do not count towards the progress
// range.
bool IsFileImage(int image) {
  return image == CF_IMAGE_FILE || image == CF_IMAGE_SYSTEM_FILE || image == CF_IMAGE_MODULE_FILE;
}

}  // namespace

// RPSHD matches in any case, RPSHDS only in capitals: "rpshd" is a module tree folder, "rpshds" is
// not.
BOOL IsModuleTreeFolder(const CString& name) { return name.CompareNoCase("RPSHD") == 0 || name == "RPSHDS"; }

// Gives the name of the partner tree: "rpshd" gives "RPSHDS", and "RPSHDS" gives "RPSHD". Any
// other name gives an empty string, so callers ask IsModuleTreeFolder first.
CString GetMirrorModuleFolder(const CString& name) {
  if (name.CompareNoCase("RPSHD") == 0) return "RPSHDS";
  if (name == "RPSHDS") return "RPSHD";
  return CString();
}

// ---- the base ---------------------------------------------------------------------------------------

CCFFilesDlgBase::CCFFilesDlgBase(UINT templateId, const TCFFilesDlgIds& ids, CWnd* parent)
    : CDialog(templateId, parent), m_Waiting(nullptr), m_Progress(nullptr), m_Ids(ids) {
  // An item's image code is the index into this list, so the icons go in exactly in the order of
  // kTreeIcons.
  m_Images.Create(16, 16, ILC_COLOR32 | ILC_MASK, 7, 1);
  for (UINT icon : kTreeIcons) m_Images.Add(LoadIcon(icon));
}

CCFFilesDlgBase::~CCFFilesDlgBase() {
  // A window that goes while its worker runs: the worker is told to stop and joined while the
  // loop keeps running (its calls to the windows need it).
  if (m_Thread) {
    m_Backup.Cancel();
    const HANDLE thread = m_Thread.Get();
    // Each test waits zero milliseconds, so messages are handled between the tests. 24 * 3600 *
    // 1000 is 86 400 000 ms, one day.
    PumpUntil([thread] { return ::WaitForSingleObject(thread, 0) == WAIT_OBJECT_0; }, 24 * 3600 * 1000);
  }
  // The windows go only after the join, as the worker shows and centres them itself.
  if (::IsWindow(m_Waiting.m_hWnd)) m_Waiting.DestroyWindow();
  if (::IsWindow(m_Progress.m_hWnd)) m_Progress.DestroyWindow();
  // Last, since m_Backup was given functions out of this library, and only if OnInitDialog got as
  // far as loading it.
  if (m_LibraryLoaded) m_Engine.UnloadDiskImageLibrary();
}

// Built once, on the first call, and chained to CDialog's map; the maps of both dialogs chain to
// this one. Both folder edits are listed, although a dialog uses just the one named in its ids.
const MessageMap* CCFFilesDlgBase::GetMessageMap() const {
  static const MessageMap map(CDialog::GetMessageMap(), {
      msgmap::Notify(NM_CLICK, IDC_CFB_TREE, &CCFFilesDlgBase::OnTreeClick),
      msgmap::Notify(TVN_KEYDOWN, IDC_CFB_TREE, &CCFFilesDlgBase::OnTreeKey),
      msgmap::Command(IDC_CFB_CHECK_ALL, &CCFFilesDlgBase::OnCheckAll),
      msgmap::Command(IDC_CFB_UNCHECK_ALL, &CCFFilesDlgBase::OnUncheckAll),
      msgmap::Control(EN_CHANGE, IDC_CFB_FOLDER, &CCFFilesDlgBase::OnFolderChanged),
      msgmap::Control(EN_CHANGE, IDC_CFR_FOLDER, &CCFFilesDlgBase::OnFolderChanged),
      msgmap::Timer(&CCFFilesDlgBase::OnTimer),
  });
  return &map;
}

// The folder is transferred before the disk text; OnFolderChanged depends on knowing when a
// transfer is under way.
void CCFFilesDlgBase::DoDataExchange(CDataExchange* pDX) {
  DDX_Text(pDX, m_Ids.folderEdit, m_Folder);
  DDX_Text(pDX, m_Ids.diskText, m_DiskText);
}

BOOL CCFFilesDlgBase::OnInitDialog() {
  CDialog::OnInitDialog();
  // Without the library the dialog ends here, before the tree is subclassed or m_Backup gets its
  // functions.
  if (!m_Engine.LoadDiskImageLibrary()) {
    EndDialog(IDOK);
    return TRUE;
  }
  m_LibraryLoaded = TRUE;
  m_Tree.SubclassDlgItem(IDC_CFB_TREE, this);
  m_Backup.SetDIFunctions(m_Engine.GetDIFunctions(), m_Engine.GetReadVolumeFile());
  // m_Backup works on this tree directly, so the control has to be attached before the first read.
  m_Backup.SetTreeCtrl(&m_Tree);
  m_BoldFont.CreatePixelFont(16, 0, "Arial", FW_BOLD);
  ::SendMessage(::GetDlgItem(m_hWnd, m_Ids.diskText), WM_SETFONT, reinterpret_cast<WPARAM>(m_BoldFont.m_hFont), TRUE);
  UpdateStartButton();
  m_Tree.SetImageList(&m_Images, TVSIL_NORMAL);
  // Nobody at the screen: the dialog closes at once.
  if (NoDisplay()) SetDefID(IDCANCEL);
  return TRUE;
}

void CCFFilesDlgBase::OnCancel() {
  // Escape does what the disabled close button would: nothing while a worker runs.
  if (m_WorkerRunning) return;
  EndDialog(IDCANCEL);
}

// Changes only the members; on cancel the earlier choice stays. The caller must call
// UpdateData(FALSE) before anything that ends in UpdateStartButton, which reads the controls back
// and would restore the old disk text.
BOOL CCFFilesDlgBase::ChooseCard() {
  CSelectDiskDlg dlg(this);
  dlg.m_Engine = &m_Engine;
  if (dlg.DoModal() != IDOK) return FALSE;
  m_DiskNumber = dlg.m_DiskNumber;
  m_DiskText.Format("Disk %s, %s\n%s", dlg.m_NumberText.GetString(), dlg.m_SizeText.GetString(),
                    dlg.m_DeviceName.GetString());
  return TRUE;
}

// The count is cleared along with the items; a count left over would let Start be enabled above an
// empty tree.
void CCFFilesDlgBase::ClearTree() {
  m_Tree.DeleteAllItems();
  m_CheckedCount = 0;
}

// Prepares the waiting window and starts a worker in mode 1. FinishWorker destroys the window, so
// it is normally created anew for each run. It stays hidden until RunWorker has centred it.
void CCFFilesDlgBase::StartReading(UINT textId) {
  m_Waiting.SetText(Text(textId));
  if (!::IsWindow(m_Waiting.m_hWnd)) m_Waiting.Create(IDD_WAITING_EX, this);
  m_Waiting.ShowWindow(SW_HIDE);
  m_Waiting.SetCancelFileBackup(&m_Backup);
  m_Backup.SetFileProgressCtrl(&m_Progress.GetProgressCtrl());
  m_Backup.SetDiskNumber(m_DiskNumber);
  StartWorker(1);
}

void CCFFilesDlgBase::StartCopying() {
  m_Progress.SetText(Text(m_Ids.copyingText));
  // The range counts checked files only: a checked folder with three checked files in it adds 3,
  // not 4. It is taken here, before the worker starts.
  m_Progress.SetRange(0, CountCheckedItems(TRUE));
  if (!::IsWindow(m_Progress.m_hWnd)) m_Progress.Create(IDD_PROGRESS, this);
  m_Progress.ShowWindow(SW_HIDE);
  m_Progress.SetCancelFileBackup(&m_Backup);
  m_Backup.SetFileProgressCtrl(&m_Progress.GetProgressCtrl());
  m_Backup.SetParentWnd(this);
  m_Backup.SetDiskNumber(m_DiskNumber);
  StartWorker(2);
}

// Mode 1 reads into the tree, mode 2 copies the checked items. Everything the worker looks at is
// set before the thread is created.
void CCFFilesDlgBase::StartWorker(int mode) {
  m_WorkerMode = mode;
  // The worker keeps the folder it started with; the edit may be read again meanwhile.
  m_WorkerFolder = m_Folder;
  // Set before EnableControls, because that ends in UpdateStartButton, which keeps Start off only
  // while this flag is TRUE.
  m_WorkerRunning = TRUE;
  EnableControls(FALSE);
  m_Thread.Reset(::CreateThread(nullptr, 0, &CCFFilesDlgBase::WorkerEntry, this, 0, nullptr));
  if (!m_Thread) FinishWorker(mode == 2);
}

// The thread gets the bare object pointer, so the object must outlive it; the destructor waits for
// that reason.
DWORD CCFFilesDlgBase::WorkerEntry(LPVOID self) {
  static_cast<CCFFilesDlgBase*>(self)->RunWorker();
  return 0;
}

// Runs on the worker thread. The derived class does the real work in ReadOnWorker or CopyOnWorker.
// The timer is set as the last step, so the dialog begins to poll only when the work is done and
// just the thread's own exit is outstanding.
void CCFFilesDlgBase::RunWorker() {
  if (m_WorkerMode == 1) {
    m_Waiting.CenterWindow(this);
    m_Waiting.ShowWindow(SW_SHOW);
    ReadOnWorker();
    SetTimer(m_Ids.readTimer, kPollMs, nullptr);
  } else {
    m_Progress.CenterWindow(this);
    m_Progress.ShowWindow(SW_SHOW);
    CopyOnWorker();
    SetTimer(m_Ids.copyTimer, kPollMs, nullptr);
  }
}

// Finishes a run in the dialog's thread. A tick that comes while the thread is still on its way
// out does nothing, and the next one looks again.
void CCFFilesDlgBase::OnTimer(UINT_PTR id) {
  if (id != m_Ids.readTimer && id != m_Ids.copyTimer) return;
  // Without a thread handle the code stays STILL_ACTIVE, so a late tick after FinishWorker has no
  // effect. WorkerEntry returns 0, which cannot be mistaken for STILL_ACTIVE.
  DWORD code = STILL_ACTIVE;
  if (m_Thread) ::GetExitCodeThread(m_Thread.Get(), &code);
  if (code == STILL_ACTIVE) return;
  // Stopped before FinishWorker, whose message boxes run a message loop in which further ticks
  // would arrive.
  KillTimer(id);
  FinishWorker(id == m_Ids.copyTimer);
}

// Closes the window of the run, gives the controls back and reports. A cancelled run shows no box
// at all; a read that went through shows none either, while a copy ends with either the error or
// the done text.
void CCFFilesDlgBase::FinishWorker(BOOL copying) {
  m_Thread.Reset();
  CDialog& shown = copying ? static_cast<CDialog&>(m_Progress) : static_cast<CDialog&>(m_Waiting);
  if (::IsWindow(shown.m_hWnd)) {
    shown.EndDialog(IDOK);
    shown.DestroyWindow();
  }
  // Cleared before EnableControls, or UpdateStartButton would leave Start off.
  m_WorkerRunning = FALSE;
  EnableControls(TRUE);
  const CString message = m_Backup.GetMessageText();
  const BOOL cancelled = m_Backup.IsCancelled();
  if (!copying) {
    // The items came while the tree was filled: their pictures now.
    RefreshTreePictures();
    UpdateStartButton();
    m_Tree.SetFocus();
    if (!message.IsEmpty() && !cancelled) ::MessageBox(m_hWnd, message, kCaption, MB_OK | MB_ICONERROR);
    return;
  }
  if (cancelled) return;
  if (!message.IsEmpty())
    ::MessageBox(m_hWnd, message, kCaption, MB_OK | MB_ICONERROR);
  else
    ::MessageBox(m_hWnd, Text(m_Ids.doneText), kCaption, MB_OK | MB_ICONINFORMATION);
}

// The close entry of the system menu goes grey with the controls; OnCancel covers Escape, which
// does not pass through that menu.
void CCFFilesDlgBase::EnableControls(BOOL enable) {
  for (const int* id = m_Ids.controls; *id; ++id) ::EnableWindow(::GetDlgItem(m_hWnd, *id), enable);
  if (CMenu* system = ::GetSystemMenu(m_hWnd, FALSE))
    system->EnableMenuItem(SC_CLOSE, MF_BYCOMMAND | (enable ? MF_ENABLED : MF_GRAYED));
  // Comes last so that it overrides whatever the loop did to Start.
  UpdateStartButton();
}

// Start needs a folder, a chosen card and at least one check. The call also has a side effect: it
// loads m_Folder and m_DiskText from the controls, so a member changed in code must be written out
// with UpdateData(FALSE) first.
void CCFFilesDlgBase::UpdateStartButton() {
  UpdateData(TRUE);
  // While a worker runs Start stays off whatever the fields say: one worker at a time.
  const BOOL ready = !m_WorkerRunning && !m_Folder.IsEmpty() && !m_DiskText.IsEmpty() && m_CheckedCount != 0;
  ::EnableWindow(::GetDlgItem(m_hWnd, IDC_CFB_START), ready);
}

void CCFFilesDlgBase::OnFolderChanged() {
  // Writing the edit in UpdateData(FALSE) raises EN_CHANGE as well. Reading back at that moment
  // would replace a new m_DiskText by the old text on the screen, since the disk text is written
  // after the folder.
  if (!IsLoadingData()) UpdateStartButton();
}

void CCFFilesDlgBase::BrowseFolder() {
  UpdateData(TRUE);
  CString title = Text(IDS_SELECT_TARGET_FOLDER), chosen;
  // The typed folder is the starting point only if it exists. On cancel m_Folder keeps what was
  // typed.
  if (!BrowseForFolder(m_hWnd, title, DirectoryExists(m_Folder) ? m_Folder.GetString() : "", chosen)) return;
  m_Folder = chosen;
  UpdateData(FALSE);
  UpdateStartButton();
}

// ---- check boxes -------------------------------------------------------------------------------------

void CCFFilesDlgBase::OnTreeClick(NMHDR*, LRESULT*) {
  if (m_WorkerRunning) return;
  // NM_CLICK carries no position, so it is taken from the message, in screen coordinates. The
  // GET_X and GET_Y macros keep the sign, which matters on a monitor left of or above the main
  // one.
  const DWORD pos = GetMessagePos();
  POINT pt = {GET_X_LPARAM(pos), GET_Y_LPARAM(pos)};
  ::ScreenToClient(m_Tree.m_hWnd, &pt);
  UINT flags = 0;
  const HTREEITEM item = m_Tree.HitTest(CPoint(pt.x, pt.y), &flags);
  // Only a click on the check box counts; one on the label or picture leaves the checks alone.
  if (item && (flags & TVHT_ONITEMSTATEICON)) ToggleItemCheck(item);
}

void CCFFilesDlgBase::OnTreeKey(NMHDR* hdr, LRESULT*) {
  // Space is the keyboard's way to the same toggle, applied to the item with the caret.
  if (m_WorkerRunning || reinterpret_cast<NMTVKEYDOWN*>(hdr)->wVKey != VK_SPACE) return;
  if (const HTREEITEM caret = m_Tree.GetNextItem(nullptr, TVGN_CARET)) ToggleItemCheck(caret);
}

// Searches one level only and returns the first match; a null parent means the top level.
HTREEITEM CCFFilesDlgBase::FindChild(HTREEITEM parent, const CString& name, BOOL exactCase) {
  for (HTREEITEM c = m_Tree.GetChildItem(parent ? parent : TVI_ROOT); c; c = m_Tree.GetNextSiblingItem(c)) {
    const CString text = m_Tree.GetItemText(c);
    if (exactCase ? text == name : text.CompareNoCase(name) == 0) return c;
  }
  return nullptr;
}

// Partitions are found by the kind in their item data, not by their text, and only at the top
// level.
HTREEITEM CCFFilesDlgBase::FindPartition(int kind) {
  for (HTREEITEM c = m_Tree.GetChildItem(TVI_ROOT); c; c = m_Tree.GetNextSiblingItem(c)) {
    const auto* data = reinterpret_cast<const TFileBackupItem*>(m_Tree.GetItemData(c));
    if (data && data->image == CF_IMAGE_PARTITION && data->kind == kind) return c;
  }
  return nullptr;
}

// Says in which partition the partner of a module tree lies. The system partition holds both
// trees, so it is its own partner; the two data partitions are partners of each other. The result
// is null if the other data partition is not in the tree.
HTREEITEM CCFFilesDlgBase::MirrorPartitionOf(HTREEITEM partition) {
  const auto* data = partition ? reinterpret_cast<const TFileBackupItem*>(m_Tree.GetItemData(partition)) : nullptr;
  if (!data || data->image != CF_IMAGE_PARTITION) return nullptr;
  switch (data->kind) {
    case CF_PARTITION_SYSTEM: return partition;
    case CF_PARTITION_DATA1: return FindPartition(CF_PARTITION_DATA2);
    case CF_PARTITION_DATA2: return FindPartition(CF_PARTITION_DATA1);
    default: return nullptr;
  }
}

// Sets a whole branch, to any depth. Without includeItself only what lies below changes, which
// ToggleItemCheck needs for the clicked item.
void CCFFilesDlgBase::SetBranch(HTREEITEM item, BOOL check, BOOL includeItself) {
  if (!item) return;
  if (includeItself) m_Tree.SetCheck(item, check);
  for (HTREEITEM c = m_Tree.GetChildItem(item); c; c = m_Tree.GetNextSiblingItem(c)) SetBranch(c, check, TRUE);
}

// Only ever sets checks: unchecking a child leaves its parents checked. A null item is accepted,
// so the mirror can be passed without a test.
void CCFFilesDlgBase::CheckAncestors(HTREEITEM item) {
  for (HTREEITEM p = item ? m_Tree.GetParentItem(item) : nullptr; p; p = m_Tree.GetParentItem(p)) m_Tree.SetCheck(p, TRUE);
}

// Called from the notification, before the tree flips the clicked box itself. So GetCheck still
// gives the old state, and this method changes everything except that box: the partner in the
// other module tree, the parents and the branch below.
void CCFFilesDlgBase::ToggleItemCheck(HTREEITEM item) {
  m_Tree.SelectItem(item);
  const BOOL wasChecked = m_Tree.GetCheck(item);
  const BOOL check = !wasChecked;
  const auto* data = reinterpret_cast<const TFileBackupItem*>(m_Tree.GetItemData(item));
  const CString text = m_Tree.GetItemText(item);
  const int image = data ? data->image : -1;
  const HTREEITEM parent = m_Tree.GetParentItem(item);
  const HTREEITEM grand = parent ? m_Tree.GetParentItem(parent) : nullptr;
  HTREEITEM mirror = nullptr;
  BOOL mirrorBranch = FALSE;
  // A file two levels below a module tree: RPSHD\5\A.QV on the first data partition has its
  // partner in RPSHDS\5\A.QV on the second. If any step of the way is missing, mirror stays null
  // and only the clicked side changes.
  if (image == CF_IMAGE_MODULE_FILE || (image == CF_IMAGE_SYSTEM_FILE && text.CompareNoCase("LOGFILE.TXT") == 0)) {
    const CString folder = grand ? m_Tree.GetItemText(grand) : CString();
    if (IsModuleTreeFolder(folder)) {
      const HTREEITEM partition = MirrorPartitionOf(m_Tree.GetParentItem(grand));
      const HTREEITEM tree = partition ? FindChild(partition, GetMirrorModuleFolder(folder), TRUE) : nullptr;
      const HTREEITEM sub = tree ? FindChild(tree, m_Tree.GetItemText(parent), FALSE) : nullptr;
      mirror = sub ? FindChild(sub, text, FALSE) : nullptr;
    }
  } else if (image == CF_IMAGE_MODULE_FOLDER && !IsModuleTreeFolder(text)) {
    // A folder directly inside a module tree takes the same folder in the other tree with it,
    // including all its contents.
    const CString folder = parent ? m_Tree.GetItemText(parent) : CString();
    if (IsModuleTreeFolder(folder)) {
      const HTREEITEM partition = MirrorPartitionOf(grand);
      const HTREEITEM tree = partition ? FindChild(partition, GetMirrorModuleFolder(folder), TRUE) : nullptr;
      mirror = tree ? FindChild(tree, text, TRUE) : nullptr;
      mirrorBranch = TRUE;
    }
  } else if (image == CF_IMAGE_MODULE_FOLDER) {
    // The module tree folder itself: RPSHD and RPSHDS are toggled together as whole branches.
    const HTREEITEM partition = MirrorPartitionOf(parent);
    mirror = partition ? FindChild(partition, GetMirrorModuleFolder(text), FALSE) : nullptr;
    mirrorBranch = TRUE;
  } else if (image == CF_IMAGE_PARTITION && data &&
             (data->kind == CF_PARTITION_DATA1 || data->kind == CF_PARTITION_DATA2)) {
    // The system partition is kept out above, because MirrorPartitionOf would return the item
    // itself.
    mirror = MirrorPartitionOf(item);
    mirrorBranch = TRUE;
  }
  if (mirror == item) mirror = nullptr;
  if (mirror) {
    if (mirrorBranch)
      SetBranch(mirror, check, TRUE);
    else
      m_Tree.SetCheck(mirror, check);
  }
  if (check) {
    CheckAncestors(item);
    CheckAncestors(mirror);
  }
  // The item itself is toggled by the tree after this; what lies below follows it.
  SetBranch(item, check, FALSE);
  // The count still sees the clicked item in its old state, hence the correction by one.
  // Unchecking the only checked item gives 1 - 1 = 0 and turns Start off; checking one next to
  // four checked items gives 4 + 1 = 5.
  m_CheckedCount = CountCheckedItems(FALSE) + (wasChecked ? -1 : 1);
  UpdateStartButton();
}

// Visits every item with a stack of its own, including those below an unchecked parent. With
// filesOnly, checked partitions and folders are passed over.
int CCFFilesDlgBase::CountCheckedItems(BOOL filesOnly) {
  int n = 0;
  std::vector<HTREEITEM> stack;
  for (HTREEITEM c = m_Tree.GetChildItem(TVI_ROOT); c; c = m_Tree.GetNextSiblingItem(c)) stack.push_back(c);
  while (!stack.empty()) {
    const HTREEITEM item = stack.back();
    stack.pop_back();
    if (m_Tree.GetCheck(item)) {
      const auto* data = reinterpret_cast<const TFileBackupItem*>(m_Tree.GetItemData(item));
      if (!filesOnly || (data && IsFileImage(data->image))) ++n;
    }
    for (HTREEITEM c = m_Tree.GetChildItem(item); c; c = m_Tree.GetNextSiblingItem(c)) stack.push_back(c);
  }
  return n;
}

void CCFFilesDlgBase::SetAllChecks(BOOL check) {
  for (HTREEITEM c = m_Tree.GetChildItem(TVI_ROOT); c; c = m_Tree.GetNextSiblingItem(c)) SetBranch(c, check, TRUE);
}

void CCFFilesDlgBase::OnCheckAll() {
  SetAllChecks(TRUE);
  // Just a "not zero" for UpdateStartButton, not the real number. The next toggle counts properly,
  // and StartCopying makes its own count.
  m_CheckedCount = m_Tree.GetChildItem(TVI_ROOT) ? 1 : 0;
  UpdateStartButton();
}

void CCFFilesDlgBase::OnUncheckAll() {
  SetAllChecks(FALSE);
  m_CheckedCount = 0;
  UpdateStartButton();
}

// ---- the backup dialog -----------------------------------------------------------------------------

CBackupFilesFromCFDlg::CBackupFilesFromCFDlg(CWnd* parent)
    : CCFFilesDlgBase(IDD_BACKUP_FILES_FROM_CF, kBackupIds, parent) {
  m_nIDHelp = HID_BACKUP_FILES_FROM_CF;
}

const MessageMap* CBackupFilesFromCFDlg::GetMessageMap() const {
  static const MessageMap map(CCFFilesDlgBase::GetMessageMap(), {
      msgmap::Command(IDC_CFB_SELECT_DISK, &CBackupFilesFromCFDlg::OnSelectDisk),
      msgmap::Command(IDC_CFB_START, &CBackupFilesFromCFDlg::OnStart),
      msgmap::Command(IDC_CFB_BROWSE, &CBackupFilesFromCFDlg::OnBrowse),
      msgmap::Help(&CBackupFilesFromCFDlg::OnHelpInfo),
  });
  return &map;
}

// The card is the source here, so a new choice empties the tree and reads the card at once.
void CBackupFilesFromCFDlg::OnSelectDisk() {
  if (!ChooseCard()) return;
  UpdateData(FALSE);
  ClearTree();
  StartReading(IDS_CFT_READING_CARD);
}

void CBackupFilesFromCFDlg::OnStart() {
  if (m_WorkerMode && IsWorkerRunning()) return;
  UpdateData(TRUE);
  StartCopying();
}

void CBackupFilesFromCFDlg::OnBrowse() { BrowseFolder(); }

void CBackupFilesFromCFDlg::ReadOnWorker() { m_Backup.ReadCardTree(); }

// Uses the folder stored by StartWorker, since the dialog's thread may rewrite m_Folder during the
// copy.
void CBackupFilesFromCFDlg::CopyOnWorker() {
  m_Backup.SetBackupDir(m_WorkerFolder);
  m_Backup.BackupCheckedItems();
}

BOOL CBackupFilesFromCFDlg::OnHelpInfo(HELPINFO*) {
  ShowHelp(HID_BACKUP_FILES_FROM_CF);
  return TRUE;
}

// ---- the restore dialog ----------------------------------------------------------------------------

CRestoreFilesToCFDlg::CRestoreFilesToCFDlg(CWnd* parent)
    : CCFFilesDlgBase(IDD_RESTORE_FILES_TO_CF, kRestoreIds, parent) {
  m_nIDHelp = HID_RESTORE_FILES_TO_CF;
  // A value for "no run yet"; StartWorker replaces it before RunWorker looks at it.
  m_WorkerMode = -1;
}

const MessageMap* CRestoreFilesToCFDlg::GetMessageMap() const {
  static const MessageMap map(CCFFilesDlgBase::GetMessageMap(), {
      msgmap::Command(IDC_CFB_SELECT_DISK, &CRestoreFilesToCFDlg::OnSelectDisk),
      msgmap::Command(IDC_CFB_START, &CRestoreFilesToCFDlg::OnStart),
      msgmap::Command(IDC_CFB_BROWSE, &CRestoreFilesToCFDlg::OnBrowse),
      msgmap::Command(IDC_CFR_REFRESH, &CRestoreFilesToCFDlg::OnRefresh),
      msgmap::Help(&CRestoreFilesToCFDlg::OnHelpInfo),
  });
  return &map;
}

// Serves the refresh button and OnBrowse. The folder is read from the edit first, because
// StartWorker passes on m_Folder as it stands.
void CRestoreFilesToCFDlg::OnRefresh() {
  if (IsWorkerRunning()) return;
  UpdateData(TRUE);
  ClearTree();
  StartReading(IDS_CFT_READING_BACKUP);
}

// Differs from BrowseFolder in that the chosen folder is the source, so its contents are read into
// the tree straight away.
void CRestoreFilesToCFDlg::OnBrowse() {
  const CString before = m_Folder;
  UpdateData(TRUE);
  CString title = Text(IDS_SELECT_TARGET_FOLDER), chosen;
  if (!BrowseForFolder(m_hWnd, title, DirectoryExists(m_Folder) ? m_Folder.GetString() : "", chosen)) return;
  m_Folder = chosen;
  UpdateData(FALSE);
  OnRefresh();
  UpdateStartButton();
}

// The card is only the target here: the tree shows the backup folder and keeps its items and
// checks when another card is chosen.
void CRestoreFilesToCFDlg::OnSelectDisk() {
  if (IsWorkerRunning() || !ChooseCard()) return;
  UpdateData(FALSE);
  UpdateStartButton();
}

void CRestoreFilesToCFDlg::OnStart() {
  if (IsWorkerRunning()) return;
  UpdateData(TRUE);
  StartCopying();
}

void CRestoreFilesToCFDlg::ReadOnWorker() {
  m_Backup.SetSourceDir(m_WorkerFolder);
  m_Backup.ReadFolderTree();
}

void CRestoreFilesToCFDlg::CopyOnWorker() {
  m_Backup.SetSourceDir(m_WorkerFolder);
  m_Backup.RestoreCheckedItems();
}

BOOL CRestoreFilesToCFDlg::OnHelpInfo(HELPINFO*) {
  ShowHelp(HID_RESTORE_FILES_TO_CF);
  return TRUE;
}
