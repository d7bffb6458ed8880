// The generation dialog on the real disk-image library with card files of the disk table: the
// module-system choice of a scan, the proposed sizes, the checks before an operation in their
// order, and the settings it keeps per command list.
#include <QFontMetrics>
#include <QLabel>
#include <functional>

#include "cfui/generatecfdlg.h"
#include "compactflash/cfdialogs.h"
#include "platform/win/seams.h"
#include "resources/dlg_cf.h"
#include "resources/dlg_cftools.h"
#include "tests/cfui/cft_support.h"
#include "tests/compactflash/cf_support.h"

namespace test_generate_dialog {

using namespace cftest;

namespace {

class GenerateDialogTest : public EngineTest {
protected:
  // The list lies in its own "project" folder, which lets a later case choose that folder as the
  // user folder and so have the list inside it.
  void SetUp() override {
    EngineTest::SetUp();
    wintest::ClearResponders();
    wintest::ClearCommonDialogs();
    list = dir / "project" / "list.xcl";
    WriteFile(list, "Download \"os.qv\", \"ROM\"\r\n");
  }
  void TearDown() override {
    wintest::ClearCommonDialogs();
    EngineTest::TearDown();
  }
  // Creates the card file and returns its host path, ready to be put into the disk table string.
  std::string Card(const std::string& name, unsigned long long size) {
    MakeCard(dir / name, size);
    return (dir / name).string();
  }
  // Runs the dialog with the scan given; script runs inside it, then it is closed.
  void Run(const TCFListScan& scan, const std::function<void(HWND, CGenerateCFDlg&)>& script,
           const std::string& listPath = "") {
    // Path and scanner are set before DoModal, because the dialog already shows the scan's results
    // when the script begins. An empty listPath stands for the fixture's list.
    CGenerateCFDlg dlg;
    dlg.m_ListPath = (listPath.empty() ? Win(list) : listPath).c_str();
    // Returns the same scan for any path, so the sizes and the version come from the test and not
    // from the list's content. The scan is captured by value and does not depend on the caller's
    // object.
    dlg.SetListScanner([scan](LPCTSTR) { return scan; });
    wintest::RespondToDialog(IDD_GENERATE_CF, [&](HWND h) {
      script(h, dlg);
      // A script may have closed the dialog itself, and then there is no window left to press a
      // button in.
      if (::IsWindow(h)) wintest::PressButton(h, IDCANCEL);
    });
    dlg.DoModal();
  }
  // Accepts the disk dialog with the row it has selected on opening. The answer is registered
  // first, since the press opens that dialog.
  static void ChooseFirstDisk(HWND h) {
    wintest::RespondToDialog(IDD_SELECT_DISK, [](HWND d) { wintest::PressButton(d, IDOK); }, 1);
    wintest::PressButton(h, IDC_GCF_SELECT_DISK);
  }
  static std::string Field(HWND h, int id) { return wintest::ControlText(h, id).GetString(); }
  // Joins the four fields as SYSTEM/DATA1/DATA2/USER in MB, so that one compare covers a whole
  // proposal.
  static std::string Sizes(HWND h) {
    return Field(h, IDC_GCF_SYSTEM) + "/" + Field(h, IDC_GCF_DATA1) + "/" + Field(h, IDC_GCF_DATA2) + "/" +
           Field(h, IDC_GCF_USER);
  }
  fs::path list;
};

// Builds a scan result with small defaults, so a test names only the values it depends on.
TCFListScan Scan(int target, const char* version, unsigned long long system = 10 * MiB,
                 unsigned long long modules = MiB / 2) {
  TCFListScan s;
  s.targetType = target;
  s.cpuType = "TQ659";
  s.osVersion = version;
  s.systemSize = system;
  s.moduleSum = modules;
  return s;
}

TEST(GenerateHelpers, VersionDigitsAndDataMinimum) {
  CString digits;
  EXPECT_EQ(260, GetVersionNumber("V2.60", &digits));
  EXPECT_STREQ("260", digits.GetString());
  // "V0.00" and an empty version both give the number 0; only the digit text "000" tells them
  // apart.
  EXPECT_EQ(0, GetVersionNumber("V0.00", &digits));
  EXPECT_STREQ("000", digits.GetString());
  EXPECT_EQ(0, GetVersionNumber("", &digits));
  // The rows sit on both sides of each step: nothing is added at 19, one at 20 and 98, two at 99
  // and 100.
  const struct {
    int m, min;
  } rows[] = {{0, 0}, {19, 19}, {20, 21}, {98, 99}, {99, 101}, {100, 102}};
  for (const auto& r : rows) EXPECT_EQ(r.min, GetSafeDataMinimum(r.m)) << r.m;
}

// The CPU type, version and disk texts in bold with a line 16 pixels high, whole inside their
// statics with all their lines.
TEST_F(GenerateDialogTest, BoldTextsFitTheirStatics) {
  SetDisks("0=" + Card("card1g", 1024 * MiB));
  Run(Scan(1, "V2.60"), [&](HWND h, CGenerateCFDlg&) {
    // The disk text is filled by choosing a card; without this step the check for non-empty text
    // would fail.
    ChooseFirstDisk(h);
    for (int id : {IDC_GCF_CPU_TYPE, IDC_GCF_OS_VERSION, IDC_GCF_DISK_TEXT}) {
      auto* label = qobject_cast<QLabel*>(wintest::WidgetOfWindow(::GetDlgItem(h, id)));
      // A failed ASSERT leaves the script alone, and Run still closes the dialog.
      ASSERT_NE(label, nullptr) << id;
      EXPECT_FALSE(label->text().isEmpty()) << id;
      EXPECT_TRUE(label->font().bold()) << id;
      const QFontMetrics fm(label->font());
      EXPECT_LE(fm.height(), 16) << id;
      EXPECT_GE(fm.height(), 14) << id;
      EXPECT_LE(fm.height(), label->contentsRect().height()) << id;
      // Every line of the text (the disk text's second line, its device name), whole.
      const int lines = static_cast<int>(label->text().count(QLatin1Char('\n'))) + 1;
      // The last line needs only its height, the ones before it a full line spacing. With a height
      // of 16 and a spacing of 16, two lines need 32 pixels.
      EXPECT_LE((lines - 1) * fm.lineSpacing() + fm.height(), label->contentsRect().height())
          << id << " " << label->text().toStdString();
    }
  });
}

TEST_F(GenerateDialogTest, ScanChoosesTheModuleSystemAndLocksTheRadios) {
  const struct {
    int target;
    const char* version;
    int chosen;  // 0 SAFE, 1 NORMAL
    bool radios;
  } cases[] = {
      {0, "V2.60", 1, false}, {0, "V2.90", 0, true}, {7, "V2.65", 1, false}, {3, "V2.50", 0, false},
      {0, "V2.66", 0, true},  {16, "V0.00", 1, true}, {0, "V3.10", 0, true},
  };
  for (const auto& c : cases) {
    // Neither a module system of the table nor a usual "none", so a script that did not run is
    // noticed.
    int chosen = -2;
    bool safeEnabled = false, normalEnabled = false, data1 = false;
    Run(Scan(c.target, c.version), [&](HWND h, CGenerateCFDlg& dlg) {
      chosen = dlg.m_ModuleSystem;
      safeEnabled = wintest::ControlEnabled(h, IDC_GCF_SAFE);
      normalEnabled = wintest::ControlEnabled(h, IDC_GCF_NORMAL);
      data1 = wintest::ControlEnabled(h, IDC_GCF_DATA1);
      EXPECT_EQ("TQ659", Field(h, IDC_GCF_CPU_TYPE));
      EXPECT_EQ(c.version, Field(h, IDC_GCF_OS_VERSION));
    });
    EXPECT_EQ(c.chosen, chosen) << c.version << " type " << c.target;
    EXPECT_EQ(c.radios, safeEnabled) << c.version << " type " << c.target;
    EXPECT_EQ(c.radios, normalEnabled) << c.version << " type " << c.target;
    EXPECT_EQ(c.chosen == 0, data1) << "DATA1 only in SAFE: " << c.version;
  }
}

TEST_F(GenerateDialogTest, ProposalsWithoutAndWithACard) {
  SetDisks("0=" + Card("card1g", 1024 * MiB));
  std::string before, after;
  // s: 29.5 MiB rounds up to 31; m: 40 MiB rounds up to 42, DATA minimum 43.
  {
    // Written before the dialog opens, because the quick format box takes its state from the
    // stored settings.
    CSettingsStore store;
    TGenerateCFCommonOptions common{0, "", 1};
    store.WriteGenerateCFCommon(common);
  }
  Run(Scan(3, "V2.80", 29 * MiB + MiB / 2, 40 * MiB), [&](HWND h, CGenerateCFDlg&) {
    before = Sizes(h);
    EXPECT_EQ(BST_CHECKED, ::IsDlgButtonChecked(h, IDC_GCF_QUICK_FORMAT)) << "quick format from the settings";
    // With the card chosen, DATA1 and DATA2 share what SYSTEM leaves: 1024 - 31 = 993, halved and
    // rounded down to 496 each, which leaves 1 MB unused.
    ChooseFirstDisk(h);
    after = Sizes(h);
    EXPECT_EQ(BST_CHECKED, ::IsDlgButtonChecked(h, IDC_GCF_QUICK_FORMAT));
    EXPECT_EQ("1024", Field(h, IDC_GCF_DISK_SIZE));
    // The text counts disks from 1, while the disk table names this one 0.
    EXPECT_EQ(0u, Field(h, IDC_GCF_DISK_TEXT).rfind("Disk 1, ", 0)) << Field(h, IDC_GCF_DISK_TEXT);
  });
  EXPECT_EQ("31/43/43/0", before);
  EXPECT_EQ("31/496/496/0", after);
}

// Type 0 with V2.60 gives NORMAL, so all space goes to SYSTEM and the other three fields stay 0.
// The modules count here with their rounded 42 MB, not with the DATA minimum of 43.
TEST_F(GenerateDialogTest, NormalOnACardTakesTheWholeCardAndNoCardTwiceTheModules) {
  SetDisks("0=" + Card("card1g", 1024 * MiB));
  std::string before, after;
  Run(Scan(0, "V2.60", 29 * MiB + MiB / 2, 40 * MiB), [&](HWND h, CGenerateCFDlg&) {
    before = Sizes(h);
    ChooseFirstDisk(h);
    after = Sizes(h);
  });
  EXPECT_EQ("115/0/0/0", before);  // 2 x 42 + 31
  EXPECT_EQ("1024/0/0/0", after);
}

TEST_F(GenerateDialogTest, RecalculationOnALargeCardGivesAtLeastThreeMB) {
  SetDisks("0=" + Card("card2g", 2048 * MiB) + ";1=" + Card("card1g", 1024 * MiB));
  std::string large, small;
  Run(Scan(3, "V2.80", 29 * MiB + MiB / 2, MiB / 2), [&](HWND h, CGenerateCFDlg&) {
    ChooseFirstDisk(h);
    // Recalculating replaces the sizes that fill the card with the smallest ones for the scan. On
    // the 1024 MB card below, DATA falls from 496 to 1; on this one it stops at 3.
    wintest::PressButton(h, IDC_GCF_RECALCULATE);
    large = Sizes(h);
  });
  EXPECT_EQ("31/3/3/0", large);
  // Replaces the disk table, so that choosing the first disk now gives the smaller card.
  SetDisks("0=" + Card("card1g", 1024 * MiB));
  Run(Scan(3, "V2.80", 29 * MiB + MiB / 2, MiB / 2), [&](HWND h, CGenerateCFDlg&) {
    ChooseFirstDisk(h);
    wintest::PressButton(h, IDC_GCF_RECALCULATE);
    small = Sizes(h);
  });
  EXPECT_EQ("31/1/1/0", small);
}

TEST_F(GenerateDialogTest, Data1IsRepeatedInData2) {
  std::string data2;
  Run(Scan(3, "V2.80"), [&](HWND h, CGenerateCFDlg&) {
    // Only DATA1 is typed; the dialog has to copy the value over. Later cases that type both
    // fields rely on this order and type DATA2 last.
    wintest::TypeText(h, IDC_GCF_DATA1, "77");
    data2 = Field(h, IDC_GCF_DATA2);
  });
  EXPECT_EQ("77", data2);
}

// ---- the checks ----

struct CheckCase {
  const char* name;
  // Runs inside the open dialog and brings it into the state to be checked, just before
  // CheckBeforeOperation is called.
  std::function<void(GenerateDialogTest&, HWND)> setup;
  // The id of the string resource whose text the message box must begin with.
  UINT expected;  // 0: all checks pass
  const char* detail;  // a text the box must hold
  BOOL forDisk = TRUE;
  // Type 3 gives SAFE, so the DATA fields can be edited; -1 makes the case without a target.
  int target = 3;
};

// Each case breaks one condition and leaves those checked before it intact, so exactly one box
// with a known text can appear.
TEST_F(GenerateDialogTest, ChecksRunInOrderWithTheirTexts) {
  SetDisks("0=" + Card("card1g", 1024 * MiB));
  const fs::path userFolder = dir / "user";
  fs::create_directories(userFolder);
  // 3 MiB of content, so a USER partition of 1 MB is below what the folder needs.
  WriteFile(userFolder / "a.txt", std::string(3 * MiB, 'x'));
  const fs::path wide = dir / "wide";
  // One file more than the 512 root entries that still pass in the next folder. The files are
  // empty, so the number of entries and not their size decides.
  for (int i = 0; i < 513; ++i) WriteFile(wide / ("f" + std::to_string(i)), "");
  const fs::path exact = dir / "exact";
  for (int i = 0; i < 512; ++i) WriteFile(exact / ("f" + std::to_string(i)), "");
  const std::string missing = Win(dir / "no.xcl");
  auto disk = [](GenerateDialogTest&, HWND h) { ChooseFirstDisk(h); };
  auto folder = [](const fs::path& p, const char* user) {
    // Copies the path into the closure. The parameter is a reference to a temporary such as dir /
    // "nothere", which is gone when the setup runs.
    return [p, user](GenerateDialogTest&, HWND h) {
      ChooseFirstDisk(h);
      wintest::SetCheck(h, IDC_GCF_COPY_FOLDER, BST_CHECKED);
      wintest::TypeText(h, IDC_GCF_USER_FOLDER, Win(p).c_str());
      // The proposal nearly fills the card with 31 + 496 + 496. DATA1 at 100 also sets DATA2, so
      // 31 + 100 + 100 + 10 = 241 leaves room for USER and the size check does not come first.
      wintest::TypeText(h, IDC_GCF_DATA1, "100");
      wintest::TypeText(h, IDC_GCF_USER, user);
    };
  };
  const CheckCase cases[] = {
      {"empty path", [](GenerateDialogTest&, HWND h) { wintest::TypeText(h, IDC_GCF_LIST, ""); }, 33001, ""},
      {"missing path", [missing](GenerateDialogTest&, HWND h) { wintest::TypeText(h, IDC_GCF_LIST, missing.c_str()); },
       33002, "no.xcl"},
      {"no target", [](GenerateDialogTest&, HWND) {}, 33003, "", TRUE, -1},
      {"no disk", [](GenerateDialogTest&, HWND) {}, 33004, ""},
      {"image needs no disk", [](GenerateDialogTest&, HWND) {}, 0, "", FALSE},
      {"empty user folder", [](GenerateDialogTest&, HWND h) {
         ChooseFirstDisk(h);
         wintest::SetCheck(h, IDC_GCF_COPY_FOLDER, BST_CHECKED);
         wintest::TypeText(h, IDC_GCF_USER_FOLDER, "");
       }, 33005, ""},
      {"missing user folder", folder(dir / "nothere", "10"), 33006, "nothere"},
      {"list inside the folder", folder(dir / "project", "10"), 170, ""},
      {"card too small", [](GenerateDialogTest&, HWND h) {
         // DATA2 follows DATA1, so the partitions need 31 + 500 + 500 = 1031 MB, the number the
         // text has to show.
         ChooseFirstDisk(h);
         wintest::TypeText(h, IDC_GCF_DATA1, "500");
       }, 32942, "1031"},
      {"SYSTEM below its minimum", [](GenerateDialogTest&, HWND h) {
         // The scan's 29.5 MiB need 31 MB. A SYSTEM of 5 still fits on the card, so the minimum is
         // what fails.
         ChooseFirstDisk(h);
         wintest::TypeText(h, IDC_GCF_SYSTEM, "5");
       }, 32945, "\"SYSTEM\""},
      {"DATA1 below its minimum", [](GenerateDialogTest&, HWND h) {
         // DATA2 becomes 0 as well, but the one box has to name DATA1.
         ChooseFirstDisk(h);
         wintest::TypeText(h, IDC_GCF_DATA1, "0");
       }, 32945, "\"DATA1\""},
      {"SYSTEM above 1020 on a boot-ROM target", [](GenerateDialogTest&, HWND h) {
         // DATA1 goes down to 1 so that 1021 + 1 + 1 = 1023 still fits on the card and the limit
         // for SYSTEM is reached.
         ChooseFirstDisk(h);
         wintest::TypeText(h, IDC_GCF_SYSTEM, "1021");
         wintest::TypeText(h, IDC_GCF_DATA1, "1");
       }, 328, ""},
      {"USER below the folder", folder(userFolder, "1"), 32945, "\"USER\""},
      {"513 root entries", folder(wide, "10"), 139, ""},
      {"512 root entries", folder(exact, "10"), 0, ""},
      {"partitions above the card's bytes", [](GenerateDialogTest&, HWND h) {
         // 32 + 496 + 497 = 1025 is one above the card's 1024, while twice DATA1 would give
         // exactly 1024. DATA2 has to be typed last, because typing DATA1 overwrites it.
         ChooseFirstDisk(h);
         wintest::TypeText(h, IDC_GCF_SYSTEM, "32");
         wintest::TypeText(h, IDC_GCF_DATA1, "496");
         wintest::TypeText(h, IDC_GCF_DATA2, "497");
       }, 32872, ""},
      {"all pass", disk, 0, ""},
  };
  for (const CheckCase& c : cases) {
    wintest::ClearRecords();
    BOOL passed = FALSE;
    // Agrees to the warning, which would otherwise stop the cases that are expected to pass.
    wintest::RespondToDialog(IDD_WARNING_GENERATE_CF, [](HWND w) { wintest::PressButton(w, IDOK); });
    Run(Scan(c.target, "V2.80", 29 * MiB + MiB / 2, MiB / 2), [&](HWND h, CGenerateCFDlg& dlg) {
      c.setup(*this, h);
      // Cleared again after the setup, so only boxes from the checks themselves are counted.
      wintest::ClearRecords();
      passed = dlg.CheckBeforeOperation(c.forDisk, nullptr, nullptr);
    });
    const auto boxes = wintest::MessageBoxes();
    if (c.expected == 0) {
      EXPECT_TRUE(passed) << c.name;
      EXPECT_TRUE(boxes.empty()) << c.name << ": " << (boxes.empty() ? "" : boxes[0].text.GetString());
      continue;
    }
    EXPECT_FALSE(passed) << c.name;
    // One box shows that the first failed check ends the run. The ASSERT also guards the access to
    // boxes[0] below.
    ASSERT_EQ(1u, boxes.size()) << c.name;
    CString expected;
    expected.LoadString(c.expected);
    const std::string text = boxes[0].text.GetString();
    // The resource text may hold a placeholder that the dialog fills in, so only the part before
    // the first '%' is compared; without one the whole text is.
    const std::string head = expected.Left(expected.Find('%') >= 0 ? expected.Find('%') : expected.GetLength()).GetString();
    EXPECT_EQ(0u, text.rfind(head, 0)) << c.name << ": " << text;
    EXPECT_NE(std::string::npos, text.find(c.detail)) << c.name << ": " << text;
    EXPECT_STREQ("QAP Transfer", boxes[0].caption.GetString()) << c.name;
  }
}

TEST_F(GenerateDialogTest, TheWarningAnsweredNoStopsSilently) {
  SetDisks("0=" + Card("card1g", 1024 * MiB));
  // Starts as TRUE so that only a real refusal by the check makes the test pass.
  BOOL passed = TRUE;
  wintest::RespondToDialog(IDD_WARNING_GENERATE_CF, [](HWND w) { wintest::PressButton(w, IDCANCEL); });
  Run(Scan(3, "V2.80"), [&](HWND h, CGenerateCFDlg& dlg) {
    ChooseFirstDisk(h);
    wintest::ClearRecords();
    passed = dlg.CheckBeforeOperation(TRUE, nullptr, nullptr);
  });
  EXPECT_FALSE(passed);
  EXPECT_TRUE(wintest::MessageBoxes().empty());
}

// ---- stored settings ----

void StoreRecord(const fs::path& listPath, int diskNo, int diskMB, int safe, int s, int d1, int d2, int u,
                 const char* folder = "") {
  CSettingsStore store;
  // The list file is selected before the record is written, which ties the record to this list.
  store.SelectGenerateCFFile(Win(listPath).c_str());
  TGenerateCFOptions rec{};
  snprintf(rec.FileName, sizeof rec.FileName, "%s", Win(listPath).c_str());
  // Counted from 1: the tests pass 1 for the card that the disk table calls 0.
  rec.DiskNo = diskNo;
  rec.DiskSize = diskMB;
  rec.SafeQVModuleSystem = safe;
  rec.SizeSystem = s;
  rec.SizeData1 = d1;
  rec.SizeData2 = d2;
  rec.SizeUser = u;
  snprintf(rec.UserDirectory, sizeof rec.UserDirectory, "%s", folder);
  store.WriteGenerateCF(rec);
}

TEST_F(GenerateDialogTest, StoredCardWithTheSameSizeRestoresTheSizes) {
  SetDisks("0=" + Card("card1g", 1024 * MiB));
  StoreRecord(list, 1, 1024, 1, 100, 200, 200, 50, "C:\\somewhere");
  std::string sizes, disk;
  int copy = 0;
  // The script chooses no disk; card, sizes and folder all have to be there from the stored record
  // when the dialog opens.
  Run(Scan(3, "V2.80"), [&](HWND h, CGenerateCFDlg& dlg) {
    sizes = Sizes(h);
    disk = Field(h, IDC_GCF_DISK_SIZE);
    // StoreRecord sets no flag for copying, so the dialog has to turn it on from the rest of the
    // record.
    copy = dlg.m_CopyFolder;
    EXPECT_EQ("C:\\somewhere", Field(h, IDC_GCF_USER_FOLDER));
  });
  EXPECT_EQ("100/200/200/50", sizes);
  EXPECT_EQ("1024", disk);
  EXPECT_EQ(1, copy);
}

TEST_F(GenerateDialogTest, StoredCardOfAnotherSizeGetsAProposal) {
  SetDisks("0=" + Card("card1g", 1024 * MiB));
  // The record says 2048 MB while disk 1 has 1024, so its sizes must not be used. The result is
  // the proposal for the real card, again without choosing a disk.
  StoreRecord(list, 1, 2048, 1, 100, 200, 200, 50);
  std::string sizes;
  Run(Scan(3, "V2.80", 29 * MiB + MiB / 2), [&](HWND h, CGenerateCFDlg&) { sizes = Sizes(h); });
  EXPECT_EQ("31/496/496/0", sizes);
}

TEST_F(GenerateDialogTest, SaveTypeOneNeitherAppliesNorWritesSettings) {
  SetDisks("0=" + Card("card1g", 1024 * MiB));
  StoreRecord(list, 1, 1024, 1, 100, 200, 200, 50);
  {
    CSettingsStore store;
    TOptionsCFCreation o{1, 0, 1};
    store.WriteOptionsCFCreation(o);
  }
  // Joins path and content of every file under the config folder, so a new, a changed or a removed
  // file makes two snapshots differ.
  auto snapshot = [&] {
    std::string all;
    for (auto& e : fs::recursive_directory_iterator(dir / "config"))
      if (e.is_regular_file()) all += e.path().string() + "\n" + ReadFile(e.path()) + "\n";
    return all;
  };
  std::string before, sizes;
  Run(Scan(3, "V2.80"), [&](HWND h, CGenerateCFDlg&) {
    sizes = Sizes(h);
    ChooseFirstDisk(h);  // the disk choice keeps its own "show fixed disks" box
    before = snapshot();
    // An operation that runs and fails at once: the image goes into a folder that is not there.
    wintest::AnswerFileDialog({Win(dir / "none" / "x.zp2").c_str()});
    wintest::PressButton(h, IDC_GCF_IMAGE_FROM_CF);
    wintest::AnswerFolderBrowser(Win(dir).c_str());
    wintest::SetCheck(h, IDC_GCF_COPY_FOLDER, BST_CHECKED);
    // Choosing a user folder is another action after which settings could be written, so it
    // belongs to the same comparison.
    wintest::PressButton(h, IDC_GCF_BROWSE_FOLDER);
  });
  EXPECT_NE("100/200/200/50", sizes);
  // Taken after the dialog has closed, which covers anything written on closing as well.
  EXPECT_EQ(before, snapshot());
}

TEST_F(GenerateDialogTest, WithSaveTypeZeroAnOperationWritesTheCommonSettings) {
  SetDisks("0=" + Card("card1g", 1024 * MiB));
  Run(Scan(3, "V2.80"), [&](HWND h, CGenerateCFDlg&) {
    ChooseFirstDisk(h);
    wintest::SetCheck(h, IDC_GCF_QUICK_FORMAT, BST_UNCHECKED);
    wintest::AnswerFileDialog({Win(dir / "none" / "x.zp2").c_str()});
    // The target folder does not exist, so no image can be made, yet the common settings have to
    // be stored by starting the operation.
    wintest::PressButton(h, IDC_GCF_IMAGE_FROM_CF);
  });
  CSettingsStore store;
  TGenerateCFCommonOptions common{};
  store.ReadGenerateCFCommon(common);
  EXPECT_EQ(0, common.QuickFormat);
  const auto dialogs = wintest::FileDialogs();
  ASSERT_EQ(1u, dialogs.size());
  // The image name is asked for with a save dialog, not an open one.
  EXPECT_FALSE(dialogs[0].open);
  EXPECT_STREQ("Image1.zp2", dialogs[0].initialName.GetString());
  EXPECT_STREQ("Abbilddatei V2 (*.zp2)|*.zp2||", dialogs[0].filter.GetString());
}

// Does not use Run, because that registers an answer. With no responder for the dialog, DoModal
// has to return IDCANCEL by itself instead of waiting.
TEST_F(GenerateDialogTest, NobodyAtTheScreenEndsTheDialogAtOnce) {
  CGenerateCFDlg dlg;
  dlg.m_ListPath = Win(list).c_str();
  dlg.SetListScanner([](LPCTSTR) { return Scan(3, "V2.80"); });
  EXPECT_EQ(IDCANCEL, dlg.DoModal());
}

}  // namespace

}  // namespace test_generate_dialog
