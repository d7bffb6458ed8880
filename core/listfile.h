// The rows of a command-list file as the list editor holds them: CR LF ends a row, the content is
// taken byte for byte (a NUL byte ends its row's text), and the rows always end with the empty
// append row; writing emits every row followed by CR LF.
#pragma once
#include "platform/arrays.h"
#include "platform/cstring.h"

// A content whose last line has no CR LF keeps that line; when the row before the append row is
// empty or blanks only, it is dropped (one row at most).
void SplitListRows(const char* data, size_t size, CStringArray& rows);
CString JoinListRows(const CStringArray& rows);
