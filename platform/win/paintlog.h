// The record of painted texts for scripts that drive the program on a display (paintlog.cpp).
#pragma once

// Installs the record when QAPT_PAINT_LOG names a file (after the application object exists).
void InstallPaintLog();
