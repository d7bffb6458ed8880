// The user-mode window (261) with its menus, the about box (128), their texts and the program's
// version record.
#include "resources/dlg_custommode.h"

#ifndef QAPT_PROJECT_VERSION
// Fallback for a build that passes no version of its own. It must stay a quoted literal, because
// FileVersion and ProductVersion below both take it as their text.
#define QAPT_PROJECT_VERSION "1.0.0"
#endif

namespace {

// Needs a true array: given a pointer it would still compile but yield a wrong number. The cast
// turns the size_t result into the int used for the counts.
#define COUNT(a) static_cast<int>(sizeof(a) / sizeof((a)[0]))

// SS_NOPREFIX keeps an & in a command or status text visible instead of turning it into an
// underline. LVS_OWNERDATA makes the output list a virtual one: it stores no rows and asks its
// parent for the text of each row it draws.
const DlgItemTemplate kCustomModeItems[] = {
    {CtlKind::GroupBox, -1, "Fortschritt", WS_CHILD | WS_VISIBLE, 7, 4, 318, 74},
    {CtlKind::Static, IDC_CM_COMMAND_TEXT, "", WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, 14, 15, 304, 9},
    {CtlKind::Static, -1, "Aktueller Befehl", WS_CHILD | WS_VISIBLE | SS_LEFT, 14, 28, 120, 8},
    {CtlKind::Progress, IDC_CM_COMMAND_PROGRESS, "", WS_CHILD | WS_VISIBLE | WS_BORDER | PBS_SMOOTH, 14, 37, 304, 10},
    {CtlKind::Static, -1, "Gesamtverlauf", WS_CHILD | WS_VISIBLE | SS_LEFT, 14, 51, 120, 8},
    {CtlKind::Progress, IDC_CM_TOTAL_PROGRESS, "", WS_CHILD | WS_VISIBLE | WS_BORDER | PBS_SMOOTH, 14, 60, 304, 10},
    {CtlKind::GroupBox, -1, "Status", WS_CHILD | WS_VISIBLE, 331, 4, 100, 74},
    {CtlKind::Static, IDC_CM_READY, "", WS_CHILD | WS_VISIBLE | SS_CENTER, 336, 32, 90, 16},
    {CtlKind::ListView, IDC_CM_OUTPUT, "",
     WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_OWNERDATA,
     7, 84, 424, 142},
    {CtlKind::GroupBox, IDC_CM_CONNECTION_GROUP, "Verbindungsstatus", WS_CHILD | WS_VISIBLE, 7, 230, 210, 68},
    {CtlKind::Static, IDC_CM_CONNECTION, "OFFLINE", WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, 14, 242, 196, 50},
    {CtlKind::GroupBox, IDC_CM_PLC_GROUP, "SPS-Information", WS_CHILD | WS_VISIBLE, 221, 230, 210, 68},
    {CtlKind::Static, IDC_CM_PLC_INFO, "N/A", WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, 228, 242, 196, 50},
    {CtlKind::PushButton, IDC_CM_STOP, "A&bbrechen", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 191, 304,
     56, 15},
};

// The stop button is centred by hand: (438 - 56) / 2 = 191, so a new width needs a new x there.
const DlgTemplate kCustomModeDialog = {IDD_CUSTOM_MODE, "QAP Transfer: Anwendermodus",
                                       WS_POPUP | WS_CAPTION | WS_SYSMENU, 438, 324, "MS Sans Serif", 8,
                                       kCustomModeItems, COUNT(kCustomModeItems)};

// Button id 1 is IDOK. The read-only edit lets a long text be scrolled and copied but not changed.
const DlgItemTemplate kAboutItems[] = {
    {CtlKind::Icon, -1, "129", WS_CHILD | WS_VISIBLE, 11, 14, 21, 20},
    {CtlKind::Static, IDC_ABOUT_PRODUCT, "", WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, 42, 12, 186, 9},
    {CtlKind::Edit, IDC_ABOUT_TEXT, "",
     WS_CHILD | WS_VISIBLE | WS_BORDER | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | WS_VSCROLL, 42, 26, 186, 58},
    {CtlKind::PushButton, 1, "OK", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON | WS_GROUP, 178, 90, 50, 14},
};

// The literal is split after \x9C because a hex escape takes in every hex digit that follows, and
// the b and e of "ber" are hex digits. The two bytes are the UTF-8 form of the capital U umlaut.
const DlgTemplate kAboutDialog = {IDD_ABOUTBOX, "\xC3\x9C" "ber QAP Transfer", WS_POPUP | WS_CAPTION | WS_SYSMENU, 235,
                                  111, "MS Sans Serif", 8, kAboutItems, COUNT(kAboutItems)};

// The leading 0 marks the heading, which has no command id; the leading 1 marks the entry under
// it.
const MenuItemTemplate kCustomModeMenuItems[] = {
    {0, 0, "&Datei", 0},
    {1, ID_CM_EXIT, "B&eenden", 0},
};
// No split is needed after \xB6 here, since s is not a hex digit.
const MenuItemTemplate kOutputMenuItems[] = {
    {0, 0, "Ausgabe", 0},
    {1, ID_CM_CLEAR_OUTPUT, "&Ausgabe l\xC3\xB6schen", 0},
};
const MenuTemplate kCustomModeMenu = {IDR_CUSTOM_MODE_MENU, kCustomModeMenuItems, COUNT(kCustomModeMenuItems)};
const MenuTemplate kOutputMenu = {IDR_CUSTOM_MODE_OUTPUT_MENU, kOutputMenuItems, COUNT(kOutputMenuItems)};

// "bertragung" needs the same literal split as the about caption, while the r after \xBC in the
// same text ends the escape by itself.
const VersionStringTemplate kVersionStrings[] = {
    {"CompanyName", "QV Automation"},
    {"FileDescription", "QAP Transfer - Software\xC3\xBC" "bertragung f\xC3\xBCr Steuerungen"},
    {"FileVersion", QAPT_PROJECT_VERSION},
    {"InternalName", "QAPTransfer"},
    {"LegalCopyright", "Copyright (C)"},
    {"OriginalFilename", "qaptransfer"},
    {"ProductName", "QAP Transfer"},
    {"ProductVersion", QAPT_PROJECT_VERSION},
};

}  // namespace

