// The readers of the controller's card-service replies and the CFCreatePart data block.
#include <gtest/gtest.h>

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
  const TCFCommRes shortRecord = CFRecordOfPayload(std::vector<BYTE>(3, 0xFF));
  EXPECT_EQ(CFRecordStatus(shortRecord), 0xFFFF);
  EXPECT_FALSE(CFRecordIsValid(shortRecord));
  EXPECT_STREQ(CFRecordDevice(shortRecord), "");
  // Names that fill their 12 bytes without a terminating zero stop at the field.
  std::vector<BYTE> p = Partition("ABCDEFGHIJKL", 1000, "LABELLABELLA", 1000, 10, false);
  const TCFCommRes r = CFRecordOfPayload(p);
  EXPECT_STREQ(CFRecordDevice(r), "ABCDEFGHIJKL");
  EXPECT_STREQ(CFRecordLabel(r), "LABELLABELLA");
}

TEST(CFAnswers, ListingOfTwoPartitionsOfOneDevice) {
  std::vector<TCFCommRes> records = {CFRecordOfPayload(Partition("CF0", 2000000, "SYS", 1000000, 500000, true)),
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

TEST(CFAnswers, CreatePartBlockLayout) {
  TCFCreatePartParams p{};
  std::strcpy(p.device, "CF0");
  p.count = 3;
  std::strcpy(p.labels[0], "SYS");
  std::strcpy(p.labels[1], "DATA");
  std::strcpy(p.labels[2], "USER");
  p.sizes[0] = 50;
  p.sizes[1] = 30;
  p.sizes[2] = 20;
  BYTE b[73];
  BuildCFCreatePartBlock(p, b);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(b)), "CF0");
  EXPECT_EQ(b[12], 3);
  EXPECT_EQ(b[13], 30);
  EXPECT_EQ(b[17], 20);
  EXPECT_EQ(b[21], 0) << "a fourth size only for four partitions";
  EXPECT_EQ(std::string(reinterpret_cast<char*>(b + 25)), "SYS");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(b + 37)), "DATA");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(b + 49)), "USER");
  EXPECT_EQ(b[61], 0);
}
