// Raw disks over the disk table: names, I/O controls, locks, failure switches; positioned I/O
// and exclusive temporary files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/pio.h"
#include "platform/rawdisk.h"
#include "tests/support/testfolder.h"

namespace fs = std::filesystem;

namespace {
// Tests drive access against image files that stand in for disks, then file access at given
// offsets. A TTable writes two images in its own folder and describes them in QAPT_DISKS, so it
// has to exist before the first device call and clears the variable when it goes. The first test
// follows a drive letter to its disk, opens handles and sends controls through them, comparing the
// answers with the fields of that table. The second sets the same variable by itself, and the
// third uses only a folder.
struct TTable {
  testsupport::TestFolder folder{"qapt-rawdisk"};
  fs::path dir{folder.Host()};
  TTable() {
    for (const char* n : {"d0.img", "d1.img"}) {
      std::ofstream f(dir / n, std::ios::binary);
      // Seeking to the last byte and writing one gives an image of 3 MiB + 4096 = 3149824 bytes
      // without filling it; the size and end-of-device checks below count on exactly this length.
      f.seekp((3 << 20) + 4095);
      f.put('\0');
    }
    // Entries are split by ';' and start with the disk number. Disk 0 carries two letters and no
    // serial number, disk 1 one letter and two forced failures; the tests below depend on each of
    // these differences.
    const std::string v = "0=" + (dir / "d0.img").string() +
                          ",removable,bus=7,vendor=ACME,product=Card Reader,revision=1.0,letters=EF;1=" +
                          (dir / "d1.img").string() + ",fixed,bus=11,serial=S123,letters=G,fail=lock+geometryex";
    setenv("QAPT_DISKS", v.c_str(), 1);
  }
  ~TTable() {
    unsetenv("QAPT_DISKS");
  }
};
}  // namespace

