// CWaitingDlg: the modeless busy dialog (210): one centred line of text, no buttons, while the
// program waits for a controller. It never closes itself and ignores Enter and Escape; its owner
// creates, shows, hides and destroys it.
#pragma once
#include "platform/win/controls.h"
#include "platform/win/dialog.h"

class CWaitingDlg : public CDialog {
public:
  explicit CWaitingDlg(CWnd* parent = nullptr);

  // Stores the text; a null text stores the empty text. While the window exists its line shows
  // the new text at once. Any thread.
  void SetText(LPCTSTR text);
  CString GetText() const { return m_Text; }
  // Creates the window (not shown: the owner shows it).
  BOOL CreateHidden(CWnd* parent);

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void OnOK() override {}
  void OnCancel() override {}
  BOOL OnHelpInfo(HELPINFO* info);
  const MessageMap* GetMessageMap() const override;

private:
  CString m_Text;  // touched on the main thread only
  CStatic m_Label;
};
