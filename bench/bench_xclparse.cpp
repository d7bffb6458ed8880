// bench-libs: engine
// Parsing command lists through the keyword table: a 10 000-line list of the lines the editors write,
// and single lines of growing length for each reader family, whose time must grow linearly with the
// length (the reported complexity should read O(N)).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "engine/parse/keywords.h"
#include "engine/run/scriptvars.h"
#include "engine/parse/xclline.h"

namespace {

const char* const kLines[] = {
    "Connection \"/IF=tcpip /LOPO=11159\", \"/DA=1 /CN=1\", \"WT=10\", \"C\", \"IP=10.0.0.2 PN=11159\"",
    "Download \"C:\\modules\\prog1.qv\", \"ROM\", \"CHECK\", \"ModuleName=prog1\"",
    "Download \"C:\\modules\\data.qv\", \"MEMCARD\", \"DLMode=COPY_MODE\"",
    "Upload \"prog1\", \"C:\\backup\\prog1.qv\"",
    "CheckModule \"C:\\modules\\prog1.qv\", \"QCT\", \"E\"",
    "Coldstart \"65535\"",
    "DeleteMemory FIXRAM",
    "SetDateAndTime \"2024-03-05\", \"12:30:00\"",
    "ReadVariable \"Task1\\Speed\", \"INT\", \"out.txt\", \"APPEND\"",
    "WriteVariable \"Task1\\Speed\", \"INT\", \"1500\"",
    "VariableListLocal Task1, \"vars.txt\"",
    "Remark \"Update of the line controller, step 3\"",
    "Label: \"Retry\"",
    "IF \"E#4808\" GOTO \"Retry\"",
    "Call \"C:\\tools\\post.exe\", \"-q, -v\", \"HideWindow=1\"",
    "Choice \"Pick a station\\r\\nof the line\", \"A-F, 1-12, none\"",
    "MessageBox \"Info\", \"Done\", \"QAP Transfer\", \"OK\"",
    "SetVar \"station\", \"<XCLLastResult>\"",
    "CFGenerate \"C:\\lists\\card.xcl\", \"2, FIXED_DISKS\", \"SAFE\", \"FIXED\", \"QUICKFORMAT=1 SYSTEM=10 DATA1=10 DATA2=10 USER=0\"",
    "CFService \"CreatePartitions\", \"1\", \"QUICKFORMAT=1 PERCENT=1 SYSTEM=30 DATA1=35 DATA2=35\"",
    "RemoteInstallGenerate \"a.xcl\", \"<USB>\", \"\", \"1.0\", \"\", \"Node=5\", \"SAFE\", \"SYSTEM=50% DATA1=25% DATA2=25%\"",
    "JT000 \"Update\", \"SourcePath='C:\\rt src' DestinationPath='D:\\rt' Start=1\"",
    "JTUpdateFileGenerate \"base.s3\", \"upd.qv\", \"a.qv | b.qv | c.qv\", \"CANBaud=500000 CANID=1598 CANNode=0\"",
    "TransferOSBTL \"C:\\os.s3\", \"COM2\", \"57600\", \"500000\", \"1598\", \"0\", \"NC\"",
    "Logger \"System\", \"$jtlogsys\", \".csv\", \"out.csv\"",
    "Menu \"Start\", \"Download \"a.qv\", \"ROM\"\", \"CONN_ONLY\"",
    "OnErrorResume",
    "GOTO \"End\"",
};

TXclParseEnv Env() {
  TXclParseEnv env;
  env.quickFormatDefault = 1;
  env.readModuleFiles = FALSE;
  return env;
}

void BM_ParseList10000(benchmark::State& state) {
  std::vector<CString> list;
  for (int i = 0; i < 10000; ++i) list.emplace_back(kLines[i % std::size(kLines)]);
  TXclParseEnv env = Env();
  TXclRecord rec;
  for (auto _ : state) {
    int errors = 0;
    for (const CString& line : list) errors += ParseXclLine(line, env, rec) != XCL_PARSE_OK;
    benchmark::DoNotOptimize(errors);
    if (errors) state.SkipWithError("a line of the list did not parse");
  }
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_ParseList10000)->Unit(benchmark::kMillisecond);

// Substitution and keyword dispatch for the same list, as the interpreter does per line.
void BM_SubstituteAndParseList10000(benchmark::State& state) {
  std::vector<CString> list;
  for (int i = 0; i < 10000; ++i) list.emplace_back(kLines[i % std::size(kLines)]);
  CXCLVariableTable vars;
  vars.SetVariable(XCL_LAST_RESULT_VARIABLE, "OK");
  TXclParseEnv env = Env();
  TXclRecord rec;
  for (auto _ : state) {
    for (const CString& source : list) {
      CString line(source);
      SubstituteScriptVariables(line, vars);
      benchmark::DoNotOptimize(ParseXclLine(line, env, rec));
    }
  }
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_SubstituteAndParseList10000)->Unit(benchmark::kMillisecond);

// One line of about n bytes for each reader family.
std::string LongLine(int family, int n) {
  std::string s;
  switch (family) {
    case 0:  // many quoted items (Download loops over every further argument)
      s = "Download \"a.qv\", \"ROM\"";
      while (static_cast<int>(s.size()) < n) s += ", \"MT=x\"";
      return s;
    case 1:  // many routing items
      s = "Connection \"d\", \"c\"";
      while (static_cast<int>(s.size()) < n) s += ", \"WT=1\"";
      return s;
    case 2:  // a long remark with quotes inside
      s = "Remark \"";
      while (static_cast<int>(s.size()) < n) s += "say \"x\" ";
      return s + "\"";
    case 3:  // an option text with many items before the key
      s = "CFService \"CreatePartitions\", \"1\", \"";
      while (static_cast<int>(s.size()) < n) s += "XSYSTEM=1 ";
      return s + "SYSTEM=5\"";
    case 4:  // a long condition
      s = "IF \"";
      while (static_cast<int>(s.size()) < n) s += "a\"b ";
      return s + "\" GOTO \"L\"";
    case 5:  // a long menu command with quotes
      s = "Menu \"m\", \"Download ";
      while (static_cast<int>(s.size()) < n) s += "\"a\", ";
      return s + "\"x\"\", \"CONN_ONLY\"";
    case 6:  // a long module list
      s = "JTUpdateFileGenerate \"b\", \"u\", \"";
      while (static_cast<int>(s.size()) < n) s += " m.qv |";
      return s + "\"";
    default:  // many placeholders, half of them unknown
      s = "Remark \"";
      while (static_cast<int>(s.size()) < n) s += "<a><zz>";
      return s + "\"";
  }
}

void BM_LineLength(benchmark::State& state, int family) {
  CString line(LongLine(family, static_cast<int>(state.range(0))));
  TXclParseEnv env = Env();
  TXclRecord rec;
  CXCLVariableTable vars;
  vars.SetVariable("a", "1");
  for (auto _ : state) {
    if (family == 7) {
      CString copy(line);
      benchmark::DoNotOptimize(SubstituteScriptVariables(copy, vars));
    } else {
      benchmark::DoNotOptimize(ParseXclLineForEditor(line, env, rec));
      benchmark::DoNotOptimize(CountQuotedArguments(line));
    }
  }
  state.SetComplexityN(state.range(0));
  state.SetBytesProcessed(state.iterations() * line.GetLength());
}
#define LINE_BENCH(name, family) \
  BENCHMARK_CAPTURE(BM_LineLength, name, family)->RangeMultiplier(4)->Range(1 << 10, 1 << 18)->Complexity(benchmark::oN)
LINE_BENCH(quoted_items, 0);
LINE_BENCH(routing_items, 1);
LINE_BENCH(remark_quotes, 2);
LINE_BENCH(option_keys, 3);
LINE_BENCH(if_condition, 4);
LINE_BENCH(menu_command, 5);
LINE_BENCH(module_list, 6);
LINE_BENCH(placeholders, 7);

}  // namespace

BENCHMARK_MAIN();
