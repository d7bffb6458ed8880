// The CD tree's list rewrite: a top-level list with Download, two Includes, JT000 and
// JTUpdateFileGenerate lines written into the CD folder byte for byte, the files it collects,
// numbered folders, missing files asked about, an Include that includes itself, and two files of
// one name.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/cdrewrite.h"
#include "core/globals.h"
#include "resources/resources.h"
#include "tests/app/run_program.h"

namespace test_cd_rewrite {

using namespace apptest;

namespace {

struct ScriptedPrompts : ICDRewritePrompts {
  BOOL answer = TRUE;
  std::vector<std::string> asked, errors;
  BOOL AskMissingFile(const CString& path, const CString&) override {
    asked.push_back(std::string("file ") + path.GetString());
    return answer;
  }
  BOOL AskMissingFolder(const CString& path, const CString&) override {
    asked.push_back(std::string("folder ") + path.GetString());
    return answer;
  }
  BOOL AskSyntaxError(const CString& line) override {
    asked.push_back(std::string("syntax ") + line.GetString());
    return answer;
  }
  void ShowError(const CString& text) override { errors.push_back(text.GetString()); }
};

class CDRewrite : public ::testing::Test {
protected:
  void SetUp() override {
    InstallResources();
    m_SavedBase = g_BaseDirectory;
    g_BaseDirectory = W(Src());
  }
  void TearDown() override { g_BaseDirectory = m_SavedBase; }
  fs::path Src() const { return f.root / "src"; }
  fs::path Cd() const { return f.root / "cd"; }
  CString W(const fs::path& p) const { return f.WindowsForm(p).c_str(); }
  void Put(const fs::path& p, const std::string& text) const {
    fs::create_directories(p.parent_path());
    WriteText(p, text);
  }
  int Rewrite(const char* list) {
    CCDListRewriter rewriter(W(Cd()), 1, prompts);
    rewriter.Reset();
    return rewriter.RewriteCommandList(W(Src() / list), sources, destinations);
  }
  ProgramFolder f;
  ScriptedPrompts prompts;
  CStringArray sources, destinations;
  CString m_SavedBase;
};

TEST_F(CDRewrite, TopLevelListWithIncludesAndJT000) {
  Put(Src() / "mods" / "a.qv", "A");
  Put(Src() / "os.s3", "S");
  Put(Src() / "rt" / "sys.bin", "SYS");
  Put(Src() / "inc1.xcl", "Download \"mods\\a.qv\", \"ROM\"\r\n");
  Put(Src() / "inc2.xcl", "Message \"zwei\"\r\n");
  Put(Src() / "rtlist.xcl", "Download \"mods\\a.qv\", \"ROM\"\r\nJT000 \"Update\", \"SourcePath='rt' DestinationPath='x'\"\r\n");
  Put(Src() / "top.xcl",
      "Download \"mods\\a.qv\", \"ROM\"\r\n"
      "Include \"inc1.xcl\"\r\n"
      "Include \"inc2.xcl\"\r\n"
      "JT000 \"Update\", \"SourcePath='rt' DestinationPath='C:\\rt' Start=1\"\r\n"
      "JT000 \"CreateStructure\", \"SourceFile='rtlist.xcl' DestinationPath='C:\\rt' Start=0\"\r\n"
      "JTUpdateFileGenerate \"os.s3\", \"upd.qv\", \"\"\r\n"
      "Message \"fertig\" , \"x\"\r\n");
  ASSERT_EQ(Rewrite("top.xcl"), CD_REWRITE_DONE);
  EXPECT_EQ(ReadText(Cd() / "top.xcl"),
            "OnErrorBreak\r\nStartQapMan \"LoadLocal\"\r\n\r\n"
            "Download \".\\a.qv\", \"ROM\"\r\n"
            "Include \".\\Inc0\\inc1.xcl\"\r\n"
            "Include \".\\Inc1\\inc2.xcl\"\r\n"
            "JT000 \"Update\", \"SourcePath='.\\JT000_0' DestinationPath='%TEMP%\\JT000_0' Start=1\"\r\n"
            "JT000 \"CreateStructure\", \"SourceFile='.\\JT000_1\\rtlist.xcl' DestinationPath='%TEMP%\\JT000_1' Start=0\"\r\n"
            "JTUpdateFileGenerate \".\\JTBaseFiles0\\os.s3\", \"upd.qv\", \"\"\r\n"
            "Message \"fertig\" , \"x\"\r\n"
            "StopQapMan\r\n");
  EXPECT_EQ(ReadText(Cd() / "Inc0" / "inc1.xcl"), "Download \".\\a.qv\", \"ROM\"\r\n");
  EXPECT_EQ(ReadText(Cd() / "Inc1" / "inc2.xcl"), "Message \"zwei\"\r\n");
  // The copied list's JT000 line is named while its own line's number is current, and uses up
  // two numbers.
  EXPECT_EQ(ReadText(Cd() / "JT000_1" / "rtlist.xcl"),
            "Download \".\\a.qv\", \"ROM\"\r\n"
            "JT000 \"Update\", \"SourcePath='.\\JT000_1' DestinationPath='%TEMP%\\JT000_1' Start=1\"\r\n");
  EXPECT_EQ(ReadText(Cd() / "JT000_0" / "sys.bin"), "SYS");
  EXPECT_EQ(ReadText(Cd() / "JT000_1" / "JT000_1" / "sys.bin"), "SYS");
  // One copy per folder that names the file: the top folder, Inc0, JT000_1 and JTBaseFiles0.
  std::vector<std::string> dst;
  for (int i = 0; i < destinations.GetSize(); ++i) dst.push_back(destinations[i].GetString());
  const std::string cd = f.WindowsForm(Cd());
  EXPECT_EQ(dst, (std::vector<std::string>{cd + "\\a.qv", cd + "\\Inc0\\a.qv", cd + "\\JT000_1\\a.qv",
                                           cd + "\\JTBaseFiles0\\os.s3"}));
  EXPECT_TRUE(prompts.asked.empty());
  EXPECT_TRUE(prompts.errors.empty());
}

TEST_F(CDRewrite, MissingFilesSelfIncludesAndNameClashes) {
  Put(Src() / "a" / "m.qv", "1");
  Put(Src() / "b" / "m.qv", "2");
  struct Case {
    const char* name;
    std::string list;
    BOOL answer;
    int result;
    std::string written;  // the rewritten list, "" when none is expected
    size_t asked, errors;
  } cases[] = {
      {"missing Download answered Yes is dropped", "Download \"gone.qv\", \"ROM\"\r\nMessage \"x\"\r\n", TRUE, CD_REWRITE_DONE,
       "OnErrorBreak\r\nStartQapMan \"LoadLocal\"\r\n\r\nMessage \"x\"\r\nStopQapMan\r\n", 1, 0},
      {"missing Download answered No ends", "Message \"x\"\r\nDownload \"gone.qv\", \"ROM\"\r\nMessage \"y\"\r\n", FALSE,
       CD_REWRITE_ABORTED, "OnErrorBreak\r\nStartQapMan \"LoadLocal\"\r\n\r\nMessage \"x\"\r\n", 1, 0},
      {"a list that includes itself is asked about", "Include \"top.xcl\"\r\n", TRUE, CD_REWRITE_DONE,
       "OnErrorBreak\r\nStartQapMan \"LoadLocal\"\r\n\r\nStopQapMan\r\n", 1, 0},
      {"two files of one name end the rewrite", "Download \"a\\m.qv\", \"ROM\"\r\nDownload \"b\\m.qv\", \"ROM\"\r\n", TRUE,
       CD_REWRITE_ABORTED, "", 0, 1},
  };
  for (const Case& c : cases) {
    fs::remove_all(Cd());
    sources.RemoveAll();
    destinations.RemoveAll();
    prompts = ScriptedPrompts();
    prompts.answer = c.answer;
    Put(Src() / "top.xcl", c.list);
    EXPECT_EQ(Rewrite("top.xcl"), c.result) << c.name;
    if (!c.written.empty()) EXPECT_EQ(ReadText(Cd() / "top.xcl"), c.written) << c.name;
    EXPECT_EQ(prompts.asked.size(), c.asked) << c.name;
    EXPECT_EQ(prompts.errors.size(), c.errors) << c.name;
  }
}

TEST(CDRewriteArguments, ReplacedByPositionNeverByText) {
  struct Case {
    const char* line;
    int n;
    const char* text;
    const char* expect;
  } cases[] = {
      {"Download \"a.qv\", \"a.qv\"", 1, ".\\a.qv", "Download \".\\a.qv\", \"a.qv\""},
      {"CFRestore \"a.img\", \"a.img\"", 2, ".\\CF0\\a.img", "CFRestore \"a.img\", \".\\CF0\\a.img\""},
      {"Download  \"x\"  ,\"y\" ; rest", 2, "z", "Download  \"x\"  ,\"z\" ; rest"},
      {"Download \"x\"", 2, "z", "Download \"x\""},
  };
  for (const Case& c : cases) {
    CString line = c.line;
    CCDListRewriter::ReplaceArgument(line, c.n, c.text);
    EXPECT_STREQ(line.GetString(), c.expect) << c.line;
  }
}

}  // namespace

namespace {

// A CD folder inside the source folder: a line that names a folder holding the CD folder is never
// copied into it (it would copy itself without end); a folder named as a list is asked about
// like a missing list.
TEST_F(CDRewrite, FoldersThatHoldTheCDAndFoldersNamedAsLists) {
  Put(Src() / "rt" / "sys.bin", "SYS");
  struct Case {
    const char* name;
    std::string list;
    int result;
    size_t asked, errors;
    const char* error;
  } cases[] = {
      {"JT000 update from the folder holding the CD", "JT000 \"Update\", \"SourcePath='.' DestinationPath='C:\\rt' Start=0\"\r\n",
       CD_REWRITE_ABORTED, 0, 1, "enthält das Zielverzeichnis"},
      {"card files from the folder holding the CD", "CFRestoreFiles \"" + std::string(W(Src())) + "\", \"*\", \"\"\r\n",
       CD_REWRITE_ABORTED, 0, 1, "enthält das Zielverzeichnis"},
      {"card files from a folder beside the CD", "CFRestoreFiles \"rt\", \"*\", \"\"\r\n", CD_REWRITE_DONE, 0, 0, ""},
      {"an Include that names a folder", "Include \"rt\"\r\n", CD_REWRITE_DONE, 1, 0, ""},
  };
  for (const Case& c : cases) {
    fs::remove_all(Src() / "cd");
    sources.RemoveAll();
    destinations.RemoveAll();
    prompts = ScriptedPrompts();
    Put(Src() / "top.xcl", c.list);
    CCDListRewriter rewriter(W(Src() / "cd"), 1, prompts);
    rewriter.Reset();
    EXPECT_EQ(rewriter.RewriteCommandList(W(Src() / "top.xcl"), sources, destinations), c.result) << c.name;
    EXPECT_EQ(prompts.asked.size(), c.asked) << c.name;
    ASSERT_EQ(prompts.errors.size(), c.errors) << c.name;
    if (c.errors) EXPECT_NE(prompts.errors[0].find(c.error), std::string::npos) << c.name << ": " << prompts.errors[0];
    EXPECT_FALSE(fs::exists(Src() / "cd" / "JT000_0" / "cd")) << c.name;
    EXPECT_FALSE(fs::exists(Src() / "cd" / "CFRestoreFiles0" / "cd")) << c.name;
  }
  EXPECT_EQ(ReadText(Src() / "cd" / "top.xcl"), "OnErrorBreak\r\nStartQapMan \"LoadLocal\"\r\n\r\nStopQapMan\r\n");
}

// Included lists of one file name, nested or side by side, each get an Inc folder of their own
// below the folder of the list that includes them; the CD's list then runs every one of them.
TEST_F(CDRewrite, NestedIncludesOfOneNameEachHaveTheirPlace) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> lists;  // source path, text; the first is the top
    std::vector<std::pair<std::string, std::string>> written;  // CD path, text
    std::vector<std::string> ran;  // the variables the CD's run set, in order
  } cases[] = {
      {"a list that includes another of its name",
       {{"x/l.xcl", "SetVar \"X\", \"1\"\r\nInclude \"..\\y\\l.xcl\"\r\n"}, {"y/l.xcl", "SetVar \"Y\", \"1\"\r\n"}},
       {{"Inc0/l.xcl", "SetVar \"X\", \"1\"\r\nInclude \".\\Inc1\\l.xcl\"\r\n"},
        {"Inc0/Inc1/l.xcl", "SetVar \"Y\", \"1\"\r\n"}},
       {"X", "Y"}},
      {"three levels and a sibling of one name",
       {{"a/l.xcl", "Include \"..\\b\\l.xcl\"\r\nSetVar \"A\", \"1\"\r\n"},
        {"b/l.xcl", "Include \"..\\c\\l.xcl\"\r\nSetVar \"B\", \"1\"\r\n"},
        {"c/l.xcl", "SetVar \"C\", \"1\"\r\n"}},
       {{"Inc0/l.xcl", "Include \".\\Inc1\\l.xcl\"\r\nSetVar \"A\", \"1\"\r\n"},
        {"Inc0/Inc1/l.xcl", "Include \".\\Inc2\\l.xcl\"\r\nSetVar \"B\", \"1\"\r\n"},
        {"Inc0/Inc1/Inc2/l.xcl", "SetVar \"C\", \"1\"\r\n"},
        {"Inc3/l.xcl", "SetVar \"C\", \"1\"\r\n"}},
       {"C", "B", "A", "C"}},
  };
  for (const Case& c : cases) {
    fs::remove_all(Src());
    fs::remove_all(Cd());
    sources.RemoveAll();
    destinations.RemoveAll();
    prompts = ScriptedPrompts();
    std::string top = "Include \"" + c.lists[0].first + "\"\r\n";
    // The second case includes the innermost list once more from the top.
    if (c.lists.size() == 3) top += "Include \"" + c.lists[2].first + "\"\r\n";
    for (char& ch : top)
      if (ch == '/') ch = '\\';
    Put(Src() / "top.xcl", top);
    for (const auto& [path, text] : c.lists) Put(Src() / path, text);
    ASSERT_EQ(Rewrite("top.xcl"), CD_REWRITE_DONE) << c.name;
    EXPECT_TRUE(prompts.asked.empty()) << c.name;
    EXPECT_TRUE(prompts.errors.empty()) << c.name;
    for (const auto& [path, text] : c.written) EXPECT_EQ(ReadText(Cd() / path), text) << c.name << ": " << path;

    // The CD's list as a run takes it: every list once, in the order of the source.
    const RunResult r = f.Run({"-silent", f.WindowsForm(Cd() / "top.xcl"), f.WindowsForm(f.root / "cd.log")});
    const std::string log = ReadText(f.root / "cd.log");
    EXPECT_EQ(r.status, 0) << c.name << "\n" << r.err << log;
    EXPECT_EQ(log.find("bindet sich selbst ein"), std::string::npos) << c.name << "\n" << log;
    size_t at = 0;
    for (const std::string& name : c.ran) {
      const size_t next = log.find("SetVar \"" + name + "\", \"1\" ERFOLGREICH", at);
      EXPECT_NE(next, std::string::npos) << c.name << ": " << name << "\n" << log;
      if (next != std::string::npos) at = next + 1;
    }
  }
}

