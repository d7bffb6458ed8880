// FAT volumes formatted and filled by the library, checked by fsck.fat and read by mtools; and
// the reverse: volumes made by mkfs.fat and filled by mcopy, read and changed by the library.
#include <functional>
#include <set>
#include <sstream>

#include "diskimage/fatvolume.h"
#include "tests/diskimage/di_harness.h"

namespace test_di_fat_oracle {

using namespace ditest;

namespace {
// A staging tree with nested folders, long and short names, case, a code page 850 name, an
// empty folder and files of sizes around the cluster and sector boundaries.
void MakeStage(const fs::path& root) {
  const std::vector<std::pair<std::string, size_t>> files = {
      {"README.TXT", 0},
      {"readme2.txt", 1},
      {"Long file name with spaces.dat", 511},
      {"sub/Nested Folder/deeper/x.bin", 512},
      {"sub/Nested Folder/a+b;c.txt", 4097},
      {"sub/Grüße.txt", 100000},
      {"sub/MiXeD.CaSe", 3},
      {"many/file00.txt", 10},
  };
  unsigned seed = 1;
  for (auto& [name, size] : files) WriteBytes(root / name, RandomBytes(size, seed++));
  for (int i = 1; i < 40; ++i) WriteBytes(root / "many" / ("Entry number " + std::to_string(i) + ".txt"), std::to_string(i));
  fs::create_directories(root / "empty folder");
  // Written last (the copy runs in target order): a folder that grows past its first cluster.
  for (int i = 0; i < 70; ++i) WriteBytes(root / "zz last" / ("Last folder entry " + std::to_string(i) + ".txt"), "z");
}

// fsck.fat -n on the bytes of a partition; returns its findings (empty: clean).
std::string Fsck(const fs::path& image, ULONGLONG offset, ULONGLONG length, const fs::path& scratch) {
  Sh("dd if='" + image.string() + "' of='" + scratch.string() + "' bs=1M iflag=skip_bytes,count_bytes skip=" +
      std::to_string(offset) + " count=" + std::to_string(length) + " conv=sparse status=none");
  TRun r = Sh("fsck.fat -n '" + scratch.string() + "'");
  if (r.status == 0) return {};
  std::string findings;
  std::istringstream in(r.out);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("fsck.fat", 0) == 0 || line.find("Leaving") != std::string::npos ||
        line.find("files,") != std::string::npos || line.find("Auto-correcting") != std::string::npos ||
        line.find("Checking we can access") != std::string::npos || line.empty())
      continue;
    findings += line + "\n";
  }
  return findings.empty() && r.status <= 1 ? std::string() : findings + "(status " + std::to_string(r.status) + ")";
}

}  // namespace

TEST_F(DiskTest, FormattedAndFilledVolumesPassFsckAndMtools) {
  struct TCase {
    const char* name;
    ULONGLONG disk;
    int clusterSize;
    int fatType;
  };
  const TCase cases[] = {{"FAT12", 8 << 20, 0, 12}, {"FAT16", 40 << 20, 0, 16}, {"FAT32", 40 << 20, 512, 32}};
  const fs::path stage = dir / "stage";
  MakeStage(stage);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.clusterSize) f.DI_PresetVolumeFatConf(0, FALSE, TRUE, TRUE, 2, c.clusterSize, 0);
    else f.DI_PresetVolumeFatConf(0, TRUE, TRUE, TRUE, 2, 0, 0);
    const fs::path img = dir / (std::string(c.name) + ".img");
    ASSERT_EQ(Create(img, c.disk), 0);
    BSTR t = nullptr;
    ASSERT_EQ(f.DI_GetVolumeFormatInfo(0, &t), 0);
    EXPECT_NE(Take(t).find("Type=" + std::to_string(c.fatType)), std::string::npos);
    ASSERT_EQ(CopySpec("0:\\*/" + Win(stage) + "\\*"), 0);
    int sev = -1;
    ASSERT_EQ(f.DI_CheckVolume(0, &sev, &t), 0);
    const std::string check = Take(t);
    EXPECT_EQ(sev, 0) << check;
    LONGLONG len = 0;
    ASSERT_EQ(f.DI_GetPartitionInfo(0, nullptr, &len, nullptr), 0);
    ASSERT_EQ(f.DI_CloseDiskImage(), 0);
    const ULONGLONG start = ImageDataOffset(img) + 63 * 512;
    EXPECT_EQ(Fsck(img, start, static_cast<ULONGLONG>(len), dir / "part.bin"), "");
    // Every FAT copy starts with the media byte and 0xFF to the end of entry 1.
    const std::string part = ReadBytes(dir / "part.bin");
    auto le = [&](size_t at, int n) {
      unsigned v = 0;
      for (int i = n - 1; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(part[at + i]);
      return v;
    };
    const size_t fatBytes = (le(22, 2) ? le(22, 2) : le(36, 4)) * 512ull;
    const std::string head = std::string("\xF8") + std::string(c.fatType == 12 ? 2 : c.fatType == 16 ? 3 : 7, '\xFF');
    for (unsigned k = 0; k < static_cast<unsigned char>(part[16]); ++k)
      EXPECT_EQ(part.substr(le(14, 2) * 512ull + k * fatBytes, head.size()), head) << "FAT " << k;
    const fs::path out = dir / (std::string("out") + c.name);
    fs::create_directories(out);
    TRun r = Sh(Mtools("mcopy -s -n -i '" + img.string() + "@@" + std::to_string(start) + "' '::*' '" + out.string() + "'"));
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(Tree(out), Tree(stage));
  }
}

