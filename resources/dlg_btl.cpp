// The serial bootstrap-loader transfer: dialogs 210, 211, 212 and their texts.
#include "resources/dlg_btl.h"

namespace {

// Style for controls the keyboard doesn't stop at: labels, value fields, group boxes and progress
// bars. WS_VISIBLE is needed here because a child window without it stays hidden even when its
// dialog is shown.
const DWORD kChild = WS_CHILD | WS_VISIBLE;
// The same with WS_TABSTOP, for controls the user operates. An input or button built on kChild
// instead would be skipped by the Tab key.
const DWORD kTab = WS_CHILD | WS_VISIBLE | WS_TABSTOP;

// The text is empty here, so the code that shows the dialog has to supply it. SS_NOPREFIX keeps an
// ampersand in that text as a character instead of turning it into an underline.
const DlgItemTemplate kWaitingItems[] = {
    {CtlKind::Static, IDC_WAITING_TEXT, "", kChild | SS_CENTER | SS_NOPREFIX, 7, 15, 172, 10},
};

// The null title goes with a style that has no WS_CAPTION. The item count comes from the array's
// size, so a row added to kWaitingItems is counted without a change here; the array has to stand
// above the template for that. The width is the text's 172 plus 7 on either side, 186.
const DlgTemplate kWaitingDialog = {IDD_WAITING, nullptr, WS_POPUP | WS_BORDER | WS_NOTVISIBLE, 186, 38, "MS Sans Serif",
                                    8, kWaitingItems, static_cast<int>(sizeof(kWaitingItems) / sizeof(kWaitingItems[0]))};

// Rows numbered -1 are fixed labels and frames that no code can address by number; the empty
// Static rows have their own numbers so that values can be put in. Number 2 is Windows' IDCANCEL,
// which Escape sends as well. ES_NUMBER lets only digits be typed for CAN ID and node, so a
// hexadecimal ID can't be entered by key. The check box is worded negatively: checked means the
// memory is kept. The letters I, D, S and B are taken as mnemonics, so a new button needs another
// one.
const DlgItemTemplate kTransferItems[] = {
    {CtlKind::GroupBox, -1, "Zielsystem-Information", kChild, 7, 7, 336, 84},
    {CtlKind::Static, IDC_BTL_TARGET_CPU, "", kChild | SS_CENTER | SS_NOPREFIX | SS_SUNKEN, 14, 20, 104, 38},
    {CtlKind::Static, IDC_BTL_TARGET_VERSION, "", kChild | SS_CENTER | SS_NOPREFIX | SS_SUNKEN, 123, 20, 88, 38},
    {CtlKind::Static, IDC_BTL_TARGET_DETAIL, "", kChild | SS_CENTER | SS_NOPREFIX | SS_SUNKEN, 216, 20, 120, 38},
    {CtlKind::ComboBox, IDC_BTL_PORT, "", kTab | WS_VSCROLL | CBS_DROPDOWNLIST, 14, 67, 60, 14},
    {CtlKind::PushButton, IDC_BTL_GET_INFO, "&Info holen", kTab, 80, 67, 60, 14},
    {CtlKind::GroupBox, -1, "Übertragungseinstellungen", kChild, 7, 97, 336, 122},
    {CtlKind::Static, -1, "BS Datei (.s*)", kChild | SS_LEFT, 14, 110, 80, 8},
    {CtlKind::Edit, IDC_BTL_OS_FILE, "", kTab | WS_BORDER | ES_AUTOHSCROLL, 14, 120, 254, 14},
    {CtlKind::PushButton, IDC_BTL_BROWSE, "&Durchsuchen...", kTab, 273, 120, 63, 14},
    {CtlKind::Static, -1, "CPU Typ", kChild | SS_LEFT, 14, 142, 50, 8},
    {CtlKind::Static, IDC_BTL_CPU_TYPE, "", kChild | SS_LEFT | SS_NOPREFIX, 70, 142, 90, 8},
    {CtlKind::Static, -1, "BS-Version", kChild | SS_LEFT, 180, 142, 60, 8},
    {CtlKind::Static, IDC_BTL_OS_VERSION, "", kChild | SS_LEFT | SS_NOPREFIX, 246, 142, 90, 8},
    {CtlKind::Static, -1, "Baudrate", kChild | SS_LEFT, 14, 160, 50, 8},
    {CtlKind::ComboBox, IDC_BTL_BAUD, "", kTab | WS_VSCROLL | CBS_DROPDOWNLIST, 70, 157, 70, 14},
    {CtlKind::Static, -1, "CAN Baudrate", kChild | SS_LEFT, 180, 160, 60, 8},
    {CtlKind::ComboBox, IDC_BTL_CAN_BAUD, "", kTab | WS_VSCROLL | CBS_DROPDOWNLIST, 246, 157, 70, 14},
    {CtlKind::Static, -1, "CAN ID", kChild | SS_LEFT, 14, 180, 50, 8},
    {CtlKind::Edit, IDC_BTL_CAN_ID, "", kTab | WS_BORDER | ES_AUTOHSCROLL | ES_NUMBER, 70, 178, 70, 14},
    {CtlKind::Static, -1, "CAN Knoten", kChild | SS_LEFT, 180, 180, 60, 8},
    {CtlKind::Edit, IDC_BTL_CAN_NODE, "", kTab | WS_BORDER | ES_AUTOHSCROLL | ES_NUMBER, 246, 178, 70, 14},
    {CtlKind::CheckBox, IDC_BTL_NO_ERASE, "Speicher vor der Übertragung des Betriebssystems nicht löschen",
     kTab | BS_AUTOCHECKBOX, 14, 200, 322, 10},
    {CtlKind::PushButton, IDC_BTL_START, "&Start", kTab | BS_DEFPUSHBUTTON, 226, 227, 55, 14},
    {CtlKind::PushButton, 2, "A&bbrechen", kTab, 288, 227, 55, 14},
};

// The size follows from the rows: the frames end at 7 + 336 = 343, which leaves a margin of 7 in
// 350, and the buttons end at 227 + 14 = 241, which leaves 7 in 248. A row added below the second
// frame has to move the buttons and raise the height.
const DlgTemplate kTransferDialog = {IDD_BTL_TRANSFER, "Betriebssystem im Bootstraploader-Modus übertragen",
                                     WS_POPUP | WS_CAPTION | WS_SYSMENU, 350, 248, "MS Sans Serif", 8, kTransferItems,
                                     static_cast<int>(sizeof(kTransferItems) / sizeof(kTransferItems[0]))};

// "Info..." is only the text shown until another is set through IDC_BTL_PROGRESS_TEXT. The button
// is centred by hand, (186 - 50) / 2 = 68, so it has to move when the dialog's width changes.
const DlgItemTemplate kProgressItems[] = {
    {CtlKind::Static, IDC_BTL_PROGRESS_TEXT, "Info...", kChild | SS_LEFT | SS_NOPREFIX, 7, 7, 172, 10},
    {CtlKind::Progress, IDC_BTL_PROGRESS_BAR, "", kChild | WS_BORDER | PBS_SMOOTH, 7, 20, 172, 10},
    {CtlKind::PushButton, 2, "A&bbrechen", kTab, 68, 36, 50, 14},
};

// Without a caption or system menu there is no close box, which leaves the button numbered 2 as
// the visible way to stop.
const DlgTemplate kProgressDialog = {IDD_PROGRESS_BTL, nullptr, WS_POPUP | WS_BORDER, 186, 57, "MS Sans Serif", 8,
                                     kProgressItems, static_cast<int>(sizeof(kProgressItems) / sizeof(kProgressItems[0]))};

}  // namespace

