// Control wrappers. Each is a CWnd over a control's handle (from DDX_Control, Attach or a cast of
// GetDlgItem). Calls from a worker thread are marshalled to the main thread.
#pragma once
#include "platform/win/dialog.h"
#include "platform/win/window.h"
#include "platform/themenames.h"

#define BST_UNCHECKED 0
#define BST_CHECKED 1
#define BST_INDETERMINATE 2
#define CB_ERR (-1)
#define LB_ERR (-1)

struct HBITMAP__;
typedef HBITMAP__* HBITMAP;

class CStatic : public CWnd {
public:
  HICON SetIcon(HICON icon);
  HBITMAP SetBitmap(HBITMAP bitmap);  // picture.cpp
};

class CButton : public CWnd {
public:
  int GetCheck() const { return static_cast<int>(SendMessage(BM_GETCHECK)); }
  void SetCheck(int check) { SendMessage(BM_SETCHECK, static_cast<WPARAM>(check)); }
  HICON SetIcon(HICON icon);
  HBITMAP SetBitmap(HBITMAP bitmap);  // picture.cpp
  void Click() { SendMessage(BM_CLICK); }
};

class CEdit : public CWnd {
public:
  void SetLimitText(UINT max) { SendMessage(EM_LIMITTEXT, max); }
  void LimitText(int max) { SetLimitText(static_cast<UINT>(max)); }
  void SetSel(int start, int end, BOOL noScroll = FALSE) { (void)noScroll; SendMessage(EM_SETSEL, static_cast<WPARAM>(start), end); }
  void ReplaceSel(LPCTSTR text, BOOL canUndo = FALSE) { (void)canUndo; SendMessage(EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(text)); }
  BOOL SetReadOnly(BOOL readOnly = TRUE) { return static_cast<BOOL>(SendMessage(EM_SETREADONLY, readOnly)); }
};

class CComboBox : public CWnd {
public:
  int AddString(LPCTSTR s) { return static_cast<int>(SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s))); }
  int InsertString(int index, LPCTSTR s) { return static_cast<int>(SendMessage(CB_INSERTSTRING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(s))); }
  int DeleteString(UINT index) { return static_cast<int>(SendMessage(CB_DELETESTRING, index)); }
  void ResetContent() { SendMessage(CB_RESETCONTENT); }
  int GetCount() const { return static_cast<int>(SendMessage(CB_GETCOUNT)); }
  int GetCurSel() const { return static_cast<int>(SendMessage(CB_GETCURSEL)); }
  int SetCurSel(int index) { return static_cast<int>(SendMessage(CB_SETCURSEL, static_cast<WPARAM>(index))); }
  void GetLBText(int index, CString& text) const;
  int GetLBTextLen(int index) const { return static_cast<int>(SendMessage(CB_GETLBTEXTLEN, static_cast<WPARAM>(index))); }
  int FindStringExact(int start, LPCTSTR s) const { return static_cast<int>(SendMessage(CB_FINDSTRINGEXACT, static_cast<WPARAM>(start), reinterpret_cast<LPARAM>(s))); }
  DWORD_PTR GetItemData(int index) const { return static_cast<DWORD_PTR>(SendMessage(CB_GETITEMDATA, static_cast<WPARAM>(index))); }
  int SetItemData(int index, DWORD_PTR data) { return static_cast<int>(SendMessage(CB_SETITEMDATA, static_cast<WPARAM>(index), static_cast<LPARAM>(data))); }
  // The width in pixels the dropped list can show (its entries are not cut below it).
  void SetHorizontalExtent(UINT extent) { SendMessage(CB_SETHORIZONTALEXTENT, extent); }
  UINT GetHorizontalExtent() const { return static_cast<UINT>(SendMessage(CB_GETHORIZONTALEXTENT)); }
};

