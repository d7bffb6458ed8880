// The remote-install generator: the boot-settings merge over old files, the identification
// forms, one whole structure from an update file and a list (image-settings text byte for byte,
// the tree, the numbering), the user tree, and each failure and cancel leaving the old
// boot-settings file as it was and no scratch folder behind.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "core/settings.h"
#include "generators/remoteinstallgen.h"
#include "resources/resources.h"
#include "tests/compactflash/updatebuilder.h"
#include "tests/generators/deploy_fixture.h"
#include "tests/support/testfolder.h"

namespace test_remoteinstallgen {

using namespace deploytest;

namespace {

// Checks the remote-install generator in two layers: the boot-settings merge, the escaping and the
// identification on their own, then whole runs that write a station's tree. For the runs the
// RemoteInstall fixture builds an update file and module files, lets a FakeScanner report them,
// and Configure passes all settings to a generator before Generate is called. The tests then read
// the station's image settings, its files and jtnbcfg.xml back from the out folder. TMPDIR and the
// StripLibraryInfo option are shared by the process, so the fixture sets both for each test.
std::string Lines(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += l + "\r\n";
  return s;
}

// The merge gives the text before and after the new element. The marker put between them shows
// where the element would go and which old lines were dropped.
std::string Merged(const std::string& old, bool exists, const char* attribute) {
  TBootSettingsMerge m = MergeBootSettings(old, exists, attribute);
  return m.head + "<NEW>\r\n" + m.tail;
}

const std::string kXmlHead = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";
const std::string kBootHead = "<?QV Boot Settings Version=\"1.0\"?>";

// The Include name repeats the station as folder and file: prefix "srv/" and name "JT894_3" give
// srv/JT894_3/JT894_3.xml.
std::string Station(const std::string& attr, const std::string& name, const std::string& prefix = "") {
  return Lines({"  <Station " + attr + ">", "    <Include Name=\"" + prefix + name + "/" + name + ".xml\"/>",
                "  </Station>"});
}

TEST(BootSettingsMerge, OldFilesAndTheStationsPlace) {
  const std::string abd = Lines({kXmlHead, kBootHead, "<BootSettings>"}) + Station("Node=\"1\"", "A") +
                          Station("Node=\"2\"", "B") + Station("Node=\"default\"", "D") + Lines({"</BootSettings>"});
  // A station that is already listed is replaced at its place, a new one goes directly before the
  // end tag, and the default station moves behind the others. Attributes are compared without
  // regard to case but with the whole value, so 1 does not match 10. Without an end tag the old
  // text stays and a complete new block follows. A station that is never closed is dropped up to
  // the end of the text, and the end tag is added again.
  struct Case {
    const char* name;
    std::string old;
    // Kept apart from the text because an empty old file and a missing one look the same. Both
    // give the same new file.
    bool exists;
    const char* attribute;
    std::string expect;
  } cases[] = {
      {"new file", "", false, "Node=\"1\"", Lines({kXmlHead, kBootHead, "<BootSettings>", "<NEW>", "</BootSettings>"})},
      {"station A replaced in place", abd, true, "Node=\"1\"",
       Lines({kXmlHead, kBootHead, "<BootSettings>", "<NEW>"}) + Station("Node=\"2\"", "B") +
           Station("Node=\"default\"", "D") + Lines({"</BootSettings>"})},
      {"default moves behind B", abd, true, "node=\"DEFAULT\"",
       Lines({kXmlHead, kBootHead, "<BootSettings>"}) + Station("Node=\"1\"", "A") + Station("Node=\"2\"", "B") +
           Lines({"<NEW>", "</BootSettings>"})},
      {"new station before the end", abd, true, "Node=\"3\"",
       Lines({kXmlHead, kBootHead, "<BootSettings>"}) + Station("Node=\"1\"", "A") + Station("Node=\"2\"", "B") +
           Station("Node=\"default\"", "D") + Lines({"<NEW>", "</BootSettings>"})},
      {"Node=1 does not match Node=10", Station("Node=\"10\"", "X") + "</BootSettings>\r\n", true, "Node=\"1\"",
       Station("Node=\"10\"", "X") + Lines({"<NEW>", "</BootSettings>"})},
      {"no end: all stays, a new head follows", Lines({"<x>", "<y>"}), true, "Node=\"1\"",
       Lines({"<x>", "<y>", kXmlHead, kBootHead, "<BootSettings>", "<NEW>", "</BootSettings>"})},
      {"last line without CR LF", "<BootSettings>\r\n</BootSettings>", true, "Node=\"1\"",
       Lines({"<BootSettings>", "<NEW>", "</BootSettings>"})},
      {"element without its end takes the rest", "<BootSettings>\r\n  <Station Node=\"1\">\r\n  <x/>\r\n", true,
       "Node=\"1\"", Lines({"<BootSettings>", "<NEW>", "</BootSettings>"})},
      {"empty old file", "", true, "Node=\"1\"",
       Lines({kXmlHead, kBootHead, "<BootSettings>", "<NEW>", "</BootSettings>"})},
  };
  for (const Case& c : cases) EXPECT_EQ(Merged(c.old, c.exists, c.attribute), c.expect) << c.name;
}

// The ampersands of the replacements must not be escaped again: "<x>" has to end as "&lt;x&gt;"
// and not with "&amp;lt;".
TEST(BootSettingsMerge, XmlAttributeEscaping) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"plain-name_1.x", "plain-name_1.x"}, {"a&b", "a&amp;b"}, {"<x>", "&lt;x&gt;"}, {"\"q\"", "&quot;q&quot;"}};
  for (const Case& c : cases) EXPECT_STREQ(EscapeXmlAttribute(c.in).GetString(), c.out) << c.in;
}

