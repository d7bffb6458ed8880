// fuzz-libs: controller outside_qapcom core
// Controller replies read as variables: the variable and task lists and the structure
// descriptions unfolded into rows, the values of the rows, and value texts of every type.
#include <cstdint>
#include <cstring>
#include <string>

#include "controller/qapcomlib.h"
#include "controller/variablelist.h"
#include "controller/variablevalue.h"
#include "tests/controller/fakeqapcom.h"

namespace {

// The input: kind byte, then the variable list, the description, the task list and the value
// bytes, separated by 0x01.
std::string Part(const std::string& all, int index) {
  size_t start = 0;
  for (int i = 0; i < index; ++i) {
    size_t sep = all.find('\x01', start);
    if (sep == std::string::npos) return std::string();
    start = sep + 1;
  }
  size_t end = all.find('\x01', start);
  return all.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string all(reinterpret_cast<const char*>(data) + 1, size - 1);
  FakeQapCom fake;
  fake.readTexts[QAP_ACC_VARIABLES] = Part(all, 0);
  fake.readTexts[QAP_ACC_DESCRIPTION] = Part(all, 1);
  fake.readTexts[QAP_ACC_TASKS] = Part(all, 2);
  std::string value = Part(all, 3);
  fake.readText = value;
  SetQapComLibrary(&fake);
  {
    CVariableListReader reader;
    reader.Init(1, nullptr);
    reader.ReadList(data[0] % 3, "T");
    int n = reader.GetCount();
    for (int i = 0; i < n && i < 64; ++i) {
      TVariableEntry e;
      if (reader.GetEntry(i, e) == 0) reader.ReadEntryValue(e);
    }
  }
  SetQapComLibrary(nullptr);

  static const char* const kTypes[] = {"SINT", "USINT", "INT", "UINT", "DINT", "UDINT", "REAL", "LREAL",
                                       "BOOL", "STRING", "TIME", "DATE_AND_TIME", "STRUCT"};
  const BYTE* bytes = reinterpret_cast<const BYTE*>(value.data());
  for (const char* type : kTypes) {
    FormatVariableValue(bytes, static_cast<DWORD>(value.size()), type);
    CByteArray out;
    ConvertVariableValue(type, Part(all, 1).c_str(), out);
  }
  int32_t ms = 0;
  ParseIecTime(Part(all, 0).c_str(), &ms);
  GetDescriptorValue(Part(all, 1).c_str(), Part(all, 2).c_str());
  return 0;
}
