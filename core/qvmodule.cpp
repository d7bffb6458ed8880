// Module information, library modules and the table section view.
#include "core/qvmodule.h"
#include "platform/byteorder.h"

#include <cstring>
#include <new>

// Copies as much of src as fits and always ends dest with a zero; a null src gives an empty
// string. destSize must be at least 1, since destSize - 1 would wrap for 0.
static void CopyText(char* dest, size_t destSize, const char* src) {
  size_t n = src ? std::strlen(src) : 0;
  if (n > destSize - 1) n = destSize - 1;
  if (n) std::memcpy(dest, src, n);
  dest[n] = 0;
}

// A new module starts with both date-times equal and with its information already stored in
// section 0, so GetSection(0) has something to return before any Parse.
CQVModule::CQVModule() {
  m_Info.byVersion1 = 0x10;
  SetModuleDateTimeNow(m_Info.DateTime1);
  std::memcpy(m_Info.DateTime2, m_Info.DateTime1, 5);
  // During construction this virtual call resolves to CQVModule::CreateSection, even when a
  // derived class overrides it.
  m_pInfoSection = CreateSection(0);
  if (m_pInfoSection && AddSection(m_pInfoSection) == QV_OK)
    m_pInfoSection->WriteBytes(0, &m_Info, sizeof m_Info);
}

CQVModule::~CQVModule() = default;

CQVSection* CQVModule::CreateSection(int) { return new (std::nothrow) CQVSection(); }

WORD CQVModule::Parse(const BYTE* buffer, DWORD length) {
  WORD rc = CQVFile::Parse(buffer, length);
  // Fetched again before rc is examined, so that the pointer follows the file's present section 0
  // even after a failed parse.
  m_pInfoSection = GetSection(0);
  if (rc) return rc;
  if (!m_pInfoSection || m_pInfoSection->GetSize() == 0) return QVERR_NO_DATA;
  // A section longer than 28 bytes is accepted; just its first 28 bytes go into m_Info.
  if (m_pInfoSection->GetSize() < sizeof m_Info) return QVERR_RANGE;
  return m_pInfoSection->ReadBytes(0, &m_Info, sizeof m_Info);
}

// m_Info is the working copy: setters change it alone, and this method writes it into section 0
// before the base class builds the output. It also moves date-time 2 to now, so two calls on an
// unchanged module can give different bytes.
WORD CQVModule::Serialize(TByteBuffer** out, DWORD* length) {
  SetDateTime2Now();
  m_pInfoSection = GetSection(0);
  if (!m_pInfoSection) return QVERR_INDEX;
  WORD rc = m_pInfoSection->WriteBytes(0, &m_Info, sizeof m_Info);
  if (rc) return rc;
  return CQVFile::Serialize(out, length);
}

void CQVModule::GetVersionBytes(BYTE* v1, BYTE* v2) const {
  if (v1) *v1 = m_Info.byVersion1;
  if (v2) *v2 = m_Info.byVersion2;
}

void CQVModule::SetVersionBytes(BYTE v1, BYTE v2) {
  m_Info.byVersion1 = v1;
  m_Info.byVersion2 = v2;
}

// Each half byte is one version digit, and the fourth is shown only when it is not zero: bytes
// 0x12 and 0x34 give V1.23.4, while 0x10 and 0x00 give V1.00.
CString CQVModule::GetVersionText() const {
  CString s;
  s.Format("V%x.%x%x", m_Info.byVersion1 >> 4, m_Info.byVersion1 & 15, m_Info.byVersion2 >> 4);
  if (m_Info.byVersion2 & 15) s.AppendFormat(".%x", m_Info.byVersion2 & 15);
  return s;
}

// Takes the first four hex digits and skips other characters, so V1.23.4 gives 0x12 and 0x34.
// Missing digits count as 0, and a null text sets the version to zero. Letters a to f count as
// digits wherever they stand.
void CQVModule::SetVersionText(const char* text) {
  BYTE nib[4] = {};
  int n = 0;
  for (const char* p = text; p && *p && n < 4; ++p) {
    char c = *p;
    int v = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (v >= 0) nib[n++] = static_cast<BYTE>(v);
  }
  m_Info.byVersion1 = static_cast<BYTE>(nib[0] << 4 | nib[1]);
  m_Info.byVersion2 = static_cast<BYTE>(nib[2] << 4 | nib[3]);
}

