// Work of the controller commands, the CompactFlash and generator engines and the user-mode
// window that a run calls at fixed points. Until those parts are built, these stand-ins keep a run
// sound: nothing is reported as done that was not done, and every wait they would start is skipped.
#include "engine/ctrlstate.h"
#include "engine/ilmanager.h"
#include "engine/qaperrors.h"

void CILManager::CustomModeRunEnded() {}
void CILManager::CustomModeSetBusy() {}
BOOL CILManager::CancelRunningOperation(const CString& keyword) {
  if (keyword.CompareNoCase("JTUpdateFileGenerate") == 0) return CXCLControllerCommands::CancelJTUpdateFileGenerate(*this);
  return FALSE;
}
BOOL CILManager::BtlTransferProgress(int* percent) {
  if (percent) *percent = 0;
  return FALSE;
}
int CILManager::CFEngineProgress(int* phase, int* firstValue) {
  if (phase) *phase = 0;
  if (firstValue) *firstValue = 0;
  return -1;
}
void CILManager::DestroyWatchDialog() {}
void CILManager::PrepareCFEngine() {}
