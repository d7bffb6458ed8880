// Module file layout: parse, checks, byte-for-byte round trip, sections and name heap.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "core/qvfile.h"
#include "qvbuilder.h"
#include "tests/support/testfolder.h"

namespace test_qvfile {

using namespace qvtest;

namespace {

Bytes Filled(size_t n, uint8_t seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + i * 7);
  return b;
}

} // namespace

TEST(QVFile, BlockChecksumsAtTheBlockBoundary) {
  // One section after a 40-byte header and offset table: 468 bytes make D = 508 (one block,
  // file 512), 472 bytes make D = 512 (two blocks, file 520).
  struct Case {
    size_t section;
    size_t fileLength;
    DWORD blocks;
  } cases[] = {{468, 512, 1}, {472, 520, 2}, {0, 44, 1}};
  for (const Case& c : cases) {
    ModuleSpec m;
    m.flags = QV_FLAG_VERIFY_BLOCKS;
    m.sections = {Filled(c.section, 3)};
    Bytes img = BuildModule(m);
    ASSERT_EQ(img.size(), c.fileLength);
    CQVFile f;
    ASSERT_EQ(f.Parse(img.data(), static_cast<DWORD>(img.size())), QV_OK) << c.section;
    EXPECT_EQ(Serialized(f), img) << c.section;
    EXPECT_EQ(f.m_dwTotalLength, c.fileLength);
  }
  // A file without sections: header, one offset (36), one checksum.
  CQVFile empty;
  Bytes e = Serialized(empty);
  ASSERT_EQ(e.size(), 40u);
  EXPECT_EQ(Get32(e, 32), 36u);
  EXPECT_EQ(e, BuildModule(ModuleSpec{.type = 0, .flags = 0, .name = "", .sections = {}}));
}

TEST(QVFile, ChecksumsOfPartialWordsUseZeroPadding) {
  const BYTE data[7] = {1, 2, 3, 4, 5, 6, 7};
  // 0x01020304 + 0x05060700
  EXPECT_EQ(CQVFile::BlockChecksum(data, 7), 0u - (0x01020304u + 0x05060700u));
  EXPECT_EQ(CQVFile::BlockChecksum(data, 0), 0u);
  BYTE header[32] = {0x2B, 0x97, 1, 2};
  WORD ck = CQVFile::HeaderChecksum(header);
  EXPECT_EQ(static_cast<WORD>(ck + 0x2B97 + 0x0102), 0);
}

TEST(QVFile, RoundTripKeepsCarriedBytes) {
  ModuleSpec m;
  m.type = 17;
  m.name = "MAIN_1$";
  m.byte12 = 0x5A;
  m.bytes18[0] = 0x11;
  m.bytes18[4] = 0x99;
  m.byte23 = 0x23;
  m.byte26 = 0x26;
  m.bytes28 = 0xBEEF;
  m.sections = {Filled(28, 1), Filled(5, 2), Bytes{}, Filled(64, 3), Filled(1, 4)};
  Bytes img = BuildModule(m);
  CQVFile f;
  ASSERT_EQ(f.Parse(img.data(), static_cast<DWORD>(img.size())), QV_OK);
  EXPECT_EQ(f.IsNew(), 0);
  EXPECT_STREQ(f.m_szName, "MAIN_1$");
  EXPECT_EQ(f.GetSectionCount(), 5);
  EXPECT_EQ(f.GetSection(1)->GetSize(), 8u); // read with its padding
  EXPECT_EQ(f.GetSection(2)->GetSize(), 0u);
  EXPECT_EQ(Get32(img, 32 + 8), Get32(img, 32 + 12)); // the empty section shares the next offset
  EXPECT_EQ(Get32(img, 32 + 8) - Get32(img, 32 + 4), 8u); // 5 bytes and 3 zero bytes
  EXPECT_EQ(Serialized(f), img);

  // Written from scratch, a 5-byte section is followed by 3 zero bytes.
  CQVFile w;
  w.m_byModuleType = 17;
  ASSERT_EQ(w.SetName("MAIN_1$"), QV_OK);
  w.m_byByte12 = 0x5A;
  w.m_byByte23 = 0x23;
  w.m_byByte26 = 0x26;
  w.m_wBytes28 = 0xBEEF;
  w.m_RawHeader[18] = 0x11;
  w.m_RawHeader[22] = 0x99;
  for (size_t i = 0; i < m.sections.size(); ++i) {
    CQVSection* s = new CQVSection();
    Bytes b = i == 1 ? Filled(5, 2) : m.sections[i];
    if (!b.empty()) s->WriteBytes(0, b.data(), static_cast<DWORD>(b.size()));
    w.AddSection(s);
  }
  EXPECT_EQ(Serialized(w), img);
}

