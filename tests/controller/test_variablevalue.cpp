// Variable values: texts of value bytes, bytes of value texts, the TIME literal, the check of typed
// values and the key values of description texts; the write goes to access 11 of the link.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "controller/moduletransfer.h"
#include "controller/variablevalue.h"
#include "platform/win/msgbox.h"
#include "platform/win/seams.h"
#include "resources/resources.h"
#include "tests/controller/fakeqapcom.h"

namespace {

// Each int keeps only its low eight bits, so numbers and character literals can share one list.
// The order is that of the memory: the lowest byte of a value comes first.
std::vector<BYTE> Bytes(std::initializer_list<int> v) {
  std::vector<BYTE> out;
  for (int b : v) out.push_back(static_cast<BYTE>(b));
  return out;
}

// The EXPECT reports a refused conversion with its type and text but does not stop the test; the
// caller then compares whatever bytes came back. The copy into a vector gives gtest something it
// can compare and print.
std::vector<BYTE> Converted(const char* type, const char* text) {
  CByteArray b;
  EXPECT_TRUE(ConvertVariableValue(type, text, b)) << type << " " << text;
  return std::vector<BYTE>(b.GetData(), b.GetData() + b.GetSize());
}

}  // namespace

TEST(VariableValue, FormatsEveryType) {
  struct Case {
    const char* type;
    // Lowest byte first. INT 00 80 is 0x8000, thus -32768; REAL 00 00 AC 41 is 0x41AC0000, thus
    // 1.34375 * 16 = 21.5; TIME 18 FC FF FF is -1000 ms, shown as T#-1s.
    std::vector<BYTE> bytes;
    const char* text;
  } cases[] = {
      {"SINT", Bytes({0xFF}), "-1"},
      {"usint", Bytes({0xFF}), "255"},
      {"INT", Bytes({0x00, 0x80}), "-32768"},
      {"UINT", Bytes({0xFF, 0xFF}), "65535"},
      {"DINT", Bytes({0x00, 0x00, 0x00, 0x80}), "-2147483648"},
      {"UDINT", Bytes({0xFF, 0xFF, 0xFF, 0xFF}), "4294967295"},
      {"REAL", Bytes({0x00, 0x00, 0xAC, 0x41}), "21.500000"},
      {"LREAL", Bytes({0, 0, 0, 0, 0, 0, 0xF8, 0xBF}), "-1.500000"},
      {"BOOL", Bytes({2}), "2"},
      {"STRING", Bytes({'Q', 'A', 'P', 0, 'x'}), "\"QAP\""},
      {"STRING", Bytes({'A', 'B'}), "\"AB\""},
      {"TIME", Bytes({0x18, 0xFC, 0xFF, 0xFF}), "T#-1s"},
      {"DATE_AND_TIME", Bytes({0, 0, 0, 0}), "DT#1970-01-01-00:00:00"},
      {"DATE_AND_TIME", Bytes({0xFF, 0xFF, 0xFF, 0xFF}), "DT#2106-02-07-06:28:15"},
      {"STRUCT", Bytes({1, 2, 3, 4}), ""},
      {"WORD", Bytes({1, 2}), ""},
      // Fewer bytes than the type holds give no text.
      {"DINT", Bytes({1, 2}), ""},
      {"LREAL", Bytes({1, 2, 3, 4}), ""},
  };
  // The byte count goes along with the bytes and bounds the read: the STRING of 'A', 'B' has no
  // ending zero and still gives "AB", while 'Q', 'A', 'P', 0, 'x' ends at its zero.
  for (const Case& c : cases)
    EXPECT_STREQ(FormatVariableValue(c.bytes.data(), static_cast<DWORD>(c.bytes.size()), c.type).GetString(), c.text)
        << c.type;
}

