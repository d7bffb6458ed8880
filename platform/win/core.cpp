// Handle table, message delivery, marshalling to the main thread, timers and start-up.
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <clocale>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/environ.h"
#include "platform/win/internal.h"
#include "platform/win/paintlog.h"
#include "platform/win/themepictures.h"

namespace {

// ---- handle table ----
struct Slot {
  WinObj* obj = nullptr;
  // Counts how often the slot has been handed on, so a handle kept from an earlier window no
  // longer matches once the slot is freed.
  uint16_t gen = 1;
};
std::mutex g_tableMutex;
std::vector<Slot> g_slots;
std::vector<uint16_t> g_freeSlots;

// The low word is the index plus one, the high word the generation. Slot 0 in its first generation
// gives 0x00010001; a low word of 0 is left to mean no window.
DWORD SlotValue(size_t index, uint16_t gen) { return (static_cast<DWORD>(gen) << 16) | static_cast<DWORD>(index + 1); }

// The caller must hold g_tableMutex, since the slots are read here without locking. A handle
// passes only if its slot is occupied and the generation still matches.
bool Decode(HWND h, size_t& index) {
  DWORD v = HwndToValue(h);
  uintptr_t raw = reinterpret_cast<uintptr_t>(h);
  if (raw > 0xffffffffu || (v & 0xffff) == 0) return false;
  index = (v & 0xffff) - 1;
  if (index >= g_slots.size()) return false;
  return g_slots[index].obj && g_slots[index].gen == (v >> 16);
}

// ---- main thread and events ----
std::thread::id g_mainThread;
// Set last in WinLayerInit, so a thread that sees it true also sees the main thread's id and the
// dispatcher.
std::atomic<bool> g_ready{false};
PFN_NODISPLAY_LOG g_noDisplayLog = nullptr;
PFN_THREAD_MESSAGE g_threadHook = nullptr;

const QEvent::Type kPostedEvent = static_cast<QEvent::Type>(QEvent::User + 101);
const QEvent::Type kCallEvent = static_cast<QEvent::Type>(QEvent::User + 102);

struct PostedEvent : QEvent {
  PostedEvent(HWND h, UINT m, WPARAM w, LPARAM l) : QEvent(kPostedEvent), hwnd(h), msg(m), wp(w), lp(l) {}
  HWND hwnd;
  UINT msg;
  WPARAM wp;
  LPARAM lp;
};

// Under the call's mutex a call goes from Queued to Running to Done, or straight from Queued to
// Done when it is cancelled.
enum class CallState { Queued, Running, Done };
// One call handed over by a worker. The waiting worker, the pending list and the event share
// ownership, so whichever lets go last frees it; m guards state and ran.
struct PendingCall {
  std::function<void()> fn;
  HWND target = nullptr;
  std::mutex m;
  std::condition_variable cv;
  CallState state = CallState::Queued;
  bool ran = false;
};
std::mutex g_pendingMutex;
std::list<std::shared_ptr<PendingCall>> g_pending;

struct CallEvent : QEvent {
  explicit CallEvent(std::shared_ptr<PendingCall> c) : QEvent(kCallEvent), call(std::move(c)) {}
  std::shared_ptr<PendingCall> call;
};

// The result is written under the lock before the waiter is woken, so the waiter reads ran only
// after it is final.
void FinishCall(const std::shared_ptr<PendingCall>& c, bool ran) {
  {
    std::lock_guard<std::mutex> lk(c->m);
    c->state = CallState::Done;
    c->ran = ran;
  }
  c->cv.notify_all();
}

// Created in WinLayerInit, so its events are handled on the main thread. Posted messages and
// marshalled calls both pass through here, in the order the event queue delivers them.
class Dispatcher : public QObject {
public:
  bool event(QEvent* e) override {
    if (e->type() == kPostedEvent) {
      auto* pe = static_cast<PostedEvent*>(e);
      if (!pe->hwnd) {
        if (g_threadHook) g_threadHook(pe->msg, pe->wp, pe->lp);
        return true;
      }
      // The window is looked up again at delivery because it may have gone since the post; its
      // message is then dropped.
      if (WinObj* obj = LookupObj(pe->hwnd)) DispatchToObj(obj, pe->msg, pe->wp, pe->lp);
      return true;
    }
    if (e->type() == kCallEvent) {
      auto call = static_cast<CallEvent*>(e)->call;
      {
        std::lock_guard<std::mutex> lk(g_pendingMutex);
        g_pending.remove(call);
      }
      {
        std::lock_guard<std::mutex> lk(call->m);
        // CancelPendingFor may have taken the call between the two locks. Its worker has then been
        // released and whatever fn refers to may be gone, so fn must not run.
        if (call->state != CallState::Queued) return true;  // cancelled
        call->state = CallState::Running;
      }
      // The window may have been destroyed while the call was queued; the worker is still
      // released, with ran false.
      if (call->target && !HandleValid(call->target)) {
        FinishCall(call, false);
        return true;
      }
      call->fn();
      FinishCall(call, true);
      return true;
    }
    return QObject::event(e);
  }
};
Dispatcher* g_dispatcher = nullptr;

// ---- timers ----
struct TimerKey {
  // The handle's value, or 0 for timers without a window, whose ids therefore form a space of
  // their own.
  DWORD hwnd;
  UINT_PTR id;
  bool operator<(const TimerKey& o) const { return hwnd != o.hwnd ? hwnd < o.hwnd : id < o.id; }
};
std::map<TimerKey, QTimer*> g_timers;
UINT_PTR g_nextThreadTimerId = 0x7000;

}  // namespace

