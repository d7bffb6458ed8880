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

// Every text the reader reads takes a work buffer of 8 MiB, and every value read one of the
// value's length (up to as much): an input that makes more reads, or values longer than this,
// is read by the formatters only.
const double kMaxTextReads = 4;
const double kMaxValueBytes = 65536;

// Each "<key><n>" number of a text (the key in any case), at least 1.
std::vector<double> Counts(std::string text, const char* key = "VN=") {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  std::vector<double> out;
  const size_t k = std::char_traits<char>::length(key);
  for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + k))
    out.push_back(std::max(1.0, std::strtod(text.c_str() + at + k, nullptr)));
  return out;
}

// An upper bound of the texts read: for one list (a task's or the globals') the list and the
// description of each of its items (any may be a structure); for all lists the task list too,
// and that for the globals and every task.
double TextReadBound(int kind, const std::string& list, const std::string& tasks) {
  const double lists = kind == VARLIST_ALL ? 2 + static_cast<double>(std::count(tasks.begin(), tasks.end(), '\t')) : 1;
  return (kind == VARLIST_ALL ? 1 : 0) + lists * (1 + static_cast<double>(Counts(list, "VT=").size()));
}

double LongestValue(const std::string& list, const std::string& description) {
  double longest = 1;
  for (const std::string* text : {&list, &description})
    for (double n : Counts(*text, "VL=")) longest = std::max(longest, n);
  return longest;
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
  if (RowBound(Part(all, 0), Part(all, 1), Part(all, 2)) <= kMaxRows &&
      TextReadBound(data[0] % 3, Part(all, 0), Part(all, 2)) <= kMaxTextReads) {
    CVariableListReader reader;
    reader.Init(1, nullptr);
    reader.ReadList(data[0] % 3, "T");
    int n = reader.GetCount();
    if (LongestValue(Part(all, 0), Part(all, 1)) > kMaxValueBytes) n = 0;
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
