// The engine's own rules: short names, paths, the volume check against injected faults, the
// mended faults (bounded reads of outside data, safe replacement, failed overwrites), the
// copy list.
#include <sys/stat.h>

#include <algorithm>

#include "diskimage/diskfunc.h"
#include "diskimage/fatvolume.h"
#include "tests/diskimage/di_harness.h"

namespace test_di_engine {

using namespace ditest;

namespace {
std::string ShortOf(const TDirEntryInfo& e) { return std::string(reinterpret_cast<const char*>(e.shortName), 11); }

std::map<std::string, unsigned> CheckCounters(TFunctions& f, int* severity) {
  BSTR t = nullptr;
  std::map<std::string, unsigned> m;
  if (f.DI_CheckVolume(0, severity, &t) != 0) return m;
  std::istringstream in(Take(t));
  std::string item;
  while (in >> item) {
    size_t eq = item.find('=');
    if (eq != std::string::npos && item.compare(0, 6, "Format") != 0) m[item.substr(0, eq)] = std::stoul(item.substr(eq + 1));
  }
  return m;
}

// An engine with one FAT16 volume in a fresh image file.
struct TEngine {
  CDiskFunc e;
  explicit TEngine(const fs::path& img, ULONGLONG size = 16 << 20) {
    e.SetGeometry(0, 0, 0);
    EXPECT_TRUE(e.Create(-1, W(Win(img)), FALSE, FALSE, TRUE, static_cast<LONGLONG>(size), 0));
  }
  CFatVolume* V() { return dynamic_cast<CFatVolume*>(e.GetVolume(0)); }
  TDirEntryInfo Info(const std::u16string& path) {
    TDirEntryInfo i;
    EXPECT_TRUE(e.GetVolumeDirEntryInfo(0, path, &i)) << e.GetError();
    return i;
  }
};
}  // namespace

TEST_F(DiskTest, ShortNamesAndLongNameEntries) {
  TEngine t(dir / "n.img");
  const fs::path src = dir / "src.txt";
  WriteBytes(src, "x");
  struct TCase {
    const char16_t* name;
    const char* shortName;
    int entries;  // long-name entries + 1
    int caseFlags = 0;  // byte 12 of the short entry
  };
  // A name that fits 8.3 but for its (ASCII) lower case keeps it by the case marks, as the FAT
  // tools write it; a mixed case or a letter beyond ASCII takes a long name.
  const TCase cases[] = {
      {u"readme.txt", "README  TXT", 1, 0x18},
      {u"README.TXT", "README  TXT", 1},
      {u"Long file name.dat", "LONGFI~1DAT", 3},
      {u"Long file name2.dat", "LONGFI~2DAT", 3},
      {u"a+b.txt", "A_B~1   TXT", 2},
      {u"Grüße.txt", "GRÜßE   TXT", 2},
      {u"ReadMe.txt", "README  TXT", 2},
  };
  int k = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(U8(c.name));
    // Each name in a folder of its own, except the two that need numbered tails.
    const std::u16string folder = k < 2 ? u"\\D" + W(std::to_string(k)) + u"\\" : u"\\";
    ++k;
    ASSERT_TRUE(t.e.CopyFileToVolume(0, W(Win(src)), folder + c.name, u"", FALSE, TRUE)) << t.e.GetError();
    TDirEntryInfo i = t.Info(folder + c.name);
    std::string expect = c.shortName;
    // The expected text is UTF-8; the entry holds code page 850.
    std::string oem;
    for (size_t k = 0; k < expect.size(); ++k) {
      unsigned char ch = static_cast<unsigned char>(expect[k]);
      if (ch == 0xC3) {
        const WCHAR w = static_cast<WCHAR>(0xC0 | (static_cast<unsigned char>(expect[++k]) & 0x3F));
        oem.push_back(static_cast<char>(WideToCp850(w)));
      } else {
        oem.push_back(static_cast<char>(ch));
      }
    }
    EXPECT_EQ(ShortOf(i), oem);
    EXPECT_EQ(i.entryCount, c.entries);
    EXPECT_EQ(i.caseFlags, c.caseFlags);
    EXPECT_EQ(U8(i.name.c_str()), U8(c.name));
  }
  // Refused names.
  const std::u16string longName(256, u'a');
  EXPECT_FALSE(t.e.CopyFileToVolume(0, W(Win(src)), u"\\" + longName, u"", FALSE, FALSE));
  EXPECT_EQ(t.e.GetError(), 123u);
  EXPECT_FALSE(t.e.CreateVolumeDir(0, u"\\" + longName + u"\\"));
  EXPECT_EQ(t.e.GetError(), 123u);
  for (const char16_t* bad : {u"\\.hidden.", u"\\a?b", u"\\ lead"}) {
    EXPECT_FALSE(t.e.CopyFileToVolume(0, W(Win(src)), bad, u"", FALSE, FALSE)) << U8(bad);
    EXPECT_EQ(t.e.GetError(), 123u);
  }
  // Paths.
  ASSERT_TRUE(t.e.SetCurrentVolumeDir(0, u"DIR\\..\\SUB"));
  std::u16string cur;
  ASSERT_TRUE(t.e.GetCurrentVolumeDir(0, &cur));
  EXPECT_EQ(U8(cur.c_str()), "\\SUB\\");
}

