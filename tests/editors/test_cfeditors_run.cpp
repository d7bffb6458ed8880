// End to end: a list of CompactFlash and remote-install lines, written only through scripted
// editors, runs in the program as a process. The program prepares the cards of its disk table
// (sparse image files) through the disk service running as the current user and talks to the
// simulated station about its own card. The cards are judged with the host's tools (sfdisk for the
// layout, fsck.fat for clean volumes, mcopy for exactly the staged trees), the backup folder and
// the remote-install structure with diff against trees the test writes.
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <thread>

#include "../app/run_program.h"
#include "../support/cardlist.h"
#include "cf_editor_support.h"
#include "resources/dlg_cfeditors_gen.h"
#include "resources/dlg_editors.h"
#include "resources/dlg_remoteinstalleditor.h"
#include "tests/support/diskservice.h"

namespace test_cfeditors_run {

namespace {

using namespace edtest;
using hostcards::TPartition;
using hostcards::TTree;
const unsigned long long MiB = 1048576ull;

// diff -r of two folders: empty when both hold the same files with the same bytes.
std::string Diff(const fs::path& expected, const fs::path& actual) {
  return hostcards::Sh("diff -r " + hostcards::Quote(expected) + " " + hostcards::Quote(actual)).out;
}

class CFEditorsRun : public CFEditorTest, protected hostcards::TCardList {
protected:
  void SetUp() override {
    CFEditorTest::SetUp();
    if (!hostcards::ToolsPresent()) GTEST_SKIP() << "sfdisk, fsck.fat, mcopy or diff missing (scripts/deps.sh installs them)";
    for (const char* d : {"tmp", "reg", "glob", "rt"}) fs::create_directories(prog.root / d);
    fs::permissions(prog.root / "rt", fs::perms::owner_all, fs::perm_options::replace);
    apptest::WriteText(prog.root / "services.txt",
                       "QvDiskImageSvcx|Disk service|" + std::string(PROJECT_BINARY_DIR) + "/bin/QvDiskImageSvcx\n");
    // The station reached over Ethernet holds a card of its own.
    apptest::WriteText(prog.root / "stations.txt", "[station S1]\nmatch = TCPIP\nservice = yes\n");
    StageList();
    for (const char* name : {"card1", "card2", "card3"}) {
      std::ofstream(prog.root / name, std::ios::binary).close();
      fs::resize_file(prog.root / name, 128 * MiB);
    }
  }
  void TearDown() override {
    // The service the program started runs on after it: it is ended here by its pid.
    testsupport::StopDiskService(prog.root / "rt");
    CFEditorTest::TearDown();
  }

  // The staged list (tests/support/cardlist.h) and the user folder.
  void StageList() { WriteCardList(prog.Work() / "os", prog.Work() / "user"); }

  // What each volume of a card generated from the list holds: SYSTEM, DATA1, DATA2, USER.
  std::vector<TTree> ExpectedTrees() const {
    return ExpectedVolumes(fs::path(PROJECT_BINARY_DIR) / "bin" / "bootrom_JT894_265.sys", prog.Work() / "user");
  }

  // Inserts through a keyword's editor; the lines are appended to the list.
  void Add(const char* keyword, UINT templateId, Change change) {
    const TRun r = Insert(keyword, templateId, std::move(change));
    ASSERT_NE(r.lines, "CANCEL") << keyword;
    list_ += r.lines + "\n";
  }
  CString Win(const fs::path& p) const { return CString(prog.WindowsForm(p).c_str()); }

  apptest::RunResult RunList(const fs::path& listFile, const fs::path& log) {
    std::string saved;
    for (char c : list_) saved += c == '\n' ? std::string("\r\n") : std::string(1, c);
    apptest::WriteText(listFile, saved);
    const std::string disks = "1=" + (prog.root / "card1").string() + ";2=" + (prog.root / "card2").string() + ";3=" +
                              (prog.root / "card3").string();
    return prog.Run({"-silent", listFile.string(), log.string()},
                    {"TMPDIR=" + (prog.root / "tmp").string(), "QAPT_REGISTRY_DIR=" + (prog.root / "reg").string(),
                     "XDG_RUNTIME_DIR=" + (prog.root / "rt").string(), "QAPT_GLOBAL_DIR=" + (prog.root / "glob").string(),
                     "QAPT_SERVICE_TABLE=" + (prog.root / "services.txt").string(),
                     "QAPT_DISKSVC_USER=" + std::to_string(getuid()),
                     "QAPCOM_STATION_FILE=" + (prog.root / "stations.txt").string(), "QAPT_DISKS=" + disks});
  }

