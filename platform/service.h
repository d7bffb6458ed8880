// A small service table in place of the platform's service control manager.
//
// The table is a text file named by QAPT_SERVICE_TABLE (default: "services.txt" in the
// per-user runtime folder's parent configuration, i.e. <app data>/qaptransfer/services.txt),
// one service a line:
//     <name>|<display name>|<program command line>
// "#" starts a comment. A service is "installed" when it has a line. Starting it starts its
// program (host path or Windows path text) as a detached process of the current user and
// records its process id in the runtime folder; it counts as running while that process lives.
#pragma once
#include "platform/types.h"

typedef struct SC_HANDLE__* SC_HANDLE;

#define SC_MANAGER_CONNECT 0x0001u
#define SC_MANAGER_ALL_ACCESS 0xF003Fu
#define SERVICE_QUERY_STATUS 0x0004u
#define SERVICE_START 0x0010u
#define SERVICE_STOP 0x0020u
#define SERVICE_ALL_ACCESS 0xF01FFu
#define SERVICES_ACTIVE_DATABASE "ServicesActive"
#define SERVICE_CONTROL_STOP 0x1u
#define SERVICE_STOPPED 0x1u
#define SERVICE_RUNNING 0x4u

#define ERROR_SERVICE_ALREADY_RUNNING 1056u
#define ERROR_SERVICE_DOES_NOT_EXIST 1060u
#define ERROR_SERVICE_NOT_ACTIVE 1062u
#define ERROR_INVALID_SERVICE_CONTROL 1052u

struct SERVICE_STATUS {
  DWORD dwServiceType;
  DWORD dwCurrentState;
  DWORD dwControlsAccepted;
  DWORD dwWin32ExitCode;
  DWORD dwServiceSpecificExitCode;
  DWORD dwCheckPoint;
  DWORD dwWaitHint;
};

// Only the local machine (null or empty machine name) and the active database exist.
SC_HANDLE OpenSCManager(LPCTSTR machine, LPCTSTR database, DWORD access);
// Null with ERROR_SERVICE_DOES_NOT_EXIST when the table has no such service.
SC_HANDLE OpenService(SC_HANDLE manager, LPCTSTR name, DWORD access);
// FALSE with ERROR_SERVICE_ALREADY_RUNNING when it runs already.
BOOL StartService(SC_HANDLE service, DWORD argc, LPCTSTR* argv);
// SERVICE_CONTROL_STOP ends the service's process (SIGTERM, then SIGKILL after 2 s).
BOOL ControlService(SC_HANDLE service, DWORD control, SERVICE_STATUS* status);
BOOL QueryServiceStatus(SC_HANDLE service, SERVICE_STATUS* status);
// The display name; 'size' is the room in characters and receives the length.
BOOL GetServiceDisplayName(SC_HANDLE manager, LPCTSTR name, LPTSTR display, LPDWORD size);
BOOL CloseServiceHandle(SC_HANDLE handle);
