// The interactive CompactFlash tool.
#include "cfui/generatecfdlg.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "compactflash/cfdialogs.h"
#include "core/fileutil.h"
#include "core/globals.h"
#include "core/textutil.h"
#include "core/ui/uihelpers.h"
#include "engine/commands/cflistsource.h"
#include "engine/scan/xclscanner.h"
#include "platform/files.h"
#include "platform/win/app.h"
#include "platform/win/commdlg.h"
#include "platform/win/msgbox.h"
#include "resources/dlg_cftools.h"
#include "resources/str_engine.h"

namespace {

const ULONGLONG kMiB = 1048576ull;
const ULONGLONG kGiB = 1024ull * kMiB;
const int kMostRootEntries = 512;
const int kBootRomSystemLimitMB = 1020;

// Target types and the module system a scan chooses for them (version 265 and below).
const int kNormalTargets[] = {0, 7, 9, 10, 11, 15, 16};
const int kSafeTargets[] = {2, 3};
// Targets that boot from a ROM and take at most 1020 MB of SYSTEM.
const int kBootRomTargets[] = {2, 3, 4, 5, 14, 17, 18, 19, 20};

// The table's length is deduced, so a target can be added to a table without touching the calls.
template <size_t N>
bool IsIn(const int (&table)[N], int v) {
  return std::find(std::begin(table), std::end(table), v) != std::end(table);
}

CString IntText(long long v) {
  CString s;
  s.Format("%lld", v);
  return s;
}

// Rounds down, so a card's size is not overstated: 1048575 bytes give 0 MB.
int MB(ULONGLONG bytes) { return static_cast<int>(bytes / kMiB); }
int RoundedMB(ULONGLONG bytes) {
  // RoundUpToMegabytes takes a DWORD. Without the cap, a size of 4 GiB plus 1 byte would be cut to
  // 1 byte.
  return MB(RoundUpToMegabytes(bytes > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<DWORD>(bytes)));
}

// Entries in the folder's root other than "." and "..".
int CountRootEntries(const CString& folder) {
  WIN32_FIND_DATA fd{};
  CString pattern = folder;
  // An empty folder name gives the pattern "*", which lists the current directory. The search does
  // not descend, so a subfolder counts as one entry whatever it holds.
  if (!pattern.IsEmpty() && pattern.Right(1) != "\\") pattern += "\\";
  pattern += "*";
  HANDLE find = ::FindFirstFile(pattern, &fd);
  if (find == INVALID_HANDLE_VALUE) return 0;
  int n = 0;
  do {
    const CString name = fd.cFileName;
    if (name != "." && name != "..") ++n;
  } while (::FindNextFile(find, &fd));
  ::FindClose(find);
  return n;
}

// Returns nothing, so the checks write "return ShowError(...), FALSE" to show the message and
// refuse in one statement. Unused arguments stay null.
void ShowError(HWND owner, UINT id, LPCTSTR a1 = nullptr, LPCTSTR a2 = nullptr, LPCTSTR a3 = nullptr) {
  CString text;
  LoadStringWithArgs(text, id, a1, a2, a3);
  ::MessageBox(owner, text, "QAP Transfer", MB_OK | MB_ICONERROR);
}

}  // namespace

TCFListScan ScanCFList(LPCTSTR listPath) {
  TCFListScan scan;
  CXCLFileScanner scanner;
  scanner.SetFilePath(listPath);
  CString updateFile, targetName, version;
  DWORD systemSize = 0, applicationSize = 0;
  int index = XCL_TARGET_NONE;
  scanner.ScanXCLFileTarget(listPath, updateFile, index, targetName, version, systemSize, applicationSize);
  // The dialog tests for -1 to see that no target was found, so the scanner's own "none" value is
  // translated here.
  scan.targetType = index == XCL_TARGET_NONE ? -1 : index;
  scan.cpuType = targetName;
  scan.osVersion = version;
  scan.systemSize = systemSize;
  scan.moduleSum = applicationSize;
  return scan;
}

std::unique_ptr<ICFListSource> MakeCFListSource() { return std::make_unique<CXCLScannerSource>(); }

// Joins all digits of the text, whatever stands between them: "2.65" gives 265 and "10.0.1" gives
// 1001. Without a digit the result is 0. At most nine digits are converted, which fits an int.
int GetVersionNumber(const CString& version, CString* digits) {
  CString d;
  for (int i = 0; i < version.GetLength(); ++i)
    if (version[i] >= '0' && version[i] <= '9') d += version[i];
  if (digits) *digits = d;
  return d.IsEmpty() ? 0 : atoi(d.Left(9));
}

