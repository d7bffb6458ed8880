// The CD generation: its two dialogs and their strings.
#pragma once
#include "resources/str_shared.h"
#include "platform/restypes.h"

// The dialog that collects source list, target folder and error mode.
#define IDD_GENERATE_CD 177
#define HID_GENERATE_CD 200
#define IDC_GCD_SOURCE 1040
#define IDC_GCD_TARGET 1042
#define IDC_GCD_BROWSE_SOURCE 1046
#define IDC_GCD_BROWSE_TARGET 1048
#define IDC_GCD_CONTINUE 1057
#define IDC_GCD_BREAK 1058

// The progress dialog that does the generation.
#define IDD_GENERATING_CD 178
#define IDC_GCD_PROGRESS 1049
#define IDT_GCD_START 7

#define IDS_CD_SOURCE_MISSING 32829
#define IDS_CD_FOLDER_NOT_CREATED 32836
#define IDS_CD_SOURCE_IS_TARGET 32940
#define IDS_CD_DONE 33007
#define IDS_CD_ASK_FILE 57346
#define IDS_CD_ASK_FOLDER 5
#define IDS_CD_ASK_SYNTAX 6
#define IDS_CD_BAD_LIST_NAME 62131
#define IDS_CD_FOLDER_HOLDS_TARGET 62132

extern const DlgTemplate* const g_CDDialogs[];
extern const int g_CDDialogCount;
extern const StringTableEntry g_CDStrings[];
extern const int g_CDStringCount;
