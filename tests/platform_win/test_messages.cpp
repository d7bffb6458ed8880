// Messages, timers and marshalling between threads.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include <QApplication>
#include <QMessageBox>

#include "platform/win/app.h"
#include "platform/win/dialog.h"
#include "platform/win/msgbox.h"
#include "platform/win/seams.h"
#include "platform/win/window.h"
#include "resources/resources.h"

namespace {

// A message window that records what reaches it and on which thread.
class Recorder : public CWnd {
public:
  // The window is made in the constructor, so m_hWnd can be used by the tests as soon as the
  // object exists.
  Recorder() { CreateMessageWindow("recorder"); }
  struct Item {
    UINT msg;
    WPARAM wp;
    LPARAM lp;
    std::thread::id thread;
  };
  std::vector<Item> items;
  std::atomic<int> timerTicks{0};
  std::thread::id timerThread;
  int destroyed = 0;

  const MessageMap* GetMessageMap() const override {
    // Built at the first call and shared by all recorders; CWnd's own map is handed in as the
    // base. Both user messages go to the same handler.
    static const MessageMap map(CWnd::GetMessageMap(), {
                                                           msgmap::Message(WM_USER + 1, &Recorder::OnUser),
                                                           msgmap::Message(WM_USER + 2, &Recorder::OnUser),
                                                           msgmap::Timer(&Recorder::OnTimer),
                                                           msgmap::Simple(WM_DESTROY, &Recorder::OnDestroy),
                                                       });
    return &map;
  }
  LRESULT OnUser(WPARAM wp, LPARAM lp) {
    // The thread id is taken inside the handler, so the tests can check where it ran and not
    // merely that it ran.
    items.push_back({static_cast<UINT>(WM_USER + 1), wp, lp, std::this_thread::get_id()});
    // The doubled wp shows that a sender gets the handler's own result back: 21 sent gives 42.
    return static_cast<LRESULT>(wp * 2);
  }
  void OnTimer(UINT_PTR id) {
    if (id == 7) {
      ++timerTicks;
      timerThread = std::this_thread::get_id();
    }
  }
  void OnDestroy() { ++destroyed; }
};

}  // namespace

TEST(Messages, PostsFromSeveralThreadsArriveInOrderPerSender) {
  Recorder r;
  const int kThreads = 4, kEach = 300;
  std::vector<std::thread> workers;
  for (int t = 0; t < kThreads; ++t)
    workers.emplace_back([&, t] {
      // wp carries the sender and lp its running number, so each sender's order can be checked
      // however the threads interleave. A failed ASSERT leaves only this lambda; the missing posts
      // then make the wait below run out.
      for (int i = 0; i < kEach; ++i) ASSERT_TRUE(PostMessage(r.m_hWnd, WM_USER + 1, static_cast<WPARAM>(t), i));
    });
  // The workers are joined before any message is pumped, so a post has to return without waiting
  // for its handler; otherwise the join would hang.
  for (auto& w : workers) w.join();
  ASSERT_TRUE(wintest::RunUntil([&] { return r.items.size() == kThreads * kEach; }, 5000));
  std::map<WPARAM, LPARAM> next;
  for (auto& it : r.items) {
    // The map starts each sender at 0, so sender 2 must bring 0, 1, 2 and so on to 299; a lost,
    // doubled or overtaken post breaks the run.
    EXPECT_EQ(it.lp, next[it.wp]) << "sender " << it.wp;
    next[it.wp] = it.lp + 1;
    EXPECT_EQ(it.thread, std::this_thread::get_id());
  }
}