// Adds 1 MB from 20 MB on and a second one as soon as the raised value passes 99. So 19 stays 19,
// 20 becomes 21, 98 becomes 99, and 99 becomes 101, because the second test sees the value already
// raised to 100.
int GetSafeDataMinimum(int moduleMB) {
  int d = moduleMB;
  if (d > 19) ++d;
  if (d > 99) ++d;
  return d;
}

// ---- construction ---------------------------------------------------------------------------------

CGenerateCFDlg::CGenerateCFDlg(CWnd* parent) : CDialog(IDD_GENERATE_CF, parent), m_Scanner(&ScanCFList) {
  // The settings are read before the window exists, and OnInitDialog puts them into the controls
  // later.
  m_nIDHelp = HID_GENERATE_CF;
  CSettingsStore store;
  store.ReadOptionsCFCreation(m_CFCreation);
  store.ReadGenerateCFCommon(m_Common);
  TOptionsGeneral general{};
  store.ReadOptionsGeneral(general);
  m_StripLibraryInfo = general.StripLibraryInfo ? TRUE : FALSE;
  m_ListSource = MakeCFListSource();
  // The engine gets a bare pointer while m_ListSource keeps the ownership, so the source must not
  // be replaced or freed while the engine may still use it.
  m_Engine.SetListSource(m_ListSource.get());
}

CGenerateCFDlg::~CGenerateCFDlg() {
  // OnInitDialog sets the flag after a successful load, so a dialog that never loaded the library
  // does not unload it.
  if (m_LibraryLoaded) m_Engine.UnloadDiskImageLibrary();
}

const MessageMap* CGenerateCFDlg::GetMessageMap() const {
  static const MessageMap map(CDialog::GetMessageMap(), {
      msgmap::Command(IDC_GCF_BROWSE_LIST, &CGenerateCFDlg::OnBrowseList),
      msgmap::Control(EN_CHANGE, IDC_GCF_LIST, &CGenerateCFDlg::OnListChanged),
      msgmap::Command(IDC_GCF_REFRESH, &CGenerateCFDlg::OnRefresh),
      msgmap::Command(IDC_GCF_SELECT_DISK, &CGenerateCFDlg::OnSelectDisk),
      msgmap::Command(IDC_GCF_SAFE, &CGenerateCFDlg::OnModuleSystem),
      msgmap::Command(IDC_GCF_NORMAL, &CGenerateCFDlg::OnModuleSystem),
      msgmap::Control(EN_CHANGE, IDC_GCF_DATA1, &CGenerateCFDlg::OnData1Changed),
      msgmap::Control(EN_CHANGE, IDC_GCF_SYSTEM, &CGenerateCFDlg::OnFieldChanged),
      msgmap::Control(EN_CHANGE, IDC_GCF_USER, &CGenerateCFDlg::OnFieldChanged),
      msgmap::Control(EN_CHANGE, IDC_GCF_USER_FOLDER, &CGenerateCFDlg::OnFieldChanged),
      msgmap::Command(IDC_GCF_COPY_FOLDER, &CGenerateCFDlg::OnCopyFolder),
      msgmap::Command(IDC_GCF_BROWSE_FOLDER, &CGenerateCFDlg::OnBrowseFolder),
      msgmap::Command(IDC_GCF_QUICK_FORMAT, &CGenerateCFDlg::OnQuickFormat),
      msgmap::Command(IDC_GCF_RECALCULATE, &CGenerateCFDlg::OnRecalculate),
      msgmap::Command(IDC_GCF_GENERATE, &CGenerateCFDlg::OnGenerate),
      msgmap::Command(IDC_GCF_GENERATE_IMAGE, &CGenerateCFDlg::OnGenerateImage),
      msgmap::Command(IDC_GCF_IMAGE_FROM_CF, &CGenerateCFDlg::OnImageFromCF),
      msgmap::Command(IDC_GCF_RESTORE_IMAGE, &CGenerateCFDlg::OnRestoreImage),
      msgmap::Help(&CGenerateCFDlg::OnHelpInfo),
  });
  return &map;
}

void CGenerateCFDlg::DoDataExchange(CDataExchange* pDX) {
  DDX_Text(pDX, IDC_GCF_LIST, m_ListPath);
  DDX_Text(pDX, IDC_GCF_CPU_TYPE, m_CpuType);
  DDX_Text(pDX, IDC_GCF_OS_VERSION, m_OsVersion);
  DDX_Text(pDX, IDC_GCF_DISK_TEXT, m_DiskText);
  // The radio index is the module system: 0 is the safe one, 1 the normal one. SafeFlag and the
  // size rules build on this order.
  DDX_Radio(pDX, IDC_GCF_SAFE, m_ModuleSystem);
  DDX_Check(pDX, IDC_GCF_QUICK_FORMAT, m_QuickFormat);
  // The sizes are exchanged as text, so UpdateData does not reject a wrong entry. They are
  // converted where needed, and empty or non-numeric text counts as 0.
  DDX_Text(pDX, IDC_GCF_SYSTEM, m_System);
  DDX_Text(pDX, IDC_GCF_DATA1, m_Data1);
  DDX_Text(pDX, IDC_GCF_DATA2, m_Data2);
  DDX_Text(pDX, IDC_GCF_USER, m_User);
  DDX_Check(pDX, IDC_GCF_COPY_FOLDER, m_CopyFolder);
  DDX_Text(pDX, IDC_GCF_USER_FOLDER, m_UserFolder);
  DDX_Text(pDX, IDC_GCF_DISK_SIZE, m_DiskSizeText);
}

