/*
 * Checks the debug log against real files: when it creates its folder and file, what the opening
 * lines say, and how it behaves with two threads, a deleted file or a linked folder. The fixture
 * points TMPDIR at a scratch folder, so the log folder appears there and can be read back as
 * lines. A log writes only after it has been enabled and then started, in that order. The clock
 * and process arguments are process-wide settings, so tests that depend on them set them before
 * Start.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "core/debuglog.h"
#include "core/fileutil.h"
#include "core/globals.h"
#include "core/textutil.h"
#include "platform/files.h"
#include "platform/thread.h"
#include "tests/support/testfolder.h"

namespace fs = std::filesystem;

namespace {

class DebugLogTest : public ::testing::Test {
protected:
  void SetUp() override {
    tmp_ = scratch_.Host();
    fs::permissions(tmp_, fs::perms::owner_all, fs::perm_options::replace);
    const char* old = getenv("TMPDIR");
    // An unset variable and an empty one are told apart by hadTmp_, so that TearDown can restore
    // either state exactly.
    oldTmp_ = old ? old : "";
    hadTmp_ = old != nullptr;
    setenv("TMPDIR", tmp_.c_str(), 1);
    folder_ = tmp_ / "QAP Transfer Debug";
  }
  void TearDown() override {
    // The clock may still point at a local variable of the test that has just ended, so it is
    // cleared before anything else asks for the time.
    SetTestClock(nullptr);
    if (hadTmp_)
      setenv("TMPDIR", oldTmp_.c_str(), 1);
    else
      unsetenv("TMPDIR");
  }
  std::vector<std::string> Lines(const CDebugLog& log) {
    std::string host;
    // Keeps the last entry the folder lists, so it relies on the folder holding a single log file.
    for (auto& e : fs::directory_iterator(folder_)) host = e.path().string();
    std::ifstream f(host, std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(f)), {});
    std::vector<std::string> lines;
    size_t pos = 0;
    for (size_t end; (end = all.find("\r\n", pos)) != std::string::npos; pos = end + 2) lines.push_back(all.substr(pos, end - pos));
    // After the loop pos stands just behind the last CR LF; any text left over would be a line
    // without its ending.
    EXPECT_EQ(pos, all.size()) << "every line ends with CR LF";
    (void)log;
    return lines;
  }
  testsupport::TestFolder scratch_{"qapt-debuglog"};
  fs::path tmp_, folder_;
  std::string oldTmp_;
  bool hadTmp_ = false;
};

TEST_F(DebugLogTest, DisabledOrNotStartedWritesNothing) {
  CDebugLog log;
  // Starting while disabled has no lasting effect: enabling afterwards does not make up for it, as
  // the second write shows.
  log.Start();
  log.Write("x %d", 1);
  EXPECT_FALSE(fs::exists(folder_));
  log.Enable(1);
  log.Write("x %d", 2);  // enabled but never started: no file is created
  EXPECT_FALSE(fs::exists(folder_));
  EXPECT_EQ(log.IsEnabled(), 1);
}

TEST_F(DebugLogTest, BannerLineFormatAndFileName) {
  // The third field of SYSTEMTIME is the day of the week, so the 4 is Thursday and the 5 the day,
  // giving 2009-03-05 in the stamp and file name.
  SYSTEMTIME fixed{2009, 3, 4, 5, 12, 34, 56, 7};
  SetTestClock(&fixed);
  char* argv[] = {const_cast<char*>("qaptransfer"), const_cast<char*>("-debug"), const_cast<char*>("list.xcl")};
  SetProcessArguments(3, argv);
  CDebugLog log;
  log.Enable(5);
  log.Start();
  ASSERT_TRUE(fs::is_directory(folder_));
  struct stat st;
  ASSERT_EQ(lstat(folder_.c_str(), &st), 0);
  // The folder must be open to its owner only.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_TRUE(std::regex_match(std::string(GetFileNameOfPath(log.GetPath()).GetString()),
                               std::regex(R"(QAP Transfer 2009-03-05 \(-?[0-9]+\) Debug Log\.txt)")))
      << log.GetPath().GetString();

  // Adds the seventh expected line; the six before it come from Start. The program name in argv[0]
  // is not part of the logged parameters.
  log.Write("%s EXIT", "QAP Transfer");
  char program[MAX_PATH] = "", current[MAX_PATH] = "";
  GetModuleFileName(nullptr, program, MAX_PATH);
  GetCurrentDirectory(MAX_PATH, current);
  CString os;
  GetWindowsVersion(&os);
  const std::string stamp = "2009-03-05, 12:34:56.007: ";
  std::vector<std::string> expected = {
      stamp + "QAP Transfer STARTED",
      stamp + "Application Path: \"" + program + "\"",
      stamp + "Command Line Parameters: \"-debug list.xcl\"",
      stamp + "Current directory: \"" + current + "\"",
      stamp + "FileVersion: 1.0.0, ProductVersion: 1.0.0, Language: German",
      stamp + "Operating System: " + os.GetString(),
      stamp + "QAP Transfer EXIT",
  };
  EXPECT_EQ(Lines(log), expected);
  EXPECT_FALSE(os.IsEmpty());
}

TEST_F(DebugLogTest, NoArgumentsGiveEmptyQuotesAndDeletedFileStaysGone) {
  SetProcessArguments(0, nullptr);
  CDebugLog log;
  log.Enable(1);
  log.Start();
  auto lines = Lines(log);
  // Guards the access to lines[2] below, which would otherwise read past a shorter list.
  ASSERT_GE(lines.size(), 3u);
  EXPECT_NE(lines[2].find("Command Line Parameters: \"\""), std::string::npos);
  ASSERT_TRUE(DeleteFile(log.GetPath()));
  // Writing must not create the file again once it has been deleted.
  log.Write("after delete");
  EXPECT_TRUE(fs::is_empty(folder_));
}

TEST_F(DebugLogTest, LinesOfTwoThreadsAreAllWritten) {
  CDebugLog log;
  log.Enable(1);
  log.Start();
  // The opening lines are counted first, so the check below holds however many there are: 2
  // threads with 200 lines each add 400.
  size_t banner = Lines(log).size();
  auto writer = [&](int id) {
    for (int i = 0; i < 200; ++i) log.Write("thread %d line %d", id, i);
  };
  std::thread a(writer, 1), b(writer, 2);
  a.join();
  b.join();
  auto lines = Lines(log);
  EXPECT_EQ(lines.size(), banner + 400);
  std::regex line(R"(\d{4}-\d\d-\d\d, \d\d:\d\d:\d\d\.\d{3}: (.*))");
  // The count alone would miss two lines mixed into each other; matching each whole line against
  // the stamp format helps to show that they stayed apart.
  for (const auto& l : lines) EXPECT_TRUE(std::regex_match(l, line)) << l;
}

TEST_F(DebugLogTest, FolderThatIsALinkIsRefused) {
  fs::create_directories(tmp_ / "elsewhere");
  // The link stands where the log expects its own folder, so following it would put the file into
  // "elsewhere".
  fs::create_directory_symlink(tmp_ / "elsewhere", folder_);
  CDebugLog log;
  log.Enable(1);
  log.Start();
  log.Write("must not land elsewhere");
  EXPECT_TRUE(fs::is_empty(tmp_ / "elsewhere"));
}

}  // namespace