TEST(Messages, PostToDestroyedWindowIsDroppedAndStaleHandleFails) {
  // On the heap, so that the object can be deleted while a post to its window is still queued.
  auto* r = new Recorder;
  // The handle is copied because it is still needed after the object is gone.
  HWND h = r->m_hWnd;
  ASSERT_TRUE(PostMessage(h, WM_USER + 1, 1, 0));
  DestroyWindow(h);
  // No message is pumped in between: DestroyWindow itself runs the WM_DESTROY handler before it
  // returns.
  EXPECT_EQ(r->destroyed, 1);
  EXPECT_FALSE(IsWindow(h));
  delete r;
  PumpMessages();  // the queued post finds no window
  EXPECT_FALSE(PostMessage(h, WM_USER + 1, 1, 0));
  EXPECT_EQ(SendMessage(h, WM_USER + 1, 1, 0), 0);
  // A new window in the same slot gets a new handle; the old one still names nothing.
  Recorder again;
  // If the old value were given out again, a late post meant for the dead window would reach the
  // new one.
  EXPECT_NE(again.m_hWnd, h);
  EXPECT_FALSE(IsWindow(h));
  EXPECT_LE(reinterpret_cast<uintptr_t>(again.m_hWnd), 0xffffffffu);
}

TEST(Messages, SendFromWorkerRunsOnMainThreadAndReturnsResult) {
  Recorder r;
  std::atomic<LRESULT> result{-1};
  // The worker stays inside SendMessage until the main thread has run the handler, so the main
  // thread must pump before it joins; a join first would leave both waiting.
  std::thread worker([&] { result = SendMessage(r.m_hWnd, WM_USER + 2, 21, 0); });
  // -1 stands for no answer yet; it can't be mistaken for the expected 42.
  ASSERT_TRUE(wintest::RunUntil([&] { return result != -1; }, 5000));
  worker.join();
  EXPECT_EQ(result, 42);
  ASSERT_EQ(r.items.size(), 1u);
  EXPECT_EQ(r.items[0].thread, std::this_thread::get_id());
}

TEST(Messages, SendToWindowDestroyedWhileWaitingReturnsZero) {
  auto* r = new Recorder;
  HWND h = r->m_hWnd;
  std::atomic<bool> started{false}, done{false};
  std::atomic<LRESULT> result{-1};
  std::thread worker([&] {
    // Set before the send, so the main thread starts its pause only once the worker is about to
    // call SendMessage.
    started = true;
    result = SendMessage(h, WM_USER + 2, 21, 0);
    done = true;
  });
  while (!started) std::this_thread::yield();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the send is queued, not handled
  EXPECT_FALSE(done);
  DestroyWindow(h);  // the main thread never handled the send
  // Joined without pumping: destroying the window must by itself release the waiting sender, with
  // 0 as the result.
  worker.join();
  EXPECT_TRUE(done);
  EXPECT_EQ(result, 0);
  // The object outlives its window here, so its list can still be read to show that the handler
  // never ran.
  EXPECT_TRUE(r->items.empty());
  delete r;
  PumpMessages();
}

TEST(Timers, WorkerTimerTicksOnMainThreadAlsoInsideNestedMessageBox) {
  Recorder r;
  std::atomic<UINT_PTR> set{0};
  // The main thread pumps while it waits for the id, so the call may rely on it. The recorder
  // counts only ticks of id 7.
  std::thread worker([&] { set = SetTimer(r.m_hWnd, 7, 5, nullptr); });
  ASSERT_TRUE(wintest::RunUntil([&] { return set != 0; }, 5000));
  worker.join();
  EXPECT_EQ(set, 7u);
  ASSERT_TRUE(wintest::RunUntil([&] { return r.timerTicks >= 2; }, 5000));
  EXPECT_EQ(r.timerThread, std::this_thread::get_id());
  int before = r.timerTicks;
  // The box is answered only after five more ticks. The main thread is inside MessageBox by then,
  // so the ticks have to come through the box's own message loop; if they stopped there, the
  // condition would never hold.
  wintest::RespondToMessageBox("tick test", IDOK, [&] { return r.timerTicks >= before + 5; }, 1);
  EXPECT_EQ(MessageBox(nullptr, "tick test", "caption", MB_OK), IDOK);
  EXPECT_GE(r.timerTicks, before + 5);
  // Re-setting restarts with the new period; killing from a worker stops it.
  EXPECT_EQ(SetTimer(r.m_hWnd, 7, 100000, nullptr), 7u);
  int now = r.timerTicks;
  // The condition is never true, so this pumps for the full 50 ms; the old 5 ms period would have
  // ticked in that time.
  PumpUntil([] { return false; }, 50);
  EXPECT_EQ(r.timerTicks, now);
  std::atomic<int> killed{-1};
  std::thread killer([&] { killed = KillTimer(r.m_hWnd, 7); });
  ASSERT_TRUE(wintest::RunUntil([&] { return killed != -1; }, 5000));
  killer.join();
  EXPECT_EQ(killed, TRUE);
  // The worker's call has already removed the timer, so a second kill finds nothing and reports
  // failure.
  EXPECT_FALSE(KillTimer(r.m_hWnd, 7));
  wintest::ClearResponders();
}

