// CXclFamilyStates: the command families' own states of one run (IXclStep::FamilyState), one
// object per family state type, by its tag; each is destroyed with its family's destroy call.
//
// Threads: Find and Make may be called from either thread (one lock guards the table); DestroyAll
// is called by the interpreter once its worker has ended.
#pragma once
#include <map>
#include <mutex>

#include "engine/run/step.h"

class CXclFamilyStates {
public:
  CXclFamilyStates() = default;
  ~CXclFamilyStates() { DestroyAll(); }
  CXclFamilyStates(const CXclFamilyStates&) = delete;
  CXclFamilyStates& operator=(const CXclFamilyStates&) = delete;

  // The state of the tag; made by make at the first call (make nullptr: only looked up, nullptr
  // when not made).
  void* Get(const void* tag, IXclStep::TMakeState make, IXclStep::TDestroyState destroy);
  void DestroyAll();

private:
  struct TSlot {
    void* object = nullptr;
    IXclStep::TDestroyState destroy = nullptr;
  };
  std::mutex m_Mutex;
  std::map<const void*, TSlot> m_States;
};
