// The command families' registration with the run (engine/run/registry.h): the program calls it
// once at its start, before the first run; later calls do nothing. Without it a run knows only
// its own flow keywords and fails every controller, CompactFlash and generator line.
#pragma once

void RegisterXclCommands();
