// Helpers of the engine's run tests: resources, a private folder, host files, and a complete run of
// a command list in the silent batch mode (no shell, no launcher).
#pragma once
#include <string>
#include <vector>

#include "platform/cstring.h"

void InstallEngineTestResources();

// A fresh folder under the host's temporary folder, removed at the end.
class TestFolder {
public:
  TestFolder();
  ~TestFolder();
  TestFolder(const TestFolder&) = delete;
  TestFolder& operator=(const TestFolder&) = delete;
  const std::string& Host() const { return m_host; }
  // The folder as the program names it ("C:\...").
  CString Win() const;
  // Writes bytes to a file below the folder (relative host path, folders created).
  void Write(const std::string& relative, const std::string& bytes) const;
  std::string Read(const std::string& relative) const;
  CString WinPath(const std::string& relative) const;

private:
  std::string m_host;
};

struct TRunOutcome {
  int exitCode = 0;
  std::vector<std::string> rows;  // the output list
  CString result;                 // XCLLastResult at the end
};

struct TRunOptions {
  int createLog = 1;
  int overwriteLog = 1;
  int breakOnError = 1;
  int startMode = 2;  // silent
};

// Loads the list with its Includes (as the run launcher does for a saved list) and runs it in a
// run dialog until the dialog closes. hook, when set, is called on the main thread every 50 ms
// with the dialog while the run goes on.
TRunOutcome RunListFile(const CString& listPath, const CString& logName, const TRunOptions& options,
                        void (*hook)(void* dlg, void* data) = nullptr, void* data = nullptr);

// A fixed local time for runs, so log lines are reproducible.
void FixTestClock();
void ReleaseTestClock();
