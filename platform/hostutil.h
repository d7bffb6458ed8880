// Helpers shared by the layer's implementation files. Used inside the layer only.
#pragma once
#include <functional>
#include <string>
#include <string_view>

#include "platform/types.h"

// Win32 error code for a host errno value.
DWORD ErrnoToWin32(int err, bool pathLookup = false);
// SetLastError(ErrnoToWin32(errno)); returns FALSE for use in "return FailErrno();".
BOOL FailErrno(bool pathLookup = false);
inline BOOL Fail(DWORD code) {
  SetLastError(code);
  return FALSE;
}

// Copies text into a caller buffer of 'size' characters, the platform's way for path queries:
// when it fits, copies with NUL and returns the length; else returns the size needed with NUL.
DWORD CopyOutOrNeeded(const std::string& s, char* buf, DWORD size);
// Copies at most size-1 characters and a NUL (nothing when size is 0); returns the count copied.
DWORD CopyOutTruncated(std::string_view s, char* buf, DWORD size);

// ASCII case-insensitive comparison and folding (the layer's names are compared this way).
int CompareNoCaseAscii(std::string_view a, std::string_view b);
bool EqualNoCaseAscii(std::string_view a, std::string_view b);
std::string LowerAscii(std::string_view s);

// Reads a whole host file; false when it cannot be opened or read, or is no regular file (a pipe
// or device is never waited for).
bool ReadHostFile(const std::string& path, std::string& out);
// Creates a host folder and its parents with the given mode; true when it exists at the end.
bool MakeHostDirs(const std::string& path, unsigned mode);
// Creates (or checks) a folder that only this user may use: a real folder, not a link, owned by
// the effective user, mode tightened to 0700. Parents are created with mode 0755 as needed.
bool EnsurePrivateHostDir(const std::string& path);
// The private folder "<parent>/<name>" of this user (EnsurePrivateHostDir). When that name is
// taken by someone else (another owner, a link, a file), the first of "<name>-1" to "<name>-16"
// that is or can be made private is used, so every process of the user finds the same one. Only
// when all are taken is a fresh "<name>-XXXXXX" made; *fresh is then set, and the caller removes it
// when the process ends. Empty when not even that works.
std::string PrivateFolderUnder(const std::string& parent, const std::string& name, bool* fresh = nullptr);
// Removes a folder and everything below it (links are removed, never followed).
void RemoveHostTree(const std::string& path);
// A file-system-safe form of an object name (letters, digits, '-', '_', '.'; others as %XX).
std::string SafeObjectName(std::string_view name);
// True when a process with that id exists.
bool HostProcessAlive(int pid);

// Codes the layer reports that the base list lacks.
#define ERROR_NOT_SAME_DEVICE_LAYER 17u
#define ERROR_CANT_RESOLVE_FILENAME_LAYER 1921u

// Sets the layer's current folder text (absolute Windows form); platform/files.cpp checks it.
void SetLayerCurrentDirectoryText(const std::string& abs);

// The host path of a library loaded by LoadLibrary (platform/dynlib.cpp).
bool GetLoadedModuleHostPath(HMODULE module, std::string& host);

// A named per-user shared-memory block whose content lives as long as some holder has it open
// (platform/shm.cpp). 'kind' separates name spaces ("map", "event", "mutex").
struct NamedSegment {
  int shmFd = -1;
  int holderFd = -1;
  void* base = nullptr;
  size_t size = 0;
  std::string shmName;
  std::string lockBase;
};
// create false: fails with ERROR_FILE_NOT_FOUND when no live holder exists. *existed tells whether
// live holders had it open (the block is then theirs, else fresh and zero-filled).
// 'init' (optional) runs on a fresh block before any other process can open it.
bool OpenNamedSegment(const char* kind, const char* name, size_t size, bool create, NamedSegment& seg,
                      bool* existed, DWORD* error, const std::function<void(void*, size_t)>& init = {});
void CloseNamedSegment(NamedSegment& seg);
// Opens the lock file "<seg.lockBase><suffix>" of a named object (a mutex's flock). For a
// "Global\" name it is given to the configured group as the object's other files are; its
// creator opens it below its checked folder and accepts it only as its own, an opener never makes
// it. -1 with errno on failure.
int OpenNamedLockFile(const char* name, const NamedSegment& seg, const char* suffix, bool create);
// Strips "Global\" and "Local\" from an object name.
std::string ObjectBaseName(const char* name);
