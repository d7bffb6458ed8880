// Templates and strings of the generic question and progress dialogs, and the program-wide strings.
#include "resources/resource.h"
#include "resources/tables.h"

namespace {
// Icon controls carry the icon's number as text. 277 is the value of IDI_QUESTION_FILE in
// resource.h, so both must change together.
#define ICON_TEXT "277"

// The numbers 6, 7 and 2 are the Windows results IDYES, IDNO and IDCANCEL; IDC_YES_TO_ALL lies
// outside that standard set. SS_NOPREFIX on the path line keeps an & in a file name visible
// instead of turning it into an underlined letter.
const DlgItemTemplate kOverwriteItems[] = {
    {CtlKind::Icon, -1, ICON_TEXT, SS_ICON, 7, 7, 21, 20},
    {CtlKind::Static, -1, "Die folgende Date ist bereits vorhanden:", SS_LEFT, 35, 7, 276, 8},
    {CtlKind::Static, IDC_PATH_TEXT, "", SS_LEFT | SS_NOPREFIX, 35, 19, 276, 30},
    {CtlKind::Static, -1, "Soll die Datei überschrieben werden?", SS_LEFT, 35, 53, 276, 8},
    {CtlKind::PushButton, 6, "&Ja", BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, 99, 70, 50, 14},
    {CtlKind::PushButton, IDC_YES_TO_ALL, "Ja a&lle", WS_TABSTOP, 153, 70, 50, 14},
    {CtlKind::PushButton, 7, "&Nein", WS_TABSTOP, 207, 70, 50, 14},
    {CtlKind::PushButton, 2, "A&bbrechen", WS_TABSTOP, 261, 70, 50, 14},
};

// The default button is the one that changes nothing, so Enter keeps the entry as it is.
const DlgItemTemplate kIgnoreItems[] = {
    {CtlKind::Icon, -1, ICON_TEXT, SS_ICON, 7, 7, 21, 20},
    {CtlKind::Static, -1, "Die folgende Date ist nicht vorhanden:", SS_LEFT, 35, 7, 276, 8},
    {CtlKind::Static, IDC_PATH_TEXT, "", SS_LEFT | SS_NOPREFIX, 35, 19, 276, 30},
    {CtlKind::PushButton, IDC_KEEP, "Nic&ht ändern", BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, 123, 56, 60, 14},
    {CtlKind::PushButton, IDC_IGNORE_ALL, "A&lle ignorieren", WS_TABSTOP, 187, 56, 60, 14},
    {CtlKind::PushButton, 2, "A&bbrechen", WS_TABSTOP, 251, 56, 60, 14},
};

// Cancel is centred: 87 units on its left, 50 wide, 87 left over of the dialog's 224.
const DlgItemTemplate kProgressItems[] = {
    {CtlKind::Static, IDC_PATH_TEXT, "Info...", SS_CENTER | SS_NOPREFIX, 7, 7, 210, 10},
    {CtlKind::Progress, IDC_PROGRESS_BAR, "", WS_BORDER, 7, 21, 210, 15},
    {CtlKind::PushButton, 2, "A&bbrechen", WS_TABSTOP, 87, 42, 50, 14},
};

// Fills two fields at once, the item pointer and the count. It needs the array itself; sizeof on a
// pointer would give a wrong count.
#define ITEMS(a) a, static_cast<int>(sizeof(a) / sizeof(a[0]))
// The height follows from the last row: top 70 plus button 14 plus margin 7 makes 91.
const DlgTemplate kOverwrite = {IDD_OVERWRITE_PROMPT, "QAP Transfer", WS_CAPTION | WS_SYSMENU, 318, 91, "MS Sans Serif", 8, ITEMS(kOverwriteItems)};
const DlgTemplate kIgnore = {IDD_IGNORE_FILE, "QAP Transfer", WS_CAPTION | WS_SYSMENU, 318, 77, "MS Sans Serif", 8, ITEMS(kIgnoreItems)};
// Without WS_SYSMENU the caption has no close box, which leaves the button to cancel.
const DlgTemplate kProgress = {IDD_PROGRESS, "", WS_CAPTION, 224, 63, "MS Sans Serif", 8, ITEMS(kProgressItems)};
}  // namespace

const DlgTemplate* const g_GenericDialogs[] = {&kOverwrite, &kProgress, &kIgnore};
const int g_GenericDialogCount = static_cast<int>(sizeof(g_GenericDialogs) / sizeof(g_GenericDialogs[0]));

const StringTableEntry g_GenericStrings[] = {
    {IDS_HELP_FILE_MISSING, "Die Hilfedatei \"QAPTransfer.chm\" wurde nicht gefunden."},
};
const int g_GenericStringCount = static_cast<int>(sizeof(g_GenericStrings) / sizeof(g_GenericStrings[0]));
