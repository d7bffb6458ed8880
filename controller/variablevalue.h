// Controller variable values: the elementary type names, the library's type codes and scope
// letters, the value text of each type in both directions, the check of a typed value, the TIME
// literal, and the key values of the library's description texts. Free functions without state.
#pragma once
#include <cstdint>

#include "platform/arrays.h"
#include "platform/cstring.h"
#include "platform/types.h"

// The value of the key in a description text ("VT=i16 VL=2 ..."): the text behind the key (found
// without regard to case) up to the next blank, tab or the end; empty when the key is missing.
// An empty key gives the first item (up to the first blank or tab behind its first character).
CString GetDescriptorValue(LPCTSTR text, LPCTSTR key);

// In place: a type code of the library ("i16", "boolean", ...) becomes its type name ("INT",
// "BOOL", ...); any other text stays.
void TypeCodeToIecName(CString& text);
// In place: "g" becomes "GLOBAL", "l" "LOCAL" (any case); other texts stay.
void ScopeLetterToName(CString& text);
// In place: "g" becomes "global", "l" "local" (any case); other texts stay.
void ExpandScopeLetter(CString& text);

// Bytes of one value of the type (STRING, STRUCT and unknown types: 0, they have no fixed size).
int VariableTypeSize(LPCTSTR typeName);
// TRUE for the types whose values can be converted (every elementary type but STRUCT).
BOOL IsVariableValueType(LPCTSTR typeName);

// The value text of the little-endian value bytes. Fewer bytes than the type needs, or a type that
// has no text, give an empty text. A STRING ends at its NUL or at the end of the bytes.
CString FormatVariableValue(const BYTE* bytes, DWORD length, LPCTSTR typeName);
inline CString FormatVariableValue(const CByteArray& bytes, LPCTSTR typeName) {
  return FormatVariableValue(bytes.GetData(), static_cast<DWORD>(bytes.GetSize()), typeName);
}
// The TIME text of a millisecond count ("T#1d_01h_01m_01s_001ms", "T#0ms").
CString FormatIecTime(int32_t milliseconds);

// The bytes that a value text writes for the type. FALSE (bytes empty) for a type without a
// conversion; texts that are no numbers convert to 0.
BOOL ConvertVariableValue(LPCTSTR typeName, LPCTSTR valueText, CByteArray& bytes);

// Writes the converted value to access 11 of the variable link: with a window as an asynchronous
// request answered with message and request id, without a window (null) synchronously. A type
// without a conversion writes nothing and returns 0.
DWORD WriteVariableValue(DWORD linkId, LPCTSTR typeName, LPCTSTR valueText, HWND window, UINT message,
                         LPARAM requestId);

// 1 when the text is a valid value of the type; else 0 after an error box owned by the window.
// STRING, STRUCT and unknown types always pass.
int CheckVariableInput(LPCTSTR valueText, LPCTSTR typeName, HWND owner);

// A TIME literal without its "T#" ("1d_2h", "-1.5s", "100ms") as milliseconds. 1 valid, 0 invalid;
// *milliseconds is written in both cases.
int ParseIecTime(LPCTSTR text, int32_t* milliseconds);
