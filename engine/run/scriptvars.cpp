/*
 * Keeps named text values in a list searched from front to back and puts them into command lines.
 * Setting a name changes its entry in place or appends one. The substitution looks names up
 * through GetVariable and copies the line piece by piece into a new text.
 */
#include "engine/run/scriptvars.h"

#include <cstring>

int CXCLVariableTable::Find(LPCTSTR name) const {
  const char* n = name ? name : "";
  for (int i = 0; i < m_Entries.GetSize(); ++i) {
    if (m_Entries[i]->name.str() == n) return i;
  }
  return -1;
}

void CXCLVariableTable::SetVariable(LPCTSTR name, LPCTSTR value) {
  int i = Find(name);
  if (i >= 0) {
    m_Entries[i]->value = value;
    return;
  }
  // The table owns the entry until RemoveAll, which the destructor also calls, deletes it.
  TXCLVariable* v = new TXCLVariable;
  v->name = name;
  v->value = value;
  m_Entries.Add(v);
}

BOOL CXCLVariableTable::GetVariable(LPCTSTR name, CString& value) const {
  int i = Find(name);
  if (i < 0) return FALSE;
  value = m_Entries[i]->value;
  return TRUE;
}

void CXCLVariableTable::RemoveAll() {
  for (TXCLVariable* v : m_Entries) delete v;
  m_Entries.RemoveAll();
}

int SubstituteScriptVariables(CString& line, const CXCLVariableTable& table) {
  // Built in one pass into a new text, so a long line with many placeholders costs its length.
  const std::string& in = line.str();
  if (in.find('<') == std::string::npos) return XCL_SUBST_OK;
  std::string out;
  out.reserve(in.size());
  int result = XCL_SUBST_OK;
  size_t p = 0;
  CString value;
  while (p < in.size()) {
    size_t open = in.find('<', p);
    if (open == std::string::npos) break;
    // The name runs to the first '>' and may hold another '<': "<a<b>" looks up "a<b", not "b".
    size_t close = in.find('>', open + 1);
    if (close == std::string::npos) break;
    std::string name = in.substr(open + 1, close - open - 1);
    out.append(in, p, open - p);
    if (table.GetVariable(name.c_str(), value)) {
      // The mark stays set for the whole line, and the remaining placeholders are still replaced.
      if (value.Find('"') >= 0) result = XCL_SUBST_QUOTE;
      out += value.str();
    } else {
      out.append(in, open, close - open + 1);
    }
    p = close + 1;
  }
  if (p < in.size()) out.append(in, p, std::string::npos);
  line = out;
  return result;
}
