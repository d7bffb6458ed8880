// Resource records of the program: dialog templates, string tables and menus, kept as plain
// C++ tables (resources/ holds them) and looked up by number. No window code here: the
// window layer (platform/win) builds dialogs from these records.
#pragma once
#include "platform/types.h"

// Window styles (the subset the templates use).
// The frame's own view commands (toolbar and status bar on/off).
#define ID_VIEW_TOOLBAR 59392
#define ID_VIEW_STATUS_BAR 59393

#define WS_CHILD 0x40000000u
#define WS_VISIBLE 0x10000000u
#define WS_DISABLED 0x08000000u
#define WS_BORDER 0x00800000u
#define WS_VSCROLL 0x00200000u
#define WS_HSCROLL 0x00100000u
#define WS_GROUP 0x00020000u
#define WS_TABSTOP 0x00010000u
#define WS_CAPTION 0x00C00000u
#define WS_SYSMENU 0x00080000u
#define WS_POPUP 0x80000000u
// Dialog styles: a frame that resizes (with a size grip) and a maximise box.
#define WS_THICKFRAME 0x00040000u
#define WS_MAXIMIZEBOX 0x00010000u
#define WS_EX_CLIENTEDGE 0x00000200u
// Template items are shown unless they carry this style (the control starts hidden).
#define WS_NOTVISIBLE 0x01000000u

// Static styles.
#define SS_LEFT 0x0000u
#define SS_CENTER 0x0001u
#define SS_RIGHT 0x0002u
#define SS_ICON 0x0003u
#define SS_SUNKEN 0x1000u
#define SS_NOPREFIX 0x0080u
// An Icon item with this style shows the bitmap whose number its text holds (a picture static).
#define SS_BITMAP 0x000Eu

// Button styles.
#define BS_PUSHBUTTON 0x0000u
#define BS_DEFPUSHBUTTON 0x0001u
#define BS_CHECKBOX 0x0002u
#define BS_AUTOCHECKBOX 0x0003u
#define BS_RADIOBUTTON 0x0004u
#define BS_AUTORADIOBUTTON 0x0009u
#define BS_GROUPBOX 0x0007u
#define BS_ICON 0x0040u
// A push button that shows the bitmap it is given (BM_SETIMAGE) in place of its text; the text
// stays the button's window text.
#define BS_BITMAP 0x0080u
// A button that reports gaining and losing the focus (BN_SETFOCUS, BN_KILLFOCUS).
#define BS_NOTIFY 0x4000u

// Edit styles.
#define ES_LEFT 0x0000u
#define ES_CENTER 0x0001u
#define ES_RIGHT 0x0002u
#define ES_MULTILINE 0x0004u
#define ES_PASSWORD 0x0020u
#define ES_AUTOVSCROLL 0x0040u
#define ES_AUTOHSCROLL 0x0080u
#define ES_READONLY 0x0800u
#define ES_WANTRETURN 0x1000u
#define ES_NUMBER 0x2000u

// Combo box and list box styles.
#define CBS_DROPDOWN 0x0002u
#define CBS_DROPDOWNLIST 0x0003u
#define CBS_SORT 0x0100u
#define LBS_SORT 0x0002u
#define LBS_MULTIPLESEL 0x0008u
#define LBS_EXTENDEDSEL 0x0800u

// List view, tree view, spin and date-time styles.
#define LVS_REPORT 0x0001u
#define LVS_SINGLESEL 0x0004u
#define LVS_SHOWSELALWAYS 0x0008u
#define LVS_OWNERDATA 0x1000u
#define LVS_NOSORTHEADER 0x8000u
#define TVS_HASBUTTONS 0x0001u
#define TVS_HASLINES 0x0002u
#define TVS_LINESATROOT 0x0004u
#define TVS_CHECKBOXES 0x0100u
#define UDS_SETBUDDYINT 0x0002u
#define UDS_ALIGNRIGHT 0x0004u
#define UDS_AUTOBUDDY 0x0010u
#define UDS_ARROWKEYS 0x0020u
#define UDS_NOTHOUSANDS 0x0080u
#define DTS_SHORTDATEFORMAT 0x0000u
#define DTS_UPDOWN 0x0001u
#define DTS_TIMEFORMAT 0x0009u
#define PBS_SMOOTH 0x0001u

