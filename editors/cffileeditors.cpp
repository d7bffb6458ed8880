// The CompactFlash file editors.
#include "editors/cffileeditors.h"

#include "cfui/partitiondlgs.h"
#include "editors/linetext.h"
#include "engine/parse/keywords.h"
#include "engine/parse/xclparams.h"
#include "resources/dlg_cfeditors_part.h"

// ---- CFBackupFiles ---------------------------------------------------------------------------------

CCFBackupFilesDlg::CCFBackupFilesDlg(CWnd* parent) : CCFCardEditorDlg(IDD_CF_BACKUP_FILES, HID_CF_BACKUP_FILES, parent) {}

// Writes disk, file list and target folder in that order, each in double quotes. The breaks of the
// list must become escapes here, because the command has to stay on one line.
CString CCFBackupFilesDlg::Compose() const {
  CString line;
  line.Format("%s \"%s\", \"%s\", \"%s\"", XclKeywordName(XCLK_CF_BACKUP_FILES), DiskText().GetString(),
              CrLfToEscapes(m_FileList).GetString(), m_TargetFolder.GetString());
  return line;
}

void CCFBackupFilesDlg::ApplyOpeningRules() {
  ApplyCardOpeningRules();
  // The line holds its breaks as escapes while the edit control needs real ones; Compose and
  // FieldChecks convert them back.
  m_FileList = EscapesToCrLf(m_FileList);
}

TFieldChecks CCFBackupFilesDlg::FieldChecks() const {
  // The null pointer is never followed: sizeof does not evaluate its operand. It only names the
  // record's fields, so the limits change along with the record.
  const TCFBackupFilesParams* rec = nullptr;
  // The list is measured in its escaped form, as the line will hold it: a line break takes four
  // characters there instead of two.
  return {{IDC_CFF_FILE_LIST, CrLfToEscapes(m_FileList), static_cast<int>(sizeof rec->fileList)},
          {IDC_CFF_TARGET, m_TargetFolder, static_cast<int>(sizeof rec->targetFolder)}};
}

BOOL CCFBackupFilesDlg::OnInitDialog() {
  // The rules come first because the base class then moves the members into the controls; a member
  // changed later would not be shown.
  ApplyOpeningRules();
  return CDialog::OnInitDialog();
}

void CCFBackupFilesDlg::DoDataExchange(CDataExchange* pDX) {
  ExchangeCardChoice(pDX);
  DDX_Text(pDX, IDC_CFF_FILE_LIST, m_FileList);
  DDX_Text(pDX, IDC_CFF_TARGET, m_TargetFolder);
}

void CCFBackupFilesDlg::OnDataLoaded() {
  UpdateDiskControls();
  UpdateOK();
}

const MessageMap* CCFBackupFilesDlg::GetMessageMap() const {
  // Built on the first call and shared by all instances. The base class map is passed in so that
  // the card controls keep their handlers.
  static const MessageMap map(CCFCardEditorDlg::GetMessageMap(),
                              {
                                  msgmap::Control(EN_CHANGE, IDC_CFF_FILE_LIST, &CCFBackupFilesDlg::UpdateOK),
                                  msgmap::Control(EN_CHANGE, IDC_CFF_TARGET, &CCFBackupFilesDlg::UpdateOK),
                                  msgmap::Command(IDC_CFF_BROWSE, &CCFBackupFilesDlg::OnBrowse),
                              });
  return &map;
}

void CCFBackupFilesDlg::UpdateOK() {
  // Reads the controls and not the members, which still hold the text of the last transfer while
  // the user types. The condition matches CanCompose.
  EnableField(IDOK, !FieldText(IDC_CFF_FILE_LIST).IsEmpty() && !FieldText(IDC_CFF_TARGET).IsEmpty());
}

void CCFBackupFilesDlg::OnBrowse() {
  // UpdateData(FALSE) rewrites the controls from the members, so whatever was typed in the other
  // fields has to be fetched first.
  UpdateData(TRUE);
  if (BrowseFolder(m_TargetFolder)) UpdateData(FALSE);
  UpdateOK();
}

// ---- CFRestoreFiles --------------------------------------------------------------------------------

CCFRestoreFilesDlg::CCFRestoreFilesDlg(CWnd* parent)
    : CCFCardEditorDlg(IDD_CF_RESTORE_FILES, HID_CF_RESTORE_FILES, parent) {}

void CCFRestoreFilesDlg::SetPartitionSettings(int quickFormat, int system, int data1, int user, int percent) {
  // A record without a SYSTEM size leaves the partition text empty, and ApplyOpeningRules then
  // does not tick the partition box.
  if (system <= 0) return;
  CString sizes;
  // Sizes that are not positive are left out: system 100, data1 0 and user 50 give "SYSTEM=100
  // USER=50".
  if (data1 > 0 && user > 0)
    sizes.Format("SYSTEM=%d DATA1=%d USER=%d", system, data1, user);
  else if (data1 > 0)
    sizes.Format("SYSTEM=%d DATA1=%d", system, data1);
  else if (user > 0)
    sizes.Format("SYSTEM=%d USER=%d", system, user);
  else
    sizes.Format("SYSTEM=%d", system);
  // Any nonzero percent is written as 1: quickFormat 1, percent 1 and system 60 alone give
  // "QUICKFORMAT=1 PERCENT=1 SYSTEM=60".
  if (percent != 0) sizes = "PERCENT=1 " + sizes;
  m_PartitionText.Format("QUICKFORMAT=%d %s", quickFormat, sizes.GetString());
}

