// fuzz-libs: core platform
// The shared list of log files over a block whose content another process wrote: any count and
// any entry bytes.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/sharedloglist.h"
#include "platform/shm.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::string name = "QAPTransferFuzz_" + std::to_string(::getpid());
  static CSharedLogFileList list(name.c_str());
  static BYTE* raw = nullptr;
  if (!raw) {
    list.Open();
    HANDLE m = OpenFileMapping(FILE_MAP_ALL_ACCESS, FALSE, name.c_str());
    raw = m ? static_cast<BYTE*>(MapViewOfFile(m, FILE_MAP_ALL_ACCESS, 0, 0, 0)) : nullptr;
    if (!raw) return 0;
  }
  std::memset(raw, 0, SHAREDLOG_SIZE);
  std::memcpy(raw, data, size < SHAREDLOG_SIZE ? size : SHAREDLOG_SIZE);
  char path[260] = "C:\\Logs\\Log.txt";
  list.Contains(path);
  list.GetCount();
  list.AddUnique(path);
  list.Replace("C:\\Logs\\Log.txt", path);
  list.Remove(path);
  return 0;
}
