// CWaitingExDlg: the modeless busy dialog (2065) of the file backup and restore dialogs while a
// worker reads a card or a backup folder: one line of text and "A&bbrechen", which only asks the
// file-backup engine to cancel. It never closes itself; its owner hides or destroys it.
#pragma once
#include <functional>

#include "platform/win/controls.h"
#include "platform/win/dialog.h"

class CWaitingExDlg : public CDialog {
public:
  explicit CWaitingExDlg(CWnd* parent = nullptr);

  // The line shown when the window opens (the template's text is replaced, also by "").
  void SetText(LPCTSTR text) { m_Text = text ? text : ""; }
  CString GetText() const { return m_Text; }
  // The engine whose Cancel the button and Escape call (none: they do nothing).
  template <class FileBackup>
  void SetCancelFileBackup(FileBackup* backup) {
    m_CancelFileBackup = backup ? std::function<void()>([backup] { backup->Cancel(); }) : std::function<void()>();
  }

  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void OnOK() override {}
  void OnCancel() override;
  const MessageMap* GetMessageMap() const override;

private:
  BOOL OnHelpInfo(HELPINFO* info);
  CString m_Text;
  std::function<void()> m_CancelFileBackup;
  CStatic m_Label;
};
