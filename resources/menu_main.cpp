// The main window's menus, accelerators, toolbars and the texts of the list editor.
#include "resources/menu_main.h"

#include "resources/commands.h"
#include "resources/dlg_custommode.h"
#include "resources/dlg_flow_var_editors.h"
#include "resources/str_shared.h"

namespace {

// The menu rows form a flat list: level gives the depth, and a row belongs to the nearest row
// above it with a smaller level. POPUP has command number 0 but a text, because it opens a submenu
// instead of sending a command. Rows must therefore stay directly below their popup; moving a
// popup row alone hands its entries to whatever popup then precedes them.
#define POPUP(level, text) {level, 0, text, 0}
// An entry closes deeper submenus just by its level: ID_INSERT_TRANSFER_OS_BTL at level 1, after
// the level 2 rows of the PC CF functions, is back in the insert popup. The tab in a text divides
// the label from the shortcut, which is display only. The key itself comes from kAccelerators, so
// a changed shortcut has to be edited in both places.
#define ITEM(level, id, text) {level, id, text, 0}
// A separator shares number 0 with a popup; only the null text tells the two apart, so a popup
// must have a text.
#define SEP(level) {level, 0, nullptr, 0}

// Umlauts are written as UTF-8 bytes, for example \xC3\xB6 for a small o umlaut. A hex escape
// swallows every hex digit that follows it, so the literal is cut in two wherever the next letter
// is a to f: without the cut, "ge\xC3\xB6" "ffnete" would be read as \xB6ff, which does not fit a
// char. No cut is needed before the s of "l\xC3\xB6schen". Keep this in mind when rewording a
// text, and never place the & between the two bytes of one letter.
const MenuItemTemplate kMainMenuItems[] = {
    POPUP(0, "&Datei"),
    ITEM(1, ID_FILE_NEW, "&Neu\tStrg+N"),
    ITEM(1, ID_FILE_OPEN, "\xC3\x96&ffnen...\tStrg+O"),
    ITEM(1, ID_FILE_SAVE, "&Speichern\tStrg+S"),
    ITEM(1, ID_FILE_SAVE_AS, "Speichern &unter..."),
    SEP(1),
    ITEM(1, ID_FILE_PRINT, "&Drucken...\tStrg+P"),
    ITEM(1, ID_FILE_PRINT_PREVIEW, "Seiten&ansicht"),
    ITEM(1, ID_FILE_PRINT_SETUP, "Drucker&einrichtung..."),
    SEP(1),
    ITEM(1, ID_RECENT_FIRST, "Letzte ge\xC3\xB6" "ffnete Datei"),
    SEP(1),
    ITEM(1, ID_APP_EXIT, "&Beenden"),
    POPUP(0, "&Bearbeiten"),
    ITEM(1, ID_EDIT_CUT, "&Ausschneiden\tStrg+X"),
    ITEM(1, ID_EDIT_COPY, "&Kopieren\tStrg+C"),
    ITEM(1, ID_EDIT_PASTE, "E&inf\xC3\xBCgen\tStrg+V"),
    SEP(1),
    ITEM(1, ID_EDIT_SELECTION, "Auswahl &bearbeiten\tLeertaste"),
    ITEM(1, ID_DELETE_SELECTION, "Auswahl &l\xC3\xB6schen\tEntf"),
    ITEM(1, ID_CLEAR_LIST, "Lis&te l\xC3\xB6schen\tStrg+Umschalt+Entf"),
    SEP(1),
    ITEM(1, ID_LINE_BREAK, "&Zeilenumbruch\tEnter"),
    SEP(1),
    ITEM(1, ID_SET_REMARK, "Kommentar &setzen\t+"),
    ITEM(1, ID_REMOVE_REMARK, "K&ommentar entfernen\t-"),
    SEP(1),
    ITEM(1, ID_DELETE_LOG_FILE, "Lo&g-Datei l\xC3\xB6schen"),
    POPUP(0, "&Ansicht"),
    ITEM(1, ID_VIEW_TOOLBAR, "&Symbolleiste"),
    ITEM(1, ID_VIEW_STATUS_BAR, "S&tatusleiste"),
    POPUP(0, "Befehl e&inf\xC3\xBCgen"),
    ITEM(1, ID_INSERT_CONNECTION, "Verb&indung\tStrg+Umschalt+1"),
    ITEM(1, ID_INSERT_CONNECTION_CHANGE, "Verbindung &\xC3\xA4ndern"),
    ITEM(1, ID_INSERT_CURRENT_CONNECTION, "Aktuelle Verbindun&g"),
    ITEM(1, ID_INSERT_WAIT_FOR_RECONNECTION, "Auf Verbindungsaufbau &warten\tStrg+Umschalt+0"),
    SEP(1),
    POPUP(1, "Modul&funktionen"),
    ITEM(2, ID_INSERT_DOWNLOAD, "&Download\tStrg+Umschalt+2"),
    ITEM(2, ID_INSERT_UPLOAD, "&Upload\tStrg+Umschalt+3"),
    ITEM(2, ID_INSERT_DELETE, "Module &l\xC3\xB6schen\tStrg+Umschalt+4"),
    ITEM(2, ID_INSERT_CHECK_MODULE, "&Modul \xC3\xBC" "berpr\xC3\xBC" "fen\tStrg+Hit+D"),
    ITEM(2, ID_INSERT_GET_MODULE_VERSION, "&Modulversion ermitteln"),
    ITEM(2, ID_INSERT_JT_UPDATE_FILE_GENERATE, "&Erstelle JT Update Datei"),
    POPUP(1, "Servi&cefunktionen"),
    ITEM(2, ID_INSERT_COLDSTART, "&Kaltstart\tStrg+Umschalt+5"),
    ITEM(2, ID_INSERT_WARMSTART, "&Warmstart\tStrg+Umschalt+6"),
    ITEM(2, ID_INSERT_DIAGNOSE, "&Diagnosemodus\tStrg+Umschalt+7"),
    ITEM(2, ID_INSERT_STOP, "&Stopp\tStrg+Umschalt+8"),
    ITEM(2, ID_INSERT_DELETE_MEMORY, "Speicher &l\xC3\xB6schen\tStrg+Umschalt+9"),
    POPUP(1, "S&PS-Info"),
    ITEM(2, ID_INSERT_CPU_TYPE, "CPU - T&yp\tStrg+Umschalt+Y"),
    ITEM(2, ID_INSERT_SSW_VERSION, "JT-&Version\tStrg+Umschalt+W"),
    ITEM(2, ID_INSERT_PLC_STATUS, "SPS-S&tatus\tStrg+Umschalt+P"),
    ITEM(2, ID_INSERT_HW_INFO, "&Hardware Info"),
    ITEM(2, ID_INSERT_READ_ERROR_LOG_BOOK, "&Logbuch\tStrg+Umschalt+L"),
    ITEM(2, ID_INSERT_LOGGER, "Lo&gger"),
    ITEM(2, ID_INSERT_MEMORY_INFO, "&Speicherinfo\tStrg+Umschalt+N"),
    POPUP(1, "&Datum/Zeitfunktionen"),
    ITEM(2, ID_INSERT_GET_DATE_AND_TIME, "Datum und &Zeit lesen\tStrg+Umschalt+G"),
    ITEM(2, ID_INSERT_SET_DATE_AND_TIME, "Datum und Zeit &setzen\tStrg+Umschalt+S"),
    POPUP(1, "&Listenfunktionen"),
    ITEM(2, ID_INSERT_MODULE_LIST, "&Modulliste\tStrg+Umschalt+M"),
    ITEM(2, ID_INSERT_TASK_LIST, "&Taskliste\tStrg+Umschalt+K"),
    ITEM(2, ID_INSERT_VARIABLE_LIST, "&Variablenliste\tStrg+Umschalt+V"),
    ITEM(2, ID_INSERT_WRITE_VARIABLE_LIST_TO_PLC, "&\xC3\x9C" "bertrage Variablenlistendatei auf CPU\tStrg+Shift+F"),
    POPUP(1, "&Variablenfunktionen"),
    ITEM(2, ID_INSERT_READ_VARIABLE, "Variable &lesen\tStrg+Umschalt+A"),
    ITEM(2, ID_INSERT_WRITE_VARIABLE, "Variable &schreiben\tStrg+Umschalt+I"),
    ITEM(2, ID_INSERT_WRITE_VARIABLE_USER, "Variable mit &Anwenderangabe schreiben"),
    ITEM(2, ID_INSERT_VARIABLE_WATCH, "&Variablen Watch"),
    POPUP(1, "Sic&hern / Wiederherstellen"),
    ITEM(2, ID_INSERT_BACKUP_MODULES, "Backup &modules from PLC"),
    ITEM(2, ID_INSERT_CF_BACKUP_FILES, "&Dateien von Compact Flash sichern"),
    ITEM(2, ID_INSERT_CF_RESTORE_FILES, "Dateien auf Compact Flash &wiederherstellen"),
    POPUP(1, "QAP &Manager"),
    ITEM(2, ID_INSERT_START_QAP_MAN, "&QAP Manager starten\tStrg+Umschalt+T"),
    ITEM(2, ID_INSERT_STOP_QAP_MAN, "QAP Manager s&toppen\tStrg+Umschalt+O"),
    POPUP(1, "JT CF Fun&ktionen"),
    ITEM(2, ID_INSERT_CF_INFO, "&CF Info holen"),
    ITEM(2, ID_INSERT_CF_CREATE_PART, "Partition(en) &erstellen"),
    ITEM(2, ID_INSERT_CF_FORMAT_PART, "Partition &formatieren"),
    POPUP(1, "PC CF F&unktionen"),
    ITEM(2, ID_INSERT_CF_GENERATE, "&CF erstellen"),
    ITEM(2, ID_INSERT_CF_CREATE_IMAGE, "&Abbild erstellen"),
    ITEM(2, ID_INSERT_CF_CREATE_IMAGE_FROM_CF, "Abbilddatei &von CF erstellen"),
    ITEM(2, ID_INSERT_CF_RESTORE, "&Image wiederherstellen"),
    ITEM(2, ID_INSERT_CF_SERVICE, "CF &Servicefuntionen"),
    ITEM(1, ID_INSERT_TRANSFER_OS_BTL, "BS im B&TL-Modus \xC3\xBC" "bertragen"),
    ITEM(1, ID_INSERT_REMOTE_INSTALL_GENERATE, "Remote Inst&all Structure erzeugen"),
    ITEM(1, ID_INSERT_JT000, "JT&000 Funktionen"),
    ITEM(1, ID_INSERT_SNAPSHOT, "QAP S&napshot"),
    SEP(1),
    POPUP(1, "Allg&emeine Funktionen"),
    ITEM(2, ID_INSERT_REMARK, "&Kommentar\tStrg+Umschalt+Z"),
    ITEM(2, ID_INSERT_MESSAGE, "&Nachricht\tStrg+Umschalt+E"),
    ITEM(2, ID_INSERT_MESSAGE_BOX, "Message &Box"),
    ITEM(2, ID_INSERT_INPUT_BOX, "&Eingabefenster"),
    ITEM(2, ID_INSERT_TITLE, "&Titel\tStrg+Umschalt+J"),
    ITEM(2, ID_INSERT_WAIT, "&Warten\tStrg+Umschalt+U"),
    ITEM(2, ID_INSERT_CALL, "&Aufruf\tStrg+Umschalt+C"),
    ITEM(2, ID_INSERT_INCLUDE, "&Include\tStrg+Shift+H"),
    ITEM(2, ID_INSERT_CHOICE, "Au&swahl"),
    ITEM(2, ID_INSERT_SET_RETURN_CODE, "R\xC3\xBC" "ckgabewert s&etzen"),
    ITEM(2, ID_INSERT_SET_VAR, "&Variablenwert setzen"),
    ITEM(2, ID_INSERT_GET_VAR, "&Variablenwert ermitteln"),
    POPUP(1, "Fehler&behandlung"),
    ITEM(2, ID_INSERT_ON_ERROR_RESUME, "Bei Fehler &fortsetzen\tStrg+Umschalt+R"),
    ITEM(2, ID_INSERT_ON_ERROR_BREAK, "Bei Fehler a&bbrechen\tStrg+Umschalt+B"),
    ITEM(2, ID_INSERT_CLEAR_ERROR, "Fehler &l\xC3\xB6schen"),
    POPUP(1, "Ver&zweigung"),
    ITEM(2, ID_INSERT_LABEL, "&Sprungmarke\tStrg+Umschalt+Q"),
    ITEM(2, ID_INSERT_IF_GOTO, "&IF -> GOTO\tStrg+Umschalt+X"),
    ITEM(2, ID_INSERT_GOTO, "&GOTO"),
    ITEM(2, ID_INSERT_COMPARE, "&Vergleichen"),
    POPUP(1, "Anwenderm&odus"),
    ITEM(2, ID_INSERT_MENU, "&Men\xC3\xBC" "definition"),
    ITEM(2, ID_INSERT_CUSTOM_MODE_SETTINGS, "&Einstellungen f\xC3\xBCr Anwendermodus"),
    POPUP(0, "Sta&rt"),
    ITEM(1, ID_RUN_LIST, "&Ausf\xC3\xBChren\tF5"),
    ITEM(1, ID_RUN_LIST_SERVICE, "In &Service-Modus ausf\xC3\xBChren\tUmschalt+F5"),
    POPUP(0, "&Extras"),
    ITEM(1, ID_GENERATE_CD, "&Erstelle CD...\tF8"),
    ITEM(1, ID_GENERATE_CF, "Erstelle &Compact Flash...\tF9"),
    ITEM(1, ID_GENERATE_PCRUNTIME, "Erzeuge &JT000 Runtime Struktur...\tUmschalt+F9"),
    ITEM(1, ID_REMOTE_INSTALL, "Erstelle &Remote Install Struktur...\tF12"),
    SEP(1),
    ITEM(1, ID_BACKUP_CF_FILES, "&Dateien von Compact Flash sichern...\tAlt+F7"),
    ITEM(1, ID_RESTORE_CF_FILES, "Dateien auf Compact Flash &wiederherstellen...\tAlt+F8"),
    SEP(1),
    ITEM(1, ID_TRANSFER_OS_BTL, "JT in Boo&tstraploader-Modus \xC3\xBC" "bertragen...\tF10"),
    ITEM(1, ID_HDDCF_UTILITY, "HDD / C&F Dienstprogramm...\tF11"),
    SEP(1),
    ITEM(1, ID_SHOW_LOG_FILE, "Log-Datei an&zeigen"),
    SEP(1),
    ITEM(1, ID_OPTIONS, "&Optionen\tAlt+F9"),
    POPUP(0, "&Hilfe"),
    ITEM(1, ID_HELP_FINDER, "&Inhalt"),
    ITEM(1, ID_HELP_INDEX, "In&dex"),
    SEP(1),
    ITEM(1, ID_APP_ABOUT, "\xC3\x9C" "&ber QAP Transfer..."),
};

// The entries hang below a single level 0 popup, as a menu's rows do in the bar above. They use
// the same command numbers as the edit menu, so one handler serves both places. ID_CLEAR_LIST
// shows no shortcut here, but Ctrl+Shift+Del is still in the accelerator table.
const MenuItemTemplate kContextMenuItems[] = {
    POPUP(0, "Liste"),
    ITEM(1, ID_EDIT_SELECTION, "Auswahl &bearbeiten\tLeertaste"),
    ITEM(1, ID_DELETE_SELECTION, "Auswahl &l\xC3\xB6schen\tEntf"),
    ITEM(1, ID_CLEAR_LIST, "Lis&te l\xC3\xB6schen"),
    SEP(1),
    ITEM(1, ID_EDIT_CUT, "&Ausschneiden\tStrg+X"),
    ITEM(1, ID_EDIT_COPY, "&Kopieren\tStrg+C"),
    ITEM(1, ID_EDIT_PASTE, "E&inf\xC3\xBCgen\tStrg+V"),
    SEP(1),
    ITEM(1, ID_SET_REMARK, "Kommentar &setzen\t+"),
    ITEM(1, ID_REMOVE_REMARK, "K&ommentar entfernen\t-"),
};

// Valid for arrays in this file only; a pointer argument compiles too, but divides the pointer's
// size by the element's size.
#define COUNT(a) static_cast<int>(sizeof(a) / sizeof((a)[0]))
// The number IDR_MAINFRAME is used again below for the accelerators and the main toolbar. That
// does not clash within this file, because each is held in a template of its own kind.
const MenuTemplate kMainMenu = {IDR_MAINFRAME, kMainMenuItems, COUNT(kMainMenuItems)};
const MenuTemplate kContextMenu = {IDR_LIST_CONTEXT, kContextMenuItems, COUNT(kContextMenuItems)};

// Virtual keys of the accelerator table.
enum : WORD {
  // The values are those of the Windows VK_ constants. The function keys run without gaps from F1
  // at 0x70, so key n is 0x6F + n: F5 gives 0x74 and F12 gives 0x7B. F1 to F4 are not defined
  // because the table below has no row for them.
  K_BACK = 0x08, K_INSERT = 0x2D, K_DELETE = 0x2E, K_F5 = 0x74, K_F6 = 0x75, K_F7 = 0x76, K_F8 = 0x77,
  K_F9 = 0x78, K_F10 = 0x79, K_F11 = 0x7A, K_F12 = 0x7B,
};
// FVIRTKEY is part of each of these combinations because it makes the key field a virtual key
// code. Without it Windows compares the field with a typed character, and a value such as K_DELETE
// (0x2E) would mean the full stop.
#define CTRL (FVIRTKEY | FCONTROL)
#define SHIFT (FVIRTKEY | FSHIFT)
// The modifiers have to match exactly: Ctrl+S saves, while Ctrl+Shift+S inserts the command that
// sets date and time. The same letter can therefore serve both groups.
#define CTRLSHIFT (FVIRTKEY | FCONTROL | FSHIFT)
#define ALT (FVIRTKEY | FALT)
// Letters and digits stand in quotes because their virtual key codes equal the ASCII codes of the
// capitals and digits. Write capitals: a small 'n' is 0x6E, the code of the decimal key on the
// number pad. The rows for '+' and '-' have flags 0 and match the typed character, so it does not
// matter which key produces it. Ctrl+Shift is used up for 0 to 9 and A to Z, so a new insert
// command finds no free letter or digit there. Space, Del alone and Enter, which the edit menu
// names, have no row here.
const AccelTemplate kAccelerators[] = {
    {CTRL, 'N', ID_FILE_NEW}, {CTRL, 'O', ID_FILE_OPEN}, {CTRL, 'S', ID_FILE_SAVE}, {CTRL, 'P', ID_FILE_PRINT},
    {CTRL, 'C', ID_EDIT_COPY}, {CTRL, K_INSERT, ID_EDIT_COPY}, {CTRL, 'X', ID_EDIT_CUT},
    {SHIFT, K_DELETE, ID_EDIT_CUT}, {CTRL, 'V', ID_EDIT_PASTE}, {SHIFT, K_INSERT, ID_EDIT_PASTE},
    {CTRL, 'Z', ID_EDIT_UNDO}, {ALT, K_BACK, ID_EDIT_UNDO}, {CTRLSHIFT, K_DELETE, ID_CLEAR_LIST},
    {FVIRTKEY, K_F5, ID_RUN_LIST}, {SHIFT, K_F5, ID_RUN_LIST_SERVICE}, {SHIFT, K_F5, ID_RUN_LIST_UNUSED},
    {FVIRTKEY, K_F6, ID_NEXT_PANE}, {SHIFT, K_F6, ID_PREV_PANE}, {FVIRTKEY, K_F8, ID_GENERATE_CD},
    {FVIRTKEY, K_F9, ID_GENERATE_CF}, {SHIFT, K_F9, ID_GENERATE_PCRUNTIME}, {FVIRTKEY, K_F10, ID_TRANSFER_OS_BTL},
    {FVIRTKEY, K_F11, ID_HDDCF_UTILITY}, {FVIRTKEY, K_F12, ID_REMOTE_INSTALL}, {ALT, K_F7, ID_BACKUP_CF_FILES},
    {ALT, K_F8, ID_RESTORE_CF_FILES}, {ALT, K_F9, ID_OPTIONS}, {0, '+', ID_SET_REMARK}, {0, '-', ID_REMOVE_REMARK},
    {CTRLSHIFT, '0', ID_INSERT_WAIT_FOR_RECONNECTION}, {CTRLSHIFT, '1', ID_INSERT_CONNECTION},
    {CTRLSHIFT, '2', ID_INSERT_DOWNLOAD}, {CTRLSHIFT, '3', ID_INSERT_UPLOAD}, {CTRLSHIFT, '4', ID_INSERT_DELETE},
    {CTRLSHIFT, '5', ID_INSERT_COLDSTART}, {CTRLSHIFT, '6', ID_INSERT_WARMSTART},
    {CTRLSHIFT, '7', ID_INSERT_DIAGNOSE}, {CTRLSHIFT, '8', ID_INSERT_STOP}, {CTRLSHIFT, '9', ID_INSERT_DELETE_MEMORY},
    {CTRLSHIFT, 'A', ID_INSERT_READ_VARIABLE}, {CTRLSHIFT, 'B', ID_INSERT_ON_ERROR_BREAK},
    {CTRLSHIFT, 'C', ID_INSERT_CALL}, {CTRLSHIFT, 'D', ID_INSERT_CHECK_MODULE}, {CTRLSHIFT, 'E', ID_INSERT_MESSAGE},
    {CTRLSHIFT, 'F', ID_INSERT_WRITE_VARIABLE_LIST_TO_PLC}, {CTRLSHIFT, 'G', ID_INSERT_GET_DATE_AND_TIME},
    {CTRLSHIFT, 'H', ID_INSERT_INCLUDE}, {CTRLSHIFT, 'I', ID_INSERT_WRITE_VARIABLE},
    {CTRLSHIFT, 'J', ID_INSERT_TITLE}, {CTRLSHIFT, 'K', ID_INSERT_TASK_LIST},
    {CTRLSHIFT, 'L', ID_INSERT_READ_ERROR_LOG_BOOK}, {CTRLSHIFT, 'M', ID_INSERT_MODULE_LIST},
    {CTRLSHIFT, 'N', ID_INSERT_MEMORY_INFO}, {CTRLSHIFT, 'O', ID_INSERT_STOP_QAP_MAN},
    {CTRLSHIFT, 'P', ID_INSERT_PLC_STATUS}, {CTRLSHIFT, 'Q', ID_INSERT_LABEL},
    {CTRLSHIFT, 'R', ID_INSERT_ON_ERROR_RESUME}, {CTRLSHIFT, 'S', ID_INSERT_SET_DATE_AND_TIME},
    {CTRLSHIFT, 'T', ID_INSERT_START_QAP_MAN}, {CTRLSHIFT, 'U', ID_INSERT_WAIT},
    {CTRLSHIFT, 'V', ID_INSERT_VARIABLE_LIST}, {CTRLSHIFT, 'W', ID_INSERT_SSW_VERSION},
    {CTRLSHIFT, 'X', ID_INSERT_IF_GOTO}, {CTRLSHIFT, 'Y', ID_INSERT_CPU_TYPE}, {CTRLSHIFT, 'Z', ID_INSERT_REMARK},
};

// A 0 stands between two groups in place of a command number. Zeros are counted as entries, so
// COUNT gives 31 here for 23 buttons and 8 gaps. Each command also has a row in the menu bar with
// the same number, which lets button and menu entry share one handler.
const UINT kToolbarMain[] = {
    ID_FILE_NEW, ID_FILE_OPEN, ID_FILE_SAVE, 0, ID_EDIT_CUT, ID_EDIT_COPY, ID_EDIT_PASTE, 0, ID_EDIT_SELECTION,
    ID_DELETE_SELECTION, ID_CLEAR_LIST, ID_LINE_BREAK, 0, ID_SET_REMARK, ID_REMOVE_REMARK, 0, ID_FILE_PRINT, 0,
    ID_RUN_LIST, ID_RUN_LIST_SERVICE, 0, ID_GENERATE_CD, ID_GENERATE_CF, ID_GENERATE_PCRUNTIME, ID_REMOTE_INSTALL,
    ID_BACKUP_CF_FILES, ID_RESTORE_CF_FILES, 0, ID_OPTIONS, 0, ID_HELP_FINDER,
};
// Together with kToolbarGeneral this covers the insert menu: 34 commands here and 36 there make
// its 70, and none occurs in both. A new insert command needs a menu row and a place in one of the
// two arrays to keep that so. The groups differ from the submenus in places:
// ID_INSERT_BACKUP_MODULES and ID_INSERT_TRANSFER_OS_BTL stand with the module commands here, but
// elsewhere in the menu.
const UINT kToolbarCommandList[] = {
    ID_INSERT_CONNECTION, ID_INSERT_CURRENT_CONNECTION, ID_INSERT_CONNECTION_CHANGE, ID_INSERT_WAIT_FOR_RECONNECTION,
    0, ID_INSERT_DOWNLOAD, ID_INSERT_UPLOAD, ID_INSERT_JT_UPDATE_FILE_GENERATE, ID_INSERT_BACKUP_MODULES,
    ID_INSERT_CHECK_MODULE, ID_INSERT_GET_MODULE_VERSION, ID_INSERT_DELETE, ID_INSERT_TRANSFER_OS_BTL, 0,
    ID_INSERT_COLDSTART, ID_INSERT_WARMSTART, ID_INSERT_DIAGNOSE, ID_INSERT_STOP, ID_INSERT_DELETE_MEMORY, 0,
    ID_INSERT_CPU_TYPE, ID_INSERT_SSW_VERSION, ID_INSERT_PLC_STATUS, ID_INSERT_HW_INFO, ID_INSERT_READ_ERROR_LOG_BOOK,
    ID_INSERT_LOGGER, ID_INSERT_MEMORY_INFO, 0, ID_INSERT_GET_DATE_AND_TIME, ID_INSERT_SET_DATE_AND_TIME, 0,
    ID_INSERT_MODULE_LIST, ID_INSERT_TASK_LIST, ID_INSERT_VARIABLE_LIST, ID_INSERT_WRITE_VARIABLE_LIST_TO_PLC, 0,
    ID_INSERT_READ_VARIABLE, ID_INSERT_WRITE_VARIABLE, ID_INSERT_WRITE_VARIABLE_USER, ID_INSERT_VARIABLE_WATCH,
};
// Holds 44 entries, 36 buttons and 8 gaps. The last group joins two submenus, the branching
// commands and the two for the user mode, without a 0 between them.
const UINT kToolbarGeneral[] = {
    ID_INSERT_SNAPSHOT, 0, ID_INSERT_START_QAP_MAN, ID_INSERT_STOP_QAP_MAN, 0, ID_INSERT_CF_INFO,
    ID_INSERT_CF_CREATE_PART, ID_INSERT_CF_FORMAT_PART, 0, ID_INSERT_CF_GENERATE, ID_INSERT_CF_CREATE_IMAGE,
    ID_INSERT_CF_CREATE_IMAGE_FROM_CF, ID_INSERT_CF_RESTORE, ID_INSERT_CF_SERVICE, ID_INSERT_JT000, 0,
    ID_INSERT_REMOTE_INSTALL_GENERATE, 0, ID_INSERT_CF_BACKUP_FILES, ID_INSERT_CF_RESTORE_FILES, 0, ID_INSERT_REMARK,
    ID_INSERT_MESSAGE, ID_INSERT_MESSAGE_BOX, ID_INSERT_INPUT_BOX, ID_INSERT_TITLE, ID_INSERT_WAIT, ID_INSERT_CALL,
    ID_INSERT_INCLUDE, ID_INSERT_CHOICE, ID_INSERT_SET_RETURN_CODE, ID_INSERT_SET_VAR, ID_INSERT_GET_VAR, 0,
    ID_INSERT_ON_ERROR_RESUME, ID_INSERT_ON_ERROR_BREAK, ID_INSERT_CLEAR_ERROR, 0, ID_INSERT_LABEL, ID_INSERT_IF_GOTO,
    ID_INSERT_GOTO, ID_INSERT_COMPARE, ID_INSERT_MENU, ID_INSERT_CUSTOM_MODE_SETTINGS,
};

}  // namespace

