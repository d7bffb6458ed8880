// Cutting a command line into keyword and arguments; the editable and remark tests; option items.
#include <gtest/gtest.h>

#include <climits>

#include "engine/parse/keywords.h"
#include "engine/parse/xclline.h"

namespace {

// The tests feed command lines to the functions that cut them into a keyword, quoted arguments and
// KEY=value options. GetCommandArgument chooses its rule by keyword, with special ones for Remark,
// Message, Title, Menu and Call, while CXCLLine and GetQuotedArgument count quote pairs for every
// keyword. Most tests are tables of lines with expected results, and the argument tables share
// CheckArgs. Counting and replacing arguments, remark lines and number conversion are covered as
// well.
struct KeywordCase {
  const char* line;
  const char* interpreter; // ExtractKeyword
  const char* holder;      // CXCLLine::GetKeyword
};

// The two readers agree on ordinary lines but not on colons. ExtractKeyword drops a single one at
// the end, so "a::" gives "a:" and a lone colon remains; the holder returns "a" and an empty
// keyword.
TEST(ParseSyntax, KeywordRules) {
  const KeywordCase cases[] = {
      {"Download \"a.qv\", \"ROM\"", "Download", "Download"},
      {"Label: \"Loop\"", "Label", "Label"},
      {"::", ":", ""},
      {":", ":", ""},
      {"a::", "a:", "a"},
      {"Remark\"x\"", "Remark", "Remark"},
      {"Wait\t\"5\"", "Wait\t", "Wait"},  // only the holder stops at a TAB
      {"Coldstart", "Coldstart", "Coldstart"},
      {"", "", ""},
      {" \"x\"", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ExtractKeyword(c.line), c.interpreter) << c.line;
    EXPECT_EQ(CXCLLine(c.line).GetKeyword(), c.holder) << c.line;
  }
}

// A null value and an empty one differ: "" is an argument that is present without text, and the
// call must return TRUE for it.
struct ArgCase {
  const char* line;
  int n;
  const char* value; // null: missing
};

void CheckArgs(const ArgCase* cases, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const ArgCase& c = cases[i];
    // The old content makes it visible when a missing argument is not cleared.
    CString out("stale");
    BOOL got = GetCommandArgument(c.line, c.n, out);
    if (c.value) {
      EXPECT_TRUE(got) << c.line << " #" << c.n;
      EXPECT_EQ(out, c.value) << c.line << " #" << c.n;
    } else {
      EXPECT_FALSE(got) << c.line << " #" << c.n;
      EXPECT_EQ(out, "") << "a missing argument leaves an empty text: " << c.line;
    }
  }
}

// Argument n is the text inside the n-th pair of quotes. What stands between pairs is not checked,
// so in "a" junk "b" the second argument is b. A pair without its closing quote does not count,
// and n below 1 finds nothing.
TEST(ParseSyntax, GeneralArgumentRule) {
  const ArgCase cases[] = {
      {"Download \"a.qv\",\"ROM\"", 1, "a.qv"},
      {"Download \"a.qv\",\"ROM\"", 2, "ROM"},
      {"Download \"a.qv\" , \"ROM\"", 2, "ROM"},
      {"Download \"a.qv\", \"ROM\", \"\"", 3, ""},
      {"Download \"a.qv\", \"ROM\", \"\"", 4, nullptr},
      {"Download \"a.qv\", \"ROM", 2, nullptr},
      {"Download \" a b \"", 1, " a b "},  // never trimmed
      {"Download \"a\" junk \"b\"", 2, "b"},
      {"Download \"a\"", 0, nullptr},
      {"Download \"a\"", -1, nullptr},
      {"Download", 1, nullptr},
      {"Menu \"x\", \"y\"", 1, "x"},
      {"Call \"tool\"", 1, "tool"},
  };
  CheckArgs(cases, std::size(cases));
}

// The argument number has no influence here: 1, 2 and 3 all return the text between the outermost
// quotes. With a single quote there is no such text and the argument is missing.
TEST(ParseSyntax, RemarkMessageTitleTakeFirstToLastQuote) {
  const ArgCase cases[] = {
      {"Remark \"He said \"yes\"\"", 1, "He said \"yes\""},
      {"Remark \"He said \"yes\"\"", 3, "He said \"yes\""},
      {"remark \"a\", \"b\"", 2, "a\", \"b"},  // keyword compared without case
      {"Message \"only", 1, nullptr},
      {"Message", 1, nullptr},
      {"Title \"\"", 1, ""},
  };
  CheckArgs(cases, std::size(cases));
}

