// The table of kernel objects behind HANDLE values, and waiting on them.
#include "platform/kernelobj.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/process.h"

namespace {

// Hands out numeric handles for shared kernel objects and lets threads wait until one or several
// can be taken. A handle is resolved under the table lock to a shared reference, and the wait then
// works on the object alone. The polling loops read the change count, try to take their objects,
// check the time limit and sleep until the count moves or a short slice ends. The slice lets them
// notice changes that nobody announced.
struct HandleTable {
  std::mutex lock;
  std::unordered_map<uintptr_t, std::shared_ptr<KObject>> objects;
  uintptr_t next = 0x1000;
};

HandleTable& Table() {
  static HandleTable* table = new HandleTable;  // never destroyed: handles may be used during exit
  return *table;
}

std::mutex g_changeLock;
std::condition_variable g_changeCond;
unsigned long long g_changeCount = 0;

using Clock = std::chrono::steady_clock;

// Waits for a change notification or at most 'slice'.
void WaitForChange(unsigned long long seen, std::chrono::milliseconds slice) {
  std::unique_lock<std::mutex> lk(g_changeLock);
  // The predicate is tested before sleeping, so if 'seen' is 7 and the count is already 8, this
  // returns at once.
  g_changeCond.wait_for(lk, slice, [&] { return g_changeCount != seen; });
}

unsigned long long ChangeCount() {
  std::lock_guard<std::mutex> lk(g_changeLock);
  return g_changeCount;
}

}  // namespace

HANDLE RegisterKObject(std::shared_ptr<KObject> obj) {
  auto& t = Table();
  std::lock_guard<std::mutex> lk(t.lock);
  uintptr_t id = t.next;
  // Numbers only go up, so 0x1000 is followed by 0x1004 and a closed handle's number does not pass
  // to the next object.
  t.next += 4;
  t.objects.emplace(id, std::move(obj));
  return reinterpret_cast<HANDLE>(id);
}

std::shared_ptr<KObject> LookupKObject(HANDLE h) {
  auto& t = Table();
  std::lock_guard<std::mutex> lk(t.lock);
  auto it = t.objects.find(reinterpret_cast<uintptr_t>(h));
  if (it == t.objects.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // The caller gets its own reference, which keeps the object alive if another thread unregisters
  // the handle meanwhile.
  return it->second;
}

bool UnregisterKObject(HANDLE h) {
  // Declared before the guard because locals are destroyed in reverse order: the mutex is released
  // first, so an object's destructor can use the table without deadlock.
  std::shared_ptr<KObject> victim;  // released outside the table lock
  auto& t = Table();
  std::lock_guard<std::mutex> lk(t.lock);
  auto it = t.objects.find(reinterpret_cast<uintptr_t>(h));
  if (it == t.objects.end()) return false;
  victim = std::move(it->second);
  t.objects.erase(it);
  return true;
}

void NotifyKObjectChange() {
  {
    std::lock_guard<std::mutex> lk(g_changeLock);
    ++g_changeCount;
  }
  g_changeCond.notify_all();
}

bool KObject::WaitAcquire(DWORD ms) {
  const auto start = Clock::now();
  for (int round = 0;; ++round) {
    // Must be read before TryAcquire: a change that lands between the failed try and the sleep
    // then makes the counts differ and ends the sleep.
    unsigned long long seen = ChangeCount();
    if (TryAcquire()) return true;
    auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    // Tested after the try, so a limit of 0 still gets one attempt.
    if (ms != INFINITE && elapsed.count() >= static_cast<long long>(ms)) return false;
    std::chrono::milliseconds slice(round < 10 ? 1 : 5);
    if (ms != INFINITE) {
      auto left = std::chrono::milliseconds(ms) - elapsed;
      // With a limit of 100 and 98 ms gone, the 5 ms slice shrinks to 2.
      if (left < slice) slice = left;
    }
    WaitForChange(seen, slice);
  }
}

DWORD WaitForSingleObject(HANDLE h, DWORD ms) {
  if (h == INVALID_HANDLE_VALUE || !h) {
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
  }
  // The running process cannot end while it waits for itself, so this only lets the time pass.
  if (h == GetCurrentProcess()) {
    if (ms == INFINITE) {
      for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    return WAIT_TIMEOUT;
  }
  auto obj = LookupKObject(h);
  if (!obj || !obj->IsWaitable()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
  }
  return obj->WaitAcquire(ms) ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD ms) {
  if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || !handles) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  // All handles are resolved before anything is taken, so a bad one fails the call with no object
  // to give back.
  std::vector<std::shared_ptr<KObject>> objs;
  for (DWORD i = 0; i < count; ++i) {
    auto obj = LookupKObject(handles[i]);
    if (!obj || !obj->IsWaitable()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return WAIT_FAILED;
    }
    objs.push_back(std::move(obj));
  }
  // Goes through the virtual call, so an object with its own wake-up is not polled here.
  if (count == 1) return objs[0]->WaitAcquire(ms) ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
  const auto start = Clock::now();
  for (int round = 0;; ++round) {
    unsigned long long seen = ChangeCount();
    if (!waitAll) {
      // The lowest index wins when several objects are available.
      for (DWORD i = 0; i < count; ++i)
        if (objs[i]->TryAcquire()) return WAIT_OBJECT_0 + i;
    } else {
      // Take them one by one; when one is not available, give back the ones taken so far.
      DWORD taken = 0;
      for (DWORD i = 0; i < count; ++i) {
        if (!objs[i]->TryAcquire()) break;
        ++taken;
      }
      if (taken == count) return WAIT_OBJECT_0;
      // Runs backwards over the taken ones only: with 2 taken it undoes 1, then 0. Holding them
      // through the sleep could block other waiters.
      for (DWORD i = taken; i-- > 0;) objs[i]->UndoAcquire();
    }
    auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    if (ms != INFINITE && elapsed.count() >= static_cast<long long>(ms)) return WAIT_TIMEOUT;
    std::chrono::milliseconds slice(round < 10 ? 1 : 5);
    if (ms != INFINITE) {
      auto left = std::chrono::milliseconds(ms) - elapsed;
      if (left < slice) slice = left;
    }
    WaitForChange(seen, slice);
  }
}