TEST_F(DiskTest, ShortNamesWithoutLongNames) {
  f.DI_PresetVolumeFatConf(0, FALSE, FALSE, TRUE, 2, 0, 0);
  ASSERT_EQ(Create(dir / "s.img", 8 << 20), 0);
  const fs::path src = dir / "a.txt";
  WriteBytes(src, "abc");
  ASSERT_EQ(f.DI_CopyFileToVolume(0, W(Win(src)).c_str(), u"\\readme.txt", FALSE), 0);
  BSTR name = nullptr;
  int attrs = 0;
  // Setting the directory restarts the enumeration: the first call may go on without restart.
  ASSERT_EQ(f.DI_SetCurrentVolumeDir(0, u"\\"), 0);
  ASSERT_EQ(f.DI_FindNextVolumeDirEntry(0, FALSE, 0, &name, &attrs), 0);
  EXPECT_EQ(Take(name), "README.TXT");
  EXPECT_EQ(static_cast<DWORD>(f.DI_FindNextVolumeDirEntry(0, FALSE, 0, &name, &attrs)), 0x80080012u);
  EXPECT_EQ(static_cast<DWORD>(f.DI_CopyFileToVolume(0, W(Win(src)).c_str(), u"\\a+b.txt", FALSE)), 0x8008007Bu);
}

TEST_F(DiskTest, CheckFindsInjectedFaults) {
  const fs::path img = dir / "c.img";
  const fs::path a = dir / "a.bin", b = dir / "b.bin";
  WriteBytes(a, RandomBytes(3 * 4096, 1));
  WriteBytes(b, RandomBytes(3 * 4096, 2));
  DWORD ca, cb, lost;
  {
    TEngine t(img);
    ASSERT_TRUE(t.e.CopyFileToVolume(0, W(Win(a)), u"\\A.BIN", u"", FALSE, FALSE));
    ASSERT_TRUE(t.e.CopyFileToVolume(0, W(Win(b)), u"\\B.BIN", u"", FALSE, FALSE));
    ASSERT_TRUE(t.e.CopyFileToVolume(0, W(Win(b)), u"\\C.BIN", u"", FALSE, FALSE));
    ca = t.Info(u"\\A.BIN").firstCluster;
    cb = t.Info(u"\\B.BIN").firstCluster;
    const DWORD cc = t.Info(u"\\C.BIN").firstCluster;
    CFatVolume* v = t.V();
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(v->ClusterSize(), 4096u);
    // Crossed chains: the end of A continues into B.
    DWORD last = ca;
    while (v->GetFatEntry(last) != -1) last = static_cast<DWORD>(v->GetFatEntry(last));
    v->SetFatEntry(last, static_cast<LONG>(cb));
    // A chain shorter than the size: C ends after its first cluster (its other two are lost).
    v->SetFatEntry(cc, -1);
    // A lost cluster in the middle of nowhere.
    lost = v->ClusterCount() - 5;
    v->SetFatEntry(lost, -1);
    ASSERT_TRUE(t.e.Close());
  }
  ASSERT_EQ(Open(img), 0);
  int sev = -1;
  auto m = CheckCounters(f, &sev);
  EXPECT_EQ(sev, 3);
  // A is walked first and runs on through B's clusters; B then meets its first cluster again
  // (counted once, the chain is not followed further) and C is shorter than its size.
  EXPECT_EQ(m["MultipleClusters"], 1u);
  EXPECT_EQ(m["DamagedFileCnt"], 2u);
  EXPECT_EQ(m["UnassignedClusters"], 3u);
  EXPECT_EQ(m["TotalFileCnt"], 1u);
  // Deleting a directory tree frees everything below it; the check finds nothing lost.
  ASSERT_EQ(Create(dir / "d.img", 16 << 20), 0);
  ASSERT_EQ(f.DI_CreateVolumeDir(0, u"\\T\\U\\V"), 0);
  ASSERT_EQ(f.DI_CopyFileToVolume(0, W(Win(a)).c_str(), u"\\T\\U\\f.bin", FALSE), 0);
  ASSERT_EQ(f.DI_CopyFileToVolume(0, W(Win(a)).c_str(), u"\\T\\g.bin", FALSE), 0);
  ASSERT_EQ(f.DI_DeleteVolumeDir(0, u"\\T"), 0);
  m = CheckCounters(f, &sev);
  EXPECT_EQ(sev, 0);
  EXPECT_EQ(m["UnassignedClusters"], 0u);
  EXPECT_EQ(m["UsedClusters"], 0u);
}

