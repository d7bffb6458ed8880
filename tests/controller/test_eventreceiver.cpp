// Receivers of callback events: registration order, removal and dispatch.
#include <gtest/gtest.h>
#include <vector>
#include "controller/eventreceiver.h"

namespace {
// Checks that receivers, each a user value with a callback, are called in the order in which the
// map holds them. Note appends its arguments to g_seen with the user value at index 5, so the test
// clears g_seen and then reads the order there.
std::vector<std::vector<DWORD>> g_seen;
DWORD Note(DWORD a, DWORD b, DWORD c, DWORD d, DWORD e, DWORD user) {
  g_seen.push_back({a, b, c, d, e, user});
  return user * 10;
}
}  // namespace

TEST(EventReceivers, InvokeAndOrder) {
  g_seen.clear();
  CQapEventReciver empty;
  EXPECT_EQ(empty.Invoke(1, 2, 3, 4, 5), 0u);
  CQapEventReciver a(1, Note), b(2, Note), c(3, Note);
  // Invoke passes on the callback's result: user value 1 times 10.
  EXPECT_EQ(a.Invoke(9, 8, 7, 6, 5), 10u);
  EXPECT_EQ(g_seen.back(), (std::vector<DWORD>{9, 8, 7, 6, 5, 1}));
  CQapEventReciverMap map;
  g_seen.clear();
  map.InvokeAll(1, 1, 1, 1, 1);
  EXPECT_TRUE(g_seen.empty()) << "an empty map calls nothing";
  EXPECT_EQ(map.Add(&a), 0);
  EXPECT_EQ(map.Add(&b), 1);
  EXPECT_EQ(map.Add(&a), 0) << "a receiver is held once";
  EXPECT_EQ(map.Add(&c), 2);
  EXPECT_EQ(map.GetCount(), 3);
  EXPECT_EQ(map.GetAt(3), nullptr);
  EXPECT_FALSE(map.IsValidIndex(3));
  EXPECT_TRUE(map.Remove(&a));
  EXPECT_FALSE(map.Remove(&a));
  EXPECT_EQ(map.GetAt(0), &b);
  EXPECT_EQ(map.GetAt(1), &c);
  EXPECT_EQ(map.Add(&a), 2) << "added again at the end";
  g_seen.clear();
  map.InvokeAll(4, 1, 11, 0, 0);
  ASSERT_EQ(g_seen.size(), 3u);
  // Removing and adding a again left the order b, c, a, hence 2, 3, 1.
  EXPECT_EQ(g_seen[0][5], 2u);
  EXPECT_EQ(g_seen[1][5], 3u);
  EXPECT_EQ(g_seen[2][5], 1u);
  EXPECT_TRUE(map.Remove(&b));
  EXPECT_EQ(map.Add(&b), 2) << "indexes behind a removed receiver moved down";
  map.RemoveAll();
  EXPECT_EQ(map.GetCount(), 0);
  EXPECT_EQ(map.GetAt(0), nullptr);
}
