// The composing pieces: each row names a text, what is done with it and what must come out.
#include <gtest/gtest.h>

#include "editors/linetext.h"

namespace {

// Passes fixed texts to the splitting, joining and lookup functions and compares the exact
// results. The tests share no state and open no window, so they can run in any order. The tables
// also cover the edges: an empty text still gives one empty entry, and an index outside a table
// gives a null pointer.
TEST(LineText, BarListSplitsTrimsAndKeepsEmptyEntries) {
  const struct {
    const char* text;
    std::vector<std::string> entries;
  } cases[] = {
      {"a.qv", {"a.qv"}},
      {"  a.qv | b.qv ", {"a.qv", "b.qv"}},
      {"a.qv||b.qv", {"a.qv", "", "b.qv"}},
      {" | | ", {"", "", ""}},
      {"", {""}},
  };
  for (const auto& c : cases) {
    CStringArray out;
    SplitBarList(c.text, out);
    std::vector<std::string> got;
    for (int i = 0; i < out.GetSize(); ++i) got.push_back(out[i].GetString());
    EXPECT_EQ(got, c.entries) << c.text;
  }
}

// A folder with or without its final backslash must give the same path, and an empty folder leaves
// the bare file name.
TEST(LineText, ChosenPathsAbsoluteOrRelative) {
  CStringArray paths;
  paths.Add("C:\\m\\a.qv");
  paths.Add("C:\\m\\b.qv");
  const struct {
    bool relative;
    const char* folder;
    const char* sep;
    const char* expected;
  } cases[] = {
      {false, "", " | ", "C:\\m\\a.qv | C:\\m\\b.qv"},
      {true, "Mods", " | ", "Mods\\a.qv | Mods\\b.qv"},
      {true, "Mods\\", " | ", "Mods\\a.qv | Mods\\b.qv"},
      {true, "", " | ", "a.qv | b.qv"},
      {true, "Mods", "\r\n", "Mods\\a.qv\r\nMods\\b.qv"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(JoinChosenPaths(paths, c.relative, c.folder, c.sep), c.expected) << c.folder;
}

TEST(LineText, CrLfConversionsAndItems) {
  EXPECT_EQ(CrLfToEscapes("a\r\nb"), "a\\r\\nb");
  EXPECT_EQ(CrLfToBars("a\r\nb\r\nc"), "a | b | c");
  EXPECT_EQ(EscapesToCrLf("a\\r\\nb"), "a\r\nb");
  CStringArray items;
  items.Add("Upload=1");
  // An empty item is skipped together with its separator, so only one blank stands between the two
  // others.
  items.Add("");
  items.Add(KeyQuotedItem("BackupFile=", "x y.xcl"));
  EXPECT_EQ(JoinItems(items), "Upload=1 BackupFile='x y.xcl'");
  CString line = "K \"a\"";
  // The empty optional argument adds neither comma nor quotes.
  AppendOptionalArgument(line, "");
  AppendArgument(line, "b");
  EXPECT_EQ(line, "K \"a\", \"b\"");
}

TEST(LineText, WordLookupsRefuseOutsideIndices) {
  const char* const table[] = {"Q", "QL"};
  EXPECT_STREQ(WordAt(table, 2, 1), "QL");
  EXPECT_EQ(WordAt(table, 2, -1), nullptr);
  // Index 2 equals the count and is already outside.
  EXPECT_EQ(WordAt(table, 2, 2), nullptr);
  // The last argument makes the search ignore case: "ql" finds "QL" at 1, and without it nothing.
  EXPECT_EQ(IndexOfWord(table, 2, "ql", true), 1);
  EXPECT_EQ(IndexOfWord(table, 2, "ql", false), -1);
  const int numbers[] = {9600, 19200};
  EXPECT_EQ(IndexOfNumber(numbers, 2, 19200), 1);
  EXPECT_EQ(IndexOfNumber(numbers, 2, 4800), -1);
}

}  // namespace
