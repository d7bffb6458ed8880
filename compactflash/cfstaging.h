// Staging pieces shared by the engine's files.
#pragma once
#include "platform/arrays.h"
#include "platform/cstring.h"
#include "platform/types.h"

// TRUE for the targets whose SYSTEM partition holds "bootrom.sys".
BOOL IsCFBootRomTarget(int targetType);
