// What a dialog gives its controls through WM_CTLCOLOR: static text colours (applied to the
// widget), the dialog's background brush and frames drawn around push buttons (painted by a
// canvas below the dialog's controls, asked at paint time as the platform asks while painting).
#include "platform/win/ctlcolor.h"

#include <QApplication>
#include <algorithm>
#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPushButton>

#include "platform/kernelobj.h"
#include "platform/win/internal.h"

namespace {

// Lets a dialog's own WM_CTLCOLOR handler decide how its controls look. ApplyCtlColor is the
// entry: it asks about the statics at once and puts the chosen colour into their palettes, then
// makes the canvas, which asks about the background and the push buttons whenever it paints. A
// question passes a CCtlColorDC through AskDialog; the handler leaves a colour or frames in it and
// the caller reads them afterwards. Brushes are objects behind handles, looked up at the moment of
// use. A handler may destroy windows, so objects are looked up again by handle after asking.
QColor ToQColor(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }
COLORREF FromQColor(const QColor& c) { return RGB(c.red(), c.green(), c.blue()); }

// ---- brushes ----

class KBrush : public KObject {
public:
  explicit KBrush(COLORREF c) : KObject(KObjectKind::Other), color(c) {}
  const COLORREF color;
};

// Null also comes back for a live handle of another object type: brushes register as kind Other,
// so the cast to KBrush is what tells them apart.
std::shared_ptr<KBrush> LookupBrush(HBRUSH brush) {
  if (!brush) return nullptr;
  return std::dynamic_pointer_cast<KBrush>(LookupKObject(reinterpret_cast<HANDLE>(brush)));
}

// ---- asking the dialog ----

bool HandlesCtlColor(const WinObj* dlg) {
  if (!dlg->receiver) return false;
  // Walks from the dialog's own map up through its base maps, so a handler inherited from a base
  // dialog class counts too.
  for (const MessageMap* map = dlg->receiver->GetMessageMap(); map; map = map->base)
    for (const MessageMapEntry& e : map->entries)
      if (e.message == WM_CTLCOLOR) return true;
  return false;
}

// Sends WM_CTLCOLOR of the kind about the control (the dialog itself for CTLCOLOR_DLG); the
// brush returned. The dialog may be gone afterwards: look it up again.
HBRUSH AskDialog(WinObj* dlg, CCtlColorDC& dc, UINT type, HWND control) {
  // Set before dispatching, because the CtlColor map entry reads the kind from here and hands it
  // to the handler as its third argument.
  dc.m_CtlType = type;
  return reinterpret_cast<HBRUSH>(
      DispatchToObj(dlg, WM_CTLCOLOR, reinterpret_cast<WPARAM>(&dc), reinterpret_cast<LPARAM>(control)));
}

void ApplyToStatic(WinObj* ctl) {
  WinObj* dlg = LookupObj(ctl->parent);
  if (!dlg || !dlg->receiver || !ctl->widget) return;
  CCtlColorDC dc;
  HWND h = ctl->hwnd;
  AskDialog(dlg, dc, CTLCOLOR_STATIC, h);
  if (!(ctl = LookupObj(h)) || !ctl->widget) return;
  if (!dc.m_TextColorSet) {
    // The empty palette takes back a colour set by an earlier call. A static that never had one
    // keeps its palette untouched.
    if (ctl->textColor->textColorSet) ctl->widget->setPalette(QPalette());
    ctl->textColor->textColorSet = false;
    return;
  }
  // The same answer as last time needs no new palette, which would make Qt send another palette
  // change to the widget.
  if (ctl->textColor->textColorSet && ctl->textColor->textColor == dc.m_TextColor) return;
  ctl->textColor->textColorSet = true;
  ctl->textColor->textColor = dc.m_TextColor;
  QPalette pal = ctl->widget->palette();
  pal.setColor(QPalette::WindowText, ToQColor(dc.m_TextColor));
  ctl->widget->setPalette(pal);
}

void PaintFrames(QPainter& p, const std::vector<TCtlColorFrame>& frames, const QPoint& origin) {
  for (const TCtlColorFrame& f : frames) {
    const QRect outer(origin.x() + f.rect.left, origin.y() + f.rect.top, f.rect.Width(), f.rect.Height());
    // The hole is the outer rectangle shrunk by the thickness: a 50 by 20 region with a 2 pixel
    // frame leaves a hole of 46 by 16. At a thickness of 10 the height left is 0, the rectangle is
    // invalid and the whole region is filled.
    const QRect inner = outer.adjusted(f.width, f.height, -f.width, -f.height);
    QPainterPath ring;
    ring.addRoundedRect(outer, f.ellipseWidth / 2.0, f.ellipseHeight / 2.0);
    if (inner.isValid()) {
      QPainterPath hole;
      hole.addRoundedRect(inner, f.ellipseWidth / 2.0, f.ellipseHeight / 2.0);
      ring = ring.subtracted(hole);
    }
    p.fillPath(ring, ToQColor(f.color));
  }
}

// Lies below every control of a dialog that handles WM_CTLCOLOR and covers the whole dialog:
// paints the dialog's background brush and the frames drawn for its push buttons. It repaints
// when a push button gains or loses the focus, is shown, hidden, enabled, moved or resized.
class CtlColorCanvas : public QWidget {
public:
  CtlColorCanvas(HWND dlg, QWidget* parent) : QWidget(parent), m_dlg(dlg) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(parent->rect());
    lower();
    parent->installEventFilter(this);
    show();
  }
  void WatchButton(QWidget* button) {
    // EnsureCanvas passes the same buttons on each call; the property marks those already watched.
    if (button->property(kWatched).toBool()) return;
    button->setProperty(kWatched, true);
    button->installEventFilter(this);
  }

protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    // The canvas follows its host's size. Returning false, here and below, lets the watched widget
    // still receive its event.
    if (watched == parentWidget()) {
      if (e->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
      return false;
    }
    switch (e->type()) {
      case QEvent::FocusIn:
      case QEvent::FocusOut:
      case QEvent::Show:
      case QEvent::Hide:
      case QEvent::EnabledChange:
      case QEvent::Move:
      case QEvent::Resize:
        update();
        break;
      default:
        break;
    }
    return false;
  }
  void paintEvent(QPaintEvent*) override {
    WinObj* dlg = LookupObj(m_dlg);
    if (!dlg) return;
    QPainter p(this);
    CCtlColorDC dc;
    const HBRUSH background = AskDialog(dlg, dc, CTLCOLOR_DLG, m_dlg);
    COLORREF color = 0;
    if (GetBrushColor(background, &color)) p.fillRect(rect(), ToQColor(color));
    PaintFrames(p, dc.m_Frames, QPoint(0, 0));
    if (!(dlg = LookupObj(m_dlg))) return;
    // A copy, because a handler may create or destroy controls while the loop runs.
    const std::vector<HWND> order = dlg->childOrder;
    for (HWND h : order) {
      WinObj* c = LookupObj(h);
      if (!c || c->ctl != CtlKind::PushButton || !c->widget || !c->widget->isVisibleTo(window())) continue;
      // Frames are in the button's coordinates, so the button's corner is mapped into the canvas.
      // For a button at x 20 a frame starting at -3 is painted from 17, outside the button.
      const QPoint origin = mapFromGlobal(c->widget->mapToGlobal(QPoint(0, 0)));
      CCtlColorDC button;
      if (!(dlg = LookupObj(m_dlg))) return;
      AskDialog(dlg, button, CTLCOLOR_BTN, h);
      PaintFrames(p, button.m_Frames, origin);
    }
  }

private:
  static constexpr const char* kWatched = "qaptCtlColorWatched";
  HWND m_dlg;
};

