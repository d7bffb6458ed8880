// fuzz-libs: core
// The variable table: entry, value, type and I/O map sections cut from the input, loaded,
// searched and formatted.
#include <cstdint>
#include <cstring>

#include "core/qvtypes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 10 || size > (1u << 18)) return 0;
  // Five section lengths (16-bit each) lead, the section bytes follow one after the other.
  CQVSection s[5];
  size_t at = 10;
  for (int i = 0; i < 5; ++i) {
    size_t n = static_cast<size_t>(data[2 * i] << 8 | data[2 * i + 1]);
    if (at + n > size) n = size - at;
    if (n) s[i].LoadFromMemory(data + at, 0, static_cast<DWORD>(n));
    at += n;
  }
  CQVVariableTable table;
  table.m_pEntries = &s[0];
  table.m_pValues = &s[1];
  table.m_pTypes = &s[2];
  table.m_pIOMap = &s[3];
  table.m_pIOChannels = &s[4];
  table.m_wLimit = 0x400;
  LoadVariableTable(&table);
  for (CQVVariable* v = GetFirstVariable(&table); v; v = GetNextVariable(&table)) {
    TQVVariant var;
    VariableToVariant(v, &var);
    CString text;
    GetVariablePathText(&table, v, v->m_dwByteSize / 2, text);
    FormatIOAddress(v, nullptr, text);
    int index = 0;
    FindVariable(&table, v->m_szName, &index);
  }
  CQVTypeDesc d;
  if (ReadTypeDescriptor(&s[2], static_cast<WORD>(QV_TYPE_DERIVED | (size % 7)), &d) == QV_OK) {
    CQVSection out;
    WORD number = 0;
    WriteTypeDescriptor(&out, &d, &number);
  }
  return 0;
}
