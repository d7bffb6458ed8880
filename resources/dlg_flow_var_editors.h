// The command editors of the flow, dialog, variable and controller-service commands and the menu
// definition editor: numbers of their templates, controls, strings, the IF condition popup and the
// editors' button icon, and their resource tables.
#pragma once
#include "platform/restypes.h"

// ---- templates ----
#define IDD_VARIABLE_LIST 160
#define IDD_MESSAGE 162
#define IDD_WRITE_VARIABLE 164
#define IDD_READ_VARIABLE 166
#define IDD_CALL 168
#define IDD_REMARK 170
#define IDD_WAIT 176
#define IDD_SERVICE_FUNCTION 195
#define IDD_IF_GOTO 196
#define IDD_LABEL 197
#define IDD_SET_DATE_AND_TIME 158
#define IDD_WRITE_VARIABLE_LIST_TO_PLC 213
#define IDD_TITLE 215
#define IDD_INCLUDE 216
#define IDD_CHOICE 225
#define IDD_READ_ERROR_LOG_BOOK 227
#define IDD_EDIT_WRITE_VARIABLE_USER 228
#define IDD_MENU_DEFINITION 260
#define IDD_SNAPSHOT 265
#define IDD_HW_INFO 268
#define IDD_EDIT_VARIABLE_WATCH 291
#define IDD_SET_RETURN_CODE 301
#define IDD_LOGGER 315
#define IDD_CUSTOM_MODE_SETTINGS 327
#define IDD_SET_VAR 335
#define IDD_START_QAP_MANAGER 340
// The numbers from 2072 to 2082 are shared with dlg_editors.h, which uses 2074 for
// IDD_GET_MODULE_VERSION. Look there too before filling a gap.
#define IDD_GET_VAR 2072
#define IDD_COMPARE 2076
#define IDD_GOTO 2078
#define IDD_EDIT_INPUT_BOX 2080
#define IDD_MESSAGE_BOX 2082

// ---- the IF condition popup (menu 199) and the icon of the popup buttons ----
#define IDR_IF_CONDITION 199
// The commands of the popup. Their numbers do not follow the menu, which shows OK first although
// it has the highest number.
#define ID_IF_CONDITION_JUMP_ALWAYS 2035
#define ID_IF_CONDITION_ERROR_NUMBER 2036
#define ID_IF_CONDITION_OK 2037
// The ICONBTN macro in dlg_flow_var_editors.cpp repeats this number as the text "201"; change both
// together.
#define IDI_POPUP_BUTTON 201

// ---- controls ----
#define IDC_MENU_COMMAND 1001
#define IDC_CALL_PARAMETERS 1005
#define IDC_VAR_FILE 1006          // file fields (edit 1006 of several editors)
#define IDC_WATCH_PERIOD 1007
#define IDC_VL_TEMPLATE 1008
#define IDC_DT_DATE 1013
#define IDC_DT_TIME 1015
#define IDC_DT_READ_DATE 1016
#define IDC_DT_READ_TIME 1017
// The four kinds are 1018, 1020, 1023 and 1025, and the task field of the same dialog, 1019, lies
// between them. Test each by name; a loop over the range would also meet the edit field.
#define IDC_VL_KIND_LOCAL 1018
#define IDC_VAR_TASK 1019
#define IDC_VL_KIND_GLOBAL 1020
#define IDC_MESSAGE_TEXT 1021
#define IDC_VAR_NAME 1022
#define IDC_VL_KIND_ALL 1023
#define IDC_WV_VALUE 1024
#define IDC_VL_KIND_FILE 1025
#define IDC_VAR_TYPE 1026
#define IDC_REMARK_TEXT 1033
#define IDC_SECONDS 1034           // seconds of Wait and the service functions
// The date pair is 1037 and 1041, the time pair 1047 and 1052. They are two independent choices,
// so each pair has to be set and read separately.
#define IDC_DT_OWN_DATE 1037
#define IDC_DT_PC_DATE 1041
#define IDC_DT_OWN_TIME 1047
#define IDC_DT_PC_TIME 1052
#define IDC_LABEL_NAME 1127
#define IDC_IF_CONDITION 1129
#define IDC_JUMP_LABEL 1130
// Equal to IDC_ML_SAVE in dlg_editors.h; the two are in different dialogs.
#define IDC_HW_SAVE 1131
#define IDC_IF_CONDITION_BUTTON 1135
#define IDC_VL_SAVE 1182
#define IDC_TITLE_TEXT 1185        // Title, and the title of MessageBox and InputBox
#define IDC_IB_DEFAULT 1186
#define IDC_MULTILINE_TEXT 1233    // the text of Choice, MessageBox, InputBox, WriteVariableUser
#define IDC_CHOICE_CHOICES 1234
#define IDC_MENU_COMMAND_BUTTON 1258
#define IDC_MENU_CONN_ONLY 1259
#define IDC_SAVE_RESULT 1263       // store the result (InputBox: in a variable; ReadVariable: in a file)
#define IDC_MENU_NAME 1264
#define IDC_RV_APPEND 1265
// Shares 1266 with IDC_HW_DESCRIPTION below: a radio button in one editor, an edit field in the
// other. The two must never be put into the same template.
#define IDC_RV_NEW_FILE 1266
#define IDC_HW_DESCRIPTION 1266
#define IDC_WV_FROM_VALUE 1299
#define IDC_WV_FROM_FILE 1300
#define IDC_RETURN_CODE 1318
// 1347 is also IDC_JTU_LOAD_NODE in dlg_editors.h, and IDC_MB_TYPE (1353) below is also
// IDC_JT_FUNCTION there. A handler must not tell its dialog from the control number alone.
#define IDC_LOGGER_KIND 1347
#define IDC_LOGGER_MODULE 1348
#define IDC_LOGGER_FORMAT 1349
#define IDC_LOGGER_OUTPUT 1350
#define IDC_LOGGER_MODULE_LABEL 1351
#define IDC_MB_TYPE 1353
#define IDC_CUSTOM_ONLINE_STATUS 1359
#define IDC_CALL_HIDE_WINDOW 1360
#define IDC_SETVAR_VALUE 1370
#define IDC_CMP_VALUE1 1371
#define IDC_CMP_VALUE2 1372
#define IDC_CMP_TYPE 1373
#define IDC_MB_ICON 1378
#define IDC_MB_BUTTONS 1379
#define IDC_QAPMAN_INSTALLED 1380
#define IDC_QAPMAN_LOCAL 1381
// The second browse button of the variable list editor. The output file there uses IDC_ED_BROWSE
// (121), so this one needs a number of its own; the logger editor does the same with 122.
#define IDC_VL_BROWSE_TEMPLATE 126
#define IDC_LOGGER_BROWSE_MODULE 122

