// The remote-install tool dialog.
#include "app/remoteinstalldlg.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "compactflash/cfdialogs.h"
#include "core/fileutil.h"
#include "core/globals.h"
#include "core/settings.h"
#include "core/textutil.h"
#include "core/ui/filetexts.h"
#include "core/ui/uihelpers.h"
#include "platform/thread.h"
#include "platform/win/app.h"
#include "platform/win/commdlg.h"
#include "platform/win/msgbox.h"
#include "resources/dlg_cftools.h"
#include "resources/dlg_deploy.h"
#include "resources/dlg_remoteinstall.h"
#include "resources/str_engine.h"

namespace {

// Upper limit for the worker's wait: with steps of 20 ms it makes 500 tries, then the generator
// starts anyway.
const int kWaitForProgressMs = 10000;
const UINT kWorkerPollMs = 500;
const int kBoldFontHeight = 16;  // the cell height in pixels
// Compared with the result of VersionDigits, not with a dotted version: "V2.65" gives 265 and is
// still covered, "V2.65.1" gives 2651 and is not.
const int kLastPlainVersion = 265;  // versions up to this one fix the module system by the target
const char kBootSettingsName[] = "jtnbcfg.xml";
const char kConfigDefaultName[] = "RemoteInstall.xml";

const char* const kMediumNames[] = {"USB", "DHCP/FTP", "Compact Flash"};

// The identification kinds each medium offers, in combo-box order.
enum EIdentKind { KIND_NODE, KIND_MAC, KIND_HOST, KIND_DEFAULT };
// Also serves the Compact Flash medium: KindAt takes the server list for DHCP and this one for
// both others.
const EIdentKind kUsbKinds[] = {KIND_NODE, KIND_HOST, KIND_DEFAULT};
const EIdentKind kServerKinds[] = {KIND_NODE, KIND_MAC, KIND_HOST, KIND_DEFAULT};
// Indexed by EIdentKind, so its order must follow the enum.
const UINT kKindTexts[] = {IDS_RID_BY_NODE, IDS_RID_BY_MAC, IDS_RID_BY_HOST, IDS_RID_DEFAULT_TARGET};

// Must equal the lengths of kServerKinds and kUsbKinds; KindAt relies on it to stay inside those
// arrays.
int KindCount(int medium) { return medium == RI_MEDIUM_DHCP ? 4 : 3; }
EIdentKind KindAt(int medium, int index) {
  // Covers CB_ERR (-1), which the combo box returns without a selection. KIND_DEFAULT has no text
  // field, so callers then touch no stored text.
  if (index < 0 || index >= KindCount(medium)) return KIND_DEFAULT;
  return medium == RI_MEDIUM_DHCP ? kServerKinds[index] : kUsbKinds[index];
}

// Target kinds (indexes of the scanner's target table).
bool IsAmong(int kind, std::initializer_list<int> kinds) {
  for (int k : kinds)
    if (k == kind) return true;
  return false;
}
// Targets whose system has one module partition, or three, when their version is old.
bool HasOnePartitionSystem(int kind) {
  // Shares no kind with HasThreePartitionSystem. A kind in neither list, such as 5, leaves the
  // choice of module system as it is in ReadTarget.
  return IsAmong(kind, {0, 7, 8, 9, 10, 11, 15, 16, 22, 23, 24, 25, 26, 27});
}
bool HasThreePartitionSystem(int kind) { return IsAmong(kind, {2, 3, 4}); }
// Targets whose partitions are not made by a remote install.
bool KeepsItsPartitions(int kind) { return IsAmong(kind, {2, 3, 4, 5, 14, 17, 18, 19, 20}); }

// The controls of each medium inside the medium group.
const int kUsbControls[] = {IDC_RID_USB_GROUP, IDC_RID_USB_TEXT, IDC_RID_SELECT_USB};
const int kServerControls[] = {IDC_RID_CONFIG_LABEL, IDC_RID_CONFIG_FILE, IDC_RID_BROWSE_CONFIG,
                               IDC_RID_FTP_LABEL,    IDC_RID_FTP_FOLDER,  IDC_RID_FTP_EXAMPLE};
const int kCardControls[] = {IDC_RID_CF_LABEL, IDC_RID_CF_FOLDER, IDC_RID_BROWSE_CF};

// The partition rows: size edit, format box, unit label.
struct TPartitionRow {
  // Control ids, not values. The order of kRows (system, data 1, data 2, user) is also that of
  // m_Sizes, m_Format, the proposed sizes and the stored sizes, so one index serves them all.
  int size, format, unit;
};
const TPartitionRow kRows[4] = {
    {IDC_RID_SIZE_SYSTEM, IDC_RID_FORMAT_SYSTEM, IDC_RID_UNIT_SYSTEM},
    {IDC_RID_SIZE_DATA1, IDC_RID_FORMAT_DATA1, IDC_RID_UNIT_DATA1},
    {IDC_RID_SIZE_DATA2, IDC_RID_FORMAT_DATA2, IDC_RID_UNIT_DATA2},
    {IDC_RID_SIZE_USER, IDC_RID_FORMAT_USER, IDC_RID_UNIT_USER},
};
// Sizes proposed by module system (safe, plain) and size mode (MB, percent).
const int kProposedSizes[2][2][4] = {{{10, 10, 10, 0}, {20, 40, 40, 0}}, {{30, 0, 0, 0}, {100, 0, 0, 0}}};

// The number the digits of a version text give ("V2.65.1" gives 2651).
long VersionDigits(const CString& text) {
  long value = 0;
  for (int i = 0; i < text.GetLength(); ++i) {
    // isdigit is undefined for a negative char, which a letter outside ASCII can give where char
    // is signed.
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // A digit is taken only while the value is below 100000000, so the result is at most 999999999
    // and fits a 32-bit long; further digits are ignored. A text without digits gives 0.
    if (std::isdigit(c) && value < 100000000) value = value * 10 + (c - '0');
  }
  return value;
}

// On a match, rest gets the text behind the prefix with its case kept; without one it is left
// alone. The :: selects the two-argument function of the same name.
bool StartsWithNoCase(const CString& text, const char* prefix, CString& rest) {
  if (!::StartsWithNoCase(text, prefix)) return false;
  rest = text.Mid(static_cast<int>(std::strlen(prefix)));
  return true;
}

// Lets callers append "\name" without doubling the separator: "E:\" becomes "E:", and the boot
// settings path becomes "E:\jtnbcfg.xml".
CString WithoutTrailingBackslashes(CString path) {
  while (!path.IsEmpty() && (path.Right(1) == "\\" || path.Right(1) == "/")) path = path.Left(path.GetLength() - 1);
  return path;
}

// A text longer than the buffer is cut and still ends with a zero byte. size must be that of the
// whole array, so pass sizeof of the array and not of a pointer.
void CopyText(char* out, size_t size, const CString& text) { std::snprintf(out, size, "%s", text.GetString()); }

}  // namespace

