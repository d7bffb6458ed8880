#include <dirent.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <vector>

#include "platform/environ.h"
#include "platform/files.h"
#include "platform/handle.h"
#include "platform/paths.h"
#include "platform/pathwatch.h"
#include "platform_fixture.h"

using FilesTest = HostFolderTest;

namespace {

// Writes 'text' as the file 'path' (Windows, "folder\\name") through a folder object of its folder.
BOOL WriteThroughFolder(const std::string& path, const std::string& text) {
  const size_t slash = path.find_last_of('\\');
  CTreeFolder folder;
  if (!folder.Open(path.substr(0, slash).c_str())) return FALSE;
  CAtomicFileWriter writer;
  return writer.Open(folder, path.substr(slash + 1).c_str()) && writer.Write(text.data(), text.size()) &&
         writer.Commit();
}

}  // namespace

TEST(Paths, HostPathInSameFileOut) {
  struct Case {
    const char* drives;
    const char* host;
    const char* win;
  } cases[] = {
      {"", "/tmp/a/b.txt", "C:\\tmp\\a\\b.txt"},
      {"", "/", "C:\\"},
      {"", "//tmp/./x/../y", "C:\\tmp\\y"},
      {"D=/mnt/card", "/mnt/card/x/y.qv", "D:\\x\\y.qv"},
      {"D=/mnt/card;E=/mnt/card/sub", "/mnt/card/sub/z", "E:\\z"},  // the longest mapping wins
      {"D=/mnt/card", "/mnt/cardx/z", "C:\\mnt\\cardx\\z"},         // only at a component boundary
      {"", "rel/a.txt", "rel\\a.txt"},
  };
  for (const auto& c : cases) {
    setenv("QAPT_DRIVES", c.drives, 1);
    EXPECT_STREQ(HostToWindowsPath(c.host).GetString(), c.win) << c.host;
    if (c.host[0] == '/') {
      std::string back;
      ASSERT_TRUE(WindowsToHostPath(c.win, back)) << c.win;
      std::string expect = c.host;
      if (std::string(c.host) == "//tmp/./x/../y") expect = "/tmp/y";
      EXPECT_EQ(back, expect);
    }
  }
  unsetenv("QAPT_DRIVES");
}

TEST(Paths, DrivesSeparatorsAndErrors) {
  setenv("QAPT_DRIVES", "d=/mnt/card", 1);
  std::string h;
  DWORD err = 0;
  EXPECT_TRUE(WindowsToHostPath("d:/x/y", h, &err));
  EXPECT_EQ(h, "/mnt/card/x/y");
  EXPECT_FALSE(WindowsToHostPath("Q:\\x", h, &err));
  EXPECT_EQ(err, ERROR_PATH_NOT_FOUND);
  EXPECT_FALSE(WindowsToHostPath("\\\\server\\share\\x", h, &err));
  EXPECT_EQ(err, ERROR_BAD_NETPATH);
  EXPECT_STREQ(GetMappedDriveLetters().GetString(), "CD");
  unsetenv("QAPT_DRIVES");
  EXPECT_TRUE(IsPathSeparator('/'));
  EXPECT_TRUE(IsPathSeparator('\\'));
  EXPECT_FALSE(IsPathSeparator(':'));
}

TEST_F(FilesTest, CurrentFolderIsTheLayersOwn) {
  char before[4096];
  ASSERT_NE(getcwd(before, sizeof before), nullptr);
  CString saved = GetLayerCurrentDirectory();
  mkdir((host + "/Sub").c_str(), 0755);
  WriteHost("Sub/f.txt", "x");
  ASSERT_TRUE(SetCurrentDirectory(W("sub").c_str()));
  char after[4096];
  ASSERT_NE(getcwd(after, sizeof after), nullptr);
  EXPECT_STREQ(before, after);  // the host folder never changes
  EXPECT_NE(GetFileAttributes("F.TXT"), INVALID_FILE_ATTRIBUTES);  // relative to the layer's folder
  char full[MAX_PATH];
  LPTSTR part = nullptr;
  GetFullPathName("..\\x\\.\\y.txt", MAX_PATH, full, &part);
  EXPECT_EQ(std::string(full), win + "\\x\\y.txt");
  ASSERT_NE(part, nullptr);
  EXPECT_STREQ(part, "y.txt");
  GetFullPathName("\\etc\\x", MAX_PATH, full, nullptr);
  EXPECT_STREQ(full, "C:\\etc\\x");
  EXPECT_FALSE(SetCurrentDirectory(W("missing").c_str()));
  char small[4];
  EXPECT_EQ(GetCurrentDirectory(sizeof small, small), static_cast<DWORD>(GetLayerCurrentDirectory().GetLength() + 1));
  ASSERT_TRUE(SetCurrentDirectory(saved));
}

