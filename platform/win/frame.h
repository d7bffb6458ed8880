// The main window's pieces: menus (from menu templates), toolbars (from id lists), the status bar,
// accelerators, the frame as a real top-level window with a view as its client, child controls of a
// view, mouse capture, the clipboard's text, a tracking tool tip and popup menus.
//
// Commands of menus, toolbar buttons and accelerators reach the frame as WM_COMMAND only when the
// update handlers routed through the frame (view, document, frame, application) leave the command
// enabled; a command no target holds is greyed. A popup's update handlers run when it opens.
#pragma once
#include <memory>
#include <vector>

#include "platform/restypes.h"
#include "platform/win/appframe.h"

#define MF_BYCOMMAND 0x0000u
#define MF_BYPOSITION 0x0400u
#define MF_STRING 0x0000u
#define MF_ENABLED 0x0000u
#define MF_GRAYED 0x0001u
#define MF_DISABLED 0x0002u
#define MF_CHECKED 0x0008u
#define MF_POPUP 0x0010u
#define MF_SEPARATOR 0x0800u
#define TPM_LEFTALIGN 0x0000u
#define TPM_RIGHTBUTTON 0x0002u
#define TPM_RETURNCMD 0x0100u

#define ID_SEPARATOR 0
#define ID_INDICATOR_CAPS 59137
#define ID_INDICATOR_NUM 59138
#define ID_INDICATOR_SCRL 59139
#define AFX_IDW_TOOLBAR 0xE800
#define AFX_IDW_STATUS_BAR 0xE801
#define AFX_IDW_PANE_FIRST 0xE900
#define HELPINFO_MENUITEM 2

#define CBRS_ALIGN_LEFT 0x1000u
#define CBRS_ALIGN_TOP 0x2000u
#define CBRS_ALIGN_RIGHT 0x4000u
#define CBRS_ALIGN_BOTTOM 0x8000u
#define CBRS_ALIGN_ANY 0xF000u
#define CBRS_TOOLTIPS 0x0010u
#define CBRS_FLYBY 0x0020u
#define CBRS_GRIPPER 0x00400000u
#define CBRS_SIZE_DYNAMIC 0x0040u
#define CBRS_TOP (CBRS_ALIGN_TOP)
#define CBRS_BOTTOM (CBRS_ALIGN_BOTTOM)
#define TBSTYLE_FLAT 0x0800u

#define WM_MOUSEMOVE 0x0200u
#define WM_LBUTTONDOWN 0x0201u
#define WM_LBUTTONUP 0x0202u
#define WM_RBUTTONDOWN 0x0204u
#define WM_RBUTTONUP 0x0205u
#define WM_MBUTTONUP 0x0208u
#define LVN_BEGINDRAG (0u - 109u)
#define MK_LBUTTON 0x0001u

// A menu: items with command id, text and state; a popup item holds a sub-menu.
class CMenu {
public:
  CMenu() = default;
  ~CMenu() = default;
  CMenu(const CMenu&) = delete;
  CMenu& operator=(const CMenu&) = delete;
  // The menu bar (or popup list) of a menu template. FALSE when there is no such template.
  BOOL LoadMenu(UINT templateId);
  BOOL CreatePopupMenu() { m_Items.clear(); return TRUE; }
  int GetMenuItemCount() const { return static_cast<int>(m_Items.size()); }
  // The id at a position: 0 for a separator, 0xFFFFFFFF for a popup or a position outside the menu.
  UINT GetMenuItemID(int pos) const;
  int GetMenuString(UINT idOrPos, CString& text, UINT flags) const;
  CMenu* GetSubMenu(int pos) const;
  // By command the entry is looked for in every sub-menu; by position in this menu only.
  BOOL DeleteMenu(UINT idOrPos, UINT flags);
  // By position: before the entry at pos (at the end for -1 or a position past the end).
  BOOL InsertMenu(UINT pos, UINT flags, UINT_PTR id, LPCTSTR text);
  BOOL AppendMenu(UINT flags, UINT_PTR id, LPCTSTR text) { return InsertMenu(0xFFFFFFFFu, flags | MF_BYPOSITION, id, text); }
  BOOL ModifyMenu(UINT idOrPos, UINT flags, UINT_PTR newId, LPCTSTR text);
  UINT EnableMenuItem(UINT idOrPos, UINT enable);
  UINT CheckMenuItem(UINT idOrPos, UINT check);
  UINT GetMenuState(UINT idOrPos, UINT flags) const;  // 0xFFFFFFFF when not found
  // Finds the menu and position that holds the command (searching sub-menus); null when none.
  CMenu* FindCommand(UINT id, int* pos);
  // Shows the menu at the screen point; the update handlers of the target's routing run first
  // and the chosen command goes to the target as WM_COMMAND (with TPM_RETURNCMD it is returned
  // instead). Returns 0 when nothing was chosen.
  BOOL TrackPopupMenu(UINT flags, int x, int y, CWnd* target, LPCRECT rect = nullptr);

