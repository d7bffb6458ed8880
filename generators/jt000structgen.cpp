// The PC-runtime structure generator.
#include "generators/jt000structgen.h"

#include <atomic>
#include <cstring>
#include <vector>

#include "core/fileutil.h"
#include "core/process.h"
#include "core/ui/genericdlgs.h"
#include "platform/files.h"
#include "platform/handle.h"
#include "platform/pio.h"
#include "platform/showntext.h"
#include "platform/thread.h"
#include "platform/win/commdlg.h"
#include "platform/win/controls.h"
#include "platform/win/msgbox.h"
#include "resources/dlg_deploy.h"
#include "resources/str_hardening.h"
#include "resources/str_variables.h"

// Builds or refreshes a runtime folder on a PC in a fixed order: check the folders, stop the
// programs running from the target, clean it, copy the system files, and in create mode lay out
// the modules with their indexes. Run picks one of the two sequences by mode. A failing step
// returns FALSE with its text in m_Message, and the sequence ends there. A cancel is only a flag
// that the steps poll, and some steps return TRUE when they see it, so the sequences test it again
// before they go on. Flag and owner window belong to the process, not to one generator object.
const char* const g_JT000PackageFiles[9] = {"jtcomfw.dll",  "jtcomfwx.dll", "jtlog.dll",   "jtlogx.dll",  "jtpcap.dll",
                                            "jtpcapx.dll", "jtrtk.dll",    "jtrtkx.dll",  "jt000inst.txt"};

namespace {

// Reset clears this at the start of a run, so a cancel given before Run has no effect on it.
std::atomic<int> g_Cancel{0};
std::atomic<HWND> g_Owner{nullptr};

// Positions count to 10000 and the parts must add up: an update copies from 1000 over 9000, while
// a create copies from 1000 over 2000 and then spreads the modules from 3000 over 7000. Changing
// one value means adjusting its neighbours.
const int kPositionFull = 10000;
const int kPositionStopping = 500;
const int kPositionStopped = 1000;
const int kPositionCopied = 3000;
const int kCopyRangeUpdate = 9000;
const int kCopyRangeCreate = 2000;
const int kModuleRange = 7000;
const DWORD kStopProgramWaitMs = 15000;
// Upper bound of one sleep in Wait, so a cancel is noticed after about 50 ms even in a long wait.
const DWORD kWaitSliceMs = 50;

// The module folders below the target and the memory type each takes.
const struct {
  const char* folder;
  int memoryType;
} kModuleFolders[] = {{"RPSHD\\USERROM", DEPLOY_MEMORY_ROM},
                      {"RPSHD\\USERRAM", DEPLOY_MEMORY_RAM},
                      {"RPSHD\\SYSROM", DEPLOY_MEMORY_SYSROM}};

// RPSHD is the parent of the three module folders, so removing it also removes the previous
// modules and indexes.
const char* const kCleanFolders[] = {"qvm", "RPSHD", "System"};

CString InFolder(const CString& folder, LPCTSTR name) {
  CString path;
  path.Format("%s\\%s", folder.GetString(), name);
  return path;
}

}  // namespace

void CancelJT000StructureGeneration() { g_Cancel = 1; }
BOOL IsJT000StructureGenerationCancelled() { return g_Cancel.load() ? TRUE : FALSE; }
void OnJT000ProgressCancel(int flag) {
  if (flag) CancelJT000StructureGeneration();
}

void CJT000StructureGenerator::SetOwnerWindow(HWND owner) { g_Owner = owner; }

void CJT000StructureGenerator::Reset() {
  g_Cancel = 0;
  m_Message.Empty();
  SetProgress(0);
}

// The dialog and the control get the raw position, the callback a whole percentage: 500 arrives
// there as 5.
void CJT000StructureGenerator::SetProgress(int position) {
  m_Position = position;
  if (m_ProgressDialog) m_ProgressDialog->SetPos(position);
  if (m_ProgressCtrl) m_ProgressCtrl->SetPos(position);
  if (m_Callback) m_Callback(m_CallbackData, position * 100 / kPositionFull);
}

void CJT000StructureGenerator::ProgressCallback(void* userData, int position) {
  if (userData) static_cast<CJT000StructureGenerator*>(userData)->SetProgress(position);
}

// A control set directly wins over the one inside the progress dialog; the result is null when
// neither was set.
CProgressCtrl* CJT000StructureGenerator::GetProgressControl() {
  if (m_ProgressCtrl) return m_ProgressCtrl;
  return m_ProgressDialog ? &m_ProgressDialog->GetProgressCtrl() : nullptr;
}

