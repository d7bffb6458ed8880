// SearchPath: a file name along the folders of a list, in Windows form (';'), host form (':') or
// the host form as the environment presents it ("C:\a:\b").
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "platform/files.h"
#include "platform_fixture.h"

namespace {

class SearchPathTest : public HostFolderTest {};

TEST_F(SearchPathTest, FolderListForms) {
  mkdir((host + "/a").c_str(), 0700);
  mkdir((host + "/b").c_str(), 0700);
  mkdir((host + "/b/BOOTMGR.INI").c_str(), 0700);  // a folder of that name is no match
  mkdir((host + "/c").c_str(), 0700);
  WriteHost("c/BOOTMGR.INI", "[x]\r\n");
  WriteHost("a/other.txt", "");
  const std::string hit = win + "\\c\\BOOTMGR.INI";
  struct Case {
    std::string list;
    std::string found;  // "" none
  } cases[] = {
      {win + "\\a;" + win + "\\b;" + win + "\\c", hit},
      {win + "\\c\\;" + win + "\\a", hit},
      {host + "/a:" + host + "/b:" + host + "/c", hit},
      {win + "\\a:" + win.substr(2) + "\\c", hit},      // "C:\x:\y" as the environment shows "/x:/y"
      {";;" + host + "/c:", hit},
      {win + "\\a;" + win + "\\b", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    char buf[MAX_PATH] = {};
    char* part = nullptr;
    const DWORD n = SearchPath(c.list.c_str(), "BOOTMGR.INI", nullptr, sizeof buf, buf, &part);
    if (c.found.empty()) {
      EXPECT_EQ(n, 0u) << c.list;
      EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND) << c.list;
    } else {
      EXPECT_EQ(std::string(buf), c.found) << c.list;
      EXPECT_EQ(n, c.found.size()) << c.list;
      ASSERT_NE(part, nullptr);
      EXPECT_STREQ(part, "BOOTMGR.INI") << c.list;
    }
  }
}

TEST_F(SearchPathTest, ExtensionAndBufferSize) {
  WriteHost("tool.exe", "");
  char buf[MAX_PATH] = {};
  EXPECT_GT(SearchPath(win.c_str(), "tool", ".exe", sizeof buf, buf, nullptr), 0u);
  EXPECT_EQ(std::string(buf), win + "\\tool.exe");
  // Too small: the size needed with NUL, nothing written.
  char small[4] = {'x', 0, 0, 0};
  const DWORD needed = SearchPath(win.c_str(), "tool.exe", nullptr, sizeof small, small, nullptr);
  EXPECT_EQ(needed, (win + "\\tool.exe").size() + 1);
  EXPECT_EQ(small[0], 'x');
  EXPECT_EQ(SearchPath(nullptr, "tool.exe", nullptr, sizeof buf, buf, nullptr), 0u);
}

}  // namespace
