// Start-up of the program: the command line, the program-wide values, the document template and
// the dispatch on the start mode; the exit code at the end.
#include <atomic>
#include <cstdio>
#include <vector>

#include "app/cftoolentries.h"
#include "app/cddialogs.h"
#include "app/deploytools.h"
#include "app/aboutdlg.h"
#include "app/btltool.h"
#include "app/qaptransfer.h"
#include "app/shellcommands.h"
#include "core/debuglog.h"
#include "core/fileutil.h"
#include "core/settings.h"
#include "core/sharedloglist.h"
#include "editors/editorentries.h"
#include "editors/editorregistry.h"
#include "engine/commands/commands.h"
#include "engine/parse/listreader.h"
#include "engine/run/custommodedlg.h"
#include "engine/run/errortexts.h"
#include "engine/run/ilmanager.h"
#include "generators/btlcpunames.h"
#include "generators/hardwarelist.h"
#include "generators/hwlistdlg.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/pausepoint.h"
#include "platform/win/app.h"
#include "platform/win/commdlg.h"
#include "platform/win/msgbox.h"
#include "resources/resources.h"
#include "resources/str_hardening.h"

CString ConvertHostArgument(const CString& argument) {
  if (argument.GetLength() > 0 && argument[0] == '/') return HostToWindowsPath(argument);
  return argument;
}

namespace {

// The value after an option: leading blanks removed, a host path converted.
CString OptionValue(const CString& upper, const CString& original, int at, int optionLength) {
  // Values keep the upper case of the copy, except host paths, whose case the host file system
  // needs.
  CString value = upper.Mid(at + optionLength);
  CString raw = original.Mid(at + optionLength);
  value.TrimLeft();
  raw.TrimLeft();
  if (!raw.IsEmpty() && raw[0] == '/') return HostToWindowsPath(raw);
  return value;
}

CString MakeAbsolute(const CString& folder) { return GetAbsoluteWindowsPath(folder); }

}  // namespace

void ParseStartCommandLine(const CStringArray& args, TCommandLineResult& r) {
  for (int i = 1; i < args.GetSize(); ++i) {
    const CString& arg = args[i];
    static const struct {
      const char* text;
      int mode;
    } kModes[] = {{"-silent", START_SILENT},     {"-automatic", START_AUTOMATIC}, {"-autoclose", START_AUTOCLOSE},
                  {"-custom", START_USERMODE},   {"-genhwlist", START_HWLIST},    {"-GenerateCF", START_GENERATECF}};
    bool taken = false;
    for (const auto& m : kModes)
      if (arg.CompareNoCase(m.text) == 0) {
        r.mode = static_cast<TStartMode>(m.mode);
        taken = true;
      }
    if (taken) continue;
    if (arg.CompareNoCase("-showtask") == 0) { r.showTask = TRUE; continue; }
    if (arg.CompareNoCase("-silenthwlist") == 0) { r.silentHwList = TRUE; continue; }
    if (arg.CompareNoCase("-servicemode") == 0) { g_ServiceMode = TRUE; continue; }
    if (arg.CompareNoCase("-developer") == 0) { r.developer = TRUE; continue; }
    if (arg.CompareNoCase("-pme") == 0) { g_NoCancelRun = TRUE; continue; }
    if (arg.CompareNoCase("-debug") == 0) { r.debug = TRUE; continue; }
    // A host path is a file name, never an option.
    bool host = arg.GetLength() > 0 && arg[0] == '/';
    CString upper = arg;
    upper.MakeUpper();
    int at;
    if (!host && (at = upper.Find("-DIR:")) >= 0) {
      r.baseFolder = MakeAbsolute(OptionValue(upper, arg, at, 5));
      r.baseGiven = TRUE;
      continue;
    }
    if (!host && (at = upper.Find("-BINDIR:")) >= 0) {
      r.binFolder = MakeAbsolute(OptionValue(upper, arg, at, 8));
      r.binGiven = TRUE;
      continue;
    }
    if (!host && (at = upper.Find("-CONN:")) >= 0 && r.mode != START_INTERACTIVE) {
      CString value = upper.Mid(at + 6);
      value.TrimLeft();
      r.connection = value;
      r.connGiven = TRUE;
      continue;
    }
    if (!host && (at = upper.Find("-HWCDIR:")) >= 0 && r.mode == START_HWLIST) {
      r.hwcFolder = OptionValue(upper, arg, at, 8);
      r.hwcGiven = TRUE;
      continue;
    }
    CString name = ConvertHostArgument(arg);
    name.TrimLeft('-');
    name.TrimLeft();
    name.TrimRight();
    if (name.GetLength() >= 4 && name.Right(4).CompareNoCase(".xcl") == 0) {
      r.listFile = name;
      r.listGiven = TRUE;
    } else {
      r.logFile = name;
    }
  }
}

