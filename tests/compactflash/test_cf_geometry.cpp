// Geometry and sizing rules of cards and images, the size texts, the 64 MB card type and the
// boot-loader names.
#include <string>
#include <utility>

#include "compactflash/cfdialogs.h"
#include "platform/win/picture.h"
#include "platform/win/seams.h"
#include "resources/dlg_cf.h"
#include "resources/pictures.h"
#include "tests/compactflash/cf_support.h"

namespace test_cf_geometry {

using namespace cftest;

namespace {
// The 64-bit type matters: products such as 8 * GiB in the tables don't fit in 32 bits.
const unsigned long long GiB = 1073741824ull;
}

// Range limits are inclusive: 16 MiB still has 2 heads, one byte more has 4. The first four sizes
// are exact matches that go before the ranges, since heads don't rise with size there: 64225280
// bytes has 8 heads (490 cylinders of 8 * 32 * 512) and the larger 65601536 has 4 (1001 cylinders
// of 4 * 32 * 512).
TEST(CFGeometry, HeadsAndSectorsBySize) {
  struct {
    unsigned long long size;
    int heads, sectors;
  } cases[] = {
      {64225280ull, 8, 32},  {63995904ull, 8, 32},     {65601536ull, 4, 32},   {65028096ull, 4, 32},
      {16 * MiB, 2, 32},     {16 * MiB + 1, 4, 32},    {64 * MiB, 8, 32},      {256 * MiB, 16, 32},
      {512 * MiB, 16, 63},   {GiB, 32, 63},            {2 * GiB, 64, 63},      {3 * GiB, 128, 63},
      {4 * GiB, 128, 63},    {4 * GiB + 1, 255, 63},   {0, 2, 32},
  };
  for (const auto& c : cases) {
    // No expected value is zero, so an output that CalcGeometry leaves unwritten fails the case.
    int h = 0, s = 0, b = 0;
    CCFEngine::CalcGeometry(c.size, &h, &s, &b);
    EXPECT_EQ(h, c.heads) << "size " << c.size;
    EXPECT_EQ(s, c.sectors) << "size " << c.size;
    EXPECT_EQ(b, 512) << "size " << c.size;
  }
}

// A size equal to a standard capacity returns itself, and one byte more moves to the next one.
// Above the largest, 8455200768, the result is 0, which callers must tell apart from a capacity.
TEST(CFGeometry, StandardCapacityIsTheSmallestNotBelow) {
  struct {
    unsigned long long size, capacity;
  } cases[] = {
      {0, 32112640ull},           {32112640ull, 32112640ull}, {32112641ull, 32702464ull},
      {103 * MiB, 128450560ull},  {8455200768ull, 8455200768ull}, {8455200769ull, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(CCFEngine::GetStandardCFCapacity(c.size), c.capacity) << "size " << c.size;
}

// The partition's size gives a reserve and the disk size a lower bound for it. On 6 GiB an empty
// partition still gets 10, while 1500 MB gets 11 by its own size. The bound starts one byte above
// 256 MiB, is off for disk size 0, and at 9 GiB no longer lifts 5 MB above 1.
TEST(CFGeometry, PartitionReserveWithTheDiskMinimum) {
  struct {
    int mb;
    unsigned long long disk;
    int reserve;
  } cases[] = {
      {1500, 6 * GiB, 11}, {50, 6 * GiB, 10},   {0, 6 * GiB, 10},     {2000, 0, 16},     {999, 0, 6},
      {100, 0, 3},         {19, 0, 1},          {0, 0, 0},            {0, 256 * MiB, 0}, {0, 256 * MiB + 1, 2},
      {0, 3 * GiB, 7},     {0, 1536 * MiB, 5},  {0, 700 * MiB, 3},    {5, 9 * GiB, 1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CCFEngine::GetPartitionReserveMB(c.mb, c.disk), c.reserve) << c.mb << " MB on " << c.disk;
}

// The middle size counts twice, for DATA1 and DATA2. So 50/30/0 percent is 110% and fails, and
// 90/10/0 MB needs 110 MB, too much for a 100 MiB card. 500/200/100 fills a 1000 MiB card exactly,
// which leaves no room for the reserve and forces the shrinking.
TEST(CFGeometry, PartitionSizesAndTheirErrors) {
  struct {
    unsigned long long disk;
    BOOL percent;
    int s, d, u;
    unsigned long long result;
    int s2, d2, u2;
    const char* error;
  } cases[] = {
      // An image file: the disk size is the standard capacity of the sum.
      {0, FALSE, 100, 0, 0, 103 * MiB, 100, 0, 0, ""},
      // Enough room on the card: the needed bytes.
      {512 * MiB, FALSE, 100, 50, 50, (100 + 100 + 50 + 2 * 2 + 2) * MiB, 100, 50, 50, ""},
      // Percent of a 1000 MiB card: values first, then the reserve.
      {1000 * MiB, TRUE, 40, 20, 10, (400 + 400 + 100 + 2 * 3 + 3) * MiB, 400, 200, 100, ""},
      // The sum fits but not with the reserve: shrunk in proportion, the result is the card.
      {1000 * MiB, FALSE, 500, 200, 100, 1000 * MiB, 496, 199, 100, ""},
      {1000 * MiB, TRUE, 50, 30, 0, ~0ull, 50, 30, 0, "FEHLER: Die Summer aller Partitionsgrößen darf nicht größer als 100% sein."},
      {100 * MiB, FALSE, 90, 10, 0, ~0ull, 90, 10, 0, "FEHLER: Die CF ist für die angegebene Partitionsgrößen zu klein."},
  };
  for (const auto& c : cases) {
    CCFEngine e;
    e.SetSilent(TRUE);
    // Copies, because the sizes are both input and output: percentages come back as MB, 40 of a
    // 1000 MiB card as 400.
    int s = c.s, d = c.d, u = c.u;
    EXPECT_EQ(e.CalcPartitionSizes(c.disk, c.percent, &s, &d, &u), c.result) << c.s << "/" << c.d << "/" << c.u;
    // ~0ull reports an error. The sizes are not compared then, so callers can't rely on what they
    // hold after a failure.
    if (c.result != ~0ull) {
      EXPECT_EQ(s, c.s2) << c.s << "/" << c.d << "/" << c.u;
      EXPECT_EQ(d, c.d2) << c.s << "/" << c.d << "/" << c.u;
      EXPECT_EQ(u, c.u2) << c.s << "/" << c.d << "/" << c.u;
    }
    EXPECT_STREQ(e.GetLastErrorText(), c.error) << c.s << "/" << c.d << "/" << c.u;
  }
}

// Lengths are in bytes, and spare means the new disk size less the sum of the old lengths. In the
// last case 261 MiB are spare: half of 260 is 130, less a reserve of 3 gives the 127 MiB that
// DATA1 and DATA2 each gain.
TEST(CFGeometry, RescaleOfARestoredLayout) {
  struct {
    int count;
    unsigned long long disk;
    unsigned long long expect[4];
  } cases[] = {
      // Two partitions: the first takes all the spare room.
      {2, 300 * MiB, {250 * MiB, 50 * MiB, 0, 0}},
      // Four partitions, 1 MiB spare: SYSTEM gives up 102400 bytes.
      {4, 251 * MiB, {100 * MiB - 102400, 50 * MiB, 50 * MiB, 50 * MiB}},
      // Four partitions, 261 MiB spare: DATA1 and DATA2 grow by half of (spare - 1 MiB) less its reserve.
      {4, 511 * MiB, {100 * MiB, 50 * MiB + 127 * MiB, 50 * MiB + 127 * MiB, 50 * MiB}},
  };
  for (const auto& c : cases) {
    TCFRestoreRecord r[4];
    // The old lengths add up to 200 MiB for two partitions and 250 MiB for four, the base for the
    // spare room named in the table.
    r[0].length = c.count == 2 ? 150 * MiB : 100 * MiB;
    r[1].length = r[2].length = r[3].length = 50 * MiB;
    CCFEngine::RescalePartitions(r, c.count, c.disk);
    for (int i = 0; i < c.count; ++i) EXPECT_EQ(r[i].length, c.expect[i]) << c.count << " partitions, #" << i;
  }
}

// The total is 600 + 2 * 100 + 200 = 1000, as d stands for two partitions. Of the 10 to save, s
// gives 6, u gives 2, and d gives 1 in each of its two partitions.
TEST(CFGeometry, ShrinkSharesTheReserveInProportion) {
  int s = 600, d = 100, u = 200;
  CCFEngine::ShrinkPartitions(&s, &d, &u, 10);
  EXPECT_EQ(s, 600 - 6);
  EXPECT_EQ(d, 100 - 1);
  EXPECT_EQ(u, 200 - 2);
}

// Labels round up to the next card size, so 3 GiB reads "4GB" and one byte over 8 MiB reads
// "16MB"; past 8 GiB there is only "> 8GB".
TEST(CFGeometry, SizeLabelsAndByteTexts) {
  struct {
    unsigned long long size;
    const char* label;
  } labels[] = {{8 * MiB, "8MB"}, {8 * MiB + 1, "16MB"}, {64225280ull, "64MB"}, {65601536ull, "64MB"},
                {190 * MiB, "192MB"}, {GiB, "1GB"}, {3 * GiB, "4GB"}, {8 * GiB + 1, "> 8GB"}};
  for (const auto& c : labels) EXPECT_STREQ(GetCFSizeLabel(c.size), c.label) << c.size;
  struct {
    unsigned long long size;
    const char* text;
  } texts[] = {{0, "0 Bytes"}, {1, "1 Byte"}, {2, "2 Bytes"}, {1024, "1.0 KB"}, {1536 * 1024, "1.5 MB"},
               {3 * GiB, "3.0 GB"}};
  // Units step by 1024 with one decimal, but plain bytes have none, and only 1 takes the singular.
  for (const auto& c : texts) EXPECT_STREQ(FormatByteSize(c.size), c.text) << c.size;
}

// Keywords match in any case and give their number with an empty name. Other text is type 256 and
// becomes the name itself.
TEST(CFGeometry, BootLoaderNames) {
  struct {
    const char* text;
    int type;
    const char* name;
  } cases[] = {{"None", 0, ""}, {"msdos", 1, ""}, {"wince_41", 3, ""}, {"VXWORKS_141", 6, ""},
               {"USER_DEFINED", 7, ""}, {"Linux", 256, "Linux"}};
  for (const auto& c : cases) {
    // The old content shows that a keyword empties the name buffer instead of leaving it alone.
    char name[256] = "old";
    EXPECT_EQ(ParseBootLoaderName(c.text, name, sizeof name), c.type) << c.text;
    EXPECT_STREQ(name, c.name) << c.text;
  }
  // Four bytes hold three characters and the terminator. Cutting the name doesn't change the type.
  char small[4];
  EXPECT_EQ(ParseBootLoaderName("LongName", small, sizeof small), 256);
  EXPECT_STREQ(small, "Lon") << "bounded by the buffer";
  // Zero is a valid match here, so callers must test for -1 and not for zero.
  EXPECT_EQ(FindBootLoaderKeyword("auto"), 0);
  EXPECT_EQ(FindBootLoaderKeyword("FAT32"), -1);
}

class SixtyFourMBTest : public ::testing::Test {
protected:
  // Responders and records outlive a test, and a leftover script could answer the next test's
  // dialog. TearDown also runs after a failed check.
  void TearDown() override {
    wintest::ClearResponders();
    wintest::ClearRecords();
  }
};

// A label other than 64MB succeeds at once with heads 0, meaning no special geometry. For 64MB an
// exact byte size decides, and for other sizes a maker's name anywhere in the device text, in any
// case.
TEST_F(SixtyFourMBTest, ExactSizesAndDeviceTextsDecideWithoutTheDialog) {
  // Emptied first, so the check at the end sees only dialogs opened by this test.
  wintest::ClearRecords();
  struct {
    const char* label;
    const char* device;
    unsigned long long size;
    int heads;
  } cases[] = {
      {"128MB", "", 128 * MiB, 0},
      {"64MB", "", 65601536ull, 4},
      {"64MB", "", 64225280ull, 8},
      {"64mb", "SiliconSystems\nCF\n", 64 * MiB - 5, 4},
      {"64MB", "Any\nSANDISK Ultra\n", 64 * MiB - 5, 8},
  };
  for (const auto& c : cases) {
    TCFGeometry g;
    // Starting at -1 proves that 0, no button pressed, is really written.
    int result = -1;
    EXPECT_TRUE(Resolve64MBGeometry(c.label, c.device, c.size, &g, nullptr, &result)) << c.device;
    EXPECT_EQ(g.heads, c.heads) << c.device;
    EXPECT_EQ(g.sectorsPerTrack, c.heads ? 32 : 0) << c.device;
    EXPECT_EQ(result, 0) << c.device;
  }
  EXPECT_TRUE(wintest::DialogsShown().empty());
}

// With 64 MiB - 5 bytes and a device text naming neither maker, only the user can decide. The
// pressed button comes back in result, and Cancel returns FALSE with heads 0.
TEST_F(SixtyFourMBTest, OtherCardsAskTheUser) {
  struct {
    int button;
    BOOL ok;
    int heads;
  } cases[] = {{IDC_CF_TYPE_SILICONSYSTEMS, TRUE, 4}, {IDC_CF_TYPE_SANDISK, TRUE, 8}, {IDCANCEL, FALSE, 0}};
  for (const auto& c : cases) {
    // Answers one dialog only, so each case brings its own script. Capturing c by reference is
    // fine, as the dialog opens and closes within the same pass.
    wintest::RespondToDialog(IDD_WARNING_64MB_CF, [&](HWND h) { wintest::PressButton(h, c.button); }, 1);
    TCFGeometry g;
    int result = 0;
    EXPECT_EQ(Resolve64MBGeometry("64MB", "Generic\nReader\n", 64 * MiB - 5, &g, nullptr, &result), c.ok);
    EXPECT_EQ(result, c.button);
    EXPECT_EQ(g.heads, c.heads);
  }
}

// The result pointer may be null when the caller doesn't need the button.
TEST_F(SixtyFourMBTest, EnterTakesTheFocusedPictureAndNobodyAtTheScreenCancels) {
  wintest::RespondToDialog(IDD_WARNING_64MB_CF, [](HWND h) {
    EXPECT_STREQ(wintest::ControlText(h, IDC_CF_TYPE_SANDISK), "SanDisk 64MB\nCompactFlash");
    // Each type button shows its card's picture.
    EXPECT_EQ(wintest::ShownBitmap(h, IDC_CF_TYPE_SILICONSYSTEMS), static_cast<UINT>(IDB_CF_CARD_TYPE_A));
    EXPECT_EQ(wintest::ShownBitmap(h, IDC_CF_TYPE_SANDISK), static_cast<UINT>(IDB_CF_CARD_TYPE_B));
    EXPECT_TRUE(wintest::GrabWindowPng(h, (std::string(PROJECT_BINARY_DIR) + "/cf_card_type_question.png").c_str()));
    wintest::PressKey(h, VK_RETURN);  // the focus starts on the second picture
  }, 1);
  TCFGeometry g;
  EXPECT_TRUE(Resolve64MBGeometry("64MB", "", 64 * MiB - 5, &g, nullptr, nullptr));
  EXPECT_EQ(g.heads, 8);
  // No script: nobody chooses a card type.
  EXPECT_FALSE(Resolve64MBGeometry("64MB", "", 64 * MiB - 5, &g, nullptr, nullptr));
  // The same g still held 8 heads from the first call, so this proves that a cancelled question
  // clears the geometry.
  EXPECT_EQ(g.heads, 0);
}

// The picture button that holds the focus is framed in red 4 pixels wide; the other one is not,
// and the focus on Cancel frames neither. The dialog is painted in the menu colour.
TEST_F(SixtyFourMBTest, TheFocusedPictureIsFramedInRed) {
  // The background is read at run time, so the test follows the colour scheme of the machine it
  // runs on.
  const long long red = RGB(255, 0, 0), background = GetSysColor(COLOR_MENU);
  struct {
    int focus;
    bool fourFramed, eightFramed;
    const char* png;
  } cases[] = {
      {IDC_CF_TYPE_SANDISK, false, true, "cf_card_type_focus_1283.png"},
      {IDC_CF_TYPE_SILICONSYSTEMS, true, false, "cf_card_type_focus_1282.png"},
      {IDCANCEL, false, false, "cf_card_type_focus_cancel.png"},
  };
  // Declared outside the script, which reads the dialog's focus while DoModal is still running.
  CWarning64MBCFDlg dlg;
  wintest::RespondToDialog(IDD_WARNING_64MB_CF, [&](HWND h) {
    // The focus starts on the second picture, reported once the dialog is active.
    EXPECT_TRUE(wintest::RunUntil([&] { return dlg.GetFocusId() == IDC_CF_TYPE_SANDISK; }, 5000));
    EXPECT_EQ(wintest::PaintedPixel(h, 2, 2), background);
    for (const auto& c : cases) {
      ::SetFocus(::GetDlgItem(h, c.focus));
      // The frame follows the focus the dialog has reported, so the pixels are read only after
      // that; sooner, they could still show the previous case.
      EXPECT_TRUE(wintest::RunUntil([&] { return dlg.GetFocusId() == c.focus; }, 3000));
      EXPECT_EQ(dlg.GetFocusId(), c.focus);
      for (const auto& [id, framed] : {std::pair{IDC_CF_TYPE_SILICONSYSTEMS, c.fourFramed},
                                       std::pair{IDC_CF_TYPE_SANDISK, c.eightFramed}}) {
        // right and bottom of a RECT lie just outside the control. left - 4 and right + 3 are thus
        // both the fourth pixel out, the frame's outer edge, while top - 1 and bottom are the
        // first.
        const RECT r = wintest::ControlRect(h, id);
        const int midX = (r.left + r.right) / 2, midY = (r.top + r.bottom) / 2;
        const long long want = framed ? red : background;
        EXPECT_EQ(wintest::PaintedPixel(h, r.left - 4, midY), want) << c.png << ", button " << id;
        EXPECT_EQ(wintest::PaintedPixel(h, r.right + 3, midY), want) << c.png << ", button " << id;
        EXPECT_EQ(wintest::PaintedPixel(h, midX, r.top - 1), want) << c.png << ", button " << id;
        EXPECT_EQ(wintest::PaintedPixel(h, midX, r.bottom), want) << c.png << ", button " << id;
        // One pixel beyond the frame must be background, which limits the width to 4.
        EXPECT_EQ(wintest::PaintedPixel(h, r.left - 5, midY), background) << c.png << ", button " << id;
      }
      EXPECT_TRUE(wintest::GrabWindowPng(h, (std::string(PROJECT_BINARY_DIR) + "/" + c.png).c_str()));
    }
    // Ends the modal loop; without it the DoModal call below would not return.
    wintest::PressButton(h, IDCANCEL);
  }, 1);
  // The script and all its pixel checks run inside this call.
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
}

}  // namespace test_cf_geometry
