// The CompactFlash engine's dialogs and texts.
#include "resources/dlg_cf.h"

namespace {

const DlgItemTemplate kSelectDiskItems[] = {
    {CtlKind::ListView, IDC_DISK_LIST, "",
     WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS, 7, 7, 345, 121},
    {CtlKind::CheckBox, IDC_SHOW_FIXED_DISKS, "&Festplatten anzeigen", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 7, 134,
     120, 10},
    {CtlKind::PushButton, 1, "OK", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 190, 150, 50, 14},
    {CtlKind::PushButton, 2, "Abbrechen", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 246, 150, 50, 14},
    {CtlKind::PushButton, 9, "&Hilfe", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 302, 150, 50, 14},
};
const DlgTemplate kSelectDiskDialog = {IDD_SELECT_DISK, "Disk auswählen", WS_POPUP | WS_CAPTION | WS_SYSMENU, 359,
                                       171, "MS Sans Serif", 8, kSelectDiskItems,
                                       static_cast<int>(sizeof(kSelectDiskItems) / sizeof(kSelectDiskItems[0]))};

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
const DlgTemplate kWarning64Dialog = {IDD_WARNING_64MB_CF, "Compact Flash Typenauswahl",
                                      WS_POPUP | WS_CAPTION | WS_SYSMENU, 280, 211, "MS Sans Serif", 8, kWarning64Items,
                                      static_cast<int>(sizeof(kWarning64Items) / sizeof(kWarning64Items[0]))};

const DlgItemTemplate kSelectUsbItems[] = {
    {CtlKind::ListView, IDC_USB_LIST, "",
     WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS, 7, 7, 345, 121},
    {CtlKind::PushButton, 1, "OK", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 190, 136, 50, 14},
    {CtlKind::PushButton, 2, "Abbrechen", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 246, 136, 50, 14},
    {CtlKind::PushButton, 9, "&Hilfe", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 302, 136, 50, 14},
};
const DlgTemplate kSelectUsbDialog = {IDD_SELECT_USB_DEVICE, "USB Gerät auswählen", WS_POPUP | WS_CAPTION | WS_SYSMENU,
                                      359, 157, "MS Sans Serif", 8, kSelectUsbItems,
                                      static_cast<int>(sizeof(kSelectUsbItems) / sizeof(kSelectUsbItems[0]))};

}  // namespace

const DlgTemplate* const g_CompactFlashDialogs[] = {&kSelectDiskDialog, &kWarning64Dialog, &kSelectUsbDialog};
const int g_CompactFlashDialogCount = 3;

// Sorted by number.
const StringTableEntry g_CompactFlashStrings[] = {
    {132, "Herstellerbezeichnung"},
    {133, "Schnittstelle"},
    {134, "Details:"},
    {152, "Fehler beim Erstellen einer temporären Datei.\nEine temporäre Datei mit %1 muss auf einer der vorhandenen "
          "Partitionen erstellt werden. Aufgrund von unzureichendem Speicherplatz wurde dieser Vorgang abgebrochen."},
    {157, "Der Dienst, der für eine CF Erstellung ohne Administratorrechte benötigt wird, ist auf diesem System nicht "
          "vorhanden. \nUm diesen zu aktivieren, muss das QAP Transfer Tool installiert werden. Anschließend ist eine "
          "CF Erstellung auch ohne Administratorrechte möglich."},
    {170, "Der angegebene Pfad für die USER Partition ist ungültig. Es nicht erlaubt das Projekt selbst auf "
          "USER-Partition zu kopieren..\n\nWenn Sie das Projekt trotzdem auf die USER Partition kopieren wollen, gehen "
          "Sie wie folgt vor:\n- Legen Sie eine Kopie des Projektes an.\n- Geben Sie den Pfad der Kopie als "
          "Verzeichnis für die USER Partition an."},
    {180, "Freier Speicher"},
    {192, "FEHLER: Die CF ist für die angegebene Partitionsgrößen zu klein."},
    {193, "FEHLER: Die Summer aller Partitionsgrößen darf nicht größer als 100% sein."},
    {203, "BootLoader-Datei \"%1\" existiert nicht."},
    {204, "Fehler beim Wiederherstellen der ausgewählten Abbilddatei auf die Compact Flash.\n\\Bitte beachten Sie, "
          "dass eine Abbilddatei nur auf eine andere Compact Flash (als die ursprüngliche CF, von der das Abbild "
          "erstellt wurde) wiederhergestellt werden kann, wenn diese ein Q&V JT Runtime Betriebssystem "
          "enthält.\\Eine Abbilddatei, die ein Betriebssystem eines Fremdanbieters enthält, kann nur "
          "wiederhergestellt werden, wenn die Compact Flash Größe mit jener ident ist, von der das Abbild erstellt "
          "wurde."},
    {205, "Die Abbilddatei enthält den Namen \"%1\", der nicht als Dateiname verwendet werden kann. Die Compact "
          "Flash wurde nicht verändert."},
    {206, "Die Datei \"%1\" konnte nicht vollständig entpackt werden."},
    {279, "Zu wenig freier Speicher!\nStellen Sie sicher, dass die Partitionen nicht kleiner sind als die Größe der "
          "zu kopierenden Daten."},
    {311, "Zielverzeichnis"},
    {328, "Die SYSTEM-Partition darf nicht größer als 1020 MB sein.\nBitte verkleinern Sie die SYSTEM-Partition, um "
          "eine bootfähige Compact Flash für dieses Zielsystem zu erzeugen."},
    {32863, "Disk Nr."},
    {32864, "Logische Laufwerke"},
    {32865, "Größe"},
    {32877, "Auf die ausgewählte Disk kann nicht zugegriffen werden, da sie von einem anderen Prozess verwendet "
            "wird:"},
    {32878, "Auf den angegebenen Datenträger kann nicht zugegriffen werden."},
    {32881, "Fehler beim Laden der Datei \"QvDiskImage.dll\"."},
    {32886, "Betriebssystemfehler Nr %1 aufgetreten."},
    {32888, "Dieser Vorgang kann nur unter Windows NT4.0, 2000 und XP ausgeführt werden."},
    {32921, "Dieser Dienst wird nicht unterstützt."},
    {32936, "SPS wurde nicht im BOOT-Modus gestartet, oder der Dienst wird nicht unterstützt."},
    {32939, "Die Partition existiert nicht oder der Dienst wird nicht unterstützt."},
    {32943, "Die aktuelle CF ist zu klein, um das Image wiederherzustellen:\n\nAktuelle CF: \t%1 Byte\nBenötigt: "
            "\t\t%2 Byte"},
    {32947, "Die angegeben CF existiert nicht"},
    {32985, "Disk ist für die voreingestellten Partitionen zu klein und kann daher nicht erstellt werden. Disk: %1 "
            "Byte, Benötigt: %2 Byte"},
};
const int g_CompactFlashStringCount = static_cast<int>(sizeof(g_CompactFlashStrings) / sizeof(g_CompactFlashStrings[0]));
