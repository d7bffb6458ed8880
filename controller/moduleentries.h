// Records of the controller's module lists as the communication library returns them.
#pragma once
#include "platform/cstring.h"
#include "platform/types.h"

#pragma pack(push, 1)
// One entry of the module list (accesses 258), 164 bytes, little-endian.
struct TModuleListEntry {
  WORD wWord0;              // 0
  WORD wWord2;              // 2
  DWORD dwValue4;           // 4
  BYTE reserved8[5];        // 8
  DWORD dwAddress;          // 13: address in controller memory
  DWORD dwHeaderValue;      // 17: compared with the length field of the module file
  char szName[36];          // 21: zero-terminated when shorter than the field
  BYTE byVersion1;          // 57
  BYTE byVersion2;          // 58
  DWORD dwTimeStamp1;       // 59: seconds since 1970
  DWORD dwTimeStamp2;       // 63
  BYTE reserved67[89];      // 67
  DWORD dwMemoryType;       // 156
  DWORD dwModuleType;       // 160
};
// One entry of the Diagnose module list (access 273), 57 bytes.
struct TDiagnoseModuleEntry {
  char szName[36];          // 0
  WORD wIndex;              // 36
  DWORD dwAddress;          // 38
  BYTE byVersion1;          // 42
  BYTE byVersion2;          // 43
  DWORD dwTimeStamp1;       // 44
  DWORD dwTimeStamp2;       // 48
  DWORD dwMemoryType;       // 52
  BYTE byByte56;            // 56
};
#pragma pack(pop)
static_assert(sizeof(TModuleListEntry) == 164, "module list entry layout");
static_assert(sizeof(TDiagnoseModuleEntry) == 57, "Diagnose entry layout");

// The name of an entry, read within its field even when the controller left out the terminator.
inline CString EntryName(const char (&field)[36]) {
  int n = 0;
  while (n < 36 && field[n]) ++n;
  return CString(field, n);
}
