// Bitmaps of the program's own for picture statics and buttons, the Close item of a dialog's
// system menu, and the colour a dialog gives the text of its statics (WM_CTLCOLOR).
#pragma once
#include "platform/win/controls.h"
#include "platform/win/print.h"
#include "platform/win/window.h"

// ---- bitmaps ------------------------------------------------------------------------------------
// A bitmap handle is its resource number (0 none); LoadBitmap gives 0 for a number without one.
HBITMAP LoadBitmap(UINT bitmapId);

class CBitmap {
public:
  CBitmap() = default;
  ~CBitmap() { DeleteObject(); }
  CBitmap(const CBitmap&) = delete;
  CBitmap& operator=(const CBitmap&) = delete;
  BOOL LoadBitmap(UINT bitmapId);
  BOOL DeleteObject();
  HBITMAP GetSafeHandle() const { return m_hBitmap; }
  operator HBITMAP() const { return m_hBitmap; }
  HBITMAP m_hBitmap = nullptr;
};

// ---- the system menu's Close item ----------------------------------------------------------------
#define SC_CLOSE 0xF060u
#define MF_BYCOMMAND 0x0000u
#define MF_ENABLED 0x0000u
#define MF_GRAYED 0x0001u
// Greys (MF_GRAYED) or restores the Close item: while it is grey the close box does nothing.
UINT EnableSystemMenuItem(HWND hWnd, UINT command, UINT flags);

// ---- WM_CTLCOLOR ---------------------------------------------------------------------------------
// Before a dialog's static is shown (and again when asked with RefreshControlColors), the layer
// sends WM_CTLCOLORSTATIC to the dialog with a device context (wParam) and the static (lParam);
// a text colour set on the context becomes the static's text colour.
#define WM_CTLCOLORSTATIC 0x0138u
#define CTLCOLOR_STATIC 6u
#define RGB(r, g, b) (static_cast<COLORREF>((static_cast<DWORD>(r) & 0xFF) | ((static_cast<DWORD>(g) & 0xFF) << 8) | ((static_cast<DWORD>(b) & 0xFF) << 16)))
struct HBRUSH__;
typedef HBRUSH__* HBRUSH;
void RefreshControlColors(HWND dlg);

namespace msgmap {
// WM_CTLCOLORSTATIC: HBRUSH T::OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor).
template <class T>
MessageMapEntry CtlColor(HBRUSH (T::*fn)(CDC*, CWnd*, UINT)) {
  return {WM_CTLCOLORSTATIC, 0, 0, 0, [fn](CWnd* w, WPARAM wp, LPARAM lp) {
            return LRESULT(reinterpret_cast<intptr_t>((static_cast<T*>(w)->*fn)(
                reinterpret_cast<CDC*>(wp), CWnd::FromHandle(reinterpret_cast<HWND>(lp)), CTLCOLOR_STATIC)));
          }};
}
}  // namespace msgmap

namespace wintest {
// The text colour a static shows (RGB), and the bitmap number a picture static or button shows.
COLORREF StaticTextColor(HWND dlg, int id);
UINT ShownBitmap(HWND dlg, int id);
// FALSE while the Close item of the window's system menu is grey.
bool SystemCloseEnabled(HWND wnd);
}  // namespace wintest
