// Windows, messages and timers of the window layer.
//
// A window handle (HWND) holds a 32-bit number from the layer's handle table: low 16 bits the
// slot, high 16 bits its generation, so a handle of a destroyed window never names a new one.
// All windows live on the main thread (the one that called WinLayerInit). PostMessage,
// SendMessage, SetTimer/KillTimer and every call that changes a window may be made from any
// thread; a call from another thread runs on the main thread and blocks the caller until done,
// and returns at once (with 0 / FALSE) when the window is destroyed meanwhile.
#pragma once
#include <functional>
#include <initializer_list>
#include <vector>

#include "platform/cstring.h"
#include "platform/restypes.h"
#include "platform/types.h"

// ---- handles --------------------------------------------------------------------------------
inline DWORD HwndToValue(HWND h) { return static_cast<DWORD>(reinterpret_cast<uintptr_t>(h)); }
inline HWND HwndFromValue(DWORD v) { return reinterpret_cast<HWND>(static_cast<uintptr_t>(v)); }

typedef DWORD COLORREF;
#ifndef RGB
#define RGB(r, g, b) (static_cast<COLORREF>((r) & 0xFF) | (static_cast<COLORREF>((g) & 0xFF) << 8) | (static_cast<COLORREF>((b) & 0xFF) << 16))
#endif
#define GetRValue(c) static_cast<BYTE>((c) & 0xFF)
#define GetGValue(c) static_cast<BYTE>(((c) >> 8) & 0xFF)
#define GetBValue(c) static_cast<BYTE>(((c) >> 16) & 0xFF)
struct HFONT__;
typedef HFONT__* HFONT;

struct POINT { LONG x, y; };
struct SIZE { LONG cx, cy; };
struct RECT { LONG left, top, right, bottom; };
typedef RECT* LPRECT;
typedef const RECT* LPCRECT;
typedef POINT* LPPOINT;

