// The PC-runtime structure generator: prepares the folder a PC-based controller runtime runs
// from. It stops a runtime running from the target, cleans the previous runtime's files away,
// copies the runtime's system files from a source folder and, from a command list's JT000 line,
// lays out the module folders with an INDEX.TXT each; at the end it can start the runtime.
// An empty message text after Run means success; a cancelled run leaves it empty.
#pragma once
#include "generators/deployscan.h"
#include "platform/cstring.h"
#include "platform/types.h"

class CProgressCtrl;
class CProgressDlg;

#define JT000_MODE_UPDATE 0
#define JT000_MODE_CREATE_STRUCTURE 1

// The programs of the runtime, in the target folder.
#define JT000_PROGRAM "JT000.exe"
#define JT000_LOADER "jt000loader.exe"
#define JT000_DEBUG_PROGRAM "JT000Debug.exe"
#define JT000_STOP_PROGRAM "jt000stop.exe"

// One INDEX.TXT record: the module file name padded with NUL bytes, "C", CR LF.
#define JT000_INDEX_RECORD_SIZE 41
#define JT000_INDEX_NAME_SIZE 38

// The files the runtime package installs into its folder besides its programs; the clean step
// removes them.
extern const char* const g_JT000PackageFiles[9];

// The process-wide cancel flag of the generation (any thread).
void CancelJT000StructureGeneration();
BOOL IsJT000StructureGenerationCancelled();
// The progress dialog's cancel callback: a non-zero flag cancels.
void OnJT000ProgressCancel(int flag);

typedef void (*PFN_JT000_PROGRESS)(void* userData, int percent);

class CJT000StructureGenerator {
public:
  CJT000StructureGenerator() = default;
  CJT000StructureGenerator(const CJT000StructureGenerator&) = delete;
  CJT000StructureGenerator& operator=(const CJT000StructureGenerator&) = delete;

  void SetMode(int mode) { m_Mode = mode; }
  void SetCommandListFile(LPCTSTR path) { m_CommandList = path ? path : ""; }
  void SetSourceFolder(LPCTSTR folder) { m_SourceFolder = folder ? folder : ""; }
  void SetTargetFolder(LPCTSTR folder) { m_TargetFolder = folder ? folder : ""; }
  void SetStartFlag(int start) { m_Start = start; }
  void SetExplorerFlag(int explorer) { m_Explorer = explorer; }
  void SetProgressDialog(CProgressDlg* dialog) { m_ProgressDialog = dialog; }
  void SetProgressCtrl(CProgressCtrl* control) { m_ProgressCtrl = control; }
  void SetProgressCallback(PFN_JT000_PROGRESS callback, void* userData) {
    m_Callback = callback;
    m_CallbackData = userData;
  }
  // The reader of the command list (mode 1; owned by the caller).
  void SetScanner(IDeployListScanner* scanner) { m_Scanner = scanner; }
  static void SetOwnerWindow(HWND owner);
  // How long each attempt to end a running program waits, and how many attempts are made.
  void SetKillWait(DWORD milliseconds, int attempts) {
    m_KillWaitMs = milliseconds;
    m_KillAttempts = attempts;
  }

  void Run();
  CString GetMessageText() const { return m_Message; }
  int GetPosition() const { return m_Position; }

  void SetProgress(int position);
  static void ProgressCallback(void* userData, int position);
  CProgressCtrl* GetProgressControl();
  void Reset();

private:
  void RunUpdate();
  void RunCreateStructure();
  BOOL CheckSource();
  BOOL CheckTarget();
  BOOL StopRuntime();
  BOOL EndProgram(const CString& path);
  void CleanTarget();
  BOOL CopySystemFiles(BOOL stepControl);
  BOOL ReadModules(CDeployModuleArray& modules);
  BOOL WriteModules(const CDeployModuleArray& modules);
  BOOL StartRuntime();
  BOOL Cancelled() const { return IsJT000StructureGenerationCancelled(); }
  void Wait(DWORD milliseconds) const;

  int m_Mode = -1;
  int m_Position = 0;
  CString m_CommandList;
  CString m_SourceFolder;
  CString m_TargetFolder;
  int m_Start = 1;
  int m_Explorer = 0;
  CString m_Message;
  CProgressDlg* m_ProgressDialog = nullptr;
  CProgressCtrl* m_ProgressCtrl = nullptr;
  PFN_JT000_PROGRESS m_Callback = nullptr;
  void* m_CallbackData = nullptr;
  IDeployListScanner* m_Scanner = nullptr;
  DWORD m_KillWaitMs = 2000;
  int m_KillAttempts = 5;
};
