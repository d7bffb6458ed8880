#include <signal.h>
#include <linux/futex.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <cstring>
#include <fstream>
#include <functional>
#include <vector>
#include <thread>

#include "platform/environ.h"
#include "platform/process.h"
#include "platform/pausepoint.h"
#include "platform/ping.h"
#include "platform/shm.h"
#include "platform/sync.h"
#include "platform/sysinfo.h"
#include "platform/thread.h"
#include "platform/topwindows.h"
#include "platform_fixture.h"
#include "tests/support/pausepoint.h"

TEST(CommandLine, SplitByWindowsRules) {
  struct Case {
    const char* line;
    std::vector<std::string> args;
  } cases[] = {
      {"prog a b", {"prog", "a", "b"}},
      {"\"C:\\Program Files\\x.exe\" -f \"a b\"", {"C:\\Program Files\\x.exe", "-f", "a b"}},
      {"p a\\\\b \"c\\\\\" d", {"p", "a\\\\b", "c\\", "d"}},       // 2n backslashes before a quote: n
      {"p \\\"x\\\"", {"p", "\"x\""}},                             // 2n+1: a literal quote
      {"p \"a\"\"b\"", {"p", "a\"b"}},                             // "" inside quotes
      {"p \"\" x", {"p", "", "x"}},
      {"C:\\dir\\p.exe\t  tail\\", {"C:\\dir\\p.exe", "tail\\"}},
      {"  ", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitCommandLine(c.line), c.args) << c.line;
  std::vector<std::string> round = {"p", "a b", "q\"x", "end\\", ""};
  EXPECT_EQ(SplitCommandLine(JoinCommandLine(round).GetString()), round);
}

TEST(ExitCodes, ProcessStatusNeverHidesAFailure) {
  struct Case {
    DWORD code;
    int status;
  } cases[] = {{0, 0}, {1, 1}, {255, 255}, {256, 255}, {28320, 160}, {0x10000, 255}, {0x101, 1}};
  for (const auto& c : cases) EXPECT_EQ(ExitCodeToProcessStatus(c.code), c.status) << c.code;
}

TEST(Process, StartWaitTimeOutAndTerminate) {
  char cmd[] = "/bin/sh -c \"exit 7\"";
  STARTUPINFO si = {};
  PROCESS_INFORMATION pi = {};
  ASSERT_TRUE(CreateProcess(nullptr, cmd, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, 10000), WAIT_OBJECT_0);
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
  EXPECT_EQ(code, 7u);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);

  char sleeper[] = "sleep 30";  // found on $PATH
  ASSERT_TRUE(CreateProcess(nullptr, sleeper, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  ULONGLONG t0 = GetTickCount64();
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, 200), WAIT_TIMEOUT);
  EXPECT_GE(GetTickCount64() - t0, 190u);
  ASSERT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  // The process list shows it by file name, with its full path.
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  ASSERT_NE(snap, INVALID_HANDLE_VALUE);
  PROCESSENTRY32 pe;
  pe.dwSize = sizeof pe;
  bool seen = false;
  for (BOOL ok = Process32First(snap, &pe); ok; ok = Process32Next(snap, &pe))
    if (pe.th32ProcessID == pi.dwProcessId) {
      seen = true;
      EXPECT_STREQ(pe.szExeFile, "sleep");
    }
  CloseHandle(snap);
  EXPECT_TRUE(seen);
  HANDLE other = OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, pi.dwProcessId);
  ASSERT_NE(other, nullptr);
  char exe[MAX_PATH];
  ASSERT_GT(GetModuleFileNameEx(other, nullptr, exe, MAX_PATH), 0u);
  EXPECT_EQ(std::string(exe).substr(0, 3), "C:\\");
  EXPECT_NE(std::string(exe).find("sleep"), std::string::npos);
  ASSERT_TRUE(TerminateProcess(pi.hProcess, 0));
  EXPECT_EQ(WaitForSingleObject(other, 5000), WAIT_OBJECT_0);  // a second handle sees the end too
  ASSERT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
  EXPECT_EQ(code, 0u);
  CloseHandle(other);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
}

