// The options dialog (171) with its general (288) and CompactFlash-creation (2070) pages.
#pragma once
#include "core/settings.h"
#include "platform/win/controls.h"
#include "platform/win/dialog.h"

class COptionsDlg;

class COptionsGeneralPage : public CPropertyPage {
public:
  COptionsGeneralPage();
  BOOL OnInitDialog() override;
  // Reads the controls into the values; a field that is no number keeps its value (the
  // platform's message says so).
  void ReadControls();
  void WriteControls();
  void UpdateEnabling();
  void LoadDefaults();
  COptionsDlg* m_pOptions = nullptr;
  int m_CreateLogFile = 1;
  CString m_LogFileName;
  int m_OverwriteLogFile = 0;
  int m_TimeOut = 60;
  int m_RetryTime = 0;
  int m_OnErrorBreak = 1;
  int m_StripLibraryInfo = 0;

protected:
  const MessageMap* GetMessageMap() const override;
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
  void OnChange();
  void OnCreateLogClicked();
  void OnBrowse();
  void OnDefaults();
};

class COptionsCFCreationPage : public CPropertyPage {
public:
  COptionsCFCreationPage();
  BOOL OnInitDialog() override;
  void ReadControls();
  void WriteControls();
  COptionsDlg* m_pOptions = nullptr;
  int m_SaveType = -1;
  int m_KeepTempFiles = -1;
  int m_QuickFormat = 1;

protected:
  const MessageMap* GetMessageMap() const override;
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
  void OnChange();
  void OnDefaults();
};

class COptionsDlg : public CDialog {
public:
  explicit COptionsDlg(CWnd* parent = nullptr);
  BOOL OnInitDialog() override;
  void OnOK() override;
  void EnableApply(BOOL enable);
  // Validates the values of both pages and writes them; FALSE (with the message shown) when a
  // check or the write failed.
  BOOL ValidateAndSave();
  CPropertySheet m_Sheet;
  COptionsGeneralPage m_General;
  COptionsCFCreationPage m_CFCreation;
  CSettingsStore m_Store;

protected:
  const MessageMap* GetMessageMap() const override;
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
  void OnApply();
};
