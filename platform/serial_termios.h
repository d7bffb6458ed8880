// Line settings of a device control block in host terminal terms. Used inside the layer only.
#pragma once
#include <termios.h>

#include "platform/serial.h"

// Whether the settings are ones the host can carry (the rules of SetCommState).
bool IsValidSerialSettings(const DCB& dcb);
// Sets rate, character size, parity, stop bits and flow control of 'dcb' in 't' and puts it in raw
// mode (no echo, no line editing, no character translation, receiver on, modem status ignored).
// False when IsValidSerialSettings is false (t is then unchanged).
bool SerialSettingsToTermios(const DCB& dcb, struct termios& t);
// The host speed value of a rate, or B0 for a rate the host lacks; and back (0 for B0).
speed_t SerialBaudToSpeed(DWORD baud);
DWORD SerialSpeedToBaud(speed_t speed);
