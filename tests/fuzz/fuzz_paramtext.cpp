// fuzz-libs: core platform
// Texts from command lists: option values of parameter strings, quoted values, version texts
// and path resolution with tokens, variables and dot segments.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/fileutil.h"
#include "core/textutil.h"
#include "core/versions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string in(reinterpret_cast<const char*>(data), size);
  size_t cut = in.find('\n');
  std::string text = in.substr(0, cut);
  std::string key = cut == std::string::npos ? std::string("/IF=") : in.substr(cut + 1);
  text = text.c_str();  // stop at an embedded zero
  key = key.c_str();
  char buf[64];
  GetParamValue(text.c_str(), key.c_str(), buf, sizeof buf);
  CString value;
  GetParamValueString(text.c_str(), key.c_str(), value);
  GetQuotedValue(text.c_str(), key.c_str(), buf, sizeof buf);
  FindNoCase(text.c_str(), key.c_str(), static_cast<int>(size % 7));
  CountOccurrences(text.c_str(), key.c_str(), size & 1);
  SWVersion a(text.c_str());
  JTVersion b(text.c_str());
  QVModuleVersion c(key.c_str());
  a.Compare(b);
  b.GetShortText();
  c.GetFormattedText();
  CString path(text.c_str());
  ResolvePath(path, "C:\\Lists");
  CString dots(key.c_str());
  CollapseDotSegments(dots);
  return 0;
}
