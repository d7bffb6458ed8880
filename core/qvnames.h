// Packed 8-byte names, 5-byte module date-times, calendar helpers and module types.
#pragma once
#include <ctime>

#include "core/qverrors.h"
#include "platform/cstring.h"

// Longest name the packed form holds.
#define QV_PACKED_NAME_MAX 10

// Packs a name of letters, digits, "_" and "$" into 8 bytes (the bytes are cleared first).
// Encodes at most 10 characters. Returns 0, QVERR_SYNTAX at the first character outside the
// alphabet (the codes before it stay, the length is 0), or QVERR_LAYOUT when the name has more
// than 10 characters (the first 10 are encoded with length 10). Callers that must not store a
// cut or partial name test the result (or CheckPackedName) before they save.
WORD EncodePackedName(const char* text, BYTE dest[8]);
// 0 when the name packs whole; else the code EncodePackedName would return.
WORD CheckPackedName(const char* text);
// Writes the stored characters and a terminating zero; dest holds at least 11 bytes. Returns the length.
int DecodePackedName(const BYTE src[8], char* dest);
CString DecodePackedName(const BYTE src[8]);

// Module date-times: 7-bit year, month, day, hour, minute, second, hundredths.
void DecodeModuleDateTime(const BYTE src[5], struct tm* t);
// Years that the 7-bit field cannot hold are clamped to the nearest representable one:
// before 1900 gives 1990, after 2089 gives 2089.
void EncodeModuleDateTime(const struct tm* t, BYTE dest[5]);
void SetModuleDateTimeNow(BYTE dest[5]);
// "dd.mm.yy HH:MM:SS,hh"; dest holds at least 21 bytes.
void FormatModuleDateTime(const BYTE src[5], char* dest);
CString FormatModuleDateTime(const BYTE src[5]);
// Day, month, year, hour, minute, second, hundredths split at blanks and punctuation; the
// text is changed in place. A year below 1900 counts as years since 1900 (8 is 2008, 95 is
// 1995), a year from 1900 on as the full year.
void ParseModuleDateTime(char* text, BYTE dest[5]);

// Calendar helpers on broken-down times (no time zone).
bool IsLeapYear(int yearsSince1900);
void SecondsToTm(int32_t seconds, struct tm* t);
void NormalizeTm(struct tm* t);
int64_t TmToSeconds(struct tm* t);
double TmToOleDate(struct tm* t);

// Module type of a file from its first bytes (magic not checked); 255 when the file cannot be
// opened or holds fewer than 3 bytes.
BYTE ReadModuleType(const char* path);
// Reads the whole file; QVERR_NOT_MODULE when it is not a module file.
WORD ReadModuleTypeChecked(const char* path, BYTE* type);
bool IsSRecordFile(const char* path);
// Display name of a module type; "N/A" for codes without a name.
CString GetModuleTypeName(int type);
