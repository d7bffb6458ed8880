// Texts of paths that are no file to read or no folder to copy from.
#include "core/ui/filetexts.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "core/fileutil.h"
#include "platform/hostutil.h"
#include "platform/pio.h"
#include "platform/showntext.h"
#include "platform/sysmessage.h"
#include "platform/win/msgbox.h"
#include "resources/str_engine.h"
#include "resources/str_hardening.h"

namespace {

UINT KindTextId(TPathKind kind) {
  switch (kind) {
    case PATH_FILE: return IDS_KIND_FILE;
    case PATH_FOLDER: return IDS_KIND_FOLDER;
    case PATH_PIPE: return IDS_KIND_PIPE;
    case PATH_SOCKET: return IDS_KIND_SOCKET;
    default: return IDS_KIND_DEVICE;
  }
}

// "sie ist keine Datei, sondern eine Pipe" and the like: causeId with the kind's word.
CString KindCause(UINT causeId, TPathKind kind) {
  CString word, cause;
  word.LoadString(KindTextId(kind));
  AfxFormatString1(cause, causeId, word);
  return cause;
}

CString FolderText(LPCTSTR folder, const CString& cause) {
  CString text;
  AfxFormatString2(text, IDS_FOLDER_NOT_READ, ShownName(folder), cause);
  return text;
}

// The system's text of an error without its own full stop (the frame ends with one).
CString SystemCause(DWORD error) {
  CString cause = SystemMessageText(error);
  while (!cause.IsEmpty() && cause[cause.GetLength() - 1] == '.') cause = cause.Left(cause.GetLength() - 1);
  return cause;
}

}  // namespace

BOOL NotAFileText(LPCTSTR path, CString& text) {
  const TPathKind kind = GetPathKind(path);
  CString cause;
  if (kind == PATH_LINK_LOOP)
    cause.LoadString(IDS_CAUSE_LINK_LOOP);
  else if (kind >= PATH_FOLDER)
    cause = KindCause(IDS_CAUSE_NOT_A_FILE, kind);
  else
    return FALSE;
  AfxFormatString2(text, IDS_FILE_NOT_READ, ShownName(path), cause);
  return TRUE;
}

BOOL CheckFolderToRead(LPCTSTR folder, CString& text) {
  CString cause;
  switch (const TPathKind kind = GetPathKind(folder)) {
    case PATH_MISSING:
      AfxFormatString1(text, IDS_FOLDER_MISSING, ShownName(folder));
      return FALSE;
    case PATH_DANGLING_LINK:
      cause.LoadString(IDS_CAUSE_LINK_DANGLING);
      text = FolderText(folder, cause);
      return FALSE;
    case PATH_LINK_LOOP:
      cause.LoadString(IDS_CAUSE_LINK_LOOP);
      text = FolderText(folder, cause);
      return FALSE;
    case PATH_NO_ACCESS:
      text = FolderText(folder, SystemCause(ERROR_ACCESS_DENIED));
      return FALSE;
    case PATH_FOLDER:
      break;
    default:
      text = FolderText(folder, KindCause(IDS_CAUSE_NOT_A_FOLDER, kind));
      return FALSE;
  }
  // A folder: its entries must be listed (a folder the user may not read yields none).
  const int fd = ::open(PioHostPath(folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    text = FolderText(folder, SystemCause(ErrnoToWin32(errno, true)));
    return FALSE;
  }
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    const int error = errno;
    ::close(fd);
    text = FolderText(folder, SystemCause(ErrnoToWin32(error, true)));
    return FALSE;
  }
  errno = 0;
  const bool listed = ::readdir(dir) != nullptr || errno == 0;
  const int error = errno;
  ::closedir(dir);
  if (!listed) {
    text = FolderText(folder, SystemCause(ErrnoToWin32(error, true)));
    return FALSE;
  }
  return TRUE;
}
