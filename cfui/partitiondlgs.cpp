// The partition dialogs.
#include "cfui/partitiondlgs.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/textutil.h"
#include "core/ui/uihelpers.h"
#include "platform/byteorder.h"
#include "platform/win/msgbox.h"
#include "resources/dlg_cftools.h"
#include "resources/pictures.h"

namespace {

// Lets the user split a card or a controller's storage device into one to four partitions and
// turns the answers into a parameter text or a packed block. The card dialog keeps its sizes in a
// table by unit, layout and kind of partition; the list is rebuilt from it after a change, and
// OnOK composes a text that SetPartitionText can read back. The device dialog keeps its
// percentages in the list itself: Preset fills them, a small dialog changes one row, and OnOK
// demands a sum of 100 and asks for the labels before it ends with IDOK.
const char* const kCaption = "QAP Transfer";
// A partition cell needs its text's width and this much more before its tip stays off.
const char kPartitionTipMargin[] = "aaaaaa";

// Partition names of the four layouts (1 to 4 partitions), in list order.
const char* const kLayoutNames[4][4] = {
    {"SYSTEM"},
    {"SYSTEM", "USER"},
    {"SYSTEM", "DATA1", "DATA2"},
    {"SYSTEM", "DATA1", "DATA2", "USER"},
};
// Must match the number of names filled in per row of kLayoutNames: the remaining entries there
// are null pointers, and this count keeps GetLayoutPartitionName from returning one.
const int kLayoutCounts[4] = {1, 2, 3, 4};

// Sizes at construction: unit x layout x (SYSTEM, DATA, USER).
const int kDefaultSizes[2][4][3] = {
    {{30, 0, 0}, {20, 0, 10}, {20, 10, 0}, {20, 10, 10}},
    {{100, 0, 0}, {80, 0, 20}, {30, 35, 0}, {20, 30, 20}},
};

// Percentages the count preset of the device dialog proposes.
const int kDevicePercents[4][4] = {{100}, {50, 50}, {34, 33, 33}, {25, 25, 25, 25}};

struct TColumn {
  UINT stringId;
  int format;
  int width;
};
const TColumn kLayoutColumns[] = {
    {IDS_CFT_COLUMN_NUMBER, LVCFMT_LEFT, 100},
    {IDS_CFT_COLUMN_NAME, LVCFMT_CENTER, 120},
    {IDS_CFT_COLUMN_SIZE, LVCFMT_CENTER, 100},
};
const TColumn kDeviceColumns[] = {
    {IDS_CFT_COLUMN_LETTER, LVCFMT_LEFT, 50},
    {IDS_CFT_COLUMN_SIZE_PERCENT, LVCFMT_LEFT, 80},
    {IDS_CFT_COLUMN_SIZE_MB, LVCFMT_LEFT, 80},
};

// The array is taken by reference so that N comes from the table itself; a column added to a table
// needs no count changed elsewhere.
template <size_t N>
void AddColumns(CListCtrl& list, const TColumn (&columns)[N]) {
  for (size_t i = 0; i < N; ++i) {
    CString heading;
    heading.LoadString(columns[i].stringId);
    // At least as wide as its head, so that no head is cut.
    const int at = list.InsertColumn(static_cast<int>(i), heading, columns[i].format, columns[i].width);
    list.SetColumnWidth(at, std::max(columns[i].width, list.GetHeadWidth(at)));
  }
  list.SetExtendedStyle(list.GetExtendedStyle() | LVS_EX_FULLROWSELECT);
}

// Gives the missing value only when the key is absent. A key that is present with text that is no
// number gives 0, because atoi does.
int ParamInt(LPCTSTR text, const char* key, int missing) {
  CString value;
  if (!GetParamValueString(text, key, value)) return missing;
  return atoi(value);
}

// Clears the whole field first, so the unused bytes of the block are zero, then copies at most
// size - 1 characters, so the last byte stays a terminator. A 12-byte field takes 11 characters of
// a longer text. The size must be at least 1.
void CopyBounded(char* to, size_t size, const CString& from) {
  std::memset(to, 0, size);
  std::strncpy(to, from.GetString(), size - 1);
}

BOOL SendHelp(CDialog* dlg, UINT helpId) {
  (void)dlg;
  ShowHelp(static_cast<int>(helpId));
  return TRUE;
}

}  // namespace

