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
  g_ExitCode.compare_exchange_strong(expected, code);
}
