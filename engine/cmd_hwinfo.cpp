// HWInfo: the controller's hardware configuration, turned into text lines by the hardware list.
#include "engine/ctrlstate.h"

int CXCLControllerCommands::DoHWInfo(CILManager& m, int* commCode) {
  (void)commCode;
  return m.DoNotYetAvailable();
}

void CXCLControllerCommands::OnHWInfoAnswer(CILManager& m, DWORD handle, BOOL current) {
  (void)m;
  (void)current;
  QapCom().AnswerData(handle, nullptr, 0);
}
