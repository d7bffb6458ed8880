// Numbers of the dialog templates, controls, strings and icons of the program's resources.
#pragma once

// Generic question and progress dialogs.
#define IDD_OVERWRITE_PROMPT 179
#define IDD_PROGRESS 274
#define IDD_IGNORE_FILE 276
#define IDI_QUESTION_FILE 277
#define IDC_YES_TO_ALL 125
#define IDC_PATH_TEXT 1090
#define IDC_PROGRESS_BAR 1267
#define IDC_KEEP 3
#define IDC_IGNORE_ALL 4

// Strings.
#define IDS_HELP_FILE_MISSING 32797
