// Events and mutexes, in one process or shared between processes by name, and waiting on them.
#include "platform/sync.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <linux/futex.h>
#include <map>
#include <mutex>
#include <pthread.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/environ.h"
#include "platform/hostutil.h"
#include "platform/kernelobj.h"
#include "platform/thread.h"

namespace {

constexpr uint32_t kEventMagic = 0x32564551;  // "QEV2"
constexpr int kWaiterSlots = 64;

// Event state; lives in the object (unnamed) or in shared memory (named). A robust mutex guards it;
// waiters sleep outside the mutex on a futex word that every set bumps, so a waiter killed in its
// sleep leaves nothing the setter or the next waiter waits for (a process-shared condition
// variable keeps such a waiter counted and its next broadcast waits for it for ever). Waiters are
// counted per process so that waits of a process that died are not counted when releasing one.
struct EventState {
  uint32_t magic;
  pthread_mutex_t mutex;
  uint32_t wake;    // futex word: changes with every set or pulse
  int32_t shared;   // in shared memory: the futex calls may not be private to the process
  int32_t manual;
  int32_t signaled;
  uint32_t grants;  // releases handed to waiting threads, not yet taken
  uint64_t setCount;
  struct {
    int32_t pid;
    uint32_t count;
  } waiters[kWaiterSlots];
};

void InitEventState(EventState* s, bool manual, bool initial, bool shared) {
  memset(s, 0, sizeof *s);
  pthread_mutexattr_t ma;
  pthread_mutexattr_init(&ma);
  pthread_mutexattr_setrobust(&ma, PTHREAD_MUTEX_ROBUST);
  if (shared) pthread_mutexattr_setpshared(&ma, PTHREAD_PROCESS_SHARED);
  pthread_mutex_init(&s->mutex, &ma);
  pthread_mutexattr_destroy(&ma);
  s->shared = shared ? 1 : 0;
  s->manual = manual ? 1 : 0;
  s->signaled = initial ? 1 : 0;
  s->magic = kEventMagic;
}

int FutexOp(const EventState* s, int op) { return s->shared ? op : (op | FUTEX_PRIVATE_FLAG); }

void WakeAll(EventState* s) { syscall(SYS_futex, &s->wake, FutexOp(s, FUTEX_WAKE), INT_MAX, nullptr, nullptr, 0); }

void LockState(EventState* s) {
  int r = pthread_mutex_lock(&s->mutex);
  if (r == EOWNERDEAD) {
    // The owner died holding the state, perhaps in the middle of a set: the sleepers look again.
    pthread_mutex_consistent(&s->mutex);
    __atomic_add_fetch(&s->wake, 1, __ATOMIC_RELEASE);
    WakeAll(s);
  }
}

// Sleeps while the futex word still holds 'seen', at most until the deadline (CLOCK_MONOTONIC;
// null: no end); false once the deadline has passed.
bool SleepOnWord(EventState* s, uint32_t seen, const struct timespec* deadline) {
  const long r = syscall(SYS_futex, &s->wake, FutexOp(s, FUTEX_WAIT_BITSET), seen, deadline, nullptr,
                         FUTEX_BITSET_MATCH_ANY);
  return !(r != 0 && errno == ETIMEDOUT);
}

uint32_t LiveWaiters(EventState* s) {
  uint32_t n = 0;
  for (auto& w : s->waiters) {
    if (w.count == 0) continue;
    if (w.pid != getpid() && !HostProcessAlive(w.pid)) {
      w.count = 0;
      w.pid = 0;
      continue;
    }
    n += w.count;
  }
  return n;
}

void AddWaiter(EventState* s, int delta) {
  int32_t pid = getpid();
  for (auto& w : s->waiters)
    if (w.pid == pid && w.count > 0) {
      w.count = static_cast<uint32_t>(static_cast<int>(w.count) + delta);
      if (w.count == 0) w.pid = 0;
      return;
    }
  if (delta < 0) return;
  for (auto& w : s->waiters)
    if (w.count == 0) {
      w.pid = pid;
      w.count = static_cast<uint32_t>(delta);
      return;
    }
}

bool TakeLocked(EventState* s) {
  if (!s->signaled) return false;
  if (!s->manual) s->signaled = 0;
  return true;
}

bool WaitState(EventState* s, DWORD ms) {
  LockState(s);
  if (TakeLocked(s)) {
    pthread_mutex_unlock(&s->mutex);
    return true;
  }
  if (ms == 0) {
    pthread_mutex_unlock(&s->mutex);
    return false;
  }
  struct timespec deadline;
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  if (ms != INFINITE) {
    deadline.tv_sec += ms / 1000;
    deadline.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
    if (deadline.tv_nsec >= 1000000000L) {
      deadline.tv_sec += 1;
      deadline.tv_nsec -= 1000000000L;
    }
  }
  const uint64_t seen = s->setCount;
  AddWaiter(s, 1);
  bool got = false;
  for (bool timedOut = false;;) {
    if (s->grants > 0) {
      --s->grants;
      got = true;
      break;
    }
    if (s->manual && (s->signaled || s->setCount != seen)) {
      got = true;
      break;
    }
    if (TakeLocked(s)) {
      got = true;
      break;
    }
    // A release that came with the time-out still counts: checked above once more.
    if (timedOut) break;
    // The word is read under the mutex: a set after the unlock changes it, and the sleep then
    // returns at once.
    const uint32_t word = __atomic_load_n(&s->wake, __ATOMIC_ACQUIRE);
    pthread_mutex_unlock(&s->mutex);
    timedOut = !SleepOnWord(s, word, ms == INFINITE ? nullptr : &deadline);
    LockState(s);
  }
  AddWaiter(s, -1);
  pthread_mutex_unlock(&s->mutex);
  return got;
}

void SetState(EventState* s, bool pulse) {
  LockState(s);
  if (s->manual) {
    ++s->setCount;
    if (!pulse) s->signaled = 1;
  } else {
    uint32_t waiting = LiveWaiters(s);
    if (waiting > s->grants)
      ++s->grants;
    else if (!pulse)
      s->signaled = 1;
  }
  // Woken under the mutex: a setter that dies right after cannot leave sleepers behind.
  __atomic_add_fetch(&s->wake, 1, __ATOMIC_RELEASE);
  WakeAll(s);
  pthread_mutex_unlock(&s->mutex);
}

void ResetState(EventState* s) {
  LockState(s);
  s->signaled = 0;
  pthread_mutex_unlock(&s->mutex);
}

class EventObject : public KObject {
public:
  EventObject() : KObject(KObjectKind::Event) {}
  ~EventObject() override {
    if (named) {
      CloseNamedSegment(seg);
    } else if (local) {
      pthread_mutex_destroy(&local->mutex);
      delete local;
    }
  }
  bool IsWaitable() const override { return true; }
  bool TryAcquire() override {
    LockState(state);
    bool r = TakeLocked(state);
    pthread_mutex_unlock(&state->mutex);
    return r;
  }
  void UndoAcquire() override {
    LockState(state);
    if (!state->manual) state->signaled = 1;
    pthread_mutex_unlock(&state->mutex);
  }
  bool WaitAcquire(DWORD ms) override { return WaitState(state, ms); }
  EventState* state = nullptr;
  EventState* local = nullptr;
  NamedSegment seg;
  bool named = false;
};

std::shared_ptr<EventObject> GetEvent(HANDLE h) { return LookupKObjectAs<EventObject>(h, KObjectKind::Event); }

HANDLE OpenOrCreateEvent(bool create, BOOL manual, BOOL initial, LPCTSTR name) {
  auto obj = std::make_shared<EventObject>();
  bool existed = false;
  if (name && *name) {
    DWORD err = 0;
    auto init = [&](void* base, size_t size) {
      if (size >= sizeof(EventState)) InitEventState(static_cast<EventState*>(base), manual, initial, true);
    };
    if (!OpenNamedSegment("event", name, sizeof(EventState), create, obj->seg, &existed, &err, init)) {
      SetLastError(err);
      return nullptr;
    }
    if (obj->seg.size < sizeof(EventState)) {
      CloseNamedSegment(obj->seg);
      SetLastError(ERROR_INVALID_HANDLE);
      return nullptr;
    }
    obj->named = true;
    obj->state = static_cast<EventState*>(obj->seg.base);
    if (obj->state->magic != kEventMagic) {
      CloseNamedSegment(obj->seg);
      obj->named = false;
      SetLastError(ERROR_INVALID_HANDLE);
      return nullptr;
    }
  } else {
    obj->local = new EventState;
    InitEventState(obj->local, manual, initial, false);
    obj->state = obj->local;
  }
  HANDLE h = RegisterKObject(obj);
  SetLastError(existed ? ERROR_ALREADY_EXISTS : 0);
  return h;
}

// ---- Mutexes --------------------------------------------------------------------------------------
struct MutexState {
  std::mutex lock;
  std::condition_variable cond;
  DWORD owner = 0;
  unsigned count = 0;
  int fileFd = -1;  // named: the lock file held with flock while owned
  std::string name;
  NamedSegment presence;  // named: tells whether another process has the name open
  ~MutexState() {
    if (fileFd >= 0) close(fileFd);
    if (presence.holderFd >= 0) CloseNamedSegment(presence);
  }
  bool TryTake() {
    DWORD me = GetCurrentThreadId();
    if (owner == me) {
      ++count;
      return true;
    }
    if (owner != 0) return false;
    if (fileFd >= 0 && flock(fileFd, LOCK_EX | LOCK_NB) != 0) return false;
    owner = me;
    count = 1;
    return true;
  }
};

std::mutex g_namedMutexLock;
std::map<std::string, std::weak_ptr<MutexState>> g_namedMutexes;

class MutexObject : public KObject {
public:
  explicit MutexObject(std::shared_ptr<MutexState> s) : KObject(KObjectKind::Mutex), state(std::move(s)) {}
  bool IsWaitable() const override { return true; }
  bool TryAcquire() override {
    std::lock_guard<std::mutex> lk(state->lock);
    return state->TryTake();
  }
  void UndoAcquire() override { Release(); }
  bool WaitAcquire(DWORD ms) override {
    if (state->fileFd >= 0) return KObject::WaitAcquire(ms);  // other processes: polled
    std::unique_lock<std::mutex> lk(state->lock);
    auto pred = [&] { return state->TryTake(); };
    if (ms == INFINITE) {
      state->cond.wait(lk, pred);
      return true;
    }
    return state->cond.wait_for(lk, std::chrono::milliseconds(ms), pred);
  }
  bool Release() {
    {
      std::lock_guard<std::mutex> lk(state->lock);
      if (state->owner != GetCurrentThreadId() || state->count == 0) return false;
      if (--state->count == 0) {
        state->owner = 0;
        if (state->fileFd >= 0) flock(state->fileFd, LOCK_UN);
      }
    }
    state->cond.notify_all();
    NotifyKObjectChange();
    return true;
  }
  std::shared_ptr<MutexState> state;
};

HANDLE OpenOrCreateMutex(bool create, BOOL initialOwner, LPCTSTR name) {
  std::shared_ptr<MutexState> state;
  bool existed = false;
  if (name && *name) {
    std::string key = LowerAscii(ObjectBaseName(name));
    std::lock_guard<std::mutex> lk(g_namedMutexLock);
    auto it = g_namedMutexes.find(key);
    if (it != g_namedMutexes.end()) state = it->second.lock();
    if (state) {
      existed = true;
    } else {
      state = std::make_shared<MutexState>();
      DWORD err = 0;
      if (!OpenNamedSegment("mutex", name, 8, create, state->presence, &existed, &err)) {
        SetLastError(err);
        return nullptr;
      }
      state->fileFd = OpenNamedLockFile(name, state->presence, ".lock", create);
      if (state->fileFd < 0) {
        FailErrno();
        return nullptr;
      }
      g_namedMutexes[key] = state;
    }
  } else {
    state = std::make_shared<MutexState>();
  }
  auto obj = std::make_shared<MutexObject>(state);
  if (initialOwner && create) obj->TryAcquire();
  HANDLE h = RegisterKObject(obj);
  SetLastError(existed ? ERROR_ALREADY_EXISTS : 0);
  return h;
}

}  // namespace

