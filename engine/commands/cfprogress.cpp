// The progress curves of the CompactFlash operations.
#include "engine/commands/cfprogress.h"

// With p from 0 to 100, phase 3 covers 300000 to 800000 and phase 4 goes on to 1000000. Phase 5
// covers 100000 to 1000000 by itself.
int CFRestoreProgress(int phase, int p, int first, int current) {
  switch (phase) {
    case 0: return first * 1000;
    case 1: return 50000 + p * 2000;
    case 2: return 300000;
    case 3: return 300000 + p * 5000;
    case 4: return 800000 + p * 2000;
    case 5: return 100000 + p * 9000;
    default: return current;
  }
}

// Phase 1 ends at 800000 for p = 100, exactly where phase 2 starts.
int CFGenerateProgress(int phase, int p, int first, int current) {
  switch (phase) {
    case 0: return first * 1000;
    case 1: return 100000 + p * 7000;
    case 2: return 800000 + p * 2000;
    default: return current;
  }
}

int CFImageProgress(int phase, int p, int first, int) {
  switch (phase) {
    case 0: return first * 1000;
    case 1: return (100 + p) * 1000;
    case 2: return (200 + p) * 1000;
    case 3: return 300000 + p * 7000;
    // Phase 4 at p = 50 gives 450000; current plays no part here.
    default: return (phase * 100 + p) * 1000;
  }
}

int CFCardProgress(int phase, int p, int, int current) { return phase == 1 ? p * 10000 : current; }

// p = 100 gives 500000, half the bar.
int CFRepartitionProgress(int phase, int p, int, int current) { return phase == 1 ? p * 10000 / 2 : current; }
