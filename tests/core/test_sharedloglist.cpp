/*
 * Checks the list of log file names that several program instances share through a named memory
 * block. The numbering of a taken name is tested alone first, then several list objects open the
 * same name inside one process, and two tests map the block a second time to read or spoil its raw
 * bytes. The last test starts this executable again as real child processes, which run the
 * disabled test below. Parent and children share no pipe: settings travel in environment
 * variables, and each step is released or reported by a file that appears in a test folder.
 */
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "core/sharedloglist.h"
#include "platform/shm.h"
#include "tests/support/testfolder.h"

extern char** environ;
namespace fs = std::filesystem;

namespace {

// The tag keeps the tests of one process apart and the process id keeps simultaneous runs apart,
// since equal names would open the same block.
std::string UniqueName(const char* tag) {
  return std::string("QAPTransferTest_") + tag + "_" + std::to_string(::getpid());
}

// A number at the end of the base name is raised by one and written without its leading zeros, so
// Log09 becomes Log10. A name with no such number, or one of digits only such as 2009, gets _1
// instead. Dots in a folder name do not count as the start of an extension.
TEST(SharedLogFileList, NumberingRule) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"C:\\Logs\\Log.txt", "C:\\Logs\\Log_1.txt"},
      {"C:\\Logs\\Log7.txt", "C:\\Logs\\Log8.txt"},
      {"C:\\Logs\\Log09.txt", "C:\\Logs\\Log10.txt"},
      {"C:\\Logs\\Run_1.log", "C:\\Logs\\Run_2.log"},
      {"C:\\Logs\\2009.txt", "C:\\Logs\\2009_1.txt"},
      {"C:\\Logs\\Run", "C:\\Logs\\Run_1"},
      {"C:\\a.b\\Log", "C:\\a.b\\Log_1"},
      {"C:\\Logs\\.txt", "C:\\Logs\\_1.txt"},
      {"C:\\Log.txt", "C:\\Log_1.txt"},  // drive root: no second backslash
      {"Log.txt", "Log_1.txt"},          // no folder: no leading backslash
  };
  for (const auto& c : cases) {
    char out[260] = "";
    ASSERT_TRUE(CSharedLogFileList::NextCandidate(c.in, out)) << c.in;
    EXPECT_STREQ(out, c.out) << c.in;
  }
  std::string longName = "C:\\" + std::string(251, 'x') + ".txt";  // 258 characters; _1 does not fit
  char out[260] = "";
  // With _1 the name would have 260 characters and its terminator would need a 261st byte, so the
  // call must fail.
  EXPECT_FALSE(CSharedLogFileList::NextCandidate(longName.c_str(), out));
}

TEST(SharedLogFileList, InstancesGetDistinctNames) {
  std::string name = UniqueName("distinct");
  CSharedLogFileList first(name.c_str()), second(name.c_str()), third(name.c_str());
  first.Open();
  second.Open();
  third.Open();
  ASSERT_TRUE(first.IsOpen() && second.IsOpen() && third.IsOpen());
  // Only the first Open creates the block; the later ones attach to it, which is why all three
  // objects see the same entries.
  EXPECT_EQ(first.IsCreator(), 1);
  EXPECT_EQ(second.IsCreator(), 0);

  char a[260] = "C:\\Logs\\Log.txt";
  char b[260] = "c:\\logs\\LOG.TXT";
  char c[260] = "C:\\Logs\\Log.txt";
  EXPECT_TRUE(first.AddUnique(a));
  EXPECT_TRUE(second.AddUnique(b));
  EXPECT_TRUE(third.AddUnique(c));
  EXPECT_STREQ(a, "C:\\Logs\\Log.txt");
  // Names are compared without regard to case, but the caller's spelling survives in the numbered
  // result.
  EXPECT_STREQ(b, "c:\\logs\\LOG_1.TXT");
  // The third object finds Log.txt taken, then Log_1.txt taken by the entry LOG_1.TXT, and so ends
  // at Log_2.txt.
  EXPECT_STREQ(c, "C:\\Logs\\Log_2.txt");
  EXPECT_TRUE(first.Contains("C:\\LOGS\\log_1.txt"));
  EXPECT_EQ(first.GetCount(), 3);

  first.Remove("C:\\Logs\\Other.txt");
  EXPECT_EQ(first.GetCount(), 3);
  char dup[260] = "C:\\Logs\\Log_1.txt";
  // Replace does not look for duplicates, so the entry of the third object now equals that of the
  // second.
  second.Replace("C:\\Logs\\Log_2.txt", dup);  // two equal entries now
  EXPECT_EQ(first.GetCount(), 3);
  // One Remove takes out one matching entry: the count falls from 3 to 2 and the other equal entry
  // is still found.
  first.Remove("c:\\logs\\log_1.txt");
  EXPECT_EQ(first.GetCount(), 2);
  EXPECT_TRUE(first.Contains("C:\\Logs\\Log_1.txt"));
  first.Remove("C:\\Logs\\Log_1.txt");
  EXPECT_FALSE(first.Contains("C:\\Logs\\Log_1.txt"));
  EXPECT_TRUE(first.Contains("C:\\Logs\\Log.txt"));
}

