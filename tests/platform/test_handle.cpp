// The self-closing owners: a held handle or descriptor is closed exactly once, at the end of its
// owner, when replaced, or never when released.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "platform/files.h"
#include "platform/handle.h"
#include "platform/pio.h"
#include "tests/platform/platform_fixture.h"

namespace {

// A handle still works when a read of its file succeeds (a closed handle is stale and fails).
bool HandleWorks(HANDLE h) {
  char c;
  DWORD n = 0;
  return ::SetFilePointer(h, 0, nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER && ::ReadFile(h, &c, 1, &n, nullptr);
}

class HandleTest : public HostFolderTest {
protected:
  HANDLE Open() {
    std::string path = W("owned.txt");
    HANDLE h = ::CreateFile(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS, 0, nullptr);
    DWORD n = 0;
    ::WriteFile(h, "x", 1, &n, nullptr);
    return h;
  }
};

TEST_F(HandleTest, OwnersCloseOnceAndOnlyWhatTheyHold) {
  HANDLE raw = Open();
  ASSERT_NE(raw, INVALID_HANDLE_VALUE);
  {
    CHandle owner(raw);
    EXPECT_TRUE(owner.IsValid());
    EXPECT_TRUE(HandleWorks(raw));
  }
  EXPECT_FALSE(HandleWorks(raw));  // closed at the end of its owner

  CHandle a(Open());
  HANDLE first = a.Get();
  CHandle b(std::move(a));  // moved: one owner, nothing closed
  EXPECT_FALSE(a.IsValid());
  EXPECT_TRUE(HandleWorks(first));
  b.Reset(Open());  // replaced: the old one is closed
  EXPECT_FALSE(HandleWorks(first));
  HANDLE kept = b.Release();  // released: the caller owns it
  EXPECT_FALSE(b.IsValid());
  EXPECT_TRUE(HandleWorks(kept));
  EXPECT_TRUE(::CloseHandle(kept));

  CHandle none(INVALID_HANDLE_VALUE);  // a failed open is held as nothing
  EXPECT_FALSE(none.IsValid());
}

TEST(FdOwner, ClosesItsDescriptor) {
  int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  {
    CFd owner(fd);
    EXPECT_GE(::fcntl(fd, F_GETFD), 0);
  }
  EXPECT_EQ(::fcntl(fd, F_GETFD), -1);
  CFd empty;
  EXPECT_FALSE(empty.IsValid());
  empty.Reset();  // nothing to close
}

TEST_F(HandleTest, PioOwnersCloseAndDiscardWhatTheyHold) {
  const std::string path = W("pio.bin");
  // An exclusive open keeps others out while it is held, so a second one tells whether it is.
  auto heldElsewhere = [&] {
    CPioHandle probe(PioOpen(path.c_str(), PIO_READ, PIO_OPEN_EXISTING, TRUE));
    return !probe.IsValid();
  };
  {
    CPioHandle owner(PioOpen(path.c_str(), PIO_READ | PIO_WRITE, PIO_CREATE_ALWAYS, TRUE));
    ASSERT_TRUE(owner.IsValid());
    EXPECT_TRUE(heldElsewhere());
    CPioHandle moved(std::move(owner));  // one owner: closed once, at the end of 'moved'
    EXPECT_FALSE(owner.IsValid());
    EXPECT_TRUE(heldElsewhere());
  }
  EXPECT_FALSE(heldElsewhere());
  CPioHandle failed(PioOpen(W("missing/none.bin").c_str(), PIO_READ, PIO_OPEN_EXISTING));
  EXPECT_FALSE(failed.IsValid());

  // A temporary file that is not committed leaves nothing behind; a committed one is the target.
  std::string name;
  {
    CPioTempFile temp(PioCreateTempFile(host.c_str(), "own", FALSE, &name));
    ASSERT_TRUE(temp.IsValid());
    EXPECT_EQ(::access(name.c_str(), F_OK), 0);
  }
  EXPECT_NE(::access(name.c_str(), F_OK), 0);
  {
    CPioTempFile temp(PioCreateTempFile(host.c_str(), "own", FALSE, &name));
    DWORD n = 0;
    ASSERT_TRUE(PioWriteAt(temp.Get(), "new", 3, 0, &n));
    EXPECT_TRUE(temp.Commit(path.c_str()));
    EXPECT_FALSE(temp.IsValid());
  }
  EXPECT_NE(::access(name.c_str(), F_OK), 0);
  ULONGLONG size = 0;
  CPioHandle check(PioOpen(path.c_str(), PIO_READ, PIO_OPEN_EXISTING));
  ASSERT_TRUE(check.IsValid());
  ASSERT_TRUE(PioGetSize(check.Get(), &size));
  EXPECT_EQ(size, 3u);
}

}  // namespace
