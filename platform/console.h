// Console control events: SIGINT stands for the console's Ctrl-C, SIGTERM for its close.
// Handlers run on a thread of the layer (never inside the signal), the last added first, until
// one returns TRUE. When none takes the event (none is set, or each returns FALSE) the signal
// takes its usual course and ends the process. A signal the process was started with ignored
// stays ignored.
#pragma once
#include "platform/types.h"

#define CTRL_C_EVENT 0u
#define CTRL_CLOSE_EVENT 2u

typedef BOOL (*PHANDLER_ROUTINE)(DWORD ctrlType);

// Adds (add TRUE) or removes a handler; FALSE when the signals cannot be watched.
BOOL SetConsoleCtrlHandler(PHANDLER_ROUTINE handler, BOOL add);
// The program has reached its end and said how it ends: the handlers are dropped and the
// watcher thread is stopped and waited for (a handler that runs finishes first), so nothing runs
// while exit() destroys the program's objects. A SIGINT or SIGTERM after it is taken and dropped:
// the process ends as it reported. No handler can be added afterwards.
void EndConsoleCtrlHandling();

// A file that must not outlive the process (the temporary name of a file being written), given
// by an open folder and a name in it: removed when a signal ends the process (no handler took it)
// and at its exit, should it still be listed then. Unregistered once the file got its own name
// or was removed.
void RegisterTemporaryFile(int folder, const char* name);
void UnregisterTemporaryFile(int folder, const char* name);