TEST(QVFile, MagicAndChecksumFailures) {
  ModuleSpec m;
  m.sections = {Filled(100, 9)};
  Bytes img = BuildModule(m);
  CQVFile f;
  EXPECT_EQ(f.Parse(img.data(), 31), QVERR_NOT_MODULE);
  Bytes bad = img;
  bad[1] = 0x98;
  EXPECT_EQ(f.Parse(bad.data(), static_cast<DWORD>(bad.size())), QVERR_NOT_MODULE);
  for (int bit = 0; bit < 30 * 8; bit += 13) {
    Bytes h = img;
    h[bit / 8] ^= static_cast<uint8_t>(1 << (bit % 8));
    if (bit / 8 < 2) continue; // the magic gives 1000
    CQVFile g;
    EXPECT_EQ(g.Parse(h.data(), static_cast<DWORD>(h.size())), QVERR_CHECKSUM) << bit;
  }
  // A flipped data bit: accepted without verification, 1001 with it.
  Bytes d = img;
  d[60] ^= 0x10;
  CQVFile g1;
  EXPECT_EQ(g1.Parse(d.data(), static_cast<DWORD>(d.size())), QV_OK);
  m.flags = QV_FLAG_VERIFY_BLOCKS;
  Bytes v = BuildModule(m);
  CQVFile g2;
  EXPECT_EQ(g2.Parse(v.data(), static_cast<DWORD>(v.size())), QV_OK);
  v[60] ^= 0x10;
  CQVFile g3;
  EXPECT_EQ(g3.Parse(v.data(), static_cast<DWORD>(v.size())), QVERR_CHECKSUM);
}

TEST(QVFile, MalformedTablesAreRefused) {
  ModuleSpec m;
  m.sections = {Filled(40, 1), Filled(40, 2)};
  Bytes good = BuildModule(m);
  struct Case {
    const char* what;
    void (*change)(Bytes&);
    WORD code;
  } cases[] = {
      {"65 sections declared", [](Bytes& b) { b[13] = 65; }, QVERR_TOO_MANY_SECTIONS},
      {"255 sections declared", [](Bytes& b) { b[13] = 255; }, QVERR_TOO_MANY_SECTIONS},
      {"decreasing offsets", [](Bytes& b) { Set32(b, 36, 40); }, QVERR_RANGE},
      {"offset past the end", [](Bytes& b) { Set32(b, 40, 0x10000); }, QVERR_RANGE},
      {"offset table past the end", [](Bytes& b) { b[13] = 60; }, QVERR_RANGE},
      {"checksum table past the end", [](Bytes& b) { b[3] = QV_FLAG_VERIFY_BLOCKS; Set32(b, 40, static_cast<uint32_t>(b.size())); },
       QVERR_RANGE},
  };
  for (const Case& c : cases) {
    Bytes b = good;
    c.change(b);
    FixHeaderChecksum(b);
    CQVFile f;
    EXPECT_EQ(f.Parse(b.data(), static_cast<DWORD>(b.size())), c.code) << c.what;
  }
  // 64 sections are fine; a 65th cannot be added.
  ModuleSpec full;
  full.sections.assign(64, Bytes{1, 2, 3, 4});
  Bytes fb = BuildModule(full);
  CQVFile f;
  ASSERT_EQ(f.Parse(fb.data(), static_cast<DWORD>(fb.size())), QV_OK);
  CQVSection extra;
  EXPECT_EQ(f.AddSection(&extra), QVERR_TOO_MANY_SECTIONS);
  EXPECT_EQ(Serialized(f), fb);
}

TEST(QVFile, OffsetSectionWrite) {
  // With header byte 24 set the writer stores section 1's own offset in its first 4 bytes,
  // but never into a section 1 that is shorter than 4 bytes (or missing).
  struct Case {
    size_t section1;
    bool patched;
  } cases[] = {{8, true}, {4, true}, {3, false}, {0, false}};
  for (const Case& c : cases) {
    CQVFile f;
    CQVSection* s0 = new CQVSection();
    CQVSection* s1 = new CQVSection();
    s0->WriteBytes(0, Filled(12, 1).data(), 12);
    if (c.section1) s1->WriteBytes(0, Filled(c.section1, 0xA0).data(), static_cast<DWORD>(c.section1));
    f.AddSection(s0);
    f.AddSection(s1);
    f.m_byOffsetSection = 1;
    Bytes img = Serialized(f);
    ASSERT_FALSE(img.empty());
    uint32_t off1 = Get32(img, 36);
    EXPECT_EQ(off1, 44u + 12u);
    if (c.patched) {
      EXPECT_EQ(Get32(img, off1), off1) << c.section1;
    } else if (c.section1) {
      EXPECT_EQ(img[off1], 0xA0) << c.section1;
    }
  }
  CQVFile one;
  one.AddSection(new CQVSection());
  one.m_byOffsetSection = 1;
  EXPECT_FALSE(Serialized(one).empty());
}

