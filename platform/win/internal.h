// Inside the window layer: the handle table's objects and the helpers the layer's files share.
// Only platform/win includes this header.
#pragma once
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "platform/win/app.h"
#include "platform/win/dialog.h"
#include "platform/win/seams.h"
#include "platform/win/window.h"

class QEventLoop;
class QPixmap;

enum class ObjKind { Message, Dialog, Control, Sheet };

// A part of a window's state that only windows of some kinds have: made on first use, which is by
// a window of that kind. part->member makes it; Peek() reads it, or the part's defaults when the
// window has none (a window of another kind asked in passing).
template <class Part>
class WinPart {
public:
  Part* operator->() {
    if (!m_part) m_part = std::make_unique<Part>();
    return m_part.get();
  }
  const Part& Peek() const {
    static const Part kNone{};
    return m_part ? *m_part : kNone;
  }

private:
  std::unique_ptr<Part> m_part;
};

// Dialogs and property sheets.
struct DialogPart {
  const DlgTemplate* tmpl = nullptr;
  UINT templateId = 0;
  int defId = 0;
  int baseX = 6, baseY = 13;   // dialog base units in pixels
  QEventLoop* loop = nullptr;  // the modal loop while it runs
  bool ended = false;
  int result = 0;
  bool scripted = false;       // a modal dialog that a scripted answer drives (seams.h)
  int suppressNotify = 0;      // notifications of its controls are not reported
  // Dialogs with a menu bar: the widget that holds the controls below the bar (client
  // coordinates are its coordinates) and the menu state (dialogmenu.cpp).
  QPointer<QWidget> client;
  std::shared_ptr<struct DialogMenuState> menus;
  // Dialogs that handle WM_CTLCOLOR: the canvas below their controls (ctlcolor.cpp).
  QPointer<QWidget> ctlCanvas;
};

// Combo boxes and list boxes: the data of each item.
struct ChoicePart {
  std::vector<DWORD_PTR> itemData;
};

// Progress bars and spin buttons: the range, the progress bar's step and the spin's buddy.
struct RangePart {
  int rangeLo = 0, rangeHi = 100, step = 10;
  HWND buddy = nullptr;
};

// Radio buttons: id of the first button of the group.
struct RadioPart {
  int groupFirst = 0;
};

// Statics: the text colour the dialog gave through WM_CTLCOLORSTATIC (ctlcolor.cpp).
struct TextColorPart {
  bool textColorSet = false;
  COLORREF textColor = 0;
};

// The layer's object behind a window handle: what every window has, and the parts of its kind.
// Touched on the main thread only.
struct WinObj {
  HWND hwnd = nullptr;
  ObjKind kind = ObjKind::Message;
  CtlKind ctl = CtlKind::Static;
  int id = 0;
  DWORD style = 0;
  HWND parent = nullptr;
  QPointer<QWidget> widget;
  CWnd* receiver = nullptr;  // the CWnd that created or attached the window
  CWnd* wrapper = nullptr;   // FromHandle wrapper owned by the layer
  CString text;              // caption of message windows; original text of statics and buttons
  bool destroying = false;
  int inCode = 0;                // a change made by the program, not by the user
  std::vector<HWND> childOrder;  // child controls in template (or creation) order
  WinPart<DialogPart> dialog;
  WinPart<ChoicePart> choice;
  WinPart<RangePart> range;
  WinPart<RadioPart> radio;
  WinPart<TextColorPart> textColor;
};

// Handle table.
HWND AllocHandle(WinObj* obj);
WinObj* LookupObj(HWND h);  // main thread; null for a stale or unknown handle
bool HandleValid(HWND h);   // any thread
// Destroys the window and its child controls: WM_DESTROY, timers, pending calls, handles.
void DestroyObj(WinObj* obj);
std::vector<WinObj*> ChildrenOf(HWND parent);
WinObj* ChildById(HWND parent, int id);

