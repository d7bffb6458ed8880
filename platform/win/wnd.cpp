// CWnd, message maps, default window behaviour and the window calls by handle.
#include <QAbstractScrollArea>
#include <algorithm>
#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/win/internal.h"
#include "platform/win/msgbox.h"

// ---- text ----
QString ToQ(const char* s) { return s ? QString::fromUtf8(s) : QString(); }
// The stored length is passed on, so a zero byte inside the text does not cut it short, as it
// would in the pointer overload.
QString ToQ(const CString& s) { return QString::fromUtf8(s.GetString(), s.GetLength()); }
CString FromQ(const QString& s) {
  QByteArray b = s.toUtf8();
  return CString(b.constData(), static_cast<int>(b.size()));
}
// A single & is dropped and the character after it kept, so "Save && E&xit" gives "Save & Exit".
// An & at the very end has nothing to mark and stays.
QString StripMnemonic(const QString& s) {
  QString out;
  for (int i = 0; i < s.size(); ++i) {
    if (s[i] == '&' && i + 1 < s.size()) {
      ++i;
      out += s[i];
    } else {
      out += s[i];
    }
  }
  return out;
}

QWidget* WidgetOf(HWND h) {
  WinObj* o = LookupObj(h);
  return o ? o->widget.data() : nullptr;
}

// Climbs the parent handles to the outermost window. If a parent handle on the way no longer
// resolves, the result is null rather than the last window reached.
QWidget* TopWidgetOf(HWND h) {
  WinObj* o = LookupObj(h);
  while (o && o->parent) o = LookupObj(o->parent);
  return o ? o->widget.data() : nullptr;
}

// An inner widget that has no handle of its own resolves to its nearest Qt ancestor that carries
// the property. A null widget gives a null handle, which GetFocus relies on.
HWND HandleOfWidget(QWidget* w) {
  for (; w; w = w->parentWidget()) {
    QVariant v = w->property("qapt_hwnd");
    if (v.isValid()) return HwndFromValue(v.toUInt());
  }
  return nullptr;
}

// ---- message maps ----
static const MessageMapEntry* FindEntry(const MessageMap* map, UINT msg, UINT code, UINT id) {
  // The derived class's map is searched before its base maps and the first match wins, so a
  // derived entry overrides one inherited for the same message.
  for (; map; map = map->base) {
    for (const MessageMapEntry& e : map->entries) {
      if (e.message != msg) continue;
      if (msg == WM_COMMAND || msg == WM_NOTIFY) {
        // The id range includes both ends, so one entry can serve a run of controls. Other
        // messages match by number alone, which is why WindowProc passes 0 for code and id.
        if (e.code == code && id >= e.idFirst && id <= e.idLast) return &e;
      } else {
        return &e;
      }
    }
  }
  return nullptr;
}

// ---- CWnd ----
CWnd::CWnd() = default;

CWnd::~CWnd() {
  // An automatic wrapper from FromHandle does not own its window, so its end must not touch the
  // window.
  if (m_autoWrapper || !m_hWnd) return;
  HWND h = m_hWnd;
  CWnd* self = this;
  RunOnMainThread([h, self] {
    WinObj* o = LookupObj(h);
    // Another CWnd may have attached to the handle since. The window is then that object's and
    // stays as it is.
    if (!o || o->receiver != self) return;
    if (o->kind == ObjKind::Control) {
      o->receiver = nullptr;  // a bound control stays with its dialog
    } else {
      // Cleared before DestroyObj, so that nothing sent during the destruction is routed through
      // receiver to this half-destroyed object.
      o->receiver = nullptr;
      DestroyObj(o);
    }
  });
  m_hWnd = nullptr;
}

HWND CWnd::GetSafeHwnd() const {
  const CWnd* self = this;
  if (reinterpret_cast<uintptr_t>(self) == 0) return nullptr;
  return m_hWnd;
}

