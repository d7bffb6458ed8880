// Files and folders in Windows terms over the host file system. Every path is Windows path
// text ("C:\data\a.qv", "D:\x", relative "sub\a.qv", "/" accepted as a separator); the layer
// maps it to the host at each call (platform/paths.h): drive C: is the host root, other drives
// come from the drive table, names are matched case-insensitively where the exact name is
// missing, and creating a file reuses an existing case variant of its name.
//
// Share modes of regular files work as on the platform among the callers of this layer (in this
// and other processes): an open fails with ERROR_SHARING_VIOLATION when an open file denies the
// access it asks for, or when it would deny an access an open file has. FILE_SHARE_DELETE is
// ignored; an open for attributes only (access 0) is never refused. Advisory locks carry the
// state, so programs outside the layer are not held back, and the state ends with the process.
//
// Drive C:'s root is the host root and is never written to: creating, writing, replacing,
// moving, deleting or changing an entry directly in it fails with ERROR_ACCESS_DENIED (reading
// works). Roots of mapped drives are ordinary folders.
//
// The read-only attribute is the missing owner-write bit. It is honoured even for the
// superuser: opening a read-only file for writing, deleting it or replacing it fails with
// ERROR_ACCESS_DENIED, as on the platform.
#pragma once
#include <cstddef>
#include <memory>
#include <string>

#include "platform/cstring.h"
#include "platform/types.h"

// ---- Times ---------------------------------------------------------------------------------
// 100 ns ticks since 1601-01-01 UTC.
struct FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
};
typedef FILETIME* LPFILETIME;

struct SYSTEMTIME {
  WORD wYear;
  WORD wMonth;
  WORD wDayOfWeek;  // 0 = Sunday
  WORD wDay;
  WORD wHour;
  WORD wMinute;
  WORD wSecond;
  WORD wMilliseconds;
};
typedef SYSTEMTIME* LPSYSTEMTIME;

union LARGE_INTEGER {
  struct {
    DWORD LowPart;
    LONG HighPart;
  } u;
  LONGLONG QuadPart;
};
typedef LARGE_INTEGER* PLARGE_INTEGER;
union ULARGE_INTEGER {
  struct {
    DWORD LowPart;
    DWORD HighPart;
  } u;
  ULONGLONG QuadPart;
};
typedef ULARGE_INTEGER* PULARGE_INTEGER;

BOOL FileTimeToSystemTime(const FILETIME* ft, SYSTEMTIME* st);
BOOL SystemTimeToFileTime(const SYSTEMTIME* st, FILETIME* ft);
// UTC <-> local time by the host's time zone at that moment.
BOOL FileTimeToLocalFileTime(const FILETIME* utc, FILETIME* local);
BOOL LocalFileTimeToFileTime(const FILETIME* local, FILETIME* utc);
// -1, 0, 1.
LONG CompareFileTime(const FILETIME* a, const FILETIME* b);
// Conversions the layer uses itself: ticks since 1601 <-> host seconds/nanoseconds since 1970.
ULONGLONG FileTimeToTicks(const FILETIME& ft);
FILETIME TicksToFileTime(ULONGLONG ticks);
FILETIME UnixTimeToFileTime(long long seconds, long nanoseconds);
long long FileTimeToUnixTime(const FILETIME& ft, long* nanoseconds = nullptr);

// ---- Attributes and modes --------------------------------------------------------------------
#define FILE_ATTRIBUTE_READONLY 0x00000001u
#define FILE_ATTRIBUTE_HIDDEN 0x00000002u
#define FILE_ATTRIBUTE_SYSTEM 0x00000004u
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010u
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020u
#define FILE_ATTRIBUTE_DEVICE 0x00000040u
#define FILE_ATTRIBUTE_NORMAL 0x00000080u
#define FILE_ATTRIBUTE_TEMPORARY 0x00000100u
#define INVALID_FILE_ATTRIBUTES 0xFFFFFFFFu
#define INVALID_FILE_SIZE 0xFFFFFFFFu
#define INVALID_SET_FILE_POINTER 0xFFFFFFFFu

