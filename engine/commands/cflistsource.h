// The CompactFlash staging's view of a command list, over the command-list scanner: the list's
// target and update file, its boot-ROM file and the modules its Download lines name.
#pragma once
#include "compactflash/cfengine.h"
#include "engine/scan/xclscanner.h"

class CILManager;

class CXCLScannerSource : public ICFListSource {
public:
  // manager: the run whose keyword the staging names in its messages (null outside a run).
  explicit CXCLScannerSource(CILManager* manager = nullptr) : m_Manager(manager) {}
  void ScanTarget(LPCTSTR listPath, BOOL silent, CWnd* parent, IOutputSink* output, int* targetType,
                  CString& updateFile, CString& osVersion) override;
  CString GetBootRomFileName(int targetType, const CString& osVersion) override;
  int GetModuleList(CArray<TCFModuleEntry>& modules, BOOL* missing) override;
  CString GetCurrentKeyword() override;

private:
  CILManager* m_Manager;
  CXCLFileScanner m_Scanner;
};
