/*
 * Holds the start-up values with their defaults, and keeps the exit code and the argument list
 * behind small functions. The exit code is atomic, so threads can report failures at once.
 */
#include "core/globals.h"

TStartMode g_StartMode = START_INTERACTIVE;
CString g_BaseDirectory;
BOOL g_BaseDirectoryGiven = FALSE;
CString g_BinDirectory;
CString g_LogFileName;
CString g_StartConnection;
BOOL g_ConnectionParamGiven = FALSE;
BOOL g_ServiceMode = FALSE;
BOOL g_NoCancelRun = FALSE;
BOOL g_DeveloperMode = FALSE;
BOOL g_BackupModulesEnabled = FALSE;
BOOL g_GermanUI = TRUE;
CString g_HelpIDsFile;
PFN_HTMLHELP g_HtmlHelp = nullptr;

std::atomic<int> g_ExitCode{0};

void SetExitCode(int code, BOOL force) {
  if (force) {
    g_ExitCode.store(code);
    return;
  }
  if (code == 0) return;
  int expected = 0;
  // Stores only while the code is still 0: after 5, a later 7 is ignored.
  g_ExitCode.compare_exchange_strong(expected, code);
}

static CStringArray& ProcessArguments() {
  static CStringArray args;
  return args;
}

void SetProcessArguments(int argc, char** argv) {
  CStringArray& args = ProcessArguments();
  args.RemoveAll();
  for (int i = 0; i < argc && argv; ++i) args.Add(argv[i] ? argv[i] : "");
}

const CStringArray& GetProcessArguments() { return ProcessArguments(); }
