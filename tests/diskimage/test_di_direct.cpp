// Direct access to physical disks of the layer's disk table: disk list, device data, create
// and copy, locks, write protection and sizing by probing.
#include <chrono>

#include "tests/diskimage/di_harness.h"

namespace test_di_direct {

using namespace ditest;

namespace {
fs::path Blank(const fs::path& p, ULONGLONG size) {
  std::ofstream f(p, std::ios::binary);
  f.seekp(static_cast<std::streamoff>(size - 1));
  f.put('\0');
  return p;
}
}  // namespace

TEST_F(DiskTest, PhysicalDisksOfTheTable) {
  const ULONGLONG M = 1 << 20;
  const fs::path d0 = Blank(dir / "d0.img", 24 * M), d2 = Blank(dir / "d2.img", 24 * M + 1536),
                 d3 = Blank(dir / "d3.img", 12 * M), d4 = Blank(dir / "d4.img", 12 * M);
  const std::string table = "0=" + d0.string() + ",removable,bus=7,vendor=ACME,product=Card Reader,revision=1.0,letters=EF;" +
                            "2=" + d2.string() + ",fixed,bus=11,fail=geometryex;" +
                            "3=" + d3.string() + ",letters=H,fail=lock;" + "4=" + d4.string() + ",letters=Z";
  setenv("QAPT_DISKS", table.c_str(), 1);
  int mask = 0;
  ASSERT_EQ(f.DI_GetDiskNumList(&mask, 0), 0);
  EXPECT_EQ(mask, (1 << 0) | (1 << 3) | (1 << 4));
  ASSERT_EQ(f.DI_GetDiskNumList(&mask, 3), 0);
  EXPECT_EQ(mask, (1 << 0) | (1 << 1));

  // Create on disk 0 and fill it.
  f.DI_PresetVolumeName(0, u"CARD");
  ASSERT_EQ(f.DI_CreateDiskImage(0, TRUE, 0, 0, 0), 0);
  int disk = -2, media = 0, letters = 0, parts = 0;
  LONGLONG size = 0;
  ASSERT_EQ(f.DI_GetDiskInfo(&disk, &media, &letters, &size, nullptr, nullptr, nullptr, &parts), 0);
  EXPECT_EQ(disk, 0);
  EXPECT_EQ(media, 11);
  EXPECT_EQ(letters, (1 << 4) | (1 << 5));
  EXPECT_EQ(static_cast<ULONGLONG>(size), 24 * M);
  EXPECT_EQ(parts, 1);
  int bus = 0;
  BSTR text = nullptr;
  ASSERT_EQ(f.DI_GetDiskDeviceInfo(&bus, nullptr, &text), 0);
  EXPECT_EQ(bus, 7);
  EXPECT_EQ(Take(text), "ACME\nCard Reader\n1.0\n\n");
  const fs::path src = dir / "f.bin";
  WriteBytes(src, RandomBytes(30000, 5));
  ASSERT_EQ(f.DI_CopyFileToVolume(0, W(Win(src)).c_str(), u"\\F.BIN", FALSE), 0);
  EXPECT_EQ(static_cast<DWORD>(f.DI_CopyDiskImage(0)), 0x80080057u);  // the open disk itself
  EXPECT_EQ(static_cast<DWORD>(f.DI_CopyDiskImage(4)), 0x80080070u);  // smaller than the source
  EXPECT_EQ(static_cast<DWORD>(f.DI_CopyDiskImage(3)), 0x80080020u);  // its volume cannot be locked
  ASSERT_EQ(f.DI_CopyDiskImage(2), 0);
  ASSERT_EQ(f.DI_CloseDiskImage(), 0);

  // The copy holds the same volume; its size comes from probing past the reported geometry.
  ASSERT_EQ(f.DI_OpenDiskImage(2, FALSE, TRUE), 0);
  ASSERT_EQ(f.DI_GetDiskInfo(&disk, &media, &letters, &size, nullptr, nullptr, nullptr, &parts), 0);
  EXPECT_EQ(media, 12);
  EXPECT_EQ(static_cast<ULONGLONG>(size), 24 * M + 1536);
  EXPECT_EQ(parts, 1);
  const fs::path back = dir / "back.bin";
  ASSERT_EQ(f.DI_CopyFileFromVolume(0, W(Win(back)).c_str(), u"\\F.BIN", FALSE), 0);
  EXPECT_EQ(ReadBytes(back), ReadBytes(src));
  // Write-protected: changes fail with 19 when they reach the disk.
  EXPECT_EQ(static_cast<DWORD>(f.DI_CreateVolumeDir(0, u"\\NEW")), 0x80080013u);
  f.DI_Deinitialize();
  ASSERT_EQ(f.DI_Initialize(), 0);

  // A volume that refuses its lock ten times: 32 after about 2.5 s; without locking it opens.
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(static_cast<DWORD>(f.DI_OpenDiskImage(3, TRUE, FALSE)), 0x80080020u);
  EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(2400));
  EXPECT_EQ(f.DI_OpenDiskImage(3, FALSE, FALSE), 0);
  EXPECT_EQ(f.DI_CloseDiskImage(), 0);
  // A disk without a drive letter opens with a mask of 0.
  ASSERT_EQ(f.DI_OpenDiskImage(2, TRUE, FALSE), 0);
  ASSERT_EQ(f.DI_GetDiskInfo(nullptr, nullptr, &letters, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(letters, 0);
  EXPECT_EQ(f.DI_CloseDiskImage(), 0);
  // Disks beyond the table do not exist.
  EXPECT_EQ(static_cast<DWORD>(f.DI_OpenDiskImage(9, FALSE, FALSE)), 0x80080002u);
}

// The open of a device alone (for the disk lists) tells what the whole open tells of the device
// and fails as it does, but holds no partition and no volume.
TEST_F(DiskTest, AnOpenOfTheDeviceAloneTellsWhatTheWholeOpenTells) {
  const ULONGLONG M = 1 << 20;
  const fs::path card = Blank(dir / "card.img", 24 * M), unread = Blank(dir / "unread.img", 12 * M),
                 empty = Blank(dir / "empty.img", 12 * M), tiny = Blank(dir / "tiny.img", 4096);
  const std::string table = "0=" + card.string() + ",removable,bus=7,vendor=ACME,product=Reader,letters=EF;" +
                            "1=" + unread.string() + ",fixed,bus=3,fail=read;" + "2=" + empty.string() +
                            ",fail=nomedium;" + "3=" + tiny.string() + ";5=" + empty.string() + ",fail=busy";
  setenv("QAPT_DISKS", table.c_str(), 1);
  f.DI_PresetVolumeName(0, u"CARD");
  ASSERT_EQ(f.DI_CreateDiskImage(0, TRUE, 0, 0, 0), 0);
  ASSERT_EQ(f.DI_CloseDiskImage(), 0);
  struct TSeen {
    int result = 0, disk = -2, media = 0, letters = 0, partitions = -1, bus = 0;
    LONGLONG size = 0;
    std::string text;
    bool operator==(const TSeen&) const = default;
  };
  auto seen = [&](int opened) {
    TSeen s;
    s.result = opened;
    if (opened == 0) {
      EXPECT_EQ(f.DI_GetDiskInfo(&s.disk, &s.media, &s.letters, &s.size, nullptr, nullptr, nullptr, &s.partitions), 0);
      BSTR text = nullptr;
      EXPECT_EQ(f.DI_GetDiskDeviceInfo(&s.bus, nullptr, &text), 0);
      s.text = Take(text);
    }
    f.DI_CloseDiskImage();
    return s;
  };
  for (int n : {0, 1, 2, 3, 4, 5}) {
    SCOPED_TRACE("disk " + std::to_string(n));
    const TSeen whole = seen(f.DI_OpenDiskImage(n, FALSE, TRUE));
    ASSERT_EQ(f.DI_OpenDiskDevice(n, TRUE), whole.result);
    if (whole.result == 0) {
      EXPECT_NE(f.DI_GetVolumeInfo(0, nullptr, nullptr, nullptr, nullptr), 0) << "no volume is mounted";
      EXPECT_NE(f.DI_CreateVolumeDir(0, u"\\NEW"), 0);
    }
    TSeen device = seen(whole.result);
    EXPECT_EQ(device.partitions, whole.result == 0 ? 0 : -1);
    device.partitions = whole.partitions;
    EXPECT_TRUE(device == whole) << "size " << device.size << " vs " << whole.size << ", text " << device.text;
  }
  // The card itself holds its volume for the whole open.
  EXPECT_EQ(seen(f.DI_OpenDiskImage(0, FALSE, TRUE)).partitions, 1);
  EXPECT_EQ(static_cast<DWORD>(f.DI_OpenDiskDevice(-1, TRUE)), 0x80080057u) << "an image file is no device";
}

}  // namespace test_di_direct
