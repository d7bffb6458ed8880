// Templates and strings of the connection, interface-property, module-transfer and system-software
// editors. Long option texts that a button cannot wrap stand in a static beside a bare button.
#include "resources/dlg_editors.h"

namespace {

// Has no parentheses, which is harmless as long as it is only joined with |. Next to an operator
// that binds tighter, such as &, only WS_VISIBLE would be affected.
#define VIS WS_CHILD | WS_VISIBLE
// Takes its height from the caller because some texts wrap: 8 holds one line, while the long
// option texts of the download dialog use 16 and 26. An & in the text would become an underlined
// shortcut, as SS_NOPREFIX is not set.
#define ST(id, text, x, y, w, h) {CtlKind::Static, id, text, VIS | SS_LEFT, x, y, w, h}
// One line of fixed height 12; ES_AUTOHSCROLL lets the text grow past the visible width, which
// paths need. Fields with other styles, such as the disabled relative folder and the multi-line
// file list, are written out in full instead.
#define ED(id, x, y, w) {CtlKind::Edit, id, "", VIS | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, x, y, w, 12}
// ES_NUMBER only filters typed characters, so a minus sign or a hex letter cannot be typed. It
// sets no range and allows an empty field, so code that reads the number has to deal with both.
#define NUM(id, x, y, w) {CtlKind::Edit, id, "", VIS | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL | ES_NUMBER, x, y, w, 12}
// CBS_DROPDOWNLIST allows a choice from the list but no free text. The template carries no
// entries, so the list is empty until code fills it.
#define CB(id, x, y, w) {CtlKind::ComboBox, id, "", VIS | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, x, y, w, 14}
// The auto style toggles the box on a click without help from the dialog code. With empty text and
// width 10 it serves as a bare box beside a label or on the frame of a group.
#define CK(id, text, x, y, w) {CtlKind::CheckBox, id, text, VIS | WS_TABSTOP | BS_AUTOCHECKBOX, x, y, w, 10}
// Opens a radio group: WS_GROUP ends the group before it, and the RB items that follow belong to
// this one. Checking one auto radio button clears the others in its group, so each separate choice
// must begin with RBG and not RB.
#define RBG(id, text, x, y, w) {CtlKind::RadioButton, id, text, VIS | WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON, x, y, w, 10}
// Continues the group opened by the last RBG, so its place in the array decides which buttons
// exclude each other. It has no tab stop of its own; the arrow keys move within the group.
#define RB(id, text, x, y, w) {CtlKind::RadioButton, id, text, VIS | BS_AUTORADIOBUTTON, x, y, w, 10}
// Draws a frame and title only. The controls inside are not its children: they are siblings whose
// positions count from the dialog's corner, so moving a frame means moving its contents too.
#define GB(id, text, x, y, w, h) {CtlKind::GroupBox, id, text, VIS, x, y, w, h}
// Fixed height 14, two more than an edit field, which is why a browse button sits one unit above
// the field it serves.
#define PB(id, text, x, y, w) {CtlKind::PushButton, id, text, VIS | WS_TABSTOP, x, y, w, 14}
// The button that Enter presses. Each dialog below has exactly one, with id 1 (IDOK), next to a
// plain button with id 2 (IDCANCEL), which Escape also triggers.
#define DEF(id, text, x, y, w) {CtlKind::PushButton, id, text, VIS | WS_TABSTOP | BS_DEFPUSHBUTTON, x, y, w, 14}
// The address control holds four numbers from 0 to 255 and not free text, so a host name needs a
// separate ED field, as in the connection and Ethernet dialogs.
#define IPA(id, x, y, w) {CtlKind::IPAddress, id, "", VIS | WS_TABSTOP, x, y, w, 12}
// Expands to two initialisers, the array and its length: for kDeleteModuleItems that is the
// pointer followed by 4. It must get the array itself, since sizeof on a pointer would give a
// wrong length.
#define ITEMS(a) a, static_cast<int>(sizeof(a) / sizeof(a[0]))
// Fills a whole DlgTemplate, with ITEMS supplying the last two fields. Positions and sizes are in
// dialog units, which depend on the font, so another font or point size rescales every dialog
// built here.
#define DLG(id, caption, cx, cy, items) {id, caption, WS_POPUP | WS_CAPTION | WS_SYSMENU, cx, cy, "MS Sans Serif", 8, ITEMS(items)}

// ---- Connection, ConnectionChange (167) ----
const DlgItemTemplate kConnectionItems[] = {
    GB(IDC_CONN_KIND_GROUP, "       Gerätetyp", 7, 4, 326, 32),
    CK(IDC_CONN_CHANGE_KIND, "", 8, 4, 10),
    CB(IDC_CONN_KIND, 22, 16, 160),
    PB(IDC_CONN_PROPERTIES, "E&igenschaften...", 258, 15, 68),
    CK(IDC_CONN_CHANGE_DEVICE, "", 7, 44, 10),
    ST(IDC_CONN_DEVICE_LABEL, "Geräteparameter:", 22, 45, 96, 8),
    ED(IDC_CONN_DEVICE, 122, 43, 211),
    CK(IDC_CONN_CHANGE_CPU, "", 7, 60, 10),
    ST(IDC_CONN_CPU_LABEL, "CPU-Parameter:", 22, 61, 96, 8),
    ED(IDC_CONN_CPU, 122, 59, 211),
    CK(IDC_CONN_CHANGE_ROUTING, "", 7, 76, 10),
    ST(IDC_CONN_ROUTING_LABEL, "Pfad zum Zielsystem:", 22, 77, 96, 8),
    ED(IDC_CONN_ROUTING, 122, 75, 211),
    CK(IDC_CONN_CHANGE_WAIT, "", 7, 96, 10),
    GB(IDC_CONN_WAIT_GROUP, "", 20, 88, 313, 24),
    ST(IDC_CONN_WAIT_LABEL, "Wartezeit:", 26, 98, 90, 8),
    ED(IDC_CONN_WAIT, 122, 96, 40),
    ST(IDC_CONN_WAIT_UNIT, "Sek", 167, 98, 30, 8),
    CK(IDC_CONN_CONTINUE, "Verbindung wird for&tgesetzt", 22, 118, 200),
    GB(IDC_CONN_REMOTE_GROUP, "       Remote-Verbindung", 7, 132, 326, 66),
    CK(IDC_CONN_CHANGE_REMOTE, "", 8, 132, 10),
    CK(IDC_CONN_REMOTE, "&Remote-Verbindung aktivieren", 22, 145, 200),
    RBG(IDC_CONN_KIND_HOST, "Computer&name", 22, 162, 76),
    ED(IDC_CONN_HOST, 100, 161, 120),
    RB(IDC_CONN_KIND_IP, "&IP-Adresse", 22, 179, 76),
    IPA(IDC_CONN_IP, 100, 178, 120),
    ST(IDC_CONN_PORT_LABEL, "Portnummer:", 228, 163, 50, 8),
    NUM(IDC_CONN_PORT, 280, 161, 46),
    DEF(1, "OK", 223, 206, 50),
    PB(2, "Abbrechen", 283, 206, 50),
};

// ---- interface property dialogs ----
const DlgItemTemplate kSerialItems[] = {
    ST(-1, "Schnittstelle:", 7, 9, 90, 8),
    CB(IDC_ED_COM_PORT, 100, 7, 80),
    ST(-1, "Baudrate:", 7, 26, 90, 8),
    CB(IDC_ED_BAUD, 100, 24, 80),
    GB(-1, "Parität", 7, 42, 173, 26),
    RBG(IDC_SER_PARITY_NONE, "keine", 14, 53, 45),
    RB(IDC_SER_PARITY_ODD, "ungerade", 62, 53, 55),
    RB(IDC_SER_PARITY_EVEN, "gerade", 122, 53, 50),
    ST(-1, "Intervall-Timeout (ms):", 7, 77, 90, 8),
    NUM(IDC_ED_INTERVAL, 100, 75, 80),
    DEF(1, "OK", 190, 7, 50),
    PB(2, "Abbrechen", 190, 24, 50),
    PB(IDC_ED_STANDARD, "&Standard", 190, 41, 50),
};

// Two radio groups: the destination with two choices and the own address with three. The host name
// button is a plain RB, so it still excludes the two IP choices although an address field stands
// between them. The groups depend on each other: by the text of IDS_ETH_NEEDS_ADDRESS, an
// automatic destination needs an IP address or a host name, so it cannot go with an automatic IP
// address.
const DlgItemTemplate kEthernetItems[] = {
    ST(-1, "Schnittstelle:", 7, 9, 80, 8),
    ED(IDC_ED_INTERFACE, 90, 7, 90),
    ST(-1, "Quelladresse:", 7, 26, 80, 8),
    NUM(IDC_ETH_SOURCE, 90, 24, 90),
    GB(-1, "Zieladresse", 7, 42, 173, 50),
    RBG(IDC_ETH_DEST_AUTO, "Zieladresse automatisch beziehen", 14, 53, 160),
    RB(IDC_ETH_DEST_GIVEN, "Zieladresse eingeben", 14, 65, 160),
    ST(-1, "Zieladresse:", 24, 78, 60, 8),
    NUM(IDC_ETH_DEST, 90, 76, 80),
    GB(-1, "IP-Adresse", 7, 96, 173, 78),
    RBG(IDC_ETH_IP_AUTO, "IP-Adresse automatisch beziehen", 14, 107, 160),
    RB(IDC_ETH_IP_GIVEN, "IP-Adresse festlegen", 14, 119, 160),
    IPA(IDC_ETH_IP, 24, 131, 100),
    RB(IDC_ETH_HOST_GIVEN, "Hostname festlegen", 14, 146, 160),
    ED(IDC_ETH_HOST, 24, 158, 146),
    DEF(1, "OK", 190, 7, 50),
    PB(2, "Abbrechen", 190, 24, 50),
    PB(IDC_ED_STANDARD, "&Standard", 190, 41, 50),
};

// The units differ: both timeouts are in milliseconds, the retry interval is in seconds. The retry
// count belongs to the second radio button, which is only 80 wide so that it ends at 94, before
// the field at 100. The text of IDS_RAS_LIBRARY_MISSING tells the user that modems cannot be
// detected automatically without rasapi32.dll.
const DlgItemTemplate kModemItems[] = {
    ST(-1, "Schnittstelle:", 7, 9, 90, 8),
    ED(IDC_ED_INTERFACE, 100, 7, 110),
    ST(-1, "Modem:", 7, 26, 90, 8),
    CB(IDC_MOD_MODEM, 100, 24, 110),
    ST(-1, "Telefonnummer:", 7, 43, 90, 8),
    ED(IDC_MOD_PHONE, 100, 41, 110),
    ST(-1, "Intervall-Timeout (ms):", 7, 60, 90, 8),
    NUM(IDC_ED_INTERVAL, 100, 58, 60),
    ST(-1, "Antwort-Timeout (ms):", 7, 77, 90, 8),
    NUM(IDC_MOD_RESPONSE, 100, 75, 60),
    ST(-1, "Wiederholintervall (s):", 7, 94, 90, 8),
    NUM(IDC_MOD_RETRY_INTERVAL, 100, 92, 60),
    GB(-1, "Wiederholungen", 7, 109, 203, 42),
    RBG(IDC_MOD_RETRY_INFINITE, "Unbegrenzte Anzahl von Wiederholungen", 14, 120, 190),
    RB(IDC_MOD_RETRY_COUNTED, "Wiederholanzahl", 14, 134, 80),
    NUM(IDC_MOD_RETRY_COUNT, 100, 133, 60),
    DEF(1, "OK", 220, 7, 50),
    PB(2, "Abbrechen", 220, 24, 50),
    PB(IDC_ED_STANDARD, "&Standard", 220, 41, 50),
};

// Eleven rows, 17 units apart, each label 2 below the top of its field: row n, counted from 0, has
// its field at 7 + 17n, so the last is at 177. One more row would go to 194 and need the dialog 17
// units taller. The I/O port address is a NUM field too, so a hex value such as 2F8 cannot be
// typed.
const DlgItemTemplate kCANItems[] = {
    ST(-1, "Schnittstelle:", 7, 9, 90, 8),
    ED(IDC_ED_INTERFACE, 100, 7, 80),
    ST(-1, "Baudrate:", 7, 26, 90, 8),
    CB(IDC_ED_BAUD, 100, 24, 80),
    ST(-1, "Basis ID", 7, 43, 90, 8),
    NUM(IDC_CAN_BASE_ID, 100, 41, 80),
    ST(-1, "Zykluszeit", 7, 60, 90, 8),
    NUM(IDC_CAN_CYCLE, 100, 58, 80),
    ST(-1, "Anzahl Nachrichten", 7, 77, 90, 8),
    NUM(IDC_CAN_MESSAGES, 100, 75, 80),
    ST(-1, "I/O Portadresse ", 7, 94, 90, 8),
    NUM(IDC_CAN_IO_PORT, 100, 92, 80),
    ST(-1, "Interrupt-Nummer", 7, 111, 90, 8),
    NUM(IDC_CAN_IRQ, 100, 109, 80),
    ST(-1, "Quelladresse", 7, 128, 90, 8),
    NUM(IDC_CAN_SOURCE, 100, 126, 80),
    ST(-1, "Zieladresse", 7, 145, 90, 8),
    NUM(IDC_CAN_DEST, 100, 143, 80),
    ST(-1, "Controller-Nummer", 7, 162, 90, 8),
    NUM(IDC_CAN_CONTROLLER, 100, 160, 80),
    ST(-1, "Intervall-Timeout (ms):", 7, 179, 90, 8),
    NUM(IDC_ED_INTERVAL, 100, 177, 80),
    DEF(1, "OK", 190, 7, 50),
    PB(2, "Abbrechen", 190, 24, 50),
    PB(IDC_ED_STANDARD, "&Standard", 190, 41, 50),
};

// The IP address is indented under the external connection, the choice it belongs to. The remote
// port lies below the frame, which ends at 58 + 60 = 118, and so is not tied by its place to
// either choice.
const DlgItemTemplate kJT000PropItems[] = {
    ST(-1, "Schnittstelle:", 7, 9, 80, 8),
    ED(IDC_ED_INTERFACE, 90, 7, 90),
    ST(-1, "Quelladresse:", 7, 26, 80, 8),
    NUM(IDC_JTP_SOURCE, 90, 24, 90),
    ST(-1, "Zieladresse:", 7, 43, 80, 8),
    NUM(IDC_JTP_DEST, 90, 41, 90),
    GB(-1, "Verbindung", 7, 58, 173, 60),
    RBG(IDC_JTP_INTERNAL, "Interne TCP/IP Verbindung", 14, 69, 160),
    RB(IDC_JTP_EXTERNAL, "Externe TCP/IP Verbindung", 14, 82, 160),
    IPA(IDC_JTP_IP, 24, 97, 100),
    ST(-1, "Remoteport", 7, 127, 80, 8),
    NUM(IDC_JTP_REMOTE_PORT, 90, 125, 90),
    DEF(1, "OK", 190, 7, 50),
    PB(2, "Abbrechen", 190, 24, 50),
    PB(IDC_ED_STANDARD, "&Standard", 190, 41, 50),
};

// Reuses IDC_ED_INTERFACE and IDC_ED_STANDARD from the other property dialogs. An id has to be
// unique only within its own dialog, and sharing one lets the same code serve several dialogs.
const DlgItemTemplate kSharedItems[] = {
    ST(-1, "Schnittstelle:", 7, 9, 60, 8),
    ED(IDC_ED_INTERFACE, 70, 7, 110),
    DEF(1, "OK", 190, 7, 50),
    PB(2, "Abbrechen", 190, 24, 50),
    PB(IDC_ED_STANDARD, "&Standard", 190, 41, 50),
};

// ---- absolute or relative paths (280) ----
const DlgItemTemplate kPathTypeItems[] = {
    CK(IDC_PATH_RELATIVE, "&Relativen Pfad für markierte Dateien verwenden", 7, 9, 230),
    ST(-1, "Relativer Pfad:", 17, 26, 60, 8),
    {CtlKind::Edit, IDC_PATH_RELATIVE_FOLDER, "", VIS | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL | WS_DISABLED, 80, 24, 157, 12},
    DEF(1, "OK", 127, 46, 50),
    PB(2, "Abbrechen", 187, 46, 50),
};

// ---- module transfer editors ----
const DlgItemTemplate kAddModuleItems[] = {
    ST(-1, "Dateiname(n):", 7, 9, 90, 8),
    ED(IDC_ED_FILE, 100, 7, 200),
    PB(IDC_ED_BROWSE, "&Durchsuchen...", 306, 6, 60),
    ST(-1, "Speicher:", 7, 26, 90, 8),
    CB(IDC_ED_MEMORY, 100, 24, 100),
    ST(-1, "Zusätzliche Parameter:", 7, 43, 90, 8),
    ED(IDC_ED_EXTRA, 100, 41, 200),
    ST(-1, "Modulname:", 7, 60, 90, 8),
    ED(IDC_ED_MODULE, 100, 58, 60),
    {CtlKind::CheckBox, IDC_DL_CHECK, "&Modulüberprüfung durchführen  (Download wird übersprungen, wenn das Modul am Zielsystem bereits existiert)",
     VIS | WS_TABSTOP | BS_AUTOCHECKBOX, 7, 77, 10, 10},
    ST(-1, "Modulüberprüfung durchführen  (Download wird übersprungen, wenn das Modul am Zielsystem bereits existiert)", 19, 78, 347, 16),
    GB(-1, "Download-Modus", 7, 96, 359, 86),
    {CtlKind::RadioButton, IDC_DL_MODE_OVERLOAD, "&Overload (Standardmodus, lokale Variablen werden neu initialisiert (0), das INIT-UP wird ausgeführt)",
     VIS | WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON, 14, 110, 10, 10},
    ST(-1, "Overload (Standardmodus, lokale Variablen werden neu initialisiert (0), das INIT-UP wird ausgeführt)", 26, 111, 334, 16),
    {CtlKind::RadioButton, IDC_DL_MODE_COPY, "Co&py mode (lokale Variablen bleiben erhalten, das INIT-UP wird nicht ausgeführt)",
     VIS | BS_AUTORADIOBUTTON, 14, 130, 10, 10},
    ST(-1, "Copy mode (lokale Variablen bleiben erhalten, das INIT-UP wird nicht ausgeführt)", 26, 131, 334, 16),
    {CtlKind::RadioButton, IDC_DL_MODE_ONE_CYCLE,
     "O&ne cycle mode (die Taskumschaltung erfolgt stoßfrei, es sind weder Schnittstellenänderungen, noch Änderungen der Variablen, Datentypen und des Umfangs erlaubt, das INIT-UP wird nicht ausgeführt).",
     VIS | BS_AUTORADIOBUTTON, 14, 150, 10, 10},
    ST(-1, "One cycle mode (die Taskumschaltung erfolgt stoßfrei, es sind weder Schnittstellenänderungen, noch Änderungen der Variablen, Datentypen und des Umfangs erlaubt, das INIT-UP wird nicht ausgeführt).", 26, 151, 334, 26),
    DEF(1, "OK", 256, 190, 50),
    PB(2, "Abbrechen", 316, 190, 50),
};

// Two module names are asked for: IDC_ED_MODULE is the one to load, IDC_ED_FILE_MODULE_NAME the
// one written in the target file. Mixing up the two ids would not show in the layout.
const DlgItemTemplate kUploadItems[] = {
    ST(-1, "Modulname", 7, 9, 90, 8),
    ED(IDC_ED_MODULE, 100, 7, 80),
    ST(-1, "Name der Zieldatei", 7, 26, 90, 8),
    ED(IDC_ED_FILE, 100, 24, 180),
    PB(IDC_ED_BROWSE, "&Durchsuchen...", 286, 23, 60),
    ST(-1, "Zusätzliche Parameter:", 7, 43, 90, 8),
    ED(IDC_ED_EXTRA, 100, 41, 180),
    ST(-1, "Modulname in der Datei:", 7, 60, 90, 8),
    ED(IDC_ED_FILE_MODULE_NAME, 100, 58, 80),
    DEF(1, "OK", 236, 78, 50),
    PB(2, "Abbrechen", 296, 78, 50),
};

// The name is typed freely; there is neither a list nor a browse button to pick it from.
const DlgItemTemplate kDeleteModuleItems[] = {
    ST(-1, "Modulname:", 7, 9, 60, 8),
    ED(IDC_ED_MODULE, 70, 7, 110),
    DEF(1, "OK", 70, 28, 50),
    PB(2, "Abbrechen", 130, 28, 50),
};

// Three independent choices of four, two and two buttons, each opened by an RBG. If the first
// button of the order group became an RB, it would join the test group, and choosing an order
// would clear the chosen test. The order and the kind of result therefore stay selectable for
// every test.
const DlgItemTemplate kCheckModuleItems[] = {
    ST(-1, "Modulname", 7, 9, 60, 8),
    ED(IDC_ED_MODULE, 70, 7, 214),
    PB(IDC_ED_BROWSE, "&Durchsuchen...", 290, 6, 60),
    GB(-1, "Test", 7, 24, 343, 58),
    RBG(IDC_CHK_TEST_EQUAL, "Teste Modul auf Gleichheit", 14, 35, 320),
    RB(IDC_CHK_TEST_NO_LENGTH, "Teste Modul auf Gleichheit ohne Länge", 14, 46, 320),
    RB(IDC_CHK_TEST_CREATED, "Teste den Zeitstempel \"erzeugt\"", 14, 57, 320),
    RB(IDC_CHK_TEST_CHANGED, "Teste den Zeitstempel \"geändert\"", 14, 68, 320),
    GB(-1, "Reihenfolge", 7, 86, 343, 36),
    RBG(IDC_CHK_ORDER_DISK, "Zuerst überprüfen, ob das Modul auf der Festplatte existiert", 14, 97, 320),
    RB(IDC_CHK_ORDER_TARGET, "Zuerst überprüfen, ob das Modul am Zielsystem existiert", 14, 108, 320),
    GB(-1, "Ergebnis", 7, 126, 343, 36),
    RBG(IDC_CHK_RESULT_VALUE, "Ergebnis als Rückgabewert   (bei Verwendung von IF -> GOTO )", 14, 137, 330),
    RB(IDC_CHK_RESULT_ERROR, "Ergebnis als Fehler   ( bei Verwendung von OnErrorResume und OnErrorBreak )", 14, 148, 330),
    DEF(1, "OK", 240, 170, 50),
    PB(2, "Abbrechen", 300, 170, 50),
};

// The file field and its browse button start enabled while the box starts unchecked; the template
// does not link them.
const DlgItemTemplate kModuleListItems[] = {
    CK(IDC_ML_SAVE, "&Modulliste in Datei speichern", 7, 9, 200),
    ST(-1, "Datei:", 7, 26, 40, 8),
    ED(IDC_ED_FILE, 50, 24, 180),
    PB(IDC_ED_BROWSE, "&Durchsuchen...", 236, 23, 60),
    DEF(1, "OK", 186, 46, 50),
    PB(2, "Abbrechen", 246, 46, 50),
};

// The label is 140 wide and ends at 147, so a longer text would run into the field at 150.
const DlgItemTemplate kModuleVersionItems[] = {
    ST(-1, "Name des .qv Moduls auf der SPS", 7, 9, 140, 8),
    ED(IDC_ED_MODULE, 150, 7, 110),
    DEF(1, "OK", 150, 28, 50),
    PB(2, "Abbrechen", 210, 28, 50),
};

// Check boxes and not radio buttons, so the memories can be chosen in any combination, and none at
// all is possible too. All start unchecked, since a template carries no check state.
const DlgItemTemplate kDeleteMemoryItems[] = {
    CK(IDC_DM_FIXRAM, "&FIX-RAM", 7, 9, 290),
    CK(IDC_DM_ROM, "&User-ROM", 7, 22, 290),
    CK(IDC_DM_MEMCARD, "&MEM-Card", 7, 35, 290),
    CK(IDC_DM_PERMMEM, "&Permanenter Speicher", 7, 48, 290),
    CK(IDC_DM_NONVOLATILE, "&Nicht flüchtige Systemeinstellungen (erzeugt mit Bibliothek VdJTCfg)", 7, 61, 290),
    DEF(1, "OK", 187, 80, 50),
    PB(2, "Abbrechen", 247, 80, 50),
};

// ---- system-software editors ----
const DlgItemTemplate kTransferOSItems[] = {
    ST(-1, "BS Datei (.s*)", 7, 9, 70, 8),
    ED(IDC_ED_FILE, 80, 7, 200),
    PB(IDC_ED_BROWSE, "&Durchsuchen...", 286, 6, 60),
    ST(-1, "Schnittstelle:", 7, 26, 70, 8),
    CB(IDC_ED_COM_PORT, 80, 24, 80),
    ST(-1, "Baudrate:", 7, 43, 70, 8),
    CB(IDC_ED_BAUD, 80, 41, 80),
    ST(-1, "CAN Baudrate:", 7, 60, 70, 8),
    CB(IDC_ED_CAN_BAUD, 80, 58, 80),
    ST(-1, "CAN ID", 7, 77, 70, 8),
    NUM(IDC_BTL_CAN_ID, 80, 75, 80),
    ST(-1, "CAN Knoten", 7, 94, 70, 8),
    NUM(IDC_BTL_CAN_NODE, 80, 92, 80),
    CK(IDC_BTL_NO_CLEAR, "Speicher vor der Übertragung des Betriebssystems nicht löschen", 7, 111, 339),
    DEF(1, "OK", 236, 128, 50),
    PB(2, "Abbrechen", 296, 128, 50),
};

// The file list is written out because ED makes one-line fields. ES_WANTRETURN lets Enter start a
// new line there; without it Enter would press OK. The box at 8, 133 lies on the frame of the CAN
// group, and the leading blanks in the group title leave room for it. Each of the three CAN values
// has its own box to load it from the target. The browse buttons use different shortcut letters,
// D, r and t.
const DlgItemTemplate kJTUpdateItems[] = {
    ST(-1, "Pfad zur JT Basisdatei (*.s*)", 7, 7, 250, 8),
    ED(IDC_JTU_BASE, 7, 17, 270),
    PB(IDC_JTU_BROWSE_BASE, "&Durchsuchen...", 283, 16, 70),
    ST(-1, "Pfad auf die zu erstellende JT Update Datei (*.qv)", 7, 34, 250, 8),
    ED(IDC_JTU_UPDATE, 7, 44, 270),
    PB(IDC_JTU_BROWSE_UPDATE, "Du&rchsuchen...", 283, 43, 70),
    ST(-1, "Dateien:", 7, 61, 250, 8),
    {CtlKind::Edit, IDC_JTU_LIST, "", VIS | WS_TABSTOP | WS_BORDER | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN,
     7, 71, 270, 56},
    PB(IDC_JTU_BROWSE_LIST, "Da&teien auswählen...", 283, 70, 70),
    GB(-1, "      QN3/QNC spezifische CAN Optionen", 7, 133, 346, 64),
    CK(IDC_JTU_CAN, "", 8, 133, 10),
    ST(IDC_JTU_BAUD_LABEL, "CAN Baudrate", 14, 147, 80, 8),
    CB(IDC_ED_CAN_BAUD, 100, 145, 80),
    CK(IDC_JTU_LOAD_BAUD, "vom Zielsystem laden", 190, 146, 150),
    ST(IDC_JTU_BASE_ID_LABEL, "CAN Basis ID", 14, 164, 80, 8),
    NUM(IDC_JTU_BASE_ID, 100, 162, 80),
    CK(IDC_JTU_LOAD_BASE_ID, "vom Zielsystem laden", 190, 163, 150),
    ST(IDC_JTU_NODE_LABEL, "CAN Knotennummer", 14, 181, 80, 8),
    NUM(IDC_JTU_NODE, 100, 179, 80),
    CK(IDC_JTU_LOAD_NODE, "vom Zielsystem laden", 190, 180, 150),
    DEF(1, "OK", 243, 204, 50),
    PB(2, "Abbrechen", 303, 204, 50),
};

// The source label is empty and has an id because its wording depends on the function: the string
// table holds one text for an .xcl source file and one for a source folder. The target label does
// not change and uses -1.
const DlgItemTemplate kJT000Items[] = {
    ST(-1, "Funktion:", 7, 9, 60, 8),
    CB(IDC_JT_FUNCTION, 70, 7, 160),
    ST(IDC_JT_SOURCE_LABEL, "", 7, 26, 280, 8),
    ED(IDC_JT_SOURCE, 7, 36, 280),
    PB(IDC_JT_BROWSE_SOURCE, "&Durchsuchen...", 293, 35, 60),
    ST(-1, "Zielverzeichnis", 7, 53, 280, 8),
    ED(IDC_JT_TARGET, 7, 63, 280),
    PB(IDC_JT_BROWSE_TARGET, "Du&rchsuchen...", 293, 62, 60),
    CK(IDC_JT_START, "Nach Beenden der Funktion JT000 starten", 7, 82, 280),
    DEF(1, "OK", 243, 100, 50),
    PB(2, "Abbrechen", 303, 100, 50),
};

// Three check boxes that can be combined, but by the text of IDS_BACKUP_NO_OPTION at least one
// must be set. Both list files are created in the backup folder, so their fields have no browse
// button. The notes have ids instead of -1, which lets code address them along with their option,
// and each is split into two one-line statics.
const DlgItemTemplate kBackupModulesItems[] = {
    GB(-1, "Sicherungsverzeichnis", 7, 4, 346, 30),
    ED(IDC_BK_FOLDER, 14, 15, 266),
    PB(IDC_ED_BROWSE, "&Durchsuchen...", 286, 14, 60),
    CK(IDC_BK_UPLOAD, "&Module laden", 7, 42, 200),
    CK(IDC_BK_BACKUP_LIST, "Sicherungs .xcl Datei erstellen:", 7, 58, 160),
    ED(IDC_BK_BACKUP_FILE, 170, 57, 183),
    ST(IDC_BK_BACKUP_NOTE1, "Die Datei wird im Sicherungsverzeichnis angelegt;", 19, 72, 334, 8),
    ST(IDC_BK_BACKUP_NOTE2, "sie lädt die Module der SPS in das Sicherungsverzeichnis.", 19, 81, 334, 8),
    CK(IDC_BK_RESTORE_LIST, "Wiederherstellungs .xcl Datei e&rstellen:", 7, 96, 160),
    ED(IDC_BK_RESTORE_FILE, 170, 95, 183),
    ST(IDC_BK_RESTORE_NOTE1, "Die Datei wird im Sicherungsverzeichnis angelegt;", 19, 110, 334, 8),
    ST(IDC_BK_RESTORE_NOTE2, "sie lädt die gesicherten Module wieder auf die SPS.", 19, 119, 334, 8),
    DEF(1, "OK", 243, 136, 50),
    PB(2, "Abbrechen", 303, 136, 50),
};

// Sizes are worked out by hand from the items plus a margin of 7: the right edge is 7 + 326 + 7 =
// 340, the bottom 206 + 14 + 7 = 227. Nothing checks this, so moving an item near an edge means
// adjusting the size here.
const DlgTemplate kConnection = DLG(IDD_CONNECTION, "Verbindungs-Parameter", 340, 227, kConnectionItems);
const DlgTemplate kSerial = DLG(IDD_SERIAL_PROPERTIES, "Serielle Eigenschaften", 247, 95, kSerialItems);
// The height comes from the IP address frame, 96 + 78 + 7 = 181, not from the buttons, which stand
// in a column on the right.
const DlgTemplate kEthernet = DLG(IDD_ETHERNET_PROPERTIES, "Ethernet Eigenschaften", 247, 181, kEthernetItems);
const DlgTemplate kModem = DLG(IDD_MODEM_PROPERTIES, "Modem Eigenschaften", 277, 158, kModemItems);
const DlgTemplate kCAN = DLG(IDD_CAN_PROPERTIES, "CAN Eigenschaften", 247, 196, kCANItems);
const DlgTemplate kJT000Prop = DLG(IDD_JT000_PROPERTIES, "JT000 Eigenschaften", 247, 145, kJT000PropItems);
// The third button sets the height, 41 + 14 + 7 = 62, although the only field ends at 19.
const DlgTemplate kShared = DLG(IDD_SHARED_PROPERTIES, "Shared Eigenschaften", 247, 62, kSharedItems);
const DlgTemplate kPathType = DLG(IDD_PATH_TYPE, "Absoluter oder relativer Pfad?", 244, 67, kPathTypeItems);
// The download mode frame sets the width: 7 + 359 + 7 = 373.
const DlgTemplate kAddModule = DLG(IDD_ADD_MODULE, "Modul-Download", 373, 211, kAddModuleItems);
const DlgTemplate kUpload = DLG(IDD_UPLOAD_MODULE, "Modul-Upload ", 353, 99, kUploadItems);
const DlgTemplate kDeleteModule = DLG(IDD_DELETE_MODULE, "Modul löschen", 187, 49, kDeleteModuleItems);
// The three stacked frames are 343 wide, giving 7 + 343 + 7 = 357.
const DlgTemplate kCheckModule = DLG(IDD_CHECK_MODULE, "Modul überprüfen", 357, 191, kCheckModuleItems);
const DlgTemplate kModuleList = DLG(IDD_MODULE_LIST, "Modulliste", 303, 67, kModuleListItems);
const DlgTemplate kModuleVersion = DLG(IDD_GET_MODULE_VERSION, "Modulversion ermitteln", 267, 49, kModuleVersionItems);
const DlgTemplate kDeleteMemory = DLG(IDD_DELETE_MEMORY, "Speicher löschen", 304, 101, kDeleteMemoryItems);
const DlgTemplate kTransferOS = DLG(IDD_TRANSFER_OS_BTL, "BS im Bootstraploader-Modus übertragen", 353, 149, kTransferOSItems);
// The buttons below the CAN frame set the height: 204 + 14 + 7 = 225.
const DlgTemplate kJTUpdate = DLG(IDD_JT_UPDATE_FILE, "Erstelle JT Update Datei", 360, 225, kJTUpdateItems);
const DlgTemplate kJT000 = DLG(IDD_JT000_XCL, "JT000 Funktionen", 360, 121, kJT000Items);
const DlgTemplate kBackupModules = DLG(IDD_BACKUP_MODULES, "Module von der SPS sichern", 360, 157, kBackupModulesItems);

}  // namespace