TEST(SharedLogFileList, FullListRefusesTheNextEntry) {
  std::string name = UniqueName("full");
  CSharedLogFileList list(name.c_str());
  list.Open();
  ASSERT_TRUE(list.IsOpen());
  // 252 entries of 260 bytes behind the 4-byte count are all the block holds, 65524 bytes in use.
  for (int i = 0; i < 252; ++i) {
    char p[260];
    std::snprintf(p, sizeof p, "C:\\Logs\\L%03d.txt", i);
    ASSERT_TRUE(list.AddUnique(p)) << i;
  }
  // L000.txt is taken, and its successor is L1.txt without padding, which differs from the listed
  // L001.txt. The name is therefore unique and only the lack of room makes the call fail.
  char extra[260] = "C:\\Logs\\L000.txt";
  EXPECT_FALSE(list.AddUnique(extra));
  EXPECT_STREQ(extra, "C:\\Logs\\L1.txt");  // the unique candidate is kept
  EXPECT_FALSE(list.Contains(extra));
  EXPECT_EQ(list.GetCount(), 252);

  HANDLE m = OpenFileMapping(FILE_MAP_ALL_ACCESS, FALSE, name.c_str());
  ASSERT_NE(m, nullptr);
  auto* raw = static_cast<BYTE*>(MapViewOfFile(m, FILE_MAP_ALL_ACCESS, 0, 0, 0));
  ASSERT_NE(raw, nullptr);
  // The bytes behind the last entry must still be zero, which shows that the refused name was not
  // written past the end.
  for (size_t i = 4 + 252 * 260; i < SHAREDLOG_SIZE; ++i) EXPECT_EQ(raw[i], 0) << i;
  UnmapViewOfFile(raw);
  CloseHandle(m);
}

TEST(SharedLogFileList, ForeignContentIsChecked) {
  std::string name = UniqueName("foreign");
  CSharedLogFileList list(name.c_str());
  list.Open();
  ASSERT_TRUE(list.IsOpen());
  char p[260] = "C:\\Logs\\Log.txt";
  ASSERT_TRUE(list.AddUnique(p));

  HANDLE m = OpenFileMapping(FILE_MAP_ALL_ACCESS, FALSE, name.c_str());
  auto* raw = static_cast<BYTE*>(MapViewOfFile(m, FILE_MAP_ALL_ACCESS, 0, 0, 0));
  ASSERT_NE(raw, nullptr);
  // Entry 0 starts at byte 4 behind the count, so entry 1 starts at 264.
  std::memset(raw + 4 + 260, 'x', 260);  // entry 1 without a terminator
  DWORD count = 0xFFFFFFFFu;             // a count far beyond the block
  std::memcpy(raw, &count, 4);
  EXPECT_EQ(list.GetCount(), 252);
  EXPECT_TRUE(list.Contains("C:\\Logs\\Log.txt"));
  // The entry agrees with this text in its first 259 bytes, but without a terminator it must not
  // match.
  EXPECT_FALSE(list.Contains(std::string(259, 'x').c_str()));
  char q[260] = "C:\\Logs\\New.txt";
  EXPECT_FALSE(list.AddUnique(q));  // the clamped list is full
  count = 2;
  std::memcpy(raw, &count, 4);
  // With the count back at 2, removing entry 0 has to cope with the unterminated entry behind it
  // and leave a count of 1.
  list.Remove("C:\\Logs\\Log.txt");
  EXPECT_EQ(list.GetCount(), 1);
  UnmapViewOfFile(raw);
  CloseHandle(m);
}

// Without Open, adding fails and leaves the path as it was, the other calls do nothing, and the
// count is 0.
TEST(SharedLogFileList, WithoutAViewNothingIsTouched) {
  CSharedLogFileList list("never-opened");
  char p[260] = "C:\\Logs\\Log.txt";
  EXPECT_FALSE(list.AddUnique(p));
  EXPECT_STREQ(p, "C:\\Logs\\Log.txt");
  EXPECT_FALSE(list.Contains(p));
  list.Remove(p);
  list.Replace(p, p);
  EXPECT_EQ(list.GetCount(), 0);
}

