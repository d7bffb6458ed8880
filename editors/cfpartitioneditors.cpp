// The CompactFlash partition editors.
#include "editors/cfpartitioneditors.h"

#include <cstring>

#include "cfui/partitiondlgs.h"
#include "editors/linetext.h"
#include "engine/parse/keywords.h"
#include "engine/parse/xclline.h"
#include "engine/parse/xclparams.h"
#include "resources/dlg_cfeditors_part.h"
#include "resources/dlg_cftools.h"
#include "resources/pictures.h"

namespace {

// The combos store the chosen index, not the text. In CFCreatePart an index of 1 therefore means
// two partitions, and in CFService it picks the layout SYSTEM plus USER.
const char* const kCountTexts[] = {"1", "2", "3", "4"};
// The order must follow the alphabet from C, because CFFormatPart writes the letter as 'C' plus
// the index and not from this table.
const char* const kLetterTexts[] = {"C", "D", "E", "F"};
// The index becomes m_Unit, so the order must match CF_UNIT_MB and CF_UNIT_PERCENT and the first
// dimension of kServiceSizes.
const char* const kUnitTexts[] = {"in MB", "in %"};
// Runs parallel to kFunctionWords: the index chosen here selects the word that
// CCFServiceDlg::Compose() writes.
const char* const kFunctionTexts[] = {"Partitionen erstellen"};
// The function words of CFService by function index.
const char* const kFunctionWords[] = {"CreatePartitions"};

// A partition name holds at most this many characters (its record field less the terminator).
constexpr int kNameLength = 11;

// Sizes and names the count of CFCreatePart proposes, per count index.
const struct {
  // Held as text because it goes straight into the edit fields. The sizes of each row add up to
  // 100 (34 + 33 + 33 for three partitions), so an untouched proposal passes the sum check.
  const char* size;
  const char* name;
} kCountPresets[4][4] = {
    {{"100", "SYSTEM"}, {"0", ""}, {"0", ""}, {"0", ""}},
    {{"50", "SYSTEM"}, {"50", "USER"}, {"0", ""}, {"0", ""}},
    {{"34", "SYSTEM"}, {"33", "DATA1"}, {"33", "DATA2"}, {"0", ""}},
    {{"25", "SYSTEM"}, {"25", "DATA1"}, {"25", "DATA2"}, {"25", "USER"}},
};

// The controls of one partition of CFCreatePart.
const struct {
  // UpdatePartitionControls() switches all six together; the data exchange and the field checks
  // use only size and name.
  int group, sizeLabel, size, unit, nameLabel, name;
} kPartitionControls[4] = {
    {IDC_CPE_GROUP1, IDC_CPE_SIZE_LABEL1, IDC_CPE_SIZE1, IDC_CPE_UNIT1, IDC_CPE_NAME_LABEL1, IDC_CPE_NAME1},
    {IDC_CPE_GROUP2, IDC_CPE_SIZE_LABEL2, IDC_CPE_SIZE2, IDC_CPE_UNIT2, IDC_CPE_NAME_LABEL2, IDC_CPE_NAME2},
    {IDC_CPE_GROUP3, IDC_CPE_SIZE_LABEL3, IDC_CPE_SIZE3, IDC_CPE_UNIT3, IDC_CPE_NAME_LABEL3, IDC_CPE_NAME3},
    {IDC_CPE_GROUP4, IDC_CPE_SIZE_LABEL4, IDC_CPE_SIZE4, IDC_CPE_UNIT4, IDC_CPE_NAME_LABEL4, IDC_CPE_NAME4},
};

// Sizes of CFService at construction: unit x count x (SYSTEM, DATA, USER).
const int kServiceSizes[2][4][3] = {
    {{30, 0, 0}, {20, 0, 10}, {20, 10, 0}, {20, 10, 10}},
    {{100, 0, 0}, {80, 0, 20}, {30, 35, 0}, {20, 30, 20}},
};

// The columns of the CFService list.
const struct {
  UINT heading;
  int format;
  int width;
} kServiceColumns[] = {
    {IDS_CFT_COLUMN_NUMBER, LVCFMT_LEFT, 100},
    {IDS_CFT_COLUMN_NAME, LVCFMT_CENTER, 120},
    {IDS_CFT_COLUMN_SIZE, LVCFMT_CENTER, 100},
};
// A cell needs its text's width and this much more before its tip stays off.
const char kTipMargin[] = "aaaaaa";
constexpr int kTipDelayMs = 1000;
constexpr int kTipMaxWidth = 32767;

// The array length is deduced, so a text added to a table reaches its combo without a count to
// maintain. The combo must be filled before the data exchange selects an entry by index.
template <size_t N>
void FillCombo(HWND dlg, int id, const char* const (&texts)[N]) {
  for (const char* t : texts) ::SendDlgItemMessage(dlg, id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
}

// The characters that end a partition item early: the argument's double quote, the name's single quote.
const char kItemDelimiters[] = "\"'";

}  // namespace

// ---- CFCreatePart ----------------------------------------------------------------------------------

CCreatePartitionsDlg::CCreatePartitionsDlg(CWnd* parent)
    : CLineEditorDlg(IDD_CREATE_PARTITIONS, HID_CREATE_PARTITIONS, parent) {}

// Overwrites all four sizes and names, so values typed before a change of the count are lost. An
// index outside 0 to 3 leaves them as they are.
void CCreatePartitionsDlg::ApplyCountRule() {
  if (m_Count < 0 || m_Count > 3) return;
  for (int i = 0; i < 4; ++i) {
    m_Sizes[i] = kCountPresets[m_Count][i].size;
    m_Names[i] = kCountPresets[m_Count][i].name;
  }
}

// Adds all four fields, not just those within the count; the presets put "0" into the unused ones.
// The 64-bit sum of four int values cannot wrap round to 100.
long long CCreatePartitionsDlg::SizeSum() const {
  long long sum = 0;
  for (const CString& size : m_Sizes) sum += XclAtoi(size);
  return sum;
}

// An empty string means that no line can be written. With count index 1 and the proposed values
// the arguments are the device, "2", then the items 50, 'SYSTEM' and 50, 'USER'. Sizes are written
// as typed, not as the numbers SizeSum() reads from them.
CString CCreatePartitionsDlg::Compose() const {
  if (m_Count < 0 || m_Count > 3) return CString();
  CString line;
  line.Format("%s \"%s\", \"%d\"", XclKeywordName(XCLK_CF_CREATE_PART), m_Device.GetString(), m_Count + 1);
  for (int i = 0; i <= m_Count; ++i) {
    CString item;
    item.Format("%s, '%s'", m_Sizes[i].GetString(), m_Names[i].GetString());
    AppendArgument(line, item);
  }
  return line;
}

// A count of -1 means that no preset has set one. Only then are the proposed sizes and names
// filled in, so those of an existing line survive the opening.
void CCreatePartitionsDlg::ApplyOpeningRules() {
  if (m_Device.IsEmpty()) m_Device = "HD0";
  if (m_Count == -1) {
    m_Count = 0;
    ApplyCountRule();
  }
}

// Answers without a window whether the members give a line. It therefore repeats the name length
// that DoDataExchange() enforces and the sum of 100 that CheckBeforeCompose() demands.
bool CCreatePartitionsDlg::WouldCompose() const {
  for (const CString& name : m_Names)
    if (name.GetLength() > kNameLength) return false;
  return CanCompose() && SizeSum() == 100 && FieldChecksPass(FieldChecks()) && !Compose().IsEmpty();
}

TFieldChecks CCreatePartitionsDlg::FieldChecks() const {
  // Stays null and is used only inside sizeof, which does not evaluate its operand. The length
  // limits thus follow the record's fields if those change.
  const TCFCreatePartParams* rec = nullptr;
  TFieldChecks checks = {{IDC_CPE_DEVICE, m_Device, static_cast<int>(sizeof rec->device)}};
  for (int i = 0; i < 4; ++i) {
    checks.push_back({kPartitionControls[i].size, m_Sizes[i], 0, kItemDelimiters});
    checks.push_back({kPartitionControls[i].name, m_Names[i], static_cast<int>(sizeof rec->labels[i]), kItemDelimiters});
  }
  return checks;
}

BOOL CCreatePartitionsDlg::OnInitDialog() {
  // The combo needs its entries and the members their defaults before the base class loads the
  // controls. The enabling comes last and relies on m_Count being set.
  FillCombo(m_hWnd, IDC_CPE_COUNT, kCountTexts);
  ApplyOpeningRules();
  CDialog::OnInitDialog();
  UpdatePartitionControls();
  return TRUE;
}

void CCreatePartitionsDlg::DoDataExchange(CDataExchange* pDX) {
  DDX_Text(pDX, IDC_CPE_DEVICE, m_Device);
  DDX_CBIndex(pDX, IDC_CPE_COUNT, m_Count);
  for (int i = 0; i < 4; ++i) {
    DDX_Text(pDX, kPartitionControls[i].size, m_Sizes[i]);
    DDX_Text(pDX, kPartitionControls[i].name, m_Names[i]);
    // Has to follow the DDX_Text of the same field directly, because the DDV check applies to the
    // control exchanged last.
    DDV_MaxChars(pDX, m_Names[i], kNameLength);
  }
}

const MessageMap* CCreatePartitionsDlg::GetMessageMap() const {
  // Static, so the map is built once and shared by all instances; it links to the map of CDialog
  // for messages not listed here.
  static const MessageMap map(CDialog::GetMessageMap(),
                              {
                                  msgmap::Control(CBN_SELCHANGE, IDC_CPE_COUNT, &CCreatePartitionsDlg::OnCountChanged),
                                  msgmap::Control(EN_CHANGE, IDC_CPE_DEVICE, &CCreatePartitionsDlg::UpdateOK),
                              });
  return &map;
}

// Reads the control and not m_Device, which is still the old value while the user types, until the
// next UpdateData(TRUE).
void CCreatePartitionsDlg::UpdateOK() { EnableField(IDOK, !FieldText(IDC_CPE_DEVICE).IsEmpty()); }

void CCreatePartitionsDlg::OnCountChanged() {
  // Fetches the new count, and also the device as typed, which the UpdateData(FALSE) below would
  // otherwise replace with its old value.
  UpdateData(TRUE);
  ApplyCountRule();
  UpdateData(FALSE);
  UpdatePartitionControls();
}

void CCreatePartitionsDlg::UpdatePartitionControls() {
  for (int i = 0; i < 4; ++i) {
    // m_Count is an index, one less than the number of partitions, hence the "<=": index 1 enables
    // partitions 0 and 1.
    const BOOL on = i <= m_Count;
    const auto& c = kPartitionControls[i];
    for (int id : {c.group, c.sizeLabel, c.size, c.unit, c.nameLabel, c.name}) EnableField(id, on);
  }
}

// The sum must be exactly 100, whereas CFService also accepts less. On failure the focus goes to
// the first size, and false keeps the line from being composed.
bool CCreatePartitionsDlg::CheckBeforeCompose() {
  if (SizeSum() == 100) return true;
  ShowError(IDS_CFT_SUM_NOT_100);
  FocusField(IDC_CPE_SIZE1);
  return false;
}

// ---- CFFormatPart ----------------------------------------------------------------------------------

CFormatPartitionDlg::CFormatPartitionDlg(CWnd* parent)
    : CLineEditorDlg(IDD_FORMAT_PARTITION, HID_FORMAT_PARTITION, parent) {}

CString CFormatPartitionDlg::Compose() const {
  // Rejects an unset letter (-1) before it enters the character arithmetic below, where index 2
  // gives 'E'.
  if (m_Letter < 0 || m_Letter > 3) return CString();
  CString line;
  line.Format("%s \"%s\", \"%c\", \"%s\"", XclKeywordName(XCLK_CF_FORMAT_PART), m_Device.GetString(), 'C' + m_Letter,
              m_Name.GetString());
  return line;
}

// Fills only what a preset left open: an empty device becomes "HD0" and a letter of -1 becomes C.
void CFormatPartitionDlg::ApplyOpeningRules() {
  if (m_Device.IsEmpty()) m_Device = "HD0";
  if (m_Letter == -1) m_Letter = 0;
}

TFieldChecks CFormatPartitionDlg::FieldChecks() const {
  // Serves only as an operand of sizeof and is never dereferenced.
  const TCFFormatPartParams* rec = nullptr;
  return {{IDC_CPE_DEVICE, m_Device, static_cast<int>(sizeof rec->device)},
          {IDC_FPE_NAME, m_Name, static_cast<int>(sizeof rec->label)}};
}

BOOL CFormatPartitionDlg::OnInitDialog() {
  // Entries and defaults must be in place before the base call, which selects the letter by its
  // index.
  FillCombo(m_hWnd, IDC_FPE_LETTER, kLetterTexts);
  ApplyOpeningRules();
  return CDialog::OnInitDialog();
}

void CFormatPartitionDlg::DoDataExchange(CDataExchange* pDX) {
  DDX_Text(pDX, IDC_CPE_DEVICE, m_Device);
  DDX_CBIndex(pDX, IDC_FPE_LETTER, m_Letter);
  DDX_Text(pDX, IDC_FPE_NAME, m_Name);
  DDV_MaxChars(pDX, m_Name, kNameLength);
}

const MessageMap* CFormatPartitionDlg::GetMessageMap() const {
  static const MessageMap map(CDialog::GetMessageMap(),
                              {msgmap::Control(EN_CHANGE, IDC_CPE_DEVICE, &CFormatPartitionDlg::UpdateOK)});
  return &map;
}

void CFormatPartitionDlg::UpdateOK() { EnableField(IDOK, !FieldText(IDC_CPE_DEVICE).IsEmpty()); }

// ---- CFService -------------------------------------------------------------------------------------

CCFServiceDlg::CCFServiceDlg(CWnd* parent) : CCFCardEditorDlg(IDD_CF_SERVICE, HID_CF_SERVICE, parent) {
  // Copies as many bytes as the member has, so m_Sizes and kServiceSizes must keep the same
  // dimensions and element type.
  std::memcpy(m_Sizes, kServiceSizes, sizeof m_Sizes);
}

// Derives the layout from the sizes that are present: DATA counts 2 and USER counts 1. With data1
// = 0 and user = 10 the index is 1 (SYSTEM, USER); with data1 = 35 and user = 0 it is 2 (SYSTEM,
// DATA1, DATA2). Only the cell of this unit and layout is written; the others keep their
// proposals.
void CCFServiceDlg::SetPartitionSizes(int quickFormat, int system, int data1, int user, int percent) {
  m_QuickFormat = quickFormat;
  m_Unit = percent != 0 ? CF_UNIT_PERCENT : CF_UNIT_MB;
  m_Count = (data1 > 0 ? 2 : 0) + (user > 0 ? 1 : 0);
  int* cell = m_Sizes[m_Unit][m_Count];
  cell[CF_SIZE_SYSTEM] = system;
  cell[CF_SIZE_DATA] = data1;
  cell[CF_SIZE_USER] = user;
}

CString CCFServiceDlg::ComposeSizeText() const {
  // Unit and count index m_Sizes directly, so the table check has to come first.
  if (!InTable()) return CString();
  return ComposePartitionText(m_QuickFormat, m_Unit, m_Count, m_Sizes[m_Unit][m_Count]);
}

// In 64 bits: sizes of a line reach the 32-bit limit, and their sum must not wrap below 100.
long long CCFServiceDlg::SizeSum() const {
  if (!InTable()) return 0;
  const int* cell = m_Sizes[m_Unit][m_Count];
  const long long system = cell[CF_SIZE_SYSTEM], data = cell[CF_SIZE_DATA], user = cell[CF_SIZE_USER];
  // DATA1 and DATA2 share one cell, so its size counts twice. In percent, layout 2 starts with 30
  // + 2 * 35 = 100 and layout 3 with 20 + 2 * 30 + 20 = 100.
  switch (m_Count) {
    case 0: return system;
    case 1: return system + user;
    case 2: return system + 2 * data;
    default: return system + 2 * data + user;
  }
}

CString CCFServiceDlg::Compose() const {
  // Allowing only function 0 also keeps the index into kFunctionWords in range.
  if (m_Function != 0 || !InTable()) return CString();
  CString sizes = ComposeSizeText();
  // The kept items go behind the sizes, parted by a space, within the same quoted argument.
  if (!m_KeptItems.IsEmpty()) sizes += " " + m_KeptItems;
  CString line;
  line.Format("%s \"%s\", \"%s\", \"%s\"", XclKeywordName(XCLK_CF_SERVICE), kFunctionWords[m_Function],
              DiskText().GetString(), sizes.GetString());
  return line;
}

// Each -1 stands for a value no preset has set. The default count index 2 means three partitions:
// SYSTEM, DATA1 and DATA2.
void CCFServiceDlg::ApplyOpeningRules() {
  ApplyCardOpeningRules();
  if (m_Function == -1) m_Function = 0;
  if (m_Count == -1) m_Count = 2;
  if (m_Unit == -1) m_Unit = CF_UNIT_MB;
}

bool CCFServiceDlg::WouldCompose() const {
  // The same limit as in CheckBeforeCompose(), but without a message. Sizes in MB have no upper
  // limit here.
  if (m_Unit == CF_UNIT_PERCENT && SizeSum() > 100) return false;
  return !Compose().IsEmpty() && FieldChecksPass(FieldChecks());
}

TFieldChecks CCFServiceDlg::FieldChecks() const {
  // The kept items have no field of their own, so the check names the list. A double quote among
  // them would end the size argument early.
  TFieldCheck kept{IDC_CSE_LIST, m_KeptItems, 0, "\""};
  kept.keys = g_CFSizeItemKeys;
  return {kept};
}

BOOL CCFServiceDlg::OnInitDialog() {
  FillCombo(m_hWnd, IDC_CSE_FUNCTION, kFunctionTexts);
  FillCombo(m_hWnd, IDC_CSE_COUNT, kCountTexts);
  FillCombo(m_hWnd, IDC_CSE_UNIT, kUnitTexts);
  ApplyOpeningRules();
  // The list must be attached to its control before columns, style and images can be set on it.
  m_List.SubclassDlgItem(IDC_CSE_LIST, this);
  for (int i = 0; i < 3; ++i) {
    CString heading;
    heading.LoadString(kServiceColumns[i].heading);
    m_List.InsertColumn(i, heading, kServiceColumns[i].format, kServiceColumns[i].width);
  }
  m_List.SetExtendedStyle(m_List.GetExtendedStyle() | LVS_EX_FULLROWSELECT);
  m_Images.Create(16, 16, ILC_COLOR32 | ILC_MASK, 1, 1);
  // The only picture, so it gets index 0, which AddPartitionRow() passes for each row.
  m_Images.Add(LoadIcon(IDI_CF_DISK));
  m_List.SetImageList(&m_Images, LVSIL_SMALL);
  m_CellTip.Attach(this, &m_List, kTipMargin, kTipDelayMs, kTipMaxWidth);
  CDialog::OnInitDialog();
  // Must follow the base call: it begins with UpdateData(TRUE) and would otherwise read combos not
  // yet loaded and overwrite the members.
  FillPartitionList();
  UpdateDiskControls();
  // FALSE because filling the list has already put the focus there; TRUE would let Windows move it
  // to the default control.
  return FALSE;
}

void CCFServiceDlg::DoDataExchange(CDataExchange* pDX) {
  DDX_CBIndex(pDX, IDC_CSE_FUNCTION, m_Function);
  DDX_CBIndex(pDX, IDC_CSE_COUNT, m_Count);
  DDX_CBIndex(pDX, IDC_CSE_UNIT, m_Unit);
  DDX_Check(pDX, IDC_CSE_QUICK_FORMAT, m_QuickFormat);
  ExchangeCardChoice(pDX);
}

void CCFServiceDlg::OnDataLoaded() {
  CCFCardEditorDlg::OnDataLoaded();
  UpdateDiskControls();
}

const MessageMap* CCFServiceDlg::GetMessageMap() const {
  // A change of count or unit just refills the list, since each combination has its own sizes in
  // m_Sizes.
  static const MessageMap map(CCFCardEditorDlg::GetMessageMap(),
                              {
                                  msgmap::Control(CBN_SELCHANGE, IDC_CSE_COUNT, &CCFServiceDlg::FillPartitionList),
                                  msgmap::Control(CBN_SELCHANGE, IDC_CSE_UNIT, &CCFServiceDlg::FillPartitionList),
                                  msgmap::Command(IDC_CSE_CHANGE_SIZE, &CCFServiceDlg::OnChangeSize),
                                  msgmap::Notify(LVN_ITEMCHANGED, IDC_CSE_LIST, &CCFServiceDlg::OnItemChanged),
                                  msgmap::Notify(NM_DBLCLK, IDC_CSE_LIST, &CCFServiceDlg::OnDoubleClick),
                                  msgmap::Notify(LVN_KEYDOWN, IDC_CSE_LIST, &CCFServiceDlg::OnListKey),
                              });
  return &map;
}

BOOL CCFServiceDlg::PreTranslateMessage(MSG* msg) {
  // The tip must see the message before the base class, which may consume it.
  m_CellTip.RelayMessage(msg);
  return CDialog::PreTranslateMessage(msg);
}

// Rebuilds the rows from the combos' current count and unit. Sizes changed under another
// combination stay in m_Sizes and reappear when the user switches back. Outside the table the list
// stays empty.
void CCFServiceDlg::FillPartitionList() {
  UpdateData(TRUE);
  m_List.DeleteAllItems();
  if (!InTable()) return;
  for (int row = 0; row < GetLayoutPartitionCount(m_Count); ++row) AddPartitionRow(row);
  SelectPartitionRow(0);
}

void CCFServiceDlg::AddPartitionRow(int row) {
  CString number, size;
  // Row 1 gives "2   (D:)": the letters run on from C in the order of the layout.
  number.Format("%d   (%c:)", row + 1, 'C' + row);
  const char* name = GetLayoutPartitionName(m_Count, row);
  size.Format("%d%s", m_Sizes[m_Unit][m_Count][GetPartitionSizeCell(name)], m_Unit == CF_UNIT_PERCENT ? "%" : "MB");
  m_List.InsertItem(row, number, 0);
  // This text is more than display: OnChangeSize() reads it back to find the size cell.
  m_List.SetItemText(row, 1, name);
  m_List.SetItemText(row, 2, size);
}

// Moves the focus as well as the selection, so the keyboard works on the row at once; this also
// holds when a combo change caused the refill.
void CCFServiceDlg::SelectPartitionRow(int row) {
  m_List.SetFocus();
  m_List.SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  m_List.EnsureVisible(row, FALSE);
  UpdateChangeButton();
}

void CCFServiceDlg::UpdateChangeButton() { EnableField(IDC_CSE_CHANGE_SIZE, m_List.GetSelectedCount() > 0); }

void CCFServiceDlg::OnItemChanged(NMHDR*, LRESULT*) { UpdateChangeButton(); }
void CCFServiceDlg::OnDoubleClick(NMHDR*, LRESULT*) { OnChangeSize(); }
void CCFServiceDlg::OnListKey(NMHDR* hdr, LRESULT*) {
  // The space bar does the same as a double click or the change button.
  if (reinterpret_cast<NMLVKEYDOWN*>(hdr)->wVKey == VK_SPACE) OnChangeSize();
}

void CCFServiceDlg::OnChangeSize() {
  // Brings count and unit up to date before they pick the cell to which the reference below is
  // bound.
  UpdateData(TRUE);
  const int row = m_List.GetNextItem(-1, LVNI_SELECTED);
  // Without a selected row GetNextItem returns -1, which a double click on the empty part of the
  // list can cause.
  if (row < 0 || !InTable()) return;
  const CString name = m_List.GetItemText(row, 1);
  const int cell = GetPartitionSizeCell(name);
  if (cell < 0) return;
  // Refers into the table, so the assignment after IDOK changes the stored size directly, while a
  // cancelled dialog leaves it untouched.
  int& size = m_Sizes[m_Unit][m_Count][cell];
  CCFChangePartitionSizeDlg dlg(this);
  dlg.SetPartitionName(name);
  dlg.SetSize(size);
  dlg.SetUnit(m_Unit);
  if (dlg.DoModal() != IDOK) return;
  size = dlg.GetSize();
  // All rows are rebuilt, not just the chosen one, because a new DATA size shows in both DATA1 and
  // DATA2. The refill selects row 0, so the chosen row has to be selected again.
  FillPartitionList();
  SelectPartitionRow(row);
}

bool CCFServiceDlg::CheckBeforeCompose() {
  // Only percentages are limited, and a sum below 100 passes: 20 + 2 * 30 + 10 = 90 is accepted,
  // while a USER size of 30 gives 110 and is refused.
  if (m_Unit != CF_UNIT_PERCENT || SizeSum() <= 100) return true;
  ShowError(IDS_CF_PERCENT_ABOVE_100);
  FocusField(IDC_CSE_LIST);
  return false;
}
