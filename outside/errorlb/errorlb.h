// The error-logbook library: turns the logbook data a controller sends into a readable text file.
// The program loads the library at run time ("QVErrorLB.DLL" in its tools folder) and calls its one
// function, ReadLogBook, by name. The data format is described in README.md.
#pragma once
#include "platform/types.h"

#ifndef WINAPI
#define WINAPI
#endif

// The library's file name in the tools folder.
#define ERRORLB_LIBRARY_NAME "QVErrorLB.DLL"
// The name of its function.
#define ERRORLB_FUNCTION_NAME "ReadLogBook"

// Results of ReadLogBook.
#define ERRORLB_OK 0
#define ERRORLB_E_WRITE 28310       // the output file cannot be written (nothing was changed)
#define ERRORLB_E_NOLOGBOOK 28311   // the data is no logbook (no data, too short, wrong signature)
#define ERRORLB_E_TRUNCATED 28312   // the data ends before the number of entries its header gives
#define ERRORLB_E_TRAILING 28313    // bytes follow the last entry
#define ERRORLB_E_ARGUMENT 28314    // no output file name

// data: the logbook bytes as received; language: null for English texts, "dt" for German texts;
// length: the number of bytes at data; file: the output file (Windows path text).
// The file is written whole or not at all; with a malformed logbook it still holds every entry
// that could be read and a note on the damage, and the result names the damage.
typedef int(WINAPI* PFN_ReadLogBook)(const BYTE* data, LPCSTR language, DWORD length, LPCSTR file);