// The text starts at the largest unit that is not zero and ends at the last one that is not zero.
// Units between them are kept and padded: 3600007 ms is 1 h and 7 ms, so it reads
// T#1h_00m_00s_007ms, but 3600000 ms is just T#1h.
TEST(VariableValue, TimeTexts) {
  struct Case {
    int32_t ms;
    const char* text;
  } cases[] = {
      {0, "T#0ms"},
      {90061001, "T#1d_01h_01m_01s_001ms"},
      {3600000, "T#1h"},
      {3600007, "T#1h_00m_00s_007ms"},
      {61000, "T#1m_01s"},
      {-1500, "T#-1s_500ms"},
      {86400000 + 60000, "T#1d_00h_01m"},
      {86400000 + 1000, "T#1d_00h_00m_01s"},
      {86400000 + 5, "T#1d_00h_00m_00s_005ms"},
      {60005, "T#1m_00s_005ms"},
      {3660005, "T#1h_01m_00s_005ms"},
      {3601000, "T#1h_00m_01s"},
      {-2147483647 - 1, "T#-24d_20h_31m_23s_648ms"},
      {2147483647, "T#24d_20h_31m_23s_647ms"},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(FormatIecTime(c.ms).GetString(), c.text) << c.ms;
    // Every text the controller shows reads back as the same count.
    int32_t back = 12345;
    // ParseIecTime takes the text behind "T#", hence Mid(2). The start value 12345 is no count in
    // the table, so a parser that reports success without storing a result fails on the next line.
    EXPECT_EQ(ParseIecTime(CString(c.text).Mid(2), &back), 1) << c.text;
    EXPECT_EQ(back, c.ms) << c.text;
  }
}

// Units must come in falling order, and only the first may exceed its usual range as long as the
// sum fits 32 bits: 35791 * 60000 = 2147460000 fits, 35792 * 60000 = 2147520000 does not. A
// fraction is cut off, not rounded: 0.123456789s gives 123 ms. Texts without a number count as
// valid and give 0.
TEST(VariableValue, ParsesTimeLiterals) {
  struct Case {
    const char* text;
    int valid;
    // The negative side reaches one millisecond further than the positive one, which is why
    // 24d_20h_31m_23s_648ms is valid only with a minus sign.
    int32_t ms;
  } cases[] = {
      {"1d_2h", 1, 93600000},
      {"2h_1d", 0, 0},
      {"25d", 0, 0},
      {"1.5s", 1, 1500},
      {"1.5h", 1, 5400000},
      {"100ms", 1, 100},
      {"100MS", 1, 100},
      {"5m_100ms", 1, 300100},
      {"-24d_20h_31m_23s_648ms", 1, -2147483647 - 1},
      {"24d_20h_31m_23s_648ms", 0, 0},
      {"4294967296ms", 0, 0},
      {"", 1, 0},
      {"abc", 1, 0},
      {"-", 1, 0},
      {"5m 3s", 1, 300000},      // scanning stops at the blank
      {"5x", 0, 0},              // no unit
      {"5m_", 0, 0},             // "_" without a digit behind it
      {"1h_24h", 0, 0},          // hours after hours
      {"1h_60m", 0, 0},          // a later minute above 59
      {"35791m", 1, 2147460000}, // a first minute up to 35791
      {"35792m", 0, 0},
      {"597h", 0, 0},
      {"1s_1000ms", 0, 0},
      {"1.5ms", 0, 0},           // milliseconds take no fraction
      {"1.1234567891s", 0, 0},   // ten fraction digits
      {"0.123456789s", 1, 123},
      {"1m_1ms_1s", 0, 0},       // seconds after milliseconds
  };
  for (const Case& c : cases) {
    // -7 is no result in the table, so a success that leaves the variable untouched is noticed.
    // After a refusal its content is not checked.
    int32_t ms = -7;
    EXPECT_EQ(ParseIecTime(c.text, &ms), c.valid) << c.text;
    if (c.valid) {
      EXPECT_EQ(ms, c.ms) << c.text;
    }
  }
}

