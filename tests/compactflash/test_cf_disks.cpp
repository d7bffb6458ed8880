// The disk list over the disk table (misses, no medium, busy, size limit, the system drive, kinds
// and buses), the device names, the USB-drive list, and the disk and USB dialogs.
#include <QAbstractItemView>
#include <algorithm>
#include <vector>

#include "compactflash/cfdialogs.h"
#include "platform/win/frame.h"
#include "resources/dlg_cf.h"
#include "tests/compactflash/cf_support.h"

namespace test_cf_disks {

using namespace cftest;

namespace {

// Drives the engine's disk and USB lists, and the dialogs on top of them, with sparse files named
// in the QAPT_DISKS table in place of real devices. A test builds its table with Card and
// SetDisks, then compares the numbers, texts or list rows that come back. The library is loaded in
// SetUp, after the base fixture has chosen folder and access policy. Dialog tests register a
// responder before DoModal, because the responder presses the button that ends the dialog.
// Variables other than those the base fixture clears are unset by the tests themselves.
class DiskListTest : public EngineTest {
protected:
  // The base comes first because it sets the binary folder and the access policy that the load
  // depends on. If the load fails, the fatal assertion keeps GoogleTest from running the test
  // body.
  void SetUp() override {
    EngineTest::SetUp();
    ASSERT_TRUE(engine.LoadDiskImageLibrary()) << engine.GetLastErrorText().GetString();
  }
  void TearDown() override {
    // The developer mode is a global, so it is switched off again before the next test can see it.
    g_DeveloperMode = FALSE;
    EngineTest::TearDown();
  }
  // Makes the card file and returns its host path, ready to stand after "<n>=" in a table entry.
  // The default of 64 << 20 is 67108864 bytes, and since the file is sparse even a 32 GiB card
  // takes next to no space.
  std::string Card(const std::string& name, unsigned long long size = 64ull << 20) {
    MakeCard(dir / name, size);
    return (dir / name).string();
  }
  // Enumerates afresh on each call, so the result follows the latest SetDisks. The numbers keep
  // the order of the list.
  std::vector<int> Listed() {
    CArray<TRemovableDisk> disks;
    engine.EnumerateDisks(disks);
    std::vector<int> n;
    for (const auto& d : disks) n.push_back(d.diskNumber);
    return n;
  }
};

}  // namespace

TEST_F(DiskListTest, SixMissesInARowEndTheList) {
  SetDisks("0=" + Card("a") + ";1=" + Card("b") + ";8=" + Card("c"));
  EXPECT_EQ(Listed(), (std::vector<int>{0, 1})) << "disks 2 to 7 are missing, disk 8 is never asked";
  SetDisks("0=" + Card("a") + ";6=" + Card("b"));
  EXPECT_EQ(Listed(), (std::vector<int>{0, 6})) << "five misses do not end it";
}

TEST_F(DiskListTest, EntriesThatCannotBeListed) {
  // Each entry describes disk 1. The size limit and the system drive are tried with the developer
  // mode both off and on, since that mode lifts both restrictions.
  struct {
    const char* what;
    std::string entry;
    bool developer;
    bool listed;
  } cases[] = {
      {"a reader without a card", "1=" + Card("n") + ",fail=nomedium", false, false},
      {"a busy disk", "1=" + Card("b") + ",fail=busy", false, false},
      {"a 32 GiB card", "1=" + Card("big", 32ull << 30), false, false},
      {"a 32 GiB card in the developer mode", "1=" + Card("big2", 32ull << 30), true, true},
      {"the system drive", "1=" + Card("sys") + ",fixed,letters=C", false, false},
      {"the system drive in the developer mode", "1=" + Card("sys2") + ",fixed,letters=C", true, true},
      {"a plain card with a letter", "1=" + Card("e") + ",letters=E", false, true},
  };
  for (auto& c : cases) {
    // Set in both directions for each case, so that a TRUE does not carry over into the next one.
    g_DeveloperMode = c.developer ? TRUE : FALSE;
    // A card after the entry shows that the entry did not end the list.
    SetDisks(c.entry + ";2=" + Card("after"));
    const std::vector<int> expect = c.listed ? std::vector<int>{1, 2} : std::vector<int>{2};
    EXPECT_EQ(Listed(), expect) << c.what;
  }
}

// A missing card and one that is too small are both absent from the list; only the text tells the
// user which it was.
TEST_F(DiskListTest, ANumberWithoutAListedCardSaysWhetherTheCardIsTooSmall) {
  struct {
    const char* what;
    std::string entry;
    const char* text;
  } cases[] = {
      {"no disk", "3=" + Card("other"), "Die angegeben CF existiert nicht"},
      {"a reader without a card", "1=" + Card("n") + ",fail=nomedium", "Die angegeben CF existiert nicht"},
      {"a card of 1 MiB", "1=" + Card("small", 1ull << 20), "Die angegebene CF ist zu klein, um Partitionen darauf anzulegen."},
      {"a card of 4 KiB", "1=" + Card("tiny", 4096), "Die angegebene CF ist zu klein, um Partitionen darauf anzulegen."},
  };
  for (auto& c : cases) {
    SetDisks(c.entry);
    const std::vector<int> listed = Listed();
    // Counts number 1 instead of expecting an empty list, because in the first case disk 3 is
    // listed.
    EXPECT_EQ(std::count(listed.begin(), listed.end(), 1), 0) << c.what;
    EXPECT_STREQ(engine.GetNoSuchCardText(), c.text) << c.what;
  }
}

TEST_F(DiskListTest, RecordsOfADisk) {
  // The size is 1536 MiB, which is 1610612736 bytes or 1.5 times 1024^3, hence "1.5 GB". The
  // letters are given as FE to show that they come out sorted, and bus 7 has to appear as USB.
  SetDisks("3=" + Card("usb", 1536ull << 20) + ",fixed,bus=7,vendor=SanDisk,product=Cruzer,letters=FE");
  CArray<TRemovableDisk> disks;
  engine.EnumerateDisks(disks);
  ASSERT_EQ(disks.GetSize(), 1);
  EXPECT_EQ(disks[0].diskNumber, 3);
  EXPECT_EQ(disks[0].kind, 2);
  EXPECT_EQ(disks[0].size, 1536ull << 20);
  EXPECT_STREQ(disks[0].sizeText, "1.5 GB");
  EXPECT_STREQ(disks[0].driveLetters, "E, F");
  EXPECT_STREQ(disks[0].deviceName, "SanDisk Cruzer");
  EXPECT_STREQ(disks[0].busName, "USB");
  EXPECT_EQ(engine.GetDiskSize(3), 1536ull << 20);
  // A number that is not in the table has size 0 and is no error.
  EXPECT_EQ(engine.GetDiskSize(4), 0u);
}

TEST_F(DiskListTest, AListRowNumberNamesTheDiskOfThatRow) {
  // Without fixed disks the list shows disks 0, 2 and 4, so row 2 is disk 2. With them it shows 0,
  // 1, 2 and 4, and row 2 is disk 1. The USB hard disk counts among the rows in both cases
  // although it is marked fixed.
  SetDisks("0=" + Card("r0") + ";1=" + Card("ide") + ",fixed,bus=3;2=" + Card("usbhd", 128ull << 20) +
           ",fixed,bus=7;4=" + Card("r4"));
  CArray<TRemovableDisk> disks;
  engine.EnumerateDisks(disks);
  // The enumeration returns the fixed disk as well; leaving it out is up to FindListedDisk.
  ASSERT_EQ(disks.GetSize(), 4);
  EXPECT_EQ(disks[0].kind, CF_DISK_REMOVABLE);
  EXPECT_EQ(disks[1].kind, CF_DISK_FIXED);
  struct {
    BOOL fixed;
    int row;
    int disk;  // -1: no such row
  } cases[] = {
      {FALSE, 1, 0}, {FALSE, 2, 2}, {FALSE, 3, 4}, {FALSE, 4, -1}, {FALSE, 0, -1}, {FALSE, -1, -1},
      {TRUE, 1, 0},  {TRUE, 2, 1},  {TRUE, 3, 2},  {TRUE, 4, 4},   {TRUE, 5, -1},
  };
  for (const auto& c : cases) {
    // Rows count from 1, and a row outside the list gives null, which the next line turns into -1
    // for the comparison.
    const TRemovableDisk* d = FindListedDisk(disks, c.fixed, c.row);
    EXPECT_EQ(d ? d->diskNumber : -1, c.disk) << "fixed " << c.fixed << " row " << c.row;
  }
}

// The lists open each disk for its device records alone when the library can; a library without
// that open (as a borrowed table, which has none) opens each disk whole: the same disks with the
// same records either way, and the same text for a number without a listed card.
TEST_F(DiskListTest, TheListsAreTheSameWithAndWithoutTheOpenOfTheDeviceAlone) {
  // Mixes disks that are listed (0, 2 and 4) with a reader without a card and a card that is too
  // small, so that both ways of opening also have to agree on what they leave out. Disk 4 fails
  // when read and still belongs in the list.
  SetDisks("0=" + Card("r0") + ";1=" + Card("n") + ",fail=nomedium;2=" + Card("usb", 1536ull << 20) +
           ",fixed,bus=7,vendor=SanDisk,product=Cruzer,letters=FE;3=" + Card("small", 1ull << 20) + ";4=" +
           Card("unread") + ",fail=read,bus=7,letters=G");
  // Flattens everything an engine reports into lines of text, so that one comparison covers all
  // fields, the order and the number of entries.
  auto disks = [](CCFEngine& e) {
    CArray<TRemovableDisk> list;
    e.EnumerateDisks(list);
    std::vector<std::string> rows;
    for (const auto& d : list)
      rows.push_back(std::to_string(d.diskNumber) + " " + std::to_string(d.kind) + " " + std::to_string(d.size) + " " +
                     d.sizeText + " " + d.driveLetters + " " + d.deviceName + " " + d.busName);
    rows.push_back(e.GetNoSuchCardText().GetString());
    // Asks beyond the listed disks on purpose: 1 has no medium, 3 is too small and 5 does not
    // exist.
    for (int n = 0; n <= 5; ++n) rows.push_back(std::to_string(e.GetDiskSize(n)));
    CArray<TUSBDevice> usb;
    e.EnumerateUSBDevices(usb, TRUE);
    for (const auto& d : usb) rows.push_back(std::string(d.rootPath) + " " + d.sizeText + " " + d.deviceName);
    return rows;
  };
  ASSERT_NE(engine.GetOpenDiskDevice(), nullptr) << "the library opens a device alone";
  const std::vector<std::string> alone = disks(engine);
  CCFEngine whole;
  // The second engine borrows the table, so the first one has to keep its library loaded for as
  // long as this one is used.
  whole.UseFunctionTableForTest(engine.GetDIFunctions());
  ASSERT_EQ(whole.GetOpenDiskDevice(), nullptr);
  EXPECT_EQ(disks(whole), alone);
  // Twelve lines in all. Without this check, two equally empty results would pass the comparison
  // above.
  EXPECT_EQ(alone.size(), 3u + 1u + 6u + 2u) << "disks 0, 2 and 4; the text; six sizes; two USB drives";
}

TEST(CFDeviceName, FromTheFourLineDeviceText) {
  // Vendor and product are the first two lines; revision and serial number do not show up in the
  // name. Blanks around a part are trimmed, and a product already contained in the vendor text is
  // not repeated, so "Acme CF Reader" with "CF" stays as it is. With both parts empty the name is
  // "N/A".
  struct {
    const char* text;
    const char* name;
  } cases[] = {
      {"SanDisk\nSanDisk\nrev\nserial\n", "SanDisk"},
      {"\n\n\n\n", "N/A"},
      {"", "N/A"},
      {"  Acme  \n  Card 64  \n", "Acme Card 64"},
      {"Acme CF Reader\nCF\n", "Acme CF Reader"},
      {"\nOnly product\n", "Only product"},
      {"Only vendor", "Only vendor"},
  };
  for (auto& c : cases) EXPECT_STREQ(GetDeviceDisplayName(c.text), c.name) << c.text;
}

TEST_F(DiskListTest, UsbDrivesFromTheLibraryAndFromTheDriveTable) {
  fs::create_directories(dir / "mnt/f");
  fs::create_directories(dir / "mnt/e");
  // Maps the drive letters to folders. F is named before E, here and in the disk table, to show
  // that the roots come out in letter order.
  setenv("QAPT_DRIVES", ("F=" + (dir / "mnt/f").string() + ";E=" + (dir / "mnt/e").string()).c_str(), 1);
  SetDisks("0=" + Card("f") + ",bus=7,letters=F;1=" + Card("e") + ",bus=7,letters=E;2=" + Card("ide") +
           ",bus=3,letters=G");
  // Both sources have to give the same roots. The disk with letter G is on bus 3 and has no folder
  // in the drive table, so it appears in neither.
  for (BOOL useLibrary : {TRUE, FALSE}) {
    CArray<TUSBDevice> usb;
    engine.EnumerateUSBDevices(usb, useLibrary);
    std::vector<std::string> roots;
    for (const auto& d : usb) roots.push_back(d.rootPath);
    EXPECT_EQ(roots, (std::vector<std::string>{"E:\\", "F:\\"})) << "library " << useLibrary;
    // The comparison above does not end the test when it fails, so an empty list has to be kept
    // from being indexed.
    if (!usb.IsEmpty()) {
      EXPECT_STREQ(usb[0].deviceName, useLibrary ? "N/A" : "N/A");
      EXPECT_GT(usb[0].freeBytes, 0u);
    }
  }
  // TearDown clears QAPT_DISKS but not this variable.
  unsetenv("QAPT_DRIVES");
}

// The USB choice passes the numbers a disk table leaves out as the disk list does: a table that
// starts at 1 or has gaps lists its USB drives in both.
TEST_F(DiskListTest, TheUsbListPassesMissingNumbersAsTheDiskListDoes) {
  fs::create_directories(dir / "mnt/f");
  fs::create_directories(dir / "mnt/e");
  setenv("QAPT_DRIVES", ("F=" + (dir / "mnt/f").string() + ";E=" + (dir / "mnt/e").string()).c_str(), 1);
  const std::string f = Card("f"), e = Card("e");
  // Each table is run through both lists. In the third, disks 1 to 5 are five misses and disk 6 is
  // still found; in the last, disks 1 to 6 make six, so disk 7 is not reached.
  const struct {
    std::string table;
    std::vector<int> disks;
    std::vector<std::string> roots;
  } cases[] = {
      {"1=" + f + ",bus=7,letters=F", {1}, {"F:\\"}},
      {"2=" + f + ",bus=7,letters=F;4=" + e + ",bus=7,letters=E", {2, 4}, {"E:\\", "F:\\"}},
      {"0=" + f + ",bus=7,letters=F;6=" + e + ",bus=7,letters=E", {0, 6}, {"E:\\", "F:\\"}},
      {"5=" + f + ",bus=7,letters=F", {5}, {"F:\\"}},
      {"0=" + f + ",bus=7,letters=F;7=" + e + ",bus=7,letters=E", {0}, {"F:\\"}},  // six misses end both
  };
  for (const auto& c : cases) {
    SetDisks(c.table);
    EXPECT_EQ(Listed(), c.disks) << c.table;
    CArray<TUSBDevice> usb;
    engine.EnumerateUSBDevices(usb, TRUE);
    std::vector<std::string> roots;
    for (const auto& d : usb) roots.push_back(d.rootPath);
    EXPECT_EQ(roots, c.roots) << c.table;
  }
  unsetenv("QAPT_DRIVES");
}

// Whether each row of a dialog's list shows an icon in its first cell.
std::vector<bool> RowIcons(HWND dlg, int listId) {
  std::vector<bool> icons;
  auto* view = qobject_cast<QAbstractItemView*>(wintest::WidgetOfWindow(::GetDlgItem(dlg, listId)));
  // A widget that is no item view gives an empty result, which a test expecting rows sees as a
  // mismatch and not as a crash.
  if (!view) return icons;
  for (int r = 0; r < view->model()->rowCount(); ++r)
    icons.push_back(view->model()->index(r, 0).data(Qt::DecorationRole).isValid());
  return icons;
}

class DiskDialogTest : public DiskListTest {
protected:
  void TearDown() override {
    // The responders capture local variables of the test body by reference, and those are gone by
    // now, so they are dropped before anything else is torn down.
    wintest::ClearResponders();
    DiskListTest::TearDown();
  }
};

TEST_F(DiskDialogTest, FixedDisksBoxFiltersAndOkTakesTheRow) {
  SetDisks("0=" + Card("r") + ";1=" + Card("ide") + ",fixed,bus=3;2=" + Card("usbhd", 128ull << 20) + ",fixed,bus=7");
  // The row to select counts from 0, while the number shown in the list counts from 1, so row 1
  // shows "2" in both cases. Without fixed disks the list holds disks 0 and 2 and that row is disk
  // 2; with them it is disk 1.
  struct {
    BOOL fixed;
    int row;
    int disk;
    const char* number;
    std::vector<std::string> rows;
  } cases[] = {
      {FALSE, 1, 2, "2", {"1", "2"}},
      {TRUE, 1, 1, "2", {"1", "2", "3"}},
  };
  for (auto& c : cases) {
    std::vector<std::string> rows;
    wintest::RespondToDialog(IDD_SELECT_DISK, [&](HWND h) {
      CListCtrl* list = static_cast<CListCtrl*>(CWnd::FromHandle(::GetDlgItem(h, IDC_DISK_LIST)));
      for (int i = 0; i < list->GetItemCount(); ++i) rows.push_back(list->GetItemText(i, 0).GetString());
      // The disk list shows no icons.
      EXPECT_EQ(RowIcons(h, IDC_DISK_LIST), std::vector<bool>(rows.size(), false));
      EXPECT_TRUE(wintest::ControlEnabled(h, IDOK)) << "the first row is selected";
      // The lock set below disables the check box, so the user cannot change the filter the caller
      // chose.
      EXPECT_FALSE(wintest::ControlEnabled(h, IDC_SHOW_FIXED_DISKS)) << "locked";
      wintest::SelectListItem(h, IDC_DISK_LIST, c.row);
      wintest::PressButton(h, IDOK);
    }, 1);
    CSelectDiskDlg dlg;
    // The dialog works on the engine of the fixture, with its library already loaded, and needs it
    // before DoModal fills the list.
    dlg.m_Engine = &engine;
    dlg.m_ShowFixedDisks = c.fixed;
    dlg.SetLockShowFixedDisks(TRUE);
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(rows, c.rows) << "fixed " << c.fixed;
    EXPECT_EQ(dlg.m_DiskNumber, c.disk) << "fixed " << c.fixed;
    EXPECT_STREQ(dlg.m_NumberText, c.number);
  }
}

TEST_F(DiskDialogTest, TheCheckBoxRefillsAndIsRememberedAndNobodyPicksACard) {
  SetDisks("0=" + Card("r") + ";1=" + Card("ide") + ",fixed,bus=3");
  wintest::RespondToDialog(IDD_SELECT_DISK, [&](HWND h) {
    CListCtrl* list = static_cast<CListCtrl*>(CWnd::FromHandle(::GetDlgItem(h, IDC_DISK_LIST)));
    EXPECT_EQ(list->GetItemCount(), 1);
    // Ticking the box refills the list while the dialog is open: the fixed IDE disk joins the
    // card, and one row becomes two.
    wintest::SetCheck(h, IDC_SHOW_FIXED_DISKS, 1);
    EXPECT_EQ(list->GetItemCount(), 2);
    wintest::PressButton(h, IDOK);
  }, 1);
  CSelectDiskDlg dlg;
  dlg.m_Engine = &engine;
  ASSERT_EQ(dlg.DoModal(), IDOK);
  // A new store reads the settings back, which shows that the choice was saved and not just kept
  // in the dialog.
  CSettingsStore store;
  TGenerateCFCommonOptions common;
  store.ReadGenerateCFCommon(common);
  EXPECT_EQ(common.ShowFixedDisks, 1);
  // Nobody at the screen: cancelled, no card chosen.
  CSelectDiskDlg nobody;
  // The responder above was registered for one dialog and is used up, so nothing answers this one.
  nobody.m_Engine = &engine;
  EXPECT_EQ(nobody.DoModal(), IDCANCEL);
  EXPECT_EQ(nobody.m_DiskNumber, -1);
}

TEST_F(DiskDialogTest, UsbDialogFallsBackToTheDriveListWithoutTheLibrary) {
  fs::create_directories(dir / "mnt/e");
  setenv("QAPT_DRIVES", ("E=" + (dir / "mnt/e").string()).c_str(), 1);
  // No disk service on a newer system: the library cannot be used, the drive list serves.
  SetCFAccessPolicyForTest(10, 0);
  // The file is never written, so no service can be found in it.
  setenv("QAPT_SERVICE_TABLE", (dir / "none.txt").c_str(), 1);
  std::vector<bool> icons;
  wintest::RespondToDialog(IDD_SELECT_USB_DEVICE, [&](HWND h) {
    icons = RowIcons(h, IDC_USB_LIST);
    // If no drive is offered, OK is disabled, so the dialog is cancelled instead; it still ends,
    // and the check of DoModal reports the failure.
    if (wintest::ControlEnabled(h, IDOK))
      wintest::PressButton(h, IDOK);
    else
      wintest::PressButton(h, IDCANCEL);
  }, 1);
  // Built after the policy and the service table are set, because UsesLibrary already has its
  // answer before the dialog opens.
  CSelectUSBDeviceDlg dlg;
  EXPECT_FALSE(dlg.UsesLibrary());
  ASSERT_EQ(dlg.DoModal(), IDOK);
  unsetenv("QAPT_SERVICE_TABLE");
  EXPECT_STREQ(dlg.GetTargetDirectory(), "E:\\");
  EXPECT_STREQ(dlg.GetDeviceName(), "N/A");
  // Every root path shows the drive's icon.
  EXPECT_EQ(icons, std::vector<bool>{true});
  unsetenv("QAPT_DRIVES");
}

// A disk table that starts at 1: the USB dialog over the library offers its USB drive.
TEST_F(DiskDialogTest, UsbDialogOverTheLibraryOffersTheDriveOfATableFromOne) {
  fs::create_directories(dir / "mnt/e");
  setenv("QAPT_DRIVES", ("E=" + (dir / "mnt/e").string()).c_str(), 1);
  SetDisks("1=" + Card("e") + ",bus=7,letters=E");
  // The test hands this dialog no engine, so its choice between library and drive list follows the
  // policy, which has to be set before the dialog is built.
  SetCFAccessPolicyForTest(7, 1);  // direct access: the library is used
  bool offered = false;
  wintest::RespondToDialog(IDD_SELECT_USB_DEVICE, [&](HWND h) {
    // Remembered for the check after the dialog has closed, and used at once to pick a button that
    // can be pressed.
    offered = wintest::ControlEnabled(h, IDOK);
    wintest::PressButton(h, offered ? IDOK : IDCANCEL);
  }, 1);
  CSelectUSBDeviceDlg dlg;
  EXPECT_TRUE(dlg.UsesLibrary());
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_TRUE(offered);
  EXPECT_STREQ(dlg.GetTargetDirectory(), "E:\\");
  SetCFAccessPolicyForTest(-1, -1);
  unsetenv("QAPT_DRIVES");
}

namespace {
// Moves the mouse over the first cell of a dialog's list with its column made narrow, as the
// dialog's message loop would hand it the move.
void MoveOverNarrowFirstCell(CDialog& dlg, int listId) {
  CListCtrl* list = static_cast<CListCtrl*>(CWnd::FromHandle(::GetDlgItem(dlg.m_hWnd, listId)));
  // A fatal assertion leaves only this helper, so the caller goes on with its own checks.
  ASSERT_GT(list->GetItemCount(), 0);
  list->SetColumnWidth(0, 4);
  CRect cell;
  ASSERT_TRUE(list->GetSubItemRect(0, 0, 0, cell));
  // The point lies 2 pixels into the 4-pixel column and halfway down the row, which is inside the
  // cell. The message is passed straight to PreTranslateMessage because no real mouse input
  // arrives in a test.
  MSG msg{list->m_hWnd, WM_MOUSEMOVE, 0, MAKELPARAM(cell.left + 2, cell.top + cell.Height() / 2)};
  dlg.PreTranslateMessage(&msg);
}
}  // namespace

TEST_F(DiskDialogTest, TheDiskListHasCellTipsAndTheDialogItsHelpTopic) {
  SetDisks("0=" + Card("r"));
  // Declared before the responder, which captures it to look at the cell tip while the dialog is
  // open.
  CSelectDiskDlg dlg;
  dlg.m_Engine = &engine;
  wintest::RespondToDialog(IDD_SELECT_DISK, [&](HWND h) {
    const CToolTipCtrl& tip = dlg.GetCellTip().GetToolTip();
    EXPECT_STREQ(dlg.GetCellTip().GetMargin(), "aaa");
    EXPECT_EQ(tip.GetDelayTime(TTDT_INITIAL), 1000);
    EXPECT_EQ(tip.GetMaxTipWidth(), 32767);
    // Checked before the move, so that the tip found active afterwards must come from it.
    EXPECT_FALSE(tip.IsActive());
    MoveOverNarrowFirstCell(dlg, IDC_DISK_LIST);
    EXPECT_TRUE(tip.IsActive());
    // The tip repeats the cell's text, which is the row number 1 and not the disk number 0.
    EXPECT_STREQ(tip.GetText(), "1");
    wintest::PressButton(h, IDCANCEL);
  }, 1);
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  EXPECT_EQ(dlg.m_nIDHelp, static_cast<UINT>(HID_SELECT_DISK));
  // Pins the value behind the name as well, so that renumbering the help topics is noticed here.
  EXPECT_EQ(HID_SELECT_DISK, 300);
}

TEST_F(DiskDialogTest, TheUsbListHasCellTipsAndTheDialogItsHelpTopic) {
  fs::create_directories(dir / "mnt/e");
  setenv("QAPT_DRIVES", ("E=" + (dir / "mnt/e").string()).c_str(), 1);
  // This policy, with a service table that does not exist, makes the dialog use the drive list, so
  // the test needs no disk table.
  SetCFAccessPolicyForTest(10, 0);
  setenv("QAPT_SERVICE_TABLE", (dir / "none.txt").c_str(), 1);
  CSelectUSBDeviceDlg dlg;
  wintest::RespondToDialog(IDD_SELECT_USB_DEVICE, [&](HWND h) {
    const CToolTipCtrl& tip = dlg.GetCellTip().GetToolTip();
    EXPECT_STREQ(dlg.GetCellTip().GetMargin(), "aaaaaa");
    EXPECT_EQ(tip.GetDelayTime(TTDT_INITIAL), 1000);
    EXPECT_EQ(tip.GetMaxTipWidth(), 32767);
    MoveOverNarrowFirstCell(dlg, IDC_USB_LIST);
    EXPECT_TRUE(tip.IsActive());
    // The first column of this list holds the root path, so that is what the tip has to show.
    EXPECT_STREQ(tip.GetText(), "E:\\");
    wintest::PressButton(h, IDCANCEL);
  }, 1);
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  unsetenv("QAPT_SERVICE_TABLE");
  unsetenv("QAPT_DRIVES");
  EXPECT_EQ(dlg.m_nIDHelp, static_cast<UINT>(HID_SELECT_USB_DEVICE));
  EXPECT_EQ(HID_SELECT_USB_DEVICE, 310);
}

}  // namespace test_cf_disks
