// CXCLC_Logger: the command object of a Logger line. Logger modules on the controller are
// uploaded and converted through the transfer utility (its notifications arrive on the
// library's thread); a logger module file on the PC is converted at once.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>

#include "controller/zqnbutility.h"
#include "engine/run/xclcommand.h"
#include "engine/parse/xclparams.h"

class CXCLC_Logger : public CXCLCommand, public CZQNBUtility {
public:
  // source and format: XCL_LOGGER_* and XCL_LOGGER_FORMAT_* (the parsed Logger line).
  CXCLC_Logger(int timeOut, LPCTSTR remoteText, LPCTSTR deviceParameters, LPCTSTR cpuParameters, int source,
               LPCTSTR names, int format, LPCTSTR outputFile, int lineIndex, HWND ownerWindow);
  ~CXCLC_Logger() override;

  int Execute() override;
  int Cancel() override;
  // Removes the temporary folder, then reports the end (once).
  void NotifyDone() override;

  void OnQapConnectionOpened(int result) override;
  void OnModulesUploaded(int result) override;
  void OnProceedingInfo(int a, int b, int c, CString text) override;

  // TRUE from Execute until the done call.
  BOOL IsRunning() const { return m_Running.load() != 0; }
  // TRUE from Execute on: the object reports its end to the run (it has, or it will once the
  // library answers), and that report ends its step.
  BOOL HasStarted() const { return m_Started.load() != 0; }

  int32_t timeOut;
  CString remoteText, deviceParameters, cpuParameters;
  int32_t source;
  CString names;
  int32_t format;
  CString outputFile;
  CString uploadFile;
  CString tempFolder;

private:
  int Convert();
  std::atomic<int> m_Running{0};
  std::atomic<int> m_Started{0};
  std::atomic<int> m_Done{0};
  std::atomic<int> m_Cancelled{0};
};

// TRUE when one of the commands is a Logger object that has started (taken under the array's
// lock): its step ends with the report of its end, whether the library has answered already or
// answers later.
BOOL LoggerCommandRunning(const CXCLCommandArray& commands, std::mutex& lock);
