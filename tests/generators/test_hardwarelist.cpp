// The hardware list file: reading it, writing it from hardware-configuration files, and the name
// look-ups built on it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "generators/hardwarelist.h"
#include "platform/paths.h"
#include "tests/support/testfolder.h"

namespace fs = std::filesystem;

namespace {

// Each instance owns one temporary folder and hands out its path in both forms: Windows style for
// the calls under test, host style for the test's own reads and writes.
class HwFolder {
  testsupport::TestFolder m_dir{"qapt-hwlist"};

public:
  CString Win(const std::string& name = "") const {
    // With no name this is the folder itself, the form Generate takes as its source.
    return HostToWindowsPath((name.empty() ? host : host + "/" + name).c_str());
  }
  void Write(const std::string& name, const std::string& bytes) const {
    // Binary mode keeps the bytes as given, so the mix of CR LF and bare LF line ends in the test
    // data reaches the file unchanged.
    std::ofstream out(host + "/" + name, std::ios::binary);
    out << bytes;
  }
  std::string Read(const std::string& name) const {
    std::ifstream in(host + "/" + name, std::ios::binary);
    // An absent file gets its own text, since an existing empty file reads as "". The last test
    // depends on that difference.
    if (!in) return "<missing>";
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Must stay declared after m_dir: members are initialised in declaration order, and this one
  // calls m_dir.Host().
  const std::string host = m_dir.Host();
};

// The three flags are printed without separators, so flags 1, 0, 0 read as "100". The line fed
// with 5, -7 and "9, 4" must therefore come out as "111".
std::string Describe(const THWListEntry& e) {
  std::ostringstream s;
  s << e.name << "|" << e.family << "|" << e.modno << "|" << e.type << "|" << e.isCpu << e.isSystem << e.slotFlag;
  return s.str();
}

TEST(HardwareList, LoadReadsOneRecordPerLineAndSkipsCommentsAndBlankLines) {
  HwFolder dir;
  dir.Write("HWList.txt",
            "# a comment\r\n"
            "; another\r\n"
            "\r\n"
            "   \t\r\n"
            "7996CPU, 2, 10, -1, 1, 0, 0\r\n"
            "\t 2DI44.1 ,1,44,7,0,1,1 \t\r\n"
            "Lonely\r\n"                     // no comma: empty name, all numbers 0
            "Short, 3\r\n"                   // missing fields are 0
            "Flags, 1, 2, 3, 5, -7, 9, 4\r\n"  // flags become 0/1; the rest after the sixth comma is the last field
            "LfOnly, 0, 5, 6, 0, 0, 0\n"
            "Last, 10, 99, -1, 0, 0, 0");  // no line end after the last line
  g_HardwareList.Load(dir.Win("HWList.txt"));
  std::vector<std::string> got;
  for (int i = 0; i < g_HardwareList.GetCount(); ++i) got.push_back(Describe(g_HardwareList.GetEntry(i)));
  const std::vector<std::string> want = {
      "7996CPU|2|10|-1|100", "2DI44.1|1|44|7|011", "|0|0|0|000", "Short|3|0|0|000",
      "Flags|1|2|3|111",     "LfOnly|0|5|6|000",   "Last|10|99|-1|000",
  };
  EXPECT_EQ(got, want);

  // A missing file leaves the list empty: look-ups answer the empty text and "N/A".
  g_HardwareList.Load(dir.Win("none.txt"));
  // The previous seven records are gone although the file could not be read, so Load replaces the
  // list and doesn't add to it.
  EXPECT_EQ(g_HardwareList.GetCount(), 0);
  EXPECT_STREQ(g_HardwareList.GetNameByModuleNumber(10).GetString(), "");
}

TEST(HardwareList, LoadCutsLongNamesAndSaturatesNumbers) {
  HwFolder dir;
  dir.Write("HWList.txt", std::string(300, 'N') + ", 99999999999, -99999999999, 7, 1, 1, 1\r\n");
  g_HardwareList.Load(dir.Win("HWList.txt"));
  ASSERT_EQ(g_HardwareList.GetCount(), 1);
  const THWListEntry& e = g_HardwareList.GetEntry(0);
  // Of the 300 characters written, the first 191 remain.
  EXPECT_EQ(std::string(e.name), std::string(191, 'N'));
  EXPECT_EQ(e.family, 2147483647);
  // Written as a subtraction because 2147483648 does not fit an int literal, so negating it would
  // not give an int constant.
  EXPECT_EQ(e.modno, -2147483647 - 1);
  // The list is a global shared by the tests, so it is emptied before the next one.
  g_HardwareList.Clear();
}

TEST(HardwareList, LookUpsTakeTheFirstMatchingRecord) {
  HwFolder dir;
  dir.Write("HWList.txt",
            "First, 1, 10, -1, 0, 0, 0\r\n"
            "Second, 1, 10, -1, 1, 0, 0\r\n"
            "ByType, 2, 0, 77, 0, 1, 0\r\n"
            "Slotted, 2, 33, -1, 0, 0, 1\r\n");
  g_HardwareList.Load(dir.Win("HWList.txt"));
  // Two records carry number 10 and the earlier one wins. This look-up takes no flags, and a
  // number without a record gives the empty text, not "N/A".
  EXPECT_STREQ(g_HardwareList.GetNameByModuleNumber(10).GetString(), "First");
  EXPECT_STREQ(g_HardwareList.GetNameByModuleNumber(11).GetString(), "");

  // Each row is a search key and the name it must find. Family and flags have to agree: 1/10 with
  // isCpu 1 skips "First" and finds "Second", while isSystem 1 finds neither. With modno -2 the
  // record is found by its type 77; modno 5 with the same type finds nothing. The name for 2/174
  // is in no record and needs isSystem 1.
  struct Case {
    int family, modno, type, isCpu, isSystem, slotFlag;
    const char* name;
  } cases[] = {
      {1, 10, -1, 0, 0, 0, "First"},   {1, 10, -1, 1, 0, 0, "Second"},  {1, 10, -1, 0, 1, 0, "N/A"},
      {2, 10, -1, 0, 0, 0, "N/A"},     {2, -2, 77, 0, 1, 0, "ByType"},  {2, 5, 77, 0, 1, 0, "N/A"},
      {2, 33, -1, 0, 0, 1, "Slotted"}, {2, 33, -1, 0, 0, 0, "N/A"},     {2, 174, -1, 0, 1, 0, "2WR949.27-8"},
      {2, 174, -1, 0, 0, 0, "N/A"},
  };
  // The first pass runs against the loaded records, the second against the list cleared at the end
  // of the first.
  for (int pass = 0; pass < 2; ++pass) {
    for (const Case& c : cases) {
      THWListEntry key{};
      key.family = c.family;
      key.modno = c.modno;
      key.type = c.type;
      key.isCpu = c.isCpu;
      key.isSystem = c.isSystem;
      key.slotFlag = c.slotFlag;
      // The || binds tighter than the ?:, so the row's own name is expected in the first pass or
      // for the fixed name, and "N/A" otherwise.
      std::string want = pass == 0 || std::string(c.name) == "2WR949.27-8" ? c.name : "N/A";
      EXPECT_EQ(std::string(g_HardwareList.FindModuleName(key).GetString()), want)
          << pass << " " << c.family << "/" << c.modno;
    }
    g_HardwareList.Clear();  // the fixed name holds even with an empty list
  }
}

TEST(HardwareList, FamilyNames) {
  const char* names[] = {"7989", "7994",  "7996", "OrbitScanner", "DozuZID", "LumenPanel",
                         "Panel", "Accessories", "G699", "G799", "K7K"};
  // The index is the family number, so the order of the names matters. Valid numbers run from 0 to
  // 10, and the values just outside, -1 and 11, give "N/A".
  for (int i = 0; i < 11; ++i) EXPECT_STREQ(CHardwareList::GetFamilyName(i).GetString(), names[i]);
  EXPECT_STREQ(CHardwareList::GetFamilyName(-1).GetString(), "N/A");
  EXPECT_STREQ(CHardwareList::GetFamilyName(11).GetString(), "N/A");
}

// Sorting makes the comparison independent of the order in which Generate writes its records.
// Empty text gives no lines.
std::vector<std::string> SortedLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find("\r\n", pos);
    if (end == std::string::npos) {
      // A tail without CR LF is marked, so a record lacking its line end fails the comparison
      // instead of passing as a whole line.
      lines.push_back(text.substr(pos) + "<no CR LF>");
      break;
    }
    lines.push_back(text.substr(pos, end - pos));
    pos = end + 2;
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

TEST(HardwareList, GenerateWritesARecordPerConfigurationFile) {
  HwFolder src, out;
  struct File {
    const char* name;
    const char* text;
  } files[] = {
      // Module number and type from the PROD/TYPE value, flags from its words.
      {"cpu.hwc", "  LongName:  7996CPU.1  \r\nfamily: 7996\r\nmodno: PROD=123, TYPE=45 cpu system\r\n"},
      // A module number given by type: the parameter line gives it in hexadecimal.
      {"param.hwc",
       "longname: Mod6699\r\nmodno: -1\r\nplcfamily: 1\r\n"
       "<Parameter ID=\"Modno\" Type=\"UDINT\"   Value=\"0x1A2B\"/>\r\nlongname: not read any more\r\n"},
      // 6999 with a name that begins with 4lm in lower case is family 5.
      {"lm.hwc", "longname: 4lm899.1\r\nmodno: 12\r\nfamily: 6999\r\n"},
      {"other6999.hwc", "longname: X6999\r\nmodno: 14 slotmod\r\nfamily: 6999\r\n"},
      // 799: the family is the type read so far; the interface type sets the slot flag.
      {"t799.hwc", "longname: G\r\nmodno: PROD=7,TYPE=9\r\nfamily: 799\r\n"},
      {"if.hwc", "longname: IF1\r\nmodno: 20\r\nplcfamily: 2\r\ntype: canif\r\n"},
      {"rack.hwc", "longname: R1\r\nmodno: 21\r\nplcfamily: 2\r\nrack: x g25bus\r\n"},
      {"rack1.hwc", "longname: R2\r\nmodno: 22\r\nplcfamily: 1\r\nrack: g25bus\r\n"},
      // Written nothing for these.
      {"subslot.hwc", "longname: SubSlot\r\nmodno: 5\r\nfamily: 7996\r\n"},
      {"display.hwc", "longname: display\r\nmodno: 5\r\n"},
      {"quoted.hwc", "longname: \"Q\"\r\nmodno: 5\r\n"},
      {"order.hwc", "longname: A ORDERNUMBER=1\r\nmodno: 5\r\n"},
      {"nomodno.hwc", "longname: NoNumber\r\nfamily: 7994\r\n"},
      {"byTypeOnly.hwc", "longname: NoParameter\r\nmodno: -1\r\n"},
      {"notes.txt", "longname: NotAConfigurationFile\r\nmodno: 1\r\n"},
  };
  for (const File& f : files) src.Write(f.name, f.text);
  // Old contents that must not survive, as the exact comparison below shows.
  out.Write("HWList.txt", "old\r\n");
  g_HardwareList.Generate(src.Win(), out.Win("HWList.txt"));
  // Fields are name, family, module number, type and the three flags. Mod6699 gets its number from
  // the parameter line: 0x1A2B = 4096 + 2560 + 32 + 11 = 6699. R1 and R2 both name g25bus, but the
  // slot flag is set for family 2 and stays 0 for family 1.
  const std::vector<std::string> want = {
      "4lm899.1, 5, 12, -1, 0, 0, 0", "7996CPU.1, 2, 123, 45, 1, 1, 0", "G, 9, 7, 9, 0, 0, 0",
      "IF1, 2, 20, -1, 0, 0, 1",      "Mod6699, 1, 6699, -1, 0, 0, 0",  "R1, 2, 21, -1, 0, 0, 1",
      "R2, 1, 22, -1, 0, 0, 0",       "X6999, 14, 14, -1, 0, 0, 1",
  };
  EXPECT_EQ(SortedLines(out.Read("HWList.txt")), want);

  // The written list reads back record for record.
  g_HardwareList.Load(out.Win("HWList.txt"));
  EXPECT_EQ(g_HardwareList.GetCount(), 8);
  // Finds the module by the decimal number that was converted from hexadecimal.
  EXPECT_STREQ(g_HardwareList.GetNameByModuleNumber(6699).GetString(), "Mod6699");
  g_HardwareList.Clear();
}

TEST(HardwareList, GenerateWithoutConfigurationFilesWritesAnEmptyList) {
  HwFolder src, out;
  out.Write("HWList.txt", "old\r\n");
  g_HardwareList.Generate(src.Win(), out.Win("HWList.txt"));
  // Empty rather than "<missing>": the file exists and its old line is gone.
  EXPECT_EQ(out.Read("HWList.txt"), "");
  // An output file that cannot be created writes nothing and leaves no file.
  g_HardwareList.Generate(src.Win(), out.Win("missing\\HWList.txt"));
  // The folder "missing" was never created, and Generate does not create it either.
  EXPECT_EQ(out.Read("missing/HWList.txt"), "<missing>");
}

}  // namespace