// A copied sub-list whose JT000 line names that sub-list itself is told as a list that names
// itself, not as a missing file.
TEST_F(CDRewrite, ASubListThatNamesItselfIsSaidToDoSo) {
  Put(Src() / "rt.xcl", "JT000 \"CreateStructure\", \"SourceFile='rt.xcl' DestinationPath='C:\\rt' Start=0\"\r\n");
  Put(Src() / "top.xcl", "JT000 \"CreateStructure\", \"SourceFile='rt.xcl' DestinationPath='C:\\rt' Start=0\"\r\n");
  EXPECT_EQ(Rewrite("top.xcl"), CD_REWRITE_DONE);
  ASSERT_EQ(prompts.errors.size(), 1u);
  EXPECT_EQ(prompts.errors[0], "Die Befehlsliste \"" + std::string(W(Src() / "rt.xcl")) +
                                   "\" nennt sich selbst (direkt oder über andere Befehlslisten) und wird nicht auf "
                                   "die CD übernommen.");
  EXPECT_TRUE(prompts.asked.empty());
}

// Links planted in the CD folder lead no write outside it: one in place of a folder of the tree
// ends the rewrite with the folder's name, one in place of the rewritten list is replaced.
TEST_F(CDRewrite, PlantedLinksInTheCDFolderAreNeverWrittenThrough) {
  Put(Src() / "rt" / "sys.bin", "SYS");
  Put(f.root / "victim.xcl", "VICTIM");
  fs::create_directories(f.root / "elsewhere");
  Put(Src() / "top.xcl", "CFRestoreFiles \"rt\", \"*\", \"\"\r\n");
  fs::create_directories(Cd());
  fs::create_symlink(f.root / "victim.xcl", Cd() / "top.xcl");
  fs::create_directory_symlink(f.root / "elsewhere", Cd() / "CFRestoreFiles0");
  EXPECT_EQ(Rewrite("top.xcl"), CD_REWRITE_ABORTED);
  ASSERT_EQ(prompts.errors.size(), 1u);
  EXPECT_NE(prompts.errors[0].find("CFRestoreFiles0"), std::string::npos) << prompts.errors[0];
  EXPECT_TRUE(fs::is_empty(f.root / "elsewhere"));
  EXPECT_EQ(ReadText(f.root / "victim.xcl"), "VICTIM");
  EXPECT_FALSE(fs::is_symlink(Cd() / "top.xcl"));
  fs::remove(Cd() / "CFRestoreFiles0");
  prompts = ScriptedPrompts();
  EXPECT_EQ(Rewrite("top.xcl"), CD_REWRITE_DONE);
  EXPECT_EQ(ReadText(Cd() / "CFRestoreFiles0" / "sys.bin"), "SYS");
  EXPECT_EQ(ReadText(f.root / "victim.xcl"), "VICTIM");
}

}  // namespace

}  // namespace test_cd_rewrite
