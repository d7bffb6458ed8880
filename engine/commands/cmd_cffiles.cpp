// CFBackupFiles and CFRestoreFiles: the file backup engine copies the files a selection text
// names between a card of the PC and a backup folder. A restore with partition sizes first
// repartitions the card through the CompactFlash engine while timer 19 moves the bar over its
// first half. The disk-image library is loaded for the line and unloaded after it.
#include "compactflash/cffilebackup.h"
#include "core/fileutil.h"
#include "engine/commands/cfstate.h"
#include "engine/commands/ctrlstate.h"
#include "engine/parse/keywords.h"
#include "engine/run/engineglue.h"
#include "platform/thread.h"
#include "platform/win/msgbox.h"
#include "resources/dlg_cf.h"
#include "resources/str_cffiles.h"
#include "resources/str_variables.h"

using namespace XclControl;

namespace {

// The engine's library for the duration of one line.
class CLineLibrary {
public:
  explicit CLineLibrary(CCFEngine& e) : m_E(e) {}
  ~CLineLibrary() { m_E.UnloadDiskImageLibrary(); }
  CLineLibrary(const CLineLibrary&) = delete;
  CLineLibrary& operator=(const CLineLibrary&) = delete;

private:
  CCFEngine& m_E;
};

TBootLoader BootLoaderOf(int type, const char* name) {
  TBootLoader b;
  b.type = type;
  if (type == CF_BOOT_USER_NAMED) ParseBootLoaderName(name, b.name, sizeof b.name);
  return b;
}

// The card is partitioned before a restore; FALSE when the restore must not follow (the failure
// is reported unless the user stopped it).
BOOL Repartition(IXclStep& m, CCFEngine& engine, const TCFRestoreFilesParams& p, int diskId, ULONGLONG diskSize) {
  TXclStepState& step = m.Step();
  CCFProgressTimer timer(m, XCL_TIMER_CF_RESTORE_FILES);
  engine.SetBootLoader(BootLoaderOf(p.bootLoader, p.bootLoaderName));
  engine.SetImageClean(p.quickFormat);
  const BOOL done = engine.CreatePartitionsOnly(diskId, diskSize, p.percent, p.systemSize, p.data1Size, p.userSize);
  timer.Stop();
  // A card partitioned anew no longer holds the modules a Download CHECK read before.
  step.moduleListCurrent = 0;
  CString error = engine.GetLastErrorText();
  if (done && error.IsEmpty()) return TRUE;
  if (done || !engine.IsCancelled()) {
    // A failure always says what failed, also where the engine left no text of its own.
    if (error.IsEmpty()) {
      CString disk;
      disk.Format("%d", diskId);
      AfxFormatString1(error, IDS_CF_FILES_PARTITIONS_FAILED, disk);
    }
    m.ReportFailure(error, 0);
  }
  return FALSE;
}

int RunCFFiles(IXclStep& m, const TXclRecord& rec) {
  // The record of CFBackupFiles or of CFRestoreFiles.
  const TCFBackupFilesParams* backup = std::get_if<TCFBackupFilesParams>(&rec);
  const TCFRestoreFilesParams* restore = std::get_if<TCFRestoreFilesParams>(&rec);

  // 1. An empty file list touches no card.
  CString selection = backup ? backup->fileList : restore->fileList;
  selection.Trim();
  if (selection.IsEmpty()) {
    m.SetResult("OK");
    m.WriteLineSucceeded();
    m.SetStepDone();
    return XCL_ERR_NONE;
  }

  // 2. The library for this line, the card, the folder.
  PrepareCFEngine(m);
  TCFState& cf = FamilyStateOf<TCFState>(m);
  CCFEngine& engine = cf.engine;
  if (!engine.LoadDiskImageLibrary() || !engine.ClaimDiskService()) {
    engine.UnloadDiskImageLibrary();
    if (engine.IsCancelled()) {
      m.SetStepDone();
      return XCL_ERR_NONE;
    }
    m.ReportFailure(engine.GetLastErrorText(), 0);
    return XCL_ERR_REPORTED;
  }
  CLineLibrary loaded(engine);
  int diskId = -1;
  ULONGLONG diskSize = 0;
  CString diskText;
  const ECardChoice chosen = SelectCFTargetDisk(m, backup ? backup->disk : restore->disk,
                                                backup ? backup->fixedDisks : restore->fixedDisks, &diskId, &diskSize,
                                                diskText);
  if (chosen == ECardChoice::Cancelled) {
    m.UserCancel(FALSE);
    return XCL_ERR_NONE;
  }
  if (chosen == ECardChoice::NoSuchCard) {
    m.ReportFailure(engine.GetNoSuchCardText(), 0);
    return XCL_ERR_REPORTED;
  }
  m.SetResult("OK");
  // The folder by the path rule: resolved, "/" written as "\", without a separator at its end (the
  // engine joins the partitions' folders to it with "\").
  CString folder =
      WithBackslashes(EngineResolvePath(backup ? backup->targetFolder : restore->sourceFolder, EngineBaseDirectory()));
  while (folder.GetLength() > 3 && folder[folder.GetLength() - 1] == '\\') folder.Delete(folder.GetLength() - 1);

  // 3. The repartition before a restore.
  CCFFileBackup& files = cf.fileBackup;
  if (restore) {
    const BOOL repartition = restore->systemSize > 0;
    if (repartition && !Repartition(m, engine, *restore, diskId, diskSize)) {
      m.SetStepDone();
      return XCL_ERR_NONE;
    }
    // The bar's first half belongs to the repartition; without one the copy takes it all.
    files.SetProgressMode(repartition);
  }

  // 4. The copy. Commands never ask: existing files are overwritten.
  files.SetOverwriteWithoutPrompt(TRUE);
  files.SetDIFunctions(engine.GetDIFunctions(), engine.GetReadVolumeFile());
  files.SetProgressCtrl(m.CommandProgressBar());
  files.SetDiskNumber(diskId);
  files.SetSelectionSpec(selection);
  if (backup) {
    files.SetBackupDir(folder);
    files.ExecuteCFBackupFiles();
  } else {
    files.SetSourceDir(folder);
    files.ExecuteCFRestoreFiles();
  }

  // 5. The result: messages fail the line; a stop without one ends it quietly.
  const CString text = files.GetMessageText();
  if (files.IsCancelled()) {
    if (!text.IsEmpty()) m.ReportFailure(text, 0);
  } else if (text.IsEmpty()) {
    m.WriteLineSucceeded();
  } else {
    CString word, failure;
    word.LoadString(IDS_RESULT_FAILED);
    failure.Format("%s\n%s %s", text.GetString(), m.GetKeyword().GetString(), word.GetString());
    m.ReportFailure(failure, 0);
  }
  m.SetStepDone();
  return XCL_ERR_NONE;
}

}  // namespace

void RegisterCFFilesFamily() {
  auto files = [](IXclStep& m, int, const TXclRecord& rec, int*) { return RunCFFiles(m, rec); };
  static const TXclKeywordRun runs[] = {{XCLK_CF_BACKUP_FILES, files}, {XCLK_CF_RESTORE_FILES, files}};
  auto tick = [](IXclStep& m, UINT_PTR id) { OnCFProgressTimer(m, id, CFRepartitionProgress); };
  static const TXclTimer timers[] = {{XCL_TIMER_CF_RESTORE_FILES, tick}};
  // The repartition before a restore (the engine runs only while the card is partitioned, the
  // operation flag) and the file backup engine.
  auto cancel = [](IXclStep& m) {
    TCFState& cf = FamilyStateOf<TCFState>(m);
    if (m.Step().operationRunning.load()) cf.engine.Cancel();
    cf.fileBackup.Cancel();
    return TRUE;
  };
  static const TXclCancel cancels[] = {{XCLK_CF_BACKUP_FILES, cancel}, {XCLK_CF_RESTORE_FILES, cancel}};
  RegisterXclFamily({"cffiles", runs, {}, timers, cancels, XclControl::StartStep, XclControl::IsCurrent});
}