void CQVModule::GetDateTime1(struct tm* t) const { DecodeModuleDateTime(m_Info.DateTime1, t); }
void CQVModule::GetDateTime2(struct tm* t) const { DecodeModuleDateTime(m_Info.DateTime2, t); }
CString CQVModule::GetDateTime1Text() const { return FormatModuleDateTime(m_Info.DateTime1); }
CString CQVModule::GetDateTime2Text() const { return FormatModuleDateTime(m_Info.DateTime2); }
void CQVModule::SetDateTime2Now() { SetModuleDateTimeNow(m_Info.DateTime2); }
CString CQVModule::GetName1() const { return DecodePackedName(m_Info.Name1); }
CString CQVModule::GetName2() const { return DecodePackedName(m_Info.Name2); }

// Encodes into a temporary first, so a name that EncodePackedName rejects leaves the stored one
// unchanged.
WORD CQVModule::SetName1(const char* name) {
  BYTE tmp[8];
  WORD rc = EncodePackedName(name, tmp);
  if (rc == QV_OK) std::memcpy(m_Info.Name1, tmp, 8);
  return rc;
}

WORD CQVModule::SetName2(const char* name) {
  BYTE tmp[8];
  WORD rc = EncodePackedName(name, tmp);
  if (rc == QV_OK) std::memcpy(m_Info.Name2, tmp, 8);
  return rc;
}

int64_t CQVModule::GetTimeStamp() const {
  struct tm t;
  switch (m_byModuleType) {
  case 17: case 20: case 21: case 22: case 65:
    GetDateTime1(&t);
    break;
  default:
    GetDateTime2(&t);
    break;
  }
  return TmToSeconds(&t);
}

// ---------------------------------------------------------------------------------------------

CQVLibObj::~CQVLibObj() { DeleteVariableTable(); }

void CQVLibObj::DeleteVariableTable() {
  delete m_pVariables;
  m_pVariables = nullptr;
}

// Finds library section k (0 to 6) counted from the file's library start index. Null means that
// nothing is attached, that the file has no library sections, or that this one is absent.
CQVSection* CQVLibObj::GetLibSection(int k) const {
  if (!m_pLibrary) return nullptr;
  int L = m_pLibrary->GetLibrarySectionIndex();
  if (L == 0) return nullptr;
  return m_pLibrary->GetSection(L + k);
}

