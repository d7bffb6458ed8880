// Environment values and special folders.
//
// Names are looked up exactly first, then case-insensitively (the platform's names are not
// case-sensitive). A value that begins with "/" is a host path and is presented in "C:\..." form.
// A few names the platform always defines come from the layer when the environment lacks them:
// TEMP and TMP (the temporary folder, no trailing backslash), APPDATA, LOCALAPPDATA, USERPROFILE,
// USERNAME, COMPUTERNAME, SystemRoot and windir (the layer's system folder).
#pragma once
#include "platform/cstring.h"
#include "platform/types.h"

// Length of the value without NUL when it fits into 'size', else the size needed with NUL;
// 0 with ERROR_ENVVAR_NOT_FOUND when the name is not set.
DWORD GetEnvironmentVariable(LPCTSTR name, LPTSTR buf, DWORD size);
// A null value removes the name.
BOOL SetEnvironmentVariable(LPCTSTR name, LPCTSTR value);
// Replaces each %NAME% by its value (as GetEnvironmentVariable gives it); unknown names stay.
// Returns the size with NUL needed; writes only when it fits.
DWORD ExpandEnvironmentStrings(LPCTSTR src, LPTSTR dst, DWORD size);
// Convenience form: the value, or an empty text (and false) when it is not set.
bool GetEnvironmentValue(const char* name, CString& value);

#define S_OK 0L
#define S_FALSE 1L
#define E_FAIL (static_cast<HRESULT>(0x80004005L))
#define E_INVALIDARG (static_cast<HRESULT>(0x80070057L))

#define CSIDL_DESKTOP 0x0000
#define CSIDL_PROGRAMS 0x0002
#define CSIDL_PERSONAL 0x0005
#define CSIDL_DESKTOPDIRECTORY 0x0010
#define CSIDL_APPDATA 0x001a
#define CSIDL_LOCAL_APPDATA 0x001c
#define CSIDL_COMMON_APPDATA 0x0023
#define CSIDL_WINDOWS 0x0024
#define CSIDL_SYSTEM 0x0025
#define CSIDL_PROGRAM_FILES 0x0026
#define CSIDL_PROFILE 0x0028
#define CSIDL_FLAG_CREATE 0x8000
#define SHGFP_TYPE_CURRENT 0

// Special folders, in "C:\..." form without trailing backslash, into a MAX_PATH buffer:
//   CSIDL_APPDATA, CSIDL_LOCAL_APPDATA: $XDG_CONFIG_HOME, else ~/.config
//   CSIDL_COMMON_APPDATA: $QAPT_COMMON_APPDATA, else the application-data folder
//   CSIDL_PERSONAL, CSIDL_PROFILE, CSIDL_DESKTOP(DIRECTORY): the home folder
//   CSIDL_PROGRAM_FILES, CSIDL_PROGRAMS: the program folder (the executable's folder)
//   CSIDL_SYSTEM, CSIDL_WINDOWS: the layer's system folder (see GetSystemDirectory)
// CSIDL_FLAG_CREATE creates the folder when missing. E_INVALIDARG for an unknown id.
HRESULT SHGetFolderPath(HWND owner, int csidl, HANDLE token, DWORD flags, LPTSTR path);
BOOL SHGetSpecialFolderPath(HWND owner, LPTSTR path, int csidl, BOOL create);

// The layer's system folder: $QAPT_SYSTEM_DIR, else "system" in the temporary folder (created).
// It holds the markers kernel32.dll and psapi.dll, whose functions LoadLibrary provides from the
// layer itself (platform/dynlib.h). Length without NUL, or the size needed with NUL.
UINT GetSystemDirectory(LPTSTR buf, UINT size);
UINT GetWindowsDirectory(LPTSTR buf, UINT size);
// Host forms the layer uses itself.
std::string GetHostTempFolder();     // no trailing slash; created and checked on first use
std::string GetHostAppDataFolder();  // $XDG_CONFIG_HOME or ~/.config
std::string GetHostProgramFolder();  // the executable's folder
std::string GetHostSystemFolder();
// Per-user runtime folder for named objects ($XDG_RUNTIME_DIR/qaptransfer, else "runtime" in
// the temporary folder), mode 0700, created on first use.
std::string GetHostRuntimeFolder();
// Without a usable XDG_RUNTIME_DIR of the session, names the layer's own runtime folder (mode 0700)
// in it, so the window toolkit started afterwards finds one and warns of nothing; the layer's
// named objects stay where they were (GetHostRuntimeFolder gives the same folder).
void ProvideToolkitRuntimeFolder();
// TRUE when process pid belongs to this session: it runs as this user and names the same runtime
// folder (the session's XDG_RUNTIME_DIR; none, or the layer's own fallback, count as one). Look-ups
// of "the" program of a kind by its name (the manager) take only such processes, so a program
// never stops or waits for another session's.
BOOL IsProcessOfThisSession(DWORD pid);
