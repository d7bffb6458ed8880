// The hardware tree: a controller's hardware-information reply decoded into module lines, sorted
// by slot, and the text of one position.
#include <gtest/gtest.h>

#include <climits>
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

typedef std::vector<BYTE> Bytes;

std::vector<std::string> s_Output;
struct TCapture : IOutputSink {
  void WriteOutput(LPCTSTR text) override { s_Output.push_back(text); }
} s_Capture;

// The list the lines are named from, and an output capture.
struct TreeFixture {
  testsupport::TestFolder dir{"qapt-hwtree"};
  std::string folder = dir.Host();
  TreeFixture() {
    std::ofstream(folder + "/HWList.txt", std::ios::binary) << "EX20, 1, 20, -1, 0, 0, 0\r\n"
                                                               "CPU10, 1, 10, -1, 1, 0, 0\r\n"
                                                               "T77, 1, 0, 77, 1, 0, 0\r\n"
                                                               "SS30, 1, 30, -1, 0, 0, 1\r\n"
                                                               "BLK, 2, 305419896, -1, 1, 0, 0\r\n"
                                                               "CPU2, 2, 2, -1, 1, 0, 0\r\n"
                                                               "IF31, 1, 31, -1, 0, 0, 1\r\n"
                                                               "CANCPU, 2, 9, -1, 1, 0, 0\r\n"
                                                               "CANSUB, 2, 9, -1, 1, 0, 1\r\n"
                                                               "K79HW.1, 10, 6, -1, 0, 0, 1\r\n";
    g_HardwareList.Load(HostToWindowsPath((folder + "/HWList.txt").c_str()));
    s_Output.clear();
    g_HardwareList.SetOutput(&s_Capture);
    g_HardwareList.SetOutputFile("");
  }
  ~TreeFixture() {
    g_HardwareList.Clear();
    g_HardwareList.SetOutput(nullptr);
  }
  std::vector<std::string> Build(const Bytes& data, int count, int family) {
    THWInfoHeader h{count, 0, family};
    g_HardwareList.BuildHardwareTree(data.data(), static_cast<int>(data.size()), h);
    std::vector<std::string> lines;
    for (int i = 0; i < g_HardwareList.GetTreeLines().GetSize(); ++i)
      lines.push_back(g_HardwareList.GetTreeLines()[i].GetString());
    return lines;
  }
};

