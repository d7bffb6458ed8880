// Script variables: the table and the substitution of placeholders in a line.
#include <gtest/gtest.h>

#include "engine/run/scriptvars.h"

namespace {

// The tests set script variables in a table, look them up and replace placeholders of the form
// <name> in a command line. The table is filled first, then SubstituteScriptVariables changes the
// line in place and returns a code. Names are compared exactly, and a placeholder without a
// matching variable stays in the text.
TEST(ParseScriptVars, TableKeepsOrderAndComparesExactly) {
  CXCLVariableTable t;
  t.SetVariable("a", "1");
  t.SetVariable("b", "2");
  t.SetVariable("a", "3");  // keeps its place
  t.SetVariable("A", "4");  // another variable
  ASSERT_EQ(t.GetSize(), 3);
  EXPECT_EQ(t.GetAt(0).name, "a");
  EXPECT_EQ(t.GetAt(0).value, "3");
  EXPECT_EQ(t.GetAt(2).name, "A");
  // A failed lookup must leave the caller's value alone, so the string starts with a text that can
  // be recognised.
  CString v("kept");
  EXPECT_FALSE(t.GetVariable("B", v));
  EXPECT_EQ(v, "kept");
  EXPECT_TRUE(t.GetVariable("A", v));
  EXPECT_EQ(v, "4");
  t.RemoveAll();
  EXPECT_EQ(t.GetSize(), 0);
  EXPECT_FALSE(t.GetVariable("a", v));
}

TEST(ParseScriptVars, Substitution) {
  const struct {
    const char* line;
    const char* result;
    int code;
    bool emptyName;  // a variable with the empty name is set
  } cases[] = {
      {"Wait \"<a><b>\"", "Wait \"1<b>\"", XCL_SUBST_OK, false},
      {"<a><a>", "11", XCL_SUBST_OK, false},
      {"<A>", "upper", XCL_SUBST_OK, false},
      {"<Aa>", "<Aa>", XCL_SUBST_OK, false},
      {"x<>y", "x<>y", XCL_SUBST_OK, false},
      {"x<>y", "xEy", XCL_SUBST_OK, true},
      {"<self>!", "<self>!", XCL_SUBST_OK, false},  // an inserted value is not scanned again
      {"x < y > z", "x < y > z", XCL_SUBST_OK, false},
      {"<<a>", "<<a>", XCL_SUBST_OK, false},  // the name is "<a"
      {"<a", "<a", XCL_SUBST_OK, false},
      {"<a>>", "1>", XCL_SUBST_OK, false},
      {"<gone><a>", "<gone>1", XCL_SUBST_OK, false},
      {"Download \"<path>\\m.qv\", \"ROM\"", "Download \"C:\\x\\m.qv\", \"ROM\"", XCL_SUBST_OK, false},
      {"Download \"<empty>m.qv\", \"ROM\"", "Download \"m.qv\", \"ROM\"", XCL_SUBST_OK, false},
      {"", "", XCL_SUBST_OK, false},
      // A value with a double quote would change the line's arguments.
      {"SetVar \"n\", \"<q>\"", "SetVar \"n\", \"x\"y\"", XCL_SUBST_QUOTE, false},
      {"Remark \"<q>\"", "Remark \"x\"y\"", XCL_SUBST_QUOTE, false},
  };
  // Every case gets a new table, so the empty-name variable of one case cannot change how <> is
  // treated in the next.
  for (const auto& c : cases) {
    CXCLVariableTable t;
    t.SetVariable("a", "1");
    t.SetVariable("A", "upper");
    t.SetVariable("self", "<self>");
    t.SetVariable("q", "x\"y");
    t.SetVariable("path", "C:\\x");
    t.SetVariable("empty", "");
    if (c.emptyName) t.SetVariable("", "E");
    CString line(c.line);
    EXPECT_EQ(SubstituteScriptVariables(line, t), c.code) << c.line;
    // The line is checked for error codes too: with XCL_SUBST_QUOTE the value x"y has still been
    // inserted.
    EXPECT_EQ(line, c.result) << c.line;
  }
}

// The result of a command reaches a condition as an ordinary variable, so <XCLLastResult> becomes
// E#4808 before the IF line is evaluated.
TEST(ParseScriptVars, LastResultVariable) {
  CXCLVariableTable t;
  t.SetVariable(XCL_LAST_RESULT_VARIABLE, "E#4808");
  CString line("IF \"<XCLLastResult>\" GOTO \"Offline\"");
  EXPECT_EQ(SubstituteScriptVariables(line, t), XCL_SUBST_OK);
  EXPECT_EQ(line, "IF \"E#4808\" GOTO \"Offline\"");
}

}  // namespace