// The station name is the CPU type, an underscore and the value. A MAC address is turned to small
// letters with dashes, in the attribute and in the name. An unknown form falls back to the value
// "1" without an attribute, and a text with no value leaves both empty.
TEST(RemoteInstallIdentification, AttributeAndStationName) {
  struct Case {
    const char* ident;
    int kind;
    const char* attribute;
    const char* station;
  } cases[] = {
      {"Node=3", 3, "Node=\"3\"", "JT894_3"},
      {"node=default", 3, "Node=\"default\"", "JT894_default"},
      {"MACID=00:1A:2B:3C:4D:5E", 3, "Mac=\"00-1a-2b-3c-4d-5e\"", "JT894_00-1a-2b-3c-4d-5e"},
      {"HostName=plc-7", -1, "Host=\"plc-7\"", "AnyCPU_plc-7"},
      {"Host=abcdef", 3, "", "JT894_1"},  // no known form: the value is "1", no attribute
      {"Node=", 3, "", ""},               // too short: nothing changes
  };
  for (const Case& c : cases) {
    FakeScanner scanner;
    scanner.target.kind = c.kind;
    // Kind -1 stands for a target that was not found. It has no CPU type, and the station name
    // then starts with "AnyCPU".
    scanner.target.cpuType = c.kind < 0 ? "" : "JT894";
    // New for each case, so the empty results expected for "Node=" are the untouched start values
    // and not leftovers of the case before.
    CRemoteInstallGenerator g;
    g.SetScanner(&scanner);
    g.SetTargetIdentification(c.ident);
    EXPECT_STREQ(g.GetStationAttribute().GetString(), c.attribute) << c.ident;
    EXPECT_STREQ(g.GetStationName().GetString(), c.station) << c.ident;
  }
}

// The members are public because the failure table's lambdas reach them through a RemoteInstall
// reference, which a derived test class may not do with protected members.
class RemoteInstall : public ::testing::Test {
public:
  void SetUp() override {
    InstallResources();
    // The run's private folder is made below this test's folder, so a leftover would show.
    m_OldTmp = getenv("TMPDIR") ? getenv("TMPDIR") : "";
    fs::create_directories(Tmp());
    setenv("TMPDIR", Tmp().c_str(), 1);
    // Switched off so that modules are copied byte for byte. The option is global and would carry
    // over from one test to the next.
    g_GeneralOptions.GetOptions()->StripLibraryInfo = 0;
    using namespace updtest;
    m_SysA = Module("ARSYS", 64, 0x11);
    m_SysShared = Module("SHARED", 64, 0x22);
    // Every section ends in another place of the station's system folder: the boot image under
    // BOOT, qvm1.qv under qvm, sys.dat under sys and cfg.txt under data. The SysRom section adds
    // two modules, and shared.qv is also in the module list, which tests whose copy is used.
    const Bytes update = UpdateFile(
        {VersionSection("V4.10", "C:/BOOT/jtboot.bin", "C:\\qvm", "C:\\sys"), ImageSection(Pattern(300, 3)),
         ModuleRecords("/QvmSection", {{"qvm1.qv", Module("QVM1", 40)}}), SystemSection({{"sys.dat", Pattern(50, 9)}}),
         ModuleRecords("/SysRomSection", {{"arsys.qv", m_SysA}, {"shared.qv", m_SysShared}}),
         FilesSection("C:\\data", {{"cfg.txt", Pattern(20, 1)}})});
    Write(Src() / "JT894_0410.qv", std::string(update.begin(), update.end()));
    // The list's module files hold plain words instead of modules, so a copy shows by its content
    // where it came from. "LIST-SHARED" tells the list's shared.qv from the one inside the update
    // file.
    Write(Src() / "app.qv", "APP");
    Write(Src() / "shared.qv", "LIST-SHARED");
    Write(Src() / "ram.qv", "RAM");
    // May stay empty, since the modules of the run are those that m_Scanner reports.
    Write(Src() / "list.xcl", "");
    // Not the 3 in "JT894_3": that one is the value of "Node=3". The kind affects the numbering of
    // the module files, which starts at 3 here and at 2 for kind 9.
    m_Scanner.target.kind = 3;
    m_Scanner.target.cpuType = "JT894";
    m_Scanner.target.updateFile = Win(Src() / "JT894_0410.qv");
    m_Scanner.modules = {ListModule(Src() / "app.qv", DEPLOY_MEMORY_ROM), ListModule(Src() / "shared.qv", DEPLOY_MEMORY_SYSROM),
                         ListModule(Src() / "ram.qv", DEPLOY_MEMORY_RAM)};
  }
  void TearDown() override {
    if (m_OldTmp.empty())
      unsetenv("TMPDIR");
    else
      setenv("TMPDIR", m_OldTmp.c_str(), 1);
  }
  fs::path Root() const { return m_Dir.Host(); }
  fs::path Src() const { return Root() / "src"; }
  fs::path Out() const { return Root() / "out"; }
  fs::path Tmp() const { return Root() / "tmp"; }
  // The path given to the generator as its target. The station's folder is created beside this
  // file, below Out().
  fs::path Boot() const { return Out() / "jtnbcfg.xml"; }

