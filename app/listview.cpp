// The list view of command lines: the rows, their display, insert, delete, clipboard, remarks,
// keys, drag and drop, tool tips, the context menu, the log-file commands and printing's page
// breaks.
#include <algorithm>
#include <cstring>

#include "app/qaptransfer.h"
#include "app/shellcommands.h"
#include "core/fileutil.h"
#include "editors/keywordwindows.h"
#include "engine/parse/keywords.h"
#include "engine/parse/xclline.h"
#include "platform/files.h"
#include "platform/win/commdlg.h"
#include "platform/win/msgbox.h"
#include "resources/menu_main.h"

// Keeps the list of command lines and puts it on screen, on the clipboard and on paper. The rows
// live in m_Lines; the list control holds no text and asks for it through OnListNotify, so methods
// that change the rows must renew the control's item count afterwards. Keys, menu commands and
// double clicks end in the same few methods, which work on the selected row. UpdateCommandUIFlags
// derives flags from that selection, and the update handlers read them to enable or grey the
// commands: slots 0 to 7 belong to kFlagCommands, slots 8 to 11 to the recent files.
int g_ViewCommandFlags[12] = {};

namespace {

// Limits the display only: m_Lines keeps the full text, and the tool tip, the editors and printing
// work from that.
const int kShownChars = 250;

struct TFlagCommand {
  UINT id;
  int flag;
};
// The second number is the slot in g_ViewCommandFlags. UpdateCommandUIFlags writes the slots by
// bare number, so both places must change together.
const TFlagCommand kFlagCommands[] = {
    {ID_EDIT_CUT, 0},     {ID_EDIT_COPY, 1},  {ID_EDIT_PASTE, 2},   {ID_EDIT_SELECTION, 3},
    {ID_DELETE_SELECTION, 4}, {ID_CLEAR_LIST, 5}, {ID_SET_REMARK, 6}, {ID_REMOVE_REMARK, 7},
};

void ShowError(HWND owner, UINT stringId, LPCTSTR arg) {
  CString text;
  AfxFormatString1(text, stringId, arg);
  ::MessageBox(owner, text, "QAP Transfer", MB_OK | MB_ICONERROR);
}

int ViewTextWidth(const CString& text, void* context) {
  HWND h = static_cast<HWND>(context);
  return static_cast<int>(::GetTextExtent(h, text).cx);
}

}  // namespace

// ---- tool-tip wrapping and page breaks (pure) ---------------------------------------------------

CString WrapTooltipText(const CString& input, int limit, PFN_TEXT_WIDTH measure, void* context) {
  if (measure(input, context) <= limit) return input;
  CString text = input;
  CString line;
  bool cut = false;
  // With a limit of 10 and each character 1 wide, "alpha,beta gamma" gets too wide at the blank at
  // index 10. The blank is itself a break point, so the pair goes in at 11 and the scan resumes
  // with the g at 13.
  for (int i = 0; i < text.GetLength(); ++i) {
    line += text[i];
    if (measure(line, context) <= limit) continue;
    // Too wide: break after the nearest line feed, comma or blank before this character.
    int j = i;
    while (j > 0 && text[j] != '\n' && text[j] != ',' && text[j] != ' ') --j;
    // The search would have stopped at the line feed of an earlier break, so none was inserted yet
    // and the input can be returned as it came.
    if (j <= 0) return input;  // nothing to break at: the text stays as it is
    // A line feed here means that the current line has no comma or blank of its own, so no further
    // break is possible and the text is shortened instead.
    if (text[j] == '\n') {
      cut = true;
      break;
    }
    text.Insert(j + 1, "\r\n");
    i = j + 2;  // the loop goes on with the character after the inserted pair
    line.Empty();
  }
  if (cut) {
    // The longest prefix not wider than the limit (widths grow with the prefix), found by halving
    // instead of removing one character at a time.
    int lo = 0, hi = text.GetLength();
    while (lo < hi) {
      // Rounded up so that the range always shrinks: with lo 4 and hi 5 the middle is 5, while
      // rounding down would give 4 and could leave lo there for ever. The prefix of length lo is
      // always one that fits, or empty.
      int mid = (lo + hi + 1) / 2;
      if (measure(text.Left(mid), context) <= limit) lo = mid;
      else hi = mid - 1;
    }
    text = text.Left(lo) + " ...";
  }
  return text;
}

