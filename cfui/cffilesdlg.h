// The file backup (281) and restore (2064) dialogs: a card or a backup folder shown as a check-box
// tree, filled and copied by the file-backup engine on a worker thread while a busy or progress
// dialog is shown. Both dialogs share this base: the tree's pictures and check boxes, the mirrored
// checks between the two module trees, the worker and its timers, and the messages at the end.
#pragma once
#include <atomic>

#include "cfui/waitingexdlg.h"
#include "compactflash/cfengine.h"
#include "compactflash/cffilebackup.h"
#include "core/ui/genericdlgs.h"
#include "platform/handle.h"
#include "platform/win/controls.h"
#include "platform/win/dialog.h"

// The ids a dialog of the pair uses for its shared parts.
struct TCFFilesDlgIds {
  int diskText;
  int folderEdit;
  UINT readTimer, copyTimer;
  UINT readingText, copyingText, doneText;
  const int* controls;  // the controls EnableControls switches, 0-terminated
};

class CCFFilesDlgBase : public CDialog {
public:
  CCFFilesDlgBase(UINT templateId, const TCFFilesDlgIds& ids, CWnd* parent);
  ~CCFFilesDlgBase() override;

  // The tree operations.
  void ToggleItemCheck(HTREEITEM item);
  int CountCheckedItems(BOOL filesOnly);
  void SetAllChecks(BOOL check);
  void UpdateStartButton();
  void EnableControls(BOOL enable);
  // Gives every item of the tree its picture (items added since the image list was set have none).
  void RefreshTreePictures() { m_Tree.SetImageList(&m_Images, TVSIL_NORMAL); }

  CCFFileBackup& GetFileBackup() { return m_Backup; }
  CCFEngine& GetEngine() { return m_Engine; }
  CTreeCtrl& GetTree() { return m_Tree; }
  BOOL IsWorkerRunning() const { return m_WorkerRunning; }
  int GetCheckedCount() const { return m_CheckedCount; }

  CString m_Folder;
  CString m_DiskText;
  int m_DiskNumber = -1;

  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void OnOK() override {}
  void OnCancel() override;
  const MessageMap* GetMessageMap() const override;

protected:
  // The card choice; FALSE when cancelled.
  BOOL ChooseCard();
  // Reads (mode 1) or copies (mode 2) on the worker.
  void StartReading(UINT textId);
  void StartCopying();
  virtual void ReadOnWorker() = 0;
  virtual void CopyOnWorker() = 0;
  void ClearTree();
  void BrowseFolder();

  void OnTreeClick(NMHDR*, LRESULT*);
  void OnTreeKey(NMHDR*, LRESULT*);
  void OnCheckAll();
  void OnUncheckAll();
  void OnFolderChanged();
  void OnTimer(UINT_PTR id);

  CCFEngine m_Engine;
  CCFFileBackup m_Backup;
  CWaitingExDlg m_Waiting;
  CProgressDlg m_Progress;
  CTreeCtrl m_Tree;
  CImageList m_Images;
  CFont m_BoldFont;
  int m_WorkerMode = 0;
  int m_CheckedCount = 0;
  CString m_WorkerFolder;  // the folder the running worker uses, fixed when it starts

private:
  static DWORD WorkerEntry(LPVOID self);
  void RunWorker();
  void StartWorker(int mode);
  void FinishWorker(BOOL copying);
  HTREEITEM FindChild(HTREEITEM parent, const CString& name, BOOL exactCase);
  HTREEITEM FindPartition(int kind);
  HTREEITEM MirrorPartitionOf(HTREEITEM partition);
  void SetBranch(HTREEITEM item, BOOL check, BOOL includeItself);
  void CheckAncestors(HTREEITEM item);

  TCFFilesDlgIds m_Ids;
  CHandle m_Thread;
  BOOL m_WorkerRunning = FALSE;
  BOOL m_LibraryLoaded = FALSE;
};

class CBackupFilesFromCFDlg : public CCFFilesDlgBase {
public:
  explicit CBackupFilesFromCFDlg(CWnd* parent = nullptr);
  const MessageMap* GetMessageMap() const override;

private:
  void ReadOnWorker() override;
  void CopyOnWorker() override;
  void OnSelectDisk();
  void OnStart();
  void OnBrowse();
  BOOL OnHelpInfo(HELPINFO*);
};

class CRestoreFilesToCFDlg : public CCFFilesDlgBase {
public:
  explicit CRestoreFilesToCFDlg(CWnd* parent = nullptr);
  const MessageMap* GetMessageMap() const override;

private:
  void ReadOnWorker() override;
  void CopyOnWorker() override;
  void OnSelectDisk();
  void OnStart();
  void OnBrowse();
  void OnRefresh();
  BOOL OnHelpInfo(HELPINFO*);
};

// The module tree folders: "RPSHD" in any case, "RPSHDS" only in capitals.
BOOL IsModuleTreeFolder(const CString& name);
CString GetMirrorModuleFolder(const CString& name);