  void Configure(CRemoteInstallGenerator& g, const char* ident = "Node=3", const char* system = "V4.10",
                 const char* application = "A1") {
    // The generator is given a pointer. The scanner is a member of the fixture and so outlives the
    // generators, which are local to the tests.
    g.SetScanner(&m_Scanner);
    g.SetSilent(TRUE);
    g.SetCommandListFile(Win(Src() / "list.xcl"));
    g.SetTargetPath(Win(Boot()));
    // Put in front of each Source and Include name in the settings; it names no folder on disk.
    g.SetSourcePrefix("srv");
    g.SetSectionVersions(system, application);
    TRemoteInstallPartitions p;
    p.layout = 1;
    // With this unit the sizes appear as 50m, 20m and 20m for C, D and E. The -1 in the fourth
    // place gives no partition line in the whole-structure test.
    p.sizeUnit = RI_SIZE_MB;
    p.size[0] = 50;
    p.size[1] = 20;
    p.size[2] = 20;
    p.size[3] = -1;
    // Reads m_UserDir at this point, so a test has to set it before it calls Configure. snprintf
    // cuts a path that is too long and still ends it with a zero.
    std::snprintf(p.userDirectory, sizeof p.userDirectory, "%s", m_UserDir.GetString());
    g.SetPartitionSettings(p);
    g.SetTargetIdentification(ident);
  }
  // Works because TMPDIR names this folder during the test: whatever a run fails to remove there
  // makes it non-empty.
  bool ScratchLeft() const { return !fs::is_empty(Tmp()); }

  testsupport::TestFolder m_Dir{"qapt-ri"};
  FakeScanner m_Scanner;
  CString m_UserDir;
  updtest::Bytes m_SysA, m_SysShared;
  std::string m_OldTmp;
};

TEST_F(RemoteInstall, WholeStructureFromUpdateFileAndList) {
  CRemoteInstallGenerator g;
  Configure(g);
  g.Generate();
  ASSERT_STREQ(g.GetErrorText().GetString(), "");
  EXPECT_FALSE(g.IsCancelled());
  const std::string s = "srv/JT894_3";
  auto file = [&](const std::string& src, const std::string& dst) {
    return "    <File Source=\"" + s + "/" + src + "\" Destination=\"" + dst + "\"/>";
  };
  // Each module is written once but listed twice, for D:/RPSHD and E:/RPSHDS. ROM modules go to
  // USERROM and SYSROM modules to SYSROM. The numbers follow the order of use: arsys.qv gets 3,
  // app.qv 4 and the list's shared.qv 5. The RAM module ram.qv gets neither a number nor a line.
  const std::string expect = Lines({
      kXmlHead, "<?QV Image Settings Version=\"1.0\"?>", "<ImageSettings>", "  <Section Id=\"System\" Version=\"V4.10\">",
      "    <Partition Id=\"C\" Name=\"SYSTEM\" Device=\"ata0\" Size=\"50m\" Format=\"yes\"/>",
      "    <Partition Id=\"D\" Name=\"RPSHD\" Device=\"ata0\" Size=\"20m\" Format=\"yes\"/>",
      "    <Partition Id=\"E\" Name=\"RPSHDS\" Device=\"ata0\" Size=\"20m\" Format=\"yes\"/>",
      file("system/qvm/qvm1.qv", "C:/qvm"), file("system/sys/sys.dat", "C:/sys"), file("system/data/cfg.txt", "C:/data"),
      file("system/BOOT/jtboot.bin", "C:/BOOT"), "    <Reboot Type=\"cold\"/>", "  </Section>",
      "  <Section Id=\"Application\" Version=\"A1\">", "    <Partition Id=\"D\" Name=\"RPSHD\" Format=\"yes\"/>",
      "    <Partition Id=\"E\" Name=\"RPSHDS\" Format=\"yes\"/>",
      // the update file's SysRom module first; its namesake of the list replaces the other
      file("application/SYSROM/00000003.qv", "D:/RPSHD/SYSROM"), file("application/SYSROM/00000003.qv", "E:/RPSHDS/SYSROM"),
      file("application/USERROM/00000004.qv", "D:/RPSHD/USERROM"),
      file("application/USERROM/00000004.qv", "E:/RPSHDS/USERROM"),
      file("application/SYSROM/00000005.qv", "D:/RPSHD/SYSROM"), file("application/SYSROM/00000005.qv", "E:/RPSHDS/SYSROM"),
      "    <Reboot Type=\"cold\"/>", "  </Section>", "</ImageSettings>"});
  EXPECT_EQ(Read(Out() / "JT894_3" / "JT894_3.xml"), expect);
  EXPECT_EQ(Read(Boot()), Lines({kXmlHead, kBootHead, "<BootSettings>"}) + Station("Node=\"3\"", "JT894_3", "srv/") +
                              Lines({"</BootSettings>"}));
  const fs::path app = Out() / "JT894_3" / "application";
  EXPECT_EQ(Read(app / "SYSROM" / "00000003.qv"), std::string(m_SysA.begin(), m_SysA.end()));
  EXPECT_EQ(Read(app / "USERROM" / "00000004.qv"), "APP");
  // The list's text at this number proves that the update file's module of the same name was
  // replaced. Its memory also decides the folder, so USERROM has no file 5.
  EXPECT_EQ(Read(app / "SYSROM" / "00000005.qv"), "LIST-SHARED");
  EXPECT_FALSE(fs::exists(app / "USERROM" / "00000005.qv"));
  EXPECT_TRUE(fs::exists(Out() / "JT894_3" / "system" / "BOOT" / "jtboot.bin"));
  EXPECT_TRUE(fs::exists(Out() / "JT894_3" / "system" / "data" / "cfg.txt"));
  EXPECT_FALSE(ScratchLeft());
}