Bytes Concat(const std::vector<Bytes>& parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// One reply of family 1 with an entry of every kind.
const std::vector<Bytes> kEntries = {
    {0x10, 0, 20, 0, 2, 5},           // 7994 expansion 2, slot 5
    {0x10, 0, 21, 0, 0, 6},           // expansion 0: the slot alone
    {0x30, 10, 0xFF, 0xFF, 1, 3},     // CPU in slot 3
    {0x30, 5, 0, 77, 1, 4},           // module given by type 77
    {0x40, 0, 20, 0, 7, 2},           // remote station
    {0x60, 2, 9, 8, 30, 1, 31, 2},    // two sub-slot modules, one line each
    {0x70, 0, 20, 0, 3, 4},           // remote slot without sub-slots
    {0x80, 30, 0, 5},                 // sub-slot of the current slot (4)
    {0xF9, 2, 1, 0x12, 0x34, 0x56, 0x78, 0x01, 0x07},  // module block: family 2 CPU in slot 7
    {0xF8, 6, 1, 0, 0, 0, 1, 0x01, 0x02},              // family 6 blocks give no line
    {0x70, 1, 20, 0, 9, 1, 20, 3},    // remote sub-slot module
};

const std::vector<std::string> kLines = {
    "Family : 7994",
    "7994EXPANSION2.SL5 : EX20",
    "SL6 : N/A",
    "SL3 : CPU10",
    "SL4 : T77",
    "RIO.ST7.SL2 : EX20",
    "SL8.SS1 : SS30",
    "SL8.SS2 : IF31",
    "RIO.ST3.SL04 : EX20",
    "SL4.SS5 : SS30",
    "SL7 : BLK",
    "RIO.ST9.SL1.SS3 : EX20",
};

TEST(HardwareTree, EveryEntryKindGivesItsLine) {
  TreeFixture f;
  Bytes reply = Concat(kEntries);
  EXPECT_EQ(f.Build(reply, static_cast<int>(kEntries.size()), 1), kLines);
  // Entries beyond the count are not read; a count of 0 gives the family line alone.
  EXPECT_EQ(f.Build(reply, 3, 1), std::vector<std::string>(kLines.begin(), kLines.begin() + 4));
  EXPECT_EQ(f.Build(reply, 0, 1), std::vector<std::string>{"Family : 7994"});
  EXPECT_EQ(f.Build({}, 0, 11), std::vector<std::string>{"Family : N/A"});
}

TEST(HardwareTree, TruncatedOrOverCountedRepliesStopAtTheEndOfTheData) {
  TreeFixture f;
  Bytes reply = Concat(kEntries);
  // Every cut of the reply decodes the complete entries in front of the cut and nothing more.
  for (size_t cut = 0; cut <= reply.size(); ++cut) {
    Bytes part(reply.begin(), reply.begin() + static_cast<long>(cut));
    std::vector<std::string> lines = f.Build(part, INT_MAX, 1);
    ASSERT_LE(lines.size(), kLines.size()) << cut;
    for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i], kLines[i]) << cut;
  }
  // A later type-0 block whose length would not move on, and a kind the format does not have.
  EXPECT_EQ(f.Build({0x40, 0, 20, 0, 1, 1, 0xF1, 1, 0, 0, 0, 0, 5}, INT_MAX, 1),
            (std::vector<std::string>{"Family : 7994", "RIO.ST1.SL1 : EX20"}));
  EXPECT_EQ(f.Build({0x40, 0, 20, 0, 1, 1, 0x00, 0x40, 0, 20, 0, 1, 2}, INT_MAX, 1),
            (std::vector<std::string>{"Family : 7994", "RIO.ST1.SL1 : EX20"}));
  // A long-form block whose length byte is missing.
  EXPECT_EQ(f.Build({0xFF}, 5, 1), std::vector<std::string>{"Family : 7994"});
}

TEST(HardwareTree, AModuleBlockOfFamily255EndsTheReply) {
  TreeFixture f;
  Bytes reply = {0x40, 0, 20, 0, 1, 1, 0xF6, 255, 0, 0, 0, 0, 0, 0x40, 0, 20, 0, 2, 2};
  EXPECT_EQ(f.Build(reply, 3, 1), (std::vector<std::string>{"Family : 7994", "RIO.ST1.SL1 : EX20"}));
}

TEST(HardwareTree, CpuOfFamily2AndItsSubSlotEntry) {
  TreeFixture f;
  Bytes reply = {0x30, 2, 0xFF, 0xFF, 1, 1,  // the CPU of a 7996 controller, in slot 1
                 0x80, 31, 0, 2,             // right after it: its interface, counted as family 1
                 0x80, 31, 0, 3};            // later: an ordinary sub-slot line of family 2
  EXPECT_EQ(f.Build(reply, 3, 2),
            (std::vector<std::string>{"Family : 7996", "S1 : CPU2", "S1.SS2 : IF31", "SL1.SS3 : N/A"}));
}

TEST(HardwareTree, ExpansionStatesOfModuleBlocks) {
  TreeFixture f;
  // A first type-0 block is skipped right after its module number; a later one with module
  // byte 16 raises the 7994 state, so a block's expansion sub-record names the 7994 expansion.
  Bytes reply = {0xF6, 1, 0, 0, 0, 0, 16,                      // first entry: skipped after the module number
                 0xFF, 9, 1, 0, 0, 0, 0, 16, 1,                 // raises the 7994 state; ends L - 2 after its header
                 0xFB, 1, 1, 0, 0, 0, 10, 0x01, 4, 0x21, 3};  // CPU 10: slot 4 in expansion 3
  EXPECT_EQ(f.Build(reply, 3, 1), (std::vector<std::string>{"Family : 7994", "7994EXPANSION3.SL4 : CPU10"}));
}

