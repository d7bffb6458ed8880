// Static controls created at run time: the layer's child-control creation, placed, with the font
// of another control.
#include "platform/win/runtimectl.h"

#include <QWidget>
#include <algorithm>

#include "platform/win/frame.h"
#include "platform/win/internal.h"

HWND CreateStaticControl(HWND parent, LPCTSTR text, DWORD style, const RECT& rect, int id, HWND fontOf) {
  HWND h = CreateChildControl(parent, CtlKind::Static, (style & ~WS_VISIBLE) | WS_CHILD, id, text ? text : "");
  if (!h) return nullptr;
  RunOnMainThread([&] {
    WinObj* o = LookupObj(h);
    if (!o || !o->widget) return;
    QWidget* w = o->widget;
    WinObj* source = fontOf ? LookupObj(fontOf) : nullptr;
    if (source && source->widget) w->setFont(source->widget->font());
    w->setGeometry(rect.left, rect.top, std::max<LONG>(0, rect.right - rect.left), std::max<LONG>(0, rect.bottom - rect.top));
    w->setVisible((style & WS_VISIBLE) != 0);
  });
  return h;
}