TEST_F(DiskTest, VolumesMadeByMkfsAreReadAndChangedExactly) {
  struct TCase {
    const char* fat;
    int sectors;          // of the partition (from 1 MiB to the disk's end)
    const char* options;  // of mkfs.fat
  };
  // Whole mebibytes and odd sector counts (so odd cluster counts and a partial last FAT sector).
  for (const TCase& c : {TCase{"12", 7 * 2048, ""}, TCase{"16", 39 * 2048, ""}, TCase{"32", 39 * 2048, "-s 1"},
                         TCase{"12", 9999, "-s 4"}, TCase{"16", 70001, "-s 2 -f 1"}, TCase{"32", 140001, "-s 1"}}) {
    const std::string name = std::string(c.fat) + "-" + std::to_string(c.sectors);
    SCOPED_TRACE(name);
    const fs::path raw = dir / ("raw" + name + ".img");
    const fs::path stage = dir / ("stage" + name);
    MakeStage(stage);
    ASSERT_EQ(Sh("truncate -s " + std::to_string((2048ull + c.sectors) * 512) + " '" + raw.string() + "'").status, 0);
    ASSERT_EQ(Sh("echo 'start=2048, type=" + std::string(c.fat == std::string("32") ? "c" : "6") + "' | sfdisk -q '" +
                  raw.string() + "'").status, 0);
    TRun mk = Sh("mkfs.fat -F " + std::string(c.fat) + " " + c.options + " --offset 2048 '" + raw.string() + "'");
    ASSERT_EQ(mk.status, 0) << mk.out;
    TRun cp = Sh(Mtools("mcopy -s -i '" + raw.string() + "@@1M' '" + stage.string() + "'/* ::/"));
    ASSERT_EQ(cp.status, 0) << cp.out;
    setenv("QAPT_DISKS", ("0=" + raw.string() + ",fixed").c_str(), 1);
    ASSERT_EQ(f.DI_OpenDiskImage(0, FALSE, FALSE), 0);
    // List every folder and copy every file out.
    const fs::path out = dir / ("back" + name);
    std::vector<std::string> folders{""};
    for (size_t k = 0; k < folders.size(); ++k) {
      const std::string rel = folders[k];
      std::string vol = "\\" + rel;
      for (char& ch : vol)
        if (ch == '/') ch = '\\';
      fs::create_directories(out / rel);
      ASSERT_EQ(f.DI_SetCurrentVolumeDir(0, W(vol).c_str()), 0) << vol;
      BSTR name = nullptr;
      int attrs = 0;
      for (BOOL restart = TRUE; f.DI_FindNextVolumeDirEntry(0, restart, 0, &name, &attrs) == 0; restart = FALSE) {
        const std::string n = Take(name);
        const std::string relChild = rel.empty() ? n : rel + "/" + n;
        if (attrs & 0x10) {
          folders.push_back(relChild);
        } else {
          const std::string pc = Win(out / relChild);
          ASSERT_EQ(f.DI_CopyFileFromVolume(0, W(pc).c_str(), W(vol + (vol.back() == '\\' ? "" : "\\") + n).c_str(), FALSE), 0) << n;
        }
      }
    }
    // Names mtools keeps in lower case by the entries' case marks (no long name) come back so.
    EXPECT_EQ(Tree(out), Tree(stage));
    // Changes by the library keep the volume clean for fsck and readable for mtools.
    const fs::path extra = dir / "extra.bin";
    WriteBytes(extra, RandomBytes(70000, 99));
    ASSERT_EQ(f.DI_CreateVolumeDir(0, u"\\New Dir\\Inner"), 0);
    ASSERT_EQ(f.DI_CopyFileToVolume(0, W(Win(extra)).c_str(), u"\\New Dir\\Inner\\Extra File.bin", FALSE), 0);
    ASSERT_EQ(f.DI_CopyFileToVolume(0, W(Win(extra)).c_str(), u"\\README.TXT", TRUE), 0);
    ASSERT_EQ(f.DI_DeleteVolumeDir(0, u"\\many"), 0);
    ASSERT_EQ(f.DI_DeleteVolumeFile(0, u"\\sub\\Grüße.txt"), 0);
    ASSERT_EQ(f.DI_CloseDiskImage(), 0);
    EXPECT_EQ(Fsck(raw, 1 << 20, static_cast<ULONGLONG>(c.sectors) * 512, dir / "part.bin"), "");
    TRun back = Sh(Mtools("mtype -i '" + raw.string() + "@@1M' '::/New Dir/Inner/Extra File.bin' | cmp - '" +
                           extra.string() + "'"));
    EXPECT_EQ(back.status, 0) << back.out;
    TRun gone = Sh(Mtools("mdir -b -i '" + raw.string() + "@@1M' ::/many"));
    EXPECT_NE(gone.status, 0);
  }
}

