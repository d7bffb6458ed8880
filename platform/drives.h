// The logical drives of the layer: drive C: (the host root) and the drives of the drive table
// (QAPT_DRIVES). A drive whose letter the disk table gives to a removable disk is removable,
// every other mapped drive fixed.
#pragma once
#include "platform/rawdisk.h"
#include "platform/types.h"

// "C:\", "D:\", ... each NUL-terminated, then one more NUL. Returns the length without the last
// NUL; when size is too small, the size needed (nothing written).
DWORD GetLogicalDriveStrings(DWORD size, LPTSTR buffer);
// DRIVE_REMOVABLE, DRIVE_FIXED or DRIVE_NO_ROOT_DIR (unmapped) for a root "X:\" (or "X:").
UINT GetDriveType(LPCTSTR root);