// The boot image's path with or without a drive: the file lands where the image settings say.
TEST_F(RemoteInstall, BootImageFileIsWhereTheSettingsNameIt) {
  struct Case {
    const char* imagePath;
    const char* file;         // below the station's folder
    // Names the target folder without the file. A path without a drive is placed on C:, and an
    // image in the root gives just "C:".
    const char* destination;
  };
  const Case cases[] = {
      {"C:/BOOT/jtboot.bin", "system/BOOT/jtboot.bin", "C:/BOOT"},
      {"/boot.img", "system/boot.img", "C:"},
      {"/x/jtos.img", "system/x/jtos.img", "C:/x"},
  };
  for (const Case& c : cases) {
    using namespace updtest;
    // Clears the result of the case before, whose files could otherwise satisfy the checks.
    fs::remove_all(Out());
    const Bytes update = UpdateFile({VersionSection("V4.10", c.imagePath, "C:\\qvm", "C:\\sys"), ImageSection(Pattern(300, 3)),
                                     ModuleRecords("/QvmSection", {{"qvm1.qv", Module("QVM1", 40)}})});
    // Written over the file that m_Scanner already names, so the scanner needs no change between
    // the cases.
    Write(Src() / "JT894_0410.qv", std::string(update.begin(), update.end()));
    CRemoteInstallGenerator g;
    Configure(g);
    g.Generate();
    ASSERT_STREQ(g.GetErrorText().GetString(), "") << c.imagePath;
    EXPECT_TRUE(fs::exists(Out() / "JT894_3" / c.file)) << c.imagePath;
    const std::string line = std::string("<File Source=\"srv/JT894_3/") + c.file + "\" Destination=\"" + c.destination + "\"/>";
    EXPECT_NE(Read(Out() / "JT894_3" / "JT894_3.xml").find(line), std::string::npos)
        << c.imagePath << "\n" << Read(Out() / "JT894_3" / "JT894_3.xml");
  }
}

// Covers the other branch of several choices at once: both module copies on one drive, a user
// folder with a partition of its own, a host name as identification, and an empty System version
// that leaves the System section out.
TEST_F(RemoteInstall, OneDriveLayoutUserTreeAndNoSystemSection) {
  Write(Root() / "user" / "top.txt", "T");
  // A file whose name starts with a dot is copied, whereas the folder .hidden is skipped with all
  // that is in it.
  Write(Root() / "user" / ".dotfile", "D");
  Write(Root() / "user" / "sub" / "deep" / "x.cfg", "X");
  Write(Root() / "user" / ".hidden" / "secret.txt", "S");
  Write(Root() / "outside" / "never.txt", "N");
  // A folder reached through a link is neither copied nor listed. The word "never" in the file
  // name below it makes a slip easy to find in the settings.
  fs::create_directory_symlink(Root() / "outside", Root() / "user" / "linked");
  m_UserDir = Win(Root() / "user");
  m_Scanner.target.kind = 9;
  m_Scanner.target.cpuType = "TQ639";
  m_Scanner.modules = {ListModule(Src() / "app.qv", DEPLOY_MEMORY_ROM)};
  CRemoteInstallGenerator g;
  Configure(g, "HostName=plc", "", "A2");
  TRemoteInstallPartitions p;
  p.layout = RI_LAYOUT_ONE_DRIVE;
  p.sizeUnit = RI_SIZE_PLAIN;
  p.size[3] = 0;
  std::snprintf(p.userDirectory, sizeof p.userDirectory, "%s", m_UserDir.GetString());
  // Replaces the settings that Configure has made as a whole, which is why the user folder is
  // copied into the new structure again.
  g.SetPartitionSettings(p);
  g.Generate();
  ASSERT_STREQ(g.GetErrorText().GetString(), "");
  const std::string s = "srv/TQ639_plc";
  const std::string image = Read(Out() / "TQ639_plc" / "TQ639_plc.xml");
  EXPECT_EQ(image.find("Id=\"System\""), std::string::npos);
  for (const std::string& line :
       {std::string("    <Partition Id=\"D\" Name=\"USER\" Format=\"yes\"/>"),
        // numbering from 2 for a target that is no PC runtime; one drive for both copies
        "    <File Source=\"" + s + "/application/USERROM/00000002.qv\" Destination=\"C:/RPSHD/USERROM\"/>",
        "    <File Source=\"" + s + "/application/USERROM/00000002.qv\" Destination=\"C:/RPSHDS/USERROM\"/>",
        "    <File Source=\"" + s + "/user/top.txt\" Destination=\"D:\"/>",
        "    <File Source=\"" + s + "/user/.dotfile\" Destination=\"D:\"/>",
        "    <File Source=\"" + s + "/user/sub/deep/x.cfg\" Destination=\"D:/sub/deep\"/>"})
    EXPECT_NE(image.find(line + "\r\n"), std::string::npos) << line;
  // The two RPSHD areas are plain folders on C: in this layout, so no partition line may name
  // them.
  EXPECT_EQ(image.find("RPSHD\" Format"), std::string::npos);
  EXPECT_EQ(image.find("secret"), std::string::npos);
  EXPECT_EQ(image.find("never"), std::string::npos);
  EXPECT_EQ(Read(Out() / "TQ639_plc" / "user" / "sub" / "deep" / "x.cfg"), "X");
  EXPECT_FALSE(fs::exists(Out() / "TQ639_plc" / "user" / "linked"));
  EXPECT_EQ(Read(Boot()), Lines({kXmlHead, kBootHead, "<BootSettings>"}) + Station("Host=\"plc\"", "TQ639_plc", "srv/") +
                              Lines({"</BootSettings>"}));
}

