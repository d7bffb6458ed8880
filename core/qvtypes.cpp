// Data types, variable tables and the value text codec of library modules.
#include "core/qvtypes.h"
#include "platform/byteorder.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Turns binary type records, variable entries, initial values and I/O mapping records into
// objects, and converts single values to and from text. LoadVariableTable drives the variable
// side: it reads entries one after another, maps most of them to I/O channels, then attaches
// big-endian initial values that VariableToVariant later decodes. Type descriptors form owned
// trees, read and written recursively, and the path functions walk such a tree to name the member
// at a byte offset. ParseValueText and FormatValueText share that big-endian byte layout. Failures
// are reported as QVERR codes.
struct BaseType {
  int code;
  const char* name;
  // Size of one element. SetBaseType books it as bits for BOOL and as bytes for the other types.
  DWORD size;
};

// Searched linearly by code, so the gap between 14 and 20 is harmless. STRING is listed with 1, so
// its element count gives its bytes.
const BaseType kBaseTypes[] = {
    {1, "BOOL", 1}, {2, "SINT", 1}, {3, "INT", 2}, {4, "DINT", 4}, {5, "USINT", 1},
    {6, "UINT", 2}, {7, "UDINT", 4}, {8, "REAL", 4}, {9, "STRING", 1}, {10, "OCTET", 4},
    {11, "DATE_AND_TIME", 4}, {12, "TIME", 4}, {13, "TIMEDIFF", 4}, {14, "VOID", 4},
    {20, "ANY", 4}, {21, "ANY_BIT", 4}, {22, "ANY_NUM", 4}, {23, "ANY_DATE", 4},
    {24, "ANY_INT", 4}, {25, "ANY_REAL", 4},
};

// Truncates to size - 1 characters and terminates the result in each case. The size must be at
// least 1, because size - 1 is unsigned.
void CopyName(char* dest, size_t size, const char* src) {
  size_t n = std::strlen(src);
  if (n > size - 1) n = size - 1;
  std::memcpy(dest, src, n);
  dest[n] = 0;
}

// Bounds for reading type descriptors: nesting depth and the number of descriptors built.
const int kMaxTypeDepth = 32;
const DWORD kMaxTypeNodes = 8192;
// Largest element count a variable may declare (the 16-bit field of its extension).
const DWORD kMaxElements = 0xFFFF;
// Largest value a variable may hold.
const DWORD kMaxValueSize = 0x10000;

} // namespace

CQVTypeDesc::~CQVTypeDesc() { Clear(); }

// Deletes the owned members, each of which clears its own subtree through the destructor, so
// member pointers taken earlier become invalid. The element count goes back to 1, not 0, meaning a
// single element.
void CQVTypeDesc::Clear() {
  for (CQVTypeDesc* m : m_Members) delete m;
  m_Members.RemoveAll();
  m_nCode = 0;
  m_byMark = 0;
  m_dwElementCount = 1;
  m_szName[0] = 0;
  m_dwElementSize = m_dwBitSize = m_dwByteSize = 0;
  m_wTypeNumber = m_wRecordFlags = 0;
  m_szMemberName[0] = 0;
  m_wPackedType = m_wMemberOffset = m_wMemberSize = 0;
}

// Fills in name and sizes from the element count already set, so a caller with an array must store
// the count first. INT with count 5 gets element size 2 and byte size 10. Returns the element
// size, or 0 for an unknown code.
DWORD SetBaseType(CQVTypeDesc* desc, int code) {
  desc->m_nCode = code;
  DWORD count = desc->m_dwElementCount ? desc->m_dwElementCount : 1;
  for (const BaseType& b : kBaseTypes) {
    if (b.code != code) continue;
    CopyName(desc->m_szName, sizeof desc->m_szName, b.name);
    desc->m_dwElementSize = b.size;
    desc->m_byMark &= static_cast<BYTE>(~QV_DESC_INVALID);
    // Only one of the two totals is written; the other keeps its earlier value.
    if (code == IEC_BOOL) desc->m_dwBitSize = b.size * count;
    else desc->m_dwByteSize = b.size * count;
    return b.size;
  }
  CopyName(desc->m_szName, sizeof desc->m_szName, "undefined");
  desc->m_dwElementSize = 0;
  // The unknown code stays in m_nCode; this mark and the zero size tell callers that it has no
  // entry in the table. A later call with a known code removes the mark again.
  desc->m_byMark |= QV_DESC_INVALID;
  return 0;
}

// Codes 0 and 15 both stand for a derived type; other codes are returned unchanged, even when
// kBaseTypes does not list them.
int GetTypeKind(const CQVTypeDesc* desc) {
  if (desc->m_nCode == 0 || desc->m_nCode == 15) return IEC_DERIVED;
  return desc->m_nCode;
}

// The new member belongs to desc and is deleted by its Clear, so callers must not delete it.
// Returns null when memory runs out.
CQVTypeDesc* AddTypeMember(CQVTypeDesc* desc) {
  CQVTypeDesc* m = new (std::nothrow) CQVTypeDesc();
  if (!m) return nullptr;
  // Reserves room in steps of 16 pointers, so a long member list is not reallocated for each
  // addition.
  if (desc->m_Members.GetSize() % 16 == 0) desc->m_Members.vec().reserve(desc->m_Members.GetSize() + 16);
  desc->m_Members.Add(m);
  return m;
}

namespace {

// State shared by the whole recursion of one read, so a fresh reader is needed for each top-level
// descriptor.
struct TypeReader {
  const CQVSection* section;
  // Stack of the derived type numbers now being read, outermost first; only the first depth
  // entries are valid.
  WORD chain[kMaxTypeDepth];
  int depth = 0;
  // Counts the descriptors over the whole tree and, unlike depth, never goes down.
  DWORD nodes = 0;

