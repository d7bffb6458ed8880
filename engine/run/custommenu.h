// The user-mode window's menu bar from the Menu lines of a command list: one command record per
// Menu line (ids from 3000 in line order), popups for the levels of the menu paths ("A:B:C"
// gives the popups A and A:B and the command C inside A:B), in the order they are first met.
#pragma once
#include <memory>
#include <vector>

#include "platform/arrays.h"
#include "platform/cstring.h"
#include "platform/types.h"

class CMenu;

#define CUSTOM_MENU_FIRST_ID 3000

struct TCustomMenuCommand {
  int id;
  char name[512];     // the menu path, levels separated by ':'
  char command[512];  // the command line the entry runs
  int enabled;
  int connectionOnly;  // "CONN_ONLY": enabled only while online
};

struct TCustomPopupMenu {
  char path[512];   // the levels of a menu path before one of its colons
  CMenu* parent;    // the menu bar for a first-level popup
  CMenu* menu;      // the popup's own menu (held by its entry in the parent)
};

typedef std::vector<std::unique_ptr<TCustomMenuCommand>> TCustomMenuCommands;
typedef std::vector<std::unique_ptr<TCustomPopupMenu>> TCustomPopupMenus;

// Blanks around the name, then colons around it, then blanks next to a colon are removed.
void NormalizeMenuName(char* name);
// The Menu lines of the lines (keyword "Menu", any case) that parse, as command records with
// normalised names; name and command are cut to 511 characters.
void CollectMenuCommands(const CStringArray& lines, TCustomMenuCommands& commands);
// One record per popup path (compared ignoring case), in the order first met.
void CollectPopupMenus(const TCustomMenuCommands& commands, TCustomPopupMenus& popups);
// Keeps the order of first appearance, which puts every popup after its parent.
void SortPopupMenus(TCustomPopupMenus& popups);
// Creates the popups in record order under their parents (the bar for a path without colon).
void BuildPopupMenus(CMenu& bar, TCustomPopupMenus& popups);
// Appends each command to the popup whose path equals its text before the last colon exactly
// (case-sensitive; none: the command is in no menu), or to the bar when it has no colon.
void PlaceMenuCommands(CMenu& bar, const TCustomMenuCommands& commands, const TCustomPopupMenus& popups);
// All of the above on the lines.
void BuildCustomMenuBar(const CStringArray& lines, CMenu& bar, TCustomMenuCommands& commands,
                        TCustomPopupMenus& popups);
