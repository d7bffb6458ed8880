// Registry in a file-backed store of the layer: one file per root key in the folder
// $QAPT_REGISTRY_DIR (default "qaptransfer/registry" in the application-data folder), e.g.
// HKEY_LOCAL_MACHINE.reg. Key paths and value names are case-insensitive and keep the case they
// were created with. Every change is written with a temporary file and a rename under an advisory
// lock, so processes sharing the store do not lose each other's changes. Values: REG_DWORD,
// REG_SZ, and any other type kept as raw bytes. Results are Win32 error codes (ERROR_SUCCESS,
// ERROR_FILE_NOT_FOUND, ERROR_MORE_DATA, ERROR_INVALID_HANDLE, ERROR_ACCESS_DENIED, ...).
#pragma once
#include "platform/files.h"
#include "platform/types.h"

typedef HKEY* PHKEY;
typedef DWORD REGSAM;

#define HKEY_CLASSES_ROOT (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000000u)))
#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000001u)))
#define HKEY_LOCAL_MACHINE (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000002u)))
#define HKEY_USERS (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000003u)))

#define REG_NONE 0u
#define REG_SZ 1u
#define REG_EXPAND_SZ 2u
#define REG_BINARY 3u
#define REG_DWORD 4u
#define REG_MULTI_SZ 7u
#define REG_QWORD 11u

#define KEY_QUERY_VALUE 0x0001u
#define KEY_SET_VALUE 0x0002u
#define KEY_CREATE_SUB_KEY 0x0004u
#define KEY_ENUMERATE_SUB_KEYS 0x0008u
#define KEY_READ 0x20019u
#define KEY_WRITE 0x20006u
#define KEY_ALL_ACCESS 0xF003Fu
#define KEY_WOW64_32KEY 0x0200u
#define KEY_WOW64_64KEY 0x0100u

#define REG_OPTION_NON_VOLATILE 0u
#define REG_CREATED_NEW_KEY 1u
#define REG_OPENED_EXISTING_KEY 2u

// Key handles are layer handles; RegCloseKey (or CloseHandle) releases them. The root keys need
// no closing. Access rights are accepted and not checked.
LONG RegOpenKeyEx(HKEY key, LPCTSTR subKey, DWORD options, REGSAM sam, PHKEY result);
LONG RegCreateKeyEx(HKEY key, LPCTSTR subKey, DWORD reserved, LPTSTR cls, DWORD options, REGSAM sam,
                    LPSECURITY_ATTRIBUTES sa, PHKEY result, LPDWORD disposition);
LONG RegCloseKey(HKEY key);
// name null or "" is the key's default value. data null asks only for type and size. A REG_SZ
// value is returned with its NUL (and *size counts it). ERROR_MORE_DATA (with *size the size
// needed) when the buffer is too small.
LONG RegQueryValueEx(HKEY key, LPCTSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD size);
// A REG_SZ value is stored up to its first NUL (the NUL need not be counted in 'size').
LONG RegSetValueEx(HKEY key, LPCTSTR name, DWORD reserved, DWORD type, const BYTE* data, DWORD size);
LONG RegDeleteValue(HKEY key, LPCTSTR name);
// Deletes a key that has no subkeys (ERROR_ACCESS_DENIED otherwise).
LONG RegDeleteKey(HKEY key, LPCTSTR subKey);
// Subkeys and values in the order they were created; ERROR_NO_MORE_ITEMS past the end.
// *nameLen: in, the buffer size; out, the name length without NUL.
LONG RegEnumKeyEx(HKEY key, DWORD index, LPTSTR name, LPDWORD nameLen, LPDWORD reserved, LPTSTR cls,
                  LPDWORD clsLen, LPFILETIME lastWrite);
LONG RegEnumValue(HKEY key, DWORD index, LPTSTR name, LPDWORD nameLen, LPDWORD reserved, LPDWORD type,
                  LPBYTE data, LPDWORD dataLen);
