#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/fileutil.h"
#include "platform/environ.h"
#include "platform/paths.h"
#include "platform/pio.h"
#include "platform/process.h"
#include "tests/support/killmidway.h"
#include "tests/support/testfolder.h"

namespace fs = std::filesystem;

namespace {

// A fresh host folder per test, named in Windows form for the code under test.
class FileUtilTest : public ::testing::Test {
protected:
  void SetUp() override {
    host_ = folder_.Host();
    win_ = HostToWindowsPath(host_.string().c_str());
  }
  void TearDown() override {
    std::error_code ec;
    fs::permissions(host_, fs::perms::owner_all, fs::perm_options::add, ec);
    for (auto& e : fs::recursive_directory_iterator(host_, ec))
      fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  void Write(const std::string& rel, const std::string& data) {
    fs::path p = host_ / rel;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << data;
  }
  std::string Read(const std::string& rel) {
    std::ifstream f(host_ / rel, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
  CString W(const char* rel) { return win_ + "\\" + rel; }

  testsupport::TestFolder folder_{"qapt-fileutil"};
  fs::path host_;
  CString win_;
};

struct ResolveCase {
  const char* path;
  const char* expected;
};

TEST(ResolvePath, TokensVariablesNetworkAndDots) {
  SetEnvironmentVariable("QT_RP_DIR", "D:\\data");
  SetEnvironmentVariable("QT_RP_REL", "sub");
  SetEnvironmentVariable("QT_RP_UNSET", nullptr);
  ASSERT_TRUE(SetCurrentDirectory("C:\\"));
  const ResolveCase cases[] = {
      {"", ""},
      {".\\", "C:\\Lists"},
      {"Sub\\..\\a.xcl", "C:\\Lists\\a.xcl"},
      {"a.xcl", "C:\\Lists\\a.xcl"},
      {".\\a.xcl", "C:\\Lists\\a.xcl"},
      {"\\\\srv\\share\\x", "\\\\srv\\share\\x"},
      {"\\\\srv\\share\\..\\x", "\\\\srv\\share\\..\\x"},
      {"%QT_RP_UNSET%\\x", "\\x"},
      {"\\x", "C:\\x"},
      {"C:\\a\\..\\b", "C:\\a\\..\\b"},
      {"C:\\a\\\\b", "C:\\a\\\\b"},
      {"%QT_RP_DIR%\\a.txt", "D:\\data\\a.txt"},
      {"%qt_rp_rel%\\a.txt", "C:\\Lists\\sub\\a.txt"},
      {"%QT_RP_REL%%QT_RP_REL%", "C:\\Lists\\subsub"},
      {"x%QT_RP_UNSET%y", "C:\\Lists\\xy"},
      {"50%", "C:\\Lists\\50%"},
      {"a\\\\b\\\\\\c", "C:\\Lists\\a\\b\\\\c"},  // pairs do not overlap
      {"a\\.\\b\\.", "C:\\Lists\\a\\b"},
      {".git\\x", "C:\\Lists\\.git\\x"},
      {"b\\..foo", "C:\\Lists\\b\\..foo"},
      {"a\\b\\..", "C:\\Lists\\a"},
      {"a/b/../c", "C:\\Lists\\a/c"},
      {"\\..\\x", "C:\\..\\x"},
  };
  for (const auto& c : cases) {
    CString p(c.path);
    ResolvePath(p, "C:\\Lists");
    EXPECT_STREQ(p, c.expected) << "path " << c.path;
  }

  CString onNet("a\\\\b\\..\\c");
  ResolvePath(onNet, "\\\\srv\\share");
  EXPECT_STREQ(onNet, "\\\\srv\\share\\a\\c");

  char temp[MAX_PATH];
  ASSERT_GT(GetTempPath(sizeof temp, temp), 0u);
  CString token("@temp_dir@\\Sub\\a.txt");
  ResolvePath(token, "C:\\Lists");
  EXPECT_STREQ(token, CString(temp) + "\\Sub\\a.txt");
  CString glued("@TEMP_DIR@x.txt");  // no separator after the token: nothing is dropped
  ResolvePath(glued, "C:\\Lists");
  EXPECT_STREQ(glued, CString(temp) + "\\x.txt");
  CString bare("@TEMP_DIR@");
  ResolvePath(bare, "C:\\Lists");
  EXPECT_STREQ(bare, CString(temp) + "\\");
  SetEnvironmentVariable("QT_RP_DIR", nullptr);
  SetEnvironmentVariable("QT_RP_REL", nullptr);
}

TEST(ResolvePath, CollapseDotSegmentsRemovesWholeSegmentsOnly) {
  const ResolveCase cases[] = {
      {"\\..\\x", "\\..\\x"},
      {"\\..\\x\\.\\y", "\\..\\x\\.\\y"},  // nothing to go up from: untouched, dots included
      {"C:\\a\\b\\..\\c", "C:\\a\\c"},
      {"C:\\a\\.\\b", "C:\\a\\b"},
      {"C:\\a\\.", "C:\\a"},
      {"C:\\a\\b\\..", "C:\\a"},
      {"C:\\a\\.git\\x", "C:\\a\\.git\\x"},
      {"C:\\a\\b\\..foo", "C:\\a\\b\\..foo"},
      {"C:\\a\\...\\b", "C:\\a\\...\\b"},
      {"C:\\a\\..\\..\\x", "C:\\a\\..\\..\\x"},
      {"C:\\a\\b\\..\\..\\x", "C:\\x"},
  };
  for (const auto& c : cases) {
    CString p(c.path);
    CollapseDotSegments(p);
    EXPECT_STREQ(p, c.expected) << "path " << c.path;
  }
}

TEST(ResolvePath, BufferFormKeepsToItsSize) {
  char small[12] = "a\\b.txt";
  EXPECT_FALSE(ResolvePathBuffer(small, sizeof small, "C:\\Lists"));
  EXPECT_STREQ(small, "a\\b.txt");
  char big[MAX_PATH] = "a\\b.txt";
  EXPECT_TRUE(ResolvePathBuffer(big, sizeof big, "C:\\Lists"));
  EXPECT_STREQ(big, "C:\\Lists\\a\\b.txt");
}

TEST(PathText, SplittingHelpers) {
  struct Case {
    const char* path;
    const char* folder;
    const char* name;
    const char* ext;
  } cases[] = {
      {"C:\\a\\b.txt", "C:\\a", "b.txt", ".txt"},
      {"C:\\b.txt", "C:\\", "b.txt", ".txt"},
      {"b.txt", "", "b.txt", ".txt"},
      {"C:\\a.d\\b", "C:\\a.d", "b", ".d\\b"},
      {"C:/x/y", "C:/x", "y", ""},
  };
  for (const auto& c : cases) {
    EXPECT_STREQ(GetFolderOfPath(c.path), c.folder) << c.path;
    EXPECT_STREQ(GetFileNameOfPath(c.path), c.name) << c.path;
    EXPECT_STREQ(GetExtension(c.path), c.ext) << c.path;
  }
  for (auto [in, out] : {std::pair{"LongFileName.txt", "LongFile.txt"}, {"short.txt", "short.txt"},
                         {"noextensionatall", "noextensionatall"}, {"abcdefghij.tar.gz", "abcdefgh.tar.gz"}})
    EXPECT_STREQ(ShortenBaseName(in), out) << in;
  EXPECT_TRUE(IsPathInFolder("C:\\Lists\\a.xcl", "c:\\list"));  // plain prefix test
  EXPECT_FALSE(IsPathInFolder("C:\\Lists\\a.xcl", "C:\\Lists\\a"));
  EXPECT_FALSE(IsPathInFolder("a.xcl", "C:\\"));
}

TEST_F(FileUtilTest, CreateDirectoryPath) {
  EXPECT_TRUE(CreateDirectoryPath(W("x\\y\\z")));
  EXPECT_TRUE(DirectoryExists(W("x\\y\\z")));
  EXPECT_TRUE(CreateDirectoryPath(W("x\\y\\z")));  // existing is fine
  EXPECT_TRUE(CreateDirectoryPath("C:\\"));
  Write("file", "f");
  EXPECT_FALSE(CreateDirectoryPath(W("file\\y\\z")));
  EXPECT_FALSE(DirectoryExists(W("file\\y")));
  EXPECT_FALSE(DirectoryExists(W("file")));
  EXPECT_TRUE(FileExists(W("file")));
}

TEST_F(FileUtilTest, TreesAreCopiedMeasuredAndDeleted) {
  Write("src/a.bin", std::string(100, 'a'));
  Write("src/sub/b.bin", std::string(2000, 'b'));
  Write("src/sub/deeper/c.bin", std::string(30, 'c'));
  EXPECT_EQ(GetDirectorySize(W("src")), 2130u);
  TDirectoryInfo flat, deep;
  GetDirectoryInfo(W("src"), FALSE, flat);
  GetDirectoryInfo(W("src"), TRUE, deep);
  EXPECT_EQ(flat.fileCount, 1);
  EXPECT_EQ(flat.totalSize, 100u);
  EXPECT_EQ(deep.fileCount, 3);
  EXPECT_EQ(deep.totalSize, 2130u);
  ASSERT_EQ(deep.files.GetSize(), 3);

  struct Seen {
    std::vector<int> values;
  } seen;
  TCopyProgress progress;
  progress.fileCount = deep.fileCount;
  progress.range = 90;
  progress.base = 10;
  progress.callback = [](void* user, int v) { static_cast<Seen*>(user)->values.push_back(v); };
  progress.userData = &seen;
  CopyDirectoryWithProgress(W("src"), W("dst\\copy"), progress);
  EXPECT_EQ(g_CopiedFileCount, 3);
  EXPECT_EQ(seen.values, (std::vector<int>{10, 40, 70}));
  EXPECT_EQ(Read("dst/copy/sub/deeper/c.bin"), std::string(30, 'c'));

  CopyDirectoryTree(W("src"), W("plain"));
  EXPECT_EQ(GetDirectorySize(W("plain")), 2130u);

  fs::permissions(host_ / "plain/sub/b.bin", fs::perms::owner_write, fs::perm_options::remove);
  DeleteDirectoryTree(W("plain"), FALSE);
  EXPECT_TRUE(DirectoryExists(W("plain")));
  EXPECT_TRUE(fs::is_empty(host_ / "plain"));
  DeleteDirectoryTree(W("plain"), TRUE);
  EXPECT_FALSE(fs::exists(host_ / "plain"));
}

// A tree copy names the first entry it could not copy and the error, and still copies the rest.
// Entries the process may read anyway (it runs with every right) are left out.
TEST_F(FileUtilTest, TreeCopiesNameTheFirstEntryTheyCouldNotCopy) {
  const bool everyRight = geteuid() == 0;
  struct {
    const char* what;
    const char* bad;  // below src
    std::function<void(const fs::path&)> make;
    DWORD error;
    bool needsLimitedRights;
  } cases[] = {
      {"a pipe where a file is expected", "pipe", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); },
       ERROR_ACCESS_DENIED, false},
      {"a link to nothing", "dangling", [](const fs::path& p) { fs::create_symlink(p.parent_path() / "nothing", p); },
       ERROR_FILE_NOT_FOUND, false},
      {"a file without read permission", "secret.txt",
       [](const fs::path& p) {
         std::ofstream(p) << "s";
         fs::permissions(p, fs::perms::none);
       },
       ERROR_ACCESS_DENIED, true},
      {"a folder that cannot be listed", "closed",
       [](const fs::path& p) {
         fs::create_directories(p);
         std::ofstream(p / "in.txt") << "i";
         fs::permissions(p, fs::perms::none);
       },
       ERROR_ACCESS_DENIED, true},
  };
  for (const auto& c : cases) {
    if (c.needsLimitedRights && everyRight) continue;
    fs::remove_all(host_ / "src");
    fs::remove_all(host_ / "dst");
    Write("src/a.txt", "A");
    Write("src/z/z.txt", "Z");
    c.make(host_ / "src" / c.bad);
    TCopyFailure failure;
    EXPECT_FALSE(CopyDirectoryTree(W("src"), W("dst"), &failure)) << c.what;
    EXPECT_EQ(failure.path, CString(W("src\\")) + c.bad) << c.what;
    EXPECT_EQ(failure.error, c.error) << c.what;
    EXPECT_EQ(Read("dst/a.txt"), "A") << c.what << ": the rest is copied";
    EXPECT_EQ(Read("dst/z/z.txt"), "Z") << c.what;
    std::error_code ec;
    fs::permissions(host_ / "src" / c.bad, fs::perms::owner_all, fs::perm_options::add, ec);
  }
  // A whole copy leaves the record empty.
  fs::remove_all(host_ / "src");
  Write("src/a.txt", "A");
  TCopyFailure none;
  EXPECT_TRUE(CopyDirectoryTree(W("src"), W("dst2"), &none));
  EXPECT_TRUE(none.path.IsEmpty());
  EXPECT_EQ(none.error, 0u);
}

TEST_F(FileUtilTest, TreeWalksNeverEnterALinkAndCopiesReportMissedFiles) {
  Write("outside/keep.txt", "K");
  Write("src/a.txt", "A");
  fs::create_directory_symlink(host_ / "outside", host_ / "src" / "linked");
  EXPECT_TRUE(CopyDirectoryTree(W("src"), W("copy")));
  EXPECT_EQ(Read("copy/a.txt"), "A");
  EXPECT_FALSE(fs::exists(host_ / "copy" / "linked"));
  TDirectoryInfo info;
  GetDirectoryInfo(W("src"), TRUE, info);
  EXPECT_EQ(info.fileCount, 1);
  EXPECT_EQ(GetDirectorySize(W("src")), 1u);
  // A folder where a file is to go: that file is not copied, and the copy says so.
  fs::create_directories(host_ / "blocked" / "a.txt");
  EXPECT_FALSE(CopyDirectoryTree(W("src"), W("blocked")));
  TCopyProgress progress;
  EXPECT_FALSE(CopyDirectoryWithProgress(W("src"), W("blocked"), progress));
  // Deleting a tree removes a link inside it, and a link given as the tree, as links.
  DeleteDirectoryTree(W("src"), TRUE);
  EXPECT_FALSE(fs::exists(host_ / "src"));
  fs::create_directory_symlink(host_ / "outside", host_ / "System");
  DeleteDirectoryTree(W("System"), TRUE);
  EXPECT_FALSE(fs::is_symlink(host_ / "System"));
  EXPECT_EQ(Read("outside/keep.txt"), "K");
}

// The tree rule of every tree copy (the CD tree, the PC-runtime tree, a card's staging): only
// regular files and folders inside the named source are taken, and nothing is written through a
// link planted in the named target.
TEST_F(FileUtilTest, TreeCopiesTakeNoLinkAndWriteThroughNone) {
  const struct {
    const char* name;
    std::function<BOOL(const CString&, const CString&)> copy;
    bool shares;  // staged by reference: the copy is a second name of the source file
  } copies[] = {
      {"CopyDirectoryTree", [](const CString& s, const CString& t) { return CopyDirectoryTree(s, t); }, false},
      {"CopyDirectoryWithProgress",
       [](const CString& s, const CString& t) { return CopyDirectoryWithProgress(s, t, TCopyProgress()); }, false},
      {"LinkDirectoryTree", [](const CString& s, const CString& t) { return LinkDirectoryTree(s, t, nullptr); }, true},
  };
  for (const auto& c : copies) {
    fs::remove_all(host_);
    fs::create_directories(host_);
    Write("secret/key.pem", "KEY");
    Write("victim/file.txt", "VICTIM");
    Write("src/a.txt", "A");
    Write("src/sub/b.txt", "B");
    fs::create_symlink(host_ / "secret" / "key.pem", host_ / "src" / "key.pem");
    fs::create_directory_symlink(host_ / "secret", host_ / "src" / "keys");
    fs::create_directories(host_ / "dst");
    fs::create_symlink(host_ / "victim" / "file.txt", host_ / "dst" / "a.txt");  // where a file goes
    fs::create_directory_symlink(host_ / "victim", host_ / "dst" / "sub");      // where a folder goes
    EXPECT_FALSE(c.copy(W("src"), W("dst"))) << c.name;
    EXPECT_EQ(Read("victim/file.txt"), "VICTIM") << c.name;
    EXPECT_FALSE(fs::exists(host_ / "victim" / "b.txt")) << c.name;
    EXPECT_FALSE(fs::is_symlink(host_ / "dst" / "a.txt")) << c.name;
    EXPECT_EQ(Read("dst/a.txt"), "A") << c.name;
    EXPECT_FALSE(fs::exists(fs::symlink_status(host_ / "dst" / "key.pem"))) << c.name;
    EXPECT_FALSE(fs::exists(fs::symlink_status(host_ / "dst" / "keys"))) << c.name;
    // Without the planted folder link the rest of the tree arrives; the linked file of the source
    // is still never read, and fails the copy with its name.
    fs::remove(host_ / "dst" / "sub");
    EXPECT_FALSE(c.copy(W("src"), W("dst"))) << c.name;
    if (!c.shares) {
      TCopyFailure failure;
      EXPECT_FALSE(CopyDirectoryTree(W("src"), W("dst"), &failure));
      EXPECT_EQ(failure.path, W("src\\key.pem")) << c.name;
      EXPECT_EQ(failure.error, ERROR_ACCESS_DENIED) << c.name;
    }
    EXPECT_EQ(Read("dst/sub/b.txt"), "B") << c.name;
    EXPECT_EQ(fs::hard_link_count(host_ / "src" / "sub" / "b.txt"), c.shares ? 2u : 1u) << c.name;
    EXPECT_EQ(Read("secret/key.pem"), "KEY") << c.name;
  }
  // A read-only file is never shared (its staged name is made writable).
  Write("ro/r.txt", "R");
  fs::permissions(host_ / "ro" / "r.txt", fs::perms::owner_read);
  EXPECT_TRUE(LinkDirectoryTree(W("ro"), W("staged"), nullptr));
  EXPECT_EQ(fs::hard_link_count(host_ / "ro" / "r.txt"), 1u);
  EXPECT_EQ(Read("staged/r.txt"), "R");
}

// Folders a tree names below its target are made there, never through a link.
TEST_F(FileUtilTest, TreeFoldersStayBelowTheirRoot) {
  Write("elsewhere/x", "x");
  fs::create_directories(host_ / "root");
  fs::create_directory_symlink(host_ / "elsewhere", host_ / "root" / "linked");
  fs::create_directory_symlink(host_ / "root", host_ / "named");  // the named root may be a link
  const struct {
    const char* root;
    const char* folder;
    bool made;
  } cases[] = {
      {"root", "root\\a\\b", true},   {"root", "root", true},         {"named", "named\\c", true},
      {"root", "root\\linked\\d", false}, {"root", "other\\e", false}, {"root", "rootx\\f", false},
      {"root", "root\\..\\g", false},
  };
  for (const auto& c : cases) {
    SetLastError(0);
    EXPECT_EQ(CreateTreeFolder(W(c.root), W(c.folder)) != FALSE, c.made) << c.folder;
    if (!c.made) EXPECT_NE(GetLastError(), 0u) << c.folder;
  }
  EXPECT_TRUE(fs::is_directory(host_ / "root" / "a" / "b"));
  EXPECT_TRUE(fs::is_directory(host_ / "root" / "c"));
  EXPECT_FALSE(fs::exists(host_ / "elsewhere" / "d"));
  EXPECT_FALSE(fs::exists(host_ / "other"));
  EXPECT_FALSE(fs::exists(host_ / "g"));
}

// A tree copy killed in the middle leaves no file under its name that is not whole.
TEST_F(FileUtilTest, KilledTreeCopyLeavesNoPartFileUnderItsName) {
  for (int i = 0; i < 32; ++i) Write("src/f" + std::to_string(100 + i) + ".bin", std::string(2 << 20, char('a' + i % 26)));
  fs::create_directories(host_ / "dst");
  testsupport::KillWhenFilesAppear((host_ / "dst").string(), 3, [&] { CopyDirectoryTree(W("src"), W("dst")); });
  const auto left = testsupport::VisibleFiles((host_ / "dst").string());
  for (const std::string& f : left) EXPECT_EQ(Read("dst/" + f), Read("src/" + f)) << f;
}

TEST_F(FileUtilTest, FolderSizeIs64Bit) {
  // A sparse 5 GiB file: the size must not wrap at 4 GiB.
  {
    std::ofstream f(host_ / "big.bin", std::ios::binary);
  }
  fs::resize_file(host_ / "big.bin", 5ull << 30);
  EXPECT_EQ(GetDirectorySize(win_), 5ull << 30);
  EXPECT_EQ(GetFileSize64(W("big.bin")), 5ull << 30);
}

TEST_F(FileUtilTest, ReadTextLineAcrossChunks) {
  std::string first(1023, 'A');  // its CR ends the first 1024-byte chunk, its LF starts the next
  Write("lines.txt", first + "\r\n" + "b\rc\nd\r\n" + "tail");
  HANDLE h = CreateFile(W("lines.txt"), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  char buf[2048];
  EXPECT_EQ(ReadTextLine(h, buf, sizeof buf), 1);
  EXPECT_EQ(std::string(buf), first);
  EXPECT_EQ(ReadTextLine(h, buf, sizeof buf), 1);
  EXPECT_STREQ(buf, "b\rc\nd");
  EXPECT_EQ(ReadTextLine(h, buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "tail");
  EXPECT_EQ(ReadTextLine(h, buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "");
  CloseHandle(h);
}

TEST_F(FileUtilTest, ReadTextLineNeverOverrunsAndWriteTextLine) {
  HANDLE w = CreateFile(W("w.txt"), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(w, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(WriteTextLine(w, "0123456789abcdef"));
  EXPECT_TRUE(WriteTextLine(w, "next"));
  CloseHandle(w);
  EXPECT_EQ(Read("w.txt"), "0123456789abcdef\r\nnext\r\n");
  HANDLE h = CreateFile(W("w.txt"), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  char buf[9];
  std::memset(buf, 'x', sizeof buf);
  EXPECT_EQ(ReadTextLine(h, buf, 6), 1);
  EXPECT_STREQ(buf, "01234");
  EXPECT_EQ(buf[6], 'x');
  EXPECT_EQ(ReadTextLine(h, buf, 6), 1);  // the rest of the long line was skipped
  EXPECT_STREQ(buf, "next");
  CloseHandle(h);
}

TEST_F(FileUtilTest, BackupAndRestore) {
  Write("a.txt", "original");
  Write("a.txt0", "older backup");
  ASSERT_TRUE(BackupFile(W("a.txt")));
  EXPECT_STREQ(g_BackupFileName, W("a.txt1"));
  Write("a.txt", "broken");
  EXPECT_TRUE(RestoreBackupFile(W("a.txt")));
  EXPECT_EQ(Read("a.txt"), "original");
  EXPECT_FALSE(fs::exists(host_ / "a.txt1"));
  EXPECT_EQ(Read("a.txt0"), "older backup");

  // No backup made: nothing is restored and the target stays.
  EXPECT_FALSE(BackupFile(W("missing.txt")));
  EXPECT_TRUE(g_BackupFileName.IsEmpty());
  EXPECT_FALSE(RestoreBackupFile(W("a.txt")));
  EXPECT_EQ(Read("a.txt"), "original");

  // The backup vanished before the restore: the target is not deleted.
  ASSERT_TRUE(BackupFile(W("a.txt")));
  fs::remove(host_ / "a.txt1");
  EXPECT_FALSE(RestoreBackupFile(W("a.txt")));
  EXPECT_EQ(Read("a.txt"), "original");
}

TEST_F(FileUtilTest, FileTestsAndAccess) {
  Write("f.bin", "12345");
  WIN32_FIND_DATA fd;
  EXPECT_TRUE(FileExists(W("f.bin"), &fd));
  EXPECT_STREQ(fd.cFileName, "f.bin");
  EXPECT_TRUE(FileExists(W("*.bin")));
  EXPECT_FALSE(FileExists(W("nothing")));
  EXPECT_EQ(GetFileSize64(W("f.bin")), 5u);
  EXPECT_EQ(GetFileSize64(W("nothing")), 0u);
  EXPECT_TRUE(DirectoryExists(win_));
  EXPECT_FALSE(DirectoryExists(W("f.bin")));

  EXPECT_TRUE(TestFileAccess(W("probe.txt"), GENERIC_WRITE));
  EXPECT_FALSE(fs::exists(host_ / "probe.txt"));  // created for the test and deleted again
  fs::permissions(host_ / "f.bin", fs::perms::owner_write, fs::perm_options::remove);
  EXPECT_FALSE(TestFileAccess(W("f.bin"), GENERIC_WRITE));
  EXPECT_TRUE(TestFileAccess(W("f.bin"), GENERIC_READ));

  HANDLE h = CreateFile(W("f.bin"), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  SYSTEMTIME st{2009, 3, 0, 5, 12, 34, 56, 0};
  FILETIME ft;
  SystemTimeToFileTime(&st, &ft);
  CloseHandle(h);
  fs::permissions(host_ / "f.bin", fs::perms::owner_write, fs::perm_options::add);
  h = CreateFile(W("f.bin"), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_TRUE(SetFileTime(h, nullptr, nullptr, &ft));
  CloseHandle(h);
  SYSTEMTIME got{};
  ASSERT_TRUE(GetFileTimeStamp(W("f.bin"), got));
  EXPECT_EQ(got.wYear, 2009);
  EXPECT_EQ(got.wMonth, 3);
  EXPECT_EQ(got.wDay, 5);
  EXPECT_EQ(got.wHour, 12);  // UTC, no conversion to local time
  EXPECT_EQ(got.wSecond, 56);
  EXPECT_FALSE(GetFileTimeStamp(W("nothing"), got));
}

TEST_F(FileUtilTest, TemporaryNames) {
  char temp[MAX_PATH];
  ASSERT_GT(GetTempPath(sizeof temp, temp), 0u);
  CString p;
  EXPECT_TRUE(MakeTempFilePath(0, p, 7));
  EXPECT_STREQ(p, CString(temp) + "Temp7.tmp");
  EXPECT_TRUE(MakeTempFilePath(1000, p, 3));
  EXPECT_STREQ(GetFileNameOfPath(p), "Temp3.tmp");
  EXPECT_TRUE(DirectoryExists(GetFolderOfPath(p)));
  CString unchanged("keep");
  EXPECT_FALSE(MakeTempFilePath(1ull << 62, unchanged, 1));
  EXPECT_STREQ(unchanged, "keep");

  CString a = MakeUniqueTempFolderName();
  EXPECT_EQ(a.Find("QAPTransfer_"), static_cast<int>(std::strlen(temp)));
  EXPECT_FALSE(DirectoryExists(a));
  ASSERT_TRUE(CreateDirectory(a, nullptr));
  CString b = MakeUniqueTempFolderName();
  EXPECT_STRNE(a, b);
  RemoveDirectory(a);
}

// Claims made at the same moment (same tick count, so the same first name) each end with a folder
// of their own.
TEST(TempFolders, ConcurrentClaimsNeverShareAFolder) {
  const int kClaims = 16;
  std::vector<CString> folders(kClaims);
  std::vector<int> claimed(kClaims, 0);
  std::vector<std::thread> threads;
  for (int i = 0; i < kClaims; ++i)
    threads.emplace_back([&folders, &claimed, i]() { claimed[i] = ClaimUniqueTempFolder(folders[i]); });
  for (auto& t : threads) t.join();
  std::set<std::string> distinct;
  for (int i = 0; i < kClaims; ++i) {
    EXPECT_TRUE(claimed[i]) << i;
    EXPECT_TRUE(DirectoryExists(folders[i])) << folders[i].GetString();
    distinct.insert(folders[i].GetString());
  }
  EXPECT_EQ(distinct.size(), static_cast<size_t>(kClaims));
  for (const CString& f : folders) RemoveDirectory(f);
}

}  // namespace

// The run tag in temporary names: which part of a name is one, and whether its run is alive.
TEST(RunTags, NamesCarryTheTagOfTheirRunAndOnlyALiveRunCountsAsAlive) {
  const struct {
    const char* name;
    const char* tag;
  } names[] = {
      {"QAPTransfer_CF_123-456_7_8", "123-456"},
      {"QAPTransfer_Restore_99-1_2_3", "99-1"},
      {"QAPTransfer_5-6_1_Temp1.tmp", "5-6"},
      {"QAPTransfer_5-6_1_cf.tmp", "5-6"},
      {"QAPTransfer_CF_123_456_7", ""},  // a name of a run without tags
      {"QAPTransfer_12-3-4_1", ""},
      {"QAPTransfer_-3_1", ""},
      {"Other_123-456_1", ""},
      {"QAPTransfer_", ""},
  };
  for (const auto& n : names) EXPECT_STREQ(RunTagOfName(n.name), n.tag) << n.name;

  const CString own = GetRunTag();
  EXPECT_STREQ(RunTagOfName("QAPTransfer_CF_" + own + "_1_2"), own);
  EXPECT_TRUE(IsRunTagAlive(own));
  // The same process id with another start is another run.
  CString reused;
  reused.Format("%lu-%s", static_cast<unsigned long>(getpid()), "1");
  EXPECT_FALSE(IsRunTagAlive(reused));
  // A child's tag while it lives and after it has ended.
  int gate[2];
  ASSERT_EQ(pipe(gate), 0);
  const pid_t child = fork();
  if (child == 0) {
    close(gate[1]);
    char c;
    (void)!read(gate[0], &c, 1);  // until the test closes its end
    _exit(0);
  }
  ULONGLONG start = 0;
  ASSERT_TRUE(GetProcessStartTicks(static_cast<DWORD>(child), &start));
  CString tag;
  tag.Format("%d-%llu", static_cast<int>(child), static_cast<unsigned long long>(start));
  EXPECT_TRUE(IsRunTagAlive(tag));
  close(gate[1]);
  close(gate[0]);
  waitpid(child, nullptr, 0);
  EXPECT_FALSE(IsRunTagAlive(tag));
}

// What ended runs left in the temporary folders goes; a live run's files, other names and what a
// link names stay.
TEST_F(FileUtilTest, LeftoversOfEndedRunsAreRemovedAndALiveRunsStay) {
  const fs::path temp = host_ / "tmp";
  fs::create_directories(temp);
  const char* old = getenv("TMPDIR");
  const std::string saved = old ? old : "";
  setenv("TMPDIR", temp.c_str(), 1);
  char probe[MAX_PATH + 1] = {};
  ASSERT_GT(GetTempPath(sizeof probe, probe), 0u);
  const fs::path tempRoot = PioHostPath(probe);  // the layer's temporary folder below TMPDIR
  const std::string dead = "999999-1";  // no process has this id
  const std::string live = GetRunTag().GetString();
  const std::vector<std::string> gone = {"QAPTransfer_CF_" + dead + "_1_1/SYSROM/a.qv",
                                         "QAPTransfer_Restore_" + dead + "_2_2/USER/b.txt",
                                         "Temp/QAPTransfer_" + dead + "_3_Temp1.tmp",
                                         "QAPTransfer_" + dead + "_4_backup.tmp"};
  const std::vector<std::string> kept = {"QAPTransfer_CF_" + live + "_1_1/SYSROM/a.qv",
                                         "Temp/QAPTransfer_" + live + "_3_Temp1.tmp", "QAPTransfer_CF_123_456_7/x",
                                         "other_" + dead + "_1/y"};
  auto put = [&](const std::string& rel) {
    fs::create_directories((tempRoot / rel).parent_path());
    std::ofstream(tempRoot / rel) << "data";
  };
  for (const auto& rel : gone) put(rel);
  for (const auto& rel : kept) put(rel);
  // A link named as an ended run's folder, to a folder that is not the run's.
  fs::create_directories(host_ / "elsewhere");
  std::ofstream(host_ / "elsewhere" / "keep.txt") << "keep";
  fs::create_directory_symlink(host_ / "elsewhere", tempRoot / ("QAPTransfer_CF_" + dead + "_9_9"));
  // A scratch folder this run claimed stays; one of the same shape that an ended run claimed goes.
  CString claimed;
  ASSERT_TRUE(ClaimUniqueTempFolder(claimed));
  const fs::path claimedPath = PioHostPath(claimed);
  const std::string claimedName = claimedPath.filename().string();
  ASSERT_TRUE(fs::is_directory(tempRoot / claimedName)) << claimedPath;
  ASSERT_STREQ(RunTagOfName(claimedName.c_str()), live.c_str()) << claimedName;
  std::ofstream(claimedPath / "update.tmp") << "data";
  std::string endedName = claimedName;
  endedName.replace(endedName.find(live), live.size(), dead);
  put(endedName + "/update.tmp");

  EXPECT_EQ(RemoveLeftoversOfEndedRuns(), 6);
  EXPECT_FALSE(fs::exists(tempRoot / endedName));
  EXPECT_TRUE(fs::exists(claimedPath / "update.tmp"));
  fs::remove_all(claimedPath);
  for (const auto& rel : gone) EXPECT_FALSE(fs::exists(tempRoot / rel)) << rel;
  EXPECT_FALSE(fs::exists(tempRoot / ("QAPTransfer_CF_" + dead + "_1_1")));
  EXPECT_FALSE(fs::is_symlink(tempRoot / ("QAPTransfer_CF_" + dead + "_9_9")));
  EXPECT_TRUE(fs::exists(host_ / "elsewhere" / "keep.txt"));
  for (const auto& rel : kept) EXPECT_TRUE(fs::exists(tempRoot / rel)) << rel;
  if (old) setenv("TMPDIR", saved.c_str(), 1);
  else unsetenv("TMPDIR");
}

// The clashes a tree copy onto a target that folds case would meet: ASCII and umlauts fold as the
// card's file system folds them, a file and a folder clash too, names that are no UTF-8 fold by
// their ASCII letters only; a linked folder is not entered, below a clashing folder nothing is
// looked at, hidden folders only when asked to, and a writer's temporary file counts for nothing.
TEST_F(FileUtilTest, CaseClashesOfATree) {
  Write("a/Dup.txt", "1");
  Write("a/DUP.TXT", "2");
  Write("a/\xC3\xA4rger.txt", "3");  // "ärger.txt"
  Write("a/\xC3\x84RGER.TXT", "4");  // "ÄRGER.TXT"
  Write("a/x\xE4.bin", "5");          // Latin-1 bytes, no UTF-8
  Write("a/X\xC4.bin", "6");          // differ in a letter that is no ASCII: no clash
  Write("a/Sub/in.txt", "7");
  Write("a/SUB", "8");
  Write("a/sub2/Q.txt", "9");
  Write("a/sub2/q.txt", "10");
  Write("a/.hid/H.txt", "11");
  Write("a/.hid/h.txt", "12");
  Write("a/.keep.txt.tmp-Ab12Cd", "13");
  Write("a/.KEEP.TXT.tmp-Ab12Cd", "14");
  Write("elsewhere/L.txt", "15");
  Write("elsewhere/l.txt", "16");
  fs::create_directory_symlink(host_ / "elsewhere", host_ / "a" / "linked");
  auto names = [&](BOOL hidden) {
    std::vector<TCaseClash> clashes;
    const BOOL none = FindCaseClashes(W("a"), clashes, hidden);
    std::set<std::string> got;
    for (const TCaseClash& c : clashes) got.insert(std::string(c.first.GetString()) + " | " + c.second.GetString());
    EXPECT_EQ(none, clashes.empty() ? TRUE : FALSE);
    return got;
  };
  const std::string a = std::string(W("a").GetString()) + "\\";
  const std::set<std::string> common = {
      a + "DUP.TXT | " + a + "Dup.txt", a + "SUB | " + a + "Sub", a + "\xC3\x84RGER.TXT | " + a + "\xC3\xA4rger.txt",
      a + "sub2\\Q.txt | " + a + "sub2\\q.txt"};
  EXPECT_EQ(names(FALSE), common);
  std::set<std::string> withHidden = common;
  withHidden.insert(a + ".hid\\H.txt | " + a + ".hid\\h.txt");
  EXPECT_EQ(names(TRUE), withHidden);
  std::vector<TCaseClash> none;
  EXPECT_TRUE(FindCaseClashes(W("elsewhere\\nothing"), none));
}
