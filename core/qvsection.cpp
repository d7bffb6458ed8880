// Byte buffers and module file sections with their name heap.
#include <cstdlib>
#include <cstring>

#include "core/qvfile.h"
#include "platform/byteorder.h"

// Sizes above this are refused as "out of memory": a 32-bit size arithmetic never wraps.
static const DWORD kMaxBufferSize = 0x7FFFFFF0u;

// On success the caller owns *out and releases it with FreeByteBuffer. On failure *out is null.
WORD AllocByteBuffer(TByteBuffer** out, DWORD size) {
  if (!out) return QVERR_NO_BUFFER;
  *out = nullptr;
  if (size > kMaxBufferSize) return QVERR_MEMORY;
  TByteBuffer* b = static_cast<TByteBuffer*>(std::calloc(1, sizeof(TByteBuffer)));
  if (!b) return QVERR_MEMORY;
  // A size of 0 leaves pData null, which is why the copy functions skip memcpy and memmove when
  // count is 0.
  if (size) {
    b->pData = static_cast<BYTE*>(std::malloc(size));
    if (!b->pData) {
      std::free(b);
      return QVERR_MEMORY;
    }
    std::memset(b->pData, 0, size);
  }
  b->dwSize = size;
  b->dwCapacity = size;
  *out = b;
  return QV_OK;
}

// Shrinking only lowers dwSize and keeps the storage. Growth is exact, so repeated small growth
// reallocates each time.
WORD ResizeByteBuffer(TByteBuffer* buf, DWORD size) {
  if (!buf) return QVERR_NO_BUFFER;
  if (size > kMaxBufferSize) return QVERR_MEMORY;
  if (size > buf->dwCapacity) {
    // The result goes to p first: if realloc fails, the old block is still valid and still owned
    // by buf.
    BYTE* p = static_cast<BYTE*>(std::realloc(buf->pData, size));
    if (!p) return QVERR_MEMORY;
    buf->pData = p;
    buf->dwCapacity = size;
  }
  // Clears the new bytes, including old content left behind by an earlier shrink.
  if (size > buf->dwSize) std::memset(buf->pData + buf->dwSize, 0, size - buf->dwSize);
  buf->dwSize = size;
  return QV_OK;
}

// Grows the capacity without changing the size.
static WORD ReserveByteBuffer(TByteBuffer* buf, DWORD capacity) {
  // The bytes gained here are not initialized and lie beyond dwSize; whoever raises dwSize must
  // fill them. The size limit is left to the callers.
  if (capacity <= buf->dwCapacity) return QV_OK;
  BYTE* p = static_cast<BYTE*>(std::realloc(buf->pData, capacity));
  if (!p) return QVERR_MEMORY;
  buf->pData = p;
  buf->dwCapacity = capacity;
  return QV_OK;
}

// Frees the struct as well as its bytes, so Clear and MergeStringHeap null their pointer
// afterwards.
WORD FreeByteBuffer(TByteBuffer* buf) {
  if (!buf) return QVERR_NO_BUFFER;
  std::free(buf->pData);
  std::free(buf);
  return QV_OK;
}

// The sum is taken in 64 bits; in 32 bits, offset 0xFFFFFFFF with count 2 would wrap to 1 and
// pass.
static bool RangeFits(DWORD offset, DWORD count, DWORD size) {
  return static_cast<uint64_t>(offset) + count <= size;
}

WORD CopyFromByteBuffer(const TByteBuffer* buf, DWORD count, DWORD offset, void* dest) {
  if (!buf || !dest) return QVERR_NO_BUFFER;
  if (!RangeFits(offset, count, buf->dwSize)) return QVERR_RANGE;
  if (count) std::memcpy(dest, buf->pData + offset, count);
  return QV_OK;
}

WORD CopyToByteBuffer(TByteBuffer* buf, DWORD count, DWORD offset, const void* src) {
  if (!buf || !src) return QVERR_NO_BUFFER;
  if (!RangeFits(offset, count, buf->dwSize)) return QVERR_RANGE;
  // memmove, because src may point into the same buffer.
  if (count) std::memmove(buf->pData + offset, src, count);
  return QV_OK;
}

