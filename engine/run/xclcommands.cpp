/*
 * Runs the commands that compare values, read a variable, ask for a text, show a message box and
 * pass a setting to another window. Each Execute does its work, copies the result code, calls
 * NotifyDone and returns the copy. The variable and prompt commands also reach the run through the
 * manager, for its variables, its last result or its break-off. The prompts are modal: Execute
 * stays inside them until they close, and a cancelled one sets the abort flag while the result
 * code stays 0.
 */
#include "engine/run/xclcommands.h"

#include <cstdlib>

#include "core/versions.h"
#include "engine/run/ilmanager.h"
#include "engine/run/prompts.h"
#include "engine/run/qaperrors.h"
#include "engine/run/scriptvars.h"
#include "engine/parse/xclline.h"
#include "platform/win/msgbox.h"
#include "resources/str_engine.h"

// ---- Compare ----------------------------------------------------------------------------------------

XCLC_Compare::XCLC_Compare(const TCompareParams& p, int lineIndex, HWND owner)
    : CXCLCommand(lineIndex, owner), m_Type(p.type), m_Value1(p.value1), m_Value2(p.value2) {}

namespace {

// The C library's reading of a 64-bit decimal number: blanks, sign, digits up to the first other
// character (0 when none); wraps like an unsigned accumulation instead of overflowing.
int64_t ReadInt64(const CString& text) {
  const char* s = text.GetString();
  while (*s == ' ' || *s == '\t' || *s == '\n' || *s == '\r' || *s == '\f' || *s == '\v') ++s;
  bool negative = false;
  // The sign is stepped over whether it is plus or minus; only a minus sets the flag.
  if (*s == '+' || *s == '-') negative = *s++ == '-';
  uint64_t v = 0;
  while (*s >= '0' && *s <= '9') v = v * 10u + static_cast<uint64_t>(*s++ - '0');
  // Negates modulo 2^64: "-1" becomes the value with all bits set, which the unsigned comparison
  // then cuts to 4294967295.
  if (negative) v = 0u - v;
  return static_cast<int64_t>(v);
}

template <class T>
CString Ordered(T a, T b) {
  if (a == b) return "0";
  if (a > b) return "1";
  if (a < b) return "-1";
  // Reached only when the values have no order, as when atof has read "nan"; the result is then
  // empty.
  return "";
}

}  // namespace

CString XCLC_Compare::CompareValues(int type, const CString& value1, const CString& value2) {
  switch (type) {
    case XCL_COMPARE_INTEGER:
      return Ordered(XclAtoi(value1), XclAtoi(value2));
    case XCL_COMPARE_UNSIGNED:
      // Only the low 32 bits count: "4294967297" is read as 1 and equals "1", while "-1" is
      // greater than "1".
      return Ordered(static_cast<uint32_t>(ReadInt64(value1)), static_cast<uint32_t>(ReadInt64(value2)));
    case XCL_COMPARE_STRING: {
      int c = value1.Compare(value2);
      return c == 0 ? "0" : (c > 0 ? "1" : "-1");
    }
    case XCL_COMPARE_DOUBLE:
      // atof stops at the first character that does not fit, so "1.5x" equals "1.5", and a text
      // without a number counts as 0.
      return Ordered(std::atof(value1.GetString()), std::atof(value2.GetString()));
    case XCL_COMPARE_VERSION: {
      SWVersion a(value1.GetString()), b(value2.GetString());
      int c = a.Compare(b);
      // Only exactly 1 means greater; any other value but 0 gives "-1".
      return c == 0 ? "0" : (c == 1 ? "1" : "-1");
    }
    default:
      return "";
  }
}

int XCLC_Compare::Execute() {
  m_ResultText = CompareValues(m_Type, m_Value1, m_Value2);
  // Taken before NotifyDone, because the object may be deleted once its done call has returned.
  int code = m_ResultCode;
  NotifyDone();
  return code;
}

// ---- GetVar ----------------------------------------------------------------------------------

XCLC_GetVar::XCLC_GetVar(const TGetVarParams& p, CILManager* manager, int lineIndex, HWND owner)
    : CXCLCommand(lineIndex, owner), m_Name(p.name), m_Manager(manager) {}

int XCLC_GetVar::Execute() {
  CString value;
  if (m_Manager->GetVariableTable().GetVariable(m_Name, value)) {
    m_ResultText = value;
    m_Manager->SetResult(value);
  } else {
    // A missing variable leaves XCLLastResult as it was; only this object carries the message and
    // code 1.
    m_ResultCode = 1;
    AfxFormatString1(m_ResultText, IDS_NAMED_VARIABLE_MISSING, m_Name);
  }
  int code = m_ResultCode;
  NotifyDone();
  return code;
}

// ---- InputBox ----------------------------------------------------------------------------------------

XCLC_InputBox::XCLC_InputBox(const TInputBoxParams& p, CILManager* manager, int lineIndex, HWND owner)
    : CXCLCommand(lineIndex, owner),
      m_Prompt(p.prompt),
      m_Caption(p.caption),
      m_DefaultValue(p.defaultValue),
      m_Variable(p.variable),
      m_Manager(manager) {}

