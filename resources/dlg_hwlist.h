// The hardware-list generation dialog (266) and its texts.
#pragma once
#include "platform/restypes.h"

#define IDD_GEN_HWLIST 266
#define IDS_HWLIST_CREATED 32977

extern const DlgTemplate* const g_HardwareListDialogs[];
extern const int g_HardwareListDialogCount;
extern const StringTableEntry g_HardwareListStrings[];
extern const int g_HardwareListStringCount;
