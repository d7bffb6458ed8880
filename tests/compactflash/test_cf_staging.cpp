// Content staging and the order of library calls of the operations, over a recording table:
// module trees and their numbering, markers, partition presets, boot loaders, the SYSTEM limit of
// boot-ROM targets, missing and cancelled module lists, phases, cancel and clean-up.
#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "tests/compactflash/cf_support.h"
#include "tests/compactflash/fake_ditable.h"

namespace test_cf_staging {

using namespace cftest;

namespace {

// Runs the engine against a table of fake library functions, so that the tests can read from
// g_Fake which calls were made, with which arguments and in which phase. No disk image is written;
// only the staging folders and module files exist on the host.
class StagingTest : public EngineTest {
protected:
  // g_Fake is global and outlives a test, so it is replaced whole before the engine gets the
  // table; otherwise the calls and forced results of the previous test would count in this one.
  // Some tests exchange entries of table after this point and count on the engine calling the new
  // ones.
  void SetUp() override {
    EngineTest::SetUp();
    g_Fake = TFakeDisk();
    g_Fake.engine = &engine;
    table = MakeFakeTable();
    engine.UseFunctionTableForTest(&table);
    engine.SetListSource(&source);
  }
  // The engine belongs to the test and the fake does not, so the fake's pointer is cleared before
  // the base class tears down. The developer mode is global as well and goes back to FALSE for the
  // next test.
  void TearDown() override {
    g_Fake.engine = nullptr;
    g_DeveloperMode = FALSE;
    EngineTest::TearDown();
  }
  // The entry refers to a real file below dir/mods, since staging links or copies it. In the trees
  // expected below, memory 2 lands in USERROM and 3 in SYSROM, while 0 stands for USERRAM. A
  // second call with the same name overwrites the first file.
  TCFModuleEntry Module(const std::string& name, int memory, const std::string& content = "module") {
    WriteFile(dir / "mods" / name, content);
    TCFModuleEntry e;
    e.path = Win(dir / "mods" / name).c_str();
    e.memoryType = memory;
    return e;
  }
  // Gives paths relative to root, sorted because a directory walk has no fixed order and the tests
  // compare whole lists. Folders themselves are not listed, so an empty folder goes unnoticed. A
  // root that does not exist gives an empty list.
  std::vector<std::string> Files(const fs::path& root) const {
    std::vector<std::string> out;
    if (!fs::exists(root)) return out;
    for (auto& e : fs::recursive_directory_iterator(root))
      if (e.is_regular_file()) out.push_back(fs::relative(e.path(), root).string());
    std::sort(out.begin(), out.end());
    return out;
  }

