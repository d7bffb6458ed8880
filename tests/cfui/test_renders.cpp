// Pictures of the tools' dialogs as they run (bold disk texts, the red warning, the card-type
// picture, filled lists and trees), written to <build>/renders/cfui for review. Each test
// also checks that its picture was written.
#include "cfui/cffilesdlg.h"
#include "cfui/cfprogressdlg.h"
#include "cfui/generatecfdlg.h"
#include "cfui/partitiondlgs.h"
#include "compactflash/cfdialogs.h"
#include "platform/win/picture.h"
#include "platform/win/seams.h"
#include "resources/dlg_cf.h"
#include "resources/dlg_cftools.h"
#include "tests/cfui/cft_support.h"
#include "tests/compactflash/cf_support.h"

namespace test_renders {

using namespace cftest;

namespace {

// Runs each dialog and saves a PNG of it while it is open. A test prepares the data, registers a
// responder for the dialog's id and calls DoModal; the responder fills in what the picture still
// needs, calls Grab and leaves with IDCANCEL. The result of DoModal is ignored, since the picture
// is what counts.
fs::path RenderPath(const std::string& name) {
  const fs::path folder = fs::path(PROJECT_BINARY_DIR) / "renders" / "cfui";
  fs::create_directories(folder);
  return folder / (name + ".png");
}

void Grab(HWND h, const std::string& name) {
  // The picture of an earlier run is deleted first, so the exists check proves that this run wrote
  // the file.
  const fs::path p = RenderPath(name);
  fs::remove(p);
  EXPECT_TRUE(wintest::GrabWindowPng(h, p.string().c_str())) << name;
  EXPECT_TRUE(fs::exists(p)) << name;
}

using RenderTest = EngineTest;

TEST_F(RenderTest, WarningWithAndWithoutCardType) {
  // 0 gives the layout without picture. The number goes into the file name, so the three pictures
  // do not overwrite each other.
  for (int type : {IDC_CF_TYPE_SANDISK, IDC_CF_TYPE_SILICONSYSTEMS, 0}) {
    wintest::RespondToDialog(IDD_WARNING_GENERATE_CF, [&](HWND h) {
      Grab(h, "dialog_185_type" + std::to_string(type));
      wintest::PressButton(h, IDCANCEL);
    }, 1);
    CWarningGenerateCompactFlashDlg dlg;
    dlg.m_CardType = type;
    dlg.DoModal();
  }
}

TEST_F(RenderTest, GenerationWithACard) {
  SetDisks("0=" + (dir / "card").string());
  MakeCard(dir / "card", 1024ull << 20);
  CGenerateCFDlg dlg;
  dlg.m_ListPath = "C:\\projects\\line1\\Transfer.xcl";
  // The scanner ignores its path and returns fixed values, so the list file need not exist. 30ull
  // << 20 is 31,457,280 bytes.
  dlg.SetListScanner([](LPCTSTR) {
    TCFListScan s;
    s.targetType = 3;
    s.cpuType = "TQ659";
    s.osVersion = "V2.80";
    s.systemSize = 30ull << 20;
    s.moduleSum = 2ull << 20;
    return s;
  });
  wintest::RespondToDialog(IDD_GENERATE_CF, [&](HWND h) {
    // Registered before the press that opens the disk choice, so the inner dialog is answered with
    // IDOK and the picture shows the card as chosen.
    wintest::RespondToDialog(IDD_SELECT_DISK, [](HWND d) { wintest::PressButton(d, IDOK); }, 1);
    wintest::PressButton(h, IDC_GCF_SELECT_DISK);
    Grab(h, "dialog_183_card");
    wintest::PressButton(h, IDCANCEL);
  }, 1);
  dlg.DoModal();
}

TEST_F(RenderTest, PartitionsAndDeviceLists) {
  wintest::RespondToDialog(IDD_PARTITIONS, [&](HWND h) {
    Grab(h, "dialog_325_rows");
    wintest::PressButton(h, IDCANCEL);
  }, 1);
  CPartitionsDlg parts;
  parts.SetPartitionText("SYSTEM=20 DATA1=30 USER=20 PERCENT=1");
  parts.DoModal();
  wintest::RespondToDialog(IDD_EDIT_PARTITIONS, [&](HWND h) {
    // The count is chosen before Grab so that the picture shows the rows belonging to it.
    wintest::SelectComboIndex(h, IDC_PART_COUNT, 2);
    Grab(h, "dialog_220_rows");
    wintest::PressButton(h, IDCANCEL);
  }, 1);
  CEditPartitionsDlg edit;
  edit.m_DeviceName = "CF0";
  edit.m_AvailableSize = "1907.348 MB";
  edit.DoModal();
}

TEST_F(RenderTest, BackupWithATree) {
  SetDisks("0=" + (dir / "card").string());
  MakeCard(dir / "card", 64ull << 20);
  // Owns the items whose raw pointers go into the tree. It is declared before the dialog and so
  // outlives it; growth of the vector moves the unique_ptrs, not the items, and the pointers stay
  // valid.
  std::vector<std::unique_ptr<TFileBackupItem>> data;
  wintest::RespondToDialog(IDD_BACKUP_FILES_FROM_CF, [&](HWND h) {
    // FromHandlePermanent gives the dialog object already attached to the window, not a temporary
    // CWnd, which the downcast needs.
    auto* dlg = static_cast<CBackupFilesFromCFDlg*>(CWnd::FromHandlePermanent(h));
    dlg->m_DiskText = "Disk 1, 64.0 MB\nSanDisk SDCFB-64";
    dlg->UpdateData(FALSE);
    CTreeCtrl& tree = dlg->GetTree();
    // parent is the index of an earlier row, or -1 for the root. A parent must stand before its
    // children, because made[parent] is read while inserting: Motor.qv has parent 2, USERROM,
    // which has parent 1, RPSHD.
    struct Row {
      const char* text;
      int image, parent;
    } rows[] = {{"SYSTEM Partition", 0, -1}, {"RPSHD", 5, 0},  {"USERROM", 5, 1},      {"Motor.qv", 6, 2},
                {"LOGFILE.TXT", 4, 2},       {"RPSHDS", 5, 0}, {"SYSTEM", 3, 0},       {"boot.ini", 4, 6},
                {"USER Partition", 0, -1},   {"docs", 1, 8},   {"note.txt", 2, 9}};
    std::vector<HTREEITEM> made;
    for (const Row& r : rows) {
      auto d = std::make_unique<TFileBackupItem>();
      d->image = r.image;
      TVINSERTSTRUCT ins;
      ins.hParent = r.parent < 0 ? TVI_ROOT : made[static_cast<size_t>(r.parent)];
      ins.hInsertAfter = TVI_LAST;
      // Only the fields named in the mask are read, so the rest of the structure can stay unset.
      ins.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_PARAM;
      ins.item.pszText = r.text;
      ins.item.iImage = r.image;
      ins.item.lParam = reinterpret_cast<LPARAM>(d.get());
      made.push_back(tree.InsertItem(&ins));
      data.push_back(std::move(d));
    }
    dlg->RefreshTreePictures();
    // Expanding waits until all rows are in, as an item without children cannot be expanded. It
    // also brings made[3], Motor.qv, into view for the click on its check box.
    for (HTREEITEM i : made) tree.Expand(i, TVE_EXPAND);
    wintest::ClickTreeCheckBox(h, IDC_CFB_TREE, made[3]);
    Grab(h, "dialog_281_tree");
    wintest::PressButton(h, IDCANCEL);
  }, 1);
  CBackupFilesFromCFDlg dlg;
  dlg.DoModal();
}

}  // namespace

}  // namespace test_renders
