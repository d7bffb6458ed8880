// The disk choice, the USB-drive choice and the 64 MB card-type question, and the 64 MB geometry
// rule that asks it.
#include "compactflash/cfdialogs.h"

#include "compactflash/cftext.h"
#include "core/process.h"
#include "core/settings.h"
#include "core/textutil.h"
#include "platform/win/app.h"
#include "platform/win/commdlg.h"
#include "platform/win/picture.h"
#include "resources/dlg_cf.h"
#include "resources/pictures.h"

namespace {

// One list column. Its place in the array is its column index, which the row-filling code and both
// OnOK methods use as bare numbers, so moving an entry means changing those as well.
struct TColumn {
  UINT stringId;
  int width;
  int format;
};
// CSelectDiskDlg::FillList writes these columns by index, and OnOK reads 0, 2 and 3 back as
// results.
const TColumn kDiskColumns[] = {
    {IDS_CF_DISK_NUMBER_COLUMN, 60, LVCFMT_LEFT}, {IDS_CF_DRIVES_COLUMN, 130, LVCFMT_CENTER},
    {IDS_CF_SIZE_COLUMN, 70, LVCFMT_CENTER},      {IDS_CF_VENDOR_COLUMN, 180, LVCFMT_CENTER},
    {IDS_CF_BUS_COLUMN, 80, LVCFMT_CENTER},
};
const TColumn kUsbColumns[] = {
    {IDS_CF_TARGET_COLUMN, 100, LVCFMT_LEFT},
    {IDS_CF_VENDOR_COLUMN, 200, LVCFMT_CENTER},
    {IDS_CF_SIZE_COLUMN, 90, LVCFMT_CENTER},
    {IDS_CF_FREE_COLUMN, 90, LVCFMT_RIGHT},
};

// N is deduced from the table, so adding an entry to it is enough to add the column.
template <size_t N>
void AddColumns(CListCtrl& list, const TColumn (&columns)[N]) {
  for (size_t i = 0; i < N; ++i)
    list.InsertColumn(static_cast<int>(i), LoadText(columns[i].stringId), columns[i].format, columns[i].width);
  // In a report list only the first column reacts to a click by default; the added style makes the
  // whole row selectable, and the OR keeps the styles already set.
  list.SetExtendedStyle(list.GetExtendedStyle() | LVS_EX_FULLROWSELECT);
}

// An empty list is left without a selection, which is what makes UpdateOkButton grey the OK
// button.
void SelectFirstRow(CListCtrl& list) {
  if (list.GetItemCount() <= 0) return;
  list.SetItemState(0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  list.EnsureVisible(0, FALSE);
}

// Nobody at the screen must not pick a card: the dialog's default answer becomes Cancel.
void CancelByDefaultWithNobodyThere(CDialog* dlg) {
  if (NoDisplay()) dlg->SetDefID(IDCANCEL);
}

// The cell tips of both lists: shown after a second, one line however long.
const int kTipDelayMs = 1000;
const int kTipMaxWidth = 0x7FFF;
const char kDiskTipMargin[] = "aaa";
const char kUsbTipMargin[] = "aaaaaa";

}  // namespace

// ---- CSelectDiskDlg -----------------------------------------------------------------------------

CSelectDiskDlg::CSelectDiskDlg(CWnd* parent) : CDialog(IDD_SELECT_DISK, parent) { m_nIDHelp = HID_SELECT_DISK; }

// The map is built on the first call and then shared by all instances; messages it doesn't list go
// on to the CDialog map.
const MessageMap* CSelectDiskDlg::GetMessageMap() const {
  static const MessageMap map(CDialog::GetMessageMap(), {
      msgmap::Command(IDC_SHOW_FIXED_DISKS, &CSelectDiskDlg::OnShowFixedDisks),
      msgmap::Notify(LVN_ITEMCHANGED, IDC_DISK_LIST, &CSelectDiskDlg::OnItemChanged),
      msgmap::Notify(NM_DBLCLK, IDC_DISK_LIST, &CSelectDiskDlg::OnDoubleClick),
  });
  return &map;
}

// The order matters: the list must be attached before it is used, and the check box must hold its
// final state before FillList, which reads that state back from the control.
BOOL CSelectDiskDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  m_List.SubclassDlgItem(IDC_DISK_LIST, this);
  // A locked box keeps the m_ShowFixedDisks the caller set. An unlocked one takes the stored
  // setting, overwriting the caller's value.
  if (m_LockShowFixedDisks) {
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_SHOW_FIXED_DISKS), FALSE);
  } else {
    CSettingsStore store;
    TGenerateCFCommonOptions common;
    store.ReadGenerateCFCommon(common);
    m_ShowFixedDisks = common.ShowFixedDisks ? TRUE : FALSE;
  }
  ::SendMessage(::GetDlgItem(m_hWnd, IDC_SHOW_FIXED_DISKS), BM_SETCHECK, m_ShowFixedDisks ? 1 : 0, 0);
  AddColumns(m_List, kDiskColumns);
  m_CellTip.Attach(this, &m_List, kDiskTipMargin, kTipDelayMs, kTipMaxWidth);
  FillList();
  CancelByDefaultWithNobodyThere(this);
  ::SetForegroundWindow(m_hWnd);
  return TRUE;
}

