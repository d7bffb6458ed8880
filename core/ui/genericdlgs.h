// Small modal dialogs several tools share: the overwrite question, the missing-file question and
// the progress dialog with its Cancel forwarding.
#pragma once
#include <functional>

#include "platform/win/controls.h"
#include "platform/win/dialog.h"

// Asks whether an existing file may be overwritten. DoModal returns IDYES, IDC_YES_TO_ALL (125),
// IDNO or IDCANCEL; the OK command does nothing.
class COverwritePromptDlg : public CDialog {
public:
  explicit COverwritePromptDlg(CWnd* parent = nullptr);
  void SetFileName(LPCTSTR path) { m_FileName = path ? path : ""; }
  int m_NoYesToAll = 0;  // 1: the yes-to-all button is disabled

  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  const MessageMap* GetMessageMap() const override;

private:
  void OnYes();
  void OnYesToAll();
  void OnNo();
  CString m_FileName;
  CButton m_YesToAllButton;
  CStatic m_PathText;
};

// Asks what to do about a file that does not exist. DoModal returns IDYES (do not change),
// IDNO (ignore all) or IDIGNORE (cancel, Escape, closing the window).
class CIgnoreDlg : public CDialog {
public:
  explicit CIgnoreDlg(CWnd* parent = nullptr);
  void SetFileName(LPCTSTR path) { m_FileName = path ? path : ""; }

  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void OnCancel() override;
  const MessageMap* GetMessageMap() const override;

private:
  void OnKeep();
  void OnIgnoreAll();
  CString m_FileName;
  CStatic m_PathText;
};

// A text line and a progress bar for long work. The work runs on a worker thread that calls the
// setters; they reach the controls on the main thread. Cancel (button, Escape, close box) is
// forwarded to the cancel targets; the dialog stays open until the work ends it.
class CProgressDlg : public CDialog {
public:
  explicit CProgressDlg(CWnd* parent = nullptr);

  // Applied when the dialog is initialised, not to a bar already shown.
  void SetRange(int minimum, int maximum);
  void SetText(LPCTSTR text);
  int SetPos(int pos);
  int GetPos();
  int OffsetPos(int delta);
  CProgressCtrl& GetProgressCtrl() { return m_Progress; }

  // Cancel targets, called in this order: generator, file backup, callback.
  template <class Generator>
  void SetCancelGenerator(Generator* generator) {
    m_CancelGenerator = generator ? std::function<void()>([generator] { generator->Cancel(); }) : std::function<void()>();
  }
  template <class FileBackup>
  void SetCancelFileBackup(FileBackup* backup) {
    m_CancelFileBackup = backup ? std::function<void()>([backup] { backup->Cancel(); }) : std::function<void()>();
  }
  typedef void (*PFN_CANCEL)(int userData);
  void SetCancelCallback(PFN_CANCEL callback, int userData) {
    m_CancelCallback = callback;
    m_CancelUserData = userData;
  }

  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  BOOL OnHelpInfo(HELPINFO* info);
  const MessageMap* GetMessageMap() const override;

private:
  void OnCancelButton();
  CString m_Text;  // touched on the main thread only
  int m_Min = 0;
  int m_Max = 1000000;
  std::function<void()> m_CancelGenerator;
  std::function<void()> m_CancelFileBackup;
  PFN_CANCEL m_CancelCallback = nullptr;
  int m_CancelUserData = 0;
  CStatic m_TextCtrl;
  CProgressCtrl m_Progress;
};

// Breaks a path after backslashes so that each line fits the width: measure(text) gives a
// text's width in pixels. A path that fits stays one line; lines are joined with "\r\n".
CString WrapPathAtBackslashes(const CString& path, int width, const std::function<int(const CString&)>& measure);