// The conversion does no range check; it keeps the low bytes. USINT 300 becomes 300 - 256 = 44 =
// 0x2C and UINT 65536 becomes 0. Refusing such input is the work of CheckVariableInput.
TEST(VariableValue, ConvertsTextsToBytes) {
  struct Case {
    const char* type;
    const char* text;
    // A STRING carries its ending zero, so even the empty text gives one byte, and it has no
    // quotes, unlike the text FormatVariableValue makes. DT#1970-01-02-00:00:01 is 86401 seconds,
    // 0x00015181, stored as 81 51 01 00.
    std::vector<BYTE> bytes;
  } cases[] = {
      {"SINT", "-1", Bytes({0xFF})},
      {"USINT", "300", Bytes({0x2C})},
      {"INT", "-2", Bytes({0xFE, 0xFF})},
      {"UINT", "65536", Bytes({0, 0})},
      {"DINT", "-2147483648", Bytes({0, 0, 0, 0x80})},
      {"UDINT", "4294967295", Bytes({0xFF, 0xFF, 0xFF, 0xFF})},
      {"UDINT", "abc", Bytes({0, 0, 0, 0})},
      {"REAL", "21.5", Bytes({0x00, 0x00, 0xAC, 0x41})},
      {"REAL", "1e39", Bytes({0x00, 0x00, 0x80, 0x7F})},  // beyond the float range: infinity
      {"LREAL", "-1.5", Bytes({0, 0, 0, 0, 0, 0, 0xF8, 0xBF})},
      {"BOOL", "false", Bytes({0})},
      {"BOOL", "True", Bytes({1})},
      {"BOOL", "7", Bytes({7})},
      {"STRING", "QAP", Bytes({'Q', 'A', 'P', 0})},
      {"STRING", "", Bytes({0})},
      {"TIME", "T#1s_500ms", Bytes({0xDC, 0x05, 0, 0})},
      {"TIME", "t#-1s", Bytes({0x18, 0xFC, 0xFF, 0xFF})},
      {"DATE_AND_TIME", "DT#1970-01-02-00:00:01", Bytes({0x81, 0x51, 0x01, 0x00})},
      {"date_and_time", "1970-01-01-00:01", Bytes({60, 0, 0, 0})},
  };
  for (const Case& c : cases) EXPECT_EQ(Converted(c.type, c.text), c.bytes) << c.type << " " << c.text;
  // For a type without a conversion the result is false and the array, empty at the start, must
  // stay empty.
  CByteArray none;
  EXPECT_FALSE(ConvertVariableValue("STRUCT", "1", none));
  EXPECT_FALSE(ConvertVariableValue("WORD", "1", none));
  EXPECT_EQ(none.GetSize(), 0);
}

// The check looks at the range and not at the spelling of integers: "abc" passes as SINT. BOOL is
// stricter here than in the conversion, which would turn "2" into the byte 2. Types without a
// conversion, such as STRUCT, pass without a box.
TEST(VariableValue, ChecksTypedValues) {
  InstallResources();
  struct Case {
    const char* text;
    const char* type;
    int valid;
    UINT stringId;
  } cases[] = {
      {"128", "SINT", 0, 300},      {"abc", "SINT", 1, 0},         {"-128", "sint", 1, 0},
      {"32768", "INT", 0, 301},     {"2147483648", "DINT", 0, 302}, {"-2147483648", "DINT", 1, 0},
      {"-1", "USINT", 0, 303},      {"65536", "UINT", 0, 304},     {"4294967295", "UDINT", 1, 0},
      {"4294967296", "UDINT", 0, 305}, {"true", "BOOL", 1, 0},     {"2", "BOOL", 0, 306},
      {" 1", "BOOL", 0, 306},       {"3.4E38", "REAL", 1, 0},      {"3.5E38", "REAL", 0, 307},
      {"nan", "REAL", 0, 307},      {"1E308", "LREAL", 1, 0},      {"-1E309", "LREAL", 0, 308},
      {"T#1h_30m", "TIME", 1, 0},   {"T#2h_1d", "TIME", 0, 309},   {"DT#2106-02-07-06:28:15", "DATE_AND_TIME", 1, 0},
      {"DT#2106-02-07-06:28:16", "DATE_AND_TIME", 0, 310},         {"DT#2020-01-01", "DATE_AND_TIME", 0, 310},
      {"anything", "STRING", 1, 0}, {"x", "STRUCT", 1, 0},
  };
  for (const Case& c : cases) {
    // Cleared for each case, so that the one box expected below belongs to this value and not to
    // an earlier one.
    wintest::ClearRecords();
    EXPECT_EQ(CheckVariableInput(c.text, c.type, nullptr), c.valid) << c.type << " " << c.text;
    std::vector<wintest::MessageBoxRecord> boxes = wintest::MessageBoxes();
    if (c.valid) {
      EXPECT_TRUE(boxes.empty()) << c.type << " " << c.text;
      continue;
    }
    ASSERT_EQ(boxes.size(), 1u) << c.type << " " << c.text;
    CString expected;
    expected.LoadString(c.stringId);
    // Without this an id that cannot be loaded would give an empty text, and an equally empty box
    // would pass the comparison.
    EXPECT_FALSE(expected.IsEmpty());
    EXPECT_EQ(boxes[0].text, expected);
    EXPECT_EQ(boxes[0].caption, "QAP Transfer");
    EXPECT_EQ(boxes[0].type & MB_ICONMASK, MB_ICONERROR);
  }
}

