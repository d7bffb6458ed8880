// The module file object: parse, check, serialise, section table; library stripping.
#include "core/qvfile.h"
#include "platform/byteorder.h"

#include <cstdlib>
#include <cstring>

// Cuts src to destSize - 1 characters and always terminates; a null src gives an empty text.
static void CopyText(char* dest, size_t destSize, const char* src) {
  if (!destSize) return;
  size_t n = src ? std::strlen(src) : 0;
  if (n > destSize - 1) n = destSize - 1;
  if (n) std::memcpy(dest, src, n);
  dest[n] = 0;
}

CQVFile::CQVFile() = default;

CQVFile::~CQVFile() { DeleteSections(); }

void CQVFile::DeleteSections() {
  for (int i = QV_MAX_SECTIONS - 1; i >= 0; --i) {
    m_pSections[i].reset();
  }
  m_bySectionCount = 0;
}

BYTE CQVFile::IsNew() { return m_bNew; }

// A null result means memory is short, which Parse reports as QVERR_MEMORY. Being virtual, it lets
// a derived file supply its own section class.
CQVSection* CQVFile::CreateSection(int) { return new (std::nothrow) CQVSection(); }

WORD CQVFile::AddSection(CQVSection* section) {
  if (m_bySectionCount >= QV_MAX_SECTIONS) return QVERR_TOO_MANY_SECTIONS;
  m_pSections[m_bySectionCount++].reset(section);
  return QV_OK;
}

WORD CQVFile::RemoveSection(int index) {
  if (index < 0 || index >= m_bySectionCount) return QVERR_INDEX;
  (void)m_pSections[index].release();  // the caller's again
  // Closes the gap: removing index 1 from A, B, C leaves A, C and an empty last slot. The library,
  // retained and offset indices are not adjusted here; the caller does that, as StripLibraryInfo
  // shows.
  for (int i = index; i + 1 < m_bySectionCount; ++i) m_pSections[i] = std::move(m_pSections[i + 1]);
  --m_bySectionCount;
  return QV_OK;
}

CQVSection* CQVFile::GetSection(int index) const {
  if (index < 0 || index >= m_bySectionCount) return nullptr;
  return m_pSections[index].get();
}

WORD CQVFile::SetLibrarySectionIndex(int index) {
  if (index < 0 || index >= m_bySectionCount) return QVERR_INDEX;
  m_byLibrarySection = static_cast<BYTE>(index);
  return QV_OK;
}

WORD CQVFile::SetRetainedSectionIndex(int index) {
  if (index < 0 || index >= m_bySectionCount) return QVERR_INDEX;
  m_byRetainedSection = static_cast<BYTE>(index);
  return QV_OK;
}

WORD CQVFile::SetOffsetSectionIndex(int index) {
  if (index < 0 || index >= m_bySectionCount) return QVERR_INDEX;
  m_byOffsetSection = static_cast<BYTE>(index);
  return QV_OK;
}

void CQVFile::SetPath(const char* path) { CopyText(m_szPath, sizeof m_szPath, path); }

WORD CQVFile::SetName(const char* name) {
  WORD rc = CheckPackedName(name ? name : "");
  if (rc) return rc;
  CopyText(m_szName, sizeof m_szName, name);
  return QV_OK;
}

// Adds the fifteen words of bytes 0 to 29, leaving out the checksum's own place at 30, and negates
// the sum modulo 65536: 0x1234 gives 0xEDCC. All sixteen words of a valid header therefore add up
// to 0.
WORD CQVFile::HeaderChecksum(const BYTE header[32]) {
  WORD sum = 0;
  for (int i = 0; i < 15; ++i) sum = static_cast<WORD>(sum + GetBE16(header + 2 * i));
  return static_cast<WORD>(0u - sum);
}

