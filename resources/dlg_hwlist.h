// The hardware-list generation dialog (266) and its texts.
#pragma once
#include "platform/restypes.h"

extern const DlgTemplate* const g_HardwareListDialogs[];
extern const int g_HardwareListDialogCount;
extern const StringTableEntry g_HardwareListStrings[];
extern const int g_HardwareListStringCount;
