// The dialogs and strings of the deployment tools (strings sorted by number).
#include "resources/dlg_deploy.h"

namespace {

// For the labels, which show text but take no keyboard focus.
const DWORD kChild = WS_CHILD | WS_VISIBLE;
// For controls the user operates: WS_TABSTOP lets the Tab key stop on them, and an edit or button
// given kChild instead would be passed over.
const DWORD kTab = WS_CHILD | WS_VISIBLE | WS_TABSTOP;

// Each row gives kind, id, text, style, then x, y, width and height in dialog units. Tab follows
// the order of the rows, so moving one changes the keyboard path. The letters after & must differ
// within the dialog: D, R, J, Z, E and S are taken, which is why the second browse button marks
// its r. Labels carry -1 because no code needs to find them by id. The close button's 2 is
// IDCANCEL in the Windows numbering, the command that Esc and the caption's close box also send.
// Erstellen alone has BS_DEFPUSHBUTTON, so Enter triggers it from the edit fields.
const DlgItemTemplate kJT000Items[] = {
    {CtlKind::Static, -1, "Quelldatei (.xcl)", kChild | SS_LEFT, 7, 7, 200, 8},
    {CtlKind::Edit, IDC_JTG_LIST, "", kTab | WS_BORDER | ES_AUTOHSCROLL, 7, 17, 246, 14},
    {CtlKind::PushButton, IDC_JTG_BROWSE_LIST, "&Durchsuchen...", kTab, 258, 17, 65, 14},
    {CtlKind::Static, -1, "Zielverzeichnis", kChild | SS_LEFT, 7, 38, 200, 8},
    {CtlKind::Edit, IDC_JTG_TARGET, "", kTab | WS_BORDER | ES_AUTOHSCROLL, 7, 48, 246, 14},
    {CtlKind::PushButton, IDC_JTG_BROWSE_TARGET, "Du&rchsuchen...", kTab, 258, 48, 65, 14},
    {CtlKind::CheckBox, IDC_JTG_START, "&JT000 nach Erstellung starten.", kTab | BS_AUTOCHECKBOX, 7, 70, 316, 10},
    {CtlKind::CheckBox, IDC_JTG_EXPLORER, "&Zielverzeichnis nach Erstellung im Windows Explorer öffnen",
     kTab | BS_AUTOCHECKBOX, 7, 84, 316, 10},
    {CtlKind::PushButton, IDC_JTG_CREATE, "&Erstellen", kTab | BS_DEFPUSHBUTTON, 203, 104, 58, 14},
    {CtlKind::PushButton, 2, "&Schließen", kTab, 265, 104, 58, 14},
};

// The size leaves a margin of 7 units around the items: the right edge of the buttons is 265 + 58
// = 323 of 330, their lower edge 104 + 14 = 118 of 125. A wider or lower item needs a larger
// dialog. Dialog units are derived from the font, so another font or point size scales the whole
// layout. The item count comes from the array and follows added rows.
const DlgTemplate kJT000Dialog = {IDD_JT000_GENERATE, "Erzeuge JT000 Runtime Struktur",
                                  WS_POPUP | WS_CAPTION | WS_SYSMENU, 330, 125, "MS Sans Serif", 8, kJT000Items,
                                  static_cast<int>(sizeof(kJT000Items) / sizeof(kJT000Items[0]))};

}  // namespace

// The template and its items are local to this file through the unnamed namespace; other code
// reaches them by way of this pointer list.
const DlgTemplate* const g_DeployDialogs[] = {&kJT000Dialog};
// Written by hand, unlike the string count below: a second dialog in the list needs this number
// raised too, or loops over the count would miss it.
const int g_DeployDialogCount = 1;

// IDS_DEPLOY_COPY_FAILED takes the source as %1 and the target as %2, while both arguments of
// IDS_CD_TWO_SOURCES are sources that would get the same name on the CD. Some texts repeat facts
// kept elsewhere and must change with them: IDS_RI_BAD_IDENTIFICATION spells out the accepted
// beginnings "Node=", "MACID=" and "HostName=", and IDS_RI_NO_UPDATE_FILE quotes the caption of
// the option the user may switch off.
const StringTableEntry g_DeployStrings[] = {
    {IDS_JT_CREATING, "JT000 Runtime Struktur wird erzeugt..."},
    {IDS_JT_CREATED, "JT000 Runtime Struktur wurde erfolgreich erstellt."},
    {IDS_JT_SOURCE_MISSING, "Das angegebene Quellverzeichnis (\"JT000\" Befehl innerhalb der .xcl Datei) \"%1\" ist nicht vorhanden."},
    {IDS_RI_NO_MEMORY, "Nicht genügend Speicher vorhanden, um diesen Vorgang abzuschließen"},
    {IDS_JT_NO_JT000_LINE, "Die angegeben .xcl Datei beinhaltet keine gültigen JT000 Angaben.\nBitte überprüfen, ob die .xcl Datei einen \"JT000\" Befehl enthält und ob deren Parameter richtig angegeben wurden."},
    {IDS_JT_NO_TARGET, "Kein Zielverzeichnis angegeben."},
    {IDS_JT_BAD_TARGET, "Das angegebene Zielverzeichnis \"%1\" ist ungültig.\nDas Zielverzeichnis muss mindestens ein Unterverzeichnis enthalten."},
    {IDS_RI_NO_UPDATE_FILE, "Ein JT Update mittels JT Remote Install ist nicht möglich, weil die angegebene .xcl-Datei keine Information über eine gültige JT Update-Datei enthält.\nBitte überprüfen Sie, ob die .xcl-Datei korrekt ist oder die angegebene JT Update-Datei (.QV Datei) an der angegebenen Position existiert.\n\nAbhilfe:\nSie können entweder die Option \"Installation/Update von JT Runtime\" deaktivieren oder die Transferliste mit Vardo Studio erneut erzeugen, um das Problem zu beheben."},
    {IDS_DEPLOY_FOLDER_FAILED, "Verzeichnis \"%1\" konnte nicht erstellt werdem.\nBitte überprüfen, ob der Pfad in einem gültigen Format eingegeben wurde."},
    {IDS_RI_NOT_WRITABLE, "Die Datei \"%1\" kann nicht schreibend geöffnet werden. Bitte überprüfen Sie, ob eine Schreibberechtigung für diese Datei besteht."},
    {IDS_RI_BAD_IDENTIFICATION, "Die Zielidentifikation \"%1\" ist ungültig.\nSie muss mit \"Node=\", \"MACID=\" oder \"HostName=\" beginnen und einen Wert enthalten."},
    {IDS_DEPLOY_COPY_FAILED, "Die Datei \"%1\" konnte nicht nach \"%2\" kopiert werden."},
    {IDS_RI_BAD_STATION_NAME, "Der Stationsname \"%1\" kann nicht als Verzeichnisname verwendet werden."},
    {IDS_JT_STILL_RUNNING, "Das Programm \"%1\" konnte nicht beendet werden."},
    {IDS_JT_START_FAILED, "Das Programm \"%1\" konnte nicht gestartet werden."},
    {IDS_CD_TWO_SOURCES, "Die Dateien \"%1\" und \"%2\" würden auf der CD unter demselben Namen abgelegt.\nBitte benennen Sie eine der Dateien um."},
};
// Must stay below the table, whose full size is known only after its closing brace; 16 entries at
// present.
const int g_DeployStringCount = static_cast<int>(sizeof(g_DeployStrings) / sizeof(g_DeployStrings[0]));
