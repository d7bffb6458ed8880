// The CompactFlash commands on a disk of the PC: CFGenerate, CFCreateImage, CFCreateImageFromCF,
// CFRestore and CFService. Each loads the disk-image library, chooses the card, runs one engine
// operation on the worker while its progress timer moves the command bar, and reports the
// engine's own text. The card is named by its row in the filtered disk list (SelectCFTargetDisk);
// the staging reads the command list through the scanner (CXCLScannerSource).
#include <cstdlib>

#include "compactflash/cfdialogs.h"
#include "core/fileutil.h"
#include "engine/commands/cflistsource.h"
#include "engine/commands/ctrlstate.h"
#include "engine/run/timers.h"
#include "engine/run/engineglue.h"
#include "engine/parse/keywords.h"
#include "engine/run/rundlg.h"
#include "engine/scan/xclscanner.h"
#include "platform/thread.h"
#include "platform/win/msgbox.h"
#include "resources/dlg_cf.h"
#include "resources/str_engine.h"
#include "resources/str_hardening.h"
#include "resources/str_variables.h"

using namespace XclControl;

namespace {

// The engine's library for the duration of one line.
class CLoadedLibrary {
public:
  explicit CLoadedLibrary(CCFEngine& e) : m_E(e) {}
  ~CLoadedLibrary() { m_E.UnloadDiskImageLibrary(); }
  CLoadedLibrary(const CLoadedLibrary&) = delete;
  CLoadedLibrary& operator=(const CLoadedLibrary&) = delete;

private:
  CCFEngine& m_E;
};

struct TJobRow {
  int keywordId;
  UINT_PTR timer;
  BOOL choosesCard;
};
const TJobRow kJobs[] = {
    {XCLK_CF_GENERATE, XCL_TIMER_CF_GENERATE, TRUE},
    {XCLK_CF_CREATE_IMAGE, XCL_TIMER_CF_IMAGE, FALSE},
    {XCLK_CF_CREATE_IMAGE_FROM_CF, XCL_TIMER_CF_IMAGE_FROM_CF, TRUE},
    {XCLK_CF_RESTORE, XCL_TIMER_CF_RESTORE, TRUE},
    {XCLK_CF_SERVICE, XCL_TIMER_CF_SERVICE, TRUE},
};

const TJobRow* FindJob(int keywordId) {
  for (const TJobRow& r : kJobs)
    if (r.keywordId == keywordId) return &r;
  return nullptr;
}

// The disk selection and the arguments of one line, taken from its record.
struct TJobArgs {
  int disk = -1;
  BOOL fixedDisks = FALSE;
  CString listPath, imageFile, userFolder;
};

BOOL FailWithFile(CILManager& m, UINT stringId, const CString& path) {
  CString text;
  AfxFormatString1(text, stringId, path);
  m.ReportFailure(text, 0);
  return FALSE;
}

// The checks of CFGenerate and CFCreateImage: the list exists; a user folder exists and does not
// hold the list.
BOOL CheckListAndUserFolder(CILManager& m, const TJobArgs& a) {
  if (!FileExists(a.listPath)) return FailWithFile(m, IDS_FILE_NOT_FOUND, a.listPath);
  if (a.userFolder.IsEmpty()) return TRUE;
  if (!DirectoryExists(a.userFolder)) return FailWithFile(m, IDS_FOLDER_MISSING, a.userFolder);
  if (IsPathInFolder(a.listPath, a.userFolder)) {
    CString text;
    text.LoadString(IDS_CF_USER_FOLDER_HOLDS_LIST);
    m.ReportFailure(text, 0);
    return FALSE;
  }
  return TRUE;
}

TBootLoader BootLoaderOf(int type, const char* name) {
  TBootLoader b;
  b.type = type;
  if (type == CF_BOOT_USER_NAMED) ParseBootLoaderName(name, b.name, sizeof b.name);
  return b;
}

}  // namespace