TEST(Timers, TimerProcedureAndPointerSizedIds) {
  // The timer procedure is a plain function pointer, so its lambda can't capture; what it writes
  // has to be static.
  static std::atomic<int> calls{0};
  static UINT_PTR seenId = 0;
  Recorder r;
  int object = 0;
  // An object's address as the id uses the full width of a pointer; an id cut to 32 bits on the
  // way would fail the comparisons below.
  auto id = reinterpret_cast<UINT_PTR>(&object);
  EXPECT_EQ(SetTimer(r.m_hWnd, id, 5, [](HWND, UINT msg, UINT_PTR tid, DWORD) {
              EXPECT_EQ(msg, WM_TIMER);
              seenId = tid;
              ++calls;
            }),
            id);
  ASSERT_TRUE(wintest::RunUntil([] { return calls >= 2; }, 5000));
  EXPECT_EQ(seenId, id);
  EXPECT_EQ(r.timerTicks, 0);  // a procedure gets the ticks, not the window
  DestroyWindow(r.m_hWnd);     // timers die with their window
  // Read after the window is destroyed, so ticks up to then don't count against it. The 40 ms that
  // follow would hold several 5 ms periods.
  int n = calls;
  PumpUntil([] { return false; }, 40);
  EXPECT_EQ(calls, n);
}

// A timer stands for a wait or a time-out: its nth tick never comes before n periods have passed
// since it was set, whatever the period (a load on the machine makes ticks late, never early).
TEST(Timers, NoTickComesBeforeItsTime) {
  using Clock = std::chrono::steady_clock;
  struct TTimed {
    UINT period;
    Clock::time_point set;
    int ticks = 0;
    bool early = false;
  };
  // The captureless timer procedure reaches the test's local map through this pointer, so it must
  // be set before the first timer starts and the timers killed before the map goes.
  static std::map<UINT_PTR, TTimed>* timed = nullptr;
  std::map<UINT_PTR, TTimed> all;
  timed = &all;
  Recorder r;
  UINT_PTR id = 100;
  for (UINT period : {30u, 97u, 250u, 333u, 999u, 1000u, 1500u}) {
    // The entry is made before SetTimer, so the procedure finds its start time at the first tick.
    // The ids from 100 on are also the map's keys.
    all[id] = TTimed{period, Clock::now()};
    SetTimer(r.m_hWnd, id, period, [](HWND, UINT, UINT_PTR tid, DWORD) {
      TTimed& t = (*timed)[tid];
      ++t.ticks;
      // Measured from the start and not from the last tick, so small errors can't add up unseen:
      // the third tick of the 97 ms timer may not come before 291 ms.
      if (Clock::now() - t.set < std::chrono::milliseconds(static_cast<long>(t.period) * t.ticks)) t.early = true;
    });
    ++id;
  }
  // Three ticks of the 1500 ms timer take at least 4.5 s, so the limit is far wider than in the
  // other tests.
  ASSERT_TRUE(wintest::RunUntil(
      [&] {
        for (const auto& [tid, t] : all)
          if (t.ticks < 3) return false;
        return true;
      },
      60000));
  for (const auto& [tid, t] : all) {
    KillTimer(r.m_hWnd, tid);
    EXPECT_FALSE(t.early) << "a tick of the " << t.period << " ms timer came early";
  }
  timed = nullptr;
}

