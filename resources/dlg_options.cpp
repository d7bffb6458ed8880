// Templates of the options dialog and its pages.
#include "resources/dlg_options.h"

namespace {

// Lays out the options dialog as a frame with three buttons and two child pages, one for log,
// communication and error settings and one for CF creation. Item arrays feed the templates, and
// the templates leave the file through g_OptionsDialogs, where a caller can tell them apart by
// their IDD number. COUNT divides the array's size by that of one element, giving 3 for
// kOptionsItems; it needs a real array, since a pointer would yield a wrong number.
#define COUNT(a) static_cast<int>(sizeof(a) / sizeof((a)[0]))

// The sheet is created at the dialog's origin; the buttons sit below it.
const DlgItemTemplate kOptionsItems[] = {
    {CtlKind::PushButton, 1, "&OK", BS_DEFPUSHBUTTON | WS_TABSTOP, 156, 216, 50, 14},
    {CtlKind::PushButton, 2, "A&bbrechen", WS_TABSTOP, 210, 216, 50, 14},
    {CtlKind::PushButton, IDC_OPTIONS_APPLY, "&\xC3\x9C" "bernehmen", WS_TABSTOP, 264, 216, 52, 14},
};
// The numbers have to fit together: a page is 186 units high and the buttons start at 216, which
// leaves 30 units above them for the sheet's own parts. The buttons end at 230, inside the height
// of 237.
const DlgTemplate kOptions = {IDD_OPTIONS, "Optionen", WS_POPUP | WS_CAPTION | WS_SYSMENU, 322, 237, "MS Sans Serif", 8,
                              kOptionsItems, COUNT(kOptionsItems)};

// Literals such as "\xC3\xBC" "berschreiben" are split because a hex escape swallows every hex
// digit that follows, and b is one. The break-on-error box is 30 units high instead of 10, since
// its caption holds two line breaks and so fills three lines.
const DlgItemTemplate kGeneralItems[] = {
    {CtlKind::GroupBox, -1, "Logdatei", BS_GROUPBOX, 7, 4, 286, 62},
    {CtlKind::CheckBox, IDC_OPT_CREATE_LOG, "&Logdatei erzeugen", BS_AUTOCHECKBOX | WS_TABSTOP, 14, 16, 120, 10},
    {CtlKind::Edit, IDC_OPT_LOG_NAME, "", ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 14, 30, 210, 13},
    {CtlKind::PushButton, IDC_OPT_BROWSE, "&Durchsuchen...", WS_TABSTOP, 230, 30, 56, 13},
    {CtlKind::CheckBox, IDC_OPT_OVERWRITE_LOG, "Log-D&atei bei jedem Ablauf \xC3\xBC" "berschreiben",
     BS_AUTOCHECKBOX | WS_TABSTOP, 14, 49, 200, 10},
    {CtlKind::GroupBox, -1, "Kommunikation", BS_GROUPBOX, 7, 70, 286, 36},
    {CtlKind::Static, -1, "Timeout", SS_LEFT, 14, 86, 40, 8},
    {CtlKind::Edit, IDC_OPT_TIMEOUT, "", ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 56, 84, 40, 13},
    {CtlKind::Static, -1, "Retry Time", SS_LEFT, 120, 86, 44, 8},
    {CtlKind::Edit, IDC_OPT_RETRY, "", ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 166, 84, 40, 13},
    {CtlKind::GroupBox, -1, "Fehlerbehandlung", BS_GROUPBOX, 7, 110, 286, 44},
    {CtlKind::CheckBox, IDC_OPT_BREAK_ON_ERROR,
     "&Vorgang bei Fehler abbrechen (sonst fortsetzen)\nDiese Option kann mit den Befehlen \"OnErrorResume\" und "
     "\n\"OnErrorBreak\" ver\xC3\xA4ndert werden.",
     BS_AUTOCHECKBOX | WS_TABSTOP, 14, 120, 272, 30},
    {CtlKind::CheckBox, IDC_OPT_STRIP_LIBRARY, "L&ibrary-Information nicht in das Zielsystem \xC3\xBC" "bertragen",
     BS_AUTOCHECKBOX | WS_TABSTOP, 14, 158, 272, 10},
    {CtlKind::PushButton, IDC_OPT_GENERAL_DEFAULTS, "&Standard", WS_TABSTOP, 236, 168, 56, 14},
};
const DlgTemplate kGeneral = {IDD_OPTIONS_GENERAL, "Allgemein", WS_CHILD | WS_CAPTION, 300, 186, "MS Sans Serif", 8,
                              kGeneralItems, COUNT(kGeneralItems)};

// WS_GROUP marks where a radio set starts, and the next WS_GROUP ends it. The save choice
// therefore stops at the frame for temporary files, and the delete choice stops at the
// quick-format box. Without these flags the two pairs would act as one set and clear each other.
const DlgItemTemplate kCFItems[] = {
    {CtlKind::GroupBox, -1, "CF Einstellungen", BS_GROUPBOX, 7, 4, 286, 44},
    {CtlKind::RadioButton, IDC_OPT_SAVE_PROJECT, "Alle CF Einstellungen f\xC3\xBCr aktuelles &Projekt speichern (.xcl Datei)",
     BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 14, 16, 272, 10},
    {CtlKind::RadioButton, IDC_OPT_SAVE_NONE, "Einstellungen &nicht speichern", BS_AUTORADIOBUTTON, 14, 30, 272, 10},
    {CtlKind::GroupBox, -1, "Tempor\xC3\xA4re Dateien", BS_GROUPBOX | WS_GROUP, 7, 52, 286, 44},
    {CtlKind::RadioButton, IDC_OPT_DELETE_TEMP,
     "Tempor\xC3\xA4re Dateien nach Abschluss des &CF Erstellungsvorganges l\xC3\xB6schen",
     BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 14, 64, 272, 10},
    {CtlKind::RadioButton, IDC_OPT_KEEP_TEMP, "&Tempor\xC3\xA4re Dateien nicht l\xC3\xB6schen", BS_AUTORADIOBUTTON, 14, 78,
     272, 10},
    {CtlKind::CheckBox, IDC_OPT_QUICK_FORMAT, "CF-Schnell&formatierung f\xC3\xBCr die folgenden Befehle aktivieren:",
     BS_AUTOCHECKBOX | WS_GROUP | WS_TABSTOP, 14, 104, 272, 10},
    {CtlKind::Static, -1, "CFGenerate, CFCreateImage, CFRestore, CFService und CFRestoreFiles", SS_LEFT, 26, 117, 262, 8},
    {CtlKind::PushButton, IDC_OPT_CF_DEFAULTS, "&Standard", WS_TABSTOP, 236, 168, 56, 14},
};
const DlgTemplate kCF = {IDD_OPTIONS_CFCREATION, "CF Erstellung", WS_CHILD | WS_CAPTION, 300, 186, "MS Sans Serif", 8,
                         kCFItems, COUNT(kCFItems)};

}  // namespace

const DlgTemplate* const g_OptionsDialogs[] = {&kOptions, &kGeneral, &kCF};
// Has to match the three entries above by hand.
const int g_OptionsDialogCount = 3;