void CXCLControllerCommands::PrepareCFEngine(CILManager& m) {
  TCFState& cf = State(m).cf;
  if (!cf.source) cf.source = std::make_unique<CXCLScannerSource>(&m);
  cf.engine.SetSilent(TRUE);
  cf.engine.SetOutput(&m);
  cf.engine.SetListSource(cf.source.get());
}

CXCLControllerCommands::ECardChoice CXCLControllerCommands::SelectCFTargetDisk(CILManager& m, int disk,
                                                                              BOOL fixedDisks, int* diskId,
                                                                              ULONGLONG* diskSize,
                                                                              CString& diskText) {
  CCFEngine& engine = State(m).cf.engine;
  if (disk == -1) {
    CSelectDiskDlg dlg;
    dlg.m_Engine = &engine;
    dlg.m_ShowFixedDisks = fixedDisks;
    dlg.SetLockShowFixedDisks(TRUE);
    if (dlg.DoModal() != IDOK) {
      engine.UnloadDiskImageLibrary();
      return ECardChoice::Cancelled;
    }
    *diskId = dlg.m_DiskNumber;
    *diskSize = std::strtoull(dlg.m_SizeBytesText, nullptr, 10);
    diskText = dlg.m_DeviceName;
    return ECardChoice::Chosen;
  }
  // The line's number counts the rows of the same list the dialog would show.
  CArray<TRemovableDisk> disks;
  engine.EnumerateDisks(disks);
  int row = 0;
  for (const TRemovableDisk& d : disks) {
    const BOOL listed = fixedDisks || d.kind == 1 || (d.kind == 2 && CString(d.busName).CompareNoCase("USB") == 0);
    if (!listed || ++row != disk) continue;
    *diskId = d.diskNumber;
    *diskSize = d.size;
    diskText = d.deviceName;
    return ECardChoice::Chosen;
  }
  engine.UnloadDiskImageLibrary();
  return ECardChoice::NoSuchCard;
}

