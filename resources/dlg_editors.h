// The command editors of the connection, module-transfer and system-software commands: numbers of
// their templates, controls and strings, and their resource tables.
#pragma once
#include "resources/str_shared.h"
#include "platform/restypes.h"
#include "resources/dlg_btl.h"     // IDC_BTL_CAN_ID, IDC_BTL_CAN_NODE
#include "resources/dlg_deploy.h"  // IDS_JT_NO_TARGET

// ---- templates ----
#define IDD_ADD_MODULE 151
#define IDD_UPLOAD_MODULE 153
#define IDD_DELETE_MEMORY 156
#define IDD_CONNECTION 167
#define IDD_DELETE_MODULE 172
#define IDD_MODULE_LIST 198
#define IDD_SERIAL_PROPERTIES 202
#define IDD_ETHERNET_PROPERTIES 203
#define IDD_MODEM_PROPERTIES 204
#define IDD_CAN_PROPERTIES 205
#define IDD_JT000_PROPERTIES 207
#define IDD_SHARED_PROPERTIES 209
#define IDD_CHECK_MODULE 214
#define IDD_TRANSFER_OS_BTL 218
#define IDD_PATH_TYPE 280
#define IDD_BACKUP_MODULES 300
#define IDD_JT_UPDATE_FILE 314
#define IDD_JT000_XCL 329
// Sits in the same run of even numbers as IDD_GET_VAR (2072) and IDD_COMPARE (2076) in
// dlg_flow_var_editors.h. The two headers share one set of template numbers without a repeat, so
// check both before adding one.
#define IDD_GET_MODULE_VERSION 2074

// ---- controls shared by several editors ----
#define IDC_ED_BROWSE 121           // "&Durchsuchen..." beside a file or folder field
#define IDC_ED_MEMORY 1003
#define IDC_ED_MODULE 1004          // module name
// Same number as IDC_CALL_PARAMETERS in dlg_flow_var_editors.h, just as IDC_ED_FILE below equals
// IDC_VAR_FILE (1006). A control number has to be unique only within its own dialog.
#define IDC_ED_EXTRA 1005           // additional parameters
#define IDC_ED_FILE 1006            // file name(s)
#define IDC_ED_FILE_MODULE_NAME 1010
#define IDC_ED_STANDARD 1138        // "&Standard" of the property dialogs
#define IDC_ED_COM_PORT 1139
#define IDC_ED_BAUD 1140
#define IDC_ED_CAN_BAUD 1142
#define IDC_ED_INTERFACE 1146
#define IDC_ED_INTERVAL 1145

// ---- connection editor (167) ----
#define IDC_CONN_DEVICE 1027
#define IDC_CONN_CPU 1028
#define IDC_CONN_ROUTING 1030
#define IDC_CONN_CONTINUE 1036
#define IDC_CONN_REMOTE 1059
#define IDC_CONN_HOST 1060
#define IDC_CONN_PORT 1061
#define IDC_CONN_IP 1062
#define IDC_CONN_KIND_HOST 1063
#define IDC_CONN_KIND_IP 1064
#define IDC_CONN_PORT_LABEL 1065
#define IDC_CONN_WAIT 1134
#define IDC_CONN_KIND 1136
#define IDC_CONN_PROPERTIES 1137
#define IDC_CONN_WAIT_GROUP 1202
#define IDC_CONN_WAIT_LABEL 1203
#define IDC_CONN_WAIT_UNIT 1204
// The six change controls run without a gap from 1244 to 1249. The group boxes and labels of this
// editor have numbers of their own too, so code can address them; a label with -1 could not be
// found.
#define IDC_CONN_CHANGE_KIND 1244
#define IDC_CONN_CHANGE_DEVICE 1245
#define IDC_CONN_CHANGE_CPU 1246
#define IDC_CONN_CHANGE_ROUTING 1247
#define IDC_CONN_CHANGE_WAIT 1248
#define IDC_CONN_CHANGE_REMOTE 1249
#define IDC_CONN_KIND_GROUP 1250
#define IDC_CONN_REMOTE_GROUP 1252
#define IDC_CONN_DEVICE_LABEL 1253
#define IDC_CONN_CPU_LABEL 1254
#define IDC_CONN_ROUTING_LABEL 1255

