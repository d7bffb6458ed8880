// The disk table's safety rules: the disks behind the file system of "/" (found through the block
// layer's slaves links, a fixture tree stands for /sys), and entries classified again when they are
// opened (a file that became a link to a device, a loop device that is not the one named).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/pio.h"
#include "platform/rawdisk.h"
#include "../loop_device.h"
#include "tests/support/testfolder.h"

namespace fs = std::filesystem;

namespace {

// A small tree shaped like the block layer's folders:
//   devices/pci/block/sda (sda1, sda2), devices/pci/block/sdb (sdb1), devices/pci/block/sdc,
//   devices/virtual/block/dm-0 with slaves sda2 and sdb1 (a volume group over two disks),
//   devices/virtual/block/dm-1 with slave dm-0 (a device stacked on it),
//   devices/virtual/block/loop3 without slaves,
//   dev/block/<major>:<minor> and class/block/<name> linking to them.
class BlockLayerFixture : public ::testing::Test {
protected:
  void SetUp() override {
    Disk("pci/block/sda", 8, 0);
    Partition("pci/block/sda", "sda1", 8, 1);
    Partition("pci/block/sda", "sda2", 8, 2);
    Disk("pci/block/sdb", 8, 16);
    Partition("pci/block/sdb", "sdb1", 8, 17);
    Disk("pci/block/sdc", 8, 32);
    Disk("virtual/block/dm-0", 253, 0);
    Slave("virtual/block/dm-0", "pci/block/sda/sda2");
    Slave("virtual/block/dm-0", "pci/block/sdb/sdb1");
    Disk("virtual/block/dm-1", 253, 1);
    Slave("virtual/block/dm-1", "virtual/block/dm-0");
    Disk("virtual/block/loop3", 7, 3);
  }

  void Link(const fs::path& folder, unsigned maj, unsigned min) {
    fs::create_directories(root / "dev/block");
    fs::create_directories(root / "class/block");
    fs::create_directory_symlink(folder, root / "dev/block" / (std::to_string(maj) + ":" + std::to_string(min)));
    fs::create_directory_symlink(folder, root / "class/block" / folder.filename());
  }
  void Disk(const std::string& rel, unsigned maj, unsigned min) {
    fs::path f = root / "devices" / rel;
    fs::create_directories(f);
    Link(f, maj, min);
  }
  void Partition(const std::string& disk, const std::string& name, unsigned maj, unsigned min) {
    fs::path f = root / "devices" / disk / name;
    fs::create_directories(f);
    std::ofstream(f / "partition") << "1\n";
    Link(f, maj, min);
  }
  void Slave(const std::string& holder, const std::string& slave) {
    fs::path s = root / "devices" / holder / "slaves";
    fs::create_directories(s);
    fs::create_directory_symlink(root / "devices" / slave, s / fs::path(slave).filename());
  }
  std::vector<std::string> Disks(unsigned maj, unsigned min) { return BlockBackingDisks(root.string(), maj, min); }