#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define GENERIC_EXECUTE 0x20000000u
#define GENERIC_ALL 0x10000000u
#define FILE_READ_DATA 0x0001u
#define FILE_WRITE_DATA 0x0002u
#define FILE_APPEND_DATA 0x0004u
#define FILE_READ_ATTRIBUTES 0x0080u
#define FILE_WRITE_ATTRIBUTES 0x0100u

#define FILE_SHARE_READ 0x00000001u
#define FILE_SHARE_WRITE 0x00000002u
#define FILE_SHARE_DELETE 0x00000004u

#define CREATE_NEW 1u
#define CREATE_ALWAYS 2u
#define OPEN_EXISTING 3u
#define OPEN_ALWAYS 4u
#define TRUNCATE_EXISTING 5u

#define FILE_FLAG_WRITE_THROUGH 0x80000000u
#define FILE_FLAG_OVERLAPPED 0x40000000u
#define FILE_FLAG_NO_BUFFERING 0x20000000u
#define FILE_FLAG_RANDOM_ACCESS 0x10000000u
#define FILE_FLAG_SEQUENTIAL_SCAN 0x08000000u
#define FILE_FLAG_DELETE_ON_CLOSE 0x04000000u
#define FILE_FLAG_BACKUP_SEMANTICS 0x02000000u
// The last component is opened itself, never followed when it is a symbolic link (the open
// fails then). Files with fixed names in shared folders are opened this way.
#define FILE_FLAG_OPEN_REPARSE_POINT 0x00200000u

#define FILE_BEGIN 0u
#define FILE_CURRENT 1u
#define FILE_END 2u

#define FILE_TYPE_UNKNOWN 0u
#define FILE_TYPE_DISK 1u
#define FILE_TYPE_CHAR 2u
#define FILE_TYPE_PIPE 3u

#define MOVEFILE_REPLACE_EXISTING 0x1u
#define MOVEFILE_COPY_ALLOWED 0x2u
#define MOVEFILE_WRITE_THROUGH 0x8u

struct SECURITY_ATTRIBUTES {
  DWORD nLength;
  LPVOID lpSecurityDescriptor;
  BOOL bInheritHandle;
};
typedef SECURITY_ATTRIBUTES* LPSECURITY_ATTRIBUTES;

struct OVERLAPPED;  // asynchronous I/O is not supported; pass null
typedef OVERLAPPED* LPOVERLAPPED;

// ---- Handles ---------------------------------------------------------------------------------
// Closes any handle of the layer (file, find handles excepted: FindClose; process, thread,
// event, mutex, mapping, snapshot). FALSE with ERROR_INVALID_HANDLE for an unknown handle.
BOOL CloseHandle(HANDLE h);
#define DUPLICATE_SAME_ACCESS 0x2u
#define DUPLICATE_CLOSE_SOURCE 0x1u
// Both handles name the same object. Only the current process is supported as either process.
BOOL DuplicateHandle(HANDLE srcProcess, HANDLE src, HANDLE dstProcess, HANDLE* dst, DWORD access,
                     BOOL inherit, DWORD options);

// ---- Open, read, write -------------------------------------------------------------------------
// INVALID_HANDLE_VALUE on failure with the error set (ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND,
// ERROR_ACCESS_DENIED, ERROR_FILE_EXISTS, ERROR_SHARING_VIOLATION, ...). CREATE_ALWAYS and
// OPEN_ALWAYS set ERROR_ALREADY_EXISTS on success when the file existed, else 0. A folder opens
// only with FILE_FLAG_BACKUP_SEMANTICS. attrs: FILE_ATTRIBUTE_READONLY makes a new file read-only.
// An open for FILE_APPEND_DATA without FILE_WRITE_DATA (or GENERIC_WRITE) writes every block at
// the file's end as it is at that moment, whoever else appends meanwhile.
HANDLE CreateFile(LPCTSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES sa, DWORD creation,
                  DWORD flagsAndAttrs, HANDLE templ);
