// Positioned 64-bit file I/O and temporary files created exclusively.
// Handles from these calls are the layer's own file objects; raw disks and volumes opened
// through platform/rawdisk.h are the same kind of object. Close them with PioClose.
// Paths may be given in Windows form ("C:\dir\file": drive C: is the host root) or host form.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "platform/types.h"

#define PIO_READ 0x1u
#define PIO_WRITE 0x2u

enum TPioCreation { PIO_OPEN_EXISTING = 0, PIO_CREATE_NEW = 1, PIO_CREATE_ALWAYS = 2, PIO_OPEN_ALWAYS = 3 };

// Host form of a path (Windows form mapped; host form unchanged). Empty for a drive the layer
// does not map.
std::string PioHostPath(LPCSTR path);

// Opens a file. Fails with the Win32 code as last error (2, 3, 5, 80, 32 when another handle
// of the layer holds it exclusively, ...). 'exclusive' keeps other exclusive opens out.
HANDLE PioOpen(LPCSTR path, DWORD access, int creation, BOOL exclusive = FALSE);
// Reads or writes at a byte offset; *done gets the bytes moved (a short read at the end of the
// file is a success with fewer bytes).
BOOL PioReadAt(HANDLE h, void* buf, DWORD len, ULONGLONG offset, DWORD* done);
BOOL PioWriteAt(HANDLE h, const void* buf, DWORD len, ULONGLONG offset, DWORD* done);
BOOL PioGetSize(HANDLE h, ULONGLONG* size);
BOOL PioSetSize(HANDLE h, ULONGLONG size);
// Takes the room of the file's first 'size' bytes on its file system (the file grows to that size
// when shorter), so later writes there cannot run out of room; a file system that cannot hold it
// fails with ERROR_DISK_FULL and the file keeps its size.
BOOL PioReserve(HANDLE h, ULONGLONG size);
BOOL PioFlush(HANDLE h);
BOOL PioClose(HANDLE h);
// Whether h is a handle of this kind.
BOOL PioIsHandle(HANDLE h);

// Creates a new file with a unique name "<prefix>XXXXXX.tmp" in 'folder' (null or empty: the
// temporary folder), created exclusively (never an existing file, never through a link), mode
// 0600. With deleteOnClose the name is gone before the call returns and the data lives only as
// long as the handle. 'name' (may be null) receives the host path.
HANDLE PioCreateTempFile(LPCSTR folder, LPCSTR prefix, BOOL deleteOnClose, std::string* name);
// Makes a temporary file of PioCreateTempFile the file 'target' (rename over it) and closes the
// handle. On failure the temporary file is removed and the target is left as it was.
BOOL PioCommitTempFile(HANDLE h, LPCSTR target);
// The same without flushing the file to disk first: for a new file of a tree of new files, which
// PioSyncFileSystems makes durable once at the tree's end (a file that replaces another one
// goes through PioCommitTempFile).
BOOL PioCommitTempFileUnsynced(HANDLE h, LPCSTR target);
// Flushes the file systems that hold the given paths to disk, each once. FALSE with the first
// failure's code as last error.
BOOL PioSyncFileSystems(const std::vector<std::string>& paths);
// Closes and removes a temporary file that is not wanted.
void PioDiscardTempFile(HANDLE h);
// Named temporary files are removed when the process gets SIGINT or SIGTERM; the target of a
// commit keeps the mode of the file it replaces. This removes the temporary files "<prefix>
// XXXXXX.tmp" of this user in 'folder' that no open handle holds any more (left by a process
// that was killed).
void PioRemoveStaleTempFiles(LPCSTR folder, LPCSTR prefix);
// The same for the files of the host folder 'dir' whose names 'matches' takes: each that is a
// regular file of this user and that no writer holds (an exclusive lock on it) is removed.
void PioRemoveStaleFiles(const std::string& dir, const std::function<bool(const std::string&)>& matches);

// Size and times (100 ns ticks since 1601, UTC) of an open file; the creation time is the
// host's status-change time. Any output may be null.
BOOL PioGetFileInfo(HANDLE h, ULONGLONG* size, ULONGLONG* creation, ULONGLONG* lastAccess, ULONGLONG* lastWrite);
// Sets the last-access and last-write times (0 leaves a time as it is); hosts keep no
// settable creation time.
BOOL PioSetFileTimes(HANDLE h, ULONGLONG lastAccess, ULONGLONG lastWrite);

// Whether the path names a regular file (links followed) or nothing yet: FALSE for a device,
// pipe, socket or folder.
BOOL PioIsFileOrNew(LPCSTR path);
// Whether the path names a symbolic link itself (not followed).
BOOL PioIsLink(LPCSTR path);

// The temporary folder (host form, no trailing slash): $TMPDIR or /tmp.
std::string PioTempFolder();
// Win32 code for an errno value.
DWORD PioErrnoToWin32(int err);

// Owner of a handle of these calls: closes it with PioClose when destroyed or given another, so
// a function that opens a file writes its clean-up once. Moved, never copied.
class CPioHandle {
public:
  CPioHandle() = default;
  explicit CPioHandle(HANDLE h) : m_h(h) {}
  ~CPioHandle() { Reset(); }
  CPioHandle(const CPioHandle&) = delete;
  CPioHandle& operator=(const CPioHandle&) = delete;
  CPioHandle(CPioHandle&& other) noexcept : m_h(other.Release()) {}
  CPioHandle& operator=(CPioHandle&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }

  HANDLE Get() const { return m_h; }
  bool IsValid() const { return m_h != INVALID_HANDLE_VALUE && m_h != nullptr; }
  explicit operator bool() const { return IsValid(); }
  HANDLE Release() {
    HANDLE h = m_h;
    m_h = INVALID_HANDLE_VALUE;
    return h;
  }
  void Reset(HANDLE h = INVALID_HANDLE_VALUE) {
    HANDLE old = m_h;
    m_h = h;
    if (old != INVALID_HANDLE_VALUE && old != nullptr) PioClose(old);
  }

private:
  HANDLE m_h = INVALID_HANDLE_VALUE;
};

// Owner of a file of PioCreateTempFile: the file is discarded (closed and removed) unless Commit
// made it its target.
class CPioTempFile {
public:
  explicit CPioTempFile(HANDLE h) : m_h(h) {}
  ~CPioTempFile() {
    if (IsValid()) PioDiscardTempFile(m_h);
  }
  CPioTempFile(const CPioTempFile&) = delete;
  CPioTempFile& operator=(const CPioTempFile&) = delete;

  HANDLE Get() const { return m_h; }
  bool IsValid() const { return m_h != INVALID_HANDLE_VALUE && m_h != nullptr; }
  // PioCommitTempFile: the handle is closed either way, the target replaced only on success.
  BOOL Commit(LPCSTR target) {
    HANDLE h = m_h;
    m_h = INVALID_HANDLE_VALUE;
    return PioCommitTempFile(h, target);
  }
  // PioCommitTempFileUnsynced, the same way.
  BOOL CommitUnsynced(LPCSTR target) {
    HANDLE h = m_h;
    m_h = INVALID_HANDLE_VALUE;
    return PioCommitTempFileUnsynced(h, target);
  }

private:
  HANDLE m_h;
};
