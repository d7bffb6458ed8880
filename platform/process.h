// Processes: start from a command-line text (never through a shell), wait, exit codes,
// termination, the process list (tool-help snapshot from /proc) and the exit-code mapping.
#pragma once
#include <string>
#include <vector>

#include "platform/cstring.h"
#include "platform/files.h"
#include "platform/types.h"

#define INFINITE 0xFFFFFFFFu
#define WAIT_OBJECT_0 0x00000000u
#define WAIT_ABANDONED 0x00000080u
#define WAIT_ABANDONED_0 0x00000080u
#define WAIT_TIMEOUT 0x00000102u
#define WAIT_FAILED 0xFFFFFFFFu
#define STILL_ACTIVE 259u
#define MAXIMUM_WAIT_OBJECTS 64u

// Waits for a process, thread, event or mutex (platform/sync.h). ms 0 only tests; INFINITE waits
// without end. WAIT_FAILED with ERROR_INVALID_HANDLE for a handle that cannot be waited for.
DWORD WaitForSingleObject(HANDLE h, DWORD ms);
// waitAll FALSE: WAIT_OBJECT_0 + the index of the first signalled object (only that one is
// taken). waitAll TRUE: returns once every object is signalled at one look, then takes them.
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD ms);

struct STARTUPINFO {
  DWORD cb;
  LPTSTR lpReserved;
  LPTSTR lpDesktop;
  LPTSTR lpTitle;
  DWORD dwX, dwY, dwXSize, dwYSize, dwXCountChars, dwYCountChars, dwFillAttribute;
  DWORD dwFlags;
  WORD wShowWindow;
  WORD cbReserved2;
  LPBYTE lpReserved2;
  HANDLE hStdInput, hStdOutput, hStdError;
};
typedef STARTUPINFO* LPSTARTUPINFO;

struct PROCESS_INFORMATION {
  HANDLE hProcess;
  HANDLE hThread;  // a handle on the same process (there is no separate main thread object)
  DWORD dwProcessId;
  DWORD dwThreadId;
};
typedef PROCESS_INFORMATION* LPPROCESS_INFORMATION;

#define STARTF_USESHOWWINDOW 0x1u
#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_SHOW 5
#define CREATE_NEW_CONSOLE 0x10u
#define CREATE_NO_WINDOW 0x08000000u
#define DETACHED_PROCESS 0x8u
#define NORMAL_PRIORITY_CLASS 0x20u
#define CREATE_SUSPENDED 0x4u

// Starts a program. The program is 'app' when given, else the first argument of 'cmdLine'; the
// argument vector is 'cmdLine' split by SplitCommandLine (with 'app' alone when cmdLine is null).
// The program path is Windows path text; when it names no existing file, the same name without
// ".exe" is tried, and a name without separator is searched in the current folder and $PATH.
// 'curDir' (null: the layer's current folder) becomes the child's working folder. Shown or hidden,
// console flags and 'inherit' make no difference here; the child inherits the standard streams and
// the environment. FALSE with ERROR_FILE_NOT_FOUND / ERROR_PATH_NOT_FOUND / ERROR_DIRECTORY /
// ERROR_ACCESS_DENIED when it cannot be started.
BOOL CreateProcess(LPCTSTR app, LPTSTR cmdLine, LPSECURITY_ATTRIBUTES pa, LPSECURITY_ATTRIBUTES ta,
                   BOOL inherit, DWORD flags, LPVOID env, LPCTSTR curDir, LPSTARTUPINFO si,
                   LPPROCESS_INFORMATION pi);
// STILL_ACTIVE while it runs; then its exit status (0..255), 128+n for a child ended by signal n,
// or the code given to TerminateProcess. For a process that is not our child the code is 0.
BOOL GetExitCodeProcess(HANDLE process, LPDWORD code);
// Kills the process (SIGKILL); its exit code becomes 'code'.
BOOL TerminateProcess(HANDLE process, UINT code);
// Kills the process and every process below it (its children, theirs, ...) at once: each is
// stopped first (SIGSTOP), so that none starts another while the tree is gathered, then all are
// killed (SIGKILL). The process's exit code becomes 'code'.
BOOL TerminateProcessTree(HANDLE process, UINT code);
#define PROCESS_TERMINATE 0x0001u
#define PROCESS_VM_READ 0x0010u
#define PROCESS_QUERY_INFORMATION 0x0400u
#define PROCESS_QUERY_LIMITED_INFORMATION 0x1000u
#define SYNCHRONIZE 0x00100000u
#define PROCESS_ALL_ACCESS 0x1F0FFFu
// A handle on a running process by id (null with ERROR_INVALID_PARAMETER when none runs).
HANDLE OpenProcess(DWORD access, BOOL inherit, DWORD pid);
DWORD GetProcessId(HANDLE process);
DWORD GetCurrentProcessId();
// When a process of this machine started, in clock ticks since the system started: with the
// process id it names one process for its whole life (an id taken again later has another start).
// FALSE when no such process lives (an ended one not yet reaped counts as ended).
BOOL GetProcessStartTicks(DWORD pid, ULONGLONG* ticks);
// A pseudo handle on the calling process (needs no closing).
HANDLE GetCurrentProcess();
// Full path of a process's executable in "C:\..." form ('module' must be null). Length without NUL.
DWORD GetModuleFileNameEx(HANDLE process, HMODULE module, LPTSTR buf, DWORD size);
void ExitProcess(UINT code);

// ---- Tool-help snapshot ---------------------------------------------------------------------------
#define TH32CS_SNAPPROCESS 0x2u
struct PROCESSENTRY32 {
  DWORD dwSize;
  DWORD cntUsage;
  DWORD th32ProcessID;
  DWORD th32DefaultHeapID;
  DWORD th32ModuleID;
  DWORD cntThreads;
  DWORD th32ParentProcessID;
  LONG pcPriClassBase;
  DWORD dwFlags;
  CHAR szExeFile[MAX_PATH];  // file name of the executable (no folder)
};
typedef PROCESSENTRY32* LPPROCESSENTRY32;
// The processes running now (those whose executable can be read, plus kernel-less entries by
// their command name). INVALID_HANDLE_VALUE on failure. Close with CloseHandle.
HANDLE CreateToolhelp32Snapshot(DWORD flags, DWORD pid);
// dwSize must be at least sizeof(PROCESSENTRY32) (296). FALSE with ERROR_NO_MORE_FILES at the end.
BOOL Process32First(HANDLE snapshot, LPPROCESSENTRY32 entry);
BOOL Process32Next(HANDLE snapshot, LPPROCESSENTRY32 entry);

// ---- Command lines and exit codes -------------------------------------------------------------------
// Splits a command line as the platform's C runtime does: blanks and tabs separate arguments;
// "..." groups; 2n backslashes before a quote give n backslashes and the quote toggles grouping;
// 2n+1 give n backslashes and a literal quote; "" inside a group gives a literal quote; other
// backslashes are literal. The first argument (the program) ends at the next blank outside quotes,
// its backslashes are all literal.
std::vector<std::string> SplitCommandLine(const char* cmdLine);
// The inverse: quotes an argument when it is empty or holds blanks, tabs or quotes.
CString QuoteCommandLineArgument(const char* arg);
CString JoinCommandLine(const std::vector<std::string>& args);
// The process status for a full exit code: its low byte, except that a non-zero code whose low
// byte is 0 gives 255, so a failure never exits 0.
int ExitCodeToProcessStatus(DWORD code);
