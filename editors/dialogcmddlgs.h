// The dialog-command editors: Remark, Message, Title, Wait, Choice, MessageBox, InputBox, SetVar,
// GetVar, Compare, CustomModeSettings and StartQapMan.
#pragma once
#include "editors/editorbase.h"

// An editor of one text written as the line's only argument (Remark, Message, Title). Their
// readers take the text up to the line's last quote, so inner quotes are written as typed.
class CTextLineDlg : public CLineEditorDlg {
public:
  CTextLineDlg(UINT templateId, int helpId, CWnd* parent, LPCTSTR keyword, int editId, int fieldSize);
  CString m_Text;
  CString Compose() const override;
  TFieldChecks FieldChecks() const override;

protected:
  bool CanCompose() const override { return !m_Text.IsEmpty(); }
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void UpdateOK() override;
  const MessageMap* GetMessageMap() const override;

private:
  LPCTSTR m_Keyword;
  int m_EditId;
  int m_FieldSize;
};

// Remark (template 170).
class CRemarkDlg : public CTextLineDlg {
public:
  explicit CRemarkDlg(CWnd* parent = nullptr);
};
// Message (template 162).
class CMessageDlg : public CTextLineDlg {
public:
  explicit CMessageDlg(CWnd* parent = nullptr);
};
// Title (template 215).
class CTitleDlg : public CTextLineDlg {
public:
  explicit CTitleDlg(CWnd* parent = nullptr);
};

// Wait (template 176): 0 to 65535 seconds.
class CWaitDlg : public CLineEditorDlg {
public:
  explicit CWaitDlg(CWnd* parent = nullptr);
  int m_Seconds = 0;
  CString Compose() const override;

protected:
  bool CanCompose() const override { return m_Seconds >= 0 && m_Seconds <= 65535; }
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
};

// Choice (template 225).
class CChoiceDlg : public CLineEditorDlg {
public:
  explicit CChoiceDlg(CWnd* parent = nullptr);
  CString m_Choices;
  CString m_Question;  // with CR LF
  CString Compose() const override;
  TFieldChecks FieldChecks() const override;

protected:
  bool CanCompose() const override { return !m_Choices.IsEmpty(); }
  void DoDataExchange(CDataExchange* pDX) override;
  void UpdateOK() override;
  const MessageMap* GetMessageMap() const override;
};

// MessageBox (template 2082). The type and buttons are indexes of the interpreter's name tables.
class CXCLMessageBoxDlg : public CLineEditorDlg {
public:
  explicit CXCLMessageBoxDlg(CWnd* parent = nullptr);
  void SetBoxType(int type) { m_BoxType = type; }
  void SetText(const CString& text);  // "\r\n" escapes become CR LF
  void SetTitle(const CString& title) { m_Title = title; }
  void SetButtons(int buttons) { m_Buttons = buttons; }
  int m_BoxType = -1;
  CString m_Text;
  CString m_Title;
  int m_Buttons = -1;
  CString Compose() const override;
  void ApplyOpeningRules() override;
  TFieldChecks FieldChecks() const override;
  // The stock icon of a type index (none for "Simple" or an index outside the table).
  static HICON IconOfType(int type);

protected:
  bool CanCompose() const override;
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  const MessageMap* GetMessageMap() const override;

private:
  void OnTypeSelected();
  void ShowTypeIcon();
};

// InputBox (template 2080).
class CXCLInputBoxDlg : public CLineEditorDlg {
public:
  explicit CXCLInputBoxDlg(CWnd* parent = nullptr);
  void SetText(const CString& text);  // "\r\n" escapes become CR LF
  void SetTitle(const CString& title) { m_Title = title; }
  void SetDefaultValue(const CString& value) { m_DefaultValue = value; }
  void SetVariableName(const CString& name);  // also the store-in-variable flag
  CString m_Text;
  CString m_Title;
  CString m_DefaultValue;
  int m_StoreInVariable = 0;
  CString m_VariableName;
  CString Compose() const override;
  TFieldChecks FieldChecks() const override;

protected:
  bool CanCompose() const override { return !m_StoreInVariable || !m_VariableName.IsEmpty(); }
  void DoDataExchange(CDataExchange* pDX) override;
  void UpdateOK() override;
  const MessageMap* GetMessageMap() const override;

private:
  void OnStoreClicked();
};

// SetVar (template 335).
class CXCLSetVarDlg : public CLineEditorDlg {
public:
  explicit CXCLSetVarDlg(CWnd* parent = nullptr);
  void SetVariableName(const CString& name) { m_VariableName = name; }
  void SetValue(const CString& value) { m_Value = value; }
  CString m_VariableName;
  CString m_Value;
  CString Compose() const override;
  TFieldChecks FieldChecks() const override;

protected:
  bool CanCompose() const override { return !m_VariableName.IsEmpty(); }
  void DoDataExchange(CDataExchange* pDX) override;
  void UpdateOK() override;
  const MessageMap* GetMessageMap() const override;
};

// GetVar (template 2072).
class CXCLGetVarDlg : public CLineEditorDlg {
public:
  explicit CXCLGetVarDlg(CWnd* parent = nullptr);
  void SetVariableName(const CString& name) { m_VariableName = name; }
  CString m_VariableName;
  CString Compose() const override;
  TFieldChecks FieldChecks() const override;

protected:
  bool CanCompose() const override { return !m_VariableName.IsEmpty(); }
  void DoDataExchange(CDataExchange* pDX) override;
  void UpdateOK() override;
  const MessageMap* GetMessageMap() const override;
};

// Compare (template 2076).
class CXCLCompareDlg : public CLineEditorDlg {
public:
  explicit CXCLCompareDlg(CWnd* parent = nullptr);
  void SetCompareType(int type) { m_CompareType = type; }
  void SetValue1(const CString& value) { m_Value1 = value; }
  void SetValue2(const CString& value) { m_Value2 = value; }
  int m_CompareType = -1;
  CString m_Value1;
  CString m_Value2;
  CString Compose() const override;
  void ApplyOpeningRules() override;
  TFieldChecks FieldChecks() const override;

protected:
  bool CanCompose() const override;
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
};

// CustomModeSettings (template 327).
class CCustomModeSettingsDlg : public CLineEditorDlg {
public:
  explicit CCustomModeSettingsDlg(CWnd* parent = nullptr);
  void SetShowOnlineStatus(int show) { m_ShowOnlineStatus = show; }
  int m_ShowOnlineStatus = 1;
  CString Compose() const override;

protected:
  void DoDataExchange(CDataExchange* pDX) override;
};

// StartQapMan (template 340; no help of its own).
class CXCLStartQAPManagerDlg : public CLineEditorDlg {
public:
  explicit CXCLStartQAPManagerDlg(CWnd* parent = nullptr);
  void SetStartLocal(bool local) { m_Choice = local ? 1 : 0; }
  int m_Choice = -1;  // 0 the installed manager, 1 the local one
  CString Compose() const override;
  void ApplyOpeningRules() override;

protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
};
