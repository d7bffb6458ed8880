// The user-mode window (dialog 261, its menus 263 and 264), the about box (128), their texts and
// the program's version record.
#pragma once
#include "platform/restypes.h"
#include "platform/version.h"

#define IDD_CUSTOM_MODE 261
#define IDR_CUSTOM_MODE_MENU 263
#define IDR_CUSTOM_MODE_OUTPUT_MENU 264
#define IDC_CM_COMMAND_TEXT 1260
#define IDC_CM_COMMAND_PROGRESS 1088
#define IDC_CM_TOTAL_PROGRESS 1031
#define IDC_CM_OUTPUT 1032
#define IDC_CM_READY 1265
#define IDC_CM_CONNECTION_GROUP 1356
#define IDC_CM_CONNECTION 1261
#define IDC_CM_PLC_GROUP 1357
#define IDC_CM_PLC_INFO 1262
#define IDC_CM_STOP 1263
#define ID_CM_EXIT 2054
#define ID_CM_CLEAR_OUTPUT 2055

#define IDD_ABOUTBOX 128
#define IDC_ABOUT_PRODUCT 1361
#define IDC_ABOUT_TEXT 1000

#define IDS_CUSTOM_MODE_CAPTION 32965
#define IDS_CUSTOM_MODE_BUSY 32973
#define IDS_CUSTOM_MODE_READY 32974
#define IDS_ABOUT_RIGHTS 9
// A generator the scanned list needs that this program does not have.
#define IDS_PCRUNTIME_TOOL_MISSING 34231
#define IDS_CF_TOOL_MISSING 34232

extern const DlgTemplate* const g_CustomModeDialogs[];
extern const int g_CustomModeDialogCount;
extern const MenuTemplate* const g_CustomModeMenus[];
extern const int g_CustomModeMenuCount;
extern const StringTableEntry g_CustomModeStrings[];
extern const int g_CustomModeStringCount;
// The version record of the program's own file (translation 0x0407, code page 0x04B0).
extern const VersionResourceTemplate g_ProgramVersion;
