// Direct-access image files: a 32-byte header, the used-block map, then the disk's sectors.
#include <cstring>

#include "diskimage/diskfunc.h"
#include "platform/pio.h"
#include "platform/byteorder.h"

namespace {
constexpr DWORD kImageMagic = 0x4A52FCE9;

WORD Checksum(const BYTE* p, size_t n) {
  WORD c = 0;
  for (size_t i = 0; i < n; ++i) c = static_cast<WORD>(((c >> 1) | ((c & 1) << 15)) + p[i]);
  return c;
}
}  // namespace

BOOL CDiskFunc::ReadImageHeader(HANDLE h, TImageHeaderData* hd) {
  BYTE b[32];
  DWORD got = 0;
  if (!PioReadAt(h, b, 32, 0, &got)) return SetSystemError();
  if (got != 32) return SetError(ERROR_INVALID_DATA);
  hd->magic = GetLE32(b);
  hd->version = GetLE16(b + 4);
  hd->checksum = GetLE16(b + 6);
  hd->sectors = GetLE32(b + 12);
  hd->heads = GetLE16(b + 16);
  hd->sectorsPerTrack = GetLE16(b + 18);
  hd->bytesPerSector = GetLE16(b + 20);
  hd->level = b[24];
  hd->stream = b[25];
  hd->mapLength = GetLE32(b + 28);
  if (hd->magic != kImageMagic || hd->version == 0 || hd->checksum != Checksum(b + 8, 24) || hd->sectors == 0)
    return SetError(ERROR_INVALID_DATA);
  if (hd->version < 0x0200 || (hd->version & 0xFF00) > 0x0300) return SetError(ERROR_OUT_OF_PAPER);
  return TRUE;
}

BOOL CDiskFunc::WriteImageHeader(HANDLE h, ULONGLONG sectors, int level, int streamFlag, DWORD mapLen) {
  BYTE b[32] = {};
  PutLE32(b + 12, static_cast<DWORD>(sectors));
  PutLE16(b + 16, static_cast<WORD>(m_heads));
  PutLE16(b + 18, static_cast<WORD>(m_sectorsPerTrack));
  PutLE16(b + 20, static_cast<WORD>(m_bytesPerSector));
  b[24] = static_cast<BYTE>(level);
  b[25] = static_cast<BYTE>(streamFlag);
  PutLE32(b + 28, mapLen);
  const WORD c = Checksum(b + 8, 24);
  PutLE32(b, kImageMagic);
  PutLE16(b + 4, 0x0300);
  PutLE16(b + 6, c);
  DWORD put = 0;
  if (!PioWriteAt(h, b, 32, 0, &put)) return SetSystemError();
  if (put != 32) return SetError(ERROR_GEN_FAILURE);
  return TRUE;
}

BOOL CDiskFunc::CreateImageFile(const std::u16string& name, BOOL overwrite, ULONGLONG size) {
  HANDLE h;
  if (name.empty()) {
    h = PioCreateTempFile(nullptr, "IMG", TRUE, nullptr);
  } else {
    h = PioOpen(WideToAnsi(name).c_str(), PIO_READ | PIO_WRITE, overwrite ? PIO_CREATE_ALWAYS : PIO_CREATE_NEW,
                TRUE);
  }
  if (h == INVALID_HANDLE_VALUE) return SetSystemError();
  auto fail = [&]() {
    PioClose(h);
    return FALSE;
  };
  m_map.Clear();
  if (size > 0) {
    if (size <= static_cast<ULONGLONG>(m_bytesPerSector) || !SetSizeFromBytes(size - m_bytesPerSector)) {
      SetError(ERROR_INVALID_PARAMETER);
      return fail();
    }
    if (!m_map.Allocate(m_diskLength)) {
      SetError(ERROR_NOT_ENOUGH_MEMORY);
      return fail();
    }
    const DWORD l = static_cast<DWORD>(m_map.Bits().size());
    m_mapOffset = 32;
    m_dataOffset = 32 + l;
    const ULONGLONG sectors = m_diskLength / m_bytesPerSector;
    if (!WriteImageHeader(h, sectors, 0, 0, l)) return fail();
    DWORD put = 0;
    if (!PioWriteAt(h, m_map.Bits().data(), l, 32, &put) || put != l) {
      SetError(put != l ? 31 : GetLastError());
      return fail();
    }
    m_map.m_dirty = false;
    if (!PioSetSize(h, m_dataOffset + m_diskLength)) {
      SetSystemError();
      return fail();
    }
  } else {
    m_mapOffset = 0;
    m_dataOffset = 32;
    m_diskLength = 0;
  }
  auto* b = new CIntfDiskFile;
  b->AttachFile(h, FALSE, FALSE);
  m_backend = b;
  m_isImage = true;
  m_disk = -1;
  m_partitionCount = 0;
  m_mediaType = 0;
  m_driveMask = 0;
  m_deviceSize = 0;
  m_busType = 0;
  m_deviceText.clear();
  return TRUE;
}

