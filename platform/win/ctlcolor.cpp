// Static text colours asked of the dialog (WM_CTLCOLORSTATIC) and applied to the widget.
#include "platform/win/ctlcolor.h"

#include <QPalette>

#include "platform/win/internal.h"

namespace {

void ApplyToStatic(WinObj* ctl) {
  WinObj* dlg = LookupObj(ctl->parent);
  if (!dlg || !dlg->receiver || !ctl->widget) return;
  CCtlColorDC dc;
  HWND h = ctl->hwnd;
  DispatchToObj(dlg, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(&dc), reinterpret_cast<LPARAM>(h));
  if (!(ctl = LookupObj(h)) || !ctl->widget) return;
  if (!dc.m_TextColorSet) {
    if (ctl->textColorSet) ctl->widget->setPalette(QPalette());
    ctl->textColorSet = false;
    return;
  }
  if (ctl->textColorSet && ctl->textColor == dc.m_TextColor) return;
  ctl->textColorSet = true;
  ctl->textColor = dc.m_TextColor;
  QPalette pal = ctl->widget->palette();
  COLORREF c = dc.m_TextColor;
  pal.setColor(QPalette::WindowText, QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                                            static_cast<int>((c >> 16) & 0xFF)));
  ctl->widget->setPalette(pal);
}

}  // namespace

void ApplyCtlColor(WinObj* obj) {
  if (!obj) return;
  if (obj->kind == ObjKind::Control) {
    if (obj->ctl == CtlKind::Static) ApplyToStatic(obj);
    return;
  }
  if (obj->kind != ObjKind::Dialog || !obj->receiver) return;
  std::vector<HWND> order = obj->childOrder;
  for (HWND h : order) {
    WinObj* c = LookupObj(h);
    if (c && c->ctl == CtlKind::Static) ApplyToStatic(c);
  }
}

namespace wintest {
long long ControlTextColor(HWND dlg, int id) {
  long long color = -1;
  RunOnMainThread([&] {
    WinObj* c = ChildById(dlg, id);
    if (c && c->textColorSet) color = static_cast<long long>(c->textColor);
  });
  return color;
}
}  // namespace wintest
