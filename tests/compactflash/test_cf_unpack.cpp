// Staging of a list's operating system: the update file's sections in the private staging
// folder, SysRom modules numbered first, the user's folders next to the update file untouched,
// and update files that cannot be used.
#include "tests/compactflash/cf_support.h"
#include "tests/compactflash/fake_ditable.h"
#include "tests/compactflash/updatebuilder.h"

namespace test_cf_unpack {

using namespace cftest;
using namespace updtest;

namespace {

// Fixture with a fake disk, a fake function table and a fake list source. The engine is handed
// pointers to table and source, which are members here so that they last for the whole test. Each
// test changes the source or the files on disk and then calls PrepareContent.
class UnpackTest : public EngineTest {
protected:
  void SetUp() override {
    EngineTest::SetUp();
    // The fake disk is a global that outlasts each test, so it starts from a fresh value. The
    // engine pointer has to be set afterwards, because this assignment overwrites the whole
    // object.
    g_Fake = TFakeDisk();
    g_Fake.engine = &engine;
    table = MakeFakeTable();
    engine.UseFunctionTableForTest(&table);
    engine.SetListSource(&source);
    source.targetType = 9;
  }
  void TearDown() override {
    g_Fake.engine = nullptr;
    EngineTest::TearDown();
  }
  // The prefixes decide the folders below Part0: C:\mods with osmod.qv is expected at
  // Part0/mods/osmod.qv, so another modulePrefix steers where that module would go.
  void WriteUpdate(const fs::path& p, const std::string& modulePrefix = "C:\\mods") {
    const Bytes f = UpdateFile({VersionSection("V3.21", "/os/jtboot.img", modulePrefix, "C:\\sys"),
                                ImageSection(Pattern(600, 1)),
                                ModuleRecords("/QvmSection", {{"osmod.qv", Module("osmod", 40)}}),
                                SystemSection({{"sys.bin", Pattern(50, 2)}}),
                                ModuleRecords("/SysRomSection", {{"sr1.qv", Module("sr1", 30)},
                                                                 {"sr2.qv", Module("sr2", 30)}})});
    WriteFile(p, std::string(f.begin(), f.end()));
  }
  // The text holds the file's own name, so a staged copy that carries just a number can be traced
  // back to its source.
  TCFModuleEntry ListModule(const fs::path& p, int memory) {
    WriteFile(p, "list module " + p.filename().string());
    TCFModuleEntry e;
    e.path = Win(p).c_str();
    e.memoryType = memory;
    return e;
  }
  TDIFunctionTable table;
  CFakeListSource source;
};

}  // namespace

// sr2.qv comes from both the update file and the list. The list's copy has to win, in content and
// in position, and the update file's copy gets no number of its own.
TEST_F(UnpackTest, SectionsGoToPart0AndSysRomModulesAreNumberedFirst) {
  const fs::path upd = dir / "project/os.upd";
  WriteUpdate(upd);
  // The user's own folders next to the update file, which an earlier design deleted.
  WriteFile(dir / "project/Part0/keep.txt", "mine");
  WriteFile(dir / "project/SysRom/keep.txt", "mine too");
  source.updateFile = Win(upd).c_str();
  source.modules = {ListModule(dir / "m/app.qv", 2), ListModule(dir / "m/sr2.qv", 3)};
  char staging[MAX_PATH] = {};
  ULONGLONG size = 0;
  ASSERT_TRUE(engine.PrepareContent("C:\\x.xcl", TRUE, 0, 100, 20, 0, "", FALSE, staging, &size))
      << engine.GetLastErrorText().GetString();
  const fs::path s = Host(staging);
  EXPECT_TRUE(fs::exists(s / "Part0/mods/osmod.qv"));
  EXPECT_TRUE(fs::exists(s / "Part0/sys/sys.bin"));
  // sr1 first (number 2), the list's app.qv (3), then sr2 at the list's position (4).
  EXPECT_TRUE(fs::exists(s / "Part1/RPSHD/SYSROM/00000002.qv"));
  EXPECT_EQ(ReadFile(s / "Part1/RPSHD/USERROM/00000003.qv"), "list module app.qv");
  EXPECT_EQ(ReadFile(s / "Part2/RPSHDS/SYSROM/00000004.qv"), "list module sr2.qv");
  // The numbers in use are 2, 3 and 4, so 5 is what a second sr2 would have taken.
  EXPECT_FALSE(fs::exists(s / "Part1/RPSHD/SYSROM/00000005.qv")) << "sr2 is numbered once";
  EXPECT_EQ(ReadFile(dir / "project/Part0/keep.txt"), "mine");
  EXPECT_EQ(ReadFile(dir / "project/SysRom/keep.txt"), "mine too");
  engine.ClearStagingDirs(staging, FALSE);
  EXPECT_TRUE(TempLeftovers().empty());
}

TEST_F(UnpackTest, UpdateFilesThatCannotBeUsedFailTheStaging) {
  const fs::path bad = dir / "bad.upd";
  // Both ".." parts would climb out of Part0 and then out of the staging folder if the prefix were
  // followed as written.
  WriteUpdate(bad, "C:\\..\\..\\escape");
  struct {
    const char* what;
    std::string file;
    std::string text;
  } cases[] = {
      {"missing", Win(dir / "none.upd"), "Datei \"" + Win(dir / "none.upd") + "\" nicht gefunden."},
      {"module prefix leaving the staging folder", Win(bad),
       "Die Datei \"" + Win(bad) + "\" konnte nicht vollständig entpackt werden."},
  };
  for (auto& c : cases) {
    source.updateFile = c.file.c_str();
    char staging[MAX_PATH] = {};
    ULONGLONG size = 0;
    EXPECT_FALSE(engine.PrepareContent("C:\\x.xcl", FALSE, 0, 100, 0, 0, "", FALSE, staging, &size)) << c.what;
    EXPECT_EQ(std::string(engine.GetLastErrorText()), c.text) << c.what;
    // The caller clears the staging folder after a failure too; the check for leftovers holds from
    // here on.
    engine.ClearStagingDirs(staging, FALSE);
    EXPECT_TRUE(TempLeftovers().empty()) << c.what;
    EXPECT_FALSE(fs::exists(dir / "escape")) << c.what;
  }
}

// Type 3 needs a boot ROM from the bin directory. The same engine fails first and then succeeds
// once the file is there, so a failed staging must not spoil the next one.
TEST_F(UnpackTest, BootRomTargetsGetTheBootRomOrFailNamingIt) {
  const fs::path upd = dir / "os.upd";
  WriteUpdate(upd);
  source.updateFile = Win(upd).c_str();
  source.targetType = 3;
  g_BinDirectory = Win(dir / "bin").c_str();
  // The folder exists but is empty, so the error has to name the missing file in it.
  fs::create_directories(dir / "bin");
  char staging[MAX_PATH] = {};
  ULONGLONG size = 0;
  EXPECT_FALSE(engine.PrepareContent("C:\\x.xcl", TRUE, 0, 100, 20, 0, "", FALSE, staging, &size));
  EXPECT_EQ(std::string(engine.GetLastErrorText()),
            "Datei \"" + Win(dir / "bin") + "\\bootrom_test.sys\" nicht gefunden.");
  engine.ClearStagingDirs(staging, FALSE);
  WriteFile(dir / "bin/bootrom_test.sys", "boot rom");
  ASSERT_TRUE(engine.PrepareContent("C:\\x.xcl", TRUE, 0, 100, 20, 0, "", FALSE, staging, &size));
  // The boot ROM is staged under the fixed name bootrom.sys, not under the name it has in the bin
  // directory.
  EXPECT_EQ(ReadFile(Host(staging) / "Part0/bootrom.sys"), "boot rom");
  engine.ClearStagingDirs(staging, FALSE);
}

}  // namespace test_cf_unpack