int PaginateRows(const CStringArray& rows, int first, int pageHeight, PFN_TEXT_HEIGHT heightOf, void* context) {
  int n = rows.GetSize();
  // The result is the index after the page's last row, thus also the first row of the next page.
  // For a first row inside the list it is greater than first, so a print job always moves on.
  if (first >= n) return n;
  // The text of the page grows row by row; it is measured again only for the new row's part, so
  // the work stays linear in the number of rows.
  int used = 0;
  for (int i = first; i < n; ++i) {
    int h = heightOf(rows[i] + "\r\n", context);
    // With rows 30 high and a page of 100, the sums are 30, 60 and 90, and the fourth row would
    // make 120, so the page holds three. A row that fills the page exactly also moves on: at a
    // page height of 90 only two rows fit.
    if (used + h >= pageHeight) {
      // The row that reaches the bottom starts the next page; alone on its page it is printed.
      return i == first ? i + 1 : i;
    }
    used += h;
  }
  return n;
}

// ---- the view ------------------------------------------------------------------------------------

CQAPTransferView::CQAPTransferView() {
  // The list ends in an empty row from the start. Inserts without a selection go above the last
  // row and count on there being one.
  m_Lines.Add("");
  for (int& f : g_ViewCommandFlags) f = 0;
  AddCommand(ID_RUN_LIST, [this]() { RunCommandList(g_ServiceMode ? 1 : 0); });
  AddCommand(ID_RUN_LIST_SERVICE, [this]() { RunCommandList(1); });
  for (const TFlagCommand& c : kFlagCommands) {
    // The handler captures the slot number and reads the flag at each update, so it follows later
    // changes of the selection.
    int flag = c.flag;
    AddUpdate(c.id, [flag](CCmdUI* ui) { ui->Enable(g_ViewCommandFlags[flag] != 0); });
  }
  AddCommand(ID_EDIT_COPY, [this] { OnEditCopy(); });
  AddCommand(ID_EDIT_CUT, [this] { OnEditCut(); });
  AddCommand(ID_EDIT_PASTE, [this] { OnEditPaste(); });
  AddCommand(ID_EDIT_SELECTION, [this] {
    if (EditSelection() && GetDocument()) GetDocument()->SetModifiedTitle(TRUE);
  });
  // The menu entry takes the same path as the Delete key, so both treat the last row and the
  // modified mark alike.
  AddCommand(ID_DELETE_SELECTION, [this] { OnKey(VK_DELETE); });
  AddCommand(ID_LINE_BREAK, [this] { OnKey(VK_RETURN); });
  AddCommand(ID_CLEAR_LIST, [this] { OnClearList(); });
  AddCommand(ID_SET_REMARK, [this] { OnSetRemark(); });
  AddCommand(ID_REMOVE_REMARK, [this] { OnRemoveRemark(); });
  AddCommand(ID_SHOW_LOG_FILE, [this] { OnShowLogFile(); });
  AddCommand(ID_DELETE_LOG_FILE, [this] { OnDeleteLogFile(); });
  AddUpdateRange(ID_RECENT_FIRST, ID_RECENT_FIRST + 3, [this](CCmdUI* ui) { UpdateRecentFileEntry(ui); });
  AddToolLaunchers(this);
  AddCommand(ID_FILE_PRINT, [this] { RunViewPrintJob(this, 0); });
  AddCommand(ID_FILE_PRINT_DIRECT, [this] { RunViewPrintJob(this, 1); });
  AddCommand(ID_FILE_PRINT_PREVIEW, [this] { RunViewPrintJob(this, 2); });
  AddCommand(ID_FILE_PRINT_SETUP, [] { RunPrintSetup(); });
  // The insert commands: greyed while their editor is missing.
  for (const TKeywordWindow& w : KeywordWindows()) {
    // A keyword without an insert command has 0 here and gets no handler.
    if (!w.insertCommand) continue;
    UINT id = w.insertCommand;
    AddUpdate(id, [id](CCmdUI* ui) { ui->Enable(IsInsertCommandAvailable(id)); });
  }
}

CQAPTransferView::~CQAPTransferView() = default;

