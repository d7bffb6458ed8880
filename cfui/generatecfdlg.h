// CGenerateCFDlg (183): the interactive CompactFlash tool. It scans a command list for its target,
// proposes partition sizes, lets the user pick a card, checks the sizes and runs one of the four
// card operations through CProgressCFDlg; its choices are kept per command list.
#pragma once
#include <functional>
#include <memory>

#include "cfui/cfprogressdlg.h"
#include "compactflash/cfengine.h"
#include "core/settings.h"
#include "platform/win/controls.h"
#include "platform/win/dialog.h"

// What the tool needs of a command list's target.
struct TCFListScan {
  int targetType = -1;  // index into the scanner's target table, -1 none
  CString cpuType;
  CString osVersion;
  ULONGLONG moduleSum = 0;   // bytes of the application's modules
  ULONGLONG systemSize = 0;  // bytes of the operating system
};
typedef std::function<TCFListScan(LPCTSTR listPath)> TCFListScanner;
// The command-list scanner's answer (the default scanner of the dialog).
TCFListScan ScanCFList(LPCTSTR listPath);
// The staging's view of a list over the command-list scanner (for CCFEngine::SetListSource).
std::unique_ptr<ICFListSource> MakeCFListSource();

// The number the digits of a version text make, taken together ("V2.60" -> 260), and the digits.
int GetVersionNumber(const CString& version, CString* digits = nullptr);
// The minimum DATA size of a module sum in MB: +1 from 20 MB, +1 more from 100.
int GetSafeDataMinimum(int moduleMB);

class CGenerateCFDlg : public CDialog {
public:
  explicit CGenerateCFDlg(CWnd* parent = nullptr);
  ~CGenerateCFDlg() override;

  // A scanner of the caller's in place of the command-list scanner.
  void SetListScanner(TCFListScanner scanner) { m_Scanner = std::move(scanner); }

  // Members of the controls.
  CString m_ListPath;
  CString m_CpuType;
  CString m_OsVersion;
  CString m_DiskText;
  int m_ModuleSystem = -1;  // 0 SAFE, 1 NORMAL
  int m_QuickFormat = 1;
  CString m_System, m_Data1, m_Data2, m_User;
  int m_CopyFolder = 0;
  CString m_UserFolder;
  CString m_DiskSizeText;

  // The chosen card and the scan.
  ULONGLONG m_DiskBytes = 0;
  int m_DiskNumber = -1;
  int m_DiskRow = -1;
  CString m_DeviceName;
  CString m_SizeLabel;
  int m_TargetType = -1;
  ULONGLONG m_ModuleSum = 0;
  ULONGLONG m_SystemSize = 0;
  int m_MinSafeSystem = 0, m_MinSafeData = 0, m_MinNormalSystem = 0;
  CCFEngine& GetEngine() { return m_Engine; }

  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void OnOK() override {}
  const MessageMap* GetMessageMap() const override;

  // The checks before an operation, in order; FALSE after the first failing one (its box shown).
  // forDisk: the checks of "Disk generieren"; *cardType: the 64 MB type chosen (0 none).
  BOOL CheckBeforeOperation(BOOL forDisk, TCFGeometry* geometry, int* cardType);

private:
  void ScanList(BOOL keepModuleSystem);
  void ProposeSizes(BOOL withMinimums);
  void ApplyStoredSettings();
  void UpdateControls();
  void TakeCard(int row, int diskNumber, ULONGLONG bytes, const CString& numberText, const CString& sizeText,
                const CString& deviceName);
  int SafeFlag() const { return m_ModuleSystem == 1 ? 0 : 1; }
  int ScanSystemMB() const;
  int ScanModuleMB() const;
  CString ResolvedUserFolder() const;
  void SaveCommonSettings();
  void RunProgress(int mode, const CString& imagePath, const TCFGeometry& geometry);
  BOOL AskImagePath(BOOL save, CString& path);

  void OnBrowseList();
  void OnListChanged();
  void OnRefresh();
  void OnSelectDisk();
  void OnModuleSystem();
  void OnData1Changed();
  void OnFieldChanged();
  void OnCopyFolder();
  void OnBrowseFolder();
  void OnQuickFormat();
  void OnRecalculate();
  void OnGenerate();
  void OnGenerateImage();
  void OnImageFromCF();
  void OnRestoreImage();
  BOOL OnHelpInfo(HELPINFO*);

  TCFListScanner m_Scanner;
  std::unique_ptr<ICFListSource> m_ListSource;
  BOOL m_StripLibraryInfo = FALSE;
  TOptionsCFCreation m_CFCreation{};
  TGenerateCFCommonOptions m_Common{};
  CCFEngine m_Engine;
  CFont m_BoldFont;
  BOOL m_LibraryLoaded = FALSE;
};