TEST(Process, WorkingFolderAndStartFailures) {
  testsupport::TestFolder folder{"qapt-proc"};
  const std::string templ = folder.Host();
  std::string dir = HostToWindowsPath(templ.c_str()).GetString();
  char cmd[] = "/bin/sh -c \"pwd > out.txt\"";
  STARTUPINFO si = {};
  PROCESS_INFORMATION pi = {};
  ASSERT_TRUE(CreateProcess(nullptr, cmd, nullptr, nullptr, FALSE, 0, nullptr, dir.c_str(), &si, &pi));
  WaitForSingleObject(pi.hProcess, 10000);
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  std::ifstream in(templ + "/out.txt");
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, templ);
  char bad[] = "C:\\no\\such\\program.exe x";
  EXPECT_FALSE(CreateProcess(nullptr, bad, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  char ok[] = "/bin/true";
  EXPECT_FALSE(CreateProcess(nullptr, ok, nullptr, nullptr, FALSE, 0, nullptr, "C:\\no\\such\\dir", &si, &pi));
  EXPECT_EQ(GetLastError(), ERROR_DIRECTORY);
}

namespace {
DWORD ReturnParam(LPVOID p) {
  Sleep(50);
  return static_cast<DWORD>(reinterpret_cast<uintptr_t>(p));
}
}  // namespace

namespace {
// Returns 42 once the event it is given is set, so the thread is surely running when its exit
// code is first read, however busy the machine.
DWORD ReturnWhenReleased(LPVOID p) {
  WaitForSingleObject(static_cast<HANDLE>(p), INFINITE);
  return 42;
}
}  // namespace

TEST(Threads, ExitCodeStillActiveUntilReturn) {
  HANDLE release = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(release, nullptr);
  DWORD tid = 0;
  HANDLE t = CreateThread(nullptr, 0, ReturnWhenReleased, release, 0, &tid);
  ASSERT_NE(t, nullptr);
  EXPECT_NE(tid, 0u);
  DWORD code = 0;
  GetExitCodeThread(t, &code);
  EXPECT_EQ(code, STILL_ACTIVE);
  SetEvent(release);
  EXPECT_EQ(WaitForSingleObject(t, 30000), WAIT_OBJECT_0);
  GetExitCodeThread(t, &code);
  EXPECT_EQ(code, 42u);
  CloseHandle(t);
  CloseHandle(release);
}

TEST(Clock, TestHookFixesAndScalesLocalTime) {
  SYSTEMTIME fixed = {2009, 3, 0, 5, 14, 30, 15, 250};
  SetTestClock(&fixed);
  SYSTEMTIME now;
  Sleep(20);
  GetLocalTime(&now);
  EXPECT_EQ(now.wYear, 2009);
  EXPECT_EQ(now.wMonth, 3);
  EXPECT_EQ(now.wDay, 5);
  EXPECT_EQ(now.wDayOfWeek, 4);  // a Thursday
  EXPECT_EQ(now.wHour, 14);
  EXPECT_EQ(now.wMinute, 30);
  EXPECT_EQ(now.wSecond, 15);
  EXPECT_EQ(now.wMilliseconds, 250);
  SetTestClock(&fixed, 100.0);  // 100 times as fast
  Sleep(100);
  GetLocalTime(&now);
  EXPECT_GE(now.wSecond, 24);
  EXPECT_LE(now.wSecond, 40);
  SetTestClock(nullptr);
  GetLocalTime(&now);
  EXPECT_GE(now.wYear, 2024);
  FILETIME ft;
  SYSTEMTIME back;
  ASSERT_TRUE(SystemTimeToFileTime(&fixed, &ft));
  ASSERT_TRUE(FileTimeToSystemTime(&ft, &back));
  EXPECT_EQ(memcmp(&back, &fixed, sizeof back) == 0 || back.wDayOfWeek != fixed.wDayOfWeek, true);
  SYSTEMTIME bad = {2009, 2, 0, 29, 0, 0, 0, 0};
  EXPECT_FALSE(SystemTimeToFileTime(&bad, &ft));
}

namespace {
// Whether the thread or process of the /proc folder sleeps inside an event's wait now: in a futex
// wait with a bit set, as the layer's event waits sleep (a lock being taken waits without one).
bool SleepsInEventWait(const std::string& proc) {
  std::ifstream in(proc + "/syscall");
  long number = -1;
  std::string address, op;
  if (!(in >> number >> address >> op) || number != SYS_futex) return false;
  return (std::stoul(op, nullptr, 16) & ~static_cast<unsigned long>(FUTEX_PRIVATE_FLAG)) == FUTEX_WAIT_BITSET;
}

// Waiter threads of a test: each says its thread id before it waits, so that the test sees which
// of them sleep inside their waits (a set made when all sleep finds every one of them waiting).
struct TWaiters {
  std::vector<std::thread> threads;
  std::vector<std::atomic<pid_t>> ids;
  explicit TWaiters(size_t n) : ids(n) {}
  void Start(const std::function<void()>& wait) {
    for (size_t i = 0; i < ids.size(); ++i)
      threads.emplace_back([this, i, wait] {
        ids[i] = static_cast<pid_t>(syscall(SYS_gettid));
        wait();
      });
  }
  // How many of them sleep inside their waits now.
  size_t Sleeping() const {
    size_t n = 0;
    for (auto& id : ids) n += id.load() && SleepsInEventWait("/proc/self/task/" + std::to_string(id.load()));
    return n;
  }
  void Join() {
    for (auto& t : threads)
      if (t.joinable()) t.join();
  }
  ~TWaiters() { Join(); }
};

// Waits until the condition holds (bounded, so that a fault fails rather than hangs).
bool Eventually(const std::function<bool()>& holds) {
  for (int i = 0; i < 30000 && !holds(); ++i) Sleep(1);
  return holds();
}
}  // namespace

TEST(Events, AutoResetReleasesExactlyOneWaiter) {
  HANDLE e = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  std::atomic<int> released{0};
  TWaiters waiters(3);
  waiters.Start([&] {
    if (WaitForSingleObject(e, 60000) == WAIT_OBJECT_0) ++released;
  });
  ASSERT_TRUE(Eventually([&] { return waiters.Sleeping() == 3; }));
  // Each set releases one waiter: the others sleep on. A set taken back at once by ResetEvent
  // still releases the thread it was handed to.
  for (int set = 1; set <= 3; ++set) {
    SetEvent(e);
    if (set == 1) ResetEvent(e);
    EXPECT_TRUE(Eventually([&] { return released.load() == set && waiters.Sleeping() == static_cast<size_t>(3 - set); }))
        << "set " << set << ": " << released.load() << " released";
  }
  waiters.Join();
  EXPECT_EQ(released.load(), 3);
  // With nobody waiting the event stays signalled for exactly one wait.
  SetEvent(e);
  EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);
  CloseHandle(e);
}