// Every Source= and Include name of the written settings names a file that exists as written,
// byte for byte (a server with case-sensitive names finds it), also when the update file names
// one folder in two cases ("/sys/..." for the image, "C:\\SYS" for the system files) and when a
// system file replaces one of an earlier run that is spelled in another case.
TEST_F(RemoteInstall, EverySourceOfTheSettingsExistsAsWritten) {
  using namespace updtest;
  // One folder in three spellings: sys, SYS and Sys. They have to end in a single folder, and each
  // Source has to use the spelling that is on the disk.
  const Bytes update = UpdateFile({VersionSection("V4.10", "/sys/jtos.img", "C:\\QVM", "C:\\SYS"),
                                   ImageSection(Pattern(300, 3)), ModuleRecords("/QvmSection", {{"qvm1.qv", Module("QVM1", 40)}}),
                                   SystemSection({{"a.dat", Pattern(50, 9)}}), FilesSection("C:\\Sys\\web", {{"i.htm", Pattern(20, 1)}})});
  Write(Src() / "JT894_0410.qv", std::string(update.begin(), update.end()));
  Write(Root() / "user" / "Top.txt", "T");
  // Makes the folder sys and the file A.DAT before the run, so their spelling is the one already
  // there when a.dat arrives.
  Write(Out() / "JT894_3" / "system" / "sys" / "A.DAT", "old");
  m_UserDir = Win(Root() / "user");
  CRemoteInstallGenerator g;
  Configure(g);
  g.Generate();
  ASSERT_STREQ(g.GetErrorText().GetString(), "");
  EXPECT_FALSE(fs::exists(Out() / "JT894_3" / "system" / "sys" / "a.dat"));
  // The old text has 3 bytes and the new file 50, so the size shows that A.DAT got the new content
  // while it kept its name.
  EXPECT_EQ(Read(Out() / "JT894_3" / "system" / "sys" / "A.DAT").size(), 50u);
  // Collects the text between each occurrence of the attribute and the next quote. The search goes
  // on one character behind the last hit, so it moves forward and ends.
  auto named = [](const std::string& text, const std::string& attribute) {
    std::vector<std::string> names;
    for (size_t at = text.find(attribute); at != std::string::npos; at = text.find(attribute, at + 1)) {
      const size_t from = at + attribute.size();
      names.push_back(text.substr(from, text.find('"', from) - from));
    }
    return names;
  };
  const std::vector<std::string> sources = named(Read(Out() / "JT894_3" / "JT894_3.xml"), "Source=\"");
  // The four system files are the image, qvm1.qv, a.dat and i.htm. app.qv and shared.qv count
  // twice for their two destinations and Top.txt once, which gives 4 + 4 + 1 = 9.
  EXPECT_EQ(sources.size(), 9u);  // four system files, two modules twice, one user file
  std::vector<std::string> all = sources;
  for (const std::string& include : named(Read(Boot()), "Include Name=\"")) all.push_back(include);
  EXPECT_EQ(all.size(), sources.size() + 1);
  for (const std::string& name : all) {
    // An ASSERT, because the next line cuts off the four characters of "srv/" and relies on their
    // being there.
    ASSERT_EQ(name.rfind("srv/", 0), 0u) << name;
    EXPECT_TRUE(fs::is_regular_file(Out() / name.substr(4))) << name;
  }
}

