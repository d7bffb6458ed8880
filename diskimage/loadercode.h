// Boot and loader code in four slots: 0 the MBR program, 1 the FAT12/16 boot sector and further
// reserved sectors, 2 the FAT32 boot sector and its reserved sectors, 3 further FAT32 loader
// sectors after the backup boot sectors.
#pragma once
#include <string>
#include <vector>

#include "platform/types.h"

class CLoaderCode {
public:
  struct Slot {
    std::vector<BYTE> code;  // whole 512-byte sectors
    std::u16string oemName;
    std::u16string systemFile;
  };
  struct Selection {
    int sectors = 0;
    const BYTE* code = nullptr;
    std::string oemName;
    std::u16string systemFile;
  };
  DWORD LoadFiles(int slot, const std::u16string& file, const std::u16string& oem, const std::u16string& sysFile);
  DWORD SelectBootTemplate(int t);
  DWORD GetSlot(int s, Selection* sel);
  // The slot's sector count without installing anything.
  int SlotSectors(int s) const { return s >= 0 && s < 4 ? static_cast<int>(m_slots[s].code.size() / 512) : 0; }

private:
  Slot m_slots[4];
};

// The built-in code: the MBR program (219 bytes) and the three boot sectors (512 bytes each).
// The MBR program starts the one active partition; each boot sector loads the system file it
// names, reading the volume layout from its parameter block at run time.
void GetBuiltinMbrProgram(std::vector<BYTE>* out);
BOOL GetBuiltinBootTemplate(int t, std::vector<BYTE>* out, std::u16string* systemFile);