BOOL CSelectDiskDlg::PreTranslateMessage(MSG* msg) {
  m_CellTip.RelayMessage(msg);
  return CDialog::PreTranslateMessage(msg);
}

// Rebuilds the list from a new enumeration. Row i, m_DiskNumbers[i] and m_DiskSizes[i] describe
// the same disk, so all three are emptied and filled together.
void CSelectDiskDlg::FillList() {
  CWaitCursor wait;
  // The check box decides, not the member, so OnShowFixedDisks has nothing to do but call this
  // method.
  m_ShowFixedDisks =
      ::SendMessage(::GetDlgItem(m_hWnd, IDC_SHOW_FIXED_DISKS), BM_GETCHECK, 0, 0) == 1 ? TRUE : FALSE;
  m_DiskNumbers.RemoveAll();
  m_DiskSizes.RemoveAll();
  m_List.DeleteAllItems();
  CArray<TRemovableDisk> disks;
  // With no engine the list stays empty and OK stays disabled.
  if (m_Engine) m_Engine->EnumerateDisks(disks);
  for (const TRemovableDisk& d : disks) {
    // A skipped disk uses up no row. If only the disk with diskNumber 2 is listed, its row shows 1
    // while m_DiskNumbers[0] is 2.
    if (!IsListedDisk(d, m_ShowFixedDisks)) continue;
    const int row = m_List.GetItemCount();
    CString number, size;
    number.Format("%u", static_cast<unsigned>(row + 1));
    // The exact byte count is kept apart as decimal text, because the size column shows d.sizeText
    // instead.
    size.Format("%lld", static_cast<long long>(d.size));
    m_List.InsertItem(row, number, 0);
    m_List.SetItemText(row, 1, d.driveLetters);
    m_List.SetItemText(row, 2, d.sizeText);
    m_List.SetItemText(row, 3, d.deviceName);
    m_List.SetItemText(row, 4, d.busName);
    m_DiskNumbers.Add(d.diskNumber);
    m_DiskSizes.Add(size);
  }
  SelectFirstRow(m_List);
  // Called directly because filling an empty list with nothing brings no item-changed
  // notification.
  UpdateOkButton();
}

void CSelectDiskDlg::UpdateOkButton() {
  ::EnableWindow(::GetDlgItem(m_hWnd, IDOK), m_List.GetSelectedCount() == 1 ? TRUE : FALSE);
}

void CSelectDiskDlg::OnShowFixedDisks() { FillList(); }

void CSelectDiskDlg::OnItemChanged(NMHDR*, LRESULT*) { UpdateOkButton(); }

// A double click below the last row also arrives here; OnOK ignores it when no row is selected.
void CSelectDiskDlg::OnDoubleClick(NMHDR*, LRESULT*) { OnOK(); }