class CListBox : public CWnd {
public:
  int AddString(LPCTSTR s) { return static_cast<int>(SendMessage(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s))); }
  int InsertString(int index, LPCTSTR s) { return static_cast<int>(SendMessage(LB_INSERTSTRING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(s))); }
  int DeleteString(UINT index) { return static_cast<int>(SendMessage(LB_DELETESTRING, index)); }
  void ResetContent() { SendMessage(LB_RESETCONTENT); }
  int GetCount() const { return static_cast<int>(SendMessage(LB_GETCOUNT)); }
  int GetCurSel() const { return static_cast<int>(SendMessage(LB_GETCURSEL)); }
  int SetCurSel(int index) { return static_cast<int>(SendMessage(LB_SETCURSEL, static_cast<WPARAM>(index))); }
  void GetText(int index, CString& text) const;
  DWORD_PTR GetItemData(int index) const { return static_cast<DWORD_PTR>(SendMessage(LB_GETITEMDATA, static_cast<WPARAM>(index))); }
  int SetItemData(int index, DWORD_PTR data) { return static_cast<int>(SendMessage(LB_SETITEMDATA, static_cast<WPARAM>(index), static_cast<LPARAM>(data))); }
};

class CProgressCtrl : public CWnd {
public:
  void SetRange32(int lower, int upper) { SendMessage(PBM_SETRANGE32, static_cast<WPARAM>(lower), upper); }
  void SetRange(short lower, short upper) { SendMessage(PBM_SETRANGE, 0, MAKELPARAM(lower, upper)); }
  void GetRange(int& lower, int& upper) const;
  int SetPos(int pos) { return static_cast<int>(SendMessage(PBM_SETPOS, static_cast<WPARAM>(pos))); }
  int GetPos() const { return static_cast<int>(SendMessage(PBM_GETPOS)); }
  int OffsetPos(int delta) { return static_cast<int>(SendMessage(PBM_DELTAPOS, static_cast<WPARAM>(delta))); }
  int SetStep(int step) { return static_cast<int>(SendMessage(PBM_SETSTEP, static_cast<WPARAM>(step))); }
  int StepIt() { return static_cast<int>(SendMessage(PBM_STEPIT)); }
};

class CSpinButtonCtrl : public CWnd {
public:
  void SetRange32(int lower, int upper);
  void SetRange(short lower, short upper) { SetRange32(lower, upper); }
  void GetRange32(int& lower, int& upper) const;
  int SetPos32(int pos);
  int GetPos32(BOOL* error = nullptr) const;
  int SetPos(int pos) { return SetPos32(pos); }
  int GetPos() const { return GetPos32(); }
  CWnd* SetBuddy(CWnd* buddy);
};

// Image lists hold small icons for list and tree views (by the layer's icon numbers).
struct HIMAGELIST__;
typedef HIMAGELIST__* HIMAGELIST;
#define ILC_COLOR32 0x20u
#define ILC_MASK 0x1u
class CImageList {
public:
  CImageList() = default;
  ~CImageList();
  CImageList(const CImageList&) = delete;
  CImageList& operator=(const CImageList&) = delete;
  BOOL Create(int cx, int cy, UINT flags, int initial, int grow);
  int Add(HICON icon);
  int GetImageCount() const;
  void DeleteImageList();
  HIMAGELIST GetSafeHandle() const { return m_hImageList; }
  HIMAGELIST m_hImageList = nullptr;
};
#define LVSIL_SMALL 1
#define LVSIL_STATE 2
#define TVSIL_NORMAL 0

// Icons: the layer's stock icons by number are named with their theme pictures.
HICON LoadIcon(UINT iconId);

// List view (report mode).
#define LVCF_FMT 0x1u
#define LVCF_WIDTH 0x2u
#define LVCF_TEXT 0x4u
#define LVCF_SUBITEM 0x8u
#define LVCFMT_LEFT 0
#define LVCFMT_RIGHT 1
#define LVCFMT_CENTER 2
#define LVIF_TEXT 0x1u
#define LVIF_IMAGE 0x2u
#define LVIF_PARAM 0x4u
#define LVIF_STATE 0x8u
#define LVIS_FOCUSED 0x1u
#define LVIS_SELECTED 0x2u
#define LVIS_STATEIMAGEMASK 0xF000u
#define INDEXTOSTATEIMAGEMASK(i) (static_cast<UINT>(i) << 12)
#define LVNI_ALL 0x0u
#define LVNI_FOCUSED 0x1u
#define LVNI_SELECTED 0x2u
#define LVS_EX_GRIDLINES 0x1u
#define LVS_EX_CHECKBOXES 0x4u
#define LVS_EX_FULLROWSELECT 0x20u
#define LVHT_NOWHERE 0x1u
#define LVHT_ONITEM 0xEu
#define LVIS_NONE 0u