HANDLE CreateEvent(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCTSTR name) {
  return OpenOrCreateEvent(true, manualReset, initialState, name);
}

HANDLE OpenEvent(DWORD, BOOL, LPCTSTR name) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return OpenOrCreateEvent(false, FALSE, FALSE, name);
}

BOOL SetEvent(HANDLE event) {
  auto e = GetEvent(event);
  if (!e) return FALSE;
  SetState(e->state, false);
  NotifyKObjectChange();
  return TRUE;
}

BOOL ResetEvent(HANDLE event) {
  auto e = GetEvent(event);
  if (!e) return FALSE;
  ResetState(e->state);
  return TRUE;
}

BOOL PulseEvent(HANDLE event) {
  auto e = GetEvent(event);
  if (!e) return FALSE;
  SetState(e->state, true);
  NotifyKObjectChange();
  return TRUE;
}

HANDLE CreateMutex(LPSECURITY_ATTRIBUTES, BOOL initialOwner, LPCTSTR name) {
  return OpenOrCreateMutex(true, initialOwner, name);
}

HANDLE OpenMutex(DWORD, BOOL, LPCTSTR name) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return OpenOrCreateMutex(false, FALSE, name);
}

BOOL ReleaseMutex(HANDLE mutex) {
  auto m = LookupKObjectAs<MutexObject>(mutex, KObjectKind::Mutex);
  if (!m) return FALSE;
  return m->Release() ? TRUE : Fail(ERROR_NOT_OWNER);
}

