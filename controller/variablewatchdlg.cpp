/*
 * Shows the watched variables in a list that pulls its texts on demand, lets the user change a
 * value, and passes on whether the run continues or aborts or the watch is closed. InitState reads
 * the stored layout and must run before ApplyWindowState, whose first Relayout applies it;
 * StartWatch then loads the template. Library answers enter through WindowProc and go to m_Watch,
 * and the list fetches the new texts through RowText. A changed value goes from EditSelectedRow
 * through the modal dialog and its check to WriteItemValue. The buttons end in Finish, which
 * stores the result and calls m_Notify.
 */
#include "controller/variablewatchdlg.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "controller/qapcomlib.h"
#include "controller/variablevalue.h"
#include "platform/win/frame.h"
#include "resources/dlg_variables.h"

namespace {

const int kDefaultWidth = 550;
const int kDefaultHeight = 400;
// The smallest size for dragging, and also the smallest stored rectangle that Relayout accepts.
const int kMinTrackWidth = 470;
const int kMinTrackHeight = 140;
// In the order name, type, scope, value, like the titles below and the column numbers in RowText.
const int kDefaultColumns[4] = {180, 80, 60, 180};
const UINT kColumnTitles[4] = {IDS_WATCH_COL_NAME, IDS_WATCH_COL_TYPE, IDS_WATCH_COL_SCOPE, IDS_WATCH_COL_VALUE};
// DlgX1 of a window that was maximised when it closed.
const int kMaximisedMark = 0xFFFF;
const int kTipDelayMs = 1000;
const int kTipMaxWidth = 0x7FFF;
// A cell needs its text's width and this much more before its tip stays off.
const char kTipMargin[] = "aaa";
const char kGlobalSection[] = "Global Variables";
const COLORREF kNameColour = RGB(0, 0, 255);

}  // namespace

void RegisterVariableDialogTemplates() {
  static std::once_flag once;
  // Both dialog constructors come here; whichever runs first registers the templates, once for the
  // whole program.
  std::call_once(once, []() {
    RegisterDialogTemplates(g_VariableDialogTemplates, g_VariableDialogTemplateCount);
    RegisterIconTemplates(g_VariableIconTemplates, g_VariableIconTemplateCount);
  });
}

// ---- change-value dialog ---------------------------------------------------------------------------

CChangeVariableValueDlg::CChangeVariableValueDlg(CWnd* parent) : CDialog(IDD_CHANGE_VARIABLE_VALUE, parent) {
  RegisterVariableDialogTemplates();
  m_nIDHelp = IDH_CHANGE_VARIABLE_VALUE;
}

void CChangeVariableValueDlg::SetValue(LPCTSTR value) {
  m_Value = value ? value : "";
  // Takes one quote off each end, so the user edits the bare text. Two quotes alone become one and
  // then an empty text; a single quote is shorter than 2 and stays.
  if (m_Value.GetLength() >= 2) {
    if (m_Value[0] == '"') m_Value = m_Value.Mid(1);
    if (!m_Value.IsEmpty() && m_Value[m_Value.GetLength() - 1] == '"') m_Value = m_Value.Left(m_Value.GetLength() - 1);
  }
}

void CChangeVariableValueDlg::DoDataExchange(CDataExchange* pDX) { DDX_Text(pDX, IDC_CHANGE_VALUE, m_Value); }

BOOL CChangeVariableValueDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  CWnd* label = GetDlgItem(IDC_CHANGE_NAME);
  // A control uses its font without owning it, so m_Font has to live as long as the label.
  if (label) {
    // Arial, a line 16 pixels high, normal weight, in blue: the whole line fits the label.
    if (m_Font.CreatePixelFont(16, 0, "Arial")) label->SetFont(&m_Font);
    SetControlTextColor(label->m_hWnd, kNameColour);
    label->SetWindowText(m_VariableName);
  }
  return TRUE;
}