// ---- handle table ----
HWND AllocHandle(WinObj* obj) {
  std::lock_guard<std::mutex> lk(g_tableMutex);
  size_t index;
  if (!g_freeSlots.empty()) {
    // Freed slots enter at the front and are taken from the back, so the slot that has been free
    // longest is used first and generations advance slowly.
    index = g_freeSlots.back();
    g_freeSlots.pop_back();
  } else {
    // Keeps index plus one within the low word and the index within the 16-bit free list: the last
    // slot has index 0xfffd and low word 0xfffe.
    if (g_slots.size() >= 0xfffe) return nullptr;
    index = g_slots.size();
    g_slots.push_back(Slot{});
  }
  g_slots[index].obj = obj;
  obj->hwnd = HwndFromValue(SlotValue(index, g_slots[index].gen));
  return obj->hwnd;
}

static void FreeHandle(HWND h) {
  std::lock_guard<std::mutex> lk(g_tableMutex);
  size_t index;
  if (!Decode(h, index)) return;
  g_slots[index].obj = nullptr;
  uint16_t gen = static_cast<uint16_t>(g_slots[index].gen + 1);
  // After 0xffff the sum wraps to 0, which is skipped: the next generation is 1.
  g_slots[index].gen = gen ? gen : 1;
  g_freeSlots.insert(g_freeSlots.begin(), static_cast<uint16_t>(index));  // reuse the oldest slot last
}

// The lock covers only the lookup, not later use of the object. Work on the main thread, or go
// through RunOnMainThread, to keep it from being destroyed meanwhile.
WinObj* LookupObj(HWND h) {
  std::lock_guard<std::mutex> lk(g_tableMutex);
  size_t index;
  if (!Decode(h, index)) return nullptr;
  return g_slots[index].obj;
}

bool HandleValid(HWND h) {
  std::lock_guard<std::mutex> lk(g_tableMutex);
  size_t index;
  return Decode(h, index);
}

// Returns a copy in slot order, which need not be creation order once slots are reused. The caller
// may destroy children while walking it. A null parent gives an empty list.
std::vector<WinObj*> ChildrenOf(HWND parent) {
  std::vector<WinObj*> out;
  std::lock_guard<std::mutex> lk(g_tableMutex);
  for (auto& s : g_slots)
    if (s.obj && s.obj->parent == parent && parent) out.push_back(s.obj);
  return out;
}

// Considers direct children of kind Control only; with duplicate ids the lowest slot wins.
WinObj* ChildById(HWND parent, int id) {
  std::lock_guard<std::mutex> lk(g_tableMutex);
  for (auto& s : g_slots)
    if (s.obj && s.obj->parent == parent && parent && s.obj->id == id && s.obj->kind == ObjKind::Control) return s.obj;
  return nullptr;
}