WORD CopyBetweenByteBuffers(TByteBuffer* dest, DWORD destOffset, const TByteBuffer* src, DWORD srcOffset, DWORD count) {
  if (!dest || !src) return QVERR_NO_BUFFER;
  if (!RangeFits(destOffset, count, dest->dwSize) || !RangeFits(srcOffset, count, src->dwSize)) return QVERR_RANGE;
  if (count) std::memmove(dest->pData + destOffset, src->pData + srcOffset, count);
  return QV_OK;
}

// Returns the number of bytes written, so dest needs room for up to 4. An unknown type code writes
// nothing and returns 0.
int StoreBigEndian(int typeCode, DWORD value, BYTE* dest) {
  switch (typeCode) {
  case 1: case 2: case 5:
    dest[0] = static_cast<BYTE>(value);
    return 1;
  case 3: case 6:
    PutBE16(dest, static_cast<WORD>(value));
    return 2;
  case 4: case 7: case 8:
    PutBE32(dest, value);
    return 4;
  default:
    return 0;
  }
}

// ---------------------------------------------------------------------------------------------

CQVSection::CQVSection() = default;

CQVSection::~CQVSection() {
  if (m_pData) FreeByteBuffer(m_pData);
  if (m_pHeap) FreeByteBuffer(m_pHeap);
}

// The record layout (stride, base, name fields) survives; only the content goes.
void CQVSection::Clear() {
  if (m_pData) FreeByteBuffer(m_pData);
  if (m_pHeap) FreeByteBuffer(m_pHeap);
  m_pData = nullptr;
  m_pHeap = nullptr;
  m_dwSize = 0;
  m_dwHeapSize = 0;
  m_bModified = 1;
}

// Makes the data hold at least size valid bytes; grows the capacity geometrically so that
// appending record by record stays linear.
WORD CQVSection::Reserve(DWORD size) {
  // Raises the size of the buffer but not m_dwSize, which the caller sets once its bytes are in
  // place.
  if (size > kMaxBufferSize) return QVERR_MEMORY;
  if (!m_pData) {
    WORD rc = AllocByteBuffer(&m_pData, 0);
    if (rc) return rc;
  }
  if (size > m_pData->dwCapacity) {
    // The first allocation is exact (a loaded section); later growth doubles.
    uint64_t cap = m_pData->dwCapacity ? m_pData->dwCapacity : size;
    while (cap < size) cap *= 2;
    // Near the limit doubling would overshoot, so growth falls back to the exact size.
    if (cap > kMaxBufferSize) cap = size;
    WORD rc = ReserveByteBuffer(m_pData, static_cast<DWORD>(cap));
    if (rc) return rc;
  }
  if (size > m_pData->dwSize) {
    std::memset(m_pData->pData + m_pData->dwSize, 0, size - m_pData->dwSize);
    m_pData->dwSize = size;
  }
  return QV_OK;
}

// m_dwSize covers the records plus the name texts behind them while the heap is merged, but the
// records alone once it is split off.
WORD CQVSection::ReadBytes(DWORD offset, void* dest, DWORD count) const {
  if (!m_pData || m_dwSize == 0) return QVERR_NO_DATA;
  if (!RangeFits(offset, count, m_dwSize)) return QVERR_RANGE;
  if (count) std::memcpy(dest, m_pData->pData + offset, count);
  return QV_OK;
}

WORD CQVSection::ReadU16(DWORD offset, WORD* dest, DWORD count) const {
  // Keeps count * 2 from wrapping to a small number that would pass the range check.
  if (count > kMaxBufferSize / 2) return QVERR_RANGE;
  WORD rc = ReadBytes(offset, dest, count * 2);
  if (rc) return rc;
  // ReadBytes has already checked the range; this pass replaces the raw bytes in dest with values
  // in host order.
  for (DWORD i = 0; i < count; ++i) dest[i] = GetBE16(m_pData->pData + offset + 2 * i);
  return QV_OK;
}

WORD CQVSection::ReadU32(DWORD offset, DWORD* dest, DWORD count) const {
  if (count > kMaxBufferSize / 4) return QVERR_RANGE;
  WORD rc = ReadBytes(offset, dest, count * 4);
  if (rc) return rc;
  for (DWORD i = 0; i < count; ++i) dest[i] = GetBE32(m_pData->pData + offset + 4 * i);
  return QV_OK;
}

