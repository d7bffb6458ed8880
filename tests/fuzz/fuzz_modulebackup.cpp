// fuzz-libs: generators
// The module backup lists built from arbitrary module records of a controller: every saved
// module's name can name a file of the backup folder, and every row fits its fields.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "generators/modulebackup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  size_t count = size / sizeof(TModuleBackupRecord);
  std::vector<TModuleBackupRecord> records(count);
  if (count) std::memcpy(records.data(), data, count * sizeof(TModuleBackupRecord));
  CModuleBackupList list;
  list.SetModules(records.data(), static_cast<int>(count));
  CModuleInfoBackupArray rows;
  list.BuildRestoreSequence(rows);
  int modules = 0;
  for (const TModuleInfoBackup& r : rows) {
    if (r.line[0]) {
      if (r.name[0]) std::abort();
      continue;
    }
    ++modules;
    if (!CModuleBackupList::IsSafeModuleName(r.name) ||
        std::strlen(r.name) >= sizeof r.name || std::strlen(r.memory) >= sizeof r.memory)
      std::abort();
  }
  // Fixed lines: Diagnose, DeleteMemory ROM, two Coldstarts, Stop, Warmstart at least.
  if (rows.GetSize() - modules < 6 || modules > static_cast<int>(count)) std::abort();
  return 0;
}
