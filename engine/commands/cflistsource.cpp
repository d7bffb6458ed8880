// The CompactFlash staging's view of a command list, over the command-list scanner.
#include "engine/commands/cflistsource.h"

#include "engine/run/step.h"

// The settings and path stay in m_Scanner, and GetModuleList takes no path of its own, so this
// call comes before it.
void CXCLScannerSource::ScanTarget(LPCTSTR listPath, BOOL silent, CWnd* parent, IOutputSink* output, int* targetType,
                                   CString& updateFile, CString& osVersion) {
  m_Scanner.SetNoPrompt(silent ? 1 : 0);
  m_Scanner.SetOutput(output);
  m_Scanner.SetParentWnd(parent);
  m_Scanner.SetFilePath(listPath);
  CString targetName;
  DWORD systemSize = 0, applicationSize = 0;
  // Preset so that a scan that leaves the index alone reports no target.
  int index = XCL_TARGET_NONE;
  m_Scanner.ScanXCLFileTarget(listPath, updateFile, index, targetName, osVersion, systemSize, applicationSize);
  *targetType = index;
}

CString CXCLScannerSource::GetBootRomFileName(int targetType, const CString& osVersion) {
  CString name;
  CXCLFileScanner::GetBootRomFileName(name, targetType, osVersion);
  return name;
}

// Replaces the caller's array with the path and memory type of each module found, even when the
// scan was cancelled. Missing files are told only through *missing; the return value separates
// just Cancelled from Done.
ECFModuleList CXCLScannerSource::GetModuleList(CArray<TCFModuleEntry>& modules, BOOL* missing) {
  TModuleInfoArray found;
  const int r = m_Scanner.GetModuleList(found);
  modules.RemoveAll();
  for (const TModuleInfo& info : found) {
    TCFModuleEntry e;
    e.path = info.path;
    e.memoryType = info.memoryType;
    modules.Add(e);
  }
  *missing = r == XCL_SCAN_MISSING || m_Scanner.HasMissingFiles() ? TRUE : FALSE;
  return r == XCL_SCAN_CANCELLED ? ECFModuleList::Cancelled : ECFModuleList::Done;
}

// Outside a run there is no step, and the keyword is empty.
CString CXCLScannerSource::GetCurrentKeyword() { return m_Step ? m_Step->GetKeyword() : CString(); }