// The first check after the open reports what the mount read (nothing was written since: the
// disk holds it); a later check reads the disk anew and sees what another writer changed. After
// every check the root folder is the current one, its listing starting afresh.
TEST_F(DiskTest, ALaterCheckReadsTheDiskAnew) {
  const fs::path img = dir / "k.img", a = dir / "a.bin";
  WriteBytes(a, RandomBytes(3 * 4096, 3));
  {
    TEngine t(img);
    ASSERT_TRUE(t.e.CopyFileToVolume(0, W(Win(a)), u"\\A.BIN", u"", FALSE, FALSE));
    ASSERT_TRUE(t.e.CopyFileToVolume(0, W(Win(a)), u"\\B.BIN", u"", FALSE, FALSE));
    ASSERT_TRUE(t.e.Close());
  }
  // The image as it is, and as another writer leaves it: a cluster marked in use that no file holds.
  const auto clean = ReadBytes(img);
  {
    CDiskFunc other;
    ASSERT_TRUE(other.Open(-1, W(Win(img)), FALSE, FALSE, FALSE)) << other.GetError();
    CFatVolume* v = dynamic_cast<CFatVolume*>(other.GetVolume(0));
    ASSERT_NE(v, nullptr);
    v->SetFatEntry(v->ClusterCount() - 5, -1);
    ASSERT_TRUE(other.Close());
  }
  const auto changed = ReadBytes(img);
  ASSERT_NE(changed, clean);
  WriteBytes(img, clean);
  ASSERT_EQ(Open(img), 0);
  BSTR name = nullptr;
  int attributes = 0;
  ASSERT_EQ(f.DI_FindNextVolumeDirEntry(0, TRUE, 0, &name, &attributes), 0);
  Take(name);
  int sev = -1;
  const auto first = CheckCounters(f, &sev);
  EXPECT_EQ(static_cast<DWORD>(f.DI_FindNextVolumeDirEntry(0, FALSE, 0, &name, &attributes)), 0x80080012u)
      << "a listing begun before the check does not go on";
  EXPECT_EQ(sev, 0);
  EXPECT_EQ(first.at("TotalFileCnt"), 2u);
  // The root folder is the current one after a check, listed from its start.
  auto listed = [&]() {
    std::vector<std::string> names;
    BSTR name = nullptr;
    int attributes = 0;
    for (BOOL restart = TRUE; f.DI_FindNextVolumeDirEntry(0, restart, 0, &name, &attributes) == 0; restart = FALSE)
      names.push_back(Take(name));
    return names;
  };
  EXPECT_EQ(listed(), (std::vector<std::string>{"A.BIN", "B.BIN"}));
  ASSERT_EQ(f.DI_CreateVolumeDir(0, u"\\SUB"), 0);
  ASSERT_EQ(f.DI_SetCurrentVolumeDir(0, u"\\SUB"), 0);
  EXPECT_EQ(CheckCounters(f, &sev).at("TotalFileCnt"), 2u);
  EXPECT_EQ(listed(), (std::vector<std::string>{"A.BIN", "B.BIN", "SUB"}));
  ASSERT_EQ(f.DI_DeleteVolumeDir(0, u"\\SUB"), 0);
  EXPECT_EQ(CheckCounters(f, &sev), first) << "a check that reads the disk finds the same";
  WriteBytes(img, changed);  // the other writer, beside the open image
  auto later = CheckCounters(f, &sev);
  EXPECT_EQ(sev, 2);
  EXPECT_EQ(later["UnassignedClusters"], 1u);
  // A change through this engine after a check: the next check sees it.
  ASSERT_EQ(f.DI_DeleteVolumeFile(0, u"\\A.BIN"), 0);
  later = CheckCounters(f, &sev);
  EXPECT_EQ(later["TotalFileCnt"], 1u);
  EXPECT_EQ(later["UnassignedClusters"], 1u);
}

TEST_F(DiskTest, DeletingATreeWithACycleEnds) {
  const fs::path img = dir / "cy.img";
  {
    TEngine t(img);
    ASSERT_TRUE(t.e.CreateVolumeDir(0, u"\\A\\B\\"));
    const DWORD ca = t.Info(u"\\A").firstCluster;
    const DWORD cb = t.Info(u"\\A\\B").firstCluster;
    ASSERT_TRUE(t.e.Flush());
    // Give B an entry "LOOP" that is the directory A again.
    CFatVolume* v = t.V();
    std::vector<BYTE> cl(v->ClusterSize());
    TDirEntryInfo b = t.Info(u"\\A\\B");
    (void)b;
    // The cluster's byte offset: found through the entry of "." in B, which names cb.
    ASSERT_TRUE(t.e.DeleteVolumeFile(0, u"\\nothing") == FALSE);
    ULONGLONG off = 0;
    std::vector<BYTE> probe(512);
    for (ULONGLONG o = 0; o < t.e.DiskLength(); o += 512) {
      ASSERT_TRUE(t.e.ReadAt(probe.data(), 512, o));
      DWORD first = probe[26] | (probe[27] << 8);
      if (std::memcmp(probe.data(), ".          ", 11) == 0 && first == cb) {
        off = o;
        break;
      }
    }
    ASSERT_NE(off, 0u);
    BYTE* e = probe.data() + 64;
    std::memcpy(e, "LOOP       ", 11);
    e[11] = 0x10;
    e[26] = static_cast<BYTE>(ca);
    e[27] = static_cast<BYTE>(ca >> 8);
    ASSERT_TRUE(t.e.WriteAt(probe.data(), 512, off));
    ASSERT_TRUE(t.e.Close());
  }
  ASSERT_EQ(Open(img), 0);
  int sev = -1;
  auto m = CheckCounters(f, &sev);
  EXPECT_GE(m["DamagedDirCnt"], 1u);
  EXPECT_EQ(f.DI_DeleteVolumeDir(0, u"\\A"), 0);
  m = CheckCounters(f, &sev);
  EXPECT_EQ(m["UsedClusters"], 0u);
}

