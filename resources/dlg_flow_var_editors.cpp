// Templates, strings and the IF condition popup of the flow, dialog, variable and controller-service
// editors and of the menu definition editor.
#include "resources/dlg_flow_var_editors.h"

#include "resources/dlg_editors.h"

namespace {

// Has no parentheses and is meant to be joined with further styles by | only. An operator that
// binds tighter, such as &, would act on WS_VISIBLE alone.
#define VIS WS_CHILD | WS_VISIBLE
// Labels that no code has to address take the number -1, which may occur many times in one dialog.
// Give a label a real number as soon as its text or visibility has to change at run time.
#define ST(id, text, x, y, w, h) {CtlKind::Static, id, text, VIS | SS_LEFT, x, y, w, h}
// ES_AUTOHSCROLL lets the text grow past the right edge of the box; without it typing would stop
// where the box is full, which is too short for paths and parameters.
#define ED(id, x, y, w) {CtlKind::Edit, id, "", VIS | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, x, y, w, 12}
// ES_NUMBER refuses typed characters other than digits, so no minus sign or decimal point can be
// entered. Pasted text is not filtered and no range is set, so the reader of the field still has
// to check the value.
#define NUM(id, x, y, w) {CtlKind::Edit, id, "", VIS | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL | ES_NUMBER, x, y, w, 12}
#define NUMR(id, x, y, w) \
  {CtlKind::Edit, id, "", VIS | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL | ES_NUMBER | ES_RIGHT, x, y, w, 12}
// A multi-line text without the want-return style: Enter presses OK, Ctrl+Enter breaks the line.
#define MLE(id, x, y, w, h) \
  {CtlKind::Edit, id, "", VIS | WS_TABSTOP | WS_BORDER | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL, x, y, w, h}
// The user can only choose an entry, not type one. There is no CBS_SORT, unlike in CBE below, so
// entries stay in the order in which they are added and the index of the selection can stand for a
// value.
#define CB(id, x, y, w) {CtlKind::ComboBox, id, "", VIS | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, x, y, w, 14}
// A drop-down box with an edit field that sorts its entries.
#define CBE(id, x, y, w) {CtlKind::ComboBox, id, "", VIS | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWN | CBS_SORT, x, y, w, 14}
#define CK(id, text, x, y, w) {CtlKind::CheckBox, id, text, VIS | WS_TABSTOP | BS_AUTOCHECKBOX, x, y, w, 10}
// WS_GROUP opens a radio group, which runs on through the item list until the next control with
// WS_GROUP. No other macro here sets that style, so a group ends only at the next RBG or at the
// end of the dialog.
#define RBG(id, text, x, y, w) {CtlKind::RadioButton, id, text, VIS | WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON, x, y, w, 10}
// A further choice of the group opened by the last RBG. Automatic radio buttons clear the others
// of their group, so an RB put before its RBG would join the wrong group.
#define RB(id, text, x, y, w) {CtlKind::RadioButton, id, text, VIS | BS_AUTORADIOBUTTON, x, y, w, 10}
#define GB(id, text, x, y, w, h) {CtlKind::GroupBox, id, text, VIS, x, y, w, h}
#define PB(id, text, x, y, w) {CtlKind::PushButton, id, text, VIS | WS_TABSTOP, x, y, w, 14}
// Leaves out VIS on purpose of the style: the button starts hidden and has to be shown by code. It
// keeps WS_TABSTOP, so it takes its place in the tab order once it is visible.
#define PBH(id, text, x, y, w) {CtlKind::PushButton, id, text, WS_CHILD | WS_NOTVISIBLE | WS_TABSTOP, x, y, w, 14}
// The default button is the one that Enter presses while the focus is on a control that does not
// use the key itself. A dialog should have one at most.
#define DEF(id, text, x, y, w) {CtlKind::PushButton, id, text, VIS | WS_TABSTOP | BS_DEFPUSHBUTTON, x, y, w, 14}
// The text is not a caption but the number of IDI_POPUP_BUTTON, 201, written as a string. If the
// icon is renumbered, this literal must follow by hand.
#define ICONBTN(id, x, y) {CtlKind::PushButton, id, "201", VIS | WS_TABSTOP | BS_ICON, x, y, 16, 14}
#define ICON(id, x, y) {CtlKind::Icon, id, "0", VIS | SS_ICON, x, y, 20, 20}
// The caller's style decides what the control shows: DTS_SHORTDATEFORMAT makes it a date field,
// DTS_TIMEFORMAT a time field with up and down arrows.
#define DTP(id, style, x, y, w) {CtlKind::DateTime, id, "", VIS | WS_TABSTOP | style, x, y, w, 14}
// Expands to two initializers, the array and its number of entries. It needs the array itself:
// with a pointer, sizeof would give the pointer's size and a wrong count.
#define ITEMS(a) a, static_cast<int>(sizeof(a) / sizeof(a[0]))
// ITEMS fills the last two fields of the template at once, so the count follows by itself when an
// item is added. WS_SYSMENU puts the close button into the caption, which acts like Cancel.
#define DLG(id, caption, cx, cy, items) {id, caption, WS_POPUP | WS_CAPTION | WS_SYSMENU, cx, cy, "MS Sans Serif", 8, ITEMS(items)}
// Expands to two items, so it stands in a list like a single entry. The numbers 1 and 2 are IDOK
// and IDCANCEL, which Windows sends for Enter and Esc. OK ends at 7 + 14 = 21 and Cancel begins 3
// units below. A dialog that uses this is x + 57 wide: 50 for the button and 7 for the margin.
#define OKCANCEL_RIGHT(x) DEF(1, "OK", x, 7, 50), PB(2, "Abbrechen", x, 24, 50)
// The same pair side by side. Cancel ends at x + 60 + 50, so with x = 203 the row ends at 313 and
// a margin of 7 gives the dialog width of 320. The height is y + 14 + 7, for example 59 for y =
// 38.
#define OKCANCEL_BELOW(x, y) DEF(1, "OK", x, y, 50), PB(2, "Abbrechen", x + 60, y, 50)
// Belongs under each MLE field, where Enter presses OK instead of breaking the line. The umlaut is
// written as its UTF-8 bytes C3 BC, as in all texts here, so the source file stays plain ASCII.
#define CRLF_HINT(x, y) ST(-1, "Hinweis: Verwende STRG + EINGABE f\xC3\xBCr Zeilenumbruch", x, y, 240, 8)

// ---- flow control ----
const DlgItemTemplate kLabelItems[] = {
    GB(-1, "Sprungmarkenbezeichnung", 7, 4, 180, 30),
    ED(IDC_LABEL_NAME, 14, 15, 166),
    OKCANCEL_RIGHT(197),
};
// The box accepts typed text as well as an entry of its list, so a jump can name a label that the
// list does not hold.
const DlgItemTemplate kGotoItems[] = {
    ST(-1, "Name der Sprungmarke", 7, 7, 180, 8),
    CBE(IDC_JUMP_LABEL, 7, 17, 180),
    OKCANCEL_RIGHT(197),
};
// Uses IDC_JUMP_LABEL like the GOTO editor, so the same code can fill and read the label box of
// both. The icon button starts at 171, 4 units after the end of the condition field at 7 + 160.
const DlgItemTemplate kIfGotoItems[] = {
    ST(-1, "Vergleichswert", 7, 7, 180, 8),
    ED(IDC_IF_CONDITION, 7, 17, 160),
    ICONBTN(IDC_IF_CONDITION_BUTTON, 171, 16),
    ST(-1, "Sprungmarkenbezeichnung", 7, 36, 180, 8),
    CBE(IDC_JUMP_LABEL, 7, 46, 180),
    OKCANCEL_RIGHT(197),
};
const DlgItemTemplate kCallItems[] = {
    ST(-1, "Dateiname (*.bat, *.exe)", 7, 7, 240, 8),
    ED(IDC_VAR_FILE, 7, 17, 240),
    PB(IDC_ED_BROWSE, "&Durchsuchen...", 253, 16, 60),
    ST(-1, "Parameter", 7, 36, 240, 8),
    ED(IDC_CALL_PARAMETERS, 7, 46, 240),
    CK(IDC_CALL_HIDE_WINDOW, "&Fenster der aufgerufenen Anwendung verstecken", 7, 64, 240),
    OKCANCEL_BELOW(203, 82),
};
const DlgItemTemplate kIncludeItems[] = {
    ST(-1, "XCL-Datei", 7, 7, 240, 8),
    ED(IDC_VAR_FILE, 7, 17, 240),
    PB(IDC_ED_BROWSE, "&Durchsuchen...", 253, 16, 60),
    OKCANCEL_BELOW(203, 38),
};
// The literal is split after the umlaut because a hex escape takes in every hex digit that
// follows: the c of the next part would otherwise be read as part of \xBC. The compiler joins the
// two parts again.
const DlgItemTemplate kSetReturnCodeItems[] = {
    ST(-1, "R\xC3\xBC" "ckgabewert", 7, 9, 60, 8),
    NUM(IDC_RETURN_CODE, 70, 7, 70),
    OKCANCEL_RIGHT(153),
};

// ---- dialog commands ----
const DlgItemTemplate kRemarkItems[] = {
    ED(IDC_REMARK_TEXT, 7, 9, 250),
    OKCANCEL_RIGHT(265),
};
const DlgItemTemplate kMessageItems[] = {
    ED(IDC_MESSAGE_TEXT, 7, 9, 250),
    OKCANCEL_RIGHT(265),
};
const DlgItemTemplate kTitleItems[] = {
    ED(IDC_TITLE_TEXT, 7, 9, 250),
    OKCANCEL_RIGHT(265),
};
// The seconds field has the same number and place as in the service function editor further down,
// so both can share the code that reads it. The field is right-aligned to stand next to its unit.
const DlgItemTemplate kWaitItems[] = {
    GB(-1, "Wartezeit", 7, 4, 130, 30),
    NUMR(IDC_SECONDS, 14, 15, 70),
    ST(-1, "Sek", 90, 17, 40, 8),
    OKCANCEL_RIGHT(147),
};
const DlgItemTemplate kChoiceItems[] = {
    ST(-1, "Text", 7, 7, 240, 8),
    MLE(IDC_MULTILINE_TEXT, 7, 17, 250, 40),
    CRLF_HINT(7, 60),
    ST(-1, "Auswahlm\xC3\xB6glichkeiten", 7, 75, 240, 8),
    ED(IDC_CHOICE_CHOICES, 7, 85, 250),
    ST(-1, "Eine durch Kommas getrennte Liste oder Bereiche, z. B. \"1, 2, 3\", \"1-5, 9\" oder \"Y, N\"", 7, 101,
       310, 8),
    OKCANCEL_RIGHT(265),
};
// Both drop-down lists start empty, since an item holds no list entries; code has to fill them
// before the dialog can be used. The icon also has its own number, so it can be exchanged to match
// the chosen type.
const DlgItemTemplate kMessageBoxItems[] = {
    ST(-1, "Message Box Typ", 7, 7, 120, 8),
    CB(IDC_MB_TYPE, 7, 17, 130),
    ICON(IDC_MB_ICON, 150, 12),
    ST(-1, "Text", 7, 38, 240, 8),
    MLE(IDC_MULTILINE_TEXT, 7, 48, 250, 40),
    CRLF_HINT(7, 91),
    ST(-1, "Titel", 7, 105, 240, 8),
    ED(IDC_TITLE_TEXT, 7, 115, 250),
    ST(-1, "Message Box Schaltfl\xC3\xA4" "che", 7, 133, 240, 8),
    CB(IDC_MB_BUTTONS, 7, 143, 130),
    OKCANCEL_RIGHT(265),
};
// The name field is indented to 19 under its check box at 7 to show that it depends on it. The
// template itself links nothing: enabling and disabling the field is up to the code behind the
// dialog.
const DlgItemTemplate kInputBoxItems[] = {
    ST(-1, "Text", 7, 7, 240, 8),
    MLE(IDC_MULTILINE_TEXT, 7, 17, 250, 40),
    CRLF_HINT(7, 60),
    ST(-1, "Titel", 7, 74, 240, 8),
    ED(IDC_TITLE_TEXT, 7, 84, 250),
    ST(-1, "Standardwert", 7, 101, 240, 8),
    ED(IDC_IB_DEFAULT, 7, 111, 250),
    CK(IDC_SAVE_RESULT, "&Ergebnis in Variable speichern", 7, 130, 240),
    ST(-1, "Variablenname", 19, 146, 60, 8),
    ED(IDC_VAR_NAME, 82, 144, 175),
    OKCANCEL_RIGHT(265),
};
const DlgItemTemplate kSetVarItems[] = {
    ST(-1, "Variablenname", 7, 9, 65, 8),
    ED(IDC_VAR_NAME, 75, 7, 180),
    ST(-1, "Variablenwert", 7, 27, 65, 8),
    ED(IDC_SETVAR_VALUE, 75, 25, 180),
    OKCANCEL_RIGHT(265),
};
const DlgItemTemplate kGetVarItems[] = {
    ST(-1, "Variablenname", 7, 9, 65, 8),
    ED(IDC_VAR_NAME, 75, 7, 180),
    OKCANCEL_RIGHT(265),
};
const DlgItemTemplate kCompareItems[] = {
    ST(-1, "Vergleichstyp:", 7, 9, 65, 8),
    CB(IDC_CMP_TYPE, 75, 7, 120),
    ST(-1, "Wert 1", 7, 27, 65, 8),
    ED(IDC_CMP_VALUE1, 75, 25, 180),
    ST(-1, "Wert 2", 7, 45, 65, 8),
    ED(IDC_CMP_VALUE2, 75, 43, 180),
    OKCANCEL_RIGHT(265),
};
// The check box reaches to 277, so the buttons stand at 285 here instead of the usual 265, and the
// dialog is 342 wide instead of 322.
const DlgItemTemplate kCustomModeItems[] = {
    CK(IDC_CUSTOM_ONLINE_STATUS, "Online &Status anzeigen   (Verbindungsstatus und SPS Informationen)", 7, 9, 270),
    OKCANCEL_RIGHT(285),
};
const DlgItemTemplate kStartQapManItems[] = {
    RBG(IDC_QAPMAN_INSTALLED, "&Installierten QAP Manager starten", 7, 9, 170),
    RB(IDC_QAPMAN_LOCAL, "&Lokalen QAP Manager starten", 7, 24, 170),
    OKCANCEL_RIGHT(187),
};

// ---- variables ----
#define TASK_VAR_TYPE                                       \
  ST(-1, "Taskname", 7, 9, 65, 8), ED(IDC_VAR_TASK, 75, 7, 100), \
      ST(-1, "Variablenname", 7, 27, 65, 8), ED(IDC_VAR_NAME, 75, 25, 180), \
      ST(-1, "Datentyp", 7, 45, 65, 8), CB(IDC_VAR_TYPE, 75, 43, 100)
// TASK_VAR_TYPE puts in six items, three labels with their controls, and ends at 43 + 14 = 57.
// What follows must start below that. The macro has no comma at its end, so the list supplies it.
const DlgItemTemplate kReadVariableItems[] = {
    TASK_VAR_TYPE,
    CK(IDC_SAVE_RESULT, "&Ergebnis in Datei speichern", 7, 64, 200),
    ED(IDC_VAR_FILE, 19, 78, 170),
    PB(IDC_ED_BROWSE, "&Durchsuchen...", 195, 77, 60),
    RBG(IDC_RV_APPEND, "&An bestehende Datei anh\xC3\xA4ngen", 19, 96, 236),
    RB(IDC_RV_NEW_FILE, "I&mmer eine neue Datei erstellen", 19, 110, 236),
    OKCANCEL_RIGHT(265),
};
// The two radio buttons are one group although the value field stands between them, because that
// field has no WS_GROUP. The order is deliberate for the keyboard: Tab follows the list, so each
// choice is followed by its own field.
const DlgItemTemplate kWriteVariableItems[] = {
    TASK_VAR_TYPE,
    RBG(IDC_WV_FROM_VALUE, "&Folgenden Wert verwenden:", 7, 64, 110),
    ED(IDC_WV_VALUE, 120, 63, 135),
    RB(IDC_WV_FROM_FILE, "&Lese Wert aus Datei:", 7, 82, 110),
    ED(IDC_VAR_FILE, 120, 81, 135),
    PB(IDC_ED_BROWSE, "&Durchsuchen...", 195, 97, 60),
    OKCANCEL_RIGHT(265),
};
// IDC_MULTILINE_TEXT is a single-line ED field here, not an MLE as in the other editors with this
// number. It cannot show line breaks, and so the hint about Ctrl+Enter is missing as well.
const DlgItemTemplate kWriteVariableUserItems[] = {
    TASK_VAR_TYPE,
    ST(-1, "Text, der angezeigt werden soll", 7, 63, 240, 8),
    ED(IDC_MULTILINE_TEXT, 7, 73, 248),
    OKCANCEL_RIGHT(265),
};
// The four kinds are listed first, one after the other, while the task field is placed between the
// first two on the screen, at 22. Position and tab order are independent. The two browse buttons
// have different access keys, D for the template and R for the output file, so that each can be
// reached by Alt.
const DlgItemTemplate kVariableListItems[] = {
    RBG(IDC_VL_KIND_LOCAL, "Alle, im angegebenen Task verwendeten Variablen", 7, 9, 200),
    RB(IDC_VL_KIND_GLOBAL, "Globale Variablen", 7, 39, 200),
    RB(IDC_VL_KIND_ALL, "Alle globalen und lokalen Variablen", 7, 54, 200),
    RB(IDC_VL_KIND_FILE, "Vorlagedatei verwenden", 7, 69, 200),
    ST(-1, "Taskname", 19, 24, 50, 8),
    ED(IDC_VAR_TASK, 70, 22, 100),
    ED(IDC_VL_TEMPLATE, 19, 82, 200),
    PB(IDC_VL_BROWSE_TEMPLATE, "&Durchsuchen...", 225, 81, 60),
    CK(IDC_VL_SAVE, "Variablenliste in Datei speichern", 7, 102, 200),
    ED(IDC_VAR_FILE, 19, 115, 200),
    PB(IDC_ED_BROWSE, "Du&rchsuchen...", 225, 114, 60),
    OKCANCEL_RIGHT(295),
};
// Has the same controls, numbers and positions as the include, error log book and snapshot
// editors; only the label above the field differs. Keep the four alike if one is moved.
const DlgItemTemplate kWriteVariableListItems[] = {
    ST(-1, "Dateiname", 7, 7, 240, 8),
    ED(IDC_VAR_FILE, 7, 17, 240),
    PB(IDC_ED_BROWSE, "&Durchsuchen...", 253, 16, 60),
    OKCANCEL_BELOW(203, 38),
};
// The shared file field holds the template file here and not an output file. The period is in
// milliseconds, unlike the Wait and service function fields, which take seconds.
const DlgItemTemplate kVariableWatchItems[] = {
    ST(-1, "Vorlagedatei", 7, 7, 240, 8),
    ED(IDC_VAR_FILE, 7, 17, 240),
    PB(IDC_ED_BROWSE, "&Durchsuchen...", 253, 16, 60),
    ST(-1, "Refresh-Zeit (ms)", 7, 38, 70, 8),
    NUM(IDC_WATCH_PERIOD, 80, 36, 70),
    OKCANCEL_BELOW(203, 56),
};

// ---- controller services ----
const DlgItemTemplate kServiceFunctionItems[] = {
    GB(-1, "Timeout", 7, 4, 130, 30),
    NUMR(IDC_SECONDS, 14, 15, 70),
    ST(-1, "Sek", 90, 17, 40, 8),
    OKCANCEL_RIGHT(147),
};
// Date and time are two separate radio groups, each opened by its own RBG. Without the second
// WS_GROUP all four buttons would form one group, and choosing the PC time would clear the choice
// made for the date.
const DlgItemTemplate kSetDateAndTimeItems[] = {
    GB(-1, "Datum", 7, 4, 226, 46),
    RBG(IDC_DT_OWN_DATE, "Benutzerdefiniertes Datum", 14, 16, 110),
    RB(IDC_DT_PC_DATE, "PC Datum", 14, 32, 110),
    DTP(IDC_DT_DATE, DTS_SHORTDATEFORMAT, 132, 14, 94),
    PB(IDC_DT_READ_DATE, "PC &Datum auslesen", 132, 31, 94),
    GB(-1, "Zeit", 7, 54, 226, 46),
    RBG(IDC_DT_OWN_TIME, "Benutzerdefinierte Zeit", 14, 66, 110),
    RB(IDC_DT_PC_TIME, "PC Zeit", 14, 82, 110),
    DTP(IDC_DT_TIME, DTS_TIMEFORMAT, 132, 64, 94),
    PB(IDC_DT_READ_TIME, "PC &Zeit auslesen", 132, 81, 94),
    OKCANCEL_RIGHT(243),
};
// IDC_HW_DESCRIPTION has the value 1266, which is a radio button in the ReadVariable editor. That
// works only because the two are never in the same dialog.
const DlgItemTemplate kHWInfoItems[] = {
    ST(-1, "Beschreibungs-String", 7, 7, 240, 8),
    ED(IDC_HW_DESCRIPTION, 7, 17, 240),
    ST(-1, "Beispiele: \"ALL\" alle Module, \"Family\" die Steuerungsfamilie,", 7, 33, 306, 8),
    ST(-1, "\"SL0\" das Modul in Steckplatz 0, \"SL3.SS1\" ein Modul in einem Untersteckplatz", 7, 42, 306, 8),
    CK(IDC_HW_SAVE, "Hardwareinformation in Datei speichern", 7, 58, 240),
    ED(IDC_VAR_FILE, 19, 72, 228),
    PB(IDC_ED_BROWSE, "&Durchsuchen", 253, 71, 60),
    OKCANCEL_BELOW(203, 92),
};
const DlgItemTemplate kReadErrorLogBookItems[] = {
    ST(-1, "Dateiname", 7, 7, 240, 8),
    ED(IDC_VAR_FILE, 7, 17, 240),
    PB(IDC_ED_BROWSE, "&Durchsuchen...", 253, 16, 60),
    OKCANCEL_BELOW(203, 38),
};
const DlgItemTemplate kSnapShotItems[] = {
    ST(-1, "Snapshot Datei", 7, 7, 240, 8),
    ED(IDC_VAR_FILE, 7, 17, 240),
    PB(IDC_ED_BROWSE, "&Durchsuchen...", 253, 16, 60),
    OKCANCEL_BELOW(203, 38),
};
// The label above the module field is empty and has its own number because its text depends on the
// logger type and is set at run time. The field spans 7 to 323 and so covers the place of the
// hidden browse button, 263 to 323. When the button is shown the field has to become narrower, for
// example 250 like the output field.
const DlgItemTemplate kLoggerItems[] = {
    ST(-1, "Logger Modultyp", 7, 7, 200, 8),
    CB(IDC_LOGGER_KIND, 7, 17, 200),
    ST(IDC_LOGGER_MODULE_LABEL, "", 7, 36, 250, 8),
    ED(IDC_LOGGER_MODULE, 7, 46, 316),
    PBH(IDC_LOGGER_BROWSE_MODULE, "Du&rchsuchen...", 263, 45, 60),
    ST(-1, "Ausgabeformat", 7, 64, 200, 8),
    CB(IDC_LOGGER_FORMAT, 7, 74, 80),
    ST(-1, "Pfad f\xC3\xBCr Ausgbedatei", 7, 92, 250, 8),
    ED(IDC_LOGGER_OUTPUT, 7, 102, 250),
    PB(IDC_ED_BROWSE, "&Durchsuchen...", 263, 101, 60),
    OKCANCEL_BELOW(213, 122),
};

// ---- menu definition ----
const DlgItemTemplate kMenuDefinitionItems[] = {
    ST(-1, "Men\xC3\xBCname", 7, 7, 250, 8),
    CBE(IDC_MENU_NAME, 7, 17, 253),
    ST(-1, "Kommando", 7, 36, 250, 8),
    ED(IDC_MENU_COMMAND, 7, 46, 233),
    ICONBTN(IDC_MENU_COMMAND_BUTTON, 244, 45),
    CK(IDC_MENU_CONN_ONLY, "&Men\xC3\xBCpunkt nur dann aktiv, wenn g\xC3\xBCltige Verbindung besteht", 7, 64, 300),
    DEF(1, "OK", 270, 7, 50),
    PB(2, "Abbrechen", 270, 24, 50),
};

// The width follows from the button column: 197 + 50 + 7 = 254. If a button column is moved, the
// width here has to be changed with it.
const DlgTemplate kLabel = DLG(IDD_LABEL, "Sprungmarke", 254, 40, kLabelItems);
const DlgTemplate kGoto = DLG(IDD_GOTO, "GOTO", 254, 45, kGotoItems);
const DlgTemplate kIfGoto = DLG(IDD_IF_GOTO, "IF -> GOTO", 254, 67, kIfGotoItems);
// The height follows from the button row: 82 + 14 + 7 = 103.
const DlgTemplate kCall = DLG(IDD_CALL, "Ausf\xC3\xBChrbare Datei aufrufen", 320, 103, kCallItems);
const DlgTemplate kInclude = DLG(IDD_INCLUDE, "XCL-Datei einbinden", 320, 59, kIncludeItems);
const DlgTemplate kSetReturnCode = DLG(IDD_SET_RETURN_CODE, "R\xC3\xBC" "ckgabewert setzen", 210, 45, kSetReturnCodeItems);
const DlgTemplate kRemark = DLG(IDD_REMARK, "Kommentar", 322, 45, kRemarkItems);
const DlgTemplate kMessage = DLG(IDD_MESSAGE, "Nachricht eingeben", 322, 45, kMessageItems);
const DlgTemplate kTitle = DLG(IDD_TITLE, "Titel eingeben", 322, 45, kTitleItems);
const DlgTemplate kWait = DLG(IDD_WAIT, "Warten", 204, 45, kWaitItems);
const DlgTemplate kChoice = DLG(IDD_CHOICE, "Auswahl", 322, 116, kChoiceItems);
// The lowest control sets the height here, not the buttons: the list at 143 is 14 high, and with
// the margin of 7 that makes 164.
const DlgTemplate kMessageBox = DLG(IDD_MESSAGE_BOX, "Message Box", 322, 164, kMessageBoxItems);
const DlgTemplate kInputBox = DLG(IDD_EDIT_INPUT_BOX, "Eingabefenster", 322, 163, kInputBoxItems);
const DlgTemplate kSetVar = DLG(IDD_SET_VAR, "Variablenwert setzen", 322, 45, kSetVarItems);
const DlgTemplate kGetVar = DLG(IDD_GET_VAR, "Variablenwert ermitteln", 322, 45, kGetVarItems);
const DlgTemplate kCompare = DLG(IDD_COMPARE, "Vergleichen", 322, 63, kCompareItems);
const DlgTemplate kCustomMode = DLG(IDD_CUSTOM_MODE_SETTINGS, "Einstellungen f\xC3\xBCr Anwendermodus", 342, 45, kCustomModeItems);
const DlgTemplate kStartQapMan = DLG(IDD_START_QAP_MANAGER, "QAP Manager starten", 244, 45, kStartQapManItems);
const DlgTemplate kReadVariable = DLG(IDD_READ_VARIABLE, "Variable lesen", 322, 127, kReadVariableItems);
const DlgTemplate kWriteVariable = DLG(IDD_WRITE_VARIABLE, "Variable schreiben", 322, 118, kWriteVariableItems);
const DlgTemplate kWriteVariableUser = DLG(IDD_EDIT_WRITE_VARIABLE_USER, "Variablen mit Anwendereingabe schreiben", 322, 92,
                                           kWriteVariableUserItems);
const DlgTemplate kVariableList = DLG(IDD_VARIABLE_LIST, "Variablenliste", 352, 136, kVariableListItems);
// The split after the first letter is needed: the b that follows is a hex digit and would be taken
// into the escape.
const DlgTemplate kWriteVariableList = DLG(IDD_WRITE_VARIABLE_LIST_TO_PLC, "\xC3\x9C" "bertrage Variablenlistendatei auf CPU",
                                           320, 59, kWriteVariableListItems);
const DlgTemplate kVariableWatch = DLG(IDD_EDIT_VARIABLE_WATCH, "Variablen Watch", 320, 77, kVariableWatchItems);
// One template serves the cold start, warm start, diagnose and stop services, which have their own
// names in the string table and their own help topics. The caption is therefore a general one that
// fits each of them.
const DlgTemplate kServiceFunction = DLG(IDD_SERVICE_FUNCTION, "Servicefunktion", 204, 45, kServiceFunctionItems);
// 54 + 46 + 7 = 107: the lower group box sets the height.
const DlgTemplate kSetDateAndTime = DLG(IDD_SET_DATE_AND_TIME, "Datum und Zeit setzen", 300, 107, kSetDateAndTimeItems);
const DlgTemplate kHWInfo = DLG(IDD_HW_INFO, "Hardware-Information", 320, 113, kHWInfoItems);
const DlgTemplate kReadErrorLogBook = DLG(IDD_READ_ERROR_LOG_BOOK, "Fehlerlogbuch lesen", 320, 59, kReadErrorLogBookItems);
const DlgTemplate kSnapShot = DLG(IDD_SNAPSHOT, "Snapshot", 320, 59, kSnapShotItems);
const DlgTemplate kLogger = DLG(IDD_LOGGER, "Logger", 330, 143, kLoggerItems);
// Without the split the escape would swallow d, e and f and read as \xBCdef, which does not fit
// into a char.
const DlgTemplate kMenuDefinition = DLG(IDD_MENU_DEFINITION, "Men\xC3\xBC" "definition", 327, 82, kMenuDefinitionItems);

// A popup has no command of its own, so its number is 0.
#define POPUP(level, text) {level, 0, text, 0}
#define ITEM(level, id, text) {level, id, text, 0}
// A flat list in which the level gives the nesting: the three commands at level 1 belong to the
// popup at level 0 before them. An entry put in front of the popup would lose its parent.
const MenuItemTemplate kIfConditionItems[] = {
    POPUP(0, "Bedingung"),
    ITEM(1, ID_IF_CONDITION_OK, "&OK"),
    ITEM(1, ID_IF_CONDITION_JUMP_ALWAYS, "&Sprung immer ausf\xC3\xBChren"),
    ITEM(1, ID_IF_CONDITION_ERROR_NUMBER, "&Fehlernummer"),
};
const MenuTemplate kIfConditionMenu = {IDR_IF_CONDITION, kIfConditionItems,
                                       static_cast<int>(sizeof(kIfConditionItems) / sizeof(kIfConditionItems[0]))};

}  // namespace

