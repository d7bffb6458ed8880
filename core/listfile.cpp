#include "core/listfile.h"

#include <algorithm>

void SplitListRows(const char* data, size_t n, CStringArray& rows) {
  rows.RemoveAll();
  // A content that does not end in CR LF gets one (its last line is kept).
  bool addEnd = n < 2 || data[n - 2] != '\r' || data[n - 1] != '\n';
  size_t total = n + (addEnd ? 2 : 0);
  auto at = [&](size_t i) -> char { return i < n ? data[i] : (i == n ? '\r' : '\n'); };
  size_t start = 0;
  for (size_t i = 0; i + 1 < total; ++i) {
    if (at(i) != '\r' || at(i + 1) != '\n') continue;
    size_t len = 0;
    while (start + len < i && start + len < n && data[start + len] != '\0') ++len;
    rows.Add(start < n ? CString(data + start, static_cast<int>(len)) : CString());
    start = i + 2;
    ++i;
  }
  rows.Add("");
  int count = rows.GetSize();
  if (count >= 2) {
    CString before = rows[count - 2];
    before.Remove(' ');
    if (before.IsEmpty()) rows.RemoveAt(count - 2);
  }
}

CString JoinListRows(const CStringArray& rows) {
  size_t total = 0;
  for (int i = 0; i < rows.GetSize(); ++i) total += static_cast<size_t>(rows[i].GetLength()) + 2;
  std::string out;
  out.reserve(total);
  for (int i = 0; i < rows.GetSize(); ++i) {
    out.append(rows[i].GetString(), static_cast<size_t>(rows[i].GetLength()));
    out += "\r\n";
  }
  return CString(out.data(), static_cast<int>(out.size()));
}
