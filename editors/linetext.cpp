// The composing pieces of the editors.
#include "editors/linetext.h"

#include <cstdlib>
#include <cstring>

// Turns field values into pieces of a command line and takes such pieces apart again, with no
// window and no shared state. The append functions extend a line the caller has begun; the item
// builders return a key with its value, ready to be appended or joined. The table lookups
// translate between words or numbers and their indexes. Values go in unescaped, so a caller checks
// them for delimiters before it composes.
void AppendArgument(CString& line, const CString& value) {
  line += ", \"";
  line += value;
  line += "\"";
}

void AppendOptionalArgument(CString& line, const CString& value) {
  if (!value.IsEmpty()) AppendArgument(line, value);
}

CString KeyValueItem(LPCTSTR key, const CString& value) {
  CString s;
  s.Format("%s%s", key, value.GetString());
  return s;
}

CString KeyQuotedItem(LPCTSTR key, const CString& value) {
  CString s;
  s.Format("%s'%s'", key, value.GetString());
  return s;
}

CString JoinItems(const CStringArray& items) {
  CString out;
  for (int i = 0; i < items.GetSize(); ++i) {
    if (items[i].IsEmpty()) continue;
    // The blank depends on what out already holds, not on i, so skipped items leave no stray
    // blanks: "", "A", "", "B" gives "A B".
    if (!out.IsEmpty()) out += " ";
    out += items[i];
  }
  return out;
}

CString CrLfToEscapes(const CString& text) {
  CString s = text;
  // Only the pair is replaced; a lone CR or LF stays as it is.
  s.Replace("\r\n", "\\r\\n");
  return s;
}

CString CrLfToBars(const CString& text) {
  CString s = text;
  s.Replace("\r\n", " | ");
  return s;
}

CString EscapesToCrLf(const CString& text) {
  CString s = text;
  s.Replace("\\r\\n", "\r\n");
  return s;
}

LPCTSTR WordAt(const char* const* table, int count, int index) {
  if (!table || index < 0 || index >= count) return nullptr;
  return table[index];
}

int IndexOfWord(const char* const* table, int count, LPCTSTR text, bool noCase) {
  if (!table || !text) return -1;
  for (int i = 0; i < count; ++i) {
    CString entry(table[i]);
    if (noCase ? entry.CompareNoCase(text) == 0 : entry.Compare(text) == 0) return i;
  }
  return -1;
}

int IndexOfNumber(const int* table, int count, long value) {
  for (int i = 0; i < count; ++i)
    if (table[i] == value) return i;
  return -1;
}

void SplitBarList(const CString& text, CStringArray& entries) {
  entries.RemoveAll();
  // One pass over the text: each entry runs to the next "|" (blanks around it trimmed).
  const int length = text.GetLength();
  int start = 0;
  while (true) {
    int bar = text.Find('|', start);
    int end = bar < 0 ? length : bar;
    CString entry = text.Mid(start, end - start);
    entry.Trim();
    entries.Add(entry);
    // The last entry is added before the loop ends, so n bars give n + 1 entries: "a | b" gives
    // "a" and "b", and an empty text gives one empty entry.
    if (bar < 0) break;
    start = bar + 1;
  }
}

CString JoinChosenPaths(const CStringArray& paths, bool relative, const CString& folder, LPCTSTR separator) {
  CString prefix = folder;
  if (!prefix.IsEmpty() && prefix[prefix.GetLength() - 1] != '\\') prefix += "\\";
  CString out;
  for (int i = 0; i < paths.GetSize(); ++i) {
    if (i) out += separator;
    if (!relative) {
      out += paths[i];
      continue;
    }
    CString name = paths[i];
    // ReverseFind gives -1 for a missing separator, so the larger result is the last one of either
    // kind, and a bare name is cut at 0.
    int cut = std::max(name.ReverseFind('\\'), name.ReverseFind('/'));
    out += prefix + name.Mid(cut + 1);
  }
  return out;
}

bool HoldsDelimiter(const CString& value, char ch) { return value.Find(ch) >= 0; }
