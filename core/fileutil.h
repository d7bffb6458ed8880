// Paths, folders and file helpers: the path resolver with its tokens, tests for files and folders,
// folder trees, text lines on open handles, temporary names and a one-file backup.
// Failures are reported by a false or zero result; nothing is shown and nothing is thrown.
#pragma once
#include <string>
#include <vector>

#include "platform/arrays.h"
#include "platform/cstring.h"
#include "platform/files.h"
#include "platform/types.h"

struct TDirectoryInfo {
  int fileCount = 0;
  ULONGLONG totalSize = 0;
  CStringArray files;  // full paths, in the order found
};

typedef void (*PFN_COPY_PROGRESS)(void* userData, int progress);
// Moves a progress bar on by a step. The window layer registers it (SetCopyProgressStepper);
// without it a progress control in TCopyProgress is ignored.
typedef void (*PFN_PROGRESS_STEP)(HWND control, int step);
void SetCopyProgressStepper(PFN_PROGRESS_STEP stepper);

struct TCopyProgress {
  int fileCount = 0;  // files the copy will meet (GetDirectoryInfo of the source)
  int range = 0;      // progress the whole copy adds
  int base = 0;       // progress value at which the copy starts
  HWND progressControl = nullptr;
  PFN_COPY_PROGRESS callback = nullptr;
  void* userData = nullptr;
};

extern CString g_BackupFileName;  // the last backup BackupFile made
extern int g_CopiedFileCount;     // files copied so far by CopyDirectoryWithProgress

// Whether a folder entry of that name is there (a link counts whatever it names, a pipe too).
BOOL FileExists(LPCTSTR path, WIN32_FIND_DATA* findData = nullptr);
BOOL DirectoryExists(LPCTSTR path);
// Whether the path names a file that can be read as a regular file now: a link is followed (a
// link to nothing is no file), a folder, pipe, socket or device is none, and one the user may
// not read neither. Nothing is waited for.
BOOL IsReadableFile(LPCTSTR path);
// Whether the path is a symbolic link that leads to nothing: its target is missing, or the
// links go round. Such a name is a missing file to a line that reads it, not one of the wrong kind.
BOOL IsDanglingLink(LPCTSTR path);
// Whether a file of the name is there: something that is no folder stands at the path, and no
// link that leads to nothing (that names a missing file, not one of the wrong kind).
BOOL IsFileThere(LPCTSTR path);
// What stands at a path, a link followed to what it names. The three first kinds are no entry
// that can be opened: nothing at all (or a path through a file), a link to nothing, a link that
// leads back to itself. PATH_NO_ACCESS: what stands there cannot be looked at (a folder on the
// way may not be searched).
enum TPathKind {
  PATH_MISSING,
  PATH_DANGLING_LINK,
  PATH_LINK_LOOP,
  PATH_NO_ACCESS,
  PATH_FILE,
  PATH_FOLDER,
  PATH_PIPE,
  PATH_SOCKET,
  PATH_DEVICE,
};
// size, when given, gets the size of a file (0 for the other kinds).
TPathKind GetPathKind(LPCTSTR path, ULONGLONG* size = nullptr);
ULONGLONG GetFileSize64(LPCTSTR path);
BOOL GetFileTimeStamp(LPCTSTR path, SYSTEMTIME& utcTime);
BOOL TestFileAccess(LPCTSTR path, DWORD access);
BOOL IsPathInFolder(LPCTSTR path, LPCTSTR folder);
CString GetSystemDrive();

void StripFileName(CString& path);
CString GetFolderOfPath(LPCTSTR path);
void StripFolder(CString& path);
CString GetFileNameOfPath(LPCTSTR path);
void SplitExtension(LPCTSTR path, CString& base, CString& extension);
CString GetExtension(LPCTSTR path);
CString ShortenBaseName(LPCTSTR fileName);
void OpenFolderInExplorer(LPCTSTR folder, HWND owner);

// ---- Names that differ only in case ----------------------------------------------------------
// A card's FAT volume, a disk image and the tree writer (platform/files.h) compare names without
// regard to case: of two files of one folder named "Dup.txt" and "DUP.TXT" they hold one. Every
// line that copies host files onto such a target looks for these clashes before it writes.
//
// The key under which such a target compares a name: its characters upper-cased as the card's
// file system upper-cases them (a name that is no UTF-8 by its ASCII letters).
std::u16string CaseFoldedName(LPCTSTR name);
// Two entries of one folder whose names differ only in case; 'first' is the one that sorts first
// by its bytes, 'second' the one the target could not hold beside it (both full paths).
struct TCaseClash {
  CString first, second;
};
// The clashes of a source tree, walked as the tree copies walk it (a link to a folder is not
// entered; folder names count as file names do; below a clashing folder nothing is looked at).
// 'enterHidden' FALSE leaves out folders whose names begin with a dot (a copy that skips them).
// TRUE when there is none.
BOOL FindCaseClashes(LPCTSTR folder, std::vector<TCaseClash>& clashes, BOOL enterHidden = TRUE);

