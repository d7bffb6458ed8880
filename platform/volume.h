// What the file system a folder lies on allows, beyond the free room GetDiskFreeSpaceEx gives.
#pragma once
#include "platform/types.h"

// TRUE when the folder lies on a file system mounted read-only (nothing can be written there,
// whatever its modes say); FALSE also when the folder cannot be looked at.
BOOL IsOnReadOnlyVolume(LPCTSTR dir);
