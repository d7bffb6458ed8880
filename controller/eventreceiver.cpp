/*
 * Keeps a list of callback receivers in registration order, with a hash map from pointer to
 * position for quick lookup; both must change together.
 */
#include "controller/eventreceiver.h"

DWORD CQapEventReciver::Invoke(DWORD v0, DWORD v1, DWORD v2, DWORD v3, DWORD v4) const {
  return m_Callback ? m_Callback(v0, v1, v2, v3, v4, m_UserData) : 0;
}

int CQapEventReciverMap::Add(CQapEventReciver* receiver) {
  auto it = m_Index.find(receiver);
  // Adding a receiver twice returns its existing position, so it is called once per event.
  if (it != m_Index.end()) return it->second;
  int index = m_Receivers.Add(receiver);
  m_Index[receiver] = index;
  return index;
}

bool CQapEventReciverMap::Remove(CQapEventReciver* receiver) {
  auto it = m_Index.find(receiver);
  if (it == m_Index.end()) return false;
  int index = it->second;
  m_Index.erase(it);
  m_Receivers.RemoveAt(index);
  // Every receiver behind the removed one moved down by one, so its stored position is renewed.
  for (int i = index; i < m_Receivers.GetSize(); ++i) m_Index[m_Receivers[i]] = i;
  return true;
}

void CQapEventReciverMap::RemoveAll() {
  m_Index.clear();
  m_Receivers.RemoveAll();
}

void CQapEventReciverMap::InvokeAll(DWORD v0, DWORD v1, DWORD v2, DWORD v3, DWORD v4) const {
  for (int i = 0; i < m_Receivers.GetSize(); ++i) m_Receivers[i]->Invoke(v0, v1, v2, v3, v4);
}
