// Script variables of a run: named text values that SetVar, GetVar and InputBox lines write and read,
// and that every line may use through placeholders ("<name>"). The interpreter keeps its last result in
// the variable XCLLastResult.
#pragma once
#include "platform/arrays.h"
#include "platform/cstring.h"
#include "platform/types.h"

// The variable that mirrors the interpreter's last result text.
#define XCL_LAST_RESULT_VARIABLE "XCLLastResult"

struct TXCLVariable {
  CString name;
  CString value;
};

// The variables in the order of their first assignment. Names compare exactly (case-sensitive, whole
// text); there is no limit on their number or on the length of names and values.
class CXCLVariableTable {
public:
  CXCLVariableTable() = default;
  ~CXCLVariableTable() { RemoveAll(); }
  CXCLVariableTable(const CXCLVariableTable&) = delete;
  CXCLVariableTable& operator=(const CXCLVariableTable&) = delete;

  // Overwrites the value of an existing entry (its place is kept), else appends a new entry.
  void SetVariable(LPCTSTR name, LPCTSTR value);
  // TRUE and a copy of the value; FALSE (value unchanged) when there is no such variable.
  BOOL GetVariable(LPCTSTR name, CString& value) const;
  void RemoveAll();

  int GetSize() const { return m_Entries.GetSize(); }
  const TXCLVariable& GetAt(int i) const { return *m_Entries[i]; }

private:
  int Find(LPCTSTR name) const;
  CArray<TXCLVariable*> m_Entries;
};

// Results of SubstituteScriptVariables.
#define XCL_SUBST_OK 0
#define XCL_SUBST_QUOTE 1 // a substituted value held a double quote

// Replaces each "<name>" of a variable in the table by its value, left to right; a placeholder of an
// unknown name stays as written, and an inserted value is never scanned again. Returns XCL_SUBST_QUOTE
// when an inserted value contains a double quote: that would change the line's arguments, so the
// caller reports the line as a syntax error instead of running it (line holds the substituted text).
int SubstituteScriptVariables(CString& line, const CXCLVariableTable& table);