TEST(Events, ManualResetReleasesAllAndStays) {
  HANDLE e = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  std::atomic<int> released{0};
  TWaiters waiters(3);
  waiters.Start([&] {
    if (WaitForSingleObject(e, 60000) == WAIT_OBJECT_0) ++released;
  });
  ASSERT_TRUE(Eventually([&] { return waiters.Sleeping() == 3; }));
  SetEvent(e);
  ResetEvent(e);
  waiters.Join();
  EXPECT_EQ(released.load(), 3);
  EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);
  SetEvent(e);
  EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0);
  HANDLE other = CreateEvent(nullptr, FALSE, TRUE, nullptr);
  HANDLE both[2] = {CreateEvent(nullptr, FALSE, FALSE, nullptr), other};
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 100), WAIT_OBJECT_0 + 1);
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 50), WAIT_TIMEOUT);
  CloseHandle(both[0]);
  CloseHandle(other);
  CloseHandle(e);
  EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_FAILED);  // a closed handle fails, it does not dangle
}

TEST(Events, NamedEventAcrossProcesses) {
  std::string name = "Global\\qapt-test-ev-" + std::to_string(getpid());
  HANDLE e = CreateEvent(nullptr, FALSE, FALSE, name.c_str());
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(GetLastError(), 0u);
  HANDLE again = CreateEvent(nullptr, FALSE, FALSE, name.c_str());
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  CloseHandle(again);
  // The child answers on an event of its own: on the same auto-reset event the parent could take
  // back its own signal when the child starts late.
  std::string answerName = name + "-answer";
  HANDLE answer = CreateEvent(nullptr, FALSE, FALSE, answerName.c_str());
  ASSERT_NE(answer, nullptr);
  pid_t kid = fork();
  if (kid == 0) {
    HANDLE c = OpenEvent(EVENT_ALL_ACCESS, FALSE, name.c_str());
    HANDLE a = OpenEvent(EVENT_ALL_ACCESS, FALSE, answerName.c_str());
    if (!c || !a) _exit(2);
    DWORD r = WaitForSingleObject(c, 5000);  // released by the parent
    SetEvent(a);                              // and answers
    _exit(r == WAIT_OBJECT_0 ? 0 : 1);
  }
  Sleep(100);
  SetEvent(e);
  EXPECT_EQ(WaitForSingleObject(answer, 5000), WAIT_OBJECT_0);
  int st = 0;
  waitpid(kid, &st, 0);
  EXPECT_EQ(WEXITSTATUS(st), 0);
  CloseHandle(answer);
  CloseHandle(e);
  EXPECT_EQ(OpenEvent(EVENT_ALL_ACCESS, FALSE, name.c_str()), nullptr);  // gone with its last holder
}

