// Dialog templates of the variable watch and its change-value dialog.
#include "resources/dlg_variables.h"

namespace {

const DlgItemTemplate kWatchItems[] = {
    {CtlKind::ListView, 1302, "",
     WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_OWNERDATA,
     0, 0, 365, 195},
    {CtlKind::PushButton, 3, "Ablauf &fortsetzen", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 5, 200, 85,
     25},
    {CtlKind::PushButton, 1304, "Watch sch&ließen und\nAblauf fortsetzen", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 135,
     200, 85, 25},
    {CtlKind::PushButton, 1263, "&Ablauf abbrechen", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 270, 200, 85, 25},
};

const DlgTemplate kWatchDialog = {290, "Variablen Watch", WS_POPUP | WS_CAPTION | WS_SYSMENU, 365, 230,
                                  "MS Sans Serif", 8, kWatchItems,
                                  static_cast<int>(sizeof(kWatchItems) / sizeof(kWatchItems[0]))};

const DlgItemTemplate kChangeItems[] = {
    {CtlKind::GroupBox, -1, "", WS_CHILD | WS_VISIBLE, 5, 0, 240, 60},
    {CtlKind::Static, -1, "Wert der Variablen ändern:", WS_CHILD | WS_VISIBLE | SS_LEFT, 15, 10, 220, 8},
    {CtlKind::Static, 1170, "", WS_CHILD | WS_VISIBLE | SS_LEFT, 15, 20, 220, 10},
    {CtlKind::Edit, 1024, "", WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 15, 40, 220, 12},
    {CtlKind::PushButton, 1, "&OK", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 10, 65, 55, 15},
    {CtlKind::PushButton, 2, "A&bbrechen", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 185, 65, 55, 15},
};

const DlgTemplate kChangeDialog = {298, "Variablenwert ändern", WS_POPUP | WS_CAPTION | WS_SYSMENU, 250, 85,
                                   "MS Sans Serif", 8, kChangeItems,
                                   static_cast<int>(sizeof(kChangeItems) / sizeof(kChangeItems[0]))};

}  // namespace

const DlgTemplate* const g_VariableDialogTemplates[] = {&kWatchDialog, &kChangeDialog};
const int g_VariableDialogTemplateCount = 2;
