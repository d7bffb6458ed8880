// What the CompactFlash commands on a disk of the PC share (cmd_cfjob.cpp, cmd_cffiles.cpp): the
// run's engine with the list source its staging reads the command list through, the file backup
// engine, the choice of the card and the progress tick of an engine operation.
#pragma once
#include <memory>

#include "compactflash/cfengine.h"
#include "compactflash/cffilebackup.h"
#include "engine/commands/cfprogress.h"
#include "engine/run/step.h"
#include "platform/cstring.h"
#include "platform/types.h"

// The state of a run (FamilyStateOf<TCFState>).
struct TCFState {
  CCFEngine engine;
  CCFFileBackup fileBackup;  // CFBackupFiles, CFRestoreFiles
  std::unique_ptr<ICFListSource> source;
};

// The engine of the run, silent, writing into the run's output, reading lists through the
// scanner (the families' prepareRun, and each line before it uses the engine).
void PrepareCFEngine(IXclStep& m);

// The disk of a CompactFlash line: chosen, the user cancelled the choice, or the line's number
// names no card of the list.
enum class ECardChoice { Chosen, Cancelled, NoSuchCard };
// disk -1: the user picks the card in the disk dialog; else the line's number counts the rows of
// the list the dialog would show. The library is unloaded when no card is chosen.
ECardChoice SelectCFTargetDisk(IXclStep& m, int disk, BOOL fixedDisks, int* diskId, ULONGLONG* diskSize,
                               CString& diskText);

// The progress tick of a CompactFlash operation (the timers of cmd_cfjob.cpp and cmd_cffiles.cpp):
// moves the command bar along the operation's curve while it runs, else stops its timer.
void OnCFProgressTimer(IXclStep& m, UINT_PTR id, TCFProgressCurve curve);
// An engine operation with its progress timer: the timer starts before the operation and is
// stopped as soon as it returns, so the line ends with the operation and not at the timer's next
// tick (the timer only moves the bar).
class CCFProgressTimer {
public:
  CCFProgressTimer(IXclStep& m, UINT_PTR id);
  ~CCFProgressTimer() { Stop(); }
  CCFProgressTimer(const CCFProgressTimer&) = delete;
  CCFProgressTimer& operator=(const CCFProgressTimer&) = delete;
  void Stop();

private:
  IXclStep& m_Step;
  UINT_PTR m_Id;
  bool m_Running = false;
};
// The timer's period in milliseconds (1000; another may be set, 0 gives the default back).
void SetCFProgressPeriodForTest(UINT periodMs);