// The platform's numbers of the OK and Cancel buttons (also in platform/win/window.h).
#ifndef IDOK
#define IDOK 1
#define IDCANCEL 2
#endif

// Control kinds of a dialog template item.
enum class CtlKind : int {
  Static,       // text (SS_LEFT/SS_CENTER/SS_RIGHT)
  GroupBox,
  Icon,         // text holds the icon number in decimal
  PushButton,   // BS_DEFPUSHBUTTON marks the default button; BS_ICON shows the icon number in text
  CheckBox,
  RadioButton,  // WS_GROUP on the first button of a group
  Edit,
  ComboBox,
  ListBox,
  ListView,
  TreeView,
  Progress,
  Spin,
  IPAddress,
  DateTime,
  Tab,
};

// One control of a dialog template; the rectangle is in dialog units.
struct DlgItemTemplate {
  CtlKind kind;
  int id;
  const char* text;
  DWORD style;
  short x, y, cx, cy;
};

// A dialog template: number, caption (nullptr or "" for none), size in dialog units, font.
struct DlgTemplate {
  UINT id;
  const char* caption;
  DWORD style;
  short cx, cy;
  const char* fontName;
  int fontSize;  // points
  const DlgItemTemplate* items;
  int itemCount;
};

// A string-table entry (German texts as the program shows them).
struct StringTableEntry {
  UINT id;
  const char* text;
};

// A menu: a flat list of items with their nesting level (0 = menu bar or top of a popup).
// A popup item has id 0 and the items of the following higher level are its entries.
// A separator has id 0 and text nullptr.
#define MENU_ITEM_GRAYED 0x1u
#define MENU_ITEM_CHECKED 0x2u
struct MenuItemTemplate {
  int level;
  UINT id;
  const char* text;
  UINT flags;
};
struct MenuTemplate {
  UINT id;
  const MenuItemTemplate* items;
  int itemCount;
};

// The registry of resource tables. resources/ registers its tables at start-up (InstallResources);
// more than one table may be registered; the first match wins.
void RegisterDialogTemplates(const DlgTemplate* const* list, int count);
void RegisterMenuTemplates(const MenuTemplate* const* list, int count);
const DlgTemplate* FindDialogTemplate(UINT id);
const MenuTemplate* FindMenuTemplate(UINT id);

// All registered dialog templates in registration order (the rendering tool walks them).
int GetDialogTemplateCount();
const DlgTemplate* GetDialogTemplateAt(int index);

// A picture of the program's own, in the XPM text form (Qt reads it without any file): icons
// are shown in lists, trees, icon statics and buttons (LoadIcon), bitmaps in picture statics
// (LoadBitmap). Registered next to the layer's stock icons; the first registration of a number wins.
struct PictureTemplate {
  UINT id;
  const char* const* xpm;
};
void RegisterIconTemplates(const PictureTemplate* list, int count);
void RegisterBitmapTemplates(const PictureTemplate* list, int count);
const PictureTemplate* FindIconTemplate(UINT id);
const PictureTemplate* FindBitmapTemplate(UINT id);

// A sorted string table, searched by number (for the look-up installed with SetStringTableLookup).
bool FindStringInTable(const StringTableEntry* table, int count, UINT id, const char** text);

// An accelerator: a virtual key (with FVIRTKEY) or a character, the modifiers and the command.
#define FVIRTKEY 0x01u
#define FSHIFT 0x04u
#define FCONTROL 0x08u
#define FALT 0x10u
struct AccelTemplate {
  BYTE fVirt;
  WORD key;
  WORD cmd;
};
struct AccelTableTemplate {
  UINT id;
  const AccelTemplate* entries;
  int count;
};

// A toolbar: its command ids in button order (0 = separator), the button size in pixels and the
// title it shows when floating.
struct ToolbarTemplate {
  UINT id;
  const char* title;
  const UINT* ids;
  int count;
  int cx, cy;
};