// Copies the selected row into the result members, stores the check box state and closes. Without
// a valid row it returns early, so the dialog stays open and the results stay untouched.
void CSelectDiskDlg::OnOK() {
  const int row = m_List.GetNextItem(-1, LVNI_SELECTED);
  if (row < 0 || row >= m_DiskNumbers.GetSize()) return;
  m_DiskNumber = m_DiskNumbers[row];
  m_NumberText = m_List.GetItemText(row, 0);
  m_SizeBytesText = m_DiskSizes[row];
  m_SizeText = m_List.GetItemText(row, 2);
  m_DeviceName = m_List.GetItemText(row, 3);
  CSettingsStore store;
  TGenerateCFCommonOptions common;
  // The whole option set is read first so that writing it back changes ShowFixedDisks alone.
  store.ReadGenerateCFCommon(common);
  common.ShowFixedDisks = m_ShowFixedDisks ? 1 : 0;
  store.WriteGenerateCFCommon(common);
  EndDialog(IDOK);
}

// ---- CSelectUSBDeviceDlg ------------------------------------------------------------------------

CSelectUSBDeviceDlg::CSelectUSBDeviceDlg(CWnd* parent) : CDialog(IDD_SELECT_USB_DEVICE, parent) {
  m_nIDHelp = HID_SELECT_USB_DEVICE;
  m_Engine.SetSilent(TRUE);
  // The library is tried only on NT-family Windows whose version is not 4.
  m_UseLibrary = IsWindowsNT() && GetWindowsVersion() != 4 ? TRUE : FALSE;
  // A failed load clears the flag, so the enumeration is told to do without the library and the
  // destructor has nothing to unload.
  if (m_UseLibrary && !m_Engine.LoadDiskImageLibrary()) m_UseLibrary = FALSE;
}

// The flag is still TRUE only if the constructor's load succeeded, which pairs each unload with a
// load.
CSelectUSBDeviceDlg::~CSelectUSBDeviceDlg() {
  if (m_UseLibrary) m_Engine.UnloadDiskImageLibrary();
}

const MessageMap* CSelectUSBDeviceDlg::GetMessageMap() const {
  static const MessageMap map(CDialog::GetMessageMap(), {
      msgmap::Notify(LVN_ITEMCHANGED, IDC_USB_LIST, &CSelectUSBDeviceDlg::OnItemChanged),
      msgmap::Notify(NM_DBLCLK, IDC_USB_LIST, &CSelectUSBDeviceDlg::OnDoubleClick),
  });
  return &map;
}

// The devices are enumerated once, here; a drive plugged in while the dialog is open does not
// appear.
BOOL CSelectUSBDeviceDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  CWaitCursor wait;
  m_List.SubclassDlgItem(IDC_USB_LIST, this);
  AddColumns(m_List, kUsbColumns);
  // The single icon added next gets index 0, the image index InsertItem is given for each row.
  m_Images.Create(16, 16, ILC_COLOR32 | ILC_MASK, 1, 1);
  m_Images.Add(LoadIcon(IDI_CF_DISK));
  m_List.SetImageList(&m_Images, LVSIL_SMALL);
  m_CellTip.Attach(this, &m_List, kUsbTipMargin, kTipDelayMs, kTipMaxWidth);
  CArray<TUSBDevice> devices;
  m_Engine.EnumerateUSBDevices(devices, m_UseLibrary);
  for (const TUSBDevice& d : devices) {
    const int row = m_List.GetItemCount();
    m_List.InsertItem(row, d.rootPath, 0);
    m_List.SetItemText(row, 1, d.deviceName);
    m_List.SetItemText(row, 2, d.sizeText);
    m_List.SetItemText(row, 3, d.freeText);
  }
  SelectFirstRow(m_List);
  UpdateOkButton();
  CancelByDefaultWithNobodyThere(this);
  return TRUE;
}

BOOL CSelectUSBDeviceDlg::PreTranslateMessage(MSG* msg) {
  m_CellTip.RelayMessage(msg);
  return CDialog::PreTranslateMessage(msg);
}

void CSelectUSBDeviceDlg::UpdateOkButton() {
  ::EnableWindow(::GetDlgItem(m_hWnd, IDOK), m_List.GetSelectedCount() > 0 ? TRUE : FALSE);
}

void CSelectUSBDeviceDlg::OnItemChanged(NMHDR*, LRESULT*) { UpdateOkButton(); }

void CSelectUSBDeviceDlg::OnDoubleClick(NMHDR*, LRESULT*) { OnOK(); }

void CSelectUSBDeviceDlg::OnOK() {
  // Starting from -1 makes the search include row 0.
  const int row = m_List.GetNextItem(-1, LVNI_SELECTED);
  if (row >= 0) {
    m_TargetDirectory = m_List.GetItemText(row, 0);
    m_DeviceName = m_List.GetItemText(row, 1);
  }
  EndDialog(IDOK);
}