namespace {
// A child that opens the named event, says so on the pipe and waits on it; its exit code says
// whether the wait was released (0) or timed out (1).
pid_t EventWaiter(const std::string& name, DWORD ms, int sayFd) {
  pid_t kid = fork();
  if (kid != 0) return kid;
  HANDLE e = OpenEvent(EVENT_ALL_ACCESS, FALSE, name.c_str());
  char c = e ? 'y' : 'n';
  if (write(sayFd, &c, 1) != 1 || !e) _exit(2);
  _exit(WaitForSingleObject(e, ms) == WAIT_OBJECT_0 ? 0 : 1);
}

// Starts a waiter and returns once it sleeps inside its wait.
pid_t WaiterInsideItsWait(const std::string& name, DWORD ms) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  pid_t kid = EventWaiter(name, ms, fds[1]);
  close(fds[1]);
  char c = 0;
  const bool opened = read(fds[0], &c, 1) == 1 && c == 'y';
  close(fds[0]);
  if (!opened) return -1;
  while (!SleepsInEventWait("/proc/" + std::to_string(kid))) Sleep(1);
  return kid;
}

// The exit code of a child, or -1 when it has not ended within the bound (it is then killed).
int ExitWithin(pid_t kid, int seconds) {
  for (int i = 0; i < seconds * 100; ++i) {
    int st = 0;
    if (waitpid(kid, &st, WNOHANG) == kid) return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    Sleep(10);
  }
  kill(kid, SIGKILL);
  waitpid(kid, nullptr, 0);
  return -1;
}
}  // namespace

// Clients of a service are killed at any moment, also while they wait on one of its events: the
// event goes on serving the setter and the next waiter, of both kinds.
TEST(Events, AWaiterKilledInsideItsWaitLeavesTheNamedEventWorking) {
  for (const BOOL manual : {FALSE, TRUE}) {
    SCOPED_TRACE(manual ? "manual-reset" : "auto-reset");
    const std::string name = "Global\\qapt-test-evk-" + std::to_string(getpid()) + (manual ? "-m" : "-a");
    HANDLE e = CreateEvent(nullptr, manual, FALSE, name.c_str());
    ASSERT_NE(e, nullptr);
    for (int round = 0; round < 3; ++round) {
      // Two waiters inside their waits, one of them killed there.
      const pid_t killed = WaiterInsideItsWait(name, INFINITE);
      const pid_t next = WaiterInsideItsWait(name, 30000);
      ASSERT_GT(killed, 0);
      ASSERT_GT(next, 0);
      kill(killed, SIGKILL);
      waitpid(killed, nullptr, 0);
      // The setter is a child of its own: a wedged event hangs it, not the test.
      const pid_t setter = fork();
      if (setter == 0) _exit(SetEvent(e) ? 0 : 1);
      ASSERT_EQ(ExitWithin(setter, 20), 0) << "round " << round << ": SetEvent did not return";
      ASSERT_EQ(ExitWithin(next, 40), 0) << "round " << round << ": the living waiter was not released";
      ResetEvent(e);
    }
    // With nobody waiting, an auto-reset event keeps the release for the next wait.
    SetEvent(e);
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0);
    CloseHandle(e);
  }
}

