// fuzz-libs: controller
// The OS-file check, the line walk, the reply parser, the completeness test and the checksum
// filler over arbitrary bytes: nothing is read or written outside the text and the data buffer.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "controller/btlengine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  int bad = 0;
  const bool ok = BtlCheckOsFileText(text, &bad);
  size_t pos = 0;
  std::string line;
  size_t lines = 0;
  while (BtlNextOsLine(text, pos, line)) {
    ++lines;
    // Every line of a file that passed the check is a record the download can send.
    if (ok && !BtlCheckOsLine(line.data(), line.size())) __builtin_trap();
    std::vector<char> copy(line.begin(), line.end());  // exactly the line, no terminator
    BtlFillChecksum(copy.data(), copy.size());
  }
  if (ok && lines == 0) __builtin_trap();
  // As a reply: each capacity, the data buffer sized exactly.
  for (WORD capacity : {static_cast<WORD>(0), static_cast<WORD>(3), static_cast<WORD>(BTL_DATA_CAPACITY)}) {
    std::vector<BYTE> out(capacity ? capacity : 1);
    int type = 0;
    DWORD address = 0;
    WORD length = 0;
    std::vector<char> exact(text.begin(), text.end());
    const int r = BtlParseRecord(exact.data(), exact.size(), &type, &address, out.data(), capacity, &length);
    if (r == BTL_PARSE_OK && length > capacity) __builtin_trap();
    BtlIsCompleteRecord(exact.data(), exact.size());
  }
  return 0;
}