DWORD CQVFile::BlockChecksum(const BYTE* bytes, DWORD length) {
  // The sum of big-endian words is the sum of each byte lane shifted into place (modulo
  // 2^32), which the compiler vectorises.
  DWORD lane0 = 0, lane1 = 0, lane2 = 0, lane3 = 0;
  DWORD whole = length / 4;
  for (DWORD i = 0; i < whole; ++i) {
    lane0 += bytes[4 * i];
    lane1 += bytes[4 * i + 1];
    lane2 += bytes[4 * i + 2];
    lane3 += bytes[4 * i + 3];
  }
  // Bytes 01 02 03 04 give 0x01020304 and, negated, 0xFEFDFCFC. Lanes may overflow freely, since
  // everything is modulo 2^32.
  DWORD sum = (lane0 << 24) + (lane1 << 16) + (lane2 << 8) + lane3;
  DWORD rest = length % 4;
  if (rest) {
    BYTE last[4] = {};
    std::memcpy(last, bytes + 4 * whole, rest);
    sum += GetBE32(last);
  }
  return 0u - sum;
}

WORD CQVFile::Load(const char* path) {
  TByteBuffer* buf = nullptr;
  DWORD length = 0;
  WORD rc = ReadFileToBuffer(path, &buf, &length);
  if (rc) return rc;
  rc = Parse(buf->pData, length);
  // Parse has copied what it needs, so the buffer can go whatever the result. The path changes
  // only on success.
  FreeByteBuffer(buf);
  if (rc == QV_OK) SetPath(path);
  return rc;
}

WORD CQVFile::Save() {
  IsNew();
  if (m_szPath[0] == 0) return QVERR_FILE;
  TByteBuffer* buf = nullptr;
  DWORD length = 0;
  WORD rc = Serialize(&buf, &length);
  if (rc) {
    if (buf) FreeByteBuffer(buf);
    return rc;
  }
  rc = WriteBufferToFile(m_szPath, buf);
  FreeByteBuffer(buf);
  return rc;
}

// Replaces the object's contents step by step. An error after the header was taken over can leave
// new fields beside old sections, so the object is to be used only after QV_OK.
WORD CQVFile::Parse(const BYTE* buffer, DWORD length) {
  if (!buffer || length < QV_HEADER_SIZE || buffer[0] != 0x2B || buffer[1] != 0x97) {
    if (buffer && length >= QV_HEADER_SIZE) std::memcpy(m_RawHeader, buffer, QV_HEADER_SIZE);
    return QVERR_NOT_MODULE;
  }
  // A file that declares more sections than the table holds is refused before anything
  // of it is taken over.
  if (buffer[13] > QV_MAX_SECTIONS) return QVERR_TOO_MANY_SECTIONS;
  std::memcpy(m_RawHeader, buffer, QV_HEADER_SIZE);
  const BYTE* h = m_RawHeader;
  m_byModuleType = h[2];
  m_byFlags = h[3];
  DecodePackedName(h + 4, m_szName);
  m_byByte12 = h[12];
  int n = h[13];
  m_dwTotalLength = GetBE32(h + 14);
  m_byByte23 = h[23];
  m_byOffsetSection = h[24];
  m_byRetainedSection = h[25];
  m_byByte26 = h[26];
  m_byLibrarySection = h[27];
  m_wBytes28 = GetBE16(h + 28);
  m_wHeaderChecksum = GetBE16(h + 30);
  if (HeaderChecksum(h) != m_wHeaderChecksum) return QVERR_CHECKSUM;

  // The offset table: n + 1 offsets, none decreasing, all inside the buffer.
  DWORD offsets[QV_MAX_SECTIONS + 1];
  // With 2 sections the table has 3 offsets and ends at 32 + 12 = 44, so a shorter buffer is
  // refused before the table is read.
  if (static_cast<uint64_t>(QV_HEADER_SIZE) + 4u * (n + 1) > length) return QVERR_RANGE;
  for (int i = 0; i <= n; ++i) {
    offsets[i] = GetBE32(buffer + QV_HEADER_SIZE + 4 * i);
    if (offsets[i] > length) return QVERR_RANGE;
    // Equal neighbours are allowed and mean an empty section. The order keeps the length
    // subtraction below from wrapping.
    if (i > 0 && offsets[i] < offsets[i - 1]) return QVERR_RANGE;
  }

  for (int i = 0; i < n; ++i) {
    // Section objects from an earlier load are reused; they are cleared before they are filled.
    CQVSection* s = i < m_bySectionCount ? m_pSections[i].get() : nullptr;
    if (!s) {
      s = CreateSection(i);
      if (!s) return QVERR_MEMORY;
      if (i < m_bySectionCount) {
        m_pSections[i].reset(s);
      } else {
        WORD rc = AddSection(s);
        if (rc) {
          delete s;
          return rc;
        }
      }
    }
    s->Clear();
    if (offsets[i + 1] > offsets[i]) {
      WORD rc = s->LoadFromMemory(buffer + offsets[i], 0, offsets[i + 1] - offsets[i]);
      if (rc) return rc;
    }
  }
  // Drops sections left over from an earlier load that had more of them.
  while (m_bySectionCount > n) {
    --m_bySectionCount;
    m_pSections[m_bySectionCount].reset();
  }

  if (m_byFlags & QV_FLAG_VERIFY_BLOCKS) {
    DWORD d = offsets[n];
    // Every 508 data bytes add 4 checksum bytes, so the count follows from the file length in
    // steps of 512. For 600 data bytes the file has 608, and (608 - 1) / 512 + 1 = 2 blocks, of
    // 508 and 92 bytes.
    DWORD k = (length - 1) / 512 + 1;
    for (DWORD j = 0; j < k; ++j) {
      // Computed in 64 bits so that a large offset cannot wrap past the range test.
      uint64_t at = static_cast<uint64_t>(d) + 4ull * j;
      if (at + 4 > length) return QVERR_RANGE;
      uint64_t start = static_cast<uint64_t>(j) * QV_BLOCK_DATA;
      if (start >= d) return QVERR_RANGE;
      uint64_t end = start + QV_BLOCK_DATA < d ? start + QV_BLOCK_DATA : d;
      DWORD stored = GetBE32(buffer + at);
      if (BlockChecksum(buffer + start, static_cast<DWORD>(end - start)) != stored) return QVERR_CHECKSUM;
    }
  }
  m_bNew = 0;
  return QV_OK;
}