// Binds this object to a file and rebuilds its cached state: header, variable table, function
// selection and type position. A file without library sections gets a new block of seven; one that
// has an index must already hold all seven. The file is not deleted by this class, so it must
// outlive the attachment.
WORD CQVLibObj::Attach(CQVFile* library) {
  m_pLibrary = library;
  DeleteVariableTable();
  if (!library) return QVERR_NO_LIBRARY;
  m_pVariables = new (std::nothrow) CQVVariableTable();
  if (!m_pVariables) return QVERR_MEMORY;
  int L = library->GetLibrarySectionIndex();
  bool fresh = L == 0;
  if (fresh) {
    // Index 0 means "no library sections", so a new block never starts at section 0: an
    // empty file first gets its (empty) module information section.
    if (library->GetSectionCount() == 0) {
      CQVSection* s0 = library->CreateSection(0);
      if (!s0) return QVERR_MEMORY;
      if (library->AddSection(s0)) {
        delete s0;
        return QVERR_TOO_MANY_SECTIONS;
      }
    }
    // The new block goes behind the existing sections: a file that was empty now has section 0, so
    // the block takes sections 1 to 7.
    L = library->GetSectionCount();
  }
  // Tests the last index of the block before any of its sections is created.
  if (L + QV_LIBRARY_SECTIONS - 1 >= QV_MAX_SECTIONS) return QVERR_NO_LIBRARY;
  CQVSection* sec[QV_LIBRARY_SECTIONS] = {};
  for (int k = 0; k < QV_LIBRARY_SECTIONS; ++k) {
    CQVSection* s = library->GetSection(L + k);
    if (!s && fresh) {
      s = library->CreateSection(L + k);
      if (!s) return QVERR_MEMORY;
      // When AddSection fails, the section still belongs to this code and has to be deleted here.
      if (library->AddSection(s)) {
        delete s;
        return QVERR_NO_LIBRARY;
      }
    }
    if (!s) return QVERR_NO_LIBRARY;
    sec[k] = s;
  }
  static const DWORD kNameAt0[1] = {0};
  // Starts from defaults so that an empty header section, as in a new block, leaves zero counts
  // and empty names instead of values from an earlier library.
  m_Header = TQVLibraryHeader();
  CQVSection* h = sec[0];
  if (h->GetSize()) {
    h->ReadName(0, m_Header.szName1, sizeof m_Header.szName1);
    h->ReadName(8, m_Header.szName2, sizeof m_Header.szName2);
    h->ReadBytes(16, &m_Header.byFunctionCount, 1);
    h->ReadBytes(17, &m_Header.byByte17, 1);
    h->ReadBytes(19, &m_Header.byVariableCount, 1);
    h->ReadU32(20, &m_Header.dwValue20);
    h->ReadBytes(24, m_Header.Bytes24, 40);
    h->ReadU16(64, &m_Header.wTotalParamCount);
    h->ReadBytes(66, m_Header.Bytes66, 3);
  }
  // Function entries are 24-byte records that begin after the 96-byte header, with the name at
  // offset 0 of each. Parameter records in sec[1] have the same size but start at offset 0.
  WORD rc = h->SetRecordLayout(QV_LIBRARY_ENTRY_SIZE, m_Header.byFunctionCount, 1, kNameAt0, QV_LIBRARY_HEADER_SIZE);
  if (rc) return rc;
  CQVSection* p = sec[1];
  DWORD params = m_Header.wTotalParamCount;
  // A header without a parameter total gets it from the section size: 240 bytes at 24 each make 10
  // parameters.
  if (params == 0 && p->GetSize()) params = p->GetSize() / QV_LIBRARY_ENTRY_SIZE;
  if (m_Header.wTotalParamCount == 0) m_Header.wTotalParamCount = static_cast<WORD>(params);
  rc = p->SetRecordLayout(QV_LIBRARY_ENTRY_SIZE, params, 1, kNameAt0, 0);
  if (rc) return rc;
  // The table borrows these sections from the file, so it has to be rebuilt when the file's
  // sections change; CQVLibrary::Parse does so through Attach.
  m_pVariables->m_pTypes = sec[3];
  m_pVariables->m_pValues = sec[4];
  m_pVariables->m_pEntries = sec[5];
  m_pVariables->m_wLimit = m_Header.byVariableCount;
  if (L < library->GetSectionCount()) library->m_byLibrarySection = static_cast<BYTE>(L);
  // Drops the old selection. Otherwise SelectFunction with the same index would return the
  // function of the previous library.
  m_Function = TQVFunction();
  m_wNextType = 0;
  LoadVariableTable(m_pVariables);
  return QV_OK;
}

// Writes m_Header back to section 0 of the block. Byte 18 and bytes 69 to 95 have no field in
// m_Header, so they are neither read by Attach nor set here.
WORD CQVLibObj::SaveHeader() {
  CQVSection* h = GetLibSection(0);
  if (!h) return QVERR_NO_LIBRARY;
  if (h->GetSize() < QV_LIBRARY_HEADER_SIZE) {
    BYTE zero[QV_LIBRARY_HEADER_SIZE] = {};
    // Insert the header in front of any function entries a shorter section may hold.
    WORD rc = h->WriteBytes(h->GetSize(), zero, QV_LIBRARY_HEADER_SIZE - h->GetSize());
    if (rc) return rc;
  }
  WORD rc = h->WriteName(0, m_Header.szName1);
  if (rc) return rc;
  if ((rc = h->WriteName(8, m_Header.szName2)) != 0) return rc;
  if ((rc = h->WriteBytes(16, &m_Header.byFunctionCount, 1)) != 0) return rc;
  if ((rc = h->WriteBytes(17, &m_Header.byByte17, 1)) != 0) return rc;
  if ((rc = h->WriteBytes(19, &m_Header.byVariableCount, 1)) != 0) return rc;
  if ((rc = h->WriteU32(20, m_Header.dwValue20)) != 0) return rc;
  if ((rc = h->WriteBytes(24, m_Header.Bytes24, 40)) != 0) return rc;
  if ((rc = h->WriteU16(64, m_Header.wTotalParamCount)) != 0) return rc;
  return h->WriteBytes(66, m_Header.Bytes66, 3);
}