BOOL CQAPTransferView::Create(CFrameWnd* frame, CDocument* document) {
  if (!CView::Create(frame, document)) return FALSE;
  // LVS_OWNERDATA makes the control store only a row count and request the text when it draws.
  // LVS_SINGLESEL limits the user to one selected row, which the commands on the selection rely
  // on.
  HWND list = CreateChildControl(m_hWnd, CtlKind::ListView,
                                 WS_CHILD | WS_VISIBLE | WS_BORDER | LVS_OWNERDATA | LVS_REPORT | LVS_SINGLESEL |
                                     LVS_SHOWSELALWAYS | LVS_NOSORTHEADER,
                                 AFX_IDW_PANE_FIRST);
  // Methods that can run without the control test m_List.m_hWnd first; RefreshList and
  // SelectAndShow then do nothing, and the selection reads as -1.
  if (!list) return TRUE;  // a view without window (no frame window): rows only
  m_List.Attach(list);
  CString title;
  title.LoadString(IDS_COMMAND_LIST);
  m_List.InsertColumn(0, title, LVCFMT_LEFT, 600);
  m_ToolTip.Create(this, TTS_ALWAYSTIP);
  m_ToolTip.AddTool(&m_List);
  // A tool tip breaks its text at line ends only once a maximum width is set. The value is large
  // enough to leave the breaks to WrapTooltipText.
  m_ToolTip.SetMaxTipWidth(0x7FFF);
  m_ToolTip.SetDelayTime(TTDT_INITIAL, 1000);
  RefreshList();
  return TRUE;
}

void CQAPTransferView::OnInitialUpdate() {
  if (!m_List.m_hWnd) return;
  // The view's window fills the frame's client area; before the frame is shown its layout has not
  // run yet, so the frame's width stands for it.
  CRect r;
  GetClientRect(&r);
  if (m_pFrame) {
    CRect fr;
    m_pFrame->GetClientRect(&fr);
    if (fr.Width() > r.Width()) r = fr;
  }
  // A client width of 800 gives a column of 770. UpdateTooltip compares the row's width with this
  // column to decide whether a tip is needed.
  int width = (r.Width() - 30) & 0xFFFF;
  if (width > 0) m_List.SetColumnWidth(0, width);
}

LRESULT CQAPTransferView::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_NOTIFY: {
      auto* hdr = reinterpret_cast<NMHDR*>(lParam);
      if (hdr && m_List.m_hWnd && hdr->hwndFrom == m_List.m_hWnd) {
        LRESULT r = 0;
        OnListNotify(hdr, &r);
        return r;
      }
      break;
    }
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
      // The casts to short keep the sign: during a drag the mouse can be left of or above the
      // window, and 0xFFF6 must become -10, not 65526.
      OnMouse(msg, wParam, POINT{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))});
      return 0;
    case WM_CONTEXTMENU:
      // A context menu opened by keyboard arrives as -1, -1, which OnContextMenu recognises only
      // because the sign is kept.
      OnContextMenu(POINT{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))});
      return 0;
    case WM_TIMER:
      if (wParam == 1) {
        // The timer is stopped at its first tick, so the scroll to the last row happens once per
        // start.
        KillTimer(1);
        if (g_Document) g_Document->EnsureLastRowVisible();
        return 0;
      }
      break;
    default:
      break;
  }
  return CView::WindowProc(msg, wParam, lParam);
}

void CQAPTransferView::OnListNotify(NMHDR* hdr, LRESULT* result) {
  *result = 0;
  switch (hdr->code) {
    case LVN_GETDISPINFO: {
      auto* di = reinterpret_cast<NMLVDISPINFO*>(hdr);
      if (!(di->item.mask & LVIF_TEXT) || !di->item.pszText || di->item.cchTextMax <= 0) return;
      int row = di->item.iItem;
      CString text = row >= 0 && row < m_Lines.GetSize() ? m_Lines[row].Left(kShownChars) : CString();
      // One place is kept for the closing zero: a 250-character text in a buffer of 100 is cut to
      // 99.
      int n = std::min(text.GetLength(), di->item.cchTextMax - 1);
      memcpy(di->item.pszText, text.GetString(), static_cast<size_t>(n));
      di->item.pszText[n] = 0;
      return;
    }
    case LVN_ITEMCHANGED:
      UpdateCommandUIFlags();
      return;
    case LVN_KEYDOWN:
      OnKey(reinterpret_cast<NMLVKEYDOWN*>(hdr)->wVKey);
      return;
    case NM_DBLCLK:
      if (EditSelection() && GetDocument()) GetDocument()->SetModifiedTitle(TRUE);
      return;
    case NM_SETFOCUS:
      if (GetDocument()) GetDocument()->CheckFileChangedOnDisk();
      return;
    case LVN_BEGINDRAG: {
      auto* nm = reinterpret_cast<NMLISTVIEW*>(hdr);
      m_SourceRow = m_HighlightRow = nm->iItem;
      // These two flags switch OnMouse from tool tips to dragging. The capture set below sends the
      // mouse messages to the view until the button is released, even outside its window.
      m_Dragging = m_DragPending = 1;
      m_DropRow = -1;
      m_DropWnd = m_List.m_hWnd;
      m_DragImage.Create(m_List.m_hWnd, nm->iItem);
      m_DragImage.BeginDrag(0, POINT{0, 0});
      // The notification gives the point in the list's coordinates, while DragEnter on the desktop
      // window needs screen coordinates.
      POINT at = nm->ptAction;
      ::ClientToScreen(m_List.m_hWnd, &at);
      m_DragImage.DragEnter(::GetDesktopWindow(), at);
      ::SetCapture(m_hWnd);
      return;
    }
    default:
      return;
  }
}