// The station's tree never leads a write outside the named target folder, nor a read outside the
// user folder: a link planted in place of a folder of the tree fails the run, one in place of a
// file is replaced, and a linked file in the user folder is never read (it fails the run).
TEST_F(RemoteInstall, PlantedLinksLeadNoWriteOrReadOutside) {
  Write(Root() / "secret.txt", "SECRET");
  Write(Root() / "elsewhere" / "keep.txt", "K");
  Write(Root() / "user" / "ok.txt", "OK");
  m_UserDir = Win(Root() / "user");
  const fs::path station = Out() / "JT894_3";
  fs::create_directories(station / "system" / "qvm");
  fs::create_directories(station / "application" / "USERROM");
  fs::create_symlink(Root() / "secret.txt", station / "system" / "qvm" / "qvm1.qv");
  // 00000004.qv is the name app.qv is going to get, as arsys.qv of the update file takes number 3.
  // The link therefore stands exactly where the run writes.
  fs::create_symlink(Root() / "secret.txt", station / "application" / "USERROM" / "00000004.qv");
  {
    CRemoteInstallGenerator g;
    Configure(g);
    g.Generate();
    ASSERT_STREQ(g.GetErrorText().GetString(), "");
  }
  EXPECT_EQ(Read(Root() / "secret.txt"), "SECRET");
  // The secret's unchanged content alone would also fit a file that was skipped. That the link is
  // gone shows that a new file took its place.
  EXPECT_FALSE(fs::is_symlink(station / "system" / "qvm" / "qvm1.qv"));
  EXPECT_EQ(Read(station / "application" / "USERROM" / "00000004.qv"), "APP");
  EXPECT_EQ(Read(station / "user" / "ok.txt"), "OK");
  fs::create_symlink(Root() / "secret.txt", Root() / "user" / "copied.txt");
  {
    CRemoteInstallGenerator g;
    Configure(g);
    g.Generate();
    EXPECT_NE(std::string(g.GetErrorText().GetString()).find("copied.txt"), std::string::npos)
        << g.GetErrorText().GetString();
  }
  // symlink_status looks at the name itself. A plain exists would follow a link, and a copied link
  // to nothing would look like no file at all.
  EXPECT_FALSE(fs::exists(fs::symlink_status(station / "user" / "copied.txt")));
  EXPECT_EQ(Read(Root() / "secret.txt"), "SECRET");
  // Removed so that the planted folders are the only cause left for the failures that follow.
  fs::remove(Root() / "user" / "copied.txt");
  // Folders planted as links: the station's own folder, a folder of its system tree.
  for (const fs::path& planted : {station, station / "system" / "sys"}) {
    // remove_all deletes a link and not what it points to, so the folder planted in the first
    // round goes away while keep.txt in elsewhere stays.
    fs::remove_all(Out());
    fs::create_directories(planted.parent_path());
    fs::create_directory_symlink(Root() / "elsewhere", planted);
    CRemoteInstallGenerator g;
    Configure(g);
    g.Generate();
    EXPECT_STRNE(g.GetErrorText().GetString(), "") << planted;
    // One entry is keep.txt alone, so the run has written nothing through the planted link.
    EXPECT_EQ(Tree(Root() / "elsewhere").size(), 1u) << planted;
    EXPECT_FALSE(fs::exists(Boot())) << planted;
  }
}

// One generator for many runs (as one dialog session uses it): each run's settings list the
// update file's files once.
TEST_F(RemoteInstall, EveryRunOfOneGeneratorStartsEmpty) {
  // Configured once and then run three times, so anything Generate collects and does not clear
  // would pile up from run to run.
  CRemoteInstallGenerator g;
  Configure(g);
  std::string first;
  for (int run = 0; run < 3; ++run) {
    g.Generate();
    ASSERT_STREQ(g.GetErrorText().GetString(), "") << run;
    const std::string image = Read(Out() / "JT894_3" / "JT894_3.xml");
    if (run == 0) first = image;
    EXPECT_EQ(image, first) << run;
    size_t count = 0;
    for (size_t at = image.find("system/sys/sys.dat"); at != std::string::npos; at = image.find("system/sys/sys.dat", at + 1))
      ++count;
    // Needed beside the comparison with the first run, since a file listed twice in all three runs
    // would pass that one.
    EXPECT_EQ(count, 1u) << run << "\n" << image;
  }
}

