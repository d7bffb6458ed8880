// Text colours of static controls: after a dialog is initialised the layer sends
// WM_CTLCOLORSTATIC for each of its statics with a device-context stand-in; the colour the
// dialog sets with SetTextColor is the one the static shows.
#pragma once
#include "platform/win/window.h"

#define WM_CTLCOLORSTATIC 0x0138u
#define CTLCOLOR_STATIC 6u

struct HBRUSH__;
typedef HBRUSH__* HBRUSH;

// RGB comes from window.h.

// What WM_CTLCOLORSTATIC hands the dialog (wParam): it records the colours asked for.
class CCtlColorDC {
public:
  COLORREF SetTextColor(COLORREF color) {
    COLORREF old = m_TextColor;
    m_TextColor = color;
    m_TextColorSet = true;
    return old;
  }
  COLORREF GetTextColor() const { return m_TextColor; }
  bool m_TextColorSet = false;
  COLORREF m_TextColor = 0;
};

// Asks the dialog for the colours of its statics again.
void RefreshControlColors(HWND dlg);

namespace msgmap {
// WM_CTLCOLORSTATIC: HBRUSH T::handler(CCtlColorDC* dc, CWnd* control, UINT ctlColor).
template <class T>
MessageMapEntry CtlColor(HBRUSH (T::*fn)(CCtlColorDC*, CWnd*, UINT)) {
  return {WM_CTLCOLORSTATIC, 0, 0, 0, [fn](CWnd* w, WPARAM wp, LPARAM lp) {
            return reinterpret_cast<LRESULT>((static_cast<T*>(w)->*fn)(
                reinterpret_cast<CCtlColorDC*>(wp), CWnd::FromHandle(reinterpret_cast<HWND>(lp)), CTLCOLOR_STATIC));
          }};
}
}  // namespace msgmap

namespace wintest {
// The text colour a control shows as a COLORREF; -1 when it shows the platform's colour.
long long ControlTextColor(HWND dlg, int id);
}  // namespace wintest