// ---- helpers ------------------------------------------------------------------------------------

int GetLayoutPartitionCount(int layout) { return layout >= 0 && layout < 4 ? kLayoutCounts[layout] : 0; }

// A row outside the layout gives an empty name, for which GetPartitionSizeCell answers -1.
const char* GetLayoutPartitionName(int layout, int row) {
  if (row < 0 || row >= GetLayoutPartitionCount(layout)) return "";
  return kLayoutNames[layout][row];
}

// DATA1 and DATA2 share one cell, so the two data partitions have the same size and a change to
// one of them changes both.
int GetPartitionSizeCell(const CString& name) {
  if (name.CompareNoCase("SYSTEM") == 0) return CF_SIZE_SYSTEM;
  if (name.CompareNoCase("DATA1") == 0 || name.CompareNoCase("DATA2") == 0) return CF_SIZE_DATA;
  if (name.CompareNoCase("USER") == 0) return CF_SIZE_USER;
  return -1;
}

// The sum follows the layout, so a size left in the table for a partition that the layout lacks
// does not count. With SYSTEM 30 and DATA 35, layout 2 gives 30 + 2 * 35 = 100.
int GetLayoutSizeSum(int layout, const int cell[3]) {
  switch (layout) {
    case 0: return cell[CF_SIZE_SYSTEM];
    case 1: return cell[CF_SIZE_SYSTEM] + cell[CF_SIZE_USER];
    case 2: return cell[CF_SIZE_SYSTEM] + 2 * cell[CF_SIZE_DATA];
    default: return cell[CF_SIZE_SYSTEM] + 2 * cell[CF_SIZE_DATA] + cell[CF_SIZE_USER];
  }
}

// Writes the keys that SetPartitionText reads. Layout 2 in percent with quick format 1 and sizes
// 30 and 35 gives "QUICKFORMAT=1 PERCENT=1 SYSTEM=30 DATA1=35 DATA2=35". For MB the PERCENT key is
// left out, which reads back as 0 and so as MB.
CString ComposePartitionText(int quickFormat, int unit, int layout, const int cell[3]) {
  CString text, sizes;
  text.Format("QUICKFORMAT=%d ", quickFormat);
  if (unit == CF_UNIT_PERCENT) text += "PERCENT=1 ";
  const int s = cell[CF_SIZE_SYSTEM], d = cell[CF_SIZE_DATA], u = cell[CF_SIZE_USER];
  switch (layout) {
    case 0: sizes.Format("SYSTEM=%d", s); break;
    case 1: sizes.Format("SYSTEM=%d USER=%d", s, u); break;
    case 2: sizes.Format("SYSTEM=%d DATA1=%d DATA2=%d", s, d, d); break;
    default: sizes.Format("SYSTEM=%d DATA1=%d DATA2=%d USER=%d", s, d, d, u); break;
  }
  return text + sizes;
}

CString GetCellToolTip(const CString& cellText, int columnWidth, int paddedTextWidth) {
  return columnWidth < paddedTextWidth ? cellText : CString();
}

// Cuts the digits instead of rounding them: 50 percent of 100.1234 MB is formatted as "50.061700"
// and returned as "50.061".
CString FormatPartMegabytes(double availableMB, int percent) {
  CString s;
  s.Format("%f", availableMB * percent / 100.0);
  const int dot = s.Find('.');
  // The 4 covers the point itself and three decimals.
  return dot >= 0 ? s.Left(dot + 4) : s;
}

// ---- CPartitionsDlg ---------------------------------------------------------------------------------

CPartitionsDlg::CPartitionsDlg(CWnd* parent) : CDialog(IDD_PARTITIONS, parent) {
  std::memcpy(m_Sizes, kDefaultSizes, sizeof m_Sizes);
}

