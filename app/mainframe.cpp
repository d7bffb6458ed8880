// The main frame: its window class, menu, toolbars, status bar, and F1 help by menu entry or by the
// keyword of the selected row.
#include "app/qaptransfer.h"
#include "app/optionsdlg.h"
#include "app/shellcommands.h"
#include "core/ui/uihelpers.h"
#include "engine/parse/xclline.h"
#include "resources/menu_main.h"

namespace {

const char* const kKeywordTopics[] = {
    "Connection", "CurrentConnection", "ConnectionChange", "WaitForReconnection", "Download", "Upload",
    "JTUpdateFileGenerate", "CheckModule", "GetModuleVersion", "Delete", "TransferOSBTL", "Coldstart", "Warmstart",
    "Diagnose", "Stop", "DeleteMemory", "CPUType", "SSWVersion", "PLCStatus", "HWInfo", "ReadErrorLogBook", "Logger",
    "MemoryInfo", "GetDateAndTime", "SetDateAndTime", "ModuleList", "TaskList", "VariableListGlobal",
    "VariableListLocal", "VariableListAll", "VariableListFile", "WriteVariableListToPLC", "ReadVariable",
    "WriteVariable", "WriteVariableUser", "VariableWatch", "SnapShot", "StartQapMan", "StopQapMan", "CFInfo",
    "CFCreatePart", "CFFormatPart", "CFGenerate", "CFCreateImage", "CFCreateImageFromCF", "CFRestore", "CFService",
    "JT000", "RemoteInstallGenerate", "CFBackupFiles", "CFRestoreFiles", "Remark", "Message", "MessageBox",
    "InputBox", "Title", "Wait", "Call", "Include", "Choice", "SetReturnCode", "SetVar", "GetVar", "OnErrorResume",
    "OnErrorBreak", "ClearError", "Label", "IF", "GOTO", "Compare", "Menu", "CustomModeSettings",
};

struct TCommandTopic {
  UINT id;
  UINT topic;
};
const TCommandTopic kCommandTopics[] = {
    {57600, 10}, {57601, 11}, {57603, 12}, {57604, 13}, {57607, 14}, {57609, 15}, {57606, 16}, {57665, 17},
    {57635, 20}, {57634, 21}, {57637, 22}, {32792, 23}, {32793, 24}, {32794, 25}, {2034, 26},  {2022, 27},
    {2023, 28},  {32805, 29}, {59392, 30}, {59393, 31}, {32790, 40}, {32999, 41}, {32798, 50}, {32800, 51},
    {2083, 52},  {2060, 53},  {32987, 54}, {32988, 55}, {32891, 56}, {57645, 57}, {32804, 58}, {32799, 59},
    {57646, 60}, {57666, 61}, {57664, 62},
};

const UINT kIndicators[] = {ID_SEPARATOR, ID_INDICATOR_CAPS, ID_INDICATOR_NUM, ID_INDICATOR_SCRL};

#define ID_INSERT_BACKUP_MODULES 2071
#define ID_HELP_FINDER 57646
#define ID_OPTIONS 32799
#define ID_HELP_INDEX 57666

}  // namespace

PFN_SHOW_TOPIC CMainFrame::s_ShowTopic = &ShowHelp;

UINT HelpTopicOfKeyword(const CString& keyword) {
  for (size_t i = 0; i < sizeof kKeywordTopics / sizeof kKeywordTopics[0]; ++i)
    if (keyword.CompareNoCase(kKeywordTopics[i]) == 0) return static_cast<UINT>(100 + i);
  return 0;
}

UINT HelpTopicOfCommand(UINT id) {
  if (const TInsertCommand* c = FindInsertCommand(id)) {
    if (id == 2015) return 127;  // the variable lists
    return HelpTopicOfKeyword(c->keyword);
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
