// The CD generation's dialogs and its entry in the tool registry.
#include "app/cddialogs.h"

#include "app/cdgenerator.h"
#include "app/shellcommands.h"
#include "core/fileutil.h"
#include "core/globals.h"
#include "core/process.h"
#include "core/qvfile.h"
#include "core/settings.h"
#include "core/ui/genericdlgs.h"
#include "core/ui/uihelpers.h"
#include "platform/files.h"
#include "platform/win/commdlg.h"
#include "platform/sysmessage.h"
#include "platform/win/msgbox.h"
#include "resources/dlg_cd.h"
#include "resources/dlg_deploy.h"
#include "resources/resource.h"
#include "resources/str_engine.h"
#include "resources/str_hardening.h"

namespace {

const char kCaption[] = "QAP Transfer";
const UINT kStartDelayMs = 1000;
// The bar's full range. The three values below are the positions where GenerateCD's phases end:
// the runtime files fill the first 10000 steps, the files named by the lists go up to 80000, the
// start script to 90000, and the rest is the auto-run file and the final flush.
const int kProgressEnd = 100000;
const int kRuntimeEnd = 10000;
const int kListFilesEnd = 80000;
const int kStartScriptEnd = 90000;

CString Formatted(UINT id, const CString& argument) {
  CString text;
  AfxFormatString1(text, id, argument);
  return text;
}

// The part before the last backslash, without it: "D:\work\a.lst" gives "D:\work". A bare file
// name gives an empty string.
CString FolderOf(const CString& path) {
  const int cut = path.ReverseFind('\\');
  return cut >= 0 ? path.Left(cut) : CString();
}

// A private folder of the temporary folder, removed with its contents when it goes.
class CScratchFolder {
public:
  CScratchFolder() { m_Claimed = ClaimUniqueTempFolder(m_Path); }
  ~CScratchFolder() {
    // Only a folder this object claimed is deleted; after a failed claim there is nothing of its
    // own to remove.
    if (m_Claimed) DeleteDirectoryTree(m_Path, TRUE);
  }
  // A copy would delete the same folder a second time, or while the other object still uses it.
  CScratchFolder(const CScratchFolder&) = delete;
  CScratchFolder& operator=(const CScratchFolder&) = delete;
  BOOL IsValid() const { return m_Claimed; }
  const CString& Path() const { return m_Path; }

private:
  CString m_Path;
  BOOL m_Claimed = FALSE;
};

}  // namespace

// ---- CGenerateCDDlg ---------------------------------------------------------------------------

CGenerateCDDlg::CGenerateCDDlg(CWnd* parent) : CDialog(IDD_GENERATE_CD, parent) {}

const MessageMap* CGenerateCDDlg::GetMessageMap() const {
  // Built at the first call and shared by all instances of the dialog. Messages without an entry
  // here fall through to the map of CDialog.
  static const MessageMap map(CDialog::GetMessageMap(),
                              {msgmap::Command(IDC_GCD_BROWSE_SOURCE, &CGenerateCDDlg::OnBrowseSource),
                               msgmap::Command(IDC_GCD_BROWSE_TARGET, &CGenerateCDDlg::OnBrowseTarget),
                               msgmap::Control(EN_CHANGE, IDC_GCD_SOURCE, &CGenerateCDDlg::UpdateStartButton),
                               msgmap::Control(EN_CHANGE, IDC_GCD_TARGET, &CGenerateCDDlg::UpdateStartButton),
                               msgmap::Help(&CGenerateCDDlg::OnHelpInfo)});
  return &map;
}

void CGenerateCDDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDOK, m_StartButton);
  DDX_Text(pDX, IDC_GCD_SOURCE, m_Source);
  DDX_Text(pDX, IDC_GCD_TARGET, m_Target);
  // The radio index is the error mode: 0 is the button IDC_GCD_CONTINUE, 1 the next one of its
  // group, which makes the rewritten list begin with OnErrorBreak.
  DDX_Radio(pDX, IDC_GCD_CONTINUE, m_ErrorMode);
}

BOOL CGenerateCDDlg::OnInitDialog() {
  CSettingsStore store;
  TOptionsGeneral general{};
  store.ReadOptionsGeneral(general);
  // The members are set before CDialog::OnInitDialog, because that call carries them into the
  // controls; set later, they would not show. m_Source is left alone, as the caller may have
  // preset it.
  m_ErrorMode = general.OnErrorBreak ? 1 : 0;
  char destination[260] = {};
  store.ReadGenerateCD(destination);
  m_Target = destination;
  CDialog::OnInitDialog();
  UpdateStartButton();
  return TRUE;
}

