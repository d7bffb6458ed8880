// The CompactFlash staging's view of a command list, over the command-list scanner: the list's
// target and update file, its boot-ROM file and the modules its Download lines name.
#pragma once
#include "compactflash/cfengine.h"
#include "engine/scan/xclscanner.h"

class IXclStep;

class CXCLScannerSource : public ICFListSource {
public:
  // step: the run whose keyword the staging names in its messages (null outside a run).
  explicit CXCLScannerSource(IXclStep* step = nullptr) : m_Step(step) {}
  void ScanTarget(LPCTSTR listPath, BOOL silent, CWnd* parent, IOutputSink* output, int* targetType,
                  CString& updateFile, CString& osVersion) override;
  CString GetBootRomFileName(int targetType, const CString& osVersion) override;
  ECFModuleList GetModuleList(CArray<TCFModuleEntry>& modules, BOOL* missing) override;
  CString GetCurrentKeyword() override;
  CString GetUnreadInclude() override { return m_Scanner.GetUnreadInclude(); }

private:
  IXclStep* m_Step;
  CXCLFileScanner m_Scanner;
};
