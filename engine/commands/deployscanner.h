// The command-list scanner as the deployment generators read a list through it.
#pragma once
#include "engine/scan/xclscanner.h"
#include "generators/deployscan.h"

class CXclDeployScanner : public IDeployListScanner {
public:
  void Configure(CWnd* parent, IOutputSink* output, BOOL silent) override;
  void ScanTarget(LPCTSTR list, TDeployTarget& target) override;
  BOOL GetModules(LPCTSTR list, BOOL includeRam, CDeployModuleArray& modules, BOOL* missing) override;
  CString GetUnreadText() override;

private:
  CXCLFileScanner m_Scanner;
};
