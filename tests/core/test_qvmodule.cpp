// Module information, library modules, stripping library information, table sections.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "core/qvmodule.h"
#include "platform/thread.h"
#include "qvbuilder.h"
#include "tests/support/testfolder.h"

namespace test_qvmodule {

using namespace qvtest;

namespace {

// Five packed bytes. The first holds the year since 1900 times two plus the top bit of the month:
// 0xD9 = 108 * 2 + 1, so 2008. 0x98 holds the low three month bits and the day: month 8 + 4 = 12,
// day 24. 0x6D is hour 13 and the upper minute bits, 0xA5 the lower minute bits and the seconds
// halved (5 for 10). The last byte takes the odd second in its top bit and the hundredths below
// it.
const Bytes kDt1 = {0xD9, 0x98, 0x6D, 0xA5, 0x00}; // 24.12.08 13:45:10

// Holds the clock at March 4th, 05:06:08 of the given year for as long as the object lives, so the
// bytes a save stamps into a module can be predicted.
struct FixedClock {
  explicit FixedClock(WORD year) {
    SYSTEMTIME st = {};
    st.wYear = year;
    st.wMonth = 3;
    st.wDay = 4;
    st.wHour = 5;
    st.wMinute = 6;
    st.wSecond = 8;
    SetTestClock(&st);
  }
  // Runs on an early return from a failed ASSERT too, so a fixed time does not leak into later
  // tests.
  ~FixedClock() { SetTestClock(nullptr); }
};

} // namespace

// A module that was never loaded must already serialize to something CQVFile can parse, with its
// info section in place.
TEST(QVModule, NewModuleSavedAtOnce) {
  CQVModule m;
  Bytes img = Serialized(m);
  // 32 header bytes, one 8-byte section entry, the 28-byte info section and 4 more bytes give 72.
  // The 28 bytes fit two version bytes, two 5-byte date-times and two 8-byte packed names.
  ASSERT_EQ(img.size(), 32u + 8u + 28u + 4u);
  CQVFile f;
  ASSERT_EQ(f.Parse(img.data(), static_cast<DWORD>(img.size())), QV_OK);
  ASSERT_EQ(f.GetSectionCount(), 1);
  EXPECT_EQ(f.GetSection(0)->GetSize(), 28u);
  EXPECT_EQ(f.GetSection(0)->GetData()[0], 0x10);
  EXPECT_EQ(m.GetVersionText(), CString("V1.00"));
}

// Compares the whole file after a load and save, so a field that the module drops or resets shows
// up as a difference, even one without an accessor.
TEST(QVModule, LoadAndSaveChangesOnlyTheSecondDateTime) {
  testsupport::TestFolder dir{"qvmodule"};
  ModuleSpec spec;
  spec.type = 17;
  // These header values are set to non-zero so that a save which cleared them would fail the final
  // comparison.
  spec.flags = QV_FLAG_VERIFY_BLOCKS;
  spec.byte12 = 7;
  spec.bytes18[2] = 0x42;
  spec.sections = {ModuleInfo(0x23, 0x45, kDt1, kDt1, "NAMEONE", "NAMETWO"), Bytes(600, 0x5C)};
  Bytes img = BuildModule(spec);
  std::string path = dir.Path("m.qv");
  ASSERT_TRUE(WriteFileBytes(path, img));

  CQVModule m;
  ASSERT_EQ(m.Load(path.c_str()), QV_OK);
  EXPECT_EQ(m.GetVersionText(), CString("V2.34.5"));
  EXPECT_EQ(m.GetName1(), CString("NAMEONE"));
  EXPECT_EQ(m.GetName2(), CString("NAMETWO"));
  EXPECT_EQ(m.GetDateTime1Text(), CString("24.12.08 13:45:10,00"));
  EXPECT_EQ(m.m_dwTotalLength, img.size());
  struct tm t;
  m.GetDateTime1(&t);
  EXPECT_EQ(m.GetTimeStamp(), TmToSeconds(&t)); // type 17 takes date-time 1
  {
    // The clock is fixed only around Save, because that is the call which stamps the current time.
    FixedClock clock(2024);
    ASSERT_EQ(m.Save(), QV_OK);
  }
  Bytes saved = ReadFileBytes(path);
  ASSERT_EQ(saved.size(), img.size());
  Bytes expected = img;
  // The first section entry starts right after the 32-byte header and begins with the section's
  // offset in the file. Adding 7 skips the two version bytes and the five bytes of date-time 1.
  const size_t dt2 = Get32(img, 32) + 7;
  // FixedClock's time in packed form: 2024 is 124 years after 1900, month 3 fits the low three
  // bits so the year byte stays even, minute 6 has no upper bits to add to the hour byte, and
  // second 8 is stored as 4.
  const BYTE now[5] = {124 * 2, 3 * 32 + 4, 5 * 8, 6 * 32 + 4, 0};
  std::memcpy(&expected[dt2], now, 5);
  // The patched date-time changes the data under the block checksums, so they must be recomputed
  // before the images can match.
  FixBlockChecksums(expected);
  EXPECT_EQ(saved, expected);
}

// Two different failures: a file with no sections has no info section to read, while one of 20
// bytes is present but shorter than the 28 bytes needed. A fresh module is used for each so that
// the first failure cannot influence the second.
TEST(QVModule, InfoSectionErrors) {
  ModuleSpec none;
  Bytes a = BuildModule(none);
  CQVModule m;
  EXPECT_EQ(m.Parse(a.data(), static_cast<DWORD>(a.size())), QVERR_NO_DATA);
  ModuleSpec shortInfo;
  shortInfo.sections = {Bytes(20, 1)};
  Bytes b = BuildModule(shortInfo);
  CQVModule m2;
  EXPECT_EQ(m2.Parse(b.data(), static_cast<DWORD>(b.size())), QVERR_RANGE);
}

TEST(QVModule, VersionTexts) {
  // The two bytes are four hex digits: one before the dot, two after it, and a last one that is
  // shown only when it is not zero. 0x23 0x45 gives V2.34.5, and 0x12 0x30 gives V1.23. Digits
  // above 9 come out in lower case.
  struct Case {
    BYTE v1, v2;
    const char* text;
  } formats[] = {{0x10, 0x00, "V1.00"}, {0x23, 0x45, "V2.34.5"}, {0x12, 0x30, "V1.23"}, {0xAB, 0xC0, "Va.bc"}};
  for (const Case& c : formats) {
    CQVModule m;
    m.SetVersionBytes(c.v1, c.v2);
    EXPECT_EQ(m.GetVersionText(), CString(c.text));
  }
  // Reading back packs the hex digits in order, whatever the dots say, and fills missing ones with
  // zero: "2.3a" becomes 0x23 0xA0. A leading V is optional, digits after the fourth are dropped
  // ("1.2.3.4.5" loses its 5), and text without a usable start gives 0, 0.
  struct Parse {
    const char* text;
    BYTE v1, v2;
  } parses[] = {{"V1.23", 0x12, 0x30}, {"2.3a", 0x23, 0xA0}, {"V2.34.5", 0x23, 0x45}, {"1.2.3.4.5", 0x12, 0x34}, {"", 0, 0},
                {"xyz", 0, 0}};
  for (const Parse& p : parses) {
    CQVModule m;
    m.SetVersionText(p.text);
    BYTE v1, v2;
    m.GetVersionBytes(&v1, &v2);
    EXPECT_EQ(v1, p.v1) << p.text;
    EXPECT_EQ(v2, p.v2) << p.text;
  }
  CQVModule m;
  // The hyphen has no code in the packed alphabet, which covers digits, letters, underscore and
  // dollar sign.
  EXPECT_EQ(m.SetName1("A-B"), QVERR_SYNTAX);
  EXPECT_EQ(m.SetName1("OK_NAME"), QV_OK);
  EXPECT_EQ(m.GetName1(), CString("OK_NAME"));
}

// Builds a library in memory, serializes it and reads it into a second object. Both names chosen
// here exceed the 10 characters of a packed name, which forces the separate storage for long
// names.
TEST(QVLibrary, FunctionsParametersAndLongNamesRoundTrip) {
  const std::string longFn = "A_FUNCTION_WITH_A_LONG_NAME";
  const std::string longParam = "PARAMETER_NAME_LONG";
  Bytes img;
  {
    // The source library lives in an inner scope, so everything checked later can come only from
    // the serialized bytes.
    CQVLibrary lib;
    lib.m_byModuleType = 38;
    ASSERT_EQ(lib.SetName("MYLIB"), QV_OK);
    // Naming the library creates its sections: the info section stays at index 0 and the block of
    // seven follows from index 1, which makes eight.
    ASSERT_EQ(lib.GetLibrarySectionIndex(), 1);
    ASSERT_EQ(lib.GetSectionCount(), 8);
    std::strcpy(lib.GetHeader().szName1, "LIBNAME");
    std::strcpy(lib.GetHeader().szName2, "SECOND");
    lib.GetHeader().Bytes24[3] = 0x77;

    TQVFunction f1;
    std::strcpy(f1.szName, longFn.c_str());
    f1.wValues[0] = 0x1111;
    // The counts in the function record describe the other arguments of AddFunction: two entries
    // in p and five bytes in the data buffer.
    f1.wParamCount = 2;
    f1.wDataSize = 5;
    std::strcpy(f1.szText, "first function");
    TQVParameter p[2];
    std::strcpy(p[0].szName, "IN1");
    p[0].wValues[1] = 0x0203;
    p[0].dwValues[1] = 0xCAFEBABE;
    std::strcpy(p[1].szName, longParam.c_str());
    p[1].wValues[3] = 9;
    TByteBuffer* data = nullptr;
    ASSERT_EQ(AllocByteBuffer(&data, 5), QV_OK);
    std::memcpy(data->pData, "\x01\x02\x03\x04\x05", 5);
    ASSERT_EQ(lib.AddFunction(&f1, p, data), QV_OK);
    // The buffer still belongs to the caller after AddFunction, so it is released here; the
    // function data is checked later from the serialized copy.
    FreeByteBuffer(data);

    TQVFunction f2;
    std::strcpy(f2.szName, "SHORTFN");
    // A function with neither parameters nor data may be added with null for both.
    ASSERT_EQ(lib.AddFunction(&f2, nullptr, nullptr), QV_OK);
    EXPECT_EQ(lib.GetFunctionCount(), 2);
    WORD rc = 0;
    img = Serialized(lib, &rc);
    ASSERT_EQ(rc, QV_OK);
  }
  CQVLibrary back;
  ASSERT_EQ(back.Parse(img.data(), static_cast<DWORD>(img.size())), QV_OK);
  EXPECT_STREQ(back.m_szName, "MYLIB");
  EXPECT_EQ(back.GetFunctionCount(), 2);
  EXPECT_STREQ(back.GetHeader().szName1, "LIBNAME");
  EXPECT_STREQ(back.GetHeader().szName2, "SECOND");
  // The total runs over the whole library: two parameters from the first function and none from
  // the second.
  EXPECT_EQ(back.GetHeader().wTotalParamCount, 2);
  EXPECT_EQ(back.GetHeader().Bytes24[3], 0x77);

  // Parameter, data and text calls work on the selected function, so a selection has to come
  // before them.
  ASSERT_EQ(back.SelectFunction(0), QV_OK);
  const TQVFunction& f = back.GetCurrentFunction();
  EXPECT_EQ(std::string(f.szName), longFn);
  EXPECT_EQ(f.wValues[0], 0x1111);
  EXPECT_EQ(back.GetParamCount(), 2);
  EXPECT_STREQ(f.szText, "first function");
  TQVParameter q;
  ASSERT_EQ(back.GetParameter(0, &q), QV_OK);
  EXPECT_STREQ(q.szName, "IN1");
  EXPECT_EQ(q.wValues[1], 0x0203);
  EXPECT_EQ(q.dwValues[1], 0xCAFEBABEu);
  ASSERT_EQ(back.GetParameter(1, &q), QV_OK);
  EXPECT_EQ(std::string(q.szName), longParam);
  // Valid parameter indices are 0 and 1 for this function; an index equal to the count is already
  // refused.
  EXPECT_EQ(back.GetParameter(2, &q), QVERR_RANGE);
  TByteBuffer* d = nullptr;
  DWORD size = 0;
  // The call hands back a buffer that the caller must release with FreeByteBuffer.
  ASSERT_EQ(back.GetFunctionData(&d, &size), QV_OK);
  ASSERT_EQ(size, 5u);
  EXPECT_EQ(std::memcmp(d->pData, "\x01\x02\x03\x04\x05", 5), 0);
  FreeByteBuffer(d);

  ASSERT_EQ(back.SelectFunction(1), QV_OK);
  EXPECT_STREQ(back.GetCurrentFunction().szName, "SHORTFN");
  // 0xFFFF marks an absent parameter list or text, since 0 could be a real offset.
  EXPECT_EQ(back.GetCurrentFunction().wParamOffset, 0xFFFF);
  EXPECT_EQ(back.GetCurrentFunction().wTextOffset, 0xFFFF);
  // Success with a null buffer means "no data". The pointer still holds the released address from
  // before, so the null has to be written by this call.
  ASSERT_EQ(back.GetFunctionData(&d, &size), QV_OK);
  EXPECT_EQ(d, nullptr);
  // A failed selection also drops the earlier one: nIndex goes to -1 instead of staying at
  // function 1.
  EXPECT_EQ(back.SelectFunction(2), QVERR_FUNCTION_INDEX);
  EXPECT_EQ(back.GetCurrentFunction().nIndex, -1);

  // The long name is stored behind the function entries, relative to its field.
  const CQVSection* h = back.GetSection(1);
  const BYTE* hd = h->GetData();
  // Function entries start at byte 96 and take 24 bytes each. In place of a packed name, 0xBF
  // marks a reference: its length is 4 bytes further on (27 here) and a big-endian offset 6 bytes
  // further on.
  ASSERT_EQ(hd[96], 0xBF);
  EXPECT_EQ(hd[100], longFn.size());
  size_t textAt = 96 + ((hd[102] << 8) | hd[103]);
  // Two entries end at 96 + 48 = 144, so the text must not start before that or it would overlap
  // them.
  EXPECT_GE(textAt, 96u + 2 * 24u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(hd + textAt), longFn.size()), longFn);

