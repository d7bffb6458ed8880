// The PC-runtime command object. Built from a JT000 line's record it prepares the runtime folder
// through the PC-runtime structure generator, on a worker of its own (the generator waits up to
// seconds for programs to end, which must not stop the window's thread). Built from the JT000
// editor's record it only writes the line.
#pragma once
#include <atomic>
#include <thread>

#include "engine/commands/deployscanner.h"
#include "engine/parse/xclparams.h"
#include "engine/run/xclcommand.h"
#include "generators/jt000structgen.h"

class XCLC_JT000 : public CXCLCommand {
public:
  // The interpreter's form: the paths of the record are already resolved.
  XCLC_JT000(const TJT000Params& params, int lineIndex, HWND ownerWindow);
  // The writer's form: never executed.
  explicit XCLC_JT000(const TJT000FunctionParams& params);
  // Waits for the worker (which is told to stop when it still runs).
  ~XCLC_JT000() override;

  // "JT000 \"Update\", \"SourcePath='..' DestinationPath='..' Start=1\"" (SourceFile= for
  // CreateStructure); the start flag is written as 0 or 1.
  CString FormatLine() override;
  // Starts the worker; the line ends with the object's done call: a generator message fails
  // it with that text, a cancelled generation writes no line.
  int Execute() override;
  int Cancel() override;
  void NotifyDone() override;

  // TRUE from Execute until the done call.
  BOOL IsRunning() const { return m_Running.load() != 0; }
  const TJT000FunctionParams& GetParams() const { return m_EditorParams; }
  CJT000StructureGenerator& GetGenerator() { return m_Generator; }

private:
  static void OnProgress(void* self, int percent);
  void RunGenerator();

  TJT000Params m_RunParams{};
  TJT000FunctionParams m_EditorParams;
  CJT000StructureGenerator m_Generator;
  CXclDeployScanner m_Scanner;
  std::thread m_Worker;
  std::atomic<int> m_Running{0};
};

// TRUE when one of the commands is a JT000 object that runs (taken under the array's lock).
BOOL JT000CommandRunning(const CXCLCommandArray& commands, std::mutex& lock);