// Message delivery on the main thread.
LRESULT DispatchToObj(WinObj* obj, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT DefProc(WinObj* obj, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT ControlProc(WinObj* obj, UINT msg, WPARAM wParam, LPARAM lParam);  // controls.cpp
// Sends WM_COMMAND with the code to the control's parent (unless its dialog is loading data).
void NotifyCommand(WinObj* ctl, UINT code);
LRESULT NotifyParent(WinObj* ctl, NMHDR* hdr);  // WM_NOTIFY, hdr filled in here
bool NotifySuppressed(WinObj* ctl);

// Control creation (controls.cpp): the widget of a template item inside the dialog widget.
QWidget* CreateControlWidget(WinObj* obj, const DlgItemTemplate& item, QWidget* parent);
// The picture of a bitmap number of the program's own, empty when there is none (controls.cpp).
QPixmap BitmapPixmap(UINT id);
// TRUE while the window's system-menu Close item is grey (picture.cpp).
// Trees (treeview_hits.cpp): the flags of a hit test at a viewport point, and the click and key
// notifications a tree sends before it toggles a check box.
class QTreeWidget;
class QTreeWidgetItem;
UINT TreeHitFlags(QTreeWidget* tree, QTreeWidgetItem* item, const QPoint& viewportPoint);
void InstallTreeNotifications(QTreeWidget* tree, HWND h);
// Dialog widgets (dialog.cpp).
WinObj* BuildDialog(CDialog* dlg, const DlgTemplate* tmpl, HWND parent, bool modal);
QRect DluToPixels(const WinObj* dlg, int x, int y, int cx, int cy);

// Text conversion between the program's 8-bit text (UTF-8) and Qt.
QString ToQ(const char* s);
QString ToQ(const CString& s);
CString FromQ(const QString& s);
// Static text: "&x" shows x, "&&" shows "&".
QString StripMnemonic(const QString& s);

// Dialog menus and keys (dialogmenu.cpp): keys of a dialog go through its PreTranslateMessage;
// the close box and Alt+F4 are refused while the system menu's close command is greyed.
// A modal window held open for the scope's life, with the way EndModalsSince ends it (main
// thread only).
class ModalScope {
public:
  explicit ModalScope(std::function<void()> end);
  ~ModalScope();
  ModalScope(const ModalScope&) = delete;
  ModalScope& operator=(const ModalScope&) = delete;

private:
  unsigned long long m_serial;
};

void InstallDialogKeyFilter();
bool DialogCloseRefused(WinObj* dlg);
// Keys (keys.cpp): the one translation of Qt's keys into virtual keys, for every control, the
// dialogs' key messages and the frame's accelerators. A modifier key pressed alone (Shift,
// Control, Alt, ...) has no virtual key and never acts.
class QKeyEvent;
// Virtual keys that only the layer's key table names (window.h has those the program uses).
#define VK_PRIOR 0x21
#define VK_NEXT 0x22
#define VK_END 0x23
#define VK_HOME 0x24
#define VK_LEFT 0x25
#define VK_UP 0x26
#define VK_RIGHT 0x27
#define VK_DOWN 0x28
#define VK_INSERT 0x2D
#define VK_NUMPAD0 0x60
#define VK_MULTIPLY 0x6A
#define VK_ADD 0x6B
#define VK_SUBTRACT 0x6D
#define VK_DECIMAL 0x6E
#define VK_DIVIDE 0x6F
#define VK_OEM_PLUS 0xBB
#define VK_OEM_COMMA 0xBC
#define VK_OEM_MINUS 0xBD
#define VK_OEM_PERIOD 0xBE
struct TKeyPress {
  WORD virtualKey = 0;       // 0: none (always for a modifier key alone)
  char character = 0;        // the one printable character the key types, else 0
  int scanDigit = -1;        // the digit-row key by its position, -1 for other keys
  bool modifierOnly = false;
  bool ctrl = false, shift = false, alt = false;
};
TKeyPress TranslateKeyEvent(const QKeyEvent* e);
WORD VirtualKeyOfQtKey(int qtKey, bool keypad);
int QtKeyOfVirtualKey(int virtualKey);  // the Qt key a virtual key stands for, 0 when none
bool IsModifierKey(int qtKey);
// Static text colours (ctlcolor.cpp): asks the dialog for the static's colour and applies it;
// for a dialog, every static of it, and it repaints the dialog's background and button frames.
void ApplyCtlColor(WinObj* obj);

// The widget of a window handle (main thread), or null.
QWidget* WidgetOf(HWND h);
QWidget* TopWidgetOf(HWND h);  // the widget of the window's top-level window
HWND HandleOfWidget(QWidget* w);  // the window of a widget (or of its nearest parent with one)

// Access to the private state of the layer's classes.
struct WinLayerAccess {
  static WinObj*& Impl(CDialog* d) { return reinterpret_cast<WinObj*&>(d->m_impl); }
  static int& Loading(CDialog* d) { return d->m_loading; }
  static void SetAutoWrapper(CWnd* w) { w->m_autoWrapper = true; }
};
