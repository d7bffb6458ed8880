// The CompactFlash engine's dialogs (disk choice 184, 64 MB card type 284, USB drive choice 303)
// and its texts.
#pragma once
#include "resources/str_shared.h"
#include "platform/restypes.h"

// Numbers the engine's dialogs, controls, help topics and texts, and declares the tables that
// carry the templates and strings. A dialog is found by its IDD number in the template table, its
// controls by the IDC numbers, its messages by the IDS numbers. A number used in a table must
// therefore match the one used by the dialog code.
#define IDD_SELECT_DISK 184
#define IDD_WARNING_64MB_CF 284
#define IDD_SELECT_USB_DEVICE 303

#define IDC_DISK_LIST 1071
#define IDC_SHOW_FIXED_DISKS 1279
#define IDC_CF_TYPE_SILICONSYSTEMS 1282
#define IDC_CF_TYPE_SANDISK 1283
#define IDC_CF_CAPTION_SILICONSYSTEMS 1284
#define IDC_CF_CAPTION_SANDISK 1285
#define IDC_USB_LIST 1327

#define HID_SELECT_DISK 300
#define HID_SELECT_USB_DEVICE 310

// String numbers of the engine's texts.
#define IDS_CF_VENDOR_COLUMN 132
#define IDS_CF_BUS_COLUMN 133
#define IDS_CF_DETAILS 134
#define IDS_CF_NO_TEMP_ROOM 152
#define IDS_CF_NO_DISK_SERVICE 157
#define IDS_CF_FREE_COLUMN 180
#define IDS_CF_CARD_TOO_SMALL_FOR_SIZES 192
#define IDS_CF_LOADER_FILE_MISSING 203
#define IDS_CF_RESTORE_NEEDS_RUNTIME 204
#define IDS_CF_UNSAFE_CARD_NAME 205
#define IDS_CF_UPDATE_FILE_BROKEN 206
#define IDS_CF_NO_SPACE 279
#define IDS_CF_TARGET_COLUMN 311
#define IDS_CF_DISK_NUMBER_COLUMN 32863
#define IDS_CF_DRIVES_COLUMN 32864
#define IDS_CF_SIZE_COLUMN 32865
#define IDS_CF_DISK_BUSY 32877
#define IDS_CF_NO_ACCESS 32878
#define IDS_CF_LIBRARY_LOAD_FAILED 32881
#define IDS_CF_SYSTEM_ERROR 32886
#define IDS_CF_NT_ONLY 32888
#define IDS_CF_NOT_IN_BOOT_MODE 32936
#define IDS_CF_NO_SUCH_PARTITION 32939
#define IDS_CF_CARD_SMALLER_THAN_IMAGE 32943
#define IDS_CF_NO_SUCH_CARD 32947
#define IDS_CF_DISK_TOO_SMALL 32985

// An array declared without a size has an incomplete type, so sizeof cannot be used on it here;
// loops must take the length from the count.
extern const DlgTemplate* const g_CompactFlashDialogs[];
extern const int g_CompactFlashDialogCount;
// Read together with its count, for the same reason.
extern const StringTableEntry g_CompactFlashStrings[];
extern const int g_CompactFlashStringCount;