struct LVITEM {
  UINT mask;
  int iItem;
  int iSubItem;
  UINT state;
  UINT stateMask;
  LPTSTR pszText;
  int cchTextMax;
  int iImage;
  LPARAM lParam;
};
// LVN_GETDISPINFO for owner-data lists: fill item.pszText (cchTextMax bytes) and/or iImage.
struct NMLVDISPINFO {
  NMHDR hdr;
  LVITEM item;
};
struct NMLISTVIEW {
  NMHDR hdr;
  int iItem;
  int iSubItem;
  UINT uNewState;
  UINT uOldState;
  UINT uChanged;
  POINT ptAction;
  LPARAM lParam;
};
typedef NMLISTVIEW NM_LISTVIEW;
struct NMITEMACTIVATE {
  NMHDR hdr;
  int iItem;
  int iSubItem;
  UINT uNewState;
  UINT uOldState;
  UINT uChanged;
  POINT ptAction;
  LPARAM lParam;
  UINT uKeyFlags;
};
struct NMLVKEYDOWN {
  NMHDR hdr;
  WORD wVKey;
  UINT flags;
};
struct LVHITTESTINFO {
  POINT pt;
  UINT flags;
  int iItem;
  int iSubItem;
};

class CHeaderCtrl : public CWnd {
public:
  int GetItemCount() const;
};

class CListCtrl : public CWnd {
public:
  DWORD SetExtendedStyle(DWORD exStyle);
  DWORD GetExtendedStyle() const;
  int InsertColumn(int col, LPCTSTR heading, int format = LVCFMT_LEFT, int width = -1, int subItem = -1);
  BOOL DeleteColumn(int col);
  int GetColumnWidth(int col) const;
  // Width in pixels of the text in the list's font.
  int GetStringWidth(LPCTSTR text) const;
  // Width in pixels that shows the head of a column whole (its title and the head's margins).
  int GetHeadWidth(int col) const;
  BOOL SetColumnWidth(int col, int cx);
  CHeaderCtrl* GetHeaderCtrl() const;
  int GetColumnCount() const;
  int InsertItem(int item, LPCTSTR text, int image = -1);
  int InsertItem(const LVITEM* item);
  BOOL SetItemText(int item, int subItem, LPCTSTR text);
  CString GetItemText(int item, int subItem) const;
  BOOL SetItem(const LVITEM* item);
  BOOL GetItem(LVITEM* item) const;
  BOOL SetItemData(int item, DWORD_PTR data);
  DWORD_PTR GetItemData(int item) const;
  BOOL SetItemState(int item, UINT state, UINT mask);
  UINT GetItemState(int item, UINT mask) const;
  BOOL DeleteItem(int item);
  BOOL DeleteAllItems();
  int GetItemCount() const;
  // Owner data (LVS_OWNERDATA): the list asks the parent for texts with LVN_GETDISPINFO.
  void SetItemCountEx(int count, DWORD flags = 0);
  void SetItemCount(int count) { SetItemCountEx(count); }
  int GetNextItem(int start, UINT flags) const;
  int GetSelectedCount() const;
  int GetSelectionMark() const;
  int SetSelectionMark(int item);
  BOOL EnsureVisible(int item, BOOL partialOk);
  int GetTopIndex() const;
  int GetCountPerPage() const;
  int HitTest(LVHITTESTINFO* info) const;
  int HitTest(CPoint pt, UINT* flags = nullptr) const;
  BOOL GetItemRect(int item, LPRECT rect, UINT code) const;
  BOOL GetSubItemRect(int item, int subItem, int area, CRect& rect) const;
  BOOL RedrawItems(int first, int last);
  CImageList* SetImageList(CImageList* list, int type);
  BOOL GetCheck(int item) const;
  BOOL SetCheck(int item, BOOL check = TRUE);
  // The list's selection as item indexes (convenience of the layer).
  BOOL SetTextColor(COLORREF) { return TRUE; }
};