// A const at namespace scope is private to its file unless an earlier declaration says extern. The
// declarations in menu_main.h do that, so this file has to include the header; otherwise
// resources.cpp could not link to these tables. The templates they point to stay private in the
// namespace above.
const MenuTemplate* const g_MainMenus[] = {&kMainMenu, &kContextMenu};
// Written as a plain number, unlike the other counts: a third menu in g_MainMenus must raise it
// too, or InstallResources will not pass the new menu on.
const int g_MainMenuCount = 2;
// One table and not a list, so it has no count of its own beside it; the number of key rows is
// stored inside.
const AccelTableTemplate g_MainAccelerators = {IDR_MAINFRAME, kAccelerators, COUNT(kAccelerators)};
// The size 3 is repeated in the header's declaration. A fourth toolbar fails to compile until both
// are raised, while a removed row would go unnoticed and leave a zeroed last element with a null
// command list. The command array and its COUNT must name the same array in each row, since
// nothing checks that they belong together.
const ToolbarTemplate g_MainToolbars[3] = {
    {IDR_MAINFRAME, "Main", kToolbarMain, COUNT(kToolbarMain), 16, 15},
    {IDR_TOOLBAR_COMMANDLIST, "CommandList", kToolbarCommandList, COUNT(kToolbarCommandList), 16, 15},
    {IDR_TOOLBAR_GENERAL, "GeneralFunctions", kToolbarGeneral, COUNT(kToolbarGeneral), 16, 16},
};

