// Partition tables written by the library, read back by sfdisk; the interface conventions.
#include <regex>

#include "tests/diskimage/di_harness.h"

namespace test_di_partitions {

using namespace ditest;

namespace {
struct TPart {
  ULONGLONG start, size;
  std::string type;
};
// The partitions sfdisk -J reports for the disk inside an image file of the library.
std::vector<TPart> SfdiskParts(const fs::path& image, const fs::path& raw) {
  const ULONGLONG off = DiskTest::ImageDataOffset(image);
  Sh("dd if='" + image.string() + "' of='" + raw.string() + "' bs=1M iflag=skip_bytes skip=" + std::to_string(off) +
      " conv=sparse status=none");
  TRun r = Sh("sfdisk -J '" + raw.string() + "'");
  std::vector<TPart> parts;
  std::regex re("\"start\":\\s*(\\d+),\\s*\"size\":\\s*(\\d+),\\s*\"type\":\\s*\"([0-9a-f]+)\"");
  for (auto it = std::sregex_iterator(r.out.begin(), r.out.end(), re); it != std::sregex_iterator(); ++it)
    parts.push_back({std::stoull((*it)[1]), std::stoull((*it)[2]), (*it)[3]});
  return parts;
}
}  // namespace

TEST_F(DiskTest, PartitionTablesAreReadBackBySfdisk) {
  struct TCase {
    int heads, sectors;
    std::vector<ULONGLONG> sizes;  // bytes
    std::vector<int> kinds;        // partition kinds
    ULONGLONG disk;
    std::vector<TPart> expected;
  };
  const ULONGLONG M = 1 << 20;
  // With 32 heads and 63 sectors a cylinder is 2016 sectors; presets are rounded up to cylinders.
  const std::vector<TCase> cases = {
      {32, 63, {8 * M}, {0}, 16 * M, {{63, 18144 - 63, "1"}}},
      {32, 63, {4 * M, 4 * M}, {0, 0}, 16 * M, {{63, 10080 - 63, "1"}, {10080 + 63, 10080 - 63, "1"}, {10080, 10080, "5"}}},
      {16, 32, {3 * M, 2 * M, 2 * M, 0x1FFFFFFFE00ull}, {0, 2, 0, 1}, 20 * M,
       {{32, 6144 - 32, "1"}, {6144 + 32, 4096 - 32, "1"}, {10240 + 32, 4096 - 32, "1"},
        {14336 + 32, 40448 - 14336 - 32, "11"}, {6144, 40448 - 6144, "f"}}},
  };
  int n = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(n);
    ASSERT_EQ(f.DI_SetDiskGeometry(c.heads, c.sectors, 512), 0);
    for (int i = 0; i < 24; ++i) f.DI_PresetPartitionSize(i, 0, 0);
    for (size_t i = 0; i < c.sizes.size(); ++i) {
      f.DI_PresetPartitionSize(static_cast<int>(i), static_cast<DWORD>(c.sizes[i]), static_cast<DWORD>(c.sizes[i] >> 32));
      f.DI_PresetVolumePartition(static_cast<int>(i), c.kinds[i]);
      f.DI_PresetVolumeFatConf(static_cast<int>(i), TRUE, TRUE, TRUE, 2, 0, 0);
    }
    const fs::path img = dir / ("p" + std::to_string(n) + ".img");
    ASSERT_EQ(Create(img, c.disk), 0);
    int count = -1;
    ASSERT_EQ(f.DI_GetDiskInfo(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count), 0);
    EXPECT_EQ(count, static_cast<int>(c.sizes.size()));
    ASSERT_EQ(f.DI_CloseDiskImage(), 0);
    std::vector<TPart> got = SfdiskParts(img, dir / "raw.bin");
    ASSERT_EQ(got.size(), c.expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
      SCOPED_TRACE(i);
      // sfdisk lists the extended partition after the primary one; logical ones follow.
      const TPart& e = c.expected[i];
      bool found = false;
      for (const TPart& g : got) found |= g.start == e.start && g.size == e.size && g.type == e.type;
      std::string all;
      for (const TPart& g : got) all += std::to_string(g.start) + "/" + std::to_string(g.size) + "/" + g.type + " ";
      EXPECT_TRUE(found) << e.start << " " << e.size << " " << e.type << " in " << all;
    }
    ++n;
  }
}

TEST_F(DiskTest, InterfaceConventions) {
  // Geometry defaults and range checks.
  EXPECT_EQ(f.DI_SetDiskGeometry(0, 0, 0), 0);
  EXPECT_EQ(static_cast<DWORD>(f.DI_SetDiskGeometry(16, 64, 512)), 0x80080057u);
  EXPECT_EQ(static_cast<DWORD>(f.DI_SetDiskGeometry(16, 32, 1000)), 0x80080057u);
  // Nothing open.
  EXPECT_EQ(f.DI_CloseDiskImage(), 0);
  EXPECT_EQ(static_cast<DWORD>(f.DI_FlushDiskImage()), 0x80080015u);
  EXPECT_EQ(static_cast<DWORD>(f.DI_GetDiskInfo(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr)),
            0x80080015u);
  // Too small a disk: one cylinder plus 258 sectors at least.
  EXPECT_EQ(static_cast<DWORD>(Create(dir / "tiny.img", (2016 + 257) * 512 + 512)), 0x80080057u);
  // A created disk can be saved at once (the mode's level is its low four bits).
  ASSERT_EQ(Create(dir / "a.img", 8 << 20), 0);
  EXPECT_EQ(f.DI_SaveDiskImage(W(Win(dir / "x.zp")).c_str(), 0x12, TRUE), 0);
  EXPECT_EQ(static_cast<DWORD>(f.DI_SetDiskGeometry(0, 0, 0)), 0x80080005u);
  EXPECT_EQ(static_cast<DWORD>(f.DI_GetDiskNumList(nullptr, 0)), 0x80080005u);
  EXPECT_EQ(f.DI_GetDiskInfo(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  int disk = 5, media = 5, heads = 0, spt = 0, bps = 0, parts = 0;
  LONGLONG size = 0;
  ASSERT_EQ(f.DI_GetDiskInfo(&disk, &media, nullptr, &size, &heads, &spt, &bps, &parts), 0);
  EXPECT_EQ(disk, -1);
  EXPECT_EQ(media, 0);
  EXPECT_EQ(heads, 32);
  EXPECT_EQ(spt, 63);
  EXPECT_EQ(bps, 512);
  EXPECT_EQ(parts, 1);
  EXPECT_EQ(size % (32 * 63 * 512), 0);
  EXPECT_EQ(static_cast<DWORD>(f.DI_CopyDiskImage(-1)), 0x80080057u);
  EXPECT_EQ(static_cast<DWORD>(f.DI_GetPartitionInfo(1, nullptr, nullptr, nullptr)), 0x80080002u);
  EXPECT_EQ(static_cast<DWORD>(f.DI_AdjustLoaderCode(4, u"", u"", u"")), 0x80080057u);
  // A second initialisation discards the open image.
  ASSERT_EQ(f.DI_Initialize(), 0);
  EXPECT_EQ(static_cast<DWORD>(f.DI_FlushDiskImage()), 0x80080015u);
  EXPECT_EQ(Take(f.DI_GetImageFilename()), "");
  EXPECT_EQ(f.DI_SetImageClean(7), 1);
  EXPECT_EQ(f.DI_GetImageService(), FALSE);
}

}  // namespace test_di_partitions
