// IEC data types of library modules, their type descriptors, the variable table built from
// the entry, type and value sections, the I/O mapping of variables, and the value text codec.
//
// Layouts that the module format leaves open are read as follows (the writer of such files
// is outside this program; each choice is marked "Layout:" below).
#pragma once
#include "core/qvfile.h"
#include "platform/arrays.h"

// IEC type codes.
enum {
  IEC_BOOL = 1, IEC_SINT = 2, IEC_INT = 3, IEC_DINT = 4, IEC_USINT = 5, IEC_UINT = 6, IEC_UDINT = 7,
  IEC_REAL = 8, IEC_STRING = 9, IEC_OCTET = 10, IEC_DATE_AND_TIME = 11, IEC_TIME = 12, IEC_TIMEDIFF = 13,
  IEC_VOID = 14, IEC_ANY = 20, IEC_ANY_BIT = 21, IEC_ANY_NUM = 22, IEC_ANY_DATE = 23, IEC_ANY_INT = 24,
  IEC_ANY_REAL = 25,
  IEC_DERIVED = 100, // kind of a derived (user-defined) type
};

// Type number flags.
#define QV_TYPE_DERIVED 0x4000
#define QV_TYPE_STRUCT 0x8000
#define QV_TYPE_FROM_FILE 0x2000
#define QV_TYPE_NUMBER_MASK 0x1FFF
// Flags word of a type record.
#define QV_TYPEREC_STRUCT 0x4000
#define QV_TYPEREC_SECOND 0x2000 // carried; its meaning is not used by this program

// Marks of a descriptor.
#define QV_DESC_INVALID 0x01
#define QV_DESC_STRUCT 0x02

class CQVTypeDesc {
public:
  CQVTypeDesc() = default;
  ~CQVTypeDesc();
  CQVTypeDesc(const CQVTypeDesc&) = delete;
  CQVTypeDesc& operator=(const CQVTypeDesc&) = delete;
  void Clear();

  int m_nCode = 0;
  BYTE m_byMark = 0;            // QV_DESC_INVALID, QV_DESC_STRUCT
  DWORD m_dwElementCount = 1;
  char m_szName[33] = {};
  DWORD m_dwElementSize = 0;
  DWORD m_dwBitSize = 0;
  DWORD m_dwByteSize = 0;
  WORD m_wTypeNumber = 0;       // with QV_TYPE_* flags
  WORD m_wRecordFlags = 0;      // flags word of the type record as read
  // As a member of a derived type:
  char m_szMemberName[256] = {};
  WORD m_wPackedType = 0;       // base code * 4096 + element count
  WORD m_wMemberOffset = 0;
  WORD m_wMemberSize = 0;
  CArray<CQVTypeDesc*> m_Members;

  DWORD GetElementCount() const { return m_dwElementCount; }
  DWORD GetBitSize() const { return m_dwBitSize; }
  DWORD GetByteSize() const { return m_dwByteSize; }
  DWORD GetElementSize() const { return m_dwElementSize; }
  WORD GetTypeNumber() const { return m_wTypeNumber; }
  int GetMemberCount() const { return m_Members.GetSize(); }
  CQVTypeDesc* GetMember(int i) const { return i >= 0 && i < m_Members.GetSize() ? m_Members[i] : nullptr; }
  WORD GetMemberOffset() const { return m_wMemberOffset; }
};

// Fills name, element size and bit (BOOL) or byte size of a base type; returns the element size.
// Unknown codes get the name "undefined", keep the code and are marked invalid.
DWORD SetBaseType(CQVTypeDesc* desc, int code);
int GetTypeKind(const CQVTypeDesc* desc);
// Reads type number from the type section (16-byte grid). Descriptors that refer to
// themselves, directly or in a cycle, and counts or offsets outside the section give QVERR_TYPE.
WORD ReadTypeDescriptor(const CQVSection* types, WORD typeNumber, CQVTypeDesc* desc);
// Appends a derived or structured descriptor (nested derived members first); base types write
// nothing and give their code as number.
WORD WriteTypeDescriptor(CQVSection* types, CQVTypeDesc* desc, WORD* number);
CQVTypeDesc* AddTypeMember(CQVTypeDesc* desc);
// "[i]" and ".member" parts of the element and member containing the byte offset.
WORD GetMemberPathText(const CQVTypeDesc* desc, DWORD byteOffset, CString& text);

// Variable flags.
#define QV_VAR_FLAG8 0x08       // kind bits 0x60 equal to 0x40
#define QV_VAR_SYSTEM 0x20      // scope byte 240 or 241
#define QV_VAR_MEMORY 0x40      // kind bit 0x10: plain memory variable