CGenerateRemoteInstallDlg::CGenerateRemoteInstallDlg(CWnd* parent)
    : CDialog(IDD_GENERATE_REMOTE_INSTALL, parent), m_Progress(this) {
  m_nIDHelp = HID_GENERATE_REMOTE_INSTALL;
  m_Ident.node = "1";
  m_Ident.hostName = RI_PLACEHOLDER_HOST_NAME;  // as the remote-install editor starts
  m_Scanner.Configure(this, nullptr, TRUE);
  // The generator runs on the worker thread and gets a scanner of its own; ReadTarget uses
  // m_Scanner on the dialog's thread.
  m_Generator.SetScanner(&m_GeneratorScanner);
}

// A std::thread that is destroyed while joinable ends the program, so a worker still there is
// cancelled and joined. The wait before the join is there because the worker may need this thread
// to answer messages for the progress dialog.
CGenerateRemoteInstallDlg::~CGenerateRemoteInstallDlg() {
  if (!m_Worker.joinable()) return;
  m_Generator.Cancel();
  PumpUntil([this] { return m_WorkerDone.load() != 0; }, 60000);
  m_Worker.join();
}

const MessageMap* CGenerateRemoteInstallDlg::GetMessageMap() const {
  typedef CGenerateRemoteInstallDlg D;
  // The create-partitions and copy-folder boxes run their rule directly as the click handler. The
  // other clicks go through handlers that do more than apply one rule.
  static const MessageMap map(CDialog::GetMessageMap(), {
      msgmap::Command(IDC_RID_BROWSE_LIST, &D::OnBrowseList),
      msgmap::Command(IDC_RID_BROWSE_CONFIG, &D::OnBrowseConfig),
      msgmap::Command(IDC_RID_SELECT_USB, &D::OnSelectUsb),
      msgmap::Command(IDC_RID_BROWSE_CF, &D::OnBrowseCardFolder),
      msgmap::Command(IDC_RID_BROWSE_USER, &D::OnBrowseUserFolder),
      msgmap::Command(IDC_RID_START, &D::OnStart),
      msgmap::Command(IDC_RID_USB, &D::OnMediumClicked),
      msgmap::Command(IDC_RID_DHCP, &D::OnMediumClicked),
      msgmap::Command(IDC_RID_CF, &D::OnMediumClicked),
      msgmap::Control(CBN_SELCHANGE, IDC_RID_IDENT_KIND, &D::OnKindChanged),
      msgmap::Command(IDC_RID_SYSTEM_UPDATE, &D::OnSystemUpdate),
      msgmap::Command(IDC_RID_APP_UPDATE, &D::OnApplicationUpdate),
      msgmap::Command(IDC_RID_SAFE, &D::OnModuleSystemClicked),
      msgmap::Command(IDC_RID_NORMAL, &D::OnModuleSystemClicked),
      msgmap::Command(IDC_RID_FIXED_SIZES, &D::OnSizeModeClicked),
      msgmap::Command(IDC_RID_DYNAMIC_SIZES, &D::OnSizeModeClicked),
      msgmap::Command(IDC_RID_CREATE_PARTITIONS, &D::ApplyPartitionRule),
      msgmap::Command(IDC_RID_COPY_FOLDER, &D::ApplyGeneralRule),
      msgmap::Control(EN_CHANGE, IDC_RID_SIZE_DATA1, &D::OnData1Changed),
      msgmap::Command(IDC_RID_FORMAT_DATA1, &D::OnFormatData1),
      msgmap::Command(IDC_RID_FORMAT_DATA2, &D::OnFormatData2),
      msgmap::Timer(&D::OnTimer),
      msgmap::Help(&D::OnHelpInfo),
  });
  return &map;
}

// Runs towards the controls in CDialog::OnInitDialog and back in OnStart. The radio values are
// positions in their group: m_ModuleSystem 0 is safe and 1 plain, m_SizeMode 0 is MB and 1
// percent. The two update boxes and the identification are not exchanged here; the code reads them
// from the controls.
void CGenerateRemoteInstallDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Text(pDX, IDC_RID_LIST, m_CommandList);
  DDX_Radio(pDX, IDC_RID_USB, m_Medium);
  DDX_Text(pDX, IDC_RID_CONFIG_FILE, m_ConfigFile);
  DDX_Text(pDX, IDC_RID_FTP_FOLDER, m_FtpFolder);
  DDX_Text(pDX, IDC_RID_CF_FOLDER, m_CardFolder);
  DDX_Text(pDX, IDC_RID_SYSTEM_VERSION, m_SystemVersion);
  DDX_Text(pDX, IDC_RID_APP_VERSION, m_ApplicationVersion);
  DDX_Radio(pDX, IDC_RID_SAFE, m_ModuleSystem);
  DDX_Check(pDX, IDC_RID_CREATE_PARTITIONS, m_CreatePartitions);
  DDX_Radio(pDX, IDC_RID_FIXED_SIZES, m_SizeMode);
  for (int i = 0; i < 4; ++i) {
    DDX_Text(pDX, kRows[i].size, m_Sizes[i]);
    DDX_Check(pDX, kRows[i].format, m_Format[i]);
  }
  DDX_Check(pDX, IDC_RID_COPY_FOLDER, m_CopyUserFolder);
  DDX_Text(pDX, IDC_RID_USER_FOLDER, m_UserFolder);
}