void CQAPTransferView::OnMouse(UINT msg, WPARAM keys, POINT client) {
  (void)keys;
  if (!m_Dragging) {
    m_ToolTip.RelayEvent(msg, client);
    if (msg == WM_MOUSEMOVE) UpdateTooltip(client);
    if (msg == WM_RBUTTONUP) {
      POINT screen = client;
      ::ClientToScreen(m_List.m_hWnd, &screen);
      OnContextMenu(screen);
    }
    return;
  }
  POINT screen = client;
  ::ClientToScreen(m_List.m_hWnd, &screen);
  if (msg == WM_MOUSEMOVE) {
    ::SetCursor(::LoadCursor(IDC_DRAG_CURSOR));
    m_DragImage.DragMove(screen);
    m_DragImage.DragShowNolock(FALSE);
    m_DropWnd = ::WindowFromPoint(screen);
    m_DropPoint = client;
    // The focus mark shows the drop target. It is taken from the old row before the hit test
    // overwrites m_HighlightRow, or marks would stay behind along the way.
    if (m_HighlightRow >= 0) m_List.SetItemState(m_HighlightRow, 0, LVIS_FOCUSED);
    m_HighlightRow = m_List.HitTest(CPoint(client.x, client.y));
    if (m_HighlightRow >= 0) m_List.SetItemState(m_HighlightRow, LVIS_FOCUSED, LVIS_FOCUSED);
    return;
  }
  if (msg == WM_LBUTTONUP) {
    ::ReleaseCapture();
    // Dragging ends before the row moves, so mouse messages that follow are handled as ordinary
    // ones again.
    m_Dragging = 0;
    m_DragImage.DragLeave(m_List.m_hWnd);
    m_DragImage.EndDrag();
    m_DragImage.DeleteImageList();
    ::SetCursor(nullptr);
    m_DropWnd = ::WindowFromPoint(screen);
    m_DropPoint = client;
    if (m_DragPending) {
      // The last row is the end of the list and is not moved; dropping it only selects it.
      if (m_SourceRow == m_Lines.GetSize() - 1)
        SelectAndShow(m_SourceRow);
      else
        MoveDraggedLine();
      m_DragPending = 0;
    }
  }
}

// Moves the row by inserting a copy and removing the original. With source 2 and target 5, the
// copy goes in at 5 and the removal of row 2 shifts it to 4, just above the row it was dropped on.
// With source 5 and target 2, the original has moved to 6 when it is removed, and the copy stays
// at 2.
void CQAPTransferView::MoveDraggedLine() {
  int target = m_List.HitTest(CPoint(m_DropPoint.x, m_DropPoint.y));
  int count = m_Lines.GetSize();
  // A drop outside the rows counts as one on the last row, so the line ends up directly above it.
  if (target < 0) target = count - 1;
  int source = m_SourceRow;
  if (source < 0 || source >= count || target < 0 || target >= count || source == target) return;
  CString row = m_Lines[source];
  m_Lines.InsertAt(target, row);
  if (target < source)
    ++source;
  else
    --target;
  m_Lines.RemoveAt(source);
  RefreshList();
  SelectAndShow(target);
  if (GetDocument()) GetDocument()->SetModifiedTitle(TRUE);
}

