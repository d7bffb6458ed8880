// Direct-access image files: a 32-byte header, the used-block map, then the disk's sectors.
#include <cstring>

#include "diskimage/diskfunc.h"
#include "diskimage/layouts.h"
#include "platform/pio.h"

namespace {
// Rotates the running 16-bit sum right by one bit, then adds the next byte, wrapping at 65536. The
// rotation makes byte order count: 01 02 gives 1, then 0x8000 + 2 = 0x8002, while 02 01 gives 2,
// then 1 + 1 = 2.
WORD Checksum(const BYTE* p, size_t n) {
  WORD c = 0;
  for (size_t i = 0; i < n; ++i) c = static_cast<WORD>(((c >> 1) | ((c & 1) << 15)) + p[i]);
  return c;
}

// Bytes before kImageChecksumStart stay out of the sum, so a change there goes unnoticed by it.
WORD HeaderChecksum(const TImageFileHeader& h) {
  const BYTE* b = reinterpret_cast<const BYTE*>(&h);
  return Checksum(b + kImageChecksumStart, sizeof h - kImageChecksumStart);
}
}  // namespace

// The fields are copied to hd before they are judged, so after a failed check hd holds the
// rejected values.
BOOL CDiskFunc::ReadImageHeader(HANDLE h, TImageHeaderData* hd) {
  TImageFileHeader f;
  DWORD got = 0;
  if (!PioReadAt(h, &f, sizeof f, 0, &got)) return SetSystemError();
  if (got != sizeof f) return SetError(ERROR_INVALID_DATA);
  hd->magic = f.magic.Get();
  hd->version = static_cast<WORD>(f.version.Get());
  hd->checksum = static_cast<WORD>(f.checksum.Get());
  hd->sectors = f.sectors.Get();
  hd->heads = static_cast<WORD>(f.heads.Get());
  hd->sectorsPerTrack = static_cast<WORD>(f.sectorsPerTrack.Get());
  hd->bytesPerSector = static_cast<WORD>(f.bytesPerSector.Get());
  hd->level = f.level;
  hd->stream = f.stream;
  hd->mapLength = f.mapLength.Get();
  if (hd->magic != kImageMagic || hd->version == 0 || hd->checksum != HeaderChecksum(f) || hd->sectors == 0)
    return SetError(ERROR_INVALID_DATA);
  // Versions 0x0200 to 0x03FF pass, as only the high byte counts at the upper end; 0x0400 is
  // refused. The separate code tells an intact header of an unsupported version from a damaged
  // one.
  if (hd->version < 0x0200 || (hd->version & 0xFF00) > 0x0300) return SetError(ERROR_OUT_OF_PAPER);
  return TRUE;
}

BOOL CDiskFunc::WriteImageHeader(HANDLE h, ULONGLONG sectors, int level, int streamFlag, DWORD mapLen) {
  TImageFileHeader f = {};
  f.sectors.Set(static_cast<DWORD>(sectors));
  f.heads.Set(static_cast<WORD>(m_heads));
  f.sectorsPerTrack.Set(static_cast<WORD>(m_sectorsPerTrack));
  f.bytesPerSector.Set(static_cast<WORD>(m_bytesPerSector));
  f.level = static_cast<BYTE>(level);
  f.stream = static_cast<BYTE>(streamFlag);
  f.mapLength.Set(mapLen);
  f.magic.Set(kImageMagic);
  f.version.Set(0x0300);
  // Computed after the other fields are set: a covered field changed later would make
  // ReadImageHeader refuse the file.
  f.checksum.Set(HeaderChecksum(f));
  DWORD put = 0;
  if (!PioWriteAt(h, &f, sizeof f, 0, &put)) return SetSystemError();
  if (put != sizeof f) return SetError(ERROR_GEN_FAILURE);
  return TRUE;
}

