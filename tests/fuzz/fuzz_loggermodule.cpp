// fuzz-libs: outside_transferutil
// The transfer utility reading arbitrary bytes as a logger module, and converting what it read.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "outside/transferutil/loggerdata.h"
#include "outside/transferutil/qaptransutil.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0x100000) return 0;
  TZqnLoggerData logger;
  int r = ZqnReadLoggerModule(size ? data : nullptr, size, logger);
  if (r != ZQN_OK && r != ZQN_E_FORMAT) __builtin_trap();
  if (r != ZQN_OK && !logger.entries.empty()) __builtin_trap();
  // Every entry was held by the input.
  if (logger.entries.size() * 12 > size) __builtin_trap();
  std::map<uint32_t, std::string> texts =
      ZqnParseLogTexts(std::string(reinterpret_cast<const char*>(data), size));
  for (int kind = ZQN_CONVERT_JTL; kind <= ZQN_CONVERT_HTML; ++kind) {
    std::string out = ZqnFormatLogger(logger, kind, texts);
    if (out.empty()) __builtin_trap();
  }
  return 0;
}
