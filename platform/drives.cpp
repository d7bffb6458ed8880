// The logical drives of the layer: their root strings and their drive types.
#include "platform/drives.h"

#include <string>

#include "platform/paths.h"

// Lists the mapped drives and tells the type of one. The list is built in full before buffer is
// touched, so its size is known: C and D take 8 characters, size must be at least 9, and 8 is
// returned.
DWORD GetLogicalDriveStrings(DWORD size, LPTSTR buffer) {
  const CString letters = GetMappedDriveLetters();
  std::string all;
  for (int i = 0; i < letters.GetLength(); ++i) {
    all += letters[i];
    all += ":\\";
    all += '\0';
  }
  const DWORD need = static_cast<DWORD>(all.size());
  if (!buffer || size < need + 1) return need + 1;
  all.copy(buffer, all.size());
  buffer[need] = 0;
  return need;
}

UINT GetDriveType(LPCTSTR root) {
  if (!root || !root[0] || root[1] != ':') return DRIVE_NO_ROOT_DIR;
  const char letter = static_cast<char>(root[0] & ~0x20);
  if (letter < 'A' || letter > 'Z') return DRIVE_NO_ROOT_DIR;
  // C counts as mapped without a look-up.
  if (letter != 'C' && GetDriveRoot(letter).empty()) return DRIVE_NO_ROOT_DIR;
  const char r[4] = {letter, ':', '\\', 0};
  return GetRawDriveType(r) == DRIVE_REMOVABLE ? DRIVE_REMOVABLE : DRIVE_FIXED;
}
