// The resource tables of the program's areas (one file per area; string tables sorted by number).
#pragma once
#include "platform/restypes.h"

extern const DlgTemplate* const g_GenericDialogs[];
extern const int g_GenericDialogCount;
extern const StringTableEntry g_SharedStrings[];
extern const int g_SharedStringCount;
extern const StringTableEntry g_GenericStrings[];
extern const int g_GenericStringCount;
extern const StringTableEntry g_EngineStrings[];
extern const int g_EngineStringCount;
extern const StringTableEntry g_VariableStrings[];
extern const int g_VariableStringCount;
extern const StringTableEntry g_HardeningStrings[];
extern const int g_HardeningStringCount;