// A bound object is preferred. Otherwise one plain CWnd is made on first use and kept in the
// window object, so repeated calls return the same pointer. The caller must not delete it:
// o->wrapper would go on pointing at it.
CWnd* CWnd::FromHandle(HWND hWnd) {
  if (!hWnd) return nullptr;
  CWnd* result = nullptr;
  RunOnMainThread([&] {
    WinObj* o = LookupObj(hWnd);
    if (!o) return;
    if (o->receiver) {
      result = o->receiver;
      return;
    }
    if (!o->wrapper) {
      o->wrapper = new CWnd;
      o->wrapper->m_hWnd = hWnd;
      // The mark makes ~CWnd return early, so deleting the wrapper leaves the window standing.
      WinLayerAccess::SetAutoWrapper(o->wrapper);
    }
    result = o->wrapper;
  });
  return result;
}

// Unlike FromHandle this creates nothing: null means that no CWnd is bound to the window, or that
// the handle is unknown.
CWnd* CWnd::FromHandlePermanent(HWND hWnd) {
  CWnd* result = nullptr;
  RunOnMainThread([&] {
    if (WinObj* o = LookupObj(hWnd)) result = o->receiver;
  });
  return result;
}

// Takes over from any earlier receiver without telling it. The earlier object keeps its m_hWnd, so
// the destructor and Detach compare receiver with this before they act.
BOOL CWnd::Attach(HWND hWnd) {
  BOOL ok = FALSE;
  RunOnMainThread([&] {
    WinObj* o = LookupObj(hWnd);
    if (!o) return;
    o->receiver = this;
    m_hWnd = hWnd;
    ok = TRUE;
  });
  return ok;
}

// The window lives on without a receiver, and ~CWnd no longer destroys it because m_hWnd is null.
// The old handle is returned so that the caller can keep it.
HWND CWnd::Detach() {
  HWND h = m_hWnd;
  RunOnMainThread([&] {
    WinObj* o = LookupObj(h);
    if (o && o->receiver == this) o->receiver = nullptr;
  });
  m_hWnd = nullptr;
  return h;
}

BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent) {
  if (!parent) return FALSE;
  HWND h = ::GetDlgItem(parent->m_hWnd, static_cast<int>(id));
  return h ? Attach(h) : FALSE;
}

// Makes a window object without a widget. Messages and text work on it, while calls that need a
// widget, such as ShowWindow or MoveWindow, find none and do nothing.
BOOL CWnd::CreateMessageWindow(LPCTSTR name) {
  BOOL ok = FALSE;
  RunOnMainThread([&] {
    auto* o = new WinObj;
    o->kind = ObjKind::Message;
    o->text = name ? name : "";
    // Without a handle the object could not be looked up again, so it is deleted here and m_hWnd
    // stays as it was.
    if (!AllocHandle(o)) {
      delete o;
      return;
    }
    o->receiver = this;
    m_hWnd = o->hwnd;
    ok = TRUE;
  });
  return ok;
}

BOOL CWnd::DestroyWindow() { return ::DestroyWindow(m_hWnd); }

// An empty map without a base. FindEntry finds nothing in it, so a plain CWnd passes its messages
// on to DefWindowProc.
const MessageMap* CWnd::GetMessageMap() const {
  static const MessageMap map(nullptr, {});
  return &map;
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
  // The high word is the notification code and the low word the control's id. Closing a dialog,
  // for example, sends MAKEWPARAM(IDCANCEL, BN_CLICKED), which is looked up as code BN_CLICKED and
  // id IDCANCEL.
  const MessageMapEntry* e = FindEntry(GetMessageMap(), WM_COMMAND, HIWORD(wParam), LOWORD(wParam));
  if (!e) return FALSE;
  e->handler(this, wParam, lParam);
  return TRUE;
}

// Code and id are taken from the NMHDR behind lParam, not from wParam. The handler's value is
// written to result only when an entry was found; FALSE sends the message on to the default
// handling.
BOOL CWnd::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
  (void)wParam;
  auto* hdr = reinterpret_cast<NMHDR*>(lParam);
  if (!hdr) return FALSE;
  const MessageMapEntry* e = FindEntry(GetMessageMap(), WM_NOTIFY, hdr->code, static_cast<UINT>(hdr->idFrom));
  if (!e) return FALSE;
  LRESULT r = e->handler(this, wParam, lParam);
  if (result) *result = r;
  return TRUE;
}

