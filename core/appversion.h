// The program's own version values, compiled in (the project version of the build).
#pragma once

#ifndef QAPT_PROJECT_VERSION
#define QAPT_PROJECT_VERSION "1.0.0"
#endif

#define QAPT_FILE_VERSION QAPT_PROJECT_VERSION
#define QAPT_PRODUCT_VERSION QAPT_PROJECT_VERSION
// Language of the user interface's resources: German (0x0407).
#define QAPT_LANGUAGE_ID 0x0407