BOOL CGenerateCFDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  // Nobody at the screen: the dialog closes at once (no card is chosen or written).
  if (NoDisplay()) SetDefID(IDCANCEL);
  if (!m_Engine.LoadDiskImageLibrary()) {
    EndDialog(IDOK);
    return TRUE;
  }
  m_LibraryLoaded = TRUE;
  m_BoldFont.CreatePixelFont(16, 0, "Arial", FW_BOLD);
  for (int id : {IDC_GCF_CPU_TYPE, IDC_GCF_OS_VERSION, IDC_GCF_DISK_TEXT})
    ::SendMessage(::GetDlgItem(m_hWnd, id), WM_SETFONT, reinterpret_cast<WPARAM>(m_BoldFont.m_hFont), TRUE);
  CWaitCursor wait;
  // The common settings go into the controls before ScanList runs, because ProposeSizes starts by
  // reading the controls back and would replace these values with the empty fields.
  m_QuickFormat = m_Common.QuickFormat ? 1 : 0;
  m_UserFolder = m_Common.UserDirectory;
  UpdateData(FALSE);
  ScanList(FALSE);
  m_Engine.SetImageClean(m_QuickFormat);
  // Comes after the scan, so that sizes saved for this list replace the proposed ones.
  ApplyStoredSettings();
  UpdateData(FALSE);
  UpdateControls();
  SetForegroundWindow();
  return TRUE;
}

// ---- scan, proposal, stored settings --------------------------------------------------------------

int CGenerateCFDlg::ScanSystemMB() const { return RoundedMB(m_SystemSize); }
int CGenerateCFDlg::ScanModuleMB() const { return RoundedMB(m_ModuleSum); }

// Reads the command list and derives target, versions, minimums and a size proposal from it.
// keepModuleSystem is TRUE when a card is chosen, so that the user's module system survives the
// new scan.
void CGenerateCFDlg::ScanList(BOOL keepModuleSystem) {
  const TCFListScan scan = m_Scanner ? m_Scanner(m_ListPath) : TCFListScan();
  m_TargetType = scan.targetType;
  // Sizes and minimums of an earlier scan stay in place here. The emptied CPU and version texts
  // are what makes CheckBeforeOperation refuse to go on.
  if (m_TargetType == -1) {
    m_CpuType.Empty();
    m_OsVersion.Empty();
    UpdateData(FALSE);
    UpdateControls();
    return;
  }
  m_CpuType = scan.cpuType;
  m_OsVersion = scan.osVersion;
  m_ModuleSum = scan.moduleSum;
  m_SystemSize = scan.systemSize;
  const int s = ScanSystemMB(), m = ScanModuleMB();
  // With 10 MB of system files and 24 MB of modules, the safe system needs 10 MB of SYSTEM and 25
  // MB for each DATA partition, while the normal one needs 2 * 24 + 10 = 58 MB of SYSTEM.
  m_MinSafeSystem = s;
  m_MinSafeData = GetSafeDataMinimum(m);
  m_MinNormalSystem = 2 * m + s;
  // A version above 265 selects the safe system. For others the target tables decide, and a target
  // in neither table keeps the present choice.
  if (!keepModuleSystem) {
    if (GetVersionNumber(m_OsVersion) > 265)
      m_ModuleSystem = 0;
    else if (IsIn(kNormalTargets, m_TargetType))
      m_ModuleSystem = 1;
    else if (IsIn(kSafeTargets, m_TargetType))
      m_ModuleSystem = 0;
  }
  // Must come before ProposeSizes, which reads the controls first and would otherwise bring back
  // the old module system and texts.
  UpdateData(FALSE);
  ProposeSizes(FALSE);
  UpdateControls();
  ::EnableWindow(::GetDlgItem(m_hWnd, IDC_GCF_REFRESH), FALSE);
}