// A message with an entry ends with its handler, and the default handling then runs only if the
// handler calls it. Commands answer 0 whatever their handler returns, while notifications and
// other messages pass the handler's value back.
LRESULT CWnd::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_COMMAND) {
    if (OnCommand(wParam, lParam)) return 0;
  } else if (msg == WM_NOTIFY) {
    LRESULT r = 0;
    if (OnNotify(wParam, lParam, &r)) return r;
  } else if (const MessageMapEntry* e = FindEntry(GetMessageMap(), msg, 0, 0)) {
    return e->handler(this, wParam, lParam);
  }
  return DefWindowProc(msg, wParam, lParam);
}

// The handle is looked up afresh each time, so a call after the window is gone returns 0 instead
// of using a stale object.
LRESULT CWnd::DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  WinObj* o = LookupObj(m_hWnd);
  return o ? DefProc(o, msg, wParam, lParam) : 0;
}

// The returned length counts UTF-8 bytes, not characters: a text of one "ä" gives 2.
int CWnd::GetDlgItemText(int id, CString& text) const {
  text = ::GetWindowTextString(::GetDlgItem(m_hWnd, id));
  return text.GetLength();
}

// The two corners are converted one by one. If the window has no widget, neither conversion
// changes its point and the rectangle comes back as it was.
void CWnd::ScreenToClient(LPRECT r) const {
  POINT a{r->left, r->top}, b{r->right, r->bottom};
  ::ScreenToClient(m_hWnd, &a);
  ::ScreenToClient(m_hWnd, &b);
  *r = RECT{a.x, a.y, b.x, b.y};
}

void CWnd::CenterWindow(CWnd* alternateOwner) {
  HWND h = m_hWnd;
  HWND owner = alternateOwner ? alternateOwner->m_hWnd : nullptr;
  RunOnMainThread(
      [&] {
        QWidget* w = WidgetOf(h);
        if (!w) return;
        QWidget* o = owner ? TopWidgetOf(owner) : w->parentWidget();
        // An owner that is hidden or minimised (the user mode's frame) leaves the screen, as on
        // the platform.
        if (o && (!o->isVisible() || o->isMinimized())) o = nullptr;
        QRect area = o ? o->frameGeometry() : (w->screen() ? w->screen()->availableGeometry() : QRect(0, 0, 1024, 768));
        // On the fallback area of 1024 by 768 the centre is (511, 383), so a window of 400 by 300
        // moves to (311, 233).
        w->move(area.center() - QPoint(w->width() / 2, w->height() / 2));
      },
      h);
}

int CWnd::MessageBox(LPCTSTR text, LPCTSTR caption, UINT type) { return ::MessageBox(m_hWnd, text, caption, type); }

// ---- fonts ----
HFONT CreatePointFont(int tenthsOfPoint, LPCTSTR face, int weight, BOOL italic) {
  auto* f = new QFont(face && *face ? ToQ(face) : QApplication::font().family());
  // Tenths allow sizes between whole points: 90 is 9 points and 85 is 8.5.
  f->setPointSizeF(tenthsOfPoint / 10.0);
  f->setBold(weight >= FW_BOLD);
  f->setItalic(italic != FALSE);
  // The handle is the QFont pointer itself. The caller owns it and gives it back through
  // DeleteFont.
  return reinterpret_cast<HFONT>(f);
}

HFONT CreatePixelFont(int height, int width, LPCTSTR face, int weight) {
  auto* f = new QFont(face && *face ? ToQ(face) : QApplication::font().family());
  // Only three weights come out: 800 and more is extra bold, from FW_BOLD up to there bold, and
  // everything below, 600 included, is normal.
  f->setWeight(weight >= 800 ? QFont::ExtraBold : weight >= FW_BOLD ? QFont::Bold : QFont::Normal);
  // A negative height is the size of the characters, so -12 sets 12 pixels. A positive one is the
  // height of the whole line cell, and 0 keeps the font's default size.
  if (height < 0) {
    f->setPixelSize(-height);
  } else if (height > 0) {
    // The largest size whose line fits the cell.
    int px = height;
    // Starts with the cell height as the pixel size and goes down one by one. If 16 pixels need a
    // line of 19 for a cell of 16, then 15, 14 and so on are tried until the line fits or the size
    // is 1.
    for (f->setPixelSize(px); px > 1 && QFontMetrics(*f).height() > height; f->setPixelSize(--px)) {
    }
  }
  if (width > 0) {
    // Measured only now, because the average width depends on the size chosen above. A wanted
    // width of 6 against a natural 8 gives a stretch of 75 percent. The test for a natural width
    // above 0 keeps the division valid, and the clamp holds the value in the range setStretch
    // accepts.
    const int natural = QFontMetrics(*f).averageCharWidth();
    if (natural > 0) f->setStretch(std::clamp(100 * width / natural, 1, 4000));
  }
  return reinterpret_cast<HFONT>(f);
}

