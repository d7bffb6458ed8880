// Bitmaps of the program's own in picture statics and buttons, and the system menu's Close item.
#include "platform/win/picture.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPixmap>
#include <QVariant>

#include "platform/win/internal.h"

namespace {
const char* const kBitmapProperty = "qaptBitmap";
UINT BitmapNumber(HBITMAP h) { return static_cast<UINT>(reinterpret_cast<uintptr_t>(h)); }
HBITMAP BitmapHandle(UINT id) { return reinterpret_cast<HBITMAP>(static_cast<uintptr_t>(id)); }

// Shows the bitmap on the control's widget; returns the number it showed before.
UINT ShowBitmapOn(HWND control, UINT id) {
  UINT old = 0;
  RunOnMainThread([&] {
    QWidget* w = WidgetOf(control);
    if (!w) return;
    old = w->property(kBitmapProperty).toUInt();
    const QPixmap picture = BitmapPixmap(id);
    if (auto* l = qobject_cast<QLabel*>(w)) {
      // A picture static takes the size of its bitmap, as on the platform.
      l->setPixmap(picture);
      if (!picture.isNull()) l->resize(picture.size());
    } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
      WinObj* o = LookupObj(control);
      if (o && (o->style & BS_BITMAP)) b->setText(QString());  // the picture in place of the text
      b->setIcon(QIcon(picture));
      b->setIconSize(picture.size());
    }
    w->setProperty(kBitmapProperty, id);
  });
  return old;
}
}  // namespace

HBITMAP LoadBitmap(UINT bitmapId) { return FindBitmapTemplate(bitmapId) ? BitmapHandle(bitmapId) : nullptr; }

BOOL CBitmap::LoadBitmap(UINT bitmapId) {
  m_hBitmap = ::LoadBitmap(bitmapId);
  return m_hBitmap ? TRUE : FALSE;
}

BOOL CBitmap::DeleteObject() {
  const BOOL had = m_hBitmap ? TRUE : FALSE;
  m_hBitmap = nullptr;
  return had;
}

HBITMAP CStatic::SetBitmap(HBITMAP bitmap) { return BitmapHandle(ShowBitmapOn(m_hWnd, BitmapNumber(bitmap))); }
HBITMAP CButton::SetBitmap(HBITMAP bitmap) { return BitmapHandle(ShowBitmapOn(m_hWnd, BitmapNumber(bitmap))); }

// ---- seams (platform/win/seams.h) -------------------------------------------------------------
namespace wintest {
UINT ShownBitmap(HWND dlg, int id) {
  UINT n = 0;
  RunOnMainThread([&] {
    if (QWidget* w = WidgetOf(::GetDlgItem(dlg, id))) n = w->property(kBitmapProperty).toUInt();
  });
  return n;
}

bool SystemCloseEnabled(HWND wnd) {
  bool enabled = false;
  RunOnMainThread([&] {
    if (WinObj* o = LookupObj(wnd)) enabled = !DialogCloseRefused(o);
  });
  return enabled;
}
}  // namespace wintest