TEST_F(FilesTest, WindowsCasedNamesFoundOnCaseSensitiveDisk) {
  mkdir((host + "/Lists").c_str(), 0755);
  WriteHost("Lists/Run.XCL", "one");
  WriteHost("Lists/run.xcl", "two");  // two case variants: the first in sorted order wins
  HANDLE h = CreateFile(W("LISTS\\RUN.xcl").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  char buf[8] = {};
  DWORD n = 0;
  ASSERT_TRUE(ReadFile(h, buf, sizeof buf, &n, nullptr));
  EXPECT_STREQ(buf, "one");  // "Run.XCL" sorts before "run.xcl"
  CloseHandle(h);
  // The exact name is taken before any other variant.
  h = CreateFile(W("Lists\\run.xcl").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  memset(buf, 0, sizeof buf);
  ReadFile(h, buf, sizeof buf, &n, nullptr);
  EXPECT_STREQ(buf, "two");
  CloseHandle(h);
  // Overwriting reuses the existing variant instead of adding a third file.
  WriteHost("Lists/Only.txt", "old");
  h = CreateFile(W("lists\\ONLY.TXT").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  WriteFile(h, "new", 3, &n, nullptr);
  CloseHandle(h);
  EXPECT_EQ(ReadHost("Lists/Only.txt"), "new");
  struct stat st;
  EXPECT_NE(stat((host + "/Lists/ONLY.TXT").c_str(), &st), 0);
}

TEST_F(FilesTest, CreationModesSharingAndReadOnly) {
  std::string f = W("a.bin");
  DWORD n;
  HANDLE h = CreateFile(f.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), 0u);
  // No sharing: a second open fails, in this process too.
  EXPECT_EQ(CreateFile(f.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  // 64-bit positions.
  LARGE_INTEGER pos, got;
  pos.QuadPart = 5LL * 1024 * 1024 * 1024;
  ASSERT_TRUE(SetFilePointerEx(h, pos, &got, FILE_BEGIN));
  EXPECT_EQ(got.QuadPart, pos.QuadPart);
  ASSERT_TRUE(WriteFile(h, "Z", 1, &n, nullptr));
  LARGE_INTEGER size;
  ASSERT_TRUE(GetFileSizeEx(h, &size));
  EXPECT_EQ(size.QuadPart, pos.QuadPart + 1);
  DWORD high = 0;
  EXPECT_EQ(GetFileSize(h, &high), 0x40000001u);  // 5 GiB + 1 = 0x1'40000001
  EXPECT_EQ(high, 1u);
  pos.QuadPart = -1;
  EXPECT_FALSE(SetFilePointerEx(h, pos, &got, FILE_BEGIN));
  CloseHandle(h);
  EXPECT_EQ(CreateFile(f.c_str(), GENERIC_READ, 0, nullptr, CREATE_NEW, 0, nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
  EXPECT_EQ(CreateFile(W("none").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(CreateFile(W("nodir\\x").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  // Two readers that share reading may both open.
  HANDLE r1 = CreateFile(f.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  HANDLE r2 = CreateFile(f.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(r1, INVALID_HANDLE_VALUE);
  EXPECT_NE(r2, INVALID_HANDLE_VALUE);
  CloseHandle(r1);
  CloseHandle(r2);
  // Read-only is the missing owner-write bit, honoured even for the superuser.
  ASSERT_TRUE(SetFileAttributes(f.c_str(), FILE_ATTRIBUTE_READONLY));
  struct stat st;
  stat((host + "/a.bin").c_str(), &st);
  EXPECT_EQ(st.st_mode & 0200, 0u);
  EXPECT_TRUE(GetFileAttributes(f.c_str()) & FILE_ATTRIBUTE_READONLY);
  EXPECT_EQ(CreateFile(f.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_FALSE(DeleteFile(f.c_str()));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  ASSERT_TRUE(SetFileAttributes(f.c_str(), FILE_ATTRIBUTE_NORMAL));
  EXPECT_TRUE(DeleteFile(f.c_str()));
  EXPECT_EQ(GetFileAttributes(f.c_str()), INVALID_FILE_ATTRIBUTES);
}

// Positions measured from the end: a file another writer lengthened is seen at its new end, a
// position before the start is refused and leaves the position as it was.
TEST_F(FilesTest, SeekFromTheEnd) {
  WriteHost("e.bin", "0123456789");
  HANDLE h = CreateFile(W("e.bin").c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                        OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  struct Case {
    LONGLONG distance;
    bool ok;
    LONGLONG position;  // after the call
  } cases[] = {
      {0, true, 10}, {5, true, 15}, {-3, true, 7}, {-10, true, 0}, {-11, false, 0},
  };
  for (const auto& c : cases) {
    LARGE_INTEGER d, got, here, zero;
    d.QuadPart = c.distance;
    zero.QuadPart = 0;
    ASSERT_TRUE(SetFilePointerEx(h, zero, nullptr, FILE_BEGIN));
    got.QuadPart = -1;
    EXPECT_EQ(SetFilePointerEx(h, d, &got, FILE_END) != FALSE, c.ok) << c.distance;
    if (c.ok) EXPECT_EQ(got.QuadPart, c.position) << c.distance;
    ASSERT_TRUE(SetFilePointerEx(h, zero, &here, FILE_CURRENT));
    EXPECT_EQ(here.QuadPart, c.position) << c.distance;
  }
  // Another writer appends: the end follows.
  std::ofstream(host + "/e.bin", std::ios::binary | std::ios::app) << "abc";
  LARGE_INTEGER zero, got;
  zero.QuadPart = 0;
  ASSERT_TRUE(SetFilePointerEx(h, zero, &got, FILE_END));
  EXPECT_EQ(got.QuadPart, 13);
  CloseHandle(h);
}

// An open file is writable at its name while the name still names it and it may be written;
// a removed, replaced, renamed or write-protected file, or one whose folder was renamed or
// replaced, is not. Each change is checked by a first check, by a check after one earlier
// check saw the name unchanged, and by a check after enough earlier checks that the name is
// watched (those rely on the watch), also with a second open of the same file watching the same
// marks, checked first after the change and closed before the first open's check.
TEST_F(FilesTest, OpenFileWritableAtItsName) {
  struct Case {
    const char* change;
    BOOL writable;
  } cases[] = {{"none", TRUE},          {"append", TRUE},          {"touch", TRUE},
               {"remove", FALSE},       {"replace", FALSE},        {"rename", FALSE},
               {"protect", FALSE},      {"rename folder", FALSE},  {"replace folder", FALSE},
               {"rename outer folder", FALSE}};
  const int watched = filelayer::CNameWatch::kWatchAfterChecks;
  const int marksBefore = filelayer::NameWatchMarks();
  for (const int checksBefore : {0, 1, watched, -watched}) {
    for (const auto& c : cases) {
      const std::string what = std::string(c.change) + " (" + std::to_string(checksBefore) + " checks before)";
      mkdir((host + "/o").c_str(), 0755);
      mkdir((host + "/o/d").c_str(), 0755);
      const std::string name = host + "/o/d/w.log";
      WriteHost("o/d/w.log", "x");
      auto open = [&] {
        return CreateFile(W("o\\d\\w.log").c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                          nullptr, OPEN_EXISTING, 0, nullptr);
      };
      HANDLE h = open();
      ASSERT_NE(h, INVALID_HANDLE_VALUE) << what;
      // A negative count: a second open is watched as long; after the change it is checked first
      // (its check takes the events the first open's watch relies on too) and closed.
      HANDLE other = checksBefore < 0 ? open() : INVALID_HANDLE_VALUE;
      for (int i = 0; i < std::abs(checksBefore); ++i) {
        EXPECT_TRUE(IsOpenFileWritableAtItsName(h)) << what;
        if (other != INVALID_HANDLE_VALUE) EXPECT_TRUE(IsOpenFileWritableAtItsName(other)) << what;
      }
      EXPECT_EQ(filelayer::NameWatchMarks() > marksBefore, std::abs(checksBefore) >= watched) << what;
      const std::string change = c.change;
      if (change == "append") std::ofstream(name, std::ios::binary | std::ios::app) << "more";
      if (change == "touch") utimes(name.c_str(), nullptr);
      if (change == "remove") unlink(name.c_str());
      if (change == "replace") {
        unlink(name.c_str());
        WriteHost("o/d/w.log", "y");
      }
      if (change == "rename") rename(name.c_str(), (name + ".old").c_str());
      if (change == "protect") chmod(name.c_str(), 0444);
      if (change == "rename folder") rename((host + "/o/d").c_str(), (host + "/o/e").c_str());
      if (change == "replace folder") {
        rename((host + "/o/d").c_str(), (host + "/o/e").c_str());
        mkdir((host + "/o/d").c_str(), 0755);
        WriteHost("o/d/w.log", "y");
      }
      if (change == "rename outer folder") rename((host + "/o").c_str(), (host + "/p").c_str());
      if (other != INVALID_HANDLE_VALUE) {
        EXPECT_EQ(IsOpenFileWritableAtItsName(other), c.writable) << what;
        CloseHandle(other);
      }
      EXPECT_EQ(IsOpenFileWritableAtItsName(h), c.writable) << what;
      // Asked again: the same answer; a file renamed back is at its name again.
      EXPECT_EQ(IsOpenFileWritableAtItsName(h), c.writable) << what;
      if (change == "rename") {
        rename((name + ".old").c_str(), name.c_str());
        EXPECT_TRUE(IsOpenFileWritableAtItsName(h)) << what;
      }
      CloseHandle(h);
      EXPECT_EQ(filelayer::NameWatchMarks(), marksBefore) << what;
      chmod(name.c_str(), 0644);
      std::filesystem::remove_all(host + "/o");
      std::filesystem::remove_all(host + "/p");
    }
  }
}

// A file opened to append data only: every write lands at the end as it is then, after what
// another writer appended meanwhile, whatever the position was set to.
TEST_F(FilesTest, AppendOnlyWritesGoToTheEnd) {
  WriteHost("a.log", "one\n");
  HANDLE h = CreateFile(W("a.log").c_str(), GENERIC_READ | FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                        nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(h, "two\n", 4, &written, nullptr));
  std::ofstream(host + "/a.log", std::ios::binary | std::ios::app) << "other\n";
  LARGE_INTEGER zero;
  zero.QuadPart = 0;
  ASSERT_TRUE(SetFilePointerEx(h, zero, nullptr, FILE_BEGIN));
  ASSERT_TRUE(WriteFile(h, "three\n", 6, &written, nullptr));
  CloseHandle(h);
  EXPECT_EQ(ReadHost("a.log"), "one\ntwo\nother\nthree\n");
  // An open for writing writes where the position is.
  h = CreateFile(W("a.log").c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                 nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(WriteFile(h, "ONE", 3, &written, nullptr));
  CloseHandle(h);
  EXPECT_EQ(ReadHost("a.log"), "ONE\ntwo\nother\nthree\n");
}

TEST_F(FilesTest, ShareModesTable) {
  WriteHost("s.txt", "x");
  std::string f = W("s.txt");
  const DWORD R = GENERIC_READ, W_ = GENERIC_WRITE, RW = GENERIC_READ | GENERIC_WRITE;
  const DWORD SR = FILE_SHARE_READ, SRW = FILE_SHARE_READ | FILE_SHARE_WRITE;
  struct Case {
    DWORD access1, share1, access2, share2;
    bool second;
  } cases[] = {
      {R, SR, R, SR, true},      // two readers sharing reading
      {R, SR, W_, SRW, false},   // the first denies writing
      {W_, SR, R, SRW, true},    // a writer that lets readers in, a reader that allows writers
      {W_, SR, R, SR, false},    // the reader would deny the writer that is there
      {W_, SR, W_, SRW, false},  // a second writer is denied
      {RW, SRW, RW, SRW, true},
      {RW, 0, R, SRW, false},    // no sharing at all
      {R, SRW, RW, 0, false},    // cannot deny what is already open
      {0, 0, RW, SRW, true},     // an open for attributes only holds nothing
  };
  for (const auto& c : cases) {
    HANDLE a = CreateFile(f.c_str(), c.access1, c.share1, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(a, INVALID_HANDLE_VALUE);
    HANDLE b = CreateFile(f.c_str(), c.access2, c.share2, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(b != INVALID_HANDLE_VALUE, c.second) << c.access1 << "/" << c.share1 << " then " << c.access2 << "/" << c.share2;
    if (b != INVALID_HANDLE_VALUE) CloseHandle(b);
    else EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    CloseHandle(a);
  }
  // The state belongs to the open: once closed, the file opens freely again; and it holds
  // against other processes too.
  HANDLE a = CreateFile(f.c_str(), W_, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(a, INVALID_HANDLE_VALUE);
  pid_t kid = fork();
  if (kid == 0) {
    HANDLE b = CreateFile(f.c_str(), R, SRW, nullptr, OPEN_EXISTING, 0, nullptr);
    _exit(b == INVALID_HANDLE_VALUE && GetLastError() == ERROR_SHARING_VIOLATION ? 0 : 1);
  }
  int st = 0;
  waitpid(kid, &st, 0);
  EXPECT_EQ(WEXITSTATUS(st), 0);
  CloseHandle(a);
  a = CreateFile(f.c_str(), RW, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(a, INVALID_HANDLE_VALUE);
  CloseHandle(a);
}

TEST(HostRoot, NeverWrittenButReadable) {
  struct Case {
    const char* what;
    bool ok;
  };
  std::vector<Case> cases = {
      {"create", CreateFile("C:\\qapt-root-test.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr) !=
                     INVALID_HANDLE_VALUE},
      {"folder", CreateDirectory("C:\\qapt-root-dir", nullptr) != FALSE},
      {"atomic", WriteFileAtomically("\\qapt-root-test.txt", "x", 1) != FALSE},
      {"delete", DeleteFile("C:\\qapt-root-test.txt") != FALSE},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(c.ok) << c.what;
  }
  struct stat st;
  EXPECT_NE(stat("/qapt-root-test.txt", &st), 0);
  EXPECT_NE(stat("/qapt-root-dir", &st), 0);
  EXPECT_FALSE(CreateDirectory("C:\\tmp", nullptr));  // existing: reported as such
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  HANDLE h = CreateFile("C:\\etc\\passwd", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(h, INVALID_HANDLE_VALUE);  // below the root is an ordinary folder
  CloseHandle(h);
}

// A copied program can be started: the execute bits travel with the content; a plain file gets
// none, and a read-only source stays read-only.
TEST_F(FilesTest, CopyKeepsTheExecuteBits) {
  const struct {
    const char* name;
    mode_t mode;
    mode_t expected;  // under a umask of 022
  } cases[] = {{"tool.exe", 0755, 0755}, {"user.exe", 0744, 0744}, {"plain.txt", 0644, 0644}, {"ro.txt", 0444, 0444}};
  const mode_t mask = umask(022);
  for (const auto& c : cases) {
    WriteHost(c.name, "x");
    chmod((host + "/" + c.name).c_str(), c.mode);
    const std::string copy = std::string("copy-") + c.name;
    EXPECT_TRUE(CopyFile(W(c.name).c_str(), W(copy.c_str()).c_str(), TRUE)) << c.name;
    struct stat st;
    ASSERT_EQ(stat((host + "/" + copy).c_str(), &st), 0) << c.name;
    EXPECT_EQ(st.st_mode & 0777, c.expected) << c.name;
  }
  umask(mask);
}

// A file a writer makes gets the mode a create gives it: read and write under the umask (plus the
// source's execute bits for a copy, the source's bits for a read-only one), inside a tree write
// (where new files are made without a name) as outside one; a replaced file keeps its bits.
TEST_F(FilesTest, NewFilesGetTheModeOfACreateUnderTheUmask) {
  WriteHost("tool.exe", "x");
  chmod((host + "/tool.exe").c_str(), 0755);
  WriteHost("ro.txt", "x");
  chmod((host + "/ro.txt").c_str(), 0444);
  WriteHost("kept.txt", "old");
  chmod((host + "/kept.txt").c_str(), 0604);
  const struct {
    const char* what;
    const char* target;
    std::function<BOOL(const std::string&)> write;
    mode_t under022, under027;
  } cases[] = {
      {"atomic writer, new file", "new.txt", [](const std::string& t) { return WriteFileAtomically(t.c_str(), "n", 1); },
       0644, 0640},
      {"copy of a program", "tool-copy.exe",
       [&](const std::string& t) { return CopyFileIntoTree(W("tool.exe").c_str(), t.c_str()); }, 0755, 0750},
      {"copy of a read-only file", "ro-copy.txt",
       [&](const std::string& t) { return CopyFileIntoTree(W("ro.txt").c_str(), t.c_str()); }, 0444, 0444},
      {"atomic writer, replaced file", "kept.txt",
       [](const std::string& t) { return WriteFileAtomically(t.c_str(), "r", 1); }, 0604, 0604},
      {"folder writer, new file", "folder-new.txt", [](const std::string& t) { return WriteThroughFolder(t, "n"); },
       0644, 0640},
      {"folder writer, replaced file", "kept.txt", [](const std::string& t) { return WriteThroughFolder(t, "f"); },
       0604, 0604},
  };
  const mode_t saved = umask(022);
  for (const bool inTree : {false, true}) {
    for (const mode_t mask : {022, 027}) {
      umask(mask);
      for (const auto& c : cases) {
        const std::string what = std::string(c.what) + (inTree ? " in a tree write" : "") + " under " +
                                 (mask == 022 ? "022" : "027");
        if (std::string(c.target) != "kept.txt") unlink((host + "/" + c.target).c_str());
        std::unique_ptr<CTreeWrite> tree(inTree ? new CTreeWrite : nullptr);
        EXPECT_TRUE(c.write(W(c.target))) << what;
        if (tree) EXPECT_TRUE(tree->Finish()) << what;
        struct stat st;
        ASSERT_EQ(stat((host + "/" + c.target).c_str(), &st), 0) << what;
        EXPECT_EQ(st.st_mode & 07777, mask == 022 ? c.under022 : c.under027) << what;
      }
    }
  }
  umask(saved);
}

TEST_F(FilesTest, CopyMoveAndFolders) {
  WriteHost("src.txt", "content");
  EXPECT_TRUE(CopyFile(W("SRC.txt").c_str(), W("copy.txt").c_str(), TRUE));
  EXPECT_EQ(ReadHost("copy.txt"), "content");
  EXPECT_FALSE(CopyFile(W("src.txt").c_str(), W("copy.txt").c_str(), TRUE));
  EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
  EXPECT_FALSE(MoveFileEx(W("copy.txt").c_str(), W("src.txt").c_str(), 0));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_TRUE(MoveFileEx(W("copy.txt").c_str(), W("src.txt").c_str(), MOVEFILE_REPLACE_EXISTING));
  // A rename that only changes the case takes the new spelling.
  EXPECT_TRUE(MoveFile(W("src.txt").c_str(), W("SRC.TXT").c_str()));
  EXPECT_EQ(ReadHost("SRC.TXT"), "content");
  EXPECT_TRUE(CreateDirectory(W("d").c_str(), nullptr));
  EXPECT_FALSE(CreateDirectory(W("D").c_str(), nullptr));  // exists in another case
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_FALSE(CreateDirectory(W("x\\y").c_str(), nullptr));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  WriteHost("d/f", "1");
  EXPECT_FALSE(RemoveDirectory(W("d").c_str()));
  EXPECT_EQ(GetLastError(), ERROR_DIR_NOT_EMPTY);
  EXPECT_TRUE(GetFileAttributes(W("d").c_str()) & FILE_ATTRIBUTE_DIRECTORY);
  ULARGE_INTEGER freeBytes, total, totalFree;
  EXPECT_TRUE(GetDiskFreeSpaceEx(win.c_str(), &freeBytes, &total, &totalFree));
  EXPECT_GT(total.QuadPart, 0u);
  EXPECT_LE(freeBytes.QuadPart, total.QuadPart);
}

TEST(FindPatterns, Table) {
  struct Case {
    const char* name;
    const char* pattern;
    bool match;
  } cases[] = {
      {"abc.txt", "*", true},        {"abc", "*.*", true},          {"abc.txt", "*.*", true},
      {"ABC.TXT", "*.txt", true},    {"abc.txt", "*.TX?", true},    {"abc.tx", "*.tx?", false},
      {"abc", "a?c", true},          {"ac", "a?c", false},          {"abc", "a*.*", true},
      {"abc", "*.", true},           {"a.b", "*.", false},          {"a.b.c", "*.c", true},
      {"readme", "*.txt", false},    {"Temp12.tmp", "temp*.TMP", true}, {"x", "", false},
  };
  for (const auto& c : cases) EXPECT_EQ(MatchFileNamePattern(c.name, c.pattern), c.match) << c.name << " ~ " << c.pattern;
}

TEST_F(FilesTest, FindFirstNextListsInNameOrder) {
  WriteHost("b.TXT", "12");
  WriteHost("a.txt", "1");
  WriteHost("noext", "");
  mkdir((host + "/Sub").c_str(), 0755);
  auto list = [&](const std::string& pattern) {
    std::vector<std::string> names;
    WIN32_FIND_DATA d;
    HANDLE h = FindFirstFile(pattern.c_str(), &d);
    if (h == INVALID_HANDLE_VALUE) return names;
    do names.push_back(d.cFileName);
    while (FindNextFile(h, &d));
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
    FindClose(h);
    return names;
  };
  EXPECT_EQ(list(W("*.*")), (std::vector<std::string>{".", "..", "a.txt", "b.TXT", "noext", "Sub"}));
  EXPECT_EQ(list(W("*.txt")), (std::vector<std::string>{"a.txt", "b.TXT"}));
  EXPECT_EQ(list(W("SUB")), (std::vector<std::string>{"Sub"}));  // real name of the one entry
  WIN32_FIND_DATA d;
  HANDLE h = FindFirstFile(W("B.txt").c_str(), &d);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(d.nFileSizeLow, 2u);
  EXPECT_FALSE(d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
  FindClose(h);
  EXPECT_EQ(FindFirstFile(W("*.none").c_str(), &d), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(FindFirstFile(W("missing\\*").c_str(), &d), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(FindFirstFile("C:\\", &d), INVALID_HANDLE_VALUE);       // a drive root finds nothing
  EXPECT_EQ(FindFirstFile((win + "\\").c_str(), &d), INVALID_HANDLE_VALUE);
}

// A whole file in one read: more than one read chunk, a file at and over the cap, a missing file,
// and a file another open keeps to itself.
TEST_F(FilesTest, ReadWholeFileToItsEndWithinItsCap) {
  const std::string big(200000, 'x');
  WriteHost("big.bin", big);
  WriteHost("empty.bin", "");
  struct {
    const char* what;
    const char* name;
    size_t cap;
    bool ok;
    size_t size;
  } cases[] = {
      {"several chunks", "big.bin", static_cast<size_t>(-1), true, big.size()},
      {"exactly the cap", "big.bin", big.size(), true, big.size()},
      {"one byte over the cap", "big.bin", big.size() - 1, false, 0},
      {"empty", "empty.bin", 0, true, 0},
      {"missing", "none.bin", static_cast<size_t>(-1), false, 0},
  };
  for (const auto& c : cases) {
    std::string data = "left over";
    const BOOL ok = ReadWholeFile(W(c.name).c_str(), data, c.cap);
    EXPECT_EQ(ok != FALSE, c.ok) << c.what;
    if (c.ok) EXPECT_EQ(data.size(), c.size) << c.what;
    if (c.ok && c.size) EXPECT_EQ(data, big) << c.what;
  }
  std::string data;
  CHandle held(::CreateFile(W("big.bin").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(held.IsValid());
  EXPECT_FALSE(ReadWholeFile(W("big.bin").c_str(), data));
  EXPECT_EQ(::GetLastError(), ERROR_SHARING_VIOLATION);
  EXPECT_TRUE(held.Close());
  EXPECT_FALSE(held.Close());  // nothing held any more
  EXPECT_TRUE(ReadWholeFile(W("big.bin").c_str(), data, static_cast<size_t>(-1), 0));
}

TEST_F(FilesTest, AtomicWriteKeepsOldFileOnFailure) {
  WriteHost("settings.ini", "old content");
  chmod((host + "/settings.ini").c_str(), 0640);
  std::string f = W("settings.ini");
  {
    CAtomicFileWriter w;
    ASSERT_TRUE(w.Open(f.c_str()));
    ASSERT_TRUE(w.Write("half", 4));
    // No commit: the writer goes away as after a failure in the middle.
  }
  EXPECT_EQ(ReadHost("settings.ini"), "old content");
  // Only the file itself is left in the folder: no temporary file stays behind.
  DIR* dir = opendir(host.c_str());
  int count = 0;
  while (dirent* e = readdir(dir)) count += e->d_name[0] != '.';
  closedir(dir);
  EXPECT_EQ(count, 1);
  // A rename that fails is reported, and the temporary file goes.
  {
    CAtomicFileWriter w;
    ASSERT_TRUE(w.Open(W("blocked").c_str()));
    mkdir((host + "/blocked").c_str(), 0755);  // a folder takes the name meanwhile
    WriteHost("blocked/x", "1");
    EXPECT_TRUE(w.Write("new", 3));
    EXPECT_FALSE(w.Commit());
  }
  dir = opendir(host.c_str());
  count = 0;
  while (dirent* e = readdir(dir)) count += e->d_name[0] != '.';
  closedir(dir);
  EXPECT_EQ(count, 2);
  EXPECT_TRUE(WriteFileAtomically(f.c_str(), "new content", 11));
  EXPECT_EQ(ReadHost("settings.ini"), "new content");
  struct stat st;
  stat((host + "/settings.ini").c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0640u);  // permission bits kept
  // A read-only file is not replaced.
  chmod((host + "/settings.ini").c_str(), 0440);
  EXPECT_FALSE(WriteFileAtomically(f.c_str(), "x", 1));
  EXPECT_EQ(ReadHost("settings.ini"), "new content");
  // A write into a folder that does not exist fails.
  EXPECT_FALSE(WriteFileAtomically(W("nodir\\a").c_str(), "x", 1));
}

// Inside a tree write the case-insensitive look-up keeps its rule (exact name first, then the first
// match in byte order, creating reuses a variant) while folders keep what they learnt: the
// writer's own new names are found, and a change made by someone else is seen.
TEST_F(FilesTest, TreeWriteKeepsTheNameLookUpRule) {
  mkdir((host + "/Lists").c_str(), 0755);
  WriteHost("Lists/Run.XCL", "one");
  CTreeWrite tree;
  auto resolved = [&](const char* rel) {
    std::string h;
    EXPECT_TRUE(WindowsToHostPath(W(rel).c_str(), h));
    return h.substr(host.size() + 1);
  };
  EXPECT_EQ(resolved("lists\\run.xcl"), "Lists/Run.XCL");
  for (int i = 0; i < 50; ++i) {
    const std::string name = "Lists\\F" + std::to_string(i) + ".dat";
    ASSERT_TRUE(WriteFileAtomically(W(name).c_str(), "x", 1));
  }
  EXPECT_EQ(resolved("LISTS\\f7.DAT"), "Lists/F7.dat");
  ASSERT_TRUE(WriteFileAtomically(W("lists\\f7.DAT").c_str(), "y", 1));  // reuses the variant
  EXPECT_EQ(ReadHost("Lists/F7.dat"), "y");
  EXPECT_EQ(resolved("lists\\new.txt"), "Lists/new.txt");
  // Another writer's variants: one that sorts first, one of a new name.
  usleep(20000);  // past the folder time's clock tick
  WriteHost("Lists/RUN.XCL", "two");
  WriteHost("Lists/Other.txt", "o");
  EXPECT_EQ(resolved("lists\\run.xcl"), "Lists/RUN.XCL");
  EXPECT_EQ(resolved("lists\\OTHER.TXT"), "Lists/Other.txt");
  unlink((host + "/Lists/RUN.XCL").c_str());
  EXPECT_EQ(resolved("lists\\run.xcl"), "Lists/Run.XCL");
  EXPECT_TRUE(tree.Finish());
  EXPECT_FALSE(tree.Finish());  // ended
}

// Inside a tree write a writer that finds its target under another spelling treats it as the
// file it is: a read-only one is refused and kept, a writable one is replaced keeping its mode;
// a name found nowhere is made new.
TEST_F(FilesTest, TreeWriteSeesTargetsFoundUnderAnotherSpelling) {
  mkdir((host + "/out").c_str(), 0755);
  WriteHost("src.txt", "new");
  const struct {
    const char* what;
    std::function<BOOL(const char*)> write;
  } writers[] = {
      {"atomic writer", [&](const char* t) { return WriteFileAtomically(W(t).c_str(), "new", 3); }},
      {"copy into tree", [&](const char* t) { return CopyFileIntoTree(W("src.txt").c_str(), W(t).c_str()); }},
      {"folder writer", [&](const char* t) { return WriteThroughFolder(W(t), "new"); }},
  };
  for (const auto& w : writers) {
    WriteHost("out/RO.TXT", "old");
    chmod((host + "/out/RO.TXT").c_str(), 0444);
    WriteHost("out/Kept.Txt", "old");
    chmod((host + "/out/Kept.Txt").c_str(), 0604);
    unlink((host + "/out/fresh.txt").c_str());
    CTreeWrite tree;
    EXPECT_FALSE(w.write("out\\ro.txt")) << w.what;
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED) << w.what;
    EXPECT_EQ(ReadHost("out/RO.TXT"), "old") << w.what;
    EXPECT_TRUE(w.write("out\\kept.txt")) << w.what;
    EXPECT_EQ(ReadHost("out/Kept.Txt"), "new") << w.what;
    EXPECT_TRUE(w.write("out\\fresh.txt")) << w.what;
    EXPECT_EQ(ReadHost("out/fresh.txt"), "new") << w.what;
    EXPECT_TRUE(tree.Finish()) << w.what;
    struct stat st;
    ASSERT_EQ(stat((host + "/out/Kept.Txt").c_str(), &st), 0);
    if (std::string(w.what) == "atomic writer") EXPECT_EQ(st.st_mode & 07777, 0604u);
    EXPECT_NE(stat((host + "/out/kept.txt").c_str(), &st), 0) << w.what;  // no second spelling
    EXPECT_NE(stat((host + "/out/ro.txt").c_str(), &st), 0) << w.what;
    chmod((host + "/out/RO.TXT").c_str(), 0644);
  }
}

// Inside a tree write a link where a file goes is replaced by the file; outside one the atomic
// writer keeps the link and replaces what it names (a settings file kept elsewhere).
TEST_F(FilesTest, TreeWriteReplacesALinkNeverWritesThroughIt) {
  WriteHost("victim.txt", "VICTIM");
  mkdir((host + "/out").c_str(), 0755);
  const std::string target = host + "/out/a.txt";
  const struct {
    const char* what;
    std::function<BOOL()> write;
  } writers[] = {
      {"atomic writer", [&] { return WriteFileAtomically(W("out\\a.txt").c_str(), "new", 3); }},
      {"copy into tree", [&] { WriteHost("src.txt", "new"); return CopyFileIntoTree(W("src.txt").c_str(), W("out\\a.txt").c_str()); }},
      {"folder writer", [&] { return WriteThroughFolder(W("out\\a.txt"), "new"); }},
  };
  for (const auto& w : writers) {
    unlink(target.c_str());
    ASSERT_EQ(symlink((host + "/victim.txt").c_str(), target.c_str()), 0);
    CTreeWrite tree;
    EXPECT_TRUE(w.write()) << w.what;
    EXPECT_TRUE(tree.Finish()) << w.what;
    struct stat st;
    ASSERT_EQ(lstat(target.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode)) << w.what;
    EXPECT_EQ(ReadHost("out/a.txt"), "new") << w.what;
    EXPECT_EQ(ReadHost("victim.txt"), "VICTIM") << w.what;
  }
  // A link as the source of a copy into a tree is refused.
  unlink(target.c_str());
  ASSERT_EQ(symlink((host + "/victim.txt").c_str(), (host + "/linked.txt").c_str()), 0);
  EXPECT_FALSE(CopyFileIntoTree(W("linked.txt").c_str(), W("out\\b.txt").c_str()));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  // Outside a tree write: the link stays, the file it names is replaced.
  ASSERT_EQ(symlink((host + "/victim.txt").c_str(), target.c_str()), 0);
  EXPECT_TRUE(WriteFileAtomically(W("out\\a.txt").c_str(), "settings", 8));
  EXPECT_EQ(ReadHost("victim.txt"), "settings");
}

// A folder writer makes a new file without a name and names it when complete: a writer left
// without its commit leaves nothing; a file that came under the name meanwhile is replaced; the
// names it made are found by the path look-up in any case, and an entry another writer made since
// its listing is the one it replaces (no second spelling).
TEST_F(FilesTest, FolderWriterNamesOnlyCompleteFilesAndKeepsTheLookUpRule) {
  mkdir((host + "/out").c_str(), 0755);
  auto resolved = [&](const char* rel) {
    std::string h;
    EXPECT_TRUE(WindowsToHostPath(W(rel).c_str(), h));
    return h.substr(host.size() + 1);
  };
  auto entries = [&] {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(host + "/out")) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  };
  CTreeWrite tree;
  EXPECT_EQ(resolved("out\\none.txt"), "out/none.txt");  // the path look-up has listed the folder
  struct stat listed;
  ASSERT_EQ(stat((host + "/out").c_str(), &listed), 0);
  CTreeFolder folder;
  ASSERT_TRUE(folder.Open(W("out").c_str()));
  {
    CAtomicFileWriter left;
    ASSERT_TRUE(left.Open(folder, "Left.txt"));
    ASSERT_TRUE(left.Write("part", 4));
  }
  EXPECT_EQ(entries(), std::vector<std::string>{});
  CAtomicFileWriter raced;
  ASSERT_TRUE(raced.Open(folder, "Raced.txt"));
  WriteHost("out/Raced.txt", "other");
  ASSERT_TRUE(raced.Write("mine", 4));
  EXPECT_TRUE(raced.Commit());
  EXPECT_EQ(ReadHost("out/Raced.txt"), "mine");
  for (int i = 0; i < 20; ++i) {
    CAtomicFileWriter w;
    const std::string name = "F" + std::to_string(i) + ".dat";
    ASSERT_TRUE(w.Open(folder, name.c_str()));
    ASSERT_TRUE(w.Write("x", 1));
    ASSERT_TRUE(w.Commit());
    EXPECT_EQ(w.TargetHostPath(), host + "/out/" + name);
  }
  // Its own names are found even when the folder's time says no change since the listing (all
  // made in the listing's clock tick).
  const struct timespec times[2] = {listed.st_atim, listed.st_mtim};
  ASSERT_EQ(utimensat(AT_FDCWD, (host + "/out").c_str(), times, 0), 0);
  EXPECT_EQ(resolved("OUT\\f7.DAT"), "out/F7.dat");
  usleep(20000);  // past the folder time's clock tick
  WriteHost("out/Other.TXT", "o");
  CAtomicFileWriter again;
  ASSERT_TRUE(again.Open(folder, "other.txt"));
  ASSERT_TRUE(again.Write("n", 1));
  EXPECT_TRUE(again.Commit());
  EXPECT_EQ(again.TargetHostPath(), host + "/out/Other.TXT");
  EXPECT_EQ(ReadHost("out/Other.TXT"), "n");
  EXPECT_EQ(entries().size(), 22u);  // F0..F19, Other.TXT, Raced.txt: no hidden or second names
  EXPECT_TRUE(tree.Finish());
}

// A tree write of many files (its file system flushed by a helper while it is written) ends
// with every file under its name, with its Finish or without (a failed tree), and the next tree
// write of the thread starts afresh.
TEST_F(FilesTest, TreeWritesOfManyFilesEndWithOrWithoutFinish) {
  for (const bool finish : {true, false}) {
    const std::string sub = finish ? "finished" : "dropped";
    mkdir((host + "/" + sub).c_str(), 0755);
    CTreeWrite tree;
    CTreeFolder folder;
    ASSERT_TRUE(folder.Open(W(sub).c_str()));
    for (int i = 0; i < 1100; ++i) {
      CAtomicFileWriter w;
      const std::string name = std::to_string(i) + ".dat";
      ASSERT_TRUE(w.Open(folder, name.c_str())) << sub;
      ASSERT_TRUE(w.Write(name.data(), name.size())) << sub;
      ASSERT_TRUE(w.Commit()) << sub;
    }
    if (finish) EXPECT_TRUE(tree.Finish());
  }
  for (const char* sub : {"finished", "dropped"}) {
    size_t n = 0;
    for (const auto& e : std::filesystem::directory_iterator(host + "/" + sub)) n += e.is_regular_file() ? 1 : 0;
    EXPECT_EQ(n, 1100u) << sub;
    EXPECT_EQ(ReadHost(std::string(sub) + "/777.dat"), "777.dat") << sub;
  }
}

TEST_F(FilesTest, TempFolderAndPrivateFiles) {
  setenv("TMPDIR", host.c_str(), 1);
  char buf[MAX_PATH];
  DWORD n = GetTempPath(MAX_PATH, buf);
  EXPECT_EQ(std::string(buf, n), win + "\\");
  unsetenv("TMPDIR");
  n = GetTempPath(MAX_PATH, buf);
  std::string perUser = "C:\\tmp\\qaptransfer-" + std::to_string(geteuid()) + "\\";
  EXPECT_EQ(std::string(buf, n), perUser);
  struct stat st;
  ASSERT_EQ(lstat(("/tmp/qaptransfer-" + std::to_string(geteuid())).c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // A fixed-name file in the temporary folder is never opened through a link.
  setenv("TMPDIR", host.c_str(), 1);
  WriteHost("target", "secret");
  ASSERT_EQ(symlink((host + "/target").c_str(), (host + "/debug.log").c_str()), 0);
  EXPECT_EQ(CreateTempFolderFile("debug.log", GENERIC_WRITE, OPEN_ALWAYS), INVALID_HANDLE_VALUE);
  EXPECT_EQ(ReadHost("target"), "secret");
  HANDLE h = CreateTempFolderFile("plain.log", GENERIC_WRITE, CREATE_ALWAYS);
  EXPECT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
  EXPECT_EQ(CreateTempFolderFile("..\\x", GENERIC_WRITE, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
  // A private folder is 0700 and a link in its place is refused.
  EXPECT_TRUE(CreatePrivateDirectory(W("priv").c_str()));
  stat((host + "/priv").c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(symlink((host + "/priv").c_str(), (host + "/link").c_str()), 0);
  EXPECT_FALSE(CreatePrivateDirectory(W("link").c_str()));
  UINT u = GetTempFileName(win.c_str(), "qapx", 0, buf);
  EXPECT_NE(u, 0u);
  EXPECT_NE(GetFileAttributes(buf), INVALID_FILE_ATTRIBUTES);
  unsetenv("TMPDIR");
}

TEST(Environment, HostPathsAndSpecialFolders) {
  setenv("QAPT_T_PATH", "/opt/x", 1);
  setenv("QAPT_T_TEXT", "plain", 1);
  char buf[64];
  EXPECT_EQ(GetEnvironmentVariable("QAPT_T_PATH", buf, sizeof buf), 8u);
  EXPECT_STREQ(buf, "C:\\opt\\x");
  EXPECT_EQ(GetEnvironmentVariable("qapt_t_text", buf, sizeof buf), 5u);  // names are not case-sensitive
  EXPECT_EQ(GetEnvironmentVariable("QAPT_T_PATH", buf, 4), 9u);           // size needed with NUL
  EXPECT_EQ(GetEnvironmentVariable("QAPT_T_NONE", buf, sizeof buf), 0u);
  EXPECT_EQ(GetLastError(), ERROR_ENVVAR_NOT_FOUND);
  char out[128];
  ExpandEnvironmentStrings("%QAPT_T_TEXT%\\%QAPT_T_NONE%", out, sizeof out);
  EXPECT_STREQ(out, "plain\\%QAPT_T_NONE%");
  setenv("XDG_CONFIG_HOME", "/tmp/cfg-home", 1);
  char path[MAX_PATH];
  ASSERT_EQ(SHGetFolderPath(nullptr, CSIDL_APPDATA, nullptr, 0, path), S_OK);
  EXPECT_STREQ(path, "C:\\tmp\\cfg-home");
  unsetenv("XDG_CONFIG_HOME");
  ASSERT_EQ(SHGetFolderPath(nullptr, CSIDL_PROGRAM_FILES, nullptr, 0, path), S_OK);
  char exe[MAX_PATH];
  ASSERT_GT(GetModuleFileName(nullptr, exe, MAX_PATH), 0u);
  EXPECT_EQ(std::string(exe).rfind(path, 0), 0u);  // the program file lies in the program folder
  EXPECT_EQ(std::string(exe).substr(0, 3), "C:\\");
  EXPECT_NE(SHGetFolderPath(nullptr, 0x7777, nullptr, 0, path), S_OK);
}