WORD CQVSection::ReadName(DWORD offset, char* text, DWORD bufferLength) const {
  BYTE field[8];
  WORD rc = ReadBytes(offset, field, 8);
  if (rc) return rc;
  if (!text || bufferLength == 0) return QVERR_NO_BUFFER;
  // A packed name has a length of at most 10 in its high nibble, so 0xBF cannot start one. It
  // marks a long field: length in byte 4, big-endian 16-bit offset in bytes 6 and 7.
  if (field[0] != 0xBF) {
    if (bufferLength > 9) {
      // Decode into a full-size buffer: a buffer of exactly 10 bytes must not receive 11.
      char tmp[QV_PACKED_NAME_MAX + 1];
      DecodePackedName(field, tmp);
      size_t n = std::strlen(tmp);
      if (n > bufferLength - 1) n = bufferLength - 1;
      std::memcpy(text, tmp, n);
      text[n] = 0;
    }
    return QV_OK;
  }
  if (field[1] != 0) {
    // The raw field is handed back without a terminating zero.
    if (bufferLength >= 8) std::memcpy(text, field, 8);
    return QVERR_INDEX;
  }
  DWORD len = field[4];
  DWORD rel = GetBE16(field + 6);
  const BYTE* src = nullptr;
  // The offset's meaning depends on the form. Split, it counts from the start of the heap; merged,
  // from the field itself, so a field at 100 with offset 60 has its text at 160.
  if (m_pHeap) {
    if (!RangeFits(rel, len, m_dwHeapSize) || !RangeFits(rel, len, m_pHeap->dwSize)) return QVERR_RANGE;
    src = m_pHeap->pData + rel;
  } else {
    uint64_t pos = static_cast<uint64_t>(offset) + rel;
    if (pos + len > m_dwSize) return QVERR_RANGE;
    src = m_pData->pData + pos;
  }
  // A text too long for the buffer is cut without an error. bufferLength is at least 1 here, so
  // the subtraction cannot wrap.
  DWORD n = len < bufferLength - 1 ? len : bufferLength - 1;
  std::memcpy(text, src, n);
  text[n] = 0;
  return QV_OK;
}

CString CQVSection::ReadName(DWORD offset, WORD* code) const {
  // The stored length is one byte, so 255 characters and the terminator always fit.
  char buf[256] = {};
  WORD rc = ReadName(offset, buf, sizeof buf);
  if (code) *code = rc;
  if (rc) return CString();
  return CString(buf);
}

// The section ends after the copied bytes: older data behind them is dropped. Call SetRecordLayout
// after loading, since it is what works out m_dwHeapSize for the new data. src must not point into
// this section, whose storage may move. Unlike the write methods, this leaves m_bModified alone.
WORD CQVSection::LoadFromMemory(const BYTE* src, DWORD destOffset, DWORD count) {
  MergeStringHeap();
  if (!src || count == 0) return QVERR_NO_BUFFER;
  if (static_cast<uint64_t>(destOffset) + count > kMaxBufferSize) return QVERR_MEMORY;
  // Zero only a gap in front of the copied bytes; the bytes themselves are copied once.
  WORD rc = Reserve(destOffset);
  if (rc == QV_OK && !m_pData) rc = AllocByteBuffer(&m_pData, 0);
  if (rc == QV_OK) rc = ReserveByteBuffer(m_pData, destOffset + count);
  if (rc) return rc;
  std::memcpy(m_pData->pData + destOffset, src, count);
  m_dwSize = destOffset + count;
  m_pData->dwSize = m_dwSize;
  return QV_OK;
}

WORD CQVSection::LoadFrom(const TByteBuffer* buf, DWORD srcOffset, DWORD destOffset, DWORD count) {
  if (!buf || count == 0) {
    MergeStringHeap();
    return QVERR_NO_BUFFER;
  }
  if (!RangeFits(srcOffset, count, buf->dwSize)) return QVERR_RANGE;
  return LoadFromMemory(buf->pData + srcOffset, destOffset, count);
}

