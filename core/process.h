// Starting, finding, waiting for and ending other processes, the platform and the user's rights,
// and the outside communication manager (whether it runs, whether its package is installed).
#pragma once
#include <atomic>

#include "platform/arrays.h"
#include "platform/cstring.h"
#include "platform/types.h"

// One argument of a command line: a value and its prefix kind (0 none, 1 "/", 2 "-").
class CommandLineParameter {
public:
  CommandLineParameter() = default;
  // Leading characters of the kind's prefix are removed from the value ("//x" with kind 1 is "x").
  CommandLineParameter(LPCTSTR value, int kind);
  CString GetText() const;
  const CString& GetValue() const { return m_Value; }
  int GetKind() const { return m_Kind; }

private:
  CString m_Value;
  int m_Kind = 0;
};
typedef CArray<CommandLineParameter> CCommandLineParameterArray;

// The texts of all parameters joined with single blanks.
CString JoinCommandLineParameters(const CCommandLineParameterArray& params);

// The process RunProcessHidden or RunProgramAndWait is running, or null.
extern std::atomic<HANDLE> g_RunningProcess;

BOOL IsQapManagerRunning();
// Ends the manager's process of this session, when it shows no window to be asked to close.
BOOL KillQapManager();
BOOL IsQapInstalled();
CString GetSharedFilesPath();

BOOL IsProcessRunning(LPCTSTR exeName);
DWORD FindProcessId(LPCTSTR exeName);
BOOL IsProcessPathRunning(LPCTSTR exePath);
BOOL KillProcessByName(LPCTSTR exeName);
BOOL KillProcessByPath(LPCTSTR exePath);

// Starts the program (show 1: hidden) in its own folder and waits at most timeoutMs; returns its
// exit code, STILL_ACTIVE (259) when the time-out came first. A program that cannot be started
// returns 0 with *started FALSE; *started is TRUE whenever the program ran.
DWORD RunProgramAndWait(LPCTSTR program, LPCTSTR arguments, int show, DWORD timeoutMs, BOOL* started = nullptr);
// Starts the program hidden; with wait set, waits without limit and returns its exit code, else
// returns 0 at once. When 'process' is given it receives the process handle, which the caller then
// closes; otherwise the handle is closed here. *started as above.
DWORD RunProcessHidden(LPCTSTR program, LPCTSTR arguments, BOOL wait, HANDLE* process = nullptr,
                       BOOL* started = nullptr);
// Ends g_RunningProcess with exit code 0, and every program it started, at once (from another
// thread while one of the above waits).
void TerminateLastProcess();

BOOL IsWindowsNT();
BOOL IsUserAdministrator();
