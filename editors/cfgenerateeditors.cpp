// The CompactFlash generation and image editors, their command-list scan and size proposals.
#include "editors/cfgenerateeditors.h"

#include <algorithm>
#include <strings.h>

#include <climits>
#include <cstring>
#include <vector>

#include "compactflash/jtupdatefile.h"
#include "core/fileutil.h"
#include "core/globals.h"
#include "core/qvfile.h"
#include "editors/cfcardchoice.h"
#include "editors/linetext.h"
#include "engine/parse/keywords.h"
#include "engine/parse/listreader.h"
#include "engine/parse/xclline.h"
#include "engine/scan/xclscanner.h"
#include "platform/files.h"
#include "platform/handle.h"
#include "platform/win/commdlg.h"
#include "resources/dlg_cfeditors_gen.h"

namespace {

constexpr uint64_t kMiB = 1048576;
constexpr int kModuleTypeUpdateFile = 18;

// The item keys of the size argument: a size holding one would read back as a further item.
const char* const kSizeKeys[] = {"QUICKFORMAT=", "SYSTEM=", "DATA1=", "DATA2=", "USER=", nullptr};

// The proposals are worked out in 64 bits; a value beyond INT_MAX is held at INT_MAX instead of
// turning negative.
int ClampToInt(uint64_t value) { return value > static_cast<uint64_t>(INT_MAX) ? INT_MAX : static_cast<int>(value); }

CString Number(int value) {
  CString text;
  text.Format("%d", value);
  return text;
}

// The order system, data1, data2, user is shared by the size arrays, the control id arrays and
// SizeArgument. The checks on the user size rely on it being index 3.
void WriteSizes(CString* fields, const TCFSizes& sizes) {
  fields[0] = Number(sizes.system);
  fields[1] = Number(sizes.data1);
  fields[2] = Number(sizes.data2);
  fields[3] = Number(sizes.user);
}

// An empty size field counts as "0".
CString SizeText(const CString& field) { return field.IsEmpty() ? CString("0") : field; }

// Changes the fields themselves, where SizeText only puts a "0" into the composed text.
void ZeroEmptySizes(CString* fields) {
  for (int i = 0; i < 4; ++i)
    if (fields[i].IsEmpty()) fields[i] = "0";
}

// "QUICKFORMAT=%d SYSTEM=%s DATA1=%s DATA2=%s USER=%s"
CString SizeArgument(int quickFormat, const CString* fields) {
  // With quickFormat 1 and the fields "30", "35", "" and "0" the result is "QUICKFORMAT=1
  // SYSTEM=30 DATA1=35 DATA2=0 USER=0".
  CString quick, sizes;
  quick.Format("QUICKFORMAT=%d ", quickFormat);
  // The sizes are inserted as text, not as numbers, so what was typed reaches the line as it is.
  // AddSizeChecks covers what must not be in it.
  sizes.Format("SYSTEM=%s DATA1=%s DATA2=%s USER=%s", SizeText(fields[0]).GetString(), SizeText(fields[1]).GetString(),
               SizeText(fields[2]).GetString(), SizeText(fields[3]).GetString());
  return quick + sizes;
}

void AddSizeChecks(TFieldChecks& checks, const CString* fields, const int* ids) {
  // A double quote would end the quoted size argument early, so it is handed to the check together
  // with the item keys.
  for (int i = 0; i < 4; ++i) checks.push_back({ids[i], fields[i], 0, "\"", kSizeKeys});
}

// The path a counted Download line names: the text from its first double quote up to and
// including the next one, quotes removed; empty when the line does not count.
CString DownloadPath(const CString& text) {
  const char* line = text.GetString();
  const char* download = XclKeywordName(XCLK_DOWNLOAD);
  // The line has to begin with the keyword, in upper or lower case, and hold a colon somewhere.
  // Leading blanks are not skipped.
  if (strncasecmp(line, download, std::strlen(download)) != 0 || !std::strchr(line, ':')) return CString();
  const char* open = std::strchr(line, '"');
  // A quote that is the last character opens no path.
  if (!open || open[1] == '\0') return CString();
  const char* close = std::strchr(open + 1, '"');
  if (!close) return CString();
  // The length leaves out both quotes: with the quotes at positions 9 and 15 the path has 15 - 9 -
  // 1 = 5 characters. Two quotes side by side give an empty path, which the scan passes over.
  return CString(open + 1, static_cast<int>(close - open - 1));
}

// The target of an update file's name: its first five characters compared, ignoring case, with
// every entry of the target table as whole texts.
int TargetOfUpdateFile(const CString& path) {
  CString name = path;
  // ReverseFind gives -1 for a separator that does not occur, so the larger index is the last
  // separator of either kind, and -1 means a bare file name.
  int slash = std::max(name.ReverseFind('\\'), name.ReverseFind('/'));
  if (slash >= 0) name = name.Mid(slash + 1);
  // A file "C:\x\ABCDE_12.bin" is looked up as "ABCDE"; the rest of the name plays no part. The
  // index found is the target index used by the scan.
  CString head = name.Left(5);
  for (int i = 0; i < XCL_TARGET_COUNT; ++i)
    if (head.CompareNoCase(g_TargetNames[i]) == 0) return i;
  return -1;
}

// A module file of type 18 that loads. The type (header byte 2) is read first, so only a
// candidate is loaded whole.
bool IsUpdateModule(const CString& path) {
  CHandle h(::CreateFile(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!h) return false;
  BYTE head[3] = {};
  DWORD got = 0;
  // A file with fewer than three bytes has no type byte and fails here, as does a read error.
  if (!::ReadFile(h.Get(), head, sizeof head, &got, nullptr) || got != sizeof head || head[2] != kModuleTypeUpdateFile)
    return false;
  // The handle is given up before Load opens the same file again by its path.
  h.Reset();
  CQVFile file;
  // Load reports success with 0. The type is compared once more on the loaded module, so the
  // answer rests on what Load read.
  return file.Load(path) == 0 && file.m_byModuleType == kModuleTypeUpdateFile;
}

}  // namespace

// ---- the scan --------------------------------------------------------------------------------

void ScanCFCommandList(LPCTSTR listPath, LPCTSTR baseFolder, TCFEditorScan& scan) {
  CString updateFile;
  // The list is read as a run reads it: its lines and those of the files it includes. The lines
  // of the list itself name their files against the base folder, those of an included file
  // against that file's folder.
  CListReader reader;
  // Must come before AppendNamedFile, which already reads the list together with its includes.
  if (g_BaseDirectoryGiven) reader.SetFixedBase(g_BaseDirectory);
  CStringArray lines;
  reader.AppendNamedFile(listPath ? listPath : "", lines);
  if (CListReader::MarkerKind(lines[0]) > 0) scan.moduleSum = 0;
  const CString base = baseFolder ? baseFolder : "";
  CListReader::ForEachLine(lines, base, [&](const CString& line, const CString& folder, int) {
    CString path = DownloadPath(line);
    // Lines that are no Download lines, or have no complete quoted path, add nothing to the scan.
    if (path.IsEmpty()) return true;
    path.Remove('"');
    ResolvePath(path, folder);
    WIN32_FIND_DATA found;
    // A file that is not found adds no size and is not considered as the update file.
    if (FileExists(path, &found)) {
      scan.moduleSum += found.nFileSizeLow;
      // The first update module in list order wins. The test for an empty path stands first, so
      // once one is found no further module is opened and loaded.
      if (updateFile.IsEmpty() && IsUpdateModule(path)) updateFile = path;
    }
    return true;
  });
  // No update file, one whose name names no target, or one that does not open as an update file:
  // no target, and nothing of an earlier scan is carried over.
  scan.targetIndex = -1;
  // Both values are reset before the early returns below, so each of these leaves index -1 and
  // size 0, the state that the proposals treat as having no target.
  scan.updateSize = 0;
  if (updateFile.IsEmpty() || !FileExists(updateFile)) return;
  int target = TargetOfUpdateFile(updateFile);
  if (target < 0) return;
  CJTUpdateFile update;
  if (!update.Open(updateFile)) return;
  // The total is fetched while the update file is still open.
  int total = update.GetTotalSize();
  update.Close();
  scan.targetIndex = target;
  // A total of 0 or less still leaves the target set, with size 0. ProposeImageSizes replaces such
  // a size by a default.
  scan.updateSize = total > 0 ? static_cast<uint32_t>(total) : 0;
}

// Gives 0 (SAFE) for the target indices 2 to 4 and 1 (NORMAL) for the others, among them the -1 of
// a scan without a target.
int ModuleSystemForTarget(int targetIndex) { return targetIndex >= 2 && targetIndex <= 4 ? 0 : 1; }

// ---- the proposals -------------------------------------------------------------------------------

TCFSizes ProposeGenerateSizes(int moduleSystem, int sizeMode, const TCFEditorScan& scan, uint64_t cardSize) {
  // The proposal depends on its arguments alone: module system 0 means SAFE, size mode 1 means
  // percent, and a card size of 0 means that no card size is known.
  const bool safe = moduleSystem == 0;
  TCFSizes s;
  if (scan.targetIndex < 0) {
    // Without a target there are fixed defaults. In percent they add up to 30 + 35 + 35 = 100,
    // exactly what GenerateRefusal still accepts.
    if (safe && sizeMode == 1) return {30, 35, 35, 0};
    if (safe) return {10, 10, 10, 0};
    // NORMAL has no data partitions, so the system partition takes 100 percent, or 30 MB with
    // fixed sizes.
    return {sizeMode == 1 ? 100 : 30, 0, 0, 0};
  }
  if (safe) {
    // A whole MiB is added before dividing, so the result always lies above the file size: 5242880
    // bytes, exactly 5 MiB, give 6, and so does one byte more. A size of 0 gives 1.
    uint64_t system = (static_cast<uint64_t>(scan.updateSize) + kMiB) / kMiB;
    // Odd sizes are raised to the next even one: 7 becomes 8, and the 1 of an empty update becomes
    // 2.
    if (system % 2) ++system;
    uint64_t data;
    // Without a card size each data partition is sized by the module sum. With one, the space
    // behind the system partition is halved: a card of 512 MiB and a system size of 6 give (512 -
    // 6) / 2 = 253 each. The comparison keeps the unsigned subtraction from wrapping, so a card no
    // larger than the system partition gives 0.
    if (!cardSize)
      data = (scan.moduleSum + kMiB) / kMiB;
    else
      data = cardSize > system * kMiB ? (cardSize - system * kMiB) / (2 * kMiB) : 0;
    s.system = ClampToInt(system);
    s.data1 = s.data2 = ClampToInt(data);
    return s;
  }
  // A known card is used whole. Otherwise the module sum plus 1.5 MiB is doubled and the update
  // added: modules of 4 MiB and an update of 5 MiB give 2 * 5.5 + 5 = 16. The division rounds
  // down.
  uint64_t system = cardSize ? cardSize / kMiB : (2 * (scan.moduleSum + 1572864) + scan.updateSize) / kMiB;
  s.system = ClampToInt(system);
  return s;
}

TCFSizes ProposeImageSizes(int moduleSystem, TCFEditorScan& scan) {
  const bool safe = moduleSystem == 0;
  if (scan.targetIndex < 0) return safe ? TCFSizes{10, 10, 10, 0} : TCFSizes{30, 0, 0, 0};
  // The defaults are written into the caller's scan, which is why it is not const here, and later
  // proposals see them too. With both in place SAFE gives 6, 2 and 2, and NORMAL gives 2 * (1 +
  // 1.5) + 5 = 10.
  if (scan.updateSize == 0) scan.updateSize = 5242880;
  if (scan.moduleSum == 0) scan.moduleSum = 1048576;
  TCFSizes s;
  if (safe) {
    // Rounded up like the system size of CFGenerate but not raised to an even number: 7 stays 7.
    // An image has no card size to take into account.
    s.system = ClampToInt((static_cast<uint64_t>(scan.updateSize) + kMiB) / kMiB);
    s.data1 = s.data2 = ClampToInt((scan.moduleSum + kMiB) / kMiB);
  } else {
    s.system = ClampToInt((2 * (scan.moduleSum + 1572864) + scan.updateSize) / kMiB);
  }
  return s;
}

// ---- CFGenerate -------------------------------------------------------------------------------------

namespace {
// Index for index the same order as the size arrays. CFCreateImage uses these controls as well.
const int kMBIds[4] = {IDC_CFE_MB_SYSTEM, IDC_CFE_MB_DATA1, IDC_CFE_MB_DATA2, IDC_CFE_MB_USER};
const int kPercentIds[4] = {IDC_CFE_PC_SYSTEM, IDC_CFE_PC_DATA1, IDC_CFE_PC_DATA2, IDC_CFE_PC_USER};
const int kMBColumn[] = {IDC_CFE_MB_SYSTEM_LABEL, IDC_CFE_MB_SYSTEM, IDC_CFE_MB_SYSTEM_UNIT,
                         IDC_CFE_MB_DATA1_LABEL,  IDC_CFE_MB_DATA1,  IDC_CFE_MB_DATA1_UNIT,
                         IDC_CFE_MB_DATA2_LABEL,  IDC_CFE_MB_DATA2,  IDC_CFE_MB_DATA2_UNIT,
                         IDC_CFE_MB_USER_LABEL,   IDC_CFE_MB_USER,   IDC_CFE_MB_USER_UNIT};
const int kPercentColumn[] = {IDC_CFE_PC_SYSTEM_LABEL, IDC_CFE_PC_SYSTEM, IDC_CFE_PC_SYSTEM_UNIT,
                              IDC_CFE_PC_DATA1_LABEL,  IDC_CFE_PC_DATA1,  IDC_CFE_PC_DATA1_UNIT,
                              IDC_CFE_PC_DATA2_LABEL,  IDC_CFE_PC_DATA2,  IDC_CFE_PC_DATA2_UNIT,
                              IDC_CFE_PC_USER_LABEL,   IDC_CFE_PC_USER,   IDC_CFE_PC_USER_UNIT};
// The DATA1 and DATA2 rows of a column (label, edit, unit label each): positions 3 to 8.
constexpr int kDataRowsFirst = 3, kDataRowsEnd = 9;

// The OK checks of CFGenerate in their order: the string refused with, and the field it names.
struct TRefusal {
  // A message of 0 means that nothing is refused, so callers test this member alone.
  UINT message = 0;
  int field = 0;
};
}  // namespace

CCFGenerateDlg::CCFGenerateDlg(CWnd* parent) : CLineEditorDlg(IDD_CF_GENERATE, HID_CF_GENERATE_EDITOR, parent) {}

// Names the user size field of the column in use, since a refusal puts the focus there and the
// other column is disabled.
int CCFGenerateDlg::ActiveUserField() const { return m_SizeMode == 1 ? IDC_CFE_PC_USER : IDC_CFE_MB_USER; }

namespace {
TRefusal GenerateRefusal(const CCFGenerateDlg& d, const CString* sizes, int userField) {
  // The number matters only when the line is to name a disk; in the other mode whatever is left in
  // the field is ignored.
  if (d.m_DiskMode == CF_DISK_MODE_NUMBER) {
    int32_t number = XclAtoi(d.m_DiskNumber);
    if (number < 1 || number > 254) return {IDS_CFE_BAD_DISK_NUMBER, IDC_CFE_DISK_NUMBER};
  }
  if (d.m_SizeMode == 1) {
    // Added up in 64 bits, so four large 32-bit values cannot overflow the sum.
    int64_t sum = 0;
    for (int i = 0; i < 4; ++i) sum += XclAtoi(sizes[i]);
    // Less than 100 is accepted: 30 + 35 + 35 passes, while 40 + 35 + 35 = 110 is refused.
    if (sum > 100) return {IDS_CFE_PERCENT_ABOVE_100, IDC_CFE_PC_SYSTEM};
  }
  // A folder to copy needs a user partition to go to. The test for an empty size is there for
  // WouldCompose, which does not fill in zeros first as CheckBeforeCompose does.
  if (d.m_CopyFolder && (sizes[3].IsEmpty() || sizes[3] == "0")) return {IDS_CFE_USER_TOO_SMALL, userField};
  return {};
}
}  // namespace

CString CCFGenerateDlg::Compose() const {
  CString line;
  // Arguments in order: command list, disk, module system, size mode, sizes. The sizes come from
  // the active column; the values of the other column do not reach the line.
  line.Format("%s \"%s\", \"%s\", \"%s\", \"%s\", \"%s\"", XclKeywordName(XCLK_CF_GENERATE), m_CommandList.GetString(),
              ComposeCFDiskText(m_DiskMode, m_DiskNumber, m_FixedDisks).GetString(),
              m_ModuleSystem == 0 ? "SAFE" : "NORMAL", m_SizeMode == 1 ? "DYNAMIC" : "FIXED",
              SizeArgument(m_QuickFormat, ActiveSizes()).GetString());
  // The box decides and not the text: a folder still in the field is left out once the box is
  // cleared.
  if (m_CopyFolder) AppendArgument(line, m_UserFolder);
  return line;
}

void CCFGenerateDlg::ApplyOpeningRules() {
  // A value of -1 means that nothing has been chosen yet. Each such choice gets its default here,
  // before the controls are filled.
  if (m_DiskMode == -1) m_DiskMode = CF_DISK_MODE_DIALOG;
  if (m_DiskNumber.IsEmpty()) m_DiskNumber = "1";
  if (m_ModuleSystem == -1) {
    m_ModuleSystem = 0;
    // A preset sets the module system to 0 or 1, so -1 means that no record was applied and there
    // are no sizes to protect. Clearing the flag lets the proposal below fill them in.
    m_KeepSizesOnce = 0;
  }
  if (m_SizeMode == -1) m_SizeMode = 0;
  ZeroEmptySizes(m_SizeMB);
  // Has to come last, because the proposal depends on the module system and size mode settled
  // above.
  ApplyProposal();
}

void CCFGenerateDlg::ApplyProposal() {
  // The flag works once: it lets the sizes already present survive the next proposal, and from
  // then on a change of mode, list or card proposes new ones.
  if (m_KeepSizesOnce) {
    m_KeepSizesOnce = 0;
    return;
  }
  // Replaces all four sizes of the active column, typed ones included.
  WriteSizes(ActiveSizes(), ProposeGenerateSizes(m_ModuleSystem, m_SizeMode, m_Scan, m_CardSize));
}

void CCFGenerateDlg::ScanCommandList() {
  // The order matters: the scan finds the target, the target decides the module system, and the
  // proposal uses both.
  ScanCFCommandList(m_CommandList, g_BaseDirectory, m_Scan);
  m_ModuleSystem = ModuleSystemForTarget(m_Scan.targetIndex);
  ApplyProposal();
}

void CCFGenerateDlg::ApplyCardChoice(const CString& numberText, uint64_t sizeBytes) {
  m_DiskNumber = numberText;
  // The size is kept in the dialog, so later proposals for another mode still reckon with the
  // chosen card.
  m_CardSize = sizeBytes;
  ApplyProposal();
}

bool CCFGenerateDlg::CanCompose() const {
  return !m_CommandList.IsEmpty() && (!m_CopyFolder || !m_UserFolder.IsEmpty());
}

bool CCFGenerateDlg::WouldCompose() const {
  // Reaches the verdict of CheckBeforeCompose without a message and without changing a field, and
  // adds the field checks.
  return CanCompose() && !GenerateRefusal(*this, ActiveSizes(), ActiveUserField()).message &&
         FieldChecksPass(FieldChecks());
}

TFieldChecks CCFGenerateDlg::FieldChecks() const {
  // Never followed; sizeof only needs the type of the fields to give their lengths.
  const TCFGenerateParams* rec = nullptr;
  TFieldChecks checks{{IDC_CFE_LIST, m_CommandList, static_cast<int>(sizeof rec->commandList)},
                      {IDC_CFE_DISK_NUMBER, m_DiskMode == CF_DISK_MODE_NUMBER ? m_DiskNumber : CString(), 0}};
  // Only the active column is checked, with the matching ids, so a leftover in the disabled column
  // cannot hold up the line.
  AddSizeChecks(checks, ActiveSizes(), m_SizeMode == 1 ? kPercentIds : kMBIds);
  if (m_CopyFolder) checks.push_back({IDC_CFE_USER_FOLDER, m_UserFolder, static_cast<int>(sizeof rec->userFolder)});
  return checks;
}

bool CCFGenerateDlg::CheckBeforeCompose() {
  // Empty sizes become "0" in the members first, so the refusals and Compose work on the same
  // values.
  ZeroEmptySizes(ActiveSizes());
  TRefusal refusal = GenerateRefusal(*this, ActiveSizes(), ActiveUserField());
  if (!refusal.message) return true;
  ShowError(refusal.message);
  // The focus goes to the field at fault only after the message has been closed.
  FocusField(refusal.field);
  return false;
}

BOOL CCFGenerateDlg::OnInitDialog() {
  // Runs before the base class call, which moves the members into the controls.
  ApplyOpeningRules();
  return CDialog::OnInitDialog();
}

void CCFGenerateDlg::DoDataExchange(CDataExchange* pDX) {
  DDX_Text(pDX, IDC_CFE_LIST, m_CommandList);
  DDX_Check(pDX, IDC_CFE_FIXED_DISKS, m_FixedDisks);
  // DDX_Radio transfers the position within the button group, so the values of the member depend
  // on the order of the buttons. The same holds for the two groups below: SAFE and fixed sizes are
  // 0.
  DDX_Radio(pDX, IDC_CFE_DISK_DIALOG, m_DiskMode);
  DDX_Text(pDX, IDC_CFE_DISK_NUMBER, m_DiskNumber);
  DDX_Radio(pDX, IDC_CFE_SAFE, m_ModuleSystem);
  DDX_Radio(pDX, IDC_CFE_SIZE_FIXED, m_SizeMode);
  // Both columns are transferred, the disabled one too, so its sizes are still there when the user
  // switches back.
  for (int i = 0; i < 4; ++i) {
    DDX_Text(pDX, kMBIds[i], m_SizeMB[i]);
    DDX_Text(pDX, kPercentIds[i], m_SizePercent[i]);
  }
  DDX_Check(pDX, IDC_CFE_QUICK_FORMAT, m_QuickFormat);
  DDX_Check(pDX, IDC_CFE_COPY_FOLDER, m_CopyFolder);
  DDX_Text(pDX, IDC_CFE_USER_FOLDER, m_UserFolder);
}

void CCFGenerateDlg::OnDataLoaded() { UpdateControls(); }

const MessageMap* CCFGenerateDlg::GetMessageMap() const {
  static const MessageMap map(
      CDialog::GetMessageMap(),
      {
          msgmap::Command(IDC_CFE_DISK_DIALOG, &CCFGenerateDlg::OnDiskMode),
          msgmap::Command(IDC_CFE_DISK_GIVEN, &CCFGenerateDlg::OnDiskMode),
          msgmap::Command(IDC_CFE_SIZE_FIXED, &CCFGenerateDlg::OnSizeMode),
          msgmap::Command(IDC_CFE_SIZE_DYNAMIC, &CCFGenerateDlg::OnSizeMode),
          msgmap::Command(IDC_CFE_SAFE, &CCFGenerateDlg::ProposeSafeSizes),
          msgmap::Command(IDC_CFE_NORMAL, &CCFGenerateDlg::ProposeNormalSizes),
          msgmap::Command(IDC_CFE_COPY_FOLDER, &CCFGenerateDlg::OnCopyFolder),
          msgmap::Control(EN_CHANGE, IDC_CFE_LIST, &CCFGenerateDlg::UpdateOK),
          msgmap::Control(EN_CHANGE, IDC_CFE_USER_FOLDER, &CCFGenerateDlg::UpdateOK),
          msgmap::Control(EN_CHANGE, IDC_CFE_MB_DATA1, &CCFGenerateDlg::OnData1MBChange),
          msgmap::Control(EN_CHANGE, IDC_CFE_PC_DATA1, &CCFGenerateDlg::OnData1PercentChange),
          msgmap::Control(EN_CHANGE, IDC_CFE_DISK_NUMBER, &CCFGenerateDlg::OnDiskNumberChange),
          msgmap::Command(IDC_CFE_BROWSE_LIST, &CCFGenerateDlg::OnBrowseList),
          msgmap::Command(IDC_CFE_BROWSE_FOLDER, &CCFGenerateDlg::OnBrowseFolder),
          msgmap::Command(IDC_CFE_SELECT_DISK, &CCFGenerateDlg::OnSelectDisk),
      });
  return &map;
}

// The disk-mode, size-mode and folder rules on what the controls show (after a transfer).
void CCFGenerateDlg::UpdateControls() {
  // Works on the members, so a handler has to call UpdateData(TRUE) first if a control has
  // changed.
  const BOOL given = m_DiskMode == CF_DISK_MODE_NUMBER;
  EnableField(IDC_CFE_DISK_NUMBER, given);
  EnableField(IDC_CFE_SELECT_DISK, given);
  const bool dynamic = m_SizeMode == 1;
  for (int id : kMBColumn) EnableField(id, !dynamic);
  for (int id : kPercentColumn) EnableField(id, dynamic);
  const int* active = dynamic ? kPercentColumn : kMBColumn;
  // Must follow the two loops above, which enable the whole active column. For NORMAL it then
  // switches the data rows off again; in the reverse order they would end up enabled.
  for (int i = kDataRowsFirst; i < kDataRowsEnd; ++i) EnableField(active[i], m_ModuleSystem == 0);
  EnableField(IDC_CFE_USER_FOLDER, m_CopyFolder != 0);
  EnableField(IDC_CFE_BROWSE_FOLDER, m_CopyFolder != 0);
  UpdateOK();
}

void CCFGenerateDlg::UpdateOK() {
  // The same condition as CanCompose, but read from the controls, because the members lag behind
  // while the user types.
  EnableField(IDOK, !FieldText(IDC_CFE_LIST).IsEmpty() &&
                        (!IsFieldChecked(IDC_CFE_COPY_FOLDER) || !FieldText(IDC_CFE_USER_FOLDER).IsEmpty()));
}

void CCFGenerateDlg::OnDiskMode() {
  UpdateData(TRUE);
  UpdateControls();
}

void CCFGenerateDlg::OnSizeMode() {
  UpdateData(TRUE);
  UpdateControls();
  // The mode has been read by now, so the proposal lands in the column that has just become
  // active.
  ProposeInWindow();
}

void CCFGenerateDlg::OnCopyFolder() {
  UpdateData(TRUE);
  UpdateControls();
}

void CCFGenerateDlg::ProposeSafeSizes() {
  UpdateData(TRUE);
  // Set after the controls are read, so the transfer cannot replace it, and before the proposal,
  // which depends on it.
  m_ModuleSystem = 0;
  ApplyProposal();
  UpdateData(FALSE);
}

void CCFGenerateDlg::ProposeNormalSizes() {
  UpdateData(TRUE);
  m_ModuleSystem = 1;
  ApplyProposal();
  UpdateData(FALSE);
}

void CCFGenerateDlg::ProposeInWindow() {
  UpdateData(TRUE);
  ApplyProposal();
  UpdateData(FALSE);
}

// DATA2 follows each change of DATA1, so the two data partitions start out equal. A change of
// DATA2 is not copied back, which allows a different size afterwards.
void CCFGenerateDlg::OnData1MBChange() { SetDlgItemText(IDC_CFE_MB_DATA2, FieldText(IDC_CFE_MB_DATA1)); }
void CCFGenerateDlg::OnData1PercentChange() { SetDlgItemText(IDC_CFE_PC_DATA2, FieldText(IDC_CFE_PC_DATA1)); }
// Takes the typed number into the member at once, along with the state of the other controls.
void CCFGenerateDlg::OnDiskNumberChange() { UpdateData(TRUE); }

// The browse buttons read the controls back before they write the members, so nothing set
// without a change notification (the quick-format box, the fixed-disks box) reverts.
void CCFGenerateDlg::OnBrowseList() {
  UpdateData(TRUE);
  if (!ChooseOpenFile(this, IDS_FILTER_COMMAND_LIST, m_CommandList)) return;
  UpdateData(FALSE);
  // The scan may open and load module files, so the wait cursor stays until the function returns.
  CWaitCursor wait;
  UpdateData(TRUE);
  // Also replaces the module system by the one that suits the target found, so a choice made
  // earlier does not outlast a new list.
  ScanCommandList();
  UpdateData(FALSE);
}

void CCFGenerateDlg::OnBrowseFolder() {
  UpdateData(TRUE);
  if (BrowseFolder(m_UserFolder)) UpdateData(FALSE);
}

void CCFGenerateDlg::OnSelectDisk() {
  UpdateData(TRUE);
  TCFCardChoice choice;
  // The current state of the fixed-disks box is passed on, which is one reason to read the
  // controls first. Cancelling changes nothing.
  if (!ChooseCFCard(this, m_FixedDisks, choice)) return;
  // Number and size are taken together, so the sizes proposed belong to the card whose number is
  // shown.
  ApplyCardChoice(choice.numberText, choice.sizeBytes);
  UpdateData(FALSE);
}

// ---- CFCreateImage ------------------------------------------------------------------------------------

CCFCreateImageDlg::CCFCreateImageDlg(CWnd* parent)
    : CLineEditorDlg(IDD_CF_CREATE_IMAGE, HID_CF_CREATE_IMAGE_EDITOR, parent) {}

CString CCFCreateImageDlg::Compose() const {
  CString line;
  // Arguments in order: command list, image file, module system, sizes. There is no disk and no
  // size mode here; an image has a single column of sizes.
  line.Format("%s \"%s\", \"%s\", \"%s\", \"%s\"", XclKeywordName(XCLK_CF_CREATE_IMAGE), m_CommandList.GetString(),
              m_ImageFile.GetString(), m_ModuleSystem == 0 ? "SAFE" : "NORMAL",
              SizeArgument(m_QuickFormat, m_Size).GetString());
  if (m_CopyFolder) AppendArgument(line, m_UserFolder);
  return line;
}

void CCFCreateImageDlg::ApplyOpeningRules() {
  if (m_ModuleSystem == -1) {
    // As in CFGenerate, -1 shows that no record was applied, so SAFE is chosen and the sizes may
    // be proposed.
    m_ModuleSystem = 0;
    m_KeepSizesOnce = 0;
  }
  ZeroEmptySizes(m_Size);
  ApplyProposal();
}

void CCFCreateImageDlg::ApplyProposal() {
  if (m_KeepSizesOnce) {
    m_KeepSizesOnce = 0;
    return;
  }
  // This call can also change m_Scan, where sizes of 0 are replaced by defaults.
  WriteSizes(m_Size, ProposeImageSizes(m_ModuleSystem, m_Scan));
}

void CCFCreateImageDlg::ScanCommandList() {
  ScanCFCommandList(m_CommandList, g_BaseDirectory, m_Scan);
  // The proposal that follows needs the module system of the new target, so it is set in between.
  m_ModuleSystem = ModuleSystemForTarget(m_Scan.targetIndex);
  ApplyProposal();
}

bool CCFCreateImageDlg::CanCompose() const {
  return !m_CommandList.IsEmpty() && !m_ImageFile.IsEmpty() && (!m_CopyFolder || !m_UserFolder.IsEmpty());
}

bool CCFCreateImageDlg::WouldCompose() const {
  // An empty size counts as "0" here, because this method is const and cannot fill in the zeros.
  const bool userTooSmall = m_CopyFolder && (m_Size[3].IsEmpty() || m_Size[3] == "0");
  return CanCompose() && !userTooSmall && FieldChecksPass(FieldChecks());
}

TFieldChecks CCFCreateImageDlg::FieldChecks() const {
  const TCFCreateImageParams* rec = nullptr;
  TFieldChecks checks{{IDC_CFE_LIST, m_CommandList, static_cast<int>(sizeof rec->commandList)},
                      {IDC_CFE_IMAGE, m_ImageFile, static_cast<int>(sizeof rec->imageFile)}};
  // Uses the ids of the MB column, the only one this dialog has.
  AddSizeChecks(checks, m_Size, kMBIds);
  if (m_CopyFolder) checks.push_back({IDC_CFE_USER_FOLDER, m_UserFolder, static_cast<int>(sizeof rec->userFolder)});
  return checks;
}

bool CCFCreateImageDlg::CheckBeforeCompose() {
  ZeroEmptySizes(m_Size);
  // Shows the zeros just filled in, so the user sees the value that the message below refers to.
  UpdateData(FALSE);
  // Empty sizes have already been replaced, so comparing with "0" is enough.
  if (m_CopyFolder && m_Size[3] == "0") {
    ShowError(IDS_CFE_USER_TOO_SMALL);
    FocusField(IDC_CFE_MB_USER);
    return false;
  }
  return true;
}

BOOL CCFCreateImageDlg::OnInitDialog() {
  ApplyOpeningRules();
  return CDialog::OnInitDialog();
}

void CCFCreateImageDlg::DoDataExchange(CDataExchange* pDX) {
  DDX_Text(pDX, IDC_CFE_LIST, m_CommandList);
  DDX_Text(pDX, IDC_CFE_IMAGE, m_ImageFile);
  DDX_Radio(pDX, IDC_CFE_SAFE, m_ModuleSystem);
  for (int i = 0; i < 4; ++i) DDX_Text(pDX, kMBIds[i], m_Size[i]);
  DDX_Check(pDX, IDC_CFE_QUICK_FORMAT, m_QuickFormat);
  DDX_Check(pDX, IDC_CFE_COPY_FOLDER, m_CopyFolder);
  DDX_Text(pDX, IDC_CFE_USER_FOLDER, m_UserFolder);
}

void CCFCreateImageDlg::OnDataLoaded() { UpdateControls(); }

const MessageMap* CCFCreateImageDlg::GetMessageMap() const {
  static const MessageMap map(CDialog::GetMessageMap(),
                              {
                                  msgmap::Command(IDC_CFE_SAFE, &CCFCreateImageDlg::ProposeSafeSizes),
                                  msgmap::Command(IDC_CFE_NORMAL, &CCFCreateImageDlg::ProposeNormalSizes),
                                  msgmap::Command(IDC_CFE_COPY_FOLDER, &CCFCreateImageDlg::OnCopyFolder),
                                  msgmap::Control(EN_CHANGE, IDC_CFE_LIST, &CCFCreateImageDlg::UpdateOK),
                                  msgmap::Control(EN_CHANGE, IDC_CFE_IMAGE, &CCFCreateImageDlg::UpdateOK),
                                  msgmap::Control(EN_CHANGE, IDC_CFE_USER_FOLDER, &CCFCreateImageDlg::UpdateOK),
                                  msgmap::Control(EN_CHANGE, IDC_CFE_MB_DATA1, &CCFCreateImageDlg::OnData1Change),
                                  msgmap::Command(IDC_CFE_BROWSE_LIST, &CCFCreateImageDlg::OnBrowseList),
                                  msgmap::Command(IDC_CFE_BROWSE_IMAGE, &CCFCreateImageDlg::OnBrowseImage),
                                  msgmap::Command(IDC_CFE_BROWSE_FOLDER, &CCFCreateImageDlg::OnBrowseFolder),
                              });
  return &map;
}

void CCFCreateImageDlg::UpdateControls() {
  EnableField(IDC_CFE_USER_FOLDER, m_CopyFolder != 0);
  EnableField(IDC_CFE_BROWSE_FOLDER, m_CopyFolder != 0);
  UpdateOK();
}

void CCFCreateImageDlg::UpdateOK() {
  EnableField(IDOK, !FieldText(IDC_CFE_LIST).IsEmpty() && !FieldText(IDC_CFE_IMAGE).IsEmpty() &&
                        (!IsFieldChecked(IDC_CFE_COPY_FOLDER) || !FieldText(IDC_CFE_USER_FOLDER).IsEmpty()));
}

void CCFCreateImageDlg::OnCopyFolder() {
  UpdateData(TRUE);
  UpdateControls();
}

void CCFCreateImageDlg::ProposeSafeSizes() {
  UpdateData(TRUE);
  // Comes after the transfer, which would otherwise overwrite it with the state of the buttons.
  m_ModuleSystem = 0;
  ProposeInWindow();
}

void CCFCreateImageDlg::ProposeNormalSizes() {
  UpdateData(TRUE);
  m_ModuleSystem = 1;
  ProposeInWindow();
}

void CCFCreateImageDlg::ProposeInWindow() {
  // Does not read the controls itself. Its callers have done so, and a second read could undo the
  // module system they have just set.
  ApplyProposal();
  UpdateData(FALSE);
}

// Keeps DATA2 equal to DATA1 while DATA1 is edited; DATA2 can still be changed on its own
// afterwards.
void CCFCreateImageDlg::OnData1Change() { SetDlgItemText(IDC_CFE_MB_DATA2, FieldText(IDC_CFE_MB_DATA1)); }

// The browse buttons read the controls back first: nothing typed or ticked since reverts.
void CCFCreateImageDlg::OnBrowseList() {
  UpdateData(TRUE);
  if (!ChooseOpenFile(this, IDS_FILTER_COMMAND_LIST, m_CommandList)) return;
  UpdateData(FALSE);
  CWaitCursor wait;
  UpdateData(TRUE);
  // Sets module system and sizes from the new list; the transfer below then shows them.
  ScanCommandList();
  UpdateData(FALSE);
}

namespace {
// The save dialog of a new image file.
bool ChooseNewImageFile(CWnd* owner, CString& path) {
  // The default extension and the suggested name come from the string table.
  CString defExt, name;
  defExt.LoadString(IDS_CFT_IMAGE_EXTENSION);
  name.LoadString(IDS_CFT_IMAGE_NAME);
  TFileBrowse spec;
  spec.open = FALSE;
  spec.defExt = defExt;
  spec.initialName = name;
  // Windows asks before an existing file is accepted as the new image.
  spec.flags = OFN_OVERWRITEPROMPT;
  spec.filterString = IDS_CFT_IMAGE_FILTER;
  return ChooseFile(owner, spec, path);
}
}  // namespace

void CCFCreateImageDlg::OnBrowseImage() {
  UpdateData(TRUE);
  // A cancelled dialog skips the transfer, so the controls stay as they are.
  if (ChooseNewImageFile(this, m_ImageFile)) UpdateData(FALSE);
}

void CCFCreateImageDlg::OnBrowseFolder() {
  UpdateData(TRUE);
  if (BrowseFolder(m_UserFolder)) UpdateData(FALSE);
}

// ---- CFCreateImageFromCF and CFRestore ----------------------------------------------------------------

void CCFImageCardDlg::ApplyOpeningRules() {
  // Used by both card dialogs: a disk choice still at -1 becomes the mode that asks for the card.
  if (m_DiskMode == -1) m_DiskMode = CF_DISK_MODE_DIALOG;
}

CString CCFImageCardDlg::DiskText() const { return ComposeCFDiskText(m_DiskMode, m_DiskNumber, m_FixedDisks); }

bool CCFImageCardDlg::CanCompose() const { return !m_ImageFile.IsEmpty(); }

TFieldChecks CCFImageCardDlg::FieldChecks() const {
  // Both dialogs measure the image path by the field of this one record; the pointer is never
  // followed.
  const TCFRestoreParams* rec = nullptr;
  return {{IDC_CFE_IMAGE_FILE, m_ImageFile, static_cast<int>(sizeof rec->imageFile)},
          {IDC_CFE_DISK_NUMBER, m_DiskMode == CF_DISK_MODE_NUMBER ? m_DiskNumber : CString(), 0}};
}

void CCFImageCardDlg::DoDataExchange(CDataExchange* pDX) {
  DDX_Text(pDX, IDC_CFE_IMAGE_FILE, m_ImageFile);
  DDX_Radio(pDX, IDC_CFE_DISK_DIALOG, m_DiskMode);
  DDX_Text(pDX, IDC_CFE_DISK_NUMBER, m_DiskNumber);
  DDX_Check(pDX, IDC_CFE_FIXED_DISKS, m_FixedDisks);
}

void CCFImageCardDlg::OnDataLoaded() {
  // No focus change while the dialog is being filled; FocusAtOpening decides that at the end of
  // opening.
  ApplyDiskMode(false);
  UpdateOK();
}

const MessageMap* CCFImageCardDlg::GetMessageMap() const {
  static const MessageMap map(CDialog::GetMessageMap(),
                              {
                                  msgmap::Command(IDC_CFE_DISK_DIALOG, &CCFImageCardDlg::OnDiskMode),
                                  msgmap::Command(IDC_CFE_DISK_GIVEN, &CCFImageCardDlg::OnDiskMode),
                                  msgmap::Control(EN_CHANGE, IDC_CFE_IMAGE_FILE, &CCFImageCardDlg::UpdateOK),
                                  msgmap::Command(IDC_CFE_BROWSE_IMAGE_FILE, &CCFImageCardDlg::OnBrowseImage),
                                  msgmap::Command(IDC_CFE_SELECT_DISK, &CCFImageCardDlg::OnSelectDisk),
                              });
  return &map;
}

void CCFImageCardDlg::UpdateOK() { EnableField(IDOK, !FieldText(IDC_CFE_IMAGE_FILE).IsEmpty()); }

void CCFImageCardDlg::OnDiskMode() {
  UpdateData(TRUE);
  // The user has just picked a mode, so the cursor may move on to the number field.
  ApplyDiskMode(true);
}

void CCFImageCardDlg::ApplyDiskMode(bool focusNumber) {
  const BOOL given = m_DiskMode == CF_DISK_MODE_NUMBER;
  EnableField(IDC_CFE_DISK_NUMBER, given);
  EnableField(IDC_CFE_SELECT_DISK, given);
  // In the other modes the number is not needed, and OK depends only on the image file, so nothing
  // is left to do.
  if (!given) return;
  if (focusNumber) FocusField(IDC_CFE_DISK_NUMBER);
  UpdateOK();
}

BOOL CCFImageCardDlg::FocusAtOpening() {
  // The return value follows the rule of OnInitDialog: TRUE lets the system place the focus, FALSE
  // says that it has been set here.
  if (m_DiskMode != CF_DISK_MODE_NUMBER) return TRUE;
  FocusField(IDC_CFE_DISK_NUMBER);
  return FALSE;
}

void CCFImageCardDlg::OnSelectDisk() {
  UpdateData(TRUE);
  TCFCardChoice choice;
  if (!ChooseCFCard(this, m_FixedDisks, choice)) return;
  // Only the number is taken; these dialogs propose no sizes, so the size of the card is not used.
  m_DiskNumber = choice.numberText;
  UpdateData(FALSE);
}

void CCFImageCardDlg::TakeImageFile(const CString& path) {
  // Expects the caller to have read the controls already; otherwise the transfer below would put
  // back older values in the other fields.
  m_ImageFile = path;
  UpdateData(FALSE);
}

CCFCreateImageFromCFDlg::CCFCreateImageFromCFDlg(CWnd* parent)
    : CCFImageCardDlg(IDD_CF_CREATE_IMAGE_FROM_CF, HID_CF_CREATE_IMAGE_FROM_CF_EDITOR, parent) {}

CString CCFCreateImageFromCFDlg::Compose() const {
  CString line;
  line.Format("%s \"%s\", \"%s\"", XclKeywordName(XCLK_CF_CREATE_IMAGE_FROM_CF), DiskText().GetString(),
              m_ImageFile.GetString());
  return line;
}

BOOL CCFCreateImageFromCFDlg::OnInitDialog() {
  ApplyOpeningRules();
  // The result of the base class is dropped, because FocusAtOpening gives the value to return. It
  // runs afterwards, when the controls have been filled.
  CDialog::OnInitDialog();
  return FocusAtOpening();
}

void CCFCreateImageFromCFDlg::OnBrowseImage() {
  UpdateData(TRUE);
  // The choice goes into a local path first, so a cancelled dialog leaves the member alone.
  CString path;
  if (ChooseNewImageFile(this, path)) TakeImageFile(path);
}

CCFRestoreDlg::CCFRestoreDlg(CWnd* parent) : CCFImageCardDlg(IDD_CF_RESTORE, HID_CF_RESTORE_EDITOR, parent) {}

CString CCFRestoreDlg::Compose() const {
  CString line;
  // The quick-format item is written for both states, as 0 or 1, and not left out when the box is
  // clear.
  line.Format("%s \"%s\", \"%s\", \"QUICKFORMAT=%d\"", XclKeywordName(XCLK_CF_RESTORE), DiskText().GetString(),
              m_ImageFile.GetString(), m_QuickFormat);
  return line;
}

BOOL CCFRestoreDlg::OnInitDialog() {
  ApplyOpeningRules();
  CDialog::OnInitDialog();
  return FocusAtOpening();
}

void CCFRestoreDlg::DoDataExchange(CDataExchange* pDX) {
  // The base class transfers the image, disk and fixed-disks controls; without this call they
  // would neither be filled nor read back.
  CCFImageCardDlg::DoDataExchange(pDX);
  DDX_Check(pDX, IDC_CFE_QUICK_FORMAT, m_QuickFormat);
}

void CCFRestoreDlg::OnBrowseImage() {
  UpdateData(TRUE);
  CString path;
  // Restoring needs an image that exists, so this is the open dialog, where CFCreateImageFromCF
  // asks for a new file.
  if (ChooseOpenFile(this, IDS_CFT_IMAGE_OPEN_FILTER, path)) TakeImageFile(path);
}

// ---- presets ------------------------------------------------------------------------------------------

namespace {
template <class Dlg>
void PresetDisk(Dlg& dlg, int32_t disk) {
  // A disk of -1 stands for asking at run time and leaves the number text alone; any other value,
  // such as 3, selects the number mode with the text "3".
  if (disk == -1) {
    dlg.m_DiskMode = CF_DISK_MODE_DIALOG;
    return;
  }
  dlg.m_DiskMode = CF_DISK_MODE_NUMBER;
  dlg.m_DiskNumber.Format("%d", disk);
}
}  // namespace

void PresetCFGenerate(CCFGenerateDlg& dlg, const TCFGenerateParams* p) {
  // Without a record the dialog stays as constructed, and ApplyOpeningRules settles the choices
  // still at -1.
  if (!p) return;
  dlg.m_CommandList = p->commandList;
  PresetDisk(dlg, p->disk);
  // Reduced to 0 or 1, the two states of the tick box.
  dlg.m_FixedDisks = p->fixedDisks ? 1 : 0;
  dlg.m_ModuleSystem = p->safeMode ? 0 : 1;
  dlg.m_SizeMode = p->fixedLayout ? 0 : 1;
  // The sizes of the record go into the column of its own mode, MB for a fixed layout and percent
  // otherwise; the other column is not touched.
  CString* sizes = p->fixedLayout ? dlg.m_SizeMB : dlg.m_SizePercent;
  WriteSizes(sizes, {p->systemSize, p->data1Size, p->data2Size, p->userSize});
  // The record has no flag for the folder: a path that is not empty ticks the box.
  dlg.m_CopyFolder = p->userFolder[0] ? 1 : 0;
  dlg.m_UserFolder = p->userFolder;
  dlg.SetQuickFormat(p->quickFormat);
}

void PresetCFCreateImage(CCFCreateImageDlg& dlg, const TCFCreateImageParams* p) {
  if (!p) return;
  dlg.m_ImageFile = p->imageFile;
  dlg.m_CommandList = p->commandList;
  // Setting 0 or 1 here also tells ApplyOpeningRules that a record was applied, so it does not
  // clear the flag that keeps the sizes.
  dlg.m_ModuleSystem = p->safeMode ? 0 : 1;
  WriteSizes(dlg.m_Size, {p->systemSize, p->data1Size, p->data2Size, p->userSize});
  dlg.m_CopyFolder = p->userFolder[0] ? 1 : 0;
  dlg.m_UserFolder = p->userFolder;
  dlg.SetQuickFormat(p->quickFormat);
}

void PresetCFCreateImageFromCF(CCFCreateImageFromCFDlg& dlg, const TCFCreateImageFromCFParams* p) {
  if (!p) return;
  PresetDisk(dlg, p->disk);
  dlg.m_ImageFile = p->imageFile;
  dlg.m_FixedDisks = p->fixedDisks ? 1 : 0;
}

void PresetCFRestore(CCFRestoreDlg& dlg, const TCFRestoreParams* p) {
  if (!p) return;
  dlg.m_ImageFile = p->imageFile;
  dlg.m_FixedDisks = p->fixedDisks ? 1 : 0;
  // The disk is translated as in the other card dialogs, so -1 again means that the card is asked
  // for.
  PresetDisk(dlg, p->disk);
  dlg.SetQuickFormat(p->quickFormat);
}