// ---- control helpers ------------------------------------------------------------------------------

BOOL CGenerateRemoteInstallDlg::Checked(int id) const { return ::IsDlgButtonChecked(m_hWnd, id) == BST_CHECKED; }
void CGenerateRemoteInstallDlg::Check(int id, BOOL on) { ::CheckDlgButton(m_hWnd, id, on ? BST_CHECKED : BST_UNCHECKED); }
void CGenerateRemoteInstallDlg::Enable(int id, BOOL on) { ::EnableWindow(::GetDlgItem(m_hWnd, id), on); }
void CGenerateRemoteInstallDlg::Show(int id, BOOL on) { ::ShowWindow(::GetDlgItem(m_hWnd, id), on ? SW_SHOW : SW_HIDE); }

// Asks the buttons, because m_Medium is out of date between a click and the next UpdateData. USB
// is the answer when neither of the other two is checked.
int CGenerateRemoteInstallDlg::CurrentMedium() const {
  if (Checked(IDC_RID_DHCP)) return RI_MEDIUM_DHCP;
  if (Checked(IDC_RID_CF)) return RI_MEDIUM_CF;
  return RI_MEDIUM_USB;
}

// 0 for safe, 1 for plain, read from the buttons for the same reason as in CurrentMedium. The
// value is also the first index of kProposedSizes.
int CGenerateRemoteInstallDlg::ModuleSystem() const { return Checked(IDC_RID_NORMAL) ? 1 : 0; }

// The default target is the last entry of both lists: index 3 for DHCP, 2 for the other media.
int CGenerateRemoteInstallDlg::DefaultKind(int medium) const { return KindCount(medium) - 1; }

// Gives the member that keeps the text of a combo entry, or null for the default target, which has
// no text. The same index can mean different kinds: 1 is the MAC address for DHCP but the host
// name for USB.
CString* CGenerateRemoteInstallDlg::IdentField(int medium, int kind) {
  switch (KindAt(medium, kind)) {
    case KIND_NODE: return &m_Ident.node;
    case KIND_MAC: return &m_Ident.macAddress;
    case KIND_HOST: return &m_Ident.hostName;
    default: return nullptr;
  }
}

// ---- opening --------------------------------------------------------------------------------------

BOOL CGenerateRemoteInstallDlg::OnInitDialog() {
  CSettingsStore store;
  TRemoteInstallOptions options{};
  store.ReadRemoteInstall(options);
  // A stored type outside the known range falls back to USB; ApplyMedium uses the value as an
  // index into kMediumNames.
  m_Medium = options.Type >= RI_MEDIUM_USB && options.Type <= RI_MEDIUM_CF ? options.Type : RI_MEDIUM_USB;
  m_ConfigFile = options.FileName;
  m_FtpFolder = options.FTPServerDirectory;
  m_CardFolder = options.TargetDirectoryCF;
  m_SystemVersion = options.SystemVersion;
  m_ApplicationVersion = options.ApplicationVersion;
  // The base class moves the members into the controls, so the stored values above have to be
  // assigned before this call, and work on controls has to follow it.
  CDialog::OnInitDialog();

  m_BoldFont.CreatePixelFont(kBoldFontHeight, 0, "Arial", FW_BOLD);
  for (int id : {IDC_RID_CPU_TYPE, IDC_RID_OS_VERSION, IDC_RID_USB_TEXT})
    if (CWnd* control = GetDlgItem(id)) control->SetFont(&m_BoldFont);

  Check(IDC_RID_SYSTEM_UPDATE, options.SystemSection ? TRUE : FALSE);
  // Setting a check box from code sends no click, so the handler is called by hand. The same holds
  // for the application box below.
  OnSystemUpdate();
  Check(IDC_RID_APP_UPDATE, options.ApplicationSection ? TRUE : FALSE);
  OnApplicationUpdate();

  // The stored identification: its kind and the text of that kind.
  const CString stored = options.NodeNumber;
  CString value;
  // An index in the combo box of the stored medium. The prefixes are those CheckInput writes, so
  // "HostName=PLC1" selects entry 2 for DHCP and entry 1 otherwise, with "PLC1" as its text.
  int kind = KIND_NODE;
  if (StartsWithNoCase(stored, "Node=", value)) {
    if (value.CompareNoCase("default") == 0)
      kind = DefaultKind(m_Medium);
    else
      m_Ident.node = value;
  } else if (StartsWithNoCase(stored, "MACID=", value)) {
    m_Ident.macAddress = value;
    kind = 1;
  } else if (StartsWithNoCase(stored, "HostName=", value)) {
    m_Ident.hostName = value;
    kind = m_Medium == RI_MEDIUM_DHCP ? 2 : 1;
  }

  // Must come before ApplyMedium, which ends in ApplyGeneralRule and needs the target kind:
  // without a target that rule clears the system update and forbids creating partitions.
  ReadTarget();
  ApplyMedium(m_Medium);
  ::SendDlgItemMessage(m_hWnd, IDC_RID_IDENT_KIND, CB_SETCURSEL, static_cast<WPARAM>(kind), 0);
  // ApplyMedium has selected entry 0 and shown its text. CB_SETCURSEL sends no CBN_SELCHANGE, so
  // this call brings up the text of the stored kind.
  ApplyKind();

  CheckRadioButton(IDC_RID_SAFE, IDC_RID_NORMAL, options.SafeModuleSystem ? IDC_RID_SAFE : IDC_RID_NORMAL);
  const int storedSizes[4] = {options.SizeSystem, options.SizeData1, options.SizeData2, options.SizeUser};
  Check(IDC_RID_CREATE_PARTITIONS, options.CreatePartitions ? TRUE : FALSE);
  if (options.CreatePartitions) {
    CheckRadioButton(IDC_RID_FIXED_SIZES, IDC_RID_DYNAMIC_SIZES,
                     options.SizeType == 2 ? IDC_RID_DYNAMIC_SIZES : IDC_RID_FIXED_SIZES);
    // Writing data 1 sends EN_CHANGE, and OnData1Changed copies it to data 2. The loop writes data
    // 2 after that, so its own stored size is what stays.
    for (int i = 0; i < 4; ++i) SetDlgItemInt(kRows[i].size, storedSizes[i], TRUE);
  } else {
    CheckRadioButton(IDC_RID_FIXED_SIZES, IDC_RID_DYNAMIC_SIZES, IDC_RID_FIXED_SIZES);
    // Without new partitions the stored sizes are format flags: -1 means leave the partition
    // alone, anything else means format it. BuildPartitions produces them as 0 and -1.
    for (int i = 0; i < 4; ++i) Check(kRows[i].format, storedSizes[i] != -1);
  }
  if (options.UserDirectory[0]) {
    Check(IDC_RID_COPY_FOLDER, TRUE);
    SetDlgItemText(IDC_RID_USER_FOLDER, options.UserDirectory);
  }
  ApplyPartitionRule();
  ApplyGeneralRule();
  return TRUE;
}