TEST(QVFile, SetNameRefusesNamesThatDoNotPack) {
  CQVFile f;
  ASSERT_EQ(f.SetName("NEWNAME"), QV_OK);
  EXPECT_EQ(f.SetName("ELEVENCHARS"), QVERR_LAYOUT);
  EXPECT_EQ(f.SetName("A-B"), QVERR_SYNTAX);
  EXPECT_STREQ(f.GetName(), "NEWNAME");
  char buf[40];
  char* end = CopyTextAndAdvance(f, buf, sizeof buf);
  EXPECT_STREQ(buf, "NEWNAME");
  EXPECT_EQ(end, buf + 8);
  char small[4];
  CopyTextAndAdvance(f, small, sizeof small);
  EXPECT_STREQ(small, "NEW");
}

TEST(QVFile, SectionIndexOperations) {
  CQVFile f;
  CQVSection* a = new CQVSection();
  CQVSection* b = new CQVSection();
  f.AddSection(a);
  f.AddSection(b);
  EXPECT_EQ(f.SetLibrarySectionIndex(2), QVERR_INDEX);
  EXPECT_EQ(f.SetRetainedSectionIndex(1), QV_OK);
  EXPECT_EQ(f.RemoveSection(2), QVERR_INDEX);
  EXPECT_EQ(f.RemoveSection(0), QV_OK);
  delete a;
  EXPECT_EQ(f.GetSection(0), b);
  EXPECT_EQ(f.GetSection(1), nullptr);
  (void)f.m_pSections[0].release(); // a missing section while writing (b is deleted below)
  WORD rc = 0;
  Serialized(f, &rc);
  EXPECT_EQ(rc, QVERR_INDEX);
  delete b;
}

// --- sections and the name heap -------------------------------------------------------------

namespace {
const DWORD kField0[1] = {0};
}

TEST(QVSection, LongNamesSplitAndMerge) {
  CQVSection s;
  ASSERT_EQ(s.SetRecordLayout(16, 0, 1, kField0, 0), QV_OK);
  std::string eleven = "ABCDEFGHIJK";
  std::string longName(200, 'x');
  Bytes rec(16, 0);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(s.WriteBytes(16 * i, rec.data(), 16), QV_OK);
  ASSERT_EQ(s.WriteName(0, "SHORT"), QV_OK);
  ASSERT_EQ(s.WriteName(16, eleven.c_str()), QV_OK);
  ASSERT_EQ(s.WriteName(32, longName.c_str()), QV_OK);
  EXPECT_TRUE(s.IsSplit());
  EXPECT_EQ(s.WriteName(16, std::string(255, 'y').c_str()), QVERR_LAYOUT);
  EXPECT_EQ(s.WriteName(4, eleven.c_str()), QVERR_RANGE); // not at a name field
  EXPECT_EQ(s.ReadName(16), CString(eleven.c_str()));
  // Insert a record in front: the heap-relative offsets stay valid.
  ASSERT_EQ(s.InsertBytes(0, rec.data(), 16), QV_OK);
  ASSERT_EQ(s.WriteName(0, "FIRST"), QV_OK);
  ASSERT_EQ(s.MergeStringHeap(), QV_OK);
  EXPECT_FALSE(s.IsSplit());
  ASSERT_EQ(s.GetSize(), 64u + 11u + 200u);
  const BYTE* d = s.GetData();
  // Merged form: the offset counts from the field to its text behind the records.
  EXPECT_EQ(d[32], 0xBF);
  EXPECT_EQ(d[36], 11);
  EXPECT_EQ((d[38] << 8 | d[39]), 64 - 32);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(d + 64), 11), eleven);
  EXPECT_EQ(s.ReadName(0), CString("FIRST"));
  EXPECT_EQ(s.ReadName(16), CString("SHORT"));
  EXPECT_EQ(s.ReadName(32), CString(eleven.c_str()));
  EXPECT_EQ(s.ReadName(48), CString(longName.c_str()));

  // Reading it back as a file section gives the same names after the layout is set.
  CQVSection t;
  ASSERT_EQ(t.LoadFromMemory(d, 0, s.GetSize()), QV_OK);
  ASSERT_EQ(t.SetRecordLayout(16, 4, 1, kField0, 0), QV_OK);
  EXPECT_EQ(t.GetHeapSize(), 211u);
  ASSERT_EQ(t.RemoveBytes(0, 16), QV_OK); // splits
  ASSERT_EQ(t.MergeStringHeap(), QV_OK);
  EXPECT_EQ(t.ReadName(32), CString(longName.c_str()));
}