// Whether the name a file was opened by still names that very file and the file may be written:
// FALSE when the name is gone, names another file now (removed and made anew, renamed over) or
// the file is write-protected, or a folder of its path was moved or removed. For a handle kept
// open across many writes to a named file: the first checks look at the name; a file checked
// often has its name watched, and later checks look at the name again only after the watch saw
// a change of it, so checks are cheap (on a file system shared over a network, which other
// machines change unseen, every check looks). A file's close never waits for its watch, and a
// file checked only a few times is never watched.
BOOL IsOpenFileWritableAtItsName(HANDLE h);
BOOL ReadFile(HANDLE h, LPVOID buf, DWORD toRead, LPDWORD read, LPOVERLAPPED ov);
// The whole content of a named file, read to its end into data (emptied first). FALSE when it
// cannot be opened (share: the sharing it is opened with) or read, or holds more than maxBytes
// (ERROR_BAD_LENGTH; it is read no further).
BOOL ReadWholeFile(LPCTSTR path, std::string& data, size_t maxBytes = static_cast<size_t>(-1),
                   DWORD share = FILE_SHARE_READ);
BOOL WriteFile(HANDLE h, LPCVOID buf, DWORD toWrite, LPDWORD written, LPOVERLAPPED ov);
BOOL FlushFileBuffers(HANDLE h);
BOOL SetEndOfFile(HANDLE h);
// 32-bit form: returns the low part of the new position (INVALID_SET_FILE_POINTER with an error).
DWORD SetFilePointer(HANDLE h, LONG distLow, LONG* distHigh, DWORD method);
BOOL SetFilePointerEx(HANDLE h, LARGE_INTEGER dist, PLARGE_INTEGER newPos, DWORD method);
DWORD GetFileSize(HANDLE h, LPDWORD high);
BOOL GetFileSizeEx(HANDLE h, PLARGE_INTEGER size);
DWORD GetFileType(HANDLE h);
// Creation time is the host's status-change time (hosts keep no birth time everywhere).
BOOL GetFileTime(HANDLE h, LPFILETIME creation, LPFILETIME access, LPFILETIME write);
BOOL SetFileTime(HANDLE h, const FILETIME* creation, const FILETIME* access, const FILETIME* write);

// ---- Names -----------------------------------------------------------------------------------
BOOL DeleteFile(LPCTSTR name);
BOOL MoveFile(LPCTSTR from, LPCTSTR to);
// MOVEFILE_REPLACE_EXISTING replaces a file (not a folder); MOVEFILE_COPY_ALLOWED copies and
// deletes across file systems.
BOOL MoveFileEx(LPCTSTR from, LPCTSTR to, DWORD flags);
// Copies content, last-write time, the read-only attribute and the execute bits (a copied program
// can be started). failIfExists: ERROR_FILE_EXISTS.
BOOL CopyFile(LPCTSTR from, LPCTSTR to, BOOL failIfExists);
BOOL CreateDirectory(LPCTSTR name, LPSECURITY_ATTRIBUTES sa);
// A second name for a regular file (never for a link, a folder or a device: ERROR_ACCESS_DENIED);
// ERROR_ALREADY_EXISTS when newName exists; fails across file systems.
BOOL CreateHardLink(LPCTSTR newName, LPCTSTR existing, LPSECURITY_ATTRIBUTES sa);
BOOL RemoveDirectory(LPCTSTR name);
// Files: FILE_ATTRIBUTE_ARCHIVE, plus READONLY without owner-write bit, HIDDEN for names that
// begin with a dot; folders: DIRECTORY (and READONLY, HIDDEN the same way).
DWORD GetFileAttributes(LPCTSTR name);
// TRUE when the last part of the path is a symbolic link (whether or not it names anything).
BOOL IsSymbolicLink(LPCTSTR name);
// Only READONLY has an effect: set clears every write bit, clear sets the owner-write bit.
BOOL SetFileAttributes(LPCTSTR name, DWORD attrs);
// Looks for a file along a list of folders: the first folder of 'path' that holds 'fileName' (with
// 'extension' appended when the name has none; may be null) as a file. Folders are separated by
// ';' (Windows folders) or ':' (host folders, as in PATH); a ':' right after a drive letter
// belongs to the folder. Host folders are taken as D1 converts them. The full path goes to
// 'buffer': returns its length without NUL, the size needed with NUL when it does not fit, or 0
// (ERROR_FILE_NOT_FOUND) when no folder holds the file. *filePart (may be null) points at the
// name inside the buffer. A null path is an empty list.
DWORD SearchPath(LPCTSTR path, LPCTSTR fileName, LPCTSTR extension, DWORD size, LPTSTR buffer, LPTSTR* filePart);