// Proposes the partition sizes. Without a card these are the sizes the list requires; with one,
// the card's space is shared out. withMinimums raises the result to the limits of the last scan,
// even above what the card holds, and CheckBeforeOperation then reports the card as too small.
void CGenerateCFDlg::ProposeSizes(BOOL withMinimums) {
  if (m_TargetType == -1) return;
  UpdateData(TRUE);
  const int s = ScanSystemMB(), m = ScanModuleMB();
  const bool safe = SafeFlag() != 0;
  long long system = 0, data = 0;
  if (m_DiskSizeText.IsEmpty()) {
    system = safe ? s : 2 * m + s;
    data = safe ? GetSafeDataMinimum(m) : 0;
  } else if (safe) {
    system = s;
    const ULONGLONG used = static_cast<ULONGLONG>(s) * kMiB;
    // The space left after SYSTEM is halved between DATA1 and DATA2: a 512 MB card with 32 MB of
    // SYSTEM gives 240 MB each. The comparison comes first because the unsigned subtraction would
    // wrap on a card smaller than SYSTEM.
    data = m_DiskBytes > used ? static_cast<long long>((m_DiskBytes - used) / (2 * kMiB)) : 0;
  } else {
    // The normal system has no DATA partitions, so SYSTEM is offered the whole card.
    system = MB(m_DiskBytes);
  }
  if (withMinimums) {
    system = std::max<long long>(system, safe ? m_MinSafeSystem : m_MinNormalSystem);
    if (safe) data = std::max<long long>(data, m_MinSafeData);
  }
  m_System = IntText(system);
  m_Data1 = m_Data2 = IntText(data);
  // Each proposal resets USER, so a size typed there has to be entered again.
  m_User = "0";
  UpdateData(FALSE);
}

// Fills the members alone; the caller has to follow with UpdateData(FALSE). row is the number
// saved in the settings, diskNumber the one the engine works with.
void CGenerateCFDlg::TakeCard(int row, int diskNumber, ULONGLONG bytes, const CString& numberText,
                              const CString& sizeText, const CString& deviceName) {
  m_DiskRow = row;
  m_DiskNumber = diskNumber;
  m_DiskBytes = bytes;
  m_DiskSizeText.Format("%d", MB(bytes));
  m_DiskText.Format("Disk %s, %s\n%s", numberText.GetString(), sizeText.GetString(), deviceName.GetString());
  m_DeviceName = deviceName;
  m_SizeLabel = GetCFSizeLabel(bytes);
}

// Restores what OnGenerate saved for this list. It expects the scan's proposal to be in the fields
// already, because a stored value of -1 leaves the proposed one standing.
void CGenerateCFDlg::ApplyStoredSettings() {
  if (m_CFCreation.SaveType != 0 || m_ListPath.IsEmpty()) {
    m_ModuleSystem = 0;
    UpdateData(FALSE);
    return;
  }
  CSettingsStore store;
  // Selects the record by the list's path and has to come before the read.
  store.SelectGenerateCFFile(m_ListPath);
  TGenerateCFOptions rec{};
  store.ReadGenerateCF(rec);
  int cardMB = 0;
  bool found = false;
  // The stored number is the one of the disk list, not the engine's disk number, so the card is
  // looked up among the disks present now. -1 means that no card was stored.
  if (rec.DiskNo != -1) {
    CArray<TRemovableDisk> disks;
    m_Engine.EnumerateDisks(disks);
    if (const TRemovableDisk* d = FindListedDisk(disks, m_Common.ShowFixedDisks ? TRUE : FALSE, rec.DiskNo)) {
      CString number;
      number.Format("%d", rec.DiskNo);
      TakeCard(rec.DiskNo, d->diskNumber, d->size, number, d->sizeText, d->deviceName);
      cardMB = MB(d->size);
      found = true;
    }
  }
  UpdateData(FALSE);
  // The saved sizes belong to one card size. If 488 MB was saved and the card found now has 976
  // MB, they are dropped and new ones are proposed below. cardMB stays 0 when no card was found,
  // so then a record matches if its size is 0 too.
  if (rec.DiskSize == cardMB) {
    if (rec.SafeQVModuleSystem) {
      m_ModuleSystem = 0;
      if (rec.SizeSystem != -1) m_System = IntText(rec.SizeSystem);
      if (rec.SizeData1 != -1) m_Data1 = IntText(rec.SizeData1);
      if (rec.SizeData2 != -1) m_Data2 = IntText(rec.SizeData2);
    } else {
      m_ModuleSystem = 1;
      if (rec.SizeSystem != -1) m_System = IntText(rec.SizeSystem);
      m_Data1 = m_Data2 = "0";
    }
    if (rec.SizeUser != -1) m_User = IntText(rec.SizeUser);
    if (rec.UserDirectory[0]) {
      m_CopyFolder = 1;
      m_UserFolder = rec.UserDirectory;
    }
    UpdateData(FALSE);
  } else if (found) {
    ProposeSizes(TRUE);
  }
}

