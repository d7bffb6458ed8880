// Module files (".qv"): the byte buffer, sections with their name heap, the file object that
// reads, checks and writes the whole layout, and the file I/O helpers.
//
// Layout: a 32-byte header, the offsets of sections 0..n-1 and of the end of the data part D,
// the sections (each 4-byte aligned, gaps zero), then one 32-bit block checksum per 508 data
// bytes. All numbers are big-endian.
#pragma once
#include <memory>

#include "core/qverrors.h"
#include "core/qvnames.h"
#include "platform/cstring.h"

#define QV_MAX_SECTIONS 64
#define QV_HEADER_SIZE 32
#define QV_BLOCK_DATA 508
#define QV_MODULE_NAME_SIZE 33

// A heap byte array with its size. The capacity may be larger than the size.
struct TByteBuffer {
  BYTE* pData = nullptr;
  DWORD dwSize = 0;
  DWORD dwCapacity = 0;
};

// New buffer of size bytes (zeroed); QVERR_MEMORY when memory is short.
WORD AllocByteBuffer(TByteBuffer** out, DWORD size);
// Changes the size; new bytes are zero. QVERR_NO_BUFFER for a missing buffer.
WORD ResizeByteBuffer(TByteBuffer* buf, DWORD size);
// Frees the bytes and the buffer object.
WORD FreeByteBuffer(TByteBuffer* buf);
WORD CopyFromByteBuffer(const TByteBuffer* buf, DWORD count, DWORD offset, void* dest);
WORD CopyToByteBuffer(TByteBuffer* buf, DWORD count, DWORD offset, const void* src);
WORD CopyBetweenByteBuffers(TByteBuffer* dest, DWORD destOffset, const TByteBuffer* src, DWORD srcOffset, DWORD count);

// Stores value big-endian by IEC type code (1, 2, 5: one byte; 3, 6: two; 4, 7, 8: four).
// Returns the byte count; other codes store nothing and return 0.
int StoreBigEndian(int typeCode, DWORD value, BYTE* dest);

// File I/O. Writing goes to a temporary file in the same folder which is then renamed over the
// target, so a failed write leaves an existing file whole.
WORD ReadFileToBuffer(const char* path, TByteBuffer** out, DWORD* length);
WORD WriteBufferToFile(const char* path, const TByteBuffer* buf);
WORD CreateFolderPath(const char* path);

// One section of a module file. Sections made of fixed-size records with 8-byte name fields
// keep names longer than 10 characters as text behind the records (merged form, as in the
// file); the first change splits those texts into a separate heap and the next merge puts
// them back.
class CQVSection {
public:
  CQVSection();
  virtual ~CQVSection();
  virtual WORD MergeStringHeap();
  virtual WORD Reserved1() { return 0; }
  virtual WORD Reserved2() { return 0; }

  CQVSection(const CQVSection&) = delete;
  CQVSection& operator=(const CQVSection&) = delete;

  void Clear();
  DWORD GetSize() const { return m_dwSize; }
  // Valid bytes (null while empty). In the split form this is the records only.
  const BYTE* GetData() const { return m_pData ? m_pData->pData : nullptr; }
  bool IsSplit() const { return m_pHeap != nullptr; }
  bool IsModified() const { return m_bModified != 0; }
  void SetModified(bool on) { m_bModified = on ? 1 : 0; }
  DWORD GetHeapSize() const { return m_dwHeapSize; }
  DWORD GetRecordStride() const { return m_dwStride; }
  DWORD GetRecordBase() const { return m_dwBase; }

  WORD ReadBytes(DWORD offset, void* dest, DWORD count) const;
  // count is the number of 16-bit or 32-bit words read into dest.
  WORD ReadU16(DWORD offset, WORD* dest, DWORD count = 1) const;
  WORD ReadU32(DWORD offset, DWORD* dest, DWORD count = 1) const;
  WORD ReadName(DWORD offset, char* text, DWORD bufferLength) const;
  CString ReadName(DWORD offset, WORD* code = nullptr) const;

  WORD LoadFrom(const TByteBuffer* buf, DWORD srcOffset, DWORD destOffset, DWORD count);
  // Loads from plain memory (same rules as LoadFrom).
  WORD LoadFromMemory(const BYTE* src, DWORD destOffset, DWORD count);
  WORD CopyTo(TByteBuffer* buf, DWORD destOffset, DWORD srcOffset, DWORD count);

  WORD SetRecordLayout(DWORD stride, DWORD recordCount, int nameFieldCount, const DWORD* nameFieldOffsets, DWORD base);
  WORD SplitStringHeap();
  WORD AppendToHeap(const void* text, DWORD count, DWORD* offset);