void CGenerateCDDlg::UpdateStartButton() {
  // An edit field can report a change before DoDataExchange has attached the button.
  if (!m_StartButton.m_hWnd) return;
  CString source, target;
  GetDlgItemText(IDC_GCD_SOURCE, source);
  GetDlgItemText(IDC_GCD_TARGET, target);
  m_StartButton.EnableWindow(!source.IsEmpty() && !target.IsEmpty());
}

BOOL CGenerateCDDlg::OnHelpInfo(HELPINFO*) {
  ShowHelp(HID_GENERATE_CD);
  return TRUE;
}

void CGenerateCDDlg::ShowError(const CString& text) { ::MessageBox(m_hWnd, text, kCaption, MB_OK | MB_ICONERROR); }

void CGenerateCDDlg::OnBrowseSource() {
  // Takes over what was typed so far. The UpdateData(FALSE) below writes all fields back, and
  // would otherwise undo a target folder typed by hand.
  UpdateData(TRUE);
  CString filter;
  filter.LoadString(IDS_FILTER_COMMAND_LIST);
  CFileDialog dialog(TRUE, nullptr, m_Source, OFN_FILEMUSTEXIST | OFN_HIDEREADONLY, filter, this);
  if (dialog.DoModal() == IDOK) {
    m_Source = dialog.GetPathName();
    // The rewriter resolves relative paths of the top list against this folder, and OnOK resolves
    // a relative target against it.
    g_BaseDirectory = FolderOf(m_Source);
    UpdateData(FALSE);
  }
  UpdateStartButton();
}

void CGenerateCDDlg::OnBrowseTarget() {
  UpdateData(TRUE);
  CString start = m_Target;
  if (!DirectoryExists(start)) start.Empty();
  CString title, chosen;
  title.LoadString(IDS_SELECT_TARGET_FOLDER);
  if (BrowseForFolder(m_hWnd, title, start, chosen)) {
    m_Target = chosen;
    // Stored at once, so the chosen folder is remembered even when the dialog is then cancelled.
    CSettingsStore().WriteGenerateCD(m_Target);
    UpdateData(FALSE);
  }
  UpdateStartButton();
}

// Checks the input, makes the target folder and runs the generation in a second modal dialog. It
// does not call EndDialog, so this dialog stays open afterwards, whatever the outcome, and another
// CD can be made.
void CGenerateCDDlg::OnOK() {
  if (!UpdateData(TRUE)) return;
  CString target = m_Target;
  // "D:\cd\" becomes "D:\cd": later code appends its own backslash, and the comparison with the
  // list's folder needs the form without one.
  if (!target.IsEmpty() && target[target.GetLength() - 1] == '\\') target.Truncate(target.GetLength() - 1);
  // The list is taken only when it can be read as a regular file: a link to nothing, a pipe or
  // a folder is refused as a missing list is, before anything of the CD is written.
  if (!IsReadableFile(m_Source)) {
    CString missing, text;
    missing.LoadString(IDS_CD_SOURCE_MISSING);
    text.Format("%s \"%s\"", missing.GetString(), m_Source.GetString());
    AfxMessageBox(text, MB_OK);
    return;
  }
  // The list's name goes into the start script, where a quote or a percent sign would change
  // what the script runs.
  if (!IsCDListNameSafe(GetFileNameOfPath(m_Source))) return ShowError(Formatted(IDS_CD_BAD_LIST_NAME, m_Source));
  // The comparison is made on the folder the target names, not on how it was typed.
  ResolvePath(target, g_BaseDirectory);
  // The rewritten list goes into the target folder under its old name. With the list
  // "D:\work\a.lst" and the target "D:\work" it would replace the user's own list.
  if (FolderOf(m_Source).CompareNoCase(target) == 0) {
    CString text;
    text.LoadString(IDS_CD_SOURCE_IS_TARGET);
    return ShowError(text);
  }
  // A failed creation counts only when the folder is not there afterwards either.
  if (!CreateDirectoryPath(target) && !DirectoryExists(target)) {
    AfxMessageBox(Formatted(IDS_CD_FOLDER_NOT_CREATED, target), MB_OK | MB_ICONERROR);
    return;
  }
  CSettingsStore().WriteGenerateCD(target);
  // An error mode other than 1, also the -1 of no selection, is passed on as 0.
  CGeneratingCDDlg generating(target, m_Source, m_ErrorMode == 1 ? 1 : 0, m_StripFlag, this);
  generating.DoModal();
}

void CGenerateCDDlg::OnCancel() { EndDialog(IDCANCEL); }

// ---- CGeneratingCDDlg -------------------------------------------------------------------------

CGeneratingCDDlg::CGeneratingCDDlg(const CString& target, const CString& source, int errorMode, int stripFlag,
                                   CWnd* parent)
    : CDialog(IDD_GENERATING_CD, parent),
      m_Target(target),
      m_Source(source),
      m_ErrorMode(errorMode),
      m_StripFlag(stripFlag),
      m_Rewriter(target, errorMode, *this) {}

