// Error boxes, "%1".."%3" texts and the context help.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "core/globals.h"
#include "core/ui/uihelpers.h"
#include "platform/paths.h"
#include "platform/win/commdlg.h"
#include "platform/win/msgbox.h"
#include "platform/win/seams.h"
#include "resources/resource.h"
#include "resources/resources.h"
#include "tests/support/testfolder.h"

namespace {
// Test strings in front of the program's table.
bool TestStrings(UINT id, std::string& out) {
  // Ids 901 and 902 are answered before the program's table is asked. Text 901 holds "%1" twice,
  // so a replacement that stops after the first hit shows up in the tests.
  switch (id) {
    case 901: out = "Datei %1 in %2 (%3), nochmals %1"; return true;
    case 902: out = "ohne Platzhalter"; return true;
    default: break;
  }
  // Every other id goes to the program's table. A null result returns false and leaves out as it
  // was, which is how id 999 comes to stand for a missing string.
  const char* t = FindResourceString(id);
  if (!t) return false;
  out = t;
  return true;
}

// The lookup set in SetUp is global and outlives the test object, so TearDown installs the
// program's resources again after each test.
struct StringsFixture : ::testing::Test {
  void SetUp() override { SetStringTableLookup(&TestStrings); }
  void TearDown() override { InstallResources(); }
};

namespace fs = std::filesystem;
// Points the help globals at a scratch folder tree and puts the old values back afterwards, so
// tests may change them freely.
struct HelpFixture : ::testing::Test {
  // Must stay declared before root, whose initializer reads folder.Host(); members are initialized
  // in the order of declaration.
  testsupport::TestFolder folder{"qapt-help"};
  fs::path root{folder.Host()};
  CString savedBin, savedIds;
  BOOL savedGerman;
  PFN_HTMLHELP savedHelp;
  void SetUp() override {
    // The binary folder lies three levels below "a" and the German folder directly in it, so the
    // German file is reached only by climbing from bin.
    fs::create_directories(root / "a" / "b" / "c" / "bin");
    fs::create_directories(root / "a" / "Help-de");
    savedBin = g_BinDirectory;
    savedIds = g_HelpIDsFile;
    savedGerman = g_GermanUI;
    savedHelp = g_HtmlHelp;
    // The globals hold Windows paths, while the files themselves are created through host paths.
    g_BinDirectory = HostToWindowsPath((root / "a" / "b" / "c" / "bin").c_str());
    g_HelpIDsFile = g_BinDirectory + "\\HelpIDs.txt";
    // Each line tries one form: a plain entry, a lower-case key with blanks around "=", a topic
    // with outer blanks and one inside, and a last line without a line end. Binary mode keeps the
    // "\r\n" as written.
    std::ofstream((root / "a" / "b" / "c" / "bin" / "HelpIDs.txt"), std::ios::binary)
        << "ID100=dialogs\\run.htm\r\nid10 = wrong\r\nID200=   spaced topic.htm  \r\nID300=last/line.htm";
    wintest::ClearRecords();
    wintest::ClearResponders();
  }
  void TearDown() override {
    g_BinDirectory = savedBin;
    g_HelpIDsFile = savedIds;
    g_GermanUI = savedGerman;
    g_HtmlHelp = savedHelp;
  }
  // The temporary stream closes at the end of the statement, so the file is complete on return.
  // The parent folder must already exist.
  void Touch(const fs::path& p) { std::ofstream(p) << "help"; }
};
}  // namespace

TEST_F(StringsFixture, LoadStringWithArgsReplacesInTurn) {
  struct Case {
    UINT id;
    const char *a1, *a2, *a3, *start, *expected;
  } cases[] = {
      {901, "x", "y", "z", "", "Datei x in y (z), nochmals x"},
      {901, "%2", "y", "z", "", "Datei y in y (z), nochmals y"},  // an inserted "%2" is replaced too
      {902, "x", "y", "z", "", "ohne Platzhalter"},
      {999, "x", "y", "z", "bleibt", "bleibt"},  // no string: the output stays
  };
  for (const Case& c : cases) {
    CString out = c.start;
    // The arguments are replaced one after the other over the whole text. With a1 = "%2" the first
    // pass gives "Datei %2 in %2 (%3), nochmals %2", and the second then turns all three "%2" into
    // "y".
    LoadStringWithArgs(out, c.id, c.a1, c.a2, c.a3);
    EXPECT_EQ(out, c.expected) << c.id;
  }
}