// The only way to these templates from outside, as they are local to this file. A new dialog needs
// its items, a DLG line and an entry here; without the entry it still compiles but cannot be
// found.
const DlgTemplate* const g_EditorDialogs[] = {
    &kConnection, &kSerial,       &kEthernet,   &kModem,          &kCAN,         &kJT000Prop, &kShared,
    &kPathType,   &kAddModule,    &kUpload,     &kDeleteModule,   &kCheckModule, &kModuleList,
    &kModuleVersion, &kDeleteMemory, &kTransferOS, &kJTUpdate, &kJT000, &kBackupModules,
};
// Written out because ITEMS would also yield the array itself. It gives 19 for the present table
// and follows any change to it.
const int g_EditorDialogCount = static_cast<int>(sizeof(g_EditorDialogs) / sizeof(g_EditorDialogs[0]));

// Sorted by number.
const StringTableEntry g_EditorStrings[] = {
    {IDS_JT_SOURCE_FILE, "Quelldatei (.xcl)"},
    {IDS_JT_SOURCE_FOLDER, "Quellverzeichnis, in dem die JT000 Systemdateien abgelegt sind"},
    {IDS_RAS_LIBRARY_MISSING,
     "Fehler beim Laden der DLL \"rasapi32.dll\".\nStellen Sie sicher, dass die DLL auf ihrem System ordnungsgemäß "
     "installiert wurde.\n\nHinweis:\nWenn Sie Windows NT 4.0 verwenden, müssen Sie die \"RAS Dienste (Remote Access "
     "Service\" installieren, um dieses Problem zu beheben.\n\nEine automatische Modemerkennung ist dadurch nicht "
     "möglich."},
    {IDS_ETH_NEEDS_ADDRESS,
     "Wenn die Option \"Zieladresse automatisch beziehen\" aktiviert ist, muss entweder eine IP Adresse oder ein "
     "Hostname angegeben werden."},
    {IDS_BACKUP_NO_OPTION,
     "Keine Sicherungsoption angegeben.\nEs muss mindestens eine der angegebenen Sicherungsoptionen ausgewählt werden."},
    {IDS_JTU_NO_BASE_FILE,
     "Keine JT Basisdatei (.qv) angegeben.\nUm den Vorgang fortzusetzen, muss diese Datei angegeben werden."},
    {IDS_JTU_NO_UPDATE_FILE,
     "Keine JT Update Datei (.qv) angegeben.\nUm den Vorgang fortzusetzen, muss diese Datei angegeben werden"},
    {IDS_JT_NO_SOURCE_FILE, "Keine Quelldatei angegeben."},
    {IDS_FILTER_DOWNLOAD,
     "QV-Modul (*.qv)|*.qv|Binärdaten (*.txt)|*.txt|CNC-Programm (*.cnc)|*.cnc|Nullpunktverschiebungstabelle "
     "(*.zpo)|*.zpo|Werkzeugdatentabelle (*.tdt)|*.tdt|R-Parametertabelle (*.rpt)|*.rpt|Kurvenscheibe (Definition "
     "per Slaveposition(en)) (*.cam)|*.cam|Kurvenscheibe (Definition per Polynom(e)) (*.cap)|*.cap|NC "
     "INIT-Parameter (*.nci)|*.nci|Alle Dateien (*.*)|*.*||"},
    {IDS_FILTER_UPLOAD, "QV-Modul (*.qv)|*.qv|Binärdaten (*.txt)|*.txt|Alle Dateien (*.*)|*.*||"},
    {IDS_FILTER_TEXT, "Textdateien (*.txt)|*.txt|Alle Dateien (*.*)|*.*||"},
    {IDS_CONN_WAIT_RANGE, "Der Wert für  \"Wartezeit\" muss zwischen 5 und 65535 liegen."},
    {IDS_FILTER_QV, "QV Dateien (*.qv)|*.qv||"},
    {IDS_CONN_CHANGE_PREFIX, "Ändere"},
    {IDS_ED_VALUE_HOLDS_DELIMITER,
     "Der Wert darf %1 nicht enthalten: die Befehlszeile würde sonst anders gelesen, als sie geschrieben ist."},
    {IDS_ED_DATE_NOT_SHOWN,
     "Die Zeile gibt %1 an. Dieser Wert ist kein gültiges Datum bzw. keine gültige Uhrzeit und kann hier nicht "
     "angezeigt werden. Mit OK wird der angezeigte Wert geschrieben."},
};
// Counts entries, not literals: adjacent literals join into one text, so a message wrapped over
// several lines is still one entry. In the filter texts, | separates each label from its pattern
// and || ends the list, so a new file type needs both parts before the closing ||.
const int g_EditorStringCount = static_cast<int>(sizeof(g_EditorStrings) / sizeof(g_EditorStrings[0]));
