// Work of the controller commands, the CompactFlash and generator engines and the user-mode
// window that a run calls at fixed points. Until those parts are built, these stand-ins keep a run
// sound: nothing is reported as done that was not done, and every wait they would start is skipped.
#include "engine/ilmanager.h"
#include "engine/qaperrors.h"

void CILManager::ConnectAtStart() {
  // Without the communication layer the start-up connection cannot be made: it fails the way an
  // initialisation failure does, with the library's "not initialised" code.
  CString text;
  text.LoadString(32951);
  WriteOutput(text);
  ReportQapError(QAPERR_NOT_INITIALISED);
  SetStepDone();
}

int CILManager::RequestServiceWarmStart() { return QAPERR_NOT_INITIALISED; }
int CILManager::RequestServiceReset() { return QAPERR_NOT_INITIALISED; }
BOOL CILManager::LineEntersServiceMode() { return m_Keyword.CompareNoCase("Delete") == 0; }
void CILManager::WriteZeroToAccess128() {}
void CILManager::DeinitializeCommunication() {}
void CILManager::CustomModeRunEnded() {}
void CILManager::CustomModeSetBusy() {}
BOOL CILManager::CancelRunningOperation(const CString& keyword) {
  (void)keyword;
  return FALSE;
}
int CILManager::InitializeCommunication() { return QAPERR_NOT_INITIALISED; }
int CILManager::ConnectController() { return QAPERR_NOT_INITIALISED; }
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
LRESULT CILManager::OnQapResponse(WPARAM wParam, LPARAM lParam) {
  (void)wParam;
  (void)lParam;
  return 0;
}