void CQAPTransferView::UpdateTooltip(POINT client) {
  int row = m_List.HitTest(CPoint(client.x, client.y));
  if (row >= 0 && row < m_Lines.GetSize()) {
    const CString& text = m_Lines[row];
    int width = m_List.GetColumnWidth(0);
    if (ViewTextWidth(text, m_List.m_hWnd) + 6 > width) {
      // Lines of the tip may take seven eighths of the screen width, 1680 pixels of 1920.
      int limit = ::GetSystemMetrics(SM_CXSCREEN) * 7 / 8;
      CString wrapped = WrapTooltipText(text, limit, &ViewTextWidth, m_List.m_hWnd);
      m_ToolTip.Activate(TRUE);
      m_ToolTip.UpdateTipText(wrapped, &m_List);
      return;
    }
  }
  m_ToolTip.UpdateTipText("", &m_List);
  m_ToolTip.Pop();
}

void CQAPTransferView::RefreshList() {
  if (!m_List.m_hWnd) return;
  m_List.SetItemCount(m_Lines.GetSize());
  m_List.Invalidate();
}

int CQAPTransferView::GetFirstSelectedRow() const {
  return m_List.m_hWnd ? m_List.GetNextItem(-1, LVNI_SELECTED) : -1;
}

// Follows the selection from row to row until the control reports no further one; -1 if nothing is
// selected.
int CQAPTransferView::GetLastSelectedRow() const {
  int last = -1;
  for (int i = GetFirstSelectedRow(); i >= 0; i = m_List.GetNextItem(i, LVNI_SELECTED)) last = i;
  return last;
}

void CQAPTransferView::SelectAndShow(int row) {
  // A negative row, such as the result of a failed search for the selection, is ignored.
  if (!m_List.m_hWnd || row < 0) return;
  m_List.SetFocus();
  // One row is selected at a time.
  for (int i = m_List.GetNextItem(-1, LVNI_SELECTED); i >= 0; i = m_List.GetNextItem(i, LVNI_SELECTED))
    if (i != row) m_List.SetItemState(i, 0, LVIS_SELECTED);
  m_List.SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
  m_List.SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  m_List.SetSelectionMark(row);
  m_List.EnsureVisible(row, FALSE);
  UpdateCommandUIFlags();
}

// A where of 1 inserts above the selection and 2 below it. Other values, or a missing selection,
// insert above the last row.
void CQAPTransferView::InsertLine(const CString& text, int where, BOOL select) {
  int count = m_Lines.GetSize();
  int at, show;
  if (where == 1 && GetFirstSelectedRow() >= 0) {
    int a = GetFirstSelectedRow();
    at = a;
    m_Lines.InsertAt(at, text);
    // The old row now stands at a + 1. If it is empty it stays selected, so further inserts follow
    // in order; above a filled row the new row is selected, and the next insert goes above that.
    // InsertInOrder is built on this difference.
    show = m_Lines[a + 1].IsEmpty() ? a + 1 : a;
  } else if (where == 2 && GetLastSelectedRow() >= 0) {
    at = GetLastSelectedRow() + 1;
    m_Lines.InsertAt(at, text);
    show = at;
  } else {
    // With 5 rows the text goes in at 4, and the old last row moves to 5 and is selected.
    at = count - 1;
    m_Lines.InsertAt(at, text);
    show = m_Lines.GetSize() - 1;
  }
  if (select) {
    RefreshList();
    SelectAndShow(show);
  } else if (m_List.m_hWnd) {
    // Without select the selection stays as it is, but the control must still learn the new count.
    m_List.SetItemCount(m_Lines.GetSize());
  }
}

void CQAPTransferView::InsertLines(const CString& text) {
  InsertLine(text, GetFirstSelectedRow() >= 0 ? 1 : 0, TRUE);
  if (GetDocument()) GetDocument()->SetModifiedTitle(TRUE);
  UpdateCommandUIFlags();
}

BOOL CQAPTransferView::DeleteSelectedLine() {
  int a = GetFirstSelectedRow();
  if (a < 0) return FALSE;
  // The empty row at the end stays, so that the list keeps its insertion point. FALSE tells the
  // caller that nothing changed.
  if (m_Lines[a].IsEmpty() && a == m_Lines.GetSize() - 1) return FALSE;
  m_Lines.RemoveAt(a);
  RefreshList();
  // The row below has moved up to the same index, so repeated deletes work down the list.
  SelectAndShow(a);
  return TRUE;
}

