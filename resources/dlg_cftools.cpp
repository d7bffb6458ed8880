// Templates and texts of the CompactFlash tools' dialogs.
#include "resources/dlg_cftools.h"

#include "resources/pictures.h"

namespace {

#define VIS WS_CHILD | WS_VISIBLE
// An empty text with a number of its own, such as IDC_GCF_CPU_TYPE, is an output field written at
// run time. Its width is fixed here, so longer text is wrapped or cut. Umlauts stand directly in
// this file's literals, so it has to be saved in the encoding the build expects.
#define ST(id, text, x, y, w, h) {CtlKind::Static, id, text, VIS | SS_LEFT, x, y, w, h}
// Centred text that wraps inside its box. The disk descriptions get a height of 24, room for three
// lines of the usual 8 units.
#define STC(id, text, x, y, w, h) {CtlKind::Static, id, text, VIS | SS_CENTER, x, y, w, h}
// The USER folder field uses this enabled form, unlike the editor dialog in dlg_cfeditors_gen.cpp,
// where it starts disabled.
#define ED(id, x, y, w) {CtlKind::Edit, id, "", VIS | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, x, y, w, 12}
// Stops typed non-digits but checks no range. The percentage in kSizeItems has to lie between 1
// and 100 according to IDS_CFT_PERCENT_RANGE, yet 0 or 250 can be typed, so the value must be
// tested when it is read.
#define NUM(id, x, y, w) {CtlKind::Edit, id, "", VIS | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL | ES_NUMBER, x, y, w, 12}
// Skipped by Tab and filled by code. IDC_GCF_DATA2 is written out in full in kGenerateItems with
// these same styles, so a change to this macro does not reach it.
#define RO(id, x, y, w) {CtlKind::Edit, id, "", VIS | WS_BORDER | ES_AUTOHSCROLL | ES_READONLY, x, y, w, 12}
// A pick-only list that starts empty. Code reads the chosen index, and until something is selected
// that index is CB_ERR (-1).
#define CB(id, x, y, w) {CtlKind::ComboBox, id, "", VIS | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, x, y, w, 14}
// Without WS_GROUP. The quick-format box in kGenerateItems follows the radio buttons and is
// therefore written out in full with that style, to end their group.
#define CK(id, text, x, y, w) {CtlKind::CheckBox, id, text, VIS | WS_TABSTOP | BS_AUTOCHECKBOX, x, y, w, 10}
// First button of a radio group. The group lasts until the next item with WS_GROUP, so inserting
// an item between the buttons is harmless only if it lacks that style.
#define RBG(id, text, x, y, w) {CtlKind::RadioButton, id, text, VIS | WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON, x, y, w, 10}
// Must follow its RBG in the array; on its own it would join whatever group came before.
#define RB(id, text, x, y, w) {CtlKind::RadioButton, id, text, VIS | BS_AUTORADIOBUTTON, x, y, w, 10}
// Pure decoration with no hold over the items inside, so disabling or moving the box leaves them
// as they were.
#define GB(id, text, x, y, w, h) {CtlKind::GroupBox, id, text, VIS, x, y, w, h}
// An & in the text marks the access key, and && shows a real ampersand. Access keys should differ
// within one dialog, which is why repeated captions underline different letters: "&Durchsuchen..."
// and "D&urchsuchen...".
#define PB(id, text, x, y, w) {CtlKind::PushButton, id, text, VIS | WS_TABSTOP, x, y, w, 14}
// For commands that act on a chosen list row. No row is selected when the dialog opens, so the
// code enables the button once one is.
#define PBD(id, text, x, y, w) {CtlKind::PushButton, id, text, VIS | WS_TABSTOP | WS_DISABLED, x, y, w, 14}
// In the backup and restore dialogs this is IDC_CFB_START, so Enter sends that command.
// kGenerateItems has no default button; there, Enter in an edit reaches the dialog as command 1.
#define DEF(id, text, x, y, w) {CtlKind::PushButton, id, text, VIS | WS_TABSTOP | BS_DEFPUSHBUTTON, x, y, w, 14}
// Allows one selected row and keeps it marked without the focus, so the row stays visible while a
// button next to the list works on it. Columns and rows come from code.
#define LIST(id, x, y, w, h) \
  {CtlKind::ListView, id, "", VIS | WS_BORDER | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS, x, y, w, h}
// Gives each item a check box. The control does not pass a check mark on from a folder to its
// children or back, so the code has to keep parent and children in step. TVS_LINESATROOT with
// TVS_HASBUTTONS lets top-level items be expanded by mouse.
#define TREE(id, x, y, w, h) \
  {CtlKind::TreeView, id, "", VIS | WS_BORDER | WS_TABSTOP | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_CHECKBOXES, x, y, w, h}
// Needs the array itself, since sizeof on a pointer would give a wrong length. kProgressItems
// yields 3.
#define ITEMS(a) a, static_cast<int>(sizeof(a) / sizeof(a[0]))
// Adds caption bar and close box; closing that way or by Esc arrives as command 2, so each dialog
// must handle 2 even where its button reads "&Close" or "&Schließen".
#define DLG(id, caption, cx, cy, items) {id, caption, WS_POPUP | WS_CAPTION | WS_SYSMENU, cx, cy, "MS Sans Serif", 8, ITEMS(items)}

// ---- Compact Flash erstellen (183) ----
const DlgItemTemplate kGenerateItems[] = {
    GB(-1, "Quelldatei (.xcl)", 7, 4, 316, 62),
    ED(IDC_GCF_LIST, 14, 17, 240),
    PB(IDC_GCF_BROWSE_LIST, "&Durchsuchen...", 260, 16, 56),
    ST(-1, "CPU-Typ:", 14, 36, 60, 8),
    ST(IDC_GCF_CPU_TYPE, "", 76, 35, 178, 10),
    ST(-1, "Betriebssystem:", 14, 50, 60, 8),
    ST(IDC_GCF_OS_VERSION, "", 76, 49, 178, 10),
    PB(IDC_GCF_REFRESH, "A&ktualisieren", 260, 46, 56),
    GB(-1, "Compact Flash", 7, 70, 316, 58),
    STC(IDC_GCF_DISK_TEXT, "", 14, 82, 240, 24),
    PB(IDC_GCF_SELECT_DISK, "D&isk auswählen...", 260, 86, 56),
    ST(-1, "Disk-Größe", 14, 112, 60, 8),
    RO(IDC_GCF_DISK_SIZE, 76, 110, 50),
    ST(-1, "MB", 130, 112, 20, 8),
    GB(-1, "Modulsystem", 7, 132, 316, 52),
    RBG(IDC_GCF_SAFE, "&Sicheres Q&&V Modulsystem (3 Partitionen)", 14, 144, 300),
    RB(IDC_GCF_NORMAL, "N&ormales Q&&V Modulsystem (1 Partition)", 14, 156, 300),
    {CtlKind::CheckBox, IDC_GCF_QUICK_FORMAT, "Schnell&formatierung aktivieren",
     VIS | WS_TABSTOP | WS_GROUP | BS_AUTOCHECKBOX, 14, 170, 300, 10},
    GB(-1, "Partitionsgrößen (MB)", 7, 188, 316, 46),
    ST(-1, "SYSTEM", 14, 202, 30, 8),
    NUM(IDC_GCF_SYSTEM, 46, 200, 40),
    ST(IDC_GCF_DATA1_LABEL, "DATA1", 92, 202, 30, 8),
    NUM(IDC_GCF_DATA1, 124, 200, 40),
    ST(IDC_GCF_DATA2_LABEL, "DATA2", 170, 202, 30, 8),
    {CtlKind::Edit, IDC_GCF_DATA2, "", VIS | WS_BORDER | ES_AUTOHSCROLL | ES_READONLY, 202, 200, 40, 12},
    ST(-1, "USER", 248, 202, 28, 8),
    NUM(IDC_GCF_USER, 276, 200, 40),
    PB(IDC_GCF_RECALCULATE, "&Partitionsgrößen neu berechnen", 14, 216, 130),
    GB(-1, "USER-Partition", 7, 238, 316, 46),
    CK(IDC_GCF_COPY_FOLDER, "Verzeichnis auf USER-Partition kopieren", 14, 250, 240),
    ED(IDC_GCF_USER_FOLDER, 14, 264, 240),
    PB(IDC_GCF_BROWSE_FOLDER, "D&urchsuchen...", 260, 263, 56),
    PB(IDC_GCF_GENERATE, "Disk &generieren", 7, 292, 102),
    PB(IDC_GCF_GENERATE_IMAGE, "Abbilddatei ge&nerieren", 114, 292, 102),
    PB(IDC_GCF_IMAGE_FROM_CF, "Abbilddatei &von CF erzeugen", 221, 292, 102),
    PB(IDC_GCF_RESTORE_IMAGE, "Abbild &wiederherstellen", 7, 310, 102),
    PB(2, "&Close", 273, 310, 50),
};

// ---- warning before a card is erased (185) ----
// The picture is as small as a bitmap-less picture static; showing the bitmap sizes it.
const DlgItemTemplate kWarningItems[] = {
    {CtlKind::Icon, -1, "186", VIS, 7, 7, 21, 20},
    ST(IDC_WGCF_TEXT,
       "WARNUNG:\n\nAlle Daten auf dieser Disk (inklusive aller Partitionen) werden gelöscht und neue Daten auf die "
       "Disk übertragen:",
       36, 7, 228, 40),
    {CtlKind::Icon, IDC_WGCF_PICTURE, "", VIS | SS_BITMAP, 104, 52, 64, 8},
    ST(IDC_WGCF_QUESTION, "Wollen Sie fortsetzen?", 36, 98, 228, 8),
    DEF(1, "&Ja", 84, 112, 50),
    PB(2, "&Nein", 140, 112, 50),
};

// ---- progress (190) ----
const DlgItemTemplate kProgressItems[] = {
    ST(IDC_PCF_CAPTION, "Info...", 7, 7, 220, 10),
    {CtlKind::Progress, IDC_PCF_BAR, "", VIS | WS_BORDER, 7, 21, 220, 12},
    PB(2, "Abbrechen", 92, 40, 50),
};

// ---- HDD / CF utility (219) ----
const DlgItemTemplate kUtilityItems[] = {
    ST(-1, "Gerät:", 7, 9, 30, 8),
    CB(IDC_HDD_DEVICES, 40, 7, 120),
    ST(-1, "Größe:", 172, 9, 28, 8),
    ST(IDC_HDD_SIZE, "0 MB", 202, 9, 95, 8),
    LIST(IDC_HDD_LIST, 7, 26, 290, 110),
    PBD(IDC_HDD_FORMAT, "&Formatieren", 7, 142, 70),
    PB(IDC_HDD_EDIT_PARTITIONS, "Partitionen &bearbeiten...", 82, 142, 100),
    PB(2, "&Schließen", 247, 142, 50),
};

// ---- Partitionen bearbeiten (220) ----
const DlgItemTemplate kEditPartitionsItems[] = {
    ST(-1, "Gerät:", 7, 9, 50, 8),
    ST(IDC_PART_DEVICE, "N/A", 60, 9, 120, 8),
    ST(-1, "Verfügbar:", 7, 21, 50, 8),
    ST(IDC_PART_AVAILABLE, "0 MB", 60, 21, 120, 8),
    ST(-1, "Anzahl der Partitionen:", 7, 37, 90, 8),
    CB(IDC_PART_COUNT, 100, 35, 40),
    LIST(IDC_PART_LIST, 7, 54, 230, 80),
    PBD(IDC_PART_CHANGE_SIZE, "&Größe ändern", 7, 140, 70),
    DEF(1, "OK", 132, 140, 50),
    PB(2, "Abbrechen", 187, 140, 50),
};

// ---- Partitionsbezeichnung (221) ----
const DlgItemTemplate kLabelItems[] = {
    ST(-1, "Partition:", 7, 9, 70, 8),
    ST(IDC_PART_LETTER, "C", 80, 9, 20, 8),
    ST(-1, "Neue Partitionsbez.", 7, 25, 70, 8),
    ED(IDC_PART_LABEL, 80, 23, 83),
    DEF(1, "OK", 58, 44, 50),
    PB(2, "Abbrechen", 113, 44, 50),
};

// ---- Partitionsgröße (222) ----
const DlgItemTemplate kSizeItems[] = {
    ST(-1, "Partition:", 7, 9, 40, 8),
    ST(IDC_PART_LETTER, "C", 50, 9, 20, 8),
    NUM(IDC_PART_PERCENT, 7, 23, 40),
    ST(-1, "% des gesamten Gerätes", 52, 25, 111, 8),
    DEF(1, "OK", 58, 44, 50),
    PB(2, "Abbrechen", 113, 44, 50),
};

// ---- Partitionsgröße ändern (324) ----
const DlgItemTemplate kChangeSizeItems[] = {
    ST(IDC_CPS_PROMPT, "", 7, 7, 160, 8),
    ED(IDC_CPS_SIZE, 7, 21, 60),
    ST(IDC_CPS_UNIT, "MB", 72, 23, 30, 8),
    DEF(1, "OK", 62, 42, 50),
    PB(2, "Abbrechen", 117, 42, 50),
};

// ---- Partitionen (325) ----
const DlgItemTemplate kPartitionsItems[] = {
    CK(IDC_PART_QUICK_FORMAT, "Schnell&formatierung aktivieren", 7, 7, 200),
    ST(-1, "Anzahl der Partitionen:", 7, 24, 90, 8),
    CB(IDC_PART_LAYOUT, 98, 22, 40),
    ST(-1, "Angabe der Partitionsgröße:", 150, 24, 100, 8),
    CB(IDC_PART_UNIT, 252, 22, 60),
    LIST(IDC_PART_LIST, 7, 40, 305, 90),
    PB(IDC_PART_CHANGE_SIZE, "&Größe ändern...", 7, 136, 70),
    DEF(1, "OK", 207, 136, 50),
    PB(2, "Abbrechen", 262, 136, 50),
};

// ---- busy dialog with cancel (2065) ----
const DlgItemTemplate kWaitingExItems[] = {
    STC(IDC_WAITEX_TEXT, "Disk Informationen werden gelesen...", 7, 8, 172, 10),
    PB(2, "A&bbrechen", 68, 24, 50),
};

// ---- Dateien von Compact Flash sichern (281) ----
const DlgItemTemplate kBackupItems[] = {
    GB(IDC_CFB_DISK_GROUP, "Aktuelle Disk", 7, 4, 300, 40),
    STC(IDC_CFB_DISK_TEXT, "", 14, 15, 200, 24),
    PB(IDC_CFB_SELECT_DISK, "D&isk auswählen...", 222, 18, 78),
    GB(IDC_CFB_CONTENT_GROUP, "Diskinhalt", 7, 48, 300, 172),
    TREE(IDC_CFB_TREE, 14, 60, 286, 134),
    PB(IDC_CFB_CHECK_ALL, "A&lle auswählen", 14, 199, 70),
    PB(IDC_CFB_UNCHECK_ALL, "&Alle abwählen", 90, 199, 70),
    GB(IDC_CFB_TARGET_GROUP, "Zielverzeichnis", 7, 224, 300, 32),
    ED(IDC_CFB_FOLDER, 14, 237, 210),
    PB(IDC_CFB_BROWSE, "&Durchsuchen...", 230, 236, 70),
    DEF(IDC_CFB_START, "&Start", 202, 262, 50),
    PB(2, "A&bbrechen", 257, 262, 50),
};

// ---- Restore files to Compact Flash (2064) ----
const DlgItemTemplate kRestoreItems[] = {
    GB(IDC_CFR_SOURCE_GROUP, "Quellverzeichnis", 7, 4, 300, 32),
    ED(IDC_CFR_FOLDER, 14, 17, 210),
    PB(IDC_CFB_BROWSE, "&Durchsuchen...", 230, 16, 70),
    GB(IDC_CFR_CONTENT_GROUP, "Inhalt der Sicherung", 7, 40, 300, 172),
    TREE(IDC_CFB_TREE, 14, 52, 286, 134),
    PB(IDC_CFR_REFRESH, "A&ktualisieren", 14, 191, 70),
    PB(IDC_CFB_CHECK_ALL, "A&lle auswählen", 90, 191, 70),
    PB(IDC_CFB_UNCHECK_ALL, "&Alle abwählen", 166, 191, 70),
    GB(IDC_CFR_DISK_GROUP, "Zieldisk", 7, 216, 300, 40),
    STC(IDC_CFR_DISK_TEXT, "", 14, 227, 200, 24),
    PB(IDC_CFB_SELECT_DISK, "D&isk auswählen...", 222, 230, 78),
    DEF(IDC_CFB_START, "&Start", 202, 262, 50),
    PB(2, "A&bbrechen", 257, 262, 50),
};

// Three action buttons of width 102 fill the row: 7 to 109, 114 to 216 and 221 to 323. The height
// is 310 + 14 + 7 = 331. The DATA1 and DATA2 captions have numbers while SYSTEM and USER use -1,
// so code can reach only the first two.
const DlgTemplate kGenerate = DLG(IDD_GENERATE_CF, "Compact Flash erstellen", 330, 331, kGenerateItems);
// The picture starts at y 52 and the question at y 98, which leaves 46 units for the bitmap; a
// taller one would run into the question unless the lower controls are moved. The text block fixes
// the width: 36 + 228 + 7 = 271.
const DlgTemplate kWarning = DLG(IDD_WARNING_GENERATE_CF, "Compact Flash erstellen", 271, 133, kWarningItems);
// Cancel is the only button, centred by (234 - 50) / 2 = 92. Clicking it just sends command 2; the
// running work has to notice that itself, and messages must be processed meanwhile for the click
// to arrive.
const DlgTemplate kProgress = DLG(IDD_PROGRESS_CF, "Compact Flash erstellen", 234, 61, kProgressItems);
// The size field reads "0 MB" and the format button is disabled until code has read a device and a
// partition has been chosen.
const DlgTemplate kUtility = DLG(IDD_HDDCF_UTILITY, "HDD / CF Dienstprogramm", 304, 163, kUtilityItems);
// Takes its count from IDC_PART_COUNT. "N/A" and "0 MB" are start texts to be replaced with the
// device's values.
const DlgTemplate kEditPartitions = DLG(IDD_EDIT_PARTITIONS, "Partitionen bearbeiten", 244, 161, kEditPartitionsItems);
// The letter "C" is a start text, to be overwritten with the partition's own letter. The template
// sets no length limit for the label, so any limit of the file system has to come from code.
const DlgTemplate kLabel = DLG(IDD_PARTITION_LABEL, "Partitionsbezeichnung", 170, 65, kLabelItems);
// Same outer size as the label dialog and the same IDC_PART_LETTER, but here the letter sits at x
// 50 instead of 80. The figure is a share of the whole device, not of the free space.
const DlgTemplate kSize = DLG(IDD_PARTITION_SIZE, "Partitionsgröße", 170, 65, kSizeItems);
// The prompt is empty and the unit has its own number, so both can be set for the partition and
// unit in use. The edit is not limited to digits, so the text must be parsed and checked.
const DlgTemplate kChangeSize = DLG(IDD_CHANGE_PARTITION_SIZE, "Partitionsgröße ändern", 174, 63, kChangeSizeItems);
// The count box here is IDC_PART_LAYOUT, not the IDC_PART_COUNT of kEditPartitions, although list
// and size button share their numbers. The size button also starts enabled, so its handler must
// cope with no row being selected.
const DlgTemplate kPartitions = DLG(IDD_PARTITIONS, "Partitionen", 319, 157, kPartitionsItems);
// Written without DLG because it has no title: the caption is null and the style leaves out
// WS_CAPTION and WS_SYSMENU. There is no close box, so the cancel button or Esc is the user's way
// out. The button is centred by (186 - 50) / 2 = 68.
const DlgTemplate kWaitingEx = {IDD_WAITING_EX, nullptr, WS_POPUP | WS_BORDER, 186, 44, "MS Sans Serif", 8,
                                ITEMS(kWaitingExItems)};
// Disk on top, target folder at the bottom, the order in which the data flows. The right edge is
// 257 + 50 + 7 = 314.
const DlgTemplate kBackup = DLG(IDD_BACKUP_FILES_FROM_CF, "Dateien von Compact Flash sichern", 314, 283, kBackupItems);
// Mirrors kBackup with the folder on top and the disk below. Tree, check buttons, browse, disk
// choice and start keep their IDC_CFB numbers, so the same handlers can serve both dialogs;
// folder, disk text and group boxes have IDC_CFR numbers, and code shared by both must choose the
// right one.
const DlgTemplate kRestore = DLG(IDD_RESTORE_FILES_TO_CF, "Restore files to Compact Flash", 314, 283, kRestoreItems);

}  // namespace