BOOL CGenerateRemoteInstallDlg::OnHelpInfo(HELPINFO*) {
  ShowHelp(HID_GENERATE_REMOTE_INSTALL);
  return TRUE;
}

// ---- rules ----------------------------------------------------------------------------------------

void CGenerateRemoteInstallDlg::ReadTarget() {
  CWaitCursor wait;
  CString list;
  GetDlgItemText(IDC_RID_LIST, list);
  TDeployTarget target;
  if (!list.IsEmpty()) {
    ResolvePath(list, g_BaseDirectory);
    if (FileExists(list)) m_Scanner.ScanTarget(list, target);
  }
  m_TargetKind = target.kind;
  if (m_TargetKind == DEPLOY_TARGET_NONE) {
    SetDlgItemText(IDC_RID_CPU_TYPE, "");
    SetDlgItemText(IDC_RID_OS_VERSION, "");
    return;
  }
  SetDlgItemText(IDC_RID_CPU_TYPE, target.cpuType);
  SetDlgItemText(IDC_RID_OS_VERSION, target.systemVersion);
  // Newer systems leave the choice of module system to the user. A version text without digits
  // counts as 0 and so as old.
  if (VersionDigits(target.systemVersion) > kLastPlainVersion) return;
  if (HasOnePartitionSystem(m_TargetKind))
    CheckRadioButton(IDC_RID_SAFE, IDC_RID_NORMAL, IDC_RID_NORMAL);
  else if (HasThreePartitionSystem(m_TargetKind))
    CheckRadioButton(IDC_RID_SAFE, IDC_RID_NORMAL, IDC_RID_SAFE);
}

void CGenerateRemoteInstallDlg::ApplyMedium(int medium) {
  CString caption;
  AfxFormatString1(caption, IDS_RID_CAPTION, kMediumNames[medium]);
  SetWindowText(caption);
  for (int id : kUsbControls) Show(id, medium == RI_MEDIUM_USB);
  for (int id : kServerControls) Show(id, medium == RI_MEDIUM_DHCP);
  for (int id : kCardControls) Show(id, medium == RI_MEDIUM_CF);
  ::SendDlgItemMessage(m_hWnd, IDC_RID_IDENT_KIND, CB_RESETCONTENT, 0, 0);
  // The entries are added in the order of KindAt, since the selected index is later handed back to
  // KindAt and IdentField. The combo box must therefore not sort them.
  for (int i = 0; i < KindCount(medium); ++i) {
    CString text;
    text.LoadString(kKindTexts[KindAt(medium, i)]);
    ::SendDlgItemMessage(m_hWnd, IDC_RID_IDENT_KIND, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.GetString()));
  }
  ::SendDlgItemMessage(m_hWnd, IDC_RID_IDENT_KIND, CB_SETCURSEL, 0, 0);
  // The combo box already holds the new medium's entries, but ApplyKind saves the typed text by
  // m_PrevMedium and m_PrevKind, which still describe the old list.
  ApplyKind();
  ApplyGeneralRule();
}

void CGenerateRemoteInstallDlg::ApplyKind() {
  // The text typed for the kind shown until now stays with that kind.
  if (CString* previous = m_PrevMedium >= 0 && m_PrevKind >= 0 ? IdentField(m_PrevMedium, m_PrevKind) : nullptr)
    GetDlgItemText(IDC_RID_IDENT, *previous);
  // Example: after DHCP with entry 2 (host name), a click on USB selects entry 0. The text in the
  // field goes to m_Ident.hostName first, then m_Ident.node is shown. Reading the new field before
  // that save would lose what was typed.
  const int medium = CurrentMedium();
  const int kind = static_cast<int>(::SendDlgItemMessage(m_hWnd, IDC_RID_IDENT_KIND, CB_GETCURSEL, 0, 0));
  m_PrevMedium = medium;
  m_PrevKind = kind;
  CString* field = IdentField(medium, kind);
  if (field) SetDlgItemText(IDC_RID_IDENT, *field);
  Show(IDC_RID_IDENT, field != nullptr);
  Show(IDC_RID_MAC_EXAMPLE, KindAt(medium, kind) == KIND_MAC);
}

void CGenerateRemoteInstallDlg::OnSystemUpdate() {
  const BOOL on = Checked(IDC_RID_SYSTEM_UPDATE);
  Enable(IDC_RID_SYSTEM_VERSION_LABEL, on);
  Enable(IDC_RID_SYSTEM_VERSION, on);
  if (!on) {
    // Without a system update the system partition is not proposed for formatting. The application
    // box keeps its state.
    Check(IDC_RID_FORMAT_SYSTEM, FALSE);
    return;
  }
  // While partitions are created the format boxes are hidden and the sizes count instead, so the
  // box is left as it is.
  if (!Checked(IDC_RID_CREATE_PARTITIONS)) Check(IDC_RID_FORMAT_SYSTEM, TRUE);
  // A system update brings the application update with it; the reverse does not hold.
  if (!Checked(IDC_RID_APP_UPDATE)) {
    Check(IDC_RID_APP_UPDATE, TRUE);
    OnApplicationUpdate();
  }
}

