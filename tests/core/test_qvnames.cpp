// Packed names, module date-times, calendar helpers, module types and the quick file tests.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "core/qvnames.h"
#include "qvbuilder.h"
#include "tests/support/testfolder.h"

namespace test_qvnames {

using namespace qvtest;

// A packed name is 8 bytes: a 4-bit length followed by ten 6-bit characters. Encoding, decoding
// and checking are run over the same texts, including ones that are too long or contain a foreign
// character.
TEST(QVNames, PackedNames) {
  struct Case {
    const char* text;
    WORD code;
    int length;       // stored length
    const char* back; // decoded text
  } cases[] = {
      {"MAIN_1$", QV_OK, 7, "MAIN_1$"},
      {"", QV_OK, 0, ""},
      {"z9_$Az", QV_OK, 6, "z9_$Az"},
      {"ABCDEFGHIJ", QV_OK, 10, "ABCDEFGHIJ"},
      {"ABCDEFGHIJKL", QVERR_LAYOUT, 10, "ABCDEFGHIJ"}, // cut to 10 and reported
      {"A-B", QVERR_SYNTAX, 0, ""},                       // code of "A" kept, length 0
      {"ABCDEFGHIJK-", QVERR_SYNTAX, 10, "ABCDEFGHIJ"},
  };
  for (const Case& c : cases) {
    BYTE b[8];
    EXPECT_EQ(EncodePackedName(c.text, b), c.code) << c.text;
    EXPECT_EQ(b[0] >> 4, c.length) << c.text;
    char out[11];
    EXPECT_EQ(DecodePackedName(b, out), c.length) << c.text;
    EXPECT_STREQ(out, c.back) << c.text;
    EXPECT_EQ(CheckPackedName(c.text), c.code) << c.text;
    // Only accepted texts are compared with the builder's own packing, as rejected ones leave
    // partial results.
    if (c.code == QV_OK) {
      EXPECT_EQ(Bytes(b, b + 8), PackName(c.text)) << c.text;
    }
  }
  BYTE ab[8];
  EncodePackedName("A-B", ab);
  // The first character spans the low four bits of byte 0 and the top two of byte 1. Digits take
  // codes 0 to 9, so "A" is 10.
  EXPECT_EQ(((ab[0] & 0x0F) << 2) | (ab[1] >> 6), 10); // "A" stays
  // A stored length of 15 reads as 10 characters.
  BYTE fifteen[8] = {0xF0, 0, 0, 0, 0, 0, 0, 0};
  char out[11];
  // The length is capped at the ten characters that fit, which also keeps the result within the
  // 11-byte buffer. Zero bits decode as the digit 0.
  EXPECT_EQ(DecodePackedName(fifteen, out), 10);
  EXPECT_STREQ(out, "0000000000");
}

// The 7-bit year is read in two ranges: 90 to 127 mean 1990 to 2027, and 0 to 89 mean 2000 to
// 2089. That is why 2027 is stored as 127 but 2030 as 30.
TEST(QVNames, ModuleDateTimes) {
  struct Case {
    int year, month, day, hour, minute, second;
    BYTE bytes[5];
    int decodedYear;
  } cases[] = {
      {2008, 12, 24, 13, 45, 10, {0xD9, 0x98, 0x6D, 0xA5, 0x00}, 2008},
      {1995, 1, 1, 0, 0, 0, {95 * 2, 0x21, 0, 0, 0}, 1995},
      {2030, 8, 31, 23, 59, 59, {30 * 2 + 1, 0x1F, 23 * 8 + 7, 3 * 32 + 29, 0x80}, 2030},
      {2027, 7, 1, 0, 0, 0, {127 * 2, 7 * 32 + 1, 0, 0, 0}, 2027},
      {2089, 1, 1, 0, 0, 0, {89 * 2, 0x21, 0, 0, 0}, 2089},
      // Outside the 7-bit range: clamped to the nearest representable year.
      {2200, 1, 1, 0, 0, 0, {89 * 2, 0x21, 0, 0, 0}, 2089},
      {1850, 1, 1, 0, 0, 0, {90 * 2, 0x21, 0, 0, 0}, 1990},
  };
  for (const Case& c : cases) {
    struct tm t = {};
    t.tm_year = c.year - 1900;
    t.tm_mon = c.month - 1;
    t.tm_mday = c.day;
    t.tm_hour = c.hour;
    t.tm_min = c.minute;
    t.tm_sec = c.second;
    BYTE b[5];
    EncodeModuleDateTime(&t, b);
    EXPECT_EQ(Bytes(b, b + 5), Bytes(c.bytes, c.bytes + 5)) << c.year;
    struct tm back;
    DecodeModuleDateTime(b, &back);
    // Only the year is compared with a separate expected value, because clamping changes the year
    // and leaves the other fields alone.
    EXPECT_EQ(back.tm_year + 1900, c.decodedYear);
    EXPECT_EQ(back.tm_mon, c.month - 1);
    EXPECT_EQ(back.tm_mday, c.day);
    EXPECT_EQ(back.tm_hour, c.hour);
    EXPECT_EQ(back.tm_min, c.minute);
    EXPECT_EQ(back.tm_sec, c.second);
  }
  BYTE xmas[5] = {0xD9, 0x98, 0x6D, 0xA5, 0x00};
  EXPECT_EQ(FormatModuleDateTime(xmas), CString("24.12.08 13:45:10,00"));

  // A two-digit year is stored as written, so "08" becomes 8, while "2008" becomes 108; both
  // decode to 2008. Different separators are accepted, the hundredths go into the last byte, and a
  // missing time reads as zero.
  struct ParseCase {
    const char* text;
    BYTE bytes[5];
  } parses[] = {
      {"24.12.08 13:45:10,00", {8 * 2 + 1, 0x98, 0x6D, 0xA5, 0x00}}, // y = 8, read back as 2008
      {"24-12-2008/13:45:10;37", {0xD9, 0x98, 0x6D, 0xA5, 37}},
      {"1.1.95", {95 * 2, 0x21, 0, 0, 0}},
  };
  for (const ParseCase& p : parses) {
    char buf[64];
    std::strcpy(buf, p.text);
    BYTE b[5];
    ParseModuleDateTime(buf, b);
    EXPECT_EQ(Bytes(b, b + 5), Bytes(p.bytes, p.bytes + 5)) << p.text;
  }
}

// Years count from 1900 and months from 0, as in struct tm.
TEST(QVNames, CalendarHelpers) {
  EXPECT_TRUE(IsLeapYear(100));   // 2000
  EXPECT_FALSE(IsLeapYear(0));    // 1900
  EXPECT_TRUE(IsLeapYear(124));   // 2024
  EXPECT_FALSE(IsLeapYear(123));
  struct tm t;
  SecondsToTm(0, &t);
  EXPECT_EQ(t.tm_year, 70);
  EXPECT_EQ(t.tm_wday, 4); // Thursday
  EXPECT_EQ(t.tm_isdst, -1);
  // One second before the epoch must give 1969-12-31 23:59:59, which needs rounding down; plain
  // truncating division would leave negative fields.
  SecondsToTm(-1, &t);
  EXPECT_EQ(t.tm_year, 69);
  EXPECT_EQ(t.tm_mon, 11);
  EXPECT_EQ(t.tm_mday, 31);
  EXPECT_EQ(t.tm_sec, 59);
  SecondsToTm(951782400, &t); // 2000-02-29
  EXPECT_EQ(t.tm_mon, 1);
  EXPECT_EQ(t.tm_mday, 29);
  // Days of the year count from 0: 31 in January plus 28 earlier days in February.
  EXPECT_EQ(t.tm_yday, 59);

  struct tm n = {};
  n.tm_year = 100;
  n.tm_mon = 0;
  n.tm_mday = 31;
  n.tm_hour = 23;
  n.tm_min = 59;
  n.tm_sec = 61; // carries into 2000-02-01 00:00:01
  // The overflow runs through every field: 61 seconds, then minute 60, hour 24 and day 32 of
  // January.
  NormalizeTm(&n);
  EXPECT_EQ(n.tm_mon, 1);
  EXPECT_EQ(n.tm_mday, 1);
  EXPECT_EQ(n.tm_sec, 1);
  struct tm back = {};
  back.tm_year = 100;
  back.tm_mon = 2;
  back.tm_mday = 0; // the day before March 1st: February 29th
  NormalizeTm(&back);
  EXPECT_EQ(back.tm_mon, 1);
  EXPECT_EQ(back.tm_mday, 29);

  struct tm s = {};
  s.tm_year = 100;
  s.tm_mon = 1;
  s.tm_mday = 29;
  // The inverse of the SecondsToTm check above, with the same day and number.
  EXPECT_EQ(TmToSeconds(&s), 951782400);
  struct tm far = {};
  far.tm_year = 10001;
  far.tm_mday = 1;
  // A year beyond the supported range yields 0, the same value as the epoch itself.
  EXPECT_EQ(TmToSeconds(&far), 0);
  struct tm o = {};
  o.tm_year = 0;
  o.tm_mday = 1;
  // OLE dates count days from 1899-12-30, so 1900-01-01 is day 2, and noon adds a half.
  EXPECT_DOUBLE_EQ(TmToOleDate(&o), 2.0);
  struct tm noon = {};
  noon.tm_year = 0;
  noon.tm_mday = 1;
  noon.tm_hour = 12;
  EXPECT_DOUBLE_EQ(TmToOleDate(&noon), 2.5);
}

// Codes without a name, inside the byte range or outside it, give "N/A", so callers need no range
// check first.
TEST(QVNames, ModuleTypeNames) {
  struct Case {
    int code;
    const char* name;
  } cases[] = {{0, "OSUpdate"}, {1, "TOC"}, {2, "TOC"}, {4, "N/A"}, {38, "Library"}, {67, "HWD/FW"},
               {70, "DKQ89"}, {113, "Memory"}, {114, "Memory"}, {240, "OtherData"}, {241, "N/A"}, {-1, "N/A"}};
  for (const Case& c : cases) EXPECT_EQ(GetModuleTypeName(c.code), CString(c.name)) << c.code;
  int named = 0;
  for (int i = 0; i < 256; ++i) named += GetModuleTypeName(i) != "N/A";
  // Counting the named codes catches an entry lost or added outside the sampled cases.
  EXPECT_EQ(named, 51);
}

// These functions look at the start of a file instead of parsing it. The small files sit at the
// edge of what each test needs to read.
TEST(QVNames, QuickFileTests) {
  testsupport::TestFolder folder{"qapt-qvnames"};
  const std::filesystem::path dir = folder.Host();
  auto file = [&](const char* name, const Bytes& b) {
    std::string p = (dir / name).string();
    WriteFileBytes(p, b);
    return p;
  };
  ModuleSpec m;
  m.type = 65;
  Bytes mod = BuildModule(m);
  std::string good = file("good.qv", mod);
  std::string two = file("two.bin", Bytes{0x2B, 0x97});
  std::string three = file("three.bin", Bytes{0x2B, 0x97, 0x11});
  std::string notmod = file("x.bin", Bytes(40, 0x55));
  std::string s0 = file("s0.bin", Bytes{'S', '0'});
  std::string s0crlf = file("s0crlf.bin", Bytes{'s', '0', '\r', '\n'});

  EXPECT_EQ(ReadModuleType(good.c_str()), 65);
  // The unchecked read needs just three bytes: the two leading ones and the type.
  EXPECT_EQ(ReadModuleType(three.c_str()), 0x11);
  // 255 stands for "no type" both when the file is too short and when it is missing.
  EXPECT_EQ(ReadModuleType(two.c_str()), 255);
  EXPECT_EQ(ReadModuleType((dir / "missing").string().c_str()), 255);
  BYTE type = 0;
  EXPECT_EQ(ReadModuleTypeChecked(good.c_str(), &type), QV_OK);
  EXPECT_EQ(type, 65);
  EXPECT_EQ(ReadModuleTypeChecked(notmod.c_str(), &type), QVERR_NOT_MODULE);
  // The checked variant asks for more than the first three bytes, so the file accepted above is
  // rejected here.
  EXPECT_EQ(ReadModuleTypeChecked(three.c_str(), &type), QVERR_NOT_MODULE);
  // The two characters alone are not enough; with a line end after them the file is accepted, in
  // lower case as well.
  EXPECT_FALSE(IsSRecordFile(s0.c_str()));
  EXPECT_TRUE(IsSRecordFile(s0crlf.c_str()));
  EXPECT_FALSE(IsSRecordFile(good.c_str()));
}

}  // namespace test_qvnames
