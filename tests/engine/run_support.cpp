/*
 * Runs a command list from start to end for the engine tests. Each run first overwrites the
 * engine's global settings, then loads the list into a manager, drives it through a modal dialog
 * and copies out rows, result and exit code. Globals and the single hook record are shared, so
 * runs must not overlap.
 */
#include "tests/engine/run_support.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/globals.h"
#include "engine/commands/commands.h"
#include "engine/run/engineglue.h"
#include "engine/run/ilmanager.h"
#include "engine/run/rundlg.h"
#include "engine/run/scriptvars.h"
#include "platform/restypes.h"
#include "resources/resources.h"
#include "platform/thread.h"
#include "platform/win/window.h"

namespace fs = std::filesystem;

void InstallEngineTestResources() {
  InstallResources();
  RegisterXclCommands();
}

namespace {
struct THookState {
  void (*hook)(void*, void*) = nullptr;
  void* data = nullptr;
  CRunDlg* dlg = nullptr;
};
THookState g_Hook;

// A timer callback gets no user pointer, so the hook and its arguments come from g_Hook.
void HookTimer(HWND, UINT, UINT_PTR, DWORD) {
  if (g_Hook.hook) g_Hook.hook(g_Hook.dlg, g_Hook.data);
}
}  // namespace

TRunOutcome RunListFile(const CString& listPath, const CString& logName, const TRunOptions& options,
                        void (*hook)(void* dlg, void* data), void* data) {
  g_StartMode = static_cast<TStartMode>(options.startMode);
  // Cuts at the last backslash: "C:\t\list.xcl" gives index 4 and so "C:\t".
  CString folder = listPath.Left(listPath.ReverseFind('\\'));
  g_BaseDirectory = folder;
  g_BaseDirectoryGiven = FALSE;
  g_LogFileName = logName;
  g_NoCancelRun = FALSE;
  g_ConnectionParamGiven = FALSE;
  EngineSetOptions(options.createLog, options.overwriteLog, options.breakOnError);

  TRunOutcome outcome;
  CRunDlg dlg;
  {
    CILManager manager;
    manager.SetServiceMode(0);
    manager.PrepareLogFile();
    manager.LoadCommandFile(listPath, folder, XCL_LOAD_RUN);
    dlg.SetManager(&manager);
    UINT_PTR timer = 0;
    if (hook) {
      g_Hook.hook = hook;
      g_Hook.data = data;
      g_Hook.dlg = &dlg;
      // Without a window the timer belongs to this thread, and its ticks arrive through the
      // dialog's message loop. KillTimer needs the returned id.
      timer = ::SetTimer(nullptr, 0, 50, &HookTimer);
    }
    dlg.DoModal();
    if (timer) ::KillTimer(nullptr, timer);
    // Drops the pointer to the local dlg before it dies.
    g_Hook = THookState();
    // Rows are copied here because the manager ends with this block.
    for (int i = 0; i < manager.GetOutputLines().GetSize(); ++i) outcome.rows.push_back(manager.GetOutputLines()[i].str());
    manager.GetVariableTable().GetVariable(XCL_LAST_RESULT_VARIABLE, outcome.result);
  }
  // Read after the interpreter is gone, as the program reads it.
  outcome.exitCode = g_ExitCode.load();
  return outcome;
}

// Log rows then show 07-03-2026, 09:05:04.
void FixTestClock() {
  SYSTEMTIME t = {};
  t.wYear = 2026;
  t.wMonth = 3;
  t.wDay = 7;
  t.wHour = 9;
  t.wMinute = 5;
  t.wSecond = 4;
  SetTestClock(&t, 0.0);
}

void ReleaseTestClock() { SetTestClock(nullptr); }