  // The engine is given the address of this member, so it has to live as long as the engine may
  // call the library.
  TDIFunctionTable table;
  CFakeListSource source;
};

}  // namespace

// File names are the start number plus the position in the module list, and a module that is not
// copied still uses up its number: a, b, c and d get 3, 4, 5 and 6, so 00000005 appears nowhere.
// With SAFE on, Part1/RPSHD and Part2/RPSHDS receive the same modules.
TEST_F(StagingTest, SafeTreesOfATargetWithFiveMemoriesAreNumberedFromThree) {
  CArray<TCFModuleEntry> modules;
  modules.Add(Module("a.qv", 2));
  modules.Add(Module("b.qv", 3));
  modules.Add(Module("c.qv", 0));  // USERRAM: numbered, not copied
  modules.Add(Module("d.qv", 2));
  const fs::path s = dir / "stage";
  fs::create_directories(s);
  ASSERT_TRUE(engine.BuildModuleTrees(modules, TRUE, 3, Win(s).c_str(), FALSE));
  // Listed in the sort order of Files(). Each memory folder has a LOGFILE.TXT, also those without
  // a module, such as PERMMEM and REMMEM.
  const std::vector<std::string> expect = {
      "Part1/RPSHD/PERMMEM/LOGFILE.TXT",    "Part1/RPSHD/REMMEM/LOGFILE.TXT",  "Part1/RPSHD/SYSROM/00000004.qv",
      "Part1/RPSHD/SYSROM/LOGFILE.TXT",     "Part1/RPSHD/USERRAM/LOGFILE.TXT", "Part1/RPSHD/USERROM/00000003.qv",
      "Part1/RPSHD/USERROM/00000006.qv",    "Part1/RPSHD/USERROM/LOGFILE.TXT", "Part2/RPSHDS/PERMMEM/LOGFILE.TXT",
      "Part2/RPSHDS/REMMEM/LOGFILE.TXT",    "Part2/RPSHDS/SYSROM/00000004.qv", "Part2/RPSHDS/SYSROM/LOGFILE.TXT",
      "Part2/RPSHDS/USERRAM/LOGFILE.TXT",   "Part2/RPSHDS/USERROM/00000003.qv", "Part2/RPSHDS/USERROM/00000006.qv",
      "Part2/RPSHDS/USERROM/LOGFILE.TXT",
  };
  EXPECT_EQ(Files(s), expect);
  EXPECT_EQ(ReadFile(s / "Part1/RPSHD/USERRAM/LOGFILE.TXT"), "C");
  EXPECT_EQ(ReadFile(s / "Part2/RPSHDS/USERROM/00000006.qv"), "module");
  // Staged by reference: both trees name the user's file, which stays as it was.
  EXPECT_EQ(fs::hard_link_count(dir / "mods" / "a.qv"), 3u);
  // The link count of 3 is the user's own name plus one link in each of the two trees. As the
  // links share one file, a write through a staged name would show up here.
  EXPECT_EQ(ReadFile(dir / "mods" / "a.qv"), "module");
}

// The target type decides which memory folders exist and where the numbering starts; SAFE decides
// how the trees are spread. Type 1 gets no files at all. Type 13 without SAFE gets both trees
// below Part0, type 9 with SAFE gets one each in Part1 and Part2. Both number from 2, unlike type
// 3 above.
TEST_F(StagingTest, TreeLayoutByTargetType) {
  struct {
    int type;
    BOOL safe;
    std::vector<std::string> files;
  } cases[] = {
      {1, FALSE, {}},
      {13, FALSE,
       {"Part0/RPSHD/PERMMEM/LOGFILE.TXT", "Part0/RPSHD/SYSROM/LOGFILE.TXT", "Part0/RPSHD/USERROM/00000002.qv",
        "Part0/RPSHD/USERROM/LOGFILE.TXT", "Part0/RPSHDS/PERMMEM/LOGFILE.TXT", "Part0/RPSHDS/SYSROM/LOGFILE.TXT",
        "Part0/RPSHDS/USERROM/00000002.qv", "Part0/RPSHDS/USERROM/LOGFILE.TXT"}},
      {9, TRUE,
       {"Part1/RPSHD/SYSROM/LOGFILE.TXT", "Part1/RPSHD/USERROM/00000002.qv", "Part1/RPSHD/USERROM/LOGFILE.TXT",
        "Part2/RPSHDS/SYSROM/LOGFILE.TXT", "Part2/RPSHDS/USERROM/00000002.qv", "Part2/RPSHDS/USERROM/LOGFILE.TXT"}},
  };
  for (auto& c : cases) {
    CArray<TCFModuleEntry> modules;
    modules.Add(Module("m.qv", 2));
    // A folder for each type, because files left by one case would otherwise appear in the list of
    // the next.
    const fs::path s = dir / ("stage" + std::to_string(c.type));
    fs::create_directories(s);
    ASSERT_TRUE(engine.BuildModuleTrees(modules, c.safe, c.type, Win(s).c_str(), FALSE));
    EXPECT_EQ(Files(s), c.files) << "target type " << c.type;
  }
}

// The last argument of BuildModuleTrees asks for stripping. The content here is no module file,
// yet the call must succeed and still stage the file. A hard link would not do in this case,
// because changing the staged file would change the user's file too.
TEST_F(StagingTest, StrippingWorksOnTheCopyAndNeverWritesTheUsersFile) {
  CArray<TCFModuleEntry> modules;
  modules.Add(Module("x.QV", 2, "not really a module file"));
  const fs::path src = dir / "mods/x.QV";
  fs::permissions(src, fs::perms::owner_read | fs::perms::group_read);
  // Comparing the time as well as the content also catches a rewrite with the same bytes.
  const auto before = fs::last_write_time(src);
  const fs::path s = dir / "stage";
  fs::create_directories(s);
  ASSERT_TRUE(engine.BuildModuleTrees(modules, FALSE, 9, Win(s).c_str(), TRUE));
  EXPECT_EQ(ReadFile(src), "not really a module file");
  EXPECT_EQ(fs::last_write_time(src), before);
  EXPECT_TRUE(fs::exists(dir / "mods/x.QV")) << "no backup dance around the user's file";
  EXPECT_FALSE(fs::exists(dir / "mods/x.QV.bak"));
  EXPECT_TRUE(fs::exists(s / "Part0/RPSHDS/USERROM/00000002.qv"));
}

// The library reads presets by partition index, and a size of 0 closes the list. Indexes leave no
// gaps: USER is partition 1 when there is no DATA pair and partition 3 when there is one. Sizes go
// in as MB and come out as bytes, so 100 becomes 100 * 1048576 = 104857600. Only USER gets a FAT
// configuration.
TEST_F(StagingTest, PresetsEndTheListAfterTheLastPartition) {
  struct {
    int s, d, u;
    std::vector<std::string> calls;
  } cases[] = {
      {100, 0, 50,
       {"PresetPartitionSize(0,104857600)", "PresetVolumeName(0,SYSTEM)", "PresetPartitionSize(1,52428800)",
        "PresetVolumeName(1,USER)", "PresetVolumeFatConf(1,0,1,1,2,0,10752)", "PresetPartitionSize(2,0)"}},
      {100, 20, 0,
       {"PresetPartitionSize(0,104857600)", "PresetVolumeName(0,SYSTEM)", "PresetPartitionSize(1,20971520)",
        "PresetVolumeName(1,DATA1)", "PresetPartitionSize(2,20971520)", "PresetVolumeName(2,DATA2)",
        "PresetPartitionSize(3,0)"}},
      {100, 20, 30,
       {"PresetPartitionSize(0,104857600)", "PresetVolumeName(0,SYSTEM)", "PresetPartitionSize(1,20971520)",
        "PresetVolumeName(1,DATA1)", "PresetPartitionSize(2,20971520)", "PresetVolumeName(2,DATA2)",
        "PresetPartitionSize(3,31457280)", "PresetVolumeName(3,USER)", "PresetVolumeFatConf(3,0,1,1,2,0,10752)",
        "PresetPartitionSize(4,0)"}},
  };
  for (auto& c : cases) {
    // The fake keeps adding to one list, so the calls of the previous case have to go first.
    g_Fake.calls.clear();
    ULONGLONG size = 0;
    ASSERT_TRUE(engine.PresetPartitions(512ull << 20, FALSE, c.s, c.d, c.u, &size));
    std::vector<std::string> presets;
    for (const auto& call : g_Fake.calls)
      if (call.name.rfind("Preset", 0) == 0) presets.push_back(call.name + "(" + call.args + ")");
    EXPECT_EQ(presets, c.calls) << c.s << "/" << c.d << "/" << c.u;
    // The geometry follows from the 512 MiB card size alone and is therefore the same for all
    // three partition layouts.
    EXPECT_EQ(g_Fake.Calls("SetDiskGeometry"), std::vector<std::string>{"SetDiskGeometry(16,63,512)"});
  }
}

// Three kinds of loader: the default one has its code adjusted from a file, the WinCE one needs
// only a template number and no adjusting, and a named user loader needs two files in the binary
// folder, <name>_BootLoader.dat and <name>_MBR.dat.
TEST_F(StagingTest, BootLoaderInstallation) {
  TBootLoader vx;  // type 6 by default
  engine.SetBootLoader(vx);
  ASSERT_TRUE(engine.InstallBootLoader());
  EXPECT_EQ(engine.GetBootTemplate(), 256);
  ASSERT_EQ(g_Fake.Calls("AdjustLoaderCode").size(), 1u);
  EXPECT_NE(g_Fake.Calls("AdjustLoaderCode")[0].find("AdjustLoaderCode(1,"), std::string::npos);
  EXPECT_NE(g_Fake.Calls("AdjustLoaderCode")[0].find("\\VxWorks_BootLoader_V141.dat"), std::string::npos);

  g_Fake.calls.clear();
  TBootLoader wince;
  wince.type = CF_BOOT_WINCE_41;
  engine.SetBootLoader(wince);
  ASSERT_TRUE(engine.InstallBootLoader());
  EXPECT_EQ(engine.GetBootTemplate(), 3);
  EXPECT_TRUE(g_Fake.Calls("AdjustLoaderCode").empty());

  // A user loader whose MBR file is missing from the binary folder.
  g_BinDirectory = Win(dir / "bin").c_str();
  fs::create_directories(dir / "bin");
  WriteFile(dir / "bin/Own_BootLoader.dat", std::string(512, '\0'));
  TBootLoader own;
  own.type = CF_BOOT_USER_NAMED;
  std::strcpy(own.name, "Own");
  engine.SetBootLoader(own);
  // Own_BootLoader.dat is there, so the failure and its text must come from the MBR file alone.
  EXPECT_FALSE(engine.InstallBootLoader());
  EXPECT_EQ(std::string(engine.GetLastErrorText()),
            "BootLoader-Datei \"" + Win(dir / "bin") + "\\Own_MBR.dat\" existiert nicht.");
  WriteFile(dir / "bin/Own_MBR.dat", std::string(512, '\0'));
  g_Fake.calls.clear();
  EXPECT_TRUE(engine.InstallBootLoader());
  // With both files present there are two adjusting calls, against one for the default loader.
  EXPECT_EQ(g_Fake.Calls("AdjustLoaderCode").size(), 2u);
}

// 1024 MB for SYSTEM is over the limit of 1020 for target type 3. The refusal must leave no
// staging folder behind, because the caller gets no content to clear.
TEST_F(StagingTest, BootRomTargetsKeepSystemAt1020MBOutsideTheDeveloperMode) {
  source.targetType = 3;
  char staging[MAX_PATH] = {};
  ULONGLONG size = 0;
  EXPECT_FALSE(engine.PrepareContent("C:\\x.xcl", TRUE, 0, 1024, 10, 0, "", FALSE, staging, &size));
  EXPECT_EQ(engine.GetLastErrorText().Find("Die SYSTEM-Partition darf nicht größer als 1020 MB sein."), 0);
  EXPECT_TRUE(TempLeftovers().empty());
  // Another target with the same sizes is not limited (its SYSTEM needs no boot ROM).
  source.targetType = 9;
  EXPECT_TRUE(engine.PrepareContent("C:\\x.xcl", TRUE, 0, 1024, 10, 0, "", FALSE, staging, &size))
      << engine.GetLastErrorText().GetString();
  // After a success the staging folder belongs to the caller, who has to clear it.
  engine.ClearStagingDirs(staging, TRUE);
}

// PrepareContent returns TRUE although the error text is set, so a caller cannot take a text as
// proof of failure. The modules that were found are still staged.
TEST_F(StagingTest, MissingModulesMarkTheErrorTextAndTheStagingGoesOn) {
  source.targetType = 9;
  source.missing = TRUE;
  source.modules = {Module("a.qv", 2)};
  char staging[MAX_PATH] = {};
  ULONGLONG size = 0;
  ASSERT_TRUE(engine.PrepareContent("C:\\x.xcl", FALSE, 0, 100, 0, 0, "", FALSE, staging, &size));
  EXPECT_STREQ(engine.GetLastErrorText(), "CFGenerate FEHLGESCHLAGEN");
  EXPECT_TRUE(fs::exists(Host(staging) / "Part0/RPSHD/USERROM/00000002.qv"));
  engine.ClearStagingDirs(staging, TRUE);
  EXPECT_TRUE(TempLeftovers().empty());
}

// The folder is open to its owner only and lies directly in the temporary folder. The second run
// starts while the first folder still exists, so a fixed name would collide here.
TEST_F(StagingTest, StagingIsAFreshPrivateFolderAndKeepTempFilesKeepsIt) {
  source.targetType = 9;
  char staging[MAX_PATH] = {};
  ULONGLONG size = 0;
  ASSERT_TRUE(engine.PrepareContent("C:\\x.xcl", FALSE, 0, 100, 0, 0, "", FALSE, staging, &size));
  const fs::path host = Host(staging);
  struct stat st;
  ASSERT_EQ(::stat(host.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(host.parent_path(), dir / "tmp");
  char second[MAX_PATH] = {};
  ASSERT_TRUE(engine.PrepareContent("C:\\x.xcl", FALSE, 0, 100, 0, 0, "", FALSE, second, &size));
  EXPECT_STRNE(staging, second) << "two runs never share a staging folder";
  engine.ClearStagingDirs(second, TRUE);
  engine.ClearStagingDirs(staging, TRUE);
}

// One way to cancel for each case: the list source reports it before any copying, or the fake
// cancels the engine from inside the copy call.
struct TCancelCase {
  const char* what;
  ECFModuleList moduleListResult;
  bool cancelDuringCopy;
};

// A cancel looks like a failure by its return value. Callers tell the two apart by IsCancelled()
// and by the empty error text, so both are checked together with the clean-up.
TEST_F(StagingTest, CancelLeavesNoStagingAndNoMessage) {
  const TCancelCase cases[] = {{"module list cancelled", ECFModuleList::Cancelled, false},
                                 {"cancel while copying", ECFModuleList::Done, true}};
  for (const TCancelCase& c : cases) {
    g_Fake.calls.clear();
    source.targetType = 9;
    source.moduleListResult = c.moduleListResult;
    g_Fake.cancelDuringCopy = c.cancelDuringCopy;
    EXPECT_FALSE(engine.GenerateCF("C:\\x.xcl", 1, 512ull << 20, FALSE, 100, 0, 0, "", FALSE)) << c.what;
    EXPECT_TRUE(engine.IsCancelled()) << c.what;
    EXPECT_STREQ(engine.GetLastErrorText(), "") << c.what;
    EXPECT_TRUE(TempLeftovers().empty()) << c.what;
    // Checked only for the cancel during copying, where library calls have surely been recorded;
    // back() on an empty list would be undefined.
    if (c.cancelDuringCopy) EXPECT_EQ(g_Fake.Names().back(), "CloseDiskImage") << c.what;
  }
}

// A card goes through phase 1 while the disk is created and phase 2 while files are copied; an
// image file adds phase 3 for saving. In both runs the temporary files must be gone at the end.
TEST_F(StagingTest, GenerationPhasesAndCallOrder) {
  source.targetType = 9;
  ASSERT_TRUE(engine.GenerateCF("C:\\x.xcl", 1, 512ull << 20, TRUE, 100, 20, 30, "", FALSE));
  EXPECT_EQ(g_Fake.PhaseOf("CreateDiskImage"), 1);
  EXPECT_EQ(g_Fake.PhaseOf("CopyFilesToDiskImage"), 2);
  EXPECT_EQ(g_Fake.Calls("CreateDiskImage")[0].find("CreateDiskImage(1,0,"), 0u);
  // One copy call carries several staged folders: Part0 is followed by further entries, and Part2
  // is the last one before the closing arguments.
  const std::string copy = g_Fake.Calls("CopyFilesToDiskImage")[0];
  EXPECT_NE(copy.find("\\Part0\\*|1:\\*/"), std::string::npos) << copy;
  EXPECT_NE(copy.find("\\Part2\\*,1,1)"), std::string::npos) << copy;
  EXPECT_EQ(g_Fake.Names().back(), "CloseDiskImage");
  EXPECT_TRUE(TempLeftovers().empty());

  // Without this, PhaseOf and the first recorded calls could still refer to the card generated
  // above.
  g_Fake.calls.clear();
  const std::string image = Win(dir / "out.img");
  ASSERT_TRUE(engine.GenerateImageFile("C:\\x.xcl", image.c_str(), FALSE, 100, 0, 0, "", FALSE));
  EXPECT_EQ(g_Fake.PhaseOf("CreateDiskImage"), 1);
  EXPECT_EQ(g_Fake.PhaseOf("CopyFilesToDiskImage"), 2);
  EXPECT_EQ(g_Fake.PhaseOf("SaveDiskImage"), 3);
  EXPECT_EQ(g_Fake.Calls("SaveDiskImage"), std::vector<std::string>{"SaveDiskImage(" + image + ",2,1)"});
  // The temporary image is a private file of its own name, gone afterwards.
  const std::string temp = g_Fake.Calls("SetImageFilename")[0];
  EXPECT_EQ(temp.find("\\Temp1.tmp)"), std::string::npos) << temp;
  EXPECT_TRUE(TempLeftovers().empty());
}

// The limit is inclusive: 4294967296 bytes, exactly 4 GiB, still use mode 2, and one byte more
// switches to mode 0.
TEST_F(StagingTest, ImagesOfCardsAbove4GiBAreStored) {
  struct {
    long long size;
    int mode;
  } cases[] = {{4294967296ll, 2}, {4294967297ll, 0}, {64ll << 20, 2}};
  for (auto& c : cases) {
    g_Fake.calls.clear();
    g_Fake.size = c.size;
    ASSERT_TRUE(engine.CreateImageFromCF(1, "C:\\x.img"));
    EXPECT_EQ(g_Fake.Calls("SaveDiskImage"),
              std::vector<std::string>{"SaveDiskImage(C:\\x.img," + std::to_string(c.mode) + ",1)"})
        << c.size;
    // Reading a card into an image has its own phase count, so saving is phase 1 here and not 3 as
    // in a generation.
    EXPECT_EQ(g_Fake.PhaseOf("SaveDiskImage"), 1);
  }
}

// The disk must be closed on each way out, even when opening it was what failed. The system error
// number sits in the low bits of the library's code: 0x80080000 | 5 is reported as error 5.
TEST_F(StagingTest, EveryFailedOrCancelledCallClosesTheDisk) {
  const int failure = static_cast<int>(0x80080000u | 5u);
  struct {
    const char* what;
    // Selects which of the fake's results is forced, so one loop can make different library calls
    // fail.
    int TFakeDisk::*result;
    int value;
  } cases[] = {
      {"open of the card fails", &TFakeDisk::openResult, failure},
      {"saving fails", &TFakeDisk::saveResult, failure},
      {"partitioning fails", &TFakeDisk::createResult, failure},
  };
  for (auto& c : cases) {
    // The new fake also drops the failure forced by the case before, and with it the engine
    // pointer, which has to be set again.
    g_Fake = TFakeDisk();
    g_Fake.engine = &engine;
    g_Fake.*(c.result) = c.value;
    if (c.result == &TFakeDisk::createResult)
      EXPECT_FALSE(engine.CreatePartitionsOnly(1, 512ull << 20, FALSE, 100, 0, 0)) << c.what;
    else
      EXPECT_FALSE(engine.CreateImageFromCF(1, "C:\\x.img")) << c.what;
    EXPECT_EQ(engine.GetLastErrorText().Find("Betriebssystemfehler Nr 5 aufgetreten."), 0) << c.what;
    ASSERT_FALSE(g_Fake.calls.empty()) << c.what;
    EXPECT_EQ(g_Fake.Names().back(), "CloseDiskImage") << c.what;
  }
  // A cancelled partitioning closes the disk too and says nothing.
  g_Fake = TFakeDisk();
  g_Fake.engine = &engine;
  g_Fake.createResult = static_cast<int>(0x80080000u | 1223u);
  // A lambda turns into a plain function pointer only without captures, hence the way to the
  // engine through g_Fake. Cancelling inside the call imitates a user who stops while the library
  // is working.
  table.DI_CreateDiskImage = [](int, BOOL, DWORD, DWORD, int) {
    g_Fake.engine->Cancel();
    Record("CreateDiskImage");
    return static_cast<int>(0x80080000u | 1223u);
  };
  EXPECT_FALSE(engine.CreatePartitionsOnly(1, 512ull << 20, FALSE, 100, 0, 0));
  EXPECT_STREQ(engine.GetLastErrorText(), "");
  EXPECT_EQ(g_Fake.Names().back(), "CloseDiskImage");
  EXPECT_EQ(g_Fake.PhaseOf("CreateDiskImage"), 1);
}

// The same shortage gets different texts. Code 112 while saving names the image file being
// written, and while partitioning it blames the partition sizes; code 39 names the host file that
// stands for the card. Callers see only the text, so the wrong one would send the user to the
// wrong disk.
TEST_F(StagingTest, AFullHostDiskIsToldAsSuchAndAFullCardKeepsItsText) {
  const int full = static_cast<int>(0x80080000u | 112u);
  // The library's code for a write that found the host file system under the card's file full.
  const int hostFull = static_cast<int>(0x80080000u | 39u);
  // Only disk 1 is mapped to a file, which leaves disk 7 in the last case without one.
  SetDisks("1=" + (dir / "karte1.img").string());
  const std::string card = Win(dir / "karte1.img");
  struct {
    const char* what;
    int TFakeDisk::*result;
    int code;
    std::string text;
    int disk = 1;
  } cases[] = {
      {"the image file of a card on a full host disk", &TFakeDisk::saveResult, full,
       "Zu wenig freier Speicher!\nDer Datenträger, auf den \"C:\\Bilder\\karte.img\" geschrieben wird, ist voll."},
      {"partitions of a card", &TFakeDisk::createResult, full,
       "Zu wenig freier Speicher!\nStellen Sie sicher, dass die Partitionen nicht kleiner sind als die Größe der "},
      {"a card whose file lies on a full host disk", &TFakeDisk::createResult, hostFull,
       "Zu wenig freier Speicher!\nDer Datenträger, auf den \"" + card + "\" geschrieben wird, ist voll."},
      // A disk the library reaches that this program's disk table does not name: its device name.
      {"a disk of no file this program knows", &TFakeDisk::createResult, hostFull,
       "Zu wenig freier Speicher!\nDer Datenträger, auf den \"\\\\.\\PhysicalDrive7\" geschrieben wird, ist voll.", 7},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    g_Fake = TFakeDisk();
    g_Fake.engine = &engine;
    g_Fake.*(c.result) = c.code;
    if (c.result == &TFakeDisk::createResult)
      EXPECT_FALSE(engine.CreatePartitionsOnly(c.disk, 512ull << 20, FALSE, 100, 0, 0));
    else
      EXPECT_FALSE(engine.CreateImageFromCF(1, "C:\\Bilder\\karte.img"));
    // Only the beginning is compared, since the expected text for the card's partitions stops in
    // mid-sentence.
    EXPECT_EQ(std::string(engine.GetLastErrorText().GetString()).substr(0, c.text.size()), c.text);
  }
}

// A direct restore needs the same heads and sectors on both sides, or an image exactly as large as
// the size the caller passes. The last two cases show the second rule: 256 MiB onto 512 MiB is
// repartitioned when 512 MiB is given, but restored directly when 256 MiB is given.
TEST_F(StagingTest, RestorePathByGeometry) {
  struct {
    long long image, card, given;
    const char* first;
  } cases[] = {
      {65028096ll, 65601536ll, 65601536ll, "direct"},       // both 4 heads x 32 sectors
      {64225280ll, 65601536ll, 65601536ll, "repartition"},  // 8 heads against 4
      {200ll << 20, 250ll << 20, 250ll << 20, "direct"},    // 16 x 32 both
      {256ll << 20, 512ll << 20, 512ll << 20, "repartition"},
      {256ll << 20, 512ll << 20, 256ll << 20, "direct"},    // the image has the size the caller gave
  };
  for (auto& c : cases) {
    g_Fake = TFakeDisk();
    g_Fake.engine = &engine;
    // Static, because the function below may not capture anything. The values are assigned
    // separately, as an initializer would run only for the first case.
    static long long s_image, s_card;
    s_image = c.image;
    s_card = c.card;
    // The first open is the image, the next ones the card.
    table.DI_OpenDiskImage = [](int d, BOOL, BOOL) {
      // Disk number -1 means the image file; another number is the card.
      g_Fake.size = d == -1 ? s_image : s_card;
      Record("OpenDiskImage", std::to_string(d));
      return 0;
    };
    g_Fake.formatInfo = "Format=FAT Type=16 OemName=MSDOS5.0";  // the repartition path stops at its check
    WriteFile(dir / "x.img", "image");
    // The result is ignored: the repartition cases are meant to fail, and the recorded calls show
    // which path was taken.
    engine.RestoreImage(Win(dir / "x.img").c_str(), 2, static_cast<ULONGLONG>(c.given));
    // Direct means that the first RestoreDiskImage call writes to disk 2, the card itself. A call
    // with another target, or none, counts as repartitioning.
    const bool direct = !g_Fake.Calls("RestoreDiskImage").empty() && g_Fake.Calls("RestoreDiskImage")[0].find("(2,") != std::string::npos;
    EXPECT_EQ(direct ? "direct" : "repartition", std::string(c.first)) << c.image << " onto " << c.card;
    if (direct) EXPECT_EQ(g_Fake.PhaseOf("RestoreDiskImage"), 5);
  }
}

}  // namespace test_cf_staging