BOOL DeleteFont(HFONT font) {
  delete reinterpret_cast<QFont*>(font);
  return TRUE;
}

CFont::~CFont() { DeleteObject(); }
// The font held before is freed first, so one CFont can be created again and again. Handles copied
// from it earlier are invalid from then on.
BOOL CFont::CreatePointFont(int tenthsOfPoint, LPCTSTR face, int weight, BOOL italic) {
  DeleteObject();
  m_hFont = ::CreatePointFont(tenthsOfPoint, face, weight, italic);
  return m_hFont != nullptr;
}
BOOL CFont::CreatePixelFont(int height, int width, LPCTSTR face, int weight) {
  DeleteObject();
  m_hFont = ::CreatePixelFont(height, width, face, weight);
  return m_hFont != nullptr;
}
// Clearing the handle makes a second call harmless, such as the destructor's after an explicit
// one.
void CFont::DeleteObject() {
  if (m_hFont) ::DeleteFont(m_hFont);
  m_hFont = nullptr;
}

// ---- default behaviour ----
static PFN_HELP_HOOK g_helpHook = nullptr;
void SetHelpHook(PFN_HELP_HOOK hook) { g_helpHook = hook; }

static LRESULT CopyText(const CString& text, WPARAM size, LPARAM buffer) {
  char* out = reinterpret_cast<char*>(buffer);
  if (!out || size == 0) return 0;
  // The size includes the closing zero, so one byte is held back: a text of 10 bytes with size 5
  // copies 4 bytes and the zero, and returns 4.
  size_t n = std::min<size_t>(static_cast<size_t>(text.GetLength()), size - 1);
  std::memcpy(out, text.GetString(), n);
  out[n] = 0;
  return static_cast<LRESULT>(n);
}