// Sleeps in slices and tests the flag before each: 120 ms becomes 50, 50 and 20.
void CJT000StructureGenerator::Wait(DWORD milliseconds) const {
  for (DWORD waited = 0; waited < milliseconds && !Cancelled(); waited += kWaitSliceMs)
    ::Sleep(milliseconds - waited < kWaitSliceMs ? milliseconds - waited : kWaitSliceMs);
}

void CJT000StructureGenerator::Run() {
  if (m_Mode == JT000_MODE_UPDATE) RunUpdate();
  if (m_Mode == JT000_MODE_CREATE_STRUCTURE) RunCreateStructure();
}

BOOL CJT000StructureGenerator::CheckSource() {
  if (!DirectoryExists(m_SourceFolder)) {
    AfxFormatString1(m_Message, IDS_JT_SOURCE_MISSING, m_SourceFolder);
    return FALSE;
  }
  // The runtime's folder takes one of two names that differ only in case (the tree writer folds
  // case as the runtime's file system does): nothing is written then.
  std::vector<TCaseClash> clashes;
  // FALSE means that clashes were found; the message names just the first pair.
  if (!FindCaseClashes(m_SourceFolder, clashes)) {
    AfxFormatString2(m_Message, IDS_NAMES_DIFFER_IN_CASE, ShownName(clashes.front().first),
                     ShownName(clashes.front().second));
    return FALSE;
  }
  return TRUE;
}

BOOL CJT000StructureGenerator::CheckTarget() {
  if (m_TargetFolder.IsEmpty()) {
    m_Message.LoadString(IDS_JT_NO_TARGET);
    return FALSE;
  }
  // A drive root such as "C:\" has three characters and is refused here, because the clean step
  // would delete folders and files directly below it.
  if (m_TargetFolder.GetLength() < 4) {
    AfxFormatString1(m_Message, IDS_JT_BAD_TARGET, m_TargetFolder);
    return FALSE;
  }
  // This check also creates the folder, which is why the source is checked first: a bad source
  // then leaves no new target behind.
  if (!CreateDirectoryPath(m_TargetFolder)) {
    AfxFormatString1(m_Message, IDS_DEPLOY_FOLDER_FAILED, m_TargetFolder);
    return FALSE;
  }
  return TRUE;
}

void CJT000StructureGenerator::RunUpdate() {
  Reset();
  if (m_SourceFolder.IsEmpty()) {
    m_Message.LoadString(IDS_JT_NO_SOURCE_FOLDER);
    return;
  }
  if (!CheckSource() || !CheckTarget()) return;
  SetProgress(kPositionStopping);
  if (!StopRuntime()) return;
  SetProgress(kPositionStopped);
  // StopRuntime returns TRUE on a cancel too, possibly with programs still running, so the flag
  // must be tested before anything is deleted.
  if (Cancelled()) return;
  CleanTarget();
  if (!CopySystemFiles(FALSE)) return;
  // An update always starts the runtime again.
  if (!StartRuntime()) return;
  SetProgress(kPositionFull);
}

void CJT000StructureGenerator::RunCreateStructure() {
  Reset();
  TDeployTarget target;
  if (m_Scanner) m_Scanner->ScanTarget(m_CommandList, target);
  if (target.kind != DEPLOY_TARGET_PC_RUNTIME) {
    m_Message.LoadString(IDS_JT_NO_JT000_LINE);
    return;
  }
  // Folders set by the caller win over those of the command list. A value taken from the list
  // stays in the member for later runs of this object.
  if (m_SourceFolder.IsEmpty()) m_SourceFolder = target.jt000SourcePath;
  if (m_TargetFolder.IsEmpty()) m_TargetFolder = target.jt000Destination;
  // Everything the list names is read before the target is touched: a structure without an
  // Include's modules or without a module is never made.
  CDeployModuleArray modules;
  if (!ReadModules(modules) || !CheckSource() || !CheckTarget()) return;
  if (Cancelled()) return;
  SetProgress(kPositionStopping);
  if (!StopRuntime()) return;
  SetProgress(kPositionStopped);
  if (Cancelled()) return;
  CleanTarget();
  if (!CopySystemFiles(TRUE)) return;
  SetProgress(kPositionCopied);
  if (Cancelled()) return;
  // WriteModules also returns TRUE after a cancel, once its indexes are written; the second test
  // keeps the runtime from being started on a partial set of modules.
  if (!WriteModules(modules) || Cancelled()) return;
  if (m_Start && !StartRuntime()) return;
  if (m_Explorer) OpenFolderInExplorer(m_TargetFolder, g_Owner.load());
  SetProgress(kPositionFull);
}

