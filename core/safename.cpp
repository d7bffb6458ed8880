#include "core/safename.h"

#include <cstring>

BOOL IsSafeHostFileName(LPCTSTR name) {
  if (!name || !*name) return FALSE;
  if (std::strstr(name, "..")) return FALSE;
  bool onlyDotsOrBlanks = true;
  for (const char* p = name; *p; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c < 0x20 || c == 0x7F || c == '\\' || c == '/' || c == ':') return FALSE;
    if (c != '.' && c != ' ') onlyDotsOrBlanks = false;
  }
  return onlyDotsOrBlanks ? FALSE : TRUE;
}
