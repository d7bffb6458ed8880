// A family's state of a run: one object per interpreter and type, made at its first use (also
// when two threads ask at once), looked up without being made, and destroyed with its interpreter.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "engine/run/ilmanager.h"

namespace {

struct TCounted {
  static inline int alive = 0;
  int value = 0;
  TCounted() { ++alive; }
  ~TCounted() { --alive; }
};

struct TOther {
  int value = 7;
};

TEST(FamilyState, OnePerRunAndTypeMadeAtFirstUseAndGoneWithTheInterpreter) {
  {
    CILManager a, b;
    EXPECT_EQ(FamilyStateIfMade<TCounted>(a), nullptr);
    EXPECT_EQ(TCounted::alive, 0) << "a look-up makes nothing";
    FamilyStateOf<TCounted>(a).value = 1;
    EXPECT_EQ(&FamilyStateOf<TCounted>(a), FamilyStateIfMade<TCounted>(a));
    EXPECT_EQ(FamilyStateOf<TCounted>(a).value, 1);
    EXPECT_EQ(FamilyStateIfMade<TCounted>(b), nullptr) << "another run has its own";
    EXPECT_EQ(FamilyStateOf<TCounted>(b).value, 0);
    EXPECT_EQ(TCounted::alive, 2);
    EXPECT_EQ(FamilyStateOf<TOther>(a).value, 7);
    EXPECT_NE(static_cast<void*>(&FamilyStateOf<TOther>(a)), static_cast<void*>(&FamilyStateOf<TCounted>(a)));
  }
  EXPECT_EQ(TCounted::alive, 0);
}

TEST(FamilyState, ThreadsAskingAtOnceGetOneObject) {
  CILManager m;
  std::vector<TCounted*> seen(8, nullptr);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < seen.size(); ++i)
    threads.emplace_back([&m, &seen, i]() { seen[i] = &FamilyStateOf<TCounted>(m); });
  for (std::thread& t : threads) t.join();
  for (TCounted* p : seen) EXPECT_EQ(p, seen[0]);
  EXPECT_EQ(TCounted::alive, 1);
}

}  // namespace
