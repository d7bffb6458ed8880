// Pause points: moments a watcher must catch (a file half written, an operation just begun) are
// marked in the code with PausePoint("name"). A watcher holds a point by setting the environment
// variable QAPT_PAUSE_POINT to "name=folder" (a private folder of its own) in the process that
// reaches it: the thread that reaches the point creates "folder/name.reached" and waits there
// until "folder/name.release" exists. Without the variable, or for another name, the call returns
// at once. A point passed once its release exists does not stop again. "name@N=folder" holds the
// point at its Nth reach in the process (the earlier ones pass), as when a copy is caught after
// some of its files.
#pragma once

void PausePoint(const char* name);
