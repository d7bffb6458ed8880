// Faults of the line readers that are mended: each row shows the sound reading.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "parse_describe.h"

namespace {

using parsetest::D;
using parsetest::ParseCase;
using parsetest::ParseToText;

// The default for quick formatting is switched on, so rows of the CF commands show quick=1
// although their lines say nothing about it.
TXclParseEnv FaultsEnv() {
  TXclParseEnv env;
  env.quickFormatDefault = 1;
  return env;
}

void CheckFaults(const ParseCase* cases, size_t n) {
  for (size_t i = 0; i < n; ++i) EXPECT_EQ(ParseToText(cases[i].line, FaultsEnv()), cases[i].expected) << cases[i].line;
}

// A key matches only at the start of an option text or behind a blank.
TEST(ParseFaults, KeysMatchOnlyAsWholeItems) {
  // In "FILESYSTEM=AUTO SYSTEM=64" the first "SYSTEM=" stands behind an E and is skipped; the
  // second follows a blank and gives 64. Were the first one taken, the size would be read from
  // "AUTO". In the same way "MYIP=" must not supply the address, and "NoUpload=1" must not switch
  // on an upload.
  const ParseCase cases[] = {
      {"CFService \"CreatePartitions\", \"1\", \"FILESYSTEM=AUTO SYSTEM=64\"", "function=1|disk=1|quick=1|sys=64|boot=6"},
      {"CFRestoreFiles \"C:\\b\", \"*\", \"1\", \"FILESYSTEM=AUTO SYSTEM=64\"",
       "source=C:\\b|files=*|disk=1|quick=1|sys=64|boot=6"},
      {"CFService \"CreatePartitions\", \"1\", \"FILESYSTEM=AUTO\"", "ERR"},  // no SYSTEM= at all
      {"CFGenerate \"a.xcl\", \"1\", \"SAFE\", \"FIXED\", \"XSYSTEM=5 SYSTEM=9 DATA1=1\"",
       "list=a.xcl|disk=1|safe=1|fixedLayout=1|sys=9|d1=1|quick=1"},
      {"Connection \"d\", \"c\", \"MYIP=1.2.3.4 IP=5.6.7.8 PN=1\"",
       "dev=d|cpu=c|wt=30|routing=MYIP=1.2.3.4 IP=5.6.7.8 PN=1|ip=5.6.7.8|port=1"},
      {"Connection \"d\", \"c\", \"XIP=1.2.3.4 PN=1\"", "ERR"},
      {"BackupModules \"C:\\bk\", \"NoUpload=1\"", "folder=C:\\bk"},
  };
  CheckFaults(cases, std::size(cases));
}

// A single-quoted path value ends at its closing quote, which ends the item: a quote inside the
// value makes the line a syntax error instead of a shorter path.
TEST(ParseFaults, QuotesInsidePathValuesAreSyntaxErrors) {
  // In 'D:\r'q' the value ends behind the r, and the q that follows directly is neither a blank
  // nor the end of the item, hence the error. The last row is the counterpart: a blank between the
  // quotes belongs to the value, so D:\r q is read whole.
  const ParseCase cases[] = {
      {"JT000 \"CreateStructure\", \"SourceFile='a.xcl' DestinationPath='D:\\r'q'\"", "ERR"},
      {"JT000 \"Update\", \"SourcePath='C:\\s'x DestinationPath='D:\\r'\"", "ERR"},
      {"BackupModules \"C:\\bk\", \"BackupFile='C:\\bk\\u'p.xcl'\"", "ERR"},
      {"CFService \"CreatePartitions\", \"1\", \"SYSTEM=64 BOOTLOADER='my'boot'\"", "ERR"},
      {"JT000 \"CreateStructure\", \"SourceFile='a.xcl' DestinationPath='D:\\r q'\"",
       "mode=1|file=a.xcl|dest=D:\\r q|start=1"},
  };
  CheckFaults(cases, std::size(cases));
  // The command-object reader of JT000 reads the same way.
  TJT000FunctionParams jt;
  // The failing line comes first and the same record is used again, so the text checked below must
  // come from the second line alone.
  EXPECT_NE(CXCLLine("JT000 \"CreateStructure\", \"SourceFile='a.xcl' DestinationPath='D:\\r'q'\"").ParseJT000(jt), 0);
  EXPECT_EQ(CXCLLine("JT000 \"Update\", \"SourcePath='a' DestinationPath='b c'\"").ParseJT000(jt), 0);
  EXPECT_EQ(D(jt), "sys=a|target=b c|start=1");
}

// The options item of Call must begin with "HideWindow="; otherwise the arguments run to the last quote.
TEST(ParseFaults, CallKeepsItsArguments) {
  // Arguments may hold commas, so the line can't simply be split at them. With "x" as the last
  // item the arguments become -a, -b", "x, inner quotes included. In the last row "HideWindow="
  // stands inside the arguments and not at the start of an item, so it stays part of them.
  const ParseCase cases[] = {
      {"Call \"tool\", \"-a, -b\"", "program=tool|args=-a, -b"},
      {"Call \"tool\", \"-a, -b\", \"x\"", "program=tool|args=-a, -b\", \"x"},
      {"Call \"tool\", \"-a, -b\", \"HideWindow=1\"", "program=tool|args=-a, -b|hide=1"},
      {"Call \"tool\", \"-x HideWindow=1\"", "program=tool|args=-x HideWindow=1"},
  };
  CheckFaults(cases, std::size(cases));
}

// An argument longer than its field is a syntax error, never cut.
TEST(ParseFaults, LongArgumentsAreSyntaxErrors) {
  // Puts n filler characters between head and tail, so a row states the length it tests as a
  // number.
  auto line = [](const char* head, size_t n, const char* tail) {
    return std::string(head) + std::string(n, 'x') + tail;
  };
  // Where two rows differ by one character they mark the limit: 15, 259 and 1023 characters still
  // fit, while 16, 260 and 1024 do not, which leaves room for a closing zero. The limit also holds
  // for parts cut out of an item, such as the task before the backslash, and for the module name
  // that CheckModule derives from the path.
  const struct {
    std::string line;
    bool ok;
  } cases[] = {
      {line("Delete \"", 15, "\""), true},
      {line("Delete \"", 16, "\""), false},
      {line("Download \"", 259, "\", \"ROM\""), true},
      {line("Download \"", 260, "\", \"ROM\""), false},
      {line("Download \"a\", \"ROM\", \"ModuleName=", 16, "\""), false},
      {line("Connection \"d\", \"c\", \"IP=1.2.3.4 PN=", 113, "\""), false},
      {line("ReadVariable \"", 16, "\\v\", \"INT\""), false},  // task part
      {line("ReadVariable \"", 15, "\\v\", \"INT\""), true},
      {line("CheckModule \"", 16, ".qv\", \"Q\""), false},   // the derived module name
      {line("Remark \"", 1023, "\""), true},
      {line("Remark \"", 1024, "\""), false},
      {line("Coldstart \"", 16, "\""), false},
      {line("CFBackupFiles \"1\", \"", 8192, "\", \"t\""), false},
      {line("CFService \"CreatePartitions\", \"1\", \"SYSTEM=1 BOOTLOADER=", 256, "\""), false},
      {line("VariableListLocal ", 16, ", \"f\""), false},
  };
  TXclParseEnv env = FaultsEnv();
  // No module file is to be read, so the name of the CheckModule row comes from its path and the
  // result doesn't depend on the disk.
  env.readModuleFiles = FALSE;
  for (const auto& c : cases) {
    TXclRecord rec;
    int r = ParseXclLineForEditor(c.line.c_str(), env, rec);
    // The exact code is expected, so a keyword that isn't found can't pass for a syntax error. The
    // printed line is cut to 60 characters because one row holds 8192 fillers.
    EXPECT_EQ(r, c.ok ? XCL_PARSE_OK : XCL_PARSE_SYNTAX) << c.line.substr(0, 60);
  }
}

// CFCreatePart takes 1 to 4 partitions, each an item of size and label: "2,'B'" gives size1=2 and
// label1=B, as the fields count from 0. The COM number is stored less one, so COM255 becomes 254
// and COM0 has no valid value.
TEST(ParseFaults, WordsOutsideTheirTables) {
  const ParseCase cases[] = {
      {"DeleteMemory fixram", "ERR"},  // compared exactly
      {"DeleteMemory USERROM", "ERR"},
      {"DeleteMemory ", "ERR"},
      {"CFCreatePart \"1\", \"0\"", "ERR"},
      {"CFCreatePart \"1\", \"-1\"", "ERR"},
      {"CFCreatePart \"1\", \"5\", \"1\", \"1\", \"1\", \"1\", \"1\"", "ERR"},
      {"CFCreatePart \"1\", \"4\", \"1,'A'\", \"2,'B'\", \"3,'C'\", \"4,'D'\"",
       "device=1|count=4|size0=1|label0=A|size1=2|label1=B|size2=3|label2=C|size3=4|label3=D"},
      {"TransferOSBTL \"os\", \"COM0\", \"1\", \"1\", \"1\", \"1\"", "ERR"},
      {"TransferOSBTL \"os\", \"COMx\", \"1\", \"1\", \"1\", \"1\"", "ERR"},
      {"TransferOSBTL \"os\", \"COM-3\", \"1\", \"1\", \"1\", \"1\"", "ERR"},
      // The port is one byte: COM257 would name COM1.
      {"TransferOSBTL \"os\", \"COM256\", \"1\", \"1\", \"1\", \"1\"", "ERR"},
      {"TransferOSBTL \"os\", \"COM257\", \"1\", \"1\", \"1\", \"1\"", "ERR"},
      {"TransferOSBTL \"os\", \"COM255\", \"1\", \"1\", \"1\", \"1\"", "file=os|com=254|baud=1|canBaud=1|canId=1|canNode=1"},
  };
  CheckFaults(cases, std::size(cases));
}

// Such lines parse without an error, so users of the record must expect odd numbers. A year that
// can't be read counts as 0 and gives 0 - 1900 = -1900, and a missing month gives 0 - 1 = -1. In
// "2024-1" the month of one digit isn't taken either.
TEST(ParseFaults, ShortDateAndTimeTextsReadAsEmpty) {
  const ParseCase cases[] = {
      {"SetDateAndTime \"2024\", \"12\"", "date=2024|time=12|y=124|mon=-1|h=12"},
      {"SetDateAndTime \"\", \"\"", "y=-1900|mon=-1"},
      {"SetDateAndTime \"2024-1\", \"1:2\"", "date=2024-1|time=1:2|y=124|h=1"},
  };
  CheckFaults(cases, std::size(cases));
}

// The limit is 10000 choices for the whole list, not for one range: "1-9999, x, y" makes 10001 and
// fails. A range has to be measured before it is expanded, or two thousand million entries would
// be added first. The last range spans 4294967296 numbers, which overflows a 32-bit count, so the
// check must not rely on one.
TEST(ParseFaults, ChoiceListsAreBounded) {
  TChoiceParams p;
  EXPECT_EQ(ParseChoiceLine("Choice \"Q\", \"1-10000\"", p), 0);
  EXPECT_EQ(p.choices.GetSize(), 10000);
  EXPECT_EQ(ParseChoiceLine("Choice \"Q\", \"1-9999, x, y\"", p), 1);
  EXPECT_EQ(ParseChoiceLine("Choice \"Q\", \"1-2000000000\"", p), 1);
  EXPECT_EQ(ParseChoiceLine("Choice \"Q\", \"-2147483648-2147483647\"", p), 1);
}

// Every parser clears its whole record first, Logger's included: nothing of an earlier line remains.
template <class T, class F>
void ExpectCleared(const char* line, F parse) {
  // The same line is parsed into a zeroed record and into one full of 0x5A bytes, and both must
  // end up alike. This works only for plain structs: filling a record that owns strings or lists
  // with memset would destroy those members, so such records are tested by hand further down.
  T fresh;
  std::memset(&fresh, 0, sizeof fresh);
  int r1 = parse(line, fresh);
  T used;
  std::memset(&used, 0x5A, sizeof used);
  int r2 = parse(line, used);
  EXPECT_EQ(r1, r2) << line;
  EXPECT_EQ(D(used), D(fresh)) << line;
  // After a success each byte must match, which also covers what lies behind the end of a short
  // text. After an error only the described fields are compared.
  if (r1 == 0) {
    EXPECT_EQ(std::memcmp(&used, &fresh, sizeof used), 0) << line;
  }
}

TEST(ParseFaults, RecordsAreClearedBeforeEveryParse) {
  ExpectCleared<TLoggerParams>("Logger \"User\", \"x\", \".jtl\", \"o\"", ParseLoggerLine);
  ExpectCleared<TLoggerParams>("Logger \"User\", \"x\"", ParseLoggerLine);
  ExpectCleared<TDownloadParams>("Download \"a\", \"ROM\"", ParseDownloadLine);
  ExpectCleared<TConnectionLineParams>("Connection \"d\", \"c\"", ParseConnectionLine);
  ExpectCleared<TCFServiceParams>("CFService \"CreatePartitions\", \"\", \"\"",
                                  [](const CString& l, TCFServiceParams& p) { return ParseCFServiceLine(l, p); });
  ExpectCleared<TTransferOSBTLParams>("TransferOSBTL \"f\", \"COM1\", \"1\", \"2\", \"3\", \"4\"",
                                      ParseTransferOSBTLLine);
  ExpectCleared<TSetDateAndTimeParams>("SetDateAndTime \"PCDate\", \"PCTime\"", ParseSetDateAndTimeLine);
  ExpectCleared<TCallParams>("Call \"p\"", ParseCallLine);

  // This record holds a list, so old content is planted through its members. Neither the old
  // module nor the old canId may show up in the text.
  TJTUpdateFileParams up;
  std::memset(up.canId, 'x', sizeof up.canId - 1);
  up.moduleFiles.Add("old.qv");
  EXPECT_EQ(ParseJTUpdateFileGenerateLine("JTUpdateFileGenerate \"b\", \"u\", \"n.qv\"", up), 0);
  EXPECT_EQ(D(up), "base=b|update=u|modules=[n.qv]");

  TChoiceParams ch;
  ch.choices.Add("old");
  EXPECT_EQ(ParseChoiceLine("Choice \"Q\", \"a\"", ch), 0);
  EXPECT_EQ(D(ch), "question=Q|text=a|choices=a");

  // XclFile belongs to the CreateStructure form and an Update line never sets it, so only clearing
  // the record can remove the old name.
  TJT000FunctionParams jt;
  jt.XclFile = "old.xcl";
  EXPECT_EQ(CXCLLine("JT000 \"Update\", \"SourcePath=a DestinationPath=b\"").ParseJT000(jt), 0);
  EXPECT_EQ(D(jt), "sys=a|target=b|start=1");
}

// Keywords, option keys and table words match in any case, but text that is copied keeps its own:
// "check" stays check. The GOTO inside an IF line must still be in capitals. An empty disk item of
// CFGenerate reads as -1.
TEST(ParseFaults, KeywordsAndWordsIgnoreCaseWhereTheRemarkTestDoesNot) {
  const ParseCase cases[] = {
      {"download \"a\", \"memcard\", \"check\", \"modulename=m\"", "file=a|mem=5|check=check|name=m"},
      {"cfgenerate \"a\", \"\", \"safe\", \"dynamic\", \"system=1 data1=2\"", "list=a|disk=-1|safe=1|sys=1|d1=2|quick=1"},
      {"connection \"d\", \"c\", \"wt=3\"", "dev=d|cpu=c|wt=3"},
      {"if \"x\" GOTO \"y\"", "cond=x|label=y"},
  };
  CheckFaults(cases, std::size(cases));
  // The keyword table finds a remark in any case, but this test accepts only the exact spelling,
  // so the two can disagree about the same line.
  EXPECT_FALSE(IsRemarkLine("REMARK \"x\""));
}

}  // namespace
