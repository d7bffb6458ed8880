// The one registration of every command family, called from the program's start.
#include "engine/commands/commands.h"

#include <mutex>

#include "engine/commands/ctrlstate.h"

// Registers the run's own family first, then the controller, CompactFlash and generator families
// in the order of the list. The once-flag makes a call that arrives during the registration wait
// for its end, so no caller goes on with half the families.
void RegisterXclCommands() {
  static std::once_flag once;
  std::call_once(once, []() {
    RegisterXclRunFamily();
    for (auto family : {RegisterConnectionFamily, RegisterCpuStateFamily, RegisterModuleFamily, RegisterInfoFamily,
                        RegisterHWInfoFamily, RegisterErrorLogBookFamily, RegisterBackupModulesFamily,
                        RegisterLoggerFamily, RegisterTransferOSBTLFamily, RegisterJTUpdateFileFamily,
                        RegisterDeployFamily, RegisterCFJobFamily, RegisterCFInfoFamily, RegisterCFFilesFamily,
                        RegisterVariableFamily, RegisterQapManFamily})
      family();
  });
}