  WORD Read(WORD number, CQVTypeDesc* desc);
};

// Fills desc from a type number. A number without the derived flag is a base code and needs no
// section; otherwise the number selects a 16-byte record that is followed by one 16-byte record
// per member, and derived members recurse.
WORD TypeReader::Read(WORD number, CQVTypeDesc* desc) {
  desc->Clear();
  // The depth limit alone does not bound the work: if each type has two members of the next type,
  // level 14 already holds 16384 descriptors.
  if (++nodes > kMaxTypeNodes) return QVERR_TYPE;
  if (!(number & QV_TYPE_DERIVED)) {
    SetBaseType(desc, number & QV_TYPE_NUMBER_MASK);
    desc->m_wTypeNumber = number;
    return QV_OK;
  }
  WORD t = number & QV_TYPE_NUMBER_MASK;
  // Only types still open count as a cycle. Two sibling members may use the same type, because its
  // number is popped before the second one is read.
  for (int i = 0; i < depth; ++i)
    if (chain[i] == t) return QVERR_TYPE; // refers to itself
  if (depth >= kMaxTypeDepth) return QVERR_TYPE;
  if (!section) return QVERR_TYPE;
  DWORD size = section->GetSize();
  // Type numbers are record indexes: type 3 has its header at byte 48 and its first member at byte
  // 64.
  DWORD at = 16u * t;
  if (static_cast<uint64_t>(at) + 16 > size) return QVERR_TYPE;
  // From here on, every way out must lower depth again, or later siblings would see this type as
  // still open.
  chain[depth++] = t;
  WORD rc = QV_OK;
  desc->m_nCode = IEC_DERIVED;
  desc->m_dwElementCount = 1;
  WORD head[3] = {};
  // The header holds the name in bytes 0 to 7, then the member count, the element size and the
  // record flags as 16-bit words.
  if (section->ReadName(at, desc->m_szName, sizeof desc->m_szName) || section->ReadU16(at + 8, head, 3)) {
    --depth;
    return QVERR_TYPE;
  }
  WORD members = head[0];
  desc->m_dwElementSize = head[1];
  desc->m_wRecordFlags = head[2];
  desc->m_wTypeNumber = static_cast<WORD>(number | QV_TYPE_FROM_FILE);
  if (head[2] & QV_TYPEREC_STRUCT) {
    desc->m_byMark |= QV_DESC_STRUCT;
    desc->m_wTypeNumber |= QV_TYPE_STRUCT;
  }
  // The members must lie inside the section.
  if (static_cast<uint64_t>(at) + 16 + 16ull * members > size) {
    --depth;
    return QVERR_TYPE;
  }
  // Used to find gaps between members; the sums below rely on members being stored in ascending
  // offset order.
  DWORD end = 0; // end of the previous member
  for (WORD j = 0; j < members && rc == QV_OK; ++j) {
    DWORD m = at + 16 + 16u * j;
    CQVTypeDesc* mem = AddTypeMember(desc);
    if (!mem) {
      rc = QVERR_MEMORY;
      break;
    }
    WORD f[4] = {};
    // The name is kept in a local buffer because the recursive Read clears the member, name
    // included.
    char memberName[sizeof mem->m_szMemberName] = {};
    if (section->ReadName(m, memberName, sizeof memberName) || section->ReadU16(m + 8, f, 4)) {
      rc = QVERR_TYPE;
      break;
    }
    WORD memberType = f[0];
    mem->m_wPackedType = f[1];
    mem->m_wMemberOffset = f[2];
    mem->m_wMemberSize = f[3];
    // The packed word holds the base code in the top 4 bits and the element count in the low 12:
    // 0x3005 is code 3, INT, with 5 elements. A count of 0 means one element.
    int code = f[1] >> 12;
    DWORD count = f[1] & 0x0FFF;
    if (count == 0) count = 1;
    if (memberType & QV_TYPE_DERIVED) {
      rc = Read(memberType, mem);
      if (rc) break;
      // Read has cleared these fields at its start, so they are set a second time. The count also
      // replaces the 1 that Read left there.
      mem->m_wPackedType = f[1];
      mem->m_wMemberOffset = f[2];
      mem->m_wMemberSize = f[3];
      mem->m_dwElementCount = count;
      // A nested type that states no element size takes it from the member record, as stored size
      // divided by count.
      if (mem->m_dwElementSize == 0) mem->m_dwElementSize = f[3] / count;
      mem->m_dwByteSize = mem->m_dwElementSize * count;
    } else {
      // The count must be in place before SetBaseType, which multiplies by it.
      mem->m_dwElementCount = count;
      SetBaseType(mem, code);
      mem->m_wTypeNumber = memberType;
      // The table gives a string 1 byte per element, so the real length comes from the stored
      // member size: 20 bytes with count 1 give an element size of 20.
      if (code == IEC_STRING) {
        mem->m_dwElementSize = f[3] / count;
        mem->m_dwByteSize = mem->m_dwElementSize * count;
      }
    }
    CopyName(mem->m_szMemberName, sizeof mem->m_szMemberName, memberName);
    // Adds alignment gaps to the total. A USINT at offset 0 ends at 1; an INT at offset 2 then
    // adds a gap of 1 and its own 2 bytes, making 4.
    if (f[2] > end) desc->m_dwByteSize += f[2] - end;
    DWORD part = mem->m_dwElementSize * count;
    if (mem->m_nCode == IEC_BOOL) desc->m_dwBitSize += part;
    else desc->m_dwByteSize += part;
    // BOOL elements are packed as bits here, so 9 of them cover (9 + 7) / 8 = 2 bytes.
    DWORD memEnd = static_cast<DWORD>(f[2]) + (mem->m_nCode == IEC_BOOL ? (part + 7) / 8 : part);
    if (memEnd > end) end = memEnd;
  }
  if (rc == QV_OK && (desc->m_byMark & QV_DESC_STRUCT)) {
    // A trailing record with the structure's own name adds its size to the element size.
    DWORD tr = at + 16 + 16u * members;
    // The record is optional: at the end of the section, or when another type follows under a
    // different name, the size stays as it is.
    if (static_cast<uint64_t>(tr) + 16 <= size) {
      char name[sizeof desc->m_szName] = {};
      WORD extra = 0;
      // Byte 10 is the position at which a header record keeps its element size.
      if (section->ReadName(tr, name, sizeof name) == QV_OK && std::strcmp(name, desc->m_szName) == 0 &&
          section->ReadU16(tr + 10, &extra) == QV_OK)
        desc->m_dwElementSize += extra;
    }
  }
  --depth;
  return rc ? QVERR_TYPE : QV_OK;
}

} // namespace

// A null section is accepted for base type numbers; a derived number then gives QVERR_TYPE. The
// previous content of desc is discarded, and after an error it may be partly filled.
WORD ReadTypeDescriptor(const CQVSection* types, WORD typeNumber, CQVTypeDesc* desc) {
  if (!desc) return QVERR_NO_BUFFER;
  TypeReader r;
  r.section = types;
  return r.Read(typeNumber, desc);
}

