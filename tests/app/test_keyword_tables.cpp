// The keyword window table (editors/keywordwindows.h) against the keyword table, the editor
// registry and the readers that walk it (insert commands, the edit of a row, the help topics, the
// menu editor's popup, the editable test): a row that names a keyword wrongly, or a keyword the
// user writes without its row, fails here.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "app/qaptransfer.h"
#include "app/shellcommands.h"
#include "editors/editorentries.h"
#include "editors/editorregistry.h"
#include "editors/keywordwindows.h"
#include "editors/menudlg.h"
#include "engine/parse/keywords.h"

namespace test_keyword_tables {

namespace {

bool IsRowId(EXclKeyword id) { return id >= 0 && id < XCLK_COUNT; }

// Every keyword of the table except those given.
std::set<std::string> KeywordsExcept(std::set<std::string> left) {
  std::set<std::string> all;
  for (const TXclKeywordRow& row : g_XclKeywords)
    if (!left.count(row.keyword)) all.insert(row.keyword);
  return all;
}

// The keywords no line editor edits (and the include markers, which have no row).
const std::set<std::string> kWithoutEditor = {"@START@",        "@END@",         "CurrentConnection", "WaitForReconnection",
                                              "CPUType",        "SSWVersion",    "PLCStatus",         "MemoryInfo",
                                              "GetDateAndTime", "TaskList",      "StopQapMan",        "CFInfo",
                                              "OnErrorResume",  "OnErrorBreak",  "ClearError"};

TEST(KeywordTables, EveryKeywordAUserWritesHasOneRow) {
  std::set<std::string> rows;
  for (const TKeywordWindow& w : KeywordWindows()) {
    ASSERT_TRUE(IsRowId(w.keyword)) << w.keyword;
    EXPECT_TRUE(rows.insert(XclKeywordName(w.keyword)).second) << XclKeywordName(w.keyword) << " has two rows";
    EXPECT_EQ(FindKeywordWindow(w.keyword), &w) << XclKeywordName(w.keyword);
  }
  EXPECT_EQ(rows, KeywordsExcept({"@START@", "@END@"}));
  EXPECT_EQ(FindKeywordWindow(XCLK_START_MARKER), nullptr);
  EXPECT_EQ(FindKeywordWindowByName("@END@"), nullptr);
}

TEST(KeywordTables, InsertCommandsCoverTheKeywordsAUserWrites) {
  CEditorRegistry editors;
  RegisterAllEditors(editors);
  std::set<std::string> inserted;
  std::set<UINT> commands;
  for (const TKeywordWindow& w : KeywordWindows()) {
    const TXclKeywordRow& row = g_XclKeywords[w.keyword];
    EXPECT_EQ(w.insertCommand == 0, w.insert == INSERT_NONE) << row.keyword << ": a command says how it inserts";
    if (!w.insertCommand) continue;
    EXPECT_TRUE(commands.insert(w.insertCommand).second) << row.keyword << ": command " << w.insertCommand << " twice";
    EXPECT_EQ(FindInsertCommandWindow(w.insertCommand), &w) << row.keyword;
    inserted.insert(row.keyword);
    if (w.insert == INSERT_FIXED)
      EXPECT_EQ(row.parse, nullptr) << row.keyword << ": a bare keyword is a keyword without arguments";
    else
      EXPECT_TRUE(editors.HasEditor(row.keyword)) << row.keyword << ": no editor under its name";
  }
  // The include markers are written by the reader; the one variable-list command inserts all four.
  EXPECT_EQ(inserted, KeywordsExcept({"@START@", "@END@", "VariableListLocal", "VariableListAll", "VariableListFile"}));
  EXPECT_EQ(FindInsertCommandWindow(0), nullptr);
}

TEST(KeywordTables, TheEditTableIsWhatTheEditorsRegister) {
  CEditorRegistry editors;
  RegisterAllEditors(editors);
  std::set<std::string> editable;
  for (const TXclKeywordRow& row : g_XclKeywords) {
    CString lower(row.keyword);
    lower.MakeLower();
    const TKeywordWindow* found = FindKeywordWindowByName(lower);
    const bool opens = found && found->open;
    EXPECT_EQ(opens, editors.HasEditor(row.keyword)) << row.keyword;
    if (found) EXPECT_EQ(found->open != nullptr, found->confirm != nullptr) << row.keyword << ": open and confirm go together";
    if (!opens) continue;
    EXPECT_EQ(found->keyword, row.id);
    editable.insert(row.keyword);
  }
  EXPECT_EQ(editable, KeywordsExcept(kWithoutEditor));
}

TEST(KeywordTables, EachKeywordHasAHelpTopicOfItsOwn) {
  std::set<UINT> topics;
  std::set<std::string> without;
  for (const TXclKeywordRow& row : g_XclKeywords) {
    const UINT topic = HelpTopicOfKeyword(row.keyword);
    if (topic == 0) {
      without.insert(row.keyword);
      continue;
    }
    EXPECT_GE(topic, 100u) << row.keyword;
    EXPECT_TRUE(topics.insert(topic).second) << row.keyword << " shares topic " << topic;
  }
  EXPECT_EQ(without, (std::set<std::string>{"@START@", "@END@", "BackupModules"}));
}

// The menu editor's entries: a bare keyword is a keyword of the table written as the table
// writes it, an editor is one the editors register.
TEST(KeywordTables, MenuEditorEntriesNameKeywordsAndRegisteredEditors) {
  CEditorRegistry editors;
  RegisterAllEditors(editors);
  int bare = 0, edited = 0;
  for (const TKeywordWindow& w : KeywordWindows()) {
    if (!w.insertCommand) continue;
    const char* name = XclKeywordName(w.keyword);
    CString keyword, editor;
    if (!CMenuDefinitionDlg::PopupAction(w.insertCommand, keyword, editor)) continue;
    if (!keyword.IsEmpty()) {
      ++bare;
      const TXclKeywordRow* row = FindXclKeyword(keyword);
      ASSERT_NE(row, nullptr) << name << ": " << keyword.GetString();
      EXPECT_STREQ(keyword.GetString(), row->keyword) << name;
      EXPECT_EQ(editor, "") << name;
    } else {
      ++edited;
      EXPECT_TRUE(editors.HasEditor(editor)) << name << ": no editor under " << editor.GetString();
    }
  }
  EXPECT_EQ(bare, 14);
  EXPECT_EQ(edited, 50);
}

// The rows whose lines can be edited, and the keywords the interpreter knows beside them.
TEST(KeywordTables, EditableRowsAndTheOthersAreTheKeywordTable) {
  std::set<std::string> editable;
  for (const TKeywordWindow& w : KeywordWindows())
    if (w.lineEdit == LINE_EDITABLE) editable.insert(XclKeywordName(w.keyword));
  EXPECT_EQ(editable.size(), 59u);
  std::set<std::string> others = kWithoutEditor;
  others.insert("GOTO");
  EXPECT_EQ(editable, KeywordsExcept(others));
}

// The editable test is a case-sensitive prefix test in which the longest keyword a line begins
// with decides.
TEST(KeywordTables, EditableLinesByTheKeywordTheyBeginWith) {
  const struct {
    const char* line;
    BOOL editable;
  } cases[] = {
      {"Wait \"5\"", TRUE},
      {"Wait", TRUE},
      {"WaitFor \"x\"", TRUE},  // begins with "Wait", not with "WaitForReconnection"
      {"StopQapMan", TRUE},     // a prefix test: begins with "Stop"
      {"WaitForReconnection", FALSE},
      {"WaitForReconnection \"x\"", FALSE},
      {"CurrentConnection", FALSE},
      {"ConnectionChange \"NOCHANGE\"", TRUE},
      {"wait \"5\"", FALSE},
      {"download \"a\", \"ROM\"", FALSE},
      {"", FALSE},
      {"Remark \"x\"", TRUE},
      {"Remark \"x", TRUE},
      {"Remark \"\"", TRUE},
      {"remark \"x\"", FALSE},
      {"Remark x", TRUE},
      {"Remark", TRUE},
      {"CFCreateImageFromCF \"1\", \"a.zp2\"", TRUE},
      {"MessageBox \"a\"", TRUE},
      {"GOTO \"x\"", FALSE},
      {"PLCStatus", FALSE},
      {"@START@ \"a.xcl\"", FALSE},
  };
  for (const auto& c : cases) EXPECT_EQ(IsEditableCommandLine(c.line), c.editable) << c.line;
  EXPECT_FALSE(IsEditableCommandLine(nullptr));
}

}  // namespace

}  // namespace test_keyword_tables
