// The lines the command editors write, read back by the parsers and written again from the record in
// the editors' formats: a canonical line comes back unchanged. Lines in other forms that the parsers
// accept come back in the canonical form (the lossy table).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "parse_describe.h"

namespace {

// Each table line is parsed into a record, the record is written back as text, and the text is
// compared with what the table expects. RoundTrip runs the parser and then lets std::visit pick
// the Composer overload that matches the record type held in the variant. The small helpers before
// Composer build the pieces that several overloads share. Composer needs an overload for every
// alternative of TXclRecord, since std::visit does not compile otherwise. One table expects each
// line back unchanged; the other pairs accepted variants with the form they turn into.
std::string Q(const char* s) { return std::string("\"") + s + "\""; }
// Inner quotes are copied without an escape, which is what lets lines such as Remark "He said
// "yes"" come back with their nested quotes.
std::string Q(const CString& s) { return Q(s.GetString()); }
std::string Num(long long v) { return std::to_string(v); }

// A negative disk means that no number was given. Disk 2 with the flag gives "2, FIXED_DISKS",
// disk -1 with the flag gives "FIXED_DISKS" alone, and disk -1 without it gives an empty text that
// callers still write as "".
std::string DiskText(int disk, int fixed) {
  std::string s = disk >= 0 ? Num(disk) : "";
  if (fixed) s += s.empty() ? "FIXED_DISKS" : ", FIXED_DISKS";
  return s;
}

// The host name wins over the address, and both are written under the same IP= key. The blank
// before PN= is added only when something precedes it, so host plc1 with port 11159 gives "IP=plc1
// PN=11159" and a port alone gives "PN=11159".
std::string Routing(const TConnectionLineParams& p) {
  std::string s = p.host[0] ? std::string("IP=") + p.host : p.ipAddress[0] ? std::string("IP=") + p.ipAddress : "";
  if (p.port[0]) s += (s.empty() ? "" : " ") + std::string("PN=") + p.port;
  return s;
}

// The line an editor writes for a record, in the formats of the editors.
struct Composer {
  // Needed where one record type serves several commands: TConnectionLineParams, for instance, is
  // used for Connection and for ConnectionChange, and the record itself does not tell them apart
  // here.
  std::string keyword;
  std::string operator()(const std::monostate&) const { return keyword; }
  std::string operator()(const TConnectionLineParams& p) const {
    // The two commands share a record but not a format. Connection leaves out an empty routing
    // argument, while ConnectionChange writes its last argument in every case.
    if (keyword == "Connection") {
      std::string s = "Connection " + Q(p.deviceDescriptor) + ", " + Q(p.cpuDescriptor) + ", " +
                      Q((std::string("WT=") + p.waitTime).c_str());
      if (p.cFlag[0]) s += ", \"C\"";
      // The raw routing text only decides whether the argument appears. Its content is rebuilt
      // from host, address and port, so the parser must have filled those fields too.
      if (p.routing[0]) s += ", " + Q(Routing(p).c_str());
      return s;
    }
    // NOCHANGE stands in place of the whole item, so it must not get the WT= prefix. A wait time
    // of 5 becomes "WT=5".
    std::string wait = std::string(p.waitTime) == "NOCHANGE" ? "NOCHANGE" : std::string("WT=") + p.waitTime;
    // The same word is kept for the routing. Otherwise the text is composed from the parts and may
    // be empty, which gives the trailing "" of the line with "WT=5".
    std::string remote = std::string(p.routing) == "NOCHANGE" ? "NOCHANGE" : Routing(p);
    return "ConnectionChange " + Q(p.deviceDescriptor) + ", " + Q(p.cpuDescriptor) + ", " + Q(wait.c_str()) +
           (p.cFlag[0] ? ", \"C\"" : "") + ", " + Q(remote.c_str());
  }
  std::string operator()(const TDownloadParams& p) const {
    // Indexed directly by p.memory, so the order of the words has to follow the numeric codes: 0
    // is RAM, 5 is MEMCARD and 6 is DRAM. The code must lie in 0 to 6.
    static const char* mem[] = {"RAM", "SYSRAM", "ROM", "SYSROM", "FIXRAM", "MEMCARD", "DRAM"};
    std::string s = "Download " + Q(p.file) + ", " + Q(mem[p.memory]);
    // The optional items carry their own marker words, so a missing one needs no empty
    // placeholder: "DLMode=ONE_CYCLE_MODE" may follow the memory word directly. Their relative
    // order here has to match the table lines, because the comparison is on the whole text.
    if (p.extra[0]) s += ", " + Q(p.extra);
    if (p.check[0]) s += ", \"CHECK\"";
    if (p.moduleName[0]) s += ", " + Q((std::string("ModuleName=") + p.moduleName).c_str());
    // Only modes 1 and 2 have a text; with any other value no DLMode item is written.
    if (p.downloadMode == 1) s += ", \"DLMode=COPY_MODE\"";
    if (p.downloadMode == 2) s += ", \"DLMode=ONE_CYCLE_MODE\"";
    return s;
  }
  std::string operator()(const TUploadParams& p) const {
    std::string s = "Upload " + Q(p.module) + ", " + Q(p.file);
    if (p.extra[0]) s += ", " + Q(p.extra);
    if (p.moduleName[0]) s += ", " + Q((std::string("ModuleName=") + p.moduleName).c_str());
    return s;
  }
  std::string operator()(const TCheckModuleParams& p) const {
    // The parser stores the time check apart from the mode letters, so the T is put back at the
    // end: mode "QC" with the flag set gives "QCT".
    std::string mode = std::string(p.mode) + (p.timeCheck ? "T" : "");
    // The option is written only when it is exactly E; any other content is dropped from the line.
    return "CheckModule " + Q(p.file) + ", " + Q(mode.c_str()) + (std::string(p.option) == "E" ? ", \"E\"" : "");
  }
  std::string operator()(const TDeleteParams& p) const { return "Delete " + Q(p.module); }
  std::string operator()(const TCpuStateParams& p) const {
    // The time-out is held as text. A missing one converts to 0 and is written as 65535, so a bare
    // Coldstart comes back as Coldstart "65535", while "30" stays 30.
    int t = XclAtoi(p.timeout);
    return keyword + " " + Q(Num(t <= 0 ? 65535 : t).c_str());
  }
  std::string operator()(const TDeleteMemoryParams& p) const {
    // These codes are not the indexes used for Download: here 4 is MEMCARD and 5 is FIXRAM, the
    // other way round. Every code not listed falls through to NONVOLATILE. The word is written
    // without quotes.
    const char* w = p.memory == 2 ? "ROM" : p.memory == 4 ? "MEMCARD" : p.memory == 5 ? "FIXRAM"
                  : p.memory == 240 ? "PERMMEM" : "NONVOLATILE";
    return std::string("DeleteMemory ") + w;
  }
  std::string operator()(const THWInfoParams& p) const {
    return "HWInfo " + Q(p.description) + (p.outputFile[0] ? ", " + Q(p.outputFile) : "");
  }
  std::string operator()(const TFileParams& p) const {
    // With no file the command is its bare keyword, without an empty pair of quotes, so ModuleList
    // and ModuleList "C:\ModuleList1.txt" both survive.
    if (!p.file[0]) return keyword;
    return keyword + " " + Q(p.file);
  }
  std::string operator()(const TVariableListFileParams& p) const {
    return "VariableListFile " + Q(p.file) + (p.secondFile[0] ? ", " + Q(p.secondFile) : "");
  }
  std::string operator()(const TSetDateAndTimeParams& p) const {
    char date[32], time[32];
    // Date and time are decided separately, so the PC's date can be combined with a fixed time and
    // the reverse.
    if (std::string(p.dateText) == "PCDate")
      std::snprintf(date, sizeof date, "\"PCDate\"");
    else
      std::snprintf(date, sizeof date, "\"%04d-%02d-%02d\"", p.year + 1900, p.month + 1, p.day);
    if (std::string(p.timeText) == "PCTime")
      std::snprintf(time, sizeof time, "\"PCTime\"");
    else
      std::snprintf(time, sizeof time, "\"%02d:%02d:%02d\"", p.hour, p.minute, p.second);
    return std::string("SetDateAndTime ") + date + ", " + time;
  }
  std::string operator()(const TVariableListLocalParams& p) const {
    // The task name is the one argument here without quotes; the optional file has them.
    return std::string("VariableListLocal ") + p.task + (p.file[0] ? ", " + Q(p.file) : "");
  }
  std::string operator()(const TVariableWatchParams& p) const {
    return "VariableWatch " + Q(p.file) + ", " + Q(Num(p.period).c_str());
  }
  // An empty task gives the variable name alone, without a leading backslash: "Task1\Speed" with a
  // task, "g" without one.
  static std::string TaskVar(const char* task, const char* var) {
    return Q((task[0] ? std::string(task) + "\\" + var : std::string(var)).c_str());
  }
  std::string operator()(const TReadVariableParams& p) const {
    std::string s = "ReadVariable " + TaskVar(p.task, p.variable) + ", " + Q(p.type);
    // APPEND depends on the file, so it is written inside the same condition; an append flag in a
    // record without a file does not show in the line.
    if (p.file[0]) s += ", " + Q(p.file) + (p.append ? ", \"APPEND\"" : "");
    return s;
  }
  std::string operator()(const TWriteVariableParams& p) const {
    // The file comes after the value position, so that position is filled with "" when a file
    // supplies the values. If the record holds both, the file wins and the value is not written.
    std::string value = p.file[0] ? "\"\", " + Q(p.file) : Q(p.value);
    return "WriteVariable " + TaskVar(p.task, p.variable) + ", " + Q(p.type) + ", " + value;
  }
  std::string operator()(const TWriteVariableUserParams& p) const {
    return "WriteVariableUser " + TaskVar(p.task, p.variable) + ", " + Q(p.type) + ", " + Q(p.prompt);
  }
  std::string operator()(const TRemarkParams& p) const { return keyword + " " + Q(p.text); }
  std::string operator()(const TTitleParams& p) const {
    // Label and Title share this record. Only the label is written with a colon after the keyword,
    // whether or not the parsed line had one.
    return keyword == "Label" ? "Label: " + Q(p.text) : "Title " + Q(p.text);
  }
  std::string operator()(const TIncludeParams& p) const { return keyword + " " + Q(p.file); }
  std::string operator()(const TWaitParams& p) const { return "Wait " + Q(Num(p.seconds).c_str()); }
  std::string operator()(const TSetReturnCodeParams& p) const { return "SetReturnCode " + Q(Num(p.code).c_str()); }
  std::string operator()(const TCustomModeSettingsParams& p) const {
    return "CustomModeSettings " + Q(("ShowOnlineStatus=" + Num(p.showOnlineStatus)).c_str());
  }
  std::string operator()(const TCallParams& p) const {
    std::string s = "Call " + Q(p.program);
    if (p.arguments[0]) s += ", " + Q(p.arguments);
    // The options item simply follows the last item present. Without program arguments it
    // therefore becomes the second argument, a form the parser has to tell apart from real
    // arguments.
    if (p.hideWindow) s += ", \"HideWindow=1\"";
    return s;
  }
  std::string operator()(const TMenuParams& p) const {
    return "Menu " + Q(p.name) + ", " + Q(p.command) + (p.connectionOnly ? ", \"CONN_ONLY\"" : "");
  }
  std::string operator()(const TIfParams& p) const { return "IF " + Q(p.condition) + " GOTO " + Q(p.label); }
  std::string operator()(const TChoiceParams& p) const {
    // Replace changes the string in place and the record is const, so it works on a copy. The
    // record holds real line breaks, while the command must stay on one line and shows them as the
    // characters \r\n. The text of MessageBox is written as it stands.
    CString q(p.question);
    q.Replace("\r\n", "\\r\\n");
    return "Choice " + Q(q) + ", " + Q(p.choiceText);
  }
  std::string operator()(const TSetVarParams& p) const { return "SetVar " + Q(p.name) + ", " + Q(p.value); }
  std::string operator()(const TGetVarParams& p) const { return "GetVar " + Q(p.name); }
  std::string operator()(const TGotoParams& p) const { return "GOTO " + Q(p.label); }
  std::string operator()(const TGetModuleVersionParams& p) const { return "GetModuleVersion " + Q(p.module); }
  std::string operator()(const TInputBoxParams& p) const {
    return "InputBox " + Q(p.prompt) + ", " + Q(p.caption) + ", " + Q(p.defaultValue) + ", " + Q(p.variable);
  }
  std::string operator()(const TCompareParams& p) const {
    // The name comes from the type code and not from the parsed text, so "integer" in a line
    // returns as "Integer".
    return "Compare " + Q(GetCompareTypeName(p.type)) + ", " + Q(p.value1) + ", " + Q(p.value2);
  }
  std::string operator()(const TMessageBoxParams& p) const {
    return "MessageBox " + Q(GetMessageBoxIconName(p.icon)) + ", " + Q(p.text) + ", " + Q(p.caption) + ", " +
           Q(GetMessageBoxButtonsName(p.buttons));
  }
  std::string operator()(const TStartQapManParams& p) const {
    return p.loadLocal ? "StartQapMan \"LoadLocal\"" : "StartQapMan";
  }
  std::string operator()(const TCFCreatePartParams& p) const {
    std::string s = "CFCreatePart " + Q(p.device) + ", " + Q(Num(p.count).c_str());
    // Sizes and labels are parallel arrays, and count tells how many entries of both are valid.
    // Size 60 with label SYSTEM becomes one quoted argument, "60, 'SYSTEM'", whose inner comma
    // does not separate arguments.
    for (int i = 0; i < p.count; ++i) s += ", " + Q((Num(p.sizes[i]) + ", '" + p.labels[i] + "'").c_str());
    return s;
  }
  std::string operator()(const TCFFormatPartParams& p) const {
    return "CFFormatPart " + Q(p.device) + ", " + Q(p.driveLetter) + ", " + Q(p.label);
  }
  // All five keys are written even when a size is 0, so "SYSTEM=1 DATA1=2" returns with DATA2=0
  // and USER=0 added. The parameters are all int, so a call with two of them swapped would still
  // compile.
  static std::string Sizes(int quick, int sys, int d1, int d2, int user) {
    return "QUICKFORMAT=" + Num(quick) + " SYSTEM=" + Num(sys) + " DATA1=" + Num(d1) + " DATA2=" + Num(d2) +
           " USER=" + Num(user);
  }
  std::string operator()(const TCFGenerateParams& p) const {
    // The disk argument keeps its place even when it is empty, because the arguments after it are
    // told apart by position. Only the user folder at the end may be missing.
    std::string s = "CFGenerate " + Q(p.commandList) + ", " + Q(DiskText(p.disk, p.fixedDisks).c_str()) + ", " +
                    (p.safeMode ? "\"SAFE\"" : "\"NORMAL\"") + ", " + (p.fixedLayout ? "\"FIXED\"" : "\"DYNAMIC\"") +
                    ", " + Q(Sizes(p.quickFormat, p.systemSize, p.data1Size, p.data2Size, p.userSize).c_str());
    if (p.userFolder[0]) s += ", " + Q(p.userFolder);
    return s;
  }
  std::string operator()(const TCFCreateImageParams& p) const {
    std::string s = "CFCreateImage " + Q(p.commandList) + ", " + Q(p.imageFile) + ", " +
                    (p.safeMode ? "\"SAFE\"" : "\"NORMAL\"") + ", " +
                    Q(Sizes(p.quickFormat, p.systemSize, p.data1Size, p.data2Size, p.userSize).c_str());
    if (p.userFolder[0]) s += ", " + Q(p.userFolder);
    return s;
  }
  std::string operator()(const TCFCreateImageFromCFParams& p) const {
    return "CFCreateImageFromCF " + Q(DiskText(p.disk, p.fixedDisks).c_str()) + ", " + Q(p.imageFile);
  }
  std::string operator()(const TCFRestoreParams& p) const {
    return "CFRestore " + Q(DiskText(p.disk, p.fixedDisks).c_str()) + ", " + Q(p.imageFile) + ", " +
           Q(("QUICKFORMAT=" + Num(p.quickFormat)).c_str());
  }
  std::string operator()(const TCFServiceParams& p) const {
    // Counts the partitions besides SYSTEM: a data size stands for the pair DATA1 and DATA2, a
    // user size for one more. The result is 0 to 3, and 35 for data with no user partition gives
    // 2.
    int count = (p.data1Size > 0 ? 2 : 0) + (p.userSize > 0 ? 1 : 0);
    std::string sizes = "SYSTEM=" + Num(p.systemSize);
    if (count == 1) sizes += " USER=" + Num(p.userSize);
    // One size serves both data partitions, so data1Size is written twice, as in "DATA1=35
    // DATA2=35".
    if (count >= 2) sizes += " DATA1=" + Num(p.data1Size) + " DATA2=" + Num(p.data1Size);
    if (count == 3) sizes += " USER=" + Num(p.userSize);
    // PERCENT is put in front first and QUICKFORMAT after it, so the text ends up as
    // "QUICKFORMAT=1 PERCENT=1 SYSTEM=30 ...". Swapping the two steps would swap the keys.
    if (p.percent) sizes = "PERCENT=1 " + sizes;
    sizes = "QUICKFORMAT=" + Num(p.quickFormat) + " " + sizes;
    return "CFService \"CreatePartitions\", " + Q(DiskText(p.disk, p.fixedDisks).c_str()) + ", " + Q(sizes.c_str());
  }
  std::string operator()(const TCFBackupFilesParams& p) const {
    return "CFBackupFiles " + Q(DiskText(p.disk, p.fixedDisks).c_str()) + ", " + Q(p.fileList) + ", " +
           Q(p.targetFolder);
  }
  std::string operator()(const TCFRestoreFilesParams& p) const {
    std::string s = "CFRestoreFiles " + Q(p.sourceFolder) + ", " + Q(p.fileList) + ", " +
                    Q(DiskText(p.disk, p.fixedDisks).c_str());
    // The system size decides whether the size argument exists at all. When it is 0, the other
    // sizes, the percent flag and the quick format setting are not written either.
    if (p.systemSize > 0) {
      std::string t = "SYSTEM=" + Num(p.systemSize);
      if (p.data1Size > 0) t += " DATA1=" + Num(p.data1Size);
      if (p.userSize > 0) t += " USER=" + Num(p.userSize);
      if (p.percent) t = "PERCENT=1 " + t;
      s += ", " + Q(("QUICKFORMAT=" + Num(p.quickFormat) + " " + t).c_str());
    }
    return s;
  }
  std::string operator()(const TRemoteInstallGenerateParams& p) const {
    std::string sizes;
    // A unit of 0 means that no sizes were given and only FORMAT words may appear. Unit 1 is
    // written as MB and any other as a percent sign, attached to each number: "SYSTEM=50%".
    if (p.sizeUnit) {
      std::string u = p.sizeUnit == 1 ? "MB" : "%";
      sizes = "SYSTEM=" + Num(p.systemSize) + u;
      // Data partitions are written only in safe mode, even when their sizes are 0. The user
      // partition depends on its size alone.
      if (p.safeMode) sizes += " DATA1=" + Num(p.data1Size) + u + " DATA2=" + Num(p.data2Size) + u;
      if (p.userSize > 0) sizes += " USER=" + Num(p.userSize) + u;
    } else {
      auto add = [&](const char* w) { sizes += (sizes.empty() ? "" : " ") + std::string(w); };
      // Without a unit, a size of 0 is the mark for FORMAT, and a partition the line did not name
      // must hold some other value. "SYSTEM=FORMAT DATA1=FORMAT DATA2=FORMAT" therefore needs
      // system and data1 at 0 and user not at 0. data1Size speaks for both data partitions.
      if (p.systemSize == 0) add("SYSTEM=FORMAT");
      if (p.data1Size == 0) add("DATA1=FORMAT DATA2=FORMAT");
      if (p.userSize == 0) add("USER=FORMAT");
    }
    // Empty versions and prefixes are written as "" so that the later arguments keep their
    // positions.
    std::string s = "RemoteInstallGenerate " + Q(p.commandList) + ", " + Q(p.target) + ", " + Q(p.sourcePrefix) +
                    ", " + Q(p.systemVersion) + ", " + Q(p.applicationVersion) + ", " + Q(p.targetIdentification) +
                    ", " + (p.safeMode ? "\"SAFE\"" : "\"NORMAL\"") + ", " + Q(sizes.c_str());
    if (p.userFolder[0]) s += ", " + Q(p.userFolder);
    return s;
  }
  std::string operator()(const TJT000Params& p) const {
    // Mode 0 names a source folder, the other modes a source file. The single quotes keep a path
    // with blanks, such as 'C:\rt src', together as one value inside the option text.
    std::string opt = p.mode == 0 ? std::string("SourcePath='") + p.sourcePath + "'"
                                  : std::string("SourceFile='") + p.sourceFile + "'";
    // Any start value other than 1 is written as 0.
    opt += std::string(" DestinationPath='") + p.destinationPath + "' Start=" + Num(p.start == 1 ? 1 : 0);
    return "JT000 " + Q(GetJT000ModeName(p.mode)) + ", " + Q(opt.c_str());
  }
  std::string operator()(const TJTUpdateFileParams& p) const {
    std::string list;
    // The separator goes before each entry but the first: a.qv and b.qv give "a.qv | b.qv". An
    // empty list still yields the argument "", since the CAN settings may follow it.
    for (int i = 0; i < p.moduleFiles.GetSize(); ++i) list += (i ? " | " : "") + p.moduleFiles[i].str();
    std::string s = "JTUpdateFileGenerate " + Q(p.baseFile) + ", " + Q(p.updateFile) + ", " + Q(list.c_str());
    // One filled field is enough for the whole item, and then all three keys are written, possibly
    // with empty values.
    if (p.canBaudRate[0] || p.canId[0] || p.canNode[0])
      s += ", " + Q((std::string("CANBaud=") + p.canBaudRate + " CANID=" + p.canId + " CANNode=" + p.canNode).c_str());
    return s;
  }
  std::string operator()(const TTransferOSBTLParams& p) const {
    // The port is stored from 0 but named from 1, so comPort 1 is written as COM2. NC is the only
    // argument that may be missing.
    return "TransferOSBTL " + Q(p.file) + ", " + Q(("COM" + Num(p.comPort + 1)).c_str()) + ", " +
           Q(Num(p.baudRate).c_str()) + ", " + Q(Num(p.canBaudRate).c_str()) + ", " + Q(Num(p.canId).c_str()) + ", " +
           Q(Num(p.canNode).c_str()) + (p.noErase ? ", \"NC\"" : "");
  }
  std::string operator()(const TBackupModulesParams& p) const {
    // The upload flag is always written, which turns an empty option text into "Upload=0". The two
    // list files are independent of each other.
    std::string opt = "Upload=" + Num(p.upload);
    if (p.uploadListFile[0]) opt += std::string(" BackupFile='") + p.uploadListFile + "'";
    if (p.downloadListFile[0]) opt += std::string(" RestoreFile='") + p.downloadListFile + "'";
    return "BackupModules " + Q(p.folder) + ", " + Q(opt.c_str());
  }
  std::string operator()(const TLoggerParams& p) const {
    // Both tables are indexed by codes from the record, so their order is fixed by the numbering:
    // source 3 is QVFile and format 0 is .jtl.
    static const char* kinds[] = {"System", "User", "SelfGenerated", "QVFile"};
    static const char* formats[] = {".jtl", ".csv", ".html"};
    return "Logger " + Q(kinds[p.source]) + ", " + Q(p.names) + ", " + Q(formats[p.format]) + ", " + Q(p.outputFile);
  }
};

std::string RoundTrip(const char* line) {
  TXclParseEnv env;
  // Lines that leave out QUICKFORMAT take this value, which is why CFRestore "1", "i.zp2" is
  // expected back with QUICKFORMAT=1.
  env.quickFormatDefault = 1;
  // The module files named in the tables need not exist, so the parser must not open them.
  env.readModuleFiles = FALSE;
  TXclRecord rec;
  const TXclKeywordRow* row = nullptr;
  // No expected text equals "ERR", so a line the parser rejects shows up as a mismatch. It also
  // returns before row is used.
  if (ParseXclLineForEditor(line, env, rec, &row) != XCL_PARSE_OK) return "ERR";
  // The keyword is taken from the table row, not from the input line, so the letter case and the
  // colon of the input do not reach the composed text.
  return std::visit(Composer{row->keyword}, rec);
}

TEST(ParseRoundTrip, CanonicalLinesComeBackUnchanged) {
  // The lines show optional arguments present, absent and empty. A mismatch can come from the
  // parser or from Composer, so a change to a command's format has to be made in both.
  const char* lines[] = {
      "Connection \"/IF=COM1 /BD=57600\", \"/CN=1\", \"WT=30\"",
      "Connection \"/IF=tcpip\", \"/DA=1\", \"WT=10\", \"C\", \"IP=10.0.0.2 PN=11159\"",
      "Connection \"/IF=tcpip\", \"/DA=1\", \"WT=10\", \"IP=plc1 PN=11159\"",
      "ConnectionChange \"/IF=com2\", \"/CN=2\", \"WT=20\", \"C\", \"IP=plc PN=11160\"",
      "ConnectionChange \"NOCHANGE\", \"NOCHANGE\", \"NOCHANGE\", \"NOCHANGE\"",
      "ConnectionChange \"NOCHANGE\", \"/CN=1\", \"WT=5\", \"\"",
      "Download \"C:\\m\\a.qv\", \"ROM\"",
      "Download \"C:\\m\\a.qv\", \"MEMCARD\", \"MT=x\", \"CHECK\", \"ModuleName=abc\", \"DLMode=COPY_MODE\"",
      "Download \"a.qv\", \"DRAM\", \"DLMode=ONE_CYCLE_MODE\"",
      "Upload \"mod\", \"C:\\x.qv\", \"MT=QVT\", \"ModuleName=new\"",
      "Delete \"mod\"",
      "CheckModule \"C:\\a.qv\", \"QCT\", \"E\"",
      "CheckModule \"C:\\a.qv\", \"Q\"",
      "ModuleList",
      "ModuleList \"C:\\ModuleList1.txt\"",
      "GetModuleVersion \"mod\"",
      "DeleteMemory FIXRAM",
      "DeleteMemory NONVOLATILE",
      "TransferOSBTL \"C:\\os.s3\", \"COM2\", \"57600\", \"500000\", \"1598\", \"0\", \"NC\"",
      "TransferOSBTL \"C:\\os.s3\", \"COM1\", \"115200\", \"250000\", \"1598\", \"3\"",
      "JTUpdateFileGenerate \"base.s3\", \"upd.qv\", \"a.qv | b.qv\"",
      "JTUpdateFileGenerate \"base.s3\", \"upd.qv\", \"\", \"CANBaud=UPLOAD CANID=1598 CANNode=0\"",
      "JT000 \"Update\", \"SourcePath='C:\\rt src' DestinationPath='D:\\rt' Start=1\"",
      "JT000 \"CreateStructure\", \"SourceFile='C:\\a.xcl' DestinationPath='D:\\rt' Start=0\"",
      "BackupModules \"C:\\bk\", \"Upload=1 BackupFile='C:\\bk\\up.xcl' RestoreFile='C:\\bk\\down.xcl'\"",
      "BackupModules \"C:\\bk\", \"Upload=0\"",
      "CFGenerate \"C:\\a.xcl\", \"2, FIXED_DISKS\", \"SAFE\", \"FIXED\", \"QUICKFORMAT=1 SYSTEM=10 DATA1=10 DATA2=10 USER=0\"",
      "CFGenerate \"C:\\a.xcl\", \"\", \"NORMAL\", \"DYNAMIC\", \"QUICKFORMAT=0 SYSTEM=100 DATA1=0 DATA2=0 USER=0\", \"C:\\u\"",
      "CFCreateImage \"a.xcl\", \"i.zp2\", \"SAFE\", \"QUICKFORMAT=1 SYSTEM=10 DATA1=10 DATA2=10 USER=5\", \"C:\\u\"",
      "CFCreateImageFromCF \"1\", \"i.zp2\"",
      "CFCreateImageFromCF \"FIXED_DISKS\", \"i.zp2\"",
      "CFRestore \"1, FIXED_DISKS\", \"i.zp2\", \"QUICKFORMAT=0\"",
      "CFCreatePart \"1\", \"2\", \"60, 'SYSTEM'\", \"40, 'DATA'\"",
      "CFFormatPart \"1\", \"E\", \"DATA\"",
      "CFService \"CreatePartitions\", \"1\", \"QUICKFORMAT=1 SYSTEM=20 DATA1=10 DATA2=10\"",
      "CFService \"CreatePartitions\", \"\", \"QUICKFORMAT=1 PERCENT=1 SYSTEM=30 DATA1=35 DATA2=35\"",
      "CFService \"CreatePartitions\", \"2\", \"QUICKFORMAT=0 SYSTEM=50 USER=50\"",
      "CFBackupFiles \"\", \"SYSTEM:*|DATA1:*.qv\", \"C:\\b\"",
      "CFRestoreFiles \"C:\\b\", \"*\", \"2\", \"QUICKFORMAT=1 PERCENT=1 SYSTEM=20 DATA1=40\"",
      "CFRestoreFiles \"C:\\b\", \"SYSTEM:*\\r\\nUSER:*\", \"1, FIXED_DISKS\"",
      "RemoteInstallGenerate \"a.xcl\", \"<USB>\", \"\", \"1.0\", \"\", \"Node=5\", \"SAFE\", \"SYSTEM=50% DATA1=25% DATA2=25%\"",
      "RemoteInstallGenerate \"a.xcl\", \"cfg.xml\", \"sub\", \"\", \"2.0\", \"HostName=plc\", \"NORMAL\", \"SYSTEM=100MB USER=20MB\", \"C:\\u\"",
      "RemoteInstallGenerate \"a.xcl\", \"<CF>, TargetDirectory='D:\\t'\", \"\", \"\", \"\", \"MACID=00-11-22-33-44-55\", \"SAFE\", \"SYSTEM=FORMAT DATA1=FORMAT DATA2=FORMAT\"",
      "Label: \"Loop\"",
      "GOTO \"Loop\"",
      "IF \"OK\" GOTO \"End\"",
      "Call \"tool.exe\"",
      "Call \"tool.exe\", \"-a, -b\"",
      "Call \"tool.exe\", \"-a, -b\", \"HideWindow=1\"",
      "Call \"tool.exe\", \"HideWindow=1\"",
      "Include \"C:\\lists\\b.xcl\"",
      "SetReturnCode \"3\"",
      "Remark \"He said \"yes\"\"",
      "Message \"Bitte warten\"",
      "Title \"Update\"",
      "Wait \"5\"",
      "Choice \"Pick\\r\\none\", \"A-C, 5\"",
      "MessageBox \"Warning\", \"Text\\r\\nmore\", \"Title\", \"YES_NO\"",
      "InputBox \"Name?\", \"Eingabe\", \"x\", \"name\"",
      "InputBox \"Name?\", \"Eingabe\", \"\", \"\"",
      "SetVar \"n\", \"v\"",
      "GetVar \"n\"",
      "Compare \"UnsignedInteger\", \"<XCLLastResult>\", \"5\"",
      "CustomModeSettings \"ShowOnlineStatus=0\"",
      "StartQapMan",
      "StartQapMan \"LoadLocal\"",
      "Menu \"Start\", \"Download \"a.qv\", \"ROM\"\", \"CONN_ONLY\"",
      "Menu \"Stop\", \"Stop\"",
      "ReadVariable \"Task1\\Speed\", \"INT\", \"out.txt\", \"APPEND\"",
      "ReadVariable \"g\", \"BOOL\", \"out.txt\"",
      "ReadVariable \"g\", \"BOOL\"",
      "WriteVariable \"T\\v\", \"DINT\", \"5\"",
      "WriteVariable \"v\", \"DINT\", \"\", \"vals.txt\"",
      "WriteVariableUser \"T\\v\", \"REAL\", \"Neuer Wert\"",
      "VariableListLocal Task1",
      "VariableListLocal Task1, \"out.txt\"",
      "VariableListGlobal",
      "VariableListGlobal \"g.txt\"",
      "VariableListAll \"a.txt\"",
      "VariableListFile \"t.txt\", \"o.txt\"",
      "WriteVariableListToPLC \"vars.txt\"",
      "VariableWatch \"w.tpl\", \"500\"",
      "Coldstart \"65535\"",
      "Warmstart \"30\"",
      "Diagnose \"10\"",
      "Stop \"65535\"",
      "SetDateAndTime \"2024-03-05\", \"12:30:00\"",
      "SetDateAndTime \"PCDate\", \"PCTime\"",
      "HWInfo \"ALL\"",
      "HWInfo \"SL3.SS1\", \"hw.txt\"",
      "ReadErrorLogBook \"log.txt\"",
      "SnapShot \"snap.txt\"",
      "Logger \"System\", \"$jtlogsys\", \".jtl\", \"out.jtl\"",
      "Logger \"QVFile\", \"C:\\log.qv\", \".html\", \"out.html\"",
  };
  for (const char* line : lines) EXPECT_EQ(RoundTrip(line), line);
}

// Accepted forms that the editors write differently.
TEST(ParseRoundTrip, LossyFormsComeBackCanonical) {
  const struct {
    const char* line;
    const char* canonical;
    const char* why;
  } cases[] = {
      {"Download \"a.qv\",\"ROM\"", "Download \"a.qv\", \"ROM\"", "whitespace between arguments"},
      {"Download \"a.qv\" , \"ROM\"", "Download \"a.qv\", \"ROM\"", "whitespace between arguments"},
      {"download \"a.qv\", \"rom\"", "Download \"a.qv\", \"ROM\"", "keyword and word case"},
      {"Download \"a.qv\", \"ROM\", \"CHECKX\"", "Download \"a.qv\", \"ROM\", \"CHECK\"", "check item written as a flag"},
      {"Wait: \"5\"", "Wait \"5\"", "keyword with a colon"},
      {"Label \"Loop\"", "Label: \"Loop\"", "label written with its colon"},
      {"Connection \"d\", \"c\"", "Connection \"d\", \"c\", \"WT=30\"", "the default wait time is written"},
      {"Coldstart", "Coldstart \"65535\"", "the editor always writes a time-out"},
      {"CFRestore \"1\", \"i.zp2\"", "CFRestore \"1\", \"i.zp2\", \"QUICKFORMAT=1\"", "quick format from the setting"},
      {"CFGenerate \"a\", \"3\", \"SAFE\", \"FIXED\", \"SYSTEM=1 DATA1=2\"",
       "CFGenerate \"a\", \"3\", \"SAFE\", \"FIXED\", \"QUICKFORMAT=1 SYSTEM=1 DATA1=2 DATA2=0 USER=0\"",
       "all sizes and quick format are written"},
      {"JTUpdateFileGenerate \"b\", \"u\", \" a.qv|b.qv \"", "JTUpdateFileGenerate \"b\", \"u\", \"a.qv | b.qv\"",
       "module list separators"},
      {"JT000 \"update\", \"SourcePath=C:\\a DestinationPath=D:\\b\"",
       "JT000 \"Update\", \"SourcePath='C:\\a' DestinationPath='D:\\b' Start=1\"", "paths quoted, start written"},
      {"BackupModules \"C:\\bk\", \"\"", "BackupModules \"C:\\bk\", \"Upload=0\"", "upload flag always written"},
      {"CFCreatePart \"1\", \"1\", \"100,'SYS'\"", "CFCreatePart \"1\", \"1\", \"100, 'SYS'\"", "blank after the size"},
      {"Compare \"integer\", \"1\", \"2\"", "Compare \"Integer\", \"1\", \"2\"", "type name case"},
      {"CustomModeSettings \"\"", "CustomModeSettings \"ShowOnlineStatus=1\"", "online status written"},
      {"StartQapMan \"x LoadLocal\"", "StartQapMan \"LoadLocal\"", "only the word is kept"},
      {"TransferOSBTL \"os\", \"COM2\", \"57600\", \"500000\", \"1598\", \"0\", \"nc\"",
       "TransferOSBTL \"os\", \"COM2\", \"57600\", \"500000\", \"1598\", \"0\", \"NC\"", "option word case"},
  };
  // The reason is printed with a mismatch, so it names the rule that the line stands for.
  for (const auto& c : cases) EXPECT_EQ(RoundTrip(c.line), c.canonical) << c.why;
}

}  // namespace