BOOL CreateDirectoryPath(LPCTSTR path);
// Creates 'folder', which lies in or below 'root', for a tree written into root: root is made as
// named (CreateDirectoryPath); below it every folder that exists must be a real folder, not a
// symbolic link (the tree rule of platform/files.h). FALSE (ERROR_ACCESS_DENIED for a link, or
// the error of the step) otherwise, or when folder is not inside root.
BOOL CreateTreeFolder(LPCTSTR root, LPCTSTR folder);
// The tree copies overwrite existing files and return TRUE when every file was copied. They
// follow the tree rule of platform/files.h (no link in the source followed, no write through a link
// in the target, files renamed into place, the tree made durable once at its end). Tree walks
// (copies, deletes, listings) never enter a symbolic link to a folder; a delete removes the link.
BOOL CopyDirectoryTree(LPCTSTR source, LPCTSTR target);
// The first entry a tree copy could not copy (a file, a folder it could not create or list) and
// the error of that step; the copy goes on with the other entries.
struct TCopyFailure {
  CString path;
  DWORD error = 0;
};
BOOL CopyDirectoryTree(LPCTSTR source, LPCTSTR target, TCopyFailure* firstFailure);
BOOL CopyDirectoryWithProgress(LPCTSTR source, LPCTSTR target, const TCopyProgress& progress);
// A staging copy into a fresh folder of the program's own: each file becomes a second name of
// the source file (a hard link) where it can (same file system, owner-writable, not read-only),
// else a copy. The files are read later and never changed or given other attributes.
BOOL LinkDirectoryTree(LPCTSTR source, LPCTSTR target, TCopyFailure* firstFailure);
// One file of such a staging: a hard link when it can, else CopyFileIntoTree.
BOOL LinkOrCopyFile(LPCTSTR source, LPCTSTR target);
void DeleteDirectoryTree(LPCTSTR folder, BOOL removeSelf);
ULONGLONG GetDirectorySize(LPCTSTR folder);
void GetDirectoryInfo(LPCTSTR folder, BOOL recursive, TDirectoryInfo& info);

// Reads the next CR LF line into buffer (at most bufferSize - 1 characters; the rest of a longer
// line is skipped). 1 when a line ending in CR LF was read, 0 at the end of the file (the buffer
// then holds the text after the last line end).
int ReadTextLine(HANDLE file, char* buffer, int bufferSize);
BOOL WriteTextLine(HANDLE file, LPCTSTR text);
// Reads a whole text file as lines, appended to lines, through the layer's text-file reader
// (UTF-8, or Windows-1252 when the file is not valid UTF-8; CR LF, LF or a lone CR ends a line; a
// last line without an end counts). FALSE when the file cannot be opened or read.
BOOL ReadFileLines(LPCTSTR path, std::vector<CString>& lines);

BOOL MakeTempFilePath(ULONGLONG sizeNeeded, CString& path, int number);
// The tag that names this run in the names of the temporary files and folders it makes:
// "<process id>-<start of the process in clock ticks since the system started>". Such names are
// "QAPTransfer_" followed by '_'-separated parts, one of them the tag.
CString GetRunTag();
// Whether the run of a tag is alive: its process exists and started at the tag's time.
BOOL IsRunTagAlive(const CString& tag);
// The run tag a temporary name carries (empty when it carries none).
CString RunTagOfName(const CString& name);
// Removes what runs of this user that are no longer alive left in the temporary folders (the
// temporary folder, its "Temp" folder and the "\Temp" folder of every other drive): each file or
// folder tree whose name carries the tag of an ended run and that belongs to this user. A link
// is removed itself, never what it names. The count of entries removed.
int RemoveLeftoversOfEndedRuns();
// A name of the temporary folder that no file or folder has yet: "QAPTransfer_<run tag>_<n>".
CString MakeUniqueTempFolderName();
// A fresh folder of the temporary folder, claimed by creating it: two processes (or threads) that
// pick the same name never share it, the second takes the next. TRUE when folder was created;
// FALSE when none could be (folder then holds the last name tried).
BOOL ClaimUniqueTempFolder(CString& folder);

void ResolvePath(CString& path, LPCTSTR base);
// The path with every "/" written as "\" ("/" works like "\"): the one form a path of a command
// line has once it goes into a copy specification, a file name or a text.
CString WithBackslashes(const CString& path);
// Resolves the text in buffer in place; FALSE (buffer unchanged) when the result does not fit.
BOOL ResolvePathBuffer(char* buffer, int bufferSize, LPCTSTR base);
void CollapseDotSegments(CString& path);

BOOL BackupFile(LPCTSTR path);
BOOL RestoreBackupFile(LPCTSTR path);
