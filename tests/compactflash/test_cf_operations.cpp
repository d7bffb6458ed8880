// The card operations with the real disk-image library on sparse card files: a generation, the
// image of a card, the direct restore and the restore by repartitioning, and the restores that
// must leave the card alone.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <thread>

#include <sys/stat.h>

#include "compactflash/cftext.h"
#include "platform/files.h"
#include "tests/compactflash/cf_support.h"
#include "tests/support/pausepoint.h"

namespace test_cf_operations {

using namespace cftest;

namespace {

class OperationsTest : public EngineTest {
protected:
  void SetUp() override {
    EngineTest::SetUp();
    ASSERT_TRUE(engine.LoadDiskImageLibrary()) << engine.GetLastErrorText().GetString();
    engine.SetListSource(&source);
    source.targetType = 9;
  }
  TCFModuleEntry Module(const std::string& name, int memory) {
    WriteFile(dir / "mods" / name, "content of " + name);
    TCFModuleEntry e;
    e.path = Win(dir / "mods" / name).c_str();
    e.memoryType = memory;
    return e;
  }
  // Writes a SAFE card from the list source onto disk n.
  void Generate(int disk, unsigned long long cardSize, int s, int d, int u, const std::string& userFolder = "") {
    ASSERT_TRUE(engine.GenerateCF("C:\\x.xcl", disk, cardSize, d > 0, s, d, u, userFolder.c_str(), FALSE))
        << engine.GetLastErrorText().GetString();
  }
  // The lengths of the partitions and the content of one file, read through the library.
  std::vector<unsigned long long> Partitions(int disk) {
    TDIFunctionTable& f = *engine.GetDIFunctions();
    std::vector<unsigned long long> out;
    if (f.DI_OpenDiskImage(disk, FALSE, TRUE) != 0) return out;
    int count = 0;
    f.DI_GetDiskInfo(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count);
    for (int i = 0; i < count; ++i) {
      LONGLONG length = 0;
      f.DI_GetPartitionInfo(i, nullptr, &length, nullptr);
      out.push_back(static_cast<unsigned long long>(length));
    }
    f.DI_CloseDiskImage();
    return out;
  }
  std::string FileOnCard(int disk, int volume, const std::string& path) {
    TDIFunctionTable& f = *engine.GetDIFunctions();
    if (f.DI_OpenDiskImage(disk, FALSE, TRUE) != 0) return "<no disk>";
    const fs::path out = dir / "read.bin";
    fs::remove(out);
    const int r = f.DI_CopyFileFromVolume(volume, CWideText(Win(out).c_str()), CWideText(path.c_str()), TRUE);
    f.DI_CloseDiskImage();
    return r == 0 ? ReadFile(out) : "<missing>";
  }
  // Every entry of every volume of a disk, each folder's entries in its own order: volume, path
  // and attributes, for a file also its size, last write, last access and bytes. The files'
  // creation times (local, as stored) go to *created.
  std::vector<std::string> Entries(int disk, std::vector<ULONGLONG>* created) {
    TDIFunctionTable& f = *engine.GetDIFunctions();
    std::vector<std::string> out;
    if (f.DI_OpenDiskImage(disk, FALSE, TRUE) != 0) return out;
    int count = 0;
    f.DI_GetDiskInfo(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count);
    for (int v = 0; v < count; ++v) Walk(v, "\\", &out, created);
    f.DI_CloseDiskImage();
    return out;
  }
  void Walk(int volume, const CString& folder, std::vector<std::string>* out, std::vector<ULONGLONG>* created) {
    TDIFunctionTable& f = *engine.GetDIFunctions();
    ASSERT_EQ(f.DI_SetCurrentVolumeDir(volume, CWideText(folder)), 0);
    std::vector<CString> names;
    for (BOOL restart = TRUE;; restart = FALSE) {
      BSTR name = nullptr;
      int attributes = 0;
      if (f.DI_FindNextVolumeDirEntry(volume, restart, 0, &name, &attributes) != 0) {
        if (name) SysFreeString(name);
        break;
      }
      names.push_back(TakeSystemString(name));
    }
    for (const CString& name : names) {
      const CString path = folder + name;
      int attributes = 0;
      LONGLONG size = 0;
      FILETIME c{}, a{}, w{};
      ASSERT_EQ(f.DI_GetVolumeDirEntryInfo(volume, CWideText(path), &attributes, &size, &c, &a, &w), 0);
      CString line;
      line.Format("%d %s %02x", volume, path.GetString(), attributes);
      if (attributes & 0x10) {
        out->push_back(line.GetString());
        Walk(volume, path + "\\", out, created);
        continue;
      }
      auto ticks = [](const FILETIME& t) { return static_cast<ULONGLONG>(t.dwHighDateTime) << 32 | t.dwLowDateTime; };
      line.AppendFormat(" %lld %llu %llu ", static_cast<long long>(size), ticks(w), ticks(a));
      std::string bytes(static_cast<size_t>(size), '\0');
      DWORD read = 0;
      EXPECT_EQ(engine.GetReadVolumeFile()(volume, CWideText(path), 0, bytes.data(), static_cast<DWORD>(size), &read), 0);
      out->push_back(line.GetString() + bytes);
      created->push_back(ticks(c));
    }
  }
  static std::string Head(const fs::path& p, size_t n) {
    std::string s = ReadFile(p);
    return s.substr(0, std::min(n, s.size()));
  }

