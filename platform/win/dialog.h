// Dialogs built from the templates in resources/, and the dialog data exchange.
#pragma once
#include "platform/win/window.h"

class CDialog;

// Thrown by CDataExchange::Fail; caught by UpdateData, which then keeps the dialog open.
struct CUserException {};

// The dialog data exchange context. Save: controls -> members (with checks); load: members ->
// controls (no notifications are reported during the load, see CDialog::UpdateData).
class CDataExchange {
public:
  CDataExchange(CDialog* dlg, BOOL saveAndValidate) : m_pDlgWnd(dlg), m_bSaveAndValidate(saveAndValidate) {}
  CDialog* m_pDlgWnd;
  BOOL m_bSaveAndValidate;
  // Names the control the next exchange works on; a failure puts the focus there.
  HWND PrepareCtrl(int id);
  HWND PrepareEditCtrl(int id) { m_bEditLastControl = TRUE; return PrepareCtrl(id); }
  // Reports the failure: focus on the last prepared control (edit text selected), then throws.
  [[noreturn]] void Fail();
  HWND m_hWndLastControl = nullptr;
  BOOL m_bEditLastControl = FALSE;
};

// The platform's data-exchange messages (string numbers; texts are the layer's own unless the
// string table has them).
#define AFX_IDP_PARSE_INT 61712
#define AFX_IDP_PARSE_REAL 61713
#define AFX_IDP_PARSE_INT_RANGE 61714
#define AFX_IDP_PARSE_REAL_RANGE 61715
#define AFX_IDP_PARSE_STRING_SIZE 61716
#define AFX_IDP_PARSE_RADIO_BUTTON 61717
#define AFX_IDP_PARSE_BYTE 61718
#define AFX_IDP_PARSE_UINT 61719
#define AFX_IDP_PARSE_DATETIME 61720

class CWnd;
class CIPAddressCtrl;

void DDX_Text(CDataExchange* pDX, int id, CString& value);
void DDX_Text(CDataExchange* pDX, int id, int& value);        // 61712 when no integer
void DDX_Text(CDataExchange* pDX, int id, long& value);
void DDX_Text(CDataExchange* pDX, int id, UINT& value);       // 61719 when no unsigned number
void DDX_Text(CDataExchange* pDX, int id, unsigned long& value);
void DDX_Text(CDataExchange* pDX, int id, unsigned short& value);
void DDX_Text(CDataExchange* pDX, int id, short& value);
void DDX_Text(CDataExchange* pDX, int id, BYTE& value);       // 61718
void DDX_Text(CDataExchange* pDX, int id, double& value);     // 61713 ("C" locale)
void DDX_Check(CDataExchange* pDX, int id, int& value);       // 0, 1, 2 (indeterminate)
void DDX_Radio(CDataExchange* pDX, int id, int& value);       // id: first button of the group; -1 none
void DDX_CBIndex(CDataExchange* pDX, int id, int& index);
void DDX_CBString(CDataExchange* pDX, int id, CString& value);
void DDX_LBIndex(CDataExchange* pDX, int id, int& index);
void DDX_Control(CDataExchange* pDX, int id, CWnd& control);  // binds the member to the control
void DDX_IPAddress(CDataExchange* pDX, int id, DWORD& address);  // host order, first field highest

// Range checks: on save only; show 61714 (int) / 61715 (double) / 61716 (length) and fail.
void DDV_MinMaxInt(CDataExchange* pDX, int value, int minVal, int maxVal);
void DDV_MinMaxLong(CDataExchange* pDX, long value, long minVal, long maxVal);
void DDV_MinMaxUInt(CDataExchange* pDX, UINT value, UINT minVal, UINT maxVal);
void DDV_MinMaxDWord(CDataExchange* pDX, DWORD value, DWORD minVal, DWORD maxVal);
void DDV_MinMaxByte(CDataExchange* pDX, BYTE value, BYTE minVal, BYTE maxVal);
void DDV_MinMaxDouble(CDataExchange* pDX, double value, double minVal, double maxVal);
void DDV_MaxChars(CDataExchange* pDX, const CString& value, int maxChars);

// A dialog. Modal: DoModal builds the widgets from template m_nIDTemplate, sends WM_INITDIALOG
// (OnInitDialog), runs a nested loop until EndDialog and destroys the widgets again. The object
// may be built on any thread; DoModal from a worker runs on the main thread and blocks the worker.
// With nobody at the screen and no scripted answer the dialog presses its default button at once.
class CDialog : public CWnd {
public:
  explicit CDialog(UINT templateId = 0, CWnd* parent = nullptr);
  ~CDialog() override;

  virtual INT_PTR DoModal();
  // Modeless: builds and shows the dialog; DestroyWindow ends it.
  BOOL Create(UINT templateId, CWnd* parent = nullptr);
  void EndDialog(int result);

  virtual BOOL OnInitDialog();  // default: UpdateData(FALSE); TRUE gives the first control the focus
  virtual void OnOK();          // default: UpdateData(TRUE), then EndDialog(IDOK)
  virtual void OnCancel();      // default: EndDialog(IDCANCEL)
  // Exchange members and controls; FALSE when a check failed (the dialog stays open).
  BOOL UpdateData(BOOL saveAndValidate = TRUE);
  virtual void DoDataExchange(CDataExchange* pDX) { (void)pDX; }
  // Called once after UpdateData(FALSE) wrote the members into the controls (no control reported
  // a change during that transfer): the place for the dialog's enabling rule.
  virtual void OnDataLoaded() {}

  void GotoDlgCtrl(CWnd* control);
  void NextDlgCtrl();
  void SetDefID(UINT id);
  DWORD GetDefID() const;
  BOOL IsModal() const { return m_modal; }
  // A modal dialog whose loop runs without its window ever being shown (the window of a run that
  // shows none): set before DoModal. Its controls are built and work as in a shown one.
  void SetModalUnseen(BOOL unseen) { m_unseen = unseen != FALSE; }
  BOOL IsModalUnseen() const { return m_unseen; }
  // True while UpdateData(FALSE) writes members into controls.
  BOOL IsLoadingData() const { return m_loading > 0; }

  // Dialog units -> pixels with the dialog's font.
  void MapDialogRect(LPRECT rect) const;

  const MessageMap* GetMessageMap() const override;
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

  UINT m_nIDTemplate;
  UINT m_nIDHelp;
  CWnd* m_pParentWnd;

protected:
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
  friend struct WinLayerAccess;
  bool m_modal = false;
  bool m_unseen = false;
  int m_loading = 0;
  int m_result = 0;
  void* m_impl = nullptr;  // the layer's dialog state (main thread only)
};

// TRUE for a dialog shown with nobody at the screen and no scripted answer (decided when its
// modal loop starts; FALSE before): a dialog that has no default answer ends itself then.
BOOL IsAnsweredByNobody(HWND dlg);

// The help hook: F1 in a dialog sends WM_HELP to it; unhandled, it goes to the parent, and at a
// top-level dialog the hook is called with 0x20000 + the template number (0 when none). The
// application installs the hook; without one nothing happens.
typedef void (*PFN_HELP_HOOK)(HWND hWnd, DWORD_PTR contextId);
void SetHelpHook(PFN_HELP_HOOK hook);
#define HID_BASE_RESOURCE 0x20000u
