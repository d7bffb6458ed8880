// SearchPath: a file name along a list of folders.
#include <cstring>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/paths.h"

namespace {

// The folders of a list. ';' always separates; ':' separates too, except right after a drive
// letter at the start of a folder ("C:\x:\y" is "C:\x" and "\y", "/usr/bin:/bin" two folders).
std::vector<std::string> SplitFolderList(const char* list) {
  std::vector<std::string> folders;
  std::string current;
  for (const char* p = list; *p; ++p) {
    // A colon belongs to the folder only when exactly one letter has been collected so far. In
    // "C:\x:\y" the first colon follows "C" and is kept, while the second follows "C:\x" and
    // separates.
    const bool driveColon = *p == ':' && current.size() == 1 &&
                            ((current[0] >= 'A' && current[0] <= 'Z') || (current[0] >= 'a' && current[0] <= 'z'));
    if (*p == ';' || (*p == ':' && !driveColon)) {
      // Empty entries, as in "a;;b", are dropped, so SearchPath can read folder[0] unchecked.
      if (!current.empty()) folders.push_back(current);
      current.clear();
      continue;
    }
    current += *p;
  }
  // The last folder has no separator after it.
  if (!current.empty()) folders.push_back(current);
  return folders;
}

// Looks for a dot only after the last separator, so "v1.2\tool" has no extension.
bool HasExtension(const char* name) {
  const char* base = name;
  for (const char* p = name; *p; ++p)
    if (IsPathSeparator(*p)) base = p + 1;
  return std::strchr(base, '.') != nullptr;
}

}  // namespace

// Tries the folders in list order and reports the first one containing a file of that name. A null
// path gives an empty list and therefore no match.
DWORD SearchPath(LPCTSTR path, LPCTSTR fileName, LPCTSTR extension, DWORD size, LPTSTR buffer, LPTSTR* filePart) {
  if (!fileName || !*fileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::string name = fileName;
  if (extension && *extension && !HasExtension(fileName)) name += extension;
  for (std::string folder : SplitFolderList(path ? path : "")) {
    CString win = folder[0] == '/' ? HostToWindowsPath(folder.c_str()) : CString(folder.c_str());
    std::string full = win.GetString();
    if (!IsPathSeparator(full.back())) full += '\\';
    full += name;
    const DWORD attrs = GetFileAttributes(full.c_str());
    // A directory with the wanted name does not count, and the search goes on.
    if (attrs == INVALID_FILE_ATTRIBUTES || (attrs & FILE_ATTRIBUTE_DIRECTORY)) continue;
    CString absolute = GetAbsoluteWindowsPath(full.c_str());
    const DWORD length = static_cast<DWORD>(absolute.GetLength());
    // The two results count differently: too small a buffer gives the size including the NUL,
    // success the length without it. For "C:\bin\a.ini" (12 characters), size 12 returns 13 and
    // size 13 returns 12.
    if (!buffer || size <= length) return length + 1;
    std::memcpy(buffer, absolute.GetString(), length + 1);
    if (filePart) {
      // Points into the caller's buffer, just after its last separator.
      char* part = buffer;
      for (char* p = buffer; *p; ++p)
        if (IsPathSeparator(*p)) part = p + 1;
      *filePart = part;
    }
    return length;
  }
  SetLastError(ERROR_FILE_NOT_FOUND);
  return 0;
}
