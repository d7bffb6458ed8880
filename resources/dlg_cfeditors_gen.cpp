// Templates and strings of the CompactFlash generation and image editors.
#include "resources/dlg_cfeditors_gen.h"

namespace {

// Builds four dialog templates from control initialisers and publishes them, with two message
// texts, through the tables at the end. Most macros expand to one control in the order kind,
// number, text, style, x, y, width, height; the row and group macros expand to several, separated
// by commas. ITEMS counts a finished item array and DLG wraps it into a template. VIS has no
// parentheses, so combine it only with |; next to & or ~ it would bind wrongly.
#define VIS WS_CHILD | WS_VISIBLE
// Texts spell umlauts as UTF-8 bytes in hex escapes. Such an escape swallows any hex digit after
// it, so a literal is split before a following a to f, as in "\xC3\x9F" "en"; joining the halves
// would change the character.
#define ST(id, text, x, y, w, h) {CtlKind::Static, id, text, VIS | SS_LEFT, x, y, w, h}
// ES_AUTOHSCROLL lets a path run past the visible width; without it typing stops at the edge of
// the box.
#define ED(id, x, y, w) {CtlKind::Edit, id, "", VIS | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, x, y, w, 12}
// Starts disabled, so the dialog code has to enable it. Here it is the folder field under the copy
// check box, which itself starts unchecked.
#define EDD(id, x, y, w) {CtlKind::Edit, id, "", VIS | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL | WS_DISABLED, x, y, w, 12}
// ES_NUMBER blocks typed non-digits, including a minus sign or decimal point, but not pasted ones,
// and it checks no range. The value still needs checking when it is read.
#define NUM(id, x, y, w) {CtlKind::Edit, id, "", VIS | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL | ES_NUMBER, x, y, w, 12}
// Without WS_TABSTOP the Tab key skips this field, though its text can still be selected and
// copied.
#define RO(id, x, y, w) {CtlKind::Edit, id, "", VIS | WS_BORDER | ES_AUTOHSCROLL | ES_READONLY, x, y, w, 12}
// Carries no WS_GROUP, so it stays in the group of the control before it.
#define CK(id, text, x, y, w) {CtlKind::CheckBox, id, text, VIS | WS_TABSTOP | BS_AUTOCHECKBOX, x, y, w, 10}
// WS_GROUP ends the group before it. In kCreateImageItems this check box directly follows the
// module system radio buttons and closes their group.
#define CKG(id, text, x, y, w) {CtlKind::CheckBox, id, text, VIS | WS_TABSTOP | WS_GROUP | BS_AUTOCHECKBOX, x, y, w, 10}
// Opens a radio group that runs up to the next control with WS_GROUP; an automatic radio button
// clears the others in its group. IDC_CFE_SAFE and IDC_CFE_SIZE_FIXED each open one. Without the
// style on the second, picking a size mode would clear the module system choice.
#define RBG(id, text, x, y, w) {CtlKind::RadioButton, id, text, VIS | WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON, x, y, w, 10}
// Joins the group opened by the RBG before it, so it must come after that item in the array.
#define RB(id, text, x, y, w) {CtlKind::RadioButton, id, text, VIS | BS_AUTORADIOBUTTON, x, y, w, 10}
// Draws a frame and nothing more: it owns no controls, has no WS_GROUP to separate radio groups,
// and the items inside it are placed relative to the dialog, not to the box.
#define GB(id, text, x, y, w, h) {CtlKind::GroupBox, id, text, VIS, x, y, w, h}
// Two units taller than an edit, so a button beside one starts one unit higher: edit at y 15 and
// button at y 14 are both centred on 21.
#define PB(id, text, x, y, w) {CtlKind::PushButton, id, text, VIS | WS_TABSTOP, x, y, w, 14}
// Starts disabled like the folder edit it belongs to; the two should be switched together.
#define PBD(id, text, x, y, w) {CtlKind::PushButton, id, text, VIS | WS_TABSTOP | WS_DISABLED, x, y, w, 14}
// The button that Enter presses; a dialog should have one at most.
#define DEF(id, text, x, y, w) {CtlKind::PushButton, id, text, VIS | WS_TABSTOP | BS_DEFPUSHBUTTON, x, y, w, 14}
// Yields two initialisers, the array and its length, so it needs a real array and not a pointer.
// For kCreateImageFromCFItems the length is 3 + 6 from CARD_GROUP + 2 from OKCANCEL = 11.
#define ITEMS(a) a, static_cast<int>(sizeof(a) / sizeof(a[0]))
// WS_SYSMENU adds the close box, which, like Esc, arrives as command 2, the number of the cancel
// button.
#define DLG(id, caption, cx, cy, items) {id, caption, WS_POPUP | WS_CAPTION | WS_SYSMENU, cx, cy, "MS Sans Serif", 8, ITEMS(items)}
// Expands to two array elements. With x = 211, OK covers 211 to 261 and the cancel button 267 to
// 317.
#define OKCANCEL(x, y) DEF(1, "OK", x, y, 50), PB(2, "A&bbrechen", x + 56, y, 50)

// One size row: label, edit, unit label.
#define SIZE_ROW(label, labelText, edit, unit, unitText, x, y, unitWidth) \
  ST(label, labelText, x, y + 2, 30, 8), NUM(edit, x + 32, y, 40), ST(unit, unitText, x + 76, y + 2, unitWidth, 8)
// Same geometry as SIZE_ROW, but the user cannot type the value, so the dialog code has to fill it
// in. With x = 14 the edit covers 46 to 86 and the unit starts at 90.
#define SIZE_ROW_RO(label, labelText, edit, unit, unitText, x, y, unitWidth) \
  ST(label, labelText, x, y + 2, 30, 8), RO(edit, x + 32, y, 40), ST(unit, unitText, x + 76, y + 2, unitWidth, 8)

// The card choice of the editors that name a card.
#define CARD_GROUP(y, buttonX)                                                                                 \
  GB(-1, "Compact Flash", 7, y, 316, 52), CK(IDC_CFE_FIXED_DISKS, "Festplatten ber\xC3\xBC" "cksichtigen", 14, y + 12, 200), \
      RBG(IDC_CFE_DISK_DIALOG, "\"Disk ausw\xC3\xA4hlen\" Dialog anzeigen", 14, y + 24, 150),                \
      RB(IDC_CFE_DISK_GIVEN, "Immer angegebene CF Nr. verwenden:", 14, y + 36, 150),                           \
      {CtlKind::Edit, IDC_CFE_DISK_NUMBER, "", VIS | WS_TABSTOP | WS_GROUP | WS_BORDER | ES_AUTOHSCROLL, 168, y + 35, 30, 12}, \
      PB(IDC_CFE_SELECT_DISK, "D&isk ausw\xC3\xA4hlen...", buttonX, y + 34, 60)

// ---- Compact Flash erstellen (232) ----
const DlgItemTemplate kGenerateItems[] = {
    GB(-1, "Quelldatei (.xcl)", 7, 4, 316, 30),
    ED(IDC_CFE_LIST, 14, 15, 236),
    PB(IDC_CFE_BROWSE_LIST, "&Durchsuchen...", 256, 14, 60),
    CARD_GROUP(38, 256),
    GB(-1, "Modulsystem", 7, 94, 316, 36),
    RBG(IDC_CFE_SAFE, "Sicheres Q&&V Modulsystem (3 Partitionen)", 14, 105, 300),
    RB(IDC_CFE_NORMAL, "Einfaches Q&&V Modulsystem (1 Partition)", 14, 117, 300),
    GB(-1, "Partitionsgr\xC3\xB6\xC3\x9F" "en", 7, 134, 316, 94),
    RBG(IDC_CFE_SIZE_FIXED, "Fixe Partitionsgr\xC3\xB6\xC3\x9F" "en", 14, 146, 140),
    RB(IDC_CFE_SIZE_DYNAMIC, "Dynamische Partitionsgr\xC3\xB6\xC3\x9F" "en", 164, 146, 150),
    SIZE_ROW(IDC_CFE_MB_SYSTEM_LABEL, "SYSTEM", IDC_CFE_MB_SYSTEM, IDC_CFE_MB_SYSTEM_UNIT, "MB", 14, 162, 20),
    SIZE_ROW(IDC_CFE_MB_DATA1_LABEL, "DATA1", IDC_CFE_MB_DATA1, IDC_CFE_MB_DATA1_UNIT, "MB", 14, 178, 20),
    SIZE_ROW_RO(IDC_CFE_MB_DATA2_LABEL, "DATA2", IDC_CFE_MB_DATA2, IDC_CFE_MB_DATA2_UNIT, "MB", 14, 194, 20),
    SIZE_ROW(IDC_CFE_MB_USER_LABEL, "USER", IDC_CFE_MB_USER, IDC_CFE_MB_USER_UNIT, "MB", 14, 210, 20),
    SIZE_ROW(IDC_CFE_PC_SYSTEM_LABEL, "SYSTEM", IDC_CFE_PC_SYSTEM, IDC_CFE_PC_SYSTEM_UNIT, "% von CF-Gr\xC3\xB6\xC3\x9F" "e",
             164, 162, 74),
    SIZE_ROW(IDC_CFE_PC_DATA1_LABEL, "DATA1", IDC_CFE_PC_DATA1, IDC_CFE_PC_DATA1_UNIT, "% von CF-Gr\xC3\xB6\xC3\x9F" "e",
             164, 178, 74),
    SIZE_ROW_RO(IDC_CFE_PC_DATA2_LABEL, "DATA2", IDC_CFE_PC_DATA2, IDC_CFE_PC_DATA2_UNIT,
                "% von CF-Gr\xC3\xB6\xC3\x9F" "e", 164, 194, 74),
    SIZE_ROW(IDC_CFE_PC_USER_LABEL, "USER", IDC_CFE_PC_USER, IDC_CFE_PC_USER_UNIT, "% von CF-Gr\xC3\xB6\xC3\x9F" "e",
             164, 210, 74),
    CKG(IDC_CFE_QUICK_FORMAT, "Schnell&formatierung aktivieren", 14, 234, 200),
    GB(-1, "USER-Partition", 7, 248, 316, 46),
    CK(IDC_CFE_COPY_FOLDER, "Verzeichnis auf USER-Partition kopieren", 14, 260, 236),
    EDD(IDC_CFE_USER_FOLDER, 14, 274, 236),
    PBD(IDC_CFE_BROWSE_FOLDER, "Du&rchsuchen...", 256, 273, 60),
    OKCANCEL(211, 300),
};

// ---- Create image file (2062) ----
const DlgItemTemplate kCreateImageItems[] = {
    GB(-1, "Quelldatei (.xcl)", 7, 4, 316, 30),
    ED(IDC_CFE_LIST, 14, 15, 236),
    PB(IDC_CFE_BROWSE_LIST, "&Durchsuchen...", 256, 14, 60),
    GB(-1, "Abbilddatei (.zp)", 7, 38, 316, 30),
    ED(IDC_CFE_IMAGE, 14, 49, 236),
    PB(IDC_CFE_BROWSE_IMAGE, "Du&rchsuchen...", 256, 48, 60),
    GB(-1, "Modulsystem", 7, 72, 316, 50),
    RBG(IDC_CFE_SAFE, "Sicheres Q&&V Modulsystem (3 Partitionen)", 14, 83, 300),
    RB(IDC_CFE_NORMAL, "Einfaches Q&&V Modulsystem (1 Partition)", 14, 95, 300),
    CKG(IDC_CFE_QUICK_FORMAT, "Schnell&formatierung aktivieren", 14, 108, 200),
    GB(-1, "Partitionsgr\xC3\xB6\xC3\x9F" "en", 7, 126, 316, 50),
    SIZE_ROW(IDC_CFE_MB_SYSTEM_LABEL, "SYSTEM", IDC_CFE_MB_SYSTEM, IDC_CFE_MB_SYSTEM_UNIT, "MB", 14, 140, 20),
    SIZE_ROW(IDC_CFE_MB_USER_LABEL, "USER", IDC_CFE_MB_USER, IDC_CFE_MB_USER_UNIT, "MB", 14, 156, 20),
    SIZE_ROW(IDC_CFE_MB_DATA1_LABEL, "DATA1", IDC_CFE_MB_DATA1, IDC_CFE_MB_DATA1_UNIT, "MB", 164, 140, 20),
    SIZE_ROW_RO(IDC_CFE_MB_DATA2_LABEL, "DATA2", IDC_CFE_MB_DATA2, IDC_CFE_MB_DATA2_UNIT, "MB", 164, 156, 20),
    GB(-1, "USER-Partition", 7, 180, 316, 46),
    CK(IDC_CFE_COPY_FOLDER, "Verzeichnis auf USER-Partition kopieren", 14, 192, 236),
    EDD(IDC_CFE_USER_FOLDER, 14, 206, 236),
    PBD(IDC_CFE_BROWSE_FOLDER, "Durchsuchen...", 256, 205, 60),
    OKCANCEL(211, 232),
};

// ---- Abbilddatei von CF erstellen (256) and Compact Flash wiederherstellen (230) ----
const DlgItemTemplate kCreateImageFromCFItems[] = {
    ST(-1, "Imagedatei (*.zp)", 7, 7, 240, 8),
    ED(IDC_CFE_IMAGE_FILE, 7, 17, 243),
    PB(IDC_CFE_BROWSE_IMAGE_FILE, "&Durchsuchen...", 256, 16, 60),
    CARD_GROUP(36, 256),
    OKCANCEL(211, 94),
};
// Matches kCreateImageFromCFItems plus a quick-format row at y 94, which pushes the buttons from
// 94 to 110 and the dialog height from 114 to 130. WS_GROUP on that row ends the group opened by
// the card number edit.
const DlgItemTemplate kRestoreItems[] = {
    ST(-1, "Imagedatei (*.zp)", 7, 7, 240, 8),
    ED(IDC_CFE_IMAGE_FILE, 7, 17, 243),
    PB(IDC_CFE_BROWSE_IMAGE_FILE, "&Durchsuchen...", 256, 16, 60),
    CARD_GROUP(36, 256),
    CKG(IDC_CFE_QUICK_FORMAT, "CF-Schnell&formatierung aktivieren", 7, 94, 200),
    OKCANCEL(211, 110),
};

// Heights here follow the last button row plus 6: 300 + 14 + 6 = 320. Moving the buttons means
// changing this number too. Megabyte and percent rows are both in the template, side by side.
const DlgTemplate kGenerate = DLG(IDD_CF_GENERATE, "Compact Flash erstellen", 330, 320, kGenerateItems);
// Has no card choice and no percent rows; sizes are given in megabytes only. Tab follows the
// array, so it goes from SYSTEM to USER and then to DATA1.
const DlgTemplate kCreateImage = DLG(IDD_CF_CREATE_IMAGE, "Create image file", 330, 252, kCreateImageItems);
// Uses the same image file and browse numbers as kRestore.
const DlgTemplate kCreateImageFromCF =
    DLG(IDD_CF_CREATE_IMAGE_FROM_CF, "Abbilddatei von CF erstellen", 330, 114, kCreateImageFromCFItems);
// The anonymous namespace keeps names such as kRestore apart from the equally named templates in
// dlg_cftools.cpp.
const DlgTemplate kRestore = DLG(IDD_CF_RESTORE, "Compact Flash wiederherstellen", 330, 130, kRestoreItems);

}  // namespace

// The templates have internal linkage, so other files reach them only through this table; a new
// template must be added here. The table is const and would be internal as well, were it not
// declared extern in the included header.
const DlgTemplate* const g_CFGenerateEditorDialogs[] = {&kGenerate, &kCreateImage, &kCreateImageFromCF, &kRestore};
// Follows the table by itself when an entry is added.
const int g_CFGenerateEditorDialogCount =
    static_cast<int>(sizeof(g_CFGenerateEditorDialogs) / sizeof(g_CFGenerateEditorDialogs[0]));

// Sorted by number.
const StringTableEntry g_CFGenerateEditorStrings[] = {
    {IDS_CFE_BAD_DISK_NUMBER, "Ung\xC3\xBCltige Disk-Nr. Bitten geben Sie eine Nummer von 1 bis 254 ein."},
    {IDS_CFE_PERCENT_ABOVE_100, "The Summe aller Partitionen darf maximal 100% sein."},
};
// Counts entries, currently 2, not characters. It must stay below the array, whose size is known
// only once its initialiser is complete.
const int g_CFGenerateEditorStringCount =
    static_cast<int>(sizeof(g_CFGenerateEditorStrings) / sizeof(g_CFGenerateEditorStrings[0]));