TEST(Mutexes, NamedMutexReleasedWhenHolderDies) {
  std::string name = "qapt-test-mx-" + std::to_string(getpid());
  int pipefd[2];
  ASSERT_EQ(pipe(pipefd), 0);
  pid_t kid = fork();
  if (kid == 0) {
    close(pipefd[0]);
    HANDLE m = CreateMutex(nullptr, TRUE, name.c_str());
    char c = m ? 'y' : 'n';
    if (write(pipefd[1], &c, 1) != 1) _exit(3);
    Sleep(300);
    _exit(0);  // dies holding it
  }
  close(pipefd[1]);
  char c = 0;
  ASSERT_EQ(read(pipefd[0], &c, 1), 1);
  close(pipefd[0]);
  ASSERT_EQ(c, 'y');
  HANDLE m = CreateMutex(nullptr, FALSE, name.c_str());
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForSingleObject(m, 5000), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);  // the owner takes it again
  std::thread([&] { EXPECT_FALSE(ReleaseMutex(m)); }).join();
  EXPECT_TRUE(ReleaseMutex(m));
  EXPECT_TRUE(ReleaseMutex(m));
  EXPECT_FALSE(ReleaseMutex(m));
  waitpid(kid, nullptr, 0);
  CloseHandle(m);
}

namespace {
// Child: opens the block, reports the first byte it saw, writes its mark, holds it a while.
pid_t ShmChild(const std::string& name, char mark, int holdMs, int reportFd) {
  pid_t kid = fork();
  if (kid != 0) return kid;
  HANDLE h = CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 0x10000, name.c_str());
  char* p = h ? static_cast<char*>(MapViewOfFile(h, FILE_MAP_ALL_ACCESS, 0, 0, 0)) : nullptr;
  char seen = p ? (p[0] ? p[0] : '0') : '!';
  if (p) p[0] = mark;  // before the report: the next child starts on it
  if (write(reportFd, &seen, 1) != 1) _exit(3);
  Sleep(static_cast<DWORD>(holdMs));
  if (p) UnmapViewOfFile(p);
  if (h) CloseHandle(h);
  _exit(0);
}
}  // namespace

