// Receivers of the events that the communication library reports through callbacks.
#pragma once
#include <unordered_map>
#include "platform/arrays.h"
#include "platform/types.h"

typedef DWORD (*QapEventCallback)(DWORD v0, DWORD v1, DWORD v2, DWORD v3, DWORD v4, DWORD userData);

class CQapEventReciver {
 public:
  CQapEventReciver() = default;
  CQapEventReciver(DWORD userData, QapEventCallback callback) : m_UserData(userData), m_Callback(callback) {}
  // Calls the callback with the five values and the user data; 0 without a call when there is none.
  DWORD Invoke(DWORD v0, DWORD v1, DWORD v2, DWORD v3, DWORD v4) const;

  DWORD m_UserData = 0;
  QapEventCallback m_Callback = nullptr;
};

// Receivers in registration order; the map does not own them.
class CQapEventReciverMap {
 public:
  int Add(CQapEventReciver* receiver);
  bool Remove(CQapEventReciver* receiver);
  void RemoveAll();
  bool IsValidIndex(int index) const { return index >= 0 && index < m_Receivers.GetSize(); }
  CQapEventReciver* GetAt(int index) const { return IsValidIndex(index) ? m_Receivers[index] : nullptr; }
  int GetCount() const { return m_Receivers.GetSize(); }
  void InvokeAll(DWORD v0, DWORD v1, DWORD v2, DWORD v3, DWORD v4) const;

 private:
  std::unordered_map<CQapEventReciver*, int> m_Index;
  CArray<CQapEventReciver*> m_Receivers;
};
