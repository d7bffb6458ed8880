// The deployment tools: remote-install structure, CD tree, PC-runtime folder. Their strings.
#pragma once
#include "resources/str_shared.h"
#include "platform/restypes.h"

// Remote install.
#define IDS_RI_NO_UPDATE_FILE 280
#define IDS_RI_NO_MEMORY 177
#define IDS_RI_NOT_WRITABLE 57651
#define IDS_RI_BAD_IDENTIFICATION 62101
#define IDS_RI_BAD_STATION_NAME 62103
// Shared by the generators: a file that could not be copied, a folder that could not be made.
#define IDS_DEPLOY_COPY_FAILED 62102
#define IDS_DEPLOY_FOLDER_FAILED 281
// PC runtime.
#define IDS_JT_CREATING 10
#define IDS_JT_CREATED 11
#define IDS_JT_SOURCE_MISSING 13
#define IDS_JT_NO_JT000_LINE 198
#define IDS_JT_NO_TARGET 199
#define IDS_JT_BAD_TARGET 200
#define IDS_JT_STILL_RUNNING 62104
#define IDS_JT_START_FAILED 62105
#define IDS_CD_TWO_SOURCES 62106

// The PC-runtime dialog.
#define IDD_JT000_GENERATE 330
#define HID_JT000_GENERATE 400
#define IDC_JTG_LIST 1040
#define IDC_JTG_TARGET 1044
#define IDC_JTG_BROWSE_LIST 1046
#define IDC_JTG_BROWSE_TARGET 1302
#define IDC_JTG_START 1363
#define IDC_JTG_CREATE 1364
#define IDC_JTG_EXPLORER 1365
#define IDT_JTG_WORKER 1

extern const DlgTemplate* const g_DeployDialogs[];
extern const int g_DeployDialogCount;
extern const StringTableEntry g_DeployStrings[];
extern const int g_DeployStringCount;
