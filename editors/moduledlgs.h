// The module transfer editors: Download, Upload, Delete, CheckModule, ModuleList,
// GetModuleVersion and DeleteMemory. Download and DeleteMemory compose several lines at once.
#pragma once
#include "editors/editorbase.h"

// Download (template 151): one line per file.
class CAddModuleDlg : public CEditorDlg {
public:
  explicit CAddModuleDlg(CWnd* parent = nullptr);
  CString m_FileNames;     // several names separated by "|"
  int m_Memory = -1;       // index of "RAM" .. "DRAM"
  CString m_Extra;
  int m_Check = 0;
  CString m_ModuleName;    // at most 8 characters typed (a longer one of the line is kept)
  int m_DownloadMode = -1; // 0 overload, 1 copy mode, 2 one-cycle mode

  void SetDownloadMode(int mode) { m_DownloadMode = mode; }
  const CStringArray& GetCommands() const { return m_Commands; }
  void Compose(CStringArray& lines) const;
  // The module name a chosen file suggests, and the additional parameters of a filter.
  static CString DeriveModuleName(const CString& path);
  static bool ExtraForFilter(int filterIndex, const CString& moduleName, CString& extra);

  // What opening does to the members, whether OK would compose (the enabling rule and the
  // checks), and the values OK checks: the editor without a window.
  void ApplyOpeningRules();
  bool WouldCompose() const;
  TFieldChecks FieldChecks() const;

protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void OnDataLoaded() override;
  void OnOK() override;
  const MessageMap* GetMessageMap() const override;

private:
  void UpdateOK();
  void OnBrowse();
  CStringArray m_Commands;
};

// Upload (template 153).
class CUploadModuleDlg : public CLineEditorDlg {
public:
  explicit CUploadModuleDlg(CWnd* parent = nullptr);
  CString m_Module;
  CString m_File;
  CString m_Extra;
  CString m_FileModuleName;  // module name written into the file, at most 8 characters typed (a longer one of the line is kept)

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

// Delete (template 172).
class CDeleteModuleDlg : public CLineEditorDlg {
public:
  explicit CDeleteModuleDlg(CWnd* parent = nullptr);
  CString m_Module;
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
};

// CheckModule (template 214).
class CCheckModuleDlg : public CLineEditorDlg {
public:
  explicit CCheckModuleDlg(CWnd* parent = nullptr);
  CString m_Module;       // the module file
  int m_Test = -1;        // 0 Q, 1 QL, 2 QC, 3 QM
  int m_Order = -1;       // 1: the target first ("T")
  int m_ResultMode = -1;  // 1: the result as an error ("E")

  CString Compose() const override;
  // The index of a test word ("Q", "QL", "QC", "QM", any case), or -1.
  static int TestIndex(const CString& word);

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

// ModuleList (template 198).
class CModuleListDlg : public CLineEditorDlg {
public:
  explicit CModuleListDlg(CWnd* parent = nullptr);
  int m_Save = 0;
  CString m_File;
  CString Compose() const override;

  // What opening does to the members, whether OK would compose (the enabling rule and the
  // checks), and the values OK checks: the editor without a window.
  void ApplyOpeningRules() override;
  bool WouldCompose() const override;
  TFieldChecks FieldChecks() const override;

protected:
  void DoDataExchange(CDataExchange* pDX) override;
  void OnDataLoaded() override;
  const MessageMap* GetMessageMap() const override;

private:
  void UpdateControls();
  void OnBrowse();
};

// GetModuleVersion (template 2074).
class CXCLGetModuleVersionDlg : public CLineEditorDlg {
public:
  explicit CXCLGetModuleVersionDlg(CWnd* parent = nullptr);
  CString m_ModuleName;
  void SetModuleName(const CString& name) { m_ModuleName = name; }
  CString Compose() const override;

  // What opening does to the members, whether OK would compose (the enabling rule and the
  // checks), and the values OK checks: the editor without a window.
  void ApplyOpeningRules() override;
  bool WouldCompose() const override;
  TFieldChecks FieldChecks() const override;

protected:
  void DoDataExchange(CDataExchange* pDX) override;
  const MessageMap* GetMessageMap() const override;

private:
  void UpdateOK() override;
};

// DeleteMemory (template 156): one line per ticked memory.
class CDeleteMemoryDlg : public CEditorDlg {
public:
  explicit CDeleteMemoryDlg(CWnd* parent = nullptr);
  int m_FixRam = 0, m_Rom = 0, m_MemCard = 0, m_PermMem = 0, m_NonVolatile = 0;

  // Ticks the box of a memory code (2 ROM, 4 MEMCARD, 5 FIXRAM, 240 PERMMEM, 243 NONVOLATILE).
  void CheckMemoryType(int code);
  // Editing one line: a click ticks only the clicked box.
  void EnableOKAtStart() { m_StartDisabled = 0; }
  const CStringArray& GetCommands() const { return m_Commands; }
  void Compose(CStringArray& lines) const;

  // What opening does to the members, whether OK would compose (the enabling rule and the
  // checks), and the values OK checks: the editor without a window.
  void ApplyOpeningRules();
  bool WouldCompose() const;
  TFieldChecks FieldChecks() const;

protected:
  void DoDataExchange(CDataExchange* pDX) override;
  void OnDataLoaded() override;
  void OnOK() override;
  const MessageMap* GetMessageMap() const override;

private:
  void OnBoxClicked(UINT id);
  void UpdateOK();
  int m_StartDisabled = 1;
  CStringArray m_Commands;
};