const MessageMap* CGeneratingCDDlg::GetMessageMap() const {
  static const MessageMap map(CDialog::GetMessageMap(), {msgmap::Timer(&CGeneratingCDDlg::OnTimer)});
  return &map;
}

void CGeneratingCDDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDCANCEL, m_CancelButton);
  DDX_Control(pDX, IDC_GCD_PROGRESS, m_Progress);
}

BOOL CGeneratingCDDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  m_Progress.SetRange32(0, kProgressEnd);
  m_Progress.SetPos(0);
  m_OverwriteAll = 0;
  SetTimer(IDT_GCD_START, kStartDelayMs, nullptr);
  return TRUE;
}

void CGeneratingCDDlg::OnOK() {}

void CGeneratingCDDlg::OnCancel() { EndDialog(IDCANCEL); }

void CGeneratingCDDlg::OnTimer(UINT_PTR id) {
  if (id != IDT_GCD_START) return;
  // A timer keeps firing until it is killed. This has to come before GenerateCD, whose message
  // boxes dispatch messages: a further tick would start a second generation inside the first.
  KillTimer(IDT_GCD_START);
  GenerateCD();
}

void CGeneratingCDDlg::ErrorBox(const CString& text) { ::MessageBox(m_hWnd, text, kCaption, MB_OK | MB_ICONERROR); }

// The rewriter's errors arrive here through ICDRewritePrompts and look like the dialog's own.
void CGeneratingCDDlg::ShowError(const CString& text) { ErrorBox(text); }

// Yes makes the rewriter drop the line in question and go on; No ends the whole rewrite.
BOOL CGeneratingCDDlg::Ask(UINT stringId, const CString& item, const CString& line) {
  CString text;
  AfxFormatString2(text, stringId, item, line);
  return ::MessageBox(m_hWnd, text, kCaption, MB_YESNO | MB_ICONWARNING) == IDYES;
}

BOOL CGeneratingCDDlg::AskMissingFile(const CString& path, const CString& line) {
  return Ask(IDS_CD_ASK_FILE, path, line);
}

BOOL CGeneratingCDDlg::AskMissingFolder(const CString& path, const CString& line) {
  return Ask(IDS_CD_ASK_FOLDER, path, line);
}

BOOL CGeneratingCDDlg::AskSyntaxError(const CString& line) { return Ask(IDS_CD_ASK_SYNTAX, line, line); }

// FALSE has two meanings, which callers tell apart by m_CancelRequested: No skips this one file,
// while Cancel or closing the prompt ends the generation. Yes to all holds for the rest of the
// run, the start script included.
BOOL CGeneratingCDDlg::ConfirmOverwrite(const CString& path) {
  if (!FileExists(path) || m_OverwriteAll) return TRUE;
  COverwritePromptDlg prompt(this);
  prompt.SetFileName(path);
  switch (prompt.DoModal()) {
    case IDYES: return TRUE;
    case IDC_YES_TO_ALL: m_OverwriteAll = 1; return TRUE;
    case IDNO: return FALSE;
    default: m_CancelRequested = 1; return FALSE;
  }
}

// Copies one file; a failed copy is reported with the file's name (or as lack of space).
BOOL CGeneratingCDDlg::CopyOne(const CString& source, const CString& destination) {
  // A file of the CD tree is renamed into place, never written through a link (platform/files.h).
  if (CopyFileIntoTree(source, destination)) return TRUE;
  // Read right after the failed copy, before another call can change the thread's last error.
  const DWORD error = ::GetLastError();
  CString text;
  if (error == ERROR_NOT_ENOUGH_MEMORY || error == ERROR_DISK_FULL) {
    // The text of the lack of room, then the file that did not fit and the system's cause.
    CString named;
    AfxFormatString2(named, IDS_FILE_NOT_WRITTEN_CAUSE, destination, SystemMessageText(error));
    text.LoadString(IDS_RI_NO_MEMORY);
    text += "\n" + named;
  } else
    AfxFormatString2(text, IDS_DEPLOY_COPY_FAILED, source, destination);
  ErrorBox(text);
  return FALSE;
}