  apptest::ProgramFolder prog;
  std::string list_;
};

TEST_F(CFEditorsRun, CardListWrittenByTheEditorsRunsInTheProgram) {
  const fs::path work = prog.Work();
  // Connection over Ethernet, its texts made by the property dialog.
  wintest::RespondToDialog(IDD_ETHERNET_PROPERTIES, [](HWND h) { wintest::PressButton(h, IDOK); }, 1);
  Add("Connection", IDD_CONNECTION, Steps({Pick(IDC_CONN_KIND, 1), Click(IDC_CONN_PROPERTIES), Type(IDC_CONN_WAIT, "10")}));
  // The station's own card: two partitions, the second formatted.
  Add("CFCreatePart", IDD_CREATE_PARTITIONS, Steps({Type(IDC_CPE_DEVICE, "CF0"), Pick(IDC_CPE_COUNT, 1)}));
  Add("CFFormatPart", IDD_FORMAT_PARTITION, Steps({Pick(IDC_FPE_LETTER, 1), Type(IDC_FPE_NAME, "DATA")}));
  // Card 1 generated from the staged list with the user folder; the same as an image file, which
  // is restored onto card 2.
  Add("CFGenerate", IDD_CF_GENERATE,
      Steps({Type(IDC_CFE_LIST, "os\\os.xcl"), Click(IDC_CFE_DISK_GIVEN), Type(IDC_CFE_DISK_NUMBER, "1"),
             Tick(IDC_CFE_COPY_FOLDER), Type(IDC_CFE_USER_FOLDER, "user"), Type(IDC_CFE_MB_USER, "20")}));
  Add("CFCreateImage", IDD_CF_CREATE_IMAGE,
      Steps({Type(IDC_CFE_LIST, "os\\os.xcl"), Type(IDC_CFE_IMAGE, "gen.zp2"), Tick(IDC_CFE_COPY_FOLDER),
             Type(IDC_CFE_USER_FOLDER, "user"), Type(IDC_CFE_MB_USER, "20")}));
  Add("CFRestore", IDD_CF_RESTORE,
      Steps({Type(IDC_CFE_IMAGE_FILE, "gen.zp2"), Click(IDC_CFE_DISK_GIVEN), Type(IDC_CFE_DISK_NUMBER, "2")}));
  // Card 1's files saved to a folder and put onto card 3, partitioned by the restore.
  Add("CFBackupFiles", IDD_CF_BACKUP_FILES,
      Steps({Click(IDC_CFE_DISK_FIXED), Type(IDC_CFE_DISK_NUMBER, "1"), Type(IDC_CFF_FILE_LIST, "*"),
             Type(IDC_CFF_TARGET, "backup")}));
  Add("CFRestoreFiles", IDD_CF_RESTORE_FILES,
      Steps({Type(IDC_CFF_SOURCE, "backup"), Type(IDC_CFF_FILE_LIST, "*"), Click(IDC_CFE_DISK_FIXED),
             Type(IDC_CFE_DISK_NUMBER, "3"), Tick(IDC_CFF_PARTITION), Partitions(3, 0)}));
  // The remote-install structure of the same list for one station in a server folder.
  Add("RemoteInstallGenerate", IDD_REMOTE_INSTALL_GENERATE,
      Steps({Type(IDC_RIG_COMMAND_LIST, "os\\os.xcl"), Click(IDC_RIG_DHCP), Type(IDC_RIG_CONFIG_FILE, "out\\jtnbcfg.xml"),
             Type(IDC_RIG_FTP_FOLDER, "srv"), Type(IDC_RIG_SYSTEM_VERSION, "V2.90"), Type(IDC_RIG_APP_VERSION, "A1"),
             Type(IDC_RIG_IDENT, "3")}));

  ASSERT_EQ(list_,
            "Connection \"/IF=TCPIP /SA=1\", \"/DA=2\", \"WT=10\"\n"
            "CFCreatePart \"CF0\", \"2\", \"50, 'SYSTEM'\", \"50, 'USER'\"\n"
            "CFFormatPart \"HD0\", \"D\", \"DATA\"\n"
            "CFGenerate \"os\\os.xcl\", \"1\", \"SAFE\", \"FIXED\", \"QUICKFORMAT=1 SYSTEM=10 DATA1=10 DATA2=10 USER=20\", "
            "\"user\"\n"
            "CFCreateImage \"os\\os.xcl\", \"gen.zp2\", \"SAFE\", \"QUICKFORMAT=1 SYSTEM=10 DATA1=10 DATA2=10 USER=20\", "
            "\"user\"\n"
            "CFRestore \"2\", \"gen.zp2\", \"QUICKFORMAT=1\"\n"
            "CFBackupFiles \"1\", \"*\", \"backup\"\n"
            "CFRestoreFiles \"backup\", \"*\", \"3\", \"QUICKFORMAT=1 SYSTEM=20 DATA1=10 DATA2=10 USER=10\"\n"
            "RemoteInstallGenerate \"os\\os.xcl\", \"out\\jtnbcfg.xml\", \"srv\", \"V2.90\", \"A1\", \"Node=3\", "
            "\"SAFE\", \"SYSTEM=10MB DATA1=10MB DATA2=10MB\"\n");

  const fs::path listFile = work / "cards.xcl", logFile = work / "cards.log";
  const apptest::RunResult r = RunList(listFile, logFile);
  const std::string log = apptest::ReadText(logFile);
  ASSERT_EQ(r.status, 0) << r.err << log;
  int lines = 0;
  for (size_t start = 0; start < list_.size(); ++lines) {
    const size_t end = list_.find('\n', start);
    const std::string line = list_.substr(start, end - start);
    EXPECT_NE(log.find("\r\n" + line + " ERFOLGREICH\r\n"), std::string::npos) << line << "\n" << log;
    start = end + 1;
  }
  EXPECT_EQ(lines, 9);
  EXPECT_NE(log.find("ABLAUF FERTIG (ERFOLGREICH)"), std::string::npos) << log;
  // Nothing of the run is left in the temporary folder but the layer's own system and runtime
  // folders and an empty folder of temporary images.
  for (const auto& e : fs::directory_iterator(prog.root / "tmp")) {
    const std::string name = e.path().filename().string();
    if (name != "system" && name != "runtime" && !(name == "Temp" && fs::is_empty(e.path())))
      ADD_FAILURE() << "left: " << e.path();
  }

  // Card 1: SYSTEM, DATA1, DATA2 and USER of the sizes the editor wrote, one after another inside
  // the card, each volume clean and holding exactly its staged tree.
  const std::vector<TPartition> card1 = hostcards::Layout(prog.root / "card1");
  ASSERT_EQ(card1.size(), 4u) << hostcards::Sh("sfdisk -J " + hostcards::Quote(prog.root / "card1")).out;
  const unsigned long long wanted[] = {10, 10, 10, 20};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_NEAR(static_cast<double>(card1[i].size) * 512, static_cast<double>(wanted[i] * MiB), 2.0 * MiB) << i;
    if (i > 0) EXPECT_GE(card1[i].start, card1[i - 1].start + card1[i - 1].size) << i;
  }
  const std::vector<TTree> expected = ExpectedTrees();
  const std::vector<TTree> trees1 = hostcards::Volumes(prog.root / "card1", card1, prog.root);
  ASSERT_EQ(trees1.size(), 4u);
  for (size_t i = 0; i < 4; ++i)
    EXPECT_TRUE(trees1[i] == expected[i]) << "card 1 volume " << i << ":\n" << hostcards::Names(trees1[i]) << "expected:\n"
                                          << hostcards::Names(expected[i]);

