// Where a tool's lines go while a command list runs: the run's output list and log. The scanner,
// the CompactFlash staging and the hardware list write through it and know nothing of the run.
#pragma once
#include "platform/types.h"

class IOutputSink {
public:
  virtual ~IOutputSink() = default;
  virtual void WriteOutput(LPCTSTR text) = 0;
};
