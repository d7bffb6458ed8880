// The options dialog (171) and its two property pages (288 general, 2070 CompactFlash creation).
#pragma once
#include "platform/restypes.h"

#define IDD_OPTIONS 171
#define IDD_OPTIONS_GENERAL 288
#define IDD_OPTIONS_CFCREATION 2070
#define IDC_OPTIONS_APPLY 1294
// Help topics of the two pages.
#define HID_OPTIONS_GENERAL 270
#define HID_OPTIONS_CFCREATION 271
// General page.
#define IDC_OPT_CREATE_LOG 1307
#define IDC_OPT_LOG_NAME 1006
#define IDC_OPT_BROWSE 121
#define IDC_OPT_OVERWRITE_LOG 1035
#define IDC_OPT_TIMEOUT 1290
#define IDC_OPT_RETRY 1045
#define IDC_OPT_BREAK_ON_ERROR 1292
#define IDC_OPT_STRIP_LIBRARY 1293
#define IDC_OPT_GENERAL_DEFAULTS 123
// CompactFlash page.
#define IDC_OPT_SAVE_PROJECT 1098
#define IDC_OPT_SAVE_NONE 1295
#define IDC_OPT_DELETE_TEMP 1298
#define IDC_OPT_KEEP_TEMP 1299
#define IDC_OPT_QUICK_FORMAT 1379
#define IDC_OPT_CF_DEFAULTS 1297

extern const DlgTemplate* const g_OptionsDialogs[];
extern const int g_OptionsDialogCount;
