// The library's one exported function.
#include <cstring>
#include <string>
#include <type_traits>

#include "outside/errorlb/errorlb.h"
#include "outside/errorlb/logbooktext.h"
#include "platform/files.h"

extern "C" __attribute__((visibility("default"))) int WINAPI ReadLogBook(const BYTE* data, LPCSTR language,
                                                                         DWORD length, LPCSTR file) {
  if (!file || !*file) return ERRORLB_E_ARGUMENT;
  BOOL german = language && std::strcmp(language, "dt") == 0;
  std::string text;
  int result = FormatErrorLogBook(data, length, german, text);
  // The file is replaced whole: a failure leaves an existing file as it was.
  if (!::WriteFileAtomically(file, text.data(), text.size())) return ERRORLB_E_WRITE;
  return result;
}

// The declaration above and the program's pointer type are the same function type.
static_assert(std::is_same_v<decltype(&ReadLogBook), PFN_ReadLogBook>);