// Appends desc as a record and returns its type number, or just the code for a base type, which
// needs no record. The number is stored only on success.
static WORD WriteType(CQVSection* types, CQVTypeDesc* desc, WORD* number, int depth) {
  if (depth > kMaxTypeDepth) return QVERR_TYPE;
  bool derived = desc->m_nCode == 0 || desc->m_nCode > 15 || (desc->m_byMark & QV_DESC_STRUCT);
  if (!derived) {
    *number = static_cast<WORD>(desc->m_nCode);
    return QV_OK;
  }
  // Nested derived members first: the record and its members must be contiguous.
  int n = desc->m_Members.GetSize();
  // Holds the numbers from the first pass until the member records are written in the second.
  CArray<WORD> memberNumbers;
  memberNumbers.SetSize(n);
  for (int i = 0; i < n; ++i) {
    CQVTypeDesc* m = desc->m_Members[i];
    bool mDerived = m->m_nCode == 0 || m->m_nCode > 15 || (m->m_byMark & QV_DESC_STRUCT);
    if (mDerived) {
      WORD mn = 0;
      WORD rc = WriteType(types, m, &mn, depth + 1);
      if (rc) return rc;
      memberNumbers[i] = mn;
    } else {
      memberNumbers[i] = static_cast<WORD>(m->m_nCode);
    }
  }
  // Has to be computed after the recursion, since nested types have made the section longer. The
  // start is rounded up to a whole record: a size of 20 gives offset 32, which is type 2.
  DWORD at = (types->GetSize() + 15) / 16 * 16;
  if (at / 16 > QV_TYPE_NUMBER_MASK || n > 0xFFFF) return QVERR_TYPE;
  WORD t = static_cast<WORD>(at / 16);
  BYTE rec[16] = {};
  // Writes zeros first, so bytes that the name and the three words do not cover have a defined
  // value.
  WORD rc = types->WriteBytes(at, rec, 16);
  if (rc) return rc;
  if ((rc = types->WriteName(at, desc->m_szName)) != 0) return rc;
  // When no element size is set, the byte size takes its place. Both are cut to the 16 bits of the
  // field.
  WORD head[3] = {static_cast<WORD>(n), static_cast<WORD>(desc->m_dwElementSize ? desc->m_dwElementSize : desc->m_dwByteSize),
                  static_cast<WORD>((desc->m_byMark & QV_DESC_STRUCT ? QV_TYPEREC_STRUCT : 0) |
                                    (desc->m_wRecordFlags & QV_TYPEREC_SECOND))};
  if ((rc = types->WriteU16(at + 8, head, 3)) != 0) return rc;
  for (int i = 0; i < n; ++i) {
    CQVTypeDesc* m = desc->m_Members[i];
    DWORD mat = at + 16 + 16u * i;
    if ((rc = types->WriteBytes(mat, rec, 16)) != 0) return rc;
    if ((rc = types->WriteName(mat, m->m_szMemberName)) != 0) return rc;
    // The first pass gave base members their own code as number, so a number that differs from the
    // code refers to a record.
    bool mDerived = memberNumbers[i] != m->m_nCode || m->m_nCode == 0;
    WORD typeNo = mDerived ? static_cast<WORD>(memberNumbers[i] | QV_TYPE_DERIVED) : memberNumbers[i];
    WORD f[4] = {typeNo, m->m_wPackedType, m->m_wMemberOffset, m->m_wMemberSize};
    if ((rc = types->WriteU16(mat + 8, f, 4)) != 0) return rc;
  }
  *number = static_cast<WORD>(t | QV_TYPE_DERIVED);
  return QV_OK;
}

WORD WriteTypeDescriptor(CQVSection* types, CQVTypeDesc* desc, WORD* number) {
  if (!types || !desc || !number) return QVERR_NO_BUFFER;
  return WriteType(types, desc, number, 0);
}

// Appends the array index, then the name of the member covering the offset, and recurses with the
// offset relative to that member. With 10 elements of 12 bytes, offset 30 gives "[2]" and leaves
// 6; a member at offset 4 with size 4 then gets offset 2.
static WORD MemberPath(const CQVTypeDesc* desc, DWORD offset, CString& text, int depth) {
  if (depth > kMaxTypeDepth) return QVERR_TYPE;
  DWORD count = desc->m_dwElementCount ? desc->m_dwElementCount : 1;
  DWORD esize = desc->m_dwElementSize;
  // Descriptors may carry only a total size; the size of one element is derived from it, as the
  // index needs it.
  if (esize == 0 && desc->m_dwByteSize) esize = desc->m_dwByteSize / count;
  if (count > 1) {
    if (esize == 0) return QVERR_TYPE;
    DWORD i = offset / esize;
    if (i >= count) return QVERR_TYPE;
    text.AppendFormat("[%u]", static_cast<unsigned>(i));
    // Member offsets count from the start of one element, so the elements before it are taken off.
    offset -= i * esize;
  } else if (esize && offset >= esize && desc->m_Members.IsEmpty()) {
    return QVERR_TYPE;
  }
  // Base types have no members, so the path ends here even when the offset points into the middle
  // of the value.
  if (desc->m_nCode != IEC_DERIVED) return QV_OK;
  for (const CQVTypeDesc* m : desc->m_Members) {
    DWORD lo = m->m_wMemberOffset;
    // The size stored in the member record takes precedence over the computed one, which serves
    // when the record holds 0.
    DWORD hi = lo + (m->m_wMemberSize ? m->m_wMemberSize : m->m_dwByteSize);
    if (offset >= lo && offset < hi) {
      text += ".";
      text += m->m_szMemberName;
      return MemberPath(m, offset - lo, text, depth + 1);
    }
  }
  // No member covers the offset, for example because it falls into a gap between two members.
  return QVERR_TYPE;
}

// The path is appended, so text the caller already put there stays in front. After an error the
// part found so far remains in it.
WORD GetMemberPathText(const CQVTypeDesc* desc, DWORD byteOffset, CString& text) {
  if (!desc) return QVERR_NO_BUFFER;
  return MemberPath(desc, byteOffset, text, 0);
}

// ---------------------------------------------------------------------------------------------

CQVVariable::~CQVVariable() { std::free(m_pValue); }

CQVVariableTable::~CQVVariableTable() { ClearVariableTable(this); }

// Bytes of one stored value, used by the value loader and the text codec. STRING gives 0 because
// its length is kept elsewhere. OCTET and codes outside 1 to 14 count as one byte here, although
// kBaseTypes gives some of them 4.
DWORD ValueWidth(int code) {
  if (code == IEC_INT || code == IEC_UINT) return 2;
  if (code == IEC_STRING) return 0;
  if (code == IEC_USINT || code == IEC_OCTET || code < 3 || code > 14) return 1;
  return 4;
}

