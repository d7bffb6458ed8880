// Releasing and retaking the communication manager's COM ports around a serial transfer.
#pragma once
#include "platform/types.h"

// Makes every device of the manager's line and of the current line that uses a COM interface
// release its port (access 287). Does nothing when the manager's window does not exist.
void DisconnectComDevices(HWND window);
// The same walk with access 288: the devices take their ports back.
void ReconnectComDevices(HWND window);
