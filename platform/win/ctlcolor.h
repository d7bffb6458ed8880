// Colours and frames a dialog gives its controls (WM_CTLCOLOR). The dialog's handler gets a
// device-context stand-in, the control and its kind:
// - CTLCOLOR_STATIC: asked when a static is created, its text changes or its dialog is
//   invalidated; the colour set with SetTextColor is the one the static shows (none set: the
//   platform's colour).
// - CTLCOLOR_DLG: asked whenever the dialog paints; the brush returned paints its background
//   (none: the platform's background).
// - CTLCOLOR_BTN: asked for each push button whenever the dialog paints (its buttons change
//   focus, are shown, hidden or enabled, or the dialog is invalidated). What the handler draws
//   with FrameRgn is in the button's client coordinates and may reach beyond the button onto the
//   dialog around it (the button draws with its parent's clipping, as on the platform).
// The painting questions are asked only of dialogs whose message map has a CtlColor entry.
#pragma once
#include <vector>

#include "platform/win/window.h"

#define WM_CTLCOLOR 0x0019u
#define CTLCOLOR_BTN 3u
#define CTLCOLOR_DLG 4u
#define CTLCOLOR_STATIC 6u

// System colours (GetSysColor): the platform's colours of these roles.
#define COLOR_MENU 4
#define COLOR_WINDOW 5
#define COLOR_BTNFACE 15
// The colour of a role above as a COLORREF; 0 for another index.
COLORREF GetSysColor(int index);

struct HBRUSH__;
typedef HBRUSH__* HBRUSH;

// Solid brushes: a handle is a number of the layer's object table, so a deleted brush's handle
// paints nothing instead of dangling. A CBrush deletes its brush when it ends.
HBRUSH CreateSolidBrush(COLORREF color);
BOOL DeleteBrush(HBRUSH brush);
// The colour of a live brush; FALSE for a deleted or unknown handle.
BOOL GetBrushColor(HBRUSH brush, COLORREF* color);

class CBrush {
public:
  CBrush() = default;
  ~CBrush() { DeleteObject(); }
  CBrush(const CBrush&) = delete;
  CBrush& operator=(const CBrush&) = delete;
  BOOL CreateSolidBrush(COLORREF color);  // replaces a brush it already holds
  BOOL DeleteObject();
  HBRUSH GetSafeHandle() const { return m_hBrush; }
  operator HBRUSH() const { return m_hBrush; }
  HBRUSH m_hBrush = nullptr;
};

// A rounded-rectangle region: the rectangle and the size of the ellipse at its corners.
class CRgn {
public:
  BOOL CreateRoundRectRgn(int left, int top, int right, int bottom, int ellipseWidth, int ellipseHeight);
  CRect m_Rect;
  int m_EllipseWidth = 0, m_EllipseHeight = 0;
  bool m_Created = false;
};

// One frame drawn by FrameRgn: the region's border, width pixels thick at its left and right
// edges and height pixels at its top and bottom, in the brush's colour.
struct TCtlColorFrame {
  CRect rect;
  int ellipseWidth = 0, ellipseHeight = 0;
  int width = 0, height = 0;
  COLORREF color = 0;
};

// What WM_CTLCOLOR hands the dialog (wParam): it records the colours asked for and what is drawn.
class CCtlColorDC {
public:
  COLORREF SetTextColor(COLORREF color) {
    COLORREF old = m_TextColor;
    m_TextColor = color;
    m_TextColorSet = true;
    return old;
  }
  COLORREF GetTextColor() const { return m_TextColor; }
  // Draws the border of the region with the brush; FALSE (nothing drawn) for a region never
  // created, a deleted brush or a thickness below 1.
  BOOL FrameRgn(const CRgn* rgn, const CBrush* brush, int width, int height);

  UINT m_CtlType = CTLCOLOR_STATIC;
  bool m_TextColorSet = false;
  COLORREF m_TextColor = 0;
  std::vector<TCtlColorFrame> m_Frames;
};

namespace msgmap {
// WM_CTLCOLOR: HBRUSH T::handler(CCtlColorDC* dc, CWnd* control, UINT ctlColor); control is the
// dialog itself for CTLCOLOR_DLG.
template <class T>
MessageMapEntry CtlColor(HBRUSH (T::*fn)(CCtlColorDC*, CWnd*, UINT)) {
  return {WM_CTLCOLOR, 0, 0, 0, [fn](CWnd* w, WPARAM wp, LPARAM lp) {
            auto* dc = reinterpret_cast<CCtlColorDC*>(wp);
            return reinterpret_cast<LRESULT>(
                (static_cast<T*>(w)->*fn)(dc, CWnd::FromHandle(reinterpret_cast<HWND>(lp)), dc->m_CtlType));
          }};
}
}  // namespace msgmap