int StartFrameShowCommand(const TCommandLineResult& c) {
  switch (c.mode) {
    case START_INTERACTIVE: return SW_SHOWNORMAL;
    case START_SILENT:
    case START_AUTOMATIC:
    case START_AUTOCLOSE: return c.showTask ? SW_MINIMIZE : SW_HIDE;
    case START_USERMODE: return SW_HIDE;  // minimised behind the user-mode window once it starts
    case START_HWLIST: return c.silentHwList && !c.showTask ? SW_HIDE : SW_MINIMIZE;
    case START_GENERATECF: return SW_MINIMIZE;
  }
  return SW_HIDE;
}

int ExitStatusOfCode(int code) {
  if (code == 0) return 0;
  int low = code & 0xFF;
  return low == 0 ? 255 : low;
}

// ---- the application object ----------------------------------------------------------------------

namespace {

// SIGINT or SIGTERM with no run going on (the run's own handler breaks a run off) ends the program
// through its normal exit, so that it gives back its log name and reports its code, when the
// program waits in its main loop (the window also while it starts); while a dialog or box holds it
// (a dialog could not end in the middle of its work), or in a batch mode before the loop runs (its
// run is yet to come), it ends at once, and so does a second one.
BOOL EndProgramOnConsoleStop(DWORD ctrlType) {
  (void)ctrlType;
  static std::atomic<bool> asked{false};
  if (CILManager::IsRunGoingOn() || OpenModalCount() > 0 || asked.load()) return FALSE;
  if (!QuitMessageLoopFromAnyThread(g_ExitCode.load(), g_StartMode == START_INTERACTIVE)) return FALSE;
  asked = true;
  return TRUE;
}

}  // namespace

CQAPTransferApp::CQAPTransferApp() : CWinApp(nullptr) {
  AddCommand(ID_APP_ABOUT, [] {
    CAboutDlg dlg;
    dlg.DoModal();
  });
  // File - Exit closes the main window the way its close box does (asking to save a changed list).
  AddCommand(ID_APP_EXIT, [this] { CloseFrame(); });
}

void CQAPTransferApp::CloseFrame() {
  if (m_pMainWnd) m_pMainWnd->PostMessage(WM_CLOSE);
}

void CQAPTransferApp::ShowStartError(UINT stringId, LPCTSTR arg, int exitCode) {
  CString text;
  if (arg)
    AfxFormatString1(text, stringId, arg);
  else
    text.LoadString(stringId);
  ShowStartErrorText(text, exitCode);
}

void CQAPTransferApp::ShowStartErrorText(const CString& text, int exitCode) {
  ::MessageBox(::GetDesktopWindow(), text, m_strAppName, MB_OK | MB_ICONERROR);
  SetExitCode(exitCode, FALSE);
  CloseFrame();
}

