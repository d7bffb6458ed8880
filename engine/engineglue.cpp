/*
 * Gives the engine plain functions for the base folder, log name, options, paths, running a
 * program and measuring text. Folder, log name and options live in globals that the getters read
 * on each call, so a changed value shows at the next call. Path functions pass their work to the
 * file helpers. One program at a time is recorded while its caller waits, which lets another
 * thread end it.
 */
#include "engine/engineglue.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

#include "core/fileutil.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/sync.h"

CString EngineBaseDirectory() { return g_BaseDirectory; }
void EngineSetBaseDirectory(const CString& folder) { g_BaseDirectory = folder; }
// The fallback is applied on reading, so g_LogFileName itself stays empty when no name was set.
CString EngineLogFileName() { return g_LogFileName.IsEmpty() ? CString("Log.txt") : g_LogFileName; }

// ---- options ------------------------------------------------------------------------------------

namespace {
// These defaults hold until EngineSetOptions is called; a run breaks on errors from the start.
struct TEngineOptions {
  BOOL createLogFile = 0;
  BOOL overwriteLogFile = 0;
  BOOL onErrorBreak = 1;
  BOOL stripLibraryInfo = 0;
};
TEngineOptions g_EngineOptions;
}  // namespace

void EngineReloadOptions() {}
BOOL EngineOptionCreateLogFile() { return g_EngineOptions.createLogFile; }
BOOL EngineOptionOverwriteLogFile() { return g_EngineOptions.overwriteLogFile; }
BOOL EngineOptionOnErrorBreak() { return g_EngineOptions.onErrorBreak; }
BOOL EngineOptionStripLibraryInfo() { return g_EngineOptions.stripLibraryInfo; }
// Sets three of the four options; stripLibraryInfo keeps its value.
void EngineSetOptions(BOOL createLogFile, BOOL overwriteLogFile, BOOL onErrorBreak) {
  g_EngineOptions.createLogFile = createLogFile;
  g_EngineOptions.overwriteLogFile = overwriteLogFile;
  g_EngineOptions.onErrorBreak = onErrorBreak;
}

// ---- paths --------------------------------------------------------------------------------------

CString EngineResolvePath(const CString& path, const CString& base) {
  // ResolvePath changes its argument in place, so it works on a copy and the caller's path stays
  // as it was.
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
  // GetTempPath returns the length without the terminator, or the needed size when the buffer is
  // too small, so 0 and anything from sizeof(buffer) up give an empty string.
  DWORD n = ::GetTempPath(sizeof(buffer), buffer);
  return n > 0 && n < sizeof(buffer) ? CString(buffer) : CString();
}

// ---- debug log ----------------------------------------------------------------------------------

void EngineDebugLog(const char* format, ...) {
  (void)format;
}

// ---- programs -----------------------------------------------------------------------------------

namespace {
// Atomic because the thread that set it is blocked in the wait, so a terminate request has to come
// from another thread.
std::atomic<HANDLE> g_EngineRunningProcess{nullptr};
}

// Blocks until the program ends and returns its exit code, or -1 when it could not be started.
int EngineRunProgramAndWait(const CString& program, const CString& arguments, int hideWindow) {
  CString commandLine;
  if (arguments.IsEmpty())
    commandLine = program;
  else
    commandLine.Format("\"%s\" %s", program.GetString(), arguments.GetString());
  STARTUPINFO si = {};
  si.cb = sizeof(si);
  si.dwFlags = STARTF_USESHOWWINDOW;
  // Hides the window for exactly 1; other values, nonzero ones included, show it.
  si.wShowWindow = hideWindow == 1 ? SW_HIDE : SW_SHOWNORMAL;
  PROCESS_INFORMATION pi = {};
  // CreateProcess takes a writable command line, hence the copy in a std::string.
  std::string buffer = commandLine.str();
  if (!::CreateProcess(nullptr, buffer.data(), nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS, nullptr, nullptr, &si,
                       &pi))
    return -1;
  g_EngineRunningProcess = pi.hProcess;
  ::WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD code = 0;
  ::GetExitCodeProcess(pi.hProcess, &code);
  // Cleared before the handle is closed, so a later terminate request finds null instead of a
  // closed handle.
  g_EngineRunningProcess = nullptr;
  ::CloseHandle(pi.hThread);
  ::CloseHandle(pi.hProcess);
  return static_cast<int>(code);
}

// Ends the recorded program with exit code 0, which the waiting EngineRunProgramAndWait then
// returns; does nothing when none is recorded.
void EngineTerminateRunningProgram() {
  HANDLE process = g_EngineRunningProcess.load();
  if (process) ::TerminateProcess(process, 0);
}

void EnginePostCloseToMainWindow() {}

// ---- text measuring -----------------------------------------------------------------------------

int EngineTextWidth(HWND window, const CString& text) {
  (void)window;
  // Counts line breaks as characters too, unlike EngineMeasureText: "abc\n" gives 24 here and 18
  // there.
  return text.GetLength() * 6;
}

// Estimates with 6 by 13 units per character cell. "ab\r\ncde" has 2 lines and a longest line of
// 3, so width 18 and height 26; empty text still counts as one line, 0 by 13. Each out pointer may
// be null.
void EngineMeasureText(HWND window, const CString& text, int* width, int* height, int* dpi) {
  int lines = 1, longest = 0, current = 0;
  for (int i = 0; i < text.GetLength(); ++i) {
    char c = text[i];
    if (c == '\n') {
      ++lines;
      current = 0;
    } else if (c != '\r') {
      if (++current > longest) longest = current;
    }
  }
  (void)window;
  if (width) *width = longest * 6;
  if (height) *height = lines * 13;
  if (dpi) *dpi = 96;
}
