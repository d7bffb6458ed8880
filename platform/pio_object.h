// The file object behind handles of platform/pio.h and platform/rawdisk.h (layer-internal).
#pragma once
#include <functional>
#include <string>

#include "platform/types.h"

struct PioObject {
  static constexpr DWORD kMagic = 0x50494F31;  // "PIO1"
  DWORD magic = kMagic;
  int fd = -1;
  DWORD access = 0;
  std::string tempName;      // set while the file is a named temporary file
  int tempSlot = -1;         // its entry among the files a signal removes
  ULONGLONG limit = 0;       // a device's size (0: the file's own size)
  int diskNumber = -1;       // raw disk opened through the disk table
  char volumeLetter = 0;     // volume ("\\.\X:") opened through the disk table
  bool failRead = false;     // the disk table's failure switches
  bool failWrite = false;
  bool locked = false;
  std::function<void(PioObject*)> onClose;
};

PioObject* PioCast(HANDLE h);
HANDLE PioWrapFd(int fd, DWORD access);
// Opens a regular file (or creates one); with 'blockDevice' the name must be a block device
// instead (raw disks of the disk table; 'device' receives its device number). Anything else, a
// pipe or character device above all, is refused with 5 before anything is read or written.
HANDLE PioOpenHost(const std::string& host, DWORD access, int creation, BOOL exclusive, bool blockDevice = false,
                   unsigned long long* device = nullptr);
