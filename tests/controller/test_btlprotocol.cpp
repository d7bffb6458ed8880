// The line layer of the bootstrap-loader engine: checksums, reply parsing, the OS-file check,
// the identification text and the settings values.
#include <gtest/gtest.h>

#include <cstring>

#include "btl_fixture.h"
#include "controller/btlengine.h"

namespace {

// Feeds the line layer of the loader engine with literal texts and compares its return codes and
// outputs, with no port or simulator involved. Each test is a table of inputs with the expected
// result, and every check prints its row's text or label, so a failing row can be told from its
// neighbours. Valid records are mostly built by btltest::Record, while damaged ones are written
// out or cut from a valid one. The identification tests write into the one engine block that
// BtlEngine returns, so values from an earlier row are still there when the next is parsed.
TEST(BtlLineText, FillChecksumOfTemplates) {
  struct Case {
    const char* in;
    // The checksum is the complement of the low byte of the sum over count, address and data: 03 +
    // 0E + 00 = 11, which gives EE.
    const char* out;
    int result;
  } cases[] = {
      {"S8030E00XX\r\n", "S8030E00EE\r\n", 0},
      {"S8030100XX\r\n", "S8030100FB\r\n", 0},
      {"S0090000000000000000XX", "S0090000000000000000F6", 0},
      {"S8030e00XX", "S8030e00EE", 0},          // digits of either case
      {"X8030E00XX", "X8030E00XX", 1},          // not a record: left alone
      {"S8", "S8", 1},
      {"S8G30E00XX", "S8G30E00XX", 1},          // count not hex
      {"S8050E00XX", "S8050E00XX", 1},          // shorter than its count: nothing written past it
      {"S803ZZ00XX", "S803ZZ00XX", 1},
  };
  for (const auto& c : cases) {
    std::string s = c.in;
    EXPECT_EQ(BtlFillChecksum(s), c.result) << c.in;
    EXPECT_EQ(s, c.out) << c.in;
  }
}

// Count 05 asks for five byte pairs after the count, 14 characters in all, but the text has 10. A
// checksum placed by the count alone would land at characters 12 and 13, behind the text.
TEST(BtlLineText, FillChecksumNeverWritesPastTheText) {
  // The count claims 5 bytes, the buffer holds only the text: a guard byte behind it stays.
  char buf[16] = "S8050E00XX";
  // This replaces the terminating zero, so only the length argument tells the function where the
  // text ends.
  buf[10] = '#';
  EXPECT_EQ(BtlFillChecksum(buf, 10), 1);
  EXPECT_EQ(buf[10], '#');
}

TEST(BtlLineText, ParseRecord) {
  std::string lower = btltest::Record('8', 0xABCDE, 3, {0xAB});
  // Starts at 1 because the leading S must stay upper case; only the hex digits may be of either
  // case.
  for (size_t i = 1; i < lower.size(); ++i) lower[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(lower[i])));
  struct Case {
    std::string text;
    // The code names the first field that cannot be read. A bad digit gives COUNT, ADDRESS or
    // NOT_HEX depending on where it stands, and a text that ends inside the address also counts as
    // ADDRESS. Type and address are compared for BTL_PARSE_OK alone.
    int result;
    int type;
    unsigned address;
    std::vector<unsigned char> data;
  } cases[] = {
      {"S804000000FB", BTL_PARSE_OK, 8, 0, {}},
      {btltest::Record('8', 0x1234, 3, {1}), BTL_PARSE_OK, 8, 0x1234, {1}},
      {btltest::Record('2', 0xFFFFF0, 3, {9, 8, 7, 6}), BTL_PARSE_OK, 2, 0xFFFFF0, {9, 8, 7, 6}},
      {lower, BTL_PARSE_OK, 8, 0xABCDE, {0xAB}},  // lower-case digits are read
      {"S804000000FC", BTL_PARSE_CHECKSUM, 8, 0, {}},
      {"S8040000G0FB", BTL_PARSE_ADDRESS, 8, 0, {}},
      {"S8G4000000FB", BTL_PARSE_COUNT, 8, 0, {}},
      {"S80500000Z01FB", BTL_PARSE_ADDRESS, 8, 0, {}},
      {"S8050000000ZFB", BTL_PARSE_NOT_HEX, 8, 0, {}},
      {"S80400", BTL_PARSE_ADDRESS, 8, 0, {}},
      {"S804000000", BTL_PARSE_NOT_HEX, 8, 0, {}},  // no checksum
  };
  for (const auto& c : cases) {
    int type = 0;
    DWORD address = 0;
    BYTE data[4] = {};
    WORD length = 0;
    const int r = BtlParseRecord(c.text.c_str(), c.text.size(), &type, &address, data, 4, &length);
    EXPECT_EQ(r, c.result) << c.text;
    if (r == BTL_PARSE_OK) {
      EXPECT_EQ(type, c.type) << c.text;
      EXPECT_EQ(address, c.address) << c.text;
      EXPECT_EQ(std::vector<unsigned char>(data, data + length), c.data) << c.text;
    } else {
      EXPECT_EQ(length, 4) << c.text;  // the capacity after an error
    }
  }
}