static DWORD RoundUp4(uint64_t v) { return static_cast<DWORD>((v + 3) & ~static_cast<uint64_t>(3)); }

WORD CQVFile::Serialize(TByteBuffer** out, DWORD* length) {
  if (!out) return QVERR_NO_BUFFER;
  *out = nullptr;
  if (length) *length = 0;
  int n = m_bySectionCount;
  // First pass: merge every section and lay out the offsets, so the image is allocated once.
  DWORD offsets[QV_MAX_SECTIONS + 1];
  uint64_t len = QV_HEADER_SIZE + 4ull * (n + 1);
  for (int i = 0; i < n; ++i) {
    CQVSection* s = m_pSections[i].get();
    if (!s) return QVERR_INDEX;
    offsets[i] = static_cast<DWORD>(len);
    // Must come before any GetSize call: a split section counts its records only, and the long
    // names would be lost from the layout.
    WORD rc = s->MergeStringHeap();
    if (rc) return rc;
    // Section 1 carries its own file offset when the header asks for it; a section 1 too
    // short to hold the 4 bytes is left alone.
    if (i == 1 && m_byOffsetSection != 0 && s->GetSize() >= 4) {
      BYTE be[4];
      PutBE32(be, offsets[1]);
      // PatchBytes is used because an ordinary write would split the section that was just merged.
      s->PatchBytes(0, be, 4);
    }
    // An empty section takes no room, so it shares its offset with the next one, and Parse reads
    // it back as empty.
    if (s->GetSize()) len = RoundUp4(len + s->GetSize());
    if (len > 0x7FFF0000u) return QVERR_MEMORY;
  }
  DWORD d = RoundUp4(len);
  offsets[n] = d;
  // The blocks cover header, offset table and sections, but not the checksums themselves.
  DWORD k = (d - 1) / QV_BLOCK_DATA + 1;
  DWORD total = d + 4 * k;
  TByteBuffer* buf = nullptr;
  // The buffer comes zeroed, which is what fills the alignment gaps between sections.
  WORD rc = AllocByteBuffer(&buf, total);
  if (rc) return rc;
  BYTE* p = buf->pData;
  for (int i = 0; i <= n; ++i) PutBE32(p + QV_HEADER_SIZE + 4 * i, offsets[i]);
  for (int i = 0; i < n; ++i) {
    CQVSection* s = m_pSections[i].get();
    if (s->GetSize()) std::memcpy(p + offsets[i], s->GetData(), s->GetSize());
  }
  m_dwTotalLength = total;

  // Bytes 18 to 22 are not set here, so they keep what the last parsed header held.
  BYTE* h = m_RawHeader;
  h[0] = 0x2B;
  h[1] = 0x97;
  h[2] = m_byModuleType;
  h[3] = m_byFlags;
  EncodePackedName(m_szName, h + 4); // a name set through the fields may be cut here
  h[12] = m_byByte12;
  h[13] = static_cast<BYTE>(n);
  PutBE32(h + 14, total);
  h[23] = m_byByte23;
  h[24] = m_byOffsetSection;
  h[25] = m_byRetainedSection;
  h[26] = m_byByte26;
  h[27] = m_byLibrarySection;
  PutBE16(h + 28, m_wBytes28);
  // Needs all other header fields in place first.
  m_wHeaderChecksum = HeaderChecksum(h);
  PutBE16(h + 30, m_wHeaderChecksum);
  // Has to precede the block checksums, since block 0 covers the header.
  std::memcpy(p, h, QV_HEADER_SIZE);

  for (DWORD j = 0; j < k; ++j) {
    DWORD start = j * QV_BLOCK_DATA;
    DWORD end = start + QV_BLOCK_DATA < d ? start + QV_BLOCK_DATA : d;
    PutBE32(p + d + 4 * j, BlockChecksum(p + start, end - start));
  }
  *out = buf;
  if (length) *length = total;
  return QV_OK;
}

