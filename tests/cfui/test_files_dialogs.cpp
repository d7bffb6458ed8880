// The file backup and restore dialogs: the mirrored checks of the module trees through the
// tree's own click and Space key, the Start rule, reading a backup folder, and a backup and a
// restore on cards of the real disk-image library.
#include <map>
#include <set>

#include "cfui/cffilesdlg.h"
#include "compactflash/cftext.h"
#include "platform/win/seams.h"
#include "resources/dlg_cf.h"
#include "resources/dlg_cftools.h"
#include "tests/cfui/cft_support.h"
#include "tests/compactflash/cf_support.h"
#include "tests/core/qvbuilder.h"

namespace test_files_dialogs {

using namespace cftest;

namespace {

// A tree built by the test: "PATH|image[|kind]" per item, parents before children.
struct TreeBuilder {
  // Owns the items whose raw pointers sit in the tree's lParam, so the builder has to outlive the
  // tree. Build leaves older entries here, which keeps pointers from an earlier fill valid too.
  std::vector<std::unique_ptr<TFileBackupItem>> data;
  // Keyed by the full path with its case, so "SYSTEM\RPSHD" and "SYSTEM\rpshd" are two entries.
  // Lookups with at() throw when a test names a path that was not built.
  std::map<std::string, HTREEITEM> items;
  // Fills the tree without any card. Each row's parent is looked up in items by the path before
  // the last backslash, so a child listed before its parent throws.
  void Build(CTreeCtrl& tree, const std::vector<std::string>& rows) {
    tree.DeleteAllItems();
    items.clear();
    for (const std::string& row : rows) {
      const size_t bar = row.find('|');
      const std::string path = row.substr(0, bar);
      const std::string rest = row.substr(bar + 1);
      auto d = std::make_unique<TFileBackupItem>();
      // stoi stops at the next bar: "DATA1|0|1" leaves "0|1" as the rest, giving image 0 here and
      // kind 1 below. A row without a second bar keeps the item's default kind.
      d->image = std::stoi(rest);
      const size_t bar2 = rest.find('|');
      if (bar2 != std::string::npos) d->kind = std::stoi(rest.substr(bar2 + 1));
      const size_t slash = path.rfind('\\');
      const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
      TVINSERTSTRUCT ins;
      ins.hParent = slash == std::string::npos ? TVI_ROOT : items.at(path.substr(0, slash));
      ins.hInsertAfter = TVI_LAST;
      ins.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_PARAM;
      ins.item.pszText = name.c_str();
      ins.item.iImage = d->image;
      ins.item.lParam = reinterpret_cast<LPARAM>(d.get());
      items[path] = tree.InsertItem(&ins);
      // Moving the unique_ptr keeps the heap object at its address, so the pointer already stored
      // in lParam stays good.
      data.push_back(std::move(d));
    }
  }
  // Returns full paths and not labels, because several items share a label such as "USERROM".
  std::set<std::string> Checked(CTreeCtrl& tree) const {
    std::set<std::string> s;
    for (const auto& [path, item] : items)
      if (tree.GetCheck(item)) s.insert(path);
    return s;
  }
};

// The mirrored pairs differ in case on purpose (A.QV and a.qv, LOGFILE.TXT and logfile.txt), so
// files have to be matched without regard to case. SYSTEM holds both trees of its pair, while the
// data pair is split over DATA1 and DATA2. The third field of the partition rows is the kind, 0 to
// 3.
const std::vector<std::string> kCard = {
    "SYSTEM|0|0",
    "SYSTEM\\RPSHD|5",
    "SYSTEM\\RPSHD\\USERROM|5",
    "SYSTEM\\RPSHD\\USERROM\\A.QV|6",
    "SYSTEM\\RPSHD\\USERROM\\LOGFILE.TXT|4",
    "SYSTEM\\RPSHDS|5",
    "SYSTEM\\RPSHDS\\USERROM|5",
    "SYSTEM\\RPSHDS\\USERROM\\a.qv|6",
    "SYSTEM\\RPSHDS\\USERROM\\logfile.txt|4",
    "SYSTEM\\OTHER|1",
    "SYSTEM\\OTHER\\f.txt|2",
    "SYSTEM\\rpshd|5",
    "SYSTEM\\rpshd\\SYSROM|5",
    "SYSTEM\\rpshd\\SYSROM\\Q.QV|6",
    "SYSTEM\\Rpshds|5",
    "SYSTEM\\Rpshds\\SYSROM|5",
    "SYSTEM\\Rpshds\\SYSROM\\Q.QV|6",
    "DATA1|0|1",
    "DATA1\\RPSHD|5",
    "DATA1\\RPSHD\\USERROM|5",
    "DATA1\\RPSHD\\USERROM\\M.QV|6",
    "DATA2|0|2",
    "DATA2\\RPSHDS|5",
    "DATA2\\RPSHDS\\USERROM|5",
    "DATA2\\RPSHDS\\USERROM\\M.QV|6",
    "USER|0|3",
    "USER\\u.txt|2",
};

// Gives the item and all its descendants. The added backslash keeps "SYSTEM\RPSHD" from also
// matching "SYSTEM\RPSHDS", and the exact compare keeps out "SYSTEM\rpshd".
std::set<std::string> Under(const std::string& prefix) {
  std::set<std::string> s;
  for (const std::string& row : kCard) {
    const std::string path = row.substr(0, row.find('|'));
    if (path == prefix || path.rfind(prefix + "\\", 0) == 0) s.insert(path);
  }
  return s;
}
std::set<std::string> Join(std::initializer_list<std::set<std::string>> parts) {
  std::set<std::string> all;
  for (const auto& p : parts) all.insert(p.begin(), p.end());
  return all;
}

class FilesDialogTest : public EngineTest {
protected:
  // The base fixture comes first, then answers and records left by an earlier test are dropped, so
  // that no old responder reacts to a dialog of this one.
  void SetUp() override {
    EngineTest::SetUp();
    wintest::ClearResponders();
    wintest::ClearCommonDialogs();
    wintest::ClearRecords();
  }
  void TearDown() override {
    wintest::ClearCommonDialogs();
    EngineTest::TearDown();
  }
};

// Each case makes one click in a fresh dialog and compares the complete set of checked paths, so a
// check too many fails as well as one too few.
TEST_F(FilesDialogTest, ChecksFollowTheMirroredModuleTrees) {
  const struct {
    // Has to be spelled exactly as in kCard, since it is a key into the builder's items.
    const char* click;
    std::set<std::string> checked;
  } cases[] = {
      {"SYSTEM\\RPSHD\\USERROM\\A.QV",
       {"SYSTEM", "SYSTEM\\RPSHD", "SYSTEM\\RPSHD\\USERROM", "SYSTEM\\RPSHD\\USERROM\\A.QV", "SYSTEM\\RPSHDS",
        "SYSTEM\\RPSHDS\\USERROM", "SYSTEM\\RPSHDS\\USERROM\\a.qv"}},
      {"SYSTEM\\RPSHDS\\USERROM\\logfile.txt",
       {"SYSTEM", "SYSTEM\\RPSHD", "SYSTEM\\RPSHD\\USERROM", "SYSTEM\\RPSHD\\USERROM\\LOGFILE.TXT", "SYSTEM\\RPSHDS",
        "SYSTEM\\RPSHDS\\USERROM", "SYSTEM\\RPSHDS\\USERROM\\logfile.txt"}},
      {"DATA1\\RPSHD\\USERROM\\M.QV",
       {"DATA1", "DATA1\\RPSHD", "DATA1\\RPSHD\\USERROM", "DATA1\\RPSHD\\USERROM\\M.QV", "DATA2", "DATA2\\RPSHDS",
        "DATA2\\RPSHDS\\USERROM", "DATA2\\RPSHDS\\USERROM\\M.QV"}},
      {"SYSTEM\\RPSHD\\USERROM",
       Join({Under("SYSTEM\\RPSHD\\USERROM"), Under("SYSTEM\\RPSHDS\\USERROM"), {"SYSTEM", "SYSTEM\\RPSHD", "SYSTEM\\RPSHDS"}})},
      {"SYSTEM\\RPSHDS", Join({Under("SYSTEM\\RPSHD"), Under("SYSTEM\\RPSHDS"), {"SYSTEM"}})},
      {"DATA2", Join({Under("DATA1"), Under("DATA2")})},
      {"SYSTEM", Under("SYSTEM")},
      {"SYSTEM\\OTHER\\f.txt", {"SYSTEM", "SYSTEM\\OTHER", "SYSTEM\\OTHER\\f.txt"}},
      {"USER\\u.txt", {"USER", "USER\\u.txt"}},
      // "rpshd" is a module tree in any case, but its mirror must be named "RPSHDS" exactly.
      {"SYSTEM\\rpshd\\SYSROM\\Q.QV", {"SYSTEM", "SYSTEM\\rpshd", "SYSTEM\\rpshd\\SYSROM", "SYSTEM\\rpshd\\SYSROM\\Q.QV"}},
      // "Rpshds" is no module tree.
      {"SYSTEM\\Rpshds\\SYSROM\\Q.QV",
       {"SYSTEM", "SYSTEM\\Rpshds", "SYSTEM\\Rpshds\\SYSROM", "SYSTEM\\Rpshds\\SYSROM\\Q.QV"}},
  };
  for (const auto& c : cases) {
    // Declared before the dialog and so destroyed after it; the tree's lParam pointers stay valid
    // while the dialog lives.
    TreeBuilder b;
    std::set<std::string> checked;
    // A value no count can have, so a script that never ran cannot pass.
    int counted = -1;
    wintest::RespondToDialog(IDD_BACKUP_FILES_FROM_CF, [&](HWND h) {
      // The dialog object is created further down, after this lambda, so the script reaches it
      // through its window handle.
      CBackupFilesFromCFDlg* dlg = static_cast<CBackupFilesFromCFDlg*>(CWnd::FromHandlePermanent(h));
      b.Build(dlg->GetTree(), kCard);
      // The click goes through the check box of the control and not through SetCheck, so the
      // dialog's own handling spreads the check to ancestors, descendants and the mirror.
      wintest::ClickTreeCheckBox(h, IDC_CFB_TREE, b.items.at(c.click));
      // Read before IDCANCEL, because the tree control is gone once the dialog has closed.
      checked = b.Checked(dlg->GetTree());
      counted = dlg->GetCheckedCount();
      wintest::PressButton(h, IDCANCEL);
    }, 1);
    CBackupFilesFromCFDlg dlg;
    dlg.DoModal();
    EXPECT_EQ(c.checked, checked) << c.click;
    // The dialog's count includes folders and partitions: the click on A.QV gives 7, the file with
    // its two folders on both sides plus the shared SYSTEM.
    EXPECT_EQ(static_cast<int>(c.checked.size()), counted) << c.click;
  }
}

// Unchecking DATA2 has to clear its mirror DATA1 too and leave SYSTEM and USER as they were. The
// second half checks that the Space key spreads a check just as a click does.
TEST_F(FilesDialogTest, UncheckingAPartitionLeavesOtherAncestorsAndSpaceToggles) {
  TreeBuilder b;
  std::set<std::string> afterUncheck, afterSpace;
  wintest::RespondToDialog(IDD_BACKUP_FILES_FROM_CF, [&](HWND h) {
    CBackupFilesFromCFDlg* dlg = static_cast<CBackupFilesFromCFDlg*>(CWnd::FromHandlePermanent(h));
    b.Build(dlg->GetTree(), kCard);
    wintest::PressButton(h, IDC_CFB_CHECK_ALL);
    // Everything is checked at this point, so the same click that checks an item elsewhere now
    // unchecks it.
    wintest::ClickTreeCheckBox(h, IDC_CFB_TREE, b.items.at("DATA2"));
    afterUncheck = b.Checked(dlg->GetTree());
    // Empties the tree's checks so that afterSpace shows the effect of the key alone.
    wintest::PressButton(h, IDC_CFB_UNCHECK_ALL);
    wintest::PressTreeSpace(h, IDC_CFB_TREE, b.items.at("DATA1\\RPSHD\\USERROM\\M.QV"));
    afterSpace = b.Checked(dlg->GetTree());
    wintest::PressButton(h, IDCANCEL);
  }, 1);
  CBackupFilesFromCFDlg dlg;
  dlg.DoModal();
  std::set<std::string> rest;
  for (const std::string& row : kCard) rest.insert(row.substr(0, row.find('|')));
  // The expected set is built by subtraction: 27 rows less the 4 under DATA1 and the 4 under DATA2
  // leaves 19.
  for (const std::string& gone : Join({Under("DATA1"), Under("DATA2")})) rest.erase(gone);
  EXPECT_EQ(rest, afterUncheck);
  EXPECT_EQ((std::set<std::string>{"DATA1", "DATA1\\RPSHD", "DATA1\\RPSHD\\USERROM", "DATA1\\RPSHD\\USERROM\\M.QV",
                                   "DATA2", "DATA2\\RPSHDS", "DATA2\\RPSHDS\\USERROM", "DATA2\\RPSHDS\\USERROM\\M.QV"}),
            afterSpace);
}

// One case has all three conditions and the other three lack exactly one each, so each condition
// is shown to be needed by itself.
TEST_F(FilesDialogTest, StartNeedsFolderDiskAndACheck) {
  SetDisks("0=" + (dir / "card").string());
  MakeCard(dir / "card", 8 * MiB);
  const struct {
    bool folder, disk, check, enabled;
  } cases[] = {{true, true, true, true}, {false, true, true, false}, {true, false, true, false}, {true, true, false, false}};
  for (const auto& c : cases) {
    TreeBuilder b;
    // Starts as the opposite of the expected state, so the case fails if the script does not run.
    bool enabled = !c.enabled;
    wintest::RespondToDialog(IDD_RESTORE_FILES_TO_CF, [&](HWND h) {
      CRestoreFilesToCFDlg* dlg = static_cast<CRestoreFilesToCFDlg*>(CWnd::FromHandlePermanent(h));
      b.Build(dlg->GetTree(), kCard);
      if (c.disk) {
        // The answer has to be registered before the button is pressed, because the press opens
        // the disk dialog.
        wintest::RespondToDialog(IDD_SELECT_DISK, [](HWND d) { wintest::PressButton(d, IDOK); }, 1);
        wintest::PressButton(h, IDC_CFB_SELECT_DISK);
      }
      // The test never creates this folder; Start is expected to become enabled from the typed
      // text alone.
      if (c.folder) wintest::TypeText(h, IDC_CFR_FOLDER, "C:\\somewhere");
      if (c.check) wintest::ClickTreeCheckBox(h, IDC_CFB_TREE, b.items.at("USER\\u.txt"));
      enabled = wintest::ControlEnabled(h, IDC_CFB_START);
      wintest::PressButton(h, IDCANCEL);
    }, 1);
    CRestoreFilesToCFDlg dlg;
    dlg.DoModal();
    EXPECT_EQ(c.enabled, enabled) << c.folder << c.disk << c.check;
  }
}

// Walks one dialog through four steps and counts the tree after each: typing a path, browsing to
// the same path, choosing a card, and browsing to a folder without partition folders.
TEST_F(FilesDialogTest, BrowsingReadsTheFolderAtOnceTypingDoesNotAndACardKeepsTheTree) {
  SetDisks("0=" + (dir / "card").string());
  MakeCard(dir / "card", 8 * MiB);
  WriteFile(dir / "backup" / "SYSTEM" / "a.txt", "a");
  WriteFile(dir / "backup" / "USER" / "b.txt", "b");
  // A plain file at the top level, under no partition name, so this folder has to give an empty
  // tree.
  WriteFile(dir / "nothing" / "x.txt", "x");
  // Links in the backup folder are listed nowhere: for a folder, a file and a partition folder.
  fs::create_directory_symlink(dir / "nothing", dir / "backup" / "SYSTEM" / "linked");
  fs::create_symlink(dir / "nothing" / "x.txt", dir / "backup" / "SYSTEM" / "l.txt");
  fs::create_directory_symlink(dir / "nothing", dir / "backup" / "DATA1");
  // The starting values differ from the expected ones (0, 4, 4 and 0), so a step that was skipped
  // shows up as a failure.
  UINT typed = 99, browsed = 0, afterCard = 0, empty = 99;
  bool emptyStart = true;
  wintest::RespondToDialog(IDD_RESTORE_FILES_TO_CF, [&](HWND h) {
    CRestoreFilesToCFDlg* dlg = static_cast<CRestoreFilesToCFDlg*>(CWnd::FromHandlePermanent(h));
    wintest::TypeText(h, IDC_CFR_FOLDER, Win(dir / "backup").c_str());
    typed = dlg->GetTree().GetCount();
    // The same folder that was typed above, so the different count comes from the way it was
    // entered and not from its content.
    wintest::AnswerFolderBrowser(Win(dir / "backup").c_str());
    wintest::PressButton(h, IDC_CFB_BROWSE);
    // A worker reads the folder, so the tree may be counted only after it has stopped.
    wintest::RunUntil([&] { return !dlg->IsWorkerRunning(); }, 20000);
    browsed = dlg->GetTree().GetCount();
    wintest::RespondToDialog(IDD_SELECT_DISK, [](HWND d) { wintest::PressButton(d, IDOK); }, 1);
    wintest::PressButton(h, IDC_CFB_SELECT_DISK);
    afterCard = dlg->GetTree().GetCount();
    wintest::AnswerFolderBrowser(Win(dir / "nothing").c_str());
    wintest::PressButton(h, IDC_CFB_BROWSE);
    wintest::RunUntil([&] { return !dlg->IsWorkerRunning(); }, 20000);
    // The four items of the first folder have to be gone, which shows that a new reading replaces
    // the tree and does not add to it.
    empty = dlg->GetTree().GetCount();
    // Folder and card are both set by now. Checking all of an empty tree checks nothing, so Start
    // has to stay disabled.
    wintest::PressButton(h, IDC_CFB_CHECK_ALL);
    emptyStart = wintest::ControlEnabled(h, IDC_CFB_START);
    wintest::PressButton(h, IDCANCEL);
  }, 1);
  CRestoreFilesToCFDlg dlg;
  dlg.DoModal();
  EXPECT_EQ(0u, typed);
  EXPECT_EQ(4u, browsed);  // two partitions with one file each, no link
  EXPECT_EQ(browsed, afterCard);
  EXPECT_EQ(0u, empty);
  EXPECT_FALSE(emptyStart);
}

// ---- a backup and a restore on real cards ----

class FilesCardTest : public FilesDialogTest {
protected:
  // Prepares two partitioned 64 MiB image cards, with the library loaded first because
  // partitioning and the Put and Get helpers work through it. On these cards the tests address
  // USER as volume 1.
  void SetUp() override {
    FilesDialogTest::SetUp();
    ASSERT_TRUE(engine.LoadDiskImageLibrary());
    TBootLoader none;
    none.type = CF_BOOT_NONE;
    engine.SetBootLoader(none);
    SetDisks("0=" + (dir / "card0.img").string() + ";1=" + (dir / "card1.img").string());
    for (int disk : {0, 1}) {
      MakeCard(dir / ("card" + std::to_string(disk) + ".img"), 64 * MiB);
      ASSERT_TRUE(engine.CreatePartitionsOnly(disk, 64 * MiB, FALSE, 20, 0, 20)) << engine.GetLastErrorText().GetString();
    }
  }
  // Writes one file onto a card: creates the folders of its path from the top down, then copies
  // the content in through a temporary host file.
  void Put(int disk, int volume, const std::string& cardPath, const std::string& content) {
    TDIFunctionTable& di = *engine.GetDIFunctions();
    // A failed ASSERT leaves this helper only; the calling test goes on.
    ASSERT_EQ(di.DI_OpenDiskImage(disk, TRUE, FALSE), 0);
    // The search starts after the leading backslash. "\docs\note.txt" finds the next one at 5 and
    // creates "\docs"; "\other.txt" finds none and creates nothing.
    for (size_t at = cardPath.find('\\', 1); at != std::string::npos; at = cardPath.find('\\', at + 1))
      di.DI_CreateVolumeDir(volume, CWideText(cardPath.substr(0, at).c_str()));
    const fs::path src = dir / "put.bin";
    WriteFile(src, content);
    // EXPECT and not ASSERT, so that the image is closed below even when the copy fails.
    EXPECT_EQ(di.DI_CopyFileToVolume(volume, CWideText(Win(src).c_str()), CWideText(cardPath.c_str()), TRUE), 0);
    di.DI_CloseDiskImage();
  }
  // Reads a card file back as text. Failures come back as marker strings, so a caller can compare
  // them like content.
  std::string Get(int disk, int volume, const std::string& cardPath) {
    TDIFunctionTable& di = *engine.GetDIFunctions();
    if (di.DI_OpenDiskImage(disk, TRUE, TRUE) != 0) return "<no card>";
    const fs::path out = dir / "get.bin";
    // Removes the file of an earlier call, whose content could otherwise be taken for this one's.
    fs::remove(out);
    const int r = di.DI_CopyFileFromVolume(volume, CWideText(Win(out).c_str()), CWideText(cardPath.c_str()), TRUE);
    di.DI_CloseDiskImage();
    return r == 0 ? ReadFile(out) : "<missing>";
  }
};

TEST_F(FilesCardTest, BackupOfCheckedItemsAndRestoreOntoASecondCard) {
  // Three files with different fates: one inside the folder to be checked, one beside it in the
  // same partition, and one in another partition. The last two must not reach the backup.
  Put(0, 1, "\\docs\\note.txt", "user data");
  Put(0, 1, "\\other.txt", "not checked");
  Put(0, 0, "\\boot.ini", "system file");
  // The dialogs start with the library unloaded, so they have to get at the cards without the
  // fixture's load.
  engine.UnloadDiskImageLibrary();
  // Backup: the card's tree, the USER folder "docs" checked, into the folder.
  std::vector<std::string> boxes;
  // Registered once for both halves; the done boxes of the backup and of the restore are answered
  // by it.
  wintest::RespondToMessageBox(nullptr, IDOK);
  wintest::RespondToDialog(IDD_BACKUP_FILES_FROM_CF, [&](HWND h) {
    CBackupFilesFromCFDlg* dlg = static_cast<CBackupFilesFromCFDlg*>(CWnd::FromHandlePermanent(h));
    wintest::RespondToDialog(IDD_SELECT_DISK, [](HWND d) { wintest::PressButton(d, IDOK); }, 1);
    wintest::PressButton(h, IDC_CFB_SELECT_DISK);
    EXPECT_FALSE(wintest::ControlEnabled(h, IDC_CFB_SELECT_DISK)) << "the card choice waits for the reading";
    wintest::RunUntil([&] { return !dlg->IsWorkerRunning(); }, 20000);
    CTreeCtrl& tree = dlg->GetTree();
    HTREEITEM user = nullptr;
    for (HTREEITEM p = tree.GetChildItem(TVI_ROOT); p; p = tree.GetNextSiblingItem(p))
      if (tree.GetItemText(p).Find("USER") == 0) user = p;
    EXPECT_NE(nullptr, user);
    HTREEITEM docs = nullptr;
    for (HTREEITEM c = tree.GetChildItem(user); c; c = tree.GetNextSiblingItem(c))
      if (tree.GetItemText(c).CompareNoCase("docs") == 0) docs = c;
    EXPECT_NE(nullptr, docs);
    // Checking the folder takes in note.txt below it and the USER partition above it.
    if (docs) wintest::ClickTreeCheckBox(h, IDC_CFB_TREE, docs);
    wintest::TypeText(h, IDC_CFB_FOLDER, Win(dir / "saved").c_str());
    fs::create_directories(dir / "saved");
    EXPECT_TRUE(wintest::ControlEnabled(h, IDC_CFB_START));
    // Drops what was recorded up to here, so the box list holds only what the backup itself shows.
    wintest::ClearRecords();
    wintest::PressButton(h, IDC_CFB_START);
    EXPECT_FALSE(wintest::ControlEnabled(h, IDC_CFB_START)) << "no second start while the worker runs";
    // The edit comes while the worker runs; the files are still expected in "saved", the folder
    // given at the start.
    wintest::TypeText(h, IDC_CFB_FOLDER, Win(dir / "elsewhere").c_str());
    EXPECT_FALSE(wintest::ControlEnabled(h, IDC_CFB_START)) << "an edit does not enable it either";
    wintest::RunUntil([&] { return !dlg->IsWorkerRunning(); }, 20000);
    boxes = cfttest::BoxTexts();
    wintest::PressButton(h, IDCANCEL);
  }, 1);
  {
    CBackupFilesFromCFDlg dlg;
    dlg.DoModal();
  }
  EXPECT_EQ((std::vector<std::string>{cfttest::Text(IDS_CFT_BACKUP_DONE)}), boxes);
  EXPECT_EQ("user data", ReadFile(dir / "saved" / "USER" / "docs" / "note.txt"));
  EXPECT_FALSE(fs::exists(dir / "saved" / "USER" / "other.txt"));
  // A partition without a checked item must not even leave an empty folder in the backup.
  EXPECT_FALSE(fs::exists(dir / "saved" / "SYSTEM"));

  // Restore: the backup folder's tree, everything checked, onto card 2.
  boxes.clear();
  wintest::RespondToDialog(IDD_RESTORE_FILES_TO_CF, [&](HWND h) {
    CRestoreFilesToCFDlg* dlg = static_cast<CRestoreFilesToCFDlg*>(CWnd::FromHandlePermanent(h));
    wintest::AnswerFolderBrowser(Win(dir / "saved").c_str());
    wintest::PressButton(h, IDC_CFB_BROWSE);
    wintest::RunUntil([&] { return !dlg->IsWorkerRunning(); }, 20000);
    wintest::RespondToDialog(IDD_SELECT_DISK, [](HWND d) {
      // Picks the second row, so the file read back at the end cannot be the original on the first
      // card.
      wintest::SelectListItem(d, IDC_DISK_LIST, 1);
      wintest::PressButton(d, IDOK);
    }, 1);
    wintest::PressButton(h, IDC_CFB_SELECT_DISK);
    // Comes after the reading has finished, since only items already in the tree can be checked.
    wintest::PressButton(h, IDC_CFB_CHECK_ALL);
    EXPECT_TRUE(wintest::ControlEnabled(h, IDC_CFB_START));
    wintest::ClearRecords();
    wintest::PressButton(h, IDC_CFB_START);
    EXPECT_FALSE(wintest::ControlEnabled(h, IDC_CFR_REFRESH)) << "no reading during a restore";
    EXPECT_FALSE(wintest::ControlEnabled(h, IDC_CFB_SELECT_DISK)) << "no card choice during a restore";
    wintest::RunUntil([&] { return !dlg->IsWorkerRunning(); }, 20000);
    boxes = cfttest::BoxTexts();
    wintest::PressButton(h, IDCANCEL);
  }, 1);
  {
    CRestoreFilesToCFDlg dlg;
    dlg.DoModal();
  }
  EXPECT_EQ((std::vector<std::string>{cfttest::Text(IDS_CFT_RESTORE_DONE)}), boxes);
  // Get needs the library, which was unloaded before the first dialog.
  ASSERT_TRUE(engine.LoadDiskImageLibrary());
  EXPECT_EQ("user data", Get(1, 1, "\\docs\\note.txt"));
  EXPECT_EQ("<missing>", Get(1, 1, "\\other.txt"));
}

}  // namespace

}  // namespace test_files_dialogs