TEST(SharedMemory, ContentLivesWhileSomeProcessHoldsIt) {
  std::string name = "QAPTransfer_Test_" + std::to_string(getpid());
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  char seen[3] = {};
  pid_t a = ShmChild(name, 'A', 600, fds[1]);
  ASSERT_EQ(read(fds[0], &seen[0], 1), 1);
  pid_t b = ShmChild(name, 'B', 100, fds[1]);  // opens while A holds it
  ASSERT_EQ(read(fds[0], &seen[1], 1), 1);
  waitpid(a, nullptr, 0);
  waitpid(b, nullptr, 0);
  pid_t c = ShmChild(name, 'C', 0, fds[1]);  // after both ended: a fresh block
  ASSERT_EQ(read(fds[0], &seen[2], 1), 1);
  waitpid(c, nullptr, 0);
  EXPECT_EQ(seen[0], '0');
  EXPECT_EQ(seen[1], 'A');
  EXPECT_EQ(seen[2], '0');
  close(fds[0]);
  close(fds[1]);
  // In one process: the second create reports the existing block and sees its content.
  HANDLE h1 = CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, name.c_str());
  ASSERT_NE(h1, nullptr);
  EXPECT_EQ(GetLastError(), 0u);
  char* v1 = static_cast<char*>(MapViewOfFile(h1, FILE_MAP_ALL_ACCESS, 0, 0, 0));
  ASSERT_NE(v1, nullptr);
  strcpy(v1, "shared");
  HANDLE h2 = OpenFileMapping(FILE_MAP_ALL_ACCESS, FALSE, name.c_str());
  ASSERT_NE(h2, nullptr);
  char* v2 = static_cast<char*>(MapViewOfFile(h2, FILE_MAP_ALL_ACCESS, 0, 0, 0));
  EXPECT_STREQ(v2, "shared");
  EXPECT_EQ(MapViewOfFile(h2, FILE_MAP_ALL_ACCESS, 0, 8192, 0), nullptr);  // beyond the block
  UnmapViewOfFile(v2);
  UnmapViewOfFile(v1);
  CloseHandle(h2);
  CloseHandle(h1);
  EXPECT_EQ(OpenFileMapping(FILE_MAP_ALL_ACCESS, FALSE, name.c_str()), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST(TopWindows, PublishFindAndClose) {
  testsupport::TestFolder runtime{"qapt-rt"};
  setenv("XDG_RUNTIME_DIR", runtime.Host().c_str(), 1);
  EXPECT_FALSE(FindTopLevelWindow("QapManWndx", "QAP Manager", nullptr));
  pid_t kid = fork();
  if (kid == 0) {
    PublishTopLevelWindow(77, "QapManWndx", "QAP Manager");
    for (int i = 0; i < 500; ++i) {
      if (TakeTopLevelWindowCloseRequest(77)) {
        WithdrawTopLevelWindow(77);
        _exit(5);
      }
      Sleep(10);
    }
    _exit(1);
  }
  PublishedWindow w;
  bool found = false;
  for (int i = 0; i < 200 && !found; ++i, Sleep(10)) found = FindTopLevelWindow("QapManWndx", "QAP Manager", &w);
  ASSERT_TRUE(found);
  EXPECT_EQ(w.pid, static_cast<DWORD>(kid));
  EXPECT_EQ(w.number, 77u);
  EXPECT_FALSE(FindTopLevelWindow("QapManWndx", "Other", nullptr));
  EXPECT_TRUE(RequestTopLevelWindowClose(w.pid, w.number));
  int st = 0;
  waitpid(kid, &st, 0);
  EXPECT_EQ(WEXITSTATUS(st), 5);
  EXPECT_FALSE(FindTopLevelWindow("QapManWndx", nullptr, nullptr));
  // A stale entry of a process that ended without withdrawing is ignored.
  kid = fork();
  if (kid == 0) {
    PublishTopLevelWindow(9, "Stale", "T");
    _exit(0);
  }
  waitpid(kid, nullptr, 0);
  EXPECT_FALSE(FindTopLevelWindow("Stale", "T", nullptr));
  unsetenv("XDG_RUNTIME_DIR");
}

// A process that ends removes the entries it has not withdrawn; an entry left behind (a process
// killed) whose pid now names another live process is no window of that process.
TEST(TopWindows, AnEndedProcessLeavesNoEntryAndAReusedPidFindsNone) {
  testsupport::TestFolder runtime{"qapt-rt"};
  setenv("XDG_RUNTIME_DIR", runtime.Host().c_str(), 1);
  const std::string folder = runtime.Host() + "/qaptransfer/windows";
  auto entries = [&] {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec)) names.push_back(e.path().filename().string());
    return names;
  };
  pid_t kid = fork();
  if (kid == 0) {
    PublishTopLevelWindow(11, "Ended", "T");
    PublishTopLevelWindow(12, "Ended", "U");
    std::exit(0);
  }
  waitpid(kid, nullptr, 0);
  EXPECT_TRUE(entries().empty()) << entries().front();
  // Left behind by a process that was killed, then its pid is taken by a live process (here: this one).
  kid = fork();
  if (kid == 0) {
    PublishTopLevelWindow(13, "Killed", "T");
    _exit(0);
  }
  waitpid(kid, nullptr, 0);
  const std::string stale = folder + "/" + std::to_string(kid) + "-13.win";
  ASSERT_TRUE(std::filesystem::exists(stale));
  const std::string reused = folder + "/" + std::to_string(getpid()) + "-13.win";
  std::filesystem::rename(stale, reused);
  EXPECT_FALSE(FindTopLevelWindow("Killed", "T", nullptr));
  EXPECT_FALSE(RequestTopLevelWindowClose(static_cast<DWORD>(getpid()), 13));
  EXPECT_FALSE(std::filesystem::exists(reused));
  unsetenv("XDG_RUNTIME_DIR");
}