// Decodes the variable at *index and moves *index past all the 12-byte entries it takes, which may
// be one, two or three. On failure *index does not move, but var may be partly filled.
WORD ReadVariableEntry(CQVVariableTable* table, int* index, CQVVariable* var) {
  if (!table || !index || !var) return QVERR_NO_BUFFER;
  CQVSection* s = table->m_pEntries;
  if (!s) return QVERR_NO_DATA;
  if (*index < 0) return QVERR_RANGE;
  DWORD at = 12u * static_cast<DWORD>(*index);
  WORD rc = s->ReadName(at, var->m_szName, sizeof var->m_szName);
  if (rc) return rc;
  DWORD v = 0;
  if ((rc = s->ReadU32(at + 8, &v)) != 0) return rc;
  var->m_dwEntry = v;
  // The word after the name holds kind, scope and offset: 0x03040010 is kind 3, scope 4 and offset
  // 16.
  var->m_byKind = static_cast<BYTE>(v >> 24);
  var->m_byScope = static_cast<BYTE>(v >> 16);
  var->m_wOffset = static_cast<WORD>(v);
  var->m_byFlags = 0;
  int consumed = 1;
  int nibble = var->m_byKind & 0x0F;
  // A low nibble from 1 to 14 is the base code itself, and one entry is enough. 0 and 15 announce
  // an extension entry.
  if (nibble != 0 && nibble != 15) {
    var->m_nCode = nibble;
    var->m_dwElementCount = 1;
    var->m_wTypeNumber = static_cast<WORD>(nibble);
    CQVTypeDesc d;
    DWORD es = SetBaseType(&d, nibble);
    var->m_dwBitSize = nibble == IEC_BOOL ? es : 0;
    // A single BOOL has one bit of data but takes up a whole byte.
    var->m_dwByteSize = nibble == IEC_BOOL ? 1 : es;
  } else {
    // Layout of the 12-byte extension entries (first byte = kind):
    //   0xB0/0xC0 array:    [1] element size, [2..3] base code * 4096 + count, [4..7] total size
    //   0xB1/0xC1 instance: [2..3] type number with flags, [4..7] size
    //   0xB2/0xC2 instance: as 0xB1, and [8..9] element count
    //   0xB9 instance:      [1] scope, [2..3] type number, [4..7] size, [8] non-zero when one
    //                       further entry follows, whose [8..9] hold the element count
    BYTE ext[12];
    if (s->ReadBytes(at + 12, ext, 12)) return QVERR_NO_VALUE;
    consumed = 2;
    BYTE kind = ext[0];
    DWORD size32 = GetBE32(ext + 4);
    switch (kind) {
    case 0xB0: case 0xC0: {
      // Same packing as in member records: 0x300A is an INT array with 10 elements.
      WORD packed = GetBE16(ext + 2);
      var->m_nCode = packed >> 12;
      var->m_dwElementCount = packed & 0x0FFF;
      var->m_wTypeNumber = static_cast<WORD>(var->m_nCode);
      DWORD es = ext[1];
      if (var->m_nCode == IEC_BOOL) {
        // A count of 0 is only replaced by 1 at the end of the function, so it is handled
        // separately here.
        var->m_dwBitSize = es * (var->m_dwElementCount ? var->m_dwElementCount : 1);
        var->m_dwByteSize = size32;
      } else {
        var->m_dwByteSize = size32;
      }
      break;
    }
    case 0xB1: case 0xC1: case 0xB2: case 0xC2:
      var->m_nCode = IEC_DERIVED;
      var->m_wTypeNumber = GetBE16(ext + 2);
      var->m_dwByteSize = size32;
      var->m_dwElementCount = (kind == 0xB2 || kind == 0xC2) ? GetBE16(ext + 8) : 1;
      break;
    case 0xB9: {
      var->m_nCode = IEC_DERIVED;
      var->m_byScope = ext[1];
      var->m_wTypeNumber = GetBE16(ext + 2);
      var->m_dwByteSize = size32;
      var->m_dwElementCount = 1;
      if (ext[8]) {
        BYTE more[12];
        if (s->ReadBytes(at + 24, more, 12)) return QVERR_NO_VALUE;
        var->m_dwElementCount = GetBE16(more + 8);
        consumed = 3;
      }
      break;
    }
    default:
      return QVERR_NO_VALUE;
    }
  }
  *index += consumed;
  // Tested after the switch because a 0xB9 extension replaces the scope of the first entry.
  if (var->m_byScope == 240 || var->m_byScope == 241) var->m_byFlags |= QV_VAR_SYSTEM;
  if (var->m_byKind & 0x10) var->m_byFlags |= QV_VAR_MEMORY;
  // Needs bit 0x40 set and bit 0x20 clear: kind 0x43 gets the flag, 0x63 does not. The kind is
  // that of the first entry, not of the extension.
  if ((var->m_byKind & 0x60) == 0x40) var->m_byFlags |= QV_VAR_FLAG8;
  // Later code multiplies by the count, so a stored 0 becomes one element.
  if (var->m_dwElementCount == 0) var->m_dwElementCount = 1;
  if (var->m_dwElementCount > kMaxElements) var->m_dwElementCount = kMaxElements;
  return QV_OK;
}

// Binary search, so m_List must be in ascending strcmp order. LoadVariableTable keeps the order of
// the entries section and does not sort, which means the section must already be ordered that way.
// The index parameter may be null.
WORD FindVariable(CQVVariableTable* table, const char* name, int* index) {
  if (!table || !name) return QVERR_NO_BUFFER;
  int lo = 0, hi = table->m_List.GetSize() - 1;
  while (lo <= hi) {
    int mid = lo + (hi - lo) / 2;
    int c = std::strcmp(table->m_List[mid]->m_szName, name);
    if (c == 0) {
      if (index) *index = mid;
      return QV_OK;
    }
    if (c < 0) lo = mid + 1;
    else hi = mid - 1;
  }
  return QVERR_NOT_FOUND;
}

// Deletes the variables, so pointers obtained from the table become invalid. The sections stay
// attached, which lets LoadVariableTable call this before it reads them.
void ClearVariableTable(CQVVariableTable* table) {
  if (!table) return;
  for (CQVVariable* v : table->m_List) delete v;
  table->m_List.RemoveAll();
  table->m_nCursor = 0;
  table->m_bLoaded = 0;
}

// Starts a walk that GetNextVariable continues. The position is stored in the table, so two walks
// over the same table disturb each other.
CQVVariable* GetFirstVariable(CQVVariableTable* table) {
  if (!table) return nullptr;
  table->m_nCursor = 0;
  return GetNextVariable(table);
}

// Returns null at the end of the list. The variable stays owned by the table.
CQVVariable* GetNextVariable(CQVVariableTable* table) {
  if (!table || table->m_nCursor >= table->m_List.GetSize()) return nullptr;
  return table->m_List[table->m_nCursor++];
}

// Bytes the initial value takes: 10 INT elements need 20. A string uses its byte size, or its
// element count when that is 0.
static DWORD VariableValueSize(const CQVVariable* v) {
  if (v->m_nCode == IEC_STRING) return v->m_dwByteSize ? v->m_dwByteSize : v->m_dwElementCount;
  return ValueWidth(v->m_nCode) * v->m_dwElementCount;
}

