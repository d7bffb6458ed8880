// The parsers of the connection, module, CPU-state, information, variable, flow and dialog commands:
// lines and the record fields they give, or a syntax error ("ERR").
#include <gtest/gtest.h>

#include "parse_describe.h"

namespace {

using parsetest::ParseCase;
using parsetest::ParseToText;

// Runs each row through ParseToText and compares the resulting text with the expected one, so a
// row fixes the order of the printed fields as well as their values. "ERR" is compared like any
// other text. EXPECT_EQ carries on after a mismatch, and the streamed line tells which row failed.
// The environment is the default one unless a test passes its own, as the CheckModule test does.
void CheckCommands(const ParseCase* cases, size_t n, const TXclParseEnv& env = TXclParseEnv()) {
  for (size_t i = 0; i < n; ++i) EXPECT_EQ(ParseToText(cases[i].line, env), cases[i].expected) << cases[i].line;
}

TEST(ParseCommands, Connection) {
  const ParseCase cases[] = {
      {"Connection \"/IF=com1\", \"/CN=1\", \"WT=10\", \"C\"", "dev=/IF=com1|cpu=/CN=1|wt=10|c=C"},
      {"Connection \"/IF=com1\", \"/CN=1\"", "dev=/IF=com1|cpu=/CN=1|wt=30"},
      {"Connection \"d\", \"c\", \"c\"", "dev=d|cpu=c|wt=30|c=c"},
      {"Connection \"d\", \"c\", \"IP=10.0.0.2 PN=11159\"",
       "dev=d|cpu=c|wt=30|routing=IP=10.0.0.2 PN=11159|ip=10.0.0.2|port=11159"},
      {"Connection \"d\", \"c\", \"IP=plc1 PN=11159\"", "dev=d|cpu=c|wt=30|routing=IP=plc1 PN=11159|host=plc1|port=11159"},
      // Only four parts of 0 to 255 are an address; a name with dots, a part above 255, three parts or a
      // name longer than an address are hosts.
      {"Connection \"d\", \"c\", \"IP=plc.local PN=11159\"",
       "dev=d|cpu=c|wt=30|routing=IP=plc.local PN=11159|host=plc.local|port=11159"},
      {"Connection \"d\", \"c\", \"IP=10.0.0.256 PN=1\"", "dev=d|cpu=c|wt=30|routing=IP=10.0.0.256 PN=1|host=10.0.0.256|port=1"},
      {"Connection \"d\", \"c\", \"IP=10.0.0 PN=1\"", "dev=d|cpu=c|wt=30|routing=IP=10.0.0 PN=1|host=10.0.0|port=1"},
      {"Connection \"d\", \"c\", \"IP=10.0.0.0010 PN=1\"", "dev=d|cpu=c|wt=30|routing=IP=10.0.0.0010 PN=1|host=10.0.0.0010|port=1"},
      {"Connection \"d\", \"c\", \"IP=station-one.plant-north.example.local PN=1\"",
       "dev=d|cpu=c|wt=30|routing=IP=station-one.plant-north.example.local PN=1|host=station-one.plant-north.example.local|port=1"},
      {"Connection \"d\", \"c\", \"IP=255.255.255.255 PN=1\"", "dev=d|cpu=c|wt=30|routing=IP=255.255.255.255 PN=1|ip=255.255.255.255|port=1"},
      {"Connection \"d\", \"c\", \"WT=5\", \"WT=7\"", "dev=d|cpu=c|wt=7"},  // a later item overwrites
      {"Connection \"d\", \"c\", \"IP=10.0.0.2\"", "ERR"},
      {"Connection \"d\", \"c\", \"10\"", "ERR"},
      {"Connection \"d\"", "ERR"},
  };
  CheckCommands(cases, std::size(cases));
}

// The rules differ from Connection in three ways. The third item must be "WT=" or NOCHANGE, with
// no default of 30. Something must follow it, so a line that ends at "WT=20" is an error, while an
// empty fourth item passes and fills no field. An "IP=" without "PN=" is accepted here and gives a
// host without a port. NOCHANGE stays in the fields as text, for whoever uses the record to act
// on.
TEST(ParseCommands, ConnectionChange) {
  const ParseCase cases[] = {
      {"ConnectionChange \"NOCHANGE\", \"NOCHANGE\", \"NOCHANGE\", \"C\"", "dev=NOCHANGE|cpu=NOCHANGE|wt=NOCHANGE|c=C"},
      {"ConnectionChange \"d\", \"c\", \"WT=20\", \"C\", \"IP=1.2.3.4 PN=5\"",
       "dev=d|cpu=c|wt=20|c=C|routing=IP=1.2.3.4 PN=5|ip=1.2.3.4|port=5"},
      {"ConnectionChange \"d\", \"c\", \"WT=20\", \"IP=host\"", "dev=d|cpu=c|wt=20|routing=IP=host|host=host"},
      {"ConnectionChange \"d\", \"c\", \"WT=20\", \"IP=plc.local PN=11159\"",
       "dev=d|cpu=c|wt=20|routing=IP=plc.local PN=11159|host=plc.local|port=11159"},
      {"ConnectionChange \"d\", \"c\", \"WT=20\", \"NOCHANGE\"", "dev=d|cpu=c|wt=20|routing=NOCHANGE"},
      {"ConnectionChange \"d\", \"c\", \"WT=20\", \"\"", "dev=d|cpu=c|wt=20"},
      {"ConnectionChange \"d\", \"c\", \"10\", \"C\"", "ERR"},
      {"ConnectionChange \"d\", \"c\", \"WT=20\"", "ERR"},
  };
  CheckCommands(cases, std::size(cases));
}

// The memory word is turned into a number, here ROM 2, SYSROM 3, Memcard 5 and DRAM 6; RAM is
// accepted but adds no mem field to the text. A word outside the table, such as USERROM, is an
// error, yet an unknown DLMode value is passed over and leaves dlmode out. The check item is known
// by its beginning, so "CHECKX" is kept as it stands. An item that no key claims, such as "MT=x",
// lands in extra.
TEST(ParseCommands, DownloadAndUpload) {
  const ParseCase cases[] = {
      {"Download \"m.qv\", \"Memcard\", \"CHECK\", \"ModuleName=abc\"", "file=m.qv|mem=5|check=CHECK|name=abc"},
      {"Download \"m.qv\", \"RAM\"", "file=m.qv"},
      {"Download \"m.qv\", \"DRAM\", \"DLMode=copy_mode\"", "file=m.qv|mem=6|dlmode=1"},
      {"Download \"m.qv\", \"SYSROM\", \"DLMode=ONE_CYCLE_MODE\", \"MT=x\"", "file=m.qv|mem=3|extra=MT=x|dlmode=2"},
      {"Download \"m.qv\", \"ROM\", \"DLMode=other\", \"CHECKX\"", "file=m.qv|mem=2|check=CHECKX"},
      {"Download \"m.qv\", \"USERROM\"", "ERR"},
      {"Download \"m.qv\"", "ERR"},
      {"Upload \"mod\", \"out.qv\", \"MT=QVT\", \"ModuleName=x\"", "module=mod|file=out.qv|name=x|extra=MT=QVT"},
      {"Upload \"mod\"", "ERR"},
  };
  CheckCommands(cases, std::size(cases));
}

// The module name is derived from the path: the folders go, with either kind of slash, and so does
// a ".qv" ending in any case, while another ending stays. "C:\a\prog.qv" gives prog and
// "dir/lib.bin" gives lib.bin. A closing T or t of the mode is a flag of its own: "QCT" is read as
// mode QC with time=1.
TEST(ParseCommands, CheckModuleWithoutReadableFile) {
  TXclParseEnv env;
  // The folder is meant not to exist, so that relative names lead to no file and the expected
  // module names rest on the text of the line alone.
  env.baseFolder = "C:\\no\\such\\folder";
  const ParseCase cases[] = {
      {"CheckModule \"x.QV\", \"QCT\"", "file=x.QV|name=x|mode=QC|time=1"},
      {"CheckModule \"C:\\a\\prog.qv\", \"Q\", \"E\"", "file=C:\\a\\prog.qv|name=prog|mode=Q|option=E"},
      {"CheckModule \"dir/lib.bin\", \"QLt\"", "file=dir/lib.bin|name=lib.bin|mode=QL|time=1"},
      {"CheckModule \"x.qv\"", "ERR"},
  };
  CheckCommands(cases, std::size(cases), env);
}

// The timeout is optional: a missing one and an empty one both leave the text empty. DeleteMemory
// takes a bare word without quotes and drops the blanks around it. Its numbers are not those of
// Download: MEMCARD is 4 here but 5 there, so the two word tables can't be merged.
TEST(ParseCommands, StateDeleteAndMemory) {
  const ParseCase cases[] = {
      {"Delete \"mod\"", "module=mod"},
      {"Delete", "ERR"},
      {"Coldstart \"60\"", "timeout=60"},
      {"Warmstart", ""},
      {"Diagnose \"\"", ""},
      {"Stop \"5\"", "timeout=5"},
      {"DeleteMemory   FIXRAM  ", "mem=5"},
      {"DeleteMemory ROM", "mem=2"},
      {"DeleteMemory MEMCARD", "mem=4"},
      {"DeleteMemory PERMMEM", "mem=240"},
      {"DeleteMemory NONVOLATILE", "mem=243"},
      {"DeleteMemory", "ERR"},
  };
  CheckCommands(cases, std::size(cases));
}

// Date numbers count as in the C struct tm: years from 1900 and months from 0, so 2024-03-05 gives
// y=124, mon=2, d=5. A field that is zero is left out of the text, which is why "12:30:00" shows
// no seconds. The words PCDate and PCTime stay as text and fill no numbers. Both items are
// required, whereas the list commands ModuleList and VariableListAll also work without an
// argument.
TEST(ParseCommands, Information) {
  const ParseCase cases[] = {
      {"HWInfo \"SL3.SS1\", \"hw.txt\"", "desc=SL3.SS1|out=hw.txt"},
      {"HWInfo \"ALL\"", "desc=ALL"},
      {"HWInfo", "ERR"},
      {"ReadErrorLogBook \"log.txt\"", "file=log.txt"},
      {"ReadErrorLogBook", "ERR"},
      {"SnapShot \"s.txt\"", "file=s.txt"},
      {"WriteVariableListToPLC", "ERR"},
      {"ModuleList", ""},
      {"ModuleList \"m.txt\"", "file=m.txt"},
      {"VariableListGlobal \"g.txt\"", "file=g.txt"},
      {"VariableListAll", ""},
      {"VariableListFile \"t.txt\", \"o.txt\"", "file=t.txt|second=o.txt"},
      {"VariableListFile", "ERR"},
      {"SetDateAndTime \"PCDate\", \"12:30:00\"", "date=PCDate|time=12:30:00|h=12|min=30"},
      {"SetDateAndTime \"2024-03-05\", \"PCTime\"", "date=2024-03-05|time=PCTime|y=124|mon=2|d=5"},
      {"SetDateAndTime \"2024.03.05\", \"01:02:03\"", "date=2024.03.05|time=01:02:03|y=124|mon=2|d=5|h=1|min=2|s=3"},
      {"SetDateAndTime \"PCDate\"", "ERR"},
  };
  CheckCommands(cases, std::size(cases));
}

// VariableListLocal takes its task with or without quotes. A blank behind the keyword is enough
// for a valid line with no task, but the bare keyword is an error. ReadVariable and WriteVariable
// split at the first backslash only: "a\b\c" gives task a and variable b\c, and without a
// backslash there is no task. An empty value in WriteVariable is allowed when a file name follows
// it.
TEST(ParseCommands, Variables) {
  const ParseCase cases[] = {
      {"VariableListLocal Task1, \"out.txt\"", "task=Task1|file=out.txt"},
      {"VariableListLocal  Task1 ", "task=Task1"},
      {"VariableListLocal \"Task1\", \"out.txt\"", "task=Task1|file=out.txt"},
      {"VariableListLocal \"Task1\"", "task=Task1"},
      {"VariableListLocal ", ""},
      {"VariableListLocal", "ERR"},
      {"VariableWatch \"w.tpl\", \"500\"", "file=w.tpl|period=500"},
      {"VariableWatch \"w.tpl\"", "ERR"},
      {"ReadVariable \"Task1\\Speed\", \"INT\"", "task=Task1|var=Speed|type=INT"},
      {"ReadVariable \"a\\b\\c\", \"INT\"", "task=a|var=b\\c|type=INT"},
      {"ReadVariable \"v\", \"INT\", \"out.txt\", \"append\"", "var=v|type=INT|file=out.txt|append=1"},
      {"ReadVariable \"v\", \"INT\", \"out.txt\"", "var=v|type=INT|file=out.txt"},
      {"ReadVariable \"v\"", "ERR"},
      {"WriteVariable \"t\\v\", \"DINT\", \"5\"", "task=t|var=v|type=DINT|value=5"},
      {"WriteVariable \"v\", \"DINT\", \"\", \"vals.txt\"", "var=v|type=DINT|file=vals.txt"},
      {"WriteVariable \"v\", \"DINT\"", "ERR"},
      {"WriteVariableUser \"v\", \"REAL\", \"Wert?\"", "var=v|type=REAL|prompt=Wert?"},
      {"WriteVariableUser \"v\", \"REAL\"", "ERR"},
  };
  CheckCommands(cases, std::size(cases));
}

// Free texts may hold quotes, because they run to the last quote of the line and not to the next
// one: Message "a", "b" is one text. The command of a Menu line works the same way, since it is a
// command line with quotes of its own, and a closing "CONN_ONLY" item is taken off it first. IF
// needs GOTO in capitals between two complete quoted items.
TEST(ParseCommands, FlowAndDialogs) {
  // Numbers are read from the front of the item: " 7s" gives 7, and "x" gives no seconds but no
  // error either. Only the exact text "ShowOnlineStatus=0" switches the online status off; "00" or
  // an empty item leaves it at 1. Choice expands ranges of letters or numbers, so "A-C, 5-7, x"
  // becomes seven choices, while a mixed range such as "1-A" or a falling one such as "3-1" yields
  // none and still parses.
  const ParseCase cases[] = {
      {"Remark \"He said \"yes\"\"", "text=He said \"yes\""},
      {"Message \"a\", \"b\"", "text=a\", \"b"},
      {"Title \"Run\"", "text=Run"},
      {"@START@ \"C:\\l\\a.xcl\"", "file=C:\\l\\a.xcl"},
      {"@START@", "ERR"},
      {"Include \"b.xcl\"", "file=b.xcl"},
      {"Include", ""},
      {"Wait \"5\"", "seconds=5"},
      {"Wait \" 7s\"", "seconds=7"},
      {"Wait \"x\"", ""},
      {"Wait", "ERR"},
      {"SetReturnCode \"-3\"", "code=-3"},
      {"SetReturnCode", "ERR"},
      {"CustomModeSettings \"ShowOnlineStatus=0\"", ""},
      {"CustomModeSettings \"ShowOnlineStatus=00\"", "online=1"},
      {"CustomModeSettings \"\"", "online=1"},
      {"CustomModeSettings", "ERR"},
      {"Call \"tool.exe\", \"HideWindow=1\"", "program=tool.exe|hide=1"},
      {"Call \"tool.exe\", \"-a, -b\", \"HideWindow=1\"", "program=tool.exe|args=-a, -b|hide=1"},
      {"Call \"tool.exe\", \"-a -b\"", "program=tool.exe|args=-a -b"},
      {"Call \"tool.exe\"", "program=tool.exe"},
      {"Call", "ERR"},
      {"Menu \"Stop\", \"Stop \"5\"\", \"CONN_ONLY\"", "name=Stop|command=Stop \"5\"|conn=1"},
      {"Menu \"Run\", \"Download \"a.qv\", \"ROM\"\"", "name=Run|command=Download \"a.qv\", \"ROM\""},
      {"Menu \"Run\"", "ERR"},
      {"IF \"result\" GOTO \"End\"", "cond=result|label=End"},
      {"IF \"a \"b\"\" GOTO \"End\"", "cond=a \"b\"|label=End"},
      {"IF \"a\" goto \"b\"", "ERR"},
      {"IF \"a\" GOTO \"b", "ERR"},
      {"IF GOTO \"b\"", "ERR"},
      {"Choice \"Pick\", \"A-C, 5-7, x\"", "question=Pick|text=A-C, 5-7, x|choices=A,B,C,5,6,7,x"},
      {"Choice \"Line\\r\\nTwo\", \"1-A\"", "question=Line\r\nTwo|text=1-A"},
      {"Choice \"Q\", \"A - C\"", "question=Q|text=A - C|choices=0"},
      {"Choice \"Q\", \"3-1\"", "question=Q|text=3-1"},
      {"Choice \"Say \"hi\"\", \"a,b\"", "question=Say \"hi\"|text=a,b|choices=a,b"},
      {"Choice \"Q\"", "ERR"},
  };
  CheckCommands(cases, std::size(cases));
}

// Words looked up in tables ignore case, so "yes_no" gives buttons=3, but they must be whole:
// "Int" is not taken for Integer and makes the line an error. StartQapMan is more lenient and
// passes over an unknown word.
TEST(ParseCommands, LineReaders) {
  const ParseCase cases[] = {
      {"SetVar \"n\", \"v\"", "name=n|value=v"},
      {"SetVar \"n\"", "ERR"},
      {"GetVar \"n\"", "name=n"},
      {"GetVar", "ERR"},
      {"InputBox \"p\", \"c\", \"d\", \"v\"", "prompt=p|caption=c|default=d|var=v"},
      {"InputBox \"p\", \"c\", \"d\"", "ERR"},
      {"Compare \"integer\", \"5\", \"7\"", "v1=5|v2=7"},
      {"Compare \"Version\", \"1.2\", \"1.3\"", "type=4|v1=1.2|v2=1.3"},
      {"Compare \"Int\", \"5\", \"7\"", "ERR"},
      {"Compare \"String\", \"5\"", "ERR"},
      {"GetModuleVersion \"mod\"", "module=mod"},
      {"GetModuleVersion", "ERR"},
      {"GOTO \"End\"", "label=End"},
      {"GOTO", "ERR"},
      {"MessageBox \"Warning\", \"t\", \"c\", \"yes_no\"", "icon=2|text=t|caption=c|buttons=3"},
      {"MessageBox \"Loud\", \"t\", \"c\", \"OK\"", "ERR"},
      {"MessageBox \"Info\", \"t\", \"c\", \"MAYBE\"", "ERR"},
      {"MessageBox \"Info\", \"t\", \"c\"", "ERR"},
      {"StartQapMan", ""},
      {"StartQapMan \"loadlocal\"", "local=1"},
      {"StartQapMan \"other\"", ""},
  };
  CheckCommands(cases, std::size(cases));

  // The old content shows that the reader overwrites its output and doesn't append to it. The
  // result is 0 for success and 1 for a syntax error.
  CString label("stale");
  EXPECT_EQ(CXCLLine("Label: \"Loop\"").ParseLabel(label), 0);
  EXPECT_EQ(label, "Loop");
  EXPECT_EQ(CXCLLine("Label:").ParseLabel(label), 1);
}

// A value in single quotes may hold blanks, as in 'C:\rt src'; one without them ends at the next
// blank. Start counts as 1 when it is missing, and 0 and 2 both leave it unset. Update needs both
// a source and a destination path, while CreateStructure is content with a source file.
TEST(ParseCommands, JT000EditorReader) {
  const ParseCase cases[] = {
      {"JT000 \"Update\", \"SourcePath='C:\\rt src' DestinationPath='D:\\rt' Start=1\"",
       "sys=C:\\rt src|target=D:\\rt|start=1"},
      {"JT000 \"CreateStructure\", \"SourceFile='C:\\a.xcl' DestinationPath='D:\\rt' Start=0\"",
       "function=1|xcl=C:\\a.xcl|target=D:\\rt"},
      {"JT000 \"CreateStructure\", \"SourceFile=a.xcl\"", "function=1|xcl=a.xcl|start=1"},
      {"JT000 \"Update\", \"SourcePath=C:\\a DestinationPath=D:\\b Start=2\"", "sys=C:\\a|target=D:\\b"},
      {"JT000 \"Update\", \"SourcePath=C:\\a\"", "ERR"},
      {"JT000 \"Update\", \"\"", "ERR"},
      {"JT000 \"Remove\", \"SourcePath=a DestinationPath=b\"", "ERR"},
  };
  for (const auto& c : cases) {
    // This calls the CXCLLine reader directly, since its record has other fields than the one
    // ParseToText describes for the same keyword. A fresh record for each row keeps the rows
    // independent.
    TJT000FunctionParams p;
    int r = CXCLLine(c.line).ParseJT000(p);
    EXPECT_EQ(r == 0 ? parsetest::D(p) : "ERR", c.expected) << c.line;
  }
}

TEST(ParseCommands, NameTablesBothWays) {
  // Each code from 0 to 4 must survive the way to its name and back, which fails if two rows of a
  // table share a name or stand out of order.
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(LookupCompareType(GetCompareTypeName(i)), i);
    EXPECT_EQ(LookupMessageBoxIcon(GetMessageBoxIconName(i)), i);
    EXPECT_EQ(LookupMessageBoxButtons(GetMessageBoxButtonsName(i)), i);
  }
  EXPECT_EQ(GetJT000ModeName(1), "CreateStructure");
  EXPECT_EQ(LookupJT000Mode("update"), 0);
  EXPECT_EQ(LookupCompareType("unsignedinteger"), 1);
  EXPECT_EQ(LookupMessageBoxIcon("Big"), XCL_NOT_IN_TABLE);
  // A code outside a table gives no name instead of reading past it.
  EXPECT_EQ(GetCompareTypeName(5), "");
  EXPECT_EQ(GetMessageBoxButtonsName(-1), "");
  EXPECT_EQ(GetJT000ModeName(0xFFFF), "");
}

}  // namespace
