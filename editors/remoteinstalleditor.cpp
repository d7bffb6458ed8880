// The RemoteInstallGenerate editor. Each rule works on the members first (the windowless
// confirmation runs the same member steps as opening), then shows the result in the controls.
#include "editors/remoteinstalleditor.h"

#include <algorithm>
#include <cstring>

#include "core/textutil.h"
#include "engine/parse/keywords.h"
#include "platform/win/commdlg.h"
#include "platform/win/controls.h"
#include "platform/win/msgbox.h"
#include "platform/win/runtimectl.h"
#include "resources/dlg_remoteinstalleditor.h"

namespace {

// Proposed only when no medium was preset; a preset line with an empty version keeps it empty and
// gets its update box cleared instead.
const char kDefaultVersion[] = "V1.00.0";
// Shared by the preset, which reads the folder behind this key, and MediumText, which writes it,
// so both agree on the spelling.
const char kTargetKey[] = "TargetDirectory=";
// What the target text adds around the CompactFlash folder: "<CF>, TargetDirectory=''".
const int kCardTargetFrame = 24;

// These three arrays run parallel to m_Size and m_Format: index 0 is SYSTEM, 1 DATA1, 2 DATA2 and
// 3 USER. A changed order has to change in all of them and in kProposals.
const int kSizeEdits[4] = {IDC_RIG_SIZE_SYSTEM, IDC_RIG_SIZE_DATA1, IDC_RIG_SIZE_DATA2, IDC_RIG_SIZE_USER};
const int kFormatBoxes[4] = {IDC_RIG_FORMAT_SYSTEM, IDC_RIG_FORMAT_DATA1, IDC_RIG_FORMAT_DATA2, IDC_RIG_FORMAT_USER};
const int kUnitLabels[4] = {IDC_RIG_UNIT_SYSTEM, IDC_RIG_UNIT_DATA1, IDC_RIG_UNIT_DATA2, IDC_RIG_UNIT_USER};
// The configuration-file and FTP-folder controls (DHCP/FTP) and the target-folder controls
// (CompactFlash).
const int kConfigControls[] = {IDC_RIG_LABEL_CONFIG, IDC_RIG_CONFIG_FILE, IDC_RIG_BROWSE_CONFIG,
                               IDC_RIG_LABEL_FTP,    IDC_RIG_FTP_FOLDER,  IDC_RIG_FTP_EXAMPLE};
const int kTargetControls[] = {IDC_RIG_LABEL_TARGET, IDC_RIG_TARGET_FOLDER, IDC_RIG_BROWSE_TARGET};
// The proposed sizes (SYSTEM, DATA1, DATA2, USER) by module system (SAFE, NORMAL) and size mode.
const int kProposals[2][2][4] = {{{10, 10, 10, 0}, {20, 40, 40, 0}}, {{30, 0, 0, 0}, {100, 0, 0, 0}}};
// Margin of the USB group inside the medium group, and of its text inside the USB group.
const int kUsbMargin = 10;
const int kUsbTextTop = 18;

// The ways each medium offers, in combo order, and their item strings.
const TRigIdent kUsbKinds[] = {TRigIdent::Node, TRigIdent::HostName, TRigIdent::Default, TRigIdent::MacId};
// The order differs from kUsbKinds, so a kind index means something only together with its medium:
// index 1 is the MAC address here but the host name for USB and CompactFlash.
const TRigIdent kDhcpKinds[] = {TRigIdent::Node, TRigIdent::MacId, TRigIdent::HostName, TRigIdent::Default};
UINT KindString(TRigIdent ident) {
  switch (ident) {
    case TRigIdent::Node: return IDS_RID_BY_NODE;
    case TRigIdent::MacId: return IDS_RID_BY_MAC;
    case TRigIdent::HostName: return IDS_RID_BY_HOST;
    default: return IDS_RID_DEFAULT_TARGET;
  }
}

// A text shorter than the prefix compares unequal, because Left then yields the whole shorter
// text.
bool StartsNoCase(const CString& text, const char* prefix) {
  return text.Left(static_cast<int>(std::strlen(prefix))).CompareNoCase(prefix) == 0;
}

CString MediumName(int medium) {
  switch (medium) {
    case RIG_MEDIUM_DHCP: return "DHCP/FTP";
    case RIG_MEDIUM_CF: return "Compact Flash";
    default: return "USB";
  }
}

}  // namespace

// m_Target keeps one text for each way of identifying, so switching ways loses nothing. These are
// the texts shown for ways that no preset fills.
CRemoteInstallGenerateDlg::CRemoteInstallGenerateDlg(CWnd* parent)
    : CLineEditorDlg(IDD_REMOTE_INSTALL_GENERATE, HID_REMOTE_INSTALL_GENERATE, parent) {
  m_Target.node = "1";
  m_Target.macAddress.Empty();
  m_Target.hostName = RI_PLACEHOLDER_HOST_NAME;
}

// ---- identification ways ----

TRigIdent CRemoteInstallGenerateDlg::IdentAt(int medium, int kind) const {
  // A negative kind covers both "not set yet" and the -1 that a combo box returns without a
  // selection.
  if (kind < 0) return TRigIdent::None;
  if (medium == RIG_MEDIUM_DHCP) return kind < 4 ? kDhcpKinds[kind] : TRigIdent::None;
  if (medium != RIG_MEDIUM_USB && medium != RIG_MEDIUM_CF) return TRigIdent::None;
  // The MAC address stands last in kUsbKinds, so a count of 3 drops it without moving the indexes
  // of the other ways.
  const int count = m_MacForEveryMedium ? 4 : 3;
  return kind < count ? kUsbKinds[kind] : TRigIdent::None;
}

