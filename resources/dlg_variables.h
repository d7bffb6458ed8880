// Dialog templates of the variable watch (290) and its change-value dialog (298).
#pragma once
#include "platform/restypes.h"

extern const DlgTemplate* const g_VariableDialogTemplates[];
extern const int g_VariableDialogTemplateCount;