void CGenerateRemoteInstallDlg::OnApplicationUpdate() {
  const BOOL on = Checked(IDC_RID_APP_UPDATE);
  Enable(IDC_RID_APP_VERSION_LABEL, on);
  Enable(IDC_RID_APP_VERSION, on);
  const BOOL safe = ModuleSystem() == 0;
  if (on) {
    if (Checked(IDC_RID_CREATE_PARTITIONS)) return;
    // In the safe system the application goes with the two data partitions; in the plain system it
    // shares the system partition, so that one is formatted.
    if (safe) {
      Check(IDC_RID_FORMAT_DATA1, TRUE);
      Check(IDC_RID_FORMAT_DATA2, TRUE);
    } else {
      Check(IDC_RID_FORMAT_SYSTEM, TRUE);
    }
  } else if (safe) {
    Check(IDC_RID_FORMAT_DATA1, FALSE);
    Check(IDC_RID_FORMAT_DATA2, FALSE);
  } else if (!Checked(IDC_RID_SYSTEM_UPDATE)) {
    Check(IDC_RID_FORMAT_SYSTEM, FALSE);
  }
}

// Sizes and format boxes are alternatives: with new partitions the sizes can be edited and show
// their unit, without them the sizes are read-only and the format boxes appear. It reads the
// buttons only, so it can be run again after any change.
void CGenerateRemoteInstallDlg::ApplyPartitionRule() {
  const BOOL create = Checked(IDC_RID_CREATE_PARTITIONS);
  Enable(IDC_RID_FIXED_SIZES, create);
  Enable(IDC_RID_DYNAMIC_SIZES, create);
  for (int id : {IDC_RID_SIZE_SYSTEM, IDC_RID_SIZE_DATA1, IDC_RID_SIZE_USER})
    ::SendDlgItemMessage(m_hWnd, id, EM_SETREADONLY, create ? FALSE : TRUE, 0);
  ::SendDlgItemMessage(m_hWnd, IDC_RID_SIZE_DATA2, EM_SETREADONLY, TRUE, 0);
  CString unit = "MB";
  if (Checked(IDC_RID_DYNAMIC_SIZES)) unit.LoadString(IDS_RID_PERCENT_UNIT);
  for (const TPartitionRow& row : kRows) {
    SetDlgItemText(row.unit, unit);
    Show(row.unit, create);
    Show(row.format, !create);
  }
  const BOOL safe = ModuleSystem() == 0;
  for (int id : {IDC_RID_DATA1_LABEL, IDC_RID_DATA2_LABEL, IDC_RID_SIZE_DATA1, IDC_RID_SIZE_DATA2, IDC_RID_UNIT_DATA1,
                 IDC_RID_UNIT_DATA2, IDC_RID_FORMAT_DATA1, IDC_RID_FORMAT_DATA2})
    Enable(id, safe);
  // The plain system has no data partitions, and a tick left in the disabled boxes would still
  // reach BuildPartitions through m_Format.
  if (!safe) {
    Check(IDC_RID_FORMAT_DATA1, FALSE);
    Check(IDC_RID_FORMAT_DATA2, FALSE);
  }
}

void CGenerateRemoteInstallDlg::ProposeSizes() {
  // First index the module system, second the size mode. Safe with percent gives 20, 40, 40, 0 and
  // plain with percent 100, 0, 0, 0; both add up to the 100 that CheckInput demands.
  const int* sizes = kProposedSizes[ModuleSystem()][Checked(IDC_RID_DYNAMIC_SIZES) ? 1 : 0];
  for (int i = 0; i < 4; ++i) SetDlgItemInt(kRows[i].size, sizes[i], TRUE);
}

// Ties the boxes to target and medium; it must run after any change of m_TargetKind or the medium.
// Partitions can be created only for a known target that does not keep its own, and not on a
// Compact Flash card.
void CGenerateRemoteInstallDlg::ApplyGeneralRule() {
  const int medium = CurrentMedium();
  const bool keepsPartitions = KeepsItsPartitions(m_TargetKind);
  if (keepsPartitions || medium == RI_MEDIUM_CF || m_TargetKind == DEPLOY_TARGET_NONE) {
    Check(IDC_RID_CREATE_PARTITIONS, FALSE);
    Enable(IDC_RID_CREATE_PARTITIONS, FALSE);
  } else {
    Enable(IDC_RID_CREATE_PARTITIONS, TRUE);
  }
  // Follows the change of the create box above, because sizes, units and format boxes depend on
  // its state.
  ApplyPartitionRule();
  if (m_TargetKind == DEPLOY_TARGET_NONE) {
    Check(IDC_RID_SYSTEM_UPDATE, FALSE);
    // The box was cleared from code, so its handler is run by hand to disable the version field
    // and clear the system format box.
    OnSystemUpdate();
  }
  if (keepsPartitions) Check(IDC_RID_FORMAT_SYSTEM, FALSE);
  Enable(IDC_RID_FORMAT_SYSTEM, !keepsPartitions);
  if (medium == RI_MEDIUM_CF) Check(IDC_RID_FORMAT_USER, FALSE);
  Enable(IDC_RID_FORMAT_USER, medium != RI_MEDIUM_CF);
  const BOOL copy = Checked(IDC_RID_COPY_FOLDER);
  Enable(IDC_RID_USER_FOLDER, copy);
  Enable(IDC_RID_BROWSE_USER, copy);
}

// ---- handlers -------------------------------------------------------------------------------------

void CGenerateRemoteInstallDlg::OnMediumClicked() { ApplyMedium(CurrentMedium()); }
void CGenerateRemoteInstallDlg::OnKindChanged() { ApplyKind(); }

// Changing the module system or the size mode replaces all sizes typed so far, since numbers for
// one layout or unit do not fit another.
void CGenerateRemoteInstallDlg::OnModuleSystemClicked() {
  ApplyPartitionRule();
  ProposeSizes();
}

