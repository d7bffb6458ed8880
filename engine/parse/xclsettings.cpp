// The one setting the command parsers read, [OptionsCFCreation] QuickFormat, through a settings store
// built for the call.
#include "core/settings.h"
#include "engine/parse/xclsupport.h"

int ReadQuickFormatSetting() {
  CSettingsStore store;
  TOptionsCFCreation options = {};
  store.ReadOptionsCFCreation(options);
  return options.QuickFormat;
}