// Rebuilds the list from the sections, replacing earlier content. Variables come first, because
// the initial values refer to them by position.
WORD LoadVariableTable(CQVVariableTable* table) {
  if (!table) return QVERR_NO_BUFFER;
  ClearVariableTable(table);
  if (!table->m_pEntries) return QVERR_NO_DATA;
  DWORD entries = table->m_pEntries->GetSize() / 12;
  // A count of 0xFFFF means that the number is not given; m_wLimit then bounds the list.
  DWORD want = table->m_wCount == 0xFFFF ? table->m_wLimit : table->m_wCount;
  int index = 0;
  // Two different counts are at work: the list size counts variables, while index counts 12-byte
  // entries, of which one variable may use several.
  while (static_cast<DWORD>(table->m_List.GetSize()) < want && static_cast<DWORD>(index) < entries) {
    CQVVariable* v = new (std::nothrow) CQVVariable();
    if (!v) return QVERR_MEMORY;
    // An unreadable entry ends the list without an error, and the variables before it are kept.
    if (ReadVariableEntry(table, &index, v) != QV_OK) {
      delete v;
      break;
    }
    v->m_nIndex = table->m_List.GetSize();
    table->m_List.Add(v);
    // Looks at scope bits 2 to 4 only, so scope 5 counts as 4 and is skipped. The mapping result
    // is ignored, since a variable without a channel is normal.
    int scope = v->m_byScope & 0x1C;
    if (scope != 4 && scope != 16) MapVariableIO(table, v);
  }

  // Initial values: 16-bit words naming a variable by its low 12 bits; 0x4000 all zero,
  // 0x8000 one value per element, else one value for every element.
  CQVSection* s = table->m_pValues;
  int n = table->m_List.GetSize();
  if (s && s->GetData() && n > 0) {
    const BYTE* d = s->GetData();
    DWORD size = s->GetSize();
    DWORD pos = 0;
    int cur = 0;
    while (pos + 2 <= size) {
      WORD w = GetBE16(d + pos);
      pos += 2;
      // Twelve bits cannot tell variables apart that are 4096 positions away from each other.
      // Searching onward from the current one settles it: after variable 4090, number 5 finds 4101
      // before 5, provided the table is that long.
      int want12 = w & 0x0FFF;
      // Search from the current variable on, wrapping round once.
      int found = -1;
      for (int k = 0; k < n; ++k) {
        int i = (cur + k) % n;
        if ((table->m_List[i]->m_nIndex & 0x0FFF) == want12) {
          found = i;
          break;
        }
      }
      if (found < 0) break;
      cur = found;
      CQVVariable* v = table->m_List[found];
      DWORD total = VariableValueSize(v);
      // Nothing to store, so the next word is read straight after this one.
      if (total == 0) continue;
      // Variables live in a 64 KiB area (16-bit offsets): a larger value is malformed.
      if (total > kMaxValueSize) break;
      // Zeroed memory already is the whole value for words with 0x4000, which carry no data.
      BYTE* buf = static_cast<BYTE*>(std::calloc(total, 1));
      if (!buf) return QVERR_MEMORY;
      bool ok = true;
      if (!(w & 0x4000)) {
        if (v->m_nCode == IEC_STRING) {
          // Strings take their full size from the section, whether or not 0x8000 is set.
          if (pos + total > size) ok = false;
          else {
            std::memcpy(buf, d + pos, total);
            pos += total;
          }
        } else {
          DWORD width = ValueWidth(v->m_nCode);
          DWORD count = v->m_dwElementCount;
          // For an INT array of 3, a word with 0x8000 is followed by 6 bytes; without it, by 2
          // bytes that are copied three times. The bytes stay big-endian.
          if (w & 0x8000) {
            if (pos + static_cast<uint64_t>(width) * count > size) ok = false;
            else {
              std::memcpy(buf, d + pos, width * count);
              pos += width * count;
            }
          } else {
            if (pos + width > size) ok = false;
            else {
              for (DWORD e = 0; e < count; ++e) std::memcpy(buf + e * width, d + pos, width);
              pos += width;
            }
          }
        }
      }
      // A value that runs past the section ends the loading of values; those already attached
      // stay.
      if (!ok) {
        std::free(buf);
        break;
      }
      // A variable may be named more than once; the last value wins and the earlier buffer is
      // released.
      std::free(v->m_pValue);
      v->m_pValue = buf;
      v->m_dwValueSize = total;
    }
  }
  table->m_bLoaded = 1;
  table->m_nCursor = 0;
  return QV_OK;
}

WORD GetVariablePathText(CQVVariableTable* table, const CQVVariable* var, DWORD byteOffset, CString& text) {
  if (!table || !var) return QVERR_NO_BUFFER;
  CQVTypeDesc d;
  WORD rc = ReadTypeDescriptor(table->m_pTypes, var->m_wTypeNumber, &d);
  if (rc) return rc;
  // The descriptor describes the type alone, while the array length belongs to the variable. This
  // must follow the read, which resets the count.
  d.m_dwElementCount = var->m_dwElementCount;
  if (d.m_dwElementSize == 0 && var->m_dwElementCount) d.m_dwElementSize = var->m_dwByteSize / var->m_dwElementCount;
  return GetMemberPathText(&d, byteOffset, text);
}

// Converts the first element only, except that a string gives its text up to the first zero byte.
// A variable without an initial value returns QVERR_NO_VALUE and an empty variant.
WORD VariableToVariant(const CQVVariable* var, TQVVariant* out) {
  if (!var || !out) return QVERR_NO_BUFFER;
  *out = TQVVariant();
  if (!var->m_pValue || var->m_dwValueSize == 0) return QVERR_NO_VALUE;
  const BYTE* p = var->m_pValue;
  DWORD n = var->m_dwValueSize;
  switch (var->m_nCode) {
  case 1: case 2: case 5:
    out->vt = QV_VT_UI1;
    out->bVal = p[0];
    break;
  // INT and UINT share the signed 16-bit field, so a UINT of 40000 arrives as -25536 with the same
  // bits.
  case 3: case 6:
    if (n < 2) return QVERR_NO_VALUE;
    out->vt = QV_VT_I2;
    out->iVal = static_cast<SHORT>(GetBE16(p));
    break;
  case 9: {
    DWORD len = 0;
    while (len < n && p[len]) ++len;
    out->vt = QV_VT_BSTR;
    out->strVal = CString(reinterpret_cast<const char*>(p), static_cast<int>(len));
    break;
  }
  // Other types pass on their leading bytes as an integer. For a REAL these are the raw bits: 1.0
  // arrives as 0x3F800000.
  default:
    out->vt = QV_VT_I4;
    if (n >= 4) out->lVal = static_cast<LONG>(GetBE32(p));
    else if (n >= 2) out->lVal = GetBE16(p);
    else out->lVal = p[0];
    break;
  }
  return QV_OK;
}

// ---------------------------------------------------------------------------------------------
// I/O mapping.
// Layout of the mapping records (first I/O map section, 8 bytes each):
//   [0] kind: 0 = channel table, 8 = module list; a record applies to a variable when its kind
//       equals the variable's flag 8 (0 or 8)
//   [1] direction: bit 0 input, bit 1 output, bit 2 "T", bit 3 "S"
//   [2..3] number of channel records (kind 0) or module records (kind 8)
//   [4..7] offset of that table in the second I/O map section
// Channel record (6 bytes): [0..1] first variable offset, [2..3] length in bytes,
//   [4] channel number, [5] width in bits.
// Module record (8 bytes): [0] module kind (address prefix), [1] module number,
//   [2..3] channel count, [4..7] offset of its channel table.
// The position of a variable is its offset minus the channel's first offset.

