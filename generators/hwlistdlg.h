// The hardware-list generation dialog: writes "HWList.txt" from a folder of hardware-configuration
// files on a worker thread, with a cancel button, and ends itself when the worker is done.
#pragma once
#include <atomic>

#include "platform/cstring.h"
#include "platform/handle.h"
#include "platform/thread.h"
#include "platform/types.h"
#include "platform/win/dialog.h"
#include "resources/dlg_hwlist.h"

#define HWLIST_TIMER_ID 26

class CGenHWListDlg : public CDialog {
public:
  explicit CGenHWListDlg(CWnd* parent = nullptr);
  ~CGenHWListDlg() override;

  // Set before the modal run.
  CString m_Folder;      // folder of the ".hwc" files
  CString m_OutputFile;  // the list file to write
  BOOL m_Hidden = FALSE;  // the dialog hides itself and ends without a message

  BOOL IsCancelled() const { return m_Cancelled; }

protected:
  BOOL OnInitDialog() override;
  void OnCancel() override;
  void OnTimer(UINT_PTR id);
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  const MessageMap* GetMessageMap() const override;

private:
  static DWORD WINAPI WorkerProc(LPVOID param);

  CHandle m_Thread;
  BOOL m_Cancelled = FALSE;
};
