// Dialog templates of the variable watch and its change-value dialog.
#include "resources/dlg_variables.h"

namespace {

// Describes the variable watch, the small dialog that changes one value, and the pictures that go
// with them. The watch shows its variables in a LVS_OWNERDATA list, which keeps no text of its own
// and requests it from the owner when drawing. Below it three buttons let the run go on, close the
// watch and go on, or abort; the first is the default, so Enter continues the run and does not end
// it. Dialogs and pictures are published through separate counted tables.
const DlgItemTemplate kWatchItems[] = {
    {CtlKind::ListView, IDC_WATCH_LIST, "",
     WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_OWNERDATA,
     0, 0, 365, 195},
    {CtlKind::PushButton, IDC_WATCH_CONTINUE, "Ablauf &fortsetzen", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 5, 200, 85,
     25},
    {CtlKind::PushButton, IDC_WATCH_CLOSE, "Watch sch&ließen und\nAblauf fortsetzen", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 135,
     200, 85, 25},
    {CtlKind::PushButton, IDC_WATCH_ABORT, "&Ablauf abbrechen", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 270, 200, 85, 25},
};

// WS_THICKFRAME and WS_MAXIMIZEBOX let the user resize the window, so the item positions hold for
// the opening size of 365 by 230 only. A template does not move its controls, so following a new
// size is up to the dialog's code.
const DlgTemplate kWatchDialog = {IDD_VARIABLE_WATCH, "Variablen Watch",
                                  WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MAXIMIZEBOX, 365, 230,
                                  "MS Sans Serif", 8, kWatchItems,
                                  static_cast<int>(sizeof(kWatchItems) / sizeof(kWatchItems[0]))};

// The name has a static of its own below the fixed heading, so it can be set at run time without
// touching the heading. OK is the default button, so Enter accepts the value.
const DlgItemTemplate kChangeItems[] = {
    {CtlKind::GroupBox, -1, "", WS_CHILD | WS_VISIBLE, 5, 0, 240, 60},
    {CtlKind::Static, -1, "Wert der Variablen ändern:", WS_CHILD | WS_VISIBLE | SS_LEFT, 15, 10, 220, 8},
    {CtlKind::Static, IDC_CHANGE_NAME, "", WS_CHILD | WS_VISIBLE | SS_LEFT, 15, 20, 220, 10},
    {CtlKind::Edit, IDC_CHANGE_VALUE, "", WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 15, 40, 220, 12},
    {CtlKind::PushButton, IDOK, "&OK", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 10, 65, 55, 15},
    {CtlKind::PushButton, IDCANCEL, "A&bbrechen", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 185, 65, 55, 15},
};

const DlgTemplate kChangeDialog = {IDD_CHANGE_VARIABLE_VALUE, "Variablenwert ändern", WS_POPUP | WS_CAPTION | WS_SYSMENU, 250, 85,
                                   "MS Sans Serif", 8, kChangeItems,
                                   static_cast<int>(sizeof(kChangeItems) / sizeof(kChangeItems[0]))};

// The pictures' header in the XPM text form: 16 x 16 pixels, one character each.
#define WATCH_ICON_COLOURS "16 16 8 1", ". c None", "k c #000000", "w c #FFFFFF", "s c #808080", \
    "r c #C80000", "g c #009600", "b c #0000C8", "y c #E6C800"
// A watched row whose value arrives: a green tick.
const char* const kValueRows[] = {
    WATCH_ICON_COLOURS,
    "................", "................", "..............g.", ".............gg.",
    "............ggg.", "...........ggg..", "..g.......ggg...", "..gg.....ggg....",
    "..ggg...ggg.....", "...ggg.ggg......", "....ggggg.......", ".....ggg........",
    "......g.........", "................", "................", "................",
};
// A row without a value ("N/A"): a red cross.
const char* const kNoValueRows[] = {
    WATCH_ICON_COLOURS,
    "................", "................", "..rr........rr..", "..rrr......rrr..",
    "...rrr....rrr...", "....rrr..rrr....", ".....rrrrrr.....", "......rrrr......",
    "......rrrr......", ".....rrrrrr.....", "....rrr..rrr....", "...rrr....rrr...",
    "..rrr......rrr..", "..rr........rr..", "................", "................",
};
// The window: an eye over a list.
const char* const kWindowRows[] = {
    WATCH_ICON_COLOURS,
    "................", "................", ".....kkkkkk.....", "...kkwwwwwwkk...",
    "..kwwwwbbwwwwk..", ".kwwwwbkkbwwwwk.", ".kwwwwbkkbwwwwk.", "..kwwwwbbwwwwk..",
    "...kkwwwwwwkk...", ".....kkkkkk.....", "................", ".ssssssssssssss.",
    ".swwwwwwwwwwwws.", ".ssssssssssssss.", ".swwwwwwwwwwwws.", ".ssssssssssssss.",
};

}  // namespace

// An entry holds a pointer to the text rows without their number, so a reader has to work it out
// from the first row: "16 16 8 1" means 16 columns, 16 rows, 8 colours and one character per
// pixel, which makes 1 + 8 + 16 = 25 strings. A new picture has to keep to its header, or reading
// would run past the end of the array. The colour None leaves a pixel transparent.
const PictureTemplate g_VariableIconTemplates[] = {
    {IDI_WATCH_VALUE, kValueRows}, {IDI_WATCH_NO_VALUE, kNoValueRows}, {IDI_VARIABLE_WATCH, kWindowRows}};
// Has to equal the number of entries above, as nothing computes it.
const int g_VariableIconTemplateCount = 3;

const DlgTemplate* const g_VariableDialogTemplates[] = {&kWatchDialog, &kChangeDialog};
// Likewise set by hand for the two dialogs.
const int g_VariableDialogTemplateCount = 2;
