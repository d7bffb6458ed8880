// The copy of a volume's files from an image file onto a volume of the open disk: the same
// volume as copying every file out to a host folder and that folder back in gives (names, order
// of the entries, attributes, dates, bytes), clean for fsck.fat and read back by mtools as the
// tree that went in; a damaged chain in the source and calls that cannot work fail with a code.
#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>

#include "tests/diskimage/di_harness.h"

namespace test_di_volumecopy {

using namespace ditest;

namespace {

constexpr ULONGLONG MiB = 1ull << 20;

struct TEntry {
  std::string path;
  int attributes = 0;
  LONGLONG size = 0;
  ULONGLONG creation = 0, lastAccess = 0, lastWrite = 0;
  std::string bytes;
};

ULONGLONG Ticks(const FILETIME& t) { return static_cast<ULONGLONG>(t.dwHighDateTime) << 32 | t.dwLowDateTime; }

// The local time now, in the ticks a directory entry's time is given in.
ULONGLONG LocalNowTicks() {
  const time_t now = time(nullptr);
  struct tm local {};
  localtime_r(&now, &local);
  return (static_cast<ULONGLONG>(now + local.tm_gmtoff) + 11644473600ull) * 10000000ull;
}

// Sets a host file's last access and last write (seconds since 1970).
void SetTimes(const fs::path& p, time_t access, time_t write) {
  struct timespec ts[2] = {{access, 0}, {write, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, p.c_str(), ts, 0), 0) << p;
}

class VolumeCopyTest : public DiskTest {
protected:
  // The names of a folder of a volume with their attributes, in the folder's order.
  std::vector<std::pair<std::u16string, int>> Names(int volume, const std::u16string& folder) {
    std::vector<std::pair<std::u16string, int>> out;
    EXPECT_EQ(f.DI_SetCurrentVolumeDir(volume, folder.c_str()), 0);
    for (BOOL restart = TRUE;; restart = FALSE) {
      BSTR name = nullptr;
      int attributes = 0;
      const int r = f.DI_FindNextVolumeDirEntry(volume, restart, 0, &name, &attributes);
      if (r != 0) {
        if (name) SysFreeString(name);
        EXPECT_EQ(r & 0xFFFF, ERROR_NO_MORE_FILES);
        break;
      }
      out.emplace_back(std::u16string(name, SysStringLen(name)), attributes);
      SysFreeString(name);
    }
    return out;
  }
  // Every entry below folder, depth first, each folder's entries in its own order.
  void Walk(int volume, const std::u16string& folder, std::vector<TEntry>* out) {
    for (const auto& [name, attributes] : Names(volume, folder)) {
      const std::u16string path = folder + name;
      TEntry e;
      e.path = U8(path.c_str());
      FILETIME c{}, a{}, w{};
      EXPECT_EQ(f.DI_GetVolumeDirEntryInfo(volume, path.c_str(), &e.attributes, &e.size, &c, &a, &w), 0) << e.path;
      e.creation = Ticks(c);
      e.lastAccess = Ticks(a);
      e.lastWrite = Ticks(w);
      if (attributes & 0x10) {
        out->push_back(e);
        Walk(volume, path + u"\\", out);
        continue;
      }
      e.bytes.resize(static_cast<size_t>(e.size));
      DWORD read = 0;
      EXPECT_EQ(f.DI_ReadVolumeFile(volume, path.c_str(), 0, e.bytes.data(), static_cast<DWORD>(e.size), &read), 0);
      EXPECT_EQ(read, static_cast<DWORD>(e.size)) << e.path;
      out->push_back(std::move(e));
    }
  }
  // The host round trip: every file of the volume copied out into a host folder tree.
  void CopyOut(int volume, const std::u16string& folder, const fs::path& host) {
    fs::create_directories(host);
    for (const auto& [name, attributes] : Names(volume, folder)) {
      const std::string n = U8(name.c_str());
      if (attributes & 0x10) {
        CopyOut(volume, folder + name + u"\\", host / n);
      } else {
        const std::u16string pc = W(Win(host / n)), path = folder + name;
        ASSERT_EQ(f.DI_CopyFileFromVolume(volume, pc.c_str(), path.c_str(), TRUE), 0) << n;
      }
    }
  }
  // An image with one volume of 'size' (a FAT16 volume from 20 MiB on).
  void CreateTarget(const fs::path& image, ULONGLONG size) {
    f.DI_PresetPartitionSize(0, static_cast<DWORD>(size), 0);
    f.DI_PresetPartitionSize(1, 0, 0);
    ASSERT_EQ(Create(image, size + 2 * MiB), 0);
  }
  int CopyVolume(int index, const fs::path& source, int sourceIndex, BOOL overwrite) {
    const std::u16string s = W(Win(source));
    return f.DI_CopyVolumeFiles(index, s.c_str(), sourceIndex, overwrite);
  }