// Reads the controls into the members before it sets their state, so values changed in members
// must have been written out with UpdateData(FALSE) beforehand.
void CGenerateCFDlg::UpdateControls() {
  UpdateData(TRUE);
  const BOOL safe = m_ModuleSystem == 0 ? TRUE : FALSE;
  for (int id : {IDC_GCF_DATA1, IDC_GCF_DATA2, IDC_GCF_DATA1_LABEL, IDC_GCF_DATA2_LABEL})
    ::EnableWindow(::GetDlgItem(m_hWnd, id), safe);
  CString digits;
  const int v = GetVersionNumber(m_OsVersion, &digits);
  // Up to version 265 the target decides the module system and both buttons are locked; from 266
  // on the user may choose. The digits "000" also leave the choice open, while a missing version
  // gives 0 and locks it.
  const BOOL radios = v < 266 && digits != "000" ? FALSE : TRUE;
  for (int id : {IDC_GCF_SAFE, IDC_GCF_NORMAL}) ::EnableWindow(::GetDlgItem(m_hWnd, id), radios);
  for (int id : {IDC_GCF_USER_FOLDER, IDC_GCF_BROWSE_FOLDER}) ::EnableWindow(::GetDlgItem(m_hWnd, id), m_CopyFolder ? TRUE : FALSE);
}

// Resolves the folder against the command list's own folder. The text in m_UserFolder stays as
// entered, and that form is shown and saved.
CString CGenerateCFDlg::ResolvedUserFolder() const {
  CString folder = m_UserFolder;
  ResolvePath(folder, GetFolderOfPath(m_ListPath));
  return folder;
}

// ---- handlers -------------------------------------------------------------------------------------

void CGenerateCFDlg::OnBrowseList() {
  // Takes over what was typed in the other fields, which the UpdateData(FALSE) below would
  // otherwise overwrite.
  UpdateData(TRUE);
  CString filter;
  filter.LoadString(IDS_FILTER_COMMAND_LIST);
  CFileDialog dlg(TRUE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, filter, this);
  if (dlg.DoModal() != IDOK) return;
  m_ListPath = dlg.GetPathName();
  g_BaseDirectory = GetFolderOfPath(m_ListPath);
  UpdateData(FALSE);
  // The order matters: the scan proposes sizes, the stored settings replace them, and
  // UpdateControls then matches the controls to the result.
  ScanList(FALSE);
  ApplyStoredSettings();
  UpdateControls();
}

void CGenerateCFDlg::OnListChanged() {
  // UpdateData(FALSE) changes the edit field too and raises the same notification. Without this
  // test, loading the dialog would wipe the scan's result. After a real edit the emptied texts
  // block the operations until the list is scanned again.
  if (IsLoadingData()) return;
  ::SetDlgItemText(m_hWnd, IDC_GCF_CPU_TYPE, "");
  ::SetDlgItemText(m_hWnd, IDC_GCF_OS_VERSION, "");
  ::EnableWindow(::GetDlgItem(m_hWnd, IDC_GCF_REFRESH), TRUE);
  UpdateControls();
}

// Scans the edited path again. Unlike OnBrowseList it does not apply the settings stored for that
// list, so the scan's proposal stands.
void CGenerateCFDlg::OnRefresh() {
  UpdateData(TRUE);
  g_BaseDirectory = GetFolderOfPath(m_ListPath);
  ScanList(FALSE);
}

void CGenerateCFDlg::OnSelectDisk() {
  UpdateData(TRUE);
  CSelectDiskDlg dlg(this);
  dlg.m_Engine = &m_Engine;
  if (dlg.DoModal() != IDOK) return;
  // Scans before the card is taken over, with TRUE so that the chosen module system stays.
  ScanList(TRUE);
  // The byte count arrives as text and is parsed with 64 bits, since cards of 2 GiB and more do
  // not fit an int.
  TakeCard(atoi(dlg.m_NumberText), dlg.m_DiskNumber, static_cast<ULONGLONG>(std::strtoull(dlg.m_SizeBytesText.GetString(), nullptr, 10)),
           dlg.m_NumberText, dlg.m_SizeText, dlg.m_DeviceName);
  // The card's size must reach its control before ProposeSizes reads the controls back, or the
  // proposal would use the previous card's size text.
  UpdateData(FALSE);
  ProposeSizes(TRUE);
  UpdateControls();
}

// A change of the module system replaces typed sizes with a new proposal, because the two systems
// divide the card differently.
void CGenerateCFDlg::OnModuleSystem() {
  UpdateData(TRUE);
  ProposeSizes(TRUE);
  UpdateControls();
}