BOOL CQAPTransferApp::InitInstance() {
  // Ctrl-C (SIGINT) and a request to end the program (SIGTERM) break a run going on off as its
  // stop button does; with no run going on they end the program.
  ::SetConsoleCtrlHandler(&EndProgramOnConsoleStop, TRUE);
  ::SetConsoleCtrlHandler(&CILManager::BreakOffRunOnConsoleStop, TRUE);
  InstallResources();
  // What runs of this user that have ended (killed, crashed) left in the temporary folders goes
  // at every start, in every mode; a live run's files stay.
  RemoveLeftoversOfEndedRuns();
  // The command families the runs execute.
  RegisterXclCommands();
  // The command editors the program has: the list editor finds them through the registry.
  RegisterAllEditors(CEditorRegistry::Instance());
  RegisterDeployTools();
  RegisterCDTool();
  RegisterBtlTool();
  RegisterBtlCpuNames();
  RegisterCompactFlashTools();
  m_strAppName.LoadString(IDS_APP_TITLE);
  if (m_strAppName.IsEmpty()) m_strAppName = "QAP Transfer";
  SetAppName(m_strAppName);  // the caption of boxes raised without one (AfxMessageBox)
  // Program path and folder.
  char module[MAX_PATH] = {};
  ::GetModuleFileName(nullptr, module, MAX_PATH);
  CString programFolder = module;
  int cut = programFolder.ReverseFind('\\');
  programFolder = cut >= 0 ? programFolder.Left(cut) : CString();
  // 3. The version record's first translation: German gives the German help and texts.
  g_GermanUI = ProgramLanguage() == 1031 ? TRUE : FALSE;
  g_GeneralOptions.Reload();

  CStringArray args;
  for (int i = 0; i < m_argc; ++i) args.Add(m_argv[i]);
  ParseStartCommandLine(args, m_CommandLine);
  const TCommandLineResult& c = m_CommandLine;
  g_StartMode = c.mode;
  g_BaseDirectory = c.baseGiven ? c.baseFolder : programFolder;
  g_BaseDirectoryGiven = c.baseGiven;
  g_BinDirectory = c.binGiven ? c.binFolder : programFolder;
  if (c.connGiven) {
    g_StartConnection = c.connection;
    g_ConnectionParamGiven = TRUE;
  }
  g_HelpIDsFile.Format("%s\\%s", g_BinDirectory.GetString(), "HelpIDs.txt");

  CSettingsStore store;
  store.ConvertLegacySettings();
  TInternalOptions internal{};
  store.ReadInternal(internal);
  g_DebugLog.Enable(c.debug || internal.Debug ? 1 : 0);
  g_DeveloperMode = c.developer || internal.Developer;
  g_BackupModulesEnabled = internal.BackupModules;

  if (g_StartMode != START_GENERATECF) {
    g_SharedLogFileList.Open();
    CString log = c.logFile;
    if (log.IsEmpty()) {
      TOptionsGeneral general{};
      store.ReadOptionsGeneral(general);
      log = general.LogFileName;
    }
    if (log.IsEmpty()) log = "Log.txt";
    char buffer[MAX_PATH] = {};
    snprintf(buffer, sizeof buffer, "%s", log.GetString());
    m_LogRegistered = g_SharedLogFileList.AddUnique(buffer);
    g_LogFileName = buffer;
    CString hwList;
    hwList.Format("%s\\HWList.txt", g_BinDirectory.GetString());
    g_HardwareList.Load(hwList);
  }
  // There is no compiled-help viewer on this host: help opens a found help file with the
  // desktop's viewer.
  g_HtmlHelp = nullptr;
  g_DebugLog.Start();

  AddDocTemplate(new CSingleDocTemplate(
      IDR_MAINFRAME, []() -> CDocument* { return new CQAPTransferDoc(); },
      []() -> CFrameWnd* { return new CMainFrame(); }, []() -> CView* { return new CQAPTransferView(); }));

  // The platform's document start. In the batch modes the list is opened by the dispatch, which
  // reports a missing list with its own text and code.
  CStringArray converted;
  for (int i = 0; i < m_argc; ++i) converted.Add(i == 0 ? CString(m_argv[i]) : ConvertHostArgument(m_argv[i]));
  std::vector<char*> argv;
  for (int i = 0; i < converted.GetSize(); ++i) argv.push_back(const_cast<char*>(converted[i].GetString()));
  CCommandLineInfo info;
  info.Parse(static_cast<int>(argv.size()), argv.data());
  if (g_StartMode != START_INTERACTIVE) info.m_nShellCommand = CCommandLineInfo::FileNew;
  CString opened;
  if (info.m_nShellCommand == CCommandLineInfo::FileOpen) {
    // The list is opened by its absolute path, so the recent-file entry names the file that was
    // opened whatever the current folder is later.
    opened = GetAbsoluteWindowsPath(info.m_strFileName);
    info.m_strFileName = opened;
    // What is no list to open ends the start as a list that is not there does, with its own text.
    CString refusal;
    if (ListRefusalText(opened, refusal)) {
      ::MessageBox(::GetDesktopWindow(), refusal, m_strAppName, MB_OK | MB_ICONERROR);
      SetExitCode(FAILURE_FILE_NOT_FOUND, FALSE);
      return FALSE;
    }
  }
  if (!ProcessShellCommand(info)) {
    if (!opened.IsEmpty()) {
      CString text;
      AfxFormatString1(text, IDS_FILE_NOT_FOUND, opened);
      ::MessageBox(::GetDesktopWindow(), text, m_strAppName, MB_OK | MB_ICONERROR);
      SetExitCode(FAILURE_FILE_NOT_FOUND, FALSE);
    }
    return FALSE;
  }
  if (!opened.IsEmpty())
    if (auto* doc = static_cast<CQAPTransferDoc*>(GetDocTemplate()->GetDocument())) doc->AddRecentFile(opened);
  DispatchStartMode();
  return TRUE;
}