  struct Item {
    UINT id = 0;
    CString text;
    UINT state = 0;  // MF_GRAYED, MF_CHECKED
    bool separator = false;
    std::unique_ptr<CMenu> sub;
  };
  std::vector<Item> m_Items;
  // Raised by every change, so a shown menu bar knows it must be rebuilt.
  unsigned m_Version = 0;

private:
  Item* Locate(UINT idOrPos, UINT flags, CMenu** owner = nullptr, int* index = nullptr);
};

// The text a menu entry shows as a tool tip and in the status bar: without "&" and without the
// part from the tab on ("&Kopieren\tStrg+C" -> "Kopieren").
CString MenuTextToTip(LPCTSTR menuText);

// A toolbar of the frame. Buttons come from an id list (0 = separator); the pictures are drawn by
// the layer; tool tip and fly-by text of a button are its menu entry's text (MenuTextToTip).
class CToolBar {
public:
  CToolBar() = default;
  ~CToolBar();
  BOOL CreateEx(CFrameWnd* frame, DWORD ctrlStyle, DWORD style, UINT id = AFX_IDW_TOOLBAR);
  BOOL LoadToolBar(const ToolbarTemplate& tmpl);
  void SetWindowText(LPCTSTR title);
  CString GetWindowText() const;
  int CommandToIndex(UINT id) const;  // -1 when the bar has no such button
  UINT GetItemID(int index) const;
  int GetCount() const;
  // Hides (or shows) the button at the index.
  void HideButton(int index, BOOL hide = TRUE);
  BOOL IsButtonHidden(int index) const;
  BOOL IsButtonEnabled(int index) const;
  CString GetButtonTip(int index) const;
  void EnableDocking(DWORD sides);
  DWORD GetDockingSides() const { return m_Docking; }
  BOOL IsVisible() const;
  void* m_impl = nullptr;

private:
  CFrameWnd* m_pFrame = nullptr;
  DWORD m_Docking = 0;
  std::vector<UINT> m_Ids;
};

// The status bar: a fly-by pane (first) and indicator panes. The lock-state panes stay blank where
// the platform reports no lock state (it does not here).
class CStatusBar {
public:
  CStatusBar() = default;
  ~CStatusBar();
  BOOL Create(CFrameWnd* frame, DWORD style = WS_CHILD | WS_VISIBLE | CBRS_BOTTOM, UINT id = AFX_IDW_STATUS_BAR);
  BOOL SetIndicators(const UINT* ids, int count);
  int GetCount() const { return static_cast<int>(m_Ids.size()); }
  CString GetPaneText(int index) const;
  BOOL SetPaneText(int index, LPCTSTR text);
  BOOL IsVisible() const;
  void* m_impl = nullptr;

private:
  CFrameWnd* m_pFrame = nullptr;
  std::vector<UINT> m_Ids;
};

// Makes the view's window the frame's client (its child controls fill it).
BOOL FrameAttachView(CFrameWnd* frame, CView* view);

// ---- the frame window's parts (CFrameWnd members are implemented in frame.cpp) ----
// The frame's published class name: PreCreateWindow may replace it; FindTopLevelWindow (another
// process) finds the frame by it.
#define AFX_FRAME_CLASS "Afx:FrameOrView"

// Keyboard of the frame: the accelerator table of a template id. A key typed in the frame (not
// while a modal dialog is up) that matches an entry runs the entry's command when it is enabled.
// Ctrl+Shift+digit entries match the digit key whatever character Shift makes of it; character
// entries ('+', '-') match the character typed, on the keypad too.
BOOL RegisterAcceleratorTables(const AccelTableTemplate* const* list, int count);

