#include "engine/run/custommodedlg.h"

#include <cstring>

#include "core/fileutil.h"
#include "core/globals.h"
#include "engine/run/engineglue.h"
#include "controller/qapcomlib.h"
#include "platform/files.h"
#include "platform/handle.h"
#include "platform/win/app.h"
#include "platform/win/dialogmenu.h"
#include "platform/win/msgbox.h"
#include "resources/dlg_custommode.h"

// Closes the window once the start-up lines have run when nobody is at the screen.
#define WM_CUSTOMMODE_AUTOCLOSE (WM_USER + 16)

namespace {

// The command-list file's lines as the scan of Menu lines reads them.
void ReadListLines(const CString& path, CStringArray& lines) {
  CHandle file(::CreateFile(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return;  // no commands
  std::vector<char> buffer(4096);
  for (;;) {
    int more = ReadTextLine(file.Get(), buffer.data(), static_cast<int>(buffer.size()));
    if (more || buffer[0]) lines.Add(buffer.data());
    if (!more) break;
  }
}

int TopOf(HWND control) {
  RECT r{};
  ::GetWindowRect(control, &r);
  return r.top;
}

}  // namespace

CCustomModeDlg::CCustomModeDlg(CWnd* parent) : CDialog(IDD_CUSTOM_MODE, parent) { m_hIcon = LoadIcon(IDI_PROGRAM_ICON); }

CCustomModeDlg::~CCustomModeDlg() = default;

const MessageMap* CCustomModeDlg::GetMessageMap() const {
  static const MessageMap map(CDialog::GetMessageMap(),
                              {
                                  msgmap::Command(ID_CM_EXIT, &CCustomModeDlg::OnExit),
                                  msgmap::Simple(WM_DESTROY, &CCustomModeDlg::OnDestroy),
                                  msgmap::CtlColor(&CCustomModeDlg::OnCtlColor),
                                  msgmap::Command(IDC_CM_STOP, &CCustomModeDlg::OnStop),
                                  msgmap::Message(WM_CONTEXTMENU, &CCustomModeDlg::OnContextMenu),
                                  msgmap::Command(ID_CM_CLEAR_OUTPUT, &CCustomModeDlg::OnClearOutput),
                                  msgmap::Notify(LVN_GETDISPINFO, IDC_CM_OUTPUT, &CCustomModeDlg::OnGetDispInfo),
                                  msgmap::Message(WM_COPYDATA, &CCustomModeDlg::OnCopyData),
                                  msgmap::Message(WM_CUSTOMMODE_AUTOCLOSE, &CCustomModeDlg::OnAutoClose),
                              });
  return &map;
}

void CCustomModeDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_CM_READY, m_ReadyText);
  DDX_Control(pDX, IDC_CM_STOP, m_StopButton);
  DDX_Control(pDX, IDC_CM_PLC_INFO, m_PlcInfo);
  DDX_Control(pDX, IDC_CM_CONNECTION, m_ConnectionText);
  DDX_Control(pDX, IDC_CM_COMMAND_PROGRESS, m_CommandProgress);
  DDX_Control(pDX, IDC_CM_TOTAL_PROGRESS, m_TotalProgress);
  DDX_Control(pDX, IDC_CM_COMMAND_TEXT, m_CommandText);
  DDX_Control(pDX, IDC_CM_OUTPUT, m_OutputList);
  DDX_Control(pDX, IDC_CM_CONNECTION_GROUP, m_ConnectionGroup);
  DDX_Control(pDX, IDC_CM_PLC_GROUP, m_PlcGroup);
}

