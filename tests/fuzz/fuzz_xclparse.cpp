// fuzz-libs: editors
// The command-line reader and the command parsers on arbitrary lines: no crash, no read or write past
// a record field (every text field must end inside its width), bounded work per line.
#include <cstddef>
#include <cstdint>
#include <string>

#include "editors/keywordwindows.h"
#include "engine/parse/keywords.h"
#include "engine/run/scriptvars.h"
#include "engine/parse/xclline.h"
#include "tests/engine/parse_describe.h"

namespace {

// row: the parser tried on the line beside the one its keyword selects.
void ReadLine(const CString& line, const TXclKeywordRow& row) {
  ExtractKeyword(line);
  CXCLLine holder(line);
  holder.GetKeyword();
  int count = CountQuotedArguments(line);
  CString arg;
  for (int n = 0; n <= 4 && n <= count + 1; ++n) {
    GetCommandArgument(line, n, arg);
    GetQuotedArgument(line, n, arg);
    holder.GetArgument(n, arg);
  }
  ReplaceQuotedArgument(line, 1, "x");
  ReplaceQuotedArgument(line, count, "");
  IsEditableCommandLine(line);
  IsRemarkLine(line);
  GetOptionValue(line, "SYSTEM=", arg);
  GetOptionValueString(line, "Start=", arg);
  XclAtoi(line);

  TXclParseEnv env;
  env.quickFormatDefault = 1;
  env.readModuleFiles = FALSE;
  TXclRecord rec;
  ParseXclLineForEditor(line, env, rec);
  parsetest::D(rec);
  // The chosen row's parser, on the line as it is and behind the row's keyword.
  if (row.parse) {
    row.parse(line, env, rec);
    parsetest::D(rec);
  }
  ParseXclLineForEditor(CString(row.keyword) + " " + line, env, rec);
  parsetest::D(rec);
  TJT000FunctionParams jt;
  holder.ParseJT000(jt);
  CXCLLine("JT000 " + line).ParseJT000(jt);
  CString label;
  holder.ParseLabel(label);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 4096) return 0;
  // The first byte picks a keyword row; the rest is the text.
  const TXclKeywordRow& row = g_XclKeywords[data[0] % XCLK_COUNT];
  std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  // Each line of the input is one command line; the whole input also goes through substitution.
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    ReadLine(CString(text.substr(start, end - start)), row);
    start = end + 1;
  }
  CXCLVariableTable vars;
  vars.SetVariable("a", "1");
  vars.SetVariable("q", "\"");
  vars.SetVariable("", "<>");
  CString line(text);
  SubstituteScriptVariables(line, vars);
  return 0;
}
