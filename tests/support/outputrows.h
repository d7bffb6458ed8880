// Look-ups in the output rows of a run or an interpreter, shared by the test folders.
#pragma once
#include <algorithm>
#include <string>
#include <vector>

#include "platform/arrays.h"

namespace testsupport {

inline bool HasRow(const std::vector<std::string>& rows, const std::string& row) {
  return std::find(rows.begin(), rows.end(), row) != rows.end();
}

// The rows, each followed by the separator (for failure messages and substring checks).
inline std::string JoinRows(const std::vector<std::string>& rows, const std::string& separator = "\n") {
  std::string all;
  for (const auto& r : rows) all += r + separator;
  return all;
}

inline std::vector<std::string> RowsOf(const CStringArray& lines) {
  std::vector<std::string> rows;
  for (int i = 0; i < lines.GetSize(); ++i) rows.emplace_back(lines[i].GetString());
  return rows;
}

}  // namespace testsupport
