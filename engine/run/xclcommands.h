// The value and dialog command objects: Compare, GetVar, InputBox, MessageBox,
// GetModuleVersion and the user-mode settings. All run on the window's thread; all but
// GetModuleVersion finish inside Execute.
#pragma once
#include "engine/run/xclcommand.h"
#include "engine/parse/xclparams.h"

class CILManager;

class XCLC_Compare : public CXCLCommand {
public:
  XCLC_Compare(const TCompareParams& p, int lineIndex, HWND owner);
  int Execute() override;
  int Cancel() override { return m_ResultCode; }
  // "0" equal, "1" value1 greater, "-1" value1 less, "" for an unknown type or unordered doubles.
  static CString CompareValues(int type, const CString& value1, const CString& value2);

private:
  int32_t m_Type;
  CString m_Value1, m_Value2;
};

class XCLC_GetVar : public CXCLCommand {
public:
  XCLC_GetVar(const TGetVarParams& p, CILManager* manager, int lineIndex, HWND owner);
  int Execute() override;
  int Cancel() override { return m_ResultCode; }

private:
  CString m_Name;
  CILManager* m_Manager;
};

class XCLC_InputBox : public CXCLCommand {
public:
  XCLC_InputBox(const TInputBoxParams& p, CILManager* manager, int lineIndex, HWND owner);
  int Execute() override;
  int Cancel() override { return m_ResultCode; }

private:
  CString m_Prompt, m_Caption, m_DefaultValue, m_Variable;
  CILManager* m_Manager;
};

class XCLC_MessageBox : public CXCLCommand {
public:
  XCLC_MessageBox(const TMessageBoxParams& p, CILManager* manager, int lineIndex, HWND owner);
  int Execute() override;
  int Cancel() override { return m_ResultCode; }
  // The message-box style of an icon and a buttons code.
  static UINT StyleOf(int icon, int buttons);

private:
  int32_t m_Icon;
  CString m_Text, m_Caption;
  int32_t m_Buttons;
  CILManager* m_Manager;
};

class CXCLC_CustomModeSettings : public CXCLCommand {
public:
  CXCLC_CustomModeSettings(int showOnlineStatus, HWND customModeWnd, int lineIndex, HWND owner);
  int Execute() override;
  int Cancel() override { return m_ResultCode; }

private:
  int32_t m_ShowOnlineStatus;
  HWND m_CustomModeWnd;
};