// The second argument is itself a command with quotes and commas, so it runs to the last quote
// before an optional CONN_ONLY item. That item is recognised in any letter case and is never taken
// as the command, so Menu "a", "CONN_ONLY" has no second argument.
TEST(ParseSyntax, MenuRule) {
  const ArgCase cases[] = {
      {"Menu \"Stop\", \"Stop \"5\"\", \"CONN_ONLY\"", 1, "Stop"},
      {"Menu \"Stop\", \"Stop \"5\"\", \"CONN_ONLY\"", 2, "Stop \"5\""},
      {"Menu \"Stop\", \"Stop \"5\"\", \"CONN_ONLY\"", 3, "CONN_ONLY"},
      {"Menu \"Stop\", \"Stop \"5\"\"", 2, "Stop \"5\""},
      {"Menu \"Stop\", \"Stop \"5\"\"", 3, nullptr},
      {"Menu \"Stop\", \"Stop\", \"conn_only\"", 3, "conn_only"},
      {"Menu \"Run\", \"Download \"a.qv\", \"ROM\"\"", 2, "Download \"a.qv\", \"ROM\""},
      {"Menu \"a\", \"CONN_ONLY\"", 2, nullptr},
      {"Menu \"a\"", 2, nullptr},
      {"Menu", 3, nullptr},
  };
  CheckArgs(cases, std::size(cases));
}

// A last item with HideWindow= is the third argument only if an arguments item stands before it;
// alone it is returned as the second. Commas and quotes inside the program arguments do not split
// them.
TEST(ParseSyntax, CallRule) {
  const ArgCase cases[] = {
      {"Call \"tool.exe\", \"-a, -b\", \"HideWindow=1\"", 2, "-a, -b"},
      {"Call \"tool.exe\", \"-a, -b\", \"HideWindow=1\"", 3, "HideWindow=1"},
      {"Call \"tool.exe\", \"-a -b\"", 2, "-a -b"},
      {"Call \"tool.exe\", \"-a -b\"", 3, nullptr},
      // Two commas but no options item: the arguments keep their comma.
      {"Call \"tool.exe\", \"-a, -b\"", 2, "-a, -b"},
      {"Call \"tool.exe\", \"-a, -b\"", 3, nullptr},
      {"Call \"tool.exe\", \"-f \"x y\", -g\", \"hidewindow=0\"", 2, "-f \"x y\", -g"},
      {"Call \"tool.exe\", \"\", \"HideWindow=1\"", 2, ""},
      {"Call \"tool.exe\", \"HideWindow=1\"", 2, "HideWindow=1"},
      {"Call \"tool.exe\", \"HideWindow=1\"", 3, nullptr},
      {"Call \"tool.exe\"", 2, nullptr},
  };
  CheckArgs(cases, std::size(cases));
}

// The holder and GetQuotedArgument read every keyword by the general rule; a failure leaves the result.
TEST(ParseSyntax, HolderUsesTheGeneralRule) {
  CXCLLine line("Remark \"a\" \"b\"");
  CString r("kept");
  EXPECT_TRUE(line.GetArgument(2, r));
  EXPECT_EQ(r, "b");
  EXPECT_FALSE(line.GetArgument(3, r));
  EXPECT_EQ(r, "b");
  EXPECT_TRUE(GetQuotedArgument("Menu \"x\", \"Stop \"5\"\"", 2, r));
  // The pair closes at the inner quote, so the nested command is cut after the blank.
  // GetCommandArgument would return Stop "5" for the same line.
  EXPECT_EQ(r, "Stop ");
  EXPECT_FALSE(GetQuotedArgument("Menu \"x\"", 2, r));
  EXPECT_EQ(r, "Stop ");
}

// Only complete pairs count: five quotes make 2 arguments, and six quotes in a row make 3 empty
// ones.
TEST(ParseSyntax, CountQuotedArguments) {
  const struct {
    const char* line;
    int count;
  } cases[] = {{"", 0}, {"Stop", 0}, {"A \"", 0}, {"A \"\"", 1}, {"A \"a\", \"b\", \"c", 2}, {"A \"\"\"\"\"\"", 3}};
  for (const auto& c : cases) EXPECT_EQ(CountQuotedArguments(c.line), c.count) << c.line;
}

