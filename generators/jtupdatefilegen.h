// The update-file generator: builds an operating-system update file from an S-record image (by
// the system generator tool) or adds SysRom modules to an existing update file (by the section
// tool). It does no format work itself: it stages the inputs, runs the tool and checks and
// installs its result. An empty error text after Generate means success.
#pragma once
#include <atomic>

#include "platform/arrays.h"
#include "platform/cstring.h"
#include "platform/types.h"

#define JTUPD_SYSGEN_TOOL "QVSYSGEN.EXE"
#define JTUPD_ADDSECTION_TOOL "AddSectionToJtUpdateFile.exe"
#define JTUPD_MODULE_LIST_FILE "MODLIST.LST"
#define JTUPD_SYSGEN_RESULT "RPSUPDAT.QV"

class CJTUpdateFileGenerator {
public:
  CJTUpdateFileGenerator() = default;
  CJTUpdateFileGenerator(const CJTUpdateFileGenerator&) = delete;
  CJTUpdateFileGenerator& operator=(const CJTUpdateFileGenerator&) = delete;

  void ClearErrorText() { m_ErrorText.Empty(); }
  // Builds the target from the base file and the SysRom module files (may be null). The CAN
  // texts are read as decimal numbers (not a number: 0). The target is replaced whole, and only
  // by a result the tool left complete; every failure leaves it as it was.
  void Generate(LPCTSTR basePath, LPCTSTR targetPath, const CStringArray* modules, LPCTSTR canBaud, LPCTSTR canId,
                LPCTSTR canNode);
  CString GetErrorText() const { return m_ErrorText; }

  // The user's stop (any thread): ends the running tool; Generate then fails without a result.
  void Cancel();
  BOOL IsCancelled() const { return m_Cancelled ? TRUE : FALSE; }

  // The call-line arguments of the two tools.
  static CString SysgenArguments(LPCTSTR shortBaseName, BOOL withModuleList, LPCTSTR canBaud, LPCTSTR canId,
                                 LPCTSTR canNode);
  static CString AddSectionArguments(LPCTSTR updateFile, LPCTSTR sysromFolder);

private:
  void GenerateFromSRecords(const CString& base, const CString& target, const CStringArray& modules,
                            LPCTSTR canBaud, LPCTSTR canId, LPCTSTR canNode);
  void GenerateFromUpdateFile(const CString& base, const CString& target, const CStringArray& modules);
  BOOL FindTool(LPCTSTR name, CString& path);
  BOOL HasDuplicateNames(const CStringArray& modules);
  // Runs the tool hidden in its folder and waits for its end or the stop; FALSE when it could not
  // be started or was stopped, else its exit code in 'code'.
  BOOL RunTool(const CString& program, const CString& arguments, DWORD& code);
  void Fail(const CString& target);
  // Fail after a write of the target's folder failed: the system's cause of it is added.
  void FailWriting(const CString& target);

  CString m_ErrorText;
  std::atomic<int> m_Cancelled{0};
};
