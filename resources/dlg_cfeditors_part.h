// The CompactFlash partition editors (CFCreatePart 223, CFFormatPart 224, CFService 322) and the
// CompactFlash file editors (CFBackupFiles 2068, CFRestoreFiles 2069): numbers of their templates,
// controls and help, and their template table.
#pragma once
#include "resources/dlg_cfeditors_gen.h"
#include "platform/restypes.h"

// ---- templates ----
#define IDD_CREATE_PARTITIONS 223
#define IDD_FORMAT_PARTITION 224
#define IDD_CF_SERVICE 322
#define IDD_CF_BACKUP_FILES 2068
#define IDD_CF_RESTORE_FILES 2069

// ---- help ----
#define HID_CREATE_PARTITIONS 140
#define HID_FORMAT_PARTITION 141
#define HID_CF_SERVICE 146
#define HID_CF_BACKUP_FILES 149
#define HID_CF_RESTORE_FILES 150

// ---- CFCreatePart (223) and CFFormatPart (224) ----
#define IDC_CPE_DEVICE 1268
#define IDC_CPE_COUNT 1197
// Per partition 1 to 4: group, size label, size edit, unit label, name label, name edit.
#define IDC_CPE_GROUP1 1209
#define IDC_CPE_SIZE_LABEL1 1210
#define IDC_CPE_SIZE1 1207
#define IDC_CPE_UNIT1 1211
#define IDC_CPE_NAME_LABEL1 1212
#define IDC_CPE_NAME1 1208
#define IDC_CPE_GROUP2 1217
#define IDC_CPE_SIZE_LABEL2 1216
#define IDC_CPE_SIZE2 1214
#define IDC_CPE_UNIT2 1218
#define IDC_CPE_NAME_LABEL2 1220
#define IDC_CPE_NAME2 1219
#define IDC_CPE_GROUP3 1224
#define IDC_CPE_SIZE_LABEL3 1222
#define IDC_CPE_SIZE3 1221
#define IDC_CPE_UNIT3 1223
#define IDC_CPE_NAME_LABEL3 1225
#define IDC_CPE_NAME3 1226
#define IDC_CPE_GROUP4 1230
#define IDC_CPE_SIZE_LABEL4 1227
#define IDC_CPE_SIZE4 1228
#define IDC_CPE_UNIT4 1229
#define IDC_CPE_NAME_LABEL4 1231
#define IDC_CPE_NAME4 1232
#define IDC_FPE_LETTER 1215
#define IDC_FPE_NAME 1199

// ---- the card choice of CFService and the file editors ----
#define IDC_CFE_DISK_FIXED 1238

// ---- CFService (322) ----
#define IDC_CSE_FUNCTION 1353
#define IDC_CSE_COUNT 1352
#define IDC_CSE_UNIT 1354
#define IDC_CSE_QUICK_FORMAT 1379
#define IDC_CSE_LIST 1195
#define IDC_CSE_CHANGE_SIZE 124

// ---- CFBackupFiles (2068) and CFRestoreFiles (2069) ----
#define IDC_CFF_FILE_LIST 1045
#define IDC_CFF_TARGET 1044
#define IDC_CFF_SOURCE 1268
#define IDC_CFF_BROWSE 121
#define IDC_CFF_PARTITION 1252
#define IDC_CFF_PARTITIONS 3

extern const DlgTemplate* const g_CFEditorPartDialogs[];
extern const int g_CFEditorPartDialogCount;
