// The operating-system, update-file, PC-runtime and module-backup editors: TransferOSBTL,
// JTUpdateFileGenerate, JT000 and BackupModules.
#pragma once
#include "editors/editorbase.h"
#include "engine/parse/xclparams.h"

// TransferOSBTL (template 218).
class CTransferOSBTLDlg : public CLineEditorDlg {
public:
  explicit CTransferOSBTLDlg(CWnd* parent = nullptr);
  CString m_OSFile;
  int m_ComPort = -1;     // index of COM1..COM8
  int m_BaudRate = -1;    // index of 9600 .. 115200
  int m_CanBaudRate = -1; // index of the ten CAN rates
  int m_CanId = -1;
  int m_CanNode = -1;
  int m_NoClear = 0;

  // The table positions of a serial and a CAN rate, -1 when not in the table.
  static int BaudIndex(long rate);
  static int CanBaudIndex(long rate);
  CString Compose() const override;

  // What opening does to the members, whether OK would compose (the enabling rule and the
  // checks), and the values OK checks: the editor without a window.
  void ApplyOpeningRules() override;
  bool WouldCompose() const override;
  TFieldChecks FieldChecks() const override;

protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  const MessageMap* GetMessageMap() const override;

private:
  void UpdateOK() override;
  void OnBrowse();
};

// JTUpdateFileGenerate (template 314).
class CJTUpdateFileGenerateDlg : public CLineEditorDlg {
public:
  explicit CJTUpdateFileGenerateDlg(CWnd* parent = nullptr);
  CString m_BaseFile;
  CString m_UpdateFile;
  CString m_FileList;      // one name a line (CR LF) or separated by "|"
  int m_CanOptions = 0;
  int m_CanBaudRate = -1;  // index of the ten CAN rates
  int m_CanBaseId = -1;
  int m_CanNode = -1;
  int m_LoadBaud = 0, m_LoadBaseId = 0, m_LoadNode = 0;

  // "UPLOAD" (any case) sets the load-from-target flag; else the number (the baud rate: its
  // table entry; a rate outside the table leaves the index as it is).
  void SetCanBaudrate(const CString& text);
  void SetCanBaseId(const CString& text);
  void SetCanNode(const CString& text);
  CString Compose() const override;

  // What opening does to the members, whether OK would compose (the enabling rule and the
  // checks), and the values OK checks: the editor without a window.
  void ApplyOpeningRules() override;
  bool WouldCompose() const override;
  TFieldChecks FieldChecks() const override;

protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void OnDataLoaded() override;
  bool CheckBeforeCompose() override;
  const MessageMap* GetMessageMap() const override;

private:
  void UpdateControls();
  void OnBrowseBase();
  void OnBrowseUpdate();
  void OnBrowseList();
};

// JT000 (template 329).
class CJT000XCLDlg : public CLineEditorDlg {
public:
  explicit CJT000XCLDlg(CWnd* parent = nullptr);
  int m_Function = -1;  // 0 update, 1 create the runtime structure
  CString m_Source;     // the system folder (0) or the command-list file (1)
  CString m_TargetDir;
  int m_StartAfter = 1;

  void SetSourceText(const CString& text) { m_Source = text; }
  void SetTargetDir(const CString& text) { m_TargetDir = text; }
  TJT000FunctionParams GetParams() const;
  CString Compose() const override;

  // What opening does to the members, whether OK would compose (the enabling rule and the
  // checks), and the values OK checks: the editor without a window.
  void ApplyOpeningRules() override;
  bool WouldCompose() const override;
  TFieldChecks FieldChecks() const override;

protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void OnDataLoaded() override;
  bool CheckBeforeCompose() override;
  const MessageMap* GetMessageMap() const override;

private:
  void OnFunctionChange();
  void ApplyFunction();
  void OnBrowseSource();
  void OnBrowseTarget();
};

// BackupModules (template 300; no help of its own).
class CBackupModulesDlg : public CLineEditorDlg {
public:
  explicit CBackupModulesDlg(CWnd* parent = nullptr);
  CString m_Folder;
  int m_Upload = 1;
  int m_BackupList = 1;
  CString m_BackupFile = "Backup.xcl";
  int m_RestoreList = 1;
  CString m_RestoreFile = "Restore.xcl";

  CString Compose() const override;

  // What opening does to the members, whether OK would compose (the enabling rule and the
  // checks), and the values OK checks: the editor without a window.
  void ApplyOpeningRules() override;
  bool WouldCompose() const override;
  TFieldChecks FieldChecks() const override;

protected:
  void DoDataExchange(CDataExchange* pDX) override;
  void OnDataLoaded() override;
  bool CheckBeforeCompose() override;
  const MessageMap* GetMessageMap() const override;

private:
  void UpdateControls();
  void OnBrowse();
};
