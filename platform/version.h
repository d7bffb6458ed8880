// Version resources: the program's own version record (registered from resources/ at start-up)
// read through the platform's version-query calls. Only the program's own file has one.
#pragma once
#include "platform/types.h"

struct VersionStringTemplate {
  const char* key;    // "FileDescription", "ProductName", "FileVersion", ...
  const char* value;
};
// One translation (language and code page) with its string table.
struct VersionResourceTemplate {
  WORD language;  // 0x0407 German
  WORD codePage;  // 0x04B0
  const VersionStringTemplate* strings;
  int stringCount;
};

// The record of the program's file (GetModuleFileName(nullptr)); null removes it.
void RegisterVersionResource(const VersionResourceTemplate* record);

// Size of the version block of the file; 0 when the file has none. *handle is set to 0.
DWORD GetFileVersionInfoSize(LPCTSTR file, DWORD* handle);
// Copies the block into data (at most size bytes); FALSE when the file has none or size is short.
BOOL GetFileVersionInfo(LPCTSTR file, DWORD handle, DWORD size, void* data);
// In a block: "\VarFileInfo\Translation" gives the language/code-page pairs (WORD each, *length
// in bytes); "\StringFileInfo\<llllcccc>\<key>" the text (*length in characters with the NUL).
// FALSE when the block has no such value.
BOOL VerQueryValue(const void* block, LPCTSTR subBlock, void** buffer, UINT* length);
