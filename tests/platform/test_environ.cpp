// The layer's per-user runtime folder: the same folder whether or not the session names one, also
// after the layer handed its own folder to the window toolkit.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "platform/environ.h"

namespace {

class RuntimeFolder : public ::testing::Test {
protected:
  void SetUp() override {
    const char* x = getenv("XDG_RUNTIME_DIR");
    had = x != nullptr;
    if (had) saved = x;
  }
  void TearDown() override {
    if (had)
      setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
    else
      unsetenv("XDG_RUNTIME_DIR");
  }
  bool had = false;
  std::string saved;
};

TEST_F(RuntimeFolder, HandingItToTheToolkitKeepsTheSameFolder) {
  unsetenv("XDG_RUNTIME_DIR");
  std::string before = GetHostRuntimeFolder();
  ProvideToolkitRuntimeFolder();
  const char* given = getenv("XDG_RUNTIME_DIR");
  ASSERT_NE(given, nullptr);
  EXPECT_EQ(std::string(given), before);
  struct stat st {};
  ASSERT_EQ(stat(given, &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // This process and every child that inherits the variable name the same folder.
  EXPECT_EQ(GetHostRuntimeFolder(), before);
}

TEST_F(RuntimeFolder, AUsableSessionFolderIsLeftAsItIs) {
  std::string session = GetHostTempFolder() + "/session-runtime-test";
  mkdir(session.c_str(), 0700);
  setenv("XDG_RUNTIME_DIR", session.c_str(), 1);
  ProvideToolkitRuntimeFolder();
  EXPECT_EQ(std::string(getenv("XDG_RUNTIME_DIR")), session);
  EXPECT_EQ(GetHostRuntimeFolder(), session + "/qaptransfer");
  rmdir((session + "/qaptransfer").c_str());
  rmdir(session.c_str());
}

}  // namespace