// The canvas of a dialog that handles WM_CTLCOLOR, made at the first need; it watches the
// dialog's push buttons.
void EnsureCanvas(WinObj* dlg) {
  if (!dlg->widget || !HandlesCtlColor(dlg)) return;
  if (!dlg->dialog->ctlCanvas) {
    // The canvas sits in the dialog's client widget when there is one, so that it shares a parent
    // with what it must lie below.
    QWidget* host = dlg->dialog->client ? dlg->dialog->client.data() : dlg->widget.data();
    dlg->dialog->ctlCanvas = new CtlColorCanvas(dlg->hwnd, host);
  }
  auto* canvas = static_cast<CtlColorCanvas*>(dlg->dialog->ctlCanvas.data());
  for (HWND h : dlg->childOrder) {
    WinObj* c = LookupObj(h);
    if (c && c->ctl == CtlKind::PushButton && c->widget) canvas->WatchButton(c->widget);
  }
  canvas->update();
}

}  // namespace

COLORREF GetSysColor(int index) {
  COLORREF color = 0;
  RunOnMainThread([&] {
    switch (index) {
      case COLOR_MENU:
        color = FromQColor(QApplication::palette("QMenu").color(QPalette::Window));
        break;
      case COLOR_WINDOW:
        color = FromQColor(QApplication::palette().color(QPalette::Base));
        break;
      case COLOR_BTNFACE:
        color = FromQColor(QApplication::palette().color(QPalette::Button));
        break;
      default:
        break;
    }
  });
  return color;
}