// ---- CWarning64MBCFDlg --------------------------------------------------------------------------

CWarning64MBCFDlg::CWarning64MBCFDlg(CWnd* parent) : CDialog(IDD_WARNING_64MB_CF, parent) {
  // Loaded before the window exists, so that OnInitDialog can hand the bitmaps to the buttons.
  m_FourHeadsPicture.LoadBitmap(IDB_CF_CARD_TYPE_A);
  m_EightHeadsPicture.LoadBitmap(IDB_CF_CARD_TYPE_B);
}

// The first ControlRange runs from the SiliconSystems id to the SanDisk id, so these ids must keep
// that order. Cancel has its own entry so that m_FocusId also notices the focus leaving the
// pictures.
const MessageMap* CWarning64MBCFDlg::GetMessageMap() const {
  static const MessageMap map(CDialog::GetMessageMap(), {
      msgmap::Command(IDC_CF_TYPE_SILICONSYSTEMS, &CWarning64MBCFDlg::OnFourHeads),
      msgmap::Command(IDC_CF_TYPE_SANDISK, &CWarning64MBCFDlg::OnEightHeads),
      msgmap::ControlRange(BN_SETFOCUS, IDC_CF_TYPE_SILICONSYSTEMS, IDC_CF_TYPE_SANDISK,
                           &CWarning64MBCFDlg::OnFocusReceived),
      msgmap::ControlRange(BN_SETFOCUS, IDCANCEL, IDCANCEL, &CWarning64MBCFDlg::OnFocusReceived),
      msgmap::Message(WM_CF_FOCUS_SANDISK, &CWarning64MBCFDlg::OnFocusSanDisk),
      msgmap::CtlColor(&CWarning64MBCFDlg::OnCtlColor),
      msgmap::Simple(WM_DESTROY, &CWarning64MBCFDlg::OnDestroy),
  });
  return &map;
}

BOOL CWarning64MBCFDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  m_BackgroundColor = GetSysColor(COLOR_MENU);
  m_BackgroundBrush.CreateSolidBrush(m_BackgroundColor);
  // Each picture button carries the caption above it as its own text and shows its card's picture.
  const struct {
    int button, caption;
    HBITMAP picture;
  } kPairs[] = {{IDC_CF_TYPE_SILICONSYSTEMS, IDC_CF_CAPTION_SILICONSYSTEMS, m_FourHeadsPicture},
                {IDC_CF_TYPE_SANDISK, IDC_CF_CAPTION_SANDISK, m_EightHeadsPicture}};
  for (const auto& p : kPairs) {
    // Holds 255 characters and the terminator, so a longer caption is cut. The zero fill leaves an
    // empty text if nothing is read.
    char text[256] = {};
    ::GetDlgItemText(m_hWnd, p.caption, text, sizeof text);
    ::SetDlgItemText(m_hWnd, p.button, text);
    // A temporary wrapper around the existing control. Detach must come before it goes out of
    // scope, or its destructor would destroy the button's window.
    CButton button;
    button.Attach(::GetDlgItem(m_hWnd, p.button));
    button.SetBitmap(p.picture);
    button.Detach();
  }
  ::SetFocus(::GetDlgItem(m_hWnd, IDC_CF_TYPE_SANDISK));
  // The layer gives the first tab stop the focus after this; the posted message puts it back.
  ::PostMessage(m_hWnd, WM_CF_FOCUS_SANDISK, 0, 0);
  CancelByDefaultWithNobodyThere(this);
  // FALSE is the dialog-procedure answer for a focus that has already been set.
  return FALSE;
}

LRESULT CWarning64MBCFDlg::OnFocusSanDisk(WPARAM, LPARAM) {
  ::SetFocus(::GetDlgItem(m_hWnd, IDC_CF_TYPE_SANDISK));
  return 0;
}

void CWarning64MBCFDlg::OnFocusReceived(UINT id) { m_FocusId = static_cast<int>(id); }