void CGenerateCFDlg::OnData1Changed() {
  // While the dialog is being loaded DATA2 may hold a stored size of its own, which the copy below
  // would overwrite. DATA2 has no change handler, so copying does not set off another round.
  if (IsLoadingData()) return;
  ::SetDlgItemText(m_hWnd, IDC_GCF_DATA2, GetWindowTextString(::GetDlgItem(m_hWnd, IDC_GCF_DATA1)));
}

void CGenerateCFDlg::OnFieldChanged() {
  if (!IsLoadingData()) UpdateControls();
}

void CGenerateCFDlg::OnCopyFolder() { UpdateControls(); }

void CGenerateCFDlg::OnBrowseFolder() {
  UpdateData(TRUE);
  CString title, start = ResolvedUserFolder(), chosen;
  title.LoadString(IDS_SELECT_TARGET_FOLDER);
  // A folder that does not exist is no use as a starting point, so the browser opens without one.
  if (!DirectoryExists(start)) start.Empty();
  if (!BrowseForFolder(m_hWnd, title, start, chosen)) return;
  m_UserFolder = chosen;
  UpdateData(FALSE);
  // Saved at once, so the folder is remembered even if no operation follows. A path longer than
  // the settings field is cut to fit.
  if (m_CFCreation.SaveType == 0) {
    CSettingsStore store;
    std::snprintf(m_Common.UserDirectory, sizeof m_Common.UserDirectory, "%s", m_UserFolder.GetString());
    store.WriteGenerateCFCommon(m_Common);
  }
  UpdateControls();
}

void CGenerateCFDlg::OnQuickFormat() {
  UpdateData(TRUE);
  // Handed to the engine here because RunProgress does not pass the choice on; the progress dialog
  // asks the engine for it as well.
  m_Engine.SetImageClean(m_QuickFormat);
}

// Sets the smallest sizes the list and the user folder need, whereas ProposeSizes fills the card.
void CGenerateCFDlg::OnRecalculate() {
  CWaitCursor wait;
  UpdateData(TRUE);
  if (m_TargetType == -1) return;
  const int s = ScanSystemMB(), m = ScanModuleMB();
  if (SafeFlag()) {
    int data = GetSafeDataMinimum(m);
    // On a card above 1 GiB each DATA partition gets at least 3 MB, so 1 MB of modules gives 3
    // instead of 1. A card of exactly 1 GiB is not affected.
    if (m_DiskBytes > kGiB) data = std::max(data, 3);
    m_System = IntText(s);
    m_Data1 = m_Data2 = IntText(data);
  } else {
    m_System = IntText(2 * m + s);
    m_Data1 = m_Data2 = "0";
  }
  m_User = "0";
  const CString folder = ResolvedUserFolder();
  // USER gets the folder's size rounded to megabytes, the same figure CheckBeforeOperation asks
  // for. Without an existing folder it stays 0.
  if (m_CopyFolder && !m_UserFolder.IsEmpty() && DirectoryExists(folder)) m_User = IntText(RoundedMB(GetDirectorySize(folder)));
  UpdateData(FALSE);
  UpdateControls();
}

// ---- checks and operations --------------------------------------------------------------------------

