// Helpers of the run's timers.
#pragma once
#include "platform/types.h"

// The command bar's position (0..1000000) for a tick of a CompactFlash progress timer (14 to 19):
// p is the engine's progress, v its first progress value, current the bar's position now (kept for
// phases the timer does not know).
int CFProgressBarPosition(UINT_PTR timerId, int phase, int p, int v, int current);
