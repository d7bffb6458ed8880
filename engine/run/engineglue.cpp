#include "engine/run/engineglue.h"
#include "platform/win/appframe.h"

#include <cstdarg>
#include <cstdio>

#include "core/debuglog.h"
#include "core/fileutil.h"
#include "core/process.h"
#include "core/settings.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/sync.h"
#include "platform/win/window.h"

CString EngineBaseDirectory() { return g_BaseDirectory; }
void EngineSetBaseDirectory(const CString& folder) { g_BaseDirectory = folder; }
CString EngineLogFileName() { return g_LogFileName.IsEmpty() ? CString("Log.txt") : g_LogFileName; }

// ---- options ------------------------------------------------------------------------------------

namespace {
// Options set by EngineSetOptions replace the settings file's (tests and tools).
bool g_OptionsOverridden = false;
TOptionsGeneral g_OverrideOptions = {};

const TOptionsGeneral& Options() {
  return g_OptionsOverridden ? g_OverrideOptions : *g_GeneralOptions.GetOptions();
}
}  // namespace

void EngineReloadOptions() {
  if (!g_OptionsOverridden) g_GeneralOptions.Reload();
}
BOOL EngineOptionCreateLogFile() { return Options().CreateLogFile != 0; }
BOOL EngineOptionOverwriteLogFile() { return Options().OverwriteLogFile != 0; }
BOOL EngineOptionOnErrorBreak() { return Options().OnErrorBreak != 0; }
BOOL EngineOptionStripLibraryInfo() { return Options().StripLibraryInfo != 0; }
void EngineSetOptions(BOOL createLogFile, BOOL overwriteLogFile, BOOL onErrorBreak) {
  g_OptionsOverridden = true;
  g_OverrideOptions = TOptionsGeneral();
  g_OverrideOptions.CreateLogFile = createLogFile ? 1 : 0;
  g_OverrideOptions.OverwriteLogFile = overwriteLogFile ? 1 : 0;
  g_OverrideOptions.OnErrorBreak = onErrorBreak ? 1 : 0;
}

// ---- paths --------------------------------------------------------------------------------------

CString EngineResolvePath(const CString& path, const CString& base) {
  CString resolved = path;
  ResolvePath(resolved, base);
  return resolved;
}

CString EngineFolderOfPath(const CString& path) { return GetFolderOfPath(path); }
BOOL EngineDirectoryExists(const CString& folder) { return DirectoryExists(folder); }
BOOL EngineCreateDirectoryPath(const CString& folder) { return CreateDirectoryPath(folder); }
BOOL EngineIsCdRomPath(const CString& path) {
  (void)path;
  return FALSE;
}

CString EngineTempFolder() {
  char buffer[MAX_PATH + 1] = {0};
  DWORD n = ::GetTempPath(sizeof(buffer), buffer);
  return n > 0 && n < sizeof(buffer) ? CString(buffer) : CString();
}

// ---- debug log ----------------------------------------------------------------------------------

void EngineDebugLog(const char* format, ...) {
  if (!g_DebugLog.IsEnabled()) return;
  va_list args;
  va_start(args, format);
  CString text;
  text.FormatV(format, args);
  va_end(args);
  g_DebugLog.Write("%s", text.GetString());
}

// ---- programs -----------------------------------------------------------------------------------

int EngineRunProgramAndWait(const CString& program, const CString& arguments, int hideWindow) {
  return static_cast<int>(RunProgramAndWait(program, arguments, hideWindow, INFINITE));
}

void EngineTerminateRunningProgram() { TerminateLastProcess(); }

void EnginePostCloseToMainWindow() {
  if (CWnd* main = AfxGetMainWnd()) ::PostMessage(main->m_hWnd, WM_CLOSE, 0, 0);
}

// ---- text measuring -----------------------------------------------------------------------------

int EngineTextWidth(HWND window, const CString& text) { return static_cast<int>(GetTextExtent(window, text).cx); }

void EngineMeasureText(HWND window, const CString& text, int* width, int* height, int* dpi) {
  // Line by line: the widest line and the sum of the line heights (an empty line is as high as a
  // blank).
  int w = 0, h = 0;
  int start = 0;
  for (;;) {
    int lf = text.Find('\n', start);
    CString line = lf < 0 ? text.Mid(start) : text.Mid(start, lf - start);
    if (!line.IsEmpty() && line[line.GetLength() - 1] == '\r') line = line.Left(line.GetLength() - 1);
    SIZE size = GetTextExtent(window, line.IsEmpty() ? " " : line.GetString());
    if (!line.IsEmpty() && size.cx > w) w = size.cx;
    h += size.cy;
    if (lf < 0) break;
    start = lf + 1;
  }
  if (width) *width = w;
  if (height) *height = h;
  if (dpi) *dpi = 96;  // the layer's logical resolution
}
