// Templates of the CompactFlash partition and file editors.
#include "resources/dlg_cfeditors_part.h"

namespace {

// Lays out five dialogs for partitioning, formatting, card service and file copying, and publishes
// them in one table. Control macros expand to single items, while PARTITION, CARD_CHOICE and
// OKCANCEL_BELOW expand to runs of items that several rows or dialogs reuse. ITEMS adds the count
// and DLG forms the template. The card choice takes most of its numbers from dlg_cfeditors_gen.h,
// so renumbering there reaches these dialogs too.
#define VIS WS_CHILD | WS_VISIBLE
// Captions that share the number -1 cannot be told apart by number; a text that code must change
// or hide needs its own.
#define ST(id, text, x, y, w, h) {CtlKind::Static, id, text, VIS | SS_LEFT, x, y, w, h}
// Also used for the partition percentages, so those fields accept any characters and the text has
// to be checked when it is read.
#define ED(id, x, y, w) {CtlKind::Edit, id, "", VIS | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, x, y, w, 12}
// Used for the card number. It limits typing to digits but sets no range, and pasted text can
// still hold other characters.
#define NUM(id, x, y, w) {CtlKind::Edit, id, "", VIS | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL | ES_NUMBER, x, y, w, 12}
// A multi-line text without the want-return style: Enter presses OK, Ctrl+Enter breaks the line.
#define MLE(id, x, y, w, h) \
  {CtlKind::Edit, id, "", VIS | WS_TABSTOP | WS_BORDER | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL, x, y, w, h}
// CBS_DROPDOWNLIST allows picking but no free text. The template holds no entries, so the dialog
// code must fill the list before a choice can be made.
#define CB(id, x, y, w) {CtlKind::ComboBox, id, "", VIS | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, x, y, w, 14}
// Has no WS_GROUP; use CKG where the check box follows radio buttons.
#define CK(id, text, x, y, w) {CtlKind::CheckBox, id, text, VIS | WS_TABSTOP | BS_AUTOCHECKBOX, x, y, w, 10}
// Closes the radio group in CARD_CHOICE. The card number edit and the select button before it have
// no WS_GROUP, so the group runs on until this check box.
#define CKG(id, text, x, y, w) {CtlKind::CheckBox, id, text, VIS | WS_TABSTOP | WS_GROUP | BS_AUTOCHECKBOX, x, y, w, 10}
// Opens the radio group; the RB after it belongs to the same group and the two exclude each other.
#define RBG(id, text, x, y, w) {CtlKind::RadioButton, id, text, VIS | WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON, x, y, w, 10}
// Leaves out WS_TABSTOP: Tab enters the group at one button and the arrow keys move inside it.
#define RB(id, text, x, y, w) {CtlKind::RadioButton, id, text, VIS | BS_AUTORADIOBUTTON, x, y, w, 10}
// A frame only; shifting a group means shifting each item in it, which is why the group macros
// compute positions from y.
#define GB(id, text, x, y, w, h) {CtlKind::GroupBox, id, text, VIS, x, y, w, h}
// A button of height 14 sits one unit above its edit of height 12: in the backup dialog the edit
// is at y 161 and the button at y 160.
#define PB(id, text, x, y, w) {CtlKind::PushButton, id, text, VIS | WS_TABSTOP, x, y, w, 14}
// Takes Enter, also from a multi-line edit that lacks ES_WANTRETURN.
#define DEF(id, text, x, y, w) {CtlKind::PushButton, id, text, VIS | WS_TABSTOP | BS_DEFPUSHBUTTON, x, y, w, 14}
// LVS_REPORT shows no rows until the code has inserted columns. LVS_SHOWSELALWAYS keeps the chosen
// row marked when the focus moves to the button that changes its size.
#define LIST(id, x, y, w, h) \
  {CtlKind::ListView, id, "", VIS | WS_BORDER | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS, x, y, w, h}
// Counts items after macro expansion: kCreatePartitionsItems has 4 + 4 partitions of 6 + 2 buttons
// = 30.
#define ITEMS(a) a, static_cast<int>(sizeof(a) / sizeof(a[0]))
// The item array must be defined above its DLG line, because ITEMS takes its size.
#define DLG(id, caption, cx, cy, items) {id, caption, WS_POPUP | WS_CAPTION | WS_SYSMENU, cx, cy, "MS Sans Serif", 8, ITEMS(items)}
// Choose x so that the right edge meets the groups above: 218 + 55 + 50 = 323 = 7 + 316, and in
// the partition dialog 208 + 105 = 313 = 7 + 306.
#define OKCANCEL_BELOW(x, y) DEF(1, "OK", x, y, 50), PB(2, "Abbrechen", x + 55, y, 50)
// Belongs under an MLE and describes its key handling; giving MLE the want-return style would make
// this text misleading.
#define CRLF_HINT(x, y) ST(-1, "Hinweis: Verwende STRG + EINGABE f\xC3\xBCr Zeilenumbruch", x, y, 240, 8)

// One partition of CFCreatePart: a group of one row at y.
#define PARTITION(n, title, y)                                                   \
  GB(IDC_CPE_GROUP##n, title, 7, y, 306, 30),                                    \
      ST(IDC_CPE_SIZE_LABEL##n, "Gr\xC3\xB6\xC3\x9F" "e", 14, (y) + 14, 26, 8), \
      ED(IDC_CPE_SIZE##n, 42, (y) + 12, 28),                                     \
      ST(IDC_CPE_UNIT##n, "% des gesamten Ger\xC3\xA4tes", 74, (y) + 14, 90, 8), \
      ST(IDC_CPE_NAME_LABEL##n, "Sprungmarke", 168, (y) + 14, 46, 8),            \
      ED(IDC_CPE_NAME##n, 216, (y) + 12, 90)

// ---- Partitionen erstellen (223) ----
const DlgItemTemplate kCreatePartitionsItems[] = {
    ST(-1, "Ger\xC3\xA4t", 7, 9, 30, 8),
    ED(IDC_CPE_DEVICE, 40, 7, 80),
    ST(-1, "Anzahl der Partitionen", 134, 9, 84, 8),
    CB(IDC_CPE_COUNT, 220, 7, 40),
    PARTITION(1, "1. Partition (C)", 26),
    PARTITION(2, "2. Partition (D)", 60),
    PARTITION(3, "3. Partition (E)", 94),
    PARTITION(4, "4. Partition (F)", 128),
    OKCANCEL_BELOW(208, 164),
};

// ---- Partition formatieren (224) ----
const DlgItemTemplate kFormatPartitionItems[] = {
    ST(-1, "Ger\xC3\xA4t", 7, 9, 50, 8),
    ED(IDC_CPE_DEVICE, 60, 7, 80),
    ST(-1, "Buchstabe", 7, 27, 50, 8),
    CB(IDC_FPE_LETTER, 60, 25, 40),
    ST(-1, "Sprungmarke", 7, 45, 50, 8),
    ED(IDC_FPE_NAME, 60, 43, 80),
    DEF(1, "OK", 148, 7, 50),
    PB(2, "Abbrechen", 148, 24, 50),
};

// The card choice: dialog at run time or a fixed number, hard disks included or not (group at y).
#define CARD_CHOICE(y)                                                                              \
  GB(-1, "CF Einstellungen", 7, y, 316, 56),                                                        \
      RBG(IDC_CFE_DISK_DIALOG, "\"Disk ausw\xC3\xA4hlen\" Dialog anzeigen", 14, (y) + 12, 200),     \
      RB(IDC_CFE_DISK_FIXED, "Immer angegebene CF Nr. verwenden:", 14, (y) + 26, 140),              \
      NUM(IDC_CFE_DISK_NUMBER, 156, (y) + 25, 30),                                                  \
      PB(IDC_CFE_SELECT_DISK, "D&isk ausw\xC3\xA4hlen...", 240, (y) + 24, 76),                      \
      CKG(IDC_CFE_FIXED_DISKS, "Festplatten ber\xC3\xBC" "cksichtigen", 14, (y) + 40, 200)

// ---- CF Servicefunktionen (322) ----
const DlgItemTemplate kCFServiceItems[] = {
    ST(-1, "Service Funktionstyp:", 7, 9, 80, 8),
    CB(IDC_CSE_FUNCTION, 90, 7, 120),
    CARD_CHOICE(26),
    CK(IDC_CSE_QUICK_FORMAT, "Schnell&formatierung aktivieren", 7, 88, 200),
    ST(-1, "Anzahl der Partitionen:", 7, 104, 84, 8),
    CB(IDC_CSE_COUNT, 92, 102, 40),
    ST(-1, "Angabe der Partitionsgr\xC3\xB6\xC3\x9F" "e:", 150, 104, 100, 8),
    CB(IDC_CSE_UNIT, 252, 102, 60),
    LIST(IDC_CSE_LIST, 7, 120, 316, 80),
    PB(IDC_CSE_CHANGE_SIZE, "&Gr\xC3\xB6\xC3\x9F" "e \xC3\xA4ndern...", 7, 206, 70),
    OKCANCEL_BELOW(218, 206),
};

// ---- Dateien von Compact Flash sichern (2068) ----
const DlgItemTemplate kCFBackupFilesItems[] = {
    CARD_CHOICE(4),
    GB(-1, "Dateiliste", 7, 64, 316, 80),
    MLE(IDC_CFF_FILE_LIST, 14, 76, 302, 50),
    CRLF_HINT(14, 130),
    GB(-1, "Zielverzeichnis", 7, 148, 316, 32),
    ED(IDC_CFF_TARGET, 14, 161, 240),
    PB(IDC_CFF_BROWSE, "&Durchsuchen...", 260, 160, 56),
    OKCANCEL_BELOW(218, 186),
};

// ---- Dateien auf Compact Flash wiederherstellen (2069) ----
const DlgItemTemplate kCFRestoreFilesItems[] = {
    GB(-1, "Quellverzeichnis", 7, 4, 316, 32),
    ED(IDC_CFF_SOURCE, 14, 17, 240),
    PB(IDC_CFF_BROWSE, "&Durchsuchen...", 260, 16, 56),
    GB(-1, "Dateiliste", 7, 40, 316, 80),
    MLE(IDC_CFF_FILE_LIST, 14, 52, 302, 50),
    CRLF_HINT(14, 106),
    CARD_CHOICE(124),
    CK(IDC_CFF_PARTITION, "CF partitionieren, bevor die Dateien kopiert werden", 7, 188, 220),
    PB(IDC_CFF_PARTITIONS, "&Partitionen...", 247, 186, 76),
    OKCANCEL_BELOW(218, 208),
};

// Holds all four partition groups, 34 units apart, whatever the count box says; showing fewer is
// up to the dialog code. Their control numbers are not evenly spaced (the name edits are 1208,
// 1219, 1226, 1232), so look them up per partition instead of computing them.
const DlgTemplate kCreatePartitions = DLG(IDD_CREATE_PARTITIONS, "Partitionen erstellen", 320, 185, kCreatePartitionsItems);
// Reuses IDC_CPE_DEVICE from the partition dialog, which works because a control number has to be
// unique only within one dialog.
const DlgTemplate kFormatPartition = DLG(IDD_FORMAT_PARTITION, "Partition formatieren", 205, 62, kFormatPartitionItems);
// Its quick-format box has the same number, 1379, as IDC_CFE_QUICK_FORMAT.
const DlgTemplate kCFService = DLG(IDD_CF_SERVICE, "CF Servicefunktionen", 330, 227, kCFServiceItems);
// The height is the button row plus a margin of 7: 186 + 14 + 7 = 207.
const DlgTemplate kCFBackupFiles =
    DLG(IDD_CF_BACKUP_FILES, "Dateien von Compact Flash sichern", 330, 207, kCFBackupFilesItems);
// The partitions button has number 3, right after OK and cancel, yet it is an ordinary command.
// IDC_CFF_SOURCE equals IDC_CPE_DEVICE, so the two may never share a dialog.
const DlgTemplate kCFRestoreFiles =
    DLG(IDD_CF_RESTORE_FILES, "Dateien auf Compact Flash wiederherstellen", 330, 229, kCFRestoreFilesItems);

}  // namespace

// The way to these templates from other files; the extern declaration in the header gives the
// const array external linkage.
const DlgTemplate* const g_CFEditorPartDialogs[] = {
    &kCreatePartitions, &kFormatPartition, &kCFService, &kCFBackupFiles, &kCFRestoreFiles,
};
// Recomputed from the table, so adding a template needs no second change.
const int g_CFEditorPartDialogCount = static_cast<int>(sizeof(g_CFEditorPartDialogs) / sizeof(g_CFEditorPartDialogs[0]));
