// fuzz-libs: core
// The list editor's reading of command-list files on arbitrary bytes: the rows always end with the
// empty append row, and writing the rows and reading them again gives the same rows.
#include <cstdint>
#include <cstdlib>

#include "core/listfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CStringArray rows;
  SplitListRows(reinterpret_cast<const char*>(data), size, rows);
  if (rows.GetSize() < 1 || !rows[rows.GetSize() - 1].IsEmpty()) abort();
  CString bytes = JoinListRows(rows);
  CStringArray again;
  SplitListRows(bytes.GetString(), static_cast<size_t>(bytes.GetLength()), again);
  if (again.GetSize() != rows.GetSize()) abort();
  for (int i = 0; i < rows.GetSize(); ++i)
    if (again[i] != rows[i]) abort();
  return 0;
}
