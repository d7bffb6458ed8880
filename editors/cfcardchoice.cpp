// The card choice and the kept partition-option items of the CompactFlash editors.
#include "editors/cfcardchoice.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "compactflash/cfdialogs.h"
#include "compactflash/cfengine.h"
#include "resources/dlg_cfeditors_part.h"

namespace {

// The keys kept without being shown, and the size keys the editors write before them.
const char* const kUnshownKeys[] = {"BOOTLOADER=", "FILESYSTEM="};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Start of the first occurrence of key (any case) at the text's start or behind a blank, -1 for none.
int FindItem(const CString& text, const char* key) {
  CString upper = text, upperKey = key;
  upper.MakeUpper();
  upperKey.MakeUpper();
  // A hit inside a longer word is passed over and the search goes on one character later. In
  // "MYFILESYSTEM=1 FILESYSTEM=2" position 2 fails, as it follows a "Y", and 15 is returned.
  for (int at = upper.Find(upperKey); at >= 0; at = upper.Find(upperKey, at + 1))
    if (at == 0 || IsBlank(upper.GetString()[at - 1])) return at;
  return -1;
}

// End of the item starting at `at` with key: its value runs to the next blank or, quoted, to the
// closing quote (included) or the end.
int ItemEnd(const std::string& s, size_t at, size_t keyLength) {
  // For "FILESYSTEM='A B' X" the value starts at 11 with the quote, the closing quote is at 15 and
  // the end is 16, so the blank inside the quotes does not cut the item.
  size_t v = at + keyLength;
  size_t end;
  if (v < s.size() && s[v] == '\'') {
    end = s.find('\'', v + 1);
    end = end == std::string::npos ? s.size() : end + 1;
  } else {
    end = s.find(' ', v);
    if (end == std::string::npos) end = s.size();
  }
  return static_cast<int>(end);
}

// The item covers start up to but not including end, so end - start is its length.
struct TItem {
  int start, end;
  size_t keyLength;
};

}  // namespace

CString ComposeCFDiskText(int diskMode, const CString& numberText, BOOL fixedDisks) {
  // Any mode but the number mode, an unset -1 too, leaves the number out of the text.
  if (diskMode != CF_DISK_MODE_NUMBER) return fixedDisks ? CString("FIXED_DISKS") : CString();
  if (!fixedDisks) return numberText;
  CString text;
  text.Format("%s, FIXED_DISKS", numberText.GetString());
  return text;
}

long long LeadingDecimal(const CString& text) {
  const char* c = text.GetString();
  while (*c == ' ' || *c == '\t') ++c;
  bool negative = *c == '-';
  if (*c == '-' || *c == '+') ++c;
  long long value = 0;
  for (; *c >= '0' && *c <= '9'; ++c) {
    value = value * 10 + (*c - '0');
    // The cap leaves room for another factor of ten plus a digit, so the next round cannot
    // overflow however many digits follow.
    if (value > INT64_MAX / 100) value = INT64_MAX / 100;  // far outside every range checked
  }
  return negative ? -value : value;
}

BOOL ChooseCFCard(CWnd* owner, BOOL showFixedDisks, TCFCardChoice& choice) {
  CCFEngine engine;
  CSelectDiskDlg dlg(owner);
  // The dialog works through the engine, so the library must be loaded before it is shown. On
  // failure choice stays as it was.
  if (!engine.LoadDiskImageLibrary()) return FALSE;
  dlg.m_Engine = &engine;
  dlg.m_ShowFixedDisks = showFixedDisks ? TRUE : FALSE;
  dlg.SetLockShowFixedDisks(TRUE);
  BOOL chosen = dlg.DoModal() == IDOK;
  if (chosen) {
    choice.numberText = dlg.m_NumberText;
    long long size = LeadingDecimal(dlg.m_SizeBytesText);
    // A missing or negative size becomes 0, since casting a negative value would give a huge
    // unsigned one.
    choice.sizeBytes = size > 0 ? static_cast<ULONGLONG>(size) : 0;
  }
  // Reached after OK and after cancel alike, which pairs the load above with one unload.
  engine.UnloadDiskImageLibrary();
  return chosen;
}

CString ComposeCFDiskText(int diskMode, int diskNumber, int fixedDisks) {
  CString number;
  number.Format("%d", diskNumber);
  return ComposeCFDiskText(diskMode, number, fixedDisks ? TRUE : FALSE);
}