int XCLC_InputBox::Execute() {
  CInputBoxDlg dlg(CWnd::FromHandle(m_OwnerWindow));
  CString prompt = m_Prompt;
  // The script writes a line break as the four characters \r\n; they are turned into a real one
  // before measuring, so that the size fits the lines shown.
  prompt.Replace("\\r\\n", "\r\n");
  int width = 0, height = 0;
  MeasurePromptText(m_OwnerWindow, prompt, &width, &height);
  dlg.SetPrompt(prompt);
  dlg.SetCaption(m_Caption);
  dlg.SetDefaultValue(m_DefaultValue);
  dlg.SetTextSize(width, height);
  // A break-off closes the prompt: the line then has no answer.
  if (dlg.DoModal() == IDOK && !m_Manager->IsAborted()) {
    CString text = dlg.GetResult();
    // Without a variable name the answer goes into the result text only.
    if (!m_Variable.IsEmpty()) m_Manager->GetVariableTable().SetVariable(m_Variable, text);
    m_ResultText = text;
  } else {
    // The variable keeps its old value and the result text stays empty, so the flag is what tells
    // this from an empty answer given with OK.
    m_AbortFlag = 1;
  }
  int code = m_ResultCode;
  NotifyDone();
  return code;
}

// ---- MessageBox --------------------------------------------------------------------------------------

XCLC_MessageBox::XCLC_MessageBox(const TMessageBoxParams& p, CILManager* manager, int lineIndex, HWND owner)
    : CXCLCommand(lineIndex, owner),
      m_Icon(p.icon),
      m_Text(p.text),
      m_Caption(p.caption),
      m_Buttons(p.buttons),
      m_Manager(manager) {}

// Icon and buttons are chosen independently and joined: a warning with yes and no gives
// MB_ICONWARNING | MB_YESNO. An unknown icon shows none, and unknown buttons fall back to OK.
UINT XCLC_MessageBox::StyleOf(int icon, int buttons) {
  UINT style = 0;
  switch (icon) {
    case XCL_MBICON_INFO: style |= MB_ICONINFORMATION; break;
    case XCL_MBICON_WARNING: style |= MB_ICONWARNING; break;
    case XCL_MBICON_ERROR: style |= MB_ICONERROR; break;
    case XCL_MBICON_QUESTION: style |= MB_ICONQUESTION; break;
    default: break;
  }
  switch (buttons) {
    case XCL_MBBUTTONS_OK_CANCEL: style |= MB_OKCANCEL; break;
    case XCL_MBBUTTONS_RETRY_CANCEL: style |= MB_RETRYCANCEL; break;
    case XCL_MBBUTTONS_YES_NO: style |= MB_YESNO; break;
    case XCL_MBBUTTONS_YES_NO_CANCEL: style |= MB_YESNOCANCEL; break;
    default: style |= MB_OK; break;
  }
  return style;
}

int XCLC_MessageBox::Execute() {
  CString text = m_Text;
  text.Replace("\\r\\n", "\n");
  int answer = ::MessageBox(m_OwnerWindow, text, m_Caption, StyleOf(m_Icon, m_Buttons));
  // Checked after the box has closed, since the run can be broken off while it is open; the answer
  // is then not looked at.
  if (m_Manager->IsAborted()) {
    // The break-off closed the box: no answer and no result for the line.
    m_AbortFlag = 1;
    int code = m_ResultCode;
    NotifyDone();
    return code;
  }
  switch (answer) {
    case IDOK: m_ResultText = "OK"; break;
    case IDCANCEL:
      m_ResultText = "CANCEL";
      // Unlike in the input box, a cancel is both an answer and an abort: "CANCEL" also becomes
      // the last result below.
      m_AbortFlag = 1;
      break;
    case IDRETRY: m_ResultText = "RETRY"; break;
    case IDYES: m_ResultText = "YES"; break;
    case IDNO: m_ResultText = "NO"; break;
    default: break;
  }
  m_Manager->SetResult(m_ResultText);
  int code = m_ResultCode;
  NotifyDone();
  return code;
}

// ---- CustomModeSettings ------------------------------------------------------------------------------

CXCLC_CustomModeSettings::CXCLC_CustomModeSettings(int showOnlineStatus, HWND customModeWnd, int lineIndex, HWND owner)
    : CXCLCommand(lineIndex, owner), m_ShowOnlineStatus(showOnlineStatus), m_CustomModeWnd(customModeWnd) {}

int CXCLC_CustomModeSettings::Execute() {
  int32_t value = m_ShowOnlineStatus;
  COPYDATASTRUCT data;
  data.dwData = 0;
  data.cbData = 4;
  // Points to a local, which is enough because SendMessage returns only after the receiver has
  // handled the data; cbData is the size of this int32_t.
  data.lpData = &value;
  ::SendMessage(m_CustomModeWnd, WM_COPYDATA, reinterpret_cast<WPARAM>(m_OwnerWindow), reinterpret_cast<LPARAM>(&data));
  int code = m_ResultCode;
  NotifyDone();
  return code;
}