LRESULT DefProc(WinObj* obj, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Controls have their own default handling. The cases below therefore see only the other kinds,
  // such as dialogs and message windows.
  if (obj->kind == ObjKind::Control) return ControlProc(obj, msg, wParam, lParam);
  switch (msg) {
    case WM_SETTEXT:
      obj->text = reinterpret_cast<const char*>(lParam);
      // The text is kept in the object as well as in the title, so a window without a widget can
      // still answer WM_GETTEXT.
      if (obj->widget) obj->widget->setWindowTitle(ToQ(obj->text));
      return TRUE;
    case WM_GETTEXT:
      return CopyText(obj->text, wParam, lParam);
    case WM_GETTEXTLENGTH:
      return obj->text.GetLength();
    case WM_SETFONT:
      // The widget takes its own copy of the QFont, so the handle may be deleted after this call.
      if (obj->widget && wParam) obj->widget->setFont(*reinterpret_cast<QFont*>(wParam));
      return 0;
    case WM_CLOSE:
      // A dialog is not destroyed here but gets the same command as from its Cancel button, so its
      // IDCANCEL handler decides what happens. Other windows go at once, and obj is not used after
      // that.
      if (obj->kind == ObjKind::Dialog)
        DispatchToObj(obj, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
      else
        DestroyObj(obj);
      return 0;
    case WM_HELP:
      // Help climbs from window to parent, so the hook is called for the outermost window that
      // gets the message, with that window's topic.
      if (obj->parent && HandleValid(obj->parent)) return SendMessage(obj->parent, WM_HELP, wParam, lParam);
      if (g_helpHook) {
        // A dialog's help topic (its template number unless it names another).
        UINT topic = obj->dialog.Peek().templateId;
        if (auto* d = dynamic_cast<CDialog*>(obj->receiver)) topic = d->m_nIDHelp;
        // Topic 0 is passed as a plain 0 without the base added, so the hook can tell "no topic"
        // from a real one.
        g_helpHook(obj->hwnd, topic ? HID_BASE_RESOURCE + topic : 0);
      }
      return TRUE;
    default:
      return 0;
  }
}

// ---- window calls by handle ----
BOOL DestroyWindow(HWND hWnd) {
  BOOL ok = FALSE;
  RunOnMainThread(
      [&] {
        WinObj* o = LookupObj(hWnd);
        if (!o) return;
        if (o->kind == ObjKind::Dialog && o->dialog.Peek().loop) {  // a modal dialog ends its loop first
          // End mark and result are set while the object still exists, before DestroyObj below.
          o->dialog->ended = true;
          o->dialog->result = IDCANCEL;
        }
        DestroyObj(o);
        ok = TRUE;
      },
      hWnd);
  return ok;
}

// Returns the state before the call, not success: TRUE means the window was disabled. An unknown
// handle gives FALSE too.
BOOL EnableWindow(HWND hWnd, BOOL enable) {
  BOOL wasDisabled = FALSE;
  RunOnMainThread(
      [&] {
        WinObj* o = LookupObj(hWnd);
        if (!o || !o->widget) return;
        wasDisabled = !o->widget->isEnabled();
        o->widget->setEnabled(enable != FALSE);
      },
      hWnd);
  return wasDisabled;
}

BOOL IsWindowEnabled(HWND hWnd) {
  BOOL r = FALSE;
  RunOnMainThread(
      [&] {
        WinObj* o = LookupObj(hWnd);
        // A window without a widget counts as enabled, an unknown handle does not.
        r = o && (!o->widget || o->widget->isEnabled());
      },
      hWnd);
  return r;
}

BOOL ShowWindow(HWND hWnd, int cmd) {
  BOOL wasVisible = FALSE;
  RunOnMainThread(
      [&] {
        WinObj* o = LookupObj(hWnd);
        if (!o || !o->widget) return;
        // Read before the switch changes it. A child's isVisible() is false as long as its dialog
        // is not shown, so for a child its own hidden flag counts as well.
        wasVisible = o->widget->isVisible() || (o->parent && !o->widget->isHidden());
        switch (cmd) {
          case SW_HIDE: o->widget->hide(); break;
          case SW_MINIMIZE: o->widget->showMinimized(); break;
          case SW_MAXIMIZE: o->widget->showMaximized(); break;
          case SW_RESTORE: o->widget->showNormal(); break;
          default: o->widget->show(); break;
        }
      },
      hWnd);
  return wasVisible;
}

BOOL IsZoomed(HWND hWnd) {
  BOOL r = FALSE;
  RunOnMainThread(
      [&] {
        WinObj* o = LookupObj(hWnd);
        // A window with a parent is never reported as maximised.
        if (o && o->widget && !o->parent) r = o->widget->isMaximized();
      },
      hWnd);
  return r;
}

BOOL IsWindowVisible(HWND hWnd) {
  BOOL r = FALSE;
  RunOnMainThread(
      [&] {
        WinObj* o = LookupObj(hWnd);
        if (!o || !o->widget) return;
        // A control counts as visible when it is not hidden itself and its dialog is shown.
        r = o->parent ? !o->widget->isHidden() : o->widget->isVisible();
      },
      hWnd);
  return r;
}

BOOL SetWindowText(HWND hWnd, LPCTSTR text) {
  if (!IsWindow(hWnd)) return FALSE;
  // The text goes through a message, so an entry for WM_SETTEXT in the window's map can see or
  // replace it. A null text is sent as an empty one, because the default handling reads the
  // pointer directly.
  SendMessage(hWnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : ""));
  return TRUE;
}

