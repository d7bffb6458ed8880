// The variable editors: ReadVariable, WriteVariable, WriteVariableUser, the four VariableList
// commands, WriteVariableListToPLC and VariableWatch.
#pragma once
#include "editors/editorbase.h"

// The three single-variable editors: task, variable and data type (combo 1026, by index; the type
// is kept as a name too). An empty type name selects "BOOL"; a name that is none of the twelve
// (compared case-sensitively) selects nothing, and OK stays disabled until a type is chosen.
class CVariableEditorDlg : public CLineEditorDlg {
public:
  using CLineEditorDlg::CLineEditorDlg;
  CString m_Task;
  CString m_Variable;
  CString m_Type;
  int m_TypeIndex = -1;
  // The index of a type name, -1 when it is none of the table's names.
  static int TypeIndex(const CString& name);
  static LPCTSTR TypeName(int index);  // nullptr outside the table

protected:
  // The opening's type step.
  void ApplyTypeRule();
  // "task\variable" or "variable", quoted, and the type name, quoted: the line's first two arguments.
  CString ComposeTargetAndType() const;
  bool TypeChosen() const { return TypeName(m_TypeIndex) != nullptr; }
  bool TypeChosenNow() const;
  void FillTypes();
  void ExchangeTarget(CDataExchange* pDX);
  TFieldChecks TargetChecks() const;
};

// ReadVariable (template 166).
class CReadVariableDlg : public CVariableEditorDlg {
public:
  explicit CReadVariableDlg(CWnd* parent = nullptr);
  int m_SaveToFile = 0;
  int m_FileMode = -1;  // 0 append, 1 a new file
  CString m_File;
  CString Compose() const override;
  void ApplyOpeningRules() override;
  TFieldChecks FieldChecks() const override;

protected:
  bool CanCompose() const override;
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void UpdateOK() override;
  const MessageMap* GetMessageMap() const override;

private:
  void OnSaveClicked();
  void OnBrowse();
};

// WriteVariable (template 164). TIME and DATE_AND_TIME values gain their "T#" / "DT#" prefix.
class CWriteVariableDlg : public CVariableEditorDlg {
public:
  explicit CWriteVariableDlg(CWnd* parent = nullptr);
  CString m_Value;
  int m_Source = -1;  // 0 the value, 1 a file
  CString m_File;
  CString Compose() const override;
  void ApplyOpeningRules() override;
  TFieldChecks FieldChecks() const override;
  // The value with the prefix its type asks for.
  static CString PrefixedValue(const CString& type, const CString& value);

protected:
  bool CanCompose() const override;
  bool CheckBeforeCompose() override;
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void UpdateOK() override;
  const MessageMap* GetMessageMap() const override;

private:
  void ApplySource(bool focus);
  void OnSourceClicked();
  void OnBrowse();
};

// WriteVariableUser (template 228).
class CWriteVariableUserDlg : public CVariableEditorDlg {
public:
  explicit CWriteVariableUserDlg(CWnd* parent = nullptr);
  CString m_Prompt;
  CString Compose() const override;
  void ApplyOpeningRules() override;
  TFieldChecks FieldChecks() const override;

protected:
  bool CanCompose() const override { return !m_Variable.IsEmpty() && TypeChosen(); }
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void OnDataLoaded() override;
  void UpdateOK() override;
  const MessageMap* GetMessageMap() const override;

private:
  bool m_StartDisabled = false;
};

// VariableListLocal, VariableListGlobal, VariableListAll, VariableListFile (template 160).
class CVariableListDlg : public CLineEditorDlg {
public:
  explicit CVariableListDlg(CWnd* parent = nullptr);
  CString m_Task;
  int m_Kind = -1;  // 0 Local, 1 Global, 2 All, 3 File
  int m_SaveToFile = 0;
  CString m_OutputFile;
  CString m_TemplateFile;
  CString Compose() const override;
  void ApplyOpeningRules() override;
  TFieldChecks FieldChecks() const override;
  // The help of a kind (0 for an index outside the four).
  static int HelpOfKind(int kind);

  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

protected:
  bool CanCompose() const override;
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void OnDataLoaded() override;
  void UpdateOK() override;
  const MessageMap* GetMessageMap() const override;

private:
  void ApplyKind(bool focus);
  void OnKindClicked();
  void OnSaveClicked();
  void OnBrowseOutput();
  void OnBrowseTemplate();
};

// WriteVariableListToPLC (template 213).
class CWriteVariableListToPLCDlg : public CLineEditorDlg {
public:
  explicit CWriteVariableListToPLCDlg(CWnd* parent = nullptr);
  CString m_File;
  CString Compose() const override;
  TFieldChecks FieldChecks() const override;

protected:
  bool CanCompose() const override { return !m_File.IsEmpty(); }
  void DoDataExchange(CDataExchange* pDX) override;
  void UpdateOK() override;
  const MessageMap* GetMessageMap() const override;

private:
  void OnBrowse();
};

// VariableWatch (template 291). The period is written with "%d": it is held to 0..2147483647.
class CVariableWatchConfigDlg : public CLineEditorDlg {
public:
  explicit CVariableWatchConfigDlg(CWnd* parent = nullptr);
  CString m_File;
  UINT m_Period = 0;  // ms
  CString Compose() const override;
  void ApplyOpeningRules() override;
  TFieldChecks FieldChecks() const override;

protected:
  bool CanCompose() const override;
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void UpdateOK() override;
  const MessageMap* GetMessageMap() const override;

private:
  void OnBrowse();
};
