// Named shared memory between processes (paging-file backed mappings).
//
// A named mapping is a per-user POSIX shared-memory object (mode 0600). Its content lives exactly
// as long as some process holds a handle on it, as on the platform: the holders keep a shared
// flock on a side file in the per-user runtime folder, and the first process to open the name
// while no other holder is alive starts from a fresh, zero-filled block (also after a holder
// crashed). A new mapping is zero-filled.
#pragma once
#include <string>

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
// The creator of a "Global\x" object (CreateFileMapping, CreateEvent: a service that other users
// reach) is the one they trust, so it takes over nothing another user planted: it makes the
// folder when missing and accepts it only when it is no symbolic link, belongs to its user or the
// administrator, and no other user may write to it (the group only when it is QAPT_GLOBAL_GROUP);
// it makes each shared-memory object anew (a stale one is removed only when it is its own), and
// accepts an existing lock file or a live object only when its owner is its user or the
// administrator and nobody else may use it (the configured group excepted). Refused: null with
// ERROR_ACCESS_DENIED, and GetGlobalObjectRefusal says why. An opener (OpenFileMapping,
// OpenEvent) makes nothing in the folder.
// The reason the last "Global\x" object this thread created was refused (empty when none was).
std::string GetGlobalObjectRefusal();
// Why a creator of "Global\x" objects of this user would refuse the shared folder as it is now
// (a link, another user's, writable by others), in the words of that refusal; empty when it would
// take it (or make it). Makes and changes nothing: a client tells with it why the service it
// started ended at once.
std::string GetGlobalFolderRefusal();
// The user who created a named mapping (clients check it before they trust its content).
BOOL GetFileMappingOwner(HANDLE mapping, DWORD* uid);
// A user's id from a user name or a decimal number.
#define ERROR_NONE_MAPPED 1332u
BOOL GetUserIdByName(LPCTSTR name, DWORD* uid);
// bytes 0: the whole mapping. Null on failure (offset beyond the size, ...).
LPVOID MapViewOfFile(HANDLE mapping, DWORD access, DWORD offsetHigh, DWORD offsetLow, size_t bytes);
BOOL UnmapViewOfFile(LPCVOID view);
BOOL FlushViewOfFile(LPCVOID view, size_t bytes);
