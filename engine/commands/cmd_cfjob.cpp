// The CompactFlash commands on a disk of the PC: CFGenerate, CFCreateImage, CFCreateImageFromCF,
// CFRestore and CFService. Each loads the disk-image library, chooses the card, runs one engine
// operation on the worker while its progress timer moves the command bar, and reports the
// engine's own text. The card is named by its row in the filtered disk list (SelectCFTargetDisk);
// the staging reads the command list through the scanner (CXCLScannerSource).
#include <cstdlib>

#include "compactflash/cfdialogs.h"
#include "core/fileutil.h"
#include "engine/commands/cflistsource.h"
#include "engine/commands/cfstate.h"
#include "engine/commands/ctrlstate.h"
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

// One line's job: the disk selection and the arguments taken from its record, the card chosen for
// it and the partition sizes its set-up worked out.
struct TJob {
  const TXclRecord* record = nullptr;
  CString base;
  int disk = -1;
  BOOL fixedDisks = FALSE;
  CString listPath, imageFile, userFolder;
  int diskId = -1;
  ULONGLONG diskSize = 0;
  CString diskText;
  int system = 0, data = 0, user = 0;

  template <class T>
  const T& Params() const { return std::get<T>(*record); }
  // A path of the line by the path rule: resolved against the base folder, "/" written as "\".
  CString Resolved(const char* p) const { return p && *p ? WithBackslashes(EngineResolvePath(p, base)) : CString(); }
};

BOOL FailWithFile(IXclStep& m, UINT stringId, const CString& path) {
  CString text;
  AfxFormatString1(text, stringId, path);
  m.ReportFailure(text, 0);
  return FALSE;
}

