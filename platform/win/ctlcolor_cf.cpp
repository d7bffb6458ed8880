// WM_CTLCOLORSTATIC: a dialog chooses the text colour of its statics.
#include <QPalette>
#include <QWidget>

#include "platform/win/internal.h"
#include "platform/win/picture.h"

namespace {
COLORREF ToColorRef(const QColor& c) { return RGB(c.red(), c.green(), c.blue()); }
}  // namespace

void RefreshControlColors(HWND dlg) {
  RunOnMainThread([&] {
    for (WinObj* c : ChildrenOf(dlg)) {
      if (c->kind != ObjKind::Control || (c->ctl != CtlKind::Static && c->ctl != CtlKind::Icon) || !c->widget)
        continue;
      const HWND h = c->hwnd;
      CDC dc;
      ::SendMessage(dlg, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(&dc), reinterpret_cast<LPARAM>(h));
      WinObj* still = LookupObj(h);
      if (!still || !still->widget || dc.GetTextColor() == CLR_INVALID) continue;
      const COLORREF rgb = dc.GetTextColor();
      QPalette pal = still->widget->palette();
      pal.setColor(QPalette::WindowText, QColor(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF));
      still->widget->setPalette(pal);
    }
  });
}

namespace wintest {
COLORREF StaticTextColor(HWND dlg, int id) {
  COLORREF c = 0;
  RunOnMainThread([&] {
    if (QWidget* w = WidgetOf(::GetDlgItem(dlg, id))) c = ToColorRef(w->palette().color(QPalette::WindowText));
  });
  return c;
}
}  // namespace wintest
