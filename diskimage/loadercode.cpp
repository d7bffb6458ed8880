/*
 * Keeps boot code for four slots, taken from a caller's file or from the built-in programs, and
 * hands it out as whole 512-byte sectors. Loading a file replaces one slot, while choosing a
 * template resets slots 1 to 3 and fills slot 1 at most. GetSlot lends a pointer into the slot's
 * own buffer, so it holds only until that slot is next changed.
 */
#include "diskimage/loadercode.h"

#include <cstring>

#include "diskimage/diskfunc.h"
#include "diskimage/layouts.h"
#include "platform/pio.h"

namespace {
// The assembled boot programs (sources in diskimage/boot/).
#include "diskimage/bootcode.inc"

void Assign(const unsigned char* code, size_t n, std::vector<BYTE>* out) { out->assign(code, code + n); }
}  // namespace

void GetBuiltinMbrProgram(std::vector<BYTE>* out) { Assign(kCode_mbr, sizeof kCode_mbr, out); }

BOOL GetBuiltinBootTemplate(int t, std::vector<BYTE>* out, std::u16string* systemFile) {
  systemFile->clear();
  switch (t) {
    case 1: Assign(kCode_boot1, sizeof kCode_boot1, out); return TRUE;
    case 2: Assign(kCode_boot2, sizeof kCode_boot2, out); return TRUE;
    case 3:
      Assign(kCode_boot3, sizeof kCode_boot3, out);
      *systemFile = u"NTLDR";
      return TRUE;
    default: return FALSE;
  }
}

DWORD CLoaderCode::LoadFiles(int slot, const std::u16string& file, const std::u16string& oem,
                             const std::u16string& sysFile) {
  if (slot < 0 || slot >= 4) return ERROR_INVALID_PARAMETER;
  Slot& s = m_slots[slot];
  // Cleared before the file is opened, so a failed load leaves no earlier code behind.
  s = Slot();
  if (slot == 1 || slot == 2) {
    s.oemName = oem;
    s.systemFile = sysFile;
  }
  if (file.empty()) return 0;
  std::vector<BYTE> buf(32768);
  DWORD got = 0;
  {
    CPioHandle h(PioOpen(WideToAnsi(file).c_str(), PIO_READ, PIO_OPEN_EXISTING));
    if (!h) return GetLastError();
    if (!PioReadAt(h.Get(), buf.data(), static_cast<DWORD>(buf.size()), 0, &got)) {
      const DWORD err = GetLastError();
      return err ? err : ERROR_READ_FAULT;
    }
  }
  // A short or unsigned file still counts as success: the slot keeps its names but has no code.
  if (got < 512 || !HasBootSignature(buf.data())) return 0;
  // Drops a partial last sector: 1300 bytes read become 1024.
  buf.resize(got / 512 * 512);
  s.code = std::move(buf);
  return 0;
}

DWORD CLoaderCode::SelectBootTemplate(int t) {
  // 0 and values outside 1 to 255 leave the slots alone; 4 to 255 empty slots 1 to 3.
  if (t == 0 || t >= 256 || t < 0) return 0;
  for (int i = 1; i <= 3; ++i) m_slots[i] = Slot();
  std::vector<BYTE> code;
  std::u16string sys;
  if (GetBuiltinBootTemplate(t, &code, &sys)) {
    m_slots[1].code = std::move(code);
    m_slots[1].systemFile = sys;
  }
  return 0;
}

DWORD CLoaderCode::GetSlot(int s, Selection* sel) {
  if (s < 0 || s > 3) return ERROR_INVALID_PARAMETER;
  Slot& slot = m_slots[s];
  // An empty MBR slot is filled on first request and stays filled, so SlotSectors(0) then changes
  // from 0 to 1.
  if (s == 0 && slot.code.empty()) {
    std::vector<BYTE> mbr;
    GetBuiltinMbrProgram(&mbr);
    slot.code.assign(512, 0);
    std::memcpy(slot.code.data(), mbr.data(), mbr.size());
    const DWORD sig = 0xAABBCCDD;
    std::memcpy(slot.code.data() + 440, &sig, 4);
  }
  sel->sectors = static_cast<int>(slot.code.size() / 512);
  sel->code = slot.code.empty() ? nullptr : slot.code.data();
  sel->oemName = WideToAnsi(slot.oemName);
  sel->systemFile = slot.systemFile;
  return 0;
}
