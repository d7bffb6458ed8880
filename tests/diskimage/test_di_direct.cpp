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

}  // namespace test_di_direct
