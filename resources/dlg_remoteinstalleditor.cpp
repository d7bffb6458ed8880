// Template and strings of the RemoteInstallGenerate editor. The medium group 1324 holds the
// configuration-file and FTP-folder controls; the editor moves the target-folder controls and the
// USB group into it by medium, and puts its unit labels where the format boxes are.
#include "resources/dlg_remoteinstalleditor.h"

namespace {

// Builds the template of the dialog that edits a RemoteInstallGenerate line. The macros resemble
// those of the remote-install tool but differ in sizes and flags, so rows cannot be copied between
// the two without checking them. Controls of the configuration file and the FTP folder start
// visible, while those of the target folder and the USB device start hidden in the same frame. The
// item array goes into kRemoteInstall, and the dialog table at the end makes that template
// reachable from outside.
#define VIS WS_CHILD | WS_VISIBLE
#define HID WS_CHILD | WS_NOTVISIBLE
// Fixes the height at 8, one line of text, whereas the hidden variant STH takes its height from
// the caller, as the USB note needs 26.
#define ST(id, text, x, y, w) {CtlKind::Static, id, text, VIS | SS_LEFT, x, y, w, 8}
#define STH(id, text, x, y, w, h) {CtlKind::Static, id, text, HID | SS_LEFT, x, y, w, h}
#define ED(id, x, y, w) {CtlKind::Edit, id, "", VIS | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, x, y, w, 12}
#define EDH(id, x, y, w) {CtlKind::Edit, id, "", HID | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, x, y, w, 12}
// Always a tab stop, so the read-only DATA2 field can still be reached with Tab. The last argument
// is joined by | without parentheses; pass 0 or plain flags joined by |, not an expression with a
// weaker operator such as ?:.
#define NUM(id, x, y, w, extra) \
  {CtlKind::Edit, id, "", VIS | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL | ES_NUMBER | ES_RIGHT | extra, x, y, w, 12}
#define CB(id, x, y, w) {CtlKind::ComboBox, id, "", VIS | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, x, y, w, 14}
#define CK(id, text, x, y, w) {CtlKind::CheckBox, id, text, VIS | WS_TABSTOP | BS_AUTOCHECKBOX, x, y, w, 10}
// WS_GROUP opens a radio set that lasts until the next control with that flag. The set of fixed
// and dynamic sizes thus runs on to the OK button, which is harmless because no other radio button
// lies between.
#define RBG(id, text, x, y, w) {CtlKind::RadioButton, id, text, VIS | WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON, x, y, w, 10}
#define RB(id, text, x, y, w) {CtlKind::RadioButton, id, text, VIS | BS_AUTORADIOBUTTON, x, y, w, 10}
// Sets no WS_GROUP, so a frame does not end a radio set here. The set of media ends at the radio
// button for the three-partition module system, the next control with the flag.
#define GB(id, text, x, y, w, h) {CtlKind::GroupBox, id, text, VIS, x, y, w, h}
#define GBH(id, text, x, y, w, h) {CtlKind::GroupBox, id, text, HID, x, y, w, h}
#define PB(id, text, x, y, w) {CtlKind::PushButton, id, text, VIS | WS_TABSTOP, x, y, w, 14}
#define PBH(id, text, x, y, w) {CtlKind::PushButton, id, text, HID | WS_TABSTOP, x, y, w, 14}

// The medium frame spans 66 to 124 and starts without a caption. Inside it the target folder field
// shares 136, 77 with the configuration file field, and the USB frame, 72 to 118, covers the rows
// of both, so showing two media at once would draw them over each other. "\xC3\x9F" "en" is split
// because e is a hex digit and would be read as part of the escape. The array's name also occurs
// in dlg_remoteinstall.cpp; the unnamed namespaces keep the two apart.
const DlgItemTemplate kRemoteInstallItems[] = {
    GB(-1, "Quelldatei (.xcl)", 7, 4, 316, 30),
    ED(IDC_RIG_COMMAND_LIST, 14, 15, 238),
    PB(IDC_RIG_BROWSE_LIST, "&Durchsuchen...", 258, 14, 58),

    GB(-1, "Zielmedium", 7, 38, 316, 26),
    RBG(IDC_RIG_USB, "USB", 14, 49, 60),
    RB(IDC_RIG_DHCP, "DHCP/FTP", 90, 49, 70),
    RB(IDC_RIG_CF, "Compact Flash", 176, 49, 80),

    GB(IDC_RIG_MEDIUM_GROUP, "", 7, 66, 316, 58),
    ST(IDC_RIG_LABEL_CONFIG, "Remote Install Konfigurationsdatei", 14, 79, 120),
    ED(IDC_RIG_CONFIG_FILE, 136, 77, 116),
    PB(IDC_RIG_BROWSE_CONFIG, "Du&rchsuchen...", 258, 76, 58),
    ST(IDC_RIG_LABEL_FTP, "FTP Server Unterverzeichnis", 14, 97, 120),
    ED(IDC_RIG_FTP_FOLDER, 136, 95, 116),
    ST(IDC_RIG_FTP_EXAMPLE, "z.B.: install\\station1", 136, 109, 116),
    STH(IDC_RIG_LABEL_TARGET, "Zielverzeichnis", 14, 79, 120, 8),
    EDH(IDC_RIG_TARGET_FOLDER, 136, 77, 116),
    PBH(IDC_RIG_BROWSE_TARGET, "Durchsuch&en...", 258, 76, 58),
    GBH(IDC_RIG_USB_GROUP, "Ziel USB Ger\xC3\xA4t", 14, 72, 302, 46),
    STH(IDC_RIG_USB_TEXT, "Das Ziel USB Ger\xC3\xA4t wird w\xC3\xA4hrend des Ablaufs ausgew\xC3\xA4hlt.", 22, 86, 286, 26),

    GB(-1, "Identifizierung des Zielsystems", 7, 128, 316, 30),
    CB(IDC_RIG_IDENT_KIND, 14, 139, 120),
    ED(IDC_RIG_IDENT, 140, 140, 90),
    ST(IDC_RIG_MAC_EXAMPLE, "z.B.: 00-80-4f-34-fe-43", 236, 142, 84),

    GB(-1, "Installation", 7, 162, 316, 44),
    CK(IDC_RIG_SYSTEM_UPDATE, "Installation/Update von JT Runtime", 14, 174, 152),
    ST(IDC_RIG_LABEL_SYSTEM_VERSION, "Systemversion", 168, 175, 72),
    ED(IDC_RIG_SYSTEM_VERSION, 242, 173, 74),
    CK(IDC_RIG_APP_UPDATE, "Installation/Update der Applikation", 14, 190, 152),
    ST(IDC_RIG_LABEL_APP_VERSION, "Applikationsversion", 168, 191, 72),
    ED(IDC_RIG_APP_VERSION, 242, 189, 74),

    GB(-1, "Modulsystem und Partitionen", 7, 210, 316, 146),
    RBG(IDC_RIG_SAFE, "Sicheres Q&&V Modulsystem (3 Partitionen)", 14, 222, 200),
    RB(IDC_RIG_NORMAL, "Einfaches Q&&V Modulsystem (1 Partition)", 14, 234, 200),
    CK(IDC_RIG_CREATE_PARTITIONS, "Partitionen erstellen", 14, 250, 96),
    RBG(IDC_RIG_FIXED_SIZES, "Fixe Partitionsgr\xC3\xB6\xC3\x9F" "en", 116, 250, 96),
    RB(IDC_RIG_DYNAMIC_SIZES, "Dynamische Partitionsgr\xC3\xB6\xC3\x9F" "en", 214, 250, 104),
    ST(-1, "SYSTEM", 22, 268, 40),
    NUM(IDC_RIG_SIZE_SYSTEM, 66, 266, 44, 0),
    CK(IDC_RIG_FORMAT_SYSTEM, "Partition formatieren", 118, 267, 110),
    ST(IDC_RIG_LABEL_DATA1, "DATA1", 22, 282, 40),
    NUM(IDC_RIG_SIZE_DATA1, 66, 280, 44, 0),
    CK(IDC_RIG_FORMAT_DATA1, "Partition formatieren", 118, 281, 110),
    ST(IDC_RIG_LABEL_DATA2, "DATA2", 22, 296, 40),
    NUM(IDC_RIG_SIZE_DATA2, 66, 294, 44, ES_READONLY),
    CK(IDC_RIG_FORMAT_DATA2, "Partition formatieren", 118, 295, 110),
    ST(-1, "USER", 22, 310, 40),
    NUM(IDC_RIG_SIZE_USER, 66, 308, 44, 0),
    CK(IDC_RIG_FORMAT_USER, "Partition formatieren", 118, 309, 110),
    CK(IDC_RIG_COPY_FOLDER, "Verzeichnis auf USER-Partition kopieren", 14, 326, 200),
    ED(IDC_RIG_USER_FOLDER, 14, 338, 238),
    PB(IDC_RIG_BROWSE_USER, "Durchsuchen...", 258, 337, 58),

    {CtlKind::PushButton, 1, "OK", VIS | WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON, 213, 362, 50, 14},
    PB(2, "A&bbrechen", 273, 362, 50),
};

// The button row ends at 376, 7 units above the lower edge of 383. The item count follows the
// array by itself.
const DlgTemplate kRemoteInstall = {IDD_REMOTE_INSTALL_GENERATE,
                                    "Remote Install Struktur erstellen",
                                    WS_POPUP | WS_CAPTION | WS_SYSMENU,
                                    330,
                                    383,
                                    "MS Sans Serif",
                                    8,
                                    kRemoteInstallItems,
                                    static_cast<int>(sizeof(kRemoteInstallItems) / sizeof(kRemoteInstallItems[0]))};

}  // namespace

const DlgTemplate* const g_RemoteInstallEditorDialogs[] = {&kRemoteInstall};
// Raise this by hand when a template joins the array.
const int g_RemoteInstallEditorDialogCount = 1;

// Sorted by number.
const StringTableEntry g_RemoteInstallEditorStrings[] = {
};
const int g_RemoteInstallEditorStringCount =
    static_cast<int>(sizeof(g_RemoteInstallEditorStrings) / sizeof(g_RemoteInstallEditorStrings[0]));
