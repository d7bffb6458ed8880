// Numbers of the program's own icons and bitmaps.
#pragma once
#include "platform/restypes.h"
#include "platform/themenames.h"

// The CompactFlash tools' icons; 282 to 289 in the order of the file trees' image list.
#define IDI_CF_WARNING 186
#define IDI_CF_DISK 282
#define IDI_CF_FOLDER 283
#define IDI_CF_FILE 285
#define IDI_CF_MODULE_FOLDER 287
#define IDI_CF_MODULE_FILE 289
#define IDI_CF_SYSTEM_FOLDER 293
#define IDI_CF_SYSTEM_FILE 295

// The two 64 MB card types: the pictures of the type question (284) and of the erase warning (185).
#define IDB_CF_CARD_TYPE_A 286
#define IDB_CF_CARD_TYPE_B 292
#define IDB_CF_WARNING_TYPE_A 296
#define IDB_CF_WARNING_TYPE_B 297

// The theme pictures of the commands (toolbar buttons and menu entries), one row per command.
extern const ThemePictureTemplate* const g_CommandPictures;
extern const int g_CommandPictureCount;

// Registers the tables (InstallResources does).
void InstallPictures();