TEST_F(DiskTest, FailedOverwriteLeavesNoValidEntry) {
  const fs::path img = dir / "o.img";
  const fs::path small = dir / "small.bin", big = dir / "big.bin";
  WriteBytes(small, "old content");
  WriteBytes(big, RandomBytes(1 << 20, 3));
  TEngine t(img);
  ASSERT_TRUE(t.e.CopyFileToVolume(0, W(Win(small)), u"\\F.BIN", u"", FALSE, FALSE));
  // Cancel once the first chunk is written.
  struct TCancel {
    static BOOL Cb(void*, ULONGLONG done, ULONGLONG) { return done == 0; }
  };
  t.e.SetProgressCallback(&TCancel::Cb, nullptr);
  EXPECT_FALSE(t.e.CopyFileToVolume(0, W(Win(big)), u"\\F.BIN", u"", TRUE, FALSE));
  EXPECT_EQ(t.e.GetError(), ERROR_CANCELLED);
  t.e.SetProgressCallback(nullptr, nullptr);
  TDirEntryInfo i;
  EXPECT_FALSE(t.e.GetVolumeDirEntryInfo(0, u"\\F.BIN", &i));
  ASSERT_TRUE(t.e.Close());
  ASSERT_EQ(Open(img), 0);
  int sev = -1;
  auto m = CheckCounters(f, &sev);
  EXPECT_EQ(sev, 0);
  EXPECT_EQ(m["UsedClusters"], 0u);
}

// A file's creation keeps its time to the hundredth of a second: the two-second time field and
// the hundredths byte together give the host file's time (here its change time), whatever the
// second and the hundredth.
TEST_F(DiskTest, CreationTimesKeepTheirHundredths) {
  const fs::path img = dir / "t.img";
  TEngine t(img);
  for (int i = 0; i < 6; ++i) {
    const fs::path src = dir / ("c" + std::to_string(i) + ".bin");
    WriteBytes(src, RandomBytes(100 + i, i));
    struct stat st {};
    ASSERT_EQ(stat(src.c_str(), &st), 0);
    const ULONGLONG ticks = (static_cast<ULONGLONG>(st.st_ctim.tv_sec) + 11644473600ull) * 10000000ull +
                            static_cast<ULONGLONG>(st.st_ctim.tv_nsec) / 100;
    const std::u16string name = u"\\C" + std::u16string(1, static_cast<char16_t>(u'0' + i)) + u".BIN";
    ASSERT_TRUE(t.e.CopyFileToVolume(0, W(Win(src)), name, u"", FALSE, FALSE)) << t.e.GetError();
    EXPECT_EQ(t.Info(name).creation, ticks / 100000 * 100000) << i;
  }
  ASSERT_TRUE(t.e.Close());
}

TEST_F(DiskTest, CopyOutReplacesTheHostFileSafely) {
  ASSERT_EQ(Create(dir / "r.img", 8 << 20), 0);
  const fs::path src = dir / "src.bin", dst = dir / "dst.bin";
  WriteBytes(src, RandomBytes(5000, 4));
  ASSERT_EQ(f.DI_CopyFileToVolume(0, W(Win(src)).c_str(), u"\\X.BIN", FALSE), 0);
  WriteBytes(dst, "keep me");
  // Not overwriting: the host file stays.
  EXPECT_EQ(static_cast<DWORD>(f.DI_CopyFileFromVolume(0, W(Win(dst)).c_str(), u"\\X.BIN", FALSE)), 0x80080050u);
  // A failing copy leaves the old file whole and no temporary file behind.
  EXPECT_EQ(static_cast<DWORD>(f.DI_CopyFileFromVolume(0, W(Win(dst)).c_str(), u"\\MISSING.BIN", TRUE)), 0x80080002u);
  EXPECT_EQ(ReadBytes(dst), "keep me");
  struct stat before, after;
  ASSERT_EQ(stat(dst.c_str(), &before), 0);
  ASSERT_EQ(f.DI_CopyFileFromVolume(0, W(Win(dst)).c_str(), u"\\X.BIN", TRUE), 0);
  ASSERT_EQ(stat(dst.c_str(), &after), 0);
  EXPECT_EQ(ReadBytes(dst), ReadBytes(src));
  EXPECT_NE(before.st_ino, after.st_ino);  // a new file renamed over the old one
  size_t files = 0;
  for (auto& e : fs::directory_iterator(dir)) files += e.is_regular_file();
  EXPECT_EQ(files, 3u);  // r.img, src.bin, dst.bin
}

