// WM_CTLCOLORSTATIC: a dialog chooses the text colour of its statics.
#include "platform/win/ctlcolor_cf.h"

#include <QPalette>
#include <QVariant>
#include <QWidget>

#include "platform/win/internal.h"

namespace {
// Asks a dialog through WM_CTLCOLORSTATIC for the text colour of its static and icon controls,
// sets it in their palettes and keeps the number as a widget property, from which ControlTextColor
// reads it back.
const char* const kColorProperty = "qaptTextColor";
}  // namespace

void RefreshControlColors(HWND dlg) {
  RunOnMainThread([&] {
    for (WinObj* c : ChildrenOf(dlg)) {
      if (c->kind != ObjKind::Control || (c->ctl != CtlKind::Static && c->ctl != CtlKind::Icon) || !c->widget)
        continue;
      const HWND h = c->hwnd;
      CCtlColorDC dc;
      ::SendMessage(dlg, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(&dc), reinterpret_cast<LPARAM>(h));
      WinObj* still = LookupObj(h);
      // A handler that sets no colour leaves the control's palette and property as they were.
      if (!still || !still->widget || !dc.m_TextColorSet) continue;
      const COLORREF rgb = dc.GetTextColor();
      QPalette pal = still->widget->palette();
      // A COLORREF holds red in its lowest byte: 0x0000FF gives QColor(255, 0, 0).
      pal.setColor(QPalette::WindowText, QColor(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF));
      still->widget->setPalette(pal);
      still->widget->setProperty(kColorProperty, static_cast<qulonglong>(rgb));
    }
  });
}

namespace wintest {
long long ControlTextColor(HWND dlg, int id) {
  long long c = -1;
  RunOnMainThread([&] {
    if (QWidget* w = WidgetOf(::GetDlgItem(dlg, id)); w && w->property(kColorProperty).isValid())
      c = static_cast<long long>(w->property(kColorProperty).toULongLong());
  });
  return c;
}
}  // namespace wintest
