// The wait of Coldstart, Warmstart, Diagnose and Stop (cmd_cpustate.cpp): seconds to wait, seconds
// passed, whether the controller acknowledged the state request, and whether the request was sent
// while the CPU was online. The worker sets it when the step starts; the answer and the one-second
// ticks (main thread) read and change it.
#pragma once
#include <atomic>

struct TCpuStateWait {
  std::atomic<int> seconds{0}, elapsed{0}, acknowledged{0}, sentOnline{0};
};
