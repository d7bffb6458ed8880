// The CD generation's dialogs: CGenerateCDDlg collects source list, target folder and error mode;
// CGeneratingCDDlg shows the progress and writes the CD tree on the main thread, started by a
// one-shot timer so that it is visible first.
#pragma once
#include "app/cdrewrite.h"
#include "platform/win/controls.h"
#include "platform/win/dialog.h"
#include "resources/commands.h"

class CGenerateCDDlg : public CDialog {
public:
  explicit CGenerateCDDlg(CWnd* parent = nullptr);

  int m_StripFlag = 0;  // [OptionsGeneral] StripLibraryInfo, set by the caller
  CString m_Source;     // preset by the caller with the open list when its file exists
  CString m_Target;
  int m_ErrorMode = -1;

  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  const MessageMap* GetMessageMap() const override;

private:
  void OnBrowseSource();
  void OnBrowseTarget();
  void UpdateStartButton();
  BOOL OnHelpInfo(HELPINFO* info);
  void ShowError(const CString& text);

  CButton m_StartButton;
};

class CGeneratingCDDlg : public CDialog, private ICDRewritePrompts {
public:
  CGeneratingCDDlg(const CString& target, const CString& source, int errorMode, int stripFlag, CWnd* parent = nullptr);

  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void OnOK() override;      // Enter is ignored
  void OnCancel() override;  // closes the dialog
  const MessageMap* GetMessageMap() const override;

  // The whole generation; the dialog ends with IDOK after success, else it is closed.
  void GenerateCD();
  // Copies sources[i] to destinations[i], moving the bar up to endPosition. FALSE after a missing
  // file, a failed copy or Cancel at the overwrite question.
  BOOL CopyFileList(const CStringArray& sources, const CStringArray& destinations, int endPosition);
  // TRUE when path may be written: it does not exist, overwrite-all is set, or the user agrees.
  // Cancel sets the cancelled flag.
  BOOL ConfirmOverwrite(const CString& path);

private:
  void OnTimer(UINT_PTR id);
  BOOL CopyOne(const CString& source, const CString& destination);
  BOOL WriteWhole(const CString& path, const CString& text);
  void ErrorBox(const CString& text);

  BOOL AskMissingFile(const CString& path, const CString& line) override;
  BOOL AskMissingFolder(const CString& path, const CString& line) override;
  BOOL AskSyntaxError(const CString& line) override;
  void ShowError(const CString& text) override;
  BOOL Ask(UINT stringId, const CString& item, const CString& line);

  CString m_Target;
  CString m_Source;
  int m_ErrorMode;
  int m_StripFlag;
  CButton m_CancelButton;
  CProgressCtrl m_Progress;
  int m_OverwriteAll = 0;
  int m_CancelRequested = 0;
  CCDListRewriter m_Rewriter;
};

void RegisterCDTool();
