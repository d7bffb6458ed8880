// The atomic replacement of a file (CAtomicFileWriter, WriteFileAtomically): the new content is
// written beside the file under a temporary name and renamed into place when it is complete.
#include "platform/files.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files_internal.h"
#include "platform/hostutil.h"
#include "platform/paths.h"
#include "platform/pausepoint.h"

using namespace filelayer;

CAtomicFileWriter::~CAtomicFileWriter() { Abort(); }

void CAtomicFileWriter::Abort() {
  if (m_fd >= 0) {
    close(m_fd);
    m_fd = -1;
  }
  m_folder = nullptr;
  if (!m_temp.empty()) {
    unlink(m_temp.c_str());
    m_temp.clear();
  }
  m_failed = false;
}

BOOL CAtomicFileWriter::Open(LPCTSTR path) {
  Abort();
  std::string host;
  bool missing = false;
  if (!MapPath(path, host, &missing) || RefuseRoot(host)) return FALSE;
  // A name the look-up has just found missing is not looked at again (a file made under it
  // meanwhile is replaced as a rename replaces it).
  struct stat st;
  bool exists = !missing && lstat(host.c_str(), &st) == 0;
  if (exists && S_ISLNK(st.st_mode) && !InTreeWrite()) {
    // Replace the file the link names, keep the link. (Inside a tree write the link itself is
    // replaced: a tree never writes through a link.)
    char real[4096];
    if (!realpath(host.c_str(), real)) return Fail(ERROR_PATH_NOT_FOUND);
    host = real;
    exists = lstat(host.c_str(), &st) == 0;
  }
  m_mode = 0;
  m_replaces = false;
  if (exists && !S_ISLNK(st.st_mode)) {
    if (S_ISDIR(st.st_mode) || !(st.st_mode & S_IWUSR)) return Fail(ERROR_ACCESS_DENIED);
    m_mode = st.st_mode & 07777;
    m_replaces = true;
  }
  std::string temp;
  bool modeSet = false;
  // A new file: read and write under the umask; a replacing one keeps the old file's bits.
  int fd = CreateTempBeside(host, temp, InTreeWrite() && !exists, 0666, &modeSet);
  if (fd < 0) return Fail(ErrorAfterErrno(errno, ParentOf(host) + "/x"));
  if (m_mode == 0 && !modeSet) {
    mode_t mask = umask(0);
    umask(mask);
    m_mode = 0666 & ~mask;
  }
  if (m_mode != 0) fchmod(fd, m_mode);
  m_fd = fd;
  m_written = m_writingBack = 0;
  m_temp = temp;
  m_target = host;
  m_failed = false;
  return TRUE;
}

BOOL CAtomicFileWriter::Open(CTreeFolder& folder, LPCTSTR name) {
  Abort();
  const std::string plain = name ? name : "";
  if (folder.TakesNew(plain)) {
    // Nothing of that name in any spelling: made new through the folder, as a create would make it.
    const int fd = CreateUnnamedIn(folder.m_fd);
    if (fd >= 0) {
      m_fd = fd;
      m_folder = &folder;
      m_name = plain;
      m_target = folder.m_host + "/" + plain;
      m_mode = 0;
      m_replaces = false;
      m_written = m_writingBack = 0;
      m_failed = false;
      return TRUE;
    }
    // A file system without unnamed files: every name of the folder goes the full path's way.
    if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) folder.m_unnamed = false;
  }
  CString path = folder.m_win;
  if (!path.IsEmpty() && !IsPathSeparator(path[path.GetLength() - 1])) path += '\\';
  return Open(path + plain.c_str());
}

BOOL CAtomicFileWriter::Write(const void* data, size_t size) {
  if (m_fd < 0) return Fail(ERROR_INVALID_HANDLE);
  if (m_failed) return FALSE;
  if (size && !WriteAll(m_fd, data, size)) {
    m_failed = true;
    return FailErrno();
  }
  m_written += size;
  StartWritingBack(false);
  return TRUE;
}

BOOL CAtomicFileWriter::WriteFrom(HANDLE source, ULONGLONG position, ULONGLONG length) {
  if (m_fd < 0) return Fail(ERROR_INVALID_HANDLE);
  if (m_failed) return FALSE;
  const int in = GetHostFileDescriptor(source);
  if (in < 0) {
    m_failed = true;
    return FALSE;
  }
  // In pieces, so the writing back of each can start while the next is copied.
  for (ULONGLONG done = 0; done < length;) {
    const ULONGLONG part = std::min<ULONGLONG>(length - done, kWriteBackStep);
    const long long n = CopyRange(in, static_cast<off_t>(position + done), m_fd, part);
    if (n < 0 || static_cast<ULONGLONG>(n) < part) {
      m_failed = true;
      return n < 0 ? FailErrno() : Fail(ERROR_HANDLE_EOF);
    }
    done += part;
    m_written += part;
    StartWritingBack(false);
  }
  return TRUE;
}

// Inside a tree write a new file is not flushed before its rename: its writing back is started
// every few MiB as it is written (and for the rest at its rename), so Finish mostly finds it done.
void CAtomicFileWriter::StartWritingBack(bool all) {
  if (m_replaces || !InTreeWrite() || InScratchTree()) return;
  if (!all && m_written - m_writingBack < kWriteBackStep) return;
  sync_file_range(m_fd, static_cast<off_t>(m_writingBack), static_cast<off_t>(m_written - m_writingBack),
                  SYNC_FILE_RANGE_WRITE);
  m_writingBack = m_written;
}

BOOL CAtomicFileWriter::Commit() {
  if (m_fd < 0) return Fail(ERROR_INVALID_HANDLE);
  if (m_failed) {
    DWORD e = GetLastError();
    Abort();
    return Fail(e ? e : ERROR_WRITE_FAULT);
  }
  const int fd = m_fd;
  m_fd = -1;
  if (m_folder) {
    CTreeFolder& folder = *m_folder;
    m_folder = nullptr;
    if (!PublishUnnamedAt(fd, folder.m_fd, m_name, m_target, m_written)) return FailErrno();
    folder.Added(m_name);
    return TRUE;
  }
  // A watcher may hold the write here: complete under its hidden temporary name, not yet renamed.
  PausePoint("temp-file-written");
  // The folder is not flushed for a replaced file: until the rename reaches the disk the old
  // file is still there, whole, which is all a replacement must guarantee.
  if (!PublishTemp(fd, m_temp, m_target, m_replaces, m_written)) {
    DWORD e = ErrnoToWin32(errno);
    m_temp.clear();
    return Fail(e);
  }
  m_temp.clear();
  return TRUE;
}

BOOL WriteFileAtomically(LPCTSTR path, const void* data, size_t size) {
  CAtomicFileWriter w;
  if (!w.Open(path)) return FALSE;
  if (!w.Write(data, size)) return FALSE;
  return w.Commit();
}