TEST(Marshalling, MessageBoxFromWorkerBlocksItAndReturnsScriptedAnswer) {
  std::atomic<bool> returned{false};
  std::atomic<int> answer{0};
  std::thread::id boxThread;
  bool blockedWhileOpen = true;
  int polls = 0;
  // Earlier boxes are dropped from the record, so that the count of one below means this box
  // alone.
  wintest::ClearRecords();
  wintest::RespondToMessageBox("Weiter?", IDNO, [&] {
    boxThread = std::this_thread::get_id();
    // Checked at every poll while the box is open: a worker already back by then wasn't blocked by
    // it.
    if (returned) blockedWhileOpen = false;
    // True for the first time at the 21st poll, which is why polls must end above 20.
    return ++polls > 20;  // the box stays open for a while
  }, 1);
  std::thread worker([&] {
    answer = MessageBox(nullptr, "Weiter?", "Frage", MB_YESNO | MB_ICONQUESTION);
    // Set after the answer is stored, so the main thread, which waits for this flag, finds the
    // final answer.
    returned = true;
  });
  ASSERT_TRUE(wintest::RunUntil([&] { return returned.load(); }, 5000));
  worker.join();
  EXPECT_EQ(answer, IDNO);
  EXPECT_TRUE(blockedWhileOpen);
  EXPECT_GT(polls, 20);
  EXPECT_EQ(boxThread, std::this_thread::get_id());
  auto boxes = wintest::MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "Frage");
}

TEST(NobodyAtScreen, MessageBoxReturnsDefaultButtonAndLogs) {
  // Static because the log function is a captureless lambda; cleared because a static keeps its
  // lines when the test is repeated in one process.
  static std::vector<std::string> logged;
  logged.clear();
  SetNoDisplayLog([](const char* line) { logged.push_back(line); });
  wintest::ClearResponders();
  struct Case {
    UINT type;
    int answer;
  } cases[] = {
      {MB_OK, IDOK},
      {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
      {MB_YESNO, IDYES},
      {MB_YESNO | MB_DEFBUTTON2, IDNO},
      {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
      {MB_RETRYCANCEL, IDRETRY},
      {MB_YESNO | MB_DEFBUTTON3, IDYES},  // no third button: the first
  };
  ASSERT_TRUE(NoDisplay());
  for (const Case& c : cases) EXPECT_EQ(MessageBox(nullptr, "Text", "Titel", c.type), c.answer) << c.type;
  // One line for each box, so seven in all; the first has the form caption, colon, text.
  ASSERT_EQ(logged.size(), std::size(cases));
  EXPECT_EQ(logged[0], "Titel: Text");
  SetNoDisplayLog(nullptr);
}

// A box that names a file shows the name's control characters escaped, on the screen and on
// standard error with nobody at the screen; the text's own line breaks stay.
TEST(MessageBoxes, ControlCharactersInTheTextAreShownEscaped) {
  // The escape byte must come out as the four characters \x1B and the bell as \x07, while the line
  // break stays a real one.
  const char* text = "Datei \"a\x1B[2J\ab.qv\" fehlt.\nWeiter?";
  const QString shown = QString::fromUtf8("Datei \"a\\x1B[2J\\x07b.qv\" fehlt.\nWeiter?");
  QString onScreen;
  wintest::ClearRecords();
  wintest::RespondToMessageBox(nullptr, IDOK, [&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) onScreen = box->text();
    // False until a visible box with text was found, so the box isn't answered before its text has
    // been read.
    return !onScreen.isEmpty();
  }, 1);
  EXPECT_EQ(MessageBox(nullptr, text, "Titel", MB_OK), IDOK);
  EXPECT_EQ(onScreen, shown);
  static std::vector<std::string> logged;
  logged.clear();
  SetNoDisplayLog([](const char* line) { logged.push_back(line); });
  // With the responders gone the same call takes the other path, and its text goes to the log
  // instead of the screen.
  wintest::ClearResponders();
  ASSERT_TRUE(NoDisplay());
  EXPECT_EQ(MessageBox(nullptr, text, "Titel", MB_OK), IDOK);
  SetNoDisplayLog(nullptr);
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(QString::fromStdString(logged[0]), "Titel: " + shown);
}

TEST(Strings, AfxFormatStringReplacesInOnePass) {
  static const char* texts[] = {"Datei %1 fehlt in %2."};
  SetStringTableLookup([](UINT id, std::string& out) {
    if (id != 900) return false;
    out = texts[0];
    return true;
  });
  CString s;
  // The first argument itself holds %2. It must stay as it is: a second pass over the result would
  // turn it into "ab".
  AfxFormatString2(s, 900, "a%2", "b");
  EXPECT_EQ(s, "Datei a%2 fehlt in b.");
  AfxFormatString1(s, 900, "x");
  EXPECT_EQ(s, "Datei x fehlt in %2.");
  InstallResources();
}

// The buttons of a shown box, by their answer, read off the box on the screen.
static std::map<int, std::string> ShownButtons(UINT type) {
  std::map<int, std::string> shown;
  const std::pair<int, QMessageBox::StandardButton> kinds[] = {
      {IDOK, QMessageBox::Ok},         {IDCANCEL, QMessageBox::Cancel}, {IDABORT, QMessageBox::Abort},
      {IDRETRY, QMessageBox::Retry},   {IDIGNORE, QMessageBox::Ignore}, {IDYES, QMessageBox::Yes},
      {IDNO, QMessageBox::No}};
  wintest::RespondToMessageBox("Knoepfe", IDOK, [&] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* box = qobject_cast<QMessageBox*>(w);
      if (!box || !box->isVisible()) continue;
      // QMessageBox gives null for a button the box doesn't have, so only the buttons really
      // present are entered.
      for (const auto& [id, kind] : kinds)
        if (QAbstractButton* b = box->button(kind)) shown[id] = b->text().toStdString();
    }
    return !shown.empty();
  }, 1);
  // The answer is of no interest; the call returns once the condition above has read the buttons.
  MessageBox(nullptr, "Knoepfe", "Titel", type);
  return shown;
}

