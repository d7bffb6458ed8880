// The main window's menus (129 menu bar, 173 context menu of the list), accelerators 129 and the
// toolbars 129, 140 and 180.
#pragma once
#include "platform/restypes.h"

#define IDR_MAINFRAME 129
#define IDR_LIST_CONTEXT 173
#define IDR_TOOLBAR_COMMANDLIST 140
#define IDR_TOOLBAR_GENERAL 180
#define IDC_DRAG_CURSOR 174

extern const MenuTemplate* const g_MainMenus[];
extern const int g_MainMenuCount;
extern const AccelTableTemplate g_MainAccelerators;
extern const ToolbarTemplate g_MainToolbars[3];
extern const StringTableEntry g_ShellStrings[];
extern const int g_ShellStringCount;
