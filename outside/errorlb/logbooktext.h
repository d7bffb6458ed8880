// The logbook data read into a text: the part of the error-logbook library that needs no file.
#pragma once
#include <string>

#include "platform/types.h"

// Writes the text of the logbook at data (length bytes) into text, German texts when german is
// TRUE, every line ending with CR LF. Returns ERRORLB_OK or the damage found (errorlb.h); the text
// is complete in every case. data may be null only with length 0.
int FormatErrorLogBook(const BYTE* data, DWORD length, BOOL german, std::string& text);