// A value that fails the check keeps the dialog open: CheckVariableInput has already shown the
// error, and the focus returns to the edit field. After IDOK the caller reads the checked text
// from m_Value.
void CChangeVariableValueDlg::OnOK() {
  if (!UpdateData(TRUE)) return;
  if (CheckVariableInput(m_Value, m_DataType, m_hWnd)) {
    EndDialog(IDOK);
    return;
  }
  CWnd* edit = GetDlgItem(IDC_CHANGE_VALUE);
  if (edit) GotoDlgCtrl(edit);
}

// ---- watch window ------------------------------------------------------------------------------------

CVariableWatchDlg::CVariableWatchDlg() : CDialog(IDD_VARIABLE_WATCH, nullptr) {
  RegisterVariableDialogTemplates();
  m_hIcon = LoadIcon(IDI_VARIABLE_WATCH);
}

// The window goes while the list and the layout it saves still exist.
CVariableWatchDlg::~CVariableWatchDlg() {
  // From the base class destructor WM_DESTROY would no longer reach the WindowProc of this class,
  // and the layout would not be saved.
  if (m_hWnd) DestroyWindow();
}

const MessageMap* CVariableWatchDlg::GetMessageMap() const {
  static const MessageMap map(CDialog::GetMessageMap(),
                              {msgmap::Command(IDC_WATCH_CONTINUE, &CVariableWatchDlg::OnContinue),
                               msgmap::Command(IDC_WATCH_CLOSE, &CVariableWatchDlg::OnCloseWatch),
                               msgmap::Command(IDC_WATCH_ABORT, &CVariableWatchDlg::OnAbortRun),
                               msgmap::Notify(LVN_GETDISPINFO, IDC_WATCH_LIST, &CVariableWatchDlg::OnGetDispInfo),
                               msgmap::Notify(NM_DBLCLK, IDC_WATCH_LIST, &CVariableWatchDlg::OnDoubleClick),
                               msgmap::Notify(LVN_KEYDOWN, IDC_WATCH_LIST, &CVariableWatchDlg::OnListKey)});
  return &map;
}

LRESULT CVariableWatchDlg::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_QAPRESPONSE) {
    // wParam is the handle of the answer, lParam the row index or -1 for a write.
    m_Watch.OnResponse(static_cast<DWORD>(wParam), lParam);
    return 0;
  }
  if (msg == WM_GETMINMAXINFO) {
    OnGetMinMaxInfo(reinterpret_cast<MINMAXINFO*>(lParam));
    return 0;
  }
  if (msg == WM_SIZE) {
    LRESULT r = CDialog::WindowProc(msg, wParam, lParam);
    // Sizes that arrive before ApplyWindowState place nothing, so they do not use up the one-time
    // layout.
    if (m_SizingEnabled) Relayout();
    return r;
  }
  // A window gets WM_DESTROY before its children are destroyed, so the column widths can still be
  // read here.
  if (msg == WM_DESTROY) SaveLayout();
  return CDialog::WindowProc(msg, wParam, lParam);
}

void CVariableWatchDlg::DoDataExchange(CDataExchange* pDX) { DDX_Control(pDX, IDC_WATCH_LIST, m_List); }

// A column's width before the user sized it: its default, or wider where its head needs more, so
// that no head is cut.
int CVariableWatchDlg::DefaultColumnWidth(int column) const {
  return std::max(kDefaultColumns[column], m_List.GetHeadWidth(column));
}

BOOL CVariableWatchDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  SetIcon(m_hIcon, TRUE);
  SetIcon(m_hIcon, FALSE);
  m_List.SetExtendedStyle(m_List.GetExtendedStyle() | LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
  m_Images.Create(16, 16, 0, 2, 0);
  // The order fixes the image numbers OnGetDispInfo returns: 0 for a row with a value, 1 for N/A.
  m_Images.Add(LoadIcon(IDI_WATCH_VALUE));
  m_Images.Add(LoadIcon(IDI_WATCH_NO_VALUE));
  m_List.SetImageList(&m_Images, LVSIL_SMALL);
  for (int i = 0; i < 4; ++i) {
    CString title;
    title.LoadString(kColumnTitles[i]);
    m_List.InsertColumn(i, title, LVCFMT_LEFT, kDefaultColumns[i]);
    // The head can be measured only once the column exists, so the final width is set after
    // inserting it.
    m_List.SetColumnWidth(i, DefaultColumnWidth(i));
  }
  m_CellTip.Attach(this, &m_List, kTipMargin, kTipDelayMs, kTipMaxWidth);
  // The tip takes its text from the same place as the list, so both show the same content.
  m_CellTip.SetCellText([this](int row, int column) { return RowText(row, column); });
  return TRUE;
}

