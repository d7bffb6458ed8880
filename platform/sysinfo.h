// The host system in Windows terms: version, user, computer, rights.
#pragma once
#include "platform/cstring.h"
#include "platform/types.h"

#define VER_PLATFORM_WIN32s 0u
#define VER_PLATFORM_WIN32_WINDOWS 1u
#define VER_PLATFORM_WIN32_NT 2u

struct OSVERSIONINFO {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  CHAR szCSDVersion[128];
};
struct OSVERSIONINFOEX {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  CHAR szCSDVersion[128];
  WORD wServicePackMajor;
  WORD wServicePackMinor;
  WORD wSuiteMask;
  BYTE wProductType;
  BYTE wReserved;
};
#define VER_NT_WORKSTATION 1

// The host reports the NT platform; major.minor.build are the kernel release numbers
// (uname -r), szCSDVersion is empty. dwOSVersionInfoSize selects OSVERSIONINFO or the EX form.
BOOL GetVersionEx(OSVERSIONINFO* info);
BOOL GetVersionEx(OSVERSIONINFOEX* info);

// The operating system's name: PRETTY_NAME of /etc/os-release (else NAME and VERSION, else the
// uname system name), e.g. "Debian GNU/Linux 12 (bookworm)".
CString GetOperatingSystemName();
// The kernel's name and release from uname, e.g. "Linux 6.1.0-18-amd64".
CString GetOperatingSystemVersion();

// *size: in, the buffer size; out, the length copied with NUL (GetUserName) or without it
// (GetComputerName). ERROR_INSUFFICIENT_BUFFER / ERROR_BUFFER_OVERFLOW with the size needed.
#define ERROR_BUFFER_OVERFLOW 111u
BOOL GetUserName(LPTSTR buf, LPDWORD size);
BOOL GetComputerName(LPTSTR buf, LPDWORD size);
#define MAX_COMPUTERNAME_LENGTH 15
#define UNLEN 256

// "Administrator" is effective uid 0.
BOOL IsUserAnAdmin();