BOOL CGenerateCFDlg::CheckBeforeOperation(BOOL forDisk, TCFGeometry* geometry, int* cardType) {
  // The outputs are reset first, so a refused check leaves no values of an earlier run. The checks
  // go from missing entries to partition sizes, and the questions to the user come near the end,
  // when the entries have passed.
  if (geometry) *geometry = TCFGeometry();
  if (cardType) *cardType = 0;
  if (!UpdateData(TRUE)) return FALSE;
  if (m_ListPath.IsEmpty()) return ShowError(m_hWnd, IDS_NO_SOURCE_LIST), FALSE;
  if (::GetFileAttributes(m_ListPath) == INVALID_FILE_ATTRIBUTES)
    return ShowError(m_hWnd, IDS_SOURCE_LIST_MISSING, m_ListPath), FALSE;
  // Catches a list that was edited but not scanned again, since OnListChanged empties both texts.
  if (m_CpuType.IsEmpty() || m_OsVersion.IsEmpty()) return ShowError(m_hWnd, IDS_CFT_NO_TARGET), FALSE;
  if (forDisk && m_DiskText.IsEmpty()) return ShowError(m_hWnd, IDS_CFT_NO_DISK), FALSE;
  const CString folder = ResolvedUserFolder();
  if (m_CopyFolder) {
    if (m_UserFolder.IsEmpty()) return ShowError(m_hWnd, IDS_CFT_NO_USER_FOLDER), FALSE;
    if (!DirectoryExists(folder)) return ShowError(m_hWnd, IDS_CFT_USER_FOLDER_MISSING, folder), FALSE;
    CString inside = folder;
    // The closing backslash keeps the folder "C:\Data" from matching a list in "C:\Database". A
    // list in a subfolder of the user folder is refused as well.
    if (inside.Right(1) != "\\") inside += "\\";
    if (m_ListPath.GetLength() > inside.GetLength() && m_ListPath.Left(inside.GetLength()).CompareNoCase(inside) == 0)
      return ShowError(m_hWnd, IDS_CF_USER_FOLDER_HOLDS_LIST), FALSE;
  }
  const long long system = atoll(m_System), data = atoll(m_Data1), data2 = atoll(m_Data2), user = atoll(m_User);
  if (forDisk) {
    // DATA1 counts twice because DATA2 normally mirrors it. With SYSTEM 100, DATA1 150 and USER 50
    // the card needs 450 MB, so one of 488 MB passes.
    const long long needed = system + 2 * data + user;
    if (atoll(m_DiskSizeText) < needed)
      return ShowError(m_hWnd, IDS_CFT_CARD_TOO_SMALL, m_DiskSizeText, IntText(needed)), FALSE;
  }
  const bool safe = SafeFlag() != 0;
  // The limits come from the last scan, not from the proposal, so sizes typed by hand are held to
  // them too.
  const long long needSystem = safe ? m_MinSafeSystem : m_MinNormalSystem;
  if (system < needSystem)
    return ShowError(m_hWnd, IDS_CFT_PARTITION_TOO_SMALL, "SYSTEM", IntText(system), IntText(needSystem)), FALSE;
  if (safe && data < m_MinSafeData)
    return ShowError(m_hWnd, IDS_CFT_PARTITION_TOO_SMALL, "DATA1", IntText(data), IntText(m_MinSafeData)), FALSE;
  // Exactly 1020 MB still passes; 1021 is refused.
  if (IsIn(kBootRomTargets, m_TargetType) && system > kBootRomSystemLimitMB)
    return ShowError(m_hWnd, IDS_CF_SYSTEM_ABOVE_1020MB), FALSE;
  if (m_CopyFolder) {
    if (!DirectoryExists(folder)) return ShowError(m_hWnd, IDS_FOLDER_MISSING, folder), FALSE;
    const int needUser = RoundedMB(GetDirectorySize(folder));
    if (user < needUser)
      return ShowError(m_hWnd, IDS_CFT_PARTITION_TOO_SMALL, "USER", IntText(user), IntText(needUser)), FALSE;
    // The count covers the root alone: 512 entries pass, 513 do not.
    if (CountRootEntries(folder) > kMostRootEntries) return ShowError(m_hWnd, IDS_CFT_ROOT_OVER_512), FALSE;
  }
  // An image file needs no card, so the geometry question, the erase warning and the comparison
  // with the card end here.
  if (!forDisk) return TRUE;
  int choice = 0;
  // FALSE ends the check without a message from here. choice also selects the picture of the
  // warning.
  if (!Resolve64MBGeometry(m_SizeLabel, m_DeviceName, m_DiskBytes, geometry, this, &choice)) return FALSE;
  CWarningGenerateCompactFlashDlg warning(this);
  warning.m_CardType = choice;
  if (cardType) *cardType = choice;
  if (warning.DoModal() != IDOK) return FALSE;
  // Counts DATA2 as entered, since the user can change it apart from DATA1, and compares with the
  // card's exact bytes. A negative sum is raised to 0 first, because as an unsigned number it
  // would become huge.
  const ULONGLONG total = static_cast<ULONGLONG>(std::max<long long>(0, system + data + data2 + user)) * kMiB;
  if (total > m_DiskBytes) return ShowError(m_hWnd, IDS_CFT_DISK_TOO_SMALL), FALSE;
  return TRUE;
}

void CGenerateCFDlg::SaveCommonSettings() {
  if (m_CFCreation.SaveType != 0) return;
  CSettingsStore store;
  // An empty field keeps the folder saved earlier.
  if (!m_UserFolder.IsEmpty())
    std::snprintf(m_Common.UserDirectory, sizeof m_Common.UserDirectory, "%s", m_UserFolder.GetString());
  m_Common.QuickFormat = m_QuickFormat ? 1 : 0;
  store.WriteGenerateCFCommon(m_Common);
}