// Merging first puts the name texts behind the records and can raise m_dwSize, so a count taken
// while the section was split would leave the texts out.
WORD CQVSection::CopyTo(TByteBuffer* buf, DWORD destOffset, DWORD srcOffset, DWORD count) {
  WORD rc = MergeStringHeap();
  if (rc) return rc;
  if (!buf || count == 0) return QVERR_NO_BUFFER;
  if (!m_pData) return QVERR_NO_DATA;
  if (!RangeFits(srcOffset, count, m_dwSize)) return QVERR_RANGE;
  if (!RangeFits(destOffset, count, buf->dwSize)) return QVERR_RANGE;
  std::memcpy(buf->pData + destOffset, m_pData->pData + srcOffset, count);
  return QV_OK;
}

WORD CQVSection::SetRecordLayout(DWORD stride, DWORD recordCount, int nameFieldCount, const DWORD* nameFieldOffsets,
                                 DWORD base) {
  // Each name field takes 8 bytes and must lie wholly inside the record.
  if (stride == 0 || nameFieldCount < 1 || nameFieldCount > 16 || !nameFieldOffsets) return QVERR_LAYOUT;
  for (int i = 0; i < nameFieldCount; ++i)
    if (static_cast<uint64_t>(nameFieldOffsets[i]) + 8 > stride) return QVERR_LAYOUT;
  // Merge a split heap under the old layout before the layout changes.
  WORD rc = MergeStringHeap();
  // If the merge fails, the old layout stays in force.
  if (rc) return rc;
  m_dwStride = stride;
  m_nNameFields = static_cast<BYTE>(nameFieldCount);
  for (int i = 0; i < 16; ++i) m_NameFieldOffsets[i] = i < nameFieldCount ? nameFieldOffsets[i] : 0;
  m_dwBase = base;
  // Whatever follows the records is the name heap: base 0, stride 20 and 10 records in 260 bytes
  // leave 60 for it. recordCount itself is not kept.
  uint64_t records = static_cast<uint64_t>(base) + static_cast<uint64_t>(stride) * recordCount;
  m_dwHeapSize = records < m_dwSize ? static_cast<DWORD>(m_dwSize - records) : 0;
  return QV_OK;
}

// Moves the name texts from the tail into m_pHeap and makes the field offsets relative to it, so
// records can move without breaking their names. A non-null m_pHeap marks the split form, and a
// second call does nothing.
WORD CQVSection::SplitStringHeap() {
  if (m_dwStride == 0 || m_dwHeapSize == 0 || m_pHeap) return QV_OK;
  if (!m_pData || m_dwHeapSize > m_dwSize) return QVERR_RANGE;
  DWORD newSize = m_dwSize - m_dwHeapSize;
  BYTE* d = m_pData->pData;
  // First pass: every long-form field must point into the tail; nothing changes otherwise.
  for (uint64_t rec = m_dwBase; rec + m_dwStride <= newSize; rec += m_dwStride) {
    for (int f = 0; f < m_nNameFields; ++f) {
      uint64_t pos = rec + m_NameFieldOffsets[f];
      if (pos + 8 > newSize || !IsLongField(d + pos)) continue;
      uint64_t abs = pos + GetBE16(d + pos + 6);
      if (abs < newSize || abs + d[pos + 4] > m_dwSize) return QVERR_RANGE;
    }
  }
  TByteBuffer* heap = nullptr;
  WORD rc = AllocByteBuffer(&heap, m_dwHeapSize);
  if (rc) return rc;
  std::memcpy(heap->pData, d + newSize, m_dwHeapSize);
  for (uint64_t rec = m_dwBase; rec + m_dwStride <= newSize; rec += m_dwStride) {
    for (int f = 0; f < m_nNameFields; ++f) {
      uint64_t pos = rec + m_NameFieldOffsets[f];
      if (pos + 8 > newSize || !IsLongField(d + pos)) continue;
      uint64_t abs = pos + GetBE16(d + pos + 6);
      // With 200 bytes of records, a field at 100 with offset 130 has its text at 230 and gets
      // heap offset 30. The new offset is always below the old one, because the field lies before
      // newSize, so it fits 16 bits.
      PutBE16(d + pos + 6, static_cast<WORD>(abs - newSize));
    }
  }
  m_pHeap = heap;
  m_dwSize = newSize;
  m_pData->dwSize = newSize;
  return QV_OK;
}