TEST_F(DiskTest, OutsideDataIsBounded) {
  // A FAT whose boot sector claims more sectors than its partition holds is not formatted; a
  // FAT whose entry 1 lacks the clean-shutdown bit still is.
  struct TCase {
    const char* name;
    size_t offset;
    std::string bytes;
    bool formatted;
  };
  const TCase cases[] = {
      {"total sectors beyond the partition", 32, std::string("\xFF\xFF\xFF\x7F", 4), false},
      {"sectors per FAT beyond the partition", 22, std::string("\xFF\xFF", 2), false},
      {"clean-shutdown bit cleared", 0, std::string(), true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path img = dir / "b.img";
    ASSERT_EQ(Create(img, 40 << 20), 0);
    ASSERT_EQ(f.DI_CloseDiskImage(), 0);
    const ULONGLONG vol = ImageDataOffset(img) + 63 * 512;
    std::fstream io(img, std::ios::in | std::ios::out | std::ios::binary);
    if (!c.bytes.empty()) {
      if (c.offset == 32) {  // move the count to the 32-bit field
        io.seekp(static_cast<std::streamoff>(vol + 19));
        io.write("\0\0", 2);
      }
      io.seekp(static_cast<std::streamoff>(vol + c.offset));
      io.write(c.bytes.data(), static_cast<std::streamsize>(c.bytes.size()));
    } else {
      char bs[512];
      io.seekg(static_cast<std::streamoff>(vol));
      io.read(bs, 512);
      const unsigned reserved = static_cast<unsigned char>(bs[14]) | (static_cast<unsigned char>(bs[15]) << 8);
      io.seekp(static_cast<std::streamoff>(vol + reserved * 512ull + 2));
      io.write("\xFF\x3F", 2);  // FAT16 entry 1 with both status bits cleared
    }
    io.close();
    ASSERT_EQ(Open(img), 0);
    BSTR t = nullptr;
    ASSERT_EQ(f.DI_GetVolumeFormatInfo(0, &t), 0);
    EXPECT_EQ(Take(t).rfind("Format=FAT", 0) == 0, c.formatted);
    ASSERT_EQ(f.DI_CloseDiskImage(), 0);
  }
  // A chain of extended boot records that loops on itself ends.
  const fs::path raw = dir / "loop.img";
  std::string disk(4 << 20, '\0');
  auto entry = [&](size_t sector, int idx, BYTE type, DWORD rel, DWORD count) {
    BYTE* p = reinterpret_cast<BYTE*>(&disk[sector * 512 + 446 + 16 * idx]);
    p[4] = type;
    std::memcpy(p + 8, &rel, 4);
    std::memcpy(p + 12, &count, 4);
    disk[sector * 512 + 510] = '\x55';
    disk[sector * 512 + 511] = '\xAA';
  };
  entry(0, 0, 0x05, 100, 4000);
  entry(100, 0, 0x01, 10, 500);
  entry(100, 1, 0x05, 0, 4000);  // links back to itself
  WriteBytes(raw, disk);
  setenv("QAPT_DISKS", ("0=" + raw.string()).c_str(), 1);
  ASSERT_EQ(f.DI_OpenDiskImage(0, FALSE, TRUE), 0);
  int parts = -1;
  ASSERT_EQ(f.DI_GetDiskInfo(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &parts), 0);
  EXPECT_EQ(parts, 1);
  ASSERT_EQ(f.DI_CloseDiskImage(), 0);
}

TEST_F(DiskTest, BlockMapAndPartialSectorWrites) {
  CBlockMap m;
  ASSERT_TRUE(m.Allocate(1 << 20));
  struct TCase {
    ULONGLONG offset, length;
    std::vector<ULONGLONG> used;
  };
  const TCase cases[] = {{511, 1, {0}}, {511, 2, {0, 1}}, {1000, 100, {1, 2}}, {4096, 512, {8}}};
  for (const TCase& c : cases) {
    m.MarkUnused(1 << 20, 0);
    m.MarkUsed(c.length, c.offset);
    std::vector<ULONGLONG> got;
    for (ULONGLONG u = 0; u < 16; ++u)
      if (m.IsUsed(u)) got.push_back(u);
    EXPECT_EQ(got, c.used) << c.offset << "+" << c.length;
  }
  // The run of used units after a point, as far as a read may bring bytes ahead: units 8-15 and
  // 17 used.
  m.MarkUnused(1 << 20, 0);
  m.MarkUsed(8 * 512, 8 * 512);
  m.MarkUsed(512, 17 * 512);
  struct TRun {
    ULONGLONG from, most, end;
  } runs[] = {{8 * 512, 1 << 20, 16 * 512}, {9 * 512 + 100, 1 << 20, 16 * 512}, {8 * 512, 1000, 8 * 512 + 1000},
              {16 * 512, 1 << 20, 16 * 512}, {17 * 512, 4096, 18 * 512}, {0, 4096, 0}};
  for (const TRun& r : runs) EXPECT_EQ(m.UsedRunEnd(r.from, r.most), r.end) << r.from << " at most " << r.most;
  CBlockMap empty;
  EXPECT_EQ(empty.UsedRunEnd(4096, 512), 4608u);
  TEngine t(dir / "w.img");
  std::vector<BYTE> sector(512, 0x11);
  ASSERT_TRUE(t.e.WriteAt(sector.data(), 512, 10 * 512));
  const BYTE three[3] = {1, 2, 3};
  ASSERT_TRUE(t.e.WriteAt(three, 3, 10 * 512 + 100));
  std::vector<BYTE> back(512);
  ASSERT_TRUE(t.e.ReadAt(back.data(), 512, 10 * 512));
  std::vector<BYTE> expect(512, 0x11);
  expect[100] = 1;
  expect[101] = 2;
  expect[102] = 3;
  EXPECT_EQ(back, expect);
}

TEST_F(DiskTest, LabelsAndRootEntries) {
  struct TCase {
    const char16_t* name;
    int rootPreset;
    const char* label;
    const char* rootDirCnt;
  };
  const TCase cases[] = {
      {u"My Card.v1", 0, "MY CARD_V1", "RootDirCnt=64 "},  // 80 MiB: 161K sectors / 128, capped at 1024 entries
      {u"averyveryverylongname", 2000, "AVERYVERYVE", "RootDirCnt=125 "},  // a preset is used as given
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(U8(c.name));
    f.DI_PresetVolumeName(0, c.name);
    f.DI_PresetVolumeFatConf(0, c.rootPreset == 0, TRUE, TRUE, 2, 0, c.rootPreset);
    const fs::path img = dir / "l.img";
    ASSERT_EQ(Create(img, 80 << 20), 0);
    BSTR label = nullptr;
    ASSERT_EQ(f.DI_GetVolumeInfo(0, nullptr, &label, nullptr, nullptr), 0);
    EXPECT_EQ(Take(label), c.label);
    BSTR t = nullptr;
    ASSERT_EQ(f.DI_GetVolumeFormatInfo(0, &t), 0);
    const std::string fmt = Take(t);
    EXPECT_NE(fmt.find(c.rootDirCnt), std::string::npos) << fmt;
    EXPECT_NE(fmt.find("OemName=Q&V_____"), std::string::npos) << fmt;
    ASSERT_EQ(f.DI_CloseDiskImage(), 0);
    TRun r = Sh("LC_ALL=C.UTF-8 MTOOLS_SKIP_CHECK=1 mlabel -s -i '" + img.string() + "@@" +
                std::to_string(ImageDataOffset(img) + 63 * 512) + "' ::");
    EXPECT_NE(r.out.find(c.label), std::string::npos) << r.out;
  }
}

TEST_F(DiskTest, CopyList) {
  ASSERT_EQ(f.DI_SetDiskGeometry(0, 0, 0), 0);
  f.DI_PresetPartitionSize(0, 8 << 20, 0);
  f.DI_PresetPartitionSize(1, 8 << 20, 0);
  ASSERT_EQ(Create(dir / "cs.img", 20 << 20), 0);
  const fs::path in = dir / "in";
  WriteBytes(in / "a.txt", "A");
  WriteBytes(in / "b.dat", "B");
  WriteBytes(in / "c.dat", "C");
  WriteBytes(in / "sub" / "d.dat", "D");
  WriteBytes(dir / "elsewhere" / "secret.txt", "S");
  fs::create_directory_symlink(dir / "elsewhere", in / "link");
  const std::string s = Win(in);
  struct TCase {
    std::string spec;
    int result;
  };
  const TCase cases[] = {
      {"1:\\DATA\\", 0},
      {"1:\\DATA", static_cast<int>(0x800800A1u)},
      {"\\CFG\\A.TXT/" + s + "\\a.txt/+r", 0},
      {"1:\\dat\\*/" + s + "\\*.dat", 0},
      {"0:\\tree\\*/" + s + "\\*", 0},
      {"0:\\gone.txt/" + s + "\\missing.txt", 0},
  };
  for (const TCase& c : cases) EXPECT_EQ(CopySpec(c.spec), c.result) << c.spec;
  int attrs = 0;
  ASSERT_EQ(f.DI_GetVolumeDirEntryInfo(0, u"\\CFG\\A.TXT", &attrs, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(attrs & 0x01, 0x01);
  EXPECT_EQ(f.DI_GetVolumeDirEntryInfo(1, u"\\DATA", &attrs, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(attrs & 0x10, 0x10);
  EXPECT_EQ(f.DI_GetVolumeDirEntryInfo(1, u"\\dat\\b.dat", nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_NE(f.DI_GetVolumeDirEntryInfo(1, u"\\dat\\sub", nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(f.DI_GetVolumeDirEntryInfo(0, u"\\tree\\sub\\d.dat", nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_NE(f.DI_GetVolumeDirEntryInfo(0, u"\\tree\\link", nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_NE(f.DI_GetVolumeDirEntryInfo(0, u"\\gone.txt", nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  // Cancel through the progress function.
  f.DI_ProgressFuncReset();
  f.DI_ProgressFunc(TRUE);
  EXPECT_EQ(static_cast<DWORD>(CopySpec("0:\\again\\*/" + s + "\\*")), 0x800804C7u);
  f.DI_ProgressFuncReset();
  // Sorting: by volume, then by target text; equal keys keep their order.
  std::vector<CDiskFunc::TCopyEntry> v = {{1, u"\\B", u"1", u""}, {0, u"\\Z", u"2", u""}, {256, u"\\A", u"3", u""},
                                          {0, u"\\A\\", u"", u""}, {0, u"\\A\\B.TXT", u"4", u""}, {1, u"\\B", u"5", u""}};
  CDiskFunc::SortCopyEntries(&v);
  std::string order;
  for (auto& e : v) order += U8(e.source.empty() ? u"d" : e.source.c_str());
  EXPECT_EQ(order, "3d4215");
}

// An entry whose parts were cut out of a path written with "/" (the source then ends at the first
// "/" of its path), and a folder target without a source, are refused with 161 before anything of
// the list is written, never counted as copied with nothing copied. The same folder written with
// "\" is copied whole.
TEST_F(DiskTest, CopyListRefusesAnEntryCutApartByASlash) {
  ASSERT_EQ(f.DI_SetDiskGeometry(0, 0, 0), 0);
  f.DI_PresetPartitionSize(0, 8 << 20, 0);
  ASSERT_EQ(Create(dir / "cut.img", 10 << 20), 0);
  const fs::path in = dir / "in";
  WriteBytes(in / "a.txt", "A");
  WriteBytes(in / "sub" / "b.txt", "B");
  const std::string s = Win(in);  // "C:\...\in"
  std::string slashed = s;
  std::replace(slashed.begin(), slashed.end(), '\\', '/');  // "C:/.../in"
  const std::string mixed = Win(dir) + "/in";                // "C:\...\dir/in"
  const int refused = static_cast<int>(0x800800A1u);
  struct TCase {
    std::string spec;
    int result;
  } cases[] = {
      {"0:\\first.txt/" + s + "\\a.txt|0:\\tree\\*/" + slashed + "\\*", refused},
      {"0:\\tree\\*/" + mixed + "\\*", refused},
      {"0:\\tree\\*/" + slashed + "/*", refused},
      {"0:\\one.txt/" + slashed + "/a.txt", refused},
      {"0:\\tree\\*", refused},
      {"0:\\tree\\*/", refused},
      {"0:\\tree\\*/" + s + "\\*", 0},
      {"0:\\ro.txt/" + s + "\\a.txt/+r -a", 0},
  };
  for (const TCase& c : cases) EXPECT_EQ(CopySpec(c.spec), c.result) << c.spec;
  // Of the refused lists nothing was written, also not their first entry.
  EXPECT_NE(f.DI_GetVolumeDirEntryInfo(0, u"\\first.txt", nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_NE(f.DI_GetVolumeDirEntryInfo(0, u"\\one.txt", nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(f.DI_GetVolumeDirEntryInfo(0, u"\\tree\\sub\\b.txt", nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  int attrs = 0;
  ASSERT_EQ(f.DI_GetVolumeDirEntryInfo(0, u"\\ro.txt", &attrs, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(attrs & 0x01, 0x01);
}

TEST(FatLayout, ChoiceOfTypeClusterAndRoot) {
  struct TCase {
    ULONGLONG sectors;
    bool custom, allowFat32;
    int clusterSize;
    bool ok;
    int fatType;
    DWORD sectorsPerCluster, rootSectors;
  };
  const TCase cases[] = {
      {65536, false, true, 0, true, 16, 2, 32},           // 512 root entries (65536 / 128)
      {16000, false, true, 0, true, 12, 4, 8},            // FAT12 up to 4084 clusters
      {3000000, false, true, 0, true, 32, 8, 0},          // FAT16 would need clusters above 16 KiB
      {3000000, true, false, 0, true, 16, 64, 64},        // FAT32 not allowed: FAT16 with 32 KiB clusters
      {10000000, true, false, 0, false, 0, 0, 0},         // beyond FAT16 even with 64 KiB clusters
      {200000, true, true, 512, true, 32, 1, 0},          // a cluster preset moves on to FAT32
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.sectors);
    CDiskFunc e;
    if (c.custom || c.clusterSize) e.PresetVolumeFatConf(0, FALSE, TRUE, c.allowFat32, 2, c.clusterSize, 0);
    CFatVolume v(&e, 0);
    CFatVolume::TLayout lay;
    EXPECT_EQ(v.ChooseLayout(512, c.sectors, FALSE, &lay) != FALSE, c.ok);
    if (!c.ok) {
      EXPECT_EQ(e.GetError(), 87u);
      continue;
    }
    EXPECT_EQ(lay.fatType, c.fatType);
    EXPECT_EQ(lay.sectorsPerCluster, c.sectorsPerCluster);
    EXPECT_EQ(lay.rootSectors, c.rootSectors);
  }
  struct TType {
    int fat, kind;
    ULONGLONG sectors;
    int type;
  };
  const TType types[] = {{12, 0, 1000, 0x01}, {12, 3, 1000, 0x11}, {16, 0, 65535, 0x04}, {16, 1, 65535, 0x14},
                         {16, 0, 65536, 0x06}, {16, 2, 65536, 0x0E}, {16, 3, 65536, 0x1E}, {32, 0, 1 << 22, 0x0B},
                         {32, 2, 1 << 22, 0x0C}, {32, 3, 1 << 22, 0x1C}};
  for (const TType& t : types) EXPECT_EQ(CFatVolume::PartitionTypeFor(t.fat, t.kind, t.sectors), t.type) << t.fat << "/" << t.kind;
}

TEST_F(DiskTest, BootTemplatesAndLoaderCode) {
  struct TCase {
    int templ;
    const char* oem;
    const char* firstEntry;  // first root entry listed, "" for none
    BYTE active;
  };
  const TCase cases[] = {{0, "Q&V_____", "", 0x00}, {1, "MSDOS5.0", "", 0x80}, {3, "WINNT4.0", "NTLDR", 0x80}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.templ);
    const fs::path img = dir / "boot.img";
    ASSERT_EQ(Create(img, 16 << 20, c.templ), 0);
    BSTR t = nullptr;
    ASSERT_EQ(f.DI_GetVolumeFormatInfo(0, &t), 0);
    EXPECT_NE(Take(t).find(std::string("OemName=") + c.oem), std::string::npos);
    BSTR name = nullptr;
    int attrs = 0;
    const int r = f.DI_FindNextVolumeDirEntry(0, TRUE, 0, &name, &attrs);
    if (*c.firstEntry) {
      ASSERT_EQ(r, 0);
      EXPECT_EQ(Take(name), c.firstEntry);
      EXPECT_EQ(attrs, 0x04);
    } else {
      EXPECT_NE(r, 0);
    }
    ASSERT_EQ(f.DI_CloseDiskImage(), 0);
    std::ifstream in(img, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(ImageDataOffset(img) + 446));
    EXPECT_EQ(static_cast<BYTE>(in.get()), c.active);
    in.seekg(static_cast<std::streamoff>(ImageDataOffset(img) + 63 * 512));
    char jump[3];
    in.read(jump, 3);
    EXPECT_EQ(std::string(jump, 3), "\xEB\x3C\x90");
  }
  // Loader code files: one whole sector is kept of 1000 bytes; a file without the signature is
  // ignored, and a FAT32 volume then gets the plain jump.
  std::string code(1000, '\x90');
  code[0] = '\xEB';
  code[1] = '\x58';
  code[2] = '\x90';
  code[510] = '\x55';
  code[511] = '\xAA';
  WriteBytes(dir / "fat32.bin", code);
  WriteBytes(dir / "nosig.bin", std::string(1000, '\x90'));
  ASSERT_EQ(f.DI_AdjustLoaderCode(2, W(Win(dir / "nosig.bin")).c_str(), u"", u""), 0);
  EXPECT_EQ(static_cast<DWORD>(f.DI_AdjustLoaderCode(2, u"C:\\no\\such\\file", u"", u"")), 0x80080003u);
  ASSERT_EQ(f.DI_AdjustLoaderCode(2, W(Win(dir / "fat32.bin")).c_str(), u"MYLOADER", u"SYSTEM.BIN"), 0);
  f.DI_PresetVolumeFatConf(0, FALSE, TRUE, TRUE, 2, 512, 0);
  const fs::path img = dir / "b32.img";
  ASSERT_EQ(Create(img, 40 << 20, 256), 0);
  BSTR t = nullptr;
  ASSERT_EQ(f.DI_GetVolumeFormatInfo(0, &t), 0);
  const std::string fmt = Take(t);
  EXPECT_NE(fmt.find("Type=32 OemName=MYLOADER"), std::string::npos) << fmt;
  BSTR name = nullptr;
  int attrs = 0;
  ASSERT_EQ(f.DI_FindNextVolumeDirEntry(0, TRUE, 0, &name, &attrs), 0);
  EXPECT_EQ(Take(name), "SYSTEM.BIN");
  ASSERT_EQ(f.DI_CloseDiskImage(), 0);
  std::ifstream in(img, std::ios::binary);
  const ULONGLONG vol = ImageDataOffset(img) + 63 * 512;
  std::string s(13 * 512, '\0');
  in.seekg(static_cast<std::streamoff>(vol));
  in.read(s.data(), static_cast<std::streamsize>(s.size()));
  EXPECT_EQ(s.substr(0, 3), std::string("\xEB\x58\x90", 3));
  EXPECT_EQ(s.substr(512, 4), "RRaA");                                   // FSInfo lead signature
  EXPECT_EQ(s.substr(512 + 484, 4), "rrAa");                             // and structure signature
  EXPECT_EQ(s.substr(6 * 512, 512).substr(90), s.substr(0, 512).substr(90));  // backup boot sector
}

TEST(VolumeNames, OnlySafeNamesBecomeHostPaths) {
  struct TCase {
    const char16_t* name;
    bool safe;
  };
  const TCase cases[] = {{u"readme.txt", true}, {u"Grüße", true}, {u"a b", true},   {u"", false},
                         {u".", false},         {u"..", false},   {u"a/b", false},  {u"a\\b", false},
                         {u"C:x", false},       {u"a\tb", false}, {u"\x7f", false}, {u"..a", true}};
  for (const TCase& c : cases) EXPECT_EQ(IsSafeHostName(c.name), c.safe) << U8(c.name);
}

}  // namespace test_di_engine
