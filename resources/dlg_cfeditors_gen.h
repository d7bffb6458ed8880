// The CompactFlash generation and image editors (CFGenerate, CFCreateImage, CFCreateImageFromCF,
// CFRestore): numbers of their templates, controls, help topics and strings, and their tables.
#pragma once
#include "resources/str_shared.h"
#include "platform/restypes.h"

// ---- templates ----
#define IDD_CF_RESTORE 230
#define IDD_CF_GENERATE 232
#define IDD_CF_CREATE_IMAGE_FROM_CF 256
#define IDD_CF_CREATE_IMAGE 2062

// ---- help topics ----
#define HID_CF_GENERATE_EDITOR 142
#define HID_CF_CREATE_IMAGE_EDITOR 143
#define HID_CF_CREATE_IMAGE_FROM_CF_EDITOR 144
#define HID_CF_RESTORE_EDITOR 145

// ---- controls ----
#define IDC_CFE_BROWSE_LIST 121     // the command list (CFGenerate, CFCreateImage)
#define IDC_CFE_BROWSE_IMAGE_FILE 121  // the image file of CFCreateImageFromCF and CFRestore
#define IDC_CFE_BROWSE_IMAGE 127    // the image file of CFCreateImage
#define IDC_CFE_LIST 1006
#define IDC_CFE_IMAGE 1009          // the image file of CFCreateImage
#define IDC_CFE_IMAGE_FILE 1043     // the image file of CFCreateImageFromCF and CFRestore
#define IDC_CFE_BROWSE_FOLDER 1051
#define IDC_CFE_SELECT_DISK 1068
#define IDC_CFE_MB_SYSTEM 1069
#define IDC_CFE_MB_DATA1 1070
#define IDC_CFE_MB_DATA2 1072
#define IDC_CFE_MB_USER 1073
#define IDC_CFE_PC_SYSTEM 1076
#define IDC_CFE_PC_DATA1 1079
#define IDC_CFE_PC_DATA2 1082
#define IDC_CFE_PC_USER 1084
#define IDC_CFE_MB_SYSTEM_LABEL 1099
#define IDC_CFE_MB_SYSTEM_UNIT 1101
#define IDC_CFE_MB_DATA1_LABEL 1102
#define IDC_CFE_MB_DATA1_UNIT 1104
#define IDC_CFE_MB_DATA2_LABEL 1106
#define IDC_CFE_MB_DATA2_UNIT 1108
#define IDC_CFE_MB_USER_LABEL 1110
#define IDC_CFE_MB_USER_UNIT 1112
#define IDC_CFE_PC_SYSTEM_LABEL 1115
#define IDC_CFE_PC_SYSTEM_UNIT 1117
#define IDC_CFE_PC_DATA1_LABEL 1120
#define IDC_CFE_PC_DATA1_UNIT 1123
#define IDC_CFE_PC_DATA2_LABEL 1124
#define IDC_CFE_PC_DATA2_UNIT 1125
#define IDC_CFE_PC_USER_LABEL 1126
#define IDC_CFE_PC_USER_UNIT 1128
#define IDC_CFE_USER_FOLDER 1132
#define IDC_CFE_COPY_FOLDER 1133
#define IDC_CFE_FIXED_DISKS 1134
#define IDC_CFE_SAFE 1188
#define IDC_CFE_NORMAL 1189
#define IDC_CFE_DISK_DIALOG 1237    // the disk-selection dialog when the line runs
#define IDC_CFE_DISK_GIVEN 1238     // always the given card number
#define IDC_CFE_DISK_NUMBER 1239
#define IDC_CFE_SIZE_FIXED 1240
#define IDC_CFE_SIZE_DYNAMIC 1241
#define IDC_CFE_QUICK_FORMAT 1379

// ---- strings ----
#define IDS_CFE_BAD_DISK_NUMBER 32952
#define IDS_CFE_PERCENT_ABOVE_100 32953
// Texts of the shared tables used here.

extern const DlgTemplate* const g_CFGenerateEditorDialogs[];
extern const int g_CFGenerateEditorDialogCount;
extern const StringTableEntry g_CFGenerateEditorStrings[];
extern const int g_CFGenerateEditorStringCount;
