// fuzz-libs: core
// Library modules: parse and attach the library sections, then read every function, its
// parameters, text and data, the type descriptors and the variable table; add a function with
// long names and write the file.
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/qvmodule.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  std::vector<BYTE> img(data, data + size);
  if (img.size() >= 32) {
    // Keep the header checksum right so the fuzzer reaches the sections.
    WORD sum = CQVFile::HeaderChecksum(img.data());
    img[30] = static_cast<BYTE>(sum >> 8);
    img[31] = static_cast<BYTE>(sum);
  }
  CQVLibrary lib;
  if (lib.Parse(img.data(), static_cast<DWORD>(img.size())) != QV_OK) return 0;
  for (int i = 0; i < lib.GetFunctionCount(); ++i) {
    if (lib.SelectFunction(i) != QV_OK) continue;
    TQVParameter p;
    for (int k = 0; k < lib.GetParamCount() && k < 64; ++k) lib.GetParameter(k, &p);
    char text[64];
    lib.GetFunctionText(text, sizeof text);
    TByteBuffer* d = nullptr;
    DWORD n = 0;
    if (lib.GetFunctionData(&d, &n) == QV_OK && d) FreeByteBuffer(d);
  }
  CQVTypeDesc desc;
  int types = 0;
  for (WORD rc = lib.ReadFirstType(&desc); rc == QV_OK && types < 16; rc = lib.ReadNextType(&desc), ++types) {
    CString path;
    GetMemberPathText(&desc, 3, path);
  }
  CQVVariableTable* table = lib.GetVariableTable();
  for (CQVVariable* v = GetFirstVariable(table); v; v = GetNextVariable(table)) {
    TQVVariant var;
    VariableToVariant(v, &var);
    CString text;
    GetVariablePathText(table, v, 1, text);
    FormatIOAddress(v, nullptr, text);
  }
  TQVFunction f;
  std::strcpy(f.szName, "A_FUNCTION_NAME_LONGER_THAN_TEN");
  std::strcpy(f.szText, "text");
  TQVParameter params[2];
  std::strcpy(params[0].szName, "PARAMETER_LONG_NAME");
  std::strcpy(params[1].szName, "P2");
  f.wParamCount = 2;
  lib.AddFunction(&f, params, nullptr);
  TByteBuffer* out = nullptr;
  DWORD len = 0;
  if (lib.Serialize(&out, &len) == QV_OK) {
    CQVLibrary again;
    again.Parse(out->pData, len);
  }
  if (out) FreeByteBuffer(out);
  return 0;
}
