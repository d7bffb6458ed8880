// The window messages and the own timers of a run, and the kinds of its end. The run window (or
// the user-mode window) forwards the messages to its interpreter; the timers tick on its notify
// window. Messages and timers are posted and set from either thread and handled on the main
// thread.
#pragma once
#include "platform/win/window.h"

// The window messages of a run (the run window forwards them to its interpreter).
#ifndef WM_QAPRESPONSE
#define WM_QAPRESPONSE (WM_USER + 1)
#endif
#define WM_XCLCOMMANDDONE (WM_USER + 10)
#define WM_XCLEXECUTECOMMAND (WM_USER + 11)
#define WM_XCLPROGRESS (WM_USER + 12)
#define WM_XCLOUTPUT (WM_USER + 13)
// The interpreter's own: command objects whose done call has returned are deleted.
#define WM_XCLRETIRECOMMANDS (WM_USER + 14)
// The interpreter's own: the worker has ended the run; the end check runs without waiting for
// its next tick.
#define WM_XCLRUNENDED (WM_USER + 17)
// The interpreter's own: the output rows and progress values written off the main thread are
// shown.
#define WM_XCLAPPLYOUTPUT (WM_USER + 18)
// The interpreter's own: a batch run's ended window that is held for no paint closes.
#define WM_XCLRUNCLOSE (WM_USER + 19)

// The run's own timers on the notify window (the families' are in engine/run/step.h).
#define XCL_TIMER_THREAD_END 25
// A batch run's window that a person can see closes this long after the end is shown, so its
// last rows and bars are painted before it goes; a hidden window, or one with no display, closes
// at once.
#define XCL_TIMER_RUN_CLOSE 26
#define XCL_RUN_CLOSE_HOLD_MS 100
// While a run goes on, its show timer takes the rows and bar values the worker wrote since its
// last posted update (engine/run/outputlog.h: the worker's updates go over in batches).
#define XCL_TIMER_SHOW_OUTPUT 27

// Kinds of the end of a run.
#define XCL_END_SUCCEEDED 0
#define XCL_END_FAILED 1
#define XCL_END_ABORTED 2
