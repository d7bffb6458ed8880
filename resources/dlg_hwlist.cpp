// The hardware-list generation dialog (266) and its texts.
#include "resources/dlg_hwlist.h"

namespace {

// Describes the small window with a status line and a cancel button that accompanies the making of
// the hardware list, and publishes it together with the success message through counted global
// tables.
const DlgItemTemplate kGenHWListItems[] = {
    {CtlKind::Static, -1, "Hardwareliste wird erstellt...", WS_CHILD | WS_VISIBLE | SS_LEFT, 7, 10, 172, 8},
    {CtlKind::PushButton, IDCANCEL, "A&bbrechen", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 68, 28, 50, 14},
};

const DlgTemplate kGenHWListDialog = {IDD_GEN_HWLIST, "QAP Transfer", WS_POPUP | WS_CAPTION, 186, 49, "MS Sans Serif", 8,
                                      kGenHWListItems,
                                      static_cast<int>(sizeof(kGenHWListItems) / sizeof(kGenHWListItems[0]))};

}  // namespace

const DlgTemplate* const g_HardwareListDialogs[] = {&kGenHWListDialog};
// Written by hand, unlike the sizeof count in kGenHWListDialog, so it has to grow with the array
// above.
const int g_HardwareListDialogCount = 1;

const StringTableEntry g_HardwareListStrings[] = {
    {IDS_HWLIST_CREATED, "Hardwareliste erfolgreich angelegt in \"%1\""},
};
const int g_HardwareListStringCount = 1;