// Loads one function entry into m_Function, which GetParameter, GetFunctionText and
// GetFunctionData then work on. A bad index or a failed read clears the selection, so those calls
// do not go on with the previous function.
WORD CQVLibObj::SelectFunction(int index) {
  CQVSection* h = GetLibSection(0);
  if (!h) return QVERR_NO_LIBRARY;
  if (index < 0 || index >= m_Header.byFunctionCount) {
    m_Function = TQVFunction();
    return QVERR_FUNCTION_INDEX;
  }
  // The selected function is not read again, so changes made to m_Function, such as a new text,
  // survive this call.
  if (m_Function.nIndex == index) return QV_OK;
  TQVFunction f;
  // For index 2 the entry starts at 96 + 24 * 2 = 144. Within it the name is at 0, seven words
  // follow from 8, and the data size is the last word, at 22.
  DWORD at = QV_LIBRARY_HEADER_SIZE + QV_LIBRARY_ENTRY_SIZE * static_cast<DWORD>(index);
  WORD v[7] = {};
  WORD rc = h->ReadName(at, f.szName, sizeof f.szName);
  if (rc == QV_OK) rc = h->ReadU16(at + 8, v, 7);
  if (rc) {
    m_Function = TQVFunction();
    return rc;
  }
  f.nIndex = index;
  f.wParamOffset = v[0];
  f.wDataOffset = v[1];
  f.wValues[0] = v[2];
  f.wValues[1] = v[3];
  f.wValues[2] = v[4];
  f.wParamCount = v[5];
  f.wTextOffset = v[6];
  h->ReadU16(at + 22, &f.wDataSize);
  m_Function = f;
  // Has to follow the assignment, because GetFunctionText takes the text offset from m_Function.
  GetFunctionText(m_Function.szText, sizeof m_Function.szText);
  return QV_OK;
}

// Reads a parameter of the selected function, so SelectFunction or AddFunction must have succeeded
// before. *out is changed only when the complete entry was read.
WORD CQVLibObj::GetParameter(int index, TQVParameter* out) {
  CQVSection* p = GetLibSection(1);
  if (!p) return QVERR_NO_LIBRARY;
  if (!out) return QVERR_NO_BUFFER;
  if (m_Function.nIndex < 0 || index < 0 || index >= m_Function.wParamCount || m_Function.wParamOffset == 0xFFFF)
    return QVERR_RANGE;
  // wParamOffset is a byte offset into the parameter section, not an index: offset 48 and index 1
  // give 72.
  DWORD at = m_Function.wParamOffset + QV_LIBRARY_ENTRY_SIZE * static_cast<DWORD>(index);
  TQVParameter r;
  WORD rc = p->ReadName(at, r.szName, sizeof r.szName);
  if (rc == QV_OK) rc = p->ReadU16(at + 8, r.wValues, 4);
  if (rc == QV_OK) rc = p->ReadU32(at + 16, r.dwValues, 2);
  if (rc == QV_OK) *out = r;
  return rc;
}

WORD CQVLibObj::GetFunctionText(char* buffer, DWORD bufferSize) {
  if (!buffer || bufferSize == 0) return QVERR_NO_BUFFER;
  buffer[0] = 0;
  CQVSection* t = GetLibSection(6);
  if (!t) return QVERR_NO_LIBRARY;
  if (m_Function.wTextOffset == 0xFFFF) return QV_OK;
  // The text is limited to 63 characters even in a larger buffer; a buffer of 10 takes 9 and the
  // closing zero.
  DWORD max = bufferSize - 1 < 63 ? bufferSize - 1 : 63;
  const BYTE* d = t->GetData();
  DWORD size = t->GetSize();
  DWORD n = 0;
  // Stops at the section end as well as at a zero byte, so an unterminated text or an offset
  // beyond the section cannot lead to a read outside it.
  for (DWORD at = m_Function.wTextOffset; d && at < size && n < max && d[at]; ++at) buffer[n++] = static_cast<char>(d[at]);
  buffer[n] = 0;
  return QV_OK;
}

