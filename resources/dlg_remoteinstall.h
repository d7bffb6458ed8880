// The remote-install tool dialog (272) and its texts.
#pragma once
#include "resources/str_shared.h"
#include "platform/restypes.h"

// Numbers the remote-install dialog, its controls, its timer and its texts, and declares the
// tables that carry them. The control numbers need to be unique within this dialog only; the
// RemoteInstallGenerate editor uses many of the same values, partly for other controls, so the two
// sets of names are not interchangeable.
#define IDD_GENERATE_REMOTE_INSTALL 272
#define HID_GENERATE_REMOTE_INSTALL 220

// Command list and its target.
#define IDC_RID_LIST 1040
#define IDC_RID_BROWSE_LIST 1046
#define IDC_RID_CPU_TYPE 1097
#define IDC_RID_OS_VERSION 1119
// Medium: radios, the group of the medium's controls and the controls of each medium.
#define IDC_RID_USB 1320
#define IDC_RID_DHCP 1319
// The three media radios form no unbroken run: 1321 to 1326 between them belong to labels and
// frames, so a call that works on a number range would hit those too.
#define IDC_RID_CF 1327
#define IDC_RID_MEDIUM_GROUP 1324
#define IDC_RID_USB_GROUP 1325
#define IDC_RID_USB_TEXT 1326
#define IDC_RID_SELECT_USB 1048
#define IDC_RID_CONFIG_LABEL 1321
#define IDC_RID_CONFIG_FILE 1244
#define IDC_RID_BROWSE_CONFIG 1047
#define IDC_RID_FTP_LABEL 1322
#define IDC_RID_FTP_FOLDER 1057
#define IDC_RID_FTP_EXAMPLE 1323
#define IDC_RID_CF_LABEL 1333
#define IDC_RID_CF_FOLDER 1044
#define IDC_RID_BROWSE_CF 1049
// Versions.
#define IDC_RID_SYSTEM_UPDATE 1329
#define IDC_RID_SYSTEM_VERSION_LABEL 1257
#define IDC_RID_SYSTEM_VERSION 1168
#define IDC_RID_APP_UPDATE 1330
#define IDC_RID_APP_VERSION_LABEL 1331
#define IDC_RID_APP_VERSION 1173
// Identification of the target system.
#define IDC_RID_IDENT_KIND 1328
#define IDC_RID_IDENT 1164
#define IDC_RID_MAC_EXAMPLE 1332
// Module system and partitions.
#define IDC_RID_SAFE 1188
#define IDC_RID_NORMAL 1189
#define IDC_RID_CREATE_PARTITIONS 1252
#define IDC_RID_FIXED_SIZES 1250
#define IDC_RID_DYNAMIC_SIZES 1251
#define IDC_RID_SIZE_SYSTEM 1069
#define IDC_RID_SIZE_DATA1 1070
// The size fields skip 1071, so DATA2 cannot be reached by adding 2 to the number of SYSTEM.
#define IDC_RID_SIZE_DATA2 1072
#define IDC_RID_SIZE_USER 1073
#define IDC_RID_DATA1_LABEL 1102
#define IDC_RID_DATA2_LABEL 1106
#define IDC_RID_FORMAT_SYSTEM 1253
#define IDC_RID_FORMAT_DATA1 1254
#define IDC_RID_FORMAT_DATA2 1255
#define IDC_RID_FORMAT_USER 1256
// Unit labels run in the same order as the format boxes, 17 higher: 1253 pairs with 1270.
#define IDC_RID_UNIT_SYSTEM 1270
#define IDC_RID_UNIT_DATA1 1271
#define IDC_RID_UNIT_DATA2 1272
#define IDC_RID_UNIT_USER 1273
// USER partition.
#define IDC_RID_COPY_FOLDER 1133
#define IDC_RID_USER_FOLDER 1132
#define IDC_RID_BROWSE_USER 1051
#define IDC_RID_START 1080
// The worker poll.
#define IDT_RID_WORKER 20

// Texts.
#define IDS_RID_USB_FOLDER 2
#define IDS_RID_USB_DEVICE 3
#define IDS_RID_PROGRESS 131
#define IDS_RID_NO_USB_DEVICE 174
#define IDS_RID_DONE 32984

// The extern matters: a const object defined without it stays private to its source file.
extern const DlgTemplate* const g_RemoteInstallDialogs[];
extern const int g_RemoteInstallDialogCount;
extern const StringTableEntry g_RemoteInstallStrings[];
extern const int g_RemoteInstallStringCount;
