// System message texts for Win32 error codes, from a table of the layer's own (the codes the
// program shows to the user). Only FORMAT_MESSAGE_FROM_SYSTEM into a caller's buffer is served.
#pragma once
#include "platform/cstring.h"
#include "platform/types.h"

#define FORMAT_MESSAGE_IGNORE_INSERTS 0x00000200u
#define FORMAT_MESSAGE_FROM_SYSTEM 0x00001000u
#define LANG_NEUTRAL 0x00u
#define SUBLANG_DEFAULT 0x01u
#define MAKELANGID(p, s) ((static_cast<DWORD>(s) << 10) | static_cast<DWORD>(p))

// Writes the text of messageId (ending in CR LF) into buffer (at most size characters with the
// NUL) and returns its length; 0 with ERROR_MR_MID_NOT_FOUND for a code the table lacks, or with
// ERROR_INSUFFICIENT_BUFFER when it does not fit.
DWORD FormatMessage(DWORD flags, LPCVOID source, DWORD messageId, DWORD languageId, LPTSTR buffer, DWORD size,
                    void* arguments);

#define ERROR_MR_MID_NOT_FOUND 317u

// The system text of an error code without its line end, "Fehler N" for a code without one.
CString SystemMessageText(DWORD code);