// The inverse of IdentAt: it tries the four possible indexes and gives -1 when the medium does not
// offer the way.
int CRemoteInstallGenerateDlg::KindOf(int medium, TRigIdent ident) const {
  for (int k = 0; k < 4; ++k)
    if (IdentAt(medium, k) == ident) return k;
  return -1;
}

// Returns a reference because KindRuleMembers both stores the old text and fetches the new one
// through it. Default has no text of its own and would land on the node, so callers rule it out
// first.
CString& CRemoteInstallGenerateDlg::FieldOf(TRigIdent ident) {
  switch (ident) {
    case TRigIdent::MacId: return m_Target.macAddress;
    case TRigIdent::HostName: return m_Target.hostName;
    default: return m_Target.node;
  }
}

// ---- presets ----

void PresetRemoteInstallGenerate(CRemoteInstallGenerateDlg& dlg, const TRemoteInstallGenerateParams* p) {
  // Without parameters the dialog keeps its unset values, which OpeningDefaults later replaces.
  if (!p) return;
  dlg.m_CommandList = p->commandList;
  CString target = p->target;
  target.Trim(' ');
  // The USB mark must be the whole target, while "<CF>" is compared as a prefix because the folder
  // follows it. Whatever matches neither is taken as a configuration file for DHCP/FTP.
  if (target == "<USB>") {
    dlg.m_Medium = RIG_MEDIUM_USB;
  } else if (StartsNoCase(target, "<CF>")) {
    dlg.m_Medium = RIG_MEDIUM_CF;
    GetParamValueString(target, kTargetKey, dlg.m_TargetFolder);
  } else {
    dlg.m_Medium = RIG_MEDIUM_DHCP;
    dlg.m_ConfigFile = target;
    dlg.m_FtpFolder = p->sourcePrefix;
  }
  dlg.m_SystemVersion = p->systemVersion;
  // The line has no separate update flag: a version text that is not empty means that the update
  // is wanted. Compose writes an empty version for a cleared box in return.
  dlg.m_SystemUpdate = p->systemVersion[0] ? 1 : 0;
  dlg.m_AppVersion = p->applicationVersion;
  dlg.m_AppUpdate = p->applicationVersion[0] ? 1 : 0;

  const CString ident = p->targetIdentification;
  const bool dhcp = dlg.m_Medium == RIG_MEDIUM_DHCP;
  // Default stands unless a branch below recognizes another way, so "Node=default" and texts with
  // an unknown key both end up here.
  TRigIdent way = TRigIdent::Default;
  // "Node=" alone has 5 characters, so anything shorter than 6 carries no value and becomes node
  // 1. "Node=5" has exactly 6 and passes on to the next branch, where Mid(5) yields "5".
  if (ident.GetLength() < 6) {
    way = TRigIdent::Node;
    dlg.m_Target.node = "1";
  } else if (StartsNoCase(ident, "Node=")) {
    CString value = ident.Mid(5);
    if (value.CompareNoCase("default") != 0) {
      way = TRigIdent::Node;
      dlg.m_Target.node = value;
    }
  } else if (StartsNoCase(ident, "MACID=")) {
    way = TRigIdent::MacId;
    dlg.m_Target.macAddress = ident.Mid(6);
    // USB and CompactFlash list no MAC address: it is offered as a further way, so the line keeps
    // its identification instead of turning into a host name.
    if (!dhcp) dlg.m_MacForEveryMedium = 1;
  } else if (StartsNoCase(ident, "HostName=")) {
    way = TRigIdent::HostName;
    dlg.m_Target.hostName = ident.Mid(9);
  }
  // Must follow the branches above: KindOf finds the MAC address for USB or CompactFlash only once
  // m_MacForEveryMedium is set.
  dlg.m_IdentKind = dlg.KindOf(dlg.m_Medium, way);
  dlg.m_IdentText = way == TRigIdent::MacId ? dlg.m_Target.macAddress
                    : way == TRigIdent::HostName ? dlg.m_Target.hostName
                                                 : dlg.m_Target.node;

  dlg.m_ModuleSystem = p->safeMode ? 0 : 1;
  const int sizes[4] = {p->systemSize, p->data1Size, p->data2Size, p->userSize};
  // The SYSTEM size alone decides between the two forms of the partition text: above 0 the line
  // creates partitions, otherwise it can only format them.
  if (p->systemSize > 0) {
    dlg.m_CreatePartitions = 1;
    dlg.m_SizeMode = p->sizeUnit == 2 ? 1 : 0;
    // Absent sizes are negative and become 0. A line with just SYSTEM=30MB gives 30, 0, 0, 0, and
    // PartitionText leaves out USER again at 0.
    for (int i = 0; i < 4; ++i) dlg.m_Size[i] = std::max(0, sizes[i]);
  } else {
    dlg.m_CreatePartitions = 0;
    // A format box is ticked only for a partition the line formats (its key present, size 0); an
    // absent key (-1) leaves it clear, so re-saving formats nothing the line did not.
    for (int i = 0; i < 4; ++i) {
      dlg.m_Size[i] = 0;
      dlg.m_Format[i] = sizes[i] == 0 ? 1 : 0;
    }
  }
  dlg.m_CopyFolder = p->userFolder[0] ? 1 : 0;
  dlg.m_UserFolder = p->userFolder;
}

// ---- the rules on the members ----