// ---------------------------------------------------------------------------------------------

WORD StripLibraryInfo(const char* path) {
  CQVFile file;
  WORD rc = file.Load(path);
  if (rc) return rc;
  int L = file.GetLibrarySectionIndex();
  int X = file.GetRetainedSectionIndex();
  int Y = file.GetOffsetSectionIndex();
  // Index 0 means there is no library block, so the file is not written at all.
  if (L == 0) return QV_OK;
  int removed = 0;
  // Remove the block L..L+6 from the back, so the indices ahead stay valid; the retained
  // section (when inside the block) stays and ends at index L.
  for (int i = L + 6; i >= L; --i) {
    if (i == X) continue;
    // Null behind the last section, so a file with fewer than seven sections from L on just loses
    // fewer.
    CQVSection* s = file.GetSection(i);
    if (!s) continue;
    if (file.RemoveSection(i) == QV_OK) {
      // RemoveSection only hands the section back; nothing else frees it.
      delete s;
      ++removed;
    }
  }
  int count = file.GetSectionCount();
  if (X > L) {
    int nx = X >= L + 7 ? X - 7 : L;
    // Fewer than seven sections may have existed behind L: shift by what was removed.
    if (X >= L + 7) nx = X - removed;
    // With L = 3, X = 5 and 12 sections, six are removed and X ends at 3. With X = 11, all seven
    // go and it ends at 4.
    if (nx < count) file.m_byRetainedSection = static_cast<BYTE>(nx);
  }
  if (Y > L) {
    // An offset section behind the block moves down by the number removed, for example from 10 to
    // 4 after six.
    int ny = Y - removed;
    if (ny < count) file.m_byOffsetSection = static_cast<BYTE>(ny);
  }
  if (count > 0) file.m_byLibrarySection = 0;
  return file.Save();
}

char* CopyTextAndAdvance(const CQVFile& file, char* dest, size_t destSize) {
  if (!dest || destSize == 0) return dest;
  size_t n = std::strlen(file.m_szName);
  if (n > destSize - 1) n = destSize - 1;
  std::memcpy(dest, file.m_szName, n);
  dest[n] = 0;
  // For "MAIN" this is dest + 5, so a further text can be placed right behind. The caller has to
  // reduce the remaining size itself.
  return dest + n + 1;
}