// Tree view.
struct HTREEITEM__;
typedef HTREEITEM__* HTREEITEM;
#define TVI_ROOT (reinterpret_cast<HTREEITEM>(static_cast<intptr_t>(-0x10000)))
#define TVI_FIRST (reinterpret_cast<HTREEITEM>(static_cast<intptr_t>(-0x0FFFF)))
#define TVI_LAST (reinterpret_cast<HTREEITEM>(static_cast<intptr_t>(-0x0FFFE)))
#define TVI_SORT (reinterpret_cast<HTREEITEM>(static_cast<intptr_t>(-0x0FFFD)))
#define TVGN_ROOT 0x0u
#define TVGN_NEXT 0x1u
#define TVGN_PREVIOUS 0x2u
#define TVGN_PARENT 0x3u
#define TVGN_CHILD 0x4u
#define TVGN_CARET 0x9u
#define TVE_COLLAPSE 0x1u
#define TVE_EXPAND 0x2u
#define TVE_TOGGLE 0x3u
// An item to insert (the members the layer reads; mask bits say which are set).
#define TVIF_TEXT 0x0001u
#define TVIF_IMAGE 0x0002u
#define TVIF_PARAM 0x0004u
#define TVIF_STATE 0x0008u
#define TVIF_SELECTEDIMAGE 0x0020u
#define TVIF_CHILDREN 0x0040u
struct TVITEM {
  UINT mask = 0;
  HTREEITEM hItem = nullptr;
  UINT state = 0;
  UINT stateMask = 0;
  LPCTSTR pszText = nullptr;
  int cchTextMax = 0;
  int iImage = 0;
  int iSelectedImage = 0;
  int cChildren = 0;  // 1: the item shows the expand mark (it has or may get children)
  LPARAM lParam = 0;
};
struct TVINSERTSTRUCT {
  HTREEITEM hParent = nullptr;
  HTREEITEM hInsertAfter = nullptr;
  TVITEM item;
};
struct NMTREEVIEW {
  NMHDR hdr;
  UINT action;
  HTREEITEM itemOld;
  HTREEITEM itemNew;
  POINT ptDrag;
};

class CTreeCtrl : public CWnd {
public:
  HTREEITEM InsertItem(LPCTSTR text, HTREEITEM parent = TVI_ROOT, HTREEITEM after = TVI_LAST);
  HTREEITEM InsertItem(LPCTSTR text, int image, int selectedImage, HTREEITEM parent = TVI_ROOT, HTREEITEM after = TVI_LAST);
  BOOL DeleteItem(HTREEITEM item);
  BOOL DeleteAllItems();
  CString GetItemText(HTREEITEM item) const;
  BOOL SetItemText(HTREEITEM item, LPCTSTR text);
  DWORD_PTR GetItemData(HTREEITEM item) const;
  BOOL SetItemData(HTREEITEM item, DWORD_PTR data);
  HTREEITEM GetRootItem() const;
  HTREEITEM GetChildItem(HTREEITEM item) const;
  HTREEITEM GetNextSiblingItem(HTREEITEM item) const;
  HTREEITEM GetParentItem(HTREEITEM item) const;
  HTREEITEM GetSelectedItem() const;
  BOOL SelectItem(HTREEITEM item);
  BOOL Expand(HTREEITEM item, UINT code);
  BOOL ItemHasChildren(HTREEITEM item) const;
  UINT GetCount() const;
  BOOL GetCheck(HTREEITEM item) const;
  BOOL SetCheck(HTREEITEM item, BOOL check = TRUE);
  BOOL EnsureVisible(HTREEITEM item);
  CImageList* SetImageList(CImageList* list, int type);
  HTREEITEM HitTest(CPoint pt, UINT* flags = nullptr) const;