TEST_F(StringsFixture, ErrorBoxesShowTheTextWithCaptionAndErrorIcon) {
  wintest::ClearRecords();
  ShowErrorString(nullptr, 902);
  ShowErrorFormat1(nullptr, 901, "%2");  // one pass: the inserted "%2" stays
  ShowErrorFormat2(nullptr, 901, "x", "y");
  ShowErrorString(nullptr, 999);
  auto boxes = wintest::MessageBoxes();
  // This has to stop the test on a mismatch, because the loop below indexes texts[] by the number
  // of boxes.
  ASSERT_EQ(boxes.size(), 4u);
  // Placeholders without an argument stay in the text, and an id without a string still brings up
  // a box, with empty text.
  const char* texts[] = {"ohne Platzhalter", "Datei %2 in %2 (%3), nochmals %2", "Datei x in y (%3), nochmals x", ""};
  for (size_t i = 0; i < boxes.size(); ++i) {
    EXPECT_EQ(boxes[i].text, texts[i]);
    EXPECT_EQ(boxes[i].caption, "QAP Transfer");
    EXPECT_EQ(boxes[i].type & MB_ICONMASK, MB_ICONERROR);
  }
}

TEST_F(HelpFixture, TopicFromHelpIdFile) {
  struct Case {
    int id;
    const char* topic;
  } cases[] = {{100, "dialogs\\run.htm"}, {10, ""}, {200, "spaced topic.htm"}, {300, "last/line.htm"}, {7, ""}};
  // Id 10 must yield nothing: "ID100" only begins with its key, and the "id10 " line does not
  // count as a match.
  for (const Case& c : cases) EXPECT_EQ(GetHelpContextTopic(c.id), c.topic) << c.id;
  g_HelpIDsFile = g_BinDirectory + "\\missing.txt";
  EXPECT_EQ(GetHelpContextTopic(100), "");
}

TEST_F(HelpFixture, ShowHelpFindsTheFileAndOpensTheTopic) {
  // No help file anywhere: the error box names it.
  ShowHelp(100);
  auto boxes = wintest::MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, FindResourceString(IDS_HELP_FILE_MISSING));
  EXPECT_EQ(boxes[0].caption, "QAP Transfer");
  EXPECT_TRUE(wintest::HelpCalls().empty());

  // German help three folders up wins over the file in the binary folder.
  Touch(root / "a" / "b" / "c" / "bin" / "QAPTransfer.chm");
  // Both files now exist, so the calls below show which one is preferred and not merely which one
  // is found.
  Touch(root / "a" / "Help-de" / "QAPTransfer.chm");
  g_GermanUI = TRUE;
  g_HtmlHelp = &HtmlHelp;
  CString german = HostToWindowsPath((root / "a" / "Help-de" / "QAPTransfer.chm").c_str());
  struct Case {
    int id;
    UINT command;
    CString file;
  } cases[] = {
      {0, HH_DISPLAY_TOC, german},
      {1, HH_DISPLAY_INDEX, german},
      {100, HH_DISPLAY_TOPIC, german + "::/dialogs\\run.htm"},
      {4711, HH_DISPLAY_TOC, german},  // no topic: the contents
  };
  for (const Case& c : cases) {
    // Clears the calls of the previous case; without it the count of exactly one would fail from
    // the second case on.
    wintest::ClearRecords();
    ShowHelp(c.id);
    auto calls = wintest::HelpCalls();
    ASSERT_EQ(calls.size(), 1u) << c.id;
    EXPECT_EQ(calls[0].file, c.file) << c.id;
    EXPECT_EQ(calls[0].command, c.command) << c.id;
  }
  // English interface: the German folder is not looked at; the binary folder's file is used, and
  // without the help viewer it is opened with the shell.
  g_GermanUI = FALSE;
  g_HtmlHelp = nullptr;
  wintest::ClearRecords();
  ShowHelp(100);
  auto calls = wintest::HelpCalls();
  ASSERT_EQ(calls.size(), 1u);
  // The recorded file is the bare path: id 100 has a topic, but no "::/" part is added when the
  // viewer is absent.
  EXPECT_EQ(calls[0].file, HostToWindowsPath((root / "a" / "b" / "c" / "bin" / "QAPTransfer.chm").c_str()));
  EXPECT_TRUE(wintest::MessageBoxes().empty());
}
