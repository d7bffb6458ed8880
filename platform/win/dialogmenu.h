// A menu bar in a dialog, the dialog's system menu, and the keys a dialog sees first.
//
// SetMenu puts a menu bar at the top of the dialog: the client area moves down by the bar's
// height and the outer size stays, so controls near the bottom may need the dialog to grow. The
// entries that do not fit on one line go on further lines (the bar grows by a line's height
// each), never behind an overflow button.
// When a popup of the bar opens, the dialog gets WM_INITMENUPOPUP (wParam: the popup's CMenu*,
// LOWORD(lParam) its position) before the popup shows its entries; a chosen command reaches the
// dialog as WM_COMMAND (posted, so the menu is closed first). Greying the close command of the
// system menu (SC_CLOSE) makes the layer refuse the close box and Alt+F4. Keys typed in a dialog
// go through its PreTranslateMessage first (Alt+F4 arrives as WM_SYSKEYDOWN with VK_F4).
#pragma once
#include <vector>

#include "platform/win/frame.h"
#include "platform/win/window.h"

#define SC_CLOSE 0xF060u

// The menu stays the caller's; it must live while the dialog shows it (null removes the bar).
BOOL SetMenu(HWND dlg, CMenu* menu);
CMenu* GetMenu(HWND dlg);
// Shows the menu bar's entries as they are now (after changes of its top-level entries).
BOOL DrawMenuBar(HWND dlg);
// The dialog's system menu (one entry, SC_CLOSE); revert: back to the enabled entry.
CMenu* GetSystemMenu(HWND dlg, BOOL revert);
// Appends a popup entry with the label to the menu; the new popup's menu belongs to the entry.
CMenu* AppendPopupMenu(CMenu* parent, LPCTSTR label);
inline CMenu* InitMenuPopupMenu(WPARAM wParam) { return reinterpret_cast<CMenu*>(wParam); }
