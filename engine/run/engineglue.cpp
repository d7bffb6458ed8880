/*
 * Hands the run engine's requests on to the program's globals, the file and process helpers and
 * the platform layer. Most functions are thin forwards; logic of their own lies in the option
 * override, the failure text of an output file and the text measuring. The base folder, the log
 * file name and the options are shared by the whole process, so a step that changes the base
 * folder for a while has to keep the old value and set it again, as the start and end marker steps
 * do with their folder stack.
 */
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
#include "platform/sysmessage.h"
#include "platform/volume.h"
#include "platform/win/msgbox.h"
#include "resources/str_engine.h"
#include "resources/str_hardening.h"

CString EngineBaseDirectory() { return g_BaseDirectory; }
void EngineSetBaseDirectory(const CString& folder) { g_BaseDirectory = folder; }
CString EngineLogFileName() { return g_LogFileName.IsEmpty() ? CString("Log.txt") : g_LogFileName; }

// ---- options ------------------------------------------------------------------------------------

namespace {
// Options set by EngineSetOptions replace the settings file's (tools).
bool g_OptionsOverridden = false;
TOptionsGeneral g_OverrideOptions = {};

// Every option getter reads through here, so one flag switches all of them together between the
// settings file's values and the override.
const TOptionsGeneral& Options() {
  return g_OptionsOverridden ? g_OverrideOptions : *g_GeneralOptions.GetOptions();
}
}  // namespace

void EngineReloadOptions() {
  // Once EngineSetOptions has run this does nothing; a reload by a later interpreter cannot
  // replace the given values with the file's.
  if (!g_OptionsOverridden) g_GeneralOptions.Reload();
}
BOOL EngineOptionCreateLogFile() { return Options().CreateLogFile != 0; }
BOOL EngineOptionOverwriteLogFile() { return Options().OverwriteLogFile != 0; }
BOOL EngineOptionOnErrorBreak() { return Options().OnErrorBreak != 0; }
BOOL EngineOptionStripLibraryInfo() { return Options().StripLibraryInfo != 0; }
void EngineSetOptions(BOOL createLogFile, BOOL overwriteLogFile, BOOL onErrorBreak) {
  g_OptionsOverridden = true;
  // Starting from a fresh record puts the options that have no parameter here, such as
  // StripLibraryInfo, back to their defaults instead of taking them from the settings file.
  // Nothing in this file clears the override again.
  g_OverrideOptions = TOptionsGeneral();
  g_OverrideOptions.CreateLogFile = createLogFile ? 1 : 0;
  g_OverrideOptions.OverwriteLogFile = overwriteLogFile ? 1 : 0;
  g_OverrideOptions.OnErrorBreak = onErrorBreak ? 1 : 0;
}

// ---- paths --------------------------------------------------------------------------------------

CString EngineResolvePath(const CString& path, const CString& base) {
  // ResolvePath rewrites its argument in place, so it works on a copy and the caller's path stays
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
  DWORD n = ::GetTempPath(sizeof(buffer), buffer);
  // GetTempPath returns 0 on failure and the needed size when the buffer is too small, so only a
  // length below the buffer size means that the text is complete. Otherwise the caller gets an
  // empty string.
  return n > 0 && n < sizeof(buffer) ? CString(buffer) : CString();
}

CString EngineSystemErrorText(DWORD code) {
  // The causes an output file meets most, in the program's language.
  switch (code) {
    case ERROR_FILE_NOT_FOUND: return "Nicht vorhanden";
    case ERROR_PATH_NOT_FOUND: return "Das Verzeichnis ist nicht vorhanden";
    case ERROR_ACCESS_DENIED: return "Zugriff verweigert";
    case ERROR_WRITE_PROTECT: return "Das Ziel ist schreibgeschützt";
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_DISK_FULL: return "Auf dem Datenträger ist nicht genug Speicherplatz";
    default: break;
  }
  return SystemMessageText(code);
}

CString EngineWriteFailureText(const CString& file, DWORD error) {
  CString text;
  // Write protection is looked at before the error code, so a read-only file gets its own message
  // whatever error the writer passed. Directories are left out here, since the attribute does not
  // mean the same for them.
  const DWORD attributes = ::GetFileAttributes(file);
  if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY) &&
      (attributes & FILE_ATTRIBUTE_READONLY)) {
    AfxFormatString1(text, IDS_FILE_WRITE_PROTECTED, file);
    return text;
  }
  // A name that is a link (to nothing, or round to itself) is never written through: that is the
  // cause, not a missing folder.
  if (::IsSymbolicLink(file)) {
    AfxFormatString2(text, IDS_OUTPUT_FILE_FAILED, file, "Das Ziel ist eine symbolische Verknüpfung");
    return text;
  }
  // With no code from the writer the cause is worked out from the most specific to the least:
  // missing folder, a directory under the file's name, read-only volume, no free byte left. What
  // remains counts as refused access. The comparison with INVALID_FILE_ATTRIBUTES matters because
  // that value has every bit set and would pass for a directory.
  if (error == 0) {
    const CString folder = GetFolderOfPath(file);
    ULARGE_INTEGER free{};
    if (!folder.IsEmpty() && !DirectoryExists(folder))
      error = ERROR_PATH_NOT_FOUND;
    else if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
      error = ERROR_ACCESS_DENIED;
    else if (::IsOnReadOnlyVolume(folder))
      error = ERROR_WRITE_PROTECT;
    else if (::GetDiskFreeSpaceEx(folder, &free, nullptr, nullptr) && free.QuadPart == 0)
      error = ERROR_DISK_FULL;
    else
      error = ERROR_ACCESS_DENIED;
  }
  AfxFormatString2(text, IDS_OUTPUT_FILE_FAILED, file, EngineSystemErrorText(error));
  return text;
}

// ---- debug log ----------------------------------------------------------------------------------

void EngineDebugLog(const char* format, ...) {
  if (!g_DebugLog.IsEnabled()) return;
  va_list args;
  va_start(args, format);
  CString text;
  text.FormatV(format, args);
  va_end(args);
  // The finished text goes in as an argument, not as the format, so a percent sign in it, say from
  // a path, is not read as a format specifier a second time.
  g_DebugLog.Write("%s", text.GetString());
}

// ---- programs -----------------------------------------------------------------------------------

int EngineRunProgramAndWait(const CString& program, const CString& arguments, int hideWindow) {
  // INFINITE sets no time limit: a program that does not end by itself holds up the step until it
  // is terminated.
  return static_cast<int>(RunProgramAndWait(program, arguments, hideWindow, INFINITE));
}

void EngineTerminateRunningProgram() { TerminateLastProcess(); }

void EnginePostCloseToMainWindow() {
  // The message is posted, not sent, so the call returns before the window handles WM_CLOSE.
  // Without a main window nothing happens.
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
    // A blank stands in for an empty line to get its height; the next line keeps that blank's
    // width out of the result.
    SIZE size = GetTextExtent(window, line.IsEmpty() ? " " : line.GetString());
    if (!line.IsEmpty() && size.cx > w) w = size.cx;
    h += size.cy;
    // The test comes after measuring, so the text behind the last line feed counts too: "ab\r\n"
    // gives two line heights, "ab" and an empty line, and an empty text gives one.
    if (lf < 0) break;
    start = lf + 1;
  }
  if (width) *width = w;
  if (height) *height = h;
  if (dpi) *dpi = 96;  // the layer's logical resolution
}