// Appends the text to section 6 and points m_Function at it; an earlier text stays in the section.
// The stored function entry is not rewritten here: AddFunction writes the new offset itself.
WORD CQVLibObj::SetFunctionText(const char* text) {
  CQVSection* t = GetLibSection(6);
  if (!t) return QVERR_NO_LIBRARY;
  if (!text || !*text) {
    m_Function.wTextOffset = 0xFFFF;
    m_Function.szText[0] = 0;
    return QV_OK;
  }
  DWORD at = t->GetSize();
  // Offsets are 16-bit and 0xFFFF stands for no text, so the last usable start is 0xFFFE.
  if (at >= 0xFFFF) return QVERR_RANGE;
  // The closing zero is stored too, since GetFunctionText relies on it to find the end of the
  // text.
  WORD rc = t->WriteBytes(at, text, static_cast<DWORD>(std::strlen(text) + 1));
  if (rc) return rc;
  m_Function.wTextOffset = static_cast<WORD>(at);
  // The section holds the full text, but the cached copy is cut to 63 characters.
  CopyText(m_Function.szText, sizeof m_Function.szText, text);
  return QV_OK;
}

WORD CQVLibObj::GetFunctionData(TByteBuffer** out, DWORD* size) {
  if (!out || !size) return QVERR_NO_BUFFER;
  *out = nullptr;
  *size = 0;
  CQVSection* d = GetLibSection(2);
  if (!d) return QVERR_NO_LIBRARY;
  // A function without data is not an error: the result is QV_OK with a null buffer and size 0.
  if (m_Function.wDataOffset == 0xFFFF || m_Function.wDataSize == 0) return QV_OK;
  TByteBuffer* b = nullptr;
  WORD rc = AllocByteBuffer(&b, m_Function.wDataSize);
  if (rc) return rc;
  rc = d->ReadBytes(m_Function.wDataOffset, b->pData, m_Function.wDataSize);
  if (rc) {
    FreeByteBuffer(b);
    return rc;
  }
  *out = b;
  *size = m_Function.wDataSize;
  return QV_OK;
}

// Adds a function behind the existing ones: data, parameters and text go to their sections first,
// then the 24-byte entry that refers to them, and the counts last. Offsets and index in *function
// are ignored and worked out here.
WORD CQVLibObj::AddFunction(const TQVFunction* function, const TQVParameter* params, const TByteBuffer* data) {
  CQVSection* h = GetLibSection(0);
  CQVSection* p = GetLibSection(1);
  CQVSection* d = GetLibSection(2);
  if (!h || !p || !d || !GetLibSection(6)) return QVERR_NO_LIBRARY;
  if (!function) return QVERR_NO_BUFFER;
  // The count is a single byte in the header, so 255 is the highest value it can hold.
  if (m_Header.byFunctionCount >= 255) return QVERR_TOO_MANY_FUNCTIONS;
  TQVFunction f = *function;
  f.nIndex = m_Header.byFunctionCount;
  if (params && f.wParamCount) {
    // New parameters start behind those already counted. With 10 present the offset is 240, and 3
    // more end at 312; the end must stay within 16 bits, which allows 2730 parameters in all.
    DWORD off = static_cast<DWORD>(m_Header.wTotalParamCount) * QV_LIBRARY_ENTRY_SIZE;
    if (off + static_cast<DWORD>(f.wParamCount) * QV_LIBRARY_ENTRY_SIZE > 0xFFFF ||
        m_Header.wTotalParamCount + f.wParamCount > 0xFFFF)
      return QVERR_RANGE;
    f.wParamOffset = static_cast<WORD>(off);
  } else {
    f.wParamOffset = 0xFFFF;
    f.wParamCount = 0;
  }
  if (data && data->dwSize && f.wDataSize) {
    // Stores the smaller of the declared and the supplied size: 100 declared with a 40-byte buffer
    // stores 40, and wDataSize is corrected to match.
    DWORD n = f.wDataSize < data->dwSize ? f.wDataSize : data->dwSize;
    DWORD at = d->GetSize();
    if (at >= 0xFFFF) return QVERR_RANGE;
    WORD rc = d->WriteBytes(at, data->pData, n);
    if (rc) return rc;
    f.wDataOffset = static_cast<WORD>(at);
    f.wDataSize = static_cast<WORD>(n);
  } else {
    f.wDataOffset = 0xFFFF;
    f.wDataSize = 0;
  }
  for (int i = 0; i < f.wParamCount; ++i) {
    DWORD at = f.wParamOffset + QV_LIBRARY_ENTRY_SIZE * static_cast<DWORD>(i);
    // The whole 24-byte entry is written as zeros first, so the field writes after it work on an
    // entry of full length.
    BYTE zero[QV_LIBRARY_ENTRY_SIZE] = {};
    WORD rc = p->WriteBytes(at, zero, sizeof zero);
    if (rc == QV_OK) rc = p->WriteName(at, params[i].szName);
    if (rc == QV_OK) rc = p->WriteU16(at + 8, params[i].wValues, 4);
    if (rc == QV_OK) rc = p->WriteU32(at + 16, params[i].dwValues, 2);
    if (rc) return rc;
  }
  // SetFunctionText puts its result in m_Function, so f goes there first and the text offset is
  // copied back into f before the entry is written.
  m_Function = f;
  WORD rc = SetFunctionText(function->szText);
  if (rc) return rc;
  f.wTextOffset = m_Function.wTextOffset;
  DWORD at = QV_LIBRARY_HEADER_SIZE + QV_LIBRARY_ENTRY_SIZE * static_cast<DWORD>(m_Header.byFunctionCount);
  // Brings a short header section up to 96 bytes, so that the first entry can start at that
  // offset: 40 bytes present get 56 zeros appended.
  if (h->GetSize() < QV_LIBRARY_HEADER_SIZE) {
    BYTE zero[QV_LIBRARY_HEADER_SIZE] = {};
    rc = h->WriteBytes(h->GetSize(), zero, QV_LIBRARY_HEADER_SIZE - h->GetSize());
    if (rc) return rc;
  }
  BYTE zero[QV_LIBRARY_ENTRY_SIZE] = {};
  rc = h->WriteBytes(at, zero, sizeof zero);
  if (rc) return rc;
  WORD v[8] = {f.wParamOffset, f.wDataOffset, f.wValues[0], f.wValues[1], f.wValues[2], f.wParamCount, f.wTextOffset,
               f.wDataSize};
  if ((rc = h->WriteName(at, f.szName)) != 0) return rc;
  if ((rc = h->WriteU16(at + 8, v, 8)) != 0) return rc;
  // Raised only after all writes succeeded, so a failed call leaves the function uncounted. The
  // change is in m_Header alone until SaveHeader stores it, which CQVLibrary::Serialize does.
  m_Header.byFunctionCount++;
  m_Header.wTotalParamCount = static_cast<WORD>(m_Header.wTotalParamCount + f.wParamCount);
  m_Function = f;
  return QV_OK;
}

