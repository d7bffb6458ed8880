// The program's resources: registers the dialog templates and menus with the layer and installs
// the string-table look-up. Call once at start-up (the program and every program that shows its windows do).
#pragma once
#include "platform/restypes.h"
#include "resources/resource.h"

void InstallResources();
// The text of a string-table entry, or nullptr.
const char* FindResourceString(UINT id);
// The string tables in look-up order, for checks over all of them.
int GetStringTableCount();
const StringTableEntry* GetStringTableAt(int index, int* count);
