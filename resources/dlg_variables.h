// Dialog templates, controls, strings and icons of the variable watch (290) and its change-value
// dialog (298).
#pragma once
#include "platform/restypes.h"

#define IDD_VARIABLE_WATCH 290
#define IDD_CHANGE_VARIABLE_VALUE 298
#define IDC_WATCH_LIST 1302
#define IDC_WATCH_CONTINUE 3
#define IDC_WATCH_CLOSE 1304
#define IDC_WATCH_ABORT 1263
#define IDC_CHANGE_NAME 1170
#define IDC_CHANGE_VALUE 1024

// Help topic of the change-value dialog (the watch window's is its template number).
#define IDH_CHANGE_VARIABLE_VALUE 291

// Icons: a row with a value, the window, a row without one ("N/A").
#define IDI_WATCH_VALUE 292
#define IDI_VARIABLE_WATCH 294
#define IDI_WATCH_NO_VALUE 296

// Column titles and button texts.
#define IDS_WATCH_COL_NAME 147
#define IDS_WATCH_COL_TYPE 151
#define IDS_WATCH_COL_SCOPE 154
#define IDS_WATCH_COL_VALUE 156
#define IDS_WATCH_CLOSE_AND_CONTINUE 160
#define IDS_WATCH_CLOSE 162

extern const DlgTemplate* const g_VariableDialogTemplates[];
extern const int g_VariableDialogTemplateCount;
extern const PictureTemplate g_VariableIconTemplates[];
extern const int g_VariableIconTemplateCount;
