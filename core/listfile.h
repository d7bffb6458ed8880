// The rows of a command-list file as the list editor holds them. The rows are read as a run reads
// the lines (the layer's text-file reader: CR LF, LF and a lone CR end a row; the text is taken
// whole, a NUL byte included, so that a save gives it back), and they always end with the empty
// append row; writing emits every row followed by the list's line end.
#pragma once
#include "platform/arrays.h"
#include "platform/cstring.h"

// 'data' is the list's text (UTF-8, as the text-file reader gives it). A content whose last line
// has no line end keeps that line; when the row before the append row is empty or blanks only,
// it is dropped (one row at most).
void SplitListRows(const char* data, size_t size, CStringArray& rows);
// Every row followed by lineEnd (CR LF for a new list).
CString JoinListRows(const CStringArray& rows, const char* lineEnd = "\r\n");
