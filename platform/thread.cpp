// Threads, sleeping, tick count and clock.
#include "platform/thread.h"

#include <chrono>
#include <condition_variable>
#include <ctime>
#include <mutex>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

#include "platform/kernelobj.h"
#include "platform/process.h"

namespace {

// Runs threads behind waitable handles and supplies the tick count and a wall clock that can be
// replaced. CreateThread shares one ThreadObject between the handle table and the detached thread,
// so the object outlives whichever lets go first. Its lock and condition variable serve both the
// start gate opened by ResumeThread and the end signal that waiters look for. The wall-clock
// readers all go through NowUtcTicks, which picks the real or the set clock under g_clockLock; the
// tick count bypasses it.
class ThreadObject : public KObject {
public:
  ThreadObject() : KObject(KObjectKind::Thread) {}
  bool IsWaitable() const override { return true; }
  // Acquiring consumes nothing: finished is never reset, so an ended thread satisfies every later
  // wait too.
  bool TryAcquire() override {
    std::lock_guard<std::mutex> lk(lock);
    return finished;
  }
  bool WaitAcquire(DWORD ms) override {
    std::unique_lock<std::mutex> lk(lock);
    if (ms == INFINITE) {
      cond.wait(lk, [&] { return finished; });
      return true;
    }
    // Gives the predicate's value at the timeout, so false means still running; with ms 0 it is a
    // plain test.
    return cond.wait_for(lk, std::chrono::milliseconds(ms), [&] { return finished; });
  }
  std::mutex lock;
  std::condition_variable cond;
  bool started = false;
  bool finished = false;
  DWORD exitCode = STILL_ACTIVE;
  DWORD tid = 0;
};

}  // namespace

DWORD GetCurrentThreadId() {
  thread_local DWORD tid = static_cast<DWORD>(syscall(SYS_gettid));
  return tid;
}

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, size_t, LPTHREAD_START_ROUTINE fn, LPVOID param, DWORD flags,
                    LPDWORD tid) {
  if (!fn) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto obj = std::make_shared<ThreadObject>();
  obj->started = !(flags & CREATE_SUSPENDED);
  std::mutex idLock;
  std::condition_variable idCond;
  bool idKnown = false;
  try {
    std::thread t([obj, fn, param, &idLock, &idCond, &idKnown] {
      {
        // Notified under the lock: the creator's condition variable lives on its stack and
        // may be gone as soon as the creator sees idKnown.
        std::lock_guard<std::mutex> lk(idLock);
        // The id is published before the start gate below; the other way round, creating a
        // suspended thread would block its creator forever.
        obj->tid = GetCurrentThreadId();
        idKnown = true;
        idCond.notify_all();
      }
      {
        std::unique_lock<std::mutex> lk(obj->lock);
        obj->cond.wait(lk, [&] { return obj->started; });
      }
      DWORD code = fn(param);
      {
        std::lock_guard<std::mutex> lk(obj->lock);
        obj->exitCode = code;
        // Set together with exitCode under the lock, so a reader that sees finished also sees the
        // final code.
        obj->finished = true;
      }
      obj->cond.notify_all();
      NotifyKObjectChange();
    });
    t.detach();
  } catch (...) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  {
    std::unique_lock<std::mutex> lk(idLock);
    idCond.wait(lk, [&] { return idKnown; });
  }
  if (tid) *tid = obj->tid;
  return RegisterKObject(obj);
}

// There is no suspend count: the result is 1 if this call released the thread, 0 if it was already
// started, and 0xFFFFFFFF for a handle that is no thread.
DWORD ResumeThread(HANDLE thread) {
  auto t = LookupKObjectAs<ThreadObject>(thread, KObjectKind::Thread);
  if (!t) return static_cast<DWORD>(-1);
  DWORD prev;
  {
    std::lock_guard<std::mutex> lk(t->lock);
    prev = t->started ? 0 : 1;
    t->started = true;
  }
  t->cond.notify_all();
  return prev;
}

BOOL GetExitCodeThread(HANDLE thread, LPDWORD code) {
  auto t = LookupKObjectAs<ThreadObject>(thread, KObjectKind::Thread);
  if (!t || !code) return FALSE;
  std::lock_guard<std::mutex> lk(t->lock);
  *code = t->finished ? t->exitCode : STILL_ACTIVE;
  return TRUE;
}

DWORD GetThreadId(HANDLE thread) {
  auto t = LookupKObjectAs<ThreadObject>(thread, KObjectKind::Thread);
  return t ? t->tid : 0;
}

void Sleep(DWORD ms) {
  if (ms == INFINITE) {
    // The loop makes INFINITE endless instead of a finite wait of 4294967295 ms, about 49.7 days.
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
  }
  if (ms == 0)
    std::this_thread::yield();
  else
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

ULONGLONG GetTickCount64() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<ULONGLONG>(ts.tv_sec) * 1000ULL + static_cast<ULONGLONG>(ts.tv_nsec / 1000000);
}

DWORD GetTickCount() { return static_cast<DWORD>(GetTickCount64() & 0xFFFFFFFFu); }

// ---- Wall clock, real or set ----------------------------------------------------------------------
namespace {
std::mutex g_clockLock;
bool g_testClock = false;
ULONGLONG g_testStartUtc = 0;  // FILETIME ticks
double g_testFactor = 0.0;
std::chrono::steady_clock::time_point g_testSetAt;

ULONGLONG RealUtcTicks() {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return FileTimeToTicks(UnixTimeToFileTime(ts.tv_sec, ts.tv_nsec));
}

ULONGLONG NowUtcTicks() {
  std::lock_guard<std::mutex> lk(g_clockLock);
  if (!g_testClock) return RealUtcTicks();
  double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - g_testSetAt).count();
  // Seconds times 1e7 gives 100 ns ticks: 2 s elapsed at factor 60 adds 1,200,000,000 ticks, or
  // 120 s. Factor 0 keeps the start time.
  return g_testStartUtc + static_cast<ULONGLONG>(elapsed * g_testFactor * 1e7);
}
}  // namespace

void SetTestClock(const SYSTEMTIME* localStart, double factor) {
  std::lock_guard<std::mutex> lk(g_clockLock);
  if (!localStart) {
    g_testClock = false;
    return;
  }
  FILETIME local, utc;
  // A start time that does not convert leaves the clock in use unchanged.
  if (!SystemTimeToFileTime(localStart, &local) || !LocalFileTimeToFileTime(&local, &utc)) return;
  g_testClock = true;
  g_testStartUtc = FileTimeToTicks(utc);
  // A negative factor counts as 0, since a negative product cannot be converted to the unsigned
  // tick type.
  g_testFactor = factor < 0 ? 0 : factor;
  g_testSetAt = std::chrono::steady_clock::now();
}

void GetSystemTimeAsFileTime(LPFILETIME ft) {
  if (ft) *ft = TicksToFileTime(NowUtcTicks());
}

void GetSystemTime(LPSYSTEMTIME st) {
  if (!st) return;
  FILETIME ft = TicksToFileTime(NowUtcTicks());
  FileTimeToSystemTime(&ft, st);
}

void GetLocalTime(LPSYSTEMTIME st) {
  if (!st) return;
  FILETIME utc = TicksToFileTime(NowUtcTicks()), local;
  FileTimeToLocalFileTime(&utc, &local);
  FileTimeToSystemTime(&local, st);
}
