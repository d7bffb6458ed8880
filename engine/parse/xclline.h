// Command-line syntax: cutting one line of a command list into its keyword and its arguments.
//
// A line is a keyword followed by arguments in double quotes, e.g. `Download "x.qv", "ROM"`. The keyword
// is the text before the first blank or double quote; argument n is the text between the (2n-1)-th and
// the 2n-th double quote. There is no escape for a double quote inside an argument; Remark, Message,
// Title, Menu and Call have their own rules (GetCommandArgument).
#pragma once
#include <cstdint>

#include "engine/parse/xclparams.h"
#include "platform/cstring.h"
#include "platform/types.h"

// The interpreter's keyword: up to the first blank or double quote; one final ":" is removed when the
// text is longer than one character.
CString ExtractKeyword(LPCTSTR line);

// Argument n (from 1) by the general rule: the text between the (2n-1)-th and the 2n-th double quote.
// FALSE (out unchanged) when the line has fewer pairs.
BOOL GetQuotedArgument(const CString& line, int n, CString& out);

// Argument n as the interpreter reads it for the line's own keyword (compared case-insensitively):
// "Remark", "Message", "Title": the text between the first and the last double quote, for every n;
// "Menu" 2 and 3, "Call" 2 and 3: the special rules of those keywords; else the general rule.
// out is emptied first, so a missing argument (FALSE) leaves an empty text.
BOOL GetCommandArgument(const CString& line, int n, CString& out);

// Number of double quotes divided by two.
int CountQuotedArguments(const CString& line);

// A copy of line in which the text of argument n (general rule) is replaced by text, the quotes kept;
// unchanged when argument n is missing.
CString ReplaceQuotedArgument(const CString& line, int n, LPCTSTR text);

// TRUE for a line beginning "Remark" (case-sensitively) whose text between its first quote (at or
// after position 6) and its last quote is not empty; a single quote counts.
BOOL IsRemarkLine(LPCTSTR line);

// ---- option items inside an argument ------------------------------------------------------------------
// An argument may hold blank-separated items, flag words or key=value ("IP=10.0.0.2 PN=11159"). A key
// is found case-insensitively, and only at the start of the text or behind a blank, so "SYSTEM=" is not
// found inside "FILESYSTEM=". Its value runs to the next blank or, when it begins with a single quote,
// from behind that quote to the next single quote (or the end).

// FALSE (value empty) when the key is absent or its value is empty.
BOOL GetOptionValue(LPCTSTR text, LPCTSTR key, CString& value);
// Accepts an empty value; FALSE when the key is absent, stands at the very end of the text, or its
// single-quoted value has no closing quote.
BOOL GetOptionValueString(LPCTSTR text, LPCTSTR key, CString& value);
// FALSE when the key's value begins with a single quote and its closing quote is followed by
// something other than a blank or the end of the text ("P='a'b'"): such a value is malformed,
// not cut. TRUE for every other value (one never closed runs to the end) and an absent key.
BOOL OptionValueQuotedWell(LPCTSTR text, LPCTSTR key);
// The C library's reading of a decimal number (blanks skipped, optional sign, digits up to the first
// other character, 0 when none), saturated at the 32-bit range.
int32_t XclAtoi(LPCTSTR text);

// ---- a holder of one command line with the command-object readers -------------------------------------

class CXCLLine {
public:
  CXCLLine() = default;
  explicit CXCLLine(LPCTSTR text) : m_Text(text ? text : "") {}

  void SetText(LPCTSTR text) { m_Text = text ? text : ""; }
  const CString& GetText() const { return m_Text; }

  // Up to the first blank, double quote or TAB, every trailing ":" removed.
  CString GetKeyword() const;
  // General rule; on failure result is left as it was.
  bool GetArgument(int n, CString& result) const;

  // Readers; 0 success, 1 syntax error. Each clears its record first.
  int ParseSetVar(TSetVarParams& p) const;
  int ParseGetVar(TGetVarParams& p) const;
  int ParseInputBox(TInputBoxParams& p) const;
  int ParseCompare(TCompareParams& p) const;
  int ParseGetModuleVersion(TGetModuleVersionParams& p) const;
  int ParseGoto(TGotoParams& p) const;
  int ParseLabel(CString& label) const;
  int ParseMessageBox(TMessageBoxParams& p) const;
  int ParseJT000(TJT000FunctionParams& p) const;
  // The interpreter's reading of a JT000 line (the command-list scanner uses it).
  int ParseJT000(TJT000Params& p) const;
  // Never fails: flag 1 when argument 1 contains "LoadLocal" (case-insensitive).
  int ParseStartQapMan(BYTE& flag) const;
  int ParseStartQapMan(TStartQapManParams& p) const { p = TStartQapManParams(); return ParseStartQapMan(p.loadLocal); }

private:
  CString m_Text;
};
