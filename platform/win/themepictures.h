// Pictures from the desktop's icon theme for commands and icon numbers (themepictures.cpp).
#pragma once
#include <QIcon>

#include "platform/cstring.h"
#include "platform/types.h"

// Chooses the icon theme at start-up: the desktop's when it has the standard icons, else the
// default theme where it is installed (also the fallback for names the desktop's theme lacks);
// the boxes' big icons then come from the theme as well.
void UseIconTheme();
// The theme picture of an icon number (null when the table or the theme has none).
QIcon ThemeIcon(UINT iconId);
// A toolbar button's picture: the command's theme picture, else one drawn from its text.
QIcon CommandPicture(UINT commandId, const CString& tip, int cx, int cy);
// A menu entry's picture: the command's theme picture (null when there is none).
QIcon MenuPicture(UINT commandId);