CString GetUnshownPartitionItems(LPCTSTR optionText) {
  const CString text(optionText ? optionText : "");
  const std::string& s = text.str();
  std::vector<TItem> items;
  for (const char* key : kUnshownKeys) {
    const int at = FindItem(text, key);
    if (at >= 0) items.push_back({at, ItemEnd(s, static_cast<size_t>(at), std::strlen(key)), std::strlen(key)});
  }
  // The items were found in key order. The overlap test below needs them in the order of the text.
  if (items.size() == 2 && items[1].start < items[0].start) std::swap(items[0], items[1]);
  CString kept;
  int coveredTo = -1;
  for (const TItem& item : items) {
    // In "BOOTLOADER='x FILESYSTEM=1" the open quote stretches the first item to 26, so the
    // second, starting at 14, is dropped. The initial -1 lets an item at 0 through.
    if (item.start < coveredTo) continue;  // inside the previous item's value
    if (!kept.IsEmpty()) kept += " ";
    kept += CString(s.substr(static_cast<size_t>(item.start), static_cast<size_t>(item.end - item.start)));
    coveredTo = item.end;
  }
  return kept;
}

const char* const g_CFSizeItemKeys[] = {"QUICKFORMAT=", "PERCENT=", "SYSTEM=", "DATA1=", "DATA2=", "USER=", nullptr};

// ---- CCFCardEditorDlg ----

void CCFCardEditorDlg::SetDiskSelection(int disk, int fixedDisks) {
  // With -1 the number member is left alone. ApplyCardOpeningRules later turns an unset number
  // into 1, so the field shows a usable value even in dialog mode.
  if (disk == -1) {
    m_DiskMode = 0;
  } else {
    m_DiskMode = 1;
    m_DiskNumber = disk;
  }
  m_FixedDisks = fixedDisks ? 1 : 0;
}

void CCFCardEditorDlg::ApplyCardOpeningRules() {
  if (m_DiskNumber < 0) m_DiskNumber = 1;
  if (m_DiskMode == -1) m_DiskMode = 0;
}

// The same calls serve both directions, fields to members and back, depending on pDX.
void CCFCardEditorDlg::ExchangeCardChoice(CDataExchange* pDX) {
  DDX_Radio(pDX, IDC_CFE_DISK_DIALOG, m_DiskMode);
  DDX_Text(pDX, IDC_CFE_DISK_NUMBER, m_DiskNumber);
  DDX_Check(pDX, IDC_CFE_FIXED_DISKS, m_FixedDisks);
}

const MessageMap* CCFCardEditorDlg::GetMessageMap() const {
  // Built once and shared by all instances. Messages not listed here go on to CDialog's map, and
  // both radio buttons lead to one handler.
  static const MessageMap map(CDialog::GetMessageMap(),
                              {
                                  msgmap::Command(IDC_CFE_DISK_DIALOG, &CCFCardEditorDlg::OnDiskModeClicked),
                                  msgmap::Command(IDC_CFE_DISK_FIXED, &CCFCardEditorDlg::OnDiskModeClicked),
                                  msgmap::Command(IDC_CFE_SELECT_DISK, &CCFCardEditorDlg::OnSelectDisk),
                              });
  return &map;
}

void CCFCardEditorDlg::UpdateDiskControls() {
  // The state is read from the radio button itself, not from m_DiskMode.
  const BOOL fixed = IsFieldChecked(IDC_CFE_DISK_FIXED);
  EnableField(IDC_CFE_DISK_NUMBER, fixed);
  EnableField(IDC_CFE_SELECT_DISK, fixed);
}

void CCFCardEditorDlg::OnDiskModeClicked() {
  UpdateData(TRUE);
  UpdateDiskControls();
}

void CCFCardEditorDlg::OnSelectDisk() {
  // Fetches what the user has typed so far. Without it the UpdateData(FALSE) at the end would
  // overwrite those fields with old member values.
  UpdateData(TRUE);
  TCFCardChoice choice;
  if (!ChooseCFCard(this, m_FixedDisks ? TRUE : FALSE, choice)) return;
  m_DiskNumber = std::atoi(choice.numberText);
  UpdateData(FALSE);
}