// ---- interface property dialogs (202-209) ----
#define IDC_SER_PARITY_EVEN 1141
#define IDC_SER_PARITY_ODD 1143
#define IDC_SER_PARITY_NONE 1144
#define IDC_ETH_SOURCE 1147
#define IDC_ETH_DEST 1151
#define IDC_ETH_IP_AUTO 1154
// 1155 is also IDC_MOD_RETRY_INTERVAL, and 1156 below is also IDC_CAN_MESSAGES. Code that handles
// several property dialogs must know which one is open before it acts on such a number.
#define IDC_ETH_DEST_AUTO 1155
#define IDC_ETH_DEST_GIVEN 1156
#define IDC_ETH_IP_GIVEN 1158
#define IDC_ETH_IP 1161
#define IDC_ETH_HOST 1280
#define IDC_ETH_HOST_GIVEN 1281
#define IDC_MOD_PHONE 1148
#define IDC_MOD_RESPONSE 1152
#define IDC_MOD_RETRY_INTERVAL 1155
#define IDC_MOD_RETRY_COUNT 1159
#define IDC_MOD_MODEM 1163
#define IDC_MOD_RETRY_INFINITE 1166
#define IDC_MOD_RETRY_COUNTED 1169
#define IDC_CAN_BASE_ID 1149
#define IDC_CAN_CYCLE 1153
#define IDC_CAN_MESSAGES 1156
#define IDC_CAN_IO_PORT 1160
#define IDC_CAN_IRQ 1162
#define IDC_CAN_SOURCE 1165
#define IDC_CAN_DEST 1167
#define IDC_CAN_CONTROLLER 1172
// Source, destination and IP address repeat the Ethernet numbers: 1147, 1151 and 1161 stand for
// both sets. Renumbering one side alone breaks any code that reads both dialogs through one name.
#define IDC_JTP_SOURCE 1147
#define IDC_JTP_DEST 1151
#define IDC_JTP_REMOTE_PORT 1157
#define IDC_JTP_IP 1161
#define IDC_JTP_INTERNAL 1242
#define IDC_JTP_EXTERNAL 1243

// ---- absolute-or-relative question (280) ----
#define IDC_PATH_RELATIVE_FOLDER 1261
#define IDC_PATH_RELATIVE 1262

// ---- module editors ----
#define IDC_DL_CHECK 1236
// The modes are 1288, 1289 and 1291. Subtracting the first number gives 0, 1 and 3, so compare
// with the names and do not compute a mode from the number.
#define IDC_DL_MODE_OVERLOAD 1288
#define IDC_DL_MODE_COPY 1289
#define IDC_DL_MODE_ONE_CYCLE 1291
// The four tests are not consecutive: 1185 is missing here and is IDC_TITLE_TEXT in the other
// editor header.
#define IDC_CHK_TEST_EQUAL 1183
#define IDC_CHK_TEST_NO_LENGTH 1184
#define IDC_CHK_TEST_CREATED 1186
#define IDC_CHK_TEST_CHANGED 1187
#define IDC_CHK_RESULT_VALUE 1205
#define IDC_CHK_RESULT_ERROR 1206
#define IDC_CHK_ORDER_DISK 1207
#define IDC_CHK_ORDER_TARGET 1208
#define IDC_ML_SAVE 1131
#define IDC_DM_FIXRAM 1011
#define IDC_DM_ROM 1012
#define IDC_DM_MEMCARD 1014
#define IDC_DM_PERMMEM 1269
#define IDC_DM_NONVOLATILE 1270

