// Registry keys and free registry helpers (read side of the legacy settings, values of the
// communication package). Results are the platform's error codes.
#pragma once
#include "platform/cstring.h"
#include "platform/registry.h"
#include "platform/types.h"

// Owns one key handle; a null handle means closed.
class CRegistryKey {
public:
  CRegistryKey() = default;
  ~CRegistryKey() { Close(); }
  CRegistryKey(const CRegistryKey&) = delete;
  CRegistryKey& operator=(const CRegistryKey&) = delete;

  // access -1 means KEY_ALL_ACCESS.
  LONG Open(HKEY root, LPCTSTR subKey, LONG access = -1);
  LONG Create(HKEY root, LPCTSTR subKey, LONG access = -1);
  void Close();
  bool IsOpen() const { return m_Key != nullptr; }
  HKEY GetHandle() const { return m_Key; }

  // Each stores the default first, then the value when it can be read.
  LONG QueryInt(LPCTSTR name, int& value, int def);
  // Text into a buffer of bufferSize bytes (at most 4096 bytes read; cut to the buffer).
  LONG QueryText(LPCTSTR name, char* buffer, int bufferSize, LPCTSTR def);
  LONG QueryString(LPCTSTR name, CString& value, LPCTSTR def);
  LONG SetInt(LPCTSTR name, int value);
  LONG SetText(LPCTSTR name, LPCTSTR text);

private:
  HKEY m_Key = nullptr;
};

// Each opens and closes its own key. Readers open with KEY_READ; writers create the key.
LONG ReadRegistryString(HKEY root, LPCTSTR subKey, LPCTSTR name, CString& value, LPCTSTR def);
LONG ReadRegistryInt(HKEY root, LPCTSTR subKey, LPCTSTR name, int& value, int def);
LONG ReadRegistryText(HKEY root, LPCTSTR subKey, LPCTSTR name, char* buffer, int bufferSize, LPCTSTR def);
LONG WriteRegistryInt(HKEY root, LPCTSTR subKey, LPCTSTR name, int value);
LONG WriteRegistryText(HKEY root, LPCTSTR subKey, LPCTSTR name, LPCTSTR text);

// Lower-case a text buffer of the given size in place (the second form also returns it).
void LowerCaseBuffer(char* buffer, int size);
char* LowerCaseBufferRet(char* buffer, int size);