// A folder copy goes down every level of the tree; a tree deeper than a volume's folders may go
// fails before anything is written.
TEST_F(DiskTest, AFolderCopyTakesEveryLevelOrNothing) {
  struct TCase {
    int levels;
    bool ok;
  };
  for (const TCase& c : {TCase{70, true}, TCase{CFatVolume::kMaxFolderDepth, true},
                         TCase{CFatVolume::kMaxFolderDepth + 1, false}}) {
    SCOPED_TRACE(c.levels);
    const fs::path stage = dir / ("deep" + std::to_string(c.levels));
    fs::path leaf = stage / "top";
    std::string volLeaf = "::/top";
    for (int i = 1; i < c.levels; ++i) {
      leaf /= "L" + std::to_string(i % 10);
      volLeaf += "/L" + std::to_string(i % 10);
    }
    WriteBytes(leaf / "deepest.bin", RandomBytes(3000, 5));
    WriteBytes(stage / "top" / "first.txt", "first");
    const fs::path img = dir / "deep.img";
    fs::remove(img);
    ASSERT_EQ(Create(img, 40 << 20), 0);
    const int r = CopySpec("0:\\*/" + Win(stage) + "\\*");
    if (c.ok) {
      EXPECT_EQ(r, 0);
    } else {
      EXPECT_EQ(r, DI_RESULT(ERROR_FILENAME_EXCED_RANGE));
    }
    int sev = -1;
    BSTR t = nullptr;
    ASSERT_EQ(f.DI_CheckVolume(0, &sev, &t), 0);
    const std::string check = Take(t);
    EXPECT_EQ(sev, 0) << check;
    EXPECT_NE(check.find(" TotalFileCnt=" + std::string(c.ok ? "2" : "0") + " "), std::string::npos) << check;
    LONGLONG len = 0;
    ASSERT_EQ(f.DI_GetPartitionInfo(0, nullptr, &len, nullptr), 0);
    ASSERT_EQ(f.DI_CloseDiskImage(), 0);
    const ULONGLONG start = ImageDataOffset(img) + 63 * 512;
    EXPECT_EQ(Fsck(img, start, static_cast<ULONGLONG>(len), dir / "part.bin"), "");
    TRun back = Sh(Mtools("mtype -i '" + img.string() + "@@" + std::to_string(start) + "' '" + volLeaf +
                          "/deepest.bin' | cmp - '" + (leaf / "deepest.bin").string() + "'"));
    EXPECT_EQ(back.status == 0, c.ok) << back.out;
    TRun top = Sh(Mtools("mdir -b -i '" + img.string() + "@@" + std::to_string(start) + "' ::/"));
    EXPECT_EQ(top.out.find("top") != std::string::npos || top.out.find("TOP") != std::string::npos, c.ok) << top.out;
  }
}