// Call it before the dialog is shown, since OnInitDialog builds the controls from these members.
// Sizes missing from the text become 0, while a missing QUICKFORMAT becomes 1.
void CPartitionsDlg::SetPartitionText(LPCTSTR text) {
  const int system = ParamInt(text, "SYSTEM=", 0);
  const int data = ParamInt(text, "DATA1=", 0);
  const int user = ParamInt(text, "USER=", 0);
  const int percent = ParamInt(text, "PERCENT=", 0);
  m_QuickFormat = ParamInt(text, "QUICKFORMAT=", 1);
  // Only 1 means percent: any other value is taken as MB, so the unit stays inside the table.
  m_Unit = percent == 1 ? CF_UNIT_PERCENT : CF_UNIT_MB;
  // The layout index follows from which sizes are above 0: data adds 2 and user adds 1. DATA1=10
  // with USER=10 gives 3, which is SYSTEM, DATA1, DATA2 and USER; SYSTEM alone gives 0.
  m_Layout = (data > 0 ? 2 : 0) + (user > 0 ? 1 : 0);
  // Only the cells of this unit and layout are replaced; the other combinations keep the defaults
  // from the constructor and show them when the user switches.
  m_Sizes[m_Unit][m_Layout][CF_SIZE_SYSTEM] = system;
  m_Sizes[m_Unit][m_Layout][CF_SIZE_DATA] = data;
  m_Sizes[m_Unit][m_Layout][CF_SIZE_USER] = user;
}

const MessageMap* CPartitionsDlg::GetMessageMap() const {
  static const MessageMap map(CDialog::GetMessageMap(), {
      msgmap::Control(CBN_SELCHANGE, IDC_PART_LAYOUT, &CPartitionsDlg::FillPartitionList),
      msgmap::Control(CBN_SELCHANGE, IDC_PART_UNIT, &CPartitionsDlg::FillPartitionList),
      msgmap::Command(IDC_PART_CHANGE_SIZE, &CPartitionsDlg::ChangeSelectedSize),
      msgmap::Notify(LVN_ITEMCHANGED, IDC_PART_LIST, &CPartitionsDlg::OnItemChanged),
      msgmap::Notify(NM_DBLCLK, IDC_PART_LIST, &CPartitionsDlg::OnDoubleClick),
      msgmap::Notify(LVN_KEYDOWN, IDC_PART_LIST, &CPartitionsDlg::OnListKey),
      msgmap::Help(&CPartitionsDlg::OnHelpInfo),
  });
  return &map;
}

// The combo box indexes are used directly as table indexes, so the order of the strings added in
// OnInitDialog must match the layouts and the CF_UNIT_ values.
void CPartitionsDlg::DoDataExchange(CDataExchange* pDX) {
  DDX_Check(pDX, IDC_PART_QUICK_FORMAT, m_QuickFormat);
  DDX_CBIndex(pDX, IDC_PART_LAYOUT, m_Layout);
  DDX_CBIndex(pDX, IDC_PART_UNIT, m_Unit);
}

BOOL CPartitionsDlg::OnInitDialog() {
  // Both members start at -1 when no text was set. They must be in range before Cell() indexes the
  // size table with them.
  if (m_Layout < 0 || m_Layout > 3) m_Layout = 2;
  if (m_Unit < 0 || m_Unit > 1) m_Unit = CF_UNIT_MB;
  m_List.SubclassDlgItem(IDC_PART_LIST, this);
  // The combo boxes need their strings before CDialog::OnInitDialog runs the data exchange,
  // because an index can only be selected once its entry exists.
  for (const char* n : {"1", "2", "3", "4"})
    SendDlgItemMessage(IDC_PART_LAYOUT, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(n));
  for (const char* n : {"in MB", "in %"}) SendDlgItemMessage(IDC_PART_UNIT, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(n));
  AddColumns(m_List, kLayoutColumns);
  m_Images.Create(16, 16, ILC_COLOR32 | ILC_MASK, 1, 1);
  m_Images.Add(LoadIcon(IDI_CF_DISK));
  m_List.SetImageList(&m_Images, LVSIL_SMALL);
  // The margin text is the extra width a cell's text needs in its column before the tip stays
  // away, as in GetCellToolTip.
  m_CellTip.Attach(this, &m_List, kPartitionTipMargin);
  CDialog::OnInitDialog();
  FillPartitionList();
  // SelectPartitionRow has already put the focus on the list; returning TRUE would let the dialog
  // manager move it to the first control.
  return FALSE;
}