// Ends one program of the target: a bounded number of attempts, each followed by a wait.
BOOL CJT000StructureGenerator::EndProgram(const CString& path) {
  // With the default settings this makes up to five attempts of 2000 ms each, about ten seconds
  // per program. TRUE means ended or cancelled.
  for (int attempt = 0; attempt < m_KillAttempts; ++attempt) {
    if (Cancelled() || !IsProcessPathRunning(path)) return TRUE;
    KillProcessByPath(path);
    Wait(m_KillWaitMs);
  }
  // The loop looks only before each kill, so the effect of the last attempt is checked here.
  if (Cancelled() || !IsProcessPathRunning(path)) return TRUE;
  AfxFormatString1(m_Message, IDS_JT_STILL_RUNNING, path);
  return FALSE;
}

BOOL CJT000StructureGenerator::StopRuntime() {
  const CString runtime = InFolder(m_TargetFolder, JT000_PROGRAM);
  const CString loader = InFolder(m_TargetFolder, JT000_LOADER);
  const CString debug = InFolder(m_TargetFolder, JT000_DEBUG_PROGRAM);
  const CString stop = InFolder(m_TargetFolder, JT000_STOP_PROGRAM);
  const BOOL running = IsProcessPathRunning(runtime) || IsProcessPathRunning(loader) || IsProcessPathRunning(debug);
  // The runtime's own stop program gets up to 15 seconds to end things in an orderly way. Its
  // result does not matter, since EndProgram then checks each program itself.
  if (running && !Cancelled()) RunProgramAndWait(stop, "", SW_HIDE, kStopProgramWaitMs);
  if (Cancelled()) return TRUE;
  // The loader first, so that it cannot start the runtime again.
  for (const CString& program : {loader, runtime, debug})
    if (!EndProgram(program)) return FALSE;
  return TRUE;
}

void CJT000StructureGenerator::CleanTarget() {
  for (const char* folder : kCleanFolders) DeleteDirectoryTree(InFolder(m_TargetFolder, folder), TRUE);
  WIN32_FIND_DATA fd;
  HANDLE find = ::FindFirstFile(InFolder(m_TargetFolder, "*.*"), &fd);
  if (find != INVALID_HANDLE_VALUE) {
    // Names are collected first and deleted after the search is closed, so the folder does not
    // change while it is being listed.
    CStringArray doomed;
    do {
      // Compares five characters without regard to case, so "jt000loader.exe" goes as well as
      // "JT000.exe", and so does any other file with that prefix. Directories are left alone.
      if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && strncasecmp(fd.cFileName, "JT000", 5) == 0)
        doomed.Add(InFolder(m_TargetFolder, fd.cFileName));
    } while (::FindNextFile(find, &fd));
    ::FindClose(find);
    for (int i = 0; i < doomed.GetSize(); ++i) {
      ::SetFileAttributes(doomed[i], FILE_ATTRIBUTE_NORMAL);
      ::DeleteFile(doomed[i]);
    }
  }
  // These names mostly lack the JT000 prefix and need their own pass; "jt000inst.txt" matches it
  // and is normally gone by now. The read-only attribute is cleared first because DeleteFile
  // refuses such files.
  for (const char* name : g_JT000PackageFiles) {
    const CString path = InFolder(m_TargetFolder, name);
    if (!FileExists(path)) continue;
    ::SetFileAttributes(path, FILE_ATTRIBUTE_NORMAL);
    ::DeleteFile(path);
  }
}

// With stepControl the copy is handed the bar's window and no callback, so m_Position and the
// caller's callback stay at 1000 until the sequence sets 3000. Otherwise the copy reports through
// ProgressCallback, which updates all of them.
BOOL CJT000StructureGenerator::CopySystemFiles(BOOL stepControl) {
  TDirectoryInfo info;
  GetDirectoryInfo(m_SourceFolder, TRUE, info);
  TCopyProgress progress;
  progress.fileCount = info.fileCount;
  if (stepControl) {
    CProgressCtrl* bar = GetProgressControl();
    progress.range = kCopyRangeCreate;
    progress.progressControl = bar ? bar->m_hWnd : nullptr;
  } else {
    progress.range = kCopyRangeUpdate;
    progress.base = kPositionStopped;
    progress.callback = &CJT000StructureGenerator::ProgressCallback;
    progress.userData = this;
  }
  if (CopyDirectoryWithProgress(m_SourceFolder, m_TargetFolder, progress)) return TRUE;
  AfxFormatString2(m_Message, IDS_DEPLOY_COPY_FAILED, m_SourceFolder, m_TargetFolder);
  return FALSE;
}

