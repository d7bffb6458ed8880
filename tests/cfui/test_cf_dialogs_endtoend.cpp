// End to end through the CompactFlash tools' own windows, driven as a user would: the generation
// dialog picks a command list and a card, generates the card, writes an image file of the same
// list, saves the card as an image and restores both images onto further cards; the backup dialog
// then backs up a module tree and a user folder from the generated card and the restore dialog
// puts that backup onto a fresh card. Cards are sparse files of the disk table on the real
// disk-image library; they are judged only with the host's tools (sfdisk, fsck.fat, mcopy, diff).
#include <functional>

#include "cfui/cffilesdlg.h"
#include "cfui/generatecfdlg.h"
#include "platform/win/seams.h"
#include "resources/dlg_cf.h"
#include "resources/dlg_cftools.h"
#include "tests/cfui/cft_support.h"
#include "tests/compactflash/cf_support.h"
#include "tests/compactflash/updatebuilder.h"
#include "tests/support/cardlist.h"

namespace test_cf_dialogs_endtoend {

using namespace cftest;
using namespace hostcards;

namespace {

const char* const kMemories[] = {"USERROM", "SYSROM", "PERMMEM", "REMMEM", "USERRAM"};

std::string Str(const qvtest::Bytes& b) { return std::string(b.begin(), b.end()); }

class CFDialogsEndToEnd : public EngineTest, protected TCardList {
protected:
  void SetUp() override {
    EngineTest::SetUp();
    if (!ToolsPresent()) GTEST_SKIP() << "sfdisk, fsck.fat, mcopy or diff missing (scripts/deps.sh installs them)";
    wintest::ClearResponders();
    wintest::ClearCommonDialogs();
    StageList();
    std::string table;
    for (int i = 0; i < 4; ++i) {
      MakeCard(Card(i), 128 * MiB);
      table += (i ? ";" : "") + std::to_string(i) + "=" + Card(i).string();
    }
    SetDisks(table);
    fs::create_directories(dir / "scratch");
  }
  void TearDown() override {
    wintest::ClearCommonDialogs();
    EngineTest::TearDown();
  }
  fs::path Card(int i) const { return dir / ("card" + std::to_string(i) + ".img"); }

  // The list and the user folder of the cards.
  void StageList() {
    list = dir / "os" / "os.xcl";
    WriteCardList(dir / "os", dir / "user");
  }
  std::vector<TTree> ExpectedVolumes() const {
    return TCardList::ExpectedVolumes(fs::path(PROJECT_BINARY_DIR) / "bin" / "bootrom_JT894_265.sys", dir / "user");
  }

  // ---- the generation dialog, as a user drives it ----

  // Picks the card in row `row` of the disk choice.
  static void ChooseCard(HWND h, int row) {
    wintest::RespondToDialog(IDD_SELECT_DISK, [row](HWND d) {
      wintest::SelectListItem(d, IDC_DISK_LIST, row);
      wintest::PressButton(d, IDOK);
    }, 1);
    wintest::PressButton(h, IDC_GCF_SELECT_DISK);
  }
  // Presses an operation's button; the warning before a card is erased is confirmed, the final
  // note acknowledged. The progress dialog runs inside the button's handler until its worker ends.
  void Operate(HWND h, int button, const std::string& imagePath = "") {
    if (!imagePath.empty()) wintest::AnswerFileDialog({imagePath.c_str()});
    wintest::RespondToDialog(IDD_WARNING_GENERATE_CF, [](HWND w) { wintest::PressButton(w, IDOK); }, 1);
    wintest::PressButton(h, button);
    shown.push_back(wintest::DialogsShown());
  }

