// Dialog templates of the run dialog (169) and the run-time prompts (226, 229, 336).
#pragma once
#include "platform/restypes.h"

extern const DlgTemplate* const g_EngineDialogTemplates[];
extern const int g_EngineDialogTemplateCount;
