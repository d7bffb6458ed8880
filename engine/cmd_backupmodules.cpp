// BackupModules: every module of the controller uploaded, with the lists that restore them.
#include "engine/ctrlstate.h"

int CXCLControllerCommands::DoBackupModules(CILManager& m, int* commCode) {
  (void)commCode;
  return m.DoNotYetAvailable();
}

void CXCLControllerCommands::OnBackupAnswer(CILManager& m, DWORD handle, BOOL current) {
  (void)m;
  (void)current;
  QapCom().AnswerData(handle, nullptr, 0);
}