// Volumes made by mkfs.fat and mcopy, then damaged as another system leaves them: the check
// reports what fsck.fat reports, with a severity and a named counter.
TEST_F(DiskTest, TheCheckReportsWhatFsckFindsOnVolumesOfOtherTools) {
  enum TKind { kDuplicate, kBadCharacter, kBootDirty, kFatDirty };
  struct TDamage {
    TKind kind;
    const char* what;
    const char* counter;  // in the check text
    int severity;         // at least
  };
  const TDamage damages[] = {
      {kDuplicate, "a second entry of one name", "DuplicateNames", 3},
      {kBadCharacter, "a short name with a character names exclude", "InvalidShortNames", 3},
      {kBootDirty, "the boot sector's dirty flag", "DirtyVolume", 1},
      {kFatDirty, "the clean-shutdown bit of the FAT cleared", "DirtyVolume", 1},  // FAT16 and FAT32 only
  };
  struct TFat {
    const char* fat;
    int sectors;
    const char* options;
  };
  for (const TFat& v : {TFat{"12", 8191, "-s 2"}, TFat{"16", 40001, "-s 1"}, TFat{"32", 70001, "-s 1"}}) {
    for (const TDamage& d : damages) {
      if (v.fat == std::string("12") && d.kind == kFatDirty) continue;
      const std::string name = std::string("FAT") + v.fat + ": " + d.what;
      SCOPED_TRACE(name);
      const fs::path raw = dir / "damaged.img";
      fs::remove(raw);
      ASSERT_EQ(Sh("truncate -s " + std::to_string((2048ull + v.sectors) * 512) + " '" + raw.string() + "'").status, 0);
      ASSERT_EQ(Sh("echo 'start=2048, type=" + std::string(v.fat == std::string("32") ? "c" : "6") +
                   "' | sfdisk -q '" + raw.string() + "'").status, 0);
      ASSERT_EQ(Sh("mkfs.fat -F " + std::string(v.fat) + " " + v.options + " --offset 2048 '" + raw.string() + "'").status, 0);
      for (const char* file : {"DUPA.TXT", "DUPB.TXT", "BADN.TXT"}) {
        WriteBytes(dir / file, std::string(file) + " contents");
        ASSERT_EQ(Sh(Mtools("mcopy -i '" + raw.string() + "@@1M' '" + (dir / file).string() + "' ::/")).status, 0);
      }
      std::string bytes = ReadBytes(raw);
      const size_t base = 1 << 20;
      const size_t flags = base + (v.fat == std::string("32") ? 0x41 : 0x25);
      const size_t fatStart = base + static_cast<size_t>(static_cast<unsigned char>(bytes[base + 14]) |
                                                         static_cast<unsigned char>(bytes[base + 15]) << 8) * 512;
      auto rename = [&](const std::string& from, const std::string& to) {
        const size_t at = bytes.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        bytes.replace(at, to.size(), to);
      };
      if (d.kind == kDuplicate) rename("DUPB    TXT", "DUPA    TXT");
      else if (d.kind == kBadCharacter) rename("BADN    TXT", "BA*N    TXT");
      else if (d.kind == kBootDirty) bytes[flags] = static_cast<char>(bytes[flags] | 1);
      else bytes[fatStart + (v.fat == std::string("32") ? 7 : 3)] &= static_cast<char>(v.fat == std::string("32") ? 0xF7 : 0x7F);
      WriteBytes(raw, bytes);
      EXPECT_NE(Fsck(raw, base, v.sectors * 512ull, dir / "part.bin"), "");
      setenv("QAPT_DISKS", ("0=" + raw.string() + ",fixed").c_str(), 1);
      ASSERT_EQ(f.DI_OpenDiskImage(0, FALSE, FALSE), 0);
      int sev = -1;
      BSTR t = nullptr;
      ASSERT_EQ(f.DI_CheckVolume(0, &sev, &t), 0);
      const std::string check = Take(t);
      EXPECT_GE(sev, d.severity) << check;
      EXPECT_NE(check.find(std::string(" ") + d.counter + "=1"), std::string::npos) << check;
      ASSERT_EQ(f.DI_CloseDiskImage(), 0);
    }
  }
}

namespace {
// A disk image with one partition from 1 MiB, formatted by mkfs.fat; its path.
fs::path MkfsImage(const fs::path& dir, const std::string& name, const char* fat, int sectors, const char* options) {
  const fs::path raw = dir / name;
  fs::remove(raw);
  Sh("truncate -s " + std::to_string((2048ull + sectors) * 512) + " '" + raw.string() + "'");
  Sh("echo 'start=2048, type=" + std::string(fat == std::string("32") ? "c" : "6") + "' | sfdisk -q '" + raw.string() + "'");
  Sh("mkfs.fat -F " + std::string(fat) + " " + options + " --offset 2048 '" + raw.string() + "'");
  return raw;
}
unsigned Le16(const std::string& b, size_t at) {
  return static_cast<unsigned char>(b[at]) | static_cast<unsigned>(static_cast<unsigned char>(b[at + 1])) << 8;
}
unsigned Le32(const std::string& b, size_t at) { return Le16(b, at) | Le16(b, at + 2) << 16; }
}  // namespace

