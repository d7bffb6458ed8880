// The bootstrap-loader dialog (211) and its progress dialog (212): the target's identification,
// the transfer settings, and the transfer itself on a worker thread that a 500 ms timer watches.
#pragma once
#include <atomic>

#include "controller/btlsession.h"
#include "core/ui/waitingdlg.h"
#include "platform/handle.h"
#include "platform/win/controls.h"
#include "platform/win/dialog.h"

class CTransferOSBTLModeDlg;

// The module-number look-up behind GetCpuDisplayName (the hardware list registers it; without
// one, names stay as the loader gives them).
typedef CString (*PFN_BTL_MODULE_NAME)(int moduleNumber);
void SetBtlModuleNameLookup(PFN_BTL_MODULE_NAME lookup);

class CProgressBTLDlg : public CDialog {
public:
  explicit CProgressBTLDlg(CWnd* parent = nullptr);
  void SetText(LPCTSTR text);   // any thread
  void SetProgress(int percent);  // any thread
  void SetTransferObject(CBtlSession* session) { m_Session = session; }
  void SetOwnerDialog(CTransferOSBTLModeDlg* owner) { m_OwnerDlg = owner; }

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void OnOK() override {}
  void OnCancel() override;
  BOOL OnHelpInfo(HELPINFO* info);
  const MessageMap* GetMessageMap() const override;

private:
  CStatic m_Text;
  CProgressCtrl m_Bar;
  CButton m_CancelButton;
  CBtlSession* m_Session = nullptr;
  CTransferOSBTLModeDlg* m_OwnerDlg = nullptr;
};

class CTransferOSBTLModeDlg : public CDialog {
public:
  explicit CTransferOSBTLModeDlg(CWnd* parent = nullptr);
  ~CTransferOSBTLModeDlg() override;

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void OnOK() override {}
  void OnCancel() override;
  const MessageMap* GetMessageMap() const override;

  // The CPU type and OS version a file name stands for ("TQ739_V25.s2": "TQ739", "V2.52").
  static void ParseOsFileName(const CString& fileName, CString& cpuType, CString& osVersion);
  // The part after the last backslash; "" when there is none or it ends the path.
  static CString GetFileNameOfPath(const CString& path);
  // The name itself, or for a name beginning with a digit the hardware list's name of that
  // module number (the name itself when the list has none).
  static CString GetCpuDisplayName(const CString& name);

  // The worker (its own thread).
  static DWORD TransferOSBTLThreadProc(LPVOID param);
  void RunWorker();

  // For the progress dialog's cancel.
  void SetCancelFlag() { m_CancelFlag = 1; }
  CBtlSession& Session() { return m_Session; }
  bool IsWorkerRunning() const { return m_Running.load() != 0; }

  // The data exchanged with the controls.
  CString m_OsFile;
  CString m_OsVersion;
  int m_BaudIndex = -1;
  int m_PortIndex = -1;
  int m_CanId = 0;
  int m_CanNode = 0;
  CString m_TargetCpu;
  CString m_TargetDetail;
  CString m_TargetVersion;
  CString m_CpuType;
  int m_CanBaudIndex = -1;
  int m_NoErase = 0;

private:
  void OnGetInfo();
  void OnBrowse();
  void OnStart();
  void OnChangeOsFile();
  void OnTimer(UINT_PTR id);
  void StartInfoRead();
  void StartWorker(int mode);
  void WriteSettings();
  void UpdateStartButton();
  void EnableControls(BOOL enable);
  // Places a modeless child over the dialog's centre with its own size and shows it.
  void CenterChild(CWnd& child);
  void ParseOsFileNameOfPath();
  int Ask(UINT stringId, LPCTSTR arg1, LPCTSTR arg2, UINT type);
  void JoinWorker();

  CButton m_CancelButton;
  CStatic m_TargetVersionCtrl, m_TargetDetailCtrl, m_TargetCpuCtrl;
  CButton m_StartButton;
  std::atomic<int> m_CancelFlag{0};
  int m_Mode = 0;
  CFont m_TargetFont;
  CWaitingDlg m_WaitingDlg;
  CProgressBTLDlg m_ProgressDlg;
  CBtlSession m_Session;
  CHandle m_Worker;
  std::atomic<int> m_Running{0};
};

// The baud rates of the dialog's lists.
extern const DWORD g_BtlBaudTable[5];
extern const DWORD g_BtlCanBaudTable[10];
