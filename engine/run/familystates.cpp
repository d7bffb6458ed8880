// The command families' own states of a run.
#include "engine/run/familystates.h"

void* CXclFamilyStates::Get(const void* tag, IXclStep::TMakeState make, IXclStep::TDestroyState destroy) {
  std::lock_guard<std::mutex> lock(m_Mutex);
  auto it = m_States.find(tag);
  if (it != m_States.end()) return it->second.object;
  if (!make) return nullptr;
  TSlot& slot = m_States[tag];
  // make runs with the lock held, so it must not call Get on this object; a null it returns is
  // kept.
  slot.object = make();
  slot.destroy = destroy;
  return slot.object;
}

void CXclFamilyStates::DestroyAll() {
  // Swapping the table out lets the destroy calls run without the lock, and a repeated call finds
  // nothing to destroy twice.
  std::map<const void*, TSlot> states;
  {
    std::lock_guard<std::mutex> lock(m_Mutex);
    states.swap(m_States);
  }
  for (auto& [tag, slot] : states)
    if (slot.destroy) slot.destroy(slot.object);
}
