// The PC-runtime command object: its line and its run.
#include "engine/commands/xclc_jt000.h"

#include <mutex>

// Fills only the record that Execute reads; FormatLine works from m_EditorParams, which this form
// leaves at its defaults.
XCLC_JT000::XCLC_JT000(const TJT000Params& params, int lineIndex, HWND ownerWindow)
    : CXCLCommand(lineIndex, ownerWindow), m_RunParams(params) {}

XCLC_JT000::XCLC_JT000(const TJT000FunctionParams& params) : CXCLCommand(0, nullptr), m_EditorParams(params) {}

XCLC_JT000::~XCLC_JT000() {
  if (!m_Worker.joinable()) return;
  // A thread cannot join itself, and destroying a joinable std::thread ends the program, so a
  // destructor running on the worker detaches it.
  if (m_Worker.get_id() == std::this_thread::get_id()) {
    m_Worker.detach();
    return;
  }
  // The stop request comes first to shorten the wait; the join is needed because the worker uses
  // this object's members.
  CancelJT000StructureGeneration();
  m_Worker.join();
}

CString XCLC_JT000::FormatLine() {
  const bool update = m_EditorParams.Function == XCL_JT000_UPDATE;
  CString options;
  options.Format("%s'%s' %s'%s'", update ? "SourcePath=" : "SourceFile=",
                 update ? m_EditorParams.SystemDir.GetString() : m_EditorParams.XclFile.GetString(),
                 "DestinationPath=", m_EditorParams.TargetDir.GetString());
  CString line;
  line.Format("%s \"%s\", \"%s %s%d\"", "JT000", update ? "Update" : "CreateStructure", options.GetString(), "Start=",
              m_EditorParams.StartAfter ? 1 : 0);
  return line;
}

void XCLC_JT000::OnProgress(void* self, int percent) {
  if (self) static_cast<XCLC_JT000*>(self)->ReportProgress(percent);
}

int XCLC_JT000::Execute() {
  m_Generator.SetMode(m_RunParams.mode);
  m_Generator.SetCommandListFile(m_RunParams.sourceFile);
  m_Generator.SetSourceFolder(m_RunParams.sourcePath);
  m_Generator.SetTargetFolder(m_RunParams.destinationPath);
  m_Generator.SetStartFlag(m_RunParams.start);
  m_Generator.SetProgressCallback(&XCLC_JT000::OnProgress, this);
  m_Scanner.Configure(nullptr, nullptr, TRUE);
  m_Generator.SetScanner(&m_Scanner);
  // Set before the thread starts: a worker that finished quickly would otherwise clear the flag
  // first and leave it at 1 for good.
  m_Running = 1;
  m_Worker = std::thread([this] { RunGenerator(); });
  return 0;
}

void XCLC_JT000::RunGenerator() {
  m_Generator.Run();
  const CString message = m_Generator.GetMessageText();
  // A message outweighs the cancel: a cancelled run that left a text still fails with it.
  if (IsJT000StructureGenerationCancelled() && message.IsEmpty()) {
    // A cancelled generation writes no line of its own.
    m_AbortFlag = 1;
  } else if (!message.IsEmpty()) {
    m_ResultCode = 1;
    m_ResultText = message;
  }
  NotifyDone();
}

// Only asks the generator to stop; the end is still reported by RunGenerator on the worker.
int XCLC_JT000::Cancel() {
  CancelJT000StructureGeneration();
  return m_ResultCode;
}

void XCLC_JT000::NotifyDone() {
  // Cleared before the base call, so JT000CommandRunning no longer counts this object when its end
  // is reported.
  m_Running = 0;
  CXCLCommand::NotifyDone();
}

BOOL JT000CommandRunning(const CXCLCommandArray& commands, std::mutex& lock) {
  std::lock_guard<std::mutex> guard(lock);
  for (int i = 0; i < commands.GetSize(); ++i) {
    // The cast gives null for other kinds of command, which are skipped.
    const XCLC_JT000* command = dynamic_cast<const XCLC_JT000*>(commands[i]);
    if (command && command->IsRunning()) return TRUE;
  }
  return FALSE;
}