void CVariableWatchDlg::OnGetMinMaxInfo(MINMAXINFO* info) {
  // The first query comes while the window is created: it passes unchanged.
  if (m_FirstMinMax) {
    m_FirstMinMax = 0;
    return;
  }
  if (info) info->ptMinTrackSize = POINT{kMinTrackWidth, kMinTrackHeight};
}

BOOL CVariableWatchDlg::PreTranslateMessage(MSG* msg) {
  // The tip sees each message first, even the Return key that is taken below.
  m_CellTip.RelayMessage(msg);
  // Return in the list edits the selected row, as a double click does; the default button
  // ("continue the run") does not take it.
  if (msg && msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN && m_List.m_hWnd &&
      ::GetFocus() == m_List.m_hWnd) {
    EditSelectedRow();
    return TRUE;
  }
  return CDialog::PreTranslateMessage(msg);
}

void CVariableWatchDlg::InitState() {
  m_FirstSize = 1;
  // Holds back Relayout until ApplyWindowState, when m_Layout has been read.
  m_SizingEnabled = 0;
  m_Result = WATCH_RESULT_WAITING;
  CSettingsStore store;
  store.ReadVariableWatch(m_Layout);
}

void CVariableWatchDlg::ApplyWindowState() {
  // The flag must be set before the message is sent, or WindowProc would skip Relayout.
  // SendMessage returns only after the layout is applied, so maximising comes last and the
  // rectangle set there stays as the restored size.
  m_SizingEnabled = 1;
  SendMessage(WM_SIZE, SIZE_RESTORED, 0);
  if (m_Layout.DlgX1 == kMaximisedMark) ShowWindow(SW_MAXIMIZE);
}

void CVariableWatchDlg::Relayout() {
  if (m_FirstSize) {
    // Cleared first, because MoveWindow below sends WM_SIZE and so enters Relayout again; that
    // inner call must only place the controls.
    m_FirstSize = 0;
    const TVariableWatchLayout& l = m_Layout;
    int values[8] = {l.DlgX1, l.DlgY1, l.DlgX2, l.DlgY2, l.ColName, l.ColType, l.ColScope, l.ColValue};
    BOOL stored = TRUE;
    // One negative value among the eight makes the whole layout count as not stored, and the
    // default column widths are used too.
    for (int v : values) stored = stored && v >= 0;
    // A stored 100, 80, 700, 500 gives 600 by 420. That is above the minimum of 470 by 140 and is
    // used if it fits the screen.
    int w = l.DlgX2 - l.DlgX1, h = l.DlgY2 - l.DlgY1;
    // A stored rectangle larger than the screen's work area (or without room for the window)
    // is not used: the window is centred at its default size.
    const int screenW = ::GetSystemMetrics(SM_CXFULLSCREEN), screenH = ::GetSystemMetrics(SM_CYFULLSCREEN);
    // The mark 65535 stands in place of the left edge, so the width is meaningless: a right edge
    // of 1920 gives -63615. This case must therefore be tested before the size.
    const bool maximised = l.DlgX1 == kMaximisedMark;
    if (stored && maximised) {
      int columns[4] = {l.ColName, l.ColType, l.ColScope, l.ColValue};
      for (int i = 0; i < 4; ++i) m_List.SetColumnWidth(i, columns[i]);
      MoveWindow(0, 0, kDefaultWidth, kDefaultHeight);
      CenterWindow();
    } else if (stored && w >= kMinTrackWidth && h >= kMinTrackHeight && w <= screenW && h <= screenH) {
      MoveWindow(l.DlgX1, l.DlgY1, w, h);
      int columns[4] = {l.ColName, l.ColType, l.ColScope, l.ColValue};
      for (int i = 0; i < 4; ++i) m_List.SetColumnWidth(i, columns[i]);
    } else {
      // A stored layout whose rectangle is not used keeps its column widths.
      MoveWindow(0, 0, kDefaultWidth, kDefaultHeight);
      CenterWindow();
      const int columns[4] = {l.ColName, l.ColType, l.ColScope, l.ColValue};
      for (int i = 0; i < 4; ++i) m_List.SetColumnWidth(i, stored ? columns[i] : DefaultColumnWidth(i));
    }
  }
  RECT r{};
  // The outer size of the window is used, so the sums below also take off the frame and the title
  // bar.
  GetWindowRect(&r);
  int w = r.right - r.left, h = r.bottom - r.top;
  int c = ::GetSystemMetrics(SM_CYSIZE);
  if (m_List.m_hWnd) m_List.MoveWindow(0, 0, w - 10, h - c - 63);
  // The buttons start 10 pixels below the list. With a window of 550 by 400 and c = 22 the list is
  // 540 by 315 and y is 325; the buttons start at x = 10, 195 and 380.
  int y = h - c - 53;
  if (CWnd* b = GetDlgItem(IDC_WATCH_CONTINUE)) b->MoveWindow(10, y, 130, 38);
  if (CWnd* b = GetDlgItem(IDC_WATCH_CLOSE)) b->MoveWindow((w - 130) / 2 - 15, y, 130, 38);
  if (CWnd* b = GetDlgItem(IDC_WATCH_ABORT)) b->MoveWindow(w - 170, y, 130, 38);
}

