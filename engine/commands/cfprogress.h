// The progress curves of the CompactFlash operations: where the command bar stands (0..1000000)
// at a tick of an operation's progress timer, from the engine's phase and progress.
#pragma once
#include "platform/types.h"

// phase and p are the engine's phase and progress, first its first progress value, current the
// bar's position now (kept for phases the curve does not know).
typedef int (*TCFProgressCurve)(int phase, int p, int first, int current);

int CFRestoreProgress(int phase, int p, int first, int current);
int CFGenerateProgress(int phase, int p, int first, int current);
int CFImageProgress(int phase, int p, int first, int current);
// CFCreateImageFromCF and CFService: their one phase over the whole bar.
int CFCardProgress(int phase, int p, int first, int current);
// The repartition before CFRestoreFiles: its one phase over the bar's first half.
int CFRepartitionProgress(int phase, int p, int first, int current);

// The position at a tick of a CompactFlash progress timer (14 to 19): the curve of the operation
// that owns the timer; current for another id.
int CFProgressBarPosition(UINT_PTR timerId, int phase, int p, int first, int current);