// The templates are local to this file, so a dialog left out of this table cannot be reached from
// outside. The header's extern declaration gives the const array external linkage.
const DlgTemplate* const g_CustomModeDialogs[] = {&kCustomModeDialog, &kAboutDialog};
// Exported because other files see the array without its size and cannot apply sizeof to it.
const int g_CustomModeDialogCount = COUNT(g_CustomModeDialogs);
const MenuTemplate* const g_CustomModeMenus[] = {&kCustomModeMenu, &kOutputMenu};
const int g_CustomModeMenuCount = COUNT(g_CustomModeMenus);

// Sorted by number.
const StringTableEntry g_CustomModeStrings[] = {
    {IDS_CUSTOM_MODE_CAPTION, "QAP Transfer: Anwendermodus - %1"},
    {IDS_CUSTOM_MODE_BUSY, "IN BEARBEITUNG"},
    {IDS_CUSTOM_MODE_READY, "BEREIT"},
    {IDS_PCRUNTIME_TOOL_MISSING,
     "Die JT000 Runtime Struktur kann von dieser Programmversion nicht erzeugt werden."},
    {IDS_CF_TOOL_MISSING, "Die Compact Flash kann von dieser Programmversion nicht erstellt werden."},
};
// Follows the table by itself, but a new text must be put in at the place of its number.
const int g_CustomModeStringCount = COUNT(g_CustomModeStrings);

// 0x0407 is German (Germany) and 0x04B0 is 1200, the Unicode code page.
const VersionResourceTemplate g_ProgramVersion = {0x0407, 0x04B0, kVersionStrings, COUNT(kVersionStrings)};
