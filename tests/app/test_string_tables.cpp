// The string tables as the look-up sees them: each sorted (the look-up is a binary search, so an
// entry out of order is never found) and no number in two tables (the first table would hide the
// second's text).
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "resources/resources.h"

TEST(StringTables, EachSortedAndEveryNumberOnce) {
  std::map<UINT, int> owner;
  const int tables = GetStringTableCount();
  ASSERT_GT(tables, 1);
  for (int t = 0; t < tables; ++t) {
    int count = 0;
    const StringTableEntry* e = GetStringTableAt(t, &count);
    ASSERT_NE(e, nullptr) << "table " << t;
    for (int i = 0; i < count; ++i) {
      if (i > 0) EXPECT_LT(e[i - 1].id, e[i].id) << "table " << t << " entry " << i << " out of order";
      auto [it, added] = owner.emplace(e[i].id, t);
      EXPECT_TRUE(added) << "string " << e[i].id << " is in tables " << it->second << " and " << t;
      EXPECT_EQ(FindResourceString(e[i].id), e[i].text) << "string " << e[i].id;
    }
  }
  EXPECT_EQ(GetStringTableAt(tables, nullptr), nullptr);
}
