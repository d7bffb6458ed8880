// JTUpdateFileGenerate's state in a run (FamilyStateOf<TJTUpdateFileState>): the CAN texts its
// answer 149 fills, and the generator a stop may end.
#pragma once
#include <mutex>

#include "platform/cstring.h"

class CJTUpdateFileGenerator;

struct TJTUpdateFileState {
  std::mutex mutex;
  CString canBaudText, canIdText, canNodeText;
  CJTUpdateFileGenerator* generator = nullptr;
};
