// Threads, sleeping, tick count and clock.
#pragma once
#include "platform/files.h"
#include "platform/types.h"

typedef DWORD (*LPTHREAD_START_ROUTINE)(LPVOID param);
#define WINAPI
#ifndef CREATE_SUSPENDED
#define CREATE_SUSPENDED 0x4u
#endif

// Runs fn(param) on a new thread (std::thread behind a layer handle). CREATE_SUSPENDED holds it
// until ResumeThread. The handle is signalled when the function has returned; closing the handle
// does not end the thread.
HANDLE CreateThread(LPSECURITY_ATTRIBUTES sa, size_t stack, LPTHREAD_START_ROUTINE fn, LPVOID param,
                    DWORD flags, LPDWORD tid);
DWORD ResumeThread(HANDLE thread);
// STILL_ACTIVE (259) until the function returns, then its result.
BOOL GetExitCodeThread(HANDLE thread, LPDWORD code);
DWORD GetCurrentThreadId();
DWORD GetThreadId(HANDLE thread);
void Sleep(DWORD ms);

// Milliseconds of a steady clock (never jumps with the wall clock). GetTickCount wraps at 2^32.
DWORD GetTickCount();
ULONGLONG GetTickCount64();
void GetLocalTime(LPSYSTEMTIME st);
void GetSystemTime(LPSYSTEMTIME st);
void GetSystemTimeAsFileTime(LPFILETIME ft);

// A set wall clock in place of the host's (GetLocalTime, GetSystemTime, GetSystemTimeAsFileTime):
// SetTestClock(&t) fixes the local time to t (the UTC reading follows by the host's zone);
// SetTestClock(&t, factor) starts at t and runs 'factor' times as fast as real time;
// SetTestClock(nullptr) returns to the real clock. The tick count is not affected.
void SetTestClock(const SYSTEMTIME* localStart, double factor = 0.0);