TEST(Ping, LoopbackAnswersOrReportsNoReply) {
  const char payload[] = "PING";
  // Privileged runs get an answer from the loopback; unprivileged ones may get "no reply" cleanly.
  BOOL r = IcmpEcho("127.0.0.1", GetCurrentThreadId(), payload, sizeof payload, 1000);
  if (geteuid() == 0) {
    EXPECT_TRUE(r);
  }
  // A name that does not resolve is "no reply" (an empty name asks no name server).
  EXPECT_FALSE(IcmpEcho("", 1, payload, sizeof payload, 200));
}

TEST(SystemInfo, NamesAndRights) {
  EXPECT_FALSE(GetOperatingSystemName().IsEmpty());
  EXPECT_EQ(GetOperatingSystemVersion().Find("Linux"), 0);
  OSVERSIONINFO vi = {};
  vi.dwOSVersionInfoSize = sizeof vi;
  ASSERT_TRUE(GetVersionEx(&vi));
  EXPECT_EQ(vi.dwPlatformId, static_cast<DWORD>(VER_PLATFORM_WIN32_NT));
  EXPECT_EQ(IsUserAnAdmin() != FALSE, geteuid() == 0);
  char name[UNLEN + 1];
  DWORD n = 1;
  EXPECT_FALSE(GetUserName(name, &n));
  EXPECT_GT(n, 1u);
  n = sizeof name;
  EXPECT_TRUE(GetUserName(name, &n));
}

TEST(Process, ExeSuffixAndProgramSearch) {
  // A Windows program name finds the host program without ".exe"; the file name of a Windows
  // path is looked up case-insensitively.
  char cmd[] = "C:\\BIN\\SH.exe -c \"exit 3\"";
  STARTUPINFO si = {};
  PROCESS_INFORMATION pi = {};
  ASSERT_TRUE(CreateProcess(nullptr, cmd, nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi));
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, 10000), WAIT_OBJECT_0);
  DWORD code = 0;
  GetExitCodeProcess(pi.hProcess, &code);
  EXPECT_EQ(code, 3u);
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  char missing[] = "no-such-program-qapt";
  EXPECT_FALSE(CreateProcess(nullptr, missing, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST(Threads, SuspendedUntilResumedAndWaitForAll) {
  HANDLE t = CreateThread(nullptr, 0, ReturnParam, reinterpret_cast<LPVOID>(uintptr_t{7}), CREATE_SUSPENDED, nullptr);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(WaitForSingleObject(t, 150), WAIT_TIMEOUT);  // held, so it cannot have finished
  HANDLE e = CreateEvent(nullptr, FALSE, TRUE, nullptr);
  HANDLE both[2] = {e, t};
  EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 100), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0);  // the failed wait for all took nothing
  SetEvent(e);
  ResumeThread(t);
  EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 5000), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);  // the wait for all took the event
  DWORD code = 0;
  GetExitCodeThread(t, &code);
  EXPECT_EQ(code, 7u);
  CloseHandle(e);
  CloseHandle(t);
}

TEST(Ping, SkipsRepliesMeantForOthers) {
  if (geteuid() != 0) GTEST_SKIP() << "raw ICMP needs privileges";
  // Two raw sockets see each other's replies; each must wait for its own (low 16 bits compared).
  const char payload[] = "PING";
  std::atomic<int> ok{0};
  std::vector<std::thread> ts;
  for (DWORD id : {0x00011234u, 0x00021235u, 0x00031236u})
    ts.emplace_back([&, id] {
      for (int i = 0; i < 5; ++i) ok += IcmpEcho("127.0.0.1", id, payload, sizeof payload, 1000) ? 1 : 0;
    });
  for (auto& t : ts) t.join();
  EXPECT_EQ(ok.load(), 15);
}

// A point held at its third reach lets the first two pass and stops the third until released; a
// new holding counts again from its start.
TEST(PausePoints, HeldAtTheNthReach) {
  for (const unsigned nth : {1u, 3u}) {
    testsupport::HeldPausePoint point("test-nth-reach", nth);
    point.HoldHere();
    std::atomic<unsigned> passed{0};
    std::thread worker([&] {
      for (int i = 0; i < 5; ++i) {
        PausePoint("test-nth-reach");
        PausePoint("another-point");
        ++passed;
      }
    });
    ASSERT_TRUE(point.WaitReached([] { return false; }));
    EXPECT_EQ(passed.load(), nth - 1) << "held at reach " << nth;
    point.Release();
    worker.join();
    EXPECT_EQ(passed.load(), 5u);
  }
}