// The tip sees messages before they are dispatched, since mouse moves over the list go to the
// list's window and not to this dialog.
BOOL CPartitionsDlg::PreTranslateMessage(MSG* msg) {
  m_CellTip.RelayMessage(msg);
  return CDialog::PreTranslateMessage(msg);
}

// Runs after a change of layout or unit and after a size change. It reads the combo boxes first
// and then builds the rows anew, so the members must agree with the controls before Cell() is
// used. The selection goes back to the first row.
void CPartitionsDlg::FillPartitionList() {
  UpdateData(TRUE);
  if (m_Layout < 0 || m_Layout > 3) m_Layout = 2;
  // A combo box without a selection delivers -1, which would index outside the table.
  if (m_Unit < 0 || m_Unit > 1) m_Unit = CF_UNIT_MB;
  m_List.DeleteAllItems();
  for (int row = 0; row < GetLayoutPartitionCount(m_Layout); ++row) AddPartitionRow(row);
  SelectPartitionRow(0);
}

void CPartitionsDlg::AddPartitionRow(int row) {
  CString number, size;
  // Row 0 becomes "1   (C:)" and row 3 becomes "4   (F:)".
  number.Format("%d   (%c:)", row + 1, 'C' + row);
  const char* name = GetLayoutPartitionName(m_Layout, row);
  // The cell lookup cannot give -1 here, because the names in kLayoutNames are exactly those that
  // GetPartitionSizeCell knows. A new name must be added in both places.
  size.Format("%d%s", *Cell(GetPartitionSizeCell(name)), m_Unit == CF_UNIT_PERCENT ? "%" : "MB");
  m_List.InsertItem(row, number, 0);
  m_List.SetItemText(row, 1, name);
  m_List.SetItemText(row, 2, size);
}

void CPartitionsDlg::SelectPartitionRow(int row) {
  m_List.SetFocus();
  m_List.SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  m_List.EnsureVisible(row, FALSE);
  UpdateChangeButton();
}

void CPartitionsDlg::UpdateChangeButton() {
  ::EnableWindow(::GetDlgItem(m_hWnd, IDC_PART_CHANGE_SIZE), m_List.GetSelectedCount() > 0 ? TRUE : FALSE);
}

void CPartitionsDlg::OnItemChanged(NMHDR*, LRESULT*) { UpdateChangeButton(); }
void CPartitionsDlg::OnDoubleClick(NMHDR*, LRESULT*) { ChangeSelectedSize(); }
void CPartitionsDlg::OnListKey(NMHDR* hdr, LRESULT*) {
  if (reinterpret_cast<NMLVKEYDOWN*>(hdr)->wVKey == VK_SPACE) ChangeSelectedSize();
}

// Shared by the button, a double click and the space bar. The last two can arrive with nothing
// selected, hence the check of the row.
void CPartitionsDlg::ChangeSelectedSize() {
  UpdateData(TRUE);
  const int row = m_List.GetNextItem(-1, LVNI_SELECTED);
  if (row < 0) return;
  const CString name = m_List.GetItemText(row, 1);
  const int cell = GetPartitionSizeCell(name);
  if (cell < 0) return;
  CCFChangePartitionSizeDlg dlg(this);
  dlg.SetPartitionName(name);
  dlg.SetSize(*Cell(cell));
  dlg.SetUnit(m_Unit);
  if (dlg.DoModal() != IDOK) return;
  *Cell(cell) = dlg.GetSize();
  // All rows are rebuilt because DATA1 and DATA2 show the same cell. Filling selects row 0, so the
  // user's row is selected again afterwards.
  FillPartitionList();
  SelectPartitionRow(row);
}