// ---- Find ------------------------------------------------------------------------------------
struct WIN32_FIND_DATA {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwReserved0;
  DWORD dwReserved1;
  CHAR cFileName[MAX_PATH];
  CHAR cAlternateFileName[14];
};
typedef WIN32_FIND_DATA* LPWIN32_FIND_DATA;

// The pattern's last component may hold "*" (any run of characters) and "?" (one character),
// matched case-insensitively; a pattern ending in ".*" also matches names without a dot ("*.*"
// matches every name) and one ending in "." matches names without a dot. Entries come in
// case-insensitive name order; a wildcard listing of a folder other than a drive root starts with
// "." and "..", as on the platform. A pattern without wildcards finds that one entry by its real
// name. A drive root itself, or a path ending in a separator, finds nothing. Errors:
// ERROR_PATH_NOT_FOUND (no such folder), ERROR_FILE_NOT_FOUND (nothing matches).
HANDLE FindFirstFile(LPCTSTR pattern, LPWIN32_FIND_DATA data);
// FALSE with ERROR_NO_MORE_FILES at the end.
BOOL FindNextFile(HANDLE find, LPWIN32_FIND_DATA data);
BOOL FindClose(HANDLE find);
// The matcher FindFirstFile uses, for callers that filter names themselves.
bool MatchFileNamePattern(const char* name, const char* pattern);

// ---- Folders and temporary names ---------------------------------------------------------------
// The layer's own current folder (Windows path text); the process's host folder never changes.
DWORD GetCurrentDirectory(DWORD size, LPTSTR buf);
BOOL SetCurrentDirectory(LPCTSTR path);
// Makes 'name' absolute against the current folder (and a drive's root for "\x"), turns "/" into
// "\" and removes "." and ".." segments. Returns the length without NUL, or the size needed with
// NUL when 'size' is too small. *filePart points at the last component inside 'buf' when given.
DWORD GetFullPathName(LPCTSTR name, DWORD size, LPTSTR buf, LPTSTR* filePart);
// The temporary folder (decision on private folders: $TMPDIR, else a per-user 0700 folder under
// /tmp), in "C:\...\" form with a trailing backslash. Length without NUL, or size needed.
DWORD GetTempPath(DWORD size, LPTSTR buf);
// "<path>\<first 3 of prefix><hex of unique>.TMP"; unique 0 picks a free number and creates the
// file. Returns the number used, 0 on failure. 'buf' holds MAX_PATH characters.
UINT GetTempFileName(LPCTSTR path, LPCTSTR prefix, UINT unique, LPTSTR buf);
// Program file: module null (or the main module) gives the running executable, "C:\..." form.
// Length without NUL; truncated (size-1 characters and NUL) with ERROR_INSUFFICIENT_BUFFER.
DWORD GetModuleFileName(HMODULE module, LPTSTR buf, DWORD size);
BOOL GetDiskFreeSpaceEx(LPCTSTR dir, PULARGE_INTEGER freeToCaller, PULARGE_INTEGER total,
                        PULARGE_INTEGER totalFree);

// ---- Safe replacement, trees of new files, private files ------------------------------------------
// How the program writes files (every writer follows this; it is stated here only):
// - Every file is written under a hidden temporary name in its target's folder
//   (".<name>.tmp-XXXXXX") and renamed to its name when it is complete, so a killed run never
//   leaves a file under its name that looks complete and is not. A new file of a tree write (no
//   entry under its name yet) is written without any name in its folder and gets its name once
//   it is complete (a killed run leaves nothing of it).
// - A single file replaced (a list, a settings file, an index) is flushed to disk before the
//   rename: after a crash the old file or the whole new one is there.
// - A tree of new files (an update file's extraction, a card's staging folder, a deployment or
//   CD tree) is written inside a CTreeWrite: its new files are not flushed one by one; Finish
//   makes the whole tree durable once, in one pass: a long file's writing back to the disk
//   began while it was written (every few MiB, so the disk works while the program copies), and
//   while a tree of many files is written a helper thread flushes its file system after every
//   few hundred new files (so the disk writes the first files while later ones are made);
//   Finish flushes each file system the tree lies on once (a tree of many files), or else starts
//   the writing back of each file, flushes the folders and then the files (on a journalling
//   file system the first folder flush commits them all). Until
//   Finish succeeds the tree counts as not written, and its writer reports a failure when it
//   fails. A file that replaces an existing one keeps its flush before the rename. A scratch
//   tree (a staging folder the program removes after use) is never flushed.
// - A tree copy takes only regular files and folders that lie inside the named source folder: a
//   symbolic link to a folder is not entered, one to a file (or to nothing) is never read and
//   counts as a file the copy could not copy (the copy goes on and then reports it). It never
//   writes through a link inside the
//   named target: a link where a file goes is replaced by the file (CopyFileIntoTree, the atomic
//   writer inside a CTreeWrite), a link where a folder goes fails the copy of that folder.
//   Folders named by the update file or the program below the named target are created the
//   same way (core/fileutil.h CreateTreeFolder).