TEST(MessageBoxes, ButtonsSpeakGermanWithQtsCatalogueAndWithout) {
  struct Case {
    UINT type;
    std::map<int, std::string> layer;  // the layer's own names (no catalogue)
  };
  const Case cases[] = {
      {MB_OK, {{IDOK, "OK"}}},
      {MB_OKCANCEL, {{IDOK, "OK"}, {IDCANCEL, "Abbrechen"}}},
      {MB_YESNO, {{IDYES, "&Ja"}, {IDNO, "&Nein"}}},
      {MB_YESNOCANCEL, {{IDYES, "&Ja"}, {IDNO, "&Nein"}, {IDCANCEL, "Abbrechen"}}},
      {MB_RETRYCANCEL, {{IDRETRY, "&Wiederholen"}, {IDCANCEL, "Abbrechen"}}},
      {MB_ABORTRETRYIGNORE, {{IDABORT, "&Abbrechen"}, {IDRETRY, "&Wiederholen"}, {IDIGNORE, "&Ignorieren"}}},
  };
  // Qt's German catalogue, loaded at start-up: every button is German (its own spelling).
  ASSERT_TRUE(UseQtTranslations(true)) << "Qt's German translations (qt6-translations-l10n) are missing";
  // With the catalogue the exact German spelling is left open, so the texts are only checked
  // against the English ones, with and without the ampersand.
  const char* english[] = {"Cancel", "&Yes", "&No", "Retry", "Ignore", "Abort", "Yes", "No"};
  for (const Case& c : cases) {
    std::map<int, std::string> shown = ShownButtons(c.type);
    // Compared first, because a missing button would otherwise just be skipped by the loop below.
    ASSERT_EQ(shown.size(), c.layer.size()) << c.type;
    for (const auto& [id, text] : shown)
      for (const char* e : english) EXPECT_NE(text, e) << c.type << " button " << id;
  }
  EXPECT_EQ(ShownButtons(MB_YESNO), (std::map<int, std::string>{{IDYES, "&Ja"}, {IDNO, "&Nein"}}));
  // Without it the layer names them.
  UseQtTranslations(false);
  for (const Case& c : cases) EXPECT_EQ(ShownButtons(c.type), c.layer) << c.type;
  // Loaded again, so that the tests that follow don't run without the catalogue.
  EXPECT_TRUE(UseQtTranslations(true));
}
