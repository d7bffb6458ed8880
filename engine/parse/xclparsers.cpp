// Parsers of the connection, module, CPU-state, information, variable, flow and dialog commands.
#include <cstring>

#include "engine/parse/xclargs.h"
#include "engine/parse/xclline.h"
#include "engine/parse/xclparams.h"
#include "engine/parse/xclsupport.h"

namespace {

// Clears a plain record (all zero bytes).
template <class T>
void Clear(T& p) {
  // Clearing by memset would destroy the pointers inside a CString or an array object, so a record
  // with such members fails to compile here. ParseChoiceLine therefore empties its fields one by
  // one.
  static_assert(std::is_trivially_copyable_v<T>, "plain record");
  std::memset(&p, 0, sizeof p);
}

// text without its first k characters.
CString Rest(const CString& text, int k) { return text.Mid(k); }

// Four decimal parts of one to three digits, each at most 255, joined by dots: an address as the
// address field shows it. Any other IP= value (a host name, with dots or without) is a host.
bool IsDottedAddress(const CString& text) {
  int parts = 0, digits = 0, value = 0;
  for (const char* c = text.GetString();; ++c) {
    if (*c >= '0' && *c <= '9') {
      // At most three digits also keeps value at 999 or less, so it cannot overflow on a long run
      // of digits.
      if (++digits > 3) return false;
      value = value * 10 + (*c - '0');
    } else if (*c == '.' || *c == 0) {
      // No digits before a dot or the end means an empty part, which refuses "", "1..2.3" and
      // "1.2.3.".
      if (digits == 0 || value > 255) return false;
      ++parts;
      if (*c == 0) return parts == 4;
      digits = value = 0;
    } else {
      return false;
    }
  }
}

// The routing item of a Connection line: IP= and PN= into the record.
bool ReadRouting(const CString& item, TConnectionLineParams& p, bool required) {
  // With required set, both keys must be there, as on a Connection line. Without it, an absent key
  // leaves its fields as they are, so a change line may give just one of the two.
  CString ip, pn;
  BOOL haveIp = GetOptionValue(item, "IP=", ip);
  BOOL havePn = GetOptionValue(item, "PN=", pn);
  if (required && (!haveIp || !havePn)) return false;
  if (havePn && !CXclArgs::Copy(pn, p.port)) return false;
  if (haveIp) {
    p.host[0] = 0;
    p.ipAddress[0] = 0;
    if (IsDottedAddress(ip)) {
      if (!CXclArgs::Copy(ip, p.ipAddress)) return false;
    } else if (!CXclArgs::Copy(ip, p.host)) {
      return false;
    }
  }
  return true;
}

// Task and variable: "[task\]variable" of argument 1.
bool ReadTaskVariable(const CXclArgs& a, char (&task)[16], char (&variable)[128]) {
  // The cut is at the first backslash: "main\speed" gives task "main" and variable "speed", and a
  // later backslash stays in the variable. Without a backslash the task is not written, so the
  // caller must have cleared the record first.
  CString s;
  if (!a.Get(1, s)) return false;
  int bs = s.Find('\\');
  if (bs >= 0) {
    if (!CXclArgs::Copy(s.Left(bs), task)) return false;
    s = s.Mid(bs + 1);
  }
  return CXclArgs::Copy(s, variable);
}

// A word argument looked up in a table (case-insensitive); -1 when missing or not in the table.
int ArgWord(const CXclArgs& a, int n, const char* const* table, int count) {
  // The result is the position in the table, so the order of the entries matters to callers that
  // store it.
  CString s;
  if (!a.Get(n, s)) return -1;
  for (int i = 0; i < count; ++i) {
    if (XclEqualNoCase(s, table[i])) return i;
  }
  return -1;
}

// ParseDownloadLine stores the index as the memory code ("RAM" is 0, "ROM" is 2), so reordering
// these words changes what a line means. A new word also needs the count passed there raised.
const char* const kDownloadMemories[] = {"RAM", "SYSRAM", "ROM", "SYSROM", "FIXRAM", "MEMCARD", "DRAM"};

}  // namespace