void CPartitionsDlg::OnOK() {
  if (!UpdateData(TRUE)) return;
  // Only a sum above 100 is refused: 40 + 2 * 35 = 110 keeps the dialog open, while 90 is
  // accepted. Sizes in MB are not compared with the card here.
  if (m_Unit == CF_UNIT_PERCENT && GetLayoutSizeSum(m_Layout, m_Sizes[m_Unit][m_Layout]) > 100) {
    ShowErrorString(m_hWnd, IDS_CF_PERCENT_ABOVE_100);
    return;
  }
  m_Result = ComposePartitionText(m_QuickFormat, m_Unit, m_Layout, m_Sizes[m_Unit][m_Layout]);
  EndDialog(IDOK);
}

BOOL CPartitionsDlg::OnHelpInfo(HELPINFO*) { return SendHelp(this, HID_PARTITIONS); }

// ---- CCFChangePartitionSizeDlg ----------------------------------------------------------------------

CCFChangePartitionSizeDlg::CCFChangePartitionSizeDlg(CWnd* parent) : CDialog(IDD_CHANGE_PARTITION_SIZE, parent) {}

// The range check belongs to the control exchanged just before it, so it has to follow the
// DDX_Text of the size directly.
void CCFChangePartitionSizeDlg::DoDataExchange(CDataExchange* pDX) {
  DDX_Text(pDX, IDC_CPS_SIZE, m_Size);
  // A partition has no size below 0.
  DDV_MinMaxInt(pDX, m_Size, 0, INT_MAX);
}

BOOL CCFChangePartitionSizeDlg::OnInitDialog() {
  CString prompt;
  LoadStringWithArgs(prompt, IDS_CFT_SIZE_PROMPT, m_Name);
  SetDlgItemText(IDC_CPS_PROMPT, prompt);
  SetDlgItemText(IDC_CPS_UNIT, m_Unit == CF_UNIT_PERCENT ? "%" : "MB");
  return CDialog::OnInitDialog();
}

// ---- CEditPartitionsDlg -------------------------------------------------------------------------

CEditPartitionsDlg::CEditPartitionsDlg(CWnd* parent) : CDialog(IDD_EDIT_PARTITIONS, parent) {
  // m_Layout is a plain packed block without initialisers of its own, so it is cleared here.
  std::memset(&m_Layout, 0, sizeof m_Layout);
}

const MessageMap* CEditPartitionsDlg::GetMessageMap() const {
  static const MessageMap map(CDialog::GetMessageMap(), {
      msgmap::Control(CBN_SELCHANGE, IDC_PART_COUNT, &CEditPartitionsDlg::Preset),
      msgmap::Command(IDC_PART_CHANGE_SIZE, &CEditPartitionsDlg::OnChangeSize),
      msgmap::Notify(LVN_ITEMCHANGED, IDC_PART_LIST, &CEditPartitionsDlg::OnItemChanged),
      msgmap::Help(&CEditPartitionsDlg::OnHelpInfo),
  });
  return &map;
}

void CEditPartitionsDlg::DoDataExchange(CDataExchange* pDX) {
  DDX_Control(pDX, IDC_PART_COUNT, m_Count);
  DDX_Text(pDX, IDC_PART_DEVICE, m_DeviceName);
  DDX_Text(pDX, IDC_PART_AVAILABLE, m_AvailableSize);
}

BOOL CEditPartitionsDlg::OnInitDialog() {
  m_List.SubclassDlgItem(IDC_PART_LIST, this);
  AddColumns(m_List, kDeviceColumns);
  // This attaches m_Count through DoDataExchange and puts the device name and size into their
  // controls; the strings can only be added to the combo box after it.
  CDialog::OnInitDialog();
  for (const char* n : {"1", "2", "3", "4"}) m_Count.AddString(n);
  m_Count.SetCurSel(0);
  // SetCurSel sends no CBN_SELCHANGE, so the first fill of the list is called directly.
  Preset();
  return TRUE;
}

