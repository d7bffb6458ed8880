// The pieces every editor composes its line from, as pure functions of texts: quoted arguments,
// optional arguments, key=value items, CR LF conversion, word tables, the splitting and joining of
// file lists. No window is needed for any of them.
#pragma once
#include "platform/arrays.h"
#include "platform/cstring.h"
#include "platform/types.h"

// ", \"value\"" appended to line (a further argument).
void AppendArgument(CString& line, const CString& value);
// The same, only when value is not empty.
void AppendOptionalArgument(CString& line, const CString& value);
// "key" + "value" ("Upload=" + "1") and "key" + "'value'" (a value that may hold blanks).
CString KeyValueItem(LPCTSTR key, const CString& value);
CString KeyQuotedItem(LPCTSTR key, const CString& value);
// The items joined by one blank; empty items are skipped.
CString JoinItems(const CStringArray& items);

// CR LF inside a multi-line text written as the four characters backslash r backslash n, or as
// " | "; ReadCrLfEscapes is the way back.
CString CrLfToEscapes(const CString& text);
CString CrLfToBars(const CString& text);
CString EscapesToCrLf(const CString& text);

// The word of index in a table; nullptr for -1 or any index outside the table.
LPCTSTR WordAt(const char* const* table, int count, int index);
// The index of the entry equal to text (case-sensitive unless noCase), or -1.
int IndexOfWord(const char* const* table, int count, LPCTSTR text, bool noCase = false);
// The index of the number in a table of numbers, or -1.
int IndexOfNumber(const int* table, int count, long value);

// A list of files separated by "|": each entry has every "|" removed and blanks trimmed at both
// ends; empty entries are kept (callers skip them).
void SplitBarList(const CString& text, CStringArray& entries);

// The text several chosen files are written as: full paths, or, with relative set, the folder
// (a backslash added unless it is empty or ends with one) followed by each file's name without
// its folder; joined by separator.
CString JoinChosenPaths(const CStringArray& paths, bool relative, const CString& folder, LPCTSTR separator);

// TRUE when value holds ch, which would end its argument in the line early.
bool HoldsDelimiter(const CString& value, char ch);