  WORD WriteBytes(DWORD offset, const void* src, DWORD count);
  WORD WriteU16(DWORD offset, const WORD* src, DWORD count = 1);
  WORD WriteU32(DWORD offset, const DWORD* src, DWORD count = 1);
  WORD WriteU16(DWORD offset, WORD value) { return WriteU16(offset, &value, 1); }
  WORD WriteU32(DWORD offset, DWORD value) { return WriteU32(offset, &value, 1); }
  WORD WriteName(DWORD offset, const char* text);
  WORD InsertBytes(DWORD offset, const void* src, DWORD count);
  WORD InsertU16(DWORD offset, WORD value);
  WORD InsertU32(DWORD offset, DWORD value);
  WORD InsertName(DWORD offset, const char* text);
  WORD RemoveBytes(DWORD offset, DWORD count);
  WORD CopyFrom(CQVSection* other);

  // Overwrites bytes inside the current size without splitting (the file writer's patch of
  // section 1's own offset). QVERR_RANGE when the range is not inside the data.
  WORD PatchBytes(DWORD offset, const void* src, DWORD count);

protected:
  WORD Reserve(DWORD size);
  bool IsLongField(const BYTE* field) const { return field[0] == 0xBF && field[1] == 0; }

  TByteBuffer* m_pData = nullptr;
  DWORD m_dwSize = 0;
  TByteBuffer* m_pHeap = nullptr;
  DWORD m_dwHeapSize = 0;
  DWORD m_dwStride = 0;
  BYTE m_nNameFields = 0;
  DWORD m_NameFieldOffsets[16] = {};
  DWORD m_dwBase = 0;
  BYTE m_bModified = 0;
};

class CQVFile {
public:
  CQVFile();
  virtual ~CQVFile();
  virtual WORD Load(const char* path);
  virtual WORD Save();
  virtual WORD Parse(const BYTE* buffer, DWORD length);
  // The caller frees *out with FreeByteBuffer.
  virtual WORD Serialize(TByteBuffer** out, DWORD* length);
  virtual BYTE IsNew();
  virtual CQVSection* CreateSection(int index);

  CQVFile(const CQVFile&) = delete;
  CQVFile& operator=(const CQVFile&) = delete;

  // The file owns an added section (and deletes it) until it is removed; a section that cannot be
  // added stays the caller's.
  WORD AddSection(CQVSection* section);
  // Removes the section from the file; the caller owns it again and deletes it.
  WORD RemoveSection(int index);
  CQVSection* GetSection(int index) const;
  BYTE GetSectionCount() const { return m_bySectionCount; }
  BYTE GetLibrarySectionIndex() const { return m_byLibrarySection; }
  BYTE GetRetainedSectionIndex() const { return m_byRetainedSection; }
  BYTE GetOffsetSectionIndex() const { return m_byOffsetSection; }
  WORD SetLibrarySectionIndex(int index);
  WORD SetRetainedSectionIndex(int index);
  WORD SetOffsetSectionIndex(int index);
  bool HasLibrarySections() const { return m_byLibrarySection != 0; }
  const char* GetPath() const { return m_szPath; }
  void SetPath(const char* path);
  const char* GetName() const { return m_szName; }
  // Sets the module name only when it packs whole (at most 10 characters of the alphabet);
  // otherwise returns the encoder's code and keeps the old name.
  WORD SetName(const char* name);

  static WORD HeaderChecksum(const BYTE header[32]);
  // Data whose length is not a multiple of 4 is summed with zero padding.
  static DWORD BlockChecksum(const BYTE* bytes, DWORD length);

  // Header fields, public as callers read and change them.
  char m_szPath[MAX_PATH] = {};
  BYTE m_bNew = 1;
  BYTE m_byModuleType = 0;
  BYTE m_byFlags = 0;
  BYTE m_byByte12 = 0;
  char m_szName[QV_MODULE_NAME_SIZE] = {};
  BYTE m_bySectionCount = 0;
  DWORD m_dwTotalLength = 0;
  BYTE m_byByte26 = 0;
  BYTE m_byLibrarySection = 0;  // header byte 27
  BYTE m_byRetainedSection = 0; // header byte 25
  BYTE m_byOffsetSection = 0;   // header byte 24
  WORD m_wBytes28 = 0;
  WORD m_wHeaderChecksum = 0;
  BYTE m_byByte23 = 0;
  std::unique_ptr<CQVSection> m_pSections[QV_MAX_SECTIONS];
  BYTE m_RawHeader[QV_HEADER_SIZE] = {};

protected:
  void DeleteSections();
};

// Flag bit of header byte 3: the block checksums are verified on reading.
#define QV_FLAG_VERIFY_BLOCKS 0x02

// Removes the seven library-information sections from a module file and saves it in place
// (through a temporary file). Returns 0 also when there was nothing to strip (file untouched).
WORD StripLibraryInfo(const char* path);

// Copies the module name of a loaded file, terminating zero included, into dest (at most
// destSize bytes, always terminated). Returns the position behind the terminating zero.
char* CopyTextAndAdvance(const CQVFile& file, char* dest, size_t destSize);