// A file whose cluster chain another system left damaged (a link of 0, of 1 or to a bad cluster
// where its third cluster should link on): overwriting it, deleting it and deleting its folder
// are refused with 7, and the volume keeps every byte, the file and all its clusters.
TEST_F(DiskTest, ADamagedChainIsRefusedAndNothingIsFreed) {
  const size_t base = 1 << 20;
  const struct {
    const char* what;
    unsigned link;
  } links[] = {{"a link of 0", 0}, {"a link of 1", 1}, {"a link to a bad cluster", 0xFFF7}};
  const fs::path extra = dir / "extra.bin";
  WriteBytes(extra, RandomBytes(20000, 7));
  const fs::path file = dir / "CHAIN.BIN";
  WriteBytes(file, RandomBytes(10 * 512 - 100, 3));
  for (const auto& l : links) {
    const struct {
      const char* what;
      std::function<int()> change;
    } changes[] = {
        {"overwrite", [&] { return f.DI_CopyFileToVolume(0, W(Win(extra)).c_str(), u"\\SUB\\CHAIN.BIN", TRUE); }},
        {"delete the file", [&] { return f.DI_DeleteVolumeFile(0, u"\\SUB\\CHAIN.BIN"); }},
        {"delete its folder", [&] { return f.DI_DeleteVolumeDir(0, u"\\SUB"); }},
    };
    for (const auto& c : changes) {
      SCOPED_TRACE(std::string(l.what) + ", " + c.what);
      const fs::path raw = MkfsImage(dir, "chain.img", "16", 40001, "-s 1");
      ASSERT_EQ(Sh(Mtools("mmd -i '" + raw.string() + "@@1M' ::/SUB")).status, 0);
      ASSERT_EQ(Sh(Mtools("mcopy -i '" + raw.string() + "@@1M' '" + file.string() + "' ::/SUB/")).status, 0);
      std::string bytes = ReadBytes(raw);
      const size_t entry = bytes.find("CHAIN   BIN");
      ASSERT_NE(entry, std::string::npos);
      const unsigned first = Le16(bytes, entry + 26);
      const size_t fat = base + Le16(bytes, base + 14) * 512ull;
      const size_t at = fat + 2ull * (first + 2);
      ASSERT_EQ(Le16(bytes, at), first + 3) << "mcopy wrote the chain in one run";
      bytes[at] = static_cast<char>(l.link & 0xFF);
      bytes[at + 1] = static_cast<char>(l.link >> 8);
      WriteBytes(raw, bytes);
      setenv("QAPT_DISKS", ("0=" + raw.string() + ",fixed").c_str(), 1);
      ASSERT_EQ(f.DI_OpenDiskImage(0, FALSE, FALSE), 0);
      EXPECT_EQ(c.change(), DI_RESULT(ERROR_ARENA_TRASHED));
      ASSERT_EQ(f.DI_CloseDiskImage(), 0);
      EXPECT_TRUE(ReadBytes(raw) == bytes) << "the volume was changed";
    }
  }
}

// A change on a FAT32 volume of mkfs.fat updates the free count in the information sector and in
// its copy among the backup boot sectors alike.
TEST_F(DiskTest, BothInformationSectorsOfFat32CarryTheNewFreeCount) {
  const size_t base = 1 << 20;
  const fs::path raw = MkfsImage(dir, "fsinfo.img", "32", 70001, "-s 1");
  const fs::path small = dir / "small.bin";
  WriteBytes(small, RandomBytes(3000, 1));
  ASSERT_EQ(Sh(Mtools("mcopy -i '" + raw.string() + "@@1M' '" + small.string() + "' ::/OLD.BIN")).status, 0);
  const std::string before = ReadBytes(raw);
  const unsigned info = Le16(before, base + 48), backup = Le16(before, base + 50);
  ASSERT_EQ(info, 1u);
  ASSERT_EQ(backup, 6u);
  const unsigned freeBefore = Le32(before, base + info * 512 + 488);
  const struct {
    const char* what;
    std::function<int()> change;
    int clusters;  // taken (+) or given back (-)
  } changes[] = {
      {"a new file of 40 clusters", [&] {
         WriteBytes(dir / "new.bin", RandomBytes(40 * 512, 2));
         return f.DI_CopyFileToVolume(0, W(Win(dir / "new.bin")).c_str(), u"\\NEW.BIN", FALSE);
       }, 40},
      {"a file of 6 clusters deleted", [&] { return f.DI_DeleteVolumeFile(0, u"\\OLD.BIN"); }, -6},
  };
  unsigned expected = freeBefore;
  setenv("QAPT_DISKS", ("0=" + raw.string() + ",fixed").c_str(), 1);
  for (const auto& c : changes) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(f.DI_OpenDiskImage(0, FALSE, FALSE), 0);
    ASSERT_EQ(c.change(), 0);
    ASSERT_EQ(f.DI_CloseDiskImage(), 0);
    expected = static_cast<unsigned>(static_cast<int>(expected) - c.clusters);
    const std::string after = ReadBytes(raw);
    EXPECT_EQ(Le32(after, base + info * 512 + 488), expected);
    EXPECT_EQ(Le32(after, base + (backup + info) * 512 + 488), expected);
    EXPECT_EQ(Fsck(raw, base, 70001ull * 512, dir / "part.bin"), "");
  }
}

