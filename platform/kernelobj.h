// Kernel objects behind HANDLE values: one table for files, find handles, processes, threads,
// events, mutexes, mappings, snapshots and registry keys. A handle is a number from the table,
// never a pointer, so a closed or stale handle fails instead of dangling. Used inside the layer.
#pragma once
#include <memory>

#include "platform/types.h"

enum class KObjectKind { File, Find, Process, Thread, Event, Mutex, Mapping, Snapshot, RegKey, Other };

class KObject {
public:
  explicit KObject(KObjectKind kind) : m_kind(kind) {}
  virtual ~KObject() = default;
  KObject(const KObject&) = delete;
  KObject& operator=(const KObject&) = delete;

  KObjectKind Kind() const { return m_kind; }
  // Waitable objects override these three. TryAcquire takes the object when it is signalled
  // (an auto-reset event becomes non-signalled, a mutex becomes owned) and reports whether it did.
  virtual bool IsWaitable() const { return false; }
  virtual bool TryAcquire() { return false; }
  // Blocks up to 'ms' (INFINITE waits without end) for TryAcquire to succeed. The default
  // implementation polls; objects with their own wake-up override it.
  virtual bool WaitAcquire(DWORD ms);
  // Gives back what a successful TryAcquire took (used when a wait for all objects cannot take
  // every object at one look).
  virtual void UndoAcquire() {}

private:
  KObjectKind m_kind;
};

// Registers an object and returns its new handle (never null, never INVALID_HANDLE_VALUE).
HANDLE RegisterKObject(std::shared_ptr<KObject> obj);
// The object behind a handle, or null (with ERROR_INVALID_HANDLE set) for an unknown handle.
std::shared_ptr<KObject> LookupKObject(HANDLE h);
template <class T>
std::shared_ptr<T> LookupKObjectAs(HANDLE h, KObjectKind kind) {
  auto obj = LookupKObject(h);
  if (!obj || obj->Kind() != kind) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return std::static_pointer_cast<T>(obj);
}
// Removes a handle from the table; the object ends when its last reference goes.
bool UnregisterKObject(HANDLE h);

// Wakes every wait of WaitForMultipleObjects in this process so it looks again. Objects that
// change state inside the process call it; objects of other processes are polled.
void NotifyKObjectChange();
