// ReadErrorLogBook: the controller's error logbook, handed to the error-logbook library.
#include "engine/ctrlstate.h"

int CXCLControllerCommands::DoReadErrorLogBook(CILManager& m, int* commCode) {
  (void)commCode;
  return m.DoNotYetAvailable();
}

void CXCLControllerCommands::OnErrorLogBookAnswer(CILManager& m, DWORD handle, BOOL current) {
  (void)m;
  (void)current;
  QapCom().AnswerData(handle, nullptr, 0);
}
