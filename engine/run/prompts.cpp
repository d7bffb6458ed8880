/*
 * Runs three dialogs that ask the user for a value and keep it in a member for the caller to read
 * after IDOK. The choice and input dialogs take a text size from the caller, record the size of
 * their own controls in OnInitDialog and then arrange themselves through one shared layout
 * function whenever WM_SIZE arrives. Their m_LayoutReady flag holds the layout back until those
 * sizes are known. The third dialog keeps the layout of its template and moves its text through
 * DDX.
 */
#include "engine/run/prompts.h"

#include <mutex>

#include "engine/run/engineglue.h"
#include "platform/restypes.h"
#include "resources/dlg_run.h"

// Each dialog constructor calls this, so the templates are in place before a dialog window is
// created. call_once also makes a second thread wait until the first registration is complete.
void RegisterEngineDialogTemplates() {
  static std::once_flag once;
  std::call_once(once, []() { RegisterDialogTemplates(g_EngineDialogTemplates, g_EngineDialogTemplateCount); });
}

int ScalePromptWidth(int measuredWidth, int dpi) {
  if (dpi <= 0) dpi = 96;
  // The factor is cut to a whole number before use: 97 dpi gives 72, not 72.75, so a width of 400
  // becomes 28800 / 97 = 296, plus 5 = 301. Multiplying before dividing matters, since k / dpi
  // alone would be 0 in integers.
  int k = static_cast<int>(0.75 * dpi);
  return measuredWidth * k / dpi + 5;
}

void MeasurePromptText(HWND window, const CString& text, int* textWidth, int* textHeight) {
  int width = 0, height = 0, dpi = 96;
  EngineMeasureText(window, text, &width, &height, &dpi);
  // Either output pointer may be null when the caller needs just one of the sizes.
  if (textWidth) *textWidth = ScalePromptWidth(width, dpi);
  if (textHeight) *textHeight = height;
}

namespace {

// Window rectangles are in screen coordinates, but only width and height are taken, so no
// conversion to the dialog's client area is needed.
void MeasureChild(CWnd* dlg, int id, int* w, int* h) {
  CRect r;
  CWnd* child = dlg->GetDlgItem(id);
  if (child) child->GetWindowRect(&r);
  *w = r.Width();
  *h = r.Height();
}

// The shared layout of the two self-sizing prompts: question on top, the input control below it,
// OK on the left and Cancel on the right under it.
void LayoutPrompt(CDialog* dlg, int inputId, int textWidth, int textHeight, int inputHeight, int buttonWidth,
                  int buttonHeight) {
  CRect window;
  dlg->GetWindowRect(&window);
  CRect client;
  dlg->GetClientRect(&client);
  // The window's frame comes on top of what it shows: below the buttons the same margin as above
  // the question, whatever frame the window system draws (none at all without a window manager).
  const int frameH = window.Height() - client.Height();
  const int margin = 10;
  // The 20 is the margin above the question plus a gap of 10 under the input. With a text height
  // of 32 and an input height of 24, the input spans 42 to 66 and the buttons start at 76.
  const int buttonsTop = textHeight + inputHeight + 20;
  dlg->MoveWindow(window.left, window.top, textWidth + 20, frameH + buttonsTop + buttonHeight + margin, TRUE);
  if (CWnd* c = dlg->GetDlgItem(IDC_PROMPT_TEXT)) c->MoveWindow(margin, margin, textWidth, textHeight, TRUE);
  if (CWnd* c = dlg->GetDlgItem(inputId)) c->MoveWindow(margin, textHeight + margin, textWidth - 10, inputHeight, TRUE);
  if (CWnd* c = dlg->GetDlgItem(IDOK)) c->MoveWindow(10, buttonsTop, buttonWidth, buttonHeight, TRUE);
  // Cancel is aligned by its right edge with the input control, which also ends at textWidth. For
  // a width of 250 and buttons of 75, OK spans 10 to 85 and Cancel 175 to 250.
  if (CWnd* c = dlg->GetDlgItem(IDCANCEL))
    c->MoveWindow(textWidth - buttonWidth, buttonsTop, buttonWidth, buttonHeight, TRUE);
}

}  // namespace

// ---- Choice ---------------------------------------------------------------------------------------

CChoiceResultDlg::CChoiceResultDlg(CWnd* parent) : CDialog(IDD_CHOICE_RESULT, parent) { RegisterEngineDialogTemplates(); }

const MessageMap* CChoiceResultDlg::GetMessageMap() const {
  static const MessageMap map(CDialog::GetMessageMap(), {msgmap::Message(WM_SIZE, &CChoiceResultDlg::OnSize)});
  return &map;
}

// Fills the list, then collects the sizes the layout needs; m_LayoutReady may be set only after
// both MeasureChild calls, because ApplyLayout passes their results on.
BOOL CChoiceResultDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  SendDlgItemMessage(IDC_CHOICE_COMBO, CB_RESETCONTENT);
  for (int i = 0; i < m_Choices.GetSize(); ++i)
    SendDlgItemMessage(IDC_CHOICE_COMBO, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(m_Choices[i].GetString()));
  SendDlgItemMessage(IDC_CHOICE_COMBO, CB_SETCURSEL, 0);
  if (m_TextWidth < 250) m_TextWidth = 250;
  MeasureChild(this, IDC_CHOICE_COMBO, &m_ComboWidth, &m_ComboHeight);
  MeasureChild(this, IDOK, &m_ButtonWidth, &m_ButtonHeight);
  SetDlgItemText(IDC_PROMPT_TEXT, m_Question);
  m_LayoutReady = 1;
  // Sizes that arrived before the flag was set were not laid out, so this message forces the first
  // layout.
  SendMessage(WM_SIZE, 0, 0);
  if (CWnd* combo = GetDlgItem(IDC_CHOICE_COMBO)) combo->SetFocus();
  SetForegroundWindow();
  return TRUE;
}

