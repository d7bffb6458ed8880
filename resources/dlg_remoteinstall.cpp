// The remote-install tool dialog (272) and its texts (sorted by number). The controls of the
// three media share the medium group: the USB controls show first, the configuration-file and
// card-folder controls lie in the same places, hidden until their medium is chosen.
#include "resources/dlg_remoteinstall.h"

namespace {

// Builds the template of the remote-install tool and its message table. Short macros stand for one
// kind of control each, so that a row of the item array shows little more than number, text and
// place. VIS and HID decide whether a control starts out shown, and the macros ending in H make
// the hidden variants for controls that share a place with others. The finished array goes into
// kRemoteInstallDialog, which is published with the strings through the global tables at the end.
#define VIS WS_CHILD | WS_VISIBLE
#define HID WS_CHILD | WS_NOTVISIBLE
#define ST(id, text, x, y, w, h) {CtlKind::Static, id, text, VIS | SS_LEFT, x, y, w, h}
#define STH(id, text, x, y, w, h) {CtlKind::Static, id, text, HID | SS_LEFT, x, y, w, h}
#define ED(id, x, y, w) {CtlKind::Edit, id, "", VIS | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, x, y, w, 12}
#define EDH(id, x, y, w) {CtlKind::Edit, id, "", HID | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, x, y, w, 12}
// Leaves out WS_TABSTOP so that the caller's style decides about it. SYSTEM passes WS_TABSTOP |
// WS_GROUP, which also ends the radio set of fixed and dynamic sizes before it; DATA2 passes
// ES_READONLY alone, so Tab skips that field.
#define NUM(id, style, x, y) {CtlKind::Edit, id, "", VIS | WS_BORDER | ES_AUTOHSCROLL | ES_NUMBER | (style), x, y, 36, 12}
#define CB(id, x, y, w) {CtlKind::ComboBox, id, "", VIS | WS_TABSTOP | WS_GROUP | WS_VSCROLL | CBS_DROPDOWNLIST, x, y, w, 14}
#define CK(id, text, x, y, w) {CtlKind::CheckBox, id, text, VIS | WS_TABSTOP | BS_AUTOCHECKBOX, x, y, w, 10}
#define CKG(id, text, x, y, w) {CtlKind::CheckBox, id, text, VIS | WS_TABSTOP | WS_GROUP | BS_AUTOCHECKBOX, x, y, w, 10}
// Opens a radio set: WS_GROUP starts it, and the RB entries that follow join it until the next
// control with WS_GROUP. An RB placed elsewhere in the array would join another set.
#define RBG(id, text, x, y, w) {CtlKind::RadioButton, id, text, VIS | WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON, x, y, w, 10}
#define RB(id, text, x, y, w) {CtlKind::RadioButton, id, text, VIS | BS_AUTORADIOBUTTON, x, y, w, 10}
// Carries WS_GROUP, so a frame also closes the radio set before it, as the USB frame does for the
// three media.
#define GB(id, text, x, y, w, h) {CtlKind::GroupBox, id, text, VIS | WS_GROUP, x, y, w, h}
#define PB(id, text, x, y, w) {CtlKind::PushButton, id, text, VIS | WS_TABSTOP, x, y, w, 14}
#define PBH(id, text, x, y, w) {CtlKind::PushButton, id, text, HID | WS_TABSTOP, x, y, w, 14}
// Expands to two initialisers, the array and its length, and thus fills the last two fields of a
// DlgTemplate. The argument must be an array, not a pointer.
#define ITEMS(a) a, static_cast<int>(sizeof(a) / sizeof(a[0]))

// One row of the partition table: label, size edit, format box and the unit label in its place.
#define PARTITION_ROW(labelId, label, sizeId, sizeStyle, formatId, unitId, y)          \
  ST(labelId, label, 14, (y) + 2, 34, 8), NUM(sizeId, sizeStyle, 50, y),               \
      CK(formatId, "Partition formatieren", 94, (y) + 1, 120),                          \
      STH(unitId, "MB", 94, (y) + 2, 120, 8)

// Order counts here, because the radio sets depend on it. The fields for the configuration file
// and the card folder both lie at 14, 110 with a width of 240, and their browse buttons at 260,
// 109, so moving one means moving its partner. Partition rows are 14 units apart from 316 to 358;
// the last field ends at 370, inside the frame that ends at 374. A doubled && shows one ampersand,
// as a single one would mark a shortcut key.
const DlgItemTemplate kRemoteInstallItems[] = {
    GB(-1, "Quelldatei (.xcl)", 7, 4, 316, 64),
    ED(IDC_RID_LIST, 14, 16, 240),
    PB(IDC_RID_BROWSE_LIST, "&Durchsuchen...", 260, 15, 56),
    ST(-1, "CPU-Typ:", 14, 35, 50, 8),
    ST(IDC_RID_CPU_TYPE, "", 66, 33, 188, 12),
    ST(-1, "JT Version:", 14, 50, 50, 8),
    ST(IDC_RID_OS_VERSION, "", 66, 48, 188, 12),

    GB(IDC_RID_MEDIUM_GROUP, "Medium", 7, 72, 316, 90),
    RBG(IDC_RID_USB, "USB", 14, 84, 60),
    RB(IDC_RID_DHCP, "DHCP/FTP", 80, 84, 70),
    RB(IDC_RID_CF, "Compact Flash", 156, 84, 80),
    GB(IDC_RID_USB_GROUP, "Aktuelles USB Gerät", 14, 98, 302, 58),
    ST(IDC_RID_USB_TEXT, "", 20, 110, 218, 40),
    {CtlKind::PushButton, IDC_RID_SELECT_USB, "USB &Gerät\nauswählen...", VIS | WS_TABSTOP, 244, 114, 66, 26},
    STH(IDC_RID_CONFIG_LABEL, "Remote Install Konfigurationsdatei", 14, 100, 240, 8),
    EDH(IDC_RID_CONFIG_FILE, 14, 110, 240),
    PBH(IDC_RID_BROWSE_CONFIG, "Du&rchsuchen...", 260, 109, 56),
    STH(IDC_RID_FTP_LABEL, "FTP Server Unterverzeichnis", 14, 128, 240, 8),
    EDH(IDC_RID_FTP_FOLDER, 14, 138, 140),
    STH(IDC_RID_FTP_EXAMPLE, "z.B.: install/JT894", 160, 140, 150, 8),
    STH(IDC_RID_CF_LABEL, "Zielverzeichnis", 14, 100, 240, 8),
    EDH(IDC_RID_CF_FOLDER, 14, 110, 240),
    PBH(IDC_RID_BROWSE_CF, "Durchsuc&hen...", 260, 109, 56),

    GB(-1, "Versionen", 7, 166, 316, 42),
    CK(IDC_RID_SYSTEM_UPDATE, "Installation/Update von JT Runtime", 14, 178, 150),
    ST(IDC_RID_SYSTEM_VERSION_LABEL, "Systemversion", 170, 179, 66, 8),
    ED(IDC_RID_SYSTEM_VERSION, 238, 177, 78),
    CK(IDC_RID_APP_UPDATE, "Installation/Update der Applikation", 14, 192, 150),
    ST(IDC_RID_APP_VERSION_LABEL, "Applikationsversion", 170, 193, 66, 8),
    ED(IDC_RID_APP_VERSION, 238, 191, 78),

    GB(-1, "Identifizierung des Zielsystems", 7, 212, 316, 32),
    CB(IDC_RID_IDENT_KIND, 14, 224, 120),
    ED(IDC_RID_IDENT, 140, 224, 80),
    ST(IDC_RID_MAC_EXAMPLE, "z.B.: 00-80-4f-34-fe-43", 226, 226, 90, 8),

    GB(-1, "Modulsystem", 7, 248, 316, 38),
    RBG(IDC_RID_SAFE, "Sicheres Q&&V Modulsystem (3 Partitionen)", 14, 260, 300),
    RB(IDC_RID_NORMAL, "Einfaches Q&&V Modulsystem (1 Partition)", 14, 272, 300),

    GB(-1, "Partitionen", 7, 290, 316, 84),
    CK(IDC_RID_CREATE_PARTITIONS, "Partitionen erstellen", 14, 302, 96),
    RBG(IDC_RID_FIXED_SIZES, "Fixe Partitionsgrößen", 112, 302, 92),
    RB(IDC_RID_DYNAMIC_SIZES, "Dynamische Partitionsgrößen", 206, 302, 112),
    PARTITION_ROW(-1, "SYSTEM", IDC_RID_SIZE_SYSTEM, WS_TABSTOP | WS_GROUP, IDC_RID_FORMAT_SYSTEM, IDC_RID_UNIT_SYSTEM, 316),
    PARTITION_ROW(IDC_RID_DATA1_LABEL, "DATA1", IDC_RID_SIZE_DATA1, WS_TABSTOP, IDC_RID_FORMAT_DATA1, IDC_RID_UNIT_DATA1, 330),
    PARTITION_ROW(IDC_RID_DATA2_LABEL, "DATA2", IDC_RID_SIZE_DATA2, ES_READONLY, IDC_RID_FORMAT_DATA2, IDC_RID_UNIT_DATA2, 344),
    PARTITION_ROW(-1, "USER", IDC_RID_SIZE_USER, WS_TABSTOP, IDC_RID_FORMAT_USER, IDC_RID_UNIT_USER, 358),

    GB(-1, "USER-Partition", 7, 378, 316, 42),
    CK(IDC_RID_COPY_FOLDER, "Verzeichnis auf USER-Partition kopieren", 14, 390, 240),
    ED(IDC_RID_USER_FOLDER, 14, 402, 240),
    PB(IDC_RID_BROWSE_USER, "Durchsuchen...", 260, 401, 56),

    {CtlKind::PushButton, IDC_RID_START, "&Start", VIS | WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON, 212, 426, 54, 14},
    PB(2, "A&bbrechen", 269, 426, 54),
};

// The height of 447 leaves 7 units below the button row, which ends at 440; a further section has
// to shift that row and raise this height.
const DlgTemplate kRemoteInstallDialog = {IDD_GENERATE_REMOTE_INSTALL, "Remote Install Struktur erstellen",
                                          WS_POPUP | WS_CAPTION | WS_SYSMENU, 330, 447, "MS Sans Serif", 8,
                                          ITEMS(kRemoteInstallItems)};

}  // namespace

const DlgTemplate* const g_RemoteInstallDialogs[] = {&kRemoteInstallDialog};
const int g_RemoteInstallDialogCount = 1;

// Sorted by number (2, 3, 131, 174, 32984), so a new text belongs at its place in that order and
// not simply at the end. The first label takes two tabs and the longer second one a single tab, so
// that the values put in for %1 can line up.
const StringTableEntry g_RemoteInstallStrings[] = {
    {IDS_RID_USB_FOLDER, "Zielverzeichnis:\t\t%1"},
    {IDS_RID_USB_DEVICE, "Herstellerbezeichnung:\t%1"},
    {IDS_RID_PROGRESS, "Remote Install Struktur..."},
    {IDS_RID_NO_USB_DEVICE, "Kein USB Gerät ausgewählt.\nUm den Vorgang fortsetzen zu können muss ein USB Gerät ausgewählt "
                            "werden."},
    {IDS_RID_DONE, "Remote Install Struktur erfolgreich erzeugt."},
};
// Computed from the table, so a new text needs no change here, unlike the dialog count above.
const int g_RemoteInstallStringCount = static_cast<int>(sizeof(g_RemoteInstallStrings) / sizeof(g_RemoteInstallStrings[0]));