int CXCLControllerCommands::DoCFJob(CILManager& m, int keywordId) {
  const TJobRow* job = FindJob(keywordId);
  if (!job) return -1;
  TXclParseEnv env;
  TXclRecord rec;
  if (ParseXclLine(m.m_Line, env, rec) != XCL_PARSE_OK) return XCL_ERR_SYNTAX;
  m.SetResult("OK");
  PrepareCFEngine(m);
  CCFEngine& engine = State(m).cf.engine;
  const CString base = EngineBaseDirectory();
  auto resolve = [&](const char* p) { return p && *p ? EngineResolvePath(p, base) : CString(); };

  // 1. The record, its paths and the checks.
  TJobArgs a;
  const TCFGenerateParams* gen = std::get_if<TCFGenerateParams>(&rec);
  const TCFCreateImageParams* img = std::get_if<TCFCreateImageParams>(&rec);
  const TCFCreateImageFromCFParams* save = std::get_if<TCFCreateImageFromCFParams>(&rec);
  const TCFRestoreParams* restore = std::get_if<TCFRestoreParams>(&rec);
  const TCFServiceParams* service = std::get_if<TCFServiceParams>(&rec);
  if (gen) {
    a.disk = gen->disk;
    a.fixedDisks = gen->fixedDisks;
    a.listPath = resolve(gen->commandList);
    a.userFolder = resolve(gen->userFolder);
    if (!CheckListAndUserFolder(m, a)) return XCL_ERR_REPORTED;
  } else if (img) {
    a.listPath = resolve(img->commandList);
    a.imageFile = resolve(img->imageFile);
    a.userFolder = resolve(img->userFolder);
    if (!CheckListAndUserFolder(m, a)) return XCL_ERR_REPORTED;
  } else if (save) {
    a.disk = save->disk;
    a.fixedDisks = save->fixedDisks;
    a.imageFile = resolve(save->imageFile);
  } else if (restore) {
    a.disk = restore->disk;
    a.fixedDisks = restore->fixedDisks;
    a.imageFile = resolve(restore->imageFile);
    if (!FileExists(a.imageFile)) {
      FailWithFile(m, IDS_FILE_NOT_FOUND, a.imageFile);
      return XCL_ERR_REPORTED;
    }
  } else if (service) {
    a.disk = service->disk;
    a.fixedDisks = service->fixedDisks;
  } else {
    return XCL_ERR_SYNTAX;
  }

  // 2. The library, for this line only.
  if (!engine.LoadDiskImageLibrary()) {
    m.ReportFailure(engine.GetLastErrorText(), 0);
    engine.UnloadDiskImageLibrary();
    return XCL_ERR_REPORTED;
  }
  CLoadedLibrary loaded(engine);

  // 3. The card.
  int diskId = -1;
  ULONGLONG diskSize = 0;
  CString diskText;
  if (job->choosesCard) {
    const ECardChoice chosen = SelectCFTargetDisk(m, a.disk, a.fixedDisks, &diskId, &diskSize, diskText);
    if (chosen == ECardChoice::Cancelled) {
      m.UserCancel(FALSE);
      return XCL_ERR_NONE;
    }
    if (chosen == ECardChoice::NoSuchCard) {
      m.ReportFailure(engine.GetNoSuchCardText(), 0);
      return XCL_ERR_REPORTED;
    }
  }

  // 4. What the keyword sets before its call.
  int system = 0, data = 0, user = 0;
  if (gen) {
    system = gen->systemSize;
    data = gen->data1Size;
    user = gen->userSize;
    int data2 = gen->data2Size;
    if (!gen->fixedLayout) {
      // DYNAMIC: percentages of the card, in whole megabytes.
      const double q = static_cast<double>(diskSize >> 20) / 100.0;
      system = static_cast<int>(system * q);
      data = static_cast<int>(data * q);
      data2 = static_cast<int>(data2 * q);
      user = static_cast<int>(user * q);
    }
    const ULONGLONG needed = (static_cast<ULONGLONG>(system) + data + data2 + user) * 1048576ull;
    if (needed > diskSize) {
      CString disk, need, text;
      disk.Format("%lld", static_cast<long long>(diskSize));
      need.Format("%lld", static_cast<long long>(needed));
      AfxFormatString2(text, IDS_CF_DISK_TOO_SMALL, disk, need);
      m.ReportFailure(text, 0);
      return XCL_ERR_REPORTED;
    }
    TCFGeometry geometry;
    CWnd* owner = m.m_CustomModeWnd ? m.m_CustomModeWnd : static_cast<CWnd*>(m.m_RunDlg);
    if (!Resolve64MBGeometry(GetCFSizeLabel(diskSize), diskText, diskSize, &geometry, owner, nullptr)) {
      // Nobody chose the card type: the run stops; no default picks one. The output and the log
      // say which question ended it and with what answer (with nobody at the screen the question
      // takes its default, Cancel; the card's vendor text in the disk table decides it instead).
      CString text;
      text.LoadString(IDS_CF_TYPE_NOT_CHOSEN);
      m.WriteOutput(text);
      m.m_Abort = 1;
      return XCL_ERR_REPORTED;
    }
    engine.SetGenerateOptions(geometry);
    engine.SetImageClean(gen->quickFormat);
  } else if (img) {
    engine.SetImageClean(img->quickFormat);
  } else if (restore) {
    engine.SetImageClean(restore->quickFormat);
    diskSize = engine.GetDiskSize(diskId);
  } else if (service) {
    engine.SetBootLoader(BootLoaderOf(service->bootLoader, service->bootLoaderName));
    engine.SetImageClean(service->quickFormat);
  }
  // A card written anew no longer holds the modules a Download CHECK read before.
  if (restore || service) m.m_Step.moduleListCurrent = 0;

  // 5-7. The operation with its progress timer.
  m.m_Step.operationRunning = 1;
  m.m_Step.progressTimerActive = 1;
  if (!::SetTimer(m.m_NotifyWnd, job->timer, 1000, &CILManager::TimerProc)) m.m_Step.progressTimerActive = 0;
  BOOL done = FALSE;
  const BOOL strip = m.m_StripLibraryInfo ? TRUE : FALSE;
  if (gen)
    done = engine.GenerateCF(a.listPath, diskId, diskSize, gen->safeMode, system, data, user, a.userFolder, strip);
  else if (img)
    done = engine.GenerateImageFile(a.listPath, a.imageFile, img->safeMode, img->systemSize, img->data1Size,
                                    img->userSize, a.userFolder, strip);
  else if (save)
    done = engine.CreateImageFromCF(diskId, a.imageFile);
  else if (restore)
    done = engine.RestoreImage(a.imageFile, diskId, diskSize);
  else
    done = engine.CreatePartitionsOnly(diskId, diskSize, service->percent, service->systemSize, service->data1Size,
                                       service->userSize);
  m.m_Step.operationRunning = 0;
  while (m.m_Step.progressTimerActive.load() && !m.m_Destroying.load()) Sleep(50);

  // 8. The result. A failure the engine gave no text for still fails with one.
  CString error = engine.GetLastErrorText();
  if (!done && error.IsEmpty()) {
    CString failed;
    failed.LoadString(IDS_RESULT_FAILED);
    error.Format("%s %s", m.GetKeyword().GetString(), failed.GetString());
  }
  if (done) {
    if (error.IsEmpty())
      m.WriteLineSucceeded();
    else
      m.ReportFailure(error, 0);
  } else if (!engine.IsCancelled()) {
    m.ReportFailure(error, 0);
  }
  m.SetStepDone();
  return XCL_ERR_NONE;
}

