// Texts of the CompactFlash engine's own checks (resources/str_cfengine.cpp).
#pragma once
#include "platform/restypes.h"

// A command list to stage names no target (no readable update file, no JT000 line): %1 the list.
#define IDS_CF_LIST_WITHOUT_TARGET 34650

extern const StringTableEntry g_CFEngineStrings[];
extern const int g_CFEngineStringCount;