void CQAPTransferApp::DispatchStartMode() {
  const TCommandLineResult& c = m_CommandLine;
  CSingleDocTemplate* t = GetDocTemplate();
  CQAPTransferDoc* doc = static_cast<CQAPTransferDoc*>(t->GetDocument());
  CQAPTransferView* view = static_cast<CQAPTransferView*>(t->GetView());
  const int show = StartFrameShowCommand(c);
  if (show != SW_HIDE) m_pMainWnd->ShowWindow(show);
  switch (g_StartMode) {
    case START_INTERACTIVE:
      return;
    case START_SILENT:
    case START_AUTOMATIC:
    case START_AUTOCLOSE: {
      if (!c.listGiven) {
        ShowStartError(IDS_NO_FILE_NAME, nullptr, FAILURE_NO_FILE_NAME);
        return;
      }
      CString path = c.listFile;
      ResolvePath(path, g_BaseDirectory);
      if (!CheckStartList(path)) return;
      doc->SetPathName(path);
      if (!doc->OnOpenDocument(path)) {
        ShowStartError(IDS_FILE_NOT_FOUND, path, FAILURE_FILE_NOT_FOUND);
        return;
      }
      doc->SetPathName(path);
      doc->AddRecentFileOfRun(path);
      m_pMainWnd->SendMessage(WM_COMMAND, ID_RUN_LIST, 0);
      return;
    }
    case START_USERMODE:
    case START_GENERATECF: {
      if (show == SW_HIDE) m_pMainWnd->ShowWindow(SW_HIDE);
      if (!c.listGiven) {
        ShowStartError(IDS_NO_FILE_NAME, nullptr, FAILURE_NO_FILE_NAME);
        return;
      }
      CString path = c.listFile;
      ResolvePath(path, g_BaseDirectory);
      CString folder = GetFolderOfPath(path);
      if (!folder.IsEmpty()) g_BaseDirectory = folder;
      if (!CheckStartList(path)) return;
      // The list of a user-mode or generator run goes to the recent files as a batch run's does.
      doc->AddRecentFileOfRun(path);
      if (g_StartMode == START_USERMODE) {
        RunUserMode(path);
      } else {
        RunGenerator(path);
      }
      CloseFrame();
      return;
    }
    case START_HWLIST: {
      if (!c.hwcGiven) {
        ShowStartError(IDS_NO_HWC_FOLDER, nullptr, FAILURE_NO_FOLDER_GIVEN);
        return;
      }
      if (!DirectoryExists(c.hwcFolder)) {
        ShowStartError(IDS_FOLDER_MISSING, c.hwcFolder, FAILURE_FOLDER_MISSING);
        return;
      }
      // The old list is kept as "HWList.bak"; the new one takes effect at the next start.
      CString list, backup;
      list.Format("%s\\HWList.txt", g_BinDirectory.GetString());
      backup.Format("%s\\HWList.bak", g_BinDirectory.GetString());
      ::CopyFile(list, backup, FALSE);
      CGenHWListDlg dlg;
      dlg.m_Folder = c.hwcFolder;
      dlg.m_OutputFile = list;
      dlg.m_Hidden = c.silentHwList;
      dlg.DoModal();
      CloseFrame();
      return;
    }
  }
  (void)view;
}