// I/O mapping of a variable.
struct TQVIOMapping {
  BYTE bMapped = 0;
  BYTE byDirection = 0;   // Layout: bit 0 input, bit 1 output, bit 2 "T", bit 3 "S"
  BYTE byModuleKind = 0;  // Layout: address prefix, see FormatIOAddress
  BYTE byModule = 0;      // module number (kind 8 records)
  BYTE byChannel = 0;
  WORD wPosition = 0;     // bit (BOOL) or byte position inside the channel
  BYTE byWidth = 0;
  BYTE byKind = 0;        // 0: channel table, 8: module list
};

class CQVVariable {
public:
  ~CQVVariable();
  char m_szName[256] = {};
  DWORD m_dwEntry = 0;     // the 32-bit value of the entry
  WORD m_wOffset = 0;
  BYTE m_byScope = 0;
  BYTE m_byKind = 0;
  int m_nCode = 0;
  BYTE m_byFlags = 0;
  WORD m_wTypeNumber = 0;
  DWORD m_dwElementCount = 1;
  DWORD m_dwBitSize = 0;
  DWORD m_dwByteSize = 0;
  TQVIOMapping m_IO;
  BYTE* m_pValue = nullptr; // owned; element values big-endian, ValueWidth bytes each
  DWORD m_dwValueSize = 0;
  int m_nIndex = 0;

  const BYTE* GetValue() const { return m_pValue; }
  BYTE GetFlags() const { return m_byFlags; }
};

class CQVVariableTable {
public:
  CQVVariableTable() = default;
  ~CQVVariableTable();
  CQVVariableTable(const CQVVariableTable&) = delete;
  CQVVariableTable& operator=(const CQVVariableTable&) = delete;

  CQVSection* m_pEntries = nullptr;
  CQVSection* m_pValues = nullptr;
  CQVSection* m_pTypes = nullptr;
  CQVSection* m_pIOMap = nullptr;      // Layout: 8-byte mapping records
  CQVSection* m_pIOChannels = nullptr; // Layout: channel and module tables the records refer to
  WORD m_wCount = 0xFFFF;              // entries to read; 0xFFFF until known
  WORD m_wLimit = 0;
  BYTE m_byFlags = 0;
  CArray<CQVVariable*> m_List;
  int m_nCursor = 0;
  BYTE m_bLoaded = 0;

  int GetCount() const { return m_List.GetSize(); }
  CQVVariable* GetAt(int i) const { return i >= 0 && i < m_List.GetSize() ? m_List[i] : nullptr; }
  BYTE GetFlags() const { return m_byFlags; }
};

// Bytes one element value occupies in the value section (0 for STRING: its whole text).
DWORD ValueWidth(int code);
WORD ReadVariableEntry(CQVVariableTable* table, int* index, CQVVariable* var);
WORD FindVariable(CQVVariableTable* table, const char* name, int* index);
WORD LoadVariableTable(CQVVariableTable* table);
CQVVariable* GetFirstVariable(CQVVariableTable* table);
CQVVariable* GetNextVariable(CQVVariableTable* table);
void ClearVariableTable(CQVVariableTable* table);
WORD GetVariablePathText(CQVVariableTable* table, const CQVVariable* var, DWORD byteOffset, CString& text);

// The value of a variable as an automation value.
enum { QV_VT_EMPTY = 0, QV_VT_I2 = 2, QV_VT_I4 = 3, QV_VT_BSTR = 8, QV_VT_UI1 = 17 };
struct TQVVariant {
  WORD vt = QV_VT_EMPTY;
  BYTE bVal = 0;
  SHORT iVal = 0;
  LONG lVal = 0;
  CString strVal;
};
WORD VariableToVariant(const CQVVariable* var, TQVVariant* out);

WORD MapVariableIO(CQVVariableTable* table, CQVVariable* var);
WORD FormatIOAddress(const CQVVariable* var, const TQVIOMapping* map, CString& text);

// Value text formats.
#define QV_FMT_DECIMAL 0
#define QV_FMT_ADDRESS 1
#define QV_FMT_STRING 4
#define QV_FMT_CHAR 5
#define QV_FMT_BASE(n) (0x100 + (n)) // number in base n: QV_FMT_BASE(2) binary, QV_FMT_BASE(16) hex

// Parses a value in IEC literal syntax. *code is the expected type code (0: chosen from the
// value) and receives the code; the value is stored big-endian (ValueWidth bytes, REAL as its
// 4 bit-pattern bytes, STRING as its bytes) into value (capacity bytes); *size gets the byte
// count, *format the format the text used.
WORD ParseValueText(const char* text, int* code, BYTE* value, DWORD capacity, DWORD* size, int* format);
// Formats a value stored as ParseValueText stores it; width is the string length for STRING.
WORD FormatValueText(const BYTE* value, int code, CString& text, DWORD width, int format);
// Text within double quotes (several quoted parts joined) with C escapes. destSize bounds dest.
WORD DecodeQuotedText(const char* text, BYTE* dest, DWORD destSize, DWORD* length);
// The body of a quoted text (without the quotes).
void EncodeQuotedText(DWORD length, const BYTE* bytes, CString& text);
