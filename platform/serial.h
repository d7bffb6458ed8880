// Serial ports in Windows terms over host terminal devices.
//
// CreateFile("COMn") or CreateFile("\\.\COMn") (n 1 to 255, any case) opens the device that the
// layer's port table names for port n: the environment variable "COMn" when set (a host path such
// as /dev/ttyUSB0, or a Windows path), else /dev/ttyS(n-1). The device is opened without becoming
// the controlling terminal and put into raw mode; ReadFile, WriteFile, FlushFileBuffers and
// CloseHandle work on the handle, with the time-outs of SetCommTimeouts. When the handle closes,
// the device gets back the settings it had before the open.
//
// A port is used by one handle at a time among all processes of the user, whatever the share
// mode: an open of a port that is held fails with ERROR_ACCESS_DENIED. (The hold is a lock on a
// per-device file in the layer's runtime folder, plus the terminal's exclusive mode against other
// programs.) An unmapped name, a missing device or one that is not a terminal: ERROR_FILE_NOT_FOUND.
//
// Read time-outs (COMMTIMEOUTS) behave as on the platform:
// - all zero: a read waits until every requested byte has arrived;
// - interval MAXDWORD, multiplier and constant 0: a read returns at once with what is queued;
// - interval MAXDWORD, multiplier MAXDWORD, constant between 0 and MAXDWORD exclusive: a read
//   returns at once with what is queued, else with the first bytes that arrive within the constant,
//   else with nothing when the constant has passed;
// - otherwise the read ends when every byte has arrived, when multiplier x bytes + constant ms
//   have passed since it began (when either is not 0), or when more than the interval has passed
//   between two bytes (when it is not 0; timed from the first byte on).
// A read that ends by a time-out succeeds with the bytes it has. A write ends by a time-out after
// multiplier x bytes + constant ms (when either is not 0) and succeeds with the bytes it wrote.
// The time-outs of a newly opened port are all zero.
#pragma once
#include <string>

#include "platform/types.h"

#ifndef MAXDWORD
#define MAXDWORD 0xFFFFFFFFu
#endif

// ---- Line settings ---------------------------------------------------------------------------
#define CBR_110 110u
#define CBR_300 300u
#define CBR_600 600u
#define CBR_1200 1200u
#define CBR_2400 2400u
#define CBR_4800 4800u
#define CBR_9600 9600u
#define CBR_19200 19200u
#define CBR_38400 38400u
#define CBR_57600 57600u
#define CBR_115200 115200u

#define NOPARITY 0
#define ODDPARITY 1
#define EVENPARITY 2
#define MARKPARITY 3
#define SPACEPARITY 4

#define ONESTOPBIT 0
#define ONE5STOPBITS 1
#define TWOSTOPBITS 2

#define DTR_CONTROL_DISABLE 0x0u
#define DTR_CONTROL_ENABLE 0x1u
#define DTR_CONTROL_HANDSHAKE 0x2u
#define RTS_CONTROL_DISABLE 0x0u
#define RTS_CONTROL_ENABLE 0x1u
#define RTS_CONTROL_HANDSHAKE 0x2u
#define RTS_CONTROL_TOGGLE 0x3u

// The device control block. Fields the host terminal carries: BaudRate (the host's standard
// rates 50 to 4000000), ByteSize (5 to 8), Parity, StopBits (1.5 only with 5 bits, 2 not with 5
// bits), fParity (input parity checking), fOutxCtsFlow and RTS_CONTROL_HANDSHAKE (hardware flow
// control), fOutX/fInX with XonChar/XoffChar (software flow control), fDtrControl and fRtsControl
// (the lines' levels when not handshaking). The others are kept and reported back unchanged.
// Transfers are always binary: fBinary reads back as 1.
struct DCB {
  DWORD DCBlength;
  DWORD BaudRate;
  DWORD fBinary : 1;
  DWORD fParity : 1;
  DWORD fOutxCtsFlow : 1;
  DWORD fOutxDsrFlow : 1;
  DWORD fDtrControl : 2;
  DWORD fDsrSensitivity : 1;
  DWORD fTXContinueOnXoff : 1;
  DWORD fOutX : 1;
  DWORD fInX : 1;
  DWORD fErrorChar : 1;
  DWORD fNull : 1;
  DWORD fRtsControl : 2;
  DWORD fAbortOnError : 1;
  DWORD fDummy2 : 17;
  WORD wReserved;
  WORD XonLim;
  WORD XoffLim;
  BYTE ByteSize;
  BYTE Parity;
  BYTE StopBits;
  char XonChar;
  char XoffChar;
  char ErrorChar;
  char EofChar;
  char EvtChar;
  WORD wReserved1;
};
typedef DCB* LPDCB;