// Copies the entries into the progress dialog and runs it. DoModal returns after the worker has
// ended, so the engine and the copied values stay valid for the whole run.
void CGenerateCFDlg::RunProgress(int mode, const CString& imagePath, const TCFGeometry& geometry) {
  CProgressCFDlg progress(this);
  progress.m_Mode = mode;
  progress.m_ListPath = m_ListPath;
  progress.m_ImagePath = imagePath;
  progress.m_DiskNumber = m_DiskNumber;
  progress.m_DiskSize = m_DiskBytes;
  progress.m_Geometry = geometry;
  progress.m_Safe = SafeFlag();
  progress.m_System = atoi(m_System);
  progress.m_Data = atoi(m_Data1);
  progress.m_User = atoi(m_User);
  // An empty folder means that no user files are copied, even if the field still shows a path.
  progress.m_UserFolder = m_CopyFolder ? ResolvedUserFolder() : CString();
  progress.m_StripLibraryInfo = m_StripLibraryInfo;
  progress.m_Engine = &m_Engine;
  // One engine serves all runs of this dialog. A cancel left over from the last run would make the
  // worker's failure look like a cancel.
  m_Engine.ClearCancel();
  progress.DoModal();
}

// Saving offers a default name and asks before an existing file is replaced; opening accepts
// existing files alone. path is unchanged when the user cancels.
BOOL CGenerateCFDlg::AskImagePath(BOOL save, CString& path) {
  CString ext, name, filter;
  ext.LoadString(IDS_CFT_IMAGE_EXTENSION);
  name.LoadString(IDS_CFT_IMAGE_NAME);
  filter.LoadString(save ? IDS_CFT_IMAGE_FILTER : IDS_CFT_IMAGE_OPEN_FILTER);
  CFileDialog dlg(save ? FALSE : TRUE, save ? ext.GetString() : nullptr, save ? name.GetString() : nullptr,
                  save ? OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT : OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, filter, this);
  if (dlg.DoModal() != IDOK) return FALSE;
  path = dlg.GetPathName();
  return !path.IsEmpty();
}

void CGenerateCFDlg::OnGenerate() {
  TCFGeometry geometry;
  if (!CheckBeforeOperation(TRUE, &geometry, nullptr)) return;
  // The settings are saved before the run, so they are kept even if it fails or is cancelled.
  SaveCommonSettings();
  if (m_CFCreation.SaveType == 0) {
    CSettingsStore store;
    store.SelectGenerateCFFile(m_ListPath);
    TGenerateCFOptions rec{};
    std::snprintf(rec.FileName, sizeof rec.FileName, "%s", m_ListPath.GetString());
    // The row, not m_DiskNumber, because ApplyStoredSettings looks the card up by its number in
    // the disk list.
    rec.DiskNo = m_DiskRow;
    // Rounded with the same MB as in ApplyStoredSettings; any other rounding would make the stored
    // sizes miss their card.
    rec.DiskSize = MB(m_DiskBytes);
    rec.SafeQVModuleSystem = SafeFlag();
    rec.SizeSystem = atoi(m_System);
    rec.SizeData1 = atoi(m_Data1);
    rec.SizeData2 = atoi(m_Data2);
    rec.SizeUser = atoi(m_User);
    // Stored empty when the box is off, so that ApplyStoredSettings does not tick it again for
    // this list.
    std::snprintf(rec.UserDirectory, sizeof rec.UserDirectory, "%s", m_CopyFolder ? m_UserFolder.GetString() : "");
    store.WriteGenerateCF(rec);
  }
  RunProgress(CF_MODE_GENERATE, CString(), geometry);
}

void CGenerateCFDlg::OnGenerateImage() {
  // The list and the sizes are checked as for a card, but no card has to be chosen.
  if (!CheckBeforeOperation(FALSE, nullptr, nullptr)) return;
  CString image;
  if (!AskImagePath(TRUE, image)) return;
  SaveCommonSettings();
  RunProgress(CF_MODE_IMAGE, image, TCFGeometry());
}

void CGenerateCFDlg::OnImageFromCF() {
  UpdateData(TRUE);
  // Reading a card needs neither list nor sizes, so the chosen card is the one condition checked
  // here.
  if (m_DiskText.IsEmpty()) return ShowError(m_hWnd, IDS_CFT_NO_DISK);
  CString image;
  if (!AskImagePath(TRUE, image)) return;
  SaveCommonSettings();
  RunProgress(CF_MODE_IMAGE_FROM_CF, image, TCFGeometry());
}

void CGenerateCFDlg::OnRestoreImage() {
  UpdateData(TRUE);
  if (m_DiskText.IsEmpty()) return ShowError(m_hWnd, IDS_CFT_NO_DISK);
  CString image;
  if (!AskImagePath(FALSE, image)) return;
  // Restoring overwrites the card, so the warning is asked after the image is chosen. The card
  // type stays 0, and the warning appears without a picture.
  CWarningGenerateCompactFlashDlg warning(this);
  if (warning.DoModal() != IDOK) return;
  SaveCommonSettings();
  RunProgress(CF_MODE_RESTORE, image, TCFGeometry());
}

BOOL CGenerateCFDlg::OnHelpInfo(HELPINFO*) {
  ShowHelp(HID_GENERATE_CF);
  return TRUE;
}