void CRemoteInstallGenerateDlg::OpeningDefaults() {
  // Fills what no preset has set, recognized by -1. Both the window's opening and
  // ApplyOpeningRules start with these steps, so they must not touch any control.
  if (m_IdentKind == -1) {
    m_IdentKind = 0;
    m_IdentText = m_Target.node;
  }
  if (m_Medium == -1) {
    m_Medium = RIG_MEDIUM_USB;
    m_SystemVersion = kDefaultVersion;
    m_AppVersion = kDefaultVersion;
  }
  // An update without a version would be refused on OK, so the box starts cleared.
  if (m_SystemVersion.IsEmpty()) m_SystemUpdate = 0;
  if (m_AppVersion.IsEmpty()) m_AppUpdate = 0;
  // No preset: the safe system with the fixed proposal of 10, 10, 10 and 0 MB.
  if (m_ModuleSystem == -1) {
    m_ModuleSystem = 0;
    std::copy(kProposals[0][0], kProposals[0][0] + 4, m_Size);
  }
  // Catches an index the medium does not offer, such as 3 for USB without the MAC address, and
  // falls back to the first way.
  if (IdentAt(m_Medium, m_IdentKind) == TRigIdent::None) m_IdentKind = 0;
}

// The kind rule after its first run: the text of the previous way is kept, the new way's is shown.
void CRemoteInstallGenerateDlg::KindRuleMembers(int newKind) {
  // The previous index is looked up with the medium it belonged to, since m_Medium may have
  // changed meanwhile. A MAC address typed under DHCP/FTP (index 1) is thus stored as a MAC
  // address even when the switch to USB triggered this run.
  const TRigIdent previous = IdentAt(m_PrevMedium, m_PrevKind);
  // Default is left out because its edit field is hidden; storing the text then would overwrite
  // the node.
  if (previous != TRigIdent::None && previous != TRigIdent::Default) FieldOf(previous) = m_IdentText;
  // An index without a way, including -1 for no selection, becomes the first way; OnKindChanged
  // compares afterwards and corrects the combo box.
  m_IdentKind = IdentAt(m_Medium, newKind) == TRigIdent::None ? 0 : newKind;
  m_PrevMedium = m_Medium;
  m_PrevKind = m_IdentKind;
  const TRigIdent now = IdentAt(m_Medium, m_IdentKind);
  // "Node=default" is the text of the Default way, so the word must not appear as a node number.
  if (now == TRigIdent::Node && m_Target.node.CompareNoCase("default") == 0) m_Target.node = "1";
  // With node "5" shown, choosing the host name stores "5" in m_Target.node and shows the host
  // name; going back to the node brings "5" back. For Default the old text simply stays in the
  // hidden field.
  if (now != TRigIdent::Default) m_IdentText = FieldOf(now);
}

void CRemoteInstallGenerateDlg::PartitionRuleMembers() {
  // The normal system has no DATA partitions, and PartitionText tests only the flag, so a leftover
  // tick would still be written.
  if (m_ModuleSystem != 0) m_Format[1] = m_Format[2] = 0;
  // While m_KeepSizes is set, the preset sizes survive the rule runs of the opening. Afterwards
  // each run replaces all four sizes with the proposal for the system and mode: safe with percent
  // gives 20 + 40 + 40 + 0 = 100, the sum FirstRefusal demands.
  if (!m_KeepSizes) {
    const int system = m_ModuleSystem == 0 ? 0 : 1, mode = m_SizeMode == 1 ? 1 : 0;
    std::copy(kProposals[system][mode], kProposals[system][mode] + 4, m_Size);
  }
}

void CRemoteInstallGenerateDlg::SystemUpdateMembers() {
  // The format flags count only while no partitions are created; otherwise they are left as they
  // are.
  const bool formatsFree = !m_CreatePartitions;
  if (m_SystemUpdate) {
    if (formatsFree) m_Format[0] = 1;
    // A system update brings the application update with it, but clearing it does not take the
    // application update back. On a safe system without new partitions, ticking it sets the SYSTEM
    // format here and both DATA formats through AppUpdateMembers.
    if (!m_AppUpdate) {
      m_AppUpdate = 1;
      AppUpdateMembers();
    }
  } else if (formatsFree) {
    m_Format[0] = 0;
  }
}

void CRemoteInstallGenerateDlg::AppUpdateMembers() {
  if (m_CreatePartitions) return;
  // The application's partitions are DATA1 and DATA2 on a safe system but SYSTEM on a normal one,
  // so the tick sets different format flags.
  const bool safe = m_ModuleSystem == 0;
  if (m_AppUpdate) {
    if (safe)
      m_Format[1] = m_Format[2] = 1;
    else
      m_Format[0] = 1;
  } else if (safe) {
    m_Format[1] = m_Format[2] = 0;
  } else if (!m_SystemUpdate) {
    // On a normal system both updates share the SYSTEM format, so it is cleared only when the
    // system update does not need it either.
    m_Format[0] = 0;
  }
}

// The windowless counterpart of OnInitDialog: the same member rules in the same sense, without
// controls. A change to the opening rules belongs in both places, or the confirmation would judge
// other values than the window shows.
void CRemoteInstallGenerateDlg::ApplyOpeningRules() {
  OpeningDefaults();
  // The first kind rule only clears its flag; the second shows the chosen way.
  m_SkipKindChange = 0;
  KindRuleMembers(m_IdentKind);
  if (m_Medium == RIG_MEDIUM_CF) m_CreatePartitions = 0;
  PartitionRuleMembers();
  if (m_Medium == RIG_MEDIUM_CF) m_Format[3] = 0;
  // Cleared last, because PartitionRuleMembers above would otherwise replace the preset sizes with
  // the proposal.
  m_KeepSizes = 0;
}

// ---- OK ----