// A folder tree of another tool deeper than a volume's folders may go is not deleted in part: the
// deletion is refused and the volume keeps every byte; a tree at the deepest level is deleted.
TEST_F(DiskTest, ATreeTooDeepToDeleteIsRefusedWhole) {
  const size_t base = 1 << 20;
  for (const auto& c : {std::pair<int, bool>{CFatVolume::kMaxFolderDepth, true},
                        std::pair<int, bool>{CFatVolume::kMaxFolderDepth + 4, false}}) {
    SCOPED_TRACE(c.first);
    const fs::path raw = MkfsImage(dir, "deep.img", "16", 40001, "-s 1");
    // The levels as mtools makes them, one mmd per level, a file at the bottom.
    std::string path = "::/T";
    std::string script = "set -e\n";
    for (int i = 0; i < c.first; ++i) {
      script += Mtools("mmd -i '" + raw.string() + "@@1M' '" + path + "'") + "\n";
      if (i + 1 < c.first) path += "/D";
    }
    WriteBytes(dir / "leaf.txt", "leaf");
    script += Mtools("mcopy -i '" + raw.string() + "@@1M' '" + (dir / "leaf.txt").string() + "' '" + path + "/'") + "\n";
    WriteBytes(dir / "deep.sh", script);
    ASSERT_EQ(Sh("sh '" + (dir / "deep.sh").string() + "'").status, 0);
    const std::string bytes = ReadBytes(raw);
    setenv("QAPT_DISKS", ("0=" + raw.string() + ",fixed").c_str(), 1);
    ASSERT_EQ(f.DI_OpenDiskImage(0, FALSE, FALSE), 0);
    EXPECT_EQ(f.DI_DeleteVolumeDir(0, u"\\T"), c.second ? 0 : DI_RESULT(ERROR_FILENAME_EXCED_RANGE));
    ASSERT_EQ(f.DI_CloseDiskImage(), 0);
    if (c.second) {
      EXPECT_EQ(Fsck(raw, base, 40001ull * 512, dir / "part.bin"), "");
      EXPECT_NE(Sh(Mtools("mdir -b -i '" + raw.string() + "@@1M' ::/T")).status, 0);
    } else {
      EXPECT_TRUE(ReadBytes(raw) == bytes) << "the volume was changed";
    }
  }
}

namespace {
// The FAT of a partition at 'base' of a raw image: where each copy starts and how many there are.
struct TFatAt {
  size_t first = 0, length = 0;
  unsigned copies = 0;
};
TFatAt FatOf(const std::string& bytes, size_t base) {
  const unsigned fat16 = Le16(bytes, base + 22);
  return {base + Le16(bytes, base + 14) * 512ull, (fat16 ? fat16 : Le32(bytes, base + 36)) * 512ull,
          static_cast<unsigned char>(bytes[base + 16])};
}
// Sets FAT32 entry n to v in every copy of the table.
void SetFat32(std::string* bytes, const TFatAt& fat, unsigned n, unsigned v) {
  for (unsigned k = 0; k < fat.copies; ++k)
    for (int i = 0; i < 4; ++i) (*bytes)[fat.first + k * fat.length + 4 * n + i] = static_cast<char>(v >> (8 * i));
}
unsigned FirstClusterOf(const std::string& bytes, const std::string& shortName) {
  const size_t e = bytes.find(shortName);
  return e == std::string::npos ? 0 : Le16(bytes, e + 26) | Le16(bytes, e + 20) << 16;
}
}  // namespace