BOOL CGeneratingCDDlg::CopyFileList(const CStringArray& sources, const CStringArray& destinations, int endPosition) {
  const int count = static_cast<int>(sources.GetSize());
  // An empty list is a success; the return also keeps the division below from dividing by zero.
  if (count == 0) return TRUE;
  // The division drops the remainder: three files between 10000 and 80000 move the bar by 23333
  // each and reach 79999. The SetPos after the loop closes the gap, also for skipped drivers,
  // which do not move the bar.
  const int step = (endPosition - m_Progress.GetPos()) / count;
  BOOL ok = TRUE;
  for (int i = 0; i < count && ok; ++i) {
    const CString& source = sources[i];
    const CString& destination = destinations[i];
    if (!IsReadableFile(source)) {
      if (IsCDOptionalDriver(GetFileNameOfPath(source))) continue;
      ErrorBox(Formatted(IDS_FILE_NOT_FOUND, source));
      ok = FALSE;
      break;
    }
    if (ConfirmOverwrite(destination)) {
      // Library information is stripped from a private copy; the user's module file stays as it is.
      if (m_StripFlag && source.Right(3).CompareNoCase(".QV") == 0) {
        CScratchFolder scratch;
        const CString copy = scratch.Path() + "\\" + GetFileNameOfPath(source);
        // The folder is tested first, since without one the path would start at the root. The
        // scratch folder lasts until the end of this block, so the stripped file is still there
        // for the second copy.
        ok = scratch.IsValid() && CopyOne(source, copy);
        if (ok) {
          StripLibraryInfo(copy);
          ok = CopyOne(copy, destination);
        }
      } else {
        ok = CopyOne(source, destination);
      }
    } else if (m_CancelRequested) {
      ok = FALSE;
    }
    m_Progress.OffsetPos(step);
  }
  m_Progress.SetPos(endPosition);
  return ok;
}

// A start script or auto-run file is written whole or not at all.
BOOL CGeneratingCDDlg::WriteWhole(const CString& path, const CString& text) {
  if (WriteFileAtomically(path, text.GetString(), static_cast<size_t>(text.GetLength()))) return TRUE;
  AfxMessageBox(Formatted(IDS_FILE_WRITE_PROTECTED, path), MB_OK | MB_ICONERROR);
  return FALSE;
}

// Runs the phases in a fixed order: runtime files, rewritten lists, the files those lists name,
// start script, auto-run file. The rewriter writes the lists itself but only collects their files,
// which the second CopyFileList then copies. A failure in a phase closes the dialog with IDCANCEL,
// and nothing here removes what was already written.
void CGeneratingCDDlg::GenerateCD() {
  // The CD folder is one tree write (platform/files.h): made durable once before it is reported.
  CTreeWrite tree;
  CStringArray sources, destinations;
  BuildCDRuntimeFileList(GetSharedFilesPath(), g_BinDirectory, m_Target, sources, destinations);
  if (!CopyFileList(sources, destinations, kRuntimeEnd)) return EndDialog(IDCANCEL);

  // The arrays are used again; with the runtime files left in them, those would be copied and
  // asked about a second time.
  sources.RemoveAll();
  destinations.RemoveAll();
  // Sets the subfolder numbers back to 0 and empties the include folder, by which
  // RewriteCommandList recognises the top list.
  m_Rewriter.Reset();
  if (m_Rewriter.RewriteCommandList(m_Source, sources, destinations) == CD_REWRITE_ABORTED) return EndDialog(IDCANCEL);
  if (!CopyFileList(sources, destinations, kListFilesEnd)) return EndDialog(IDCANCEL);

  const CString startScript = m_Target + "\\" + CD_START_SCRIPT;
  if (ConfirmOverwrite(startScript)) {
    if (!WriteWhole(startScript, FormatCDStartScript(GetFileNameOfPath(m_Source)))) return EndDialog(IDCANCEL);
  } else if (m_CancelRequested) {
    // Cancel at this question ends the generation: no auto-run file, no success message.
    return EndDialog(IDCANCEL);
  }
  m_Progress.SetPos(kStartScriptEnd);

  if (!WriteWhole(m_Target + "\\" + CD_AUTORUN_FILE, FormatCDAutoRun())) return EndDialog(IDCANCEL);
  // Has to follow the last write, and its failure takes the place of the success message.
  if (!tree.Finish()) {
    ErrorBox(Formatted(IDS_FILE_WRITE_PROTECTED, m_Target));
    return EndDialog(IDCANCEL);
  }
  m_Progress.SetPos(kProgressEnd);

  CString text;
  text.LoadString(IDS_CD_DONE);
  ::MessageBox(m_hWnd, text, kCaption, MB_OK | MB_ICONINFORMATION);
  EndDialog(IDOK);
}

// ---- the tool registry ------------------------------------------------------------------------

namespace {

int RunCDTool(const TToolRequest& request) {
  CGenerateCDDlg dialog;
  dialog.m_StripFlag = request.stripLibraryInfo;
  // A list that no longer exists is not preset; the source field then starts empty and the start
  // button disabled. Both members must be set before DoModal, which shows the source.
  if (!request.listPath.IsEmpty() && FileExists(request.listPath)) dialog.m_Source = request.listPath;
  dialog.DoModal();
  return 0;
}

}  // namespace

void RegisterCDTool() { RegisterTool(ID_GENERATE_CD, &RunCDTool); }
