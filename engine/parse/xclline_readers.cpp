// The readers of CXCLLine (the command-object keywords) and the name tables of the command objects.
#include "core/cfbootloader.h"
#include "engine/parse/xclargs.h"
#include "engine/parse/xclline.h"
#include "engine/parse/xclparams.h"

namespace {

// The position of a word in these tables is its code (XCL_COMPARE_*, XCL_MBICON_*,
// XCL_MBBUTTONS_*, XCL_JT000_*), so reordering or inserting words changes what the parsers return.
const char* const kCompareTypes[] = {"Integer", "UnsignedInteger", "String", "Double", "Version"};
const char* const kMessageBoxIcons[] = {"Simple", "Info", "Warning", "Error", "Question"};
const char* const kMessageBoxButtons[] = {"OK", "OK_CANCEL", "RETRY_CANCEL", "YES_NO", "YES_NO_CANCEL"};
const char* const kJT000Modes[] = {"Update", "CreateStructure"};

// N comes from the table itself, so a word added at the end is found without further change. Null
// and unknown names give the same result.
template <size_t N>
int Lookup(const char* const (&table)[N], LPCTSTR name) {
  if (!name) return XCL_NOT_IN_TABLE;
  CString n(name);
  for (size_t i = 0; i < N; ++i) {
    if (XclEqualNoCase(n, table[i])) return static_cast<int>(i);
  }
  return XCL_NOT_IN_TABLE;
}

template <size_t N>
CString Name(const char* const (&table)[N], int code) {
  // A code outside the table gives an empty text rather than a read past the table.
  return code >= 0 && static_cast<size_t>(code) < N ? CString(table[code]) : CString();
}

}  // namespace

int LookupCompareType(LPCTSTR name) { return Lookup(kCompareTypes, name); }
int LookupMessageBoxIcon(LPCTSTR name) { return Lookup(kMessageBoxIcons, name); }
int LookupMessageBoxButtons(LPCTSTR name) { return Lookup(kMessageBoxButtons, name); }
int LookupJT000Mode(LPCTSTR name) { return Lookup(kJT000Modes, name); }
// The boot-loader names are the cards' own table.
int LookupBootLoader(LPCTSTR name) {
  const int type = ParseBootLoaderName(name, nullptr, 0);
  // The cards' table reports a name it does not list as user-named; here that becomes the common
  // "not in table" value.
  return type == CF_BOOT_USER_NAMED ? XCL_NOT_IN_TABLE : type;
}
CString GetCompareTypeName(int code) { return Name(kCompareTypes, code); }
CString GetMessageBoxIconName(int code) { return Name(kMessageBoxIcons, code); }
CString GetMessageBoxButtonsName(int code) { return Name(kMessageBoxButtons, code); }
CString GetJT000ModeName(int code) { return Name(kJT000Modes, code); }

// The keyword "" selects the general rule and the line's own keyword is not checked, so the caller
// must have chosen the right reader. An empty value is accepted, a missing one is not. The texts
// are CString, so no length limit applies.
int CXCLLine::ParseSetVar(TSetVarParams& p) const {
  p = TSetVarParams();
  CXclArgs a(m_Text, "");
  return a.GetGeneral(1, p.name) && a.GetGeneral(2, p.value) ? 0 : 1;
}

int CXCLLine::ParseGetVar(TGetVarParams& p) const {
  p = TGetVarParams();
  CXclArgs a(m_Text, "");
  return a.GetGeneral(1, p.name) ? 0 : 1;
}

// All four arguments must be present, though each may be empty; the chain stops at the first
// missing one, leaving the later fields empty.
int CXCLLine::ParseInputBox(TInputBoxParams& p) const {
  p = TInputBoxParams();
  CXclArgs a(m_Text, "");
  return a.GetGeneral(1, p.prompt) && a.GetGeneral(2, p.caption) && a.GetGeneral(3, p.defaultValue) &&
                 a.GetGeneral(4, p.variable)
             ? 0
             : 1;
}

