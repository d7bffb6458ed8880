// The partition dialogs: the partition text read and written by the card-layout dialog, its
// percent check and size changes, and the layout block of the device dialog.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QTest>
#include <cstring>

#include "cfui/partitiondlgs.h"
#include "engine/parse/xclparams.h"
#include "platform/win/frame.h"
#include "resources/dlg_cftools.h"
#include "tests/cfui/cft_support.h"

namespace test_partition_dialogs {

using namespace cfttest;

namespace {

// The values expected after reading a text. There is one data value for DATA1 and DATA2 together,
// because the dialog keeps both partitions at the same size.
struct TextCase {
  const char* text;
  int layout, unit, quick, system, data, user;
};

// The keys present choose the layout: 0 is SYSTEM alone, 1 adds USER, 2 has the two data
// partitions, 3 has all four. Case and quotes do not matter, a missing size becomes 0, and a
// missing QUICKFORMAT means 1. DATA2=99 beside DATA1=30 leaves 30, so DATA1 decides.
TEST(PartitionText, SetPartitionTextFillsTheCellOfItsUnitAndLayout) {
  const TextCase cases[] = {
      {"SYSTEM=50 USER=50 PERCENT=1", 1, CF_UNIT_PERCENT, 1, 50, 0, 50},
      {"SYSTEM=20 DATA1=30 DATA2=99 USER=20 PERCENT=1", 3, CF_UNIT_PERCENT, 1, 20, 30, 20},
      {"QUICKFORMAT=0 SYSTEM=40", 0, CF_UNIT_MB, 0, 40, 0, 0},
      {"system=64 data1=8 data2=8", 2, CF_UNIT_MB, 1, 64, 8, 0},
      {"DATA1=5", 2, CF_UNIT_MB, 1, 0, 5, 0},
      // Only 1 is percent: any other value keeps the unit inside the size table.
      {"PERCENT=2 SYSTEM=70 USER=30", 1, CF_UNIT_MB, 1, 70, 0, 30},
      {"PERCENT=-1 SYSTEM=70", 0, CF_UNIT_MB, 1, 70, 0, 0},
      {"QUICKFORMAT='0' SYSTEM='12' USER=3", 1, CF_UNIT_MB, 0, 12, 0, 3},
  };
  for (const TextCase& c : cases) {
    CPartitionsDlg dlg;
    dlg.SetPartitionText(c.text);
    // Sizes are kept per unit and layout. The cell is looked up with the values the dialog has
    // just read, so a wrong unit or layout also shows up as wrong sizes.
    const int* cell = dlg.m_Sizes[dlg.m_Unit][dlg.m_Layout];
    EXPECT_EQ(c.layout, dlg.m_Layout) << c.text;
    EXPECT_EQ(c.unit, dlg.m_Unit) << c.text;
    EXPECT_EQ(c.quick, dlg.m_QuickFormat) << c.text;
    EXPECT_EQ(c.system, cell[CF_SIZE_SYSTEM]) << c.text;
    EXPECT_EQ(c.data, cell[CF_SIZE_DATA]) << c.text;
    EXPECT_EQ(c.user, cell[CF_SIZE_USER]) << c.text;
  }
}

// Reading a text writes only the one cell it names. The cells checked here still hold their
// presets: one shares the layout but not the unit, the other two the unit but not the layout.
TEST(PartitionText, OtherCellsKeepTheirValues) {
  CPartitionsDlg dlg;
  dlg.SetPartitionText("SYSTEM=50 USER=50 PERCENT=1");
  EXPECT_EQ(20, dlg.m_Sizes[CF_UNIT_MB][1][CF_SIZE_SYSTEM]);
  EXPECT_EQ(30, dlg.m_Sizes[CF_UNIT_PERCENT][2][CF_SIZE_SYSTEM]);
  EXPECT_EQ(35, dlg.m_Sizes[CF_UNIT_PERCENT][2][CF_SIZE_DATA]);
}

// The cell holds system, data and user in that order. The data value is written twice, as DATA1
// and DATA2, PERCENT appears only for percent, and a size the layout does not use is left out:
// layout 0 drops both 30 and 10.
TEST(PartitionText, ComposeWritesEveryLayout) {
  const int cell[3] = {20, 30, 10};
  const struct {
    int quick, unit, layout;
    const char* text;
  } cases[] = {
      {1, CF_UNIT_MB, 0, "QUICKFORMAT=1 SYSTEM=20"},
      {0, CF_UNIT_MB, 1, "QUICKFORMAT=0 SYSTEM=20 USER=10"},
      {1, CF_UNIT_PERCENT, 2, "QUICKFORMAT=1 PERCENT=1 SYSTEM=20 DATA1=30 DATA2=30"},
      {1, CF_UNIT_PERCENT, 3, "QUICKFORMAT=1 PERCENT=1 SYSTEM=20 DATA1=30 DATA2=30 USER=10"},
  };
  for (const auto& c : cases)
    EXPECT_STREQ(c.text, ComposePartitionText(c.quick, c.unit, c.layout, cell).GetString()) << c.layout;
}

using PartitionsDialog = DialogTest;

// The preset is layout 2 in MB with quick format on. The rows are read before OK is pressed, as
// the list is gone once DoModal returns.
TEST_F(PartitionsDialog, WithoutTextShowsThreeRowsInMB) {
  std::vector<std::string> rows;
  bool quick = false;
  wintest::RespondToDialog(IDD_PARTITIONS, [&](HWND h) {
    rows = ListRows(h, IDC_PART_LIST, 3);
    quick = ::IsDlgButtonChecked(h, IDC_PART_QUICK_FORMAT) == BST_CHECKED;
    wintest::PressButton(h, IDOK);
  });
  CPartitionsDlg dlg;
  ASSERT_EQ(IDOK, dlg.DoModal());
  EXPECT_EQ((std::vector<std::string>{"1   (C:)|SYSTEM|20MB", "2   (D:)|DATA1|10MB", "3   (E:)|DATA2|10MB"}), rows);
  EXPECT_TRUE(quick);
  EXPECT_STREQ("QUICKFORMAT=1 SYSTEM=20 DATA1=10 DATA2=10", dlg.GetPartitionText().GetString());
}

// The values survive, not the spelling: the written text gains QUICKFORMAT=1 and has PERCENT ahead
// of the sizes.
TEST_F(PartitionsDialog, PresetTextComesBackUnchanged) {
  std::vector<std::string> rows;
  wintest::RespondToDialog(IDD_PARTITIONS, [&](HWND h) {
    rows = ListRows(h, IDC_PART_LIST, 3);
    wintest::PressButton(h, IDOK);
  });
  CPartitionsDlg dlg;
  dlg.SetPartitionText("SYSTEM=50 USER=50 PERCENT=1");
  ASSERT_EQ(IDOK, dlg.DoModal());
  EXPECT_EQ((std::vector<std::string>{"1   (C:)|SYSTEM|50%", "2   (D:)|USER|50%"}), rows);
  EXPECT_STREQ("QUICKFORMAT=1 PERCENT=1 SYSTEM=50 USER=50", dlg.GetPartitionText().GetString());
}

// The data size counts twice in the sum, so 60 + 2 x 21 = 102 is refused although the numbers in
// the text add up to 81. Exactly 100 is allowed.
TEST_F(PartitionsDialog, PercentSumAbove100IsRefusedAndMBIsNot) {
  const struct {
    const char* text;
    bool accepted;
  } cases[] = {
      {"PERCENT=1 SYSTEM=20 DATA1=30 USER=30", false},  // 20 + 2 x 30 + 30 = 110
      {"PERCENT=1 SYSTEM=20 DATA1=30 USER=10", true},   // 90
      {"PERCENT=1 SYSTEM=100", true},
      {"PERCENT=1 SYSTEM=60 DATA1=21", false},          // 102
      {"SYSTEM=2000 DATA1=3000 USER=9000", true},       // MB: no test
  };
  for (const auto& c : cases) {
    // A box left from the round before would be taken for a refusal in this one.
    wintest::ClearRecords();
    bool stayedOpen = false;
    wintest::RespondToDialog(IDD_PARTITIONS, [&](HWND h) {
      wintest::PressButton(h, IDOK);
      // A refusal shows its box and leaves the dialog to be cancelled.
      stayedOpen = !wintest::MessageBoxes().empty();
      // Pressed only after a refusal, where the dialog would otherwise stay open and DoModal would
      // not return.
      if (stayedOpen) wintest::PressButton(h, IDCANCEL);
    }, 1);
    CPartitionsDlg dlg;
    dlg.SetPartitionText(c.text);
    const INT_PTR r = dlg.DoModal();
    EXPECT_EQ(c.accepted ? IDOK : IDCANCEL, r) << c.text;
    EXPECT_EQ(c.accepted, !stayedOpen) << c.text;
    const std::vector<std::string> boxes = BoxTexts();
    EXPECT_EQ(c.accepted ? 0u : 1u, boxes.size()) << c.text;
    if (!c.accepted && !boxes.empty()) EXPECT_EQ(Text(IDS_CF_PERCENT_ABOVE_100), boxes[0]) << c.text;
    // The text is filled by an accepted OK only, so after a refusal and cancel it is empty even
    // though a text was preset.
    EXPECT_EQ(c.accepted, !dlg.GetPartitionText().IsEmpty()) << c.text;
  }
}

// The percent preset of layout 2 is 30, 35 and 35. Typing 25 for DATA2 must change both data rows,
// as they share one value, and the sum of 80 passes the check on OK.
TEST_F(PartitionsDialog, ChangingDATA2ChangesDATA1AndTheUnitShowsInThePrompt) {
  std::vector<std::string> rows;
  CString prompt, unit;
  // Has to be in place before the partitions dialog presses its change button, since that press
  // opens the size dialog modally and returns only after it has closed.
  wintest::RespondToDialog(IDD_CHANGE_PARTITION_SIZE, [&](HWND h) {
    prompt = wintest::ControlText(h, IDC_CPS_PROMPT);
    unit = wintest::ControlText(h, IDC_CPS_UNIT);
    EXPECT_STREQ("35", wintest::ControlText(h, IDC_CPS_SIZE).GetString());
    wintest::TypeText(h, IDC_CPS_SIZE, "25");
    wintest::PressButton(h, IDOK);
  });
  wintest::RespondToDialog(IDD_PARTITIONS, [&](HWND h) {
    // The unit is switched before the row is selected, so the change goes to the percent cell and
    // the prompt shows a percent sign.
    wintest::SelectComboIndex(h, IDC_PART_UNIT, 1);
    SelectRow(h, IDC_PART_LIST, 2);
    wintest::PressButton(h, IDC_PART_CHANGE_SIZE);
    rows = ListRows(h, IDC_PART_LIST, 3);
    wintest::PressButton(h, IDOK);
  });
  CPartitionsDlg dlg;
  ASSERT_EQ(IDOK, dlg.DoModal());
  EXPECT_STREQ("Größe für DATA2 Partition angeben:", prompt.GetString());
  EXPECT_STREQ("%", unit.GetString());
  EXPECT_EQ((std::vector<std::string>{"1   (C:)|SYSTEM|30%", "2   (D:)|DATA1|25%", "3   (E:)|DATA2|25%"}), rows);
  EXPECT_STREQ("QUICKFORMAT=1 PERCENT=1 SYSTEM=30 DATA1=25 DATA2=25", dlg.GetPartitionText().GetString());
}

// A size below 0 is refused where it is typed: the size dialog shows the range and stays open
// until a size of 0 or more is given, so the partition text never holds one.
TEST_F(PartitionsDialog, ASizeBelowZeroIsRefused) {
  std::vector<size_t> boxesAfter;
  wintest::RespondToDialog(IDD_CHANGE_PARTITION_SIZE, [&](HWND h) {
    // All three values are typed into the same open dialog. If a refused value closed it, the
    // later ones would have no window to go to.
    for (const char* typed : {"-5", "-1", "0"}) {
      wintest::TypeText(h, IDC_CPS_SIZE, typed);
      wintest::PressButton(h, IDOK);
      boxesAfter.push_back(wintest::MessageBoxes().size());
    }
  });
  wintest::RespondToDialog(IDD_PARTITIONS, [&](HWND h) {
    // Row 1 is DATA1, and the 0 accepted for it appears for DATA2 as well. A size of 0 does not
    // remove the partition from the written text.
    SelectRow(h, IDC_PART_LIST, 1);
    wintest::PressButton(h, IDC_PART_CHANGE_SIZE);
    wintest::PressButton(h, IDOK);
  });
  CPartitionsDlg dlg;
  ASSERT_EQ(IDOK, dlg.DoModal());
  // A box for each refused size; 0 is taken and ends the size dialog.
  EXPECT_EQ((std::vector<size_t>{1, 2, 2}), boxesAfter);
  EXPECT_STREQ("QUICKFORMAT=1 SYSTEM=20 DATA1=0 DATA2=0", dlg.GetPartitionText().GetString());
}

// After a size change the edited row alone is highlighted, so the next change (here the space key
// in the list) asks for that row again.
TEST_F(PartitionsDialog, AfterASizeChangeOnlyTheEditedRowIsSelected) {
  const struct {
    int row;
    const char* name;
  } cases[] = {{1, "DATA1"}, {2, "DATA2"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> prompts;
    // Answers two prompts, one opened by the button and one by the space key, and notes which
    // partition each asked about.
    wintest::RespondToDialog(IDD_CHANGE_PARTITION_SIZE, [&](HWND h) {
      prompts.push_back(wintest::ControlText(h, IDC_CPS_PROMPT).GetString());
      wintest::TypeText(h, IDC_CPS_SIZE, "15");
      wintest::PressButton(h, IDOK);
    }, 2);
    std::vector<int> selected;
    wintest::RespondToDialog(IDD_PARTITIONS, [&](HWND h) {
      auto* view = qobject_cast<QAbstractItemView*>(wintest::WidgetOfWindow(::GetDlgItem(h, IDC_PART_LIST)));
      auto* change = qobject_cast<QAbstractButton*>(wintest::WidgetOfWindow(::GetDlgItem(h, IDC_PART_CHANGE_SIZE)));
      ASSERT_TRUE(view && change);
      // Real mouse clicks are used here so that the view sets its selection and its current row
      // the way it does for a user; the space key depends on them.
      QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier,
                        view->visualRect(view->model()->index(c.row, 0)).center());
      QTest::mouseClick(change, Qt::LeftButton);
      // Read between the change and the key press, because the second size change would set the
      // selection again.
      for (const QModelIndex& i : view->selectionModel()->selectedRows()) selected.push_back(i.row());
      QTest::keyClick(view, Qt::Key_Space);
      wintest::PressButton(h, IDCANCEL);
    }, 1);
    CPartitionsDlg dlg;
    EXPECT_EQ(IDCANCEL, dlg.DoModal());
    EXPECT_EQ(std::vector<int>{c.row}, selected);
    // The same prompt twice proves that the key reached the row that the button had changed.
    const std::string prompt = "Größe für " + std::string(c.name) + " Partition angeben:";
    EXPECT_EQ((std::vector<std::string>{prompt, prompt}), prompts);
  }
}

// Layout 0 has its own cell, so going there and back must find the 77 in the cell of layout 2. The
// cancel at the end then shows that changed sizes alone do not produce a partition text.
TEST_F(PartitionsDialog, SwitchingLayoutsKeepsEarlierValues) {
  std::vector<std::string> back;
  wintest::RespondToDialog(IDD_CHANGE_PARTITION_SIZE, [&](HWND h) {
    wintest::TypeText(h, IDC_CPS_SIZE, "77");
    wintest::PressButton(h, IDOK);
  });
  wintest::RespondToDialog(IDD_PARTITIONS, [&](HWND h) {
    SelectRow(h, IDC_PART_LIST, 0);
    wintest::PressButton(h, IDC_PART_CHANGE_SIZE);  // layout 2, MB: SYSTEM 77
    // Leaves the layout with the changed size and comes back to it, which rebuilds the list from
    // the stored sizes.
    wintest::SelectComboIndex(h, IDC_PART_LAYOUT, 0);
    wintest::SelectComboIndex(h, IDC_PART_LAYOUT, 2);
    back = ListRows(h, IDC_PART_LIST, 3);
    wintest::PressButton(h, IDCANCEL);
  });
  CPartitionsDlg dlg;
  EXPECT_EQ(IDCANCEL, dlg.DoModal());
  ASSERT_EQ(3u, back.size());
  EXPECT_EQ("1   (C:)|SYSTEM|77MB", back[0]);
  EXPECT_TRUE(dlg.GetPartitionText().IsEmpty());
}

// The first number is the width of the cell, the second the width the text needs. 40 for 60 shows
// the tip, and equal widths count as fitting.
TEST(PartitionToolTip, ShowsTheCellOnlyWhenItDoesNotFit) {
  EXPECT_STREQ("20MB", GetCellToolTip("20MB", 40, 60).GetString());
  EXPECT_STREQ("", GetCellToolTip("20MB", 100, 60).GetString());
  EXPECT_STREQ("", GetCellToolTip("20MB", 60, 60).GetString());
}

// A size cell wider than its text but not by the margin still shows its tip.
TEST_F(PartitionsDialog, TheSizeCellsHaveTipsWithTheirMargin) {
  CPartitionsDlg dlg;
  wintest::RespondToDialog(IDD_PARTITIONS, [&](HWND h) {
    const CToolTipCtrl& tip = dlg.GetCellTip().GetToolTip();
    EXPECT_STREQ(dlg.GetCellTip().GetMargin(), "aaaaaa");
    CListCtrl* list = static_cast<CListCtrl*>(CWnd::FromHandle(::GetDlgItem(h, IDC_PART_LIST)));
    // The text itself fits in both cases. In the first the column is one unit wider than the text,
    // which is less than the margin, so the tip appears. In the second text and margin fit
    // exactly. This order also shows that a tip once active is switched off again.
    const struct {
      const char* what;
      int width;
      bool active;
    } cases[] = {
        {"just wider than the text", list->GetStringWidth("20MB") + 1, true},
        {"as wide as text and margin", list->GetStringWidth("20MBaaaaaa"), false},
    };
    for (const auto& c : cases) {
      list->SetColumnWidth(2, c.width);
      CRect cell;
      ASSERT_TRUE(list->GetSubItemRect(0, 2, 0, cell));
      // A mouse move made by hand, just inside the left edge and at half the height of the size
      // cell. Giving it straight to PreTranslateMessage keeps the test independent of the real
      // pointer.
      MSG msg{list->m_hWnd, WM_MOUSEMOVE, 0, MAKELPARAM(cell.left + 2, cell.top + cell.Height() / 2)};
      dlg.PreTranslateMessage(&msg);
      EXPECT_EQ(tip.IsActive() != FALSE, c.active) << c.what;
      // A tip that is off must have lost its text as well, not just its active flag.
      EXPECT_STREQ(tip.GetText(), c.active ? "20MB" : "") << c.what;
    }
    wintest::PressButton(h, IDCANCEL);
  });
  EXPECT_EQ(IDCANCEL, dlg.DoModal());
}

// ---- the device dialog ----

struct LayoutCase {
  // The index in the count box, one less than the number of partitions.
  int countIndex;
  std::vector<int> percents;  // the percents the preset shows
  // One label for each partition, in the order in which the prompts ask for them.
  std::vector<const char*> labels;
};

// Builds the 73 bytes by hand: the device name in bytes 0 to 11, the count in 12, three sizes of
// four bytes from 13 and four labels of twelve bytes from 25. For 34, 33, 33 the count is 3 and
// bytes 13 and 17 hold 33; the 34 is not stored. A percent fits in one byte, so the upper three of
// each size stay 0.
std::vector<BYTE> ExpectedBlock(const char* device, const LayoutCase& c) {
  std::vector<BYTE> b(73, 0);
  std::memcpy(b.data(), device, std::strlen(device));
  b[12] = static_cast<BYTE>(c.countIndex + 1);
  // The sizes of partitions 2 to n (the controller gives the first the rest), as CFCreatePart sends them.
  for (int i = 0; i < c.countIndex; ++i) b[13 + 4 * i] = static_cast<BYTE>(c.percents[static_cast<size_t>(i) + 1]);
  for (size_t i = 0; i < c.labels.size(); ++i) std::memcpy(b.data() + 25 + 12 * i, c.labels[i], std::strlen(c.labels[i]));
  return b;
}

using EditPartitionsDialog = DialogTest;

// No size is changed, so the blocks also pin down the preset percents: with three partitions the
// first takes the odd one, 34. ELEVENCHARS fills its place up to the final zero byte.
TEST_F(EditPartitionsDialog, LayoutBlockOfOneToFourPartitions) {
  const LayoutCase cases[] = {
      {0, {100}, {"SYSTEM"}},
      {1, {50, 50}, {"SYS", "USERDATA"}},
      {2, {34, 33, 33}, {"A", "B", "C"}},
      {3, {25, 25, 25, 25}, {"ONE", "TWO", "THREE", "ELEVENCHARS"}},
  };
  for (const LayoutCase& c : cases) {
    // The label responder of the round before refers to a counter that has gone out of scope.
    wintest::ClearResponders();
    size_t next = 0;
    wintest::RespondToMessageBox(nullptr, IDYES);
    wintest::RespondToDialog(IDD_PARTITION_LABEL, [&](HWND h) {
      wintest::TypeText(h, IDC_PART_LABEL, c.labels[next++]);
      wintest::PressButton(h, IDOK);
    });
    wintest::RespondToDialog(IDD_EDIT_PARTITIONS, [&](HWND h) {
      wintest::SelectComboIndex(h, IDC_PART_COUNT, c.countIndex);
      wintest::PressButton(h, IDOK);
    });
    CEditPartitionsDlg dlg;
    dlg.m_DeviceName = "HD0";
    dlg.m_AvailableSize = "1907.25 MB";
    ASSERT_EQ(IDOK, dlg.DoModal()) << c.countIndex;
    // The structure is compared as raw bytes, so padding or a moved member fails the test even if
    // the values are right.
    const BYTE* raw = reinterpret_cast<const BYTE*>(&dlg.m_Layout);
    EXPECT_EQ(ExpectedBlock("HD0", c), std::vector<BYTE>(raw, raw + 73)) << c.countIndex;
  }
}

// 33 percent of 1907.25 is 629.3925 and is shown as 629.392. A full 100 percent repeats the
// available size as it was given, without a third decimal.
TEST_F(EditPartitionsDialog, PresetShowsMegabytesCutNotRounded) {
  std::vector<std::string> one, two, three;
  wintest::RespondToDialog(IDD_EDIT_PARTITIONS, [&](HWND h) {
    EXPECT_STREQ("HD1", wintest::ControlText(h, IDC_PART_DEVICE).GetString());
    one = ListRows(h, IDC_PART_LIST, 3);
    wintest::SelectComboIndex(h, IDC_PART_COUNT, 1);
    two = ListRows(h, IDC_PART_LIST, 3);
    wintest::SelectComboIndex(h, IDC_PART_COUNT, 2);
    three = ListRows(h, IDC_PART_LIST, 3);
    wintest::PressButton(h, IDCANCEL);
  });
  CEditPartitionsDlg dlg;
  dlg.m_DeviceName = "HD1";
  dlg.m_AvailableSize = "1907.25 MB";
  EXPECT_EQ(IDCANCEL, dlg.DoModal());
  EXPECT_EQ((std::vector<std::string>{"C|100|1907.25"}), one);
  EXPECT_EQ((std::vector<std::string>{"C|50|953.625", "D|50|953.625"}), two);
  EXPECT_EQ((std::vector<std::string>{"C|34|648.465", "D|33|629.392", "E|33|629.392"}), three);
}

// The preset 34, 33, 33 becomes 34 + 33 + 32 = 99. Here a sum below 100 is refused too, unlike in
// the card-layout dialog, which only refuses more than 100.
TEST_F(EditPartitionsDialog, SumOtherThan100IsRefusedBeforeAnyQuestion) {
  bool stayedOpen = false;
  std::vector<std::string> rows;
  wintest::RespondToDialog(IDD_PARTITION_SIZE, [&](HWND h) {
    wintest::TypeText(h, IDC_PART_PERCENT, "32");
    wintest::PressButton(h, IDOK);
  });
  wintest::RespondToDialog(IDD_EDIT_PARTITIONS, [&](HWND h) {
    wintest::SelectComboIndex(h, IDC_PART_COUNT, 2);
    SelectRow(h, IDC_PART_LIST, 2);
    wintest::PressButton(h, IDC_PART_CHANGE_SIZE);
    rows = ListRows(h, IDC_PART_LIST, 3);
    wintest::PressButton(h, IDOK);
    // Taken between OK and cancel, the only moment that shows whether OK left the dialog open.
    stayedOpen = ::IsWindowVisible(h);
    wintest::PressButton(h, IDCANCEL);
  });
  CEditPartitionsDlg dlg;
  dlg.m_DeviceName = "HD0";
  dlg.m_AvailableSize = "1000 MB";
  EXPECT_EQ(IDCANCEL, dlg.DoModal());
  EXPECT_TRUE(stayedOpen);
  ASSERT_EQ(3u, rows.size());
  EXPECT_EQ("E|32|320.000", rows[2]);
  // The sum message is the only box, so the data-loss question was not asked.
  EXPECT_EQ((std::vector<std::string>{Text(IDS_CFT_SUM_NOT_100)}), BoxTexts());
}

// Variant 0 answers the question with no; variant 1 answers yes and cancels the label prompt. One
// box in both shows that the question comes first and is not repeated after the cancelled label.
TEST_F(EditPartitionsDialog, NoToTheDataLossQuestionOrACancelledLabelKeepsItOpen) {
  for (int variant = 0; variant < 2; ++variant) {
    wintest::ClearResponders();
    wintest::ClearRecords();
    bool stayedOpen = false;
    wintest::RespondToMessageBox(nullptr, variant == 0 ? IDNO : IDYES);
    wintest::RespondToDialog(IDD_PARTITION_LABEL, [](HWND h) { wintest::PressButton(h, IDCANCEL); });
    wintest::RespondToDialog(IDD_EDIT_PARTITIONS, [&](HWND h) {
      wintest::PressButton(h, IDOK);
      stayedOpen = ::IsWindowVisible(h);
      wintest::PressButton(h, IDCANCEL);
    });
    CEditPartitionsDlg dlg;
    dlg.m_DeviceName = "HD0";
    dlg.m_AvailableSize = "100 MB";
    EXPECT_EQ(IDCANCEL, dlg.DoModal()) << variant;
    EXPECT_TRUE(stayedOpen) << variant;
    const auto boxes = wintest::MessageBoxes();
    ASSERT_EQ(1u, boxes.size()) << variant;
    EXPECT_STREQ("Alle Daten auf dem Gerät \"HD0\" gehen verloren!\n Fortfahren?", boxes[0].text.GetString());
  }
}

// Both limits are tried from either side: 1 and 100 are taken, 0 and 101 each bring the range
// message and leave the prompt open.
TEST_F(EditPartitionsDialog, SizePromptAcceptsOneToHundred) {
  const struct {
    const char* text;
    bool accepted;
  } cases[] = {{"0", false}, {"1", true}, {"100", true}, {"101", false}, {"55", true}};
  for (const auto& c : cases) {
    wintest::ClearRecords();
    wintest::RespondToDialog(IDD_PARTITION_SIZE, [&](HWND h) {
      wintest::TypeText(h, IDC_PART_PERCENT, c.text);
      wintest::PressButton(h, IDOK);
      // A recorded box means the value was refused and the prompt is still open, so it has to be
      // cancelled for DoModal to return.
      if (!wintest::MessageBoxes().empty()) wintest::PressButton(h, IDCANCEL);
    }, 1);
    CPartitionSizeDlg dlg;
    dlg.m_Letter = "D";
    dlg.m_SizeText = "50";
    EXPECT_EQ(c.accepted ? IDOK : IDCANCEL, dlg.DoModal()) << c.text;
    const auto boxes = BoxTexts();
    EXPECT_EQ(c.accepted ? 0u : 1u, boxes.size()) << c.text;
    if (!c.accepted && !boxes.empty()) EXPECT_EQ(Text(IDS_CFT_PERCENT_RANGE), boxes[0]) << c.text;
  }
}

TEST_F(EditPartitionsDialog, SizePromptOkNeedsText) {
  // Both start with the value that would fail, so the checks also notice a responder that was
  // never called.
  bool before = false, emptied = true;
  wintest::RespondToDialog(IDD_PARTITION_SIZE, [&](HWND h) {
    before = wintest::ControlEnabled(h, IDOK);
    // Typing an empty text clears the field, and OK must follow at once without another action.
    wintest::TypeText(h, IDC_PART_PERCENT, "");
    emptied = wintest::ControlEnabled(h, IDOK);
    wintest::PressButton(h, IDCANCEL);
  });
  CPartitionSizeDlg dlg;
  dlg.m_SizeText = "50";
  dlg.DoModal();
  EXPECT_TRUE(before);
  EXPECT_FALSE(emptied);
}

// Twelve letters are typed and the L is dropped while typing, not only on OK. Eleven characters
// and a closing zero byte just fill the twelve bytes a label has in the layout block.
TEST_F(EditPartitionsDialog, LabelTakesElevenCharactersAtMost) {
  CString shown;
  wintest::RespondToDialog(IDD_PARTITION_LABEL, [&](HWND h) {
    wintest::TypeText(h, IDC_PART_LABEL, "ABCDEFGHIJKL");
    shown = wintest::ControlText(h, IDC_PART_LABEL);
    wintest::PressButton(h, IDOK);
  });
  CPartitionLabelDlg dlg;
  dlg.m_Letter = "C";
  ASSERT_EQ(IDOK, dlg.DoModal());
  EXPECT_STREQ("ABCDEFGHIJK", shown.GetString());
  EXPECT_STREQ("ABCDEFGHIJK", dlg.m_Label.GetString());
}

}  // namespace

// The text the dialog writes goes into a CFRestoreFiles line, whose parser must read back the
// same values.
namespace {

TEST(PartitionText, ParsesBackThroughTheRestoreFilesLine) {
  const struct {
    int quick, unit, layout, system, data, user;
  } cases[] = {
      {1, CF_UNIT_MB, 0, 30, 0, 0},   {0, CF_UNIT_MB, 1, 20, 0, 10},     {1, CF_UNIT_MB, 2, 20, 10, 0},
      {1, CF_UNIT_MB, 3, 20, 10, 10}, {1, CF_UNIT_PERCENT, 0, 100, 0, 0}, {0, CF_UNIT_PERCENT, 1, 80, 0, 20},
      {1, CF_UNIT_PERCENT, 2, 30, 35, 0}, {1, CF_UNIT_PERCENT, 3, 20, 30, 20}, {1, CF_UNIT_MB, 3, 4000, 2000, 999},
  };
  for (const auto& c : cases) {
    CPartitionsDlg dlg;
    // The cell is filled directly, so the round trip tests only composing and parsing and not the
    // size dialog.
    dlg.m_Sizes[c.unit][c.layout][CF_SIZE_SYSTEM] = c.system;
    dlg.m_Sizes[c.unit][c.layout][CF_SIZE_DATA] = c.data;
    dlg.m_Sizes[c.unit][c.layout][CF_SIZE_USER] = c.user;
    const CString text = ComposePartitionText(c.quick, c.unit, c.layout, dlg.m_Sizes[c.unit][c.layout]);
    CString line;
    // The partition text is the fourth quoted argument of the line, so it must not contain quotes
    // itself.
    line.Format("CFRestoreFiles \"C:\\b\", \"*\", \"2\", \"%s\"", text.GetString());
    // Cleared first, so a size that the text leaves out reads as 0 if the parser does not set it.
    TCFRestoreFilesParams p{};
    ASSERT_EQ(0, ParseCFRestoreFilesLine(line, p)) << line.GetString();
    EXPECT_EQ(c.quick, p.quickFormat) << line.GetString();
    // The unit constant is compared directly with the parser's percent field, so the two must keep
    // the same numbers.
    EXPECT_EQ(c.unit, p.percent) << line.GetString();
    EXPECT_EQ(c.system, p.systemSize) << line.GetString();
    EXPECT_EQ(c.data, p.data1Size) << line.GetString();
    EXPECT_EQ(c.user, p.userSize) << line.GetString();
    // And the dialog reads the text back into the same cell.
    CPartitionsDlg again;
    again.SetPartitionText(text);
    EXPECT_EQ(c.layout, again.m_Layout) << text.GetString();
    EXPECT_EQ(c.unit, again.m_Unit) << text.GetString();
    // Compares all three sizes, including those the layout does not use. For layout 0 the data and
    // user sizes must come back as 0 and not as presets.
    EXPECT_EQ(0, std::memcmp(dlg.m_Sizes[c.unit][c.layout], again.m_Sizes[c.unit][c.layout], sizeof(int) * 3))
        << text.GetString();
  }
}

}  // namespace

}  // namespace test_partition_dialogs
