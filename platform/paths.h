// Windows path text <-> host paths.
//
// - "\" and "/" are both separators (IsPathSeparator); a path that begins with one separator is
//   rooted on the drive of the current folder.
// - Drive C: is the host root "/". Other drive letters come from the drive table, the variable
//   QAPT_DRIVES ("D=/mnt/card;E=/srv/x"); an unmapped drive is ERROR_PATH_NOT_FOUND.
//   Network paths ("\\server\share") have no host form and are ERROR_BAD_NETPATH.
// - Each component is looked up by its exact name first; when that does not exist, by the first
//   case-insensitive match in sorted (byte) order. A component with no match is kept as written
//   (so creating a file reuses an existing case variant, or else uses the name as given).
// - Host paths that enter the program (command line, dialogs, environment) become "C:\..." form
//   with HostToWindowsPath; a path inside a mapped drive gets that drive's letter.
#pragma once
#include <string>

#include "platform/cstring.h"
#include "platform/types.h"

#define ERROR_BAD_NETPATH 53u

inline bool IsPathSeparator(char c) { return c == '\\' || c == '/'; }

// Host folder a drive letter maps to ("/" for C:), or an empty text when unmapped.
std::string GetDriveRoot(char letter);
// Letters of the drive table, C first, then the mapped drives in alphabetical order.
CString GetMappedDriveLetters();

// Windows path (absolute or relative to the layer's current folder) -> host path. Returns false
// with *error set (ERROR_PATH_NOT_FOUND, ERROR_BAD_NETPATH, ERROR_INVALID_NAME) when the path has
// no host form. "." and ".." segments are resolved textually before the look-up.
bool WindowsToHostPath(const char* winPath, std::string& host, DWORD* error = nullptr);
// Host path -> Windows form. An absolute host path becomes "C:\..." (or "D:\..." inside a mapped
// drive, the longest mapping winning); a relative one only has its "/" turned into "\".
CString HostToWindowsPath(const char* hostPath);
// Absolute Windows form of a path: current folder applied, separators "\", dot segments removed.
CString GetAbsoluteWindowsPath(const char* winPath);
// The layer's current folder; starts as the process's host folder in Windows form.
CString GetLayerCurrentDirectory();

// ---- For other parts of the layer ------------------------------------------------------------
// While a tree write runs on this thread (CTreeWrite, platform/files.h; calls nest), a folder
// listed for a case-insensitive look-up keeps what it learnt: the next look-up in it costs a
// stat of the folder, and the listing is made again only when the folder changed. The layer's
// writers report the entries they add or remove, so a folder that only they change is listed
// once. The look-up rule itself is unchanged.
void BeginFolderNameCache();
void EndFolderNameCache();
void NoteHostEntryAdded(const std::string& hostPath);
void NoteHostEntryRemoved(const std::string& hostPath);