// FALSE with ERROR_INVALID_HANDLE for a handle that is not a serial port.
BOOL GetCommState(HANDLE port, LPDCB dcb);
// Refuses (ERROR_INVALID_PARAMETER, nothing changed) a rate the host lacks, a byte size outside
// 5..8, an unknown parity or stop-bit value, a stop-bit value the byte size does not allow, and
// equal XON and XOFF characters while software flow control is on.
BOOL SetCommState(HANDLE port, LPDCB dcb);

// ---- Time-outs -------------------------------------------------------------------------------
struct COMMTIMEOUTS {
  DWORD ReadIntervalTimeout;
  DWORD ReadTotalTimeoutMultiplier;
  DWORD ReadTotalTimeoutConstant;
  DWORD WriteTotalTimeoutMultiplier;
  DWORD WriteTotalTimeoutConstant;
};
typedef COMMTIMEOUTS* LPCOMMTIMEOUTS;

BOOL GetCommTimeouts(HANDLE port, LPCOMMTIMEOUTS timeouts);
BOOL SetCommTimeouts(HANDLE port, LPCOMMTIMEOUTS timeouts);

// ---- Queues, purge, status, modem lines --------------------------------------------------------
// The host sizes its queues itself: the sizes are accepted as they are.
BOOL SetupComm(HANDLE port, DWORD inQueue, DWORD outQueue);

#define PURGE_TXABORT 0x0001u
#define PURGE_RXABORT 0x0002u
#define PURGE_TXCLEAR 0x0004u
#define PURGE_RXCLEAR 0x0008u
// Clears discard what the queues hold. Reads and writes are synchronous, so there is never an
// operation of the handle in progress for the aborts to end; they are accepted.
BOOL PurgeComm(HANDLE port, DWORD flags);

#define CE_RXOVER 0x0001u
#define CE_OVERRUN 0x0002u
#define CE_RXPARITY 0x0004u
#define CE_FRAME 0x0008u
#define CE_BREAK 0x0010u
#define CE_TXFULL 0x0100u

struct COMSTAT {
  DWORD fCtsHold : 1;
  DWORD fDsrHold : 1;
  DWORD fRlsdHold : 1;
  DWORD fXoffHold : 1;
  DWORD fXoffSent : 1;
  DWORD fEof : 1;
  DWORD fTxim : 1;
  DWORD fReserved : 25;
  DWORD cbInQue;
  DWORD cbOutQue;
};
typedef COMSTAT* LPCOMSTAT;

// *errors (may be null) is 0: the host reports line errors only as altered data. *stat (may be
// null) gets the bytes waiting in the receive queue and in the transmit queue.
BOOL ClearCommError(HANDLE port, LPDWORD errors, LPCOMSTAT stat);

#define SETXOFF 1u
#define SETXON 2u
#define SETRTS 3u
#define CLRRTS 4u
#define SETDTR 5u
#define CLRDTR 6u
#define SETBREAK 8u
#define CLRBREAK 9u
// Modem lines on devices that have them; a device without modem lines (a pseudo-terminal)
// accepts the line functions without effect. Unknown functions: ERROR_INVALID_PARAMETER.
BOOL EscapeCommFunction(HANDLE port, DWORD func);

// ---- For other parts of the layer -----------------------------------------------------------------
// Whether 'name' is "COMn" or "\\.\COMn" with n 1..255; *number (may be null) gets n.
bool ParseSerialPortName(LPCTSTR name, unsigned* number);
// The host device of port n from the port table (empty for n outside 1..255).
std::string SerialPortHostPath(unsigned number);
// Opens a port named as ParseSerialPortName accepts (CreateFile calls it).
HANDLE OpenSerialPort(LPCTSTR name, DWORD access);
