// Names that are no regular file (pipes, devices, links to them) where the layer expects a file:
// every open returns at once with an error instead of blocking or touching the device.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <utility>

#include "platform/environ.h"
#include "platform/files.h"
#include "platform/hostutil.h"
#include "platform/pio.h"
#include "platform_fixture.h"

namespace {

class SpecialFilesTest : public HostFolderTest {
protected:
  // Runs f and fails the test when it does not return within a few seconds; a writer then opens
  // the pipe so that a blocked open can end and the test can finish.
  template <class F>
  auto WithinSeconds(F f) {
    using namespace std::chrono_literals;
    auto fut = std::async(std::launch::async, f);
    if (fut.wait_for(5s) != std::future_status::ready) {
      ADD_FAILURE() << "the call blocked";
      int fd = open((host + "/pipe").c_str(), O_RDWR | O_NONBLOCK);
      auto r = fut.get();
      if (fd >= 0) close(fd);
      return r;
    }
    return fut.get();
  }
  void SetUp() override {
    HostFolderTest::SetUp();
    ASSERT_EQ(mkfifo((host + "/pipe").c_str(), 0600), 0);
    ASSERT_EQ(symlink("/dev/null", (host + "/devlink").c_str()), 0);
    ASSERT_EQ(symlink((host + "/pipe").c_str(), (host + "/pipelink").c_str()), 0);
    WriteHost("plain.txt", "data");
  }
};

struct TOpenCase {
  const char* name;
  DWORD access;
  DWORD creation;
  bool opens;
};

TEST_F(SpecialFilesTest, CreateFileRefusesWhatIsNoRegularFile) {
  const TOpenCase cases[] = {
      {"pipe", GENERIC_READ, OPEN_EXISTING, false},
      {"pipe", GENERIC_WRITE, OPEN_EXISTING, false},
      {"pipe", GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS, false},
      {"pipelink", GENERIC_READ, OPEN_EXISTING, false},
      {"devlink", GENERIC_READ, OPEN_EXISTING, false},
      {"devlink", GENERIC_WRITE, CREATE_ALWAYS, false},
      {"plain.txt", GENERIC_READ, OPEN_EXISTING, true},
  };
  for (const TOpenCase& c : cases) {
    const std::string path = W(c.name);
    auto [h, error] = WithinSeconds([&] {
      HANDLE r = ::CreateFile(path.c_str(), c.access, 0, nullptr, c.creation, FILE_ATTRIBUTE_NORMAL, nullptr);
      return std::make_pair(r, ::GetLastError());  // the last error is the calling thread's
    });
    EXPECT_EQ(h != INVALID_HANDLE_VALUE, c.opens) << c.name << " access " << c.access << " creation " << c.creation;
    if (h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
    else EXPECT_EQ(error, static_cast<DWORD>(ERROR_ACCESS_DENIED)) << c.name;
  }
  // A folder still opens where a folder is asked for.
  HANDLE dir = ::CreateFile(win.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  EXPECT_NE(dir, INVALID_HANDLE_VALUE);
  if (dir != INVALID_HANDLE_VALUE) ::CloseHandle(dir);
}

TEST_F(SpecialFilesTest, CopyFileNeitherReadsNorWritesAPipeOrDevice) {
  BOOL fromPipe = WithinSeconds([&] { return ::CopyFile(W("pipe").c_str(), W("copy.txt").c_str(), FALSE); });
  EXPECT_FALSE(fromPipe);
  EXPECT_NE(access((host + "/copy.txt").c_str(), F_OK), 0);
  BOOL ontoDevice = WithinSeconds([&] { return ::CopyFile(W("plain.txt").c_str(), W("devlink").c_str(), FALSE); });
  EXPECT_FALSE(ontoDevice);
}

TEST_F(SpecialFilesTest, PositionedFilesAreRegularFilesOnly) {
  for (const char* name : {"pipe", "pipelink", "devlink"}) {
    for (int creation : {PIO_OPEN_EXISTING, PIO_CREATE_ALWAYS, PIO_OPEN_ALWAYS}) {
      const std::string path = host + "/" + name;
      HANDLE h = WithinSeconds([&] { return PioOpen(path.c_str(), PIO_READ | PIO_WRITE, creation); });
      EXPECT_EQ(h, INVALID_HANDLE_VALUE) << name << " creation " << creation;
      if (h != INVALID_HANDLE_VALUE) PioClose(h);
    }
  }
  HANDLE h = PioOpen((host + "/plain.txt").c_str(), PIO_READ, PIO_OPEN_EXISTING);
  EXPECT_NE(h, INVALID_HANDLE_VALUE);
  if (h != INVALID_HANDLE_VALUE) PioClose(h);
}

}  // namespace

// The layer's private folders: never one that another user (or a link) controls, and the same
// one for every process of the user.
namespace {

class PrivateFolderTest : public HostFolderTest {};

bool FolderEmpty(const std::string& dir) {
  DIR* d = opendir(dir.c_str());
  if (!d) return false;
  int n = 0;
  while (dirent* e = readdir(d)) n += e->d_name[0] != '.';
  closedir(d);
  return n == 0;
}

TEST_F(PrivateFolderTest, ATakenNameLeadsToTheSameOtherFolderEveryTime) {
  EXPECT_EQ(PrivateFolderUnder(host, "own"), host + "/own");
  EXPECT_EQ(PrivateFolderUnder(host, "own"), host + "/own");
  // Taken: a link, a file; the first free numbered name is used, and used again next time.
  ASSERT_EQ(mkdir((host + "/elsewhere").c_str(), 0700), 0);
  ASSERT_EQ(symlink((host + "/elsewhere").c_str(), (host + "/taken").c_str()), 0);
  WriteHost("taken-1", "a file");
  bool fresh = true;
  EXPECT_EQ(PrivateFolderUnder(host, "taken", &fresh), host + "/taken-2");
  EXPECT_FALSE(fresh);
  EXPECT_EQ(PrivateFolderUnder(host, "taken", &fresh), host + "/taken-2");
  struct stat st;
  ASSERT_EQ(lstat((host + "/taken-2").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // Every usual name taken: a fresh folder, which the caller removes at exit.
  for (int i = 0; i <= 16; ++i) WriteHost("full" + (i ? "-" + std::to_string(i) : std::string()), "x");
  std::string made = PrivateFolderUnder(host, "full", &fresh);
  EXPECT_TRUE(fresh);
  EXPECT_EQ(made.rfind(host + "/full-", 0), 0u);
  EXPECT_EQ(made.size(), (host + "/full-XXXXXX").size());
  RemoveHostTree(made);
  EXPECT_NE(access(made.c_str(), F_OK), 0);
}

TEST_F(PrivateFolderTest, RuntimeAndSystemFoldersAreNeverAnotherUsersOrALink) {
  const char* old = getenv("TMPDIR");
  const std::string saved = old ? old : "";
  setenv("TMPDIR", host.c_str(), 1);
  ASSERT_EQ(mkdir((host + "/elsewhere").c_str(), 0777), 0);
  ASSERT_EQ(symlink((host + "/elsewhere").c_str(), (host + "/runtime").c_str()), 0);
  const bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(mkdir((host + "/system").c_str(), 0700), 0);
    ASSERT_EQ(chown((host + "/system").c_str(), 65534, 65534), 0);
  }
  const std::string runtime = GetHostRuntimeFolder(), system = GetHostSystemFolder();
  if (old) setenv("TMPDIR", saved.c_str(), 1);
  else unsetenv("TMPDIR");
  for (const std::string& dir : {runtime, system}) {
    struct stat st;
    ASSERT_EQ(lstat(dir.c_str(), &st), 0) << dir;
    EXPECT_TRUE(S_ISDIR(st.st_mode)) << dir;
    EXPECT_EQ(st.st_uid, geteuid()) << dir;
    EXPECT_EQ(st.st_mode & 0777, 0700u) << dir;
  }
  EXPECT_NE(runtime, host + "/runtime");
  EXPECT_TRUE(FolderEmpty(host + "/elsewhere"));
  if (!root) GTEST_SKIP() << "a folder of another owner needs root to make; the link case ran";
  EXPECT_NE(system, host + "/system");
}

}  // namespace