// Releases workers waiting on calls for this window. The calls are collected under the list lock
// and finished after it is dropped, so the two locks are never held together here.
static void CancelPendingFor(HWND h) {
  std::vector<std::shared_ptr<PendingCall>> cancel;
  {
    std::lock_guard<std::mutex> lk(g_pendingMutex);
    for (auto it = g_pending.begin(); it != g_pending.end();) {
      if ((*it)->target == h) {
        cancel.push_back(*it);
        it = g_pending.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (auto& c : cancel) {
    std::unique_lock<std::mutex> lk(c->m);
    // A call already Running is left alone: its worker must keep waiting, because fn may still use
    // the worker's local variables.
    if (c->state == CallState::Queued) {
      c->state = CallState::Done;
      c->ran = false;
      lk.unlock();
      c->cv.notify_all();
    }
  }
}

static void KillTimersOf(HWND h) {
  DWORD v = HwndToValue(h);
  for (auto it = g_timers.begin(); it != g_timers.end();) {
    if (it->first.hwnd == v) {
      it->second->stop();
      it->second->deleteLater();
      it = g_timers.erase(it);
    } else {
      ++it;
    }
  }
}

// Runs top down for WM_DESTROY and bottom up for release. The destroying flag makes a second call
// for the same object, for instance from its own WM_DESTROY handler, return at once.
void DestroyObj(WinObj* obj) {
  if (!obj || obj->destroying) return;
  obj->destroying = true;
  HWND h = obj->hwnd;
  DispatchToObj(obj, WM_DESTROY, 0, 0);  // the controls are still there for the window's own clean-up
  for (WinObj* child : ChildrenOf(h)) DestroyObj(child);
  KillTimersOf(h);
  CancelPendingFor(h);
  // From here on the handle fails validation, so new calls and messages for it are refused.
  FreeHandle(h);
  CancelPendingFor(h);  // a call queued between the two looks
  CWnd* receiver = obj->receiver;
  if (receiver) receiver->m_hWnd = nullptr;
  delete obj->wrapper;
  if (obj->widget && !obj->parent) {
    obj->widget->hide();
    // Deferred deletion lets an event handler of this widget that led here return before the
    // widget goes.
    obj->widget->deleteLater();
  }
  delete obj;
  // Comes last, with the receiver already detached and not touched afterwards, so an override may
  // delete the receiver.
  if (receiver) receiver->PostNcDestroy();
}

// ---- delivery ----
LRESULT DispatchToObj(WinObj* obj, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (obj->receiver) return obj->receiver->WindowProc(msg, wParam, lParam);
  return DefProc(obj, msg, wParam, lParam);
}

bool IsMainThread() { return g_ready && std::this_thread::get_id() == g_mainThread; }

// Runs fn on the main thread and returns once it is finished; false means the window was gone and
// fn did not run. On the main thread, or before WinLayerInit, fn runs directly. A worker must not
// hold a lock the main thread needs, or both wait forever.
bool RunOnMainThread(const std::function<void()>& fn, HWND hWnd) {
  if (!g_ready || std::this_thread::get_id() == g_mainThread) {
    if (hWnd && !HandleValid(hWnd)) return false;
    fn();
    return true;
  }
  if (hWnd && !HandleValid(hWnd)) return false;
  auto call = std::make_shared<PendingCall>();
  call->fn = fn;
  call->target = hWnd;
  {
    std::lock_guard<std::mutex> lk(g_pendingMutex);
    // Listed before the event is posted, so a window destroyed at any later moment finds the call
    // and can cancel it.
    g_pending.push_back(call);
  }
  QCoreApplication::postEvent(g_dispatcher, new CallEvent(call));
  // A window destroyed between the validity check and the queueing: cancel ourselves.
  if (hWnd && !HandleValid(hWnd)) CancelPendingFor(hWnd);
  std::unique_lock<std::mutex> lk(call->m);
  // The condition also covers a call finished or cancelled before the wait began, when the
  // notification has already passed.
  call->cv.wait(lk, [&] { return call->state == CallState::Done; });
  return call->ran;
}

// Returns without waiting, and TRUE means queued, not handled. The parameters travel as plain
// values, so anything they point to must live until delivery.
BOOL PostMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (!g_ready) return FALSE;
  if (hWnd && !HandleValid(hWnd)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  QCoreApplication::postEvent(g_dispatcher, new PostedEvent(hWnd, msg, wParam, lParam));
  return TRUE;
}

// Waits for the handler's result, from a worker as well. A result of 0 can also mean that the
// window does not exist.
LRESULT SendMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (!hWnd) return 0;
  if (!g_ready || std::this_thread::get_id() == g_mainThread) {
    WinObj* obj = LookupObj(hWnd);
    return obj ? DispatchToObj(obj, msg, wParam, lParam) : 0;
  }
  LRESULT r = 0;
  RunOnMainThread(
      [&] {
        if (WinObj* obj = LookupObj(hWnd)) r = DispatchToObj(obj, msg, wParam, lParam);
      },
      hWnd);
  return r;
}

BOOL IsWindow(HWND hWnd) { return hWnd && HandleValid(hWnd); }

// ---- timers ----
static DWORD TickNow() {
  using namespace std::chrono;
  // The cast keeps the low 32 bits, so the count wraps after about 49.7 days.
  return static_cast<DWORD>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// Returns the id in use, or 0 when no timer was set. Creation happens on the main thread because
// the QTimer belongs to the dispatcher, and g_timers has no lock of its own.
UINT_PTR SetTimer(HWND hWnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc) {
  UINT_PTR result = 0;
  RunOnMainThread([&] {
    if (!g_dispatcher) return;
    if (hWnd && !LookupObj(hWnd)) return;
    UINT_PTR useId = id;
    if (!hWnd) {
      TimerKey k{0, id};
      // Without a window, an id counts only if it names a running timer, which is then restarted;
      // otherwise a new one is given. The first is 0x7001, as the counter is raised before use.
      if (id == 0 || !g_timers.count(k)) useId = ++g_nextThreadTimerId;
    }
    TimerKey key{HwndToValue(hWnd), useId};
    QTimer*& t = g_timers[key];
    if (!t) {
      t = new QTimer(g_dispatcher);
      // The platform's timers never fire before their time; Qt's default (coarse) ones may, by
      // up to 5 % of the period, and a timer here may stand for a wait or a time-out.
      t->setTimerType(Qt::PreciseTimer);
      // The handle is captured, not the object, and checked on each tick, so a timer cannot reach
      // a destroyed window.
      QObject::connect(t, &QTimer::timeout, g_dispatcher, [hWnd, useId, proc] {
        if (proc) {
          if (!hWnd || HandleValid(hWnd)) proc(hWnd, WM_TIMER, useId, TickNow());
          return;
        }
        if (WinObj* obj = LookupObj(hWnd)) DispatchToObj(obj, WM_TIMER, useId, 0);
      });
    }
    // QTimer takes a signed int, so the period is held between 1 and 0x7fffffff ms; 0 becomes 1.
    t->start(static_cast<int>(elapseMs < 1 ? 1 : elapseMs > 0x7fffffffu ? 0x7fffffffu : elapseMs));
    result = useId;
  });
  return result;
}

BOOL KillTimer(HWND hWnd, UINT_PTR id) {
  BOOL ok = FALSE;
  RunOnMainThread([&] {
    auto it = g_timers.find(TimerKey{HwndToValue(hWnd), id});
    if (it == g_timers.end()) return;
    it->second->stop();
    // The call may come from this timer's own callback, where deleting it at once would pull the
    // object from under the running signal.
    it->second->deleteLater();
    g_timers.erase(it);
    ok = TRUE;
  });
  return ok;
}

// ---- start-up and loops ----
// Qt's own texts (standard buttons, file dialogs, context menus) in German, like the rest of the
// interface. Where a catalogue is missing the layer's boxes name their buttons themselves.
static QTranslator* g_qtGerman = nullptr;

// Returns whether the German texts are installed afterwards, so switching them off gives false.
// Needs the application object; repeated calls with true do not load twice.
bool UseQtTranslations(bool use) {
  if (!QCoreApplication::instance()) return false;
  if (!use) {
    if (g_qtGerman) QCoreApplication::removeTranslator(g_qtGerman);
    delete g_qtGerman;
    g_qtGerman = nullptr;
    return false;
  }
  if (g_qtGerman) return true;
  auto* t = new QTranslator;
  const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  if (!t->load(QStringLiteral("qt_de"), folder) && !t->load(QStringLiteral("qtbase_de"), folder)) {
    delete t;
    return false;
  }
  QCoreApplication::installTranslator(t);
  g_qtGerman = t;
  return true;
}

// The platform choice must be in the environment before QApplication is constructed, as it is read
// there. Call this on the thread that is to run the windows: it becomes the main thread.
void WinLayerInit(int& argc, char** argv) {
  if (g_ready) return;
  // Without a display the program runs on the offscreen platform: boxes and dialogs then answer
  // by themselves (nobody at the screen) instead of the start failing.
  if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  ProvideToolkitRuntimeFolder();
  if (!QCoreApplication::instance()) new QApplication(argc, argv);
  // The program's texts are German, and so are the numbers, dates and names the toolkit writes,
  // whatever the host's language.
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  UseQtTranslations(true);
  UseIconTheme();
  InstallPaintLog();
  // Follows QApplication, which takes over the host's locale on Unix; with a decimal comma, printf
  // and strtod would otherwise write and read numbers differently.
  std::setlocale(LC_NUMERIC, "C");
  g_mainThread = std::this_thread::get_id();
  g_dispatcher = new Dispatcher;
  g_ready = true;
}

bool WinLayerReady() { return g_ready; }

bool NoDisplay() {
  if (!g_ready || !qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return true;
  QString p = QGuiApplication::platformName();
  return p == "offscreen" || p == "minimal" || p.isEmpty();
}

static QEventLoop* g_mainLoop = nullptr;
static std::atomic<int> g_quitCode{0};

static std::atomic<int> g_mainLoopDepth{0};
static std::atomic<bool> g_quitAsked{false};

// Loops may nest: the outer one is remembered and becomes the target of quit requests again when
// the inner one ends.
int RunMessageLoop() {
  QEventLoop loop;
  QEventLoop* outer = g_mainLoop;
  g_mainLoop = &loop;
  ++g_mainLoopDepth;
  // A quit asked for earlier found no loop to end, so exec would wait for a request that has
  // already passed.
  if (!g_quitAsked.load()) loop.exec();
  --g_mainLoopDepth;
  g_mainLoop = outer;
  return g_quitCode;
}

// With beforeItRuns false the request is refused unless a loop is running. The exit code is stored
// before the flag, so a loop that sees the flag returns the right code.
bool QuitMessageLoopFromAnyThread(int exitCode, bool beforeItRuns) {
  if (!g_ready || (!beforeItRuns && g_mainLoopDepth.load() == 0)) return false;
  g_quitCode = exitCode;
  g_quitAsked = true;
  QMetaObject::invokeMethod(
      g_dispatcher,
      [] {
        if (g_mainLoop) g_mainLoop->quit();
      },
      Qt::QueuedConnection);
  return true;
}

void PostQuitMessage(int exitCode) {
  g_quitCode = exitCode;
  RunOnMainThread([] {
    if (g_mainLoop) g_mainLoop->quit();
  });
}

namespace {
struct TModalEntry {
  unsigned long long serial;
  std::function<void()> end;
};
std::vector<TModalEntry>& OpenModals() {
  static std::vector<TModalEntry> open;
  return open;
}
unsigned long long g_modalSerial = 0;
std::atomic<int> g_openModalCount{0};
}  // namespace

// Registers how to end an open modal under a rising serial number. The list has no lock, so scopes
// belong on the main thread; only the count is atomic, for OpenModalCount.
ModalScope::ModalScope(std::function<void()> end) : m_serial(++g_modalSerial) {
  OpenModals().push_back({m_serial, std::move(end)});
  ++g_openModalCount;
}

int OpenModalCount() { return g_openModalCount.load(); }

ModalScope::~ModalScope() {
  --g_openModalCount;
  auto& open = OpenModals();
  // Searched by serial because scopes need not close in the order they opened.
  for (auto it = open.begin(); it != open.end(); ++it)
    if (it->serial == m_serial) {
      open.erase(it);
      break;
    }
}

// Gives the serial the next modal will get. If the last was 4 the mark is 5, so EndModalsSince(5)
// spares 4 and ends 5 and later.
unsigned long long ModalMark() {
  unsigned long long mark = 0;
  RunOnMainThread([&] { mark = g_modalSerial + 1; });
  return mark;
}

void EndModalsSince(unsigned long long mark) {
  RunOnMainThread([mark] {
    // Taken first: ending one may close others (a dialog's own boxes) while the list is walked.
    std::vector<std::function<void()>> ends;
    const auto& open = OpenModals();
    for (auto it = open.rbegin(); it != open.rend(); ++it)
      if (it->serial >= mark) ends.push_back(it->end);
    // Newest first, so an inner box is asked to end before the dialog that opened it.
    for (const auto& end : ends) end();
  });
}

void PumpMessages() {
  if (g_ready) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// Keeps events flowing while it checks cond every 2 ms, so handlers can run, and re-enter the
// caller, during the wait. Before WinLayerInit it checks once and does not wait.
bool PumpUntil(const std::function<bool()>& cond, int timeoutMs) {
  if (cond()) return true;
  if (!g_ready) return false;
  QElapsedTimer clock;
  clock.start();
  QEventLoop loop;
  QTimer poll;
  bool ok = false;
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (cond()) {
      ok = true;
      loop.quit();
    } else if (clock.elapsed() >= timeoutMs) {
      loop.quit();
    }
  });
  poll.start(2);
  loop.exec();
  // Looks once more, in case cond came true after the last poll or the loop was ended from
  // elsewhere.
  return ok || cond();
}

void SetNoDisplayLog(PFN_NODISPLAY_LOG fn) { g_noDisplayLog = fn; }

void WriteNoDisplayLog(const char* line) {
  std::fprintf(stderr, "%s\n", line);
  if (g_noDisplayLog) g_noDisplayLog(line);
}

// The hook receives messages posted with a null window; without one they are dropped.
void SetThreadMessageHook(PFN_THREAD_MESSAGE fn) { g_threadHook = fn; }