BOOL CCustomModeDlg::OnInitDialog() {
  // 1. The bar of menu 263; the button's top before the bar takes its room.
  CDialog::OnInitDialog();
  if (NoDisplay()) SetDefID(0);  // nobody is there to press it, and it would stop the run
  int buttonTop = TopOf(m_StopButton.m_hWnd);
  m_Menu.LoadMenu(IDR_CUSTOM_MODE_MENU);
  ::SetMenu(m_hWnd, &m_Menu);
  // 2.-7. The Menu lines become commands and popups.
  CStringArray lines;
  ReadListLines(m_FilePath, lines);
  BuildCustomMenuBar(lines, m_Menu, m_Commands, m_Popups);
  // 8. The bar again; a window whose button went down grows by as much.
  ::SetMenu(m_hWnd, &m_Menu);
  UpdateBarCommands();
  int grown = TopOf(m_StopButton.m_hWnd) - buttonTop;
  if (grown > 0) {
    CRect r;
    GetWindowRect(&r);
    MoveWindow(r.left, r.top, r.Width(), r.Height() + grown);
    CenterWindow();
  }
  // 9.
  m_ConnectionGroup.GetWindowRect(&m_ConnectionGroupRect);
  ScreenToClient(&m_ConnectionGroupRect);
  // 10. Caption with the list's file name.
  CString name = m_FilePath.Mid(m_FilePath.ReverseFind('\\') + 1);
  CString caption;
  AfxFormatString1(caption, IDS_CUSTOM_MODE_CAPTION, name);
  SetWindowText(caption);
  // 11. The status texts in bold.
  m_BoldFont.CreatePixelFont(16, 0, "Arial", FW_BOLD);
  m_ReadyText.SetFont(&m_BoldFont);
  m_ConnectionText.SetFont(&m_BoldFont);
  m_PlcInfo.SetFont(&m_BoldFont);
  // 12. Output list.
  m_OutputList.InsertColumn(0, "Output", LVCFMT_LEFT, CUSTOM_MODE_COLUMN_WIDTH);
  m_OutputList.SetExtendedStyle(m_OutputList.GetExtendedStyle() | LVS_EX_FULLROWSELECT);
  m_Manager.m_OutputLines.RemoveAll();
  CString ready;
  ready.LoadString(IDS_CUSTOM_MODE_READY);
  m_ReadyText.SetWindowText(ready);
  // 13. The interpreter runs the lines before the first Menu line.
  m_Manager.PrepareLogFile();
  m_Manager.SetOwnerWnd(m_pMainWnd);
  m_Manager.SetCustomModeDlg(this, this);
  m_Manager.SetNotifyWnd(m_hWnd);
  m_Manager.BindControls(&m_OutputList, CUSTOM_MODE_COLUMN_WIDTH, &m_CommandProgress, &m_TotalProgress, &m_StopButton);
  m_Manager.SetStatusControls(&m_CommandText, &m_ConnectionText, &m_PlcInfo);
  m_Manager.FormatOnlineStatus(FALSE);
  // A list whose first line is a Menu line has no start-up lines: nothing runs.
  if (m_Manager.LoadCommandFile(m_FilePath, g_BaseDirectory, XCL_LOAD_USERMODE) == 1 && m_Manager.GetLineCount() > 0) {
    m_InitialRun = 1;
    m_RunActive = 1;
    m_Manager.Start();
  } else {
    PostMessage(WM_CUSTOMMODE_AUTOCLOSE);
  }
  return TRUE;
}

void CCustomModeDlg::UpdateBarCommands() {
  bool changed = false;
  for (int i = 0; i < m_Menu.GetMenuItemCount(); ++i) {
    const TCustomMenuCommand* c = FindCommand(m_Menu.GetMenuItemID(i));
    if (!c) continue;
    UINT want = c->enabled ? MF_ENABLED : MF_GRAYED;
    if ((m_Menu.GetMenuState(static_cast<UINT>(i), MF_BYPOSITION) & MF_GRAYED) != (want & MF_GRAYED)) {
      m_Menu.EnableMenuItem(static_cast<UINT>(i), MF_BYPOSITION | want);
      changed = true;
    }
  }
  if (changed) ::DrawMenuBar(m_hWnd);
}

const TCustomMenuCommand* CCustomModeDlg::FindCommand(UINT id) const {
  UINT first = CUSTOM_MENU_FIRST_ID;
  if (id < first || id - first >= m_Commands.size()) return nullptr;
  return m_Commands[id - first].get();
}

