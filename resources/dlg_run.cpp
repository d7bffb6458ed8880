// Dialog templates of the run dialog and the run-time prompts.
#include "resources/dlg_run.h"

namespace {

// Describes the window that follows a run and three prompts that ask for a choice, an input or a
// variable's value. The run window has one bar for the current command and one for the whole run,
// above an output list. That list has LVS_OWNERDATA, so it stores no rows itself and asks its
// owner for the text of those it draws. The stop button carries IDCANCEL, so Escape arrives as the
// same command, and as default button it also answers Enter.
const DlgItemTemplate kRunItems[] = {
    {CtlKind::GroupBox, -1, "", WS_CHILD | WS_VISIBLE, 7, 4, 308, 72},
    {CtlKind::Static, -1, "Aktueller Befehl", WS_CHILD | WS_VISIBLE | SS_LEFT, 14, 13, 120, 8},
    {CtlKind::Progress, IDC_RUN_COMMAND_PROGRESS, "", WS_CHILD | WS_VISIBLE | WS_BORDER | PBS_SMOOTH, 14, 23, 294, 10},
    {CtlKind::Static, -1, "Gesamtverlauf", WS_CHILD | WS_VISIBLE | SS_LEFT, 14, 37, 120, 8},
    {CtlKind::Progress, IDC_RUN_TOTAL_PROGRESS, "", WS_CHILD | WS_VISIBLE | WS_BORDER | PBS_SMOOTH, 14, 47, 294, 10},
    {CtlKind::Static, -1, "0%", WS_CHILD | WS_VISIBLE | SS_LEFT, 14, 60, 30, 8},
    {CtlKind::Static, -1, "100%", WS_CHILD | WS_VISIBLE | SS_RIGHT, 278, 60, 30, 8},
    {CtlKind::ListView, IDC_RUN_OUTPUT, "",
     WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_OWNERDATA,
     7, 82, 308, 146},
    {CtlKind::PushButton, IDC_RUN_STOP, "&Stop", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 133, 234, 56, 14},
};

const DlgTemplate kRunDialog = {IDD_RUN, "Ablauf", WS_POPUP | WS_CAPTION | WS_SYSMENU, 322, 254, "MS Sans Serif", 8,
                                kRunItems, static_cast<int>(sizeof(kRunItems) / sizeof(kRunItems[0]))};

// The combo box reaches from 52 to 132, past the buttons at 90 and even past the dialog's height
// of 111. For a drop-down list the height includes the opened list, so the closed box does not
// cover the buttons.
const DlgItemTemplate kChoiceItems[] = {
    {CtlKind::Static, IDC_PROMPT_TEXT, "", WS_CHILD | WS_VISIBLE | SS_LEFT, 7, 7, 213, 40},
    {CtlKind::ComboBox, IDC_CHOICE_COMBO, "", WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, 7, 52, 213, 80},
    {CtlKind::PushButton, IDOK, "&OK", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 7, 90, 50, 14},
    {CtlKind::PushButton, IDCANCEL, "A&bbrechen", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 170, 90, 50, 14},
};

const DlgTemplate kChoiceDialog = {IDD_CHOICE_RESULT, "Auswahl", WS_POPUP | WS_CAPTION | WS_SYSMENU, 227, 111, "MS Sans Serif", 8,
                                   kChoiceItems, static_cast<int>(sizeof(kChoiceItems) / sizeof(kChoiceItems[0]))};

// Same layout as the choice prompt with an edit field in place of the combo box. The prompt text
// has the same number in all three prompts, so one piece of code can fill it.
const DlgItemTemplate kInputItems[] = {
    {CtlKind::Static, IDC_PROMPT_TEXT, "", WS_CHILD | WS_VISIBLE | SS_LEFT, 7, 7, 213, 40},
    {CtlKind::Edit, IDC_INPUT_EDIT, "", WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 7, 52, 213, 14},
    {CtlKind::PushButton, IDOK, "&OK", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 7, 90, 50, 14},
    {CtlKind::PushButton, IDCANCEL, "A&bbrechen", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 170, 90, 50, 14},
};

const DlgTemplate kInputDialog = {IDD_INPUT_BOX, "Eingabefenster", WS_POPUP | WS_CAPTION | WS_SYSMENU, 227, 111, "MS Sans Serif",
                                  8, kInputItems, static_cast<int>(sizeof(kInputItems) / sizeof(kInputItems[0]))};

// Shares IDC_INPUT_EDIT with the input prompt. The text line is just 10 units high against 40
// there, so a long prompt has no room to wrap.
const DlgItemTemplate kWriteVariableItems[] = {
    {CtlKind::GroupBox, -1, "", WS_CHILD | WS_VISIBLE, 7, 4, 313, 44},
    {CtlKind::Static, IDC_PROMPT_TEXT, "", WS_CHILD | WS_VISIBLE | SS_LEFT, 14, 14, 299, 10},
    {CtlKind::Edit, IDC_INPUT_EDIT, "", WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 14, 28, 299, 14},
    {CtlKind::PushButton, IDOK, "&OK", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 206, 55, 50, 14},
    {CtlKind::PushButton, IDCANCEL, "A&bbrechen", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 270, 55, 50, 14},
};

const DlgTemplate kWriteVariableDialog = {
    IDD_WRITE_VARIABLE_USER, "Variableneingabe", WS_POPUP | WS_CAPTION | WS_SYSMENU, 327, 76, "MS Sans Serif", 8, kWriteVariableItems,
    static_cast<int>(sizeof(kWriteVariableItems) / sizeof(kWriteVariableItems[0]))};

}  // namespace

// Not in numeric order: 336 comes before 229, so a lookup has to compare the entries one by one
// and cannot use a binary search.
const DlgTemplate* const g_EngineDialogTemplates[] = {&kRunDialog, &kChoiceDialog, &kInputDialog,
                                                       &kWriteVariableDialog};
// Counted by hand; a template added above stays out of reach until this is raised.
const int g_EngineDialogTemplateCount = 4;