// Sole access to the templates above, which are local to this file. Being const, the array has
// external linkage only through an earlier extern declaration. A template left out here still
// compiles but cannot be found.
const DlgTemplate* const g_CompactFlashToolDialogs[] = {&kGenerate,       &kWarning, &kProgress,   &kUtility,
                                                        &kEditPartitions, &kLabel,   &kSize,       &kChangeSize,
                                                        &kPartitions,     &kWaitingEx, &kBackup,   &kRestore};
// Gives 12 at present and follows the table.
const int g_CompactFlashToolDialogCount =
    static_cast<int>(sizeof(g_CompactFlashToolDialogs) / sizeof(g_CompactFlashToolDialogs[0]));

// Sorted by number.
const StringTableEntry g_CompactFlashToolStrings[] = {
    {IDS_CFT_CONNECT_FAILED, "Fehler beim Verbindungsaufbau zur CPU (QAP ErrorCode = %1)."},
    {IDS_CFT_ROOT_OVER_512, "USER Partitions-Dateisystemfehler:\n\nDas ausgewählte Verzeichnis beinhaltet in der Wurzel mehr als 512 "
          "Dateien. Es würden daher MEHR als 512 Dateien in das Wurzelverzeichnis der USER Partition kopiert, die "
          "Anzahl der Dateien im Wurzelverzeichnis der FAT16 Partition ist jedoch auf 512 begrenzt.\n\nAbhilfe:\n"
          "Entweder die Anzahl der Dateien verringern oder in ein Unterverzeichnis verschieben."},
    {IDS_CFT_BACKING_UP, "Daten werden von Compact Flash gesichert..."},
    {IDS_CFT_BACKUP_DONE, "Die Daten wurden erfolgreich von der Compact Flash gesichert."},
    {IDS_CFT_READING_CARD, "Diskinformation wird gelesen ... bitte warten"},
    {IDS_CFT_READING_BACKUP, "Inhalt der Sicherung wird gelesen ... bitte warten"},
    {IDS_CFT_RESTORING, "Wiederherstellen von Daten auf Compact Flash ..."},
    {IDS_CFT_RESTORE_DONE, "Die Daten wurden erfolgreich auf der Compact Flash wiederhergestellt."},
    {IDS_CFT_COLUMN_NUMBER, "Partitionsnr."},
    {IDS_CFT_COLUMN_NAME, "Partitionsname"},
    {IDS_CFT_COLUMN_SIZE, "Partitionsgröße"},
    {IDS_CFT_SIZE_PROMPT, "Größe für %1 Partition angeben:"},
    {IDS_CFT_MAKING_IMAGE, "Abbild wird erstellt..."},
    {IDS_CFT_MAKING_DISK, "Disk wird erstellt..."},
    {IDS_CFT_RESTORING_IMAGE, "Abbild wird wieder hergestellt..."},
    {IDS_CFT_DISK_TOO_SMALL, "Disk ist für die voreingestellten Partitionen zu klein und kann daher nicht erstellt werden.\nBitte "
            "verkleinern Sie die Partition(en) entsprechend."},
    {IDS_CFT_NOTE_REINSERT, "Hinweis: Um den Inhalt der Disk im Explorer anzuzeigen, sollte man die Disk entfernen und anschließend "
            "wieder einlegen."},
    {IDS_CFT_COLUMN_LETTER, "Buchstabe"},
    {IDS_CFT_COLUMN_SIZE_MB, "Größe [MB]"},
    {IDS_CFT_COLUMN_LABEL, "Sprungmarke"},
    {IDS_CFT_COLUMN_FREE_MB, "Frei [MB]"},
    {IDS_CFT_NOT_CHANGEABLE, "Partition kann nicht barbeitet werden. Dies kann 2 Gründe haben:\n1. Die CPU ist nicht im BOOT- Modus\n2. "
            "Das Bearbeiten von Partitionen auf einer HDD ist nicht möglich"},
    {IDS_CFT_FORMAT_QUESTION, "Alle Daten der Partition \"%1\" , Bezeichnung \"%2\" gehen verloren!\nFortfahren?"},
    {IDS_CFT_FORMAT_DONE, "Gewählte Partition wurde erfolgreich formatiert!"},
    {IDS_CFT_PERCENT_RANGE, "Der Wert muss zwischen 1 und 100 liegen."},
    {IDS_CFT_COLUMN_SIZE_PERCENT, "Größe [%]"},
    {IDS_CFT_REPARTITION_QUESTION, "Alle Daten auf dem Gerät \"%1\" gehen verloren!\n Fortfahren?"},
    {IDS_CFT_CHANGING_PARTITIONS, "Partitionen werden geändert..."},
    {IDS_CFT_WARMSTART, "Warmstart wird durchgeführt..."},
    {IDS_CFT_IMAGE_FROM_CF, "Imagedatei von CF wird erstellt..."},
    {IDS_CFT_CARD_TOO_SMALL, "Die aktuelle CF ist zu klein, um die angegebene(n) Partition(en) anzulegen.\nBitte verwenden Sie eine "
            "andere CF oder verkleinern Sie die Partition(en) entsprechend.:\n\nAktuelle CF: \t%1 MB\nBenötigt: "
            "\t\t%2 MB"},
    {IDS_CFT_PARTITION_TOO_SMALL, "Die Partition \"%1\" ist zu klein.\nBitte vergrößern Sie die Partition:\n\nAktuelle Größe: \t%2 "
            "MB\nBenötigt: \t\t%3 MB"},
    {IDS_CFT_NO_TARGET, "CPU-Typ und Betriebssystem-Version konnten nicht aus der .xcl-Datei gelesen werden.\nBitte stellen Sie "
            "sicher, dass die angegebene .xcl-Datei einen Verweis (\"Download\"-Befehl) auf eine gültige "
            "Betriebssystemdatei (.qv) enthält. Bitte prüfen Sie ebenfalls, ob die Betriebssystemdatei an der "
            "angegebenen Position existiert.\n\nAbhilfe:\nVersuchen Sie die Transferliste mit dem Vardo Studio neu "
            "zu erstellen, wobei die Option \"Betriebssystem miteinschließen\" angewählt sein muss."},
    {IDS_CFT_NO_DISK, "Keine Disk ausgewählt.\nUm fortsetzen zu können, muss eine gültige Disk ausgewählt werden."},
    {IDS_CFT_USER_FOLDER_MISSING, "Das angegebene Verzeichnis \"%1\" (USER Partition) existiert nicht."},
};
// Each braced entry counts once, however many adjacent literals form its text. When editing texts
// keep the placeholders and their meaning: IDS_CFT_CARD_TOO_SMALL has %1 for the current and %2
// for the needed size, while IDS_CFT_PARTITION_TOO_SMALL has the name in %1 and the two sizes in
// %2 and %3.
const int g_CompactFlashToolStringCount =
    static_cast<int>(sizeof(g_CompactFlashToolStrings) / sizeof(g_CompactFlashToolStrings[0]));
