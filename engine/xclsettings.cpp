// The one setting the command parsers read, [OptionsCFCreation] QuickFormat.
#include "engine/xclsupport.h"

// Adapter until the settings store is available to the engine: the setting's default (1).
int ReadQuickFormatSetting() { return 1; }