CString CCFRestoreFilesDlg::Compose() const {
  CString line;
  line.Format("%s \"%s\", \"%s\", \"%s\"", XclKeywordName(XCLK_CF_RESTORE_FILES), m_SourceFolder.GetString(),
              CrLfToEscapes(m_FileList).GetString(), DiskText().GetString());
  if (m_Partition) {
    CString partition = m_PartitionText;
    // The kept items only follow a partition text; with an empty one they are not written.
    if (!partition.IsEmpty() && !m_KeptItems.IsEmpty()) partition += " " + m_KeptItems;
    AppendArgument(line, partition);
  }
  return line;
}

void CCFRestoreFilesDlg::ApplyOpeningRules() {
  ApplyCardOpeningRules();
  m_FileList = EscapesToCrLf(m_FileList);
  // The record has no flag for partitioning, so the presence of a partition text decides whether
  // the box is ticked.
  if (!m_PartitionText.IsEmpty()) m_Partition = 1;
}

TFieldChecks CCFRestoreFilesDlg::FieldChecks() const {
  const TCFRestoreFilesParams* rec = nullptr;
  TFieldChecks checks = {{IDC_CFF_SOURCE, m_SourceFolder, static_cast<int>(sizeof rec->sourceFolder)},
                         {IDC_CFF_FILE_LIST, CrLfToEscapes(m_FileList), static_cast<int>(sizeof rec->fileList)}};
  // The partition texts are checked only when Compose would write them.
  if (m_Partition) {
    checks.push_back({IDC_CFF_PARTITIONS, m_PartitionText});
    // The kept items have no control of their own, so their check names the same partitions
    // button, with the size keys added to it.
    TFieldCheck kept{IDC_CFF_PARTITIONS, m_KeptItems};
    kept.keys = g_CFSizeItemKeys;
    checks.push_back(kept);
  }
  return checks;
}

BOOL CCFRestoreFilesDlg::OnInitDialog() {
  ApplyOpeningRules();
  return CDialog::OnInitDialog();
}

void CCFRestoreFilesDlg::DoDataExchange(CDataExchange* pDX) {
  DDX_Text(pDX, IDC_CFF_SOURCE, m_SourceFolder);
  DDX_Text(pDX, IDC_CFF_FILE_LIST, m_FileList);
  ExchangeCardChoice(pDX);
  // The partition text has no control in this dialog and is not transferred; OnPartitions replaces
  // it directly.
  DDX_Check(pDX, IDC_CFF_PARTITION, m_Partition);
}

void CCFRestoreFilesDlg::OnDataLoaded() {
  UpdateDiskControls();
  UpdateOK();
}

const MessageMap* CCFRestoreFilesDlg::GetMessageMap() const {
  static const MessageMap map(CCFCardEditorDlg::GetMessageMap(),
                              {
                                  msgmap::Control(EN_CHANGE, IDC_CFF_FILE_LIST, &CCFRestoreFilesDlg::UpdateOK),
                                  msgmap::Control(EN_CHANGE, IDC_CFF_SOURCE, &CCFRestoreFilesDlg::UpdateOK),
                                  msgmap::Command(IDC_CFF_PARTITION, &CCFRestoreFilesDlg::UpdateOK),
                                  msgmap::Command(IDC_CFF_BROWSE, &CCFRestoreFilesDlg::OnBrowse),
                                  msgmap::Command(IDC_CFF_PARTITIONS, &CCFRestoreFilesDlg::OnPartitions),
                              });
  return &map;
}

void CCFRestoreFilesDlg::UpdateOK() {
  // The partitions button follows the tick box, which is why a click on the box also leads here.
  // OK does not depend on partitioning.
  EnableField(IDC_CFF_PARTITIONS, IsFieldChecked(IDC_CFF_PARTITION));
  EnableField(IDOK, !FieldText(IDC_CFF_SOURCE).IsEmpty() && !FieldText(IDC_CFF_FILE_LIST).IsEmpty());
}

void CCFRestoreFilesDlg::OnBrowse() {
  UpdateData(TRUE);
  if (BrowseFolder(m_SourceFolder)) UpdateData(FALSE);
  UpdateOK();
}

void CCFRestoreFilesDlg::OnPartitions() {
  CPartitionsDlg dlg(this);
  // An empty text is not handed over, so the partition dialog keeps its own starting values.
  // Cancelling it leaves the old text, and the kept items stay as they are in both cases.
  if (!m_PartitionText.IsEmpty()) dlg.SetPartitionText(m_PartitionText);
  if (dlg.DoModal() == IDOK) m_PartitionText = dlg.GetPartitionText();
}
