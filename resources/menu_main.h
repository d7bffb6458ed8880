// The main window's menus (129 menu bar, 173 context menu of the list), accelerators 129 and the
// toolbars 129, 140 and 180.
#pragma once
#include "platform/restypes.h"

// Names three resources at once: the menu bar, the accelerators and the main toolbar.
#define IDR_MAINFRAME 129
#define IDR_LIST_CONTEXT 173
#define IDR_TOOLBAR_COMMANDLIST 140
#define IDR_TOOLBAR_GENERAL 180
#define IDC_DRAG_CURSOR 174

// Strings of the application shell (g_ShellStrings).
#define IDS_SAVE_CHANGED_LIST 130
// The text holds %1 as the place for a file name, as do the other log file messages with a name in
// quotes.
#define IDS_OPTIONS_READ_ONLY 159
#define IDS_LOG_IN_USE 298
#define IDS_RECOMMEND_DIAGNOSE 32795
#define IDS_DELETE_WHOLE_LIST 32796
#define IDS_LOG_NOT_FOUND 32806
#define IDS_LOG_NOT_SHOWN 32817
#define IDS_LAST_OPENED_FILE 32811
// The limits 0 and 3600 are written out in the text and must follow any change of the allowed
// range.
#define IDS_TIMEOUT_RANGE 32813
#define IDS_RETRY_TIME_RANGE 32814
#define IDS_COMMAND_LIST 32815
#define IDS_DELETE_LOG 32820
#define IDS_QAP_NOT_INSTALLED 32825
#define IDS_SAVE_OPENED_FILE 32839
#define IDS_RECOMMEND_WARMSTART 32935
#define IDS_LABEL_EXISTS 32938
#define IDS_RAM_MODULES_WARNING 32946
#define IDS_USER_MODE_TITLE 32967
#define IDS_LIST_CHANGED_OUTSIDE 32982
#define IDS_UNTITLED 61443

// The array's size is not part of this declaration, so loops need g_MainMenuCount.
extern const MenuTemplate* const g_MainMenus[];
extern const int g_MainMenuCount;
extern const AccelTableTemplate g_MainAccelerators;
extern const ToolbarTemplate g_MainToolbars[3];
extern const StringTableEntry g_ShellStrings[];
extern const int g_ShellStringCount;
