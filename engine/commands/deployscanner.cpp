// The command-list scanner behind the deployment generators' list reader.
#include "engine/commands/deployscanner.h"

// Lets the deployment generators read a command list through one scanner object that all calls
// share. Configure therefore comes before the scans, and GetUnreadText asks the same scanner that
// GetModules ran.
void CXclDeployScanner::Configure(CWnd* parent, IOutputSink* output, BOOL silent) {
  m_Scanner.SetParentWnd(parent);
  m_Scanner.SetOutput(output);
  m_Scanner.SetNoPrompt(silent ? 1 : 0);
}

void CXclDeployScanner::ScanTarget(LPCTSTR list, TDeployTarget& target) {
  target = TDeployTarget();
  m_Scanner.SetFilePath(list);
  DWORD systemSize = 0, applicationSize = 0;
  TJT000Params jt000{};
  jt000.mode = -1;
  m_Scanner.ScanXCLFileTarget(list, target.updateFile, target.kind, target.cpuType, target.systemVersion, systemSize,
                              applicationSize, nullptr, &jt000);
  // For any other kind the jt000 fields keep the defaults of the reset above.
  if (target.kind != XCL_TARGET_JT000) return;
  target.jt000Mode = jt000.mode;
  target.jt000SourceFile = jt000.sourceFile;
  target.jt000SourcePath = jt000.sourcePath;
  target.jt000Destination = jt000.destinationPath;
}

// Appends to modules without emptying it. Only a cancelled scan gives FALSE; with missing files
// the result is still TRUE, so a caller learns of them through missing, which may be null.
BOOL CXclDeployScanner::GetModules(LPCTSTR list, BOOL includeRam, CDeployModuleArray& modules, BOOL* missing) {
  m_Scanner.SetFilePath(list);
  m_Scanner.SetIncludeRam(includeRam);
  TModuleInfoArray found;
  const int result = m_Scanner.GetModuleList(found);
  for (int i = 0; i < found.GetSize(); ++i) {
    TDeployModule module;
    module.path = found[i].path;
    module.memoryType = found[i].memoryType;
    modules.Add(module);
  }
  if (missing) *missing = result == XCL_SCAN_MISSING || m_Scanner.HasMissingFiles();
  return result != XCL_SCAN_CANCELLED;
}

CString CXclDeployScanner::GetUnreadText() {
  // An unread include goes before the missing modules' text.
  const CString include = m_Scanner.GetUnreadInclude();
  return include.IsEmpty() ? m_Scanner.GetMissingModuleText() : include;
}
