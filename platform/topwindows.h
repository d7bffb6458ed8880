// Per-user registry of published top-level windows, so one process can find another's window by
// class and title (and ask it to close) without a shared window system.
//
// Each published window is a small file "<pid>-<number>.win" (class line, title line, the
// process's start time) in the folder "windows" of the per-user runtime folder
// (platform/environ.h), written atomically. A process removes the entries it still has when it
// ends; entries of processes that no longer run, or whose pid now names a process started at
// another time, are ignored and removed. A close request is a file
// "<pid>-<number>.close" next to it; the publisher polls TakeTopLevelWindowCloseRequest (the
// window layer does so on a timer) and closes the window when it returns true.
#pragma once
#include <vector>

#include "platform/cstring.h"
#include "platform/types.h"

struct PublishedWindow {
  DWORD pid = 0;
  DWORD number = 0;  // the publisher's own window number (its HWND value)
  CString className;
  CString title;
};

// Publishes (or updates) a window of this process. FALSE when the entry cannot be written.
BOOL PublishTopLevelWindow(DWORD number, LPCTSTR className, LPCTSTR title);
// Removes this process's entry for the window (and a pending close request).
void WithdrawTopLevelWindow(DWORD number);
// The first live window (in pid, then number order) whose class and title equal the given ones
// exactly; a null class or title matches any. FALSE when none.
BOOL FindTopLevelWindow(LPCTSTR className, LPCTSTR title, PublishedWindow* found);
std::vector<PublishedWindow> ListTopLevelWindows();
// Leaves a close request for a published window. FALSE when it is not published or not alive.
BOOL RequestTopLevelWindowClose(DWORD pid, DWORD number);
// True once for each close request made for this process's window 'number'.
bool TakeTopLevelWindowCloseRequest(DWORD number);
