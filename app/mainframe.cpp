// The main frame: its window class, menu, toolbars, status bar, and F1 help by menu entry or by the
// keyword of the selected row.
#include "app/qaptransfer.h"
#include "app/optionsdlg.h"
#include "app/shellcommands.h"
#include "core/ui/uihelpers.h"
#include "editors/keywordwindows.h"
#include "engine/parse/keywords.h"
#include "engine/parse/xclline.h"
#include "resources/menu_main.h"

namespace {

// Sets up the main window with its toolbars and status bar, and maps commands and rows to help
// topics. F1 arrives in WindowProc as WM_HELP and goes to OnHelpInfo, which takes the topic from
// the highlighted menu entry or else from the keyword of the row selected in the active view.
// Topics of keywords and insert commands come from the keyword window table, those of other
// commands from the table below.
struct TCommandTopic {
  UINT id;
  UINT topic;
};
const TCommandTopic kCommandTopics[] = {
    {ID_FILE_NEW, 10}, {ID_FILE_OPEN, 11}, {ID_FILE_SAVE, 12}, {ID_FILE_SAVE_AS, 13}, {ID_FILE_PRINT, 14},
    {ID_FILE_PRINT_PREVIEW, 15}, {ID_FILE_PRINT_SETUP, 16}, {ID_APP_EXIT, 17}, {ID_EDIT_CUT, 20}, {ID_EDIT_COPY, 21},
    {ID_EDIT_PASTE, 22}, {ID_EDIT_SELECTION, 23}, {ID_DELETE_SELECTION, 24}, {ID_CLEAR_LIST, 25}, {ID_LINE_BREAK, 26},
    {ID_SET_REMARK, 27}, {ID_REMOVE_REMARK, 28}, {ID_DELETE_LOG_FILE, 29}, {ID_VIEW_TOOLBAR, 30},
    {ID_VIEW_STATUS_BAR, 31}, {ID_RUN_LIST, 40}, {ID_RUN_LIST_SERVICE, 41}, {ID_GENERATE_CD, 50},
    {ID_GENERATE_CF, 51}, {ID_GENERATE_PCRUNTIME, 52}, {ID_REMOTE_INSTALL, 53}, {ID_BACKUP_CF_FILES, 54},
    {ID_RESTORE_CF_FILES, 55}, {ID_TRANSFER_OS_BTL, 56}, {ID_HDDCF_UTILITY, 57}, {ID_SHOW_LOG_FILE, 58},
    {ID_OPTIONS, 59}, {ID_HELP_FINDER, 60}, {ID_HELP_INDEX, 61}, {ID_APP_ABOUT, 62},
};

// The separator makes the first pane, the one for messages. The count given to SetIndicators must
// follow this array.
const UINT kIndicators[] = {ID_SEPARATOR, ID_INDICATOR_CAPS, ID_INDICATOR_NUM, ID_INDICATOR_SCRL};

}  // namespace

// The help handlers call through this pointer, so another function can stand in for ShowHelp
// without changing them.
PFN_SHOW_TOPIC CMainFrame::s_ShowTopic = &ShowHelp;

// The topics of the keywords and their insert commands are their rows' in the keyword window table.
UINT HelpTopicOfKeyword(const CString& keyword) {
  const TKeywordWindow* w = FindKeywordWindowByName(keyword);
  // An unknown keyword gives 0, the topic that ID_HELP_FINDER opens too.
  return w ? w->helpTopic : 0;
}

UINT HelpTopicOfCommand(UINT id) {
  // Asked first, so insert commands need no entry in kCommandTopics.
  if (const TKeywordWindow* w = FindInsertCommandWindow(id)) return w->helpTopic;
  for (const TCommandTopic& t : kCommandTopics)
    if (t.id == id) return t.topic;
  return 0;
}

