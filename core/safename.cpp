#include "core/safename.h"

#include <cstring>
#include <string>

BOOL IsSafeHostFileName(LPCTSTR name) {
  if (!name || !*name) return FALSE;
  // ".." inside a name ("a..b.txt") is a plain name; ".." alone is caught below (only dots).
  bool onlyDotsOrBlanks = true;
  for (const char* p = name; *p; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c < 0x20 || c == 0x7F || c == '\\' || c == '/' || c == ':') return FALSE;
    if (c != '.' && c != ' ') onlyDotsOrBlanks = false;
  }
  return onlyDotsOrBlanks ? FALSE : TRUE;
}

BOOL IsSafeRelativeHostPath(LPCTSTR path) {
  if (!path) return FALSE;
  int parts = 0;
  const char* p = path;
  while (*p) {
    const char* end = p;
    while (*end && *end != '\\' && *end != '/') ++end;
    if (end > p) {
      // An empty part (two separators in a row, or one at either end) is skipped.
      const std::string part(p, static_cast<size_t>(end - p));
      if (!IsSafeHostFileName(part.c_str())) return FALSE;
      ++parts;
    }
    p = *end ? end + 1 : end;
  }
  return parts > 0 ? TRUE : FALSE;
}
