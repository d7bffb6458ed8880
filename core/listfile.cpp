/*
 * Converts between a list's text and its rows.
 */
#include "core/listfile.h"

#include <string>
#include <string_view>

#include "platform/textfile.h"

void SplitListRows(const char* data, size_t n, CStringArray& rows) {
  rows.RemoveAll();
  const std::string_view text(data ? data : "", data ? n : 0);
  for (const TTextLine& l : SplitTextLines(text)) rows.Add(CString(text.substr(l.begin, l.length)));
  rows.Add("");
  int count = rows.GetSize();
  if (count >= 2) {
    CString before = rows[count - 2];
    // Works on a copy, and only blanks count: a row holding a tab stays.
    before.Remove(' ');
    if (before.IsEmpty()) rows.RemoveAt(count - 2);
  }
}

CString JoinListRows(const CStringArray& rows, const char* lineEnd) {
  const std::string end = lineEnd ? lineEnd : "\r\n";
  size_t total = 0;
  for (int i = 0; i < rows.GetSize(); ++i) total += static_cast<size_t>(rows[i].GetLength()) + end.size();
  std::string out;
  out.reserve(total);
  // The append row gets a line end too: "a", "" is written as "a\r\n\r\n", and SplitListRows drops
  // the extra empty row.
  for (int i = 0; i < rows.GetSize(); ++i) {
    out += rows[i].str();
    out += end;
  }
  return CString(std::move(out));
}
