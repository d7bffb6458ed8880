// The version block: "QVER", total size, the translation (two WORDs), the string count, then
// each string as key NUL value NUL. Every read checks the block's own size.
#include "platform/version.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/byteorder.h"
#include "platform/cstring.h"
#include "platform/files.h"

namespace {

// Answers the Win32 version calls for the running program from a record registered at run time.
// Until RegisterVersionResource has run, the size and info calls fail. A caller asks for the size,
// has the block copied into its own buffer and then looks values up there; VerQueryValue needs
// only that buffer. The record is kept by pointer, so it must outlive the calls that build a block
// from it.
const VersionResourceTemplate* g_Record = nullptr;

// Compares whole paths as text, ignoring case; a relative name for the same program does not
// match.
bool IsProgramFile(LPCTSTR file) {
  if (!file) return false;
  char own[MAX_PATH] = {};
  if (!::GetModuleFileName(nullptr, own, MAX_PATH)) return false;
  return CString(own).CompareNoCase(file) == 0;
}

std::string BuildBlock(const VersionResourceTemplate& r) {
  std::string body;
  int count = 0;
  for (int i = 0; i < r.stringCount; ++i) {
    // An entry without a key is neither stored nor counted, so the count in the header matches the
    // pairs that follow.
    if (!r.strings[i].key) continue;
    body += r.strings[i].key;
    body.push_back('\0');
    body += r.strings[i].value ? r.strings[i].value : "";
    body.push_back('\0');
    ++count;
  }
  std::string block = "QVER";
  auto put32 = [&](DWORD v) {
    char le[4];
    PutLE32(le, v);
    block.append(le, sizeof le);
  };
  // 16 is the header: tag 4, size 4, translation 2 + 2, count 4. One pair "A", "B" adds 4 bytes,
  // for a total of 20.
  put32(static_cast<DWORD>(16 + body.size()));
  block.push_back(static_cast<char>(r.language & 0xFF));
  block.push_back(static_cast<char>(r.language >> 8));
  block.push_back(static_cast<char>(r.codePage & 0xFF));
  block.push_back(static_cast<char>(r.codePage >> 8));
  put32(static_cast<DWORD>(count));
  return block + body;
}

}  // namespace

void RegisterVersionResource(const VersionResourceTemplate* record) { g_Record = record; }

DWORD GetFileVersionInfoSize(LPCTSTR file, DWORD* handle) {
  if (handle) *handle = 0;
  if (!g_Record || !IsProgramFile(file)) return 0;
  return static_cast<DWORD>(BuildBlock(*g_Record).size());
}

BOOL GetFileVersionInfo(LPCTSTR file, DWORD handle, DWORD size, void* data) {
  (void)handle;
  if (!g_Record || !data || !IsProgramFile(file)) return FALSE;
  std::string block = BuildBlock(*g_Record);
  if (size < block.size()) return FALSE;
  std::memcpy(data, block.data(), block.size());
  return TRUE;
}

// On success *buffer points into the caller's block, so it is valid only as long as that block and
// is not freed separately. The block's real length is not passed: it must be a complete one from
// GetFileVersionInfo.
BOOL VerQueryValue(const void* block, LPCTSTR subBlock, void** buffer, UINT* length) {
  if (!block || !subBlock || !buffer) return FALSE;
  const BYTE* b = static_cast<const BYTE*>(block);
  if (std::memcmp(b, "QVER", 4) != 0) return FALSE;
  DWORD total = GetLE32(b + 4);
  if (total < 16) return FALSE;
  CString path = subBlock;
  path.Replace('/', '\\');
  if (path.CompareNoCase("\\VarFileInfo\\Translation") == 0) {
    *buffer = const_cast<BYTE*>(b + 8);
    if (length) *length = 4;
    return TRUE;
  }
  const CString prefix = "\\StringFileInfo\\";
  // The 9 covers eight hex digits and a backslash; requiring more leaves a key of at least one
  // character and keeps rest[8] in range.
  if (path.GetLength() <= prefix.GetLength() + 9 || path.Left(prefix.GetLength()).CompareNoCase(prefix) != 0)
    return FALSE;
  char lang[16];
  // Language 0x0409 with code page 0x04B0 gives "040904b0".
  snprintf(lang, sizeof lang, "%04x%04x", GetLE16(b + 8), GetLE16(b + 10));
  CString rest = path.Mid(prefix.GetLength());
  if (rest.Left(8).CompareNoCase(lang) != 0 || rest[8] != '\\') return FALSE;
  CString key = rest.Mid(9);
  DWORD count = GetLE32(b + 12);
  const char* p = reinterpret_cast<const char*>(b + 16);
  const char* end = reinterpret_cast<const char*>(b + total);
  for (DWORD i = 0; i < count && p < end; ++i) {
    const char* k = p;
    const char* kEnd = static_cast<const char*>(std::memchr(k, 0, static_cast<size_t>(end - k)));
    if (!kEnd) return FALSE;
    const char* v = kEnd + 1;
    // A key that ends on the block's last byte leaves no room for a value, so the look-up fails.
    const char* vEnd = v < end ? static_cast<const char*>(std::memchr(v, 0, static_cast<size_t>(end - v))) : nullptr;
    if (!vEnd) return FALSE;
    if (key.CompareNoCase(k) == 0) {
      *buffer = const_cast<char*>(v);
      // The length counts the closing NUL: "1.0" gives 4, an empty value 1.
      if (length) *length = static_cast<UINT>(vEnd - v + 1);
      return TRUE;
    }
    p = vEnd + 1;
  }
  return FALSE;
}
