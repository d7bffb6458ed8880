// The library against odd outside data and names: image-file names that are devices, FAT chains
// that loop or end early, partition entries that overlap or reach past the disk, and saves that
// are cut off.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/wait.h>

#include <thread>

#include "tests/diskimage/di_harness.h"
#include "tests/loop_device.h"
#include "tests/support/smallfs.h"

namespace test_di_hardening {

using namespace ditest;

namespace {

constexpr DWORD kAccessDenied = 0x80080005u;
constexpr DWORD kBrokenChain = 0x80080007u;
constexpr DWORD kInvalidData = 0x8008000Du;
constexpr DWORD kWriteProtect = 0x80080013u;

std::string ReadAt(const fs::path& p, ULONGLONG offset, size_t n) {
  std::ifstream in(p, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(offset));
  std::string s(n, '\0');
  in.read(s.data(), static_cast<std::streamsize>(n));
  s.resize(static_cast<size_t>(in.gcount()));
  return s;
}
void WriteAt(const fs::path& p, ULONGLONG offset, const std::string& bytes) {
  std::fstream io(p, std::ios::binary | std::ios::in | std::ios::out);
  io.seekp(static_cast<std::streamoff>(offset));
  io.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}
DWORD Le32(const std::string& s, size_t at) {
  DWORD v = 0;
  std::memcpy(&v, s.data() + at, 4);
  return v;
}
std::string Bytes32(DWORD v) { return std::string(reinterpret_cast<const char*>(&v), 4); }

// The first FAT of partition 0 of an image file made by the library.
struct TFatLayout {
  ULONGLONG fatOffset = 0;
  int bits = 0;  // 12, 16 or 32
};
TFatLayout FirstFat(const fs::path& image) {
  const ULONGLONG data = DiskTest::ImageDataOffset(image);
  const std::string mbr = ReadAt(image, data, 512);
  const ULONGLONG part = data + static_cast<ULONGLONG>(Le32(mbr, 454)) * 512;
  const std::string boot = ReadAt(image, part, 512);
  auto u16 = [&](size_t at) { return static_cast<DWORD>(static_cast<BYTE>(boot[at]) | static_cast<BYTE>(boot[at + 1]) << 8); };
  const DWORD bps = u16(11), spc = static_cast<BYTE>(boot[13]), reserved = u16(14), fats = static_cast<BYTE>(boot[16]);
  const DWORD rootEntries = u16(17);
  const DWORD total = u16(19) ? u16(19) : Le32(boot, 32);
  const DWORD fatSize = u16(22) ? u16(22) : Le32(boot, 36);
  const DWORD rootSectors = (rootEntries * 32 + bps - 1) / bps;
  const DWORD clusters = (total - reserved - fats * fatSize - rootSectors) / spc;
  TFatLayout l;
  l.fatOffset = part + static_cast<ULONGLONG>(reserved) * bps;
  l.bits = u16(22) == 0 ? 32 : clusters < 4085 ? 12 : 16;
  return l;
}
// Sets FAT entry n (in every copy would be more, the first is what the library reads).
void SetFatEntry(const fs::path& image, const TFatLayout& l, DWORD n, DWORD value) {
  if (l.bits == 16) {
    WriteAt(image, l.fatOffset + n * 2, std::string(reinterpret_cast<const char*>(&value), 2));
  } else if (l.bits == 32) {
    WriteAt(image, l.fatOffset + n * 4, Bytes32(value & 0x0FFFFFFF));
  } else {
    const ULONGLONG at = l.fatOffset + n * 3 / 2;
    std::string two = ReadAt(image, at, 2);
    WORD w = static_cast<WORD>(static_cast<BYTE>(two[0]) | static_cast<BYTE>(two[1]) << 8);
    w = (n & 1) ? static_cast<WORD>((w & 0x000F) | (value << 4)) : static_cast<WORD>((w & 0xF000) | (value & 0x0FFF));
    WriteAt(image, at, std::string(reinterpret_cast<const char*>(&w), 2));
  }
}

class HardeningTest : public DiskTest {};

TEST_F(HardeningTest, ImageFileNamesThatAreDevicesAreRefused) {
  const fs::path link = dir / "card.img";
  fs::create_symlink("/dev/zero", link);
  EXPECT_EQ(static_cast<DWORD>(Create(link, 8 << 20)), kAccessDenied) << "create through a link to a device";
  EXPECT_EQ(static_cast<DWORD>(Open(link)), kAccessDenied) << "open through a link to a device";
  const fs::path pipe = dir / "pipe.img";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  EXPECT_EQ(static_cast<DWORD>(Open(pipe)), kAccessDenied) << "a pipe neither blocks nor opens";
  // A save never goes onto a device either: the target stays what it was.
  ASSERT_EQ(Create(dir / "work.img", 8 << 20), 0);
  EXPECT_NE(f.DI_SaveDiskImage(W(Win(link)).c_str(), 0, TRUE), 0);
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(fs::read_symlink(link), fs::path("/dev/zero"));
}

TEST_F(HardeningTest, ALoopDeviceNamedAsImageFileIsNeverWritten) {
  const fs::path backing = dir / "backing.bin";
  const std::string pattern = RandomBytes(1 << 20, 9);
  WriteBytes(backing, pattern);
  TLoopDevice loop(backing.string());
  if (loop.fd < 0) GTEST_SKIP() << "no loop devices here (needs root and /dev/loop-control)";
  const fs::path device = loop.path;
  EXPECT_EQ(static_cast<DWORD>(Create(device, 1 << 20)), kAccessDenied);
  EXPECT_EQ(static_cast<DWORD>(Open(device)), kAccessDenied);
  const fs::path link = dir / "looks-like.img";
  fs::create_symlink(device, link);
  EXPECT_EQ(static_cast<DWORD>(Create(link, 1 << 20)), kAccessDenied);
  f.DI_CloseDiskImage();
  EXPECT_EQ(ReadBytes(backing), pattern) << "the device's sectors were changed";
}

TEST_F(HardeningTest, CopyOutOfAFileWithALoopedOrShortChainFails) {
  struct TCase {
    const char* what;
    DWORD entry, value;  // FAT entry changed
  } cases[] = {
      {"the chain loops back to its first cluster", 3, 2},
      {"the chain loops onto itself", 4, 4},
      {"the chain ends before the size is covered", 3, 0x0FFFFFFF},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path image = dir / "chain.img";
    ASSERT_EQ(Create(image, 8 << 20), 0);
    // One file of four clusters, the first one written: clusters 2 to 5.
    int kind = 0;
    BSTR label = nullptr;
    LONGLONG dataBytes = 0, freeBytes = 0;
    ASSERT_EQ(f.DI_GetVolumeInfo(0, &kind, &label, &dataBytes, &freeBytes), 0);
    SysFreeString(label);
    const fs::path src = dir / "src.bin";
    WriteBytes(src, RandomBytes(4 * 2048, 3));
    ASSERT_EQ(f.DI_CopyFileToVolume(0, W(Win(src)).c_str(), u"\\F.BIN", FALSE), 0);
    ASSERT_EQ(f.DI_CloseDiskImage(), 0);
    const TFatLayout fat = FirstFat(image);
    const DWORD eoc = fat.bits == 12 ? 0xFFF : fat.bits == 16 ? 0xFFFF : 0x0FFFFFFF;
    SetFatEntry(image, fat, c.entry, c.value == 0x0FFFFFFF ? eoc : c.value);
    ASSERT_EQ(Open(image), 0);
    const fs::path out = dir / "out.bin";
    WriteBytes(out, "old content");
    EXPECT_EQ(static_cast<DWORD>(f.DI_CopyFileFromVolume(0, W(Win(out)).c_str(), u"\\F.BIN", TRUE)), kBrokenChain);
    EXPECT_EQ(ReadBytes(out), "old content") << "the target was replaced by a partial copy";
    size_t others = 0;
    for (auto& e : fs::directory_iterator(dir)) others += e.path().filename().string().rfind(".di", 0) == 0;
    EXPECT_EQ(others, 0u) << "a temporary file was left";
    int severity = -1;
    BSTR text = nullptr;
    ASSERT_EQ(f.DI_CheckVolume(0, &severity, &text), 0);
    SysFreeString(text);
    EXPECT_EQ(severity, 3);
    f.DI_CloseDiskImage();
    fs::remove(image);
  }
}

// Partition entries written into the MBR of an image file by hand.
struct TEntry {
  BYTE type;
  DWORD start, count;
};
void WriteMbrEntries(const fs::path& image, const std::vector<TEntry>& entries) {
  const ULONGLONG data = DiskTest::ImageDataOffset(image);
  for (size_t i = 0; i < 4; ++i) {
    std::string e(16, '\0');
    if (i < entries.size()) {
      e[4] = static_cast<char>(entries[i].type);
      std::memcpy(e.data() + 8, &entries[i].start, 4);
      std::memcpy(e.data() + 12, &entries[i].count, 4);
    }
    WriteAt(image, data + 446 + 16 * i, e);
  }
}

TEST_F(HardeningTest, OverlappingOrOverlongEntriesAreListedButNeverWritten) {
  const fs::path image = dir / "parts.img";
  ASSERT_EQ(Create(image, 64 << 20), 0);
  int type = 0;
  LONGLONG length = 0, volumeLength = 0;
  ASSERT_EQ(f.DI_GetPartitionInfo(0, &type, &length, &volumeLength), 0);
  const DWORD count = static_cast<DWORD>(length / 512);
  const fs::path src = dir / "a.txt";
  WriteBytes(src, "x");
  ASSERT_EQ(f.DI_CloseDiskImage(), 0);

  struct TCase {
    const char* what;
    std::vector<TEntry> entries;
    std::vector<bool> faulty;
  } cases[] = {
      {"three identical entries", {{static_cast<BYTE>(type), 63, count}, {static_cast<BYTE>(type), 63, count},
                                   {static_cast<BYTE>(type), 63, count}}, {true, true, true}},
      {"a length of 0xFFFFFFFF sectors", {{static_cast<BYTE>(type), 63, 0xFFFFFFFFu}}, {true}},
      {"the volume as written", {{static_cast<BYTE>(type), 63, count}}, {false}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    WriteMbrEntries(image, c.entries);
    ASSERT_EQ(Open(image), 0);
    int disk = 0, media = 0, letters = 0, heads = 0, sectors = 0, bps = 0, partitions = 0;
    LONGLONG size = 0;
    ASSERT_EQ(f.DI_GetDiskInfo(&disk, &media, &letters, &size, &heads, &sectors, &bps, &partitions), 0);
    ASSERT_EQ(partitions, static_cast<int>(c.entries.size()));
    for (int i = 0; i < partitions; ++i) {
      const DWORD r = static_cast<DWORD>(f.DI_GetPartitionInfo(i, &type, &length, &volumeLength));
      EXPECT_EQ(r, c.faulty[i] ? kInvalidData : 0u) << "entry " << i << " length " << length << " disk " << size << " count " << count;
      EXPECT_LE(length, size) << "entry " << i << " reported longer than the disk";
      EXPECT_LE(volumeLength, size) << "entry " << i;
      // Listing and the check still work; a write is refused on a faulty entry.
      EXPECT_EQ(f.DI_SetCurrentVolumeDir(i, u"\\"), 0) << "entry " << i;
      const DWORD w = static_cast<DWORD>(f.DI_CopyFileToVolume(i, W(Win(src)).c_str(), u"\\A.TXT", TRUE));
      EXPECT_EQ(w, c.faulty[i] ? kWriteProtect : 0u) << "entry " << i;
      int severity = -1;
      BSTR text = nullptr;
      ASSERT_EQ(f.DI_CheckVolume(i, &severity, &text), 0);
      const std::string t = Take(text);
      if (c.faulty[i]) {
        EXPECT_EQ(severity, 3) << "entry " << i;
        EXPECT_NE(t.find(c.entries.size() > 1 ? "PartitionOverlaps=1" : "PartitionBeyondDisk=1"), std::string::npos)
            << t;
      }
    }
    ASSERT_EQ(f.DI_CloseDiskImage(), 0);
  }
}

}  // namespace

namespace {

size_t SaveTempFiles(const fs::path& folder) {
  size_t n = 0;
  for (auto& e : fs::directory_iterator(folder)) n += e.path().filename().string().rfind(".QvImage", 0) == 0;
  return n;
}

// A working image with enough random data that a compressed save takes a while.
void FillImage(DiskTest& t, const fs::path& image, size_t bytes) {
  ASSERT_EQ(t.Create(image, 48 << 20), 0);
  const fs::path src = t.dir / "fill.bin";
  WriteBytes(src, RandomBytes(bytes, 11));
  ASSERT_EQ(t.f.DI_CopyFileToVolume(0, W(Win(src)).c_str(), u"\\FILL.BIN", FALSE), 0);
  fs::remove(src);
}

TEST_F(HardeningTest, ASaveEndedBySignalLeavesNoImageThatLooksComplete) {
  const fs::path out = dir / "out";
  fs::create_directories(out);
  FillImage(*this, dir / "work.img", 24 << 20);
  for (int sig : {SIGTERM, SIGINT, SIGKILL}) {
    SCOPED_TRACE(sig);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The save runs on a thread; the signal comes as soon as its temporary file is there.
      std::thread saver([&] { f.DI_SaveDiskImage(W(Win(out / "saved.zp")).c_str(), 9, TRUE); });
      for (int i = 0; i < 20000 && SaveTempFiles(out) == 0; ++i) usleep(500);
      usleep(100 * 1000);  // while the save writes
      kill(getpid(), sig);
      saver.join();
      _exit(0);  // the save ended before the signal: the test sees a completed image
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the save ended before the signal came";
    EXPECT_EQ(WTERMSIG(status), sig);
    EXPECT_FALSE(fs::exists(out / "saved.zp"));
    if (sig != SIGKILL) {
      EXPECT_EQ(SaveTempFiles(out), 0u);
      continue;
    }
    // A killed save cleans up nothing: its hidden temporary file stays, never under the
    // target's name, and the next save into the folder removes it.
    EXPECT_EQ(SaveTempFiles(out), 1u);
    ASSERT_EQ(f.DI_SaveDiskImage(W(Win(out / "saved.zp")).c_str(), 2, TRUE), 0);
    EXPECT_EQ(SaveTempFiles(out), 0u);
    EXPECT_TRUE(fs::exists(out / "saved.zp"));
  }
}

TEST_F(HardeningTest, StaleTemporaryFilesGoAtTheNextSaveAndTheModeIsKept) {
  ASSERT_EQ(Create(dir / "work.img", 8 << 20), 0);
  const fs::path out = dir / "out";
  fs::create_directories(out);
  // Left by a process that was killed, and one that another process still writes.
  WriteBytes(out / ".QvImageAbC123.tmp", std::string(4096, 'x'));
  WriteBytes(out / ".QvImageLiVe00.tmp", "busy");
  WriteBytes(out / "keep.QvImage.tmp", "not ours");
  int busy = open((out / ".QvImageLiVe00.tmp").c_str(), O_RDONLY);
  ASSERT_GE(busy, 0);
  ASSERT_EQ(flock(busy, LOCK_EX), 0);
  WriteBytes(out / "saved.zp", "older image");
  ASSERT_EQ(chmod((out / "saved.zp").c_str(), 0640), 0);
  ASSERT_EQ(f.DI_SaveDiskImage(W(Win(out / "saved.zp")).c_str(), 2, TRUE), 0);
  close(busy);
  EXPECT_FALSE(fs::exists(out / ".QvImageAbC123.tmp"));
  EXPECT_TRUE(fs::exists(out / ".QvImageLiVe00.tmp"));
  EXPECT_TRUE(fs::exists(out / "keep.QvImage.tmp"));
  struct stat st;
  ASSERT_EQ(stat((out / "saved.zp").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  // A save that fails removes its own temporary file.
  const std::u16string target = W(Win(out / "saved.zp"));
  EXPECT_NE(f.DI_SaveDiskImage(target.c_str(), 2, FALSE), 0);  // exists, no overwrite
  fs::remove(out / ".QvImageLiVe00.tmp");
  EXPECT_EQ(SaveTempFiles(out), 0u);
}

// A write that finds no room on the host file system holding a card's image file is told apart
// from a volume without room: the first is the host disk's fault (39), the second asks for larger
// partitions (112). The card files are sparse, so the host's room runs out while files are copied.
TEST_F(HardeningTest, AFullHostDiskUnderTheCardIsNotAFullVolume) {
  TSmallFileSystem small(dir / "small", "1m");
  if (!small.mounted) GTEST_SKIP() << "no right to mount a file system";
  const struct {
    const char* what;
    fs::path card;
    ULONGLONG cardSize, fileSize;
    DWORD code;
  } cases[] = {
      {"the card's file on a full host disk", small.folder / "card.img", 16u << 20, 3u << 20, 0x80080027u},
      {"a volume too small for the file", dir / "card.img", 4u << 20, 6u << 20, 0x80080070u},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(c.card).close();
    fs::resize_file(c.card, c.cardSize);
    setenv("QAPT_DISKS", ("1=" + c.card.string()).c_str(), 1);
    ASSERT_EQ(f.DI_CreateDiskImage(1, TRUE, 0, 0, 0), 0);
    const fs::path src = dir / "big.bin";
    WriteBytes(src, RandomBytes(static_cast<size_t>(c.fileSize), 9));
    DWORD first = static_cast<DWORD>(f.DI_CopyFileToVolume(0, W(Win(src)).c_str(), u"\\BIG.BIN", TRUE));
    const DWORD flushed = static_cast<DWORD>(f.DI_FlushDiskImage());
    if (first == 0) first = flushed;
    f.DI_CloseDiskImage();
    EXPECT_EQ(first, c.code);
    fs::remove(c.card);
  }
}

}  // namespace

}  // namespace test_di_hardening
