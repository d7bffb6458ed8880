// The CompactFlash engine's dialogs and texts.
#include "resources/dlg_cf.h"

namespace {

// LVS_SINGLESEL allows one disk at a time, and LVS_SHOWSELALWAYS keeps the chosen row marked when
// the focus moves to a button, so the user still sees what OK will apply to. The list has no
// columns here; a report list shows no rows until code adds some. Numbers 1, 2 and 9 are Windows'
// IDOK, IDCANCEL and IDHELP.
const DlgItemTemplate kSelectDiskItems[] = {
    {CtlKind::ListView, IDC_DISK_LIST, "",
     WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS, 7, 7, 345, 121},
    {CtlKind::CheckBox, IDC_SHOW_FIXED_DISKS, "&Festplatten anzeigen", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 7, 134,
     120, 10},
    {CtlKind::PushButton, 1, "OK", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 190, 150, 50, 14},
    {CtlKind::PushButton, 2, "Abbrechen", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 246, 150, 50, 14},
    {CtlKind::PushButton, 9, "&Hilfe", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 302, 150, 50, 14},
};
// The list's right edge, 7 + 345 = 352, and the buttons' right edge, 302 + 50 = 352, leave the
// margin of 7 in a width of 359. The height is 150 + 14 + 7 = 171.
const DlgTemplate kSelectDiskDialog = {IDD_SELECT_DISK, "Disk auswählen", WS_POPUP | WS_CAPTION | WS_SYSMENU, 359,
                                       171, "MS Sans Serif", 8, kSelectDiskItems,
                                       static_cast<int>(sizeof(kSelectDiskItems) / sizeof(kSelectDiskItems[0]))};

// There is no OK button, because clicking one of the two pictures is the choice itself. BS_BITMAP
// makes these buttons show an image instead of text, and the template holds none, so code has to
// set it after the dialog is created. BS_NOTIFY adds focus and double-click notifications to the
// plain click. Each caption is centred over its picture: 12 + 120 / 2 and 22 + 100 / 2 are both
// 72, and on the right both centres are 208. The Static heights leave room for a fixed number of
// lines, so a longer text needs a taller row and everything below moved down.
const DlgItemTemplate kWarning64Items[] = {
    {CtlKind::Static, -1,
     "Das verwendete CF Lesegerät liefert keine Herstellerinformationen über die gesteckte CF. Um eine lauffähige CF "
     "zu erzeugen, muss der CF Typ manuell ausgewählt werden.",
     WS_CHILD | WS_VISIBLE | SS_LEFT, 7, 7, 266, 26},
    {CtlKind::Static, -1,
     "Bitte beachten Sie, dass nur die unten aufgelisteten CF Typen vom QAP Transfer Tool unterstützt werden.\nBei "
     "Verwendung einer nicht angeführte CF sollte der Vorgang abgebrochen werden.",
     WS_CHILD | WS_VISIBLE | SS_LEFT, 7, 37, 266, 34},
    {CtlKind::Static, -1,
     "Bitte klicken Sie auf das entsprechende Bild, um den Compact Flash Typ auszuwählen und den Vorgang "
     "fortzusetzen.",
     WS_CHILD | WS_VISIBLE | SS_LEFT, 7, 75, 266, 18},
    {CtlKind::Static, IDC_CF_CAPTION_SILICONSYSTEMS, "SILICONSYSTEMS 64MB CompactFlash",
     WS_CHILD | WS_VISIBLE | SS_CENTER, 12, 98, 120, 18},
    {CtlKind::Static, IDC_CF_CAPTION_SANDISK, "SanDisk 64MB\nCompactFlash", WS_CHILD | WS_VISIBLE | SS_CENTER, 148,
     98, 120, 18},
    {CtlKind::PushButton, IDC_CF_TYPE_SILICONSYSTEMS, "", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_BITMAP | BS_NOTIFY, 22,
     120, 100, 60},
    {CtlKind::PushButton, IDC_CF_TYPE_SANDISK, "", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_BITMAP | BS_NOTIFY, 158, 120,
     100, 60},
    {CtlKind::PushButton, 2, "A&bbrechen", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_NOTIFY, 115, 190, 50, 14},
};
// The cancel button is centred, 115 + 50 / 2 = 140, half of the width 280, and ends 7 above the
// bottom edge: 190 + 14 + 7 = 211.
const DlgTemplate kWarning64Dialog = {IDD_WARNING_64MB_CF, "Compact Flash Typenauswahl",
                                      WS_POPUP | WS_CAPTION | WS_SYSMENU, 280, 211, "MS Sans Serif", 8, kWarning64Items,
                                      static_cast<int>(sizeof(kWarning64Items) / sizeof(kWarning64Items[0]))};

// The list has the same styles and rectangle as the one in the disk dialog. With no check box
// below it, the buttons stand 14 higher, at 136 instead of 150. The list's own number lets code
// tell the two dialogs' lists apart.
const DlgItemTemplate kSelectUsbItems[] = {
    {CtlKind::ListView, IDC_USB_LIST, "",
     WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS, 7, 7, 345, 121},
    {CtlKind::PushButton, 1, "OK", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 190, 136, 50, 14},
    {CtlKind::PushButton, 2, "Abbrechen", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 246, 136, 50, 14},
    {CtlKind::PushButton, 9, "&Hilfe", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 302, 136, 50, 14},
};
// Shorter than the disk dialog by the same 14, 171 - 14 = 157; the width is equal because the
// lists are. If one of the two layouts is changed, the other has to follow to keep them alike.
const DlgTemplate kSelectUsbDialog = {IDD_SELECT_USB_DEVICE, "USB Gerät auswählen", WS_POPUP | WS_CAPTION | WS_SYSMENU,
                                      359, 157, "MS Sans Serif", 8, kSelectUsbItems,
                                      static_cast<int>(sizeof(kSelectUsbItems) / sizeof(kSelectUsbItems[0]))};

}  // namespace

