// Pictures from the desktop's icon theme, by their standard names: of a command (its toolbar
// button and menu entry) or of an icon number (LoadIcon, the message boxes' big icons). The
// resource tables name them; the window layer draws a picture of its own where the theme has no
// icon of that name. The first registration of a number wins.
#pragma once
#include "platform/types.h"

// The layer's stock icons by number (the icon numbers the templates name).
#define IDI_APPLICATION_ICON 32512
#define IDI_ERROR_ICON 32513
#define IDI_QUESTION_ICON 32514
#define IDI_WARNING_ICON 32515
#define IDI_INFORMATION_ICON 32516
// The program's own icon (resource 129).
#define IDI_PROGRAM_ICON 129

struct ThemePictureTemplate {
  UINT id;
  const char* themeName;
};
void RegisterCommandPictures(const ThemePictureTemplate* list, int count);
void RegisterThemeIcons(const ThemePictureTemplate* list, int count);
// The theme name of a command's or an icon number's picture (null when it has none).
const char* FindCommandPicture(UINT commandId);
const char* FindThemeIcon(UINT iconId);