// A user file that cannot be copied (a link to nothing, a link to a file) fails the run with its
// name once everything else is written: the other files, the settings and the boot-settings file.
TEST_F(RemoteInstall, UserFilesThatCannotBeCopiedAreNamedAfterTheOthers) {
  Write(Root() / "secret.txt", "SECRET");
  Write(Root() / "user" / "a.txt", "A");
  Write(Root() / "user" / "sub" / "z.txt", "Z");
  // Two kinds of link that are not copied: this one points to nothing, the one in sub points to an
  // existing file. They lie at different depths, and the error has to name both with their full
  // paths.
  fs::create_symlink(Root() / "nothing", Root() / "user" / "gone.txt");
  fs::create_symlink(Root() / "secret.txt", Root() / "user" / "sub" / "linked.txt");
  m_UserDir = Win(Root() / "user");
  CRemoteInstallGenerator g;
  Configure(g);
  g.Generate();
  const std::string error = g.GetErrorText().GetString();
  // A result of 0 means the text starts with this heading, so no other message comes before the
  // list of files.
  EXPECT_EQ(error.rfind("Folgende Dateien konnten nicht kopiert werden (alle anderen wurden kopiert):\n", 0), 0u) << error;
  EXPECT_NE(error.find(Win(Root() / "user" / "gone.txt")), std::string::npos) << error;
  EXPECT_NE(error.find(Win(Root() / "user" / "sub" / "linked.txt")), std::string::npos) << error;
  const fs::path station = Out() / "JT894_3";
  EXPECT_EQ(Read(station / "user" / "a.txt"), "A");
  EXPECT_EQ(Read(station / "user" / "sub" / "z.txt"), "Z");
  EXPECT_FALSE(fs::exists(fs::symlink_status(station / "user" / "gone.txt")));
  EXPECT_FALSE(fs::exists(fs::symlink_status(station / "user" / "sub" / "linked.txt")));
  const std::string image = Read(station / "JT894_3.xml");
  EXPECT_NE(image.find("user/a.txt"), std::string::npos) << image;
  EXPECT_NE(image.find("user/sub/z.txt"), std::string::npos) << image;
  // A file that was not copied must not be listed either, or the settings would name a source that
  // does not exist.
  EXPECT_EQ(image.find("gone.txt"), std::string::npos) << image;
  // Unlike the failures of the next test, this one does not hold back the boot-settings file.
  EXPECT_TRUE(fs::exists(Boot()));
  EXPECT_EQ(Read(Root() / "secret.txt"), "SECRET");
  EXPECT_FALSE(ScratchLeft());
}

TEST_F(RemoteInstall, FailuresLeaveTheOldBootSettingsFileAsItWas) {
  // Holds an entry for Node 3, the same station that most cases ask for. A run that got as far as
  // the merge would replace "old" and be noticed.
  const std::string old = Lines({kXmlHead, kBootHead, "<BootSettings>"}) + Station("Node=\"3\"", "old") +
                          Lines({"</BootSettings>"});
  struct Case {
    const char* name;
    // Calls Configure itself, so a case can change the scanner before it or pass another
    // identification.
    std::function<void(RemoteInstall&, CRemoteInstallGenerator&)> arrange;
    // Empty for the cancelled run, where IsCancelled is checked instead of a text.
    const char* errorPart;
  } cases[] = {
      {"no target with a System version",
       [](RemoteInstall& t, CRemoteInstallGenerator& g) {
         t.m_Scanner.target.kind = -1;
         t.Configure(g);
       },
       "keine Information"},
      {"update file unreadable",
       [](RemoteInstall& t, CRemoteInstallGenerator& g) {
         t.m_Scanner.target.updateFile = Win(t.Src() / "missing.qv");
         t.Configure(g);
       },
       "keine Information"},
      {"identification without a known form",
       [](RemoteInstall& t, CRemoteInstallGenerator& g) { t.Configure(g, "Station=7"); }, "Zielidentifikation"},
      {"station name that is no folder name",
       [](RemoteInstall& t, CRemoteInstallGenerator& g) { t.Configure(g, "HostName=..\\..\\x"); }, "Stationsname"},
      {"module file missing",
       [](RemoteInstall& t, CRemoteInstallGenerator& g) {
         // A fourth module behind the fixture's three, which the resize at the start of the next
         // case cuts off again.
         t.m_Scanner.modules.push_back(ListModule(t.Src() / "gone.qv", DEPLOY_MEMORY_ROM));
         t.Configure(g);
       },
       "gone.qv"},
      {"cancel while the modules are read",
       [](RemoteInstall& t, CRemoteInstallGenerator& g) {
         t.Configure(g);
         // Cancels from inside the run, at the moment the scanner delivers its modules. The
         // callback holds a reference to this case's generator and must not be called once that is
         // gone.
         t.m_Scanner.onModules = [&g] { g.Cancel(); };
       },
       ""},
  };
  for (const Case& c : cases) {
    fs::remove_all(Out());
    Write(Boot(), old);
    // Puts back whatever the case before has changed: the callback, the kind, the update file and
    // the number of modules. Without this a case could fail for the reason of an earlier one.
    m_Scanner.onModules = nullptr;
    m_Scanner.target.kind = 3;
    m_Scanner.target.updateFile = Win(Src() / "JT894_0410.qv");
    m_Scanner.modules.resize(3);
    CRemoteInstallGenerator g;
    c.arrange(*this, g);
    g.Generate();
    if (*c.errorPart)
      EXPECT_NE(std::string(g.GetErrorText().GetString()).find(c.errorPart), std::string::npos)
          << c.name << ": " << g.GetErrorText().GetString();
    else
      EXPECT_TRUE(g.IsCancelled()) << c.name;
    EXPECT_EQ(Read(Boot()), old) << c.name;
    EXPECT_FALSE(fs::exists(Out() / "JT894_3" / "JT894_3.xml")) << c.name;
    EXPECT_FALSE(ScratchLeft()) << c.name;
    // The host name "..\..\x" tries to climb out of the target folder. The whole test folder is
    // searched, so an "x" made at any level below it would be found.
    for (const auto& e : fs::recursive_directory_iterator(Root()))
      EXPECT_NE(e.path().filename(), "x") << c.name << ": written outside the target";
  }
}