WORD CQVLibObj::ReadFirstType(CQVTypeDesc* desc) {
  m_wNextType = 0;
  return ReadNextType(desc);
}

// Steps through the type descriptors from m_wNextType; ReadFirstType restarts at 0. A failed read
// does not advance the position, so calling again tries the same number.
WORD CQVLibObj::ReadNextType(CQVTypeDesc* desc) {
  if (!m_pVariables) return QVERR_NO_DATA;
  if (!desc) return QVERR_NO_BUFFER;
  if (m_wNextType > QV_TYPE_NUMBER_MASK) return QVERR_TYPE;
  WORD rc = ReadTypeDescriptor(m_pVariables->m_pTypes, static_cast<WORD>(m_wNextType | QV_TYPE_DERIVED), desc);
  if (rc) return rc;
  // Members occupy the numbers after their parent and are passed over: a type at 5 with 3 members
  // is followed by the one at 9. The sum is kept in a DWORD and held at 0xFFFF, because wrapping
  // would restart the walk at a low number.
  DWORD next = static_cast<DWORD>(m_wNextType) + desc->GetMemberCount() + 1;
  m_wNextType = static_cast<WORD>(next > 0xFFFF ? 0xFFFF : next);
  return QV_OK;
}

// ---------------------------------------------------------------------------------------------

CQVLibrary::CQVLibrary() { Attach(this); }

// Frees the table while the sections it points to still exist. The pointer is null afterwards, so
// the same call in the CQVLibObj destructor does nothing.
CQVLibrary::~CQVLibrary() { DeleteVariableTable(); }

CQVSection* CQVLibrary::CreateSection(int) { return new (std::nothrow) CQVSection(); }

WORD CQVLibrary::Parse(const BYTE* buffer, DWORD length) {
  WORD rc = CQVFile::Parse(buffer, length);
  if (rc) return rc;
  // The header copy, selection and table still describe the earlier contents until Attach reads
  // them anew.
  return Attach(this);
}

