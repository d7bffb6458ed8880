// The CompactFlash tools in the tool registry: the generation dialog (ID_GENERATE_CF), the file
// backup and restore dialogs and the HDD/CF utility.
#pragma once

void RegisterCompactFlashTools();