UINT CRemoteInstallGenerateDlg::FirstRefusal(int& focusId) const {
  // The first failed check decides the message and the field to focus, so the order of the checks
  // is the order in which the user meets them. A result of 0 means nothing is refused, and focusId
  // is 0 then too.
  focusId = 0;
  if (m_CommandList.IsEmpty()) {
    focusId = IDC_RIG_COMMAND_LIST;
    return IDS_NO_SOURCE_LIST;
  }
  if (m_CreatePartitions && m_SizeMode == 1) {
    // The wider type keeps the sum of four large typed numbers from overflowing. Percentages must
    // add up to exactly 100: giving USER 5 means taking 5 from another partition.
    long long sum = 0;
    for (int s : m_Size) sum += s;
    if (sum != 100) {
      focusId = IDC_RIG_SIZE_SYSTEM;
      return IDS_CFT_SUM_NOT_100;
    }
  } else if (m_CreatePartitions && m_CopyFolder && m_Size[3] < 1) {
    // A copied folder needs a USER partition to hold it, so a fixed size below 1 MB is refused.
    focusId = IDC_RIG_SIZE_USER;
    return IDS_CFE_USER_TOO_SMALL;
  }
  if (m_CopyFolder && m_UserFolder.IsEmpty()) {
    focusId = IDC_RIG_USER_FOLDER;
    return IDS_CFT_NO_USER_FOLDER;
  }
  if (m_SystemUpdate && m_SystemVersion.IsEmpty()) {
    focusId = IDC_RIG_SYSTEM_VERSION;
    return IDS_RID_NO_SYSTEM_VERSION;
  }
  if (m_AppUpdate && m_AppVersion.IsEmpty()) {
    focusId = IDC_RIG_APP_VERSION;
    return IDS_RID_NO_APP_VERSION;
  }
  if (m_Medium == RIG_MEDIUM_DHCP && m_ConfigFile.IsEmpty()) {
    focusId = IDC_RIG_CONFIG_FILE;
    return IDS_RID_NO_CONFIG_FILE;
  }
  if (m_Medium == RIG_MEDIUM_CF && m_TargetFolder.IsEmpty()) {
    focusId = IDC_RIG_TARGET_FOLDER;
    return IDS_RID_NO_CF_FOLDER;
  }
  // Set once for the three ways below, which all use the same edit field, and reset at the end
  // when the text passes.
  focusId = IDC_RIG_IDENT;
  switch (IdentAt(m_Medium, m_IdentKind)) {
    case TRigIdent::Node:
      if (!IsValidByteNumber(m_IdentText)) return IDS_RID_BAD_NODE;
      break;
    case TRigIdent::MacId:
      if (!IsValidMacAddress(m_IdentText)) return IDS_RID_BAD_MAC;
      break;
    case TRigIdent::HostName:
      if (m_IdentText.IsEmpty()) return IDS_RID_BAD_HOST;
      break;
    // Default has no text to check. A kind without any way also passes here, which is why
    // WouldCompose tests for None itself.
    default:
      break;
  }
  focusId = 0;
  return 0;
}

// Shows the first refusal and moves the focus to its field; true means that FirstRefusal found
// nothing, while the limits of FieldChecks are not tested here.
bool CRemoteInstallGenerateDlg::CheckBeforeCompose() {
  int focus = 0;
  const UINT refusal = FirstRefusal(focus);
  if (!refusal) return true;
  ShowError(refusal);
  if (focus) FocusField(focus);
  return false;
}

// Answers without showing a message or needing a window. It joins the refusals with the quote and
// length checks, so true needs both to pass.
bool CRemoteInstallGenerateDlg::WouldCompose() const {
  int focus = 0;
  return IdentAt(m_Medium, m_IdentKind) != TRigIdent::None && FirstRefusal(focus) == 0 &&
         FieldChecksPass(FieldChecks());
}

// Every value that is written: no double quote (it would end its argument), the CompactFlash folder
// no single quote either (it stands in single quotes), and each within its record field.
TFieldChecks CRemoteInstallGenerateDlg::FieldChecks() const {
  // Used only inside sizeof, which does not evaluate its operand, so the null pointer is not
  // followed. The limits thus follow the record when its fields change size.
  const TRemoteInstallGenerateParams* rec = nullptr;
  const int path = static_cast<int>(sizeof rec->commandList);
  const int text = static_cast<int>(sizeof rec->systemVersion);
  TFieldChecks checks = {{IDC_RIG_COMMAND_LIST, m_CommandList, path}};
  // Only values that Compose will write are checked, so a leftover text of another medium or a
  // cleared box cannot block the line.
  if (m_Medium == RIG_MEDIUM_DHCP) {
    checks.push_back({IDC_RIG_CONFIG_FILE, m_ConfigFile, static_cast<int>(sizeof rec->target)});
    checks.push_back({IDC_RIG_FTP_FOLDER, m_FtpFolder, static_cast<int>(sizeof rec->sourcePrefix)});
  } else if (m_Medium == RIG_MEDIUM_CF) {
    // The record holds the whole target text, so the folder gets what the frame leaves: 6
    // characters for "<CF>, ", 16 for the key and 2 quotes make 24.
    checks.push_back({IDC_RIG_TARGET_FOLDER, m_TargetFolder, static_cast<int>(sizeof rec->target) - kCardTargetFrame, "\"'"});
  }
  if (m_SystemUpdate) checks.push_back({IDC_RIG_SYSTEM_VERSION, m_SystemVersion, text});
  if (m_AppUpdate) checks.push_back({IDC_RIG_APP_VERSION, m_AppVersion, text});
  // "HostName=" takes 9 characters of the same record field. Node and MAC address have their own
  // format checks in FirstRefusal.
  if (IdentAt(m_Medium, m_IdentKind) == TRigIdent::HostName)
    checks.push_back({IDC_RIG_IDENT, m_IdentText, static_cast<int>(sizeof rec->targetIdentification) - 9});
  if (m_CopyFolder) checks.push_back({IDC_RIG_USER_FOLDER, m_UserFolder, static_cast<int>(sizeof rec->userFolder)});
  return checks;
}