  // Card 2, restored from the image file of the same list: the layout and the trees of card 1.
  const std::vector<TPartition> card2 = hostcards::Layout(prog.root / "card2");
  ASSERT_EQ(card2.size(), 4u) << hostcards::Sh("sfdisk -J " + hostcards::Quote(prog.root / "card2")).out;
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(card2[i].start, card1[i].start) << i;
    EXPECT_EQ(card2[i].size, card1[i].size) << i;
  }
  const std::vector<TTree> trees2 = hostcards::Volumes(prog.root / "card2", card2, prog.root);
  EXPECT_TRUE(trees2 == trees1) << (trees2.empty() ? std::string() : hostcards::Names(trees2[0]));

  // The backup of card 1: one folder per partition, modules under their module names.
  const char* const names[] = {"SYSTEM", "DATA1", "DATA2", "USER"};
  const std::map<std::string, std::string> moduleNames = {
      {"RPS/rm.qv", "RPS/RM.qv"},
      {"SYSROM/00000003.qv", "SYSROM/SR.qv"},
      {"USERROM/00000004.qv", "USERROM/APP1.qv"},
      {"USERROM/00000005.qv", "USERROM/APP2.qv"}};
  std::vector<TTree> saved(4);
  for (size_t i = 0; i < 4; ++i)
    for (const auto& [name, content] : expected[i]) {
      std::string savedName = name;
      for (const auto& [numbered, named] : moduleNames)
        if (name.size() >= numbered.size() && name.compare(name.size() - numbered.size(), numbered.size(), numbered) == 0)
          savedName = name.substr(0, name.size() - numbered.size()) + named;
      saved[i][savedName] = content;
    }
  for (size_t i = 0; i < 4; ++i) hostcards::WriteTree(prog.root / "expect-backup" / names[i], saved[i]);
  EXPECT_EQ(Diff(prog.root / "expect-backup", work / "backup"), "");

