/*
 * Checks how version texts are split into numbers and a suffix, compared, reformatted and sorted.
 * SWVersion is the general form; JTVersion and QVModuleVersion read their own notations but end in
 * the same dotted number text, which is what comparing and copying rely on. CVersionList collects
 * versions and remembers the highest and lowest.
 */
#include <gtest/gtest.h>

#include "core/versions.h"

namespace {

struct ParseCase {
  const char* text;
  const char* numbers;
  const char* suffix;
};

// Letters before the first digit are skipped, empty parts vanish, and a part without digits counts
// as 0. The suffix is what follows the last blank, so Service Pack 2 leaves only 2.
TEST(Versions, ParseSplitsNumbersAndSuffix) {
  const ParseCase cases[] = {
      {"", "", ""},
      {"abc", "", ""},
      {"V1.2", "1.2", ""},
      {"1.2.3 SP1", "1.2.3", "SP1"},
      {"1.2.3 Service Pack 2", "1.2.3", "2"},
      {"1.2.3 SP1.5", "1.2.3.5", ""},
      {"1..2...3", "1.2.3", ""},
      {"1.x.3", "1.0.3", ""},
      {"4294967295.1", "4294967295.1", ""},
      {"7 beta", "7", ""},  // no dot: no suffix
  };
  for (const auto& c : cases) {
    SWVersion v(c.text);
    EXPECT_STREQ(v.GetNumberText(), c.numbers) << c.text;
    EXPECT_STREQ(v.GetSuffix(), c.suffix) << c.text;
  }
}

struct CompareCase {
  const char* a;
  const char* b;
  int result;
};

// The result is 0 for equal, 1 if the left version is higher and 2 if the right one is. Missing
// parts count as 0. Suffixes are compared as text without regard to case, so SP2 ranks above SP10.
TEST(Versions, CompareNumbersThenSuffix) {
  const CompareCase cases[] = {
      {"1.10", "1.9", 1},       {"1.9", "1.10", 2},      {"2.0", "2.0.0", 0},  {"1.2", "1.2.0", 0},
      {"2.0 beta", "2.0.0", 1}, {"1.2.3", "1.2.3 SP1", 2}, {"1.2 sp1", "1.2 SP1", 0}, {"", "0.0", 0},
      {"abc", "0", 0},          {"3000000000.0", "2.0", 1}, {"1.2 SP2", "1.2 SP10", 1},
  };
  for (const auto& c : cases) {
    SWVersion a(c.a), b(c.b);
    EXPECT_EQ(a.Compare(b), c.result) << c.a << " vs " << c.b;
  }
  SWVersion lo("1.9"), hi("1.10");
  EXPECT_TRUE(lo < hi && lo <= hi && hi > lo && hi >= lo && lo != hi);
  EXPECT_TRUE(SWVersion("2.0") == SWVersion("2.0.0") && SWVersion("2.0") <= SWVersion("2.0.0"));
}

// The leading letter becomes the third number, A as 1 and b as 2. Without a letter it is 0, shown
// as @ in the short text. Y0.00 stands for the maximum and becomes 99.99.99, above even Z9.99.
TEST(Versions, ControllerSystemVersion) {
  struct Case {
    const char* text;
    const char* numbers;
    const char* formatted;
    const char* shortText;
    bool maximum;
  } cases[] = {
      {"b3.05", "3.5.2", "03.05.02", "B3.05", false},
      {"3.05", "3.5.0", "03.05.00", "@3.05", false},
      {"Y0.00", "99.99.99", "99.99.99", "Y0.00", true},
      {"A10.7", "10.7.1", "10.07.01", "A10.07", false},
  };
  for (const auto& c : cases) {
    JTVersion v(c.text);
    EXPECT_STREQ(v.GetNumberText(), c.numbers) << c.text;
    EXPECT_STREQ(v.GetFormattedText(), c.formatted) << c.text;
    EXPECT_STREQ(v.GetShortText(), c.shortText) << c.text;
    EXPECT_EQ(v.IsMaximum(), c.maximum) << c.text;
  }
  EXPECT_EQ(JTVersion("Y0.00").Compare(JTVersion("Z9.99")), 1);
}

// The two digits behind the dot are the second number and a third digit is the third, so 2.012 and
// 2.01.2 are equal.
TEST(Versions, ModuleVersion) {
  struct Case {
    const char* text;
    const char* numbers;
    const char* formatted;
  } cases[] = {
      {"2.012", "2.1.2", "2.01.2"},
      {"2.01.2", "2.1.2", "2.01.2"},
      {"12.01", "12.1.0", "12.01.0"},
      {"", "0.0.0", "0.00.0"},
  };
  for (const auto& c : cases) {
    QVModuleVersion v(c.text);
    EXPECT_STREQ(v.GetNumberText(), c.numbers) << c.text;
    EXPECT_STREQ(v.GetFormattedText(), c.formatted) << c.text;
  }
  // Copies go through the text, so a derived version copies into a plain one.
  SWVersion copy(QVModuleVersion("2.012"));
  EXPECT_STREQ(copy.GetText(), "2.1.2");
}

TEST(Versions, ListKeepsExtremesAndSorts) {
  CVersionList list;
  for (const char* t : {"1.5", "1.10", "0.9", "1.9 SP1", "1.9"}) list.AddText(t);
  EXPECT_STREQ(list.GetHighest().GetText(), "1.10");
  EXPECT_STREQ(list.GetLowest().GetText(), "0.9");
  list.SortAscending();
  CString order;
  for (int i = 0; i < list.GetSize(); ++i) order += list.GetVersion(i)->GetText() + ";";
  EXPECT_STREQ(order, "0.9;1.5;1.9;1.9 SP1;1.10;");
  list.SortDescending();
  EXPECT_STREQ(list.GetVersion(0)->GetText(), "1.10");
  list.RemoveAll();
  EXPECT_EQ(list.GetSize(), 0);
  // RemoveAll empties the list but keeps the remembered extremes, so they may name versions no
  // longer in it.
  EXPECT_STREQ(list.GetHighest().GetText(), "1.10");
}

}  // namespace