// Writes the three forms that PresetRemoteInstallGenerate tells apart; a change here needs the
// matching change there.
CString CRemoteInstallGenerateDlg::MediumText() const {
  CString text;
  if (m_Medium == RIG_MEDIUM_DHCP)
    text = m_ConfigFile;
  else if (m_Medium == RIG_MEDIUM_CF)
    text.Format("<CF>, %s'%s'", kTargetKey, m_TargetFolder.GetString());
  else
    text = "<USB>";
  return text;
}

CString CRemoteInstallGenerateDlg::IdentificationText() const {
  CString text;
  switch (IdentAt(m_Medium, m_IdentKind)) {
    case TRigIdent::Node: text.Format("Node=%s", m_IdentText.GetString()); break;
    case TRigIdent::MacId: text.Format("MACID=%s", m_IdentText.GetString()); break;
    case TRigIdent::HostName: text.Format("HostName=%s", m_IdentText.GetString()); break;
    // The preset recognizes this value and returns to the Default way instead of showing "default"
    // as a node.
    default: text = "Node=default"; break;
  }
  return text;
}

CString CRemoteInstallGenerateDlg::PartitionText() const {
  CString text;
  if (m_CreatePartitions) {
    // The unit goes in as an argument and not as part of the format string, so "%" is printed as
    // it stands.
    const char* unit = m_SizeMode == 1 ? "%" : "MB";
    if (m_ModuleSystem == 0)
      text.Format("SYSTEM=%d%s DATA1=%d%s DATA2=%d%s", m_Size[0], unit, m_Size[1], unit, m_Size[2], unit);
    else
      text.Format("SYSTEM=%d%s", m_Size[0], unit);
    // USER is optional and written only above 0. Safe percent sizes of 20, 40, 40 and 0 give
    // "SYSTEM=20% DATA1=40% DATA2=40%"; with 30, 30, 30 and 10, " USER=10%" follows.
    if (m_Size[3] > 0) {
      CString user;
      user.Format(" USER=%d%s", m_Size[3], unit);
      text += user;
    }
    return text;
  }
  // DATA1 and DATA2 are written as a pair from m_Format[1] alone; the two click handlers keep
  // their boxes equal. A null entry stands for a partition that is not formatted.
  const char* words[3] = {m_Format[0] ? "SYSTEM=FORMAT" : nullptr, m_Format[1] ? "DATA1=FORMAT DATA2=FORMAT" : nullptr,
                          m_Format[3] ? "USER=FORMAT" : nullptr};
  // The space goes in only between words, so SYSTEM and USER give "SYSTEM=FORMAT USER=FORMAT", and
  // no tick at all gives an empty text.
  for (const char* w : words)
    if (w) text += (text.IsEmpty() ? "" : " ") + CString(w);
  return text;
}

CString CRemoteInstallGenerateDlg::Compose() const {
  CString userPart;
  // The user folder is the ninth and last argument, so it can be dropped together with its comma.
  if (m_CopyFolder) userPart.Format(", \"%s\"", m_UserFolder.GetString());
  const bool dhcp = m_Medium == RIG_MEDIUM_DHCP;
  CString line;
  // The first eight arguments are written even when empty, as "", because their position tells
  // them apart. The temporary texts live until the call ends, so their GetString pointers stay
  // valid for it.
  line.Format("%s \"%s\", \"%s\", \"%s\", \"%s\", \"%s\", \"%s\", \"%s\", \"%s\"%s",
              XclKeywordName(XCLK_REMOTE_INSTALL_GENERATE), m_CommandList.GetString(), MediumText().GetString(),
              dhcp ? m_FtpFolder.GetString() : "", m_SystemUpdate ? m_SystemVersion.GetString() : "",
              m_AppUpdate ? m_AppVersion.GetString() : "", IdentificationText().GetString(),
              m_ModuleSystem == 0 ? "SAFE" : "NORMAL", PartitionText().GetString(), userPart.GetString());
  return line;
}

// ---- the window ----

RECT CRemoteInstallGenerateDlg::RectOf(int id) const {
  // The position is given relative to the dialog's client area, as MoveWindow and child creation
  // need it. A missing control yields an empty rectangle.
  RECT r{0, 0, 0, 0};
  HWND h = ::GetDlgItem(m_hWnd, id);
  if (!h) return r;
  ::GetWindowRect(h, &r);
  ScreenToClient(&r);
  return r;
}