  // Written again unchanged, the library is the same bytes.
  EXPECT_EQ(Serialized(back), img);
}

// Covers files without a usable library and objects that were never attached; each must answer
// with an error code.
TEST(QVLibrary, SerializeNeedsLibrarySections) {
  ModuleSpec spec;
  spec.sections = {Bytes(28, 0)};
  Bytes img = BuildModule(spec);
  CQVFile plain;
  ASSERT_EQ(plain.Parse(img.data(), static_cast<DWORD>(img.size())), QV_OK);
  EXPECT_FALSE(plain.HasLibrarySections());
  // A file whose library index points past its sections does not attach.
  spec.byte27 = 1;
  Bytes bad = BuildModule(spec);
  CQVLibrary lib;
  EXPECT_EQ(lib.Parse(bad.data(), static_cast<DWORD>(bad.size())), QVERR_NO_LIBRARY);
  // Without an attached file, selecting a function and reading a type report different codes,
  // which callers may need to tell apart.
  CQVLibObj unbound;
  EXPECT_EQ(unbound.SelectFunction(0), QVERR_NO_LIBRARY);
  CQVTypeDesc desc;
  EXPECT_EQ(unbound.ReadFirstType(&desc), QVERR_NO_DATA);
}

// Stripping removes the seven sections from index L, except the retained section X when it lies
// among them, and renumbers X and Y to match. With ten sections, L = 1, X = 4 and Y = 9, sections
// 0, 4, 8 and 9 remain, so X becomes 1 and Y becomes 3.
TEST(QVLibrary, StripLibraryInfo) {
  testsupport::TestFolder dir{"qvmodule"};
  auto sections = [](int n) {
    std::vector<Bytes> v;
    // Each section is filled with 0x10 plus its index, so a survivor shows its original position.
    for (int i = 0; i < n; ++i) v.push_back(Bytes(8, static_cast<uint8_t>(0x10 + i)));
    return v;
  };
  struct Case {
    const char* what;
    int count, L, X, Y;
    std::vector<int> kept; // original indices, in order
    int newX, newY;
  } cases[] = {
      {"no library", 3, 0, 0, 0, {0, 1, 2}, 0, 0},
      {"block at 1, retained inside", 10, 1, 4, 9, {0, 4, 8, 9}, 1, 3},
      {"block at 1, retained behind", 10, 1, 9, 0, {0, 8, 9}, 2, 0},
      {"block at 2, retained before", 9, 2, 1, 1, {0, 1}, 1, 1},
  };
  for (const Case& c : cases) {
    ModuleSpec spec;
    spec.sections = sections(c.count);
    spec.byte27 = static_cast<uint8_t>(c.L);
    spec.byte25 = static_cast<uint8_t>(c.X);
    spec.byte24 = static_cast<uint8_t>(c.Y);
    Bytes img = BuildModule(spec);
    std::string path = dir.Path("s.qv");
    ASSERT_TRUE(WriteFileBytes(path, img));
    // The write time is kept to show that a file without a library is not even rewritten with
    // equal content.
    auto before = std::filesystem::last_write_time(path);
    ASSERT_EQ(StripLibraryInfo(path.c_str()), QV_OK) << c.what;
    Bytes after = ReadFileBytes(path);
    if (c.L == 0) {
      EXPECT_EQ(after, img) << c.what;
      EXPECT_EQ(std::filesystem::last_write_time(path), before);
      continue;
    }
    CQVFile f;
    ASSERT_EQ(f.Parse(after.data(), static_cast<DWORD>(after.size())), QV_OK) << c.what;
    // Must hold before the loop, which uses the expected indices to fetch sections.
    ASSERT_EQ(f.GetSectionCount(), c.kept.size()) << c.what;
    for (size_t i = 0; i < c.kept.size(); ++i) {
      // Section 1 may carry its own offset (header byte 24 non-zero); compare from byte 4 on.
      EXPECT_EQ(f.GetSection(static_cast<int>(i))->GetData()[5], 0x10 + c.kept[i]) << c.what << " " << i;
    }
    EXPECT_EQ(f.GetLibrarySectionIndex(), 0) << c.what;
    EXPECT_EQ(f.GetRetainedSectionIndex(), c.newX) << c.what;
    EXPECT_EQ(f.GetOffsetSectionIndex(), c.newY) << c.what;
  }
  // A file that cannot be loaded is left alone.
  std::string junk = dir.Path("junk.qv");
  WriteFileBytes(junk, Bytes(10, 1));
  EXPECT_EQ(StripLibraryInfo(junk.c_str()), QVERR_NOT_MODULE);
  EXPECT_EQ(ReadFileBytes(junk), Bytes(10, 1));
}

