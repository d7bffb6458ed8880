// Controls a dialog creates while it runs, beside the controls of its template.
#pragma once
#include "platform/restypes.h"
#include "platform/win/window.h"

// A static control on parent (a dialog): its text, style (SS_LEFT / SS_CENTER / SS_RIGHT; shown
// only with WS_VISIBLE), rectangle in parent's client pixels (as MoveWindow and ControlRect use
// them) and id. It draws with the font of the control fontOf, or the parent's font when fontOf is
// null or no window. It lives as long as parent. Null when parent is no window.
HWND CreateStaticControl(HWND parent, LPCTSTR text, DWORD style, const RECT& rect, int id, HWND fontOf = nullptr);
