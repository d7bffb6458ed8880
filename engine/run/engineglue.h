// What the engine uses of the core services and the platform, gathered in one place: the start-up
// values, the general options, paths, the debug log, running programs, text measuring.
#pragma once
#include "core/globals.h"
#include "platform/cstring.h"
#include "platform/types.h"

// Start-up values.
inline int EngineStartMode() { return static_cast<int>(g_StartMode); }
inline BOOL EngineConnectionParamGiven() { return g_ConnectionParamGiven; }
inline BOOL EngineNoCancelRun() { return g_NoCancelRun; }
inline BOOL EngineBackupModulesEnabled() { return g_BackupModulesEnabled; }
inline BOOL EngineBaseDirectoryGiven() { return g_BaseDirectoryGiven; }
CString EngineBaseDirectory();
void EngineSetBaseDirectory(const CString& folder);
CString EngineLogFileName();

// The general options, read fresh by every interpreter.
void EngineReloadOptions();
BOOL EngineOptionCreateLogFile();
BOOL EngineOptionOverwriteLogFile();
BOOL EngineOptionOnErrorBreak();
BOOL EngineOptionStripLibraryInfo();
// Sets the options a run reads (tools without a settings file).
void EngineSetOptions(BOOL createLogFile, BOOL overwriteLogFile, BOOL onErrorBreak);

// Paths.
CString EngineResolvePath(const CString& path, const CString& base);
CString EngineFolderOfPath(const CString& path);  // the part before the last backslash
BOOL EngineDirectoryExists(const CString& folder);
BOOL EngineCreateDirectoryPath(const CString& folder);
BOOL EngineIsCdRomPath(const CString& path);
CString EngineTempFolder();
// The system's text of an error code ("Fehler N" for a code without one).
CString EngineSystemErrorText(DWORD code);
// Why an output file of a line could not be written: a write-protected file gets the text of
// write protection, any other cause (a missing folder, a full disk, a refused access) the
// system's text of error; an error of 0 (the writer did not say) is told from the file and its
// folder.
CString EngineWriteFailureText(const CString& file, DWORD error);

// The debug log.
void EngineDebugLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Programs started by Call: run with an argument vector (never a shell) and waited for; the
// user's stop ends the one that runs.
int EngineRunProgramAndWait(const CString& program, const CString& arguments, int hideWindow);
void EngineTerminateRunningProgram();

// The application's main window is told to close.
void EnginePostCloseToMainWindow();

// Text measuring with a window's font: the pixel width of one line, and the rectangle of a
// multi-line text with the horizontal pixels per inch.
int EngineTextWidth(HWND window, const CString& text);
void EngineMeasureText(HWND window, const CString& text, int* width, int* height, int* dpi);