  fs::path list;
  std::vector<std::vector<UINT>> shown;
};

bool Contains(const std::vector<UINT>& v, UINT id) { return std::find(v.begin(), v.end(), id) != v.end(); }

TEST_F(CFDialogsEndToEnd, GeneratedCardsAndImagesJudgedByTheHostTools) {
  const std::string generatedImage = Win(dir / "gen.zp2"), savedImage = Win(dir / "card0.zp2");
  std::string cpu, version, disk;
  bool safeChosen = false;
  std::vector<std::string> boxes;
  wintest::RespondToMessageBox(nullptr, IDOK);
  wintest::RespondToDialog(IDD_GENERATE_CF, [&](HWND h) {
    CGenerateCFDlg* dlg = static_cast<CGenerateCFDlg*>(CWnd::FromHandlePermanent(h));
    // The list through the browse button: it is scanned at once.
    wintest::AnswerFileDialog({Win(list).c_str()});
    wintest::PressButton(h, IDC_GCF_BROWSE_LIST);
    cpu = wintest::ControlText(h, IDC_GCF_CPU_TYPE).GetString();
    version = wintest::ControlText(h, IDC_GCF_OS_VERSION).GetString();
    safeChosen = dlg->m_ModuleSystem == 0;
    ChooseCard(h, 0);
    disk = wintest::ControlText(h, IDC_GCF_DISK_SIZE).GetString();
    wintest::TypeText(h, IDC_GCF_SYSTEM, "40");
    wintest::TypeText(h, IDC_GCF_DATA1, "20");
    wintest::SetCheck(h, IDC_GCF_COPY_FOLDER, BST_CHECKED);
    wintest::TypeText(h, IDC_GCF_USER_FOLDER, Win(dir / "user").c_str());
    wintest::TypeText(h, IDC_GCF_USER, "30");
    wintest::ClearRecords();
    Operate(h, IDC_GCF_GENERATE);
    boxes = cfttest::BoxTexts();
    wintest::ClearRecords();
    Operate(h, IDC_GCF_GENERATE_IMAGE, generatedImage);
    wintest::ClearRecords();
    Operate(h, IDC_GCF_IMAGE_FROM_CF, savedImage);
    // Both images onto the next two cards.
    ChooseCard(h, 1);
    wintest::AnswerFileDialog({generatedImage.c_str()});
    wintest::ClearRecords();
    Operate(h, IDC_GCF_RESTORE_IMAGE);
    ChooseCard(h, 2);
    wintest::AnswerFileDialog({savedImage.c_str()});
    wintest::ClearRecords();
    Operate(h, IDC_GCF_RESTORE_IMAGE);
    wintest::PressButton(h, IDCANCEL);
  }, 1);
  {
    CGenerateCFDlg dlg;
    dlg.DoModal();
  }
  // The generation kept the choices for this list: the next opening shows them again.
  std::string sizes, folder, again;
  wintest::RespondToDialog(IDD_GENERATE_CF, [&](HWND h) {
    sizes = std::string(wintest::ControlText(h, IDC_GCF_SYSTEM).GetString()) + "/" +
            wintest::ControlText(h, IDC_GCF_DATA1).GetString() + "/" + wintest::ControlText(h, IDC_GCF_DATA2).GetString() +
            "/" + wintest::ControlText(h, IDC_GCF_USER).GetString();
    folder = wintest::ControlText(h, IDC_GCF_USER_FOLDER).GetString();
    again = wintest::ControlText(h, IDC_GCF_DISK_SIZE).GetString();
    wintest::PressButton(h, IDCANCEL);
  }, 1);
  {
    CGenerateCFDlg dlg;
    dlg.m_ListPath = Win(list).c_str();
    dlg.DoModal();
  }
  EXPECT_EQ("40/20/20/30", sizes);
  EXPECT_EQ(Win(dir / "user"), folder);
  EXPECT_EQ("128", again) << "the card of the stored row";
  EXPECT_EQ("JT801", cpu);
  EXPECT_EQ("V2.90", version);
  EXPECT_TRUE(safeChosen) << "a version above 2.65 takes the SAFE module system";
  EXPECT_EQ("128", disk);
  EXPECT_EQ((std::vector<std::string>{cfttest::Text(IDS_CFT_NOTE_REINSERT)}), boxes) << "no failure, one final note";
  ASSERT_EQ(5u, shown.size());
  EXPECT_TRUE(Contains(shown[0], IDD_WARNING_GENERATE_CF) && Contains(shown[0], IDD_PROGRESS_CF));
  EXPECT_FALSE(Contains(shown[1], IDD_WARNING_GENERATE_CF)) << "an image file erases no card";
  EXPECT_TRUE(Contains(shown[3], IDD_WARNING_GENERATE_CF)) << "a restore erases the card";

  // Card 0: SYSTEM, DATA1, DATA2 and USER of the chosen sizes one after another inside the card,
  // each volume clean and holding exactly its staged tree.
  const std::vector<TPartition> card0 = Layout(Card(0));
  ASSERT_EQ(4u, card0.size()) << Sh("sfdisk -J " + Quote(Card(0))).out;
  const unsigned long long wanted[] = {40, 20, 20, 30};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_NEAR(static_cast<double>(card0[i].size) * 512, static_cast<double>(wanted[i] * MiB), 4.0 * MiB) << i;
    if (i > 0) {
      EXPECT_GE(card0[i].start, card0[i - 1].start + card0[i - 1].size) << i;
    }
  }
  EXPECT_LE(card0[3].start + card0[3].size, 128 * MiB / 512);
  const std::vector<TTree> expected = ExpectedVolumes();
  const std::vector<TTree> trees0 = Volumes(Card(0), card0, dir / "scratch");
  ASSERT_EQ(4u, trees0.size());
  for (size_t i = 0; i < 4; ++i)
    EXPECT_EQ(expected[i], trees0[i]) << "card 0 volume " << i << ":\n" << Names(trees0[i]) << "expected:\n"
                                      << Names(expected[i]);