void CGenerateRemoteInstallDlg::OnSizeModeClicked() {
  ApplyPartitionRule();
  ProposeSizes();
}

void CGenerateRemoteInstallDlg::OnData1Changed() {
  CString text;
  GetDlgItemText(IDC_RID_SIZE_DATA1, text);
  // The data 2 field has no EN_CHANGE handler, so writing it starts no further round.
  SetDlgItemText(IDC_RID_SIZE_DATA2, text);
}

// The two data partitions are formatted together or not at all. Check sends no click, so the two
// handlers do not call each other.
void CGenerateRemoteInstallDlg::OnFormatData1() { Check(IDC_RID_FORMAT_DATA2, Checked(IDC_RID_FORMAT_DATA1)); }
void CGenerateRemoteInstallDlg::OnFormatData2() { Check(IDC_RID_FORMAT_DATA1, Checked(IDC_RID_FORMAT_DATA2)); }

void CGenerateRemoteInstallDlg::OnBrowseList() {
  CString current, filter;
  GetDlgItemText(IDC_RID_LIST, current);
  filter.LoadString(IDS_FILTER_COMMAND_LIST);
  CFileDialog dialog(TRUE, nullptr, current, OFN_FILEMUSTEXIST | OFN_HIDEREADONLY, filter, this);
  if (dialog.DoModal() != IDOK) return;
  const CString list = dialog.GetPathName();
  SetDlgItemText(IDC_RID_LIST, list);
  // From here on, relative paths in this dialog, such as the user folder or the card folder, are
  // resolved against the folder of the chosen list.
  g_BaseDirectory = GetFolderOfPath(list);
  ReadTarget();
  ApplyGeneralRule();
}

void CGenerateRemoteInstallDlg::OnBrowseConfig() {
  CString filter;
  filter.LoadString(IDS_RID_CONFIG_FILTER);
  // FALSE makes this a save dialog, so a configuration file that does not exist yet can be named.
  // Without flags there is no overwrite prompt.
  CFileDialog dialog(FALSE, nullptr, kConfigDefaultName, 0, filter, this);
  if (dialog.DoModal() != IDOK) return;
  SetDlgItemText(IDC_RID_CONFIG_FILE, dialog.GetPathName());
  ApplyGeneralRule();
}

void CGenerateRemoteInstallDlg::OnBrowseCardFolder() {
  CString start, title, chosen;
  GetDlgItemText(IDC_RID_CF_FOLDER, start);
  // A start folder that is no longer there is dropped before the folder dialog opens.
  if (!DirectoryExists(start)) start.Empty();
  title.LoadString(IDS_SELECT_TARGET_FOLDER);
  if (!BrowseForFolder(m_hWnd, title, start, chosen)) return;
  SetDlgItemText(IDC_RID_CF_FOLDER, chosen);
  ApplyGeneralRule();
}

void CGenerateRemoteInstallDlg::OnBrowseUserFolder() {
  CString start, title, chosen;
  GetDlgItemText(IDC_RID_USER_FOLDER, start);
  if (!DirectoryExists(start)) start.Empty();
  title.LoadString(IDS_SELECT_TARGET_FOLDER);
  if (!BrowseForFolder(m_hWnd, title, start, chosen)) return;
  SetDlgItemText(IDC_RID_USER_FOLDER, chosen);
  ApplyGeneralRule();
}

void CGenerateRemoteInstallDlg::OnSelectUsb() {
  CSelectUSBDeviceDlg dialog(this);
  if (dialog.DoModal() != IDOK) return;
  // An OK without a drive (an empty list) chooses none.
  m_UsbRoot = dialog.GetTargetDirectory();
  // The text must be cleared as well: CheckInput takes an empty USB text as the sign that no
  // device is chosen.
  if (m_UsbRoot.IsEmpty()) {
    SetDlgItemText(IDC_RID_USB_TEXT, "");
    return;
  }
  CString folder, device, text;
  AfxFormatString1(folder, IDS_RID_USB_FOLDER, m_UsbRoot);
  AfxFormatString1(device, IDS_RID_USB_DEVICE, dialog.GetDeviceName());
  text.Format("%s\n%s", folder.GetString(), device.GetString());
  SetDlgItemText(IDC_RID_USB_TEXT, text);
}

// ---- Start ----------------------------------------------------------------------------------------

BOOL CGenerateRemoteInstallDlg::Fail(UINT stringId, LPCTSTR argument, int focus) {
  CString text;
  if (argument)
    AfxFormatString1(text, stringId, argument);
  else
    text.LoadString(stringId);
  return FailText(text, focus);
}

BOOL CGenerateRemoteInstallDlg::FailText(const CString& text, int focus) {
  // The focus is set before the message, so the user is back in the field at fault when the box
  // closes.
  if (focus)
    if (CWnd* control = GetDlgItem(focus)) control->SetFocus();
  AfxMessageBox(text, MB_OK | MB_ICONERROR);
  return FALSE;
}