class CPoint : public POINT {
public:
  CPoint() { x = y = 0; }
  CPoint(int ax, int ay) { x = ax; y = ay; }
};
class CSize : public SIZE {
public:
  CSize() { cx = cy = 0; }
  CSize(int w, int h) { cx = w; cy = h; }
};
class CRect : public RECT {
public:
  CRect() { left = top = right = bottom = 0; }
  CRect(int l, int t, int r, int b) { left = l; top = t; right = r; bottom = b; }
  CRect(const RECT& r) : RECT(r) {}
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  BOOL PtInRect(POINT p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
  void OffsetRect(int dx, int dy) { left += dx; right += dx; top += dy; bottom += dy; }
  void InflateRect(int dx, int dy) { left -= dx; right += dx; top -= dy; bottom += dy; }
  BOOL IsRectEmpty() const { return right <= left || bottom <= top; }
  operator LPRECT() { return this; }
  operator LPCRECT() const { return this; }
};

// ---- messages -------------------------------------------------------------------------------
#define WM_NULL 0x0000u
#define WM_CREATE 0x0001u
#define WM_DESTROY 0x0002u
#define WM_MOVE 0x0003u
#define WM_SIZE 0x0005u
#define WM_GETMINMAXINFO 0x0024u
#define WM_SETFOCUS 0x0007u
#define WM_KILLFOCUS 0x0008u
#define WM_ENABLE 0x000Au
#define WM_SETTEXT 0x000Cu
#define WM_GETTEXT 0x000Du
#define WM_GETTEXTLENGTH 0x000Eu
#define WM_CLOSE 0x0010u
#define WM_QUIT 0x0012u
#define WM_SHOWWINDOW 0x0018u
#define WM_SETFONT 0x0030u
#define WM_GETFONT 0x0031u
#define WM_COPYDATA 0x004Au
#define WM_NOTIFY 0x004Eu
#define WM_HELP 0x0053u
#define WM_CONTEXTMENU 0x007Bu
#define WM_KEYDOWN 0x0100u
#define WM_SYSKEYDOWN 0x0104u
#define WM_INITDIALOG 0x0110u
#define WM_COMMAND 0x0111u
#define WM_SYSCOMMAND 0x0112u
#define WM_TIMER 0x0113u
#define WM_INITMENUPOPUP 0x0117u
#define WM_LBUTTONDBLCLK 0x0203u
#define WM_USER 0x0400u
#define WM_APP 0x8000u

// Control messages the layer implements (the controls' wrappers use them, so a call from a
// worker thread is marshalled like any other SendMessage).
#define BM_GETCHECK 0x00F0u
#define BM_SETCHECK 0x00F1u
#define BM_CLICK 0x00F5u
#define EM_SETSEL 0x00B1u
#define EM_SETREADONLY 0x00CFu
#define EM_LIMITTEXT 0x00C5u
#define EM_REPLACESEL 0x00C2u
#define CB_ADDSTRING 0x0143u
#define CB_DELETESTRING 0x0144u
#define CB_GETCOUNT 0x0146u
#define CB_GETCURSEL 0x0147u
#define CB_GETLBTEXT 0x0148u
#define CB_GETLBTEXTLEN 0x0149u
#define CB_INSERTSTRING 0x014Au
#define CB_RESETCONTENT 0x014Bu
#define CB_FINDSTRINGEXACT 0x0158u
#define CB_SETCURSEL 0x014Eu
#define CB_GETITEMDATA 0x0150u
#define CB_SETITEMDATA 0x0151u
#define CB_GETHORIZONTALEXTENT 0x015Du
#define CB_SETHORIZONTALEXTENT 0x015Eu
#define LB_ADDSTRING 0x0180u
#define LB_INSERTSTRING 0x0181u
#define LB_DELETESTRING 0x0182u
#define LB_RESETCONTENT 0x0184u
#define LB_SETCURSEL 0x0186u
#define LB_GETCURSEL 0x0188u
#define LB_GETTEXT 0x0189u
#define LB_GETTEXTLEN 0x018Au
#define LB_GETCOUNT 0x018Bu
#define LB_GETITEMDATA 0x0199u
#define LB_SETITEMDATA 0x019Au
#define PBM_SETRANGE 0x0401u
#define PBM_SETPOS 0x0402u
#define PBM_DELTAPOS 0x0403u
#define PBM_SETSTEP 0x0404u
#define PBM_STEPIT 0x0405u
#define PBM_SETRANGE32 0x0406u
#define PBM_GETRANGE 0x0407u
#define PBM_GETPOS 0x0408u

// WM_COMMAND notification codes (HIWORD of wParam).
#define BN_CLICKED 0u
#define BN_DOUBLECLICKED 5u
// Sent by buttons with BS_NOTIFY as they gain and lose the keyboard focus.
#define BN_SETFOCUS 6u
#define BN_KILLFOCUS 7u
#define EN_SETFOCUS 0x0100u
#define EN_KILLFOCUS 0x0200u
#define EN_CHANGE 0x0300u
#define EN_UPDATE 0x0400u
#define CBN_SELCHANGE 1u
#define CBN_DBLCLK 2u
#define CBN_SETFOCUS 3u
#define CBN_KILLFOCUS 4u
#define CBN_EDITCHANGE 5u
#define CBN_DROPDOWN 7u
#define CBN_CLOSEUP 8u
#define CBN_SELENDOK 9u
#define LBN_SELCHANGE 1u
#define LBN_DBLCLK 2u

// WM_NOTIFY header and the codes the layer sends.
struct NMHDR {
  HWND hwndFrom;
  UINT_PTR idFrom;
  UINT code;
};
typedef NMHDR* LPNMHDR;
#define NM_CLICK (0u - 2u)
#define NM_DBLCLK (0u - 3u)
#define NM_RETURN (0u - 4u)
#define NM_RCLICK (0u - 5u)
#define NM_SETFOCUS (0u - 7u)
#define NM_KILLFOCUS (0u - 8u)
#define LVN_ITEMCHANGED (0u - 101u)
#define LVN_COLUMNCLICK (0u - 108u)
#define LVN_KEYDOWN (0u - 155u)
#define LVN_GETDISPINFO (0u - 177u)
#define TVN_SELCHANGED (0u - 402u)
#define TVN_ITEMEXPANDING (0u - 405u)
#define TVN_KEYDOWN (0u - 412u)
#define UDN_DELTAPOS (0u - 722u)
#define DTN_DATETIMECHANGE (0u - 759u)
#define TCN_SELCHANGE (0u - 551u)
#define TCN_SELCHANGING (0u - 552u)
#define IPN_FIELDCHANGED (0u - 860u)

// WM_HELP data.
struct HELPINFO {
  UINT cbSize;
  int iContextType;  // HELPINFO_WINDOW
  int iCtrlId;
  HWND hItemHandle;
  DWORD_PTR dwContextId;
  POINT MousePos;
};
#define HELPINFO_WINDOW 1

// WM_COPYDATA data.
struct COPYDATASTRUCT {
  DWORD_PTR dwData;
  DWORD cbData;
  void* lpData;
};
typedef COPYDATASTRUCT* PCOPYDATASTRUCT;

// Standard command ids (dialog results of the standard buttons).
#define IDOK 1
#define IDCANCEL 2
#define IDABORT 3
#define IDRETRY 4
#define IDIGNORE 5
#define IDYES 6
#define IDNO 7
#define IDCLOSE 8
#define IDHELP 9
#define IDC_STATIC (-1)

// Virtual keys.
#define VK_BACK 0x08
#define VK_TAB 0x09
#define VK_RETURN 0x0D
#define VK_ESCAPE 0x1B
#define VK_SPACE 0x20
#define VK_DELETE 0x2E
#define VK_F1 0x70
#define VK_F4 0x73
#define VK_F5 0x74

// ShowWindow commands.
#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_SHOW 5
#define SW_MINIMIZE 6
#define SW_SHOWNA 8
#define SW_RESTORE 9
#define SW_MAXIMIZE 3

// WM_SIZE kinds (wParam); lParam holds the client width (low word) and height (high word).
#define SIZE_RESTORED 0
#define SIZE_MAXIMIZED 2

// WM_GETMINMAXINFO data: a resizable dialog asks for it before it is shown and when it is
// resized; the sizes are window sizes in pixels.
struct MINMAXINFO {
  POINT ptReserved;
  POINT ptMaxSize;
  POINT ptMaxPosition;
  POINT ptMinTrackSize;
  POINT ptMaxTrackSize;
};

// A window message as the layer hands it to CWnd::PreTranslateMessage: keys (WM_KEYDOWN, or
// WM_SYSKEYDOWN while Alt is held; wParam the virtual key) and the mouse messages of tool-tip tools.
struct MSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

// Whether a top-level window is maximised.
BOOL IsZoomed(HWND hWnd);


// ---- the message calls --------------------------------------------------------------------------
typedef void (*TIMERPROC)(HWND, UINT, UINT_PTR, DWORD);
typedef LRESULT (*WNDPROC)(HWND, UINT, WPARAM, LPARAM);

// Posted messages keep their order per window and are dropped when the window is gone.
// A message posted to a null window goes to the thread's message hook (PostThreadMessage style)
// and is dropped when none is set.
BOOL PostMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
// On the main thread: calls the window procedure directly. From another thread: blocks until
// the main thread has handled it; 0 when the window is or becomes invalid.
LRESULT SendMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
// One timer per (window, id); setting an existing id restarts it with the new period. With a
// window: returns the id; without one (hWnd null) returns a new id for the procedure.
// Ticks arrive on the main thread, also inside nested modal loops, and never before their time:
// the nth tick comes n periods after the start at the earliest, whatever the period.
UINT_PTR SetTimer(HWND hWnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc);
BOOL KillTimer(HWND hWnd, UINT_PTR id);

BOOL IsWindow(HWND hWnd);
BOOL DestroyWindow(HWND hWnd);
BOOL EnableWindow(HWND hWnd, BOOL enable);
BOOL IsWindowEnabled(HWND hWnd);
BOOL ShowWindow(HWND hWnd, int cmd);
BOOL IsWindowVisible(HWND hWnd);
BOOL SetWindowText(HWND hWnd, LPCTSTR text);
int GetWindowText(HWND hWnd, LPTSTR buffer, int maxCount);
int GetWindowTextLength(HWND hWnd);
CString GetWindowTextString(HWND hWnd);
HWND GetDlgItem(HWND hDlg, int id);
int GetDlgCtrlID(HWND hWnd);
HWND GetParent(HWND hWnd);
BOOL SetDlgItemText(HWND hDlg, int id, LPCTSTR text);
UINT GetDlgItemText(HWND hDlg, int id, LPTSTR buffer, int maxCount);
BOOL SetDlgItemInt(HWND hDlg, int id, UINT value, BOOL isSigned);
// Reads the text as a decimal number; *translated is FALSE when it is none or out of range.
UINT GetDlgItemInt(HWND hDlg, int id, BOOL* translated, BOOL isSigned);
BOOL CheckDlgButton(HWND hDlg, int id, UINT check);
UINT IsDlgButtonChecked(HWND hDlg, int id);
BOOL CheckRadioButton(HWND hDlg, int firstId, int lastId, int checkId);
LRESULT SendDlgItemMessage(HWND hDlg, int id, UINT msg, WPARAM wParam, LPARAM lParam);
HWND SetFocus(HWND hWnd);
HWND GetFocus();
BOOL MoveWindow(HWND hWnd, int x, int y, int cx, int cy, BOOL repaint);
BOOL GetWindowRect(HWND hWnd, LPRECT rect);  // screen coordinates
BOOL GetClientRect(HWND hWnd, LPRECT rect);
BOOL ScreenToClient(HWND hWnd, LPPOINT pt);
BOOL ClientToScreen(HWND hWnd, LPPOINT pt);
BOOL SetForegroundWindow(HWND hWnd);
BOOL InvalidateRect(HWND hWnd, LPCRECT rect, BOOL erase);
BOOL UpdateWindow(HWND hWnd);
HWND GetDesktopWindow();  // a null-like handle that owns nothing
// Width and height in pixels of the text as one line in the window's font (the device context's
// GetTextExtent with the control's font selected).
SIZE GetTextExtent(HWND hWnd, LPCTSTR text, int length = -1);
#define CF_TEXT 1
BOOL MessageBeep(UINT type);

// Fonts: CreateFont by point size, weight and face (used with WM_SETFONT / CWnd::SetFont).
#define FW_NORMAL 400
#define FW_BOLD 700
HFONT CreatePointFont(int tenthsOfPoint, LPCTSTR face, int weight = FW_NORMAL, BOOL italic = FALSE);
// By pixel sizes as a logical font gives them: a height above 0 is the cell height (ascent and
// descent, the line the text needs), below 0 the character height; a width above 0 the average
// character width (0: the face's own proportions).
HFONT CreatePixelFont(int height, int width, LPCTSTR face, int weight = FW_NORMAL);
BOOL DeleteFont(HFONT font);

// ---- message maps ---------------------------------------------------------------------------------
class CWnd;

// One entry of a class's message map: a message (or WM_COMMAND / WM_NOTIFY with a control id
// range and notification code) and the handler. Build entries with the helpers below.
struct MessageMapEntry {
  UINT message;
  UINT code;      // WM_COMMAND: notification code; WM_NOTIFY: NMHDR code
  UINT idFirst;   // WM_COMMAND / WM_NOTIFY: control or command id range
  UINT idLast;
  std::function<LRESULT(CWnd*, WPARAM, LPARAM)> handler;
};

// A class's message map: its entries and the map of its base class. Entries of the derived class
// are looked at first.
struct MessageMap {
  const MessageMap* base;
  std::vector<MessageMapEntry> entries;
  MessageMap(const MessageMap* b, std::initializer_list<MessageMapEntry> e) : base(b), entries(e) {}
};

namespace msgmap {
// Any message: LRESULT T::handler(WPARAM, LPARAM).
template <class T>
MessageMapEntry Message(UINT msg, LRESULT (T::*fn)(WPARAM, LPARAM)) {
  return {msg, 0, 0, 0, [fn](CWnd* w, WPARAM wp, LPARAM lp) { return (static_cast<T*>(w)->*fn)(wp, lp); }};
}
// A command (button click or menu item): void T::handler().
template <class T>
MessageMapEntry Command(UINT id, void (T::*fn)()) {
  return {WM_COMMAND, BN_CLICKED, id, id, [fn](CWnd* w, WPARAM, LPARAM) { (static_cast<T*>(w)->*fn)(); return LRESULT(0); }};
}
// A range of commands: void T::handler(UINT id).
template <class T>
MessageMapEntry CommandRange(UINT first, UINT last, void (T::*fn)(UINT)) {
  return {WM_COMMAND, BN_CLICKED, first, last,
          [fn](CWnd* w, WPARAM wp, LPARAM) { (static_cast<T*>(w)->*fn)(LOWORD(wp)); return LRESULT(0); }};
}
// A control notification through WM_COMMAND (EN_CHANGE, CBN_SELCHANGE, ...): void T::handler().
template <class T>
MessageMapEntry Control(UINT code, UINT id, void (T::*fn)()) {
  return {WM_COMMAND, code, id, id, [fn](CWnd* w, WPARAM, LPARAM) { (static_cast<T*>(w)->*fn)(); return LRESULT(0); }};
}
template <class T>
MessageMapEntry ControlRange(UINT code, UINT first, UINT last, void (T::*fn)(UINT)) {
  return {WM_COMMAND, code, first, last,
          [fn](CWnd* w, WPARAM wp, LPARAM) { (static_cast<T*>(w)->*fn)(LOWORD(wp)); return LRESULT(0); }};
}
// A WM_NOTIFY notification: void T::handler(NMHDR*, LRESULT*).
template <class T>
MessageMapEntry Notify(UINT code, UINT id, void (T::*fn)(NMHDR*, LRESULT*)) {
  return {WM_NOTIFY, code, id, id, [fn](CWnd* w, WPARAM, LPARAM lp) {
            LRESULT r = 0;
            (static_cast<T*>(w)->*fn)(reinterpret_cast<NMHDR*>(lp), &r);
            return r;
          }};
}
// WM_TIMER: void T::handler(UINT_PTR id).
template <class T>
MessageMapEntry Timer(void (T::*fn)(UINT_PTR)) {
  return {WM_TIMER, 0, 0, 0, [fn](CWnd* w, WPARAM wp, LPARAM) { (static_cast<T*>(w)->*fn)(wp); return LRESULT(0); }};
}
// WM_HELP: BOOL T::handler(HELPINFO*).
template <class T>
MessageMapEntry Help(BOOL (T::*fn)(HELPINFO*)) {
  return {WM_HELP, 0, 0, 0, [fn](CWnd* w, WPARAM, LPARAM lp) {
            return LRESULT((static_cast<T*>(w)->*fn)(reinterpret_cast<HELPINFO*>(lp)));
          }};
}
// Messages without arguments (WM_CLOSE, WM_DESTROY): void T::handler().
template <class T>
MessageMapEntry Simple(UINT msg, void (T::*fn)()) {
  return {msg, 0, 0, 0, [fn](CWnd* w, WPARAM, LPARAM) { (static_cast<T*>(w)->*fn)(); return LRESULT(0); }};
}
}  // namespace msgmap

// ---- CWnd -------------------------------------------------------------------------------------
class CFont {
public:
  CFont() = default;
  ~CFont();
  CFont(const CFont&) = delete;
  CFont& operator=(const CFont&) = delete;
  BOOL CreatePointFont(int tenthsOfPoint, LPCTSTR face, int weight = FW_NORMAL, BOOL italic = FALSE);
  BOOL CreatePixelFont(int height, int width, LPCTSTR face, int weight = FW_NORMAL);
  void DeleteObject();
  HFONT GetSafeHandle() const { return m_hFont; }
  operator HFONT() const { return m_hFont; }
  HFONT m_hFont = nullptr;
};

// A window object. Wraps a handle; a CWnd that created or attached a window receives its
// messages through WindowProc, which walks the class's message map, then OnCommand / OnNotify,
// then DefWindowProc (the control's own behaviour).
class CWnd {
public:
  CWnd();
  virtual ~CWnd();
  CWnd(const CWnd&) = delete;
  CWnd& operator=(const CWnd&) = delete;