// A name file met again when an object is made anew: rewritten in place only when it is this
// user's own regular file, with one link and the mode a new one gets; any other is replaced. Either
// way the object is found under the name published whole, and the name file is as a new one.
TEST(SharedMemory, ANameFileMetAgainIsRewrittenOnlyWhenItIsAsANewOneWouldBe) {
  namespace fs = std::filesystem;
  const std::string name = "QAPTransfer_NameFile_" + std::to_string(getpid());
  const std::string file = GetHostRuntimeFolder() + "/map-" + name + ".name";
  const std::string other = file + ".other";
  struct stat st {};
  auto inode = [&]() { return stat(file.c_str(), &st) == 0 ? st.st_ino : 0; };
  struct Case {
    const char* what;
    std::function<void()> tamper;
    bool reused;  // the same file rewritten
  } cases[] = {
      {"as it was made", [] {}, true},
      {"holding more than a name", [&] { std::ofstream(file, std::ios::app) << std::string(200, 'x'); }, true},
      {"readable by every user", [&] { chmod(file.c_str(), 0644); }, false},
      {"with a second link", [&] { ASSERT_EQ(link(file.c_str(), other.c_str()), 0); }, false},
      {"writable by its group", [&] { chmod(file.c_str(), 0620); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HANDLE first = CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, name.c_str());
    ASSERT_NE(first, nullptr);
    CloseHandle(first);  // the last holder: the next create makes the object anew
    std::string before;
    std::getline(std::ifstream(file), before);
    c.tamper();
    const ino_t was = inode();
    HANDLE h = CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, name.c_str());
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(GetLastError(), 0u) << "made anew";
    char* v = static_cast<char*>(MapViewOfFile(h, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    ASSERT_NE(v, nullptr);
    strcpy(v, c.what);
    HANDLE again = OpenFileMapping(FILE_MAP_ALL_ACCESS, FALSE, name.c_str());
    ASSERT_NE(again, nullptr) << "the published name leads to the object";
    char* seen = static_cast<char*>(MapViewOfFile(again, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    ASSERT_NE(seen, nullptr);
    EXPECT_STREQ(seen, c.what);
    ASSERT_EQ(lstat(file.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(st.st_nlink, 1u);
    std::string published;
    std::getline(std::ifstream(file), published);
    EXPECT_EQ(static_cast<size_t>(st.st_size), published.size()) << "nothing left of what it held";
    EXPECT_NE(published, before) << "a fresh name";
    EXPECT_EQ(st.st_ino == was, c.reused);
    if (fs::exists(other)) {
      std::string kept;
      std::getline(std::ifstream(other), kept);
      EXPECT_EQ(kept, before) << "the other link is not written through";
      unlink(other.c_str());
    }
    UnmapViewOfFile(seen);
    UnmapViewOfFile(v);
    CloseHandle(again);
    CloseHandle(h);
  }
}

// A name file that is no regular file (a pipe planted in the runtime folder) names no object: the
// open finds none at once instead of waiting for a writer of the pipe, and a create replaces it.
TEST(SharedMemory, APipeInPlaceOfANameFileNamesNoObject) {
  const std::string name = "QAPTransfer_NamePipe_" + std::to_string(getpid());
  const std::string file = GetHostRuntimeFolder() + "/map-" + name + ".name";
  HANDLE first = CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, name.c_str());
  ASSERT_NE(first, nullptr);
  CloseHandle(first);
  ASSERT_EQ(unlink(file.c_str()), 0);
  ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
  EXPECT_EQ(OpenFileMapping(FILE_MAP_ALL_ACCESS, FALSE, name.c_str()), nullptr);
  HANDLE h = CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, name.c_str());
  ASSERT_NE(h, nullptr);
  HANDLE again = OpenFileMapping(FILE_MAP_ALL_ACCESS, FALSE, name.c_str());
  EXPECT_NE(again, nullptr) << "the create published a name file of its own";
  struct stat st {};
  ASSERT_EQ(lstat(file.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  if (again) CloseHandle(again);
  CloseHandle(h);
}