// The checks of CFGenerate and CFCreateImage: the list exists; a user folder exists and does not
// hold the list.
BOOL CheckListAndUserFolder(IXclStep& m, const TJob& a) {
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


// ---- the jobs: reading the record and its checks (XCL_ERR_SYNTAX for a record of another type,
// XCL_ERR_REPORTED for a failed check), the set-up once the card is chosen (XCL_ERR_REPORTED when
// the line ends there), the engine call (TRUE when it succeeded) --------------------------------

int PrepareGenerate(IXclStep& m, TJob& a) {
  const auto* gen = std::get_if<TCFGenerateParams>(a.record);
  if (!gen) return XCL_ERR_SYNTAX;
  a.disk = gen->disk;
  a.fixedDisks = gen->fixedDisks;
  a.listPath = a.Resolved(gen->commandList);
  a.userFolder = a.Resolved(gen->userFolder);
  return CheckListAndUserFolder(m, a) ? XCL_ERR_NONE : XCL_ERR_REPORTED;
}

// The partition sizes in megabytes: DYNAMIC gives percentages of the card, in whole megabytes.
// The card must hold them, and a 64 MB card needs its type.
int SetUpGenerate(IXclStep& m, CCFEngine& engine, TJob& a) {
  const TCFGenerateParams& gen = a.Params<TCFGenerateParams>();
  a.system = gen.systemSize;
  a.data = gen.data1Size;
  a.user = gen.userSize;
  int data2 = gen.data2Size;
  if (!gen.fixedLayout) {
    const double q = static_cast<double>(a.diskSize >> 20) / 100.0;
    a.system = static_cast<int>(a.system * q);
    a.data = static_cast<int>(a.data * q);
    data2 = static_cast<int>(data2 * q);
    a.user = static_cast<int>(a.user * q);
  }
  const ULONGLONG needed = (static_cast<ULONGLONG>(a.system) + a.data + data2 + a.user) * 1048576ull;
  if (needed > a.diskSize) {
    CString disk, need, text;
    disk.Format("%lld", static_cast<long long>(a.diskSize));
    need.Format("%lld", static_cast<long long>(needed));
    AfxFormatString2(text, IDS_CF_DISK_TOO_SMALL, disk, need);
    m.ReportFailure(text, 0);
    return XCL_ERR_REPORTED;
  }
  TCFGeometry geometry;
  if (!Resolve64MBGeometry(GetCFSizeLabel(a.diskSize), a.diskText, a.diskSize, &geometry, m.DialogOwner(), nullptr)) {
    // Nobody chose the card type: the run stops; no default picks one. The output and the log
    // say which question ended it and with what answer (with nobody at the screen the question
    // takes its default, Cancel; the card's vendor text in the disk table decides it instead).
    CString text;
    text.LoadString(IDS_CF_TYPE_NOT_CHOSEN);
    m.WriteOutput(text);
    m.AbortRun();
    return XCL_ERR_REPORTED;
  }
  engine.SetGenerateOptions(geometry);
  engine.SetImageClean(gen.quickFormat);
  return XCL_ERR_NONE;
}

BOOL RunGenerate(IXclStep& m, CCFEngine& engine, const TJob& a) {
  const TCFGenerateParams& gen = a.Params<TCFGenerateParams>();
  return engine.GenerateCF(a.listPath, a.diskId, a.diskSize, gen.safeMode, a.system, a.data, a.user, a.userFolder,
                           m.StripsLibraryInfo());
}

int PrepareImage(IXclStep& m, TJob& a) {
  const auto* img = std::get_if<TCFCreateImageParams>(a.record);
  if (!img) return XCL_ERR_SYNTAX;
  a.listPath = a.Resolved(img->commandList);
  a.imageFile = a.Resolved(img->imageFile);
  a.userFolder = a.Resolved(img->userFolder);
  return CheckListAndUserFolder(m, a) ? XCL_ERR_NONE : XCL_ERR_REPORTED;
}

int SetUpImage(IXclStep&, CCFEngine& engine, TJob& a) {
  engine.SetImageClean(a.Params<TCFCreateImageParams>().quickFormat);
  return XCL_ERR_NONE;
}

BOOL RunImage(IXclStep& m, CCFEngine& engine, const TJob& a) {
  const TCFCreateImageParams& img = a.Params<TCFCreateImageParams>();
  return engine.GenerateImageFile(a.listPath, a.imageFile, img.safeMode, img.systemSize, img.data1Size, img.userSize,
                                  a.userFolder, m.StripsLibraryInfo());
}

int PrepareImageFromCF(IXclStep&, TJob& a) {
  const auto* save = std::get_if<TCFCreateImageFromCFParams>(a.record);
  if (!save) return XCL_ERR_SYNTAX;
  a.disk = save->disk;
  a.fixedDisks = save->fixedDisks;
  a.imageFile = a.Resolved(save->imageFile);
  return XCL_ERR_NONE;
}

int SetUpNothing(IXclStep&, CCFEngine&, TJob&) { return XCL_ERR_NONE; }

BOOL RunImageFromCF(IXclStep&, CCFEngine& engine, const TJob& a) {
  return engine.CreateImageFromCF(a.diskId, a.imageFile);
}

int PrepareRestore(IXclStep& m, TJob& a) {
  const auto* restore = std::get_if<TCFRestoreParams>(a.record);
  if (!restore) return XCL_ERR_SYNTAX;
  a.disk = restore->disk;
  a.fixedDisks = restore->fixedDisks;
  a.imageFile = a.Resolved(restore->imageFile);
  if (!FileExists(a.imageFile)) {
    FailWithFile(m, IDS_FILE_NOT_FOUND, a.imageFile);
    return XCL_ERR_REPORTED;
  }
  return XCL_ERR_NONE;
}

int SetUpRestore(IXclStep&, CCFEngine& engine, TJob& a) {
  engine.SetImageClean(a.Params<TCFRestoreParams>().quickFormat);
  a.diskSize = engine.GetDiskSize(a.diskId);
  return XCL_ERR_NONE;
}

BOOL RunRestore(IXclStep&, CCFEngine& engine, const TJob& a) {
  return engine.RestoreImage(a.imageFile, a.diskId, a.diskSize);
}

int PrepareService(IXclStep& m, TJob& a) {
  const auto* service = std::get_if<TCFServiceParams>(a.record);
  if (!service) return XCL_ERR_SYNTAX;
  a.disk = service->disk;
  a.fixedDisks = service->fixedDisks;
  // A SYSTEM size of 0 makes no partition at all and a negative size none of the asked size: such
  // a line would leave the card with another table than the one it names, so no card is chosen.
  UINT refusal = 0;
  if (service->systemSize < 0 || service->data1Size < 0 || service->userSize < 0)
    refusal = IDS_CF_PARTITION_SIZE_NEGATIVE;
  else if (service->systemSize == 0)
    refusal = IDS_CF_NO_PARTITION_SIZE;
  if (refusal) {
    CString text;
    text.LoadString(refusal);
    m.ReportFailure(text, 0);
    return XCL_ERR_REPORTED;
  }
  return XCL_ERR_NONE;
}

int SetUpService(IXclStep&, CCFEngine& engine, TJob& a) {
  const TCFServiceParams& service = a.Params<TCFServiceParams>();
  engine.SetBootLoader(BootLoaderOf(service.bootLoader, service.bootLoaderName));
  engine.SetImageClean(service.quickFormat);
  return XCL_ERR_NONE;
}

BOOL RunService(IXclStep&, CCFEngine& engine, const TJob& a) {
  const TCFServiceParams& service = a.Params<TCFServiceParams>();
  return engine.CreatePartitionsOnly(a.diskId, a.diskSize, service.percent, service.systemSize, service.data1Size,
                                     service.userSize);
}

// A keyword's job: its progress timer and the curve the timer moves the bar along, whether it
// chooses a card of the PC, whether it writes the card anew (a card written anew no longer holds
// the modules a Download CHECK read before), and its functions.
struct TJobRow {
  int keywordId;
  UINT_PTR timer;
  TCFProgressCurve curve;
  BOOL choosesCard;
  BOOL rewritesCard;
  int (*prepare)(IXclStep& m, TJob& a);
  int (*setUp)(IXclStep& m, CCFEngine& engine, TJob& a);
  BOOL (*run)(IXclStep& m, CCFEngine& engine, const TJob& a);
};
const TJobRow kJobs[] = {
    {XCLK_CF_GENERATE, XCL_TIMER_CF_GENERATE, CFGenerateProgress, TRUE, FALSE, PrepareGenerate, SetUpGenerate,
     RunGenerate},
    {XCLK_CF_CREATE_IMAGE, XCL_TIMER_CF_IMAGE, CFImageProgress, FALSE, FALSE, PrepareImage, SetUpImage, RunImage},
    {XCLK_CF_CREATE_IMAGE_FROM_CF, XCL_TIMER_CF_IMAGE_FROM_CF, CFCardProgress, TRUE, FALSE, PrepareImageFromCF,
     SetUpNothing, RunImageFromCF},
    {XCLK_CF_RESTORE, XCL_TIMER_CF_RESTORE, CFRestoreProgress, TRUE, TRUE, PrepareRestore, SetUpRestore, RunRestore},
    {XCLK_CF_SERVICE, XCL_TIMER_CF_SERVICE, CFCardProgress, TRUE, TRUE, PrepareService, SetUpService, RunService},
};

const TJobRow* FindJob(int keywordId) {
  for (const TJobRow& r : kJobs)
    if (r.keywordId == keywordId) return &r;
  return nullptr;
}

const TJobRow* FindJobOfTimer(UINT_PTR timer) {
  for (const TJobRow& r : kJobs)
    if (r.timer == timer) return &r;
  return nullptr;
}

}  // namespace

