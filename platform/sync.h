// Events and mutexes, in one process or shared between processes by name.
//
// Events have the platform's exact semantics: SetEvent on an auto-reset event releases exactly one
// waiter (or, with none waiting, stays signalled until one wait takes it); a manual-reset event
// releases every waiter and stays signalled until ResetEvent; a ResetEvent right after SetEvent
// does not take back the release of threads already waiting. Named events live in per-user POSIX
// shared memory (a robust process-shared mutex and a futex word the waiters sleep on), named
// "Global\x" and "Local\x" alike; their state lasts as long as some process has them open. A
// process killed at any moment, also inside a wait or a set, leaves the event working for the
// others.
//
// Mutexes are owned by a thread and may be taken again by their owner (counted). A named mutex is
// a lock file held with flock in the per-user runtime folder (a "Global\x" name: in the shared
// objects' folder, made and checked as its other objects are, platform/shm.h; OpenMutex of such a
// name lets a client of another user take a service's mutex): the kernel releases it when the
// holding process dies (a later wait then succeeds with WAIT_OBJECT_0).
//
// Creating an object of an existing name opens it and sets ERROR_ALREADY_EXISTS. Wait with
// WaitForSingleObject / WaitForMultipleObjects (platform/process.h), close with CloseHandle.
#pragma once
#include "platform/files.h"
#include "platform/process.h"
#include "platform/types.h"

HANDLE CreateEvent(LPSECURITY_ATTRIBUTES sa, BOOL manualReset, BOOL initialState, LPCTSTR name);
#define EVENT_MODIFY_STATE 0x0002u
#define EVENT_ALL_ACCESS 0x1F0003u
#define MUTEX_ALL_ACCESS 0x1F0001u
// Null with ERROR_FILE_NOT_FOUND when no process has the event open.
HANDLE OpenEvent(DWORD access, BOOL inherit, LPCTSTR name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);
// Releases the waiters present now (one for auto-reset, all for manual-reset) and leaves the
// event non-signalled.
BOOL PulseEvent(HANDLE event);

HANDLE CreateMutex(LPSECURITY_ATTRIBUTES sa, BOOL initialOwner, LPCTSTR name);
HANDLE OpenMutex(DWORD access, BOOL inherit, LPCTSTR name);
// FALSE with ERROR_NOT_OWNER when the calling thread does not own it.
BOOL ReleaseMutex(HANDLE mutex);
#define ERROR_NOT_OWNER 288u

// Lightweight in-process lock with the platform's names.
struct CRITICAL_SECTION {
  void* impl;
};
typedef CRITICAL_SECTION* LPCRITICAL_SECTION;
void InitializeCriticalSection(LPCRITICAL_SECTION cs);
void DeleteCriticalSection(LPCRITICAL_SECTION cs);
void EnterCriticalSection(LPCRITICAL_SECTION cs);
void LeaveCriticalSection(LPCRITICAL_SECTION cs);
BOOL TryEnterCriticalSection(LPCRITICAL_SECTION cs);

LONG InterlockedIncrement(volatile LONG* v);
LONG InterlockedDecrement(volatile LONG* v);
LONG InterlockedExchange(volatile LONG* v, LONG value);
LONG InterlockedCompareExchange(volatile LONG* v, LONG exchange, LONG comparand);