// The list's modules (lines to RAM too), Includes followed. An Include or a module file that
// cannot be read fails the generation with its name (a window's scanner may have asked first and
// been told to leave a module out); a cancel at the scanner's question ends it without a text.
BOOL CJT000StructureGenerator::ReadModules(CDeployModuleArray& modules) {
  if (!m_Scanner) return TRUE;
  BOOL missing = FALSE;
  // FALSE counts as a cancel at the scanner's question. Setting the flag makes the run end as
  // cancelled, with the message still empty.
  if (!m_Scanner->GetModules(m_CommandList, TRUE, modules, &missing)) {
    CancelJT000StructureGeneration();
    return FALSE;
  }
  const CString unread = m_Scanner->GetUnreadText();
  if (unread.IsEmpty() && !missing) return TRUE;
  // A module can be reported missing without any text; a general message is used then, since an
  // empty one would read as success.
  if (unread.IsEmpty())
    m_Message.LoadString(IDS_RESULT_FAILED);
  else
    m_Message = unread;
  return FALSE;
}

// The module folders are one tree write (platform/files.h): folders made below the target folder
// (never through a link), each module renamed into place, the tree made durable at its end.
BOOL CJT000StructureGenerator::WriteModules(const CDeployModuleArray& modules) {
  CTreeWrite tree;
  // One string per folder, with the same subscript as folders and kModuleFolders; the three must
  // keep the same order and size.
  std::string index[3];
  CString folders[3];
  for (int f = 0; f < 3; ++f) {
    folders[f] = InFolder(m_TargetFolder, kModuleFolders[f].folder);
    if (!CreateTreeFolder(m_TargetFolder, folders[f])) {
      AfxFormatString1(m_Message, IDS_DEPLOY_FOLDER_FAILED, folders[f]);
      return FALSE;
    }
  }
  const int n = modules.GetSize();
  // One count runs across all three folders. Modules for ROM, RAM and ROM become
  // USERROM\00000002.qv, USERRAM\00000003.qv and USERROM\00000004.qv.
  unsigned number = 2;
  for (int i = 0; i < n; ++i) {
    if (Cancelled()) break;
    // A module whose memory type has no folder here stays at -1: it is skipped and uses up no
    // number.
    int f = -1;
    for (int k = 0; k < 3; ++k)
      if (kModuleFolders[k].memoryType == modules[i].memoryType) f = k;
    if (f >= 0) {
      // For "00000002.qv" the 11 characters are followed by NUL bytes up to offset 38, then "C" at
      // 38, CR at 39 and LF at 40, 41 bytes in all. The zero initialisation supplies the padding.
      char record[JT000_INDEX_RECORD_SIZE] = {};
      std::snprintf(record, JT000_INDEX_NAME_SIZE, "%08x.qv", number);
      record[JT000_INDEX_NAME_SIZE] = 'C';
      record[JT000_INDEX_NAME_SIZE + 1] = '\r';
      record[JT000_INDEX_NAME_SIZE + 2] = '\n';
      // The length is passed explicitly because the record contains NUL bytes, at which a plain
      // string append would stop.
      index[f].append(record, sizeof record);
      CString name;
      name.Format("%08x.qv", number);
      const CString destination = InFolder(folders[f], name);
      if (!CopyFileIntoTree(modules[i].path, destination)) {
        AfxFormatString2(m_Message, IDS_DEPLOY_COPY_FAILED, modules[i].path, destination);
        return FALSE;
      }
      ::SetFileAttributes(destination, FILE_ATTRIBUTE_NORMAL);
      ++number;
    }
    // Whole-number steps: three modules give 2333 each, so the positions are 3000, 5333 and 7666.
    // The caller sets the full position at the end.
    SetProgress(kPositionCopied + (kModuleRange / n) * i);
  }
  // The indexes follow only after this succeeds, so a failed copy or finish writes no index for
  // modules that may not be there.
  if (!tree.Finish()) {
    AfxFormatString1(m_Message, IDS_RI_NOT_WRITABLE, m_TargetFolder);
    return FALSE;
  }
  // Each index is written whole, also after a cancel (the folders then list what they hold).
  for (int f = 0; f < 3; ++f) {
    const CString path = InFolder(folders[f], "INDEX.TXT");
    // A folder that received no module still gets its INDEX.TXT, with no records in it.
    if (!WriteFileAtomically(path, index[f].data(), index[f].size())) {
      AfxFormatString1(m_Message, IDS_RI_NOT_WRITABLE, path);
      return FALSE;
    }
  }
  return TRUE;
}

BOOL CJT000StructureGenerator::StartRuntime() {
  const CString loader = InFolder(m_TargetFolder, JT000_LOADER);
  // ShellExecute reports success by a value above 32. The target is passed as the working
  // directory, and only the launch is checked, not whether the runtime comes up.
  if (::ShellExecute(g_Owner.load(), "open", loader, "-s", m_TargetFolder, SW_SHOWNORMAL) > 32) return TRUE;
  AfxFormatString1(m_Message, IDS_JT_START_FAILED, loader);
  return FALSE;
}