  CFakeListSource source;
};

}  // namespace

TEST_F(OperationsTest, SafeGenerationPlacesTreesAndUserFolder) {
  MakeCard(dir / "card1", 32 * MiB);
  SetDisks("1=" + (dir / "card1").string());
  source.modules = {Module("a.qv", 2), Module("b.qv", 3)};
  WriteFile(dir / "user/docs/readme.txt", "user file");
  Generate(1, 32 * MiB, 10, 5, 4, Win(dir / "user"));
  EXPECT_EQ(Partitions(1).size(), 4u);
  EXPECT_EQ(FileOnCard(1, 1, "\\RPSHD\\USERROM\\00000002.qv"), "content of a.qv");
  EXPECT_EQ(FileOnCard(1, 2, "\\RPSHDS\\SYSROM\\00000003.qv"), "content of b.qv");
  EXPECT_EQ(FileOnCard(1, 3, "\\docs\\readme.txt"), "user file");
  EXPECT_TRUE(TempLeftovers().empty());
}

// The user folder goes onto the card from where it is (the staging holds no names of its files):
// nested folders, a read-only file with its attribute, and a link to a folder not entered.
TEST_F(OperationsTest, TheUserFolderIsReadWhereItIs) {
  MakeCard(dir / "card1", 32 * MiB);
  SetDisks("1=" + (dir / "card1").string());
  WriteFile(dir / "user/a/b/deep.txt", "deep");
  WriteFile(dir / "user/ro.txt", "read only");
  fs::permissions(dir / "user/ro.txt", fs::perms::owner_read | fs::perms::group_read, fs::perm_options::replace);
  WriteFile(dir / "elsewhere/outside.txt", "outside");
  fs::create_directory_symlink(dir / "elsewhere", dir / "user/linked");

  char staging[MAX_PATH] = {};
  ULONGLONG size = 0;
  ASSERT_TRUE(engine.PrepareContent("C:\\x.xcl", TRUE, 32 * MiB, 10, 5, 4, Win(dir / "user").c_str(), FALSE, staging,
                                    &size))
      << engine.GetLastErrorText().GetString();
  std::string stagedUserFiles;
  for (const char* part : {"Part1", "Part3"})
    if (fs::exists(fs::path(staging) / part))
      for (const auto& e : fs::recursive_directory_iterator(fs::path(staging) / part))
        if (e.path().filename() != "LOGFILE.TXT" && !e.is_directory()) stagedUserFiles += e.path().string() + " ";
  engine.ClearStagingDirs(staging, TRUE);
  EXPECT_EQ(stagedUserFiles, "");

  Generate(1, 32 * MiB, 10, 5, 4, Win(dir / "user"));
  EXPECT_EQ(FileOnCard(1, 3, "\\a\\b\\deep.txt"), "deep");
  EXPECT_EQ(FileOnCard(1, 3, "\\ro.txt"), "read only");
  EXPECT_EQ(FileOnCard(1, 3, "\\linked\\outside.txt"), "<missing>");
  TDIFunctionTable& f = *engine.GetDIFunctions();
  ASSERT_EQ(f.DI_OpenDiskImage(1, FALSE, TRUE), 0);
  int attributes = 0;
  EXPECT_EQ(f.DI_GetVolumeDirEntryInfo(3, u"\\ro.txt", &attributes, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(attributes & 0x01, 0x01) << "read-only on the card";
  f.DI_CloseDiskImage();
  EXPECT_EQ(ReadFile(dir / "user/ro.txt"), "read only");
  EXPECT_TRUE(TempLeftovers().empty());
  fs::permissions(dir / "user/ro.txt", fs::perms::owner_write, fs::perm_options::add);
}

TEST_F(OperationsTest, RepartitionRestoreGrowsDataOntoALargerCard) {
  // 32 MiB cards have 4 heads, 48 MiB cards 8: the layout is written anew.
  MakeCard(dir / "card1", 32 * MiB);
  MakeCard(dir / "card2", 48 * MiB);
  SetDisks("1=" + (dir / "card1").string() + ";2=" + (dir / "card2").string());
  source.modules = {Module("a.qv", 2)};
  WriteFile(dir / "user/u.txt", "user");
  Generate(1, 32 * MiB, 10, 5, 4, Win(dir / "user"));
  const std::string image = Win(dir / "card1.img");
  ASSERT_TRUE(engine.CreateImageFromCF(1, image.c_str())) << engine.GetLastErrorText().GetString();
  const auto before = Partitions(1);
  ASSERT_EQ(before.size(), 4u);
  ASSERT_TRUE(engine.RestoreImage(image.c_str(), 2, engine.GetDiskSize(2))) << engine.GetLastErrorText().GetString();
  EXPECT_EQ(engine.GetPhase(), 4) << "the repartition path";
  const auto after = Partitions(2);
  ASSERT_EQ(after.size(), 4u);
  // SYSTEM and USER keep their lengths (up to the cylinder rounding of the larger card).
  EXPECT_NEAR(static_cast<double>(after[0]), static_cast<double>(before[0]), 1.0 * MiB);
  EXPECT_NEAR(static_cast<double>(after[3]), static_cast<double>(before[3]), 1.0 * MiB);
  EXPECT_GT(after[1], before[1] + 6 * MiB);
  EXPECT_EQ(after[1], after[2]);
  EXPECT_EQ(FileOnCard(2, 1, "\\RPSHD\\USERROM\\00000002.qv"), "content of a.qv");
  EXPECT_EQ(FileOnCard(2, 3, "\\u.txt"), "user");
  EXPECT_TRUE(TempLeftovers().empty()) << "no unpacked image, no extraction folder";
}

// With a full format chosen the card's unused space is filled, but the trial format of the new
// layout, which only measures the volumes, writes no more into its sparse file than the volumes'
// tables: the fill of a card's size is left out there, and the choice holds for the card.
TEST_F(OperationsTest, RepartitionRestoreWithAFullFormatFillsTheCardButNotTheTrial) {
  MakeCard(dir / "card1", 32 * MiB);
  MakeCard(dir / "card2", 48 * MiB);
  SetDisks("1=" + (dir / "card1").string() + ";2=" + (dir / "card2").string());
  source.modules = {Module("a.qv", 2)};
  Generate(1, 32 * MiB, 10, 5, 4);
  const std::string image = Win(dir / "card1.img");
  ASSERT_TRUE(engine.CreateImageFromCF(1, image.c_str())) << engine.GetLastErrorText().GetString();
  engine.SetImageClean(FALSE);  // not quick: a full format
  testsupport::HeldPausePoint trial("cf-restore-trial-formatted");
  trial.HoldHere();
  std::atomic<bool> ended{false};
  long long trialBytes = -1;
  std::thread watcher([&] {
    if (trial.WaitReached([&] { return ended.load(); })) {
      // The trial file goes to the temporary folder or, as it asks for room, its Temp folder.
      for (auto& e : fs::recursive_directory_iterator(dir / "tmp")) {
        const std::string n = e.path().filename().string();
        struct stat st;
        if (n.size() > 9 && n.compare(n.size() - 9, 9, "Temp3.tmp") == 0 && stat(e.path().c_str(), &st) == 0)
          trialBytes = static_cast<long long>(st.st_blocks) * 512;
      }
    }
    trial.Release();
  });
  const bool restored = engine.RestoreImage(image.c_str(), 2, engine.GetDiskSize(2));
  ended = true;
  watcher.join();
  ASSERT_TRUE(restored) << engine.GetLastErrorText().GetString();
  EXPECT_EQ(engine.GetPhase(), 4) << "the repartition path";
  ASSERT_GE(trialBytes, 0) << "no trial file while the trial was held";
  EXPECT_LT(trialBytes, static_cast<long long>(4 * MiB)) << "the trial's sparse file was filled";
  // The card itself got the full format: its unused space holds the fill byte.
  const std::string card = ReadFile(dir / "card2");
  ASSERT_EQ(card.size(), 48 * MiB);
  EXPECT_EQ(card.substr(47 * MiB, 4096), std::string(4096, static_cast<char>(0xCD)));
  EXPECT_EQ(FileOnCard(2, 1, "\\RPSHD\\USERROM\\00000002.qv"), "content of a.qv");
  EXPECT_TRUE(TempLeftovers().empty());
}

// The restore by repartitioning copies the image's files onto the card inside the library; bound
// through a borrowed table (no such copy), the engine goes through a host folder. Both give the
// same card: the same entries in the same order, attributes, sizes, dates and bytes.
TEST_F(OperationsTest, RepartitionRestoreInsideTheLibraryGivesTheCardOfTheHostFolder) {
  MakeCard(dir / "card1", 32 * MiB);
  MakeCard(dir / "card2", 48 * MiB);
  MakeCard(dir / "card3", 48 * MiB);
  SetDisks("1=" + (dir / "card1").string() + ";2=" + (dir / "card2").string() + ";3=" + (dir / "card3").string());
  source.modules = {Module("a.qv", 2), Module("b.qv", 3)};
  WriteFile(dir / "user/docs/readme.txt", "user file");
  std::string big(300000, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + i / 1000);
  WriteFile(dir / "user/docs/deeper/big.bin", big);
  WriteFile(dir / "user/ro.txt", "read only");
  fs::create_directories(dir / "user/empty/inner");
  fs::last_write_time(dir / "user/docs/readme.txt", fs::last_write_time(dir / "user/docs/readme.txt") - std::chrono::hours(24 * 400));
  fs::permissions(dir / "user/ro.txt", fs::perms::owner_read, fs::perm_options::replace);
  Generate(1, 32 * MiB, 10, 5, 4, Win(dir / "user"));
  fs::permissions(dir / "user/ro.txt", fs::perms::owner_write, fs::perm_options::add);
  const std::string image = Win(dir / "card1.img");
  ASSERT_TRUE(engine.CreateImageFromCF(1, image.c_str())) << engine.GetLastErrorText().GetString();

  ASSERT_NE(engine.GetCopyVolumeFiles(), nullptr);
  const time_t t0 = time(nullptr);
  ASSERT_TRUE(engine.RestoreImage(image.c_str(), 2, engine.GetDiskSize(2))) << engine.GetLastErrorText().GetString();
  const time_t t1 = time(nullptr);
  EXPECT_EQ(engine.GetPhase(), 4) << "the repartition path";
  EXPECT_TRUE(TempLeftovers().empty()) << "no unpacked image left";
  TDIFunctionTable table = *engine.GetDIFunctions();
  {
    CCFEngine viaHost;
    viaHost.SetSilent(TRUE);
    viaHost.UseFunctionTableForTest(&table);
    ASSERT_EQ(viaHost.GetCopyVolumeFiles(), nullptr);
    ASSERT_TRUE(viaHost.RestoreImage(image.c_str(), 3, viaHost.GetDiskSize(3))) << viaHost.GetLastErrorText().GetString();
    EXPECT_EQ(viaHost.GetPhase(), 4);
  }
  std::vector<ULONGLONG> created, createdViaHost;
  const std::vector<std::string> entries = Entries(2, &created);
  EXPECT_GT(entries.size(), 10u);
  EXPECT_TRUE(entries == Entries(3, &createdViaHost));
  for (const char* expected : {"3 \\ro.txt 21 ", "3 \\empty\\inner 10"}) {
    bool found = false;
    for (const std::string& e : entries) found = found || e.rfind(expected, 0) == 0;
    EXPECT_TRUE(found) << expected;
  }
  // Made by the restore, as the host files were.
  struct tm local {};
  localtime_r(&t0, &local);
  const ULONGLONG from = (static_cast<ULONGLONG>(t0 + local.tm_gmtoff) + 11644473600ull - 2) * 10000000ull;
  const ULONGLONG to = (static_cast<ULONGLONG>(t1 + local.tm_gmtoff) + 11644473600ull + 2) * 10000000ull;
  for (ULONGLONG c : created) {
    EXPECT_GE(c, from);
    EXPECT_LE(c, to);
  }
}

TEST_F(OperationsTest, SameGeometryTakesTheDirectPathEvenFromAFileInUse) {
  // 20 and 24 MiB cards share the geometry 4 x 32.
  MakeCard(dir / "card1", 20 * MiB);
  MakeCard(dir / "card2", 24 * MiB);
  SetDisks("1=" + (dir / "card1").string() + ";2=" + (dir / "card2").string());
  Generate(1, 20 * MiB, 8, 0, 0);
  const std::string image = Win(dir / "small.img");
  ASSERT_TRUE(engine.CreateImageFromCF(1, image.c_str()));
  // Another program holds the image: the restore works on a private copy and removes it.
  HANDLE holder = CreateFile(image.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(engine.RestoreImage(image.c_str(), 2, engine.GetDiskSize(2))) << engine.GetLastErrorText().GetString();
  CloseHandle(holder);
  EXPECT_EQ(engine.GetPhase(), 5) << "the direct path";
  EXPECT_EQ(Head(dir / "card2", 1 << 20) == Head(dir / "card1", 1 << 20), true) << "the card holds the image";
  EXPECT_TRUE(TempLeftovers().empty());
}

TEST_F(OperationsTest, ACardSmallerThanTheImageIsLeftAlone) {
  MakeCard(dir / "small", 32 * MiB);
  MakeCard(dir / "large", 48 * MiB);
  SetDisks("1=" + (dir / "small").string() + ";2=" + (dir / "large").string());
  Generate(2, 48 * MiB, 20, 5, 4);
  const std::string large = Win(dir / "large.img");
  ASSERT_TRUE(engine.CreateImageFromCF(2, large.c_str()));
  EXPECT_FALSE(engine.RestoreImage(large.c_str(), 1, engine.GetDiskSize(1)));
  const std::string text =
      "Die aktuelle CF ist zu klein, um das Image wiederherzustellen:\n\nAktuelle CF: \t33554432 Byte\nBenötigt: \t\t";
  EXPECT_EQ(std::string(engine.GetLastErrorText()).substr(0, text.size()), text);
  EXPECT_EQ(Head(dir / "small", 4 << 20), std::string(4 << 20, '\0')) << "nothing written";
  EXPECT_TRUE(TempLeftovers().empty());
}

TEST_F(OperationsTest, AnImageOfAnotherSystemIsNotRepartitioned) {
  MakeCard(dir / "small", 32 * MiB);
  MakeCard(dir / "other", 48 * MiB);
  SetDisks("1=" + (dir / "small").string() + ";3=" + (dir / "other").string());
  // Another system's boot code: only the direct path could restore it.
  TBootLoader none;
  none.type = CF_BOOT_NONE;
  engine.SetBootLoader(none);
  Generate(1, 32 * MiB, 10, 5, 4);
  const std::string foreign = Win(dir / "foreign.img");
  ASSERT_TRUE(engine.CreateImageFromCF(1, foreign.c_str()));
  EXPECT_FALSE(engine.RestoreImage(foreign.c_str(), 3, engine.GetDiskSize(3)));
  EXPECT_EQ(engine.GetLastErrorText().Find("Fehler beim Wiederherstellen der ausgewählten Abbilddatei"), 0);
  EXPECT_EQ(Head(dir / "other", 4 << 20), std::string(4 << 20, '\0')) << "nothing erased";
  EXPECT_TRUE(TempLeftovers().empty());
}

// An image whose partition holds no FAT volume (another system's partition type, no boot sector)
// is not restored by repartitioning: the text names the partition and what it lacks, and the
// larger card is left alone.
TEST_F(OperationsTest, AnImagePartitionWithoutAFatVolumeIsNamed) {
  MakeCard(dir / "card1", 32 * MiB);
  MakeCard(dir / "card2", 48 * MiB);
  SetDisks("1=" + (dir / "card1").string() + ";2=" + (dir / "card2").string());
  Generate(1, 32 * MiB, 10, 5, 4);
  {
    // The second partition becomes a type 0x83 partition without a volume.
    std::fstream card(dir / "card1", std::ios::in | std::ios::out | std::ios::binary);
    unsigned char entry[16] = {};
    card.seekg(446 + 16);
    card.read(reinterpret_cast<char*>(entry), 16);
    const unsigned long long start = entry[8] | entry[9] << 8 | entry[10] << 16 | static_cast<unsigned long long>(entry[11]) << 24;
    card.seekp(446 + 16 + 4);
    card.put(static_cast<char>(0x83));
    card.seekp(static_cast<std::streamoff>(start * 512));
    const std::string zeros(4096, '\0');
    card.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
  }
  const std::string image = Win(dir / "card1.img");
  ASSERT_TRUE(engine.CreateImageFromCF(1, image.c_str())) << engine.GetLastErrorText().GetString();
  EXPECT_FALSE(engine.RestoreImage(image.c_str(), 2, engine.GetDiskSize(2)));
  EXPECT_STREQ(engine.GetLastErrorText().GetString(),
               "Partition 2 des Images (Typ 83) enthält kein FAT-Dateisystem: das Image kann nicht auf eine CF "
               "anderer Größe übertragen werden. Die CF wurde nicht verändert.");
  EXPECT_EQ(Head(dir / "card2", 4 << 20), std::string(4 << 20, '\0')) << "nothing written";
  EXPECT_TRUE(TempLeftovers().empty());
}

}  // namespace test_cf_operations
