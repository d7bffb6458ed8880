// HWInfo's state from its request to its answer (cmd_hwinfo.cpp): the position whose text is the
// line's result ("ALL" for the whole tree) and the file the tree goes to (empty for none).
#pragma once
#include "platform/cstring.h"

struct THWInfoState {
  CString slot;
  CString file;
};