  testsupport::TestFolder folder_{"qapt-sysblock"};
  fs::path root{folder_.Host()};
};

using Names = std::vector<std::string>;

TEST_F(BlockLayerFixture, BackingDisksOfDevices) {
  struct TCase {
    const char* what;
    unsigned maj, min;
    Names disks;
  } cases[] = {
      {"a disk", 8, 0, {"sda"}},
      {"a partition stands for its disk", 8, 2, {"sda"}},
      {"a mapped device over two disks", 253, 0, {"sda", "sdb"}},
      {"a device stacked on a mapped one", 253, 1, {"sda", "sdb"}},
      {"a loop device", 7, 3, {"loop3"}},
      {"an unknown device", 9, 9, {}},
  };
  for (const TCase& c : cases) EXPECT_EQ(Disks(c.maj, c.min), c.disks) << c.what;
}

TEST_F(BlockLayerFixture, BackingDisksOfFileSystemsWithoutADeviceOfTheirOwn) {
  // An overlay whose layers lie in folders of this machine's own file system: the fixture names
  // that file system's device too, so the look-up can follow the layer folders.
  fs::path layers = root / "layers";
  fs::create_directories(layers / "upper");
  fs::create_directories(layers / "lower");
  struct stat st;
  ASSERT_EQ(stat(layers.c_str(), &st), 0);
  const bool ownFsHasDevice = major(st.st_dev) != 0;
  if (ownFsHasDevice) {
    fs::path f = root / "devices/pci/block/own";
    fs::create_directories(f);
    Link(f, major(st.st_dev), minor(st.st_dev));
  }
  const std::string mountInfo =
      "21 1 0:20 / /proc rw - proc proc rw\n"
      "27 1 0:31 / / rw,relatime - btrfs /dev/nonexistent/sdb1 rw,subvol=/root\n"
      "28 1 0:32 / / rw - overlay overlay rw,lowerdir=" + (layers / "lower").string() + ",upperdir=" +
      (layers / "upper").string() + ",workdir=" + (layers / "upper").string() + "\n"
      "29 1 0:33 / /run rw - tmpfs tmpfs rw\n";
  struct TCase {
    const char* what;
    unsigned maj, min;
    Names disks;
  } cases[] = {
      {"a file system on a mapped device", 253, 0, {"sda", "sdb"}},
      {"btrfs: its source device", 0, 31, {"sdb"}},
      {"tmpfs: no disk at all", 0, 33, {}},
      {"a device unknown to the mount table", 0, 99, {}},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(FileSystemBackingDisks(root.string(), mountInfo, c.maj, c.min), c.disks) << c.what;
  if (!ownFsHasDevice) GTEST_SKIP() << "this machine's temporary folder has no block device for the overlay case";
  EXPECT_EQ(FileSystemBackingDisks(root.string(), mountInfo, 0, 32), Names{"own"}) << "overlay: its layer folders";
}

class DiskTableOpenTest : public ::testing::Test {
protected:
  void SetUp() override {
    for (const char* n : {"card.img", "other.img"}) {
      std::ofstream f(dir / n, std::ios::binary);
      f.seekp((1 << 20) - 1);
      f.put('\0');
    }
  }
  void TearDown() override {
    unsetenv("QAPT_DISKS");
    ReloadDiskTable();
  }
  static bool Opens(int disk) {
    HANDLE h = OpenRawDevice(("\\\\.\\PhysicalDrive" + std::to_string(disk)).c_str(), PIO_READ);
    if (h == INVALID_HANDLE_VALUE) return false;
    PioClose(h);
    return true;
  }
  testsupport::TestFolder folder_{"qapt-disktable"};
  fs::path dir{folder_.Host()};
};

TEST_F(DiskTableOpenTest, AFileThatBecameALinkToADeviceIsRefused) {
  setenv("QAPT_DISKS", ("0=" + (dir / "card.img").string()).c_str(), 1);
  ReloadDiskTable();
  EXPECT_TRUE(Opens(0));
  fs::remove(dir / "card.img");
  fs::create_symlink("/dev/zero", dir / "card.img");
  EXPECT_FALSE(Opens(0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

TEST_F(DiskTableOpenTest, ABlockDeviceEntryIsTheDeviceNamedAndNoOther) {
  TLoopDevice a((dir / "card.img").string());
  TLoopDevice b((dir / "other.img").string());
  if (a.fd < 0 || b.fd < 0) GTEST_SKIP() << "no loop devices here (needs root and /dev/loop-control)";
  fs::path name = dir / "card-device";
  fs::create_symlink(a.path, name);
  setenv("QAPT_DISKS", ("0=" + name.string() + ";1=" + (dir / "other.img").string()).c_str(), 1);
  ReloadDiskTable();
  EXPECT_TRUE(Opens(0)) << "the loop device named explicitly";
  EXPECT_TRUE(Opens(1)) << "an image file";
  // The names now lead elsewhere: the entry named another device, the file became a device.
  fs::remove(name);
  fs::create_symlink(b.path, name);
  fs::remove(dir / "other.img");
  fs::create_symlink(a.path, dir / "other.img");
  EXPECT_FALSE(Opens(0));
  EXPECT_FALSE(Opens(1));
}

}  // namespace
