// The boot loaders a CompactFlash card can be given, by number and by name: the card engine
// writes them, the list lines name them. Kept below both so the line readers need not link the
// card engine for one name table.
#pragma once
#include "platform/types.h"

// Boot loaders (TBootLoader::type): the named ones 0..7, an own loader by its file name 256.
enum {
  CF_BOOT_NONE = 0,
  CF_BOOT_MSDOS = 1,
  CF_BOOT_VXWORKS = 2,
  CF_BOOT_WINCE_41 = 3,
  CF_BOOT_WINNT_XP = 4,
  CF_BOOT_WINCE_42 = 5,
  CF_BOOT_VXWORKS_141 = 6,
  CF_BOOT_USER_DEFINED = 7,
  CF_BOOT_USER_NAMED = 256
};

// Boot-loader names: index 0..7 (name emptied) or 256 with the name copied (at most size - 1).
int ParseBootLoaderName(LPCTSTR text, char* name, int size);