// Keys match in either case, behind a blank or a tab, and a missing key gives an empty text. The
// empty key asks for the name ahead of the keys and keeps its leading blank: " x VT=i8" gives "
// x".
TEST(VariableValue, DescriptionKeysAndNames) {
  const char* d = "VT=i16 VL=2\tvn=4 SC=g";
  struct Case {
    const char* text;
    const char* key;
    const char* value;
  } cases[] = {
      {d, "VT=", "i16"},   {d, "VL=", "2"},  {d, "VN=", "4"},  {d, "sc=", "g"}, {d, "SN=", ""},
      {"counter VT=i16", "", "counter"}, {" x VT=i8", "", " x"}, {"", "", ""}, {"VT=", "VT=", ""},
  };
  for (const Case& c : cases) EXPECT_STREQ(GetDescriptorValue(c.text, c.key).GetString(), c.value) << c.key;

  struct Name {
    const char* in;
    const char* out;
  } names[] = {{"i8", "SINT"},   {"U8", "USINT"},  {"i16", "INT"},   {"u16", "UINT"},    {"i32", "DINT"},
               {"u32", "UDINT"}, {"f32", "REAL"},  {"f64", "LREAL"}, {"Boolean", "BOOL"}, {"string", "STRING"},
               {"time", "TIME"}, {"DT", "DATE_AND_TIME"}, {"struct", "STRUCT"}, {"i64", "i64"}};
  for (const Name& n : names) {
    // The name is replaced in place, so each case needs its own CString. A code that is not known,
    // such as i64, stays as it is.
    CString t = n.in;
    TypeCodeToIecName(t);
    EXPECT_STREQ(t.GetString(), n.out);
  }
  struct Scope {
    const char* in;
    const char* name;
    const char* expanded;
  } scopes[] = {{"g", "GLOBAL", "global"}, {"L", "LOCAL", "local"}, {"x", "x", "x"}, {"gl", "gl", "gl"}};
  for (const Scope& s : scopes) {
    // Both functions overwrite their argument, hence two copies. Only a text of exactly one letter
    // is translated: "gl" stays "gl".
    CString a = s.in, b = s.in;
    ScopeLetterToName(a);
    ExpandScopeLetter(b);
    EXPECT_STREQ(a.GetString(), s.name);
    EXPECT_STREQ(b.GetString(), s.expanded);
  }
}

TEST(VariableValue, WritesToAccess11WithOrWithoutWindow) {
  FakeBinding b;
  CVariableLink link;
  // The handle is just a number and no window stands behind it. With an owner window set, the
  // write below is found as call 22; the later write with a null window is found as call 24.
  link.SetOwnerWindow(reinterpret_cast<HWND>(static_cast<uintptr_t>(9)));
  ASSERT_EQ(link.Create("counter", "MAINTASK"), 0u);
  DWORD id = link.GetLinkId();
  ASSERT_EQ(link.RequestWrite("BOOL", "false"), 0u);
  const FakeCall* w = b.fake.Last(22);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->link, id);
  EXPECT_EQ(w->access, 11u);
  EXPECT_EQ(w->id, 143);
  EXPECT_EQ(w->data, Bytes({0}));

  EXPECT_EQ(WriteVariableValue(id, "UDINT", "4294967295", nullptr, 0, 0), 0u);
  const FakeCall* s = b.fake.Last(24);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->access, 11u);
  EXPECT_EQ(s->data, Bytes({0xFF, 0xFF, 0xFF, 0xFF}));

  // A type without a value sends nothing.
  size_t before = b.fake.calls.size();
  // The result 0 is the same as for a write that worked, so only the unchanged number of calls
  // shows that nothing was sent.
  EXPECT_EQ(WriteVariableValue(id, "STRUCT", "1", nullptr, 0, 0), 0u);
  EXPECT_EQ(link.RequestWrite("WORD", "1"), 0u);
  EXPECT_EQ(b.fake.calls.size(), before);

  // The fake now answers call 22 with this code, and RequestWrite must hand it on unchanged.
  b.fake.results[22] = 13228;
  EXPECT_EQ(link.RequestWrite("INT", "5"), 13228u);
}