// Whatever stands at the image-settings file's name before a run (nothing, the file of an earlier
// run, a link planted there) ends up as the new file; a link is replaced, never written through.
TEST_F(RemoteInstall, ImageSettingsFileReplacesWhatStandsAtItsName) {
  const fs::path image = Out() / "JT894_3" / "JT894_3.xml";
  const struct {
    const char* what;
    // Runs after Out() has been emptied, so each case starts from nothing but what it creates
    // itself.
    std::function<void()> arrange;
  } cases[] = {
      {"nothing there", [] {}},
      {"an earlier run's file", [&] { Write(image, "OLD IMAGE SETTINGS"); }},
      {"a link to a file outside", [&] {
         fs::create_directories(image.parent_path());
         fs::create_symlink(Root() / "secret.txt", image);
       }},
  };
  for (const auto& c : cases) {
    fs::remove_all(Out());
    Write(Root() / "secret.txt", "SECRET");
    c.arrange();
    CRemoteInstallGenerator g;
    Configure(g, "Node=3", "V4.10", "A2");
    g.Generate();
    ASSERT_STREQ(g.GetErrorText().GetString(), "") << c.what;
    EXPECT_FALSE(fs::is_symlink(image)) << c.what;
    const std::string text = Read(image);
    // The new file starts with the XML head, so nothing of "OLD IMAGE SETTINGS" is left in front
    // of it.
    EXPECT_EQ(text.rfind(kXmlHead, 0), 0u) << c.what;
    EXPECT_NE(text.find("<Section Id=\"Application\" Version=\"A2\">"), std::string::npos) << c.what;
    EXPECT_EQ(Read(Root() / "secret.txt"), "SECRET") << c.what;
    EXPECT_NE(Read(Boot()).find("JT894_3/JT894_3.xml"), std::string::npos) << c.what;
    EXPECT_FALSE(ScratchLeft()) << c.what;
  }
}

// The old entries have to be read before they can be merged. When that is impossible the run
// reports an error and leaves what stands at the name, and does not start a new file.
TEST_F(RemoteInstall, UnreadableOldBootSettingsFileIsAnError) {
  fs::create_directories(Boot());  // a folder where the file should be
  CRemoteInstallGenerator g;
  Configure(g);
  g.Generate();
  EXPECT_NE(std::string(g.GetErrorText().GetString()).find("kann nicht schreibend"), std::string::npos);
  EXPECT_TRUE(fs::is_directory(Boot()));
}

// A structure without a module of the list is never written: the run fails before it writes, with
// the scanner's text naming what it could not read (or the line's failure when it names nothing).
TEST_F(RemoteInstall, MissingModulesOfALineFailTheRunBeforeAnythingIsWritten) {
  struct Case {
    // The scanner's own account of what it could not read. If it is empty, the generator falls
    // back to its general failure text.
    const char* unread;
    const char* error;
  } cases[] = {
      {"", "RemoteInstallGenerate FEHLGESCHLAGEN"},
      {"Datei \"C:\\m\\gone.qv\" nicht gefunden.", "Datei \"C:\\m\\gone.qv\" nicht gefunden."},
  };
  for (const Case& c : cases) {
    fs::remove_all(Out());
    m_Scanner.missing = TRUE;
    m_Scanner.unread = c.unread;
    CRemoteInstallGenerator g;
    // Takes the run's output and drops it, since the failure is read from GetErrorText.
    struct : IOutputSink {
      void WriteOutput(LPCTSTR) override {}
    } runOutput;
    g.SetOutput(&runOutput);
    Configure(g);
    g.Generate();
    EXPECT_STREQ(g.GetErrorText().GetString(), c.error);
    EXPECT_FALSE(fs::exists(Out() / "JT894_3")) << c.error;
    EXPECT_FALSE(fs::exists(Boot())) << c.error;
  }
}

TEST_F(RemoteInstall, StrippingNeverChangesTheUsersModuleFile) {
  using namespace updtest;
  qvtest::ModuleSpec spec;
  spec.name = "WITHLIB";
  spec.sections = {Bytes(100, 0x33)};
  const Bytes module = qvtest::BuildModule(spec);
  Write(Src() / "lib.QV", std::string(module.begin(), module.end()));
  // This module replaces the fixture's three, so the run deals with a single file, and one with a
  // real module layout that can be stripped.
  m_Scanner.modules = {ListModule(Src() / "lib.QV", DEPLOY_MEMORY_ROM)};
  g_GeneralOptions.GetOptions()->StripLibraryInfo = 1;
  CRemoteInstallGenerator g;
  Configure(g, "Node=3", "", "A1");
  g.Generate();
  // Switched off again before the first ASSERT, which would leave the function and keep the option
  // on.
  g_GeneralOptions.GetOptions()->StripLibraryInfo = 0;
  ASSERT_STREQ(g.GetErrorText().GetString(), "");
  // The user's file has to keep all its bytes although stripping was on for the run.
  EXPECT_EQ(Read(Src() / "lib.QV"), std::string(module.begin(), module.end()));
  // With an empty System version no SysRom module of the update file comes first, so the list's
  // module takes number 3. The name ends in .qv although the source is lib.QV.
  EXPECT_TRUE(fs::exists(Out() / "JT894_3" / "application" / "USERROM" / "00000003.qv"));
  EXPECT_FALSE(ScratchLeft());
}

}  // namespace

}  // namespace test_remoteinstallgen