// ---- connection -------------------------------------------------------------------------------------

int ParseConnectionLine(const CString& line, TConnectionLineParams& p) {
  // Returns 0 for an accepted line and 1 for a refused one. After a refusal the record may be
  // partly filled, so its contents must not be used.
  Clear(p);
  CXclArgs a(line);
  if (!a.Req(1, p.deviceDescriptor) || !a.Req(2, p.cpuDescriptor)) return 1;
  int count = a.Count();
  // From the third argument on, items are told apart by their text and not by position, so "C",
  // "WT=" and the routing may come in any order. When one kind is repeated, the last one wins.
  for (int k = 3; k <= count; ++k) {
    CString item;
    a.Get(k, item);
    if (item.GetLength() >= 128) return 1;
    if (XclEqualNoCase(item, "C")) {
      if (!CXclArgs::Copy(item, p.cFlag)) return 1;
    } else if (XclStartsNoCase(item, "WT=")) {
      if (!CXclArgs::Copy(Rest(item, 3), p.waitTime)) return 1;
    } else {
      // Anything that is neither "C" nor "WT=" has to be a routing with both IP= and PN=. It is
      // kept twice: split into its fields and as the whole text.
      if (!ReadRouting(item, p, true)) return 1;
      if (!CXclArgs::Copy(item, p.routing)) return 1;
    }
  }
  // This runs after the loop because "WT=" may be the last item. It covers both a missing wait
  // time and an empty "WT=".
  if (!p.waitTime[0]) std::strcpy(p.waitTime, "30");
  return 0;
}

// Fills the same record as ParseConnectionLine under stricter positions: the wait time must be
// argument 3, argument 4 must exist, and no default wait time is put in. "NOCHANGE" is stored as a
// word in waitTime or routing, so whoever uses the record has to look for it.
int ParseConnectionChangeLine(const CString& line, TConnectionLineParams& p) {
  Clear(p);
  CXclArgs a(line);
  if (!a.Req(1, p.deviceDescriptor) || !a.Req(2, p.cpuDescriptor)) return 1;
  CString wait, item;
  if (!a.Get(3, wait) || !a.Get(4, item)) return 1;
  if (XclStartsNoCase(wait, "WT=")) {
    if (!CXclArgs::Copy(Rest(wait, 3), p.waitTime)) return 1;
  } else if (XclEqualNoCase(wait, "NOCHANGE")) {
    if (!CXclArgs::Copy(wait, p.waitTime)) return 1;
  } else {
    return 1;
  }
  // On the first pass item already holds argument 4; argument 5 is fetched only if the line has
  // one. Either of them may be the "C" flag or the routing.
  for (int k = 4; k <= 5; ++k) {
    if (k == 5 && !a.Get(5, item)) break;
    if (XclEqualNoCase(item, "C")) {
      if (!CXclArgs::Copy(item, p.cFlag)) return 1;
    } else if (!CXclArgs::Copy(item, p.routing)) {
      return 1;
    }
  }
  // The routing is split only after both arguments have been seen. For "NOCHANGE" the host,
  // address and port stay empty, as Clear left them.
  CString routing(p.routing);
  if (!routing.IsEmpty() && !XclEqualNoCase(routing, "NOCHANGE")) {
    if (!ReadRouting(routing, p, false)) return 1;
  }
  return 0;
}

// ---- modules ----------------------------------------------------------------------------------------