// Writes the whole content to a temporary file in the target's folder, flushes it to disk and
// renames it over the target. On any failure the old file stays whole and FALSE is returned.
// The new file keeps the old file's permission bits (0644 under the umask for a new file).
// Outside a tree write a link at the target is kept and the file it names is replaced; inside
// one the link itself is replaced.
BOOL WriteFileAtomically(LPCTSTR path, const void* data, size_t size);

// The tree write of this thread, from construction to Finish (or destruction). Writes nest: an
// inner tree write joins the outer one, and only the outermost Finish flushes. While it runs,
// case-insensitive name look-ups keep a per-folder name map (platform/paths.h).
class CTreeWrite {
public:
  // scratch: a tree that is removed after use (a staging folder): nothing of it is ever flushed.
  explicit CTreeWrite(BOOL scratch = FALSE);
  // Without Finish nothing is flushed (a failed or cancelled tree).
  ~CTreeWrite();
  CTreeWrite(const CTreeWrite&) = delete;
  CTreeWrite& operator=(const CTreeWrite&) = delete;
  // Flushes every new file and every folder that got an entry since the outermost tree write
  // began. FALSE (last error set) when one could not be flushed. Ends the tree write.
  BOOL Finish();

private:
  bool m_open = true;
};
// A folder of a tree write that takes many files by plain names (an update file's extraction):
// the folder is looked up and opened once, and each name is looked up in a map of the folder's
// entries that is listed again whenever the folder's change time shows a change the map did not
// make, so the look-up rule of platform/paths.h holds. A name found nowhere in the folder is made
// new there without a name and named when complete (through the folder, never through its path);
// a name found in any spelling (a file to replace, a link, a folder) is written as every writer of
// a tree writes it, by its full path. Outside a tree write, for the host root, or where the folder
// cannot be opened or takes no unnamed files, every name goes the full path's way.
class CTreeFolder {
public:
  CTreeFolder();
  ~CTreeFolder();
  CTreeFolder(const CTreeFolder&) = delete;
  CTreeFolder& operator=(const CTreeFolder&) = delete;
  // 'folder': Windows path of an existing folder. FALSE when it has no host form.
  BOOL Open(LPCTSTR folder);
  void Close();
  const CString& WindowsPath() const { return m_win; }

private:
  friend class CAtomicFileWriter;
  // Whether 'name' (one plain component) names nothing in the folder in any spelling, so a new
  // file may be made for it through the folder.
  bool TakesNew(const std::string& name);
  // The folder has an entry 'name' now that its writer made.
  void Added(const std::string& name);
  int m_fd = -1;
  bool m_unnamed = true;  // new files are made without a name
  CString m_win;
  std::string m_host;
  struct Names;
  std::unique_ptr<Names> m_names;
};

// Whether a name is one a writer of this layer gives a file while it is written beside its
// target (".<name>.tmp-XXXXXX"): such a file is never complete, and one that a killed write left
// is removed by the next write into its folder (when no live writer holds it). Tree copies never
// take one along.
BOOL IsTreeTempName(LPCTSTR name);

// Copies a regular file (never through a link: a link as 'from' is ERROR_ACCESS_DENIED) to a
// temporary name beside 'to' and renames it to 'to', replacing a file or a link there (a folder or
// a read-only file: ERROR_ACCESS_DENIED). Content, last-write time, read-only attribute and
// execute bits as CopyFile. Inside a tree write a new file is flushed by Finish, else at once.
BOOL CopyFileIntoTree(LPCTSTR from, LPCTSTR to);

