// The check for names from outside that become one host file or folder name.
#include <gtest/gtest.h>

#include "core/safename.h"

namespace {

TEST(SafeHostFileName, RefusesEverythingThatLeadsOutOfItsFolder) {
  struct {
    const char* name;
    bool safe;
  } cases[] = {
      {"main.qv", true},  {"sysconf.qv", true}, {"a b.txt", true}, {".hidden", true}, {"x..", false},
      {"", false},        {".", false},         {"..", false},     {"...", false},   {" . ", false},
      {"   ", false},     {"a/b", false},       {"a\\b", false},   {"C:x", false},   {"C:", false},
      {"..\\up", false},  {"a\x01", false},     {"tab\t", false},  {"del\x7f", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsSafeHostFileName(c.name) != FALSE, c.safe) << "\"" << c.name << "\"";
  EXPECT_FALSE(IsSafeHostFileName(nullptr));
}

}  // namespace