// Only the text between the n-th pair of quotes is exchanged. If that pair does not exist, because
// n is 0 or too large or a quote is missing, the line is returned as it was.
TEST(ParseSyntax, ReplaceQuotedArgument) {
  const struct {
    const char* line;
    int n;
    const char* text;
    const char* result;
  } cases[] = {
      {"Include \"C:\\lists\\a.xcl\"", 1, ".\\a.xcl", "Include \".\\a.xcl\""},
      {"Include \"C:\\lists\\a.xcl\"", 2, "x", "Include \"C:\\lists\\a.xcl\""},
      {"Download \"a.qv\", \"ROM\"", 2, "RAM", "Download \"a.qv\", \"RAM\""},
      {"Download \"\", \"ROM\"", 1, "b.qv", "Download \"b.qv\", \"ROM\""},
      {"Download \"a.qv\", \"ROM\"", 0, "x", "Download \"a.qv\", \"ROM\""},
      {"Download \"a.qv", 1, "x", "Download \"a.qv"},
  };
  for (const auto& c : cases) {
    CString line(c.line);
    EXPECT_EQ(ReplaceQuotedArgument(line, c.n, c.text), c.result) << c.line;
    EXPECT_EQ(line, c.line) << "the input stays unchanged";
  }
}

// The editable test belongs to the window side (editors/keywordwindows.h, tested with its table);
// the same lines here for the remark test.
TEST(ParseSyntax, RemarkLines) {
  // A remark needs the exact spelling Remark and at least one character of text after the quote.
  // The closing quote is not required, so Remark "x counts and Remark "" does not.
  const struct {
    const char* line;
    BOOL remark;
  } cases[] = {
      {"Wait \"5\"", FALSE},
      {"StopQapMan", FALSE},
      {"WaitForReconnection", FALSE},
      {"CurrentConnection", FALSE},
      {"wait \"5\"", FALSE},
      {"", FALSE},
      {"Remark \"x\"", TRUE},
      {"Remark \"x", TRUE},
      {"Remark \"\"", FALSE},
      {"remark \"x\"", FALSE},
      {"Remark x", FALSE},
      {"Remark", FALSE},
      {"CFCreateImageFromCF \"1\", \"a.zp2\"", FALSE},
      {"GOTO \"x\"", FALSE},
      {"@START@ \"a.xcl\"", FALSE},
  };
  for (const auto& c : cases) EXPECT_EQ(IsRemarkLine(c.line), c.remark) << c.line;
}

// The two readers differ at the edges. GetOptionValue accepts a quoted value without its closing
// quote but reports an empty value as not found; GetOptionValueString does the opposite. Neither
// finds a key at the very end of the text.
TEST(ParseSyntax, OptionValues) {
  const struct {
    const char* text;
    const char* key;
    BOOL found;        // GetOptionValue
    const char* value;
    BOOL foundString;  // GetOptionValueString
  } cases[] = {
      {"IP=10.0.0.2 PN=11159", "PN=", TRUE, "11159", TRUE},
      {"IP=10.0.0.2 PN=11159", "ip=", TRUE, "10.0.0.2", TRUE},
      {"FILESYSTEM=AUTO SYSTEM=64", "SYSTEM=", TRUE, "64", TRUE},  // not inside FILESYSTEM=
      {"FILESYSTEM=AUTO", "SYSTEM=", FALSE, "", FALSE},
      {"SourcePath='C:\\x y' Start=1", "SourcePath=", TRUE, "C:\\x y", TRUE},
      {"SourcePath='C:\\x y", "SourcePath=", TRUE, "C:\\x y", FALSE},  // no closing quote
      {"Start= x", "Start=", FALSE, "", TRUE},                          // empty value
      {"x Start=", "Start=", FALSE, "", FALSE},                         // key at the very end
      {"A=1 A=2", "A=", TRUE, "1", TRUE},                               // first occurrence
      {"", "A=", FALSE, "", FALSE},
  };
  for (const auto& c : cases) {
    CString v("stale"), s("stale");
    EXPECT_EQ(GetOptionValue(c.text, c.key, v), c.found) << c.text << " " << c.key;
    EXPECT_EQ(v, c.found ? c.value : "") << c.text << " " << c.key;
    EXPECT_EQ(GetOptionValueString(c.text, c.key, s), c.foundString) << c.text << " " << c.key;
    // The content after a failed GetOptionValueString is not compared, so these cases fix only its
    // return value.
    if (c.foundString) {
      EXPECT_EQ(s, c.value) << c.text;
    }
  }
}

// Conversion skips leading blanks, takes a sign and stops at the first other character. Text
// without digits gives 0, and numbers too large for 32 bits are held at the limits: 99999999999
// becomes INT32_MAX.
TEST(ParseSyntax, DecimalNumbers) {
  const struct {
    const char* text;
    int32_t value;
  } cases[] = {{"12abc", 12}, {"  -5", -5}, {"+7", 7}, {"x1", 0}, {"", 0},
               {"99999999999", INT32_MAX}, {"-99999999999", INT32_MIN}};
  for (const auto& c : cases) EXPECT_EQ(XclAtoi(c.text), c.value) << c.text;
}

}  // namespace