// ---- Real processes ----------------------------------------------------------------------------

bool WaitForFile(const std::string& path, int ms) {
  // Looks every 5 ms, so 20000 ms means 4000 looks; the sleeps may last longer, which makes the
  // limit approximate.
  for (int i = 0; i < ms / 5; ++i) {
    if (fs::exists(path)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

// Run by the parent as a separate process: registers a log file (or reports the count) and
// keeps the list open until told to end.
TEST(DISABLED_SharedLogChild, Run) {
  const char* name = getenv("QAPT_SLTEST_NAME");
  const char* go = getenv("QAPT_SLTEST_GO");
  const char* out = getenv("QAPT_SLTEST_OUT");
  const char* hold = getenv("QAPT_SLTEST_HOLD");
  ASSERT_TRUE(name && go && out && hold);
  CSharedLogFileList list(name);
  // The list is opened before the wait for the go file, so both children hold the block when they
  // register and really compete for the name.
  list.Open();
  ASSERT_TRUE(WaitForFile(go, 20000));
  std::string result;
  if (getenv("QAPT_SLTEST_COUNT")) {
    result = std::to_string(list.GetCount());
  } else {
    char p[260] = "C:\\Logs\\Run.log";
    list.AddUnique(p);
    result = p;
  }
  // The result is written under another name and then renamed, because the parent reads the file
  // as soon as it exists and must not find it half written.
  std::ofstream(std::string(out) + ".tmp") << result;
  fs::rename(std::string(out) + ".tmp", out);
  ASSERT_TRUE(WaitForFile(hold, 20000));
  // Ends without removing its entry, as an instance that crashed would.
}

pid_t SpawnChild(const std::string& out, bool count) {
  setenv("QAPT_SLTEST_OUT", out.c_str(), 1);
  // The child inherits this process's environment as it is at the spawn, so a count setting left
  // from an earlier call has to be cleared.
  if (count)
    setenv("QAPT_SLTEST_COUNT", "1", 1);
  else
    unsetenv("QAPT_SLTEST_COUNT");
  std::string self = fs::read_symlink("/proc/self/exe").string();
  // The filter selects the child test alone, and the second option is needed because gtest
  // otherwise skips tests named DISABLED_.
  const char* argv[] = {self.c_str(), "--gtest_filter=DISABLED_SharedLogChild.Run", "--gtest_also_run_disabled_tests",
                        nullptr};
  pid_t pid = 0;
  EXPECT_EQ(posix_spawn(&pid, self.c_str(), nullptr, nullptr, const_cast<char**>(argv), environ), 0);
  return pid;
}

std::string ReadAll(const std::string& path) {
  std::ifstream f(path);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

TEST(SharedLogFileList, TwoProcessesAtOnceThenALaterOneSeesAnEmptyList) {
  testsupport::TestFolder folder{"qapt-sharedlog"};
  const fs::path dir = folder.Host();
  std::string name = UniqueName("procs");
  setenv("QAPT_SLTEST_NAME", name.c_str(), 1);
  setenv("QAPT_SLTEST_GO", (dir / "go").c_str(), 1);
  setenv("QAPT_SLTEST_HOLD", (dir / "hold").c_str(), 1);

  pid_t a = SpawnChild((dir / "a").string(), false);
  pid_t b = SpawnChild((dir / "b").string(), false);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // both have opened the list
  std::ofstream(dir / "go") << "";
  ASSERT_TRUE(WaitForFile((dir / "a").string(), 20000));
  ASSERT_TRUE(WaitForFile((dir / "b").string(), 20000));
  std::string ra = ReadAll((dir / "a").string()), rb = ReadAll((dir / "b").string());
  EXPECT_NE(ra, rb);
  // Which child comes first is up to the scheduler, so either order of the two names is right.
  EXPECT_TRUE((ra == "C:\\Logs\\Run.log" && rb == "C:\\Logs\\Run_1.log") ||
              (rb == "C:\\Logs\\Run.log" && ra == "C:\\Logs\\Run_1.log"))
      << ra << " / " << rb;
  std::ofstream(dir / "hold") << "";
  int status = 0;
  // Both children must be gone before the third one starts, or the block would still exist with
  // their two entries.
  waitpid(a, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  waitpid(b, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  // The go and hold files already exist, so this child passes both waits at once. Its count of 0
  // shows that entries never removed vanish with the last process that held the block.
  pid_t c = SpawnChild((dir / "c").string(), true);
  ASSERT_TRUE(WaitForFile((dir / "c").string(), 20000));
  EXPECT_EQ(ReadAll((dir / "c").string()), "0");
  waitpid(c, &status, 0);
}

}  // namespace
