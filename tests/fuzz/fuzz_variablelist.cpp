// fuzz-libs: controller outside_qapcom core
// Controller replies read as variables: the variable and task lists and the structure
// descriptions unfolded into rows, the values of the rows, and value texts of every type.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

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

// The inputs stay small: a few list items and members show every way of unfolding.
const size_t kMaxInput = 2048;
// An input whose lists could unfold into more rows than this is read by the formatters only: the
// reader's own cap (the full list of 65536 rows) is reached in the same few steps by any larger
// count, and unfolding that many rows per input leaves a short run no time to explore.
const double kMaxRows = 4096;

// Each "VN=<n>" count of a text (the key in any case), at least 1.
std::vector<double> Counts(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  std::vector<double> out;
  for (size_t at = text.find("VN="); at != std::string::npos; at = text.find("VN=", at + 3))
    out.push_back(std::max(1.0, std::strtod(text.c_str() + at + 3, nullptr)));
  return out;
}

// An upper bound of the rows the reader makes: every task's list (the fake answers each task with
// the same list) times the list's counts, each structure unfolding the description, whose
// counts multiply at most.
double RowBound(const std::string& list, const std::string& description, const std::string& tasks) {
  double items = 1, unfolded = 1;
  for (double n : Counts(list)) items += n + 1;
  for (double n : Counts(description)) unfolded *= n + 1;
  const double taskCount = 2 + static_cast<double>(std::count(tasks.begin(), tasks.end(), '\t'));
  return taskCount * items * (unfolded + Counts(description).size() + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > kMaxInput) return 0;
  std::string all(reinterpret_cast<const char*>(data) + 1, size - 1);
  FakeQapCom fake;
  fake.readTexts[QAP_ACC_VARIABLES] = Part(all, 0);
  fake.readTexts[QAP_ACC_DESCRIPTION] = Part(all, 1);
  fake.readTexts[QAP_ACC_TASKS] = Part(all, 2);
  std::string value = Part(all, 3);
  fake.readText = value;
  SetQapComLibrary(&fake);
  if (RowBound(Part(all, 0), Part(all, 1), Part(all, 2)) <= kMaxRows) {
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
