// Text conversion between the layer's 8-bit text (UTF-8, the ANSI code page), wide text
// (UTF-16) and the OEM code page 850 of FAT short names; wide upper-casing; system strings
// (length-prefixed wide text); DOS date and time in 100 ns ticks since 1601 (the FILETIME scale).
#pragma once
#include "platform/types.h"

#define CP_ACP 0u
#define CP_OEMCP 1u
#define CP_UTF8 65001u
#define CP_850 850u
#define WC_NO_BEST_FIT_CHARS 0x400u
#define MB_ERR_INVALID_CHARS 0x8u

// Converts 'len' bytes (-1: up to and including the NUL) of 'src' in code page 'cp' to UTF-16.
// With 'dstLen' 0 returns the number of units needed; else writes at most 'dstLen' units and
// returns the count written, or 0 with ERROR_INSUFFICIENT_BUFFER. Invalid UTF-8 becomes U+FFFD
// (with MB_ERR_INVALID_CHARS: 0 and ERROR_NO_UNICODE_TRANSLATION).
int MultiByteToWideChar(UINT cp, DWORD flags, LPCSTR src, int len, LPWSTR dst, int dstLen);
// Converts UTF-16 to code page 'cp'. A character that code page 850 lacks becomes 'defChar'
// (default "?") and sets *usedDefault. Unpaired surrogates become U+FFFD in UTF-8.
int WideCharToMultiByte(UINT cp, DWORD flags, LPCWSTR src, int len, LPSTR dst, int dstLen, LPCSTR defChar,
                        BOOL* usedDefault);

#define ERROR_NO_UNICODE_TRANSLATION 1113u

// Upper case of one UTF-16 unit (Latin-1, Latin Extended-A and Greek/Cyrillic basics).
WCHAR CharUpperWide(WCHAR c);
// Upper-cases a buffer in place; returns the length.
DWORD CharUpperBuffW(LPWSTR s, DWORD len);
// Length of a NUL-terminated wide text.
size_t WideLength(LPCWSTR s);
// Case-insensitive comparison of wide texts (by CharUpperWide), <0, 0, >0.
int WideCompareNoCase(LPCWSTR a, LPCWSTR b);

// Code page 850 single bytes <-> UTF-16 (bytes below 0x80 are ASCII). Returns 0 for a character
// the code page lacks.
WCHAR Cp850ToWide(BYTE b);
BYTE WideToCp850(WCHAR c);

// System strings: wide text with a 32-bit byte length in front of it. Free with SysFreeString.
typedef WCHAR* BSTR;
BSTR SysAllocString(LPCWSTR s);
BSTR SysAllocStringLen(LPCWSTR s, UINT len);
void SysFreeString(BSTR s);
UINT SysStringLen(BSTR s);

// DOS date (bits 15-9 year-1980, 8-5 month, 4-0 day) and time (15-11 hour, 10-5 minute, 4-0
// seconds/2) to ticks of 100 ns since 1601-01-01, no time-zone conversion. FALSE for a date or
// time that is not valid (month 0, day 0, hour 24, ...).
BOOL DosDateTimeToTicks(WORD date, WORD time, ULONGLONG* ticks);
// The reverse; FALSE for a time before 1980 or after 2107 (the DOS range).
BOOL TicksToDosDateTime(ULONGLONG ticks, WORD* date, WORD* time);
// Civil date and time from ticks, and back (proleptic Gregorian calendar).
struct TCivilTime {
  int year, month, day, hour, minute, second, millis;
};
void TicksToCivil(ULONGLONG ticks, TCivilTime* t);
BOOL CivilToTicks(const TCivilTime* t, ULONGLONG* ticks);
// Seconds between the local time and UTC at the moment 'utcTicks' (local = UTC + offset).
LONGLONG LocalOffsetSeconds(ULONGLONG utcTicks);
// Current UTC time in ticks.
ULONGLONG CurrentTicksUtc();