TEST(QVSection, SectionsWithoutLayoutAreNeverSplit) {
  CQVSection s;
  std::string eleven = "ABCDEFGHIJK";
  EXPECT_EQ(s.WriteName(0, eleven.c_str()), QVERR_LAYOUT);
  ASSERT_EQ(s.WriteBytes(0, "abcd", 4), QV_OK);
  ASSERT_EQ(s.InsertBytes(2, "XY", 2), QV_OK);
  EXPECT_FALSE(s.IsSplit());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(s.GetData()), s.GetSize()), "abXYcd");
  EXPECT_EQ(s.InsertBytes(7, "Z", 1), QVERR_RANGE);
  EXPECT_EQ(s.RemoveBytes(5, 2), QVERR_RANGE);
  EXPECT_EQ(s.ReadBytes(4, nullptr, 3), QVERR_RANGE);
  CQVSection empty;
  BYTE b;
  EXPECT_EQ(empty.ReadBytes(0, &b, 1), QVERR_NO_DATA);
  EXPECT_EQ(empty.RemoveBytes(0, 1), QVERR_NO_DATA);
}

TEST(QVSection, MalformedLongNameFields) {
  // Records of 8 bytes holding only a name field; text tail behind them.
  struct Case {
    const char* what;
    Bytes data;
    DWORD records;
    WORD splitCode;
  } cases[] = {
      // offset points before the tail (into the records)
      {"offset into the records", [] { Bytes b = LongNameField(11, 4); Append(b, Bytes(8, 0)); Append(b, Bytes(11, 'a')); return b; }(), 2,
       QVERR_RANGE},
      // text runs past the end
      {"text past the end", [] { Bytes b = LongNameField(20, 8); Append(b, Bytes(11, 'a')); return b; }(), 1, QVERR_RANGE},
  };
  for (const Case& c : cases) {
    CQVSection s;
    ASSERT_EQ(s.LoadFromMemory(c.data.data(), 0, static_cast<DWORD>(c.data.size())), QV_OK);
    ASSERT_EQ(s.SetRecordLayout(8, c.records, 1, kField0, 0), QV_OK);
    Bytes before(s.GetData(), s.GetData() + s.GetSize());
    EXPECT_EQ(s.SplitStringHeap(), c.splitCode) << c.what;
    EXPECT_EQ(Bytes(s.GetData(), s.GetData() + s.GetSize()), before) << c.what;
    EXPECT_EQ(s.WriteBytes(0, "x", 1), c.splitCode) << c.what;
  }
  // Unsplit reading stays inside the data: a text that would run past the end is refused.
  CQVSection u;
  Bytes b = LongNameField(40, 8);
  Append(b, Bytes(11, 'a'));
  ASSERT_EQ(u.LoadFromMemory(b.data(), 0, static_cast<DWORD>(b.size())), QV_OK);
  char text[64];
  EXPECT_EQ(u.ReadName(0, text, sizeof text), QVERR_RANGE);
  // Byte 1 non-zero: 1003 and the raw field.
  Bytes r = {0xBF, 1, 2, 3, 4, 5, 6, 7};
  CQVSection v;
  v.LoadFromMemory(r.data(), 0, 8);
  EXPECT_EQ(v.ReadName(0, text, sizeof text), QVERR_INDEX);
  EXPECT_EQ(std::memcmp(text, r.data(), 8), 0);
  // A buffer of 10 bytes gets at most 9 characters of a 10-character packed name.
  CQVSection w;
  Bytes p = PackName("ABCDEFGHIJ");
  w.LoadFromMemory(p.data(), 0, 8);
  char ten[10];
  std::memset(ten, 'Z', sizeof ten);
  EXPECT_EQ(w.ReadName(0, ten, sizeof ten), QV_OK);
  EXPECT_STREQ(ten, "ABCDEFGHI");
}