  // The source: an image whose second volume holds a tree with nested and empty folders, a
  // read-only file, a hidden and system file, a file larger than one
  // transfer, an empty file, a file in the holes other files left, and set dates.
  void MakeSource(const fs::path& image) {
    const fs::path stage = dir / "stage";
    const std::vector<std::pair<std::string, size_t>> files = {
        {"a.txt", 100},           {"Long name with spaces.dat", 2049}, {"empty.bin", 0},
        {"sub/Nested/deep.txt", 513},       {"sub/Grüße.txt", 3000},
        {"sub/MiXeD.CaSe", 3},    {"big.bin", 700000},                {"ro.txt", 10},
        {"sub-x.txt", 5},         {"A.TXT2", 1},
    };
    unsigned seed = 7;
    for (auto& [name, size] : files) WriteBytes(stage / name, RandomBytes(size, seed++));
    fs::create_directories(stage / "empty folder");
    fs::create_directories(stage / "outer" / "inner");
    time_t t = 1078060456;  // 29 Feb 2004
    for (auto& [name, size] : files) {
      SetTimes(stage / name, t + 86400 * 40, t);
      t += 86400 * 3 + 3601;
    }
    fs::permissions(stage / "ro.txt", fs::perms::owner_read, fs::perm_options::replace);
    WriteBytes(dir / "hs.txt", "hidden and system");
    f.DI_PresetPartitionSize(0, 4 * MiB, 0);
    f.DI_PresetPartitionSize(1, 24 * MiB, 0);
    f.DI_PresetPartitionSize(2, 0, 0);
    ASSERT_EQ(Create(image, 30 * MiB), 0);
    ASSERT_EQ(CopySpec("1:\\*/" + Win(stage) + "\\*|1:\\hs.txt/" + Win(dir / "hs.txt") + "/+h+s"), 0);
    // Files of three clusters with every second one removed: the next file fills the holes.
    for (int i = 0; i < 8; ++i) {
      WriteBytes(dir / "fill.bin", RandomBytes(5000, 100 + i));
      ASSERT_EQ(CopySpec("1:\\fill" + std::to_string(i) + ".bin/" + Win(dir / "fill.bin")), 0);
    }
    for (int i = 1; i < 8; i += 2) ASSERT_EQ(f.DI_DeleteVolumeFile(1, W("\\fill" + std::to_string(i) + ".bin").c_str()), 0);
    WriteBytes(dir / "frag.bin", RandomBytes(30000, 99));
    ASSERT_EQ(CopySpec("1:\\frag.bin/" + Win(dir / "frag.bin")), 0);
    ASSERT_EQ(f.DI_CloseDiskImage(), 0);
    fs::permissions(stage / "ro.txt", fs::perms::owner_write, fs::perm_options::add);
  }
};

}  // namespace

TEST_F(VolumeCopyTest, GivesTheVolumeTheHostRoundTripGives) {
  const fs::path source = dir / "source.img";
  MakeSource(source);
  std::vector<TEntry> original;
  ASSERT_EQ(Open(source), 0);
  Walk(1, u"\\", &original);
  CopyOut(1, u"\\", dir / "out");
  ASSERT_EQ(f.DI_CloseDiskImage(), 0);

  // Today's way: the host folder copied onto a new volume.
  const fs::path viaHost = dir / "via-host.img", direct = dir / "direct.img";
  CreateTarget(viaHost, 40 * MiB);
  ASSERT_EQ(CopySpec("0:\\*/" + Win(dir / "out") + "\\*", TRUE, TRUE), 0);
  std::vector<TEntry> expected;
  Walk(0, u"\\", &expected);
  ASSERT_EQ(f.DI_CloseDiskImage(), 0);

  CreateTarget(direct, 40 * MiB);
  const ULONGLONG before = LocalNowTicks();
  ASSERT_EQ(CopyVolume(0, source, 1, TRUE), 0);
  const ULONGLONG after = LocalNowTicks() + 10000000ull;
  std::vector<TEntry> copied;
  Walk(0, u"\\", &copied);
  int severity = -1;
  BSTR text = nullptr;
  ASSERT_EQ(f.DI_CheckVolume(0, &severity, &text), 0);
  const std::string check = Take(text);
  EXPECT_EQ(severity, 0) << check;
  LONGLONG length = 0;
  ASSERT_EQ(f.DI_GetPartitionInfo(0, nullptr, &length, nullptr), 0);
  ASSERT_EQ(f.DI_CloseDiskImage(), 0);

  ASSERT_EQ(copied.size(), expected.size());
  ASSERT_GT(copied.size(), 20u);
  for (size_t i = 0; i < copied.size(); ++i) {
    const TEntry &c = copied[i], &e = expected[i];
    SCOPED_TRACE(c.path);
    EXPECT_EQ(c.path, e.path) << "entry " << i;
    EXPECT_EQ(c.attributes, e.attributes);
    EXPECT_EQ(c.size, e.size);
    EXPECT_TRUE(c.bytes == e.bytes);
    if (c.attributes & 0x10) continue;  // folders are made anew either way
    EXPECT_EQ(c.lastWrite, e.lastWrite);
    EXPECT_EQ(c.lastAccess, e.lastAccess);
    // The round trip's creation is the time the host file was made, the copy's its own time.
    EXPECT_GE(c.creation + 20000000ull, before);
    EXPECT_LE(c.creation, after);
  }
  // What a host file keeps of the attributes, and the dates as they were on the source.
  const std::map<std::string, int> attributes = {
      {"\\a.txt", 0x20}, {"\\ro.txt", 0x21}, {"\\hs.txt", 0x20}, {"\\frag.bin", 0x20}};
  for (const TEntry& c : copied) {
    const auto a = attributes.find(c.path);
    if (a != attributes.end()) {
      EXPECT_EQ(c.attributes, a->second) << c.path;
    }
    for (const TEntry& o : original)
      if (o.path == c.path && !(o.attributes & 0x10)) {
        EXPECT_EQ(c.lastWrite, o.lastWrite) << c.path;
        EXPECT_EQ(c.bytes, o.bytes) << c.path;
      }
  }
  // Checked by the tools: a clean volume that holds the tree that went out.
  const ULONGLONG start = ImageDataOffset(direct) + 63 * 512;
  TRun fsck = Sh("dd if='" + direct.string() + "' of='" + (dir / "part.bin").string() +
                 "' bs=1M iflag=skip_bytes,count_bytes skip=" + std::to_string(start) + " count=" +
                 std::to_string(length) + " status=none && fsck.fat -n '" + (dir / "part.bin").string() + "'");
  EXPECT_EQ(fsck.status, 0) << fsck.out;
  fs::create_directories(dir / "mcopy");
  TRun r = Sh(Mtools("mcopy -s -n -i '" + direct.string() + "@@" + std::to_string(start) + "' '::*' '" +
                     (dir / "mcopy").string() + "'"));
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(Tree(dir / "mcopy"), Tree(dir / "out"));
  EXPECT_TRUE(fs::is_directory(dir / "mcopy" / "outer" / "inner"));
}

TEST_F(VolumeCopyTest, ADamagedChainOrACallThatCannotWorkFails) {
  const fs::path source = dir / "source.img";
  MakeSource(source);
  // frag.bin's chain made to run into itself: its first cluster points to itself.
  ASSERT_EQ(Open(source), 0);
  LONGLONG start1 = 0;
  {
    BSTR text = nullptr;
    ASSERT_EQ(f.DI_GetVolumeFormatInfo(1, &text), 0);
    ASSERT_NE(Take(text).find("Type=16"), std::string::npos);
  }
  ASSERT_EQ(f.DI_CloseDiskImage(), 0);
  std::string bytes = ReadBytes(source);
  const size_t data = static_cast<size_t>(ImageDataOffset(source));
  auto le = [&](size_t at, int n) {
    unsigned v = 0;
    for (int i = n - 1; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(bytes[at + i]);
    return v;
  };
  // The second volume's first sector: the second primary entry, or the first logical one.
  for (size_t at = data + 446; at < data + 446 + 64; at += 16) {
    const unsigned type = static_cast<unsigned char>(bytes[at + 4]);
    if (type == 0x05 || type == 0x0F) {
      const size_t ext = data + le(at + 8, 4) * 512ull;
      start1 = static_cast<LONGLONG>(ext - data + le(ext + 446 + 8, 4) * 512ull);
      break;
    }
    if (at > data + 446 && type) {
      start1 = le(at + 8, 4) * 512ll;
      break;
    }
  }
  ASSERT_GT(start1, 0);
  const size_t boot = data + static_cast<size_t>(start1);
  ASSERT_EQ(le(boot + 11, 2), 512u);
  const size_t fat = boot + le(boot + 14, 2) * 512ull;
  const size_t root = fat + le(boot + 16, 1) * le(boot + 22, 2) * 512ull;
  unsigned first = 0;
  for (size_t e = root; e < root + le(boot + 17, 2) * 32ull; e += 32)
    if (bytes.compare(e, 11, "FRAG    BIN") == 0) first = le(e + 26, 2);
  ASSERT_GE(first, 2u);
  bytes[fat + 2 * first] = static_cast<char>(first & 0xFF);
  bytes[fat + 2 * first + 1] = static_cast<char>(first >> 8);
  WriteBytes(source, bytes);

  const fs::path target = dir / "target.img";
  CreateTarget(target, 40 * MiB);
  struct TCase {
    const char* what;
    fs::path source;
    int sourceIndex;
    int code;
  };
  const TCase cases[] = {
      {"a chain that runs into itself", source, 1, ERROR_ARENA_TRASHED},
      {"no such image", dir / "missing.img", 1, ERROR_FILE_NOT_FOUND},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    const int r = CopyVolume(0, c.source, c.sourceIndex, TRUE);
    EXPECT_NE(r, 0);
    EXPECT_EQ(r & 0xFFFF, c.code);
  }
  EXPECT_NE(CopyVolume(0, source, 7, TRUE), 0) << "no such volume in the source";
  EXPECT_NE(CopyVolume(5, source, 1, TRUE), 0) << "no such volume on the disk";
  const std::u16string empty;
  EXPECT_EQ(f.DI_CopyVolumeFiles(0, empty.c_str(), 1, TRUE) & 0xFFFF, ERROR_INVALID_PARAMETER);
  ASSERT_EQ(f.DI_CloseDiskImage(), 0);
  EXPECT_NE(CopyVolume(0, source, 0, TRUE), 0) << "no disk open";
}

}  // namespace test_di_volumecopy