// The templates above are in an unnamed namespace, so this table is their only way out; a template
// that is not entered here cannot be found from another file. A const array is local to its file
// by default, and only the extern declaration in the included header makes this one visible to the
// linker.
const DlgTemplate* const g_FlowVarEditorDialogs[] = {
    &kLabel,         &kGoto,          &kIfGoto,         &kCall,          &kInclude,         &kSetReturnCode,
    &kRemark,        &kMessage,       &kTitle,          &kWait,          &kChoice,          &kMessageBox,
    &kInputBox,      &kSetVar,        &kGetVar,         &kCompare,       &kCustomMode,      &kStartQapMan,
    &kReadVariable,  &kWriteVariable, &kWriteVariableUser, &kVariableList, &kWriteVariableList, &kVariableWatch,
    &kServiceFunction, &kSetDateAndTime, &kHWInfo,      &kReadErrorLogBook, &kSnapShot,     &kLogger,
    &kMenuDefinition,
};
const int g_FlowVarEditorDialogCount = static_cast<int>(sizeof(g_FlowVarEditorDialogs) / sizeof(g_FlowVarEditorDialogs[0]));

const MenuTemplate* const g_FlowVarEditorMenus[] = {&kIfConditionMenu};
// This count is written by hand, unlike the two computed with sizeof. Raise it together with the
// table when a second menu is added.
const int g_FlowVarEditorMenuCount = 1;