void CQAPTransferView::UpdateCommandUIFlags() {
  g_ViewCommandFlags[2] = ::IsClipboardFormatAvailable(CF_TEXT) ? 1 : 0;
  int a = GetFirstSelectedRow();
  int last = m_Lines.GetSize() - 1;
  // Slots 2 and 5 do not depend on the selected row and are set apart; slots 8 to 11 are left
  // alone, as they belong to the recent files.
  for (int i : {0, 1, 3, 4, 6, 7}) g_ViewCommandFlags[i] = 0;
  if (a >= 0 && a != last) {
    const CString& row = m_Lines[a];
    if (!row.IsEmpty()) {
      g_ViewCommandFlags[0] = g_ViewCommandFlags[1] = 1;
      // Enabled exactly where Space and a double click open an editor.
      g_ViewCommandFlags[3] = RowEditor(row) ? 1 : 0;
      g_ViewCommandFlags[6] = IsRemarkLine(row) ? 0 : 1;
      g_ViewCommandFlags[7] = IsRemarkLine(row) ? 1 : 0;
    }
    // An empty row inside the list can be deleted, though there is nothing in it to cut, copy or
    // edit.
    g_ViewCommandFlags[4] = 1;
  }
  // A single row is the cleared state, with nothing left to clear.
  g_ViewCommandFlags[5] = m_Lines.GetSize() != 1 ? 1 : 0;
}

BOOL CQAPTransferView::LabelExists(const CString& name, int skip) const {
  const CString label = XclKeywordName(XCLK_LABEL);
  for (int i = 0; i < m_Lines.GetSize(); ++i) {
    const CString& row = m_Lines[i];
    // Only a row that starts with the label keyword and has a colon counts. The name between its
    // first two quotes is compared with case.
    if (row.Left(label.GetLength()) != label || row.Find(':') < 0) continue;
    int a = row.Find('"');
    int b = a >= 0 ? row.Find('"', a + 1) : -1;
    if (b < 0) continue;
    if (row.Mid(a + 1, b - a - 1) == name && (skip == -1 || i != skip)) return TRUE;
  }
  return FALSE;
}

BOOL CQAPTransferView::EditSelection() {
  int a = GetFirstSelectedRow();
  if (a < 0) return FALSE;
  return EditSelectedLine(m_Lines[a], a);
}

void CQAPTransferView::OnEditCopy() {
  int a = GetFirstSelectedRow();
  if (a < 0) return;
  if (!::OpenClipboard(m_hWnd)) return;
  ::EmptyClipboard();
  ::SetClipboardText(m_Lines[a]);
  ::CloseClipboard();
  // Paste is enabled at once, without waiting for the next change of selection.
  g_ViewCommandFlags[2] = 1;
}

void CQAPTransferView::OnEditCut() {
  OnEditCopy();
  if (DeleteSelectedLine() && GetDocument()) GetDocument()->SetModifiedTitle(TRUE);
  UpdateCommandUIFlags();
}

void CQAPTransferView::OnEditPaste() {
  if (::OpenClipboard(m_hWnd)) {
    CString text;
    if (::GetClipboardText(text)) InsertLines(text);
    ::CloseClipboard();
  }
  UpdateCommandUIFlags();
  if (GetDocument()) GetDocument()->SetModifiedTitle(TRUE);
}

void CQAPTransferView::OnSetRemark() {
  int a = GetFirstSelectedRow();
  if (a < 0) return;
  CString row;
  // Quotes inside the row are not escaped. That works because OnRemoveRemark cuts at the outermost
  // quotes, not at the next one.
  row.Format("%s \"%s\"", XclKeywordName(XCLK_REMARK), m_Lines[a].GetString());
  m_Lines[a] = row;
  RefreshList();
  SelectAndShow(a);
  if (GetDocument()) GetDocument()->SetModifiedTitle(TRUE);
  UpdateCommandUIFlags();
}

void CQAPTransferView::OnRemoveRemark() {
  int a = GetFirstSelectedRow();
  if (a < 0) return;
  const CString& row = m_Lines[a];
  CString text;
  int q = row.Find('"');
  if (q >= 0) {
    // For K "X "a"" the rest is X "a"" with its last quote at 5, and Left(5) gives back X "a". A
    // remark without a quote becomes an empty row.
    text = row.Mid(q + 1);
    // Cut before the last quote of the rest; a rest without one is kept whole.
    int last = text.ReverseFind('"');
    if (last >= 0) text = text.Left(last);
  }
  m_Lines[a] = text;
  RefreshList();
  SelectAndShow(a);
  if (GetDocument()) GetDocument()->SetModifiedTitle(TRUE);
  UpdateCommandUIFlags();
}