HBRUSH CreateSolidBrush(COLORREF color) {
  return reinterpret_cast<HBRUSH>(RegisterKObject(std::make_shared<KBrush>(color)));
}

BOOL DeleteBrush(HBRUSH brush) {
  // Checked first, so that a handle of some other object type is refused and not unregistered.
  if (!LookupBrush(brush)) return FALSE;
  return UnregisterKObject(reinterpret_cast<HANDLE>(brush)) ? TRUE : FALSE;
}

BOOL GetBrushColor(HBRUSH brush, COLORREF* color) {
  const auto b = LookupBrush(brush);
  if (!b) return FALSE;
  if (color) *color = b->color;
  return TRUE;
}

BOOL CBrush::CreateSolidBrush(COLORREF color) {
  DeleteObject();
  m_hBrush = ::CreateSolidBrush(color);
  return m_hBrush ? TRUE : FALSE;
}

BOOL CBrush::DeleteObject() {
  if (!m_hBrush) return FALSE;
  const BOOL ok = DeleteBrush(m_hBrush);
  // The handle is forgotten even when the deletion fails, for example because DeleteBrush was
  // already called with it; a second call then returns FALSE.
  m_hBrush = nullptr;
  return ok;
}

BOOL CRgn::CreateRoundRectRgn(int left, int top, int right, int bottom, int ellipseWidth, int ellipseHeight) {
  // Corners may come in either order: (50, 40, 10, 5) is stored as (10, 5, 50, 40).
  m_Rect = CRect(std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom));
  m_EllipseWidth = std::max(0, ellipseWidth);
  m_EllipseHeight = std::max(0, ellipseHeight);
  m_Created = true;
  return TRUE;
}

BOOL CCtlColorDC::FrameRgn(const CRgn* rgn, const CBrush* brush, int width, int height) {
  COLORREF color = 0;
  if (!rgn || !rgn->m_Created || !brush || !GetBrushColor(*brush, &color) || width < 1 || height < 1) return FALSE;
  TCtlColorFrame f;
  // Rectangle and colour are copied, so the handler's region and brush may end before the frame is
  // painted.
  f.rect = rgn->m_Rect;
  f.ellipseWidth = rgn->m_EllipseWidth;
  f.ellipseHeight = rgn->m_EllipseHeight;
  f.width = width;
  f.height = height;
  f.color = color;
  m_Frames.push_back(f);
  return TRUE;
}

void ApplyCtlColor(WinObj* obj) {
  if (!obj) return;
  if (obj->kind == ObjKind::Control) {
    if (obj->ctl == CtlKind::Static) ApplyToStatic(obj);
    return;
  }
  if (obj->kind != ObjKind::Dialog || !obj->receiver) return;
  HWND h = obj->hwnd;
  // Handles are copied and each is looked up in turn, as asking about one static may remove
  // others.
  std::vector<HWND> order = obj->childOrder;
  for (HWND c : order) {
    WinObj* ctl = LookupObj(c);
    if (ctl && ctl->ctl == CtlKind::Static) ApplyToStatic(ctl);
  }
  if ((obj = LookupObj(h))) EnsureCanvas(obj);
}

// ---- seams (platform/win/seams.h) -------------------------------------------------------------
namespace wintest {
// Black is colour 0, so -1 is needed to say that no colour was set.
long long ControlTextColor(HWND dlg, int id) {
  long long color = -1;
  RunOnMainThread([&] {
    WinObj* c = ChildById(dlg, id);
    if (c && c->textColor.Peek().textColorSet) color = static_cast<long long>(c->textColor.Peek().textColor);
  });
  return color;
}

long long PaintedPixel(HWND wnd, int x, int y) {
  long long color = -1;
  RunOnMainThread([&] {
    QWidget* w = WidgetOf(wnd);
    if (!w || !w->rect().contains(x, y)) return;
    const QImage image = w->grab(QRect(x, y, 1, 1)).toImage();
    if (image.isNull()) return;
    color = static_cast<long long>(FromQColor(image.pixelColor(0, 0)));
  });
  return color;
}
}  // namespace wintest