// Expects fresh members, so OnStart calls UpdateData first. The first failed check shows its
// message and ends the call; the three results are complete only when TRUE is returned. prefix
// stays empty except for DHCP, where it is the FTP folder.
BOOL CGenerateRemoteInstallDlg::CheckInput(CString& bootSettings, CString& prefix, CString& identification) {
  if (m_CommandList.IsEmpty()) return Fail(IDS_NO_SOURCE_LIST, nullptr, IDC_RID_LIST);
  CString list = m_CommandList;
  ResolvePath(list, g_BaseDirectory);
  // A list that is not there would give an empty structure reported as a success.
  if (!FileExists(list)) return Fail(IDS_SOURCE_LIST_MISSING, list, IDC_RID_LIST);
  const int sum = m_Sizes[0] + m_Sizes[1] + m_Sizes[2] + m_Sizes[3];
  // The sum matters for percentages only: 20 + 40 + 40 + 0 passes, 30 + 40 + 40 + 0 is refused.
  // Sizes in MB may have any sum.
  if (m_CreatePartitions && m_SizeMode == 1 && sum != 100) return Fail(IDS_CFT_SUM_NOT_100, nullptr, IDC_RID_SIZE_SYSTEM);
  // The copied folder goes to the user partition, so newly made partitions need one of at least 1.
  if (m_CreatePartitions && m_CopyUserFolder && m_Sizes[3] < 1) return Fail(IDS_CFE_USER_TOO_SMALL, nullptr, IDC_RID_SIZE_USER);
  if (m_CopyUserFolder && m_UserFolder.IsEmpty()) return Fail(IDS_CFT_NO_USER_FOLDER, nullptr, IDC_RID_USER_FOLDER);
  if (m_CopyUserFolder) {
    // A user folder that is not there or cannot be read would give a structure without user files.
    CString folder = m_UserFolder, text;
    ResolvePath(folder, g_BaseDirectory);
    if (!CheckFolderToRead(folder, text)) return FailText(text, IDC_RID_USER_FOLDER);
  }

  const BOOL system = Checked(IDC_RID_SYSTEM_UPDATE), application = Checked(IDC_RID_APP_UPDATE);
  if (system && m_SystemVersion.IsEmpty()) return Fail(IDS_RID_NO_SYSTEM_VERSION, nullptr, IDC_RID_SYSTEM_VERSION);
  if (application && m_ApplicationVersion.IsEmpty())
    return Fail(IDS_RID_NO_APP_VERSION, nullptr, IDC_RID_APP_VERSION);
  if (system && m_TargetKind == DEPLOY_TARGET_NONE) return Fail(IDS_RI_NO_UPDATE_FILE, nullptr, 0);

  prefix.Empty();
  if (m_Medium == RI_MEDIUM_USB) {
    CString text;
    GetDlgItemText(IDC_RID_USB_TEXT, text);
    if (text.IsEmpty()) return Fail(IDS_RID_NO_USB_DEVICE, nullptr, IDC_RID_SELECT_USB);
    // The device may have been removed since it was chosen, so its folder is looked up again. A
    // card folder, by contrast, is created below when it is missing.
    if (!DirectoryExists(m_UsbRoot)) return Fail(IDS_FOLDER_MISSING, m_UsbRoot, IDC_RID_SELECT_USB);
    bootSettings.Format("%s\\%s", WithoutTrailingBackslashes(m_UsbRoot).GetString(), kBootSettingsName);
    if (!TestFileAccess(bootSettings, GENERIC_READ | GENERIC_WRITE)) return Fail(IDS_RI_NOT_WRITABLE, bootSettings, 0);
  } else if (m_Medium == RI_MEDIUM_DHCP) {
    if (m_ConfigFile.IsEmpty()) return Fail(IDS_RID_NO_CONFIG_FILE, nullptr, IDC_RID_CONFIG_FILE);
    bootSettings = m_ConfigFile;
    ResolvePath(bootSettings, g_BaseDirectory);
    prefix = m_FtpFolder;
  } else {
    if (m_CardFolder.IsEmpty()) return Fail(IDS_RID_NO_CF_FOLDER, nullptr, IDC_RID_CF_FOLDER);
    CString folder = m_CardFolder;
    ResolvePath(folder, g_BaseDirectory);
    if (!CreateDirectoryPath(folder)) return Fail(IDS_DEPLOY_FOLDER_FAILED, folder, IDC_RID_CF_FOLDER);
    bootSettings.Format("%s\\%s", WithoutTrailingBackslashes(folder).GetString(), kBootSettingsName);
    if (!TestFileAccess(bootSettings, GENERIC_READ | GENERIC_WRITE)) return Fail(IDS_RI_NOT_WRITABLE, bootSettings, 0);
  }

  // The identification of the kind shown; the text typed stays with its kind.
  const int kind = static_cast<int>(::SendDlgItemMessage(m_hWnd, IDC_RID_IDENT_KIND, CB_GETCURSEL, 0, 0));
  CString text;
  GetDlgItemText(IDC_RID_IDENT, text);
  if (CString* field = IdentField(m_Medium, kind)) *field = text;
  // Builds the form that is stored and that OnInitDialog takes apart again: node 5 gives "Node=5".
  // Each kind has its own check; the default target has no text to check.
  switch (KindAt(m_Medium, kind)) {
    case KIND_NODE:
      if (!IsValidByteNumber(text)) return Fail(IDS_RID_BAD_NODE, nullptr, IDC_RID_IDENT);
      identification.Format("Node=%s", text.GetString());
      break;
    case KIND_MAC:
      if (!IsValidMacAddress(text)) return Fail(IDS_RID_BAD_MAC, nullptr, IDC_RID_IDENT);
      identification.Format("MACID=%s", text.GetString());
      break;
    case KIND_HOST:
      if (text.IsEmpty()) return Fail(IDS_RID_BAD_HOST, nullptr, IDC_RID_IDENT);
      identification.Format("HostName=%s", text.GetString());
      break;
    default:
      identification = "Node=default";
      break;
  }
  return TRUE;
}

// Turns the values of the last UpdateData into the generator's form. With new partitions size
// holds real sizes in MB or percent; without them it holds 0 for a partition to format and -1 for
// one to leave alone.
TRemoteInstallPartitions CGenerateRemoteInstallDlg::BuildPartitions() const {
  TRemoteInstallPartitions p;
  p.layout = m_ModuleSystem == 0 ? 1 : RI_LAYOUT_ONE_DRIVE;
  if (m_CreatePartitions) {
    p.sizeUnit = m_SizeMode == 0 ? RI_SIZE_MB : RI_SIZE_PLAIN;
    for (int i = 0; i < 4; ++i) p.size[i] = m_Sizes[i];
    // A user size of 0, as ProposeSizes enters it, means no user partition and is passed on as -1.
    if (p.size[RI_PARTITION_USER] == 0) p.size[RI_PARTITION_USER] = -1;
  } else {
    p.sizeUnit = RI_SIZE_PLAIN;
    for (int i = 0; i < 4; ++i) p.size[i] = m_Format[i] ? 0 : -1;
  }
  if (m_CopyUserFolder) {
    CString folder = m_UserFolder;
    // The generator gets the resolved folder, while StoreSettings keeps the text as typed.
    ResolvePath(folder, g_BaseDirectory);
    CopyText(p.userDirectory, sizeof p.userDirectory, folder);
  }
  return p;
}