// The only way to these templates from other files, since the unnamed namespace hides their names.
// The entries are addresses of constants with static lifetime, so a user of the table neither
// copies nor frees them.
const DlgTemplate* const g_CompactFlashDialogs[] = {&kSelectDiskDialog, &kWarning64Dialog, &kSelectUsbDialog};
// Has to be raised by hand with each template added above. A value larger than the table would
// make a loop over it read past the end.
const int g_CompactFlashDialogCount = 3;

// Sorted by number.
const StringTableEntry g_CompactFlashStrings[] = {
    {IDS_CF_VENDOR_COLUMN, "Herstellerbezeichnung"},
    {IDS_CF_BUS_COLUMN, "Schnittstelle"},
    {IDS_CF_DETAILS, "Details:"},
    {IDS_CF_NO_TEMP_ROOM, "Fehler beim Erstellen einer temporären Datei.\nEine temporäre Datei mit %1 muss auf einer der vorhandenen "
          "Partitionen erstellt werden. Aufgrund von unzureichendem Speicherplatz wurde dieser Vorgang abgebrochen."},
    {IDS_CF_NO_DISK_SERVICE, "Der Dienst, der für eine CF Erstellung ohne Administratorrechte benötigt wird, ist auf diesem System nicht "
          "vorhanden. \nUm diesen zu aktivieren, muss das QAP Transfer Tool installiert werden. Anschließend ist eine "
          "CF Erstellung auch ohne Administratorrechte möglich."},
    {IDS_CF_FREE_COLUMN, "Freier Speicher"},
    {IDS_CF_CARD_TOO_SMALL_FOR_SIZES, "FEHLER: Die CF ist für die angegebene Partitionsgrößen zu klein."},
    {IDS_CF_LOADER_FILE_MISSING, "BootLoader-Datei \"%1\" existiert nicht."},
    {IDS_CF_RESTORE_NEEDS_RUNTIME, "Fehler beim Wiederherstellen der ausgewählten Abbilddatei auf die Compact Flash.\n\\Bitte beachten Sie, "
          "dass eine Abbilddatei nur auf eine andere Compact Flash (als die ursprüngliche CF, von der das Abbild "
          "erstellt wurde) wiederhergestellt werden kann, wenn diese ein Q&V JT Runtime Betriebssystem "
          "enthält.\\Eine Abbilddatei, die ein Betriebssystem eines Fremdanbieters enthält, kann nur "
          "wiederhergestellt werden, wenn die Compact Flash Größe mit jener ident ist, von der das Abbild erstellt "
          "wurde."},
    {IDS_CF_UNSAFE_CARD_NAME, "Die Abbilddatei enthält den Namen \"%1\", der nicht als Dateiname verwendet werden kann. Die Compact "
          "Flash wurde nicht verändert."},
    {IDS_CF_UPDATE_FILE_BROKEN, "Die Datei \"%1\" konnte nicht vollständig entpackt werden."},
    {IDS_CF_NO_SPACE, "Zu wenig freier Speicher!\nStellen Sie sicher, dass die Partitionen nicht kleiner sind als die Größe der "
          "zu kopierenden Daten."},
    {IDS_CF_TARGET_COLUMN, "Zielverzeichnis"},
    {IDS_CF_DISK_NUMBER_COLUMN, "Disk Nr."},
    {IDS_CF_DRIVES_COLUMN, "Logische Laufwerke"},
    {IDS_CF_SIZE_COLUMN, "Größe"},
    {IDS_CF_DISK_BUSY, "Auf die ausgewählte Disk kann nicht zugegriffen werden, da sie von einem anderen Prozess verwendet "
            "wird:"},
    {IDS_CF_NO_ACCESS, "Auf den angegebenen Datenträger kann nicht zugegriffen werden."},
    {IDS_CF_LIBRARY_LOAD_FAILED, "Fehler beim Laden der Datei \"QvDiskImage.dll\"."},
    {IDS_CF_SYSTEM_ERROR, "Betriebssystemfehler Nr %1 aufgetreten."},
    {IDS_CF_NT_ONLY, "Dieser Vorgang kann nur unter Windows NT4.0, 2000 und XP ausgeführt werden."},
    {IDS_CF_NOT_IN_BOOT_MODE, "SPS wurde nicht im BOOT-Modus gestartet, oder der Dienst wird nicht unterstützt."},
    {IDS_CF_NO_SUCH_PARTITION, "Die Partition existiert nicht oder der Dienst wird nicht unterstützt."},
    {IDS_CF_CARD_SMALLER_THAN_IMAGE, "Die aktuelle CF ist zu klein, um das Image wiederherzustellen:\n\nAktuelle CF: \t%1 Byte\nBenötigt: "
            "\t\t%2 Byte"},
    {IDS_CF_NO_SUCH_CARD, "Die angegeben CF existiert nicht"},
    {IDS_CF_DISK_TOO_SMALL, "Disk ist für die voreingestellten Partitionen zu klein und kann daher nicht erstellt werden. Disk: %1 "
            "Byte, Benötigt: %2 Byte"},
};
// Counts rows, not source lines: a long text is written as several adjoining literals that the
// compiler joins into one, so a comma slipped in between them would break the row. Placeholders
// belong to the caller's arguments and have to survive a rewording in their meaning; in
// IDS_CF_CARD_SMALLER_THAN_IMAGE, for example, %1 is the present card's size and %2 the size
// needed, both in bytes.
const int g_CompactFlashStringCount = static_cast<int>(sizeof(g_CompactFlashStrings) / sizeof(g_CompactFlashStrings[0]));
