// fuzz-libs: core
// Value texts: parse with each expected type, format the result back, decode quoted text.
#include <cstdint>
#include <string>

#include "core/qvtypes.h"

// Parses the bytes after the first as a value text and formats a successful result three ways,
// then decodes and encodes quoted text whatever the parse returned.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 4096) return 0;
  int expected = data[0] % 27;
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  BYTE value[64];
  DWORD len = 0;
  int format = 0;
  int code = expected;
  if (ParseValueText(text.c_str(), &code, value, sizeof value, &len, &format) == QV_OK) {
    CString out;
    FormatValueText(value, code, out, len, format);
    // The first byte also picks a base from 2 to 36: byte 40 gives type 13 and base 7.
    FormatValueText(value, code, out, len, QV_FMT_BASE(2 + data[0] % 35));
    FormatValueText(value, code, out, len, QV_FMT_STRING);
  }
  BYTE small[16];
  DecodeQuotedText(text.c_str(), small, sizeof small, &len);
  CString enc;
  EncodeQuotedText(static_cast<DWORD>(size), data, enc);
  return 0;
}
