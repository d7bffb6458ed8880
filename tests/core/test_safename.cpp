// The check for names from outside that become one host file or folder name.
#include <gtest/gtest.h>

#include "core/safename.h"

namespace {

TEST(SafeHostFileName, RefusesEverythingThatLeadsOutOfItsFolder) {
  struct {
    const char* name;
    bool safe;
  } cases[] = {
      {"main.qv", true},  {"sysconf.qv", true}, {"a b.txt", true}, {".hidden", true}, {"x..", true},
      {"a..b.txt", true}, {"..x", true},        {"v1..2.bin", true},
      {"", false},        {".", false},         {"..", false},     {"...", false},   {" . ", false},
      {"   ", false},     {"a/b", false},       {"a\\b", false},   {"C:x", false},   {"C:", false},
      {"..\\up", false},  {"a\x01", false},     {"tab\t", false},  {"del\x7f", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsSafeHostFileName(c.name) != FALSE, c.safe) << "\"" << c.name << "\"";
  EXPECT_FALSE(IsSafeHostFileName(nullptr));
}

// A relative path is refused only for a part that could lead out ("..", ".", a drive), never for
// ".." inside a name; empty parts are skipped.
TEST(SafeHostFileName, RelativePathsRefuseDotDotOnlyAsAWholePart) {
  struct {
    const char* path;
    bool safe;
  } cases[] = {
      {"a..b.txt", true},       {"sub\\deep.dat", true}, {"sub/deep.dat", true},  {"sub\\\\x\\", true},
      {"\\lead\\x", true},      {"a\\..b\\c..", true},  {"..\\up", false},       {"sub\\..\\x", false},
      {"sub/../x", false},      {"a\\.\\b", false},     {"C:\\x", false},        {"", false},
      {"\\\\", false},          {"a\\b\x01", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsSafeRelativeHostPath(c.path) != FALSE, c.safe) << "\"" << c.path << "\"";
  EXPECT_FALSE(IsSafeRelativeHostPath(nullptr));
}

}  // namespace