void CQAPTransferView::OnClearList() {
  CString q;
  q.LoadString(IDS_DELETE_WHOLE_LIST);
  if (::MessageBox(m_hWnd, q, "QAP Transfer", MB_YESNO | MB_ICONQUESTION) != IDYES) return;
  m_Lines.RemoveAll();
  // Puts back the single empty row that a new view starts with.
  m_Lines.Add("");
  RefreshList();
  SelectAndShow(0);
  if (GetDocument()) GetDocument()->SetModifiedTitle(TRUE);
  UpdateCommandUIFlags();
}

void CQAPTransferView::OnKey(int virtualKey) {
  CQAPTransferDoc* doc = GetDocument();
  switch (virtualKey) {
    case VK_RETURN:
      InsertLines("");
      if (doc) doc->SetModifiedTitle(TRUE);
      break;
    case VK_SPACE:
      if (EditSelection() && doc) doc->SetModifiedTitle(TRUE);
      break;
    case VK_DELETE:
      if (DeleteSelectedLine() && doc) doc->SetModifiedTitle(TRUE);
      UpdateCommandUIFlags();
      break;
    default:
      break;
  }
}

void CQAPTransferView::OnContextMenu(POINT screen) {
  CMenu menu;
  if (!menu.LoadMenu(IDR_LIST_CONTEXT)) return;
  CMenu* popup = menu.GetSubMenu(0);
  if (!popup) return;
  // Opened by keyboard there is no mouse position, so one is worked out from the selection mark.
  // With rows 16 high and the mark at 3, the menu opens 4 * 16 + 8 = 72 pixels below the list's
  // top. SelectAndShow keeps the mark up to date.
  if (screen.x == -1 && screen.y == -1) {
    CRect wr, row;
    m_List.GetWindowRect(&wr);
    int h = m_List.GetItemRect(0, &row, 0) ? row.Height() : 16;
    screen.x = wr.left + 10;
    screen.y = wr.top + h * (m_List.GetSelectionMark() + 1) + h / 2;
  }
  popup->TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, screen.x, screen.y, this);
}

void CQAPTransferView::UpdateRecentFileEntry(CCmdUI* ui) {
  int k = static_cast<int>(ui->m_nID - ID_RECENT_FIRST);  // 0..3
  bool used = g_ViewCommandFlags[8 + k] != 0;
  CString text;
  if (k == 0) {
    if (used) {
      text.Format("&1 %s", g_RecentFiles[0]);
      ui->Enable(TRUE);
    } else {
      text.LoadString(IDS_LAST_OPENED_FILE);
      ui->Enable(FALSE);
    }
    ui->SetText(text);
    // Entries 2..4 in use but missing from the menu go before the separator and Exit, once each.
    CMenu* menu = ui->m_pMenu;
    if (!menu) return;
    // The first entry does this for the others, because an entry missing from the menu gets no
    // update call of its own.
    for (int j = 1; j < 4; ++j) {
      if (!g_ViewCommandFlags[8 + j] || !m_RecentPending[j - 1]) continue;
      UINT id = ID_RECENT_FIRST + static_cast<UINT>(j);
      int pos = -1;
      if (menu->FindCommand(id, &pos)) continue;
      // In a menu of 10 items this is 8, the place of the separator, with Exit at 9. If an earlier
      // recent file stands at 6, the new one goes to 7 instead.
      int at = menu->GetMenuItemCount() - 2;
      // After the entries already inserted, in their order.
      int after = -1;
      for (int i = 0; i < menu->GetMenuItemCount(); ++i) {
        UINT mid = menu->GetMenuItemID(i);
        if (mid >= ID_RECENT_FIRST && mid < id) after = i;
      }
      if (after >= 0 && after + 1 < at) at = after + 1;
      // The entry goes in without text; its own update call fills in the number and the path.
      menu->InsertMenu(static_cast<UINT>(at), MF_BYPOSITION | MF_STRING, id, "");
      m_RecentPending[j - 1] = 0;
    }
    return;
  }
  if (!used) {
    // An unused entry is removed rather than greyed; only the first one stays as a placeholder.
    if (ui->m_pMenu) ui->m_pMenu->DeleteMenu(ui->m_nID, MF_BYCOMMAND);
    return;
  }
  text.Format("&%d %s", k + 1, g_RecentFiles[k]);
  ui->Enable(TRUE);
  ui->SetText(text);
}

