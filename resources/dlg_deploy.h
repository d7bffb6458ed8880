// The deployment tools: remote-install structure, CD tree, PC-runtime folder. Their strings.
#pragma once
#include "platform/restypes.h"

// Remote install.
#define IDS_RI_NO_UPDATE_FILE 280
#define IDS_RI_NO_MEMORY 177
#define IDS_RI_FAILED 32958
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
#define IDS_JT_NO_SOURCE 201
#define IDS_JT_NO_LIST 33001
#define IDS_JT_LIST_MISSING 33002
#define IDS_JT_STILL_RUNNING 62104
#define IDS_JT_START_FAILED 62105

extern const StringTableEntry g_DeployStrings[];
extern const int g_DeployStringCount;