int CXCLLine::ParseCompare(TCompareParams& p) const {
  p = TCompareParams();
  CXclArgs a(m_Text, "");
  CString type;
  if (!a.GetGeneral(1, type)) return 1;
  p.type = LookupCompareType(type);
  // The code must be tested because the record starts with type 0, which is a valid type
  // (Integer). Compare "version", "1.2", "1.10" gives type 4 and the two texts uncompared.
  if (p.type == XCL_NOT_IN_TABLE) return 1;
  return a.GetGeneral(2, p.value1) && a.GetGeneral(3, p.value2) ? 0 : 1;
}

int CXCLLine::ParseGetModuleVersion(TGetModuleVersionParams& p) const {
  p = TGetModuleVersionParams();
  CXclArgs a(m_Text, "");
  return a.GetGeneral(1, p.module) ? 0 : 1;
}

int CXCLLine::ParseGoto(TGotoParams& p) const {
  p = TGotoParams();
  CXclArgs a(m_Text, "");
  return a.GetGeneral(1, p.label) ? 0 : 1;
}

int CXCLLine::ParseLabel(CString& label) const {
  label.Empty();
  CXclArgs a(m_Text, "");
  return a.GetGeneral(1, label) ? 0 : 1;
}

int CXCLLine::ParseMessageBox(TMessageBoxParams& p) const {
  p = TMessageBoxParams();
  CXclArgs a(m_Text, "");
  CString icon, buttons;
  // Text and caption go straight into the record, while icon and buttons are words that still need
  // their codes. An unknown word is a syntax error, not a default.
  if (!a.GetGeneral(1, icon) || !a.GetGeneral(2, p.text) || !a.GetGeneral(3, p.caption) ||
      !a.GetGeneral(4, buttons))
    return 1;
  p.icon = LookupMessageBoxIcon(icon);
  p.buttons = LookupMessageBoxButtons(buttons);
  return p.icon == XCL_NOT_IN_TABLE || p.buttons == XCL_NOT_IN_TABLE ? 1 : 0;
}

// JT000 "CreateStructure", "SourceFile=a.xcl Start=0" gives Function 1, XclFile "a.xcl", empty
// folders and StartAfter false.
int CXCLLine::ParseJT000(TJT000FunctionParams& p) const {
  p = TJT000FunctionParams();
  p.StartAfter = true;
  CXclArgs a(m_Text, "");
  CString mode, options, start;
  if (!a.GetGeneral(1, mode)) return 1;
  p.Function = LookupJT000Mode(mode);
  if (p.Function == XCL_NOT_IN_TABLE || !a.GetGeneral(2, options)) return 1;
  // Checked before any value is read, because GetOptionValueString would stop at the first closing
  // quote and return a cut path. Absent keys pass.
  for (const char* key : {"SourcePath=", "DestinationPath=", "SourceFile="})
    if (!OptionValueQuotedWell(options, key)) return 1;
  if (p.Function == XCL_JT000_UPDATE) {
    // Both keys are needed for an update, but an empty value is accepted as long as something
    // follows the key.
    if (!GetOptionValueString(options, "SourcePath=", p.SystemDir)) return 1;
    if (!GetOptionValueString(options, "DestinationPath=", p.TargetDir)) return 1;
  } else {
    if (!GetOptionValueString(options, "SourceFile=", p.XclFile)) return 1;
    // The results are ignored because the folders are optional in this mode; an absent key leaves
    // its field empty.
    GetOptionValueString(options, "SourcePath=", p.SystemDir);
    GetOptionValueString(options, "DestinationPath=", p.TargetDir);
  }
  // An absent key keeps the default true. A value that is found counts as true only if it reads as
  // 1, so "Start=yes" reads as 0 and gives false.
  if (GetOptionValueString(options, "Start=", start)) p.StartAfter = XclAtoi(start) == 1;
  return 0;
}

int CXCLLine::ParseJT000(TJT000Params& p) const { return ParseJT000Line(m_Text, p); }

int CXCLLine::ParseStartQapMan(BYTE& flag) const {
  flag = 0;
  CXclArgs a(m_Text, "");
  CString s;
  // The word may stand anywhere in argument 1, even inside a longer word. A missing argument
  // leaves the flag 0 and is no error.
  if (a.GetGeneral(1, s) && XclFindNoCase(s, "LoadLocal") >= 0) flag = 1;
  return 0;
}