// ---- system-software editors ----
#define IDC_BTL_NO_CLEAR 1256
#define IDC_JTU_LIST 1045
#define IDC_JTU_BASE 1334
#define IDC_JTU_UPDATE 1335
#define IDC_JTU_BROWSE_BASE 1336
#define IDC_JTU_BASE_ID 1337
#define IDC_JTU_NODE 1339
#define IDC_JTU_CAN 1340
#define IDC_JTU_BAUD_LABEL 1342
#define IDC_JTU_BASE_ID_LABEL 1343
#define IDC_JTU_NODE_LABEL 1344
#define IDC_JTU_LOAD_BAUD 1345
#define IDC_JTU_LOAD_BASE_ID 1346
#define IDC_JTU_LOAD_NODE 1347
// 3, 4 and 5 serve as browse buttons in these editors. They follow directly on 1 and 2, which
// Windows reserves for OK and Cancel; a browse button moved to one of those would be pressed by
// Enter or Esc.
#define IDC_JTU_BROWSE_UPDATE 4
#define IDC_JTU_BROWSE_LIST 5
#define IDC_JT_BROWSE_SOURCE 3
#define IDC_JT_TARGET 1042
#define IDC_JT_BROWSE_TARGET 1048
#define IDC_JT_FUNCTION 1353
#define IDC_JT_START 1363
#define IDC_JT_SOURCE 1366
#define IDC_JT_SOURCE_LABEL 1368
#define IDC_BK_FOLDER 1308
#define IDC_BK_BACKUP_LIST 1309
#define IDC_BK_RESTORE_LIST 1310
#define IDC_BK_UPLOAD 1311
#define IDC_BK_BACKUP_FILE 1312
#define IDC_BK_RESTORE_FILE 1313
#define IDC_BK_RESTORE_NOTE1 1314
#define IDC_BK_RESTORE_NOTE2 1315
#define IDC_BK_BACKUP_NOTE1 1316
#define IDC_BK_BACKUP_NOTE2 1317

// ---- strings ----
#define IDS_JT_SOURCE_FILE 14
#define IDS_JT_SOURCE_FOLDER 15
#define IDS_RAS_LIBRARY_MISSING 138
#define IDS_ETH_NEEDS_ADDRESS 155
#define IDS_BACKUP_NO_OPTION 167
#define IDS_JTU_NO_BASE_FILE 182
#define IDS_JTU_NO_UPDATE_FILE 317
#define IDS_JT_NO_SOURCE_FILE 334
// From here the string numbers lie above 32767, so they need an unsigned 16-bit or a wider type;
// in a signed 16-bit variable 32875 would turn into -32661.
#define IDS_FILTER_DOWNLOAD 32875
#define IDS_FILTER_UPLOAD 32876
#define IDS_FILTER_TEXT 32885
#define IDS_CONN_WAIT_RANGE 32887
#define IDS_FILTER_QV 32905
#define IDS_CONN_CHANGE_PREFIX 32964
// Ours: a value that holds the character that ends its argument, or the key of a further item.
#define IDS_ED_VALUE_HOLDS_DELIMITER 33601
// Ours: a date or time of the line that the date and time fields cannot show.
#define IDS_ED_DATE_NOT_SHOWN 33602

// ---- help: the editors' topics (F1) ----
#define HID_CONNECTION 100
// A second topic for connections, although the list of templates has only the one number
// IDD_CONNECTION. The topic therefore cannot be derived from the template number alone.
#define HID_CONNECTION_CHANGE 102
#define HID_ADD_MODULE 104
#define HID_UPLOAD_MODULE 105
#define HID_JT_UPDATE_FILE 106
#define HID_CHECK_MODULE 107
#define HID_GET_MODULE_VERSION 108
#define HID_DELETE_MODULE 109
#define HID_TRANSFER_OS_BTL_EDITOR 110
#define HID_DELETE_MEMORY 115
#define HID_MODULE_LIST 125
#define HID_JT000_XCL 147
// The property topics run from 280 to 285, but their templates skip numbers: serial is 280 for
// 202, a distance of 78, while shared is 285 for 209, a distance of 76. Map them one by one. The
// value 280 is also IDD_PATH_TYPE; topics and templates are separate sets.
#define HID_SERIAL_PROPERTIES 280
#define HID_ETHERNET_PROPERTIES 281
#define HID_MODEM_PROPERTIES 282
#define HID_CAN_PROPERTIES 283
#define HID_JT000_PROPERTIES 284
#define HID_SHARED_PROPERTIES 285

// The array is declared without a size, so sizeof does not work on it outside its defining file;
// loop with the count declared next to it.
extern const DlgTemplate* const g_EditorDialogs[];
extern const int g_EditorDialogCount;
extern const StringTableEntry g_EditorStrings[];
extern const int g_EditorStringCount;