// ---- printing ----------------------------------------------------------------------------------

namespace {
// Travels through PaginateRows as the untyped context, so that the paging code needs to know
// nothing of the device. The width must be that of the printed rectangle, or the measured line
// breaks differ from the printed ones.
struct TPrintMeasure {
  CDC* dc;
  int width;
};
// The height a row takes on the page: its own line end closes its last line and starts no line of
// its own (an empty row is one line high).
int PrintedHeight(const CString& text, void* context) {
  auto* m = static_cast<TPrintMeasure*>(context);
  CString row = text;
  if (row.Right(2) == "\r\n") row = row.Left(row.GetLength() - 2);
  // Empty text would measure as no height at all, and blank rows would take no room on the page.
  if (row.IsEmpty()) row = " ";
  CRect r(0, 0, m->width, 0);
  return m->dc->DrawText(row, &r, DT_WORDBREAK | DT_NOPREFIX | DT_CALCRECT);
}
}  // namespace

BOOL CQAPTransferView::OnPreparePrinting(CPrintInfo* info) { return info != nullptr; }

// Without this reset a second print job would go on where the last one ended.
void CQAPTransferView::OnBeginPrinting(CDC*, CPrintInfo*) { m_NextPrintRow = 0; }

// Prints the rows from m_NextPrintRow on and leaves the next page's start there, so pages must be
// printed in order, each once.
void CQAPTransferView::OnPrint(CDC* dc, CPrintInfo* info) {
  CRect rect = info->m_rectDraw;
  TPrintMeasure m{dc, rect.Width()};
  int first = m_NextPrintRow;
  int next = PaginateRows(m_Lines, first, rect.Height(), &PrintedHeight, &m);
  CString text;
  for (int i = first; i < next; ++i) text += m_Lines[i] + "\r\n";
  dc->DrawText(text, &rect, DT_WORDBREAK | DT_NOPREFIX);
  m_NextPrintRow = next;
  info->m_bContinuePrinting = next < m_Lines.GetSize();
}

// ---- log file ----------------------------------------------------------------------------------

CString CQAPTransferView::LogFilePath() {
  // Resolved against the base folder, as the run resolves it: Show and Delete reach the file the
  // run writes, never an unrelated file of the current folder.
  CString name = g_LogFileName;
  // The default name applies only when no log file name is set.
  if (name.IsEmpty()) name.Format("%s\\%s", g_BaseDirectory.GetString(), "Log.txt");
  ResolvePath(name, g_BaseDirectory);
  return name;
}

void CQAPTransferView::OnShowLogFile() {
  CString name = LogFilePath();
  if (::GetFileAttributes(name) == INVALID_FILE_ATTRIBUTES) {
    ShowError(m_hWnd, IDS_LOG_NOT_FOUND, name);
    return;
  }
  // The quotes keep a path with blanks together as one name.
  CString quoted;
  quoted.Format("\"%s\"", name.GetString());
  // A desktop without a viewer for the file shows nothing: the user is told where the log is.
  HWND self = m_hWnd;
  // Holds copies of the window handle and the name, because the call may come after this method
  // has returned. The window can be gone by then, hence the test.
  auto notShown = [self, name] {
    if (::IsWindow(self)) ShowError(self, IDS_LOG_NOT_SHOWN, name);
  };
  // As with ShellExecute, values up to 32 mean failure.
  if (::ShellOpenDocument(m_hWnd, quoted, notShown) <= 32) notShown();
}

void CQAPTransferView::OnDeleteLogFile() {
  CString q;
  q.LoadString(IDS_DELETE_LOG);
  if (::MessageBox(m_hWnd, q, "QAP Transfer", MB_YESNO | MB_ICONQUESTION) != IDYES) return;
  CString name = LogFilePath();
  if (::GetFileAttributes(name) == INVALID_FILE_ATTRIBUTES) {
    ShowError(m_hWnd, IDS_LOG_NOT_FOUND, name);
    return;
  }
  ::DeleteFile(name);
}
