// Saved images: a card built by the library is saved at each level and restored into a file
// and onto a second disk, with and without the clean pattern; the restored volumes are
// checked by fsck.fat and read by mtools. Also the header checks and a cancelled save.
#include <functional>
#include <sstream>

#include "diskimage/codec.h"
#include "diskimage/layouts.h"
#include "tests/diskimage/di_harness.h"

namespace test_di_saveimage {

using namespace ditest;

namespace {

// Twelve files go round robin into dir0 to dir2, with sizes from 17 to 33028 bytes (11 * 3001 +
// 17), so they end at different places in their sectors. Each gets its own seed.
void MakeSaveStage(const fs::path& root) {
  unsigned seed = 11;
  for (int i = 0; i < 12; ++i)
    WriteBytes(root / ("dir" + std::to_string(i % 3)) / ("File " + std::to_string(i) + ".bin"),
               RandomBytes(static_cast<size_t>(i) * 3001 + 17, seed++));
  // Long runs of one byte compress well while random bytes hardly do. These two files give the
  // compressing levels something to gain over level 0.
  WriteBytes(root / "zeros.dat", std::string(300000, '\0'));
  WriteBytes(root / "text.txt", std::string(50000, 'x'));
}

// The data region of a working image (after header and map) or of a plain disk file.
std::string DiskBytes(const fs::path& file, ULONGLONG offset, ULONGLONG length) {
  // A short read cuts the result to what arrived, and a file that cannot be opened gives an empty
  // string. Callers therefore compare the size before they compare units.
  std::ifstream in(file, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(offset));
  std::string s(static_cast<size_t>(length), '\0');
  in.read(s.data(), static_cast<std::streamsize>(length));
  s.resize(static_cast<size_t>(in.gcount()));
  return s;
}

// The map's length in bytes stands at offset 28 of the 32-byte header, and the map follows the
// header directly. A length of 0 gives an empty vector, which Used() takes as "no map, everything
// in use".
std::vector<BYTE> MapOf(const fs::path& image) {
  std::ifstream in(image, std::ios::binary);
  char h[32] = {};
  in.read(h, 32);
  DWORD l;
  std::memcpy(&l, h + 28, 4);
  std::vector<BYTE> m(l);
  in.read(reinterpret_cast<char*>(m.data()), l);
  return m;
}

// What one unused 512-byte unit holds after a restore with the clean pattern switched on.
const std::string kCleanUnit(512, '\xCD');

// One bit per 512-byte unit, highest bit first: unit 10 is in byte 1 under the mask 0x80 >> 2 =
// 0x20. Units behind the end of a map count as unused, but with an empty map all units count as
// used.
bool Used(const std::vector<BYTE>& map, ULONGLONG unit) {
  return map.empty() || (unit / 8 < map.size() && (map[unit / 8] & (0x80 >> (unit % 8))));
}

}  // namespace

// One card is the reference throughout: its map says which units must come back byte for byte, and
// the stage folder says which files mcopy must find. The images saved in the first loop are the
// input of everything after it, so the order of the parts matters.
TEST_F(DiskTest, SavedImagesRestoreToFilesAndDisks) {
  const fs::path stage = dir / "stage";
  MakeSaveStage(stage);
  const fs::path card = dir / "card.img";
  f.DI_PresetVolumeFatConf(0, TRUE, TRUE, TRUE, 2, 0, 0);
  ASSERT_EQ(Create(card, 24 << 20), 0);
  ASSERT_EQ(CopySpec("0:\\*/" + Win(stage) + "\\*"), 0);
  ASSERT_EQ(f.DI_CloseDiskImage(), 0);
  const ULONGLONG cardData = ImageDataOffset(card);
  const std::vector<BYTE> cardMap = MapOf(card);
  // With an empty map Used() would be true for all units, and the checks of the clean pattern
  // below would never run.
  ASSERT_FALSE(cardMap.empty());

  ASSERT_EQ(Open(card), 0);
  int heads = 0, spt = 0, bps = 0, parts = 0;
  LONGLONG size = 0;
  ASSERT_EQ(f.DI_GetDiskInfo(nullptr, nullptr, nullptr, &size, &heads, &spt, &bps, &parts), 0);
  // The reported size is that of the disk itself. The image file is longer, by the header and map
  // that cardData skips.
  const ULONGLONG diskLength = static_cast<ULONGLONG>(size);
  const std::string original = DiskBytes(card, cardData, diskLength);

  std::map<int, size_t> savedSize;
  for (int level : {0, 2, 3}) {
    const fs::path saved = dir / ("card" + std::to_string(level) + ".zp");
    ASSERT_EQ(f.DI_SaveDiskImage(W(Win(saved)).c_str(), level, TRUE), 0) << level;
    savedSize[level] = fs::file_size(saved);
  }
  // Level 2 has to gain something on this content; level 3 may end up equal to level 2 but not
  // larger.
  EXPECT_LT(savedSize[2], savedSize[0]);
  EXPECT_LE(savedSize[3], savedSize[2]);
  ASSERT_EQ(f.DI_CloseDiskImage(), 0);

  for (int level : {0, 2, 3}) {
    for (BOOL clean : {FALSE, TRUE}) {
      SCOPED_TRACE("level " + std::to_string(level) + (clean ? " clean" : ""));
      const fs::path saved = dir / ("card" + std::to_string(level) + ".zp");
      const fs::path restored = dir / "restored.img";
      // The clean switch and the target's name are set before the restore because it works from
      // both: with disk number -1 the image goes into the file named here.
      f.DI_SetImageClean(clean);
      f.DI_SetImageFilename(W(Win(restored)).c_str());
      ASSERT_EQ(f.DI_RestoreDiskImage(-1, TRUE, W(Win(saved)).c_str()), 0);
      ASSERT_EQ(f.DI_GetDiskInfo(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &parts), 0);
      EXPECT_EQ(parts, 1);
      ASSERT_EQ(f.DI_CloseDiskImage(), 0);
      EXPECT_EQ(MapOf(restored), cardMap);
      const std::string back = DiskBytes(restored, ImageDataOffset(restored), diskLength);
      ASSERT_EQ(back.size(), original.size());
      // Mismatches are counted and reported as one number, since a check for each unit could flood
      // the output with tens of thousands of failures.
      size_t wrong = 0;
      for (ULONGLONG unit = 0; unit < diskLength / 512; ++unit) {
        const size_t at = static_cast<size_t>(unit * 512);
        // Used units must match the card in both modes. Unused ones are compared only with the
        // clean pattern on; without it their content is left open.
        if (Used(cardMap, unit)) {
          if (back.compare(at, 512, original, at, 512) != 0) ++wrong;
        } else if (clean && back.compare(at, 512, kCleanUnit) != 0) {
          ++wrong;
        }
      }
      EXPECT_EQ(wrong, 0u);
      const fs::path out = dir / "out";
      // The folder is shared by all six rounds. Files left from the round before would hide ones
      // that this restore lost.
      fs::remove_all(out);
      fs::create_directories(out);
      // The partition starts at sector 63, so the volume lies 32256 bytes into the disk data.
      // mtools takes that byte offset after "@@".
      const ULONGLONG start = ImageDataOffset(restored) + 63 * 512;
      TRun r = Sh(Mtools("mcopy -s -n -i '" + restored.string() + "@@" + std::to_string(start) + "' '::*' '" + out.string() + "'"));
      EXPECT_EQ(r.status, 0) << r.out;
      EXPECT_EQ(Tree(out), Tree(stage));
    }
  }

  // Data behind a stream long enough to be decoded on a thread beside the reads is refused,
  // be it one byte or more than the reads ahead hold.
  for (int level : {2, 3}) {
    const std::string good = ReadBytes(dir / ("card" + std::to_string(level) + ".zp"));
    TStreamHeader sh{};
    size_t used = 0;
    // The stream begins right behind the fixed image header, so decoding starts there. The length
    // it declares shows whether this image is big enough for the case meant here.
    ASSERT_TRUE(DecodeStreamHeader(reinterpret_cast<const BYTE*>(good.data()) + kImageHeaderSize,
                                   good.size() - kImageHeaderSize, sh, used));
    ASSERT_GE(sh.qwLength, 256u << 10) << "level " << level << ": too short for the decoder thread";
    for (size_t extra : {1, 300000}) {
      const fs::path bad = dir / "behind.zp";
      WriteBytes(bad, good + std::string(extra, 'z'));
      f.DI_SetImageFilename(W(Win(dir / "refused.img")).c_str());
      EXPECT_EQ(static_cast<DWORD>(f.DI_RestoreDiskImage(-1, TRUE, W(Win(bad)).c_str())), 0x8008000Du)
          << "level " << level << ", " << extra << " bytes behind the stream";
      // The result is ignored: closing only makes sure that nothing stays open for the next round,
      // whatever the refused restore left.
      f.DI_CloseDiskImage();
    }
  }

  SCOPED_TRACE("restore onto a second disk");
  const fs::path second = dir / "second.disk";
  // The disk is larger than the 24 MiB card and starts as zeros, so any clean pattern found on it
  // later was written by the restore.
  WriteBytes(second, std::string(static_cast<size_t>(32 << 20), '\0'));
  setenv("QAPT_DISKS", ("5=" + second.string() + ",removable").c_str(), 1);
  f.DI_SetImageClean(TRUE);
  ASSERT_EQ(f.DI_RestoreDiskImage(5, FALSE, W(Win(dir / "card2.zp")).c_str()), 0);
  ASSERT_EQ(f.DI_CloseDiskImage(), 0);
  // A plain disk has no header or map in front, so its data is read from offset 0.
  const std::string onDisk = DiskBytes(second, 0, diskLength);
  // Every seventh unit is a sample that still reaches all eight bit positions of the map's bytes,
  // as 7 and 8 share no factor.
  for (ULONGLONG unit = 0; unit < diskLength / 512; unit += 7) {
    const size_t at = static_cast<size_t>(unit * 512);
    if (Used(cardMap, unit))
      ASSERT_EQ(onDisk.compare(at, 512, original, at, 512), 0) << unit;
    else
      ASSERT_EQ(onDisk.compare(at, 512, kCleanUnit), 0) << unit;
  }
  const fs::path out = dir / "out2";
  fs::create_directories(out);
  TRun r = Sh(Mtools("mcopy -s -n -i '" + second.string() + "@@" + std::to_string(63 * 512) + "' '::*' '" + out.string() + "'"));
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(Tree(out), Tree(stage));
}

// Cards partitioned by sfdisk: a last partition that ends past the last whole cylinder of the
// default geometry (32 x 63) is kept whole by the save and the restore; a card whose partitions
// end before it gives the image of whole cylinders as before.
TEST_F(DiskTest, CardsPartitionedElsewhereKeepTheirLastSectorsThroughAnImage) {
  struct TCase {
    const char* what;
    ULONGLONG sectors;    // of the card
    ULONGLONG lastStart;  // the last partition's first sector
    ULONGLONG lastEnd;    // one past its last sector
  };
  const ULONGLONG cylinder = 32 * 63;
  // In whole cylinders of 2016 sectors the first card holds 130 (262080 sectors), so its last
  // partition runs 64 sectors past them. The second holds 20 (40320), and its partition runs 645
  // past. In the third the last partition ends at 40220, inside the whole cylinders.
  const TCase cases[] = {
      {"128 MiB in cylinders of 8 x 32, the last partition to the end", 262144, 131072, 262144},
      {"20 MiB and 5 sectors, the last partition to the end", 40965, 2048, 40965},
      {"partitions inside the whole cylinders", 40965, 20480, 40965 / cylinder * cylinder - 100},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path card = dir / "card.disk", copy = dir / "copy.disk", image = dir / "card.zp";
    // truncate keeps the content of an existing file, so without this the copy would still hold
    // the previous round's data and could match without being written.
    for (const fs::path& p : {card, copy, image}) fs::remove(p);
    ASSERT_EQ(Sh("truncate -s " + std::to_string(c.sectors * 512) + " '" + card.string() + "'").status, 0);
    ASSERT_EQ(Sh("truncate -s " + std::to_string(c.sectors * 512) + " '" + copy.string() + "'").status, 0);
    const ULONGLONG lastCount = c.lastEnd - c.lastStart;
    std::string layout = "label: dos\n";
    // A first partition fills the space from sector 256 up to the last one. The second case starts
    // at 2048 and so has a single partition.
    if (c.lastStart > 2048) layout += "start=256, size=" + std::to_string(c.lastStart - 256) + ", type=6\n";
    layout += "start=" + std::to_string(c.lastStart) + ", size=" + std::to_string(lastCount) + ", type=6\n";
    ASSERT_EQ(Sh("printf '" + layout + "' | sfdisk -q '" + card.string() + "'").status, 0);
    // mtools wants the volume's place in bytes, while sfdisk and the --offset of mkfs.fat count
    // sectors.
    const std::string at = std::to_string(c.lastStart * 512);
    // mkfs.fat takes the size in blocks of 1 KiB, hence the half. An odd count leaves one sector
    // outside the volume: 38917 sectors give 19458 blocks, or 38916 sectors. The byte comparison
    // below still covers that sector.
    ASSERT_EQ(Sh("mkfs.fat -F 16 -s 4 --offset " + std::to_string(c.lastStart) + " '" + card.string() + "' " +
                 std::to_string(lastCount / 2)).status, 0);
    // One file that fills the volume, so its last clusters lie in the partition's last sectors.
    TRun free = Sh(Mtools("mdir -i '" + card.string() + "@@" + at + "' ::/ | grep 'bytes free' | tr -dc 0-9"));
    ASSERT_EQ(free.status, 0) << free.out;
    const size_t fill = static_cast<size_t>(std::stoull(free.out));
    const fs::path big = dir / "big.bin";
    WriteBytes(big, RandomBytes(fill, 17));
    ASSERT_EQ(Sh(Mtools("mcopy -i '" + card.string() + "@@" + at + "' '" + big.string() + "' ::/BIG.BIN")).status, 0);
    const std::string before = ReadBytes(card);

    setenv("QAPT_DISKS", ("0=" + card.string() + ",removable;1=" + copy.string() + ",removable").c_str(), 1);
    ASSERT_EQ(f.DI_OpenDiskImage(0, TRUE, TRUE), 0);
    ASSERT_EQ(f.DI_SaveDiskImage(W(Win(image)).c_str(), 0, TRUE), 0);
    ASSERT_EQ(f.DI_CloseDiskImage(), 0);
    // The image holds the card up to the last partition's end, or whole cylinders.
    ASSERT_EQ(Open(image), 0);
    LONGLONG imageSize = 0;
    ASSERT_EQ(f.DI_GetDiskInfo(nullptr, nullptr, nullptr, &imageSize, nullptr, nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(f.DI_CloseDiskImage(), 0);
    const ULONGLONG whole = c.sectors / cylinder * cylinder;
    // For the three cases this expects 262144, 40965 and 40320 sectors.
    EXPECT_EQ(static_cast<ULONGLONG>(imageSize), std::max(whole, c.lastEnd) * 512);

    ASSERT_EQ(f.DI_RestoreDiskImage(1, TRUE, W(Win(image)).c_str()), 0);
    ASSERT_EQ(f.DI_CloseDiskImage(), 0);
    const std::string after = ReadBytes(copy);
    ASSERT_EQ(after.size(), before.size());
    // Only what the image holds can be compared. In the third case the card's last 645 sectors are
    // not part of it.
    const size_t kept = static_cast<size_t>(imageSize);
    size_t firstDiff = std::string::npos;
    for (size_t i = 0; i < kept && firstDiff == std::string::npos; ++i)
      if (after[i] != before[i]) firstDiff = i;
    EXPECT_EQ(firstDiff, std::string::npos) << "first different byte " << firstDiff;
    // fsck.fat expects the volume at the start of its file, so the partition is cut out of the
    // disk first.
    WriteBytes(dir / "part.bin", after.substr(static_cast<size_t>(c.lastStart * 512), static_cast<size_t>(lastCount * 512)));
    TRun fsck = Sh("fsck.fat -n '" + (dir / "part.bin").string() + "'");
    EXPECT_EQ(fsck.status, 0) << fsck.out;
    // The pipeline's status is that of cmp, so 0 means that the file came back with the same bytes
    // and length.
    TRun back = Sh(Mtools("mtype -i '" + copy.string() + "@@" + at + "' ::/BIG.BIN | cmp - '" + big.string() + "'"));
    EXPECT_EQ(back.status, 0) << back.out;
  }
}

TEST_F(DiskTest, SavedImageHeaderAndFailures) {
  const fs::path card = dir / "card.img";
  ASSERT_EQ(Create(card, 8 << 20), 0);
  const fs::path saved = dir / "a.zp";
  ASSERT_EQ(f.DI_SaveDiskImage(W(Win(saved)).c_str(), 2, TRUE), 0);
  const std::string good = ReadBytes(saved);

  // A save that is cancelled leaves the earlier image whole; an existing target without
  // overwrite is refused.
  f.DI_ProgressFunc(TRUE);
  EXPECT_EQ(static_cast<DWORD>(f.DI_SaveDiskImage(W(Win(saved)).c_str(), 3, TRUE)), 0x800804C7u);
  // The cancel request is taken back before the next save, which must fail because the target
  // exists and not because of the cancel.
  f.DI_ProgressFunc(FALSE);
  EXPECT_EQ(ReadBytes(saved), good);
  EXPECT_EQ(static_cast<DWORD>(f.DI_SaveDiskImage(W(Win(saved)).c_str(), 2, FALSE)), 0x80080050u);
  ASSERT_EQ(f.DI_CloseDiskImage(), 0);
  // Only card.img and a.zp may remain after the cancelled and the refused save.
  size_t files = 0;
  for (auto& e : fs::directory_iterator(dir)) files += e.is_regular_file();
  EXPECT_EQ(files, 2u) << "no temporary file is left behind";

  // An opened compressed image tells its geometry, but has no partitions.
  ASSERT_EQ(Open(saved), 0);
  // Starts at -1 so that the 0 expected below must have been written by the call.
  int parts = -1;
  ASSERT_EQ(f.DI_GetDiskInfo(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &parts), 0);
  EXPECT_EQ(parts, 0);
  ASSERT_EQ(f.DI_CloseDiskImage(), 0);

  struct TBad {
    const char* what;
    std::function<void(std::string&)> change;
    DWORD result;
  } bad[] = {
      {"version 0x0400", [](std::string& s) { s[5] = 0x04; }, 0x8008001Cu},
      {"wrong checksum", [](std::string& s) { s[12] ^= 1; }, 0x8008000Du},
      {"level 16", [](std::string& s) { s[24] = 16; }, 0x8008000Du},  // the checksum no longer fits either
      {"cut stream", [](std::string& s) { s.resize(s.size() - 40); }, 0x8008000Du},
      {"extra data", [](std::string& s) { s += std::string(100, 'z'); }, 0x8008000Du},
  };
  for (auto& b : bad) {
    // Each change is made to a fresh copy of the good image, so the damages do not add up.
    std::string bytes = good;
    b.change(bytes);
    const fs::path p = dir / "bad.zp";
    WriteBytes(p, bytes);
    f.DI_SetImageFilename(W(Win(dir / "r.img")).c_str());
    EXPECT_EQ(static_cast<DWORD>(f.DI_RestoreDiskImage(-1, TRUE, W(Win(p)).c_str())), b.result) << b.what;
    f.DI_CloseDiskImage();
  }
}

}  // namespace test_di_saveimage
