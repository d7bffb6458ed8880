// The remote-install tool dialog: the user picks a command list, a medium (USB drive, DHCP/FTP
// server configuration, CompactFlash folder), the versions, how the target system is identified
// and the partition scheme; Start checks the input, keeps it as the remote-install settings and
// runs the remote-install generator on a worker while a progress dialog is shown. The dialog
// stays open after a run and can run the generator again.
#pragma once
#include <atomic>
#include <thread>

#include "core/ui/genericdlgs.h"
#include "engine/commands/deployscanner.h"
#include "generators/remoteinstallgen.h"
#include "platform/win/dialog.h"

// Media of the dialog (radio order).
enum { RI_MEDIUM_USB = 0, RI_MEDIUM_DHCP = 1, RI_MEDIUM_CF = 2 };

class CGenerateRemoteInstallDlg : public CDialog {
public:
  explicit CGenerateRemoteInstallDlg(CWnd* parent = nullptr);
  ~CGenerateRemoteInstallDlg() override;

  // Preset by the caller: the open document's list.
  CString m_CommandList;

  // The target of the chosen list as the last scan found it.
  int GetTargetKind() const { return m_TargetKind; }
  CString GetUsbRoot() const { return m_UsbRoot; }

  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  const MessageMap* GetMessageMap() const override;

private:
  // The rules of the controls.
  void ReadTarget();
  void ApplyMedium(int medium);
  void ApplyKind();
  void OnSystemUpdate();
  void OnApplicationUpdate();
  void ApplyPartitionRule();
  void ApplyGeneralRule();
  void ProposeSizes();
  int CurrentMedium() const;
  int ModuleSystem() const;
  BOOL Checked(int id) const;
  void Check(int id, BOOL on);
  void Enable(int id, BOOL on);
  void Show(int id, BOOL on);
  CString* IdentField(int medium, int kind);
  int DefaultKind(int medium) const;

  // Handlers.
  void OnBrowseList();
  void OnBrowseConfig();
  void OnSelectUsb();
  void OnBrowseCardFolder();
  void OnBrowseUserFolder();
  void OnMediumClicked();
  void OnKindChanged();
  void OnModuleSystemClicked();
  void OnSizeModeClicked();
  void OnData1Changed();
  void OnFormatData1();
  void OnFormatData2();
  void OnStart();
  void OnTimer(UINT_PTR id);
  BOOL OnHelpInfo(HELPINFO* info);

  BOOL Fail(UINT stringId, LPCTSTR argument, int focus);
  BOOL FailText(const CString& text, int focus);
  BOOL CheckInput(CString& bootSettings, CString& prefix, CString& identification);
  void StoreSettings(const CString& identification, const TRemoteInstallPartitions& partitions);
  TRemoteInstallPartitions BuildPartitions() const;
  void RunGenerator();

  int m_TargetKind = -1;
  int m_PrevMedium = -1;
  int m_PrevKind = -1;
  CXclDeployScanner m_Scanner;           // the dialog's look at the list's target
  CXclDeployScanner m_GeneratorScanner;  // the generator's reader on the worker
  CProgressDlg m_Progress;
  CRemoteInstallGenerator m_Generator;
  CString m_UsbRoot;
  TRemoteTargetIdent m_Ident;
  CString m_SystemVersion, m_ApplicationVersion;
  int m_ModuleSystem = 0;
  int m_Medium = RI_MEDIUM_USB;
  int m_Sizes[4] = {0, 0, 0, 0};
  int m_CopyUserFolder = 0;
  CString m_UserFolder;
  CString m_FtpFolder;
  CString m_ConfigFile;
  int m_CreatePartitions = 0;
  int m_SizeMode = 0;
  int m_Format[4] = {0, 0, 0, 0};
  CString m_CardFolder;
  CFont m_BoldFont;
  std::thread m_Worker;
  std::atomic<int> m_WorkerDone{0};
};