BOOL CRemoteInstallGenerateDlg::OnInitDialog() {
  // The places from the template are stored before ApplyMedium moves anything; later placements
  // start from them.
  m_MediumGroup = RectOf(IDC_RIG_MEDIUM_GROUP);
  m_ConfigLabel = RectOf(IDC_RIG_LABEL_CONFIG);
  m_ConfigEdit = RectOf(IDC_RIG_CONFIG_FILE);
  m_ConfigBrowse = RectOf(IDC_RIG_BROWSE_CONFIG);
  // The unit labels take the places of the format boxes, in their font, hidden until partitions
  // are created.
  for (int i = 0; i < 4; ++i)
    CreateStaticControl(m_hWnd, "MB", WS_CHILD | SS_LEFT, RectOf(kFormatBoxes[i]), kUnitLabels[i],
                        ::GetDlgItem(m_hWnd, kFormatBoxes[0]));
  // The size is in tenths of a point, so 150 is 15 points. The font is a member because the
  // control uses it without owning it and it must outlive this method.
  m_BigFont.CreatePointFont(150, "Arial", FW_BOLD);
  if (CWnd* text = GetDlgItem(IDC_RIG_USB_TEXT)) text->SetFont(&m_BigFont);
  // The steps below look up ways and proposals by medium, kind and system, so the unset -1 values
  // must be gone first.
  OpeningDefaults();
  const BOOL result = CLineEditorDlg::OnInitDialog();
  // The rest of the opening: the medium's controls and ways, the chosen way shown, the partition
  // and general rules; the preset or default sizes stay, later rule runs propose sizes.
  ApplyMedium();
  ::SendDlgItemMessage(m_hWnd, IDC_RIG_IDENT_KIND, CB_SETCURSEL, static_cast<WPARAM>(m_IdentKind), 0);
  // If m_SkipKindChange was set, the run inside ApplyMedium has just used it up without changing
  // the kind, so this second run shows the chosen way and its text.
  OnKindChanged();
  UpdatePartitionControls();
  UpdateControls();
  EnableVersionFields();
  // Only now may the partition rule propose sizes; clearing the flag earlier would lose the preset
  // ones during the runs above.
  m_KeepSizes = 0;
  return result;
}

// Each radio group is exchanged through its first button, and the member holds the index within
// the group. The chosen kind is missing here on purpose of the rules: OnKindChanged reads it from
// the combo box, and m_Target changes only through KindRuleMembers.
void CRemoteInstallGenerateDlg::DoDataExchange(CDataExchange* pDX) {
  DDX_Radio(pDX, IDC_RIG_USB, m_Medium);
  DDX_Text(pDX, IDC_RIG_IDENT, m_IdentText);
  DDX_Text(pDX, IDC_RIG_COMMAND_LIST, m_CommandList);
  DDX_Text(pDX, IDC_RIG_CONFIG_FILE, m_ConfigFile);
  DDX_Text(pDX, IDC_RIG_FTP_FOLDER, m_FtpFolder);
  DDX_Text(pDX, IDC_RIG_TARGET_FOLDER, m_TargetFolder);
  DDX_Check(pDX, IDC_RIG_SYSTEM_UPDATE, m_SystemUpdate);
  DDX_Text(pDX, IDC_RIG_SYSTEM_VERSION, m_SystemVersion);
  DDX_Check(pDX, IDC_RIG_APP_UPDATE, m_AppUpdate);
  DDX_Text(pDX, IDC_RIG_APP_VERSION, m_AppVersion);
  DDX_Radio(pDX, IDC_RIG_SAFE, m_ModuleSystem);
  DDX_Check(pDX, IDC_RIG_CREATE_PARTITIONS, m_CreatePartitions);
  DDX_Radio(pDX, IDC_RIG_FIXED_SIZES, m_SizeMode);
  for (int i = 0; i < 4; ++i) {
    DDX_Text(pDX, kSizeEdits[i], m_Size[i]);
    DDX_Check(pDX, kFormatBoxes[i], m_Format[i]);
  }
  DDX_Check(pDX, IDC_RIG_COPY_FOLDER, m_CopyFolder);
  DDX_Text(pDX, IDC_RIG_USER_FOLDER, m_UserFolder);
}

const MessageMap* CRemoteInstallGenerateDlg::GetMessageMap() const {
  using D = CRemoteInstallGenerateDlg;
  // Built once on the first call and chained to the base class's map. The system, size mode and
  // partition controls all lead to the partition rule, so a click on them also renews the proposed
  // sizes.
  static const MessageMap map(CLineEditorDlg::GetMessageMap(),
                              {
                                  msgmap::Command(IDC_RIG_USB, &D::OnMedium),
                                  msgmap::Command(IDC_RIG_DHCP, &D::OnMedium),
                                  msgmap::Command(IDC_RIG_CF, &D::OnMedium),
                                  msgmap::Control(CBN_SELCHANGE, IDC_RIG_IDENT_KIND, &D::OnKindChanged),
                                  msgmap::Command(IDC_RIG_SYSTEM_UPDATE, &D::OnSystemUpdate),
                                  msgmap::Command(IDC_RIG_APP_UPDATE, &D::OnAppUpdate),
                                  msgmap::Command(IDC_RIG_SAFE, &D::UpdatePartitionControls),
                                  msgmap::Command(IDC_RIG_NORMAL, &D::UpdatePartitionControls),
                                  msgmap::Command(IDC_RIG_FIXED_SIZES, &D::UpdatePartitionControls),
                                  msgmap::Command(IDC_RIG_DYNAMIC_SIZES, &D::UpdatePartitionControls),
                                  msgmap::Command(IDC_RIG_CREATE_PARTITIONS, &D::UpdatePartitionControls),
                                  msgmap::Command(IDC_RIG_COPY_FOLDER, &D::UpdateControls),
                                  msgmap::Control(EN_CHANGE, IDC_RIG_SIZE_DATA1, &D::OnData1Changed),
                                  msgmap::Command(IDC_RIG_FORMAT_DATA1, &D::OnFormatData1),
                                  msgmap::Command(IDC_RIG_FORMAT_DATA2, &D::OnFormatData2),
                                  msgmap::Command(IDC_RIG_BROWSE_LIST, &D::OnBrowseList),
                                  msgmap::Command(IDC_RIG_BROWSE_CONFIG, &D::OnBrowseConfig),
                                  msgmap::Command(IDC_RIG_BROWSE_TARGET, &D::OnBrowseTarget),
                                  msgmap::Command(IDC_RIG_BROWSE_USER, &D::OnBrowseUser),
                              });
  return &map;
}

