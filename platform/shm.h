// Named shared memory between processes (paging-file backed mappings).
//
// A named mapping is a per-user POSIX shared-memory object (mode 0600). Its content lives exactly
// as long as some process holds a handle on it, as on the platform: the holders keep a shared
// flock on a side file in the per-user runtime folder, and the first process to open the name
// while no other holder is alive starts from a fresh, zero-filled block (also after a holder
// crashed). A new mapping is zero-filled.
#pragma once
#include "platform/files.h"
#include "platform/types.h"

#define PAGE_READONLY 0x02u
#define PAGE_READWRITE 0x04u
#define SEC_COMMIT 0x08000000u
#define FILE_MAP_COPY 0x0001u
#define FILE_MAP_WRITE 0x0002u
#define FILE_MAP_READ 0x0004u
#define FILE_MAP_ALL_ACCESS 0x000F001Fu

// Only file INVALID_HANDLE_VALUE (memory backed) is supported. An unnamed mapping is private to
// the process. For an existing name the handle opens it and ERROR_ALREADY_EXISTS is set (0
// otherwise); its size stays as created. Null on failure.
HANDLE CreateFileMapping(HANDLE file, LPSECURITY_ATTRIBUTES sa, DWORD protect, DWORD sizeHigh,
                         DWORD sizeLow, LPCTSTR name);
// Null with ERROR_FILE_NOT_FOUND when no process has the name open.
HANDLE OpenFileMapping(DWORD access, BOOL inherit, LPCTSTR name);
// "Global\x" names live in one folder that a service and clients of other users can share:
// QAPT_GLOBAL_DIR (default: a folder of the per-user runtime folder), with the objects given to
// the group QAPT_GLOBAL_GROUP (mode 0660) when one is configured, else the user's alone (0600).
// The user who created a named mapping (clients check it before they trust its content).
BOOL GetFileMappingOwner(HANDLE mapping, DWORD* uid);
// A user's id from a user name or a decimal number.
#define ERROR_NONE_MAPPED 1332u
BOOL GetUserIdByName(LPCTSTR name, DWORD* uid);
// bytes 0: the whole mapping. Null on failure (offset beyond the size, ...).
LPVOID MapViewOfFile(HANDLE mapping, DWORD access, DWORD offsetHigh, DWORD offsetLow, size_t bytes);
BOOL UnmapViewOfFile(LPCVOID view);
BOOL FlushViewOfFile(LPCVOID view, size_t bytes);
