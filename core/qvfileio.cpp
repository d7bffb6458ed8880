// Module file I/O through the platform's file layer: whole-file reads, safe replacement on
// writing, folder paths, and the quick tests of a file's first bytes.
#include <cstring>

#include "core/qvfile.h"
#include "platform/files.h"
#include "platform/handle.h"
#include "platform/paths.h"
#include "platform/thread.h"

// Largest module file read into memory (the section offsets are 32-bit).
static const ULONGLONG kMaxModuleFile = 0x7FFF0000ull;

// Delivers the whole file or nothing: on failure *out stays null and *length stays 0; on success
// the caller owns the buffer and releases it with FreeByteBuffer.
WORD ReadFileToBuffer(const char* path, TByteBuffer** out, DWORD* length) {
  if (!out) return QVERR_NO_BUFFER;
  *out = nullptr;
  if (length) *length = 0;
  if (!path || !*path) return QVERR_FILE;
  CHandle h(CreateFile(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  if (!h) return QVERR_FILE;
  LARGE_INTEGER size;
  if (!GetFileSizeEx(h.Get(), &size) || size.QuadPart < 0) return QVERR_FILE;
  // The limit is tested on the 64-bit size, before the cast to DWORD below could cut off high
  // bits.
  if (static_cast<ULONGLONG>(size.QuadPart) > kMaxModuleFile) return QVERR_MEMORY;
  DWORD n = static_cast<DWORD>(size.QuadPart);
  TByteBuffer* buf = nullptr;
  WORD rc = AllocByteBuffer(&buf, n);
  if (rc) return rc;
  DWORD done = 0;
  // ReadFile may return fewer bytes than asked for, so each round continues at pData + done. A
  // failed call or 0 bytes ends the loop early, and the count check below then rejects the partial
  // buffer.
  while (done < n) {
    DWORD got = 0;
    if (!ReadFile(h.Get(), buf->pData + done, n - done, &got, nullptr) || got == 0) break;
    done += got;
  }
  h.Reset();
  if (done != n) {
    FreeByteBuffer(buf);
    return QVERR_MEMORY;
  }
  *out = buf;
  if (length) *length = n;
  return QV_OK;
}

WORD WriteBufferToFile(const char* path, const TByteBuffer* buf) {
  if (!buf) return QVERR_NO_BUFFER;
  if (!path || !*path) return QVERR_FILE;
  CAtomicFileWriter w;
  if (!w.Open(path)) return QVERR_FILE;
  if (!w.Write(buf->pData, buf->dwSize)) {
    w.Abort();
    return QVERR_MEMORY;
  }
  if (!w.Commit()) return QVERR_MEMORY;
  return QV_OK;
}

// Creates the missing folders that end at a separator. For C:\a\b\x.bin it passes over C:, then
// makes C:\a and C:\a\b; the last part has no separator after it and is left alone.
WORD CreateFolderPath(const char* path) {
  if (!path) return QVERR_FOLDER;
  size_t len = std::strlen(path);
  bool first = true;
  for (size_t i = 0; i < len; ++i) {
    if (!IsPathSeparator(path[i])) continue;
    if (first) {
      first = false;
      continue;
    }
    CString part(path, static_cast<int>(i));
    // With a doubled separator the prefix itself ends in one, and that folder was handled a step
    // earlier.
    if (part.IsEmpty() || IsPathSeparator(part[part.GetLength() - 1])) continue;
    DWORD a = GetFileAttributes(part);
    if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY)) continue;
    if (!CreateDirectory(part, nullptr)) {
      // CreateDirectory also fails when the folder has appeared since the first test, so a second
      // look decides.
      a = GetFileAttributes(part);
      if (a == INVALID_FILE_ATTRIBUTES || !(a & FILE_ATTRIBUTE_DIRECTORY)) return QVERR_FOLDER;
    }
  }
  return QV_OK;
}

void SetModuleDateTimeNow(BYTE dest[5]) {
  SYSTEMTIME st;
  GetLocalTime(&st);
  struct tm t;
  std::memset(&t, 0, sizeof t);
  // struct tm counts years from 1900 and months from 0: March 2024 becomes tm_year 124 and tm_mon
  // 2.
  t.tm_year = st.wYear - 1900;
  t.tm_mon = st.wMonth - 1;
  t.tm_mday = st.wDay;
  t.tm_hour = st.wHour;
  t.tm_min = st.wMinute;
  t.tm_sec = st.wSecond;
  EncodeModuleDateTime(&t, dest);
}

// Reads up to 'want' bytes from the start of a file; -1 when it cannot be opened.
static int ReadFirstBytes(const char* path, BYTE* dest, DWORD want) {
  if (!path || !*path) return -1;
  CHandle h(CreateFile(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  if (!h) return -1;
  DWORD done = 0;
  while (done < want) {
    DWORD got = 0;
    if (!ReadFile(h.Get(), dest + done, want - done, &got, nullptr) || got == 0) break;
    done += got;
  }
  return static_cast<int>(done);
}

BYTE ReadModuleType(const char* path) {
  BYTE h[QV_HEADER_SIZE];
  int n = ReadFirstBytes(path, h, sizeof h);
  if (n < 3) return 255; // not openable, or too short to hold a module type
  return h[2];
}

// Stricter than ReadModuleType: the whole file must be readable and start with the two expected
// bytes. *type is written only on success.
WORD ReadModuleTypeChecked(const char* path, BYTE* type) {
  TByteBuffer* buf = nullptr;
  DWORD len = 0;
  WORD rc = ReadFileToBuffer(path, &buf, &len);
  if (rc) return rc;
  // The length test comes first because it guards the three index accesses on this line and the
  // next.
  if (len < QV_HEADER_SIZE || buf->pData[0] != 0x2B || buf->pData[1] != 0x97) rc = QVERR_NOT_MODULE;
  else if (type) *type = buf->pData[2];
  FreeByteBuffer(buf);
  return rc;
}

bool IsSRecordFile(const char* path) {
  BYTE h[3];
  if (ReadFirstBytes(path, h, 3) < 3) return false;
  return (h[0] == 'S' || h[0] == 's') && h[1] == '0';
}
