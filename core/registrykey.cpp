/*
 * Wraps the platform's registry calls in a class that owns one key handle, and adds free helpers
 * that open a key, read or write one value and let the destructor close it. Text reads pass
 * through ReadText into a CString and are then handed over whole or cut to the caller's buffer.
 * The value methods need a successful Open or Create first; on a closed key they return
 * ERROR_INVALID_HANDLE. A failed read leaves the caller's default in place and returns the error
 * code.
 */
#include "core/registrykey.h"

#include <cctype>
#include <cstring>

namespace {

// Copies at most bufferSize - 1 characters and closes the result with a zero; null text counts as
// empty. With a buffer of 4, "ABCDE" becomes "ABC".
void CopyCut(char* buffer, int bufferSize, const char* text) {
  if (!buffer || bufferSize <= 0) return;
  size_t n = std::strlen(text ? text : "");
  if (n > static_cast<size_t>(bufferSize - 1)) n = static_cast<size_t>(bufferSize - 1);
  std::memcpy(buffer, text ? text : "", n);
  buffer[n] = '\0';
}

// Reads a REG_SZ value of at most 4096 bytes.
LONG ReadText(HKEY key, LPCTSTR name, CString& out) {
  // One byte more than is asked for, because the registry can hold text without a closing zero. A
  // value of the full 4096 bytes still leaves room for it; a longer one fails with
  // ERROR_MORE_DATA.
  BYTE data[4097];
  DWORD size = 4096;
  DWORD type = 0;
  LONG rc = RegQueryValueEx(key, name, nullptr, &type, data, &size);
  if (rc != ERROR_SUCCESS) return rc;
  if (type != REG_SZ && type != REG_EXPAND_SZ) return ERROR_INVALID_DATA;
  data[size < 4096 ? size : 4096] = 0;
  out = reinterpret_cast<const char*>(data);
  return ERROR_SUCCESS;
}

}  // namespace

LONG CRegistryKey::Open(HKEY root, LPCTSTR subKey, LONG access) {
  // Closing first releases the old handle when the object is used again; after a failed open the
  // object stays closed.
  Close();
  HKEY k = nullptr;
  LONG rc = RegOpenKeyEx(root, subKey, 0, access == -1 ? KEY_ALL_ACCESS : static_cast<REGSAM>(access), &k);
  if (rc == ERROR_SUCCESS) m_Key = k;
  return rc;
}

LONG CRegistryKey::Create(HKEY root, LPCTSTR subKey, LONG access) {
  Close();
  HKEY k = nullptr;
  DWORD disposition = 0;
  LONG rc = RegCreateKeyEx(root, subKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                           access == -1 ? KEY_ALL_ACCESS : static_cast<REGSAM>(access), nullptr, &k, &disposition);
  if (rc == ERROR_SUCCESS) m_Key = k;
  return rc;
}

void CRegistryKey::Close() {
  if (m_Key) RegCloseKey(m_Key);
  m_Key = nullptr;
}

LONG CRegistryKey::QueryInt(LPCTSTR name, int& value, int def) {
  value = def;
  if (!m_Key) return ERROR_INVALID_HANDLE;
  DWORD v = 0, size = sizeof v, type = 0;
  LONG rc = RegQueryValueEx(m_Key, name, nullptr, &type, reinterpret_cast<BYTE*>(&v), &size);
  if (rc != ERROR_SUCCESS) return rc;
  // On a wrong type or size the caller's value still holds def, because v is copied only after
  // this test.
  if (type != REG_DWORD || size != 4) return ERROR_INVALID_DATA;
  value = static_cast<int>(v);
  return ERROR_SUCCESS;
}

LONG CRegistryKey::QueryText(LPCTSTR name, char* buffer, int bufferSize, LPCTSTR def) {
  CopyCut(buffer, bufferSize, def);
  if (!m_Key) return ERROR_INVALID_HANDLE;
  CString s;
  LONG rc = ReadText(m_Key, name, s);
  if (rc == ERROR_SUCCESS) CopyCut(buffer, bufferSize, s);
  return rc;
}

LONG CRegistryKey::QueryString(LPCTSTR name, CString& value, LPCTSTR def) {
  value = def ? def : "";
  if (!m_Key) return ERROR_INVALID_HANDLE;
  CString s;
  LONG rc = ReadText(m_Key, name, s);
  if (rc == ERROR_SUCCESS) value = s;
  return rc;
}

LONG CRegistryKey::SetInt(LPCTSTR name, int value) {
  if (!m_Key) return ERROR_INVALID_HANDLE;
  DWORD v = static_cast<DWORD>(value);
  return RegSetValueEx(m_Key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v);
}

LONG CRegistryKey::SetText(LPCTSTR name, LPCTSTR text) {
  if (!m_Key) return ERROR_INVALID_HANDLE;
  const char* t = text ? text : "";
  // The length counts the closing zero, as REG_SZ data should.
  return RegSetValueEx(m_Key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(t), static_cast<DWORD>(std::strlen(t) + 1));
}

LONG ReadRegistryString(HKEY root, LPCTSTR subKey, LPCTSTR name, CString& value, LPCTSTR def) {
  CRegistryKey key;
  value = def ? def : "";
  LONG rc = key.Open(root, subKey, KEY_READ);
  return rc == ERROR_SUCCESS ? key.QueryString(name, value, def) : rc;
}

LONG ReadRegistryInt(HKEY root, LPCTSTR subKey, LPCTSTR name, int& value, int def) {
  CRegistryKey key;
  value = def;
  LONG rc = key.Open(root, subKey, KEY_READ);
  return rc == ERROR_SUCCESS ? key.QueryInt(name, value, def) : rc;
}

LONG ReadRegistryText(HKEY root, LPCTSTR subKey, LPCTSTR name, char* buffer, int bufferSize, LPCTSTR def) {
  CRegistryKey key;
  // The default goes in before the open, so a missing key still leaves usable text in the buffer.
  CopyCut(buffer, bufferSize, def);
  LONG rc = key.Open(root, subKey, KEY_READ);
  return rc == ERROR_SUCCESS ? key.QueryText(name, buffer, bufferSize, def) : rc;
}

LONG WriteRegistryInt(HKEY root, LPCTSTR subKey, LPCTSTR name, int value) {
  CRegistryKey key;
  LONG rc = key.Create(root, subKey);
  return rc == ERROR_SUCCESS ? key.SetInt(name, value) : rc;
}

LONG WriteRegistryText(HKEY root, LPCTSTR subKey, LPCTSTR name, LPCTSTR text) {
  CRegistryKey key;
  LONG rc = key.Create(root, subKey);
  return rc == ERROR_SUCCESS ? key.SetText(name, text) : rc;
}

void LowerCaseBuffer(char* buffer, int size) {
  // Stops at the closing zero or at size, whichever comes first. The cast to unsigned char is
  // needed because tolower is undefined for most negative values.
  for (int i = 0; buffer && i < size && buffer[i]; ++i)
    buffer[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(buffer[i])));
}

char* LowerCaseBufferRet(char* buffer, int size) {
  LowerCaseBuffer(buffer, size);
  return buffer;
}