TEST(BtlLineText, ParseRecordLongerThanItsCapacity) {
  // Eight data bytes against a capacity of 4, then of 8. The array holds 8 in both calls, so the
  // capacity argument alone decides, and a record that fills it exactly is accepted.
  std::string line = btltest::Record('2', 0x10, 3, std::vector<unsigned char>(8, 0x55));
  int type = 0;
  DWORD address = 0;
  BYTE data[8] = {};
  WORD length = 0;
  EXPECT_EQ(BtlParseRecord(line.c_str(), line.size(), &type, &address, data, 4, &length), BTL_PARSE_TOO_LONG);
  EXPECT_EQ(BtlParseRecord(line.c_str(), line.size(), &type, &address, data, 8, &length), BTL_PARSE_OK);
  EXPECT_EQ(length, 8);
}

TEST(BtlLineText, CompleteRecord) {
  struct Case {
    const char* text;
    // Whole means that all characters the count calls for are present: count 04 needs 4 + 2 * 4 =
    // 12. Line ends may follow but are not required.
    bool whole;
  } cases[] = {
      {"S804000000FB\r\n", true},
      {"S804000000FB", true},
      {"S804000000", false},   // the rest arrives in a later read
      {"S80", false},
      {"X804000000FB\r\n", false},
      {"S8ZZ000000FB\r\n", false},
  };
  for (const auto& c : cases) EXPECT_EQ(BtlIsCompleteRecord(c.text, std::strlen(c.text)), c.whole) << c.text;
}

TEST(BtlOsFile, CheckWholeFile) {
  const std::string good = btltest::Record('2', 0x100000, 3, {1, 2, 3, 4});
  std::string lower = good;
  for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  // Lowering the whole text also turned the S into s, so it is put back.
  lower[0] = 'S';
  std::string badSum = good;
  // Swaps the last checksum digit for one that is certain to differ, whatever Record computed.
  badSum.back() = badSum.back() == '0' ? '1' : '0';
  const std::string end = btltest::Record('8', 0x100000, 3, {});
  struct Case {
    std::string text;
    bool ok;
    int badLine;
    const char* what;
  } cases[] = {
      {good + "\r\n" + good + "\r\n" + end + "\r\n", true, 0, "CR LF"},
      {good + "\n" + end, true, 0, "LF, last line without line end"},
      {"\n\n" + good + "\n" + end + "\n\n", true, 0, "blank lines around"},
      {lower + "\n" + end + "\n", true, 0, "lower-case digits"},
      {good + "\n" + btltest::Record('3', 0x10, 2, {}) + "\n" + end + "\n", false, 2, "too short for its address"},
      {good + "\n\n" + btltest::Record('6', 2, 3, {}) + "\n" + end + "\n", false, 3, "count record"},
      {good + "\r\n" + good + "\r\n", false, 2, "no end record: the last line is named"},
      {good + "\n" + badSum + "\n", false, 2, "wrong checksum"},
      {good + "\n" + good.substr(0, good.size() - 2) + "\n", false, 2, "count larger than the line"},
      {good + "00\n", false, 1, "count smaller than the line"},
      {good + "\nhello\n", false, 2, "not a record"},
      {"S2" + std::string(300, '0') + "\n", false, 1, "longer than 255 characters"},
      {"", false, 0, "empty"},
      {"\r\n\n", false, 0, "only line ends"},
      {"S20500000G" "00\n", false, 1, "a pair not hex"},
  };
  for (const auto& c : cases) {
    // Starts at a value no row expects, so a refusal that leaves the line number unset is noticed.
    int bad = -1;
    EXPECT_EQ(BtlCheckOsFileText(c.text, &bad), c.ok) << c.what;
    if (!c.ok) {
      EXPECT_EQ(bad, c.badLine) << c.what;
    }
  }
}