// An empty name creates a temporary file. With size 0 nothing is written yet, neither header nor
// map.
BOOL CDiskFunc::CreateImageFile(const std::u16string& name, BOOL overwrite, ULONGLONG size) {
  CPioHandle file(name.empty() ? PioCreateTempFile(nullptr, "IMG", TRUE, nullptr)
                               : PioOpen(WideToAnsi(name).c_str(), PIO_READ | PIO_WRITE,
                                         overwrite ? PIO_CREATE_ALWAYS : PIO_CREATE_NEW, TRUE));
  if (!file) return SetSystemError();
  const HANDLE h = file.Get();
  m_map.Clear();
  if (size > 0) {
    // The first test also keeps the subtraction from wrapping below zero. With 512-byte sectors, a
    // size of 512 is refused and 1024 passes 512 on.
    if (size <= static_cast<ULONGLONG>(m_bytesPerSector) || !SetSizeFromBytes(size - m_bytesPerSector))
      return SetError(ERROR_INVALID_PARAMETER);
    if (!m_map.Allocate(m_diskLength)) return SetError(ERROR_NOT_ENOUGH_MEMORY);
    const DWORD l = static_cast<DWORD>(m_map.Bits().size());
    m_mapOffset = kImageHeaderSize;
    // Sector data follows the map directly, without alignment: a map of 361 bytes puts sector 0 at
    // 32 + 361 = 393.
    m_dataOffset = kImageHeaderSize + l;
    const ULONGLONG sectors = m_diskLength / m_bytesPerSector;
    if (!WriteImageHeader(h, sectors, 0, 0, l)) return FALSE;
    DWORD put = 0;
    if (!PioWriteAt(h, m_map.Bits().data(), l, kImageHeaderSize, &put) || put != l)
      return SetError(put != l ? ERROR_GEN_FAILURE : GetLastError());
    m_map.m_dirty = false;
    if (!PioSetSize(h, m_dataOffset + m_diskLength)) return SetSystemError();
  } else {
    // Offset 0 means there is no map in the file, which makes WriteBackBlockMap skip it.
    m_mapOffset = 0;
    m_dataOffset = kImageHeaderSize;
    m_diskLength = 0;
  }
  auto b = std::make_unique<CIntfDiskFile>();
  // Release comes only after the last step that can fail; until then the local handle object keeps
  // the file.
  b->AttachFile(file.Release(), FALSE, FALSE);
  m_backend = std::move(b);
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
  CPioHandle file(PioOpen(WideToAnsi(name).c_str(), PIO_READ | PIO_WRITE, PIO_OPEN_EXISTING, TRUE));
  if (!file) return SetSystemError();
  const HANDLE h = file.Get();
  auto fail = [&]() {
    m_map.Clear();
    return FALSE;
  };
  TImageHeaderData hd;
  if (!ReadImageHeader(h, &hd)) return fail();
  if (!SetGeometry(hd.heads, hd.sectorsPerTrack, hd.bytesPerSector) || hd.heads == 0 || hd.sectorsPerTrack == 0)
    return fail(), SetError(ERROR_INVALID_PARAMETER);
  // Widened before multiplying: 8388608 sectors of 512 bytes are 2^32 bytes, which 32 bits would
  // turn into 0.
  if (!SetSizeKeepingSectors(static_cast<ULONGLONG>(hd.sectors) * hd.bytesPerSector)) return fail();
  m_map.Clear();
  m_map.SetDiskLength(m_diskLength);
  bool saved = hd.stream || hd.level;
  if (saved) {
    // A saved image: its geometry and size can be asked, its sectors cannot be reached.
    m_mapOffset = 0;
    m_dataOffset = kImageHeaderSize;
  } else {
    const DWORD l = hd.mapLength;
    if (l) {
      // Checked before the buffer is sized from the header's value. A disk of 1474560 bytes gives
      // 360, so 361 to 424 map bytes are accepted.
      if (l < m_diskLength / 4096 + 1 || l > m_diskLength / 4096 + 64) return SetError(ERROR_INVALID_DATA), fail();
      m_map.Bits().assign(l, 0);
      DWORD got = 0;
      if (!PioReadAt(h, m_map.Bits().data(), l, kImageHeaderSize, &got) || got != l)
        return SetError(ERROR_INVALID_DATA), fail();
      m_map.m_dirty = false;
    }
    m_mapOffset = l ? kImageHeaderSize : 0;
    m_dataOffset = ULONGLONG{kImageHeaderSize} + l;
  }
  auto b = std::make_unique<CIntfDiskFile>();
  b->AttachFile(file.Release(), saved, saved);
  m_backend = std::move(b);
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

// Having nothing to write counts as success. The dirty mark is cleared only after a complete
// write, so a failed one is tried again at the next call.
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