// Sorted by number.
const StringTableEntry g_ShellStrings[] = {
    {IDS_ABOUT_RIGHTS, "Alle Rechte vorbehalten."},
    {IDS_SAVE_CHANGED_LIST, "Die aktuelle .xcl Datei wurde ge\xC3\xA4ndert.\nWollen Sie die \xC3\x84nderungen speichern?"},
    {IDS_OPTIONS_READ_ONLY, "Die Datei \"%1\" ist schreibgesch\xC3\xBCtzt. Die Optionen konnten daher nicht abgespeichert werden."},
    {IDS_LOG_IN_USE, "Die angegebene Logdatei \"%1\" wird bereits von einer anderen QAP Transfer Instanz verwendet. Um Probleme "
          "zu vermeiden, muss jede QAP Transfer Instanz eine eigene Logdatei verwenden.\nGeben Sie der Logdatei einen "
          "eindeutigen Namen."},
    {IDS_RECOMMEND_DIAGNOSE, "Es wird empfohlen, den Befehl \"Diagnose\" vor dem Speicherl\xC3\xB6" "schbefehl hinzuzuf\xC3\xBCgen, und den "
            "Befehl \"Kaltstart\" danach.\n Sollte der  Vorgang durchgef\xC3\xBChrt werden?"},
    {IDS_DELETE_WHOLE_LIST, "Wollen Sie die gesamte Anweisungsliste l\xC3\xB6schen?"},
    {IDS_LOG_NOT_FOUND, "Log-Datei \"%1\" nicht gefunden."},
    {IDS_LAST_OPENED_FILE, "Letzte ge\xC3\xB6" "ffnete Datei"},
    {IDS_TIMEOUT_RANGE, "F\xC3\xBCr Timeout sind nur Werte zwischen 0 und 3600 erlaubt."},
    {IDS_RETRY_TIME_RANGE, "F\xC3\xBCr Retry Time sind nur Werte zwischen 0 und 3600 erlaubt."},
    {IDS_COMMAND_LIST, "Befehlsliste"},
    {IDS_LOG_NOT_SHOWN, "Die Log-Datei konnte nicht angezeigt werden.\nSie liegt unter \"%1\"."},
    {IDS_DELETE_LOG, "Wollen Sie die Log-Datei wirklich l\xC3\xB6schen?"},
    {IDS_QAP_NOT_INSTALLED, "Q&V Lindar Net (QAP) ist nicht installiert!\nCD Erstellung abgebrochen."},
    {IDS_SAVE_OPENED_FILE, "Die ge\xC3\xB6" "ffnete Datei ist nicht gespeichert.\nWollen Sie die Datei jetzt speichern?"},
    {IDS_RECOMMEND_WARMSTART, "Es wird empfohlen, den Befehl \"Warmstart\"nach dem Befehl \"CFCreatePart\" hinzuzuf\xC3\xBCgen.\n Ist dies in "
            "Ihrem Sinne?"},
    {IDS_LABEL_EXISTS, "Die Sprungmarke \"%1\" existiert bereits.\nBitte verwenden Sie einen anderen Namen f\xC3\xBCr die Sprungmarke."},
    {IDS_RAM_MODULES_WARNING, "WARNUNG!\nEin oder mehrere Modul(e) sollten ins \"RAM\" oder \"DRAM\" \xC3\xBC" "bertragen werden.\nDies ist "
            "jedoch nicht m\xC3\xB6glich, da diese Module nach einem Neustart der SPS verloren gehen w\xC3\xBCrden. Daher werden "
            "diese Module nicht auf die Compact Flash \xC3\xBC" "bertragen.\n\nWollen Sie fortsetzen?"},
    {IDS_USER_MODE_TITLE, "QAP Transfer: Anwendermodus"},
    {IDS_ED_ALL_FILES, "Alle Dateien"},
    {IDS_LIST_CHANGED_OUTSIDE, "Die aktuelle .xcl Datei wurde au\xC3\x9F" "erhalb von QAP Transfer ge\xC3\xA4ndert.\nSoll die Datei aktualisiert "
            "werden?"},
    {IDS_UNTITLED, "Unbenannt"},
};
// Taken from the array, currently 22, so a new text needs only its row and its number. Two of the
// numbers, IDS_ABOUT_RIGHTS and IDS_ED_ALL_FILES, are not defined in menu_main.h but come in
// through the other headers.
const int g_ShellStringCount = COUNT(g_ShellStrings);