  // Cards 1 (the list's image file) and 2 (the image saved from card 0): card 0's layout and trees.
  for (int c : {1, 2}) {
    const std::vector<TPartition> parts = Layout(Card(c));
    ASSERT_EQ(4u, parts.size()) << "card " << c << "\n" << Sh("sfdisk -J " + Quote(Card(c))).out;
    for (size_t i = 0; i < 4; ++i) {
      EXPECT_EQ(card0[i].start, parts[i].start) << "card " << c << " partition " << i;
      EXPECT_EQ(card0[i].size, parts[i].size) << "card " << c << " partition " << i;
    }
    EXPECT_EQ(trees0, Volumes(Card(c), parts, dir / "scratch")) << "card " << c;
  }
  EXPECT_TRUE(Layout(Card(3)).empty()) << "the fourth card is left alone";
  EXPECT_EQ((std::vector<std::string>{}), TempLeftovers());
}

// A NORMAL list (a target without boot ROM, version 2.60): the module system is fixed, the card
// gets SYSTEM with both module trees and USER with the user folder.
TEST_F(CFDialogsEndToEnd, NormalListGivesSystemWithBothTreesAndUser) {
  using namespace updtest;
  const fs::path tq = dir / "tq";
  WriteFile(tq / "tq639sys.qv",
            Str(UpdateFile({VersionSection("V2.60", "/boot.img", "C:\\RPS", "C:\\SYS"),
                            ImageSection(Bytes(image.begin(), image.end())),
                            ModuleRecords("/QvmSection", {{"rm.qv", Bytes(rpsModule.begin(), rpsModule.end())}}),
                            ModuleRecords("/SysRomSection", {{"sr.qv", Bytes(sysRom.begin(), sysRom.end())}}),
                            SystemSection({{"s.bin", Bytes(systemFile.begin(), systemFile.end())}}),
                            FilesSection("C:\\CFG", {{"c.ini", Bytes(filesFile.begin(), filesFile.end())}})})));
  WriteFile(tq / "app1.qv", app1);
  WriteFile(tq / "app2.qv", app2);
  const fs::path normalList = tq / "tq.xcl";
  WriteFile(normalList, "Download \"tq639sys.qv\", \"SYSROM\"\r\nDownload \"app1.qv\", \"ROM\"\r\n"
                        "Download \"app2.qv\", \"ROM\"\r\n");
  std::string cpu, proposal;
  bool normal = false, radios = true;
  std::vector<std::string> boxes;
  wintest::RespondToMessageBox(nullptr, IDOK);
  wintest::RespondToDialog(IDD_GENERATE_CF, [&](HWND h) {
    CGenerateCFDlg* dlg = static_cast<CGenerateCFDlg*>(CWnd::FromHandlePermanent(h));
    wintest::AnswerFileDialog({Win(normalList).c_str()});
    wintest::PressButton(h, IDC_GCF_BROWSE_LIST);
    cpu = wintest::ControlText(h, IDC_GCF_CPU_TYPE).GetString();
    normal = dlg->m_ModuleSystem == 1;
    radios = wintest::ControlEnabled(h, IDC_GCF_SAFE) || wintest::ControlEnabled(h, IDC_GCF_NORMAL);
    ChooseCard(h, 3);
    proposal = std::string(wintest::ControlText(h, IDC_GCF_SYSTEM).GetString()) + "/" +
               wintest::ControlText(h, IDC_GCF_USER).GetString();
    wintest::TypeText(h, IDC_GCF_SYSTEM, "90");
    wintest::SetCheck(h, IDC_GCF_COPY_FOLDER, BST_CHECKED);
    wintest::TypeText(h, IDC_GCF_USER_FOLDER, Win(dir / "user").c_str());
    wintest::TypeText(h, IDC_GCF_USER, "30");
    wintest::ClearRecords();
    Operate(h, IDC_GCF_GENERATE);
    boxes = cfttest::BoxTexts();
    wintest::PressButton(h, IDCANCEL);
  }, 1);
  {
    CGenerateCFDlg dlg;
    dlg.DoModal();
  }
  EXPECT_EQ("TQ639", cpu);
  EXPECT_TRUE(normal);
  EXPECT_FALSE(radios) << "version 2.60 fixes the module system";
  EXPECT_EQ("128/0", proposal) << "NORMAL on a card proposes the whole card";
  EXPECT_EQ((std::vector<std::string>{cfttest::Text(IDS_CFT_NOTE_REINSERT)}), boxes);

  const std::vector<TPartition> parts = Layout(Card(3));
  ASSERT_EQ(2u, parts.size()) << Sh("sfdisk -J " + Quote(Card(3))).out;
  EXPECT_NEAR(static_cast<double>(parts[0].size) * 512, 90.0 * MiB, 4.0 * MiB);
  EXPECT_NEAR(static_cast<double>(parts[1].size) * 512, 30.0 * MiB, 4.0 * MiB);
  // SYSTEM: the update file's content (no boot ROM for this target) and both module trees of its
  // two memory folders, numbered from 2; USER: the user folder.
  TTree system = {{"boot.img", image}, {"RPS/rm.qv", rpsModule}, {"SYS/s.bin", systemFile}, {"CFG/c.ini", filesFile}};
  for (const char* top : {"RPSHD/", "RPSHDS/"}) {
    for (const char* memory : {"USERROM", "SYSROM"}) system[top + std::string(memory) + "/LOGFILE.TXT"] = "C";
    system[top + std::string("SYSROM/00000002.qv")] = sysRom;
    system[top + std::string("USERROM/00000003.qv")] = app1;
    system[top + std::string("USERROM/00000004.qv")] = app2;
  }
  const std::vector<TTree> trees = Volumes(Card(3), parts, dir / "scratch");
  ASSERT_EQ(2u, trees.size());
  EXPECT_EQ(system, trees[0]) << Names(trees[0]) << "expected:\n" << Names(system);
  EXPECT_EQ(TreeOf(dir / "user"), trees[1]) << Names(trees[1]);
  for (int c = 0; c < 3; ++c) EXPECT_TRUE(Layout(Card(c)).empty()) << "card " << c << " is left alone";
}

// ---- backup and restore of files by tree ----

// The item below parent whose text begins with name (any case); null when there is none.
HTREEITEM Child(CTreeCtrl& tree, HTREEITEM parent, const std::string& name) {
  for (HTREEITEM c = tree.GetChildItem(parent); c; c = tree.GetNextSiblingItem(c)) {
    const CString text = tree.GetItemText(c);
    if (text.GetLength() >= static_cast<int>(name.size()) &&
        text.Left(static_cast<int>(name.size())).CompareNoCase(name.c_str()) == 0)
      return c;
  }
  return nullptr;
}

TEST_F(CFDialogsEndToEnd, AModuleTreeAndAUserFolderBackedUpAndRestoredOntoAFreshCard) {
  // Card 0 generated from the list as above, card 3 partitioned only (SYSTEM, DATA1, DATA2, USER).
  wintest::RespondToMessageBox(nullptr, IDOK);
  wintest::RespondToDialog(IDD_GENERATE_CF, [&](HWND h) {
    wintest::AnswerFileDialog({Win(list).c_str()});
    wintest::PressButton(h, IDC_GCF_BROWSE_LIST);
    ChooseCard(h, 0);
    wintest::TypeText(h, IDC_GCF_SYSTEM, "40");
    wintest::TypeText(h, IDC_GCF_DATA1, "20");
    wintest::SetCheck(h, IDC_GCF_COPY_FOLDER, BST_CHECKED);
    wintest::TypeText(h, IDC_GCF_USER_FOLDER, Win(dir / "user").c_str());
    wintest::TypeText(h, IDC_GCF_USER, "30");
    Operate(h, IDC_GCF_GENERATE);
    wintest::PressButton(h, IDCANCEL);
  }, 1);
  {
    CGenerateCFDlg dlg;
    dlg.DoModal();
  }
  ASSERT_EQ(4u, Layout(Card(0)).size()) << "the generated card";
  ASSERT_TRUE(engine.LoadDiskImageLibrary());
  TBootLoader none;
  none.type = CF_BOOT_NONE;
  engine.SetBootLoader(none);
  ASSERT_TRUE(engine.CreatePartitionsOnly(3, 128 * MiB, FALSE, 40, 20, 30)) << engine.GetLastErrorText().GetString();
  engine.UnloadDiskImageLibrary();

  // Backup: the RPSHD tree of DATA1 (its RPSHDS mirror on DATA2 follows) and the user folder "docs".
  const fs::path saved = dir / "saved";
  fs::create_directories(saved);
  std::vector<std::string> boxes;
  int checked = 0;
  wintest::ClearRecords();
  wintest::RespondToDialog(IDD_BACKUP_FILES_FROM_CF, [&](HWND h) {
    CBackupFilesFromCFDlg* dlg = static_cast<CBackupFilesFromCFDlg*>(CWnd::FromHandlePermanent(h));
    wintest::RespondToDialog(IDD_SELECT_DISK, [](HWND d) { wintest::PressButton(d, IDOK); }, 1);
    wintest::PressButton(h, IDC_CFB_SELECT_DISK);
    wintest::RunUntil([&] { return !dlg->IsWorkerRunning(); }, 60000);
    CTreeCtrl& tree = dlg->GetTree();
    HTREEITEM rpshd = Child(tree, Child(tree, TVI_ROOT, "DATA1"), "RPSHD");
    HTREEITEM docs = Child(tree, Child(tree, TVI_ROOT, "USER"), "docs");
    ASSERT_NE(nullptr, rpshd);
    ASSERT_NE(nullptr, docs);
    wintest::ClickTreeCheckBox(h, IDC_CFB_TREE, rpshd);
    wintest::ClickTreeCheckBox(h, IDC_CFB_TREE, docs);
    checked = dlg->GetCheckedCount();
    wintest::TypeText(h, IDC_CFB_FOLDER, Win(saved).c_str());
    wintest::ClearRecords();
    wintest::PressButton(h, IDC_CFB_START);
    wintest::RunUntil([&] { return !dlg->IsWorkerRunning(); }, 60000);
    boxes = cfttest::BoxTexts();
    wintest::PressButton(h, IDCANCEL);
  }, 1);
  {
    CBackupFilesFromCFDlg dlg;
    dlg.DoModal();
  }
  EXPECT_EQ((std::vector<std::string>{cfttest::Text(IDS_CFT_BACKUP_DONE)}), boxes);
  // Checked: DATA1, RPSHD, 5 memory folders, 5 markers, 3 modules; the same on DATA2; USER, docs,
  // deep and the two files.
  EXPECT_EQ(2 * 15 + 5, checked);

  // The backup folder, built from what was staged: module files under their module names, the
  // markers beside them, the user folder's files; diff -r finds no difference and no extra file.
  TTree modules;
  for (const char* memory : kMemories) modules[std::string(memory) + "/LOGFILE.TXT"] = "C";
  modules["SYSROM/SR.qv"] = sysRom;
  modules["USERROM/APP1.qv"] = app1;
  modules["USERROM/APP2.qv"] = app2;
  TTree backup;
  for (const auto& [name, content] : modules) {
    backup["DATA1/RPSHD/" + name] = content;
    backup["DATA2/RPSHDS/" + name] = content;
  }
  for (const auto& [name, content] : TreeOf(dir / "user" / "docs")) backup["USER/docs/" + name] = content;
  WriteTree(dir / "expected", backup);
  const TShell diff = Sh("diff -r " + Quote(dir / "expected") + " " + Quote(saved));
  EXPECT_EQ(0, diff.status) << diff.out << "backup folder:\n" << Names(TreeOf(saved));

  // Restore: the backup folder's tree, everything checked, onto card 3.
  boxes.clear();
  wintest::RespondToDialog(IDD_RESTORE_FILES_TO_CF, [&](HWND h) {
    CRestoreFilesToCFDlg* dlg = static_cast<CRestoreFilesToCFDlg*>(CWnd::FromHandlePermanent(h));
    wintest::AnswerFolderBrowser(Win(saved).c_str());
    wintest::PressButton(h, IDC_CFB_BROWSE);
    wintest::RunUntil([&] { return !dlg->IsWorkerRunning(); }, 60000);
    wintest::RespondToDialog(IDD_SELECT_DISK, [](HWND d) {
      wintest::SelectListItem(d, IDC_DISK_LIST, 3);
      wintest::PressButton(d, IDOK);
    }, 1);
    wintest::PressButton(h, IDC_CFB_SELECT_DISK);
    wintest::PressButton(h, IDC_CFB_CHECK_ALL);
    wintest::ClearRecords();
    wintest::PressButton(h, IDC_CFB_START);
    wintest::RunUntil([&] { return !dlg->IsWorkerRunning(); }, 60000);
    boxes = cfttest::BoxTexts();
    wintest::PressButton(h, IDCANCEL);
  }, 1);
  {
    CRestoreFilesToCFDlg dlg;
    dlg.DoModal();
  }
  EXPECT_EQ((std::vector<std::string>{cfttest::Text(IDS_CFT_RESTORE_DONE)}), boxes);
  // Card 3 read back: SYSTEM empty, each other volume exactly its part of the backup.
  const std::vector<TPartition> parts = Layout(Card(3));
  ASSERT_EQ(4u, parts.size()) << Sh("sfdisk -J " + Quote(Card(3))).out;
  const std::vector<TTree> trees = Volumes(Card(3), parts, dir / "scratch");
  ASSERT_EQ(4u, trees.size());
  EXPECT_EQ(TTree{}, trees[0]) << Names(trees[0]);
  const char* partitions[] = {"", "DATA1/", "DATA2/", "USER/"};
  for (size_t i = 1; i < 4; ++i)
    EXPECT_EQ(Below(backup, partitions[i]), trees[i]) << partitions[i] << "\n" << Names(trees[i]) << "expected:\n"
                                                      << Names(Below(backup, partitions[i]));
  EXPECT_EQ((std::vector<std::string>{}), TempLeftovers());
}

}  // namespace

}  // namespace test_cf_dialogs_endtoend