void CRemoteInstallGenerateDlg::OnMedium() {
  if (!UpdateData(TRUE)) return;
  ApplyMedium();
}

// The medium rule: caption, the medium's controls, its ways of identifying (the first chosen),
// then the kind and general rules.
void CRemoteInstallGenerateDlg::ApplyMedium() {
  CString caption;
  AfxFormatString1(caption, IDS_RID_CAPTION, MediumName(m_Medium));
  SetWindowText(caption);
  PlaceMediumControls();
  FillKinds();
  ::SendDlgItemMessage(m_hWnd, IDC_RIG_IDENT_KIND, CB_SETCURSEL, 0, 0);
  // While the opening flag is set, the preset kind must survive; after that a change of medium
  // starts with its first way.
  if (!m_SkipKindChange) m_IdentKind = 0;
  // Writes the members out before OnKindChanged and UpdateControls read the controls back, or they
  // would fetch outdated values.
  UpdateData(FALSE);
  OnKindChanged();
  UpdateControls();
}

void CRemoteInstallGenerateDlg::PlaceMediumControls() {
  const bool usb = m_Medium == RIG_MEDIUM_USB, dhcp = m_Medium == RIG_MEDIUM_DHCP, cf = m_Medium == RIG_MEDIUM_CF;
  for (int id : kConfigControls) ShowField(id, dhcp);
  for (int id : kTargetControls) ShowField(id, cf);
  ShowField(IDC_RIG_USB_GROUP, usb);
  ShowField(IDC_RIG_USB_TEXT, usb);
  if (usb) {
    // Works on a copy of the stored rectangle, so switching to USB repeatedly does not shrink the
    // group further.
    RECT g = m_MediumGroup;
    g.left += kUsbMargin;
    g.right -= kUsbMargin;
    g.top += kUsbMargin;
    g.bottom -= kUsbMargin;
    GetDlgItem(IDC_RIG_USB_GROUP)->MoveWindow(&g);
    RECT t = g;
    t.left += kUsbMargin;
    t.right -= kUsbMargin;
    t.top += kUsbTextTop;
    t.bottom -= kUsbMargin / 2;
    GetDlgItem(IDC_RIG_USB_TEXT)->MoveWindow(&t);
  }
  if (cf) {
    // The folder controls take over the places of the configuration-file controls, which are
    // hidden for CompactFlash.
    GetDlgItem(IDC_RIG_LABEL_TARGET)->MoveWindow(&m_ConfigLabel);
    GetDlgItem(IDC_RIG_TARGET_FOLDER)->MoveWindow(&m_ConfigEdit);
    GetDlgItem(IDC_RIG_BROWSE_TARGET)->MoveWindow(&m_ConfigBrowse);
  }
}

void CRemoteInstallGenerateDlg::FillKinds() {
  ::SendDlgItemMessage(m_hWnd, IDC_RIG_IDENT_KIND, CB_RESETCONTENT, 0, 0);
  // Stops at the first index without a way, which gives 4 items for DHCP/FTP and 3 or 4 for the
  // others. The combo position is used as the kind index, so the list must keep this order and
  // must not be sorted.
  for (int k = 0; IdentAt(m_Medium, k) != TRigIdent::None; ++k) {
    CString item;
    item.LoadString(KindString(IdentAt(m_Medium, k)));
    ::SendDlgItemMessage(m_hWnd, IDC_RIG_IDENT_KIND, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.GetString()));
  }
}

void CRemoteInstallGenerateDlg::OnKindChanged() {
  // The first run during opening just clears the flag, so the preset kind and text are not
  // replaced by the first item that ApplyMedium selected.
  if (m_SkipKindChange) {
    m_SkipKindChange = 0;
    return;
  }
  if (!UpdateData(TRUE)) return;
  m_IdentText = FieldText(IDC_RIG_IDENT);
  int chosen = static_cast<int>(::SendDlgItemMessage(m_hWnd, IDC_RIG_IDENT_KIND, CB_GETCURSEL, 0, 0));
  KindRuleMembers(chosen);
  // Differs when nothing valid was selected; the combo box then follows the way that the rule fell
  // back to.
  if (chosen != m_IdentKind)
    ::SendDlgItemMessage(m_hWnd, IDC_RIG_IDENT_KIND, CB_SETCURSEL, static_cast<WPARAM>(m_IdentKind), 0);
  ShowKindControls();
  UpdateData(FALSE);
}

void CRemoteInstallGenerateDlg::ShowKindControls() {
  // The edit field disappears for Default, which takes no text, and the example is shown for a MAC
  // address alone.
  const TRigIdent now = IdentAt(m_Medium, m_IdentKind);
  ShowField(IDC_RIG_IDENT, now != TRigIdent::Default);
  ShowField(IDC_RIG_MAC_EXAMPLE, now == TRigIdent::MacId);
}

// The general rule: CompactFlash creates no partitions and formats no USER partition; the user
// folder is chosen only while it is copied.
void CRemoteInstallGenerateDlg::UpdateControls() {
  if (!UpdateData(TRUE)) return;
  const bool cf = m_Medium == RIG_MEDIUM_CF;
  EnableField(IDC_RIG_CREATE_PARTITIONS, !cf);
  if (cf) m_CreatePartitions = 0;
  // UpdatePartitionControls begins by reading the controls, so the cleared partition box must be
  // on the screen first or its old tick would come back.
  UpdateData(FALSE);
  UpdatePartitionControls();
  EnableField(IDC_RIG_FORMAT_USER, !cf);
  // Cleared after the partition rule has read the controls for the same reason; the final
  // UpdateData shows it.
  if (cf) m_Format[3] = 0;
  EnableField(IDC_RIG_USER_FOLDER, m_CopyFolder);
  EnableField(IDC_RIG_BROWSE_USER, m_CopyFolder);
  UpdateData(FALSE);
}

