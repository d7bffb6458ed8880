// The keyword table: which words the interpreter knows, how a keyword finds its row, and which rows
// take a parser.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "engine/parse/keywords.h"
#include "parse_describe.h"

namespace {

// The id of a row must equal its index, because other code picks rows with g_XclKeywords[id].
// Comparing addresses and not texts shows that the search stops at this very row and not at an
// earlier one that also matches.
TEST(ParseKeywords, EveryRowIsFoundByItsOwnKeywordInAnyCase) {
  for (int i = 0; i < XCLK_COUNT; ++i) {
    const TXclKeywordRow& row = g_XclKeywords[i];
    EXPECT_EQ(row.id, i) << row.keyword;
    EXPECT_EQ(FindXclKeyword(row.keyword), &row) << row.keyword;
    CString lower(row.keyword), upper(row.keyword);
    lower.MakeLower();
    upper.MakeUpper();
    EXPECT_EQ(FindXclKeyword(lower), &row) << lower.GetString();
    EXPECT_EQ(FindXclKeyword(upper), &row) << upper.GetString();
  }
}

// Words one letter too long or too short must not match. Some keywords begin with another one, as
// ConnectionChange does with Connection, so a search by prefix could return the wrong row.
TEST(ParseKeywords, WholeWordsOnly) {
  const char* unknown[] = {"", "Remarks", "Connectio", "Wai", "Download2", "CFRestoreFile", "IFF", "GO TO"};
  for (const char* w : unknown) EXPECT_EQ(FindXclKeyword(w), nullptr) << w;
  EXPECT_EQ(FindXclKeyword("connectionchange")->id, XCLK_CONNECTION_CHANGE);
  EXPECT_EQ(FindXclKeyword("CFCreateImageFromCF")->id, XCLK_CF_CREATE_IMAGE_FROM_CF);
}

// The interpreter knows 75 keywords, among them these that no line editor edits; that the others
// are the editable ones is the window table's test (tests/app/test_keyword_tables.cpp).
TEST(ParseKeywords, TableHoldsTheKeywordsWithoutAnEditableLine) {
  // A set drops duplicates, so a keyword that stood in two rows would lower the count.
  std::set<std::string> table;
  for (const TXclKeywordRow& row : g_XclKeywords) table.insert(row.keyword);
  EXPECT_EQ(table.size(), 75u);
  for (const char* k : {"CurrentConnection", "WaitForReconnection", "PLCStatus", "MemoryInfo", "SSWVersion",
                        "CPUType", "GetDateAndTime", "TaskList", "StopQapMan", "CFInfo", "OnErrorResume",
                        "OnErrorBreak", "ClearError", "GOTO", "@START@", "@END@"})
    EXPECT_EQ(table.count(k), 1u) << k;
}

// The two sets must be equal, so the test fails both when a row loses its parser and when one of
// these gains one.
TEST(ParseKeywords, RowsWithoutParser) {
  std::set<std::string> none;
  for (const TXclKeywordRow& row : g_XclKeywords)
    if (!row.parse) none.insert(row.keyword);
  const std::set<std::string> expected = {"Remark", "Label", "@END@", "CurrentConnection", "WaitForReconnection",
                                          "CPUType", "SSWVersion", "PLCStatus", "MemoryInfo", "GetDateAndTime",
                                          "TaskList", "StopQapMan", "CFInfo", "OnErrorResume", "OnErrorBreak",
                                          "ClearError", "Menu"};
  EXPECT_EQ(none, expected);
}

// The command-object keywords read their lines with the CXCLLine readers.
TEST(ParseKeywords, CommandObjectRowsUseTheLineReaders) {
  // Calling rfind with position 0 tests whether the name starts with "CXCLLine::".
  for (EXclKeyword id : {XCLK_GET_MODULE_VERSION, XCLK_START_QAPMAN, XCLK_MESSAGE_BOX, XCLK_INPUT_BOX,
                         XCLK_SET_VAR, XCLK_GET_VAR, XCLK_GOTO, XCLK_COMPARE}) {
    EXPECT_EQ(std::string(g_XclKeywords[id].parser).rfind("CXCLLine::", 0), 0u) << g_XclKeywords[id].keyword;
  }
  EXPECT_STREQ(g_XclKeywords[XCLK_JT000].parser, "ParseJT000Line");
}

// XCLK_COUNT in a case means that no row may be returned. A known keyword returns its row even
// when its line has a syntax error, so the caller can still name the command. Rows without a
// parser, such as Remark, give XCL_PARSE_OK.
TEST(ParseKeywords, ParseLineResults) {
  const struct {
    const char* line;
    int result;
    EXclKeyword id;
  } cases[] = {
      {"Download \"a.qv\", \"ROM\"", XCL_PARSE_OK, XCLK_DOWNLOAD},
      {"download \"a.qv\", \"rom\"", XCL_PARSE_OK, XCLK_DOWNLOAD},
      {"Download \"a.qv\"", XCL_PARSE_SYNTAX, XCLK_DOWNLOAD},
      {"remark \"x\"", XCL_PARSE_OK, XCLK_REMARK},
      {"Label: \"x\"", XCL_PARSE_OK, XCLK_LABEL},
      {"OnErrorResume", XCL_PARSE_OK, XCLK_ON_ERROR_RESUME},
      {"Frobnicate \"x\"", XCL_PARSE_UNKNOWN, XCLK_COUNT},
      {"", XCL_PARSE_UNKNOWN, XCLK_COUNT},
  };
  for (const auto& c : cases) {
    TXclRecord rec;
    const TXclKeywordRow* row = nullptr;
    EXPECT_EQ(ParseXclLine(c.line, TXclParseEnv(), rec, &row), c.result) << c.line;
    if (c.id == XCLK_COUNT)
      EXPECT_EQ(row, nullptr) << c.line;
    else
      EXPECT_EQ(row ? row->id : XCLK_COUNT, c.id) << c.line;
  }
  // One record serves all three calls, so each must replace what the last one left. Menu has no
  // parser and must reset the record to monostate, or the data of Stop would remain. The ASSERT
  // guards std::get, which throws when the record holds another type.
  TXclRecord rec;
  ParseXclLine("Download \"a.qv\", \"ROM\"", TXclParseEnv(), rec);
  ASSERT_TRUE(std::holds_alternative<TDownloadParams>(rec));
  EXPECT_EQ(std::get<TDownloadParams>(rec).memory, XCL_MEM_ROM);
  ParseXclLine("Stop", TXclParseEnv(), rec);
  EXPECT_TRUE(std::holds_alternative<TCpuStateParams>(rec));
  ParseXclLine("Menu \"a\", \"b\"", TXclParseEnv(), rec);
  EXPECT_TRUE(std::holds_alternative<std::monostate>(rec));
}

}  // namespace