// The templates have internal linkage, so other files reach them only through this table. The
// table itself is const too and would be just as local without the extern declaration in the
// included header.
const DlgTemplate* const g_BtlDialogs[] = {&kWaitingDialog, &kTransferDialog, &kProgressDialog};
// Written by hand, unlike the item counts: a dialog added to the table is not seen by users of
// this count until the number is raised too.
const int g_BtlDialogCount = 3;

// Sorted by number.
const StringTableEntry g_BtlStrings[] = {
    {IDS_BTL_OS_LOADED,
     "Das Betriebsystem wurde auf die SPS geladen.\nStellen Sie am Zielsystem den Modeschalter in 'RUN'-Position und "
     "führen Sie einen Neustart durch."},
    {IDS_BTL_TRANSFER_FAILED, "Übertragung des Betriebssystems fehlgeschlagen."},
    {IDS_BTL_NO_TARGET, "Es konnte keine Verbindung zum Zielsystem hergestellt werden."},
    {IDS_BTL_ERASING, "Speicher wird gelöscht..."},
    {IDS_BTL_INI_MISSING, "Die Datei \"%1\" wurde nicht gefunden."},
    {IDS_BTL_HARDWARE_CONFLICT, "Hardware-Konflikt:\nZielsystem: %1\nAuswahl: %2\n\nWollen Sie wirklich fortsetzen?"},
    {IDS_BTL_RZ847_BAUD,
     "Die  RZ847 SPS unterstützt nur Baudraten bis 57600. Stellen Sie eine andere Übertragungsrate ein."},
    {IDS_BTL_CONNECTION_ERROR, "VERBINDUNGSFEHLER"},
    {IDS_BTL_TRANSFER_ERROR, "ÜBERTRAGUNGSFEHLER"},
    {IDS_BTL_OSFILE_REFUSED, "ÜBERTRAGUNGSFEHLER: Die Betriebssystemdatei \"%1\" wird nicht übertragen: %2"},
    {IDS_BTL_OSFILE_REFUSED_LINE, "ÜBERTRAGUNGSFEHLER: Die Betriebssystemdatei \"%1\" wird nicht übertragen, Zeile %2: "},
    {IDS_BTL_CANCELLED, "VORGANG ABGEBROCHEN"},
};
// Has to be computed in this file, where the array's bound is known. The header declares
// g_BtlStrings without a bound, so sizeof can't be applied to it elsewhere.
const int g_BtlStringCount = static_cast<int>(sizeof(g_BtlStrings) / sizeof(g_BtlStrings[0]));