int ParseDownloadLine(const CString& line, TDownloadParams& p) {
  Clear(p);
  CXclArgs a(line);
  if (!a.Req(1, p.file)) return 1;
  // 7 is the number of entries in kDownloadMemories and must follow that table. A missing or
  // unknown memory word gives -1 and refuses the line.
  int mem = ArgWord(a, 2, kDownloadMemories, 7);
  if (mem < 0) return 1;
  p.memory = mem;
  int count = a.Count();
  for (int k = 3; k <= count; ++k) {
    CString item;
    a.Get(k, item);
    // Optional items are recognised by their beginning, and one that matches no prefix lands in
    // extra. The numbers given to Rest are the prefix lengths: "ModuleName=" has 11 characters,
    // "DLMode=" has 7.
    if (XclStartsNoCase(item, "CHECK")) {
      if (!CXclArgs::Copy(item, p.check)) return 1;
    } else if (XclStartsNoCase(item, "ModuleName=")) {
      if (!CXclArgs::Copy(Rest(item, 11), p.moduleName)) return 1;
    } else if (XclStartsNoCase(item, "DLMode=")) {
      CString mode = Rest(item, 7);
      // An unknown mode word does not refuse the line; it is stored as XCL_DLMODE_NONE.
      p.downloadMode = XclEqualNoCase(mode, "COPY_MODE")        ? XCL_DLMODE_COPY
                       : XclEqualNoCase(mode, "ONE_CYCLE_MODE") ? XCL_DLMODE_ONE_CYCLE
                                                                : XCL_DLMODE_NONE;
    } else if (!CXclArgs::Copy(item, p.extra)) {
      return 1;
    }
  }
  return 0;
}

// Module and file are required. Later arguments are either "ModuleName=" or go to extra, where a
// second one replaces the first.
int ParseUploadLine(const CString& line, TUploadParams& p) {
  Clear(p);
  CXclArgs a(line);
  if (!a.Req(1, p.module) || !a.Req(2, p.file)) return 1;
  int count = a.Count();
  for (int k = 3; k <= count; ++k) {
    CString item;
    a.Get(k, item);
    if (XclStartsNoCase(item, "ModuleName=")) {
      if (!CXclArgs::Copy(Rest(item, 11), p.moduleName)) return 1;
    } else if (!CXclArgs::Copy(item, p.extra)) {
      return 1;
    }
  }
  return 0;
}

// The module name comes from the file's contents if env permits reading and the read succeeds, and
// from the file's title otherwise. The path is resolved against env.baseFolder for reading only;
// p.file keeps the text of the line.
int ParseCheckModuleLine(const CString& line, TCheckModuleParams& p, const TXclParseEnv& env) {
  Clear(p);
  CXclArgs a(line);
  if (!a.Req(1, p.file) || !a.Req(2, p.mode)) return 1;
  CString name;
  if (!env.readModuleFiles || !ReadModuleNameOfFile(XclResolvePath(p.file, env.baseFolder), name)) {
    name = XclFileTitle(p.file);
    // A title "motor.qv" becomes "motor"; other endings stay part of the name.
    if (name.GetLength() >= 3 && XclEqualNoCase(name.Right(3), ".QV")) name = name.Left(name.GetLength() - 3);
  }
  // A name cut to the field would name another module.
  if (!CXclArgs::Copy(name, p.moduleName)) return 1;
  // A final T in the mode, in either case, is a switch and not part of the mode: "EQT" is stored
  // as "EQ" with timeCheck 1. The length test protects the index when the mode is empty.
  size_t len = std::strlen(p.mode);
  if (len > 0 && (p.mode[len - 1] == 'T' || p.mode[len - 1] == 't')) {
    p.timeCheck = 1;
    p.mode[len - 1] = 0;
  }
  if (!a.Opt(3, p.option)) return 1;
  return 0;
}

int ParseDeleteLine(const CString& line, TDeleteParams& p) {
  Clear(p);
  CXclArgs a(line);
  return a.Req(1, p.module) ? 0 : 1;
}

// The timeout may be left out, which leaves its field empty.
int ParseCpuStateLine(const CString& line, TCpuStateParams& p) {
  Clear(p);
  CXclArgs a(line);
  return a.Opt(1, p.timeout) ? 0 : 1;
}

