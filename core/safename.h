// The one check for names that come from outside (a card listing, a module header, a controller)
// before they become one component of a host path.
#pragma once
#include "platform/types.h"

// TRUE when name may stand as one file or folder name inside a folder of ours: not empty, no
// path separator, no ":" (and so no drive), no control character, not only dots and blanks (so
// neither "." nor ".."; a name that holds ".." among other characters, "a..b.txt", is a name).
// Such a name can never lead out of the folder it is joined to.
BOOL IsSafeHostFileName(LPCTSTR name);
// TRUE when path (parts between "\" or "/") may stand below a folder of ours: at least one part,
// every part a safe name as above; empty parts are skipped.
BOOL IsSafeRelativeHostPath(LPCTSTR path);