// Cuts the " MB" off the end: "977.5 MB" has 8 characters and leaves the first 5, "977.5". A text
// of three characters or fewer gives an empty string, which atof turns into 0.
CString CEditPartitionsDlg::AvailableNumberText() const {
  const int keep = m_AvailableSize.GetLength() - 3;
  return keep > 0 ? m_AvailableSize.Left(keep) : CString();
}

// Replaces the list with the proposal for the chosen count, so percentages the user changed before
// are lost. The proposed rows add up to exactly 100, as OnOK demands; for three partitions that
// takes 34, 33 and 33.
void CEditPartitionsDlg::Preset() {
  UpdateData(TRUE);
  const CString number = AvailableNumberText();
  const double available = atof(number);
  const int count = m_Count.GetCurSel() + 1;
  m_List.DeleteAllItems();
  if (count < 1 || count > 4) return;
  for (int i = 0; i < count; ++i) {
    CString letter, percent;
    letter.Format("%c", 'C' + i);
    percent.Format("%d", kDevicePercents[count - 1][i]);
    m_List.InsertItem(i, letter);
    m_List.SetItemText(i, 1, percent);
    // A single partition shows the available size as it was given, without the detour through a
    // number.
    m_List.SetItemText(i, 2, count == 1 ? number : FormatPartMegabytes(available, kDevicePercents[count - 1][i]));
  }
}

void CEditPartitionsDlg::OnItemChanged(NMHDR*, LRESULT*) {
  ::EnableWindow(::GetDlgItem(m_hWnd, IDC_PART_CHANGE_SIZE), m_List.GetSelectedCount() > 0 ? TRUE : FALSE);
}

// Changes one row only. The other rows keep their percentages, so the sum may differ from 100
// until the user has adjusted them too; OnOK checks it.
void CEditPartitionsDlg::OnChangeSize() {
  const int row = m_List.GetNextItem(-1, LVNI_SELECTED);
  if (row < 0) return;
  CPartitionSizeDlg dlg(this);
  dlg.m_Letter = m_List.GetItemText(row, 0);
  dlg.m_SizeText = m_List.GetItemText(row, 1);
  if (dlg.DoModal() != IDOK) return;
  m_List.SetItemText(row, 1, dlg.m_SizeText);
  m_List.SetItemText(row, 2, FormatPartMegabytes(atof(AvailableNumberText()), atoi(dlg.m_SizeText)));
}

// Checks the sum, asks for confirmation, builds the block and then asks for one label per
// partition. Cancelling a label returns to the open dialog with m_Layout partly filled, so the
// block is complete only after IDOK.
void CEditPartitionsDlg::OnOK() {
  const int selection = m_Count.GetCurSel();
  const int count = selection + 1;
  int sum = 0;
  for (int i = 0; i < count && i < m_List.GetItemCount(); ++i) sum += atoi(m_List.GetItemText(i, 1));
  // No selection gives a count of 0 and a sum of 0; the selection is tested as well.
  if (selection < 0 || sum != 100) {
    ShowErrorString(m_hWnd, IDS_CFT_SUM_NOT_100);
    return;
  }
  CString question;
  LoadStringWithArgs(question, IDS_CFT_REPARTITION_QUESTION, m_DeviceName);
  if (::MessageBox(m_hWnd, question, kCaption, MB_YESNO | MB_ICONWARNING) != IDYES) return;
  // Clears what an earlier attempt, broken off at a label, may have left, so that unused sizes and
  // labels are zero.
  std::memset(&m_Layout, 0, sizeof m_Layout);
  CopyBounded(m_Layout.deviceName, sizeof m_Layout.deviceName, m_DeviceName);
  // With 34, 33 and 33 the count is 3, and the loop below writes 33 into sizes[0] and 33 into
  // sizes[1]; the 34 of the first partition is not stored.
  m_Layout.count = static_cast<BYTE>(count);
  // The controller's block (service 11, as CFCreatePart sends it): the sizes of partitions 2 to n;
  // the first partition takes the rest.
  for (int i = 1; i < count; ++i)
    PutLE32(m_Layout.sizes[i - 1], static_cast<uint32_t>(atoi(m_List.GetItemText(i, 1))));
  for (int i = 0; i < count; ++i) {
    CPartitionLabelDlg label(this);
    label.m_Letter = m_List.GetItemText(i, 0);
    if (label.DoModal() != IDOK) return;
    CopyBounded(m_Layout.labels[i], sizeof m_Layout.labels[i], label.m_Label);
  }
  EndDialog(IDOK);
}

