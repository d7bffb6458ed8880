// The readers of the controller's card-service replies and the CFCreatePart data block.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/commands/cfanswers.h"

namespace {

std::vector<BYTE> Reply(BYTE function, const std::vector<BYTE>& payload, int declared = -1) {
  std::vector<BYTE> r = {0x03, 0xFE, function, static_cast<BYTE>(declared < 0 ? payload.size() : declared)};
  r.insert(r.end(), payload.begin(), payload.end());
  return r;
}

std::vector<BYTE> Partition(const char* device, DWORD sectors, const char* label, DWORD part, DWORD free, bool more) {
  std::vector<BYTE> p(47, 0);
  p[2] = more ? 1 : 0;
  std::memcpy(&p[4], device, std::strlen(device));
  p[16] = 0x00;
  p[17] = 0x02;  // 512 bytes per sector
  for (int i = 0; i < 4; ++i) {
    p[20 + i] = static_cast<BYTE>(sectors >> (8 * i));
    p[37 + i] = static_cast<BYTE>(part >> (8 * i));
    p[41 + i] = static_cast<BYTE>(free >> (8 * i));
  }
  p[24] = 'C';
  std::memcpy(&p[25], label, std::strlen(label) < 12 ? std::strlen(label) : 12);
  return p;
}

}  // namespace

TEST(CFAnswers, PayloadIsBoundedByTheReply) {
  struct {
    const char* what;
    std::vector<BYTE> reply;
    size_t payload;
  } cases[] = {
      {"as declared", Reply(13, std::vector<BYTE>(8, 1)), 8},
      {"declared longer than sent", Reply(10, std::vector<BYTE>(10, 1), 200), 10},
      {"shorter than the head", {0x03, 0xFE, 10}, 0},
      {"empty", {}, 0},
  };
  for (auto& c : cases)
    EXPECT_EQ(CFServicePayload(c.reply.data(), c.reply.size()).size(), c.payload) << c.what;
}

TEST(CFAnswers, RecordsAreZeroFilledAndNamesBounded) {
  // A short payload: the rest of the record is zero.
  const TCFPartitionRecord shortRecord = CFRecordOfPayload(std::vector<BYTE>(3, 0xFF));
  EXPECT_EQ(shortRecord.status.Get(), 0xFFFFu);
  EXPECT_FALSE(shortRecord.IsValid());
  EXPECT_STREQ(shortRecord.Device(), "");
  // Names that fill their 12 bytes without a terminating zero stop at the field.
  std::vector<BYTE> p = Partition("ABCDEFGHIJKL", 1000, "LABELLABELLA", 1000, 10, false);
  const TCFPartitionRecord r = CFRecordOfPayload(p);
  EXPECT_STREQ(r.Device(), "ABCDEFGHIJKL");
  EXPECT_STREQ(r.Label(), "LABELLABELLA");
}

TEST(CFAnswers, ListingOfTwoPartitionsOfOneDevice) {
  std::vector<TCFPartitionRecord> records = {
      CFRecordOfPayload(Partition("CF0", 2000000, "SYS", 1000000, 500000, true)),
      CFRecordOfPayload(Partition("CF0", 2000000, "DATA", 1000000, 1000000, false))};
  CStringArray lines;
  FormatCFPartitionList(records, lines);
  const std::vector<std::string> expect = {
      "Device: CF0",     "Size: 976.562 MB", "Number Of Partitions: 2", "",
      "Partition C:",    "Label: SYS",       "Size: 488.281 MB",        "Free: 244.140 MB", "",
      "Partition D:",    "Label: DATA",      "Size: 488.281 MB",        "Free: 488.281 MB", "",
  };
  std::vector<std::string> got;
  for (const CString& l : lines) got.push_back(l.GetString());
  EXPECT_EQ(got, expect);
}

// The data block of service 11: partitions 2 to n carry their sizes at 13, 17 and 21, the first
// one takes the rest of the device (its size is never written); labels at 25 + 12 * i.
TEST(CFAnswers, CreatePartBlockLayout) {
  const struct {
    int count;
    std::vector<int> sizes;
    std::vector<std::pair<int, int>> sizeBytes;  // offset, value; every other size byte is 0
  } cases[] = {
      {1, {100}, {}},
      {2, {70, 30}, {{13, 30}}},
      {3, {50, 30, 20}, {{13, 30}, {17, 20}}},
      {4, {40, 30, 20, 10}, {{13, 30}, {17, 20}, {21, 10}}},
      {6, {10, 20, 30, 40}, {{13, 20}, {17, 30}, {21, 40}}},  // a count above 4 is held at 4
  };
  const char* labels[] = {"SYS", "DATA", "USER", "LOG"};
  for (const auto& c : cases) {
    TCFCreatePartParams p{};
    std::strcpy(p.device, "CF0");
    p.count = c.count;
    for (size_t i = 0; i < c.sizes.size(); ++i) {
      p.sizes[i] = c.sizes[i];
      std::strcpy(p.labels[i], labels[i]);
    }
    BYTE b[73];
    BuildCFCreatePartBlock(p, b);
    std::vector<BYTE> expected(73, 0);
    std::memcpy(expected.data(), "CF0", 3);
    expected[12] = static_cast<BYTE>(std::min(c.count, 4));
    for (const auto& [offset, value] : c.sizeBytes) expected[static_cast<size_t>(offset)] = static_cast<BYTE>(value);
    for (int i = 0; i < std::min(c.count, 4); ++i)
      std::memcpy(expected.data() + 25 + 12 * i, labels[i], std::strlen(labels[i]));
    EXPECT_EQ(expected, std::vector<BYTE>(b, b + 73)) << c.count << " partitions";
  }
}