// The memory word stands without quotes on the line, so it is cut from the raw text after the
// first blank instead of being read through CXclArgs.
int ParseDeleteMemoryLine(const CString& line, TDeleteMemoryParams& p) {
  Clear(p);
  int blank = line.Find(' ');
  if (blank < 0) return 1;
  CString word = line.Mid(blank + 1);
  word.Trim(" \t");
  // Compared exactly: these are the words the editor writes; anything else would delete the wrong memory.
  static const struct {
    const char* word;
    int32_t code;
  } kWords[] = {{"ROM", XCL_DELMEM_ROM},
                {"MEMCARD", XCL_DELMEM_MEMCARD},
                {"FIXRAM", XCL_DELMEM_FIXRAM},
                {"PERMMEM", XCL_DELMEM_PERMMEM},
                {"NONVOLATILE", XCL_DELMEM_NONVOLATILE}};
  for (const auto& w : kWords) {
    if (word == w.word) {
      p.memory = w.code;
      return 0;
    }
  }
  return 1;
}

// ---- information ------------------------------------------------------------------------------------

int ParseHWInfoLine(const CString& line, THWInfoParams& p) {
  Clear(p);
  CXclArgs a(line);
  return a.Req(1, p.description) && a.Opt(2, p.outputFile) ? 0 : 1;
}

int ParseRequiredFileLine(const CString& line, TFileParams& p) {
  Clear(p);
  CXclArgs a(line);
  return a.Req(1, p.file) ? 0 : 1;
}

// Shares its record with ParseRequiredFileLine, but here a missing file is accepted and shows as
// an empty field.
int ParseOptionalFileLine(const CString& line, TFileParams& p) {
  Clear(p);
  CXclArgs a(line);
  return a.Opt(1, p.file) ? 0 : 1;
}

int ParseVariableListFileLine(const CString& line, TVariableListFileParams& p) {
  Clear(p);
  CXclArgs a(line);
  return a.Req(1, p.file) && a.Opt(2, p.secondFile) ? 0 : 1;
}

// Both texts are always kept beside the numbers. For "PCDate" or "PCTime" the numbers stay 0, so
// the text must be checked before they are used.
int ParseSetDateAndTimeLine(const CString& line, TSetDateAndTimeParams& p) {
  Clear(p);
  CXclArgs a(line);
  if (!a.Req(1, p.dateText) || !a.Req(2, p.timeText)) return 1;
  // Mid clamps to the text, so positions past the end of a short text read as empty (0).
  CString date(p.dateText), time(p.timeText);
  if (!XclEqualNoCase(date, "PCDate")) {
    // Parts are taken by fixed position in the form of struct tm, with years from 1900 and months
    // from 0: "2024-03-15" gives year 124, month 2 and day 15. The characters between the parts
    // are skipped.
    p.year = XclAtoi(date.Mid(0, 4)) - 1900;
    p.month = XclAtoi(date.Mid(5, 2)) - 1;
    p.day = XclAtoi(date.Mid(8, 2));
  }
  if (!XclEqualNoCase(time, "PCTime")) {
    p.hour = XclAtoi(time.Mid(0, 2));
    p.minute = XclAtoi(time.Mid(3, 2));
    p.second = XclAtoi(time.Mid(6, 2));
  }
  return 0;
}

// ---- variables --------------------------------------------------------------------------------------

int ParseVariableListLocalLine(const CString& line, TVariableListLocalParams& p) {
  Clear(p);
  int blank = line.Find(' ');
  if (blank < 0) return 1;
  // An unquoted task ends at the first comma, or at the end of the line when no file follows. In
  // `main, "vars.txt"` the file is then the first quoted text, hence argument 1 below.
  int comma = line.Find(',', blank + 1);
  CString task = comma < 0 ? line.Mid(blank + 1) : line.Mid(blank + 1, comma - blank - 1);
  task.Trim(" \t");
  CXclArgs a(line);
  // A task written in quotes, as every other argument is, is the first quoted text and the file
  // the second.
  if (task.GetLength() >= 1 && task[0] == '"') {
    // The quoted task is read again through CXclArgs because the cut at the comma would have split
    // a task that contains one.
    CString quoted;
    if (!a.Get(1, quoted) || !CXclArgs::Copy(quoted, p.task)) return 1;
    return a.Opt(2, p.file) ? 0 : 1;
  }
  if (!CXclArgs::Copy(task, p.task)) return 1;
  return a.Opt(1, p.file) ? 0 : 1;
}