WORD CQVLibrary::Serialize(TByteBuffer** out, DWORD* length) {
  int L = GetLibrarySectionIndex();
  if (L == 0 || !GetSection(L)) return QVERR_NO_LIBRARY;
  // Must come before the base call, which would otherwise store the old counts and names.
  WORD rc = SaveHeader();
  if (rc) return rc;
  return CQVFile::Serialize(out, length);
}

// ---------------------------------------------------------------------------------------------

static const DWORD kTableHeader = 32;
// An A-entry is an 8-byte name, 2 single bytes and two 32-bit values: 8 + 2 + 8 = 18.
static const DWORD kSizeA = 18;
static const DWORD kSizeB = 4;

// Checks the mark in word 0 and the entry sizes in words 2 and 4; words 1 and 3 are the counts of
// A and B. A section that does not match is cleared and set up as an empty table, so attaching can
// erase contents.
WORD CQVTableSection::Attach(CQVSection* section) {
  m_pSection = section;
  if (!section) return QVERR_NO_DATA;
  WORD h[5] = {};
  if (section->ReadU16(0, h, 5) || h[0] != 0x2B76 || h[2] != kSizeA || h[4] != kSizeB) return Initialise();
  return QV_OK;
}

WORD CQVTableSection::Initialise() {
  if (!m_pSection) return QVERR_NO_DATA;
  m_pSection->Clear();
  // Zero-filled, so both counts start at 0 without being set.
  BYTE h[kTableHeader] = {};
  PutBE16(h, 0x2B76);
  PutBE16(h + 4, kSizeA);
  PutBE16(h + 8, kSizeB);
  return m_pSection->WriteBytes(0, h, kTableHeader);
}

WORD CQVTableSection::GetCountA() const {
  WORD v = 0;
  if (!m_pSection || m_pSection->ReadU16(2, &v)) return 0;
  return v;
}

WORD CQVTableSection::GetCountB() const {
  WORD v = 0;
  if (!m_pSection || m_pSection->ReadU16(6, &v)) return 0;
  return v;
}

// Changes the number only and moves no bytes. As table B begins right after the last A-entry, a
// different count also shifts the place where B is looked for; InsertA and RemoveA move the bytes
// first.
WORD CQVTableSection::SetCountA(WORD count) {
  if (!m_pSection) return QVERR_NO_DATA;
  return m_pSection->WriteU16(2, count);
}

WORD CQVTableSection::SetCountB(WORD count) {
  if (!m_pSection) return QVERR_NO_DATA;
  return m_pSection->WriteU16(6, count);
}

WORD CQVTableSection::ReadA(int index, TQVTableEntryA* entry) const {
  if (!m_pSection) return QVERR_NO_DATA;
  if (!entry) return QVERR_NO_BUFFER;
  if (index < 0 || index >= GetCountA()) return QVERR_RANGE;
  // Entry 2 starts at 32 + 18 * 2 = 68.
  DWORD at = kTableHeader + kSizeA * static_cast<DWORD>(index);
  TQVTableEntryA e;
  WORD rc = m_pSection->ReadName(at, e.szName, sizeof e.szName);
  if (rc == QV_OK) rc = m_pSection->ReadBytes(at + 8, e.Bytes, 2);
  if (rc == QV_OK) rc = m_pSection->ReadU32(at + 10, e.dwValues, 2);
  if (rc == QV_OK) *entry = e;
  return rc;
}

WORD CQVTableSection::WriteA(int index, const TQVTableEntryA* entry) {
  if (!m_pSection) return QVERR_NO_DATA;
  if (!entry) return QVERR_NO_BUFFER;
  if (index < 0 || index >= GetCountA()) return QVERR_RANGE;
  DWORD at = kTableHeader + kSizeA * static_cast<DWORD>(index);
  WORD rc = m_pSection->WriteName(at, entry->szName);
  if (rc == QV_OK) rc = m_pSection->WriteBytes(at + 8, entry->Bytes, 2);
  if (rc == QV_OK) rc = m_pSection->WriteU32(at + 10, entry->dwValues, 2);
  return rc;
}