void CVariableWatchDlg::SaveLayout() {
  // Without a list there are no column widths to store, so the saved layout stays as it is.
  if (!m_List.m_hWnd) return;
  RECT r{};
  GetWindowRect(&r);
  TVariableWatchLayout l{static_cast<int>(r.left), static_cast<int>(r.top), static_cast<int>(r.right),
                         static_cast<int>(r.bottom), m_List.GetColumnWidth(0), m_List.GetColumnWidth(1),
                         m_List.GetColumnWidth(2), m_List.GetColumnWidth(3)};
  // The mark replaces the left edge; ApplyWindowState maximises the window when it finds it.
  if (::IsZoomed(m_hWnd)) l.DlgX1 = kMaximisedMark;
  CSettingsStore store;
  store.WriteVariableWatch(l);
}

void CVariableWatchDlg::StartWatch() {
  // OnContinue hides these two buttons and renames the third, so each start puts them back.
  if (CWnd* b = GetDlgItem(IDC_WATCH_CONTINUE)) b->ShowWindow(SW_SHOW);
  if (CWnd* b = GetDlgItem(IDC_WATCH_ABORT)) b->ShowWindow(SW_SHOW);
  CString text;
  text.LoadString(IDS_WATCH_CLOSE_AND_CONTINUE);
  if (CWnd* b = GetDlgItem(IDC_WATCH_CLOSE)) b->SetWindowText(text);
  // Window and list must be set before loading: the links are created with the window as receiver
  // of their reports, and the loader repaints the list.
  m_Watch.SetOwnerWindow(m_hWnd);
  m_Watch.SetListControl(&m_List);
  m_Watch.LoadTemplate();
  m_List.SetFocus();
  // Selecting the first row lets Return or Space edit it at once.
  m_List.SetItemState(0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  m_List.SetSelectionMark(0);
  m_List.EnsureVisible(0, FALSE);
}

void CVariableWatchDlg::Finish(int result) {
  // Stored before the callback runs, so the callback can already read it.
  m_Result = result;
  if (m_Notify) m_Notify();
}

// The window stays open and goes on showing values while the run continues; only the close button
// remains, with a text that no longer mentions continuing.
void CVariableWatchDlg::OnContinue() {
  if (CWnd* b = GetDlgItem(IDC_WATCH_CONTINUE)) b->ShowWindow(SW_HIDE);
  CString text;
  text.LoadString(IDS_WATCH_CLOSE);
  if (CWnd* b = GetDlgItem(IDC_WATCH_CLOSE)) b->SetWindowText(text);
  if (CWnd* b = GetDlgItem(IDC_WATCH_ABORT)) b->ShowWindow(SW_HIDE);
  Finish(WATCH_RESULT_CONTINUE);
}

void CVariableWatchDlg::OnCloseWatch() {
  // Hidden, not destroyed, so the window handle stays valid as receiver of the reports.
  ShowWindow(SW_HIDE);
  Finish(WATCH_RESULT_CLOSE);
}

void CVariableWatchDlg::OnAbortRun() {
  ShowWindow(SW_HIDE);
  Finish(WATCH_RESULT_ABORT);
}

void CVariableWatchDlg::Abort() { OnAbortRun(); }

// Cancelling counts as closing the watch, so the callback is told in this case too.
void CVariableWatchDlg::OnCancel() { OnCloseWatch(); }

void CVariableWatchDlg::OnOK() {
  // Enter in the list edits its row; elsewhere it does nothing.
  if (::GetFocus() == m_List.m_hWnd) EditSelectedRow();
}

// The one source of cell texts for the list, the tip and the edit dialog. A row outside the items
// gives an empty text, so a late request from the list does no harm.
CString CVariableWatchDlg::RowText(int row, int column) const {
  const auto& items = m_Watch.GetItems();
  if (row < 0 || static_cast<size_t>(row) >= items.size()) return CString();
  const TWatchItem& w = *items[static_cast<size_t>(row)];
  // Until its scope is known, a row is blank in all columns, and EditSelectedRow refuses it
  // because its name is empty.
  if (w.szScope[0] == 0) return CString();
  switch (column) {
    case 0: {
      if (w.szAlias[0]) return CString(w.szAlias);
      CString name;
      if (CString(w.szSection).CompareNoCase(kGlobalSection) == 0)
        name = w.szVariable;
      else
        name.Format("[%s].%s", w.szSection, w.szVariable);
      // Section and variable can make up to 545 characters with brackets and dot; the cell shows
      // the first 250.
      return name.Left(250);
    }
    case 1: return CString(w.szType);
    case 2: return CString(w.szScope);
    default: return CString(w.szValue);
  }
}

void CVariableWatchDlg::OnGetDispInfo(NMHDR* hdr, LRESULT* result) {
  *result = 0;
  NMLVDISPINFO* info = reinterpret_cast<NMLVDISPINFO*>(hdr);
  LVITEM& item = info->item;
  if (item.mask & LVIF_TEXT && item.pszText && item.cchTextMax > 0) {
    CString text = RowText(item.iItem, item.iSubItem);
    // Cut to the list's own buffer with room for the end mark: of 260 characters at most 259 are
    // text.
    int n = text.GetLength() < item.cchTextMax - 1 ? text.GetLength() : item.cchTextMax - 1;
    std::memcpy(item.pszText, text.GetString(), static_cast<size_t>(n));
    item.pszText[n] = 0;
  }
  if (item.mask & LVIF_IMAGE) item.iImage = RowText(item.iItem, 3) == "N/A" ? 1 : 0;
}

void CVariableWatchDlg::OnDoubleClick(NMHDR*, LRESULT* result) {
  *result = 0;
  EditSelectedRow();
}

void CVariableWatchDlg::OnListKey(NMHDR* hdr, LRESULT* result) {
  *result = 0;
  // Only Space is handled here; Return is taken earlier, in PreTranslateMessage.
  if (reinterpret_cast<NMLVKEYDOWN*>(hdr)->wVKey == VK_SPACE) EditSelectedRow();
}

void CVariableWatchDlg::EditSelectedRow() {
  int row = m_List.GetNextItem(-1, LVNI_SELECTED);
  if (row < 0) return;
  // A row marked N/A cannot be changed.
  if (RowText(row, 3) == "N/A" || RowText(row, 0).IsEmpty()) return;
  // Reports go on arriving while the dialog is open, but it works on the texts copied here. The
  // row itself changes only when a report brings the written value back.
  CChangeVariableValueDlg dlg(this);
  dlg.SetVariableName(RowText(row, 0));
  dlg.SetDataType(RowText(row, 1));
  dlg.SetValue(RowText(row, 3));
  if (dlg.DoModal() == IDOK) m_Watch.WriteItemValue(row, dlg.m_Value);
}
