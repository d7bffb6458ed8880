// Work of the controller commands, the CompactFlash and generator engines and the user-mode
// window that a run calls at fixed points. Until those parts are built, these stand-ins keep a run
// sound: nothing is reported as done that was not done, and every wait they would start is skipped.
#include "engine/commands/ctrlstate.h"
#include "engine/commands/xclc_jt000.h"
#include "engine/run/custommodedlg.h"
#include "engine/run/ilmanager.h"
#include "engine/run/qaperrors.h"

// The user-mode window: busy at the start of each line, ready at the end of the run (on the
// window's thread; the worker waits for it).
void CILManager::CustomModeSetBusy() {
  RunOnMain([this]() {
    if (m_CustomModeDlg && m_CustomModeDlg->IsWindow()) m_CustomModeDlg->SetReady(0);
  });
}
void CILManager::CustomModeRunEnded() {
  RunOnMain([this]() {
    if (m_StatusLine && m_StatusLine->IsWindow()) m_StatusLine->SetWindowText("");
    if (m_CustomModeDlg && m_CustomModeDlg->IsWindow()) m_CustomModeDlg->SetReady(1);
  });
}
BOOL CILManager::CancelRunningOperation(const CString& keyword) {
  if (keyword.CompareNoCase("TransferOSBTL") == 0 && m_Ctrl) return CXCLControllerCommands::CancelTransferOSBTL(*this);
  if (keyword.CompareNoCase("JTUpdateFileGenerate") == 0) return CXCLControllerCommands::CancelJTUpdateFileGenerate(*this);
  if (keyword.CompareNoCase("RemoteInstallGenerate") == 0)
    return CXCLControllerCommands::CancelRemoteInstallGenerate(*this);
  // A running JT000 object ends its step when its generator has stopped.
  if (keyword.CompareNoCase("JT000") == 0) return JT000CommandRunning(m_Commands, m_CommandsMutex);
  // A CompactFlash operation returns once its engine sees the cancel; its line then ends.
  for (const char* cf : {"CFGenerate", "CFCreateImage", "CFCreateImageFromCF", "CFRestore", "CFService"}) {
    if (keyword.CompareNoCase(cf) == 0) {
      CXCLControllerCommands::State(*this).cf.engine.Cancel();
      return TRUE;
    }
  }
  // The file commands: the repartition before a restore, and the file backup engine.
  for (const char* cf : {"CFBackupFiles", "CFRestoreFiles"}) {
    if (keyword.CompareNoCase(cf) == 0) {
      // The CompactFlash engine runs only while the card is partitioned (the operation flag).
      if (m_Step.operationRunning.load()) CXCLControllerCommands::State(*this).cf.engine.Cancel();
      CXCLControllerCommands::State(*this).cf.fileBackup.Cancel();
      return TRUE;
    }
  }
  return FALSE;
}
BOOL CILManager::BtlTransferProgress(int* percent) {
  if (percent) *percent = 0;
  return m_Ctrl ? CXCLControllerCommands::BtlTransferProgress(*this, percent) : FALSE;
}
int CILManager::CFEngineProgress(int* phase, int* firstValue) {
  return CXCLControllerCommands::State(*this).cf.engine.GetProgress(firstValue, phase);
}
void CILManager::DestroyWatchDialog() {}
void CILManager::PrepareCFEngine() { CXCLControllerCommands::PrepareCFEngine(*this); }
