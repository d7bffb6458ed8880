// fuzz-libs: generators
// The boot-settings merge over arbitrary old files: the first line of the input is the station
// attribute, the rest the old file. The merge must end, keep only lines of the old file besides
// its own three header lines and end tag, and never grow beyond them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "generators/remoteinstallgen.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t nl = input.find('\n');
  const std::string attribute = nl == std::string::npos ? input : input.substr(0, nl);
  const std::string old = nl == std::string::npos ? std::string() : input.substr(nl + 1);
  const TBootSettingsMerge merge = MergeBootSettings(old, true, CString(attribute.c_str()));
  // Each old line comes out at most once, with CR LF; the added lines are at most 4 of < 60 bytes.
  size_t lines = 1;
  for (char c : old) lines += c == '\n' ? 1 : 0;
  if (merge.head.size() + merge.tail.size() > old.size() + 2 * lines + 4 * 60) abort();
  if (merge.tail.empty()) abort();
  return 0;
}