static bool FindChannel(const CQVSection* ch, DWORD tableAt, DWORD count, WORD offset, TQVIOMapping* map) {
  if (!ch) return false;
  // The first record that covers the offset wins, and map is written only then, so a failed search
  // leaves the caller's fields alone.
  for (DWORD c = 0; c < count; ++c) {
    BYTE r[6];
    if (ch->ReadBytes(tableAt + 6 * c, r, 6)) return false;
    DWORD first = GetBE16(r), len = GetBE16(r + 2);
    // With a first offset of 10 and a length of 4, offset 12 matches and gets position 2.
    if (offset >= first && offset < first + len) {
      map->byChannel = r[4];
      map->byWidth = r[5];
      map->wPosition = static_cast<WORD>(offset - first);
      return true;
    }
  }
  return false;
}

// Relies on the flags and offset that ReadVariableEntry has set. The old mapping is dropped first,
// so a variable that matches no record ends up unmapped.
WORD MapVariableIO(CQVVariableTable* table, CQVVariable* var) {
  if (!table || !var) return QVERR_NO_BUFFER;
  var->m_IO = TQVIOMapping();
  CQVSection* io = table->m_pIOMap;
  if (!io || !io->GetData()) return QVERR_NOT_FOUND;
  DWORD records = io->GetSize() / 8;
  BYTE want = var->m_byFlags & QV_VAR_FLAG8;
  for (DWORD r = 0; r < records; ++r) {
    BYTE rec[8];
    if (io->ReadBytes(8 * r, rec, 8)) break;
    if (rec[0] != want) continue;
    DWORD count = GetBE16(rec + 2);
    DWORD at = GetBE32(rec + 4);
    // Collected in a local copy and stored in the variable only after a channel matches, so
    // half-filled mappings never show.
    TQVIOMapping m;
    m.byKind = rec[0];
    m.byDirection = rec[1];
    if (rec[0] == 0) {
      if (FindChannel(table->m_pIOChannels, at, count, var->m_wOffset, &m)) {
        m.bMapped = 1;
        var->m_IO = m;
        return QV_OK;
      }
    } else {
      // Kind 8 goes through one more level: each module record points to its own channel table in
      // the same section.
      for (DWORD k = 0; k < count && table->m_pIOChannels; ++k) {
        BYTE mod[8];
        if (table->m_pIOChannels->ReadBytes(at + 8 * k, mod, 8)) break;
        m.byModuleKind = mod[0];
        m.byModule = mod[1];
        if (FindChannel(table->m_pIOChannels, GetBE32(mod + 4), GetBE16(mod + 2), var->m_wOffset, &m)) {
          m.bMapped = 1;
          var->m_IO = m;
          return QV_OK;
        }
      }
    }
  }
  return QVERR_NOT_FOUND;
}

WORD FormatIOAddress(const CQVVariable* var, const TQVIOMapping* map, CString& text) {
  if (!var) return QVERR_NO_BUFFER;
  if (!map) map = &var->m_IO;
  text.Empty();
  // Without a channel the text holds only area and size letters, such as "MW" for a UINT in
  // memory.
  if (!map->bMapped) {
    // Layout: "M" for a plain memory variable, "C" for the others.
    text = (var->m_byFlags & QV_VAR_MEMORY) ? "M" : "C";
    text += var->m_nCode == IEC_BOOL ? "X" : var->m_nCode == IEC_UINT ? "W" : var->m_nCode == IEC_UDINT ? "L" : "B";
    return QV_OK;
  }
  // Input takes precedence when both direction bits are set.
  if (map->byDirection & 0x01) text += "I";
  else if (map->byDirection & 0x02) text += "Q";
  if (map->byDirection & 0x04) text += "T";
  if (map->byDirection & 0x08) text += "S";
  // Layout of the module kind byte: 1, 3, 5 -> "P1.", "P3.", "P5."; 0x13 -> "C3.";
  // 0x81, 0x83, 0x85 -> "R1.", "R3.", "R5."; others (kind 0 records) no prefix.
  switch (map->byModuleKind) {
  case 1: text += "P1."; break;
  case 3: text += "P3."; break;
  case 5: text += "P5."; break;
  case 0x13: text += "C3."; break;
  case 0x81: text += "R1."; break;
  case 0x83: text += "R3."; break;
  case 0x85: text += "R5."; break;
  default: break;
  }
  if (map->byKind == 8) text.AppendFormat("%u.", static_cast<unsigned>(map->byModule));
  text.AppendFormat("%u.%u", static_cast<unsigned>(map->byChannel), static_cast<unsigned>(map->wPosition));
  return QV_OK;
}

// ---------------------------------------------------------------------------------------------
// Value text codec.

static int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Covers digits up to base 36, where z is 35. The 99 for other characters exceeds every base, so
// the caller's test against the base ends the number.
static int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return 99;
}

// Decodes one quoted part starting at the opening quote q; returns the position behind the
// closing quote, or nullptr when the part does not close.
static const char* DecodeQuotedPart(const char* p, char quote, BYTE* dest, DWORD destSize, DWORD* len, WORD* rc) {
  ++p;
  while (*p && *p != quote) {
    unsigned char c = static_cast<unsigned char>(*p++);
    if (c == '\\') {
      char e = *p;
      // A backslash as the last character leaves the part unclosed.
      if (!e) return nullptr;
      ++p;
      switch (e) {
      case 'a': c = 7; break;
      case 'b': c = 8; break;
      case 'e': c = 27; break;
      case 'f': c = 12; break;
      case 'n': c = 10; break;
      case 'r': c = 13; break;
      case 't': c = 9; break;
      case 'v': c = 11; break;
      case 'x': {
        int v = 0, k = 0;
        // Takes two digits at most, so \x414 is the byte 0x41 followed by the character 4.
        while (k < 2 && HexDigit(*p) >= 0) {
          v = v * 16 + HexDigit(*p++);
          ++k;
        }
        if (k == 0) return nullptr;
        c = static_cast<unsigned char>(v);
        break;
      }
      default:
        if (e >= '0' && e <= '7') {
          int v = e - '0', k = 1;
          // Up to three octal digits count, the first included: \101 is 65. Values above 255 keep
          // their low 8 bits.
          while (k < 3 && *p >= '0' && *p <= '7') {
            v = v * 8 + (*p++ - '0');
            ++k;
          }
          c = static_cast<unsigned char>(v);
        } else {
          // An unknown escape yields the character itself, which also covers escaped quotes and
          // backslashes.
          c = static_cast<unsigned char>(e);
        }
      }
    }
    // The length runs on over joined parts, so this limits their sum. Setting rc separates lack of
    // room from the syntax error the caller has preset.
    if (*len >= destSize) {
      *rc = QVERR_RANGE;
      return nullptr;
    }
    dest[(*len)++] = c;
  }
  if (*p != quote) return nullptr;
  return p + 1;
}