BOOL CQAPTransferApp::CheckStartList(const CString& path) {
  // Something that is no file (a pipe is never opened, so nothing waits) or a list larger than a
  // list may be is refused from its status, before any of it is read; both give the code of a
  // list that cannot be read.
  CString text;
  if (ListRefusalText(path, text)) {
    ShowStartErrorText(text, FAILURE_FILE_NOT_FOUND);
    return FALSE;
  }
  if (::GetFileAttributes(path) == INVALID_FILE_ATTRIBUTES) {
    ShowStartError(IDS_FILE_NOT_FOUND, path, FAILURE_FILE_NOT_FOUND);
    return FALSE;
  }
  return TRUE;
}

void CQAPTransferApp::RunUserMode(const CString& path) {
  // The frame stays hidden behind the user-mode window (minimised, so it has a task entry) and
  // carries the list's file name.
  m_pMainWnd->ShowWindow(SW_MINIMIZE);
  m_pMainWnd->SetWindowText(path.Mid(path.ReverseFind('\\') + 1));
  CCustomModeDlg dlg;
  dlg.SetMainWnd(m_pMainWnd);
  dlg.SetFilePath(path);
  dlg.DoModal();
}

void CQAPTransferApp::RunGenerator(const CString& path) {
  if (auto* doc = GetDocTemplate()->GetDocument()) doc->SetPathName(path);
  TToolRequest request = ScanGenerateRequest(path);
  if (!IsToolRegistered(request.command)) {
    // The generator this list needs is not in this program: said so, and the run fails.
    ::MessageBox(::GetDesktopWindow(), MissingToolText(request), m_strAppName, MB_OK | MB_ICONERROR);
    SetExitCode(1, FALSE);
    return;
  }
  RunRegisteredTool(request);
}

int CQAPTransferApp::ExitInstance() {
  if (g_StartMode != START_GENERATECF) {
    if (m_LogRegistered) g_SharedLogFileList.Remove(g_LogFileName);
    g_SharedLogFileList.Close();
  }
  AddDocTemplate(nullptr);
  g_DebugLog.Write("%s EXIT", "QAP Transfer");
  int code = g_ExitCode.load();
  // From here a signal no longer calls a handler: the process ends with the code it reports.
  ::EndConsoleCtrlHandling();
  // Every start mode but the window returns a code; the status carries only its low byte.
  if (g_StartMode != START_INTERACTIVE) fprintf(stderr, "exit code %d\n", code);
  PausePoint("program-exit-code-written");
  return code;
}