int ParseVariableWatchLine(const CString& line, TVariableWatchParams& p) {
  Clear(p);
  CXclArgs a(line);
  CString period;
  if (!a.Req(1, p.file) || !a.Get(2, period)) return 1;
  p.period = XclAtoi(period);
  return 0;
}

// "APPEND" counts only when a file is given; any other fourth argument is ignored.
int ParseReadVariableLine(const CString& line, TReadVariableParams& p) {
  Clear(p);
  CXclArgs a(line);
  if (!ReadTaskVariable(a, p.task, p.variable) || !a.Req(2, p.type)) return 1;
  bool haveFile = false;
  if (!a.Opt(3, p.file, &haveFile)) return 1;
  CString append;
  if (haveFile && a.Get(4, append) && XclEqualNoCase(append, "APPEND")) p.append = 1;
  return 0;
}

int ParseWriteVariableLine(const CString& line, TWriteVariableParams& p) {
  Clear(p);
  CXclArgs a(line);
  if (!ReadTaskVariable(a, p.task, p.variable) || !a.Req(2, p.type) || !a.Req(3, p.value)) return 1;
  return a.Opt(4, p.file) ? 0 : 1;
}

int ParseWriteVariableUserLine(const CString& line, TWriteVariableUserParams& p) {
  Clear(p);
  CXclArgs a(line);
  if (!ReadTaskVariable(a, p.task, p.variable) || !a.Req(2, p.type) || !a.Req(3, p.prompt)) return 1;
  return 0;
}

// ---- flow and dialogs -------------------------------------------------------------------------------

int ParseRemarkLine(const CString& line, TRemarkParams& p) {
  Clear(p);
  CXclArgs a(line);
  return a.Req(1, p.text) ? 0 : 1;
}

int ParseTitleLine(const CString& line, TTitleParams& p) {
  Clear(p);
  CXclArgs a(line);
  return a.Req(1, p.text) ? 0 : 1;
}

int ParseLabelLine(const CString& line, TTitleParams& p) {
  Clear(p);
  CXclArgs a(line, "Label");
  return a.Req(1, p.text) ? 0 : 1;
}

// A missing file is accepted here, while ParseStartMarkerLine fills the same record and requires
// one.
int ParseIncludeLine(const CString& line, TIncludeParams& p) {
  Clear(p);
  CXclArgs a(line);
  return a.Opt(1, p.file) ? 0 : 1;
}

int ParseStartMarkerLine(const CString& line, TIncludeParams& p) {
  Clear(p);
  CXclArgs a(line);
  return a.Req(1, p.file) ? 0 : 1;
}

int ParseWaitLine(const CString& line, TWaitParams& p) {
  Clear(p);
  CXclArgs a(line);
  CString s;
  if (!a.Get(1, s)) return 1;
  p.seconds = XclAtoi(s);
  return 0;
}

int ParseSetReturnCodeLine(const CString& line, TSetReturnCodeParams& p) {
  Clear(p);
  CXclArgs a(line);
  CString s;
  if (!a.Get(1, s)) return 1;
  p.code = XclAtoi(s);
  return 0;
}

int ParseCustomModeSettingsLine(const CString& line, TCustomModeSettingsParams& p) {
  Clear(p);
  // The default has to be set after Clear, which would reset it. Only the exact value "0" switches
  // it off, but the line must still have a first argument.
  p.showOnlineStatus = 1;
  CXclArgs a(line);
  CString s, v;
  if (!a.Get(1, s)) return 1;
  if (GetOptionValue(s, "ShowOnlineStatus=", v) && v == "0") p.showOnlineStatus = 0;
  return 0;
}

