// CCustomModeDlg: the operator's window of the user mode. Its menu bar comes from the Menu lines
// of one command list; when it opens it runs the lines before the list's first Menu line, and
// each menu command runs its one command line in the window's own interpreter. It shows the
// output, the progress of the command and of the run, ready or busy, and the connection state.
//
// While a run goes on the menus, "B&eenden" and the close box are greyed, Alt+F4 is swallowed,
// and Escape (or any other cancel) stops the run instead of closing the window. With nobody at
// the screen the window has no default button, runs its start-up lines and then closes.
#pragma once
#include "engine/run/custommenu.h"
#include "engine/run/ilmanager.h"
#include "platform/win/controls.h"
#include "platform/win/ctlcolor.h"
#include "platform/win/dialog.h"
#include "platform/win/frame.h"

#define CUSTOM_MODE_COLUMN_WIDTH 580
#define CUSTOM_COLOR_ONLINE 0xFF0000u
#define CUSTOM_COLOR_OFFLINE 0x3200FFu
#define CUSTOM_COLOR_READY 0x008000u
#define CUSTOM_COLOR_BUSY 0x0000FFu

class CCustomModeDlg : public CDialog {
public:
  explicit CCustomModeDlg(CWnd* parent = nullptr);
  ~CCustomModeDlg() override;

  // The hidden main frame: owner of the dialogs the interpreter opens.
  void SetMainWnd(CWnd* wnd) { m_pMainWnd = wnd; }
  void SetFilePath(LPCTSTR path) { m_FilePath = path ? path : ""; }
  // Called by the interpreter (marshalled to the window's thread): busy at each line, ready at
  // the end of a run.
  void SetReady(int ready);
  // Called by the online-status update.
  void SetOnline(int online);
  // Shows or hides the connection groups; the window's height changes by the group's height.
  void ShowConnectionInfo(int show);

  const MessageMap* GetMessageMap() const override;
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL PreTranslateMessage(MSG* msg) override;
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;

  const TCustomMenuCommands& GetMenuCommands() const { return m_Commands; }
  const TCustomPopupMenus& GetPopupMenus() const { return m_Popups; }
  CILManager& GetManager() { return m_Manager; }
  CMenu& GetMenuBar() { return m_Menu; }
  int IsReady() const { return m_Ready; }
  int IsOnline() const { return m_Online; }

  CStatic m_ReadyText;
  CButton m_StopButton;
  CStatic m_PlcInfo;
  CStatic m_ConnectionText;
  CProgressCtrl m_CommandProgress;
  CProgressCtrl m_TotalProgress;
  CStatic m_CommandText;
  CListCtrl m_OutputList;
  CStatic m_ConnectionGroup;
  CStatic m_PlcGroup;

protected:
  void OnExit();
  void OnDestroy();
  HBRUSH OnCtlColor(CCtlColorDC* dc, CWnd* control, UINT ctlColor);
  void OnStop();
  LRESULT OnContextMenu(WPARAM wParam, LPARAM lParam);
  void OnClearOutput();
  void OnGetDispInfo(NMHDR* hdr, LRESULT* result);
  LRESULT OnCopyData(WPARAM wParam, LPARAM lParam);
  LRESULT OnAutoClose(WPARAM wParam, LPARAM lParam);
  void RunMenuCommand(const TCustomMenuCommand& command);
  void OnInitMenuPopup(CMenu* popup);
  // Greys or enables the commands the menu bar holds directly and redraws it.
  void UpdateBarCommands();
  const TCustomMenuCommand* FindCommand(UINT id) const;

private:
  HICON m_hIcon = nullptr;
  CString m_FilePath;
  CMenu m_Menu;
  TCustomMenuCommands m_Commands;
  TCustomPopupMenus m_Popups;
  CILManager m_Manager;
  CFont m_BoldFont;
  int m_Online = 0;
  int m_Ready = 1;
  int m_ConnectionInfoShown = 1;
  CWnd* m_pMainWnd = nullptr;
  CRect m_ConnectionGroupRect;
  int m_InitialRun = 0;  // the start-up lines are running
  int m_RunActive = 0;   // a run was started and has not reached its end line
};