// ---- strings ----
#define IDS_FILTER_CALL 137
#define IDS_FILTER_LOGGER_JTL 187
#define IDS_LOGGER_MODULE_NAME 188
#define IDS_LOGGER_QV_PATH 189
#define IDS_LOGGER_NO_QV_FILE 190
#define IDS_FILTER_LOGGER_CSV 319
#define IDS_FILTER_LOGGER_HTML 320
#define IDS_LOGGER_NO_OUTPUT 321
#define IDS_LOGGER_NO_MODULE 322
#define IDS_FILTER_TEMPLATE 32908
#define IDS_FILTER_LOGBOOK 32941
#define IDS_SNAPSHOT_FILES 32969
// Has no entry in g_FlowVarEditorStrings, so looking it up in that table alone finds nothing.
#define IDS_ED_ALL_FILES 32970     // in the shell's table
#define IDS_SERVICE_COLDSTART 32978
#define IDS_SERVICE_WARMSTART 32979
#define IDS_SERVICE_DIAGNOSE 32980
#define IDS_SERVICE_STOP 32981

// ---- help: the editors' topics (F1) ----
#define HID_SERVICE_COLDSTART 111
// The four service topics, 111 to 114, are in the same order as the strings IDS_SERVICE_COLDSTART
// to IDS_SERVICE_STOP, at a constant distance of 32867. Keep the order of both alike.
#define HID_SERVICE_WARMSTART 112
#define HID_SERVICE_DIAGNOSE 113
#define HID_SERVICE_STOP 114
#define HID_HW_INFO 119
#define HID_READ_ERROR_LOG_BOOK 120
#define HID_LOGGER 121
#define HID_SET_DATE_AND_TIME 124
// One dialog, four topics, one for each kind of list. Here global comes before local, whereas the
// radio buttons begin with local, so the position of the button does not give the topic.
#define HID_VARIABLE_LIST_GLOBAL 127
#define HID_VARIABLE_LIST_LOCAL 128
#define HID_VARIABLE_LIST_ALL 129
#define HID_VARIABLE_LIST_FILE 130
#define HID_WRITE_VARIABLE_LIST_TO_PLC 131
#define HID_READ_VARIABLE 132
#define HID_WRITE_VARIABLE 133
#define HID_EDIT_WRITE_VARIABLE_USER 134
#define HID_EDIT_VARIABLE_WATCH 135
#define HID_SNAPSHOT 136
#define HID_REMARK 151
#define HID_MESSAGE 152
#define HID_MESSAGE_BOX 153
#define HID_EDIT_INPUT_BOX 154
#define HID_TITLE 155
#define HID_WAIT 156
#define HID_CALL 157
#define HID_INCLUDE 158
#define HID_CHOICE 159
#define HID_SET_RETURN_CODE 160
#define HID_SET_VAR 161
#define HID_GET_VAR 162
#define HID_LABEL 166
#define HID_IF_GOTO 167
#define HID_GOTO 168
#define HID_COMPARE 169
#define HID_MENU_DEFINITION 170
#define HID_CUSTOM_MODE_SETTINGS 171

// The size of the array is not known to files that include this header, so use the count beside
// it. The extern is needed in the defining file as well, where it gives the const table external
// linkage.
extern const DlgTemplate* const g_FlowVarEditorDialogs[];
extern const int g_FlowVarEditorDialogCount;
extern const StringTableEntry g_FlowVarEditorStrings[];
extern const int g_FlowVarEditorStringCount;
// The menus are handed out as a table and a count like the dialogs, so code that searches these
// tables can treat both in the same way.
extern const MenuTemplate* const g_FlowVarEditorMenus[];
extern const int g_FlowVarEditorMenuCount;
