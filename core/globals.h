// Program-wide values set at start-up from the command line and the settings, read by many parts.
#pragma once
#include <atomic>

#include "platform/arrays.h"
#include "platform/cstring.h"
#include "platform/types.h"

enum TStartMode {
  START_INTERACTIVE = 1,
  START_SILENT = 2,
  START_AUTOMATIC = 3,
  START_AUTOCLOSE = 4,
  START_USERMODE = 5,
  START_HWLIST = 6,
  START_GENERATECF = 7,
};

// The help viewer entry point once loaded: (caller window, file, command, data) -> window.
typedef HWND (*PFN_HTMLHELP)(HWND caller, LPCSTR file, UINT command, DWORD_PTR data);

extern TStartMode g_StartMode;
extern CString g_BaseDirectory;       // base folder of relative paths
extern BOOL g_BaseDirectoryGiven;     // "-DIR:" fixed the base folder
extern CString g_BinDirectory;        // "-BINDIR:", by default the program folder
extern CString g_LogFileName;
extern CString g_StartConnection;
extern BOOL g_ConnectionParamGiven;
extern BOOL g_ServiceMode;
extern BOOL g_NoCancelRun;
extern BOOL g_DeveloperMode;
extern BOOL g_BackupModulesEnabled;
extern BOOL g_GermanUI;
extern CString g_HelpIDsFile;         // "HelpIDs.txt" in the binary folder
extern PFN_HTMLHELP g_HtmlHelp;       // null when the help viewer is not loaded

// Exit code of the process: the first non-zero code wins unless a later call forces its own.
extern std::atomic<int> g_ExitCode;
void SetExitCode(int code, BOOL force = FALSE);

// The process's command-line arguments as main received them (argument 0 is the program).
// main stores them once at start; the debug-log banner reads them.
void SetProcessArguments(int argc, char** argv);
const CStringArray& GetProcessArguments();
