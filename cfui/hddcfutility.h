// CHDDCFUtilityDlg (219): the partitions of the storage devices inside a connected controller;
// formats one partition with a new label and repartitions a device, through the controller's
// card services 10 to 13. Everything runs on the main thread: the communication library posts
// its answers to the dialog window.
#pragma once
#include "cfui/hddcfanswers.h"
#include "controller/controllerconnection.h"
#include "core/ui/waitingdlg.h"
#include "platform/win/controls.h"
#include "platform/win/dialog.h"

class CHDDCFUtilityDlg : public CDialog {
public:
  explicit CHDDCFUtilityDlg(CWnd* parent = nullptr);
  ~CHDDCFUtilityDlg() override;

  CString m_DeviceParam;
  CString m_CpuParam;
  CString m_InitText;  // "" or "IP=%s PN=%s"

  // What the utility waits for from the controller: the CPU event after connecting, after a
  // repartitioning or after the warm start that follows it.
  enum class TWait { Nothing, Connecting, ChangingPartitions, Warmstart };
  // What the utility knows; the state's text is empty while it waits for nothing.
  CString GetState() const;
  const CHDDCFAnswers& GetAnswers() const { return m_Answers; }
  CWaitingDlg& GetWaitingDlg() { return m_Waiting; }

  BOOL OnInitDialog() override;
  void OnOK() override {}
  void OnCancel() override;
  const MessageMap* GetMessageMap() const override;
  LRESULT OnQapResponse(WPARAM handle, LPARAM requestCode);

private:
  void OnTimer(UINT_PTR id);
  void ShowWaitingDialog();
  void HideWaitingDialog();
  void StartReading();
  DWORD SendService(BYTE function, const BYTE* block);
  void FillDeviceList();
  void ShowDevicePartitions();
  void OnFormat();
  void OnEditPartitions();
  void OnItemChanged(NMHDR*, LRESULT*);
  void Fail(UINT stringId, LPCTSTR arg = nullptr);
  void EndUtility();
  BOOL OnHelpInfo(HELPINFO*);

  TWait m_Wait = TWait::Connecting;
  CHDDCFAnswers m_Answers;
  CControllerConnection m_Connection;
  CWaitingDlg m_Waiting;
  CComboBox m_Devices;
  CListCtrl m_List;
  BOOL m_Initialized = FALSE;
};