TEST(HardwareTree, StationsOfInterfaceBlocks) {
  TreeFixture f;
  const std::vector<Bytes> entries = {
      {0xF9, 2, 3, 0, 0, 0, 192, 0x01, 3},              // bus master in slot 3: no line, counts its slot
      {0xFB, 2, 5, 0, 0, 0, 9, 0x01, 3, 0x91, 1},       // the CAN bus's own block: slot 0
      {0xFB, 2, 1, 0, 0, 0, 9, 0x01, 3, 0x91, 2},       // first station in slot 3
      {0xFB, 2, 1, 0, 0, 0, 9, 0x01, 3, 0x91, 3},       // the slot repeats: a running sub-slot
      {0xF9, 0, 6, 0xFF, 0xFF, 0xFF, 0xFF, 0x91, 5},    // a generic station of a fast bus
      {0xFB, 10, 3, 0, 0, 0, 6, 0x31, 2, 0x91, 4},      // interface station with a sub-slot
      {0xF9, 10, 1, 0, 0, 0, 6, 0x91, 7},               // and one without
  };
  EXPECT_EQ(f.Build(Concat(entries), static_cast<int>(entries.size()), 2),
            (std::vector<std::string>{"Family : 7996", "7996CANIO.ST01.SL0 : N/A", "7996CANIO.ST02.SL3 : CANCPU",
                                      "7996CANIO.ST03.SL3.SS1 : CANSUB", "7989.ST005 : Generic Fastlink Station",
                                      "K7K.ST004.SS2 : K79HW.1", "K7K.ST007 : N/A"}));
}

TEST(HardwareTree, SlotTextsAndTheSortedListing) {
  TreeFixture f;
  Bytes reply = {0x40, 0, 20, 0, 1, 10,   // RIO.ST1.SL10
                 0x60, 0, 20, 10,          // SL10
                 0x60, 0, 20, 2,           // SL2
                 0x60, 1, 9, 1, 30, 1,     // SL1.SS1
                 0x30, 10, 0xFF, 0xFF, 1, 1};  // SL1
  f.Build(reply, 5, 1);
  const std::string file = f.folder + "/tree.txt";
  std::ofstream(file) << "old contents";
  g_HardwareList.SetOutputFile(HostToWindowsPath(file.c_str()));

  struct Case {
    const char* slot;
    const char* result;
  } cases[] = {{" SL1\t", "CPU10"}, {"SL10", "EX20"}, {"SL1.SS1", "SS30"}, {"sl1", "N/A"}, {"SL3", "N/A"},
               {"Family", "7994"}};
  for (const Case& c : cases) {
    s_Output.clear();
    EXPECT_STREQ(g_HardwareList.GetSlotText(c.slot).GetString(), c.result) << c.slot;
    EXPECT_EQ(s_Output, std::vector<std::string>{c.result}) << c.slot;
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), std::string(c.result) + "\r\n") << c.slot;
  }

  s_Output.clear();
  EXPECT_STREQ(g_HardwareList.GetSlotText("all").GetString(), "");
  const std::vector<std::string> sorted = {"Family : 7994", "RIO.ST1.SL10 : EX20", "SL1 : CPU10",
                                           "SL1.SS1 : SS30", "SL2 : EX20",           "SL10 : EX20"};
  EXPECT_EQ(s_Output, sorted);
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  std::string want;
  for (const std::string& l : sorted) want += l + "\r\n";
  EXPECT_EQ(text.str(), want);

  // Without a file (or one that cannot be created) the output still gets the text.
  g_HardwareList.SetOutputFile(HostToWindowsPath((f.folder + "/no/such/folder/t.txt").c_str()));
  s_Output.clear();
  EXPECT_STREQ(g_HardwareList.GetSlotText("SL2").GetString(), "EX20");
  EXPECT_EQ(s_Output, std::vector<std::string>{"EX20"});
}

}  // namespace