TEST(BtlOsFile, NextLineEndings) {
  // CR LF, LF and a blank line in one text. The blank line is skipped, and S3 is returned although
  // no line end follows it.
  const std::string text = "S1\r\nS2\n\nS3";
  size_t pos = 0;
  std::string line;
  std::vector<std::string> lines;
  while (BtlNextOsLine(text, pos, line)) lines.push_back(line);
  EXPECT_EQ(lines, (std::vector<std::string>{"S1", "S2", "S3"}));
}

TEST(BtlConnectReply, IdentificationText) {
  struct Case {
    const char* text;
    const char* cpu;
    // The version is cut to V, digit, point, digit: V3.10x becomes V3.1. It is taken from the
    // first line even when the third line with the CPU name is absent.
    const char* version;
    const char* detail;
  } cases[] = {
      {"QAP-BTL Loader V2.5\r\nSim\r\nTQ739 SIM1\r\n", "TQ739", "V2.5", "SIM1"},
      {"QAP-BTL Loader V3.10x\r\nSim\r\nG799 A\r\n", "G799", "V3.1", "A"},
      {"a b V1.4\nx\nRZ847\nDETAIL\n", "RZ847", "V1.4", "DETAIL"},   // the detail may follow on the next line
      {"a b V2.0\nonly two lines\n", "", "V2.0", ""},
      {"one\r\n", "", "", ""},
      {"", "", "", ""},
  };
  for (const auto& c : cases) {
    TBtlEngineState* e = BtlEngine();
    // Filled without a terminating zero, so the parser has to write or clear the name itself, also
    // for rows that expect an empty one.
    std::memset(e->CpuName, 'x', sizeof e->CpuName);
    BtlParseConnectReply(e, reinterpret_cast<const BYTE*>(c.text), static_cast<WORD>(std::strlen(c.text)));
    EXPECT_STREQ(e->CpuName, c.cpu) << c.text;
    EXPECT_STREQ(e->OsVersion, c.version) << c.text;
    EXPECT_STREQ(e->TargetDetail, c.detail) << c.text;
  }
}

TEST(BtlConnectReply, ReadsOnlyWithinItsLength) {
  // The text continues past the length given: nothing of that part is taken.
  const char text[] = "a b V2.5\nx\nTQ739 SIM1\n";
  TBtlEngineState* e = BtlEngine();
  // Eleven bytes are "a b V2.5", LF, "x", LF, so the text given ends right before the CPU name.
  BtlParseConnectReply(e, reinterpret_cast<const BYTE*>(text), 11);
  EXPECT_STREQ(e->OsVersion, "V2.5");
  EXPECT_STREQ(e->CpuName, "");
}

TEST(BtlSettings, AreaValues) {
  struct Case {
    // The digits are read as hexadecimal with or without 0x: 40000 is 0x40000. At least one digit
    // is needed, nine digits no longer fit a DWORD, and a trailing blank is refused.
    const char* text;
    bool ok;
    unsigned value;
  } cases[] = {
      {"0x00F00000", true, 0xF00000}, {"0X1a", true, 0x1A},   {"40000", true, 0x40000}, {"*", false, 0},
      {"0x", false, 0},               {"", false, 0},         {"0x123456789", false, 0}, {"0x12 ", false, 0},
      {"0xFFFFFFFF", true, 0xFFFFFFFF},
  };
  for (const auto& c : cases) {
    DWORD v = 0;
    EXPECT_EQ(BtlParseAreaValue(c.text, &v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
}

TEST(BtlSettings, BaudOffsetByLoaderVersion) {
  struct Case {
    const char* version;
    // Only a version beginning with V1, in upper case, selects 0x420; every other text here, the
    // empty one included, gets 0x1020.
    unsigned offset;
  } cases[] = {{"V1.0", 0x420}, {"V1.9", 0x420}, {"V2.0", 0x1020}, {"V3.1", 0x1020}, {"", 0x1020}, {"v1.0", 0x1020}};
  for (const auto& c : cases) EXPECT_EQ(BtlBaudOffsetOfVersion(c.version), c.offset) << c.version;
}

TEST(BtlTime, TickDifferencesAcrossTheWrap) {
  // 0xFFFFFFFB is 5 ticks before the counter wraps to 0, and 5 more follow, so the unsigned
  // difference is 10.
  EXPECT_EQ(BtlTicksSince(5u, 0xFFFFFFFBu), 10u);
  EXPECT_EQ(BtlTicksSince(1000u, 400u), 600u);
}

}  // namespace
