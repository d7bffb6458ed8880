// CXclStepServices: the step of a run as the command handlers see it (IXclStep): the line being
// executed and its result, the flags of the run, the waits of the worker and its hand-over to the
// main thread, and the parts in which the run keeps its lines, shows itself and writes its output
// and log. The interpreter (engine/run/ilmanager.h) is made of it and drives it.
//
// Threads: the step and its line are the worker's; flags both threads read or set are atomics,
// and writers of a flag the worker waits for go through SignalFlag so that it wakes. RunOnMain
// runs its call on the main thread and blocks until it is done; every call that reaches a window
// goes there. Each part says its own rule in its header.
#pragma once
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "engine/run/familystates.h"
#include "engine/run/outputlog.h"
#include "engine/run/runlines.h"
#include "engine/run/runwindows.h"
#include "engine/run/step.h"
#include "engine/run/stepstate.h"
#include "engine/run/xclcommand.h"
#include "platform/cstring.h"
#include "platform/types.h"

class CXCLLine;
class CXCLVariableTable;

class CXclStepServices : public IXclStep {
public:
  // ---- the state of the run ----------------------------------------------------------------------
  int GetLineCount() const { return m_RunLines.Count(); }
  CXCLVariableTable& GetVariableTable() { return *m_Variables; }
  void SetRunSucceeded(int value) { m_RunSucceeded = value ? 1 : 0; }
  int GetRunSucceeded() const { return m_RunSucceeded; }
  const CString& GetLogFile() const { return m_Output.LogFile(); }
  BOOL LogAccessReported() const { return m_Output.LogAccessReported(); }
  const CStringArray& GetRunLines() const { return m_RunLines.Lines(); }
  // The lines with their refused Includes (main thread, outside a run).
  const CXclRunLines& RunLines() const { return m_RunLines; }
  // The output rows; main thread only while a run is going on (rows written by the worker and
  // not shown yet are taken in first).
  const CStringArray& GetOutputLines() const { return m_Output.Rows(); }
  // The output list holds the newest rows only (the log keeps every one).
  static constexpr int kMostOutputRows = CXclOutputLog::kMostRows;
  // Empties the output rows (a new run, the user-mode window's clear).
  void ClearOutputRows() { m_Output.ClearRows(); }

  // ---- single lines and steps outside a run (list view, editors, checks of a family) -------------
  void SetLine(LPCTSTR line) { m_Line = line ? line : ""; }
  // The line a jump starts from.
  void SetLineIndex(int index) { m_LineIndex = index; }
  // The step is not over (as at the start of each step).
  void ResetStepDone() { m_StepDone = 0; }

