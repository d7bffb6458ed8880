// The serial bootstrap-loader transfer: its dialog (211), its progress dialog (212), the busy
// dialog (210), their control numbers and texts.
#pragma once
#include "resources/str_shared.h"
#include "platform/restypes.h"

// The number ties a template to the code that opens it, so it has to differ from the numbers of
// the other dialogs in the program.
#define IDD_WAITING 210
#define IDD_BTL_TRANSFER 211
#define IDD_PROGRESS_BTL 212
#define HID_TRANSFER_OS_BTL 250

// Busy dialog.
#define IDC_WAITING_TEXT 1170
// Bootstrap-loader dialog.
#define IDC_BTL_OS_FILE 1006
#define IDC_BTL_BROWSE 121
#define IDC_BTL_START 1080
#define IDC_BTL_OS_VERSION 1119
#define IDC_BTL_CPU_TYPE 1121
#define IDC_BTL_PORT 1139
#define IDC_BTL_BAUD 1140
#define IDC_BTL_CAN_BAUD 1142
#define IDC_BTL_CAN_ID 1174
#define IDC_BTL_CAN_NODE 1175
#define IDC_BTL_GET_INFO 1176
#define IDC_BTL_TARGET_DETAIL 1177
#define IDC_BTL_TARGET_VERSION 1180
#define IDC_BTL_TARGET_CPU 1097
// Checked means do not erase, so code reading it has to invert the state to get "erase".
#define IDC_BTL_NO_ERASE 1256
// Progress dialog.
#define IDC_BTL_PROGRESS_TEXT 1090
#define IDC_BTL_PROGRESS_BAR 1178
// The dialog's timer.
#define IDT_BTL_WORKER 1000

#define IDS_BTL_OS_LOADED 32894
#define IDS_BTL_TRANSFER_FAILED 32895
#define IDS_BTL_NO_TARGET 32896
#define IDS_BTL_ERASING 32898
#define IDS_BTL_INI_MISSING 32900
// %1 takes the target's hardware, %2 the selected one.
#define IDS_BTL_HARDWARE_CONFLICT 32901
#define IDS_BTL_RZ847_BAUD 32902
#define IDS_BTL_TRANSFERRING 32911
#define IDS_BTL_CONNECTION_ERROR 32914
#define IDS_BTL_TRANSFER_ERROR 32915
#define IDS_BTL_OSFILE_REFUSED 32916
// Here %2 is the line number and the text ends in a colon and a space, so the reason is appended;
// in IDS_BTL_OSFILE_REFUSED %2 is the reason itself.
#define IDS_BTL_OSFILE_REFUSED_LINE 32917
#define IDS_BTL_CANCELLED 32971

extern const DlgTemplate* const g_BtlDialogs[];
extern const int g_BtlDialogCount;
extern const StringTableEntry g_BtlStrings[];
// Needed with the table, whose declaration carries no size.
extern const int g_BtlStringCount;
