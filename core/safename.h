// The one check for names that come from outside (a card listing, a module header, a controller)
// before they become one component of a host path.
#pragma once
#include "platform/types.h"

// TRUE when name may stand as one file or folder name inside a folder of ours: not empty, no
// path separator, no ":" (and so no drive), no "..", no control character, not only dots and
// blanks. Such a name can never lead out of the folder it is joined to.
BOOL IsSafeHostFileName(LPCTSTR name);
