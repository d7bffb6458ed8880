// Logger: logger data uploaded from the controller through the transfer utility.
#include "engine/ctrlstate.h"

int CXCLControllerCommands::DoLogger(CILManager& m, int* commCode) {
  (void)commCode;
  return m.DoNotYetAvailable();
}
