// Bitmaps of the program's own for picture statics and buttons, and the Close item of a
// dialog's system menu.
#pragma once
#include "platform/win/controls.h"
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

