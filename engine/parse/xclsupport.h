// Helpers of the command parsers that reach beyond the line: module files, paths and the one setting
// the CompactFlash parsers read.
#pragma once
#include "platform/arrays.h"
#include "platform/cstring.h"
#include "platform/types.h"

// The path resolved against base by the program's path rule (null or empty base: kept as written).
CString XclResolvePath(const CString& path, LPCTSTR base);
// The file name without its folder ("/" and "\" both separate).
CString XclFileTitle(const CString& path);
// The module name decoded from the header of a module file; FALSE when it cannot be loaded.
BOOL ReadModuleNameOfFile(const CString& path, CString& name);
// The QuickFormat default of the CompactFlash parsers: [OptionsCFCreation] QuickFormat (1 when unset).
int ReadQuickFormatSetting();

// Upper bound of the entries a Choice list may expand to; a longer list is a syntax error (a range such
// as "1-2000000000" would otherwise take all memory).
#define XCL_MAX_CHOICES 10000
// Splits a Choice list at commas and expands its ranges ("A-C", "5-7"); FALSE when it would exceed
// XCL_MAX_CHOICES entries.
BOOL SplitChoices(const CString& text, CStringArray& choices);
