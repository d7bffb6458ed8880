// The flow-control editors: Label, GOTO, IF, Call, Include and SetReturnCode, and the label
// collector that offers the jump editors the labels of the list.
#pragma once
#include "editors/editorbase.h"
#include "platform/win/controls.h"

// The label names of a list: the first quoted argument of every row whose keyword is "Label" (any
// case), in list order; a name that stands on two Label lines is taken twice. The rows come from
// the view's list control (owner data, at most 250 characters a row); the control is not owned.
class CLabelCollector {
public:
  explicit CLabelCollector(const CListCtrl* list) : m_List(list) {}
  void CollectLabels(CStringArray& labels) const;
  // The label name a row holds; false for a row that is no Label line or has no quoted name.
  static bool LabelOfRow(const CString& row, CString& name);

private:
  const CListCtrl* m_List;
};

// Label (template 197).
class CLabelDlg : public CLineEditorDlg {
public:
  explicit CLabelDlg(CWnd* parent = nullptr);
  CString m_LabelName;
  CString GetLabelName() const { return m_LabelName; }
  CString Compose() const override;
  TFieldChecks FieldChecks() const override;

protected:
  bool CanCompose() const override { return !m_LabelName.IsEmpty(); }
  void DoDataExchange(CDataExchange* pDX) override;
  void UpdateOK() override;
  const MessageMap* GetMessageMap() const override;
};

// The jump editors' label box (combo 1130, with an edit field, sorted): the offered names, a
// preset label as its text, and the text as typed or picked.
class CJumpEditorDlg : public CLineEditorDlg {
public:
  using CLineEditorDlg::CLineEditorDlg;
  void SetLabel(const CString& label) { m_Label = label; }
  void SetLabels(const CStringArray& labels) { m_Labels.Copy(labels); }
  CString m_Label;

protected:
  void FillLabels();
  void OnLabelSelected();
  CStringArray m_Labels;
};

// GOTO (template 2078).
class CXCLGotoDlg : public CJumpEditorDlg {
public:
  explicit CXCLGotoDlg(CWnd* parent = nullptr);
  CString Compose() const override;
  TFieldChecks FieldChecks() const override;

protected:
  bool CanCompose() const override { return !m_Label.IsEmpty(); }
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void UpdateOK() override;
  const MessageMap* GetMessageMap() const override;
};

// IF -> GOTO (template 196). The condition button opens menu 199, whose items replace the
// condition. A condition holding "GOTO" is refused: the reader of the line would end it there.
class CIfGotoDlg : public CJumpEditorDlg {
public:
  explicit CIfGotoDlg(CWnd* parent = nullptr);
  ~CIfGotoDlg() override;
  void SetCondition(const CString& condition) { m_Condition = condition; }
  CString m_Condition;
  CString Compose() const override;
  TFieldChecks FieldChecks() const override;
  bool WouldCompose() const override;
  // The condition a popup item writes (OK, jump always, error number); nullptr for other ids.
  static LPCTSTR ConditionOfItem(UINT id);

protected:
  bool CanCompose() const override { return !m_Label.IsEmpty(); }
  bool CheckBeforeCompose() override;
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void UpdateOK() override;
  const MessageMap* GetMessageMap() const override;

private:
  void OnConditionButton();
  HICON m_Icon = nullptr;
};

// Call (template 168).
class CCallDlg : public CLineEditorDlg {
public:
  explicit CCallDlg(CWnd* parent = nullptr);
  CString m_Program;
  CString m_Parameters;
  void SetHideWindow(int hide) { m_HideWindow = hide; }
  int m_HideWindow = 0;
  CString Compose() const override;
  TFieldChecks FieldChecks() const override;

protected:
  bool CanCompose() const override { return !m_Program.IsEmpty(); }
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void UpdateOK() override;
  const MessageMap* GetMessageMap() const override;

private:
  void OnBrowse();
};

// Include (template 216).
class CIncludeDlg : public CLineEditorDlg {
public:
  explicit CIncludeDlg(CWnd* parent = nullptr);
  CString m_File;
  CString Compose() const override;
  TFieldChecks FieldChecks() const override;

protected:
  bool CanCompose() const override { return !m_File.IsEmpty(); }
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void UpdateOK() override;
  const MessageMap* GetMessageMap() const override;

private:
  void OnBrowse();
};

// SetReturnCode (template 301).
class CSetReturnCodeDlg : public CLineEditorDlg {
public:
  explicit CSetReturnCodeDlg(CWnd* parent = nullptr);
  int m_ReturnCode = 0;
  CString Compose() const override;

protected:
  void DoDataExchange(CDataExchange* pDX) override;
};