// Reverse of SplitStringHeap, but it rebuilds the tail in field order: texts no field refers to
// any more disappear, and a text shared by two fields is written twice.
WORD CQVSection::MergeStringHeap() {
  if (!m_pHeap) return QV_OK;
  if (m_dwStride == 0 || m_nNameFields == 0 || !m_pData) {
    // Without records nothing refers to the heap.
    FreeByteBuffer(m_pHeap);
    m_pHeap = nullptr;
    m_dwHeapSize = 0;
    return QV_OK;
  }
  BYTE* d = m_pData->pData;
  DWORD recSize = m_dwSize;
  // First pass: place every text and check that each field's offset fits its 16 bits.
  uint64_t tail = recSize;
  for (uint64_t rec = m_dwBase; rec + m_dwStride <= recSize; rec += m_dwStride) {
    for (int f = 0; f < m_nNameFields; ++f) {
      uint64_t pos = rec + m_NameFieldOffsets[f];
      if (pos + 8 > recSize || !IsLongField(d + pos)) continue;
      DWORD len = d[pos + 4];
      DWORD hoff = GetBE16(d + pos + 6);
      if (!RangeFits(hoff, len, m_dwHeapSize)) continue; // becomes length 0 below
      // Merged offsets count from the field, so a text that would start more than 65535 bytes
      // behind it cannot be stored. Nothing has been changed yet, and the section stays split.
      if (tail - pos > 0xFFFF) return QVERR_LAYOUT;
      tail += len;
    }
  }
  if (tail > kMaxBufferSize) return QVERR_MEMORY;
  WORD rc = Reserve(static_cast<DWORD>(tail));
  if (rc) return rc;
  // Reserve may have moved the storage, so the pointer is fetched again.
  d = m_pData->pData;
  DWORD at = recSize;
  for (uint64_t rec = m_dwBase; rec + m_dwStride <= recSize; rec += m_dwStride) {
    for (int f = 0; f < m_nNameFields; ++f) {
      uint64_t pos = rec + m_NameFieldOffsets[f];
      if (pos + 8 > recSize || !IsLongField(d + pos)) continue;
      DWORD len = d[pos + 4];
      DWORD hoff = GetBE16(d + pos + 6);
      // Must skip the same fields as the first pass, or the texts would land at positions that
      // were never checked.
      if (!RangeFits(hoff, len, m_dwHeapSize)) {
        d[pos + 4] = 0;
        PutBE16(d + pos + 6, static_cast<WORD>(at - pos > 0xFFFF ? 0 : at - pos));
        continue;
      }
      std::memcpy(d + at, m_pHeap->pData + hoff, len);
      PutBE16(d + pos + 6, static_cast<WORD>(at - pos));
      at += len;
    }
  }
  m_dwSize = at;
  m_pData->dwSize = at;
  // From here m_dwHeapSize is the length of the tail, which the next SplitStringHeap cuts off
  // again.
  m_dwHeapSize = at - recSize;
  FreeByteBuffer(m_pHeap);
  m_pHeap = nullptr;
  return QV_OK;
}

WORD CQVSection::AppendToHeap(const void* text, DWORD count, DWORD* offset) {
  // A new heap starts at size 0, so a section with texts in its tail must go through
  // SplitStringHeap first, as WriteName does; otherwise the tail's length would be lost.
  if (!m_pHeap) {
    WORD rc = AllocByteBuffer(&m_pHeap, 0);
    if (rc) return rc;
    m_dwHeapSize = 0;
  }
  if (static_cast<uint64_t>(m_dwHeapSize) + count > kMaxBufferSize) return QVERR_MEMORY;
  WORD rc = ResizeByteBuffer(m_pHeap, m_dwHeapSize + count);
  if (rc) return rc;
  if (count) std::memcpy(m_pHeap->pData + m_dwHeapSize, text, count);
  // Taken before the size grows, so it is the start of the new text. No terminator is stored; the
  // field carries the length.
  if (offset) *offset = m_dwHeapSize;
  m_dwHeapSize += count;
  m_bModified = 1;
  return QV_OK;
}

