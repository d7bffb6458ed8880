// The file calls' own helpers that files.cpp, treewriter.cpp and atomicfile.cpp share. Used inside
// the layer only.
#pragma once
#include <ctime>
#include <string>
#include <string_view>
#include <sys/types.h>

#include "platform/types.h"

// WindowsToHostPath; *missing tells that the look-up found no entry under the host path (nothing
// named so in any case), so a writer that makes it need not look again.
bool WindowsToHostPath(const char* winPath, std::string& host, DWORD* error, bool* missing);

namespace filelayer {

// Host paths and their errors.
DWORD MissingError(const std::string& host);
DWORD ErrorAfterErrno(int err, const std::string& host);
bool MapPath(LPCTSTR name, std::string& host);  // sets the last error when the path has no host form
// The same; *missing tells that no entry was found under the host path (WindowsToHostPath).
bool MapPath(LPCTSTR name, std::string& host, bool* missing);
bool InHostRoot(const std::string& host);
// A name with its ASCII letters in lower case: names of a folder compared as its look-ups compare
// them (in any case).
inline std::string FoldAscii(std::string_view name) {
  std::string f(name);
  for (char& c : f)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return f;
}
// Whether two change times of a folder are the same (its listing is still what it holds).
inline bool SameChangeTime(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}
bool RefuseRoot(const std::string& host);       // ERROR_ACCESS_DENIED for an entry of the host root
std::string BaseName(const std::string& host);
std::string ParentOf(const std::string& host);

// Writing and copying between descriptors (errno set on failure).
bool WriteAll(int fd, const void* data, size_t size);
long long CopyRange(int in, off_t position, int out, unsigned long long length);
bool CopyFd(int in, int out);

// The tree write of this thread (treewriter.cpp).
// A file of a tree write starts its writing back after each piece of this size, and at its
// rename when it is at least this long.
constexpr unsigned long long kWriteBackStep = 8ull << 20;
constexpr unsigned long long kWriteBackAtRename = 1ull << 20;
bool InTreeWrite();
bool InScratchTree();
void NoteTreeFolder(const std::string& folder);
void NoteTreeFile(const std::string& host);
void NoteTreeFolderMade(const std::string& host);

// A temporary file beside 'host' that becomes 'host' when it is complete, and its placing under
// that name (treewriter.cpp).
int CreateTempBeside(const std::string& host, std::string& temp, bool unnamed = false, mode_t createMode = 0600,
                     bool* modeSet = nullptr);
bool PublishTemp(int fd, const std::string& temp, const std::string& target, bool replaces,
                 unsigned long long size);
// A new file of a tree write made without a name in an open folder, and its naming there as
// 'name' ('target' its host path), closing it (treewriter.cpp).
int CreateUnnamedIn(int dir);
bool PublishUnnamedAt(int fd, int dir, const std::string& name, const std::string& target, unsigned long long size);

}  // namespace filelayer
