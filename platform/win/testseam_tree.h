// Test seam of the tree view: a user's click on an item's check box and the Space key on an item.
#pragma once
#include "platform/win/controls.h"

namespace wintest {
// Presses and releases the left mouse button on the item's check box (the tree reports NM_CLICK,
// then toggles the box).
void ClickTreeCheckBox(HWND dlg, int id, HTREEITEM item);
// Makes the item the caret and presses Space in the tree (TVN_KEYDOWN, then the toggle).
void PressTreeSpace(HWND dlg, int id, HTREEITEM item);
}  // namespace wintest
