// Text conversion: UTF-8 <-> UTF-16, code page 850, upper case, DOS date and time, system strings.
#include <gtest/gtest.h>

#include <string>

#include "platform/textconv.h"

namespace {
// Converts in two calls: the first, without a buffer, returns the number of UTF-16 units, the
// second fills a string of that size. The length is passed explicitly, so no terminator is counted
// and an empty input gives an empty string.
std::u16string ToWide(UINT cp, const std::string& s) {
  int n = MultiByteToWideChar(cp, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::u16string w(static_cast<size_t>(n), u'\0');
  MultiByteToWideChar(cp, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}
// Works in two calls as ToWide does. A character the code page lacks becomes "_", and used, if
// given, reports that this happened.
std::string FromWide(UINT cp, const std::u16string& w, BOOL* used = nullptr) {
  int n = WideCharToMultiByte(cp, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, "_", used);
  std::string s(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(cp, 0, w.data(), static_cast<int>(w.size()), s.data(), n, "_", used);
  return s;
}
}  // namespace

TEST(TextConv, Utf8AndUtf16RoundTrip) {
  // The cases hold characters of one to four UTF-8 bytes. They go through CP_ACP, so the layer's
  // ANSI code page has to be UTF-8 for the Japanese text to survive.
  const std::string cases[] = {"", "abc", "Grüße", "€ 100", "\xF0\x9F\x98\x80 smile", "日本語"};
  for (const std::string& s : cases) EXPECT_EQ(FromWide(CP_ACP, ToWide(CP_ACP, s)), s) << s;
  EXPECT_EQ(ToWide(CP_UTF8, "\xF0\x9F\x98\x80").size(), 2u);  // a surrogate pair
  // Without the error flag a bad byte becomes one U+FFFD and its neighbours stay; with the flag,
  // as in the next call, a cut sequence makes the conversion fail. The literal is split because
  // "b" would otherwise count as a hex digit of the escape.
  EXPECT_EQ(ToWide(CP_UTF8, "a\xFF" "b"), u"a\uFFFDb");
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, "a\xC3", 2, nullptr, 0), 0);
  EXPECT_EQ(GetLastError(), ERROR_NO_UNICODE_TRANSLATION);
  // Three units do not fit into two: the call must return 0, not the part that fits.
  char16_t small[2];
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", 3, small, 2), 0);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
}

TEST(TextConv, CodePage850) {
  struct TCase {
    char16_t wide;
    unsigned char oem;
  };
  const TCase cases[] = {{u'A', 'A'}, {u'Ç', 0x80}, {u'ü', 0x81}, {u'Ä', 0x8E}, {u'ß', 0xE1},
                         {u'Ü', 0x9A}, {u'ÿ', 0x98}, {u'\u2591', 0xB0}, {u'\u00A0', 0xFF}};
  for (const TCase& c : cases) {
    EXPECT_EQ(WideToCp850(c.wide), c.oem) << static_cast<int>(c.wide);
    EXPECT_EQ(Cp850ToWide(c.oem), c.wide);
  }
  // Every byte maps to a distinct character and back.
  for (int b = 1; b < 256; ++b) EXPECT_EQ(WideToCp850(Cp850ToWide(static_cast<BYTE>(b))), b);
  // The euro sign is not in this table, so it is replaced and the flag goes from FALSE to TRUE.
  BOOL used = FALSE;
  EXPECT_EQ(FromWide(CP_OEMCP, u"a€b", &used), "a_b");
  EXPECT_TRUE(used);
  EXPECT_EQ(ToWide(CP_OEMCP, "\x8E\x99\x9A"), u"ÄÖÜ");
}

TEST(TextConv, UpperCase) {
  // The conversion is in place and cannot lengthen the text, so ß stays. ÿ and ı have capitals
  // outside their own block and are converted all the same.
  std::u16string s = u"abc xyz äöü ß ÿ é ı ā ž";
  CharUpperBuffW(s.data(), static_cast<DWORD>(s.size()));
  EXPECT_EQ(s, u"ABC XYZ ÄÖÜ ß Ÿ É I Ā Ž");
  // Comparison goes character by character: ß equals ß but not the two letters SS.
  EXPECT_EQ(WideCompareNoCase(u"Grüße.TXT", u"GRÜSSE.txt") != 0, true);
  EXPECT_EQ(WideCompareNoCase(u"Grüße.TXT", u"GRÜßE.txt"), 0);
}

TEST(TextConv, DosDateAndTime) {
  struct TCase {
    WORD date, time;
    TCivilTime civil;
  };
  // Worked example: 0x5A8F splits into 45, 4 and 15, which is 1980 + 45 = 2025, April, the 15th.
  // 0xBF7D splits into 23, 59 and 29, and the seconds count in twos, so 23:59:58. Odd seconds
  // would not come back and are left out.
  const TCase cases[] = {
      {0x0021, 0x0000, {1980, 1, 1, 0, 0, 0, 0}},
      {0x5A8F, 0xBF7D, {2025, 4, 15, 23, 59, 58, 0}},
      {0xFF9F, 0x0000, {2107, 12, 31, 0, 0, 0, 0}},
      {0x5859, 0x0000, {2024, 2, 25, 0, 0, 0, 0}},
  };
  for (const TCase& c : cases) {
    ULONGLONG t = 0;
    ASSERT_TRUE(DosDateTimeToTicks(c.date, c.time, &t)) << c.date;
    TCivilTime back;
    TicksToCivil(t, &back);
    EXPECT_EQ(back.year, c.civil.year);
    EXPECT_EQ(back.month, c.civil.month);
    EXPECT_EQ(back.day, c.civil.day);
    EXPECT_EQ(back.hour, c.civil.hour);
    EXPECT_EQ(back.second, c.civil.second);
    WORD d = 0, tm = 0;
    ASSERT_TRUE(TicksToDosDateTime(t, &d, &tm));
    EXPECT_EQ(d, c.date);
    EXPECT_EQ(tm, c.time);
  }
  ULONGLONG t;
  EXPECT_FALSE(DosDateTimeToTicks(0, 0, &t));       // month 0
  EXPECT_FALSE(DosDateTimeToTicks(0x0021, 0xC000, &t));  // hour 24
  EXPECT_FALSE(DosDateTimeToTicks(0x005E, 0, &t));  // 30 February
  // One day before the first DOS year. The null results show that the date must be refused before
  // anything is stored.
  TCivilTime old{1979, 12, 31, 0, 0, 0, 0};
  ASSERT_TRUE(CivilToTicks(&old, &t));
  EXPECT_FALSE(TicksToDosDateTime(t, nullptr, nullptr));
}

TEST(TextConv, SystemStrings) {
  BSTR b = SysAllocString(u"hello");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(SysStringLen(b), 5u);
  EXPECT_EQ(std::u16string(b), u"hello");
  SysFreeString(b);
  // The length is stored with the string: counting up to the first null would give 2, not 5.
  b = SysAllocStringLen(u"ab\0cd", 5);
  EXPECT_EQ(SysStringLen(b), 5u);
  SysFreeString(b);
  SysFreeString(nullptr);
}