// Inserts before index, or at the end for -1; a null entry leaves the new one filled with zeros.
WORD CQVTableSection::InsertA(int index, const TQVTableEntryA* entry) {
  if (!m_pSection) return QVERR_NO_DATA;
  WORD count = GetCountA();
  if (index == -1) index = count;
  if (index < 0 || index > count || count == 0xFFFF) return QVERR_RANGE;
  BYTE zero[kSizeA] = {};
  // Inserting bytes pushes the later A-entries and the whole of table B up by 18, which matches
  // the start of B once the count is raised.
  WORD rc = m_pSection->InsertBytes(kTableHeader + kSizeA * static_cast<DWORD>(index), zero, kSizeA);
  if (rc) return rc;
  // The count has to rise before WriteA, whose range check would refuse an appended entry at index
  // == count.
  if ((rc = SetCountA(static_cast<WORD>(count + 1))) != 0) return rc;
  return entry ? WriteA(index, entry) : static_cast<WORD>(QV_OK);
}

WORD CQVTableSection::RemoveA(int index) {
  if (!m_pSection) return QVERR_NO_DATA;
  WORD count = GetCountA();
  // -1 means the last entry. In an empty table this gives -1 again, and the range check rejects
  // it.
  if (index == -1) index = count - 1;
  if (index < 0 || index >= count) return QVERR_RANGE;
  WORD rc = m_pSection->RemoveBytes(kTableHeader + kSizeA * static_cast<DWORD>(index), kSizeA);
  if (rc) return rc;
  return SetCountA(static_cast<WORD>(count - 1));
}

WORD CQVTableSection::ReadB(int index, TQVTableEntryB* entry) const {
  if (!m_pSection) return QVERR_NO_DATA;
  if (!entry) return QVERR_NO_BUFFER;
  if (index < 0 || index >= GetCountB()) return QVERR_RANGE;
  // Table B follows the A-entries: with 3 of them, B-entry 2 is at 32 + 54 + 8 = 94.
  DWORD at = kTableHeader + kSizeA * GetCountA() + kSizeB * static_cast<DWORD>(index);
  BYTE b[4];
  WORD rc = m_pSection->ReadBytes(at, b, 4);
  if (rc) return rc;
  entry->byValue = b[0];
  entry->wValue = GetBE16(b + 2);
  return QV_OK;
}

WORD CQVTableSection::WriteB(int index, const TQVTableEntryB* entry) {
  if (!m_pSection) return QVERR_NO_DATA;
  if (!entry) return QVERR_NO_BUFFER;
  if (index < 0 || index >= GetCountB()) return QVERR_RANGE;
  DWORD at = kTableHeader + kSizeA * GetCountA() + kSizeB * static_cast<DWORD>(index);
  // Byte 1 of the entry is written as 0 and ReadB does not return it; the 16-bit value takes bytes
  // 2 and 3, high byte first.
  BYTE b[4] = {entry->byValue, 0, 0, 0};
  PutBE16(b + 2, entry->wValue);
  return m_pSection->WriteBytes(at, b, 4);
}

WORD CQVTableSection::InsertB(int index, const TQVTableEntryB* entry) {
  if (!m_pSection) return QVERR_NO_DATA;
  WORD count = GetCountB();
  if (index == -1) index = count;
  if (index < 0 || index > count || count == 0xFFFF) return QVERR_RANGE;
  BYTE zero[kSizeB] = {};
  DWORD at = kTableHeader + kSizeA * GetCountA() + kSizeB * static_cast<DWORD>(index);
  WORD rc = m_pSection->InsertBytes(at, zero, kSizeB);
  if (rc) return rc;
  // As in InsertA, the count goes up first so that WriteB accepts the new index.
  if ((rc = SetCountB(static_cast<WORD>(count + 1))) != 0) return rc;
  return entry ? WriteB(index, entry) : static_cast<WORD>(QV_OK);
}

WORD CQVTableSection::RemoveB(int index) {
  if (!m_pSection) return QVERR_NO_DATA;
  WORD count = GetCountB();
  if (index == -1) index = count - 1;
  if (index < 0 || index >= count) return QVERR_RANGE;
  // Later B-entries close the gap, while table A and its count stay as they are.
  WORD rc = m_pSection->RemoveBytes(kTableHeader + kSizeA * GetCountA() + kSizeB * static_cast<DWORD>(index), kSizeB);
  if (rc) return rc;
  return SetCountB(static_cast<WORD>(count - 1));
}
