// The tables that name keywords by their id (insert commands, the edit table, the help topics, the
// editor registrations and the menu editor's entries) against the keyword table and each other: a
// table that names a keyword no row has, or leaves out one it must hold, fails here.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "app/qaptransfer.h"
#include "app/shellcommands.h"
#include "editors/editorentries.h"
#include "editors/editorregistry.h"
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

TEST(KeywordTables, InsertCommandsCoverTheKeywordsAUserWrites) {
  CEditorRegistry editors;
  RegisterAllEditors(editors);
  std::set<std::string> inserted;
  for (int i = 0; i < GetInsertCommandCount(); ++i) {
    const TInsertCommand& c = GetInsertCommandAt(i);
    ASSERT_TRUE(IsRowId(c.keyword)) << c.name;
    const TXclKeywordRow& row = g_XclKeywords[c.keyword];
    EXPECT_TRUE(inserted.insert(row.keyword).second) << c.name << " inserts a keyword of another command";
    if (c.kind == INSERT_FIXED)
      EXPECT_EQ(row.parse, nullptr) << c.name << ": a bare keyword is a keyword without arguments";
    else
      EXPECT_TRUE(editors.HasEditor(row.keyword)) << c.name << ": no editor under " << row.keyword;
  }
  // The include markers are written by the reader; the one variable-list command inserts all four.
  EXPECT_EQ(inserted, KeywordsExcept({"@START@", "@END@", "VariableListLocal", "VariableListAll", "VariableListFile"}));
}

TEST(KeywordTables, TheEditTableIsWhatTheEditorsRegister) {
  CEditorRegistry editors;
  RegisterAllEditors(editors);
  std::set<std::string> editable;
  for (const TXclKeywordRow& row : g_XclKeywords) {
    CString lower(row.keyword);
    lower.MakeLower();
    const char* found = FindEditKeyword(lower);
    EXPECT_EQ(found != nullptr, editors.HasEditor(row.keyword)) << row.keyword;
    if (!found) continue;
    EXPECT_STREQ(found, row.keyword);
    editable.insert(found);
  }
  EXPECT_EQ(static_cast<int>(editable.size()), GetEditKeywordCount());
  EXPECT_EQ(editable, KeywordsExcept({"@START@", "@END@", "CurrentConnection", "WaitForReconnection", "CPUType",
                                      "SSWVersion", "PLCStatus", "MemoryInfo", "GetDateAndTime", "TaskList",
                                      "StopQapMan", "CFInfo", "OnErrorResume", "OnErrorBreak", "ClearError"}));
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
  for (int i = 0; i < GetInsertCommandCount(); ++i) {
    const TInsertCommand& c = GetInsertCommandAt(i);
    CString keyword, editor;
    if (!CMenuDefinitionDlg::PopupAction(c.id, keyword, editor)) continue;
    if (!keyword.IsEmpty()) {
      ++bare;
      const TXclKeywordRow* row = FindXclKeyword(keyword);
      ASSERT_NE(row, nullptr) << c.name << ": " << keyword.GetString();
      EXPECT_STREQ(keyword.GetString(), row->keyword) << c.name;
      EXPECT_EQ(editor, "") << c.name;
    } else {
      ++edited;
      EXPECT_TRUE(editors.HasEditor(editor)) << c.name << ": no editor under " << editor.GetString();
    }
  }
  EXPECT_EQ(bare, 14);
  EXPECT_EQ(edited, 50);
}

}  // namespace

}  // namespace test_keyword_tables
