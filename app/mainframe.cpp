// The main frame: its window class, menu, toolbars, status bar, and F1 help by menu entry or by the
// keyword of the selected row.
#include "app/qaptransfer.h"
#include "app/optionsdlg.h"
#include "app/shellcommands.h"
#include "core/ui/uihelpers.h"
#include "engine/parse/keywords.h"
#include "engine/parse/xclline.h"
#include "resources/menu_main.h"

namespace {

// The help topics of the keywords: topic 100 + the keyword's place here.
const EXclKeyword kKeywordTopics[] = {
    XCLK_CONNECTION, XCLK_CURRENT_CONNECTION, XCLK_CONNECTION_CHANGE, XCLK_WAIT_FOR_RECONNECTION, XCLK_DOWNLOAD,
    XCLK_UPLOAD, XCLK_JT_UPDATE_FILE_GENERATE, XCLK_CHECK_MODULE, XCLK_GET_MODULE_VERSION, XCLK_DELETE,
    XCLK_TRANSFER_OS_BTL, XCLK_COLDSTART, XCLK_WARMSTART, XCLK_DIAGNOSE, XCLK_STOP, XCLK_DELETE_MEMORY, XCLK_CPU_TYPE,
    XCLK_SSW_VERSION, XCLK_PLC_STATUS, XCLK_HWINFO, XCLK_READ_ERROR_LOGBOOK, XCLK_LOGGER, XCLK_MEMORY_INFO,
    XCLK_GET_DATE_AND_TIME, XCLK_SET_DATE_AND_TIME, XCLK_MODULE_LIST, XCLK_TASK_LIST, XCLK_VARIABLE_LIST_GLOBAL,
    XCLK_VARIABLE_LIST_LOCAL, XCLK_VARIABLE_LIST_ALL, XCLK_VARIABLE_LIST_FILE, XCLK_WRITE_VARIABLE_LIST_TO_PLC,
    XCLK_READ_VARIABLE, XCLK_WRITE_VARIABLE, XCLK_WRITE_VARIABLE_USER, XCLK_VARIABLE_WATCH, XCLK_SNAPSHOT,
    XCLK_START_QAPMAN, XCLK_STOP_QAPMAN, XCLK_CF_INFO, XCLK_CF_CREATE_PART, XCLK_CF_FORMAT_PART, XCLK_CF_GENERATE,
    XCLK_CF_CREATE_IMAGE, XCLK_CF_CREATE_IMAGE_FROM_CF, XCLK_CF_RESTORE, XCLK_CF_SERVICE, XCLK_JT000,
    XCLK_REMOTE_INSTALL_GENERATE, XCLK_CF_BACKUP_FILES, XCLK_CF_RESTORE_FILES, XCLK_REMARK, XCLK_MESSAGE,
    XCLK_MESSAGE_BOX, XCLK_INPUT_BOX, XCLK_TITLE, XCLK_WAIT, XCLK_CALL, XCLK_INCLUDE, XCLK_CHOICE,
    XCLK_SET_RETURN_CODE, XCLK_SET_VAR, XCLK_GET_VAR, XCLK_ON_ERROR_RESUME, XCLK_ON_ERROR_BREAK, XCLK_CLEAR_ERROR,
    XCLK_LABEL, XCLK_IF, XCLK_GOTO, XCLK_COMPARE, XCLK_MENU, XCLK_CUSTOM_MODE_SETTINGS,
};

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

const UINT kIndicators[] = {ID_SEPARATOR, ID_INDICATOR_CAPS, ID_INDICATOR_NUM, ID_INDICATOR_SCRL};

}  // namespace

PFN_SHOW_TOPIC CMainFrame::s_ShowTopic = &ShowHelp;

UINT HelpTopicOfKeyword(const CString& keyword) {
  for (size_t i = 0; i < sizeof kKeywordTopics / sizeof kKeywordTopics[0]; ++i)
    if (keyword.CompareNoCase(XclKeywordName(kKeywordTopics[i])) == 0) return static_cast<UINT>(100 + i);
  return 0;
}

UINT HelpTopicOfCommand(UINT id) {
  if (const TInsertCommand* c = FindInsertCommand(id)) {
    if (id == ID_INSERT_VARIABLE_LIST) return 127;  // the variable lists
    return HelpTopicOfKeyword(XclKeywordName(c->keyword));
  }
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
    if (!bars[i]->CreateEx(this, TBSTYLE_FLAT,
                           WS_CHILD | WS_VISIBLE | CBRS_TOP | CBRS_GRIPPER | CBRS_TOOLTIPS | CBRS_FLYBY | CBRS_SIZE_DYNAMIC) ||
        !bars[i]->LoadToolBar(g_MainToolbars[i]))
      return -1;
  }
  if (!m_wndStatusBar.Create(this) || !m_wndStatusBar.SetIndicators(kIndicators, 4)) return -1;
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
  UINT topic = 0;
  auto* view = dynamic_cast<CQAPTransferView*>(GetActiveView());
  int row = view ? view->GetFirstSelectedRow() : -1;
  if (view && row >= 0 && row < view->m_Lines.GetSize()) {
    CString shown = view->m_Lines[row].Left(250);
    if (!shown.IsEmpty()) topic = HelpTopicOfKeyword(ExtractKeyword(shown));
  }
  s_ShowTopic(static_cast<int>(topic));
  return TRUE;
}