void CXCLControllerCommands::OnCFProgressTimer(CILManager& m, UINT_PTR id) {
  int phase = 0, first = 0;
  int p = State(m).cf.engine.GetProgress(&first, &phase);
  if (!m.m_Step.operationRunning.load() || p == -1) {
    ::KillTimer(m.m_NotifyWnd, id);
    m.m_Step.progressTimerActive = 0;
    return;
  }
  int current = m.m_CommandProgress && m.m_CommandProgress->IsWindow() ? m.m_CommandProgress->GetPos() : 0;
  m.SetCommandProgress(CFProgressBarPosition(id, phase, p, first, current));
}

void RegisterCFJobFamily() {
  typedef CXCLControllerCommands C;
  auto job = [](CILManager& m, int id, int*) { return C::DoCFJob(m, id); };
  static const TXclKeywordRun runs[] = {{XCLK_CF_GENERATE, job},
                                        {XCLK_CF_CREATE_IMAGE, job},
                                        {XCLK_CF_CREATE_IMAGE_FROM_CF, job},
                                        {XCLK_CF_RESTORE, job},
                                        {XCLK_CF_SERVICE, job}};
  static const TXclTimer timers[] = {{XCL_TIMER_CF_RESTORE, C::OnCFProgressTimer},
                                     {XCL_TIMER_CF_GENERATE, C::OnCFProgressTimer},
                                     {XCL_TIMER_CF_IMAGE, C::OnCFProgressTimer},
                                     {XCL_TIMER_CF_IMAGE_FROM_CF, C::OnCFProgressTimer},
                                     {XCL_TIMER_CF_SERVICE, C::OnCFProgressTimer}};
  // A CompactFlash operation returns once its engine sees the cancel; its line then ends.
  auto cancel = [](CILManager& m) {
    XclControl::State(m).cf.engine.Cancel();
    return TRUE;
  };
  static const TXclCancel cancels[] = {{XCLK_CF_GENERATE, cancel},
                                       {XCLK_CF_CREATE_IMAGE, cancel},
                                       {XCLK_CF_CREATE_IMAGE_FROM_CF, cancel},
                                       {XCLK_CF_RESTORE, cancel},
                                       {XCLK_CF_SERVICE, cancel}};
  TXclFamily family{"cfjob", runs, {}, timers, cancels, XclControl::StartStep, XclControl::IsCurrent};
  family.prepareRun = C::PrepareCFEngine;
  RegisterXclFamily(family);
}