// A key as the keyboard gives it, for accelerator matching (wintest::SendFrameKey feeds keys this
// way too).
struct TKeyStroke {
  int virtualKey = 0;    // VK_* or 'A'..'Z', '0'..'9'; 0 when only a character is known
  int scanDigit = -1;    // 0..9 when the key is a key of the digit row (by position), else -1
  char character = 0;    // the character the key typed, 0 for none
  bool ctrl = false, shift = false, alt = false;
};
// The command of the first entry of the table matching the key; 0 when none.
UINT MatchAccelerator(const AccelTableTemplate& table, const TKeyStroke& key);

// Mouse capture (mouse moves and the button release go to the capturing window, in its client
// coordinates) and the window under a screen point.
HWND SetCapture(HWND hWnd);
BOOL ReleaseCapture();
HWND GetCapture();
HWND WindowFromPoint(POINT screen);
BOOL GetCursorPos(LPPOINT p);
// Cursors: the stock arrow, or a program cursor by number (174 the drag cursor), kept while set.
typedef struct HCURSOR__* HCURSOR;
HCURSOR LoadCursor(UINT id);
HCURSOR SetCursor(HCURSOR cursor);
UINT GetCursorId();  // the number of the cursor set last (0 = arrow)
int GetSystemMetrics(int index);
#define SM_CXSCREEN 0
#define SM_CYSCREEN 1
#define SM_CXVSCROLL 2
#define SM_CYHSCROLL 3
#define SM_CXFULLSCREEN 16  // the work area (the screen without panels)
#define SM_CYFULLSCREEN 17
#define SM_CYSIZE 31  // height of a caption button

// A child control of a window (a view's list control): the control kind, style and id as in a
// template; it fills the parent's client area. Its notifications go to the parent. A list
// control also reports LVN_BEGINDRAG (left button pressed on a row and moved) and sends the
// mouse messages it gets (WM_MOUSEMOVE, WM_LBUTTONDOWN/UP, WM_RBUTTONDOWN/UP, WM_MBUTTONUP, in
// its client coordinates) to the parent first, so the parent can relay them (tool tips, drags).
HWND CreateChildControl(HWND parent, CtlKind kind, DWORD style, int id, LPCTSTR text = "");

// The image of a dragged list row. The layer keeps its state only (no picture is drawn over the
// desktop): the cursor and the focus mark of the target row show the drag.
class CDragImage {
public:
  BOOL Create(HWND list, int row);
  BOOL BeginDrag(int image, POINT hotSpot);
  BOOL DragEnter(HWND lockWindow, POINT at);
  BOOL DragMove(POINT at);
  BOOL DragShowNolock(BOOL show);
  BOOL DragLeave(HWND lockWindow);
  void EndDrag();
  void DeleteImageList() { m_Created = FALSE; }
  BOOL m_Created = FALSE, m_Dragging = FALSE, m_Shown = FALSE;
  int m_Row = -1;
  POINT m_At{0, 0};
};

// The clipboard's text (CF_TEXT): bytes unchanged.
BOOL OpenClipboard(HWND owner);
BOOL CloseClipboard();
BOOL EmptyClipboard();
BOOL SetClipboardText(const CString& text);
BOOL GetClipboardText(CString& text);
BOOL IsClipboardFormatAvailable(UINT format);

// A tool tip that follows a window: one tool, text set by the owner, shown after a delay.
#define TTS_ALWAYSTIP 0x01u
#define TTDT_INITIAL 3
class CTrackingToolTip {
public:
  BOOL Create(CWnd* owner, DWORD style = TTS_ALWAYSTIP);
  BOOL AddTool(CWnd* tool);
  void SetMaxTipWidth(int width) { m_MaxWidth = width; }
  int GetMaxTipWidth() const { return m_MaxWidth; }
  void SetDelayTime(DWORD which, int ms) { if (which == TTDT_INITIAL) m_Delay = ms; }
  int GetDelayTime() const { return m_Delay; }
  void UpdateTipText(LPCTSTR text, CWnd* tool);
  const CString& GetText() const { return m_Text; }
  void Activate(BOOL active);
  BOOL IsActive() const { return m_Active; }
  void Pop();
  // A mouse message of the tool: a move shows the tip after the delay when it has text.
  void RelayEvent(UINT msg, POINT clientPoint);

private:
  HWND m_Owner = nullptr;
  HWND m_Tool = nullptr;
  int m_MaxWidth = -1;
  int m_Delay = 500;
  BOOL m_Active = FALSE;
  CString m_Text;
};
