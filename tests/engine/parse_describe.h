// Test helper: a record as one text "field=value|field=value", listing only the fields that are not
// empty or zero, so that a table row names exactly what a line must give.
#pragma once
#include <cstdlib>
#include <cstring>
#include <string>
#include <variant>

#include "engine/parse/keywords.h"
#include "engine/parse/xclparams.h"

namespace parsetest {

// Turns a parsed record into one line of text that a test can compare as a string. ParseToText
// parses a line into a TXclRecord, D visits the variant and picks the overload for the record type
// it holds, and that overload chains its fields through a temporary Desc, which collects them
// until str() hands out the text. The order of the calls is the order in the text, and the field
// names are part of it, so changing either breaks the rows that expect them. Zero and empty fields
// vanish, so a row cannot tell them from fields that were never set.
class Desc {
public:
  // A text field: it must end inside its width (a reader that wrote past it aborts here).
  template <size_t N>
  Desc& T(const char* name, const char (&v)[N]) {
    // The search stops at the width N, so an array without a terminator is caught before S reads
    // on past its end. A field of 64 holds at most 63 characters; with 64 and no zero byte the
    // whole test program ends here.
    if (!std::memchr(v, 0, N)) std::abort();
    return S(name, v);
  }
  // A CString has no fixed width to check, so it goes straight on to S.
  Desc& T(const char* name, const CString& v) { return S(name, v.GetString()); }
  Desc& S(const char* name, const char* v) {
    // A null pointer is treated like an empty text and adds nothing.
    if (v && *v) Add(name, v);
    return *this;
  }
  Desc& I(const char* name, long long v) {
    // Only zero is left out. A size of -1, which marks a partition that is not named, does appear,
    // as in d1=-1.
    if (v != 0) Add(name, std::to_string(v));
    return *this;
  }
  std::string str() const { return m_s; }

private:
  void Add(const char* name, const std::string& v) {
    // The separator goes before each field but the first, so left-out fields leave no double or
    // trailing bar. Values are not escaped: an identification of Node=5 comes out as ident=Node=5.
    if (!m_s.empty()) m_s += '|';
    m_s += name;
    m_s += '=';
    m_s += v;
  }
  std::string m_s;
};

// A variant that holds no record gives the empty text, the same as a record whose fields are all
// zero or empty.
inline std::string D(const std::monostate&) { return ""; }
inline std::string D(const TConnectionLineParams& p) {
  return Desc().T("dev", p.deviceDescriptor).T("cpu", p.cpuDescriptor).T("wt", p.waitTime).T("c", p.cFlag)
      .T("routing", p.routing).T("host", p.host).T("ip", p.ipAddress).T("port", p.port).str();
}
inline std::string D(const TDownloadParams& p) {
  return Desc().T("file", p.file).I("mem", p.memory).T("extra", p.extra).T("check", p.check)
      .T("name", p.moduleName).I("dlmode", p.downloadMode).str();
}
inline std::string D(const TUploadParams& p) {
  return Desc().T("module", p.module).T("file", p.file).T("name", p.moduleName).T("extra", p.extra).str();
}
inline std::string D(const TCheckModuleParams& p) {
  return Desc().T("file", p.file).T("name", p.moduleName).T("mode", p.mode).I("time", p.timeCheck)
      .T("option", p.option).str();
}
inline std::string D(const TDeleteParams& p) { return Desc().T("module", p.module).str(); }
inline std::string D(const TCpuStateParams& p) { return Desc().T("timeout", p.timeout).str(); }
inline std::string D(const TDeleteMemoryParams& p) { return Desc().I("mem", p.memory).str(); }
inline std::string D(const THWInfoParams& p) {
  return Desc().T("desc", p.description).T("out", p.outputFile).str();
}
inline std::string D(const TFileParams& p) { return Desc().T("file", p.file).str(); }
inline std::string D(const TVariableListFileParams& p) {
  return Desc().T("file", p.file).T("second", p.secondFile).str();
}
// The texts and the numbers are both listed, so a row shows which of the two forms the line
// filled.
inline std::string D(const TSetDateAndTimeParams& p) {
  return Desc().T("date", p.dateText).T("time", p.timeText).I("y", p.year).I("mon", p.month).I("d", p.day)
      .I("h", p.hour).I("min", p.minute).I("s", p.second).str();
}
inline std::string D(const TVariableListLocalParams& p) { return Desc().T("task", p.task).T("file", p.file).str(); }
inline std::string D(const TVariableWatchParams& p) { return Desc().T("file", p.file).I("period", p.period).str(); }
inline std::string D(const TReadVariableParams& p) {
  return Desc().T("task", p.task).T("var", p.variable).T("type", p.type).T("file", p.file)
      .I("append", p.append).str();
}
inline std::string D(const TWriteVariableParams& p) {
  return Desc().T("task", p.task).T("var", p.variable).T("type", p.type).T("value", p.value)
      .T("file", p.file).str();
}
inline std::string D(const TWriteVariableUserParams& p) {
  return Desc().T("task", p.task).T("var", p.variable).T("type", p.type).T("prompt", p.prompt).str();
}
inline std::string D(const TRemarkParams& p) { return Desc().T("text", p.text).str(); }
inline std::string D(const TTitleParams& p) { return Desc().T("text", p.text).str(); }
inline std::string D(const TIncludeParams& p) { return Desc().T("file", p.file).str(); }
inline std::string D(const TWaitParams& p) { return Desc().I("seconds", p.seconds).str(); }
inline std::string D(const TSetReturnCodeParams& p) { return Desc().I("code", p.code).str(); }
inline std::string D(const TCustomModeSettingsParams& p) { return Desc().I("online", p.showOnlineStatus).str(); }
inline std::string D(const TCallParams& p) {
  return Desc().T("program", p.program).T("args", p.arguments).I("hide", p.hideWindow).str();
}
inline std::string D(const TMenuParams& p) {
  return Desc().T("name", p.name).T("command", p.command).I("conn", p.connectionOnly).str();
}
inline std::string D(const TIfParams& p) { return Desc().T("cond", p.condition).T("label", p.label).str(); }
inline std::string D(const TChoiceParams& p) {
  std::string list;
  // The choices are joined by commas, so A and B give choices=A,B. A comma inside a choice looks
  // like two choices, and an empty first choice disappears.
  for (const CString& c : p.choices) list += (list.empty() ? "" : ",") + c.str();
  return Desc().T("question", p.question).T("text", p.choiceText).S("choices", list.c_str()).str();
}
inline std::string D(const TSetVarParams& p) { return Desc().T("name", p.name).T("value", p.value).str(); }
inline std::string D(const TGetVarParams& p) { return Desc().T("name", p.name).str(); }
inline std::string D(const TGotoParams& p) { return Desc().T("label", p.label).str(); }
inline std::string D(const TGetModuleVersionParams& p) { return Desc().T("module", p.module).str(); }
inline std::string D(const TInputBoxParams& p) {
  return Desc().T("prompt", p.prompt).T("caption", p.caption).T("default", p.defaultValue)
      .T("var", p.variable).str();
}
inline std::string D(const TCompareParams& p) {
  return Desc().I("type", p.type).T("v1", p.value1).T("v2", p.value2).str();
}
inline std::string D(const TMessageBoxParams& p) {
  return Desc().I("icon", p.icon).T("text", p.text).T("caption", p.caption).I("buttons", p.buttons).str();
}
inline std::string D(const TStartQapManParams& p) { return Desc().I("local", p.loadLocal).str(); }
inline std::string D(const TCFCreatePartParams& p) {
  Desc d;
  d.T("device", p.device).I("count", p.count);
  // The slots are numbered from 0 and all four are visited whatever the count says, so a value
  // left in a slot beyond the count shows up in the text.
  for (int i = 0; i < 4; ++i) {
    std::string n = std::to_string(i);
    // The composed names are temporaries that live to the end of this statement. That is long
    // enough, because Add copies them.
    d.I(("size" + n).c_str(), p.sizes[i]).T(("label" + n).c_str(), p.labels[i]);
  }
  return d.str();
}
inline std::string D(const TCFFormatPartParams& p) {
  return Desc().T("device", p.device).T("letter", p.driveLetter).T("label", p.label).str();
}
inline std::string D(const TCFGenerateParams& p) {
  return Desc().T("list", p.commandList).I("disk", p.disk).I("fixed", p.fixedDisks).I("safe", p.safeMode)
      .I("fixedLayout", p.fixedLayout).I("sys", p.systemSize).I("d1", p.data1Size).I("d2", p.data2Size)
      .I("user", p.userSize).T("folder", p.userFolder).I("quick", p.quickFormat).str();
}
inline std::string D(const TCFCreateImageParams& p) {
  return Desc().T("list", p.commandList).T("image", p.imageFile).I("safe", p.safeMode).I("sys", p.systemSize)
      .I("d1", p.data1Size).I("d2", p.data2Size).I("user", p.userSize).T("folder", p.userFolder)
      .I("quick", p.quickFormat).str();
}
inline std::string D(const TCFCreateImageFromCFParams& p) {
  return Desc().I("disk", p.disk).I("fixed", p.fixedDisks).T("image", p.imageFile).str();
}
inline std::string D(const TCFRestoreParams& p) {
  return Desc().I("disk", p.disk).I("fixed", p.fixedDisks).T("image", p.imageFile).I("quick", p.quickFormat).str();
}
inline std::string D(const TCFServiceParams& p) {
  return Desc().I("function", p.function).I("disk", p.disk).I("fixed", p.fixedDisks).I("quick", p.quickFormat)
      .I("percent", p.percent).I("sys", p.systemSize).I("d1", p.data1Size).I("user", p.userSize)
      .I("boot", p.bootLoader).T("bootName", p.bootLoaderName).I("fs", p.fileSystem).str();
}
inline std::string D(const TCFBackupFilesParams& p) {
  return Desc().I("disk", p.disk).I("fixed", p.fixedDisks).T("files", p.fileList).T("target", p.targetFolder).str();
}
inline std::string D(const TCFRestoreFilesParams& p) {
  return Desc().T("source", p.sourceFolder).T("files", p.fileList).I("disk", p.disk).I("fixed", p.fixedDisks)
      .I("quick", p.quickFormat).I("percent", p.percent).I("sys", p.systemSize).I("d1", p.data1Size)
      .I("user", p.userSize).I("boot", p.bootLoader).T("bootName", p.bootLoaderName).I("fs", p.fileSystem).str();
}
// A partition can be in three states here. SYSTEM=FORMAT USER=20MB would show no sys, because
// FORMAT is 0, then d1=-1 and d2=-1 for the partitions not named, and user=20.
inline std::string D(const TRemoteInstallGenerateParams& p) {
  return Desc().T("list", p.commandList).T("target", p.target).T("prefix", p.sourcePrefix)
      .T("sysver", p.systemVersion).T("appver", p.applicationVersion).T("ident", p.targetIdentification)
      .I("safe", p.safeMode).I("unit", p.sizeUnit).I("sys", p.systemSize).I("d1", p.data1Size)
      .I("d2", p.data2Size).I("user", p.userSize).T("folder", p.userFolder).str();
}
inline std::string D(const TJT000Params& p) {
  return Desc().I("mode", p.mode).T("file", p.sourceFile).T("src", p.sourcePath).T("dest", p.destinationPath)
      .I("start", p.start).str();
}
inline std::string D(const TJTUpdateFileParams& p) {
  std::string list;
  // The brackets keep the files apart and make an empty name visible as [], which the comma list
  // of the choices cannot do.
  for (const CString& c : p.moduleFiles) list += "[" + c.str() + "]";
  return Desc().T("base", p.baseFile).T("update", p.updateFile).S("modules", list.c_str())
      .T("baud", p.canBaudRate).T("id", p.canId).T("node", p.canNode).str();
}
inline std::string D(const TTransferOSBTLParams& p) {
  return Desc().T("file", p.file).I("com", p.comPort).I("baud", p.baudRate).I("canBaud", p.canBaudRate)
      .I("canId", p.canId).I("canNode", p.canNode).I("noErase", p.noErase).str();
}
inline std::string D(const TBackupModulesParams& p) {
  return Desc().T("folder", p.folder).T("backup", p.uploadListFile).T("restore", p.downloadListFile)
      .I("upload", p.upload).str();
}
inline std::string D(const TLoggerParams& p) {
  return Desc().I("source", p.source).T("names", p.names).I("format", p.format).T("out", p.outputFile).str();
}
// StartAfter is reduced to 1 or 0, whereas the start field of TJT000Params is printed with the
// value it has.
inline std::string D(const TJT000FunctionParams& p) {
  return Desc().I("function", p.Function).T("xcl", p.XclFile).T("sys", p.SystemDir).T("target", p.TargetDir)
      .I("start", p.StartAfter ? 1 : 0).str();
}

// A new record type needs its own D overload above. Without one, the record would convert to the
// variant again and the call would come back here without end.
inline std::string D(const TXclRecord& rec) {
  return std::visit([](const auto& r) { return D(r); }, rec);
}

// The result of a parse as one text: "ERR" for a syntax error, "UNKNOWN" for an unknown keyword,
// else the record.
inline std::string ParseToText(const char* line, const TXclParseEnv& env = TXclParseEnv()) {
  // The record starts out fresh for each line, so nothing from an earlier parse can appear in the
  // text.
  TXclRecord rec;
  int r = ParseXclLineForEditor(line, env, rec);
  // The two failures are answered before the record is looked at, so whatever a failed parse left
  // in it does not reach a table. Other results are described as a record.
  if (r == XCL_PARSE_SYNTAX) return "ERR";
  if (r == XCL_PARSE_UNKNOWN) return "UNKNOWN";
  return D(rec);
}

// A row of the parser tables: a line and the text its record must give (ParseToText).
struct ParseCase {
  // The line as it would stand in a list, handed to the parser unchanged.
  const char* line;
  // ERR and UNKNOWN are written here like a record text. An empty string expects a parse that
  // succeeds with nothing set.
  const char* expected;
};

}  // namespace parsetest