void CGenerateRemoteInstallDlg::StoreSettings(const CString& identification, const TRemoteInstallPartitions& partitions) {
  TRemoteInstallOptions o{};
  o.Type = m_Medium;
  CopyText(o.FileName, sizeof o.FileName, m_ConfigFile);
  CopyText(o.FTPServerDirectory, sizeof o.FTPServerDirectory, m_FtpFolder);
  CopyText(o.TargetDirectoryCF, sizeof o.TargetDirectoryCF, m_CardFolder);
  o.SystemSection = Checked(IDC_RID_SYSTEM_UPDATE) ? 1 : 0;
  CopyText(o.SystemVersion, sizeof o.SystemVersion, m_SystemVersion);
  o.ApplicationSection = Checked(IDC_RID_APP_UPDATE) ? 1 : 0;
  CopyText(o.ApplicationVersion, sizeof o.ApplicationVersion, m_ApplicationVersion);
  CopyText(o.NodeNumber, sizeof o.NodeNumber, identification);
  o.SafeModuleSystem = m_ModuleSystem == 0 ? 1 : 0;
  o.CreatePartitions = m_CreatePartitions ? 1 : 0;
  // 0 without new partitions, 1 for MB, 2 for percent; OnInitDialog tests for 2 to choose the
  // percent button.
  o.SizeType = m_CreatePartitions ? (m_SizeMode == 0 ? 1 : 2) : 0;
  int* const sizes[4] = {&o.SizeSystem, &o.SizeData1, &o.SizeData2, &o.SizeUser};
  // New partitions store the sizes as typed, so a user size of 0 comes back as 0 and not as the -1
  // of BuildPartitions. Otherwise the 0 and -1 format flags are stored.
  for (int i = 0; i < 4; ++i) *sizes[i] = m_CreatePartitions ? m_Sizes[i] : partitions.size[i];
  // Left empty when the box is off; OnInitDialog ticks the box only for a stored folder that is
  // not empty.
  if (m_CopyUserFolder) CopyText(o.UserDirectory, sizeof o.UserDirectory, m_UserFolder);
  CSettingsStore store;
  store.WriteRemoteInstall(o);
}

// All values are given to the generator before RunGenerator starts the worker, which then uses
// them on another thread. The settings are stored before the run, so they are kept when it fails
// or is cancelled.
void CGenerateRemoteInstallDlg::OnStart() {
  if (!UpdateData(TRUE)) return;
  CString bootSettings, prefix, identification;
  if (!CheckInput(bootSettings, prefix, identification)) return;
  CString list = m_CommandList;
  ResolvePath(list, g_BaseDirectory);
  const TRemoteInstallPartitions partitions = BuildPartitions();
  m_Generator.SetSectionVersions(Checked(IDC_RID_SYSTEM_UPDATE) ? m_SystemVersion.GetString() : "",
                                 Checked(IDC_RID_APP_UPDATE) ? m_ApplicationVersion.GetString() : "");
  m_Generator.SetCommandListFile(list);
  m_Generator.SetTargetPath(bootSettings);
  m_Generator.SetSourcePrefix(prefix);
  m_Generator.SetTargetIdentification(identification);
  m_Generator.SetPartitionSettings(partitions);
  StoreSettings(identification, partitions);
  RunGenerator();
}

void CGenerateRemoteInstallDlg::RunGenerator() {
  CString text;
  text.LoadString(IDS_RID_PROGRESS);
  m_Progress.SetText(text);
  m_Progress.SetRange(0, 1000000);
  m_Progress.SetCancelGenerator(&m_Generator);
  m_Generator.SetPromptParent(&m_Progress);
  m_Generator.SetProgressDialog(&m_Progress);

  // Assigning to a std::thread that is still joinable ends the program, so an earlier worker is
  // joined first.
  if (m_Worker.joinable()) m_Worker.join();
  // Reset before the thread starts; a 1 left from the last run would pass for the end of this one.
  m_WorkerDone = 0;
  m_Worker = std::thread([this] {
    ::SetTimer(m_hWnd, IDT_RID_WORKER, kWorkerPollMs, nullptr);
    // The generator moves the progress dialog's bar: it must exist first.
    for (int waited = 0; waited < kWaitForProgressMs; waited += 20) {
      if (m_Progress.m_hWnd && ::IsWindow(m_Progress.m_hWnd) && m_Progress.GetProgressCtrl().m_hWnd) break;
      ::Sleep(20);
    }
    m_Generator.Generate();
    // Set last, so a reader that sees 1 knows that Generate has returned.
    m_WorkerDone = 1;
  });
  m_Progress.DoModal();
  // The progress dialog can close before the worker is finished, for example on a cancel, so its
  // end is awaited here before the join.
  PumpUntil([this] { return m_WorkerDone.load() != 0; }, 600000);
  m_Worker.join();
  KillTimer(IDT_RID_WORKER);

  if (m_Generator.IsCancelled()) return;
  // Read after the join, when the worker can no longer change the generator. A cancelled run has
  // already returned without a message.
  const CString error = m_Generator.GetErrorText();
  if (!error.IsEmpty()) {
    AfxMessageBox(error, MB_OK | MB_ICONERROR);
    return;
  }
  text.LoadString(IDS_RID_DONE);
  AfxMessageBox(text, MB_OK | MB_ICONINFORMATION);
}

// Ends the progress dialog, and with it the DoModal in RunGenerator, once the worker has set
// m_WorkerDone; earlier ticks do nothing. The window is tested because the user may have closed it
// already.
void CGenerateRemoteInstallDlg::OnTimer(UINT_PTR id) {
  if (id != IDT_RID_WORKER || !m_WorkerDone.load()) return;
  KillTimer(IDT_RID_WORKER);
  if (m_Progress.m_hWnd && ::IsWindow(m_Progress.m_hWnd)) m_Progress.EndDialog(IDOK);
}