BOOL CDiskFunc::OpenImageFile(const std::u16string& name) {
  HANDLE h = PioOpen(WideToAnsi(name).c_str(), PIO_READ | PIO_WRITE, PIO_OPEN_EXISTING, TRUE);
  if (h == INVALID_HANDLE_VALUE) return SetSystemError();
  auto fail = [&]() {
    PioClose(h);
    m_map.Clear();
    return FALSE;
  };
  TImageHeaderData hd;
  if (!ReadImageHeader(h, &hd)) return fail();
  if (!SetGeometry(hd.heads, hd.sectorsPerTrack, hd.bytesPerSector) || hd.heads == 0 || hd.sectorsPerTrack == 0)
    return fail(), SetError(ERROR_INVALID_PARAMETER);
  if (!SetSizeFromBytes(static_cast<ULONGLONG>(hd.sectors) * hd.bytesPerSector)) return fail();
  auto* b = new CIntfDiskFile;
  m_map.Clear();
  m_map.SetDiskLength(m_diskLength);
  if (hd.stream || hd.level) {
    // A saved image: its geometry and size can be asked, its sectors cannot be reached.
    m_mapOffset = 0;
    m_dataOffset = 32;
    b->AttachFile(h, TRUE, TRUE);
  } else {
    const DWORD l = hd.mapLength;
    if (l) {
      if (l < m_diskLength / 4096 + 1 || l > m_diskLength / 4096 + 64) {
        delete b;
        SetError(ERROR_INVALID_DATA);
        return fail();
      }
      m_map.Bits().assign(l, 0);
      DWORD got = 0;
      if (!PioReadAt(h, m_map.Bits().data(), l, 32, &got) || got != l) {
        delete b;
        SetError(ERROR_INVALID_DATA);
        return fail();
      }
      m_map.m_dirty = false;
    }
    m_mapOffset = l ? 32 : 0;
    m_dataOffset = 32ull + l;
    b->AttachFile(h, FALSE, FALSE);
  }
  m_backend = b;
  m_isImage = true;
  m_disk = -1;
  m_partitionCount = 0;
  m_mediaType = 0;
  m_driveMask = 0;
  m_deviceSize = 0;
  m_busType = 0;
  m_deviceText.clear();
  return TRUE;
}

BOOL CDiskFunc::WriteBackBlockMap() {
  if (!m_backend || !m_isImage || !m_map.m_dirty) return TRUE;
  const DWORD l = static_cast<DWORD>(m_map.Bits().size());
  if (m_mapOffset == 0 || l == 0) return TRUE;
  DWORD put = 0;
  if (!PioWriteAt(m_backend->GetHandle(), m_map.Bits().data(), l, m_mapOffset, &put) || put != l)
    return SetError(ERROR_INVALID_DATA);
  m_map.m_dirty = false;
  return TRUE;
}