TEST(RawDisk, NamesAndControls) {
  TTable t;
  // Bit 0 is A, so E, F and G are bits 4, 5 and 6: 0x70. Both letters of disk 0 count.
  EXPECT_EQ(GetRawLogicalDrives(), (1u << 4) | (1u << 5) | (1u << 6));
  EXPECT_EQ(GetRawDriveType("E:\\"), DRIVE_REMOVABLE);
  EXPECT_EQ(GetRawDriveType("G:\\"), DRIVE_FIXED);
  EXPECT_EQ(GetRawDriveType("H:\\"), DRIVE_NO_ROOT_DIR);
  char dev[64];
  ASSERT_GT(QueryRawDosDevice("G:", dev, sizeof dev), 0u);
  EXPECT_STREQ(dev, "\\Device\\Harddisk1\\Partition1");
  EXPECT_EQ(OpenRawDevice("\\\\.\\PhysicalDrive7", PIO_READ), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

  HANDLE h = OpenRawDevice("\\\\.\\PhysicalDrive0", PIO_READ | PIO_WRITE);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DISK_GEOMETRY_EX gx{};
  DWORD ret = 0;
  ASSERT_TRUE(DeviceIoControl(h, IOCTL_DISK_GET_DRIVE_GEOMETRY_EX, nullptr, 0, &gx, sizeof gx, &ret, nullptr));
  EXPECT_EQ(gx.DiskSize, (3 << 20) + 4096);
  EXPECT_EQ(gx.Geometry.MediaType, static_cast<DWORD>(RemovableMedia));
  // A zeroed query has property 0 and query type 0, which in the Windows API asks for the standard
  // device descriptor.
  STORAGE_PROPERTY_QUERY q{};
  // Aligned because the bytes are read as a descriptor struct; its strings lie in the same buffer,
  // at offsets from its start.
  alignas(8) BYTE buf[512];
  ASSERT_TRUE(DeviceIoControl(h, IOCTL_STORAGE_QUERY_PROPERTY, &q, sizeof q, buf, sizeof buf, &ret, nullptr));
  auto* d = reinterpret_cast<STORAGE_DEVICE_DESCRIPTOR*>(buf);
  EXPECT_EQ(d->BusType, 7u);
  EXPECT_STREQ(reinterpret_cast<char*>(buf) + d->VendorIdOffset, "ACME");
  EXPECT_STREQ(reinterpret_cast<char*>(buf) + d->ProductIdOffset, "Card Reader");
  // Offset 0 means no such string: the entry of disk 0 has no serial field.
  EXPECT_EQ(d->SerialNumberOffset, 0u);
  // A device does not grow: writing past its end moves what fits.
  char block[8192] = {1};
  DWORD done = 0;
  // The write starts 4096 bytes before the end, so half of the 8192 bytes fit, and the call still
  // succeeds.
  ASSERT_TRUE(PioWriteAt(h, block, sizeof block, (3 << 20), &done));
  EXPECT_EQ(done, 4096u);
  PioClose(h);

  // The volume of a letter names its disk.
  HANDLE v = OpenRawDevice("\\\\.\\F:", PIO_READ);
  ASSERT_NE(v, INVALID_HANDLE_VALUE);
  STORAGE_DEVICE_NUMBER n{};
  ASSERT_TRUE(DeviceIoControl(v, IOCTL_STORAGE_GET_DEVICE_NUMBER, nullptr, 0, &n, sizeof n, &ret, nullptr));
  EXPECT_EQ(n.DeviceNumber, 0u);
  ASSERT_TRUE(DeviceIoControl(v, FSCTL_LOCK_VOLUME, nullptr, 0, nullptr, 0, &ret, nullptr));
  HANDLE v2 = OpenRawDevice("\\\\.\\F:", PIO_READ);
  EXPECT_FALSE(DeviceIoControl(v2, FSCTL_LOCK_VOLUME, nullptr, 0, nullptr, 0, &ret, nullptr));  // held by v
  PioClose(v);  // closing releases the lock
  EXPECT_TRUE(DeviceIoControl(v2, FSCTL_LOCK_VOLUME, nullptr, 0, nullptr, 0, &ret, nullptr));
  EXPECT_TRUE(DeviceIoControl(v2, FSCTL_DISMOUNT_VOLUME, nullptr, 0, nullptr, 0, &ret, nullptr));
  EXPECT_TRUE(DeviceIoControl(v2, FSCTL_UNLOCK_VOLUME, nullptr, 0, nullptr, 0, &ret, nullptr));
  PioClose(v2);

  // Failure switches.
  HANDLE g = OpenRawDevice("\\\\.\\G:", PIO_READ);
  ASSERT_NE(g, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(DeviceIoControl(g, FSCTL_LOCK_VOLUME, nullptr, 0, nullptr, 0, &ret, nullptr));
  EXPECT_FALSE(DeviceIoControl(g, IOCTL_DISK_GET_DRIVE_GEOMETRY_EX, nullptr, 0, &gx, sizeof gx, &ret, nullptr));
  DISK_GEOMETRY geo{};
  // Only the extended query is switched off for disk 1; the plain one must still answer.
  EXPECT_TRUE(DeviceIoControl(g, IOCTL_DISK_GET_DRIVE_GEOMETRY, nullptr, 0, &geo, sizeof geo, &ret, nullptr));
  EXPECT_EQ(geo.MediaType, static_cast<DWORD>(FixedMedia));
  PioClose(g);
}

TEST(RawDisk, RootDiskNeverInTable) {
  // Whatever block device holds "/" is refused even when named.
  char buf[256] = {};
  FILE* p = popen("findmnt -n -o SOURCE / 2>/dev/null", "r");
  if (p) {
    if (!fgets(buf, sizeof buf, p)) buf[0] = 0;
    pclose(p);
  }
  std::string src(buf);
  while (!src.empty() && (src.back() == '\n' || src.back() == ' ')) src.pop_back();
  // Skips when the source is no plain device path, such as "overlay", or "/dev/sda2[/@]" for a
  // btrfs subvolume, which does not exist as a file. Empty output ends here too.
  if (src.rfind("/dev/", 0) != 0 || !fs::exists(src)) GTEST_SKIP() << "root is not on a block device here";
  setenv("QAPT_DISKS", ("0=" + src).c_str(), 1);
  EXPECT_EQ(OpenRawDevice("\\\\.\\PhysicalDrive0", PIO_READ), INVALID_HANDLE_VALUE);
  unsetenv("QAPT_DISKS");
}

TEST(Pio, PositionedIoAndTemporaryFiles) {
  testsupport::TestFolder folder{"qapt-pio"};
  const fs::path dir = folder.Host();
  std::string name;
  HANDLE h = PioCreateTempFile(dir.c_str(), "IMG", FALSE, &name);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(fs::exists(name));
  EXPECT_EQ(fs::status(name).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  // An offset cut to 32 bits would land at 1 GiB, and the size check below would show it.
  const ULONGLONG far = 5ull << 30;  // beyond 4 GiB, sparse
  DWORD done = 0;
  ASSERT_TRUE(PioWriteAt(h, "xyz", 3, far, &done));
  ULONGLONG size = 0;
  ASSERT_TRUE(PioGetSize(h, &size));
  EXPECT_EQ(size, far + 3);
  // Zeroed, so the byte the short read leaves untouched ends the string for the comparison.
  char back[4] = {};
  ASSERT_TRUE(PioReadAt(h, back, 4, far, &done));
  EXPECT_EQ(done, 3u);  // short read at the end
  EXPECT_STREQ(back, "xyz");
  ASSERT_TRUE(PioSetSize(h, 10));
  ASSERT_TRUE(PioCommitTempFile(h, (dir / "final.bin").c_str()));
  EXPECT_FALSE(fs::exists(name));
  EXPECT_EQ(fs::file_size(dir / "final.bin"), 10u);
  // Delete-on-close files have no name at all.
  HANDLE anon = PioCreateTempFile(dir.c_str(), "IMG", TRUE, &name);
  ASSERT_NE(anon, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(fs::exists(name));
  PioClose(anon);
  // Exclusive opens keep each other out.
  HANDLE a = PioOpen((dir / "final.bin").c_str(), PIO_READ, PIO_OPEN_EXISTING, TRUE);
  ASSERT_NE(a, INVALID_HANDLE_VALUE);
  // Both opens come from one process, so the exclusion has to work per handle; a lock owned by the
  // process would let the second one in.
  EXPECT_EQ(PioOpen((dir / "final.bin").c_str(), PIO_READ, PIO_OPEN_EXISTING, TRUE), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  PioClose(a);
  // The folder "none" is missing, not just the file, hence the path error instead of
  // ERROR_FILE_NOT_FOUND.
  EXPECT_EQ(PioOpen((dir / "none" / "x").c_str(), PIO_READ, PIO_OPEN_EXISTING), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}