LRESULT CCustomModeDlg::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_COMMAND && HIWORD(wParam) == 0) {
    if (const TCustomMenuCommand* c = FindCommand(LOWORD(wParam))) {
      // A command that arrives while it is greyed (a click queued before the run began) does
      // nothing: one run at a time.
      if (m_Ready && c->enabled) RunMenuCommand(*c);
      return 0;
    }
  }
  if (msg == WM_INITMENUPOPUP) OnInitMenuPopup(InitMenuPopupMenu(wParam));
  LRESULT result = 0;
  if (m_Manager.HandleRunMessage(msg, wParam, lParam, &result)) return result;
  return CDialog::WindowProc(msg, wParam, lParam);
}

void CCustomModeDlg::RunMenuCommand(const TCustomMenuCommand& command) {
  m_StopButton.EnableWindow(TRUE);
  CStringArray lines;
  lines.Add(command.command);
  if (!g_BaseDirectoryGiven) {
    CString folder = EngineFolderOfPath(m_FilePath);
    if (!folder.IsEmpty()) g_BaseDirectory = folder;
  }
  m_InitialRun = 0;
  m_Manager.PrepareLogFile();
  m_Manager.SetLines(lines);
  m_Manager.SetRunSucceeded(1);
  m_RunActive = 1;
  m_Manager.Start();
}

void CCustomModeDlg::OnInitMenuPopup(CMenu* popup) {
  if (!popup) return;
  bool ours = false;
  for (const auto& p : m_Popups)
    if (p->menu == popup) ours = true;
  if (!ours) return;
  for (int i = 0; i < popup->GetMenuItemCount(); ++i)
    if (const TCustomMenuCommand* c = FindCommand(popup->GetMenuItemID(i)))
      popup->EnableMenuItem(static_cast<UINT>(i), MF_BYPOSITION | (c->enabled ? MF_ENABLED : MF_GRAYED));
}

void CCustomModeDlg::SetReady(int ready) {
  for (auto& c : m_Commands) c->enabled = ready && (!c->connectionOnly || m_Online);
  m_Menu.EnableMenuItem(ID_CM_EXIT, MF_BYCOMMAND | (ready ? MF_ENABLED : MF_GRAYED));
  if (CMenu* system = ::GetSystemMenu(m_hWnd, FALSE))
    system->EnableMenuItem(SC_CLOSE, MF_BYCOMMAND | (ready ? MF_ENABLED : MF_GRAYED));
  UpdateBarCommands();
  m_Ready = ready ? 1 : 0;
  if (ready) m_RunActive = 0;  // the end line of the run: only the worker's return is left
  CString text;
  text.LoadString(ready ? IDS_CUSTOM_MODE_READY : IDS_CUSTOM_MODE_BUSY);
  m_ReadyText.SetWindowText(text);
  // Nobody at the screen: once the start-up lines have run, the window closes by itself.
  if (ready && m_InitialRun) {
    m_InitialRun = 0;
    PostMessage(WM_CUSTOMMODE_AUTOCLOSE);
  }
}

void CCustomModeDlg::SetOnline(int online) {
  m_Online = online ? 1 : 0;
  // A connection-only command follows the connection; while a run goes on it stays greyed.
  for (auto& c : m_Commands)
    if (c->connectionOnly) c->enabled = m_Online && m_Ready;
  UpdateBarCommands();
  Invalidate();
}

LRESULT CCustomModeDlg::OnAutoClose(WPARAM, LPARAM) {
  if (IsAnsweredByNobody(m_hWnd) && m_Ready) OnCancel();
  return 0;
}

HBRUSH CCustomModeDlg::OnCtlColor(CCtlColorDC* dc, CWnd* control, UINT ctlColor) {
  (void)ctlColor;
  if (!dc || !control) return nullptr;
  switch (control->GetDlgCtrlID()) {
    case IDC_CM_CONNECTION:
    case IDC_CM_PLC_INFO:
      dc->SetTextColor(m_Online ? CUSTOM_COLOR_ONLINE : CUSTOM_COLOR_OFFLINE);
      break;
    case IDC_CM_READY:
      dc->SetTextColor(m_Ready ? CUSTOM_COLOR_READY : CUSTOM_COLOR_BUSY);
      break;
    default:
      break;
  }
  return nullptr;
}