// Chains another system left crossed on a FAT32 volume of mkfs.fat and mtools: \TESTROOT.TXT runs
// 3, 4, 5 and on into the root folder's cluster 2; \SUB\TEST2.TXT runs into the last two clusters
// of \TEST1.TXT. Deleting or overwriting a file whose chain meets another chain or a folder, and
// deleting the folder that holds one, are refused with 7 and change nothing; files written before
// in the same open keep their chains (fsck finds what it found before, no more), and a file apart
// from the damage is deleted as ever.
TEST_F(DiskTest, AChainThatMeetsAnotherIsRefusedAndEarlierWritesStay) {
  const size_t base = 1 << 20;
  const fs::path small = dir / "small.bin", big = dir / "big.bin", new1 = dir / "new1.bin", new2 = dir / "new2.bin";
  WriteBytes(small, RandomBytes(300, 1));
  WriteBytes(big, RandomBytes(6 * 512, 2));
  WriteBytes(new1, RandomBytes(5000, 3));
  WriteBytes(new2, RandomBytes(700, 4));
  const fs::path clean = MkfsImage(dir, "crossed-clean.img", "32", 70001, "-s 1");
  const std::string img = "'" + clean.string() + "@@1M'";
  WriteBytes(dir / "TESTROOT.TXT", RandomBytes(2000, 5));
  WriteBytes(dir / "TEST1.TXT", RandomBytes(2500, 6));
  WriteBytes(dir / "TEST2.TXT", RandomBytes(2000, 7));
  WriteBytes(dir / "OTHER.TXT", RandomBytes(1000, 8));
  for (const std::string& c : {"mcopy -i " + img + " '" + (dir / "TESTROOT.TXT").string() + "' '" +
                                   (dir / "TEST1.TXT").string() + "' ::/",
                               "mmd -i " + img + " ::/SUB", "mcopy -i " + img + " '" + (dir / "TEST2.TXT").string() + "' ::/SUB/",
                               "mcopy -i " + img + " '" + (dir / "OTHER.TXT").string() + "' ::/"})
    ASSERT_EQ(Sh(Mtools(c)).status, 0) << c;
  std::string bytes = ReadBytes(clean);
  const TFatAt fat = FatOf(bytes, base);
  const unsigned root = Le32(bytes, base + 44), t = FirstClusterOf(bytes, "TESTROOTTXT"),
                 a = FirstClusterOf(bytes, "TEST1   TXT"), b = FirstClusterOf(bytes, "TEST2   TXT");
  ASSERT_EQ(root, 2u);
  ASSERT_EQ(t, 3u) << "mkfs.fat and mcopy put the first file behind the root folder";
  SetFat32(&bytes, fat, t + 2, root);  // 3, 4, 5, 2
  SetFat32(&bytes, fat, t + 3, 0);
  SetFat32(&bytes, fat, b + 1, a + 3);  // b, b+1, a+3, a+4
  SetFat32(&bytes, fat, b + 2, 0);
  SetFat32(&bytes, fat, b + 3, 0);
  for (size_t info : {base + 512, base + 7 * 512})
    for (int i = 0; i < 4; ++i) bytes[info + 488 + i] = '\xFF';  // the free count unknown, as fsck then takes it
  const fs::path raw = dir / "crossed.img";
  // What fsck finds, but for the free count it says the table gives (the volume's changes move it).
  auto fsck = [&] {
    std::string found = Fsck(raw, base, 70001ull * 512, dir / "part.bin");
    const size_t summary = found.find("Free cluster summary");
    if (summary != std::string::npos) found.erase(summary, found.find('\n', summary) + 1 - summary);
    return found;
  };
  WriteBytes(raw, bytes);
  const std::string findings = fsck();
  ASSERT_NE(findings.find("TEST2"), std::string::npos) << findings;
  ASSERT_NE(findings.find("TESTROOT"), std::string::npos) << findings;
  auto copyIn = [&](const fs::path& from, const char16_t* to) { return f.DI_CopyFileToVolume(0, W(Win(from)).c_str(), to, TRUE); };
  const struct {
    const char* what;
    std::function<int()> change;
  } refused[] = {
      {"delete the file that runs into the root folder", [&] { return f.DI_DeleteVolumeFile(0, u"\\TESTROOT.TXT"); }},
      {"overwrite it with a file of one cluster", [&] { return copyIn(small, u"\\TESTROOT.TXT"); }},
      {"overwrite it with a file of six clusters", [&] { return copyIn(big, u"\\TESTROOT.TXT"); }},
      {"delete the file another one runs into", [&] { return f.DI_DeleteVolumeFile(0, u"\\TEST1.TXT"); }},
      {"delete the file that runs into another", [&] { return f.DI_DeleteVolumeFile(0, u"\\SUB\\TEST2.TXT"); }},
      {"overwrite the file another one runs into", [&] { return copyIn(small, u"\\TEST1.TXT"); }},
      {"delete the folder of the file that runs into another", [&] { return f.DI_DeleteVolumeDir(0, u"\\SUB"); }},
  };
  setenv("QAPT_DISKS", ("0=" + raw.string() + ",fixed").c_str(), 1);
  for (const auto& c : refused) {
    for (const bool earlier : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (earlier ? ", after two files written" : ""));
      WriteBytes(raw, bytes);
      ASSERT_EQ(f.DI_OpenDiskImage(0, FALSE, FALSE), 0);
      if (earlier) {
        ASSERT_EQ(copyIn(new1, u"\\NEW1.BIN"), 0);
        ASSERT_EQ(f.DI_CreateVolumeDir(0, u"\\NEWDIR"), 0);
        ASSERT_EQ(copyIn(new2, u"\\NEWDIR\\NEW2.BIN"), 0);
      }
      EXPECT_EQ(c.change(), DI_RESULT(ERROR_ARENA_TRASHED));
      ASSERT_EQ(f.DI_CloseDiskImage(), 0);
      if (!earlier) {
        EXPECT_TRUE(ReadBytes(raw) == bytes) << "the volume was changed";
        continue;
      }
      EXPECT_EQ(fsck(), findings);
      for (const auto& [file, path] : {std::pair{new1, "::/NEW1.BIN"}, std::pair{new2, "::/NEWDIR/NEW2.BIN"}}) {
        const TRun back = Sh(Mtools("mtype -i '" + raw.string() + "@@1M' " + path + " | cmp - '" + file.string() + "'"));
        EXPECT_EQ(back.status, 0) << path << "\n" << back.out;
      }
      const TRun first = Sh(Mtools("mtype -i '" + raw.string() + "@@1M' ::/TEST1.TXT | cmp - '" + (dir / "TEST1.TXT").string() + "'"));
      EXPECT_EQ(first.status, 0) << first.out;
    }
  }
  // A file whose chain meets no other is deleted on the damaged volume; the damage stays as found.
  WriteBytes(raw, bytes);
  ASSERT_EQ(f.DI_OpenDiskImage(0, FALSE, FALSE), 0);
  EXPECT_EQ(f.DI_DeleteVolumeFile(0, u"\\OTHER.TXT"), 0);
  EXPECT_EQ(copyIn(small, u"\\NEW1.BIN"), 0);
  EXPECT_EQ(f.DI_DeleteVolumeFile(0, u"\\NEW1.BIN"), 0);
  ASSERT_EQ(f.DI_CloseDiskImage(), 0);
  EXPECT_EQ(fsck(), findings);
  EXPECT_NE(Sh(Mtools("mdir -b -i '" + raw.string() + "@@1M' ::/OTHER.TXT")).status, 0);
}

