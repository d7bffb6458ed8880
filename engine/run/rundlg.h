// CRunDlg: the modal window in which a command list runs. It shows the progress of the current
// command and of the whole run and the output list, offers one button that first stops the run
// and then closes the window, starts its interpreter when it opens and forwards the engine's
// window messages to it.
#pragma once
#include "platform/win/controls.h"
#include "platform/win/dialog.h"
#include "resources/dlg_run.h"

class CILManager;


class CRunDlg : public CDialog {
public:
  explicit CRunDlg(CWnd* parent = nullptr);
  ~CRunDlg() override;

  void SetManager(CILManager* manager) { m_Manager = manager; }
  void SetServiceMode(int serviceMode) { m_ServiceMode = serviceMode; }
  // close != 0: the dialog ends with IDCANCEL at once; 0: as the Stop button (stops a running
  // list, closes an ended one).
  void CloseRun(int close);

  // A silent run's window runs unseen: it is never shown.
  INT_PTR DoModal() override;

  const MessageMap* GetMessageMap() const override;
  void DoDataExchange(CDataExchange* pDX) override;
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;

  CButton m_StopButton;
  CProgressCtrl m_CommandProgress;
  CProgressCtrl m_TotalProgress;
  CListCtrl m_OutputList;
  CILManager* m_Manager = nullptr;
  int m_ServiceMode = 0;

protected:
  void OnGetDispInfo(NMHDR* hdr, LRESULT* result);
};
