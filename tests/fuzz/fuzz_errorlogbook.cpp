// fuzz-libs: outside_errorlb_text
// The error-logbook library reading arbitrary logbook data into its text, in both languages.
#include <cstddef>
#include <cstdint>
#include <string>

#include "outside/errorlb/errorlb.h"
#include "outside/errorlb/logbooktext.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0x100000) return 0;
  for (BOOL german : {FALSE, TRUE}) {
    std::string text;
    int r = FormatErrorLogBook(size ? data : nullptr, static_cast<DWORD>(size), german, text);
    if (r != ERRORLB_OK && r != ERRORLB_E_NOLOGBOOK && r != ERRORLB_E_TRUNCATED && r != ERRORLB_E_TRAILING)
      __builtin_trap();
    // Every line ends with CR LF and no line holds a control character.
    if (text.size() < 2 || text.compare(text.size() - 2, 2, "\r\n") != 0) __builtin_trap();
    for (size_t i = 0; i < text.size(); ++i) {
      unsigned char c = static_cast<unsigned char>(text[i]);
      if (c == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n')) __builtin_trap();
      if (c == '\n' && (i == 0 || text[i - 1] != '\r')) __builtin_trap();
      if (c < 0x20 && c != '\r' && c != '\n') __builtin_trap();
    }
  }
  return 0;
}
