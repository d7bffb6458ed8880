// The CD generation's dialogs and strings (strings sorted by number).
#include "resources/dlg_cd.h"

namespace {

// The unnamed namespace keeps these two constants local, so other resource files can define the
// same names without a clash at link time.
const DWORD kChild = WS_CHILD | WS_VISIBLE;
const DWORD kTab = WS_CHILD | WS_VISIBLE | WS_TABSTOP;

// WS_GROUP on the first radio button opens the group and WS_GROUP on the start button closes it.
// Between them the arrow keys and BS_AUTORADIOBUTTON keep exactly one choice; without the second
// flag the group would run on into the buttons. Numbers 1 and 2 are Windows' IDOK and IDCANCEL,
// which Return and Escape send. The two browse buttons share a caption but need different
// mnemonics, D and r.
const DlgItemTemplate kGenerateItems[] = {
    {CtlKind::GroupBox, -1, "Quelldatei (.xcl)", kChild, 7, 7, 316, 36},
    {CtlKind::Edit, IDC_GCD_SOURCE, "", kTab | WS_BORDER | ES_AUTOHSCROLL, 15, 21, 230, 14},
    {CtlKind::PushButton, IDC_GCD_BROWSE_SOURCE, "&Durchsuchen...", kTab, 251, 21, 65, 14},
    {CtlKind::GroupBox, -1, "Zielverzeichnis", kChild, 7, 49, 316, 36},
    {CtlKind::Edit, IDC_GCD_TARGET, "", kTab | WS_BORDER | ES_AUTOHSCROLL, 15, 63, 230, 14},
    {CtlKind::PushButton, IDC_GCD_BROWSE_TARGET, "Du&rchsuchen...", kTab, 251, 63, 65, 14},
    {CtlKind::GroupBox, -1, "Standard-Fehlerbehandlung", kChild, 7, 91, 316, 40},
    {CtlKind::RadioButton, IDC_GCD_CONTINUE, "Bei Fehler &fortsetzen", kTab | WS_GROUP | BS_AUTORADIOBUTTON, 15, 104, 140,
     10},
    {CtlKind::RadioButton, IDC_GCD_BREAK, "B&ei Fehler abbrechen", kTab | BS_AUTORADIOBUTTON, 15, 116, 140, 10},
    {CtlKind::PushButton, 1, "&Start", kTab | WS_GROUP | BS_DEFPUSHBUTTON, 203, 139, 58, 14},
    {CtlKind::PushButton, 2, "Abbrechen", kTab, 265, 139, 58, 14},
};

// The button sits in the middle by its numbers, (250 - 52) / 2 = 99, and has to be moved if the
// width changes.
const DlgItemTemplate kGeneratingItems[] = {
    {CtlKind::Static, -1, "Die Dateien der CD werden in das Zielverzeichnis geschrieben...", kChild | SS_LEFT, 7, 7, 236, 8},
    {CtlKind::Progress, IDC_GCD_PROGRESS, "", kChild | WS_BORDER, 7, 19, 236, 12},
    {CtlKind::PushButton, 2, "Abbrechen", kTab, 99, 38, 52, 14},
};

// The height is the button row's end plus the margin, 139 + 14 + 7 = 160.
const DlgTemplate kGenerateDialog = {IDD_GENERATE_CD, "CD erstellen", WS_POPUP | WS_CAPTION | WS_SYSMENU, 330, 160,
                                     "MS Sans Serif", 8, kGenerateItems,
                                     static_cast<int>(sizeof(kGenerateItems) / sizeof(kGenerateItems[0]))};
// WS_SYSMENU is left out, so the caption has no close box while files are being written and the
// button is the visible way to stop.
const DlgTemplate kGeneratingDialog = {IDD_GENERATING_CD, "CD erstellen", WS_POPUP | WS_CAPTION, 250, 59, "MS Sans Serif",
                                       8, kGeneratingItems,
                                       static_cast<int>(sizeof(kGeneratingItems) / sizeof(kGeneratingItems[0]))};

}  // namespace

// Gives the file-local templates to the rest of the program; the count below is a plain number and
// has to be changed together with this list.
const DlgTemplate* const g_CDDialogs[] = {&kGenerateDialog, &kGeneratingDialog};
const int g_CDDialogCount = 2;

// The order follows the numbers, not the names: the folder and syntax questions are 5 and 6 and
// come first, while the file question is 57346 and stands near the end. In the three questions %1
// is the item at fault and %2 the command that would be left out of the target list, so a
// rewording has to keep both.
const StringTableEntry g_CDStrings[] = {
    {IDS_CD_ASK_FOLDER, "Verzeichnis \"%1\" existiert nicht.\n\nWenn der CD Erstellungsvorgang fortgesetzt wird, kann der folgende Befehl nicht in die Zieldatei (.xcl) hinzugefügt werden:\n%2\n\nSoll der Vorgang fortgesetzt werden?"},
    {IDS_CD_ASK_SYNTAX, "Syntaxfehler in der Befehlszeile \"%1\".\n\nWenn der CD Erstellungsvorgang fortgesetzt wird, kann der folgende Befehl nicht in die Zieldatei (.xcl) hinzugefügt werden:\n%2\n\nSoll der Vorgang fortgesetzt werden?"},
    {IDS_CD_SOURCE_MISSING, "Quelldatei existiert nicht"},
    {IDS_CD_FOLDER_NOT_CREATED, "Pfad kann nicht erstellt werden \"%1\"!"},
    {IDS_CD_SOURCE_IS_TARGET, "Der Quellpfad darf nicht gleich wie der Zielpfad sein.\nBitte ändern Sie den Zielpfad."},
    {IDS_CD_DONE, "CD Erstellung erfolgreich abgeschlossen."},
    {IDS_CD_ASK_FILE, "Die Datei \"%1\" existiert nicht.\n\nWird der CD-Erstellungsvorgang fortgesetzt, so wird der folgende Befehl nicht in die Zieldatei (.xcl) eingetragen.:\n%2\n\nWollen Sie fortfahren?"},
    {IDS_CD_BAD_LIST_NAME, "Der Name der Befehlsliste \"%1\" enthält ein Anführungszeichen oder ein Prozentzeichen.\nEr kann nicht in die Startdatei \"Start.bat\" geschrieben werden. Bitte benennen Sie die Datei um."},
    {IDS_CD_FOLDER_HOLDS_TARGET, "Das Verzeichnis \"%1\" enthält das Zielverzeichnis und kann nicht auf die CD kopiert werden.\nBitte wählen Sie ein Zielverzeichnis außerhalb dieses Verzeichnisses."},
};
// Follows the table by itself when rows are added or removed.
const int g_CDStringCount = static_cast<int>(sizeof(g_CDStrings) / sizeof(g_CDStrings[0]));
