// The self-closing owners: a held handle or descriptor is closed exactly once, at the end of its
// owner, when replaced, or never when released.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "platform/files.h"
#include "platform/handle.h"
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

}  // namespace