// The same as a writer object: Open, Write any number of times, Commit. Without Commit (or when a
// Write failed) the temporary file is removed and the target is untouched.
class CAtomicFileWriter {
public:
  CAtomicFileWriter() = default;
  ~CAtomicFileWriter();
  CAtomicFileWriter(const CAtomicFileWriter&) = delete;
  CAtomicFileWriter& operator=(const CAtomicFileWriter&) = delete;

  BOOL Open(LPCTSTR path);
  // The file 'name' (one plain component, no separator) of a tree write's folder.
  BOOL Open(CTreeFolder& folder, LPCTSTR name);
  BOOL Write(const void* data, size_t size);
  BOOL Write(const CString& text) { return Write(text.GetString(), static_cast<size_t>(text.GetLength())); }
  // Appends 'length' bytes of an open file from 'position' on (the kernel copies them where it
  // can; the source's file position is not used or moved). FALSE when the source ends early.
  BOOL WriteFrom(HANDLE source, ULONGLONG position, ULONGLONG length);
  BOOL Commit();
  void Abort();
  bool IsOpen() const { return m_fd >= 0; }
  // The host path the file is written to, spelled as on disk (after Open).
  const std::string& TargetHostPath() const { return m_target; }

private:
  int m_fd = -1;
  CTreeFolder* m_folder = nullptr;  // a new file made through this folder, named m_name there
  std::string m_name;
  bool m_failed = false;
  std::string m_target;  // host path
  std::string m_temp;    // host path
  unsigned m_mode = 0;
  bool m_replaces = false;  // the target is an existing file
  unsigned long long m_written = 0;       // bytes written so far
  unsigned long long m_writingBack = 0;   // bytes whose writing back was started
  void StartWritingBack(bool all);
};

// Creates a folder that only the user may use (mode 0700), or accepts an existing one that is a
// real folder (not a symbolic link) owned by the user; tightens its mode to 0700. Missing parent
// folders are created with the usual mode.
BOOL CreatePrivateDirectory(LPCTSTR path);
// Opens 'name' (a plain file name, no separators) inside the temporary folder without following
// a symbolic link; access and creation as for CreateFile, no sharing restriction.
HANDLE CreateTempFolderFile(LPCTSTR name, DWORD access, DWORD creation);

// ---- For other parts of the layer -----------------------------------------------------------------
// A file handle over an open host descriptor (the handle owns it and closes it). ReadFile,
// WriteFile, SetFilePointerEx, GetFileSizeEx, FlushFileBuffers and CloseHandle work on it.
HANDLE WrapHostFileDescriptor(int fd, const char* hostPath);
// The host descriptor behind a file handle, or -1 (the handle keeps owning it).
int GetHostFileDescriptor(HANDLE file);
// A device whose reads, writes and flushes are its own (serial ports with their time-outs). A
// file handle from WrapHostDevice hands ReadFile, WriteFile and FlushFileBuffers to it; the
// other calls see its descriptor, which the device owns and closes.
class HostDevice {
public:
  virtual ~HostDevice() = default;
  virtual int Descriptor() const = 0;
  virtual BOOL Read(void* buf, DWORD toRead, DWORD* done) = 0;
  virtual BOOL Write(const void* buf, DWORD toWrite, DWORD* done) = 0;
  virtual BOOL Flush() = 0;
};
HANDLE WrapHostDevice(std::shared_ptr<HostDevice> device, const char* hostPath);
// The device behind a handle from WrapHostDevice, or null (ERROR_INVALID_HANDLE) for any other.
std::shared_ptr<HostDevice> GetHostDevice(HANDLE file);
// "COMn" and "\\.\COMn" open serial ports (platform/serial.h).
// Names beginning with "\\.\" (devices) go to this handler when one is set; it returns a handle
// (usually from WrapHostFileDescriptor) or INVALID_HANDLE_VALUE with the error set.
typedef HANDLE (*DeviceOpenHandler)(LPCTSTR name, DWORD access, DWORD share, DWORD creation, DWORD flags);
void SetDeviceOpenHandler(DeviceOpenHandler handler);