WORD CQVSection::WriteBytes(DWORD offset, const void* src, DWORD count) {
  // With the texts out of the way, m_dwSize is the end of the records, and writing there appends a
  // record instead of landing behind the heap.
  WORD rc = SplitStringHeap();
  if (rc) return rc;
  // Must come before the 32-bit sums below, which could otherwise wrap.
  if (static_cast<uint64_t>(offset) + count > kMaxBufferSize) return QVERR_MEMORY;
  if (offset + count > m_dwSize) {
    // Any gap between the old end and offset is filled with zeros by Reserve.
    rc = Reserve(offset + count);
    if (rc) return rc;
    m_dwSize = offset + count;
    m_pData->dwSize = m_dwSize;
  }
  if (count) std::memcpy(m_pData->pData + offset, src, count);
  m_bModified = 1;
  return QV_OK;
}

// Overwrites in place without splitting or growing, so offset refers to whichever form the section
// is in.
WORD CQVSection::PatchBytes(DWORD offset, const void* src, DWORD count) {
  if (!m_pData || !RangeFits(offset, count, m_dwSize)) return QVERR_RANGE;
  if (count) std::memcpy(m_pData->pData + offset, src, count);
  m_bModified = 1;
  return QV_OK;
}

WORD CQVSection::WriteU16(DWORD offset, const WORD* src, DWORD count) {
  if (count > kMaxBufferSize / 2) return QVERR_MEMORY;
  BYTE small[64] = {};
  // Up to 32 values are converted on the stack; larger runs use a heap block, freed below on
  // success and failure alike.
  BYTE* tmp = count * 2 <= sizeof small ? small : static_cast<BYTE*>(std::malloc(count * 2));
  if (!tmp) return QVERR_MEMORY;
  for (DWORD i = 0; i < count; ++i) PutBE16(tmp + 2 * i, src[i]);
  WORD rc = WriteBytes(offset, tmp, count * 2);
  if (tmp != small) std::free(tmp);
  return rc;
}

WORD CQVSection::WriteU32(DWORD offset, const DWORD* src, DWORD count) {
  if (count > kMaxBufferSize / 4) return QVERR_MEMORY;
  BYTE small[64] = {};
  BYTE* tmp = count * 4 <= sizeof small ? small : static_cast<BYTE*>(std::malloc(count * 4));
  if (!tmp) return QVERR_MEMORY;
  for (DWORD i = 0; i < count; ++i) PutBE32(tmp + 4 * i, src[i]);
  WORD rc = WriteBytes(offset, tmp, count * 4);
  if (tmp != small) std::free(tmp);
  return rc;
}

// Up to 10 characters are packed into the field itself; 11 to 254 go to the heap, with a long
// field referring to them. The alphabet is checked only for the packed form.
WORD CQVSection::WriteName(DWORD offset, const char* text) {
  WORD rc = SplitStringHeap();
  if (rc) return rc;
  if (!text) text = "";
  size_t len = std::strlen(text);
  if (len <= QV_PACKED_NAME_MAX) {
    BYTE field[8];
    WORD enc = EncodePackedName(text, field);
    // The field is written even when the name has a bad character; it then holds length 0, and the
    // encoder's code is returned unless the write itself fails.
    rc = WriteBytes(offset, field, 8);
    return rc ? rc : enc;
  }
  if (len > 254 || m_dwStride == 0) return QVERR_LAYOUT;
  if (offset < m_dwBase) return QVERR_RANGE;
  // SplitStringHeap and MergeStringHeap adjust only the declared name fields, so a long name
  // anywhere else would lose its text. With base 16 and stride 40, offset 100 is position 4 in its
  // record.
  DWORD inRecord = (offset - m_dwBase) % m_dwStride;
  bool atField = false;
  for (int f = 0; f < m_nNameFields; ++f)
    if (m_NameFieldOffsets[f] == inRecord) atField = true;
  if (!atField) return QVERR_RANGE;
  if (static_cast<uint64_t>(m_dwHeapSize) + len > 0xFFFF) return QVERR_LAYOUT; // heap offsets are 16-bit
  DWORD heapOffset = 0;
  // Make sure the section is in the split form (with a heap) before the field refers to it.
  rc = AppendToHeap(text, static_cast<DWORD>(len), &heapOffset);
  if (rc) return rc;
  BYTE field[8] = {0xBF, 0, 0, 0, static_cast<BYTE>(len), 0, 0, 0};
  // The text goes in first, so m_pHeap exists and the split inside WriteBytes does nothing. A long
  // text that this field held before stays in the heap, unused, until the next merge.
  PutBE16(field + 6, static_cast<WORD>(heapOffset));
  return WriteBytes(offset, field, 8);
}

