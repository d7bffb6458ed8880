#include "platform/sysmessage.h"

#include <cstring>

namespace {
struct TSystemMessage {
  DWORD code;
  const char* text;
};
const TSystemMessage kMessages[] = {
    {2, "The file or device named does not exist."},
    {3, "The path named does not exist."},
    {5, "Access is denied."},
    {8, "There is not enough memory to complete the operation."},
    {19, "The medium is write-protected."},
    {21, "The device is not ready."},
    {32, "The file or device is in use by another process."},
    {80, "The file exists already."},
    {112, "There is not enough space on the disk."},
    {183, "A file or folder of that name exists already."},
    {1223, "The operation was cancelled by the user."},
};
}  // namespace

DWORD FormatMessage(DWORD flags, LPCVOID, DWORD messageId, DWORD, LPTSTR buffer, DWORD size, void*) {
  if (!(flags & FORMAT_MESSAGE_FROM_SYSTEM)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  for (const TSystemMessage& m : kMessages) {
    if (m.code != messageId) continue;
    const size_t n = std::strlen(m.text) + 2;
    if (!buffer || size < n + 1) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return 0;
    }
    std::memcpy(buffer, m.text, n - 2);
    std::memcpy(buffer + n - 2, "\r\n", 3);
    return static_cast<DWORD>(n);
  }
  SetLastError(ERROR_MR_MID_NOT_FOUND);
  return 0;
}