  // ---- items with data and children flag, check state as a number (treeview_items.cpp) ------
  // Inserts one item as TVINSERTSTRUCT describes it (text, images, item data, children flag) in
  // one step, so a worker never sees an item without its data.
  HTREEITEM InsertItem(const TVINSERTSTRUCT* insert);
  // Inserts count items, each as InsertItem(insert) would and in their order, in one step (a
  // worker hands them over once); items[i], when given, receives the item of inserts[i] (nullptr
  // where it was refused). Returns the number inserted.
  int InsertItems(const TVINSERTSTRUCT* inserts, int count, HTREEITEM* items = nullptr);
  // The check state as a number: 0 unchecked, 1 checked, other values further state images
  // (shown as the third check state). A state the user changed reads back as 0 or 1.
  int GetCheckState(HTREEITEM item) const;
  BOOL SetCheckState(HTREEITEM item, int state);

  // ---- the caret and related items (treeview_hits.cpp) ----------------------------------------
  // TVGN_CARET (the focused item), TVGN_ROOT, TVGN_NEXT, TVGN_PREVIOUS, TVGN_PARENT, TVGN_CHILD.
  HTREEITEM GetNextItem(HTREEITEM item, UINT code) const;
};

// Hit-test flags of CTreeCtrl::HitTest (client coordinates of the tree): the check box of an item
// is its state icon.
#define TVHT_NOWHERE 0x0001u
#define TVHT_ONITEMICON 0x0002u
#define TVHT_ONITEMLABEL 0x0004u
#define TVHT_ONITEMSTATEICON 0x0040u
#define TVHT_ONITEM (TVHT_ONITEMICON | TVHT_ONITEMLABEL | TVHT_ONITEMSTATEICON)
// TVN_KEYDOWN: a key pressed in the tree, before the tree acts on it (Space toggles the caret
// item's check box afterwards). NM_CLICK of a tree comes before a clicked check box toggles.
struct NMTVKEYDOWN {
  NMHDR hdr;
  WORD wVKey;
  UINT flags;
};
// The screen position of the last mouse button message the layer delivered to a tree.
DWORD GetMessagePos();
#define GET_X_LPARAM(lp) (static_cast<int>(static_cast<short>(LOWORD(lp))))
#define GET_Y_LPARAM(lp) (static_cast<int>(static_cast<short>(HIWORD(lp))))

// IP-address field: four fields 0..255; the address in host order, first field in the high byte.
class CIPAddressCtrl : public CWnd {
public:
  void SetAddress(DWORD address);
  void SetAddress(BYTE f0, BYTE f1, BYTE f2, BYTE f3) { SetAddress((DWORD(f0) << 24) | (DWORD(f1) << 16) | (DWORD(f2) << 8) | f3); }
  // Number of non-blank fields.
  int GetAddress(DWORD& address) const;
  int GetAddress(BYTE& f0, BYTE& f1, BYTE& f2, BYTE& f3) const;
  BOOL IsBlank() const;
  void ClearAddress();
};

// Date and time picker (date with DTS_SHORTDATEFORMAT, time with DTS_TIMEFORMAT).
struct DATETIMEPARTS {
  int year, month, day, hour, minute, second;
};
class CDateTimeCtrl : public CWnd {
public:
  BOOL SetTime(const DATETIMEPARTS& t);
  BOOL GetTime(DATETIMEPARTS& t) const;
  BOOL SetFormat(LPCTSTR format);  // platform picture ("dd.MM.yyyy", "HH:mm:ss")
};
void DDX_DateTimeCtrl(class CDataExchange* pDX, int id, DATETIMEPARTS& value);

// Tab control.
class CTabCtrl : public CWnd {
public:
  int InsertItem(int item, LPCTSTR text);
  int GetItemCount() const;
  int GetCurSel() const;
  int SetCurSel(int item);
  BOOL DeleteAllItems();
  // The page area inside the control, in the parent's client coordinates.
  void AdjustRect(BOOL larger, LPRECT rect) const;
};