  // ---- IXclStep (engine/run/step.h says what each does and from which thread) -------------------
  const CString& Line() const override { return m_Line; }
  CString GetKeyword() const override;
  int LineIndex() const override { return m_LineIndex.load(); }
  CXCLLine& LineParser() override { return *m_XCLLine; }
  void SetResult(LPCTSTR text) override;
  const CString& GetResult() const override { return m_Result; }
  void WriteOutput(LPCTSTR text) override { m_Output.Write(text); }
  void WriteLineSucceeded() override;
  void WriteLineFailed() override;
  void SetErrorResult(int code) override;
  void ReportFailure(LPCTSTR text, int code) override;
  void ReportQapError(int code) override;
  void SetRunFailed() override { m_RunSucceeded = 0; }
  BOOL BreaksOnError() const override { return m_BreakOnError.load(); }
  void SetCommandProgress(int position) override { m_Output.QueueProgress(position, -1); }
  int CommandProgressPosition() const override { return m_Windows.CommandBarPosition(); }
  CProgressCtrl* CommandProgressBar() const override { return m_Windows.CommandBar(); }
  const CString& LogFileName() const override { return m_Output.LogFile(); }
  BOOL TakeLogAccessReport() override { return m_Output.TakeLogAccessReport(); }
  void SetStepDone() override;
  BOOL IsStepDone() const override { return m_StepDone.load(); }
  void SignalFlag(std::atomic<int>& flag, int value = 1) override;
  BOOL WaitForFlag(const std::atomic<int>& flag, int periodMs = 200, BOOL abortable = TRUE) override;
  void RunOnMain(const std::function<void()>& fn) override;
  INT_PTR RunPrompt(const std::function<INT_PTR()>& open) override;
  void PostCommand(CXCLCommand* command) override;
  CXCLCommandArray& Commands() override { return m_Commands; }
  std::mutex& CommandsMutex() override { return m_CommandsMutex; }
  HWND NotifyWindow() const override { return m_NotifyWnd; }
  BOOL StartTimer(UINT_PTR id, UINT periodMs) override;
  void StopTimer(UINT_PTR id) override;
  BOOL IsAborted() const override { return m_Abort; }
  void AbortRun() override { m_Abort = 1; }
  BOOL IsTornDown() const override { return m_Destroying.load(); }
  BOOL IsRunFinished() const override { return m_RunFinished; }
  BOOL IsUserMode() const override;
  void CloseRunWindow() override;
  void EndProgramAfterRun() override { m_EndsProgram = 1; }
  CWnd* DialogOwner() const override { return m_Windows.DialogOwner(); }
  void SetCurrentKeyword(const CString& keyword) override;
  CString GetCurrentKeyword() const override;
  BOOL NextConnectionContinues() override;
  BOOL StripsLibraryInfo() const override { return m_StripLibraryInfo ? TRUE : FALSE; }
  BOOL IsServiceModeRun() const override { return m_ServiceMode ? TRUE : FALSE; }
  BOOL HasEnteredServiceMode() const override { return m_ServiceModeEntered.load() ? TRUE : FALSE; }
  void ShowUserModeStatus(BOOL online, const CString& connection, const CString& controller) override {
    m_Windows.ShowUserModeStatus(online, connection, controller);
  }
  TXclStepState& Step() override { return m_Step; }
  void* FamilyState(const void* tag, TMakeState make, TDestroyState destroy) override {
    return m_FamilyStates.Get(tag, make, destroy);
  }
  const std::atomic<int>& AbortFlag() const override { return m_Abort; }

protected:
  // ---- the step: the worker's, read by the main thread where atomic ----------------------------
  CString m_Line;             // the line as it runs (variables substituted)
  CString m_Keyword;          // its keyword as written
  CString m_Result;           // the last result (also the variable XCLLastResult)
  std::atomic<int> m_LineIndex{0};
  std::atomic<int> m_StepDone{0};
  // What the command handlers share with the run (module lists, connection, CPU state, ...).
  TXclStepState m_Step;
  CXCLVariableTable* m_Variables = nullptr;
  CXCLLine* m_XCLLine = nullptr;
  // The current keyword as the main thread sees it (Abort decides by it).
  mutable std::mutex m_KeywordMutex;
  CString m_SharedKeyword;

  // ---- the run: options, flags of both threads, the worker -----------------------------------------
  int m_StripLibraryInfo = 0;
  int m_ServiceMode = 0;
  std::atomic<int> m_BreakOnError{1};
  std::atomic<int> m_RunSucceeded{1};
  std::atomic<int> m_Abort{0};
  std::atomic<int> m_RunFinished{0};
  std::atomic<int> m_ServiceModeEntered{0};
  std::atomic<int> m_ResultCodeFixed{0};        // a SetReturnCode line fixed the exit code
  std::atomic<int> m_EndsProgram{0};            // the end of the run ends the program
  std::atomic<int> m_ClosesWindow{0};           // the end of the run closes its window
  // Tear-down: set by the destructor before it cancels and joins; every wait ends on it and no
  // call from the worker reaches a window any more.
  std::atomic<int> m_Destroying{0};
  HWND m_NotifyWnd = nullptr;
  // The mark of the window layer's modal windows at the start of the run: a break-off ends
  // every one opened since (the run's prompts and what they opened).
  std::atomic<unsigned long long> m_PromptMark{0};
  std::thread::id m_MainThread;
  // The worker waits on this for the flags it polls; writers of those flags notify it.
  std::mutex m_WakeMutex;
  std::condition_variable m_Wake;

  // ---- command objects: the worker posts, the main thread executes, cancels and retires -------------
  CXCLCommandArray m_Commands;
  std::mutex m_CommandsMutex;  // guards m_Commands

  CXclFamilyStates m_FamilyStates;  // destroyed after the worker

  // ---- the parts (each header says its threads); the windows first, as the output shows itself
  // in them ------------------------------------------------------------------------------------------
  CXclRunLines m_RunLines;
  CXclRunWindows m_Windows;
  mutable CXclOutputLog m_Output{*this, m_Windows};
};