// Joins double-quoted parts separated by blanks or tabs: "ab" "cd" gives 4 bytes. The length is 0
// after an error.
WORD DecodeQuotedText(const char* text, BYTE* dest, DWORD destSize, DWORD* length) {
  if (length) *length = 0;
  if (!text || !dest) return QVERR_NO_BUFFER;
  const char* p = text;
  DWORD len = 0;
  bool any = false;
  for (;;) {
    while (*p == ' ' || *p == '\t') ++p;
    if (*p != '"') break;
    WORD rc = QVERR_SYNTAX;
    p = DecodeQuotedPart(p, '"', dest, destSize, &len, &rc);
    if (!p) return rc;
    any = true;
  }
  if (!any || *p) return QVERR_SYNTAX;
  if (length) *length = len;
  // The terminator is written only if there is room and is not part of the length, so callers must
  // go by the length.
  if (len < destSize) dest[len] = 0;
  return QV_OK;
}

// Writes the body only, and the caller adds the quotes. Zero bytes are encoded too, as the length
// and not a terminator ends the loop.
void EncodeQuotedText(DWORD length, const BYTE* bytes, CString& text) {
  text.Empty();
  for (DWORD i = 0; i < length; ++i) {
    BYTE c = bytes[i];
    if (c == '"') text += "\\\"";
    else if (c == '\\') text += "\\\\";
    else if (c == '\r') text += "\\r";
    else if (c == '\n') text += "\\n";
    else if (c == '\t') text += "\\t";
    else if (c < 32 || c == 255) text.AppendFormat("\\%03o", static_cast<unsigned>(c));
    else text += static_cast<char>(c);
  }
}

namespace {

// Decimal text is checked against the signed range, while other bases describe a bit pattern: for
// SINT, $FF is accepted and means -1, but 255 is refused. The magnitude must not exceed 32 bits,
// as ParseValueText ensures.
bool FitsCode(int code, bool negative, uint64_t mag, bool decimal) {
  int64_t sv = negative ? -static_cast<int64_t>(mag) : static_cast<int64_t>(mag);
  switch (code) {
  case IEC_BOOL: return !negative && mag <= 1;
  case IEC_SINT:
    if (decimal) return sv >= -128 && sv <= 127;
    return !negative && mag <= 0xFF;
  case IEC_INT:
    if (decimal) return sv >= -32768 && sv <= 32767;
    return !negative && mag <= 0xFFFF;
  case IEC_DINT:
    if (decimal) return sv >= INT32_MIN && sv <= INT32_MAX;
    return !negative && mag <= 0xFFFFFFFFull;
  case IEC_STRING: return false;
  case IEC_REAL: return true;
  default: {
    DWORD w = ValueWidth(code);
    uint64_t max = w == 1 ? 0xFF : w == 2 ? 0xFFFF : 0xFFFFFFFFull;
    // Four-byte types without a signed range of their own accept negative decimals as two's
    // complement, so -1 becomes 0xFFFFFFFF.
    if (negative) return decimal && w == 4 && sv >= INT32_MIN;
    return mag <= max;
  }
  }
}

} // namespace

// On entry *code is the expected type, or 0 to derive one from the text; on success it is the type
// used. The value is stored big-endian. After an error *code is unchanged and *size is 0, but
// value may already hold decoded characters.
WORD ParseValueText(const char* text, int* code, BYTE* value, DWORD capacity, DWORD* size, int* format) {
  if (!text || !code || !value || !size) return QVERR_NO_BUFFER;
  int expected = *code;
  int fmt = QV_FMT_DECIMAL;
  *size = 0;
  const char* p = text;
  while (*p == ' ' || *p == '\t') ++p;

  if (*p == '\'' || *p == '"') {
    char quote = *p;
    DWORD len = 0;
    WORD rc = QVERR_SYNTAX;
    // Checks the first part for either quote character. For double quotes the text is then decoded
    // again from its start, overwriting these bytes.
    const char* end = DecodeQuotedPart(p, quote, value, capacity, &len, &rc);
    if (!end) return rc;
    if (quote == '"') {
      // Further double-quoted parts are joined.
      WORD rc2 = DecodeQuotedText(p, value, capacity, &len);
      if (rc2) return rc2;
    } else {
      while (*end == ' ' || *end == '\t') ++end;
      if (*end) return QVERR_SYNTAX;
    }
    // One character in single quotes is a number, so 'A' is a USINT of 65, unless SINT or STRING
    // is expected. Other lengths, and all text in double quotes, are strings.
    if (quote == '\'' && len == 1) {
      int c = expected == IEC_SINT ? IEC_SINT : IEC_USINT;
      if (expected && expected != IEC_SINT && expected != IEC_USINT && expected != IEC_STRING) return QVERR_VALUE;
      if (expected == IEC_STRING) c = IEC_STRING;
      *code = c;
      *size = 1;
      if (format) *format = c == IEC_STRING ? QV_FMT_STRING : QV_FMT_CHAR;
      return QV_OK;
    }
    if (expected && expected != IEC_STRING) return QVERR_VALUE;
    *code = IEC_STRING;
    *size = len;
    if (len < capacity) value[len] = 0;
    if (format) *format = QV_FMT_STRING;
    return QV_OK;
  }

  int base = 10;
  bool negative = false, decimal = true;
  const char* digits = nullptr;
  if (*p == '$') {
    base = 16;
    digits = p + 1;
  } else if (*p == '%') {
    base = 2;
    digits = p + 1;
  } else {
    // "n#digits"
    const char* q = p;
    while (*q >= '0' && *q <= '9') ++q;
    if (q > p && *q == '#') {
      long b = std::strtol(p, nullptr, 10);
      // The length test refuses prefixes of more than three digits before the range of the base is
      // tested.
      if (q - p > 3 || b < 2 || b > 36) return QVERR_BASE;
      base = static_cast<int>(b);
      digits = q + 1;
    }
  }
  if (digits) {
    decimal = false;
    fmt = QV_FMT_BASE(base);
  } else if (std::strpbrk(p, ".eE")) {
    char* end = nullptr;
    double d = std::strtod(p, &end);
    if (end == p) return QVERR_VALUE;
    while (*end == ' ' || *end == '\t') ++end;
    if (*end) return QVERR_SYNTAX;
    // Written as a negated range test, so that NaN fails too. The limit keeps the conversion to
    // float from overflowing.
    if (!(d >= -3.4e38 && d <= 3.4e38)) return QVERR_VALUE;
    if (expected && expected != IEC_REAL) return QVERR_VALUE;
    if (capacity < 4) return QVERR_RANGE;
    float f = static_cast<float>(d);
    DWORD bits;
    std::memcpy(&bits, &f, 4);
    // Stores the bits of the float, not a rounded integer: 1.5 gives the bytes 3F C0 00 00.
    PutBE32(value, bits);
    *code = IEC_REAL;
    *size = 4;
    if (format) *format = QV_FMT_DECIMAL;
    return QV_OK;
  } else {
    if (*p == '-' || *p == '+') {
      negative = *p == '-';
      ++p;
    }
    digits = p;
  }

  uint64_t mag = 0;
  int count = 0;
  const char* q = digits;
  for (; *q; ++q) {
    // Underscores and blanks may group the digits of based numbers, as in the 2#1010_0101 that
    // FormatValueText writes.
    if (!decimal && (*q == '_' || *q == ' ')) continue;
    int dv = DigitValue(*q);
    if (dv >= base) break;
    ++count;
    // Leading zeros count as digits here, so the length of the text is limited and not just its
    // value.
    if (base == 2 && count > 32) return QVERR_DIGITS;
    mag = mag * base + dv;
    // Checked after each digit, which keeps the 64-bit product from overflowing however long the
    // text is.
    if (mag > 0xFFFFFFFFull) return QVERR_VALUE;
  }
  while (*q == ' ' || *q == '\t') ++q;
  if (count == 0) return QVERR_VALUE;
  if (*q) return QVERR_SYNTAX;
  // Makes -0 a plain 0; otherwise one-byte and two-byte unsigned types would refuse it and the
  // derived type would be SINT.
  if (negative && mag == 0) negative = false;

  int c = expected;
  // Picks the narrowest type that holds the number: 200 becomes USINT, 300 UINT and -200 INT.
  if (!c) {
    if (negative) {
      int64_t sv = -static_cast<int64_t>(mag);
      c = sv >= -128 ? IEC_SINT : sv >= -32768 ? IEC_INT : IEC_DINT;
    } else {
      c = mag <= 0xFF ? IEC_USINT : mag <= 0xFFFF ? IEC_UINT : IEC_UDINT;
    }
  }
  // Whole numbers are accepted for an expected REAL and converted, so 3 is stored as 3.0. This
  // comes before the range check, which is meant for integers.
  if (c == IEC_REAL) {
    if (capacity < 4) return QVERR_RANGE;
    float f = static_cast<float>(negative ? -static_cast<double>(mag) : static_cast<double>(mag));
    DWORD bits;
    std::memcpy(&bits, &f, 4);
    PutBE32(value, bits);
    *code = c;
    *size = 4;
    if (format) *format = fmt;
    return QV_OK;
  }
  if (!FitsCode(c, negative, mag, decimal)) return QVERR_VALUE;
  DWORD width = ValueWidth(c);
  if (capacity < width) return QVERR_RANGE;
  // Negative numbers are stored as two's complement: -2 as INT leaves the low bytes FF FE.
  DWORD v = static_cast<DWORD>(negative ? static_cast<uint64_t>(-static_cast<int64_t>(mag)) : mag);
  for (DWORD i = 0; i < width; ++i) value[i] = static_cast<BYTE>(v >> (8 * (width - 1 - i)));
  *code = c;
  *size = width;
  if (format) *format = fmt;
  return QV_OK;
}