  HWND m_hWnd = nullptr;
  HWND GetSafeHwnd() const;  // for a pointer that may be null use ::GetSafeHwnd(pWnd)
  operator HWND() const { return m_hWnd; }

  // The object receiving the handle's messages, or a wrapper that lives as long as the window.
  static CWnd* FromHandle(HWND hWnd);
  // Like FromHandle, but null when no CWnd created or attached the window.
  static CWnd* FromHandlePermanent(HWND hWnd);
  // Makes this object the receiver of the window's messages (the control's default behaviour
  // stays behind DefWindowProc). Detach gives the window back.
  BOOL Attach(HWND hWnd);
  HWND Detach();
  BOOL SubclassDlgItem(UINT id, CWnd* parent);
  BOOL SubclassWindow(HWND hWnd) { return Attach(hWnd); }

  // A hidden window that only receives messages and timers (engine and communication code).
  BOOL CreateMessageWindow(LPCTSTR name = "");
  virtual BOOL DestroyWindow();

  virtual LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam);
  virtual const MessageMap* GetMessageMap() const;
  virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
  virtual BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result);
  // Called after WM_DESTROY, when the handle is already invalid.
  virtual void PostNcDestroy() {}
  // Keys typed in a dialog reach its PreTranslateMessage first; TRUE swallows the key. Mouse
  // messages of a tool of a CToolTipCtrl (and a move that leaves it, with this window as hwnd)
  // reach the tip's top-level window here before the tool acts on them.
  virtual BOOL PreTranslateMessage(MSG*) { return FALSE; }
  // The window's icon (a stock or program icon of LoadIcon); the big and small icon are one.
  HICON SetIcon(HICON icon, BOOL bigIcon);

  LRESULT SendMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) const { return ::SendMessage(m_hWnd, msg, wParam, lParam); }
  BOOL PostMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) const { return ::PostMessage(m_hWnd, msg, wParam, lParam); }
  UINT_PTR SetTimer(UINT_PTR id, UINT elapseMs, TIMERPROC proc) { return ::SetTimer(m_hWnd, id, elapseMs, proc); }
  BOOL KillTimer(UINT_PTR id) { return ::KillTimer(m_hWnd, id); }

  void SetWindowText(LPCTSTR text) { ::SetWindowText(m_hWnd, text); }
  void GetWindowText(CString& text) const { text = ::GetWindowTextString(m_hWnd); }
  int GetWindowText(LPTSTR buffer, int maxCount) const { return ::GetWindowText(m_hWnd, buffer, maxCount); }
  int GetWindowTextLength() const { return ::GetWindowTextLength(m_hWnd); }
  BOOL EnableWindow(BOOL enable = TRUE) { return ::EnableWindow(m_hWnd, enable); }
  BOOL IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
  BOOL ShowWindow(int cmd) { return ::ShowWindow(m_hWnd, cmd); }
  BOOL IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
  CWnd* SetFocus() { return FromHandle(::SetFocus(m_hWnd)); }
  static CWnd* GetFocus() { return FromHandle(::GetFocus()); }
  CWnd* GetParent() const { return FromHandle(::GetParent(m_hWnd)); }
  int GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }
  CWnd* GetDlgItem(int id) const { return FromHandle(::GetDlgItem(m_hWnd, id)); }
  void SetDlgItemText(int id, LPCTSTR text) { ::SetDlgItemText(m_hWnd, id, text); }
  int GetDlgItemText(int id, CString& text) const;
  void SetDlgItemInt(int id, UINT value, BOOL isSigned = TRUE) { ::SetDlgItemInt(m_hWnd, id, value, isSigned); }
  UINT GetDlgItemInt(int id, BOOL* translated = nullptr, BOOL isSigned = TRUE) const { return ::GetDlgItemInt(m_hWnd, id, translated, isSigned); }
  void CheckDlgButton(int id, UINT check) { ::CheckDlgButton(m_hWnd, id, check); }
  UINT IsDlgButtonChecked(int id) const { return ::IsDlgButtonChecked(m_hWnd, id); }
  void CheckRadioButton(int first, int last, int check) { ::CheckRadioButton(m_hWnd, first, last, check); }
  LRESULT SendDlgItemMessage(int id, UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) const { return ::SendDlgItemMessage(m_hWnd, id, msg, wParam, lParam); }
  void MoveWindow(int x, int y, int cx, int cy, BOOL repaint = TRUE) { ::MoveWindow(m_hWnd, x, y, cx, cy, repaint); }
  void MoveWindow(LPCRECT r, BOOL repaint = TRUE) { ::MoveWindow(m_hWnd, r->left, r->top, r->right - r->left, r->bottom - r->top, repaint); }
  void GetWindowRect(LPRECT r) const { ::GetWindowRect(m_hWnd, r); }
  void GetClientRect(LPRECT r) const { ::GetClientRect(m_hWnd, r); }
  void ScreenToClient(LPPOINT p) const { ::ScreenToClient(m_hWnd, p); }
  void ScreenToClient(LPRECT r) const;
  void ClientToScreen(LPPOINT p) const { ::ClientToScreen(m_hWnd, p); }
  void SetFont(CFont* font, BOOL redraw = TRUE) { ::SendMessage(m_hWnd, WM_SETFONT, reinterpret_cast<WPARAM>(font ? font->m_hFont : nullptr), redraw); }
  void Invalidate(BOOL erase = TRUE) { ::InvalidateRect(m_hWnd, nullptr, erase); }
  void UpdateWindow() { ::UpdateWindow(m_hWnd); }
  void CenterWindow(CWnd* alternateOwner = nullptr);
  void SetForegroundWindow() { ::SetForegroundWindow(m_hWnd); }
  BOOL IsWindow() const { return ::IsWindow(m_hWnd); }
  int MessageBox(LPCTSTR text, LPCTSTR caption = nullptr, UINT type = 0);

protected:
  friend struct WinLayerAccess;
  bool m_autoWrapper = false;  // a FromHandle wrapper owned by the layer
};

inline HWND GetSafeHwnd(const CWnd* wnd) { return wnd ? wnd->m_hWnd : nullptr; }

// Runs fn on the main thread and waits for it (directly when already there). When hWnd is
// given and the window is destroyed before fn ran, fn is skipped and the result is false.
bool RunOnMainThread(const std::function<void()>& fn, HWND hWnd = nullptr);
bool IsMainThread();