BOOL CEditPartitionsDlg::OnHelpInfo(HELPINFO*) { return SendHelp(this, HID_EDIT_PARTITIONS); }

// ---- CPartitionLabelDlg -------------------------------------------------------------------------

CPartitionLabelDlg::CPartitionLabelDlg(CWnd* parent) : CDialog(IDD_PARTITION_LABEL, parent) {}

const MessageMap* CPartitionLabelDlg::GetMessageMap() const {
  static const MessageMap map(CDialog::GetMessageMap(), {msgmap::Help(&CPartitionLabelDlg::OnHelpInfo)});
  return &map;
}

void CPartitionLabelDlg::DoDataExchange(CDataExchange* pDX) {
  DDX_Text(pDX, IDC_PART_LETTER, m_Letter);
  DDX_Text(pDX, IDC_PART_LABEL, m_Label);
  // Checks the label exchanged just before it. With CopyBounded on the 12-byte field, a label of
  // up to 11 characters arrives whole.
  DDV_MaxChars(pDX, m_Label, 11);
}

BOOL CPartitionLabelDlg::OnInitDialog() {
  // The edit takes at most the 11 characters the 12-byte field holds with its terminator.
  ::SendDlgItemMessage(m_hWnd, IDC_PART_LABEL, EM_LIMITTEXT, 11, 0);
  return CDialog::OnInitDialog();
}

BOOL CPartitionLabelDlg::OnHelpInfo(HELPINFO*) { return SendHelp(this, HID_PARTITION_LABEL); }

// ---- CPartitionSizeDlg --------------------------------------------------------------------------

CPartitionSizeDlg::CPartitionSizeDlg(CWnd* parent) : CDialog(IDD_PARTITION_SIZE, parent) {}

const MessageMap* CPartitionSizeDlg::GetMessageMap() const {
  static const MessageMap map(CDialog::GetMessageMap(), {
      msgmap::Control(EN_CHANGE, IDC_PART_PERCENT, &CPartitionSizeDlg::UpdateOkButton),
      msgmap::Help(&CPartitionSizeDlg::OnHelpInfo),
  });
  return &map;
}

void CPartitionSizeDlg::DoDataExchange(CDataExchange* pDX) {
  // The button is attached before the percentage is exchanged: putting text into the edit sends
  // EN_CHANGE, whose handler already uses m_OkButton.
  DDX_Control(pDX, IDOK, m_OkButton);
  DDX_Text(pDX, IDC_PART_LETTER, m_Letter);
  DDX_Text(pDX, IDC_PART_PERCENT, m_SizeText);
}

// Runs on each change of the edit and once the data is loaded. During loading it must not read the
// controls back, since the exchange in the other direction is still under way; it then judges
// m_SizeText as it stands.
void CPartitionSizeDlg::UpdateOkButton() {
  if (!IsLoadingData()) UpdateData(TRUE);
  m_OkButton.EnableWindow(m_SizeText.IsEmpty() ? FALSE : TRUE);
}

void CPartitionSizeDlg::OnOK() {
  if (!UpdateData(TRUE)) return;
  // Text without a leading number gives 0 and is refused by the range check below.
  const int value = atoi(m_SizeText);
  if (value < 1 || value > 100) {
    ShowErrorString(m_hWnd, IDS_CFT_PERCENT_RANGE);
    return;
  }
  EndDialog(IDOK);
}

BOOL CPartitionSizeDlg::OnHelpInfo(HELPINFO*) { return SendHelp(this, HID_PARTITION_SIZE); }