  // Card 3, partitioned by the restore's partition text (MB) and holding the backup again.
  const std::vector<TPartition> card3 = hostcards::Layout(prog.root / "card3");
  ASSERT_EQ(card3.size(), 4u) << hostcards::Sh("sfdisk -J " + hostcards::Quote(prog.root / "card3")).out;
  const unsigned long long restored[] = {20, 10, 10, 10};
  for (size_t i = 0; i < 4; ++i)
    EXPECT_NEAR(static_cast<double>(card3[i].size) * 512, static_cast<double>(restored[i] * MiB), 2.0 * MiB) << i;
  const std::vector<TTree> trees3 = hostcards::Volumes(prog.root / "card3", card3, prog.root);
  ASSERT_EQ(trees3.size(), 4u);
  // The restore marks a module folder it puts a module into, also the system's own one.
  std::vector<TTree> onCard3 = saved;
  onCard3[0]["RPS/LOGFILE.TXT"] = "C";
  for (size_t i = 0; i < 4; ++i)
    EXPECT_TRUE(trees3[i] == onCard3[i]) << "card 3 volume " << i << ":\n" << hostcards::Names(trees3[i]) << "expected:\n"
                                         << hostcards::Names(onCard3[i]);

  // The remote-install structure of station 3 below the server folder "srv/".
  const fs::path ri = prog.root / "expect-ri";
  const std::string src = "srv/JT801_3/";
  auto file = [&](const std::string& from, const std::string& to) {
    return "    <File Source=\"" + src + from + "\" Destination=\"" + to + "\"/>\r\n";
  };
  std::string settings =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<?QV Image Settings Version=\"1.0\"?>\r\n<ImageSettings>\r\n"
      "  <Section Id=\"System\" Version=\"V2.90\">\r\n"
      "    <Partition Id=\"C\" Name=\"SYSTEM\" Device=\"ata0\" Size=\"10m\" Format=\"yes\"/>\r\n"
      "    <Partition Id=\"D\" Name=\"RPSHD\" Device=\"ata0\" Size=\"10m\" Format=\"yes\"/>\r\n"
      "    <Partition Id=\"E\" Name=\"RPSHDS\" Device=\"ata0\" Size=\"10m\" Format=\"yes\"/>\r\n" +
      file("system/boot.img", "C:") + file("system/RPS/rm.qv", "C:/RPS") + file("system/CFG/c.ini", "C:/CFG") +
      file("system/SYS/s.bin", "C:/SYS") +
      "    <Reboot Type=\"cold\"/>\r\n  </Section>\r\n  <Section Id=\"Application\" Version=\"A1\">\r\n"
      "    <Partition Id=\"D\" Name=\"RPSHD\" Format=\"yes\"/>\r\n    <Partition Id=\"E\" Name=\"RPSHDS\" Format=\"yes\"/>\r\n";
  for (const char* m : {"SYSROM/00000003.qv", "USERROM/00000004.qv", "USERROM/00000005.qv"}) {
    const std::string folder = std::string(m).substr(0, std::string(m).find('/'));
    settings += file(std::string("application/") + m, "D:/RPSHD/" + folder);
    settings += file(std::string("application/") + m, "E:/RPSHDS/" + folder);
  }
  settings += "    <Reboot Type=\"cold\"/>\r\n  </Section>\r\n</ImageSettings>\r\n";
  hostcards::WriteTree(ri, {{"jtnbcfg.xml",
                             "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<?QV Boot Settings Version=\"1.0\"?>\r\n"
                             "<BootSettings>\r\n  <Station Node=\"3\">\r\n"
                             "    <Include Name=\"srv/JT801_3/JT801_3.xml\"/>\r\n  </Station>\r\n</BootSettings>\r\n"},
                            {"JT801_3/JT801_3.xml", settings},
                            {"JT801_3/system/boot.img", image},
                            {"JT801_3/system/RPS/rm.qv", rpsModule},
                            {"JT801_3/system/CFG/c.ini", filesFile},
                            {"JT801_3/system/SYS/s.bin", systemFile},
                            {"JT801_3/application/SYSROM/00000003.qv", sysRom},
                            {"JT801_3/application/USERROM/00000004.qv", app1},
                            {"JT801_3/application/USERROM/00000005.qv", app2}});
  EXPECT_EQ(Diff(ri, work / "out"), "");
}

}  // namespace

}  // namespace test_cfeditors_run