// The picture button holding the focus gets a red rounded frame 4 pixels wide around it; the
// other one's frame is painted over in the background colour. The dialog and its texts take the
// background brush.
HBRUSH CWarning64MBCFDlg::OnCtlColor(CCtlColorDC* dc, CWnd* control, UINT ctlColor) {
  // Without a control the id is 0, which matches neither picture, so only the brush is returned.
  const int id = control ? control->GetDlgCtrlID() : 0;
  if (dc && ctlColor == CTLCOLOR_BTN && (id == IDC_CF_TYPE_SILICONSYSTEMS || id == IDC_CF_TYPE_SANDISK)) {
    CRect frame;
    control->GetClientRect(frame);
    // A client area of 100 by 80 becomes (-4, -4) to (104, 84). FrameRgn paints inward from the
    // region's edge, so a thickness of 4 fills just this added margin.
    frame.InflateRect(4, 4);
    CRgn region;
    region.CreateRoundRectRgn(frame.left, frame.top, frame.right, frame.bottom, 4, 4);
    CBrush brush;
    brush.CreateSolidBrush(id == m_FocusId ? RGB(255, 0, 0) : m_BackgroundColor);
    dc->FrameRgn(&region, &brush, 4, 4);
  }
  return m_BackgroundBrush;
}

// The pictures are loaded in the constructor and deleted with the window, so one object serves one
// DoModal.
void CWarning64MBCFDlg::OnDestroy() {
  m_FourHeadsPicture.DeleteObject();
  m_EightHeadsPicture.DeleteObject();
}

// The button's id is the end code, which Resolve64MBGeometry turns into a head count.
void CWarning64MBCFDlg::OnFourHeads() { EndDialog(IDC_CF_TYPE_SILICONSYSTEMS); }

void CWarning64MBCFDlg::OnEightHeads() { EndDialog(IDC_CF_TYPE_SANDISK); }

// The base OnOK is not called, so Enter cannot end the dialog with IDOK, a code
// Resolve64MBGeometry would take as a refusal.
void CWarning64MBCFDlg::OnOK() {
  // Enter picks the picture button that has the focus and does nothing otherwise.
  if (m_FocusId == IDC_CF_TYPE_SILICONSYSTEMS || m_FocusId == IDC_CF_TYPE_SANDISK) EndDialog(m_FocusId);
}

// ---- the 64 MB rule -----------------------------------------------------------------------------

BOOL Resolve64MBGeometry(LPCTSTR label, LPCTSTR deviceText, ULONGLONG size, TCFGeometry* geometry, CWnd* parent,
                         int* dialogResult) {
  // Both outputs are reset before any return, so a caller never sees values left from an earlier
  // call.
  if (geometry) *geometry = TCFGeometry();
  if (dialogResult) *dialogResult = 0;
  // TRUE means go on: another label, or a null one, needs no special geometry and leaves the
  // default one in place.
  if (CString(label ? label : "").CompareNoCase("64MB") != 0) return TRUE;
  const CString device = deviceText ? deviceText : "";
  // Find is case-sensitive, so the search for SANDISK runs on an upper-case copy.
  CString upper = device;
  upper.MakeUpper();
  int heads = 0;
  // The first match wins: a 65601536-byte card gets 4 heads even if its text contains SANDISK.
  // SILICONS must start the text, while SANDISK may stand anywhere in it; both ignore case.
  if (size == 65601536ull || size == 65028096ull || device.Left(8).CompareNoCase("SILICONS") == 0) {
    heads = 4;
  } else if (size == 64225280ull || size == 63995904ull || upper.Find("SANDISK") >= 0) {
    heads = 8;
  } else {
    CWarning64MBCFDlg dlg(parent);
    const int result = static_cast<int>(dlg.DoModal());
    if (dialogResult) *dialogResult = result;
    // Any other end code, such as IDCANCEL, returns FALSE with the geometry still at its default.
    if (result == IDC_CF_TYPE_SILICONSYSTEMS)
      heads = 4;
    else if (result == IDC_CF_TYPE_SANDISK)
      heads = 8;
    else
      return FALSE;
  }
  // The geometry pointer may be null; the question is asked all the same. A cylinder comes to 4 *
  // 32 * 512 = 65536 bytes with 4 heads and 131072 with 8.
  if (geometry) {
    geometry->heads = heads;
    geometry->sectorsPerTrack = 32;
    geometry->bytesPerSector = 512;
  }
  return TRUE;
}
