// Dialog templates of the run dialog (169) and the run-time prompts (226, 229, 336).
#pragma once
#include "platform/restypes.h"

// The run dialog.
#define IDD_RUN 169
#define IDC_RUN_COMMAND_PROGRESS 1029
#define IDC_RUN_TOTAL_PROGRESS 1031
#define IDC_RUN_OUTPUT 1032
#define IDC_RUN_STOP IDCANCEL

// The prompts of Choice, InputBox and WriteVariableUser.
#define IDD_CHOICE_RESULT 226
#define IDD_INPUT_BOX 336
#define IDD_WRITE_VARIABLE_USER 229
#define IDC_PROMPT_TEXT 1170
#define IDC_CHOICE_COMBO 1235
#define IDC_INPUT_EDIT 1024

extern const DlgTemplate* const g_EngineDialogTemplates[];
extern const int g_EngineDialogTemplateCount;