int GetWindowText(HWND hWnd, LPTSTR buffer, int maxCount) {
  if (maxCount <= 0 || !buffer) return 0;
  // Emptied first, so the caller has a valid string even if the window writes nothing.
  buffer[0] = 0;
  return static_cast<int>(SendMessage(hWnd, WM_GETTEXT, static_cast<WPARAM>(maxCount), reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLength(HWND hWnd) { return static_cast<int>(SendMessage(hWnd, WM_GETTEXTLENGTH, 0, 0)); }

CString GetWindowTextString(HWND hWnd) {
  CString s;
  RunOnMainThread(
      [&] {
        int n = GetWindowTextLength(hWnd);
        // One byte more than the length, for the closing zero: "abc" gives n = 3, a buffer of 4
        // and got = 3. The resize then drops the zero, and the rest too if less text came back
        // than announced.
        std::string buf(static_cast<size_t>(n) + 1, '\0');
        int got = GetWindowText(hWnd, buf.data(), n + 1);
        buf.resize(static_cast<size_t>(got));
        s = CString(std::move(buf));
      },
      hWnd);
  return s;
}

HWND GetDlgItem(HWND hDlg, int id) {
  HWND r = nullptr;
  if (!hDlg) return nullptr;
  if (WinObj* o = ChildById(hDlg, id)) r = o->hwnd;
  return r;
}

int GetDlgCtrlID(HWND hWnd) {
  int id = 0;
  RunOnMainThread(
      [&] {
        if (WinObj* o = LookupObj(hWnd)) id = o->id;
      },
      hWnd);
  return id;
}

HWND GetParent(HWND hWnd) {
  HWND p = nullptr;
  RunOnMainThread(
      [&] {
        if (WinObj* o = LookupObj(hWnd)) p = o->parent;
      },
      hWnd);
  return p;
}

BOOL SetDlgItemText(HWND hDlg, int id, LPCTSTR text) { return SetWindowText(GetDlgItem(hDlg, id), text); }

UINT GetDlgItemText(HWND hDlg, int id, LPTSTR buffer, int maxCount) {
  return static_cast<UINT>(GetWindowText(GetDlgItem(hDlg, id), buffer, maxCount));
}

// The same bits read two ways: 0xFFFFFFFF is written as "-1" when signed and as "4294967295" when
// not.
BOOL SetDlgItemInt(HWND hDlg, int id, UINT value, BOOL isSigned) {
  CString s;
  if (isSigned)
    s.Format("%d", static_cast<int>(value));
  else
    s.Format("%u", value);
  return SetDlgItemText(hDlg, id, s);
}

// Reads the whole trimmed text as one decimal number. Every failure returns 0 with translated left
// FALSE, so only that flag tells a bad text from a real "0".
UINT GetDlgItemInt(HWND hDlg, int id, BOOL* translated, BOOL isSigned) {
  if (translated) *translated = FALSE;
  HWND h = GetDlgItem(hDlg, id);
  if (!h) return 0;
  CString t = GetWindowTextString(h);
  t.Trim();
  const char* p = t.GetString();
  bool neg = false;
  // A minus is taken only for signed reading. Otherwise it stays in the text and fails the digit
  // test below, so "-5" is refused as unsigned, while a plus is accepted either way.
  if (*p == '-' && isSigned) {
    neg = true;
    ++p;
  } else if (*p == '+') {
    ++p;
  }
  // Catches an empty text and a sign with no digits after it.
  if (!*p) return 0;
  unsigned long long v = 0;
  for (; *p; ++p) {
    if (*p < '0' || *p > '9') return 0;
    v = v * 10 + static_cast<unsigned>(*p - '0');
    // Tested after each digit, so v is at most 0xffffffff before the next multiplication and
    // cannot overflow its 64 bits, however long the text is.
    if (v > 0xffffffffull) return 0;
  }
  if (isSigned) {
    // The negative range reaches one further: "-2147483648" is accepted, "2147483648" is not.
    if ((!neg && v > 0x7fffffffull) || (neg && v > 0x80000000ull)) return 0;
    if (translated) *translated = TRUE;
    // Negated in 64 bits, because 2147483648 does not fit a positive int. "-5" becomes -5 and is
    // returned as 0xFFFFFFFB, which the caller casts back to int.
    long long sv = neg ? -static_cast<long long>(v) : static_cast<long long>(v);
    return static_cast<UINT>(static_cast<int>(sv));
  }
  if (translated) *translated = TRUE;
  return static_cast<UINT>(v);
}

BOOL CheckDlgButton(HWND hDlg, int id, UINT check) {
  HWND h = GetDlgItem(hDlg, id);
  if (!h) return FALSE;
  SendMessage(h, BM_SETCHECK, check, 0);
  return TRUE;
}

UINT IsDlgButtonChecked(HWND hDlg, int id) { return static_cast<UINT>(SendMessage(GetDlgItem(hDlg, id), BM_GETCHECK, 0, 0)); }

BOOL CheckRadioButton(HWND hDlg, int firstId, int lastId, int checkId) {
  // The ids of a group must follow one another, both ends included. Ids without a control are
  // passed over, and a checkId outside the range clears the whole group.
  for (int id = firstId; id <= lastId; ++id) CheckDlgButton(hDlg, id, id == checkId ? 1 : 0);
  return TRUE;
}

LRESULT SendDlgItemMessage(HWND hDlg, int id, UINT msg, WPARAM wParam, LPARAM lParam) {
  return SendMessage(GetDlgItem(hDlg, id), msg, wParam, lParam);
}

HWND GetFocus() {
  HWND r = nullptr;
  RunOnMainThread([&] {
    QWidget* f = QApplication::focusWidget();
    if (!f) {
      // Without a focus widget, as when the application is not active, the window's own remembered
      // focus widget is used. A modal window comes before the active one.
      QWidget* top = QApplication::activeModalWidget();
      if (!top) top = QApplication::activeWindow();
      if (top) f = top->focusWidget();
    }
    r = HandleOfWidget(f);
  });
  return r;
}

HWND SetFocus(HWND hWnd) {
  // Asked before the change, since the previous focus is the return value.
  HWND prev = GetFocus();
  RunOnMainThread(
      [&] {
        WinObj* o = LookupObj(hWnd);
        if (!o || !o->widget) return;
        QWidget* top = o->widget->window();
        if (top && top->isVisible()) top->activateWindow();
        // In a window that is not active, Qt remembers this widget and gives it the focus when the
        // window becomes active.
        o->widget->setFocus(Qt::OtherFocusReason);
      },
      hWnd);
  return prev;
}

BOOL MoveWindow(HWND hWnd, int x, int y, int cx, int cy, BOOL repaint) {
  (void)repaint;
  BOOL ok = FALSE;
  RunOnMainThread(
      [&] {
        WinObj* o = LookupObj(hWnd);
        if (!o || !o->widget) return;
        QWidget* w = o->widget;
        if (!o->parent) {
          // A top-level window's rectangle includes its frame, as GetWindowRect reports it.
          const QRect frame = w->frameGeometry(), inner = w->geometry();
          const int left = inner.x() - frame.x(), top = inner.y() - frame.y();
          const int dw = frame.width() - inner.width(), dh = frame.height() - inner.height();
          // With a frame adding 16 to the width and 39 to the height, a request of 416 by 339
          // leaves 400 by 300 inside. A request smaller than the frame gives 0, not a negative
          // size.
          const int width = std::max(0, cx - dw), height = std::max(0, cy - dh);
          // Equal minimum and maximum mark a fixed size, and setGeometry alone would be held to
          // the old one.
          if (w->isWindow() && w->minimumSize() == w->maximumSize()) {
            // A dialog of fixed size keeps a fixed size, the new one.
            w->setFixedSize(width, height);
            // For a top-level window move() places the frame's corner, so x and y go in as they
            // are. The setGeometry below places the inner area and needs the frame's left and top
            // added.
            w->move(x, y);
          } else {
            w->setGeometry(x + left, y + top, width, height);
          }
        } else {
          // A child has no frame to take off, and x and y are relative to its parent widget.
          w->setGeometry(x, y, cx < 0 ? 0 : cx, cy < 0 ? 0 : cy);
        }
        ok = TRUE;
      },
      hWnd);
  return ok;
}

BOOL GetWindowRect(HWND hWnd, LPRECT rect) {
  BOOL ok = FALSE;
  RunOnMainThread(
      [&] {
        WinObj* o = LookupObj(hWnd);
        if (!o || !o->widget || !rect) return;
        QWidget* w = o->widget;
        // A child's own position is relative to its parent, so its origin is mapped to the screen.
        // The right and bottom edges are computed from the size because QRect::right() is one less
        // than left plus width.
        QRect g = o->parent ? QRect(w->mapToGlobal(QPoint(0, 0)), w->size()) : w->frameGeometry();
        *rect = RECT{g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
        ok = TRUE;
      },
      hWnd);
  return ok;
}

BOOL GetClientRect(HWND hWnd, LPRECT rect) {
  BOOL ok = FALSE;
  RunOnMainThread(
      [&] {
        WinObj* o = LookupObj(hWnd);
        if (!o || !rect) return;
        // A dialog with a client widget reports that widget's size. A window without any widget
        // gives an empty rectangle and still succeeds.
        QWidget* w = o->dialog.Peek().client ? o->dialog.Peek().client.data() : o->widget.data();
        *rect = RECT{0, 0, w ? w->width() : 0, w ? w->height() : 0};
        ok = TRUE;
      },
      hWnd);
  return ok;
}

// The widget whose coordinates are the window's client coordinates (below a dialog's menu bar).
static QWidget* ClientWidgetOf(HWND hWnd) {
  WinObj* o = LookupObj(hWnd);
  if (!o) return nullptr;
  return o->dialog.Peek().client ? o->dialog.Peek().client.data() : o->widget.data();
}

// Converts the point in place. On failure it returns FALSE and leaves the point unchanged.
BOOL ScreenToClient(HWND hWnd, LPPOINT pt) {
  BOOL ok = FALSE;
  RunOnMainThread(
      [&] {
        QWidget* w = ClientWidgetOf(hWnd);
        if (!w || !pt) return;
        QPoint p = w->mapFromGlobal(QPoint(pt->x, pt->y));
        pt->x = p.x();
        pt->y = p.y();
        ok = TRUE;
      },
      hWnd);
  return ok;
}

BOOL ClientToScreen(HWND hWnd, LPPOINT pt) {
  BOOL ok = FALSE;
  RunOnMainThread(
      [&] {
        QWidget* w = ClientWidgetOf(hWnd);
        if (!w || !pt) return;
        QPoint p = w->mapToGlobal(QPoint(pt->x, pt->y));
        pt->x = p.x();
        pt->y = p.y();
        ok = TRUE;
      },
      hWnd);
  return ok;
}

BOOL SetForegroundWindow(HWND hWnd) {
  BOOL ok = FALSE;
  RunOnMainThread(
      [&] {
        // The handle of a control works too: its outermost window is raised and activated.
        QWidget* w = TopWidgetOf(hWnd);
        if (!w) return;
        w->raise();
        w->activateWindow();
        ok = TRUE;
      },
      hWnd);
  return ok;
}

// The rectangle and the erase flag are ignored and the whole window is repainted. update() only
// queues the painting, which follows when the event loop runs.
BOOL InvalidateRect(HWND hWnd, LPCRECT, BOOL) {
  RunOnMainThread(
      [&] {
        WinObj* o = LookupObj(hWnd);
        // A dialog's colours are applied again first, so the repaint that follows already shows
        // them.
        if (o && o->kind == ObjKind::Dialog) ApplyCtlColor(o);
        QWidget* w = WidgetOf(hWnd);
        if (!w) return;
        w->update();
        // A list or tree paints its rows in its viewport: repainting it asks every shown row
        // (an owner-data list's texts too) again.
        if (auto* area = qobject_cast<QAbstractScrollArea*>(w)) area->viewport()->update();
      },
      hWnd);
  return TRUE;
}

BOOL UpdateWindow(HWND hWnd) { return InvalidateRect(hWnd, nullptr, FALSE); }

HWND GetDesktopWindow() { return nullptr; }

SIZE GetTextExtent(HWND hWnd, LPCTSTR text, int length) {
  SIZE sz{0, 0};
  RunOnMainThread(
      [&] {
        QWidget* w = WidgetOf(hWnd);
        if (!w || !text) return;
        // A negative length means the text ends at its zero. Otherwise the length counts UTF-8
        // bytes, not characters.
        QString t = length < 0 ? ToQ(text) : QString::fromUtf8(text, length);
        QFontMetrics fm(w->font());
        sz.cx = fm.horizontalAdvance(t);
        // The height is that of a line in the font, so an empty text has width 0 but still a
        // height.
        sz.cy = fm.height();
      },
      hWnd);
  return sz;
}

BOOL MessageBeep(UINT) {
  RunOnMainThread([] { QApplication::beep(); });
  return TRUE;
}