LRESULT CChoiceResultDlg::OnSize(WPARAM wParam, LPARAM lParam) {
  LRESULT r = DefWindowProc(WM_SIZE, wParam, lParam);
  if (m_LayoutReady) ApplyLayout();
  return r;
}

void CChoiceResultDlg::ApplyLayout() {
  // Moving the dialog inside LayoutPrompt can send WM_SIZE straight back here; without this guard
  // the layout would call itself again.
  if (m_InLayout) return;
  m_InLayout = true;
  LayoutPrompt(this, IDC_CHOICE_COMBO, m_TextWidth, m_TextHeight, m_ComboHeight, m_ButtonWidth, m_ButtonHeight);
  m_InLayout = false;
}

// With nothing selected CB_GETCURSEL returns -1, and the dialog still ends with IDOK but an empty
// m_Selection.
void CChoiceResultDlg::OnOK() {
  m_Selection = "";
  int sel = static_cast<int>(SendDlgItemMessage(IDC_CHOICE_COMBO, CB_GETCURSEL));
  if (sel >= 0) {
    int len = static_cast<int>(SendDlgItemMessage(IDC_CHOICE_COMBO, CB_GETLBTEXTLEN, static_cast<WPARAM>(sel)));
    if (len > 0) {
      // CB_GETLBTEXTLEN does not count the terminating null, which CB_GETLBTEXT writes too: a text
      // of 5 characters needs a buffer of 6.
      std::string buffer(static_cast<size_t>(len) + 1, '\0');
      SendDlgItemMessage(IDC_CHOICE_COMBO, CB_GETLBTEXT, static_cast<WPARAM>(sel), reinterpret_cast<LPARAM>(buffer.data()));
      m_Selection = buffer.c_str();
    }
  }
  EndDialog(IDOK);
}

// ---- InputBox -------------------------------------------------------------------------------------

CInputBoxDlg::CInputBoxDlg(CWnd* parent) : CDialog(IDD_INPUT_BOX, parent) { RegisterEngineDialogTemplates(); }

const MessageMap* CInputBoxDlg::GetMessageMap() const {
  static const MessageMap map(CDialog::GetMessageMap(), {msgmap::Message(WM_SIZE, &CInputBoxDlg::OnSize)});
  return &map;
}

BOOL CInputBoxDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  // The minimum is applied before the first layout, so a short prompt still leaves room for the
  // input and both buttons.
  if (m_TextWidth < 250) m_TextWidth = 250;
  MeasureChild(this, IDC_INPUT_EDIT, &m_EditWidth, &m_EditHeight);
  MeasureChild(this, IDOK, &m_ButtonWidth, &m_ButtonHeight);
  SetDlgItemText(IDC_PROMPT_TEXT, m_Prompt);
  SetDlgItemText(IDC_INPUT_EDIT, m_DefaultValue);
  SetWindowText(m_Caption);
  m_LayoutReady = 1;
  SendMessage(WM_SIZE, 0, 0);
  if (CWnd* edit = GetDlgItem(IDC_INPUT_EDIT)) edit->SetFocus();
  SetForegroundWindow();
  return TRUE;
}

LRESULT CInputBoxDlg::OnSize(WPARAM wParam, LPARAM lParam) {
  LRESULT r = DefWindowProc(WM_SIZE, wParam, lParam);
  if (m_LayoutReady) ApplyLayout();
  return r;
}

void CInputBoxDlg::ApplyLayout() {
  if (m_InLayout) return;
  m_InLayout = true;
  LayoutPrompt(this, IDC_INPUT_EDIT, m_TextWidth, m_TextHeight, m_EditHeight, m_ButtonWidth, m_ButtonHeight);
  m_InLayout = false;
}

void CInputBoxDlg::OnOK() {
  // A failed data exchange leaves the dialog open and m_Result unchanged.
  if (!UpdateData(TRUE)) return;
  GetDlgItemText(IDC_INPUT_EDIT, m_Result);
  EndDialog(IDOK);
}

// ---- WriteVariableUser ----------------------------------------------------------------------------

CWriteVariableUserInputDlg::CWriteVariableUserInputDlg(CWnd* parent) : CDialog(IDD_WRITE_VARIABLE_USER, parent) {
  RegisterEngineDialogTemplates();
}

BOOL CWriteVariableUserInputDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  return TRUE;
}

// Serves both directions: the base OnInitDialog puts the members into the controls, and
// UpdateData(TRUE) in OnOK reads them back.
void CWriteVariableUserInputDlg::DoDataExchange(CDataExchange* pDX) {
  DDX_Text(pDX, IDC_PROMPT_TEXT, m_Prompt);
  DDX_Text(pDX, IDC_INPUT_EDIT, m_Value);
}

void CWriteVariableUserInputDlg::OnOK() {
  if (!UpdateData(TRUE)) return;
  EndDialog(IDOK);
}

// Ends without a data exchange, so m_Value keeps what it held before and an edited text is
// dropped.
void CWriteVariableUserInputDlg::OnCancel() { EndDialog(IDCANCEL); }