BOOL CCustomModeDlg::PreTranslateMessage(MSG* msg) {
  if (!m_Ready && msg && msg->message == WM_SYSKEYDOWN && msg->wParam == VK_F4) return TRUE;
  return CDialog::PreTranslateMessage(msg);
}

void CCustomModeDlg::OnOK() {}

void CCustomModeDlg::OnCancel() {
  // While a run goes on the window stays: the cancel stops the run (the worker uses the window
  // and the communication library until its end line).
  if (!m_Ready || m_RunActive) {
    m_Manager.Abort();
    return;
  }
  QapCom().Deinitialize();
  EndDialog(IDCANCEL);
}

void CCustomModeDlg::OnExit() { OnCancel(); }

void CCustomModeDlg::OnStop() { m_Manager.Abort(); }

void CCustomModeDlg::OnDestroy() {
  // The menus go with the bar; the records with the window.
  ::SetMenu(m_hWnd, nullptr);
  m_Commands.clear();
  m_Popups.clear();
}

LRESULT CCustomModeDlg::OnContextMenu(WPARAM wParam, LPARAM lParam) {
  if (reinterpret_cast<HWND>(wParam) != m_OutputList.m_hWnd) return 0;
  CMenu menu;
  if (!menu.LoadMenu(IDR_CUSTOM_MODE_OUTPUT_MENU)) return 0;
  CMenu* popup = menu.GetSubMenu(0);
  if (!popup) return 0;
  if (m_OutputList.GetItemCount() == 0) popup->EnableMenuItem(ID_CM_CLEAR_OUTPUT, MF_BYCOMMAND | MF_GRAYED);
  int x = static_cast<short>(LOWORD(lParam)), y = static_cast<short>(HIWORD(lParam));
  if (x == -1 && y == -1) {
    // From the keyboard: at the focused row.
    int row = m_OutputList.GetNextItem(-1, LVNI_FOCUSED);
    CRect r;
    if (row >= 0 && m_OutputList.GetItemRect(row, &r, 0)) {
      POINT p{r.left + 10, r.top + r.Height() / 2};
      m_OutputList.ClientToScreen(&p);
      x = p.x;
      y = p.y;
    } else {
      POINT p{10, 10};
      m_OutputList.ClientToScreen(&p);
      x = p.x;
      y = p.y;
    }
  }
  popup->TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, x, y, this);
  return 0;
}

void CCustomModeDlg::OnClearOutput() {
  m_Manager.m_OutputLines.RemoveAll();
  m_OutputList.SetItemCount(0);
  m_OutputList.Invalidate();
}

void CCustomModeDlg::OnGetDispInfo(NMHDR* hdr, LRESULT* result) {
  if (result) *result = 0;
  m_Manager.OnGetOutputDispInfo(hdr);
}

LRESULT CCustomModeDlg::OnCopyData(WPARAM wParam, LPARAM lParam) {
  // Only a window of this program may change the layout, and only with a whole int.
  const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
  HWND sender = reinterpret_cast<HWND>(wParam);
  if (data && data->lpData && data->cbData >= sizeof(int) && sender && ::IsWindow(sender)) {
    int show = 0;
    std::memcpy(&show, data->lpData, sizeof show);
    ShowConnectionInfo(show);
  }
  return DefWindowProc(WM_COPYDATA, wParam, lParam);
}

void CCustomModeDlg::ShowConnectionInfo(int show) {
  show = show ? 1 : 0;
  if (show == m_ConnectionInfoShown) return;
  m_ConnectionInfoShown = show;
  int cmd = show ? SW_SHOW : SW_HIDE;
  m_ConnectionGroup.ShowWindow(cmd);
  m_ConnectionText.ShowWindow(cmd);
  m_PlcGroup.ShowWindow(cmd);
  m_PlcInfo.ShowWindow(cmd);
  int delta = show ? m_ConnectionGroupRect.Height() : -m_ConnectionGroupRect.Height();
  CRect r;
  GetWindowRect(&r);
  MoveWindow(r.left, r.top, r.Width(), r.Height() + delta);
  CenterWindow();
  CRect b;
  m_StopButton.GetWindowRect(&b);
  ScreenToClient(&b);
  b.OffsetRect(0, delta);
  m_StopButton.MoveWindow(&b);
}