// The partition rule: sizes and their units while partitions are created, the format boxes
// otherwise; the DATA partitions only for the safe module system.
void CRemoteInstallGenerateDlg::UpdatePartitionControls() {
  if (!UpdateData(TRUE)) return;
  PartitionRuleMembers();
  const BOOL create = m_CreatePartitions ? TRUE : FALSE;
  EnableField(IDC_RIG_FIXED_SIZES, create);
  EnableField(IDC_RIG_DYNAMIC_SIZES, create);
  // DATA2 is not switched here because its text is copied from DATA1 by OnData1Changed.
  for (int id : {IDC_RIG_SIZE_SYSTEM, IDC_RIG_SIZE_DATA1, IDC_RIG_SIZE_USER})
    ::SendDlgItemMessage(m_hWnd, id, EM_SETREADONLY, !create, 0);
  CString unit = "MB";
  // Affects the labels only; the unit in the composed line comes from PartitionText.
  if (m_SizeMode == 1) unit.LoadString(IDS_RID_PERCENT_UNIT);
  // A unit label and a format box share one place, so exactly one of the two is shown for each
  // partition.
  for (int i = 0; i < 4; ++i) {
    SetDlgItemText(kUnitLabels[i], unit);
    ShowField(kUnitLabels[i], create);
    ShowField(kFormatBoxes[i], !create);
  }
  const BOOL safe = m_ModuleSystem == 0 ? TRUE : FALSE;
  for (int id : {IDC_RIG_LABEL_DATA1, IDC_RIG_LABEL_DATA2, IDC_RIG_SIZE_DATA1, IDC_RIG_SIZE_DATA2, IDC_RIG_UNIT_DATA1,
                 IDC_RIG_UNIT_DATA2, IDC_RIG_FORMAT_DATA1, IDC_RIG_FORMAT_DATA2})
    EnableField(id, safe);
  // Brings the proposed sizes and cleared DATA formats from PartitionRuleMembers to the screen.
  UpdateData(FALSE);
}

// Sets both pairs together, because ticking the system update may have switched on the application
// update as well.
void CRemoteInstallGenerateDlg::EnableVersionFields() {
  EnableField(IDC_RIG_LABEL_SYSTEM_VERSION, m_SystemUpdate);
  EnableField(IDC_RIG_SYSTEM_VERSION, m_SystemUpdate);
  EnableField(IDC_RIG_LABEL_APP_VERSION, m_AppUpdate);
  EnableField(IDC_RIG_APP_VERSION, m_AppUpdate);
}

void CRemoteInstallGenerateDlg::OnSystemUpdate() {
  if (!UpdateData(TRUE)) return;
  // The rule may change the other update flag and the format flags, so the fields are enabled and
  // the controls rewritten after it.
  SystemUpdateMembers();
  EnableVersionFields();
  UpdateData(FALSE);
}

void CRemoteInstallGenerateDlg::OnAppUpdate() {
  if (!UpdateData(TRUE)) return;
  AppUpdateMembers();
  EnableVersionFields();
  UpdateData(FALSE);
}

// DATA2 is as large as DATA1 and formatted with it.
void CRemoteInstallGenerateDlg::OnData1Changed() { SetDlgItemText(IDC_RIG_SIZE_DATA2, FieldText(IDC_RIG_SIZE_DATA1)); }
// Setting a check by code sends no click message, so this handler and its counterpart do not call
// each other. The members follow at the next UpdateData(TRUE).
void CRemoteInstallGenerateDlg::OnFormatData1() {
  ::CheckDlgButton(m_hWnd, IDC_RIG_FORMAT_DATA2, IsFieldChecked(IDC_RIG_FORMAT_DATA1) ? BST_CHECKED : BST_UNCHECKED);
}
void CRemoteInstallGenerateDlg::OnFormatData2() {
  ::CheckDlgButton(m_hWnd, IDC_RIG_FORMAT_DATA1, IsFieldChecked(IDC_RIG_FORMAT_DATA2) ? BST_CHECKED : BST_UNCHECKED);
}

// The browse buttons read the controls back first, so nothing typed since the last rule reverts.
void CRemoteInstallGenerateDlg::OnBrowseList() {
  // The controls are read before the dialog opens, so the current path is passed in; a cancelled
  // choice leaves everything as it was.
  if (!UpdateData(TRUE) || !ChooseOpenFile(this, IDS_FILTER_COMMAND_LIST, m_CommandList)) return;
  UpdateData(FALSE);
  UpdateControls();
}

void CRemoteInstallGenerateDlg::OnBrowseConfig() {
  if (!UpdateData(TRUE)) return;
  TFileBrowse spec;
  spec.open = FALSE;
  spec.initialName = "RemoteInstall.xml";
  spec.filterString = IDS_RID_CONFIG_FILTER;
  if (!ChooseFile(this, spec, m_ConfigFile)) return;
  // The chosen path is written to its field before UpdateControls reads all fields back; in the
  // other order the old text would replace it.
  UpdateData(FALSE);
  UpdateControls();
}

void CRemoteInstallGenerateDlg::OnBrowseTarget() {
  if (!UpdateData(TRUE) || !BrowseFolder(m_TargetFolder)) return;
  UpdateData(FALSE);
  UpdateControls();
}

void CRemoteInstallGenerateDlg::OnBrowseUser() {
  if (!UpdateData(TRUE) || !BrowseFolder(m_UserFolder)) return;
  UpdateData(FALSE);
  UpdateControls();
}