WORD CQVSection::InsertBytes(DWORD offset, const void* src, DWORD count) {
  if (offset > m_dwSize) return QVERR_RANGE;
  // In the merged form offsets count from the field, so shifting records against the texts would
  // break them; heap-relative offsets are unaffected.
  WORD rc = SplitStringHeap();
  if (rc) return rc;
  // Checked again because splitting lowers m_dwSize: an offset that lay in the tail is now out of
  // range.
  if (offset > m_dwSize) return QVERR_RANGE;
  if (static_cast<uint64_t>(m_dwSize) + count > kMaxBufferSize) return QVERR_MEMORY;
  DWORD old = m_dwSize;
  rc = Reserve(old + count);
  if (rc) return rc;
  BYTE* d = m_pData->pData;
  std::memmove(d + offset + count, d + offset, old - offset);
  // A null src inserts zeros.
  if (count) {
    if (src) std::memcpy(d + offset, src, count);
    else std::memset(d + offset, 0, count);
  }
  m_dwSize = old + count;
  m_pData->dwSize = m_dwSize;
  m_bModified = 1;
  return QV_OK;
}

WORD CQVSection::InsertU16(DWORD offset, WORD value) {
  BYTE b[2];
  PutBE16(b, value);
  return InsertBytes(offset, b, 2);
}

WORD CQVSection::InsertU32(DWORD offset, DWORD value) {
  BYTE b[4];
  PutBE32(b, value);
  return InsertBytes(offset, b, 4);
}

WORD CQVSection::InsertName(DWORD offset, const char* text) {
  BYTE zero[8] = {};
  // Room is made first, since WriteName overwrites 8 bytes. If WriteName then fails, the inserted
  // bytes stay.
  WORD rc = InsertBytes(offset, zero, 8);
  if (rc) return rc;
  return WriteName(offset, text);
}

WORD CQVSection::RemoveBytes(DWORD offset, DWORD count) {
  if (!m_pData || m_dwSize == 0) return QVERR_NO_DATA;
  if (!RangeFits(offset, count, m_dwSize)) return QVERR_RANGE;
  WORD rc = SplitStringHeap();
  if (rc) return rc;
  // As in InsertBytes, the split may have moved the end below the range. Texts of removed records
  // remain in the heap until the next merge.
  if (!RangeFits(offset, count, m_dwSize)) return QVERR_RANGE;
  BYTE* d = m_pData->pData;
  std::memmove(d + offset, d + offset + count, m_dwSize - offset - count);
  m_dwSize -= count;
  m_pData->dwSize = m_dwSize;
  m_bModified = 1;
  return QV_OK;
}

WORD CQVSection::CopyFrom(CQVSection* other) {
  if (!other) return QVERR_NO_BUFFER;
  if (other == this) return QV_OK;
  if (other->m_dwSize == 0 || !other->m_pData) {
    Clear();
    return QV_OK;
  }
  // This changes the form of the source: merged, its texts and field-relative offsets travel in
  // one block of bytes.
  WORD rc = other->MergeStringHeap();
  if (rc) return rc;
  if (m_pHeap) {
    FreeByteBuffer(m_pHeap);
    m_pHeap = nullptr;
  }
  // The old content is given up here but its capacity is reused, so a failed Reserve leaves this
  // section empty.
  if (m_pData) m_pData->dwSize = 0;
  m_dwSize = 0;
  rc = Reserve(other->m_dwSize);
  if (rc) return rc;
  std::memcpy(m_pData->pData, other->m_pData->pData, other->m_dwSize);
  m_dwSize = other->m_dwSize;
  m_pData->dwSize = m_dwSize;
  // The tail length and the layout must come along, or SplitStringHeap could not find the texts in
  // the copy.
  m_dwHeapSize = other->m_dwHeapSize;
  m_dwStride = other->m_dwStride;
  m_dwBase = other->m_dwBase;
  m_nNameFields = other->m_nNameFields > 16 ? 16 : other->m_nNameFields;
  std::memcpy(m_NameFieldOffsets, other->m_NameFieldOffsets, sizeof m_NameFieldOffsets);
  m_bModified = 1;
  return QV_OK;
}
