// Loading lists with their Includes into the lines of a run, and the label search of jumps.
#include <gtest/gtest.h>

#include "core/globals.h"
#include "engine/run/engineglue.h"
#include "engine/run/ilmanager.h"
#include "engine/run/scriptvars.h"
#include "tests/engine/run_support.h"

namespace {

std::vector<std::string> Lines(const CILManager& m) {
  std::vector<std::string> v;
  for (int i = 0; i < m.GetRunLines().GetSize(); ++i) v.push_back(m.GetRunLines()[i].str());
  return v;
}

std::string Marker(const char* keyword, const CString& path) { return std::string(keyword) + " \"" + path.str() + "\""; }

class LoaderTest : public ::testing::Test {
protected:
  void SetUp() override {
    g_BaseDirectoryGiven = FALSE;
    g_BaseDirectory = folder.Win();
    EngineSetOptions(FALSE, FALSE, TRUE);
  }
  TestFolder folder;
};

TEST_F(LoaderTest, IncludesNestBetweenMarkersWithAnyLineEnd) {
  // CR LF, LF only, a last line without a line end, blank-only lines, leading and trailing blanks.
  folder.Write("top.xcl", "  x  \r\n   \r\nInclude \"sub\\second.xcl\"\r\n\ty\r\n");
  folder.Write("sub/second.xcl", "z1\n\nz2");
  CILManager m;
  EXPECT_EQ(m.LoadCommandFile(folder.WinPath("top.xcl"), folder.Win(), XCL_LOAD_RUN), 1);
  std::vector<std::string> expected = {
      Marker("@START@", folder.WinPath("top.xcl")),
      "x",
      Marker("@START@", folder.WinPath("sub\\second.xcl")),
      "z1",
      "z2",
      Marker("@END@", folder.WinPath("sub\\second.xcl")),
      "\ty",  // tabs are not removed
      Marker("@END@", folder.WinPath("top.xcl")),
  };
  EXPECT_EQ(Lines(m), expected);
  EXPECT_EQ(m.GetLineCount(), 8);
}

TEST_F(LoaderTest, MissingCyclicAndMenuFilesLoadAsTheySay) {
  struct Case {
    const char* name;
    const char* top;
    const char* other;  // content of other.xcl, or null
    int mode;
    std::vector<std::string> expected;  // with %T for the top file's path, %O for other.xcl's
  };
  const Case cases[] = {
      {"missing include", "a\r\nInclude \"nowhere.xcl\"\r\nb\r\n", nullptr, XCL_LOAD_RUN,
       {"@START@ \"%T\"", "a", "Include \"nowhere.xcl\"", "b", "@END@ \"%T\""}},
      {"self include", "a\r\nInclude \"top.xcl\"\r\nb\r\n", nullptr, XCL_LOAD_RUN,
       {"@START@ \"%T\"", "a", "Include \"top.xcl\"", "b", "@END@ \"%T\""}},
      {"cycle through another", "a\r\nInclude \"other.xcl\"\r\n", "o\r\nInclude \"top.xcl\"\r\n", XCL_LOAD_RUN,
       {"@START@ \"%T\"", "a", "@START@ \"%O\"", "o", "Include \"top.xcl\"", "@END@ \"%O\"", "@END@ \"%T\""}},
      {"user mode stops at Menu", "s\r\nMenu \"M\", \"Remark \"\"x\"\"\"\r\nafter\r\n", nullptr, XCL_LOAD_USERMODE,
       {"@START@ \"%T\"", "s", "@END@ \"%T\""}},
      {"run mode keeps Menu", "s\r\nmenu \"M\", \"x\"\r\n", nullptr, XCL_LOAD_RUN,
       {"@START@ \"%T\"", "s", "menu \"M\", \"x\"", "@END@ \"%T\""}},
      // Include lines that do not parse stay in the run, where they fail as syntax errors; a
      // word that only begins with "Include" is another keyword.
      {"include without argument stays", "a\r\nInclude\r\nb\r\n", nullptr, XCL_LOAD_RUN,
       {"@START@ \"%T\"", "a", "Include", "b", "@END@ \"%T\""}},
      {"include without closing quote stays", "a\r\nInclude \"other.xcl\r\n", "o\r\n", XCL_LOAD_RUN,
       {"@START@ \"%T\"", "a", "Include \"other.xcl", "@END@ \"%T\""}},
      {"a longer word is no include", "IncludeAll \"other.xcl\"\r\n", "o\r\n", XCL_LOAD_RUN,
       {"@START@ \"%T\"", "IncludeAll \"other.xcl\"", "@END@ \"%T\""}},
      {"include in any case", "include \"other.xcl\"\r\n", "o\r\n", XCL_LOAD_RUN,
       {"@START@ \"%T\"", "@START@ \"%O\"", "o", "@END@ \"%O\"", "@END@ \"%T\""}},
  };
  for (const Case& c : cases) {
    folder.Write("top.xcl", c.top);
    if (c.other) folder.Write("other.xcl", c.other);
    CILManager m;
    m.LoadCommandFile(folder.WinPath("top.xcl"), folder.Win(), c.mode);
    std::vector<std::string> expected;
    for (std::string line : c.expected) {
      size_t at;
      while ((at = line.find("%T")) != std::string::npos) line.replace(at, 2, folder.WinPath("top.xcl").str());
      while ((at = line.find("%O")) != std::string::npos) line.replace(at, 2, folder.WinPath("other.xcl").str());
      expected.push_back(line);
    }
    EXPECT_EQ(Lines(m), expected) << c.name;
  }
}

TEST_F(LoaderTest, IncludeNestingIsBounded) {
  // a0 includes a1 includes a2 ...: each file includes the next, deeper than the loader follows.
  for (int i = 0; i < XCL_MAX_INCLUDE_DEPTH + 5; ++i)
    folder.Write("a" + std::to_string(i) + ".xcl", "Include \"a" + std::to_string(i + 1) + ".xcl\"\r\n");
  CILManager m;
  m.LoadCommandFile(folder.WinPath("a0.xcl"), folder.Win(), XCL_LOAD_RUN);
  int starts = 0, includes = 0;
  for (const std::string& line : Lines(m)) {
    if (line.rfind("@START@", 0) == 0) ++starts;
    if (line.rfind("Include", 0) == 0) ++includes;
  }
  EXPECT_EQ(starts, XCL_MAX_INCLUDE_DEPTH);
  EXPECT_EQ(includes, 1);
}

class GotoTest : public ::testing::Test {
protected:
  void SetUp() override {
    g_BaseDirectoryGiven = FALSE;
    EngineSetOptions(FALSE, FALSE, TRUE);
    CStringArray lines;
    for (const char* l : {"@START@ \"C:\\a.xcl\"",  // 0
                          "Label: \"Top\"",          // 1
                          "GOTO \"Inner\"",          // 2
                          "@START@ \"C:\\b.xcl\"",  // 3
                          "Label: \"Inner\"",        // 4
                          "GOTO \"Top\"",            // 5
                          "Label: \"Twice\"",        // 6
                          "Label: \"Twice\"",        // 7
                          "@END@ \"C:\\b.xcl\"",    // 8
                          "Label: \"Last\"",         // 9
                          "@END@ \"C:\\a.xcl\""})   // 10
      lines.Add(l);
    m.SetLines(lines);
    m.SetResult("OK");
  }
  int JumpFrom(int index, const char* label) {
    m.SetLineIndex(index);
    m.GotoLabel(label);
    return m.LineIndex();
  }
  CILManager m;
};

TEST_F(GotoTest, LabelsAreFoundOnlyInTheirOwnFile) {
  EXPECT_EQ(JumpFrom(2, "Last"), 9);   // the label before the end marker
  EXPECT_EQ(JumpFrom(6, "Twice"), 6);  // the first of two equal labels wins
  EXPECT_EQ(JumpFrom(5, "Top"), 5);    // a label of the including file is not reachable
  EXPECT_EQ(m.GetResult(), CString("OK"));  // a missing label has no code of its own
  EXPECT_EQ(m.GetRunSucceeded(), 0);
  EXPECT_EQ(m.GetOutputLines()[m.GetOutputLines().GetSize() - 1], CString("Sprungmarke \"Top\" nicht gefunden."));
  EXPECT_EQ(JumpFrom(2, "Inner"), 2);  // nor one of an included file
  EXPECT_EQ(JumpFrom(2, "top"), 2);    // labels compare with case
}

// Jumps keep what they learnt of the lines only as long as the lines stay: lines set anew (as a
// menu entry's Include loads its list) are searched as they are now.
TEST_F(GotoTest, NewLinesAreSearchedAsTheyAreNow) {
  EXPECT_EQ(JumpFrom(2, "Last"), 9);
  CStringArray lines;
  // As many lines as before, so nothing but the lines themselves has changed.
  for (const char* l : {"@START@ \"C:\\c.xcl\"", "GOTO \"Last\"", "Label: \"First\"", "Label: \"Last\"",
                        "Label: \"Other\"", "Label: \"Last\"", "Remark \"x\"", "Remark \"y\"", "Remark \"z\"",
                        "Remark \"w\"", "@END@ \"C:\\c.xcl\""})
    lines.Add(l);
  ASSERT_EQ(lines.GetSize(), 11);
  m.SetLines(lines);
  EXPECT_EQ(JumpFrom(1, "Last"), 3);
  EXPECT_EQ(JumpFrom(4, "First"), 2);
  EXPECT_EQ(JumpFrom(1, "Top"), 1);
}

TEST(LabelName, IsTheFirstQuotedTextOfALineWithAColon) {
  EXPECT_EQ(CXclRunLines::LabelName("Label: \"Start\""), CString("Start"));
  EXPECT_EQ(CXclRunLines::LabelName("Message \"a: b\""), CString("a: b"));
  EXPECT_EQ(CXclRunLines::LabelName("Label \"NoColon\""), CString(""));
  EXPECT_EQ(CXclRunLines::LabelName("Label: \"open"), CString(""));
}

}  // namespace