void PrepareCFEngine(IXclStep& m) {
  TCFState& cf = FamilyStateOf<TCFState>(m);
  if (!cf.source) cf.source = std::make_unique<CXCLScannerSource>(&m);
  cf.engine.SetSilent(TRUE);
  cf.engine.SetOutput(&m);
  cf.engine.SetAbortFlag(&m.AbortFlag());
  cf.engine.SetListSource(cf.source.get());
}

ECardChoice SelectCFTargetDisk(IXclStep& m, int disk, BOOL fixedDisks, int* diskId, ULONGLONG* diskSize,
                               CString& diskText) {
  CCFEngine& engine = FamilyStateOf<TCFState>(m).engine;
  if (disk == -1) {
    CSelectDiskDlg dlg;
    dlg.m_Engine = &engine;
    dlg.m_ShowFixedDisks = fixedDisks;
    dlg.SetLockShowFixedDisks(TRUE);
    if (m.RunPrompt([&dlg]() { return dlg.DoModal(); }) != IDOK) {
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
  if (const TRemovableDisk* d = FindListedDisk(disks, fixedDisks, disk)) {
    *diskId = d->diskNumber;
    *diskSize = d->size;
    diskText = d->deviceName;
    return ECardChoice::Chosen;
  }
  engine.UnloadDiskImageLibrary();
  return ECardChoice::NoSuchCard;
}

namespace {

// The result of an engine operation: its own text fails the line, also after a success; a failure
// the engine gave no text for still fails with one; a cancelled operation writes no line.
void ReportJobResult(IXclStep& m, CCFEngine& engine, BOOL done) {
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
}

// The frame of every job: the line's record, the library loaded for the line, the card chosen, the
// job set up and run with its progress timer, and the result text.
int RunCFJob(IXclStep& m, int keywordId, const TXclRecord& rec) {
  const TJobRow* job = FindJob(keywordId);
  if (!job) return -1;
  m.SetResult("OK");
  PrepareCFEngine(m);
  CCFEngine& engine = FamilyStateOf<TCFState>(m).engine;

  // 1. The record, its paths and the checks.
  TJob a;
  a.record = &rec;
  a.base = EngineBaseDirectory();
  if (const int prepared = job->prepare(m, a); prepared != XCL_ERR_NONE) return prepared;

  // 2. The library, for this line only, and the disk service for a line that works on a card
  // (the wait for it broken off ends the line as a cancelled operation does).
  if (!engine.LoadDiskImageLibrary() || (job->choosesCard && !engine.ClaimDiskService())) {
    engine.UnloadDiskImageLibrary();
    if (engine.IsCancelled()) {
      m.SetStepDone();
      return XCL_ERR_NONE;
    }
    m.ReportFailure(engine.GetLastErrorText(), 0);
    return XCL_ERR_REPORTED;
  }
  CLoadedLibrary loaded(engine);

  // 3. The card.
  if (job->choosesCard) {
    const ECardChoice chosen = SelectCFTargetDisk(m, a.disk, a.fixedDisks, &a.diskId, &a.diskSize, a.diskText);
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
  if (const int set = job->setUp(m, engine, a); set != XCL_ERR_NONE) return set;
  if (job->rewritesCard) m.Step().moduleListCurrent = 0;

  // 5-7. The operation with its progress timer.
  CCFProgressTimer timer(m, job->timer);
  const BOOL done = job->run(m, engine, a);
  timer.Stop();

  // 8. The result.
  ReportJobResult(m, engine, done);
  m.SetStepDone();
  return XCL_ERR_NONE;
}

}  // namespace

namespace {
UINT g_ProgressPeriodMs = 1000;
}  // namespace

void SetCFProgressPeriodForTest(UINT periodMs) { g_ProgressPeriodMs = periodMs ? periodMs : 1000; }

CCFProgressTimer::CCFProgressTimer(IXclStep& m, UINT_PTR id) : m_Step(m), m_Id(id) {
  TXclStepState& step = m.Step();
  step.operationRunning = 1;
  step.progressTimerActive = 1;
  m_Running = m.StartTimer(id, g_ProgressPeriodMs) != FALSE;
  if (!m_Running) step.progressTimerActive = 0;
}

void CCFProgressTimer::Stop() {
  TXclStepState& step = m_Step.Step();
  step.operationRunning = 0;
  // The kill runs on the main thread between two ticks: once it returns no tick is running and
  // none follows.
  if (m_Running) m_Step.StopTimer(m_Id);
  m_Running = false;
  step.progressTimerActive = 0;
}

void OnCFProgressTimer(IXclStep& m, UINT_PTR id, TCFProgressCurve curve) {
  int phase = 0, first = 0;
  int p = FamilyStateOf<TCFState>(m).engine.GetProgress(&first, &phase);
  if (!m.Step().operationRunning.load() || p == -1) {
    m.StopTimer(id);
    m.Step().progressTimerActive = 0;
    return;
  }
  m.SetCommandProgress(curve(phase, p, first, m.CommandProgressPosition()));
}

int CFProgressBarPosition(UINT_PTR timerId, int phase, int p, int first, int current) {
  if (timerId == XCL_TIMER_CF_RESTORE_FILES) return CFRepartitionProgress(phase, p, first, current);
  const TJobRow* job = FindJobOfTimer(timerId);
  return job ? job->curve(phase, p, first, current) : current;
}

void RegisterCFJobFamily() {
  auto job = [](IXclStep& m, int id, const TXclRecord& rec, int*) { return RunCFJob(m, id, rec); };
  static const TXclKeywordRun runs[] = {{XCLK_CF_GENERATE, job},
                                        {XCLK_CF_CREATE_IMAGE, job},
                                        {XCLK_CF_CREATE_IMAGE_FROM_CF, job},
                                        {XCLK_CF_RESTORE, job},
                                        {XCLK_CF_SERVICE, job}};
  // Each tick moves the bar along the curve of the job whose timer it is.
  auto tick = [](IXclStep& m, UINT_PTR id) { OnCFProgressTimer(m, id, FindJobOfTimer(id)->curve); };
  static const TXclTimer timers[] = {{XCL_TIMER_CF_RESTORE, tick},
                                     {XCL_TIMER_CF_GENERATE, tick},
                                     {XCL_TIMER_CF_IMAGE, tick},
                                     {XCL_TIMER_CF_IMAGE_FROM_CF, tick},
                                     {XCL_TIMER_CF_SERVICE, tick}};
  // A CompactFlash operation returns once its engine sees the cancel; its line then ends.
  auto cancel = [](IXclStep& m) {
    FamilyStateOf<TCFState>(m).engine.Cancel();
    return TRUE;
  };
  static const TXclCancel cancels[] = {{XCLK_CF_GENERATE, cancel},
                                       {XCLK_CF_CREATE_IMAGE, cancel},
                                       {XCLK_CF_CREATE_IMAGE_FROM_CF, cancel},
                                       {XCLK_CF_RESTORE, cancel},
                                       {XCLK_CF_SERVICE, cancel}};
  TXclFamily family{"cfjob", runs, {}, timers, cancels, XclControl::StartStep, XclControl::IsCurrent};
  family.prepareRun = [](IXclStep& m) { PrepareCFEngine(m); };
  RegisterXclFamily(family);
}
