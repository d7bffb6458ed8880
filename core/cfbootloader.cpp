// The boot-loader name table of the CompactFlash cards.
#include "core/cfbootloader.h"

#include <cstring>

#include "platform/cstring.h"

namespace {

// By number: kBootLoaderNames[CF_BOOT_MSDOS] is "MSDOS".
const char* const kBootLoaderNames[] = {"None",     "MSDOS",    "VXWORKS",     "WINCE_41",
                                        "WINNT_XP", "WINCE_42", "VXWORKS_141", "USER_DEFINED"};
// Eight names must match 7 + 1, so a number added before CF_BOOT_USER_DEFINED without its name
// stops the build. The order is not checked.
static_assert(sizeof kBootLoaderNames / sizeof kBootLoaderNames[0] == CF_BOOT_USER_DEFINED + 1);

}  // namespace

int ParseBootLoaderName(LPCTSTR text, char* name, int size) {
  const CString t = text ? text : "";
  for (int i = 0; i < static_cast<int>(sizeof kBootLoaderNames / sizeof kBootLoaderNames[0]); ++i) {
    // Whole names are compared without regard to case: "msdos" gives 1. Null or empty text matches
    // none and ends as 256.
    if (t.CompareNoCase(kBootLoaderNames[i]) == 0) {
      if (name && size > 0) name[0] = 0;
      return i;
    }
  }
  if (name && size > 0) {
    // With size 8, a name of 12 characters keeps 7 plus the NUL.
    const int n = t.GetLength() < size - 1 ? t.GetLength() : size - 1;
    std::memcpy(name, t.GetString(), static_cast<size_t>(n));
    name[n] = 0;
  }
  return CF_BOOT_USER_NAMED;
}
