#include "diskimage/loadercode.h"

#include <cstring>

#include "diskimage/diskfunc.h"
#include "platform/pio.h"

namespace {
const char kMsgInvalid[] = "Invalid partition table";
const char kMsgLoading[] = "Error loading operating system";
const char kMsgMissing[] = "Missing operating system";

// A boot sector frame: jump EB 3C 90, the OEM name, a stop (int 18h) where the code begins,
// the signature.
void BootFrame(const char* oem, std::vector<BYTE>* out) {
  out->assign(512, 0);
  BYTE* s = out->data();
  s[0] = 0xEB;
  s[1] = 0x3C;
  s[2] = 0x90;
  std::memcpy(s + 3, oem, 8);
  s[62] = 0xCD;  // int 18h: no bootable system
  s[63] = 0x18;
  s[510] = 0x55;
  s[511] = 0xAA;
}
}  // namespace

void GetBuiltinMbrProgram(std::vector<BYTE>* out) {
  out->assign(219, 0);
  BYTE* p = out->data();
  p[0] = 0xCD;  // int 18h
  p[1] = 0x18;
  size_t o = 0x80;
  for (const char* m : {kMsgInvalid, kMsgLoading, kMsgMissing}) {
    size_t n = std::strlen(m);
    std::memcpy(p + o, m, n);
    o += n + 1;
  }
}

BOOL GetBuiltinBootTemplate(int t, std::vector<BYTE>* out, std::u16string* systemFile) {
  systemFile->clear();
  switch (t) {
    case 1: BootFrame("MSDOS5.0", out); return TRUE;
    case 2: BootFrame("WINDRIVR", out); return TRUE;
    case 3:
      BootFrame("WINNT4.0", out);
      *systemFile = u"NTLDR";
      return TRUE;
    default: return FALSE;
  }
}

DWORD CLoaderCode::LoadFiles(int slot, const std::u16string& file, const std::u16string& oem,
                             const std::u16string& sysFile) {
  if (slot < 0 || slot >= 4) return ERROR_INVALID_PARAMETER;
  Slot& s = m_slots[slot];
  s = Slot();
  if (slot == 1 || slot == 2) {
    s.oemName = oem;
    s.systemFile = sysFile;
  }
  if (file.empty()) return 0;
  HANDLE h = PioOpen(WideToAnsi(file).c_str(), PIO_READ, PIO_OPEN_EXISTING);
  if (h == INVALID_HANDLE_VALUE) return GetLastError();
  std::vector<BYTE> buf(32768);
  DWORD got = 0;
  BOOL ok = PioReadAt(h, buf.data(), static_cast<DWORD>(buf.size()), 0, &got);
  DWORD err = GetLastError();
  PioClose(h);
  if (!ok) return err ? err : ERROR_READ_FAULT;
  if (got < 512 || buf[510] != 0x55 || buf[511] != 0xAA) return 0;
  buf.resize(got / 512 * 512);
  s.code = std::move(buf);
  return 0;
}

DWORD CLoaderCode::SelectBootTemplate(int t) {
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
