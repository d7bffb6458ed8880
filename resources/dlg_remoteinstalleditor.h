// The editor of the RemoteInstallGenerate line: numbers of its template, controls and strings,
// and its resource tables.
#pragma once
#include "resources/str_shared.h"
#include "platform/restypes.h"

// Gives the editor of the RemoteInstallGenerate line its dialog, help and control numbers and
// declares its tables. Many controls have the same number as their counterpart in the
// remote-install tool, such as 1040 for the command list, but some numbers mean something else
// there, so code for one dialog must use its own set of names.
#define IDD_REMOTE_INSTALL_GENERATE 275
#define HID_REMOTE_INSTALL_GENERATE 148

// ---- controls ----
#define IDC_RIG_COMMAND_LIST 1040
#define IDC_RIG_BROWSE_LIST 1046
#define IDC_RIG_BROWSE_CONFIG 1047
// In the remote-install tool 1048 is the button that selects the USB device.
#define IDC_RIG_BROWSE_TARGET 1048
#define IDC_RIG_BROWSE_USER 1051
#define IDC_RIG_FTP_FOLDER 1057
#define IDC_RIG_SIZE_SYSTEM 1069
#define IDC_RIG_SIZE_DATA1 1070
#define IDC_RIG_SIZE_DATA2 1072   // read-only: follows DATA1
#define IDC_RIG_SIZE_USER 1073
#define IDC_RIG_LABEL_DATA1 1102
#define IDC_RIG_LABEL_DATA2 1106
#define IDC_RIG_USER_FOLDER 1132
#define IDC_RIG_COPY_FOLDER 1133
#define IDC_RIG_IDENT 1164
#define IDC_RIG_SYSTEM_VERSION 1168
#define IDC_RIG_APP_VERSION 1173
#define IDC_RIG_SAFE 1188
#define IDC_RIG_NORMAL 1189
#define IDC_RIG_CONFIG_FILE 1244
// Differs from the tool's folder field for the card, which is 1044.
#define IDC_RIG_TARGET_FOLDER 1245
#define IDC_RIG_FIXED_SIZES 1250
#define IDC_RIG_DYNAMIC_SIZES 1251
#define IDC_RIG_CREATE_PARTITIONS 1252
#define IDC_RIG_FORMAT_SYSTEM 1253
#define IDC_RIG_FORMAT_DATA1 1254
#define IDC_RIG_FORMAT_DATA2 1255
#define IDC_RIG_FORMAT_USER 1256
#define IDC_RIG_LABEL_SYSTEM_VERSION 1257
#define IDC_RIG_UNIT_SYSTEM 1270  // unit labels created at run time in the places of the format boxes
#define IDC_RIG_UNIT_DATA1 1271
#define IDC_RIG_UNIT_DATA2 1272
#define IDC_RIG_UNIT_USER 1273
#define IDC_RIG_DHCP 1319
#define IDC_RIG_USB 1320
#define IDC_RIG_LABEL_CONFIG 1321
#define IDC_RIG_LABEL_FTP 1322
#define IDC_RIG_FTP_EXAMPLE 1323
#define IDC_RIG_MEDIUM_GROUP 1324
// Swapped against the tool: there 1325 is the USB frame and 1333 the label of the target folder,
// while here 1325 is the label and 1333 the frame.
#define IDC_RIG_LABEL_TARGET 1325
#define IDC_RIG_USB_TEXT 1326
#define IDC_RIG_CF 1327
#define IDC_RIG_IDENT_KIND 1328
#define IDC_RIG_SYSTEM_UPDATE 1329
#define IDC_RIG_APP_UPDATE 1330
#define IDC_RIG_LABEL_APP_VERSION 1331
#define IDC_RIG_MAC_EXAMPLE 1332
#define IDC_RIG_USB_GROUP 1333

// ---- strings ----

extern const DlgTemplate* const g_RemoteInstallEditorDialogs[];
// Without the extern here, the const definition would be visible in its own source file only.
extern const int g_RemoteInstallEditorDialogCount;
extern const StringTableEntry g_RemoteInstallEditorStrings[];
extern const int g_RemoteInstallEditorStringCount;
