// Pictures from the desktop's icon theme for commands and icon numbers (themepictures.cpp).
#pragma once
#include <QIcon>

#include "platform/cstring.h"
#include "platform/types.h"

// Makes the boxes' big icons come from the icon theme. The theme itself is chosen when the first
// picture is asked for: the desktop's when it has the standard icons, else the default theme where
// it is installed (also the fallback for names the desktop's theme lacks).
void UseIconTheme();
// The theme picture of an icon number (null when the table or the theme has none).
QIcon ThemeIcon(UINT iconId);
// A toolbar button's picture: the command's theme picture, else one drawn from its text.
QIcon CommandPicture(UINT commandId, const CString& tip, int cx, int cy);
// A menu entry's picture: the command's theme picture (null when there is none).
QIcon MenuPicture(UINT commandId);