// The value must hold ValueWidth(code) big-endian bytes; width matters only for strings, as the
// most bytes to look at. The text is empty after an error.
WORD FormatValueText(const BYTE* value, int code, CString& text, DWORD width, int format) {
  text.Empty();
  if (!value) return QVERR_NO_BUFFER;
  if (format == QV_FMT_STRING) {
    if (code != IEC_STRING && ValueWidth(code) != 1) return QVERR_VALUE;
    DWORD len = code == IEC_STRING ? 0 : 1;
    if (code == IEC_STRING)
      while (len < width && value[len]) ++len;
    CString body;
    EncodeQuotedText(len, value, body);
    text = code == IEC_STRING ? "\"" : "'";
    text += body;
    text += code == IEC_STRING ? "\"" : "'";
    return QV_OK;
  }
  if (code == IEC_STRING) return QVERR_VALUE;
  DWORD w = ValueWidth(code);
  DWORD raw = 0;
  for (DWORD i = 0; i < w; ++i) raw = (raw << 8) | value[i];
  if (format == QV_FMT_ADDRESS) {
    if (code != IEC_UDINT) return QVERR_VALUE;
    text.Format("Adr:%08lX", static_cast<unsigned long>(raw));
    return QV_OK;
  }
  if (format == QV_FMT_CHAR) {
    // Only printable ASCII is shown as a character; for other bytes the caller has to pick another
    // format.
    if (w != 1 || raw < 32 || raw >= 127) return QVERR_VALUE;
    text.Format("'%c'", static_cast<char>(raw));
    return QV_OK;
  }
  if (code == IEC_REAL) {
    if (format != QV_FMT_DECIMAL) return QVERR_VALUE;
    float f;
    std::memcpy(&f, &raw, 4);
    // Left-aligned in 12 columns with six significant digits and trailing zeros kept: 1.5 gives
    // 1.50000 and five blanks.
    text.Format("%-#12.6g", static_cast<double>(f));
    return QV_OK;
  }
  bool isSigned = code == IEC_SINT || code == IEC_INT || code == IEC_DINT;
  int bits = code == IEC_BOOL ? 1 : static_cast<int>(w * 8);
  if (format == QV_FMT_DECIMAL || format == QV_FMT_BASE(10)) {
    // Pads to the digits of the largest value, with a minus sign counting as one place: an INT of
    // 5 gives 00005, and -5 gives -0005.
    int digits = code == IEC_BOOL ? 1 : w == 1 ? 3 : w == 2 ? 5 : 10;
    if (isSigned) {
      // The cast to the type's own width restores the sign: raw 0xFFFE of an INT becomes -2.
      long sv = w == 1 ? static_cast<int8_t>(raw) : w == 2 ? static_cast<int16_t>(raw) : static_cast<int32_t>(raw);
      text.Format("%0*ld", digits, sv);
    } else {
      text.Format("%0*lu", digits, static_cast<unsigned long>(raw));
    }
    return QV_OK;
  }
  int base = format - QV_FMT_BASE(0);
  if (base < 2 || base > 36) return QVERR_BASE;
  // Limits the digits to the type's bits. Signed values appear as bit patterns, so an INT of -1
  // gives 16#FFFF, which ParseValueText takes back for INT.
  uint64_t mask = bits >= 32 ? 0xFFFFFFFFull : ((1ull << bits) - 1);
  uint64_t v = raw & mask;
  if (base == 2) {
    text = "2#";
    for (int i = bits - 1; i >= 0; --i) {
      text += ((v >> i) & 1) ? '1' : '0';
      // Groups are counted from the lowest bit, and no underscore follows the last digit.
      if (i && i % 4 == 0) text += '_';
    }
    return QV_OK;
  }
  // Digits the largest value of the type needs in this base.
  int digits = 0;
  // For one byte this gives 2 digits in base 16 and 3 in base 8, so 10 is written as 16#0A.
  for (uint64_t m = mask; m; m /= base) ++digits;
  char buf[72];
  int n = 0;
  // Digits come out lowest first and are reversed when appended. The loop runs at least once, so 0
  // yields a digit as well.
  do {
    buf[n++] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"[v % base];
    v /= base;
  } while (v);
  while (n < digits) buf[n++] = '0';
  text.Format("%d#", base);
  while (n) text += buf[--n];
  return QV_OK;
}
