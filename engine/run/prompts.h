// The prompts a running list shows: the choice of a Choice line (dialog 226), the input box of
// InputBox (dialog 336) and the value prompt of WriteVariableUser (dialog 229). The first two size
// themselves to their question, which the caller measures (MeasurePromptText).
#pragma once
#include "platform/arrays.h"
#include "platform/cstring.h"
#include "platform/win/controls.h"
#include "platform/win/dialog.h"
#include "resources/dlg_run.h"


// The text size a prompt gets: the multi-line text's rectangle measured with the window's font,
// its width scaled by the integer part of 0.75 x the horizontal pixels per inch over the pixels per
// inch, plus 5 (400 pixels at 96 dpi give 305); the height as measured.
void MeasurePromptText(HWND window, const CString& text, int* textWidth, int* textHeight);
// The formula alone (for a measured width w at dpi pixels per inch).
int ScalePromptWidth(int measuredWidth, int dpi);

class CChoiceResultDlg : public CDialog {
public:
  explicit CChoiceResultDlg(CWnd* parent = nullptr);
  BOOL OnInitDialog() override;
  void OnOK() override;
  const MessageMap* GetMessageMap() const override;

  CString m_Question;
  CStringArray m_Choices;
  CString m_Selection;
  int m_TextWidth = 0, m_TextHeight = 0;
  int m_ComboWidth = 0, m_ComboHeight = 0, m_ButtonWidth = 0, m_ButtonHeight = 0;
  int m_LayoutReady = 0;

protected:
  LRESULT OnSize(WPARAM wParam, LPARAM lParam);
  void ApplyLayout();
  bool m_InLayout = false;
};

class CInputBoxDlg : public CDialog {
public:
  explicit CInputBoxDlg(CWnd* parent = nullptr);
  void SetPrompt(LPCTSTR text) { m_Prompt = text; }
  void SetCaption(LPCTSTR text) { m_Caption = text; }
  void SetDefaultValue(LPCTSTR text) { m_DefaultValue = text; }
  void SetTextSize(int width, int height) {
    m_TextWidth = width;
    m_TextHeight = height;
  }
  CString GetResult() const { return m_Result; }
  BOOL OnInitDialog() override;
  void OnOK() override;
  const MessageMap* GetMessageMap() const override;

  CString m_Prompt, m_Caption, m_DefaultValue, m_Result;
  int m_TextWidth = 0, m_TextHeight = 0;
  int m_EditWidth = 0, m_EditHeight = 0, m_ButtonWidth = 0, m_ButtonHeight = 0;
  int m_LayoutReady = 0;

protected:
  LRESULT OnSize(WPARAM wParam, LPARAM lParam);
  void ApplyLayout();
  bool m_InLayout = false;
};

class CWriteVariableUserInputDlg : public CDialog {
public:
  explicit CWriteVariableUserInputDlg(CWnd* parent = nullptr);
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  void DoDataExchange(CDataExchange* pDX) override;

  CString m_Prompt;
  CString m_Value;
};

// The dialog templates of the run dialog and the prompts are registered once (any constructor of
// these dialogs does it; the rendering tool may call it directly).
void RegisterEngineDialogTemplates();