// Sorted by number.
const StringTableEntry g_FlowVarEditorStrings[] = {
    {IDS_FILTER_CALL, "Batchdateien (*.bat)|*.bat|EXE-Dateien (*.exe)|*.exe||"},
    {IDS_FILTER_LOGGER_JTL, "Logger Daten (*.jtl)|*.jtl||"},
    {IDS_LOGGER_MODULE_NAME, "Name des Loggermodules auf der SPS"},
    {IDS_LOGGER_QV_PATH, "Pfad auf die .qv Datei"},
    {IDS_LOGGER_NO_QV_FILE,
     "Kein .qv Dateiname angegeben.\nBitte den Namen einer .qv Datei eingeben, um den Vorgang fortzusetzen."},
    {IDS_FILTER_LOGGER_CSV, "Logger Daten (*.csv)|*.csv||"},
    {IDS_FILTER_LOGGER_HTML, "Logger Daten (*.html)|*.html||"},
    {IDS_LOGGER_NO_OUTPUT,
     "Kein Name f\xC3\xBCr die Ausgabedatei angegeben.\nBitte geben Sie einen Namen f\xC3\xBCr diese Datei an, um den "
     "Vorgang fortzusetzen."},
    {IDS_LOGGER_NO_MODULE,
     "Kein Logger Modulname angegeben.\nBitte geben Sie einen Namen f\xC3\xBCr das Modul an, um den Vorgang "
     "fortzusetzen."},
    {IDS_FILTER_TEMPLATE, "Vorlagedatei (*.tpl)|*.tpl|Textdateien (*.txt)|*.txt|Alle Dateien (*.*)|*.*||"},
    {IDS_FILTER_LOGBOOK, "Logbuch-Ausgabedatei (*.csv)|*.csv||"},
    {IDS_SNAPSHOT_FILES, "QAP Snapshot Dateien"},
    {IDS_SERVICE_COLDSTART, "Kaltstart"},
    {IDS_SERVICE_WARMSTART, "Warmstart"},
    {IDS_SERVICE_DIAGNOSE, "Diagnose"},
    {IDS_SERVICE_STOP, "Stopp"},
};
// The filter texts alternate description and pattern, separated by |, and end in ||.
// IDS_FILTER_CALL thus offers two choices, *.bat and *.exe. Keep the pairs complete when adding
// one, as a missing part would shift all that follow.
const int g_FlowVarEditorStringCount = static_cast<int>(sizeof(g_FlowVarEditorStrings) / sizeof(g_FlowVarEditorStrings[0]));