CMainFrame::CMainFrame() {
  static const AccelTableTemplate* const kTables[] = {&g_MainAccelerators};
  RegisterAcceleratorTables(kTables, 1);
  AddCommand(ID_OPTIONS, [] {
    COptionsDlg dlg;
    dlg.DoModal();
  });
  AddCommand(ID_HELP_FINDER, [] { s_ShowTopic(0); });
  AddCommand(ID_HELP_INDEX, [] { s_ShowTopic(1); });
}

CMainFrame::~CMainFrame() = default;

BOOL CMainFrame::PreCreateWindow(CREATESTRUCT& cs) {
  // The frame is found by other programs under a fixed class name.
  if (cs.lpszClass.Left(4).CompareNoCase("Afx:") == 0) cs.lpszClass = "QAPTransfer_Class";
  return CFrameWnd::PreCreateWindow(cs);
}

int CMainFrame::OnCreate() {
  CToolBar* bars[] = {&m_wndToolBar, &m_wndCommandListBar, &m_wndGeneralBar};
  for (int i = 0; i < 3; ++i) {
    // A bar's position in the array picks its entry in g_MainToolbars, so both orders must agree.
    // Returning -1 makes the window's creation fail.
    if (!bars[i]->CreateEx(this, TBSTYLE_FLAT,
                           WS_CHILD | WS_VISIBLE | CBRS_TOP | CBRS_GRIPPER | CBRS_TOOLTIPS | CBRS_FLYBY | CBRS_SIZE_DYNAMIC) ||
        !bars[i]->LoadToolBar(g_MainToolbars[i]))
      return -1;
  }
  if (!m_wndStatusBar.Create(this) || !m_wndStatusBar.SetIndicators(kIndicators, 4)) return -1;
  // Runs after the toolbars are loaded, since the button must exist before it can be found and
  // hidden.
  if (!g_BackupModulesEnabled) {
    if (CMenu* menu = GetMenu()) {
      menu->DeleteMenu(ID_INSERT_BACKUP_MODULES, MF_BYCOMMAND);
      DrawMenuBar();
    }
    int index = m_wndCommandListBar.CommandToIndex(ID_INSERT_BACKUP_MODULES);
    if (index >= 0) m_wndCommandListBar.HideButton(index, TRUE);
  }
  m_wndToolBar.SetWindowText("Main");
  m_wndCommandListBar.SetWindowText("CommandList");
  m_wndGeneralBar.SetWindowText("GeneralFunctions");
  // Bars and frame must both allow docking before DockControlBar is called.
  for (CToolBar* bar : bars) bar->EnableDocking(CBRS_ALIGN_ANY);
  EnableDocking(CBRS_ALIGN_ANY);
  for (CToolBar* bar : bars) DockControlBar(bar);
  return 0;
}

LRESULT CMainFrame::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_HELP) return OnHelpInfo(reinterpret_cast<HELPINFO*>(lParam));
  return CFrameWnd::WindowProc(msg, wParam, lParam);
}

BOOL CMainFrame::OnHelpInfo(HELPINFO* info) {
  if (info && info->iContextType == HELPINFO_MENUITEM) {
    // The menu has been closed by the layer; the topic of the highlighted command follows.
    s_ShowTopic(static_cast<int>(HelpTopicOfCommand(static_cast<UINT>(info->dwContextId))));
    return TRUE;
  }
  // Stays 0 without a matching view, a selected row or a known keyword, so F1 then opens the
  // general topic.
  UINT topic = 0;
  auto* view = dynamic_cast<CQAPTransferView*>(GetActiveView());
  int row = view ? view->GetFirstSelectedRow() : -1;
  if (view && row >= 0 && row < view->m_Lines.GetSize()) {
    // Cut to the same 250 characters that the list displays.
    CString shown = view->m_Lines[row].Left(250);
    if (!shown.IsEmpty()) topic = HelpTopicOfKeyword(ExtractKeyword(shown));
  }
  s_ShowTopic(static_cast<int>(topic));
  return TRUE;
}
