// The PC-runtime dialog: picks a command list and a target folder, then builds the runtime folder
// through the PC-runtime structure generator on a worker while a progress dialog is shown.
#pragma once
#include <atomic>
#include <thread>

#include "core/ui/genericdlgs.h"
#include "generators/jt000structgen.h"
#include "platform/win/dialog.h"

class CJT000GenerateDlg : public CDialog {
public:
  explicit CJT000GenerateDlg(CWnd* parent = nullptr);
  ~CJT000GenerateDlg() override;

  // Presets of the caller.
  CString m_CommandList;
  CString m_TargetFolder;
  BOOL m_Start = TRUE;
  BOOL m_Explorer = FALSE;
  // Set by a caller with nobody to close the dialog: a success closes it, and so does a failure
  // after its error box (exit code 1).
  BOOL m_CloseAfterSuccess = FALSE;

  void SetScanner(IDeployListScanner* scanner) { m_Generator.SetScanner(scanner); }
  // TRUE when a check or the last generation failed.
  BOOL HasFailed() const { return m_Failed; }

  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  const MessageMap* GetMessageMap() const override;

private:
  void OnCreate();
  void OnBrowseList();
  void OnBrowseTarget();
  void OnTimer(UINT_PTR id);
  BOOL OnHelpInfo(HELPINFO* info);
  void Fail(UINT stringId, LPCTSTR argument, int focus);
  void ShowFailure(const CString& text);

  CJT000StructureGenerator m_Generator;
  CProgressDlg m_Progress;
  std::thread m_Worker;
  std::atomic<int> m_WorkerDone{0};
  BOOL m_Failed = FALSE;
};
