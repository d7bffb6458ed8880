/*
 * Checks the text, number, date and checksum helpers, mostly with tables of inputs and expected
 * results that a loop runs through. Output buffers and strings are filled with junk beforehand, so
 * a function that leaves its output untouched on failure is noticed. Many rows pin down lenient
 * behaviour that callers may depend on, such as checks that accept an empty text or look only at
 * the form of an address. The tests share no state.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "core/textutil.h"

namespace {

struct ParamCase {
  const char* text;
  const char* key;
  int result;
  const char* value;
};

// Keys match without regard to case, and an empty key yields the first word. A value in single
// quotes may contain blanks and runs to the closing quote, or to the end of the text if there is
// none. An empty value gives 0, just like a missing key.
TEST(TextUtil, GetParamValue) {
  const ParamCase cases[] = {
      {"/IF=com1 /BD=57600", "/bd=", 1, "57600"},
      {"/IF=com1 /BD=57600", "/IF=", 1, "com1"},
      {"/IF=com1 /BD=57600", "", 1, "/IF=com1"},
      {"/MO='a b c' /TN=1", "/MO=", 1, "a b c"},
      {"/MO='open to end", "/MO=", 1, "open to end"},
      {"/MO='' /TN=1", "/MO=", 0, ""},
      {"/IF= /BD=1", "/IF=", 0, ""},
      {"/IF=COM1", "/XX=", 0, ""},
      {"", "", 0, ""},
  };
  for (const auto& c : cases) {
    char buf[64];
    // The buffer holds no terminator at first, so the comparison below only works if the function
    // writes one even when it returns 0.
    std::memset(buf, 'x', sizeof buf);
    EXPECT_EQ(GetParamValue(c.text, c.key, buf, sizeof buf), c.result) << c.text << " " << c.key;
    EXPECT_STREQ(buf, c.value) << c.text << " " << c.key;
  }
}

TEST(TextUtil, GetParamValueNeverOverrunsTheBuffer) {
  char buf[8];
  char guard = 'G';
  std::memset(buf, 'x', sizeof buf);
  // A size of 5 leaves room for four characters and the terminator, so buf[5] keeps its old value.
  // A shortened value still counts as found.
  EXPECT_EQ(GetParamValue("/IF=ABCDEFGHIJKLMNOP", "/IF=", buf, 5), 1);
  EXPECT_STREQ(buf, "ABCD");
  EXPECT_EQ(buf[5], 'x');
  EXPECT_EQ(GetQuotedValue("NAME=\"0123456789\"", "name", buf, 4), 1);
  EXPECT_STREQ(buf, "012");
  EXPECT_EQ(guard, 'G');
}

// Unlike GetParamValue, this variant reports an empty value as found when more text follows it,
// but not at the end of the text. An unclosed quote is a failure here.
TEST(TextUtil, GetParamValueString) {
  struct Case {
    const char* text;
    const char* key;
    bool result;
    const char* value;
  } cases[] = {
      {"/A=1 /B=2", "/b=", true, "2"},
      {"/A= /B=2", "/A=", true, ""},
      {"/A=1 /B=", "/B=", false, ""},
      {"/A='x y' /B=2", "/A=", true, "x y"},
      {"/A='x y", "/A=", false, ""},
      {"first second", "", true, "first"},
      {"/A=1", "/C=", false, ""},
  };
  for (const auto& c : cases) {
    // The old content must be gone even when the key is not found.
    CString v("junk");
    EXPECT_EQ(GetParamValueString(c.text, c.key, v), c.result) << c.text << " " << c.key;
    EXPECT_STREQ(v, c.value) << c.text << " " << c.key;
  }
}

// The value must stand in double quotes with both quotes present, otherwise the result is 0 and
// the buffer is emptied. Blanks around the equals sign and a doubled sign are accepted.
TEST(TextUtil, GetQuotedValue) {
  struct Case {
    const char* text;
    const char* key;
    int result;
    const char* value;
  } cases[] = {
      {"Name = \"a b\"", "name", 1, "a b"},
      {"Name x Name==\"v\"", "NAME", 1, "v"},  // first occurrence does not fit, second does
      {"Name=v", "Name", 0, ""},
      {"Name=\"unterminated", "Name", 0, ""},
  };
  for (const auto& c : cases) {
    char buf[32] = "junk";
    EXPECT_EQ(GetQuotedValue(c.text, c.key, buf, sizeof buf), c.result) << c.text;
    EXPECT_STREQ(buf, c.value) << c.text;
  }
}

TEST(TextUtil, SearchAndCount) {
  EXPECT_EQ(FindNoCase("xABCx", "abc", 0), 1);
  // The start index is 2 and the match begins at 1, so it is missed. A start at the end, beyond it
  // or below zero also gives -1.
  EXPECT_EQ(FindNoCase("xABCx", "abc", 2), -1);
  EXPECT_EQ(FindNoCase("abc", "c", 3), -1);
  EXPECT_EQ(FindNoCase("abc", "c", 4), -1);
  EXPECT_EQ(FindNoCase("abc", "c", -1), -1);
  // The last argument asks for case-sensitive search. Without it aAaA holds aa at 0 and 2; the
  // match at 1 overlaps and is not counted.
  EXPECT_EQ(CountOccurrences("aAaA", "aa", false), 2);
  EXPECT_EQ(CountOccurrences("aaaa", "aa", true), 2);  // non-overlapping
  EXPECT_EQ(CountOccurrences("aAaA", "aa", true), 0);
  EXPECT_EQ(CountOccurrences("abc", "", false), 0);
}

TEST(TextUtil, SyntaxChecks) {
  EXPECT_EQ(HexTextToInt("1aF"), 0x1AF);
  EXPECT_EQ(HexTextToInt(""), 0);
  // An empty text passes, so a caller that needs at least one digit must test for that separately.
  EXPECT_TRUE(IsDigitsOnly("") && IsDigitsOnly("0123"));
  EXPECT_FALSE(IsDigitsOnly("12a"));
  // Only the number at the start counts, so 12abc is taken as 12. The range is 1 to 255, and a
  // number too large for an integer must be refused, not wrapped into it.
  for (const char* ok : {"1", "255", "12abc", " 7"}) EXPECT_TRUE(IsValidByteNumber(ok)) << ok;
  for (const char* bad : {"", "0", "256", "abc", "-1", "99999999999999999999"}) EXPECT_FALSE(IsValidByteNumber(bad)) << bad;
  // Both separators are accepted, even mixed in one address.
  for (const char* ok : {"00-1a:2B-3c:4D-5e", "FF:FF:FF:FF:FF:FF"}) EXPECT_TRUE(IsValidMacAddress(ok)) << ok;
  for (const char* bad : {"00-1a-2B-3c-4D-5", "00-1a-2B-3c-4D-5g", "001a-2B-3c-4D-5e0", "00-1a-2B-3c-4D-5e-"})
    EXPECT_FALSE(IsValidMacAddress(bad)) << bad;
  // Only the form is checked, three dots with nothing but digits between them: 999 and empty parts
  // pass, while a blank or a fourth dot does not.
  for (const char* ok : {"1..2.3", "999.1.1.1", "...", "192.168.0.1"}) EXPECT_TRUE(IsValidIPAddress(ok)) << ok;
  for (const char* bad : {"1.2.3", "1.2.3.4.5", "1.2.3.a", " 1.2.3.4"}) EXPECT_FALSE(IsValidIPAddress(bad)) << bad;
}

// The result is a whole number of megabytes and leaves headroom even for exact multiples: 3
// becomes 5 and 10 becomes 12. Zero gives one megabyte, and the largest input stays as it is
// because rounding up would overflow.
TEST(TextUtil, RoundUpToMegabytes) {
  const DWORD mib = 1048576;
  struct Case {
    DWORD in, out;
  } cases[] = {{0, mib}, {3 * mib, 5 * mib}, {mib, 2 * mib}, {mib + 1, 2 * mib}, {10 * mib, 12 * mib},
               {0xFFFFFFFFu, 0xFFFFFFFFu}};
  for (const auto& c : cases) EXPECT_EQ(RoundUpToMegabytes(c.in), c.out) << c.in;
}

// 90061001 is 86400000 + 3600000 + 60000 + 1000 + 1, one of each unit. The parts are magnitudes
// with the sign kept apart, and zero also sets the negative flag. INT32_MIN has no positive
// counterpart in 32 bits, so it cannot simply be negated.
TEST(TextUtil, SplitMilliseconds) {
  struct Case {
    int32_t v;
    int neg, d, h, m, s, ms;
  } cases[] = {
      {0, 1, 0, 0, 0, 0, 0},
      {-90061001, 1, 1, 1, 1, 1, 1},
      {90061001, 0, 1, 1, 1, 1, 1},
      {999, 0, 0, 0, 0, 0, 999},
      {INT32_MIN, 1, 24, 20, 31, 23, 648},
  };
  for (const auto& c : cases) {
    TTimeParts p{};
    SplitMilliseconds(c.v, p);
    EXPECT_EQ(p.negative, c.neg) << c.v;
    EXPECT_EQ(p.days, c.d) << c.v;
    EXPECT_EQ(p.hours, c.h) << c.v;
    EXPECT_EQ(p.minutes, c.m) << c.v;
    EXPECT_EQ(p.seconds, c.s) << c.v;
    EXPECT_EQ(p.milliseconds, c.ms) << c.v;
  }
}

// The known values include both ends of the unsigned 32-bit range and the end of February 2100,
// which is no leap year, so 1 March follows the 28th directly.
TEST(TextUtil, DateTimeRoundTripAndLimits) {
  struct Case {
    DWORD seconds;
    int y, mo, d, h, mi, s;
  } known[] = {
      {0, 1970, 1, 1, 0, 0, 0},
      {951782400, 2000, 2, 29, 0, 0, 0},
      {4294967295u, 2106, 2, 7, 6, 28, 15},
      {4107542399u, 2100, 2, 28, 23, 59, 59},
      {4107542400u, 2100, 3, 1, 0, 0, 0},
  };
  for (const auto& c : known) {
    TDateTimeParts p{};
    SecondsToDateTime(c.seconds, p);
    EXPECT_EQ(p.year, c.y) << c.seconds;
    EXPECT_EQ(p.month, c.mo) << c.seconds;
    EXPECT_EQ(p.day, c.d) << c.seconds;
    EXPECT_EQ(p.hour, c.h) << c.seconds;
    EXPECT_EQ(p.minute, c.mi) << c.seconds;
    EXPECT_EQ(p.second, c.s) << c.seconds;
    // Starts at 1 so that the case of 0 seconds proves the value is written.
    DWORD back = 1;
    EXPECT_EQ(DateTimeToSeconds(p, back), 1) << c.seconds;
    EXPECT_EQ(back, c.seconds);
  }
  struct Invalid {
    // The members run from second to year, so the first row is 29 February 2100. The row for 2106
    // at 06:28:16 lies one second past the largest value that fits.
    TDateTimeParts p;
  } invalid[] = {
      {{0, 0, 0, 29, 2, 2100}}, {{0, 0, 0, 1, 1, 1969}}, {{0, 0, 0, 1, 1, 2107}}, {{0, 0, 0, 1, 13, 2000}},
      {{0, 0, 0, 32, 1, 2000}}, {{0, 0, 0, 0, 1, 2000}},  {{0, 0, 24, 1, 1, 2000}}, {{60, 0, 0, 1, 1, 2000}},
      {{16, 28, 6, 7, 2, 2106}}, {{0, 0, -1, 1, 1, 1970}},
  };
  for (const auto& c : invalid) {
    DWORD s = 0;
    EXPECT_EQ(DateTimeToSeconds(c.p, s), 0) << c.p.year << "-" << c.p.month << "-" << c.p.day << " " << c.p.hour;
  }
  TDateTimeParts leap{0, 0, 0, 29, 2, 2104};
  DWORD s = 0;
  EXPECT_EQ(DateTimeToSeconds(leap, s), 1);
}

// An index of 0 with an empty name means an unknown platform or a version below the table.
// Anything above Windows 7 shares index 10, and its name carries the version number. A service
// pack text is appended after a blank.
TEST(TextUtil, WindowsVersionTable) {
  struct Case {
    DWORD platform, major, minor;
    const char* sp;
    int index;
    const char* name;
  } cases[] = {
      {1, 4, 0, "", 1, "Windows 95"},
      {1, 4, 90, "", 3, "Windows ME"},
      {2, 5, 1, "Service Pack 3", 6, "Windows XP Service Pack 3"},
      {2, 6, 1, "", 9, "Windows 7"},
      {2, 6, 2, "", 10, "Unknown Windows version 6.2 (higher than Windows 7)"},
      {2, 10, 0, "", 10, "Unknown Windows version 10.0 (higher than Windows 7)"},
      {2, 3, 51, "", 0, ""},
      {7, 6, 1, "", 0, ""},
  };
  for (const auto& c : cases) {
    CString name;
    EXPECT_EQ(GetWindowsVersionFrom(c.platform, c.major, c.minor, c.sp, &name), c.index);
    EXPECT_STREQ(name, c.name);
  }
}

TEST(TextUtil, SortAndChecksum) {
  CStringArray a;
  for (const char* s : {"b", "B", "a", "ab", ""}) a.Add(s);
  SortStringArray(a);
  CString joined;
  // The bar after each element makes the empty string visible as the leading bar. The order is by
  // byte value, so B stands before a.
  for (const auto& s : a) joined += s + "|";
  EXPECT_STREQ(joined, "|B|a|ab|b|");

  // RFC 1071 example bytes: the sum of 00 01 f2 03 f4 f5 f6 f7 (in memory order) is ddf2 before folding.
  const BYTE even[] = {0x00, 0x01, 0xf2, 0x03, 0xf4, 0xf5, 0xf6, 0xf7};
  WORD c = ComputeIcmpChecksum(even, 8);
  BYTE withSum[10];
  std::memcpy(withSum, even, 8);
  // The checksum is copied as it lies in memory. The sum ddf2 has the complement 220d; adding both
  // gives ffff, whose complement is 0.
  std::memcpy(withSum + 8, &c, 2);
  EXPECT_EQ(ComputeIcmpChecksum(withSum, 10), 0);  // a correct checksum verifies to 0
  EXPECT_EQ(PingHost("127.0.0.1", 0), 0);  // no time: nothing is sent
  // A single last byte counts as a word whose other byte is zero, here 0x0001.
  const BYTE odd[] = {0x01};
  EXPECT_EQ(ComputeIcmpChecksum(odd, 1), static_cast<WORD>(~0x0001));
}

// The object on the left decides with its own flag whether case matters, so comparing the same two
// texts the other way round can give another result.
TEST(TextUtil, CaseString) {
  CCaseString s("Hello World");
  EXPECT_EQ(s.Find("world"), -1);
  s.SetIgnoreCase(1);
  EXPECT_EQ(s.Find("world"), 6);
  EXPECT_TRUE(s.Contains("HELLO"));
  CCaseString other("HELLO WORLD");
  EXPECT_EQ(s.Compare(other), 0);
  EXPECT_NE(other.Compare(s), 0);  // the other one's flag is 0: byte-wise
  // LeftNotLess compares only as many leading characters as the argument has, and RightNotLess
  // does so at the end: World against WORLC is decided by d and c.
  EXPECT_TRUE(s.LeftNotLess("HELLO"));
  EXPECT_FALSE(s.LeftNotLess("hellp"));
  EXPECT_TRUE(s.RightNotLess("WORLC"));
  EXPECT_EQ(s.ReplaceAll("o", "oo"), -1);  // search goes on behind the inserted text
  EXPECT_STREQ(s.GetText(), "Helloo Woorld");
  s.ReplaceAll("", "x");
  EXPECT_STREQ(s.GetText(), "Helloo Woorld");
  // The text goes from x to abx, then abx!, and loses its first character to become bx!.
  CCaseString c('x');
  c.Insert(0, CCaseString("ab"));
  c.Insert(3, '!');
  c.Delete(0, 1);
  EXPECT_STREQ(c.GetText(), "bx!");
  c.Format("%d-%s", 42, "z");
  EXPECT_STREQ(c.GetText(), "42-z");
}

}  // namespace