// Names that fit 8.3 but for their case: written as the FAT tools write them, the short entry with
// its case marks (base 0x08, extension 0x10) and no long name, read back as spelt; a part that
// mixes cases gets a long name as before. mtools reads them so, and a volume of mtools holding
// such names (u28.bin, the folder many) gives them back in lower case.
TEST_F(DiskTest, LowerCaseShortNamesKeepTheirCaseByTheEntrysMarks) {
  const size_t base = 1 << 20;
  const fs::path raw = MkfsImage(dir, "case.img", "16", 40001, "-s 1");
  const fs::path one = dir / "one.bin";
  WriteBytes(one, "1");
  ASSERT_EQ(Sh(Mtools("mmd -i '" + raw.string() + "@@1M' ::/many")).status, 0);
  ASSERT_EQ(Sh(Mtools("mcopy -i '" + raw.string() + "@@1M' '" + one.string() + "' ::/u28.bin")).status, 0);
  setenv("QAPT_DISKS", ("0=" + raw.string() + ",fixed").c_str(), 1);
  ASSERT_EQ(f.DI_OpenDiskImage(0, FALSE, FALSE), 0);
  std::set<std::string> names;
  BSTR name = nullptr;
  int attrs = 0;
  for (BOOL restart = TRUE; f.DI_FindNextVolumeDirEntry(0, restart, 0, &name, &attrs) == 0; restart = FALSE)
    names.insert(Take(name));
  EXPECT_EQ(names, (std::set<std::string>{"many", "u28.bin"}));
  const struct {
    const char* name;
    const char* stored;  // the 11 bytes of the short entry
    int marks;           // byte 12; -1: a long name in front of it
  } cases[] = {
      {"readme.txt", "README  TXT", 0x18}, {"NOTES.txt", "NOTES   TXT", 0x10}, {"data.BIN", "DATA    BIN", 0x08},
      {"upper.X", "UPPER   X  ", 0x08}, {"KEEP.ME", "KEEP    ME ", 0},     {"noext", "NOEXT      ", 0x08},
      {"MiXeD.txt", "MIXED   TXT", -1},   {"a+b.txt", "A_B~1   TXT", -1},
  };
  for (const auto& c : cases) {
    const std::u16string to = u"\\many\\" + W(c.name);
    ASSERT_EQ(f.DI_CopyFileToVolume(0, W(Win(one)).c_str(), to.c_str(), FALSE), 0) << c.name;
  }
  ASSERT_EQ(f.DI_CopyFileToVolume(0, W(Win(one)).c_str(), u"\\u28.bin", TRUE), 0);
  ASSERT_EQ(f.DI_CloseDiskImage(), 0);
  const std::string bytes = ReadBytes(raw);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t e = bytes.find(std::string(c.stored, 11) + '\x20');
    ASSERT_NE(e, std::string::npos);
    ASSERT_GE(e, 32u);
    EXPECT_EQ(static_cast<unsigned char>(bytes[e - 32 + 11]) == 0x0F, c.marks < 0) << "a long name in front";
    EXPECT_EQ(static_cast<unsigned char>(bytes[e + 12]), c.marks < 0 ? 0 : c.marks);
    const TRun back = Sh(Mtools("mdir -b -i '" + raw.string() + "@@1M' '::/many/" + c.name + "'"));
    EXPECT_NE(back.out.find(std::string("/many/") + c.name), std::string::npos) << back.out;
  }
  // The overwritten file keeps its entry and its marks.
  EXPECT_NE(Sh(Mtools("mdir -b -i '" + raw.string() + "@@1M' ::/")).out.find("::/u28.bin"), std::string::npos);
  EXPECT_EQ(Fsck(raw, base, 40001ull * 512, dir / "part.bin"), "");
}

}  // namespace test_di_fat_oracle
