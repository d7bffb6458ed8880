// CXclRunWindows: the windows a run shows itself in: the run window or the user-mode window with
// the main window that owns it, the user-mode status controls, the output list, the command and
// total bars and the stop button. The part only shows; what is shown comes from the interpreter
// and its output part.
//
// Threads: the windows are given on the main thread before the run starts and stay until the
// interpreter is destroyed. Every call that touches a window is made on the main thread (the
// worker hands such calls over); the worker only reads the window pointers, to hand them on.
#pragma once
#include <array>

#include "platform/arrays.h"
#include "platform/cstring.h"
#include "platform/types.h"

class CButton;
class CCustomModeDlg;
class CListCtrl;
class CProgressCtrl;
class CRunDlg;
class CWnd;

class CXclRunWindows {
public:
  // ---- set-up -----------------------------------------------------------------------------------
  void SetOwner(CWnd* owner) { m_Owner = owner; }
  void SetCustomMode(CCustomModeDlg* dlg, CWnd* window) {
    m_CustomModeDlg = dlg;
    m_CustomModeWnd = window;
  }
  void SetRunDlg(CRunDlg* dlg) { m_RunDlg = dlg; }
  void SetStatusControls(CWnd* statusLine, CWnd* connectionStatus, CWnd* plcInfo);
  // The output list (with its column's starting width), the bars and the stop button.
  void Bind(CListCtrl* outputList, int columnWidth, CProgressCtrl* commandBar, CProgressCtrl* totalBar,
            CWnd* stopButton);
  // Main thread: an empty output list whose column fills it, both bars at 0.
  void ResetControls();

  CRunDlg* RunDlg() const { return m_RunDlg; }
  // The owner of the step's dialogs: the user-mode window, else the run window.
  CWnd* DialogOwner() const;
  // The owner of a Choice prompt: the run window, else the user-mode window, else the main window.
  CWnd* PromptOwner() const;
  // The user-mode window's own window handle (nullptr without one).
  HWND CustomModeHwnd() const;

  // ---- what the windows show (main thread) ----------------------------------------------------------
  // The title of the run: in user mode on the user-mode and the main window, else on the run window.
  void ShowTitle(const CString& text, BOOL userMode);
  void SetStopButton(UINT stringId, BOOL enable);
  // The user-mode window's status line, its ready state (0: busy), its online indicator with the
  // connection and controller texts.
  void ShowStatusLine(const CString& text);
  void SetCustomModeReady(int ready);
  // The user-mode window closes as its cancel does once no run goes on.
  void CloseCustomMode();
  void ShowUserModeStatus(BOOL online, const CString& connection, const CString& controller);
  // The bars; a bar that is not there (or gone) is left alone.
  void SetCommandBar(int position);
  void SetTotalBar(int position);
  int CommandBarPosition() const;  // 0 without a bar
  CProgressCtrl* CommandBar() const { return m_CommandBar; }
  // The output list holds rows now: first is where the rows written since the last update begin
  // (before dropped rows went from the front). The newest row is selected and in view, the column
  // as wide as the widest new row.
  void ShowOutputRows(const CStringArray& rows, int first, int dropped);

private:
  void SelectOutputRow(int row);
  void FitOutputColumn(const CStringArray& rows, int row);

  CWnd* m_Owner = nullptr;
  CCustomModeDlg* m_CustomModeDlg = nullptr;
  CWnd* m_CustomModeWnd = nullptr;
  CRunDlg* m_RunDlg = nullptr;
  CWnd* m_StatusLine = nullptr;
  CWnd* m_ConnectionStatus = nullptr;
  CWnd* m_PlcInfo = nullptr;
  CListCtrl* m_OutputList = nullptr;
  CProgressCtrl* m_CommandBar = nullptr;
  CProgressCtrl* m_TotalBar = nullptr;
  CButton* m_StopButton = nullptr;
  int m_OutputColumnWidth = 0;
  // The output list's width of each printable ASCII character (0: not measured yet).
  std::array<int, 128> m_OutputCharWidths{};
  // The index of the last selected output row, shared by all runs (-1 none).
  static int s_SelectedOutputRow;
};