// The A entries lie before the B entries in one section, so changing the A count shifts the B
// entries.
TEST(QVTableSection, EntriesAndBounds) {
  CQVSection s;
  CQVTableSection t;
  // Attaching to an empty section creates the 32-byte header with its two marker bytes.
  ASSERT_EQ(t.Attach(&s), QV_OK);
  ASSERT_EQ(s.GetSize(), 32u);
  EXPECT_EQ(s.GetData()[0], 0x2B);
  EXPECT_EQ(s.GetData()[1], 0x76);
  TQVTableEntryA a;
  std::strcpy(a.szName, "FIRST");
  a.dwValues[0] = 7;
  // Index -1 appends; index 0 below inserts in front and pushes FIRST to index 1. Index 5 is
  // refused because only two entries exist by then.
  ASSERT_EQ(t.InsertA(-1, &a), QV_OK);
  std::strcpy(a.szName, "ZERO");
  ASSERT_EQ(t.InsertA(0, &a), QV_OK);
  EXPECT_EQ(t.InsertA(5, &a), QVERR_RANGE);
  TQVTableEntryB b;
  b.byValue = 3;
  b.wValue = 0x1234;
  ASSERT_EQ(t.InsertB(-1, &b), QV_OK);
  EXPECT_EQ(t.GetCountA(), 2);
  EXPECT_EQ(t.GetCountB(), 1);
  // 32 header bytes, two A entries of 18 and one B entry of 4 make 72.
  EXPECT_EQ(s.GetSize(), 32u + 2 * 18u + 4u);
  TQVTableEntryA r;
  ASSERT_EQ(t.ReadA(1, &r), QV_OK);
  EXPECT_STREQ(r.szName, "FIRST");
  EXPECT_EQ(r.dwValues[0], 7u);
  // Writing replaces an existing entry, so index 2 is out of range with two entries.
  EXPECT_EQ(t.WriteA(2, &a), QVERR_RANGE);
  TQVTableEntryB rb;
  ASSERT_EQ(t.ReadB(0, &rb), QV_OK);
  EXPECT_EQ(rb.wValue, 0x1234);
  ASSERT_EQ(t.RemoveA(-1), QV_OK);
  ASSERT_EQ(t.ReadB(0, &rb), QV_OK); // B entries moved with the A table
  EXPECT_EQ(rb.byValue, 3);
  // Re-attaching keeps a valid table; a foreign section is initialised.
  CQVTableSection again;
  ASSERT_EQ(again.Attach(&s), QV_OK);
  EXPECT_EQ(again.GetCountA(), 1);
  CQVSection foreign;
  foreign.WriteBytes(0, "garbage!", 8);
  CQVTableSection f;
  ASSERT_EQ(f.Attach(&foreign), QV_OK);
  EXPECT_EQ(f.GetCountA(), 0);
  CQVTableSection unbound;
  EXPECT_EQ(unbound.GetCountA(), 0);
  EXPECT_EQ(unbound.InsertA(-1, &a), QVERR_NO_DATA);
}

}  // namespace test_qvmodule