void InitializeCriticalSection(LPCRITICAL_SECTION cs) { cs->impl = new std::recursive_mutex; }
void DeleteCriticalSection(LPCRITICAL_SECTION cs) {
  delete static_cast<std::recursive_mutex*>(cs->impl);
  cs->impl = nullptr;
}
void EnterCriticalSection(LPCRITICAL_SECTION cs) { static_cast<std::recursive_mutex*>(cs->impl)->lock(); }
void LeaveCriticalSection(LPCRITICAL_SECTION cs) { static_cast<std::recursive_mutex*>(cs->impl)->unlock(); }
BOOL TryEnterCriticalSection(LPCRITICAL_SECTION cs) {
  return static_cast<std::recursive_mutex*>(cs->impl)->try_lock() ? TRUE : FALSE;
}

LONG InterlockedIncrement(volatile LONG* v) { return __atomic_add_fetch(v, 1, __ATOMIC_SEQ_CST); }
LONG InterlockedDecrement(volatile LONG* v) { return __atomic_sub_fetch(v, 1, __ATOMIC_SEQ_CST); }
LONG InterlockedExchange(volatile LONG* v, LONG value) { return __atomic_exchange_n(v, value, __ATOMIC_SEQ_CST); }
LONG InterlockedCompareExchange(volatile LONG* v, LONG exchange, LONG comparand) {
  __atomic_compare_exchange_n(v, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  return comparand;
}