int ParseCallLine(const CString& line, TCallParams& p) {
  Clear(p);
  CXclArgs a(line, "Call");
  bool haveArgs = false;
  if (!a.Req(1, p.program) || !a.Opt(2, p.arguments, &haveArgs)) return 1;
  CString options, v;
  // Options normally are argument 3. Without a third argument, the second is taken as options if
  // it begins with "HideWindow=", and as program arguments otherwise.
  if (a.Get(3, options)) {
    if (GetOptionValue(options, "HideWindow=", v)) p.hideWindow = XclAtoi(v);
  } else if (haveArgs && XclStartsNoCase(p.arguments, "HideWindow=")) {
    // `Call "prog", "HideWindow=1"`: the only item is the option text.
    if (GetOptionValue(p.arguments, "HideWindow=", v)) p.hideWindow = XclAtoi(v);
    // Emptied only after the option is read from it, so that the option text does not remain as an
    // argument of the program.
    p.arguments[0] = 0;
  }
  return 0;
}

int ParseMenuLine(const CString& line, TMenuParams& p) {
  Clear(p);
  CXclArgs a(line, "Menu");
  if (!a.Req(1, p.name) || !a.Req(2, p.command)) return 1;
  CString conn;
  if (a.Get(3, conn) && XclEqualNoCase(conn, "CONN_ONLY")) p.connectionOnly = 1;
  return 0;
}

// Works on the raw line because the condition may hold quotes of its own: `If "a = "b"" GOTO "L1"`
// gives the condition `a = "b"` and the label `L1`. The label is the first quoted text after GOTO.
int ParseIfLine(const CString& line, TIfParams& p) {
  Clear(p);
  const std::string& s = line.str();
  size_t g = s.find("GOTO");
  if (g == std::string::npos) return 1;
  size_t open = s.find('"', g + 1);
  if (open == std::string::npos) return 1;
  size_t close = s.find('"', open + 1);
  if (close == std::string::npos) return 1;
  if (!CXclArgs::Copy(CString(s.substr(open + 1, close - open - 1)), p.label)) return 1;
  // The condition ends at the last quote before GOTO, so it may itself contain quotes.
  size_t end = std::string::npos;
  // Walks back from the character before GOTO to index 1. The test comes before the decrement, so
  // the unsigned index cannot wrap below zero.
  for (size_t i = g; i-- > 1;) {
    if (s[i] == '"') {
      end = i;
      break;
    }
  }
  size_t first = s.find('"');
  // Opening and closing quote must be two different characters; an empty condition ("") passes.
  if (end == std::string::npos || first >= end) return 1;
  return CXclArgs::Copy(CString(s.substr(first + 1, end - first - 1)), p.condition) ? 0 : 1;
}

int ParseChoiceLine(const CString& line, TChoiceParams& p) {
  p.question.Empty();
  p.choiceText.Empty();
  p.choices.RemoveAll();
  const std::string& s = line.str();
  size_t A = s.find('"'), B = s.rfind('"');
  if (A == std::string::npos || A >= B) return 1;
  size_t I = std::string::npos, Q = std::string::npos;
  for (size_t i = B; i-- > A + 1;) {
    if (s[i] == '"') {
      I = i;
      break;
    }
  }
  if (I == std::string::npos || I < 2) return 1;
  // The search starts two characters before I, so at least one character must separate the
  // question from the choices.
  for (size_t i = I - 1; i-- > A + 1;) {
    if (s[i] == '"') {
      Q = i;
      break;
    }
  }
  if (Q == std::string::npos) return 1;
  p.question = CString(s.substr(A + 1, Q - A - 1));
  // The line holds the line break as four typed characters, backslash r backslash n; they become a
  // real CR LF. The choice text is left as written.
  p.question.Replace("\\r\\n", "\r\n");
  p.choiceText = CString(s.substr(I + 1, B - I - 1));
  return SplitChoices(p.choiceText, p.choices) ? 0 : 1;
}