// Tool tips for the controls of a window.
// The text colour of a static control or a button (what the platform asks of the parent with
// WM_CTLCOLORSTATIC).
BOOL SetControlTextColor(HWND control, COLORREF color);

// Tool tips of controls. A tool added with a text shows it whenever the mouse rests on it. A tool
// added without one is driven by its window: the tool's mouse messages (in its client
// coordinates) and a move that leaves it (hwnd: the window itself) reach the tip's top-level
// window through CWnd::PreTranslateMessage, which sets the text, activates the tip and relays
// the messages; an active tip with a text shows after the initial delay where the mouse moved.
#ifndef TTDT_INITIAL
#define TTDT_INITIAL 3
#endif
class CToolTipCtrl : public CWnd {
public:
  BOOL Create(CWnd* parent);
  BOOL AddTool(CWnd* control, LPCTSTR text = "");
  void UpdateTipText(LPCTSTR text, CWnd* control);
  CString GetText() const { return m_text; }
  void Activate(BOOL active);
  BOOL IsActive() const { return m_active; }
  void SetDelayTime(DWORD which, int ms) { if (which == TTDT_INITIAL) m_delay = ms; }
  int GetDelayTime(DWORD which) const { return which == TTDT_INITIAL ? m_delay : 0; }
  int SetMaxTipWidth(int width) { int old = m_maxWidth; m_maxWidth = width; return old; }
  int GetMaxTipWidth() const { return m_maxWidth; }
  // Hides a shown tip.
  void Pop();
  void RelayEvent(const MSG* msg);

private:
  HWND m_tool = nullptr;
  CString m_text;
  BOOL m_active = FALSE;
  int m_delay = 500;
  int m_maxWidth = -1;
};

// Property sheets: pages are dialogs built from their templates and shown in tabs; the sheet has
// OK, Cancel and Apply buttons.
class CPropertySheet;
class CPropertyPage : public CDialog {
public:
  explicit CPropertyPage(UINT templateId, UINT captionId = 0);
  virtual BOOL OnSetActive() { return TRUE; }
  virtual BOOL OnKillActive() { return UpdateData(TRUE); }
  virtual BOOL OnApply() { return TRUE; }
  void OnOK() override {}
  void OnCancel() override {}
  void SetModified(BOOL changed = TRUE) { m_modified = changed; }
  CPropertySheet* GetSheet() const { return m_sheet; }
  CString m_caption;

private:
  friend class CPropertySheet;
  CPropertySheet* m_sheet = nullptr;
  BOOL m_modified = FALSE;
};

#define PSH_NOAPPLYNOW 0x0080u
#define ID_APPLY_NOW 0x3021
class CPropertySheet : public CWnd {
public:
  explicit CPropertySheet(LPCTSTR caption, CWnd* parent = nullptr, UINT selectPage = 0);
  ~CPropertySheet() override;
  void AddPage(CPropertyPage* page);
  INT_PTR DoModal();
  // The sheet as a child of a dialog: its pages in tabs at the parent's origin, without buttons of
  // its own (the parent has them). The sheet goes with its parent.
  BOOL Create(CWnd* parent, DWORD style = WS_CHILD | WS_VISIBLE, DWORD exStyle = 0);
  // The page shown, -1 when none.
  CPropertyPage* GetActivePage() const;
  int GetPageCount() const { return static_cast<int>(m_pages.size()); }
  CPropertyPage* GetPage(int index) const { return m_pages.at(static_cast<size_t>(index)); }
  int GetActiveIndex() const { return m_active; }
  BOOL SetActivePage(int index);
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  DWORD m_dwFlags = 0;
  CString m_caption;
  CWnd* m_pParentWnd;

private:
  friend struct WinLayerAccess;
  std::vector<CPropertyPage*> m_pages;
  int m_active = 0;
  int m_result = 0;
  void* m_impl = nullptr;
};