TEST(QVSection, MergeRefusesOffsetsBeyondSixteenBits) {
  // 9000 records of 8 bytes: the text of the first record would lie 72000 bytes away.
  CQVSection s;
  ASSERT_EQ(s.SetRecordLayout(8, 0, 1, kField0, 0), QV_OK);
  Bytes zero(8 * 9000, 0);
  ASSERT_EQ(s.WriteBytes(0, zero.data(), static_cast<DWORD>(zero.size())), QV_OK);
  ASSERT_EQ(s.WriteName(0, "A_LONG_NAME_1"), QV_OK);
  Bytes before(s.GetData(), s.GetData() + s.GetSize());
  EXPECT_EQ(s.MergeStringHeap(), QVERR_LAYOUT);
  EXPECT_TRUE(s.IsSplit());
  EXPECT_EQ(Bytes(s.GetData(), s.GetData() + s.GetSize()), before);
  CQVSection copy;
  EXPECT_EQ(copy.CopyFrom(&s), QVERR_LAYOUT);
  CQVFile f;
  f.AddSection(&s);
  WORD rc = 0;
  Serialized(f, &rc);
  EXPECT_EQ(rc, QVERR_LAYOUT);
  f.RemoveSection(0); // s lives on the stack
}

// --- files ----------------------------------------------------------------------------------

TEST(QVFileIO, LoadSaveAndFailures) {
  testsupport::TestFolder dir{"qvfile"};
  ModuleSpec m;
  m.sections = {Filled(28, 1), Filled(33, 2)};
  Bytes img = BuildModule(m);
  std::string path = dir.Path("a.qv");
  ASSERT_TRUE(WriteFileBytes(path, img));
  CQVFile f;
  ASSERT_EQ(f.Load(path.c_str()), QV_OK);
  EXPECT_STRNE(f.GetPath(), "");
  ASSERT_EQ(f.SetName("RENAMED"), QV_OK);
  ASSERT_EQ(f.Save(), QV_OK);
  Bytes saved = ReadFileBytes(path);
  CQVFile g;
  ASSERT_EQ(g.Parse(saved.data(), static_cast<DWORD>(saved.size())), QV_OK);
  EXPECT_STREQ(g.m_szName, "RENAMED");
  // No temporary file stays behind.
  int files = 0;
  for (auto& e : std::filesystem::directory_iterator(std::filesystem::path(dir.Host()))) (void)e, ++files;
  EXPECT_EQ(files, 1);

  // A save that cannot replace the file reports it and leaves the old file whole.
  std::filesystem::permissions(path, std::filesystem::perms::owner_write, std::filesystem::perm_options::remove);
  ASSERT_EQ(f.SetName("AGAIN"), QV_OK);
  EXPECT_NE(f.Save(), QV_OK);
  EXPECT_EQ(ReadFileBytes(path), saved);
  std::filesystem::permissions(path, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);

  CQVFile none;
  EXPECT_EQ(none.Load(dir.Path("missing.qv").c_str()), QVERR_FILE);
  EXPECT_STREQ(none.GetPath(), "");
  EXPECT_EQ(none.Save(), QVERR_FILE);
  none.SetPath(dir.Path("no_such_folder/x.qv").c_str());
  EXPECT_EQ(none.Save(), QVERR_FILE);
  EXPECT_EQ(WriteBufferToFile(path.c_str(), nullptr), QVERR_NO_BUFFER);
}

TEST(QVFileIO, CreateFolderPathAndBigEndianStores) {
  testsupport::TestFolder dir{"qvfile"};
  std::string target = dir.Path("a\\b/c\\file.qv");
  ASSERT_EQ(CreateFolderPath(target.c_str()), QV_OK);
  EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::path(dir.Host()) / "a" / "b" / "c"));
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(dir.Host()) / "a" / "b" / "c" / "file.qv"));
  // A file where a folder must go cannot be created over.
  WriteFileBytes(dir.Path("plain"), Bytes{1});
  std::string blocked = dir.Path("plain\\sub\\x.qv");
  EXPECT_EQ(CreateFolderPath(blocked.c_str()), QVERR_FOLDER);

  struct Case {
    int code;
    int bytes;
    Bytes stored;
  } cases[] = {{1, 1, {0x78}}, {2, 1, {0x78}}, {5, 1, {0x78}}, {3, 2, {0x56, 0x78}}, {6, 2, {0x56, 0x78}},
               {4, 4, {0x12, 0x34, 0x56, 0x78}}, {7, 4, {0x12, 0x34, 0x56, 0x78}}, {8, 4, {0x12, 0x34, 0x56, 0x78}},
               {9, 0, {}}, {0, 0, {}}};
  for (const Case& c : cases) {
    BYTE out[4] = {};
    EXPECT_EQ(StoreBigEndian(c.code, 0x12345678, out), c.bytes) << c.code;
    EXPECT_EQ(Bytes(out, out + c.bytes), c.stored) << c.code;
  }
}

}  // namespace test_qvfile
