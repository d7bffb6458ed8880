// The CompactFlash partition editors: CFCreatePart, CFFormatPart and CFService compose their
// lines, read back as the record they were made from, re-open unchanged; their checks at OK in
// order with the focus; the enabling rules, the size change in the CFService list, the list's cell
// tips and the card choice over a disk table of image files.
#include <filesystem>

#include "cf_editor_support.h"
#include "cfui/partitiondlgs.h"
#include "compactflash/cfdialogs.h"
#include "editors/cfpartitioneditors.h"
#include "platform/win/frame.h"
#include "resources/dlg_cf.h"
#include "resources/dlg_cfeditors_part.h"
#include "resources/dlg_cftools.h"
#include "resources/dlg_editors.h"

namespace test_cfpartition_editors {

namespace {

using namespace edtest;

using CFPartitionEditors = CFEditorTest;

// Flattens the CFService list into one string so a test can compare all rows at once: cells are
// joined by "|" and rows by "/", as in "1   (C:)|SYSTEM|20MB/2   (D:)|DATA1|10MB". An empty list
// gives an empty string.
std::string Rows(HWND h) {
  std::string rows;
  CListCtrl list;
  // The list control belongs to the dialog; the local object only borrows its handle.
  list.Attach(::GetDlgItem(h, IDC_CSE_LIST));
  for (int r = 0; r < list.GetItemCount(); ++r)
    rows += (r ? "/" : "") + list.GetItemText(r, 0).str() + "|" + list.GetItemText(r, 1).str() + "|" +
            list.GetItemText(r, 2).str();
  // Must come before the local object goes out of scope: an MFC window object that still holds a
  // handle destroys that window, and the dialog would lose its list.
  list.Detach();
  return rows;
}

// Changing the count shares 100 evenly and gives the remainder to the first partition: three get
// 34, 33 and 33, four get 25 each. The count combo is zero-based, so index 2 means three
// partitions. The last name is USER for two and four partitions, but three are SYSTEM, DATA1 and
// DATA2.
TEST_F(CFPartitionEditors, CreatePartLines) {
  // Each row gives the line to edit (nullptr inserts a new one), the keyword, the dialog template,
  // the steps done in the window, the line expected after OK and the record text expected from
  // reading it. The edits to both sizes go from 60 and 40 to 70 and 30, because the sum has to be
  // 100 again when OK is pressed.
  RunTable({
      {nullptr, "CFCreatePart", IDD_CREATE_PARTITIONS, {}, "CFCreatePart \"HD0\", \"1\", \"100, 'SYSTEM'\"",
       "device=HD0|count=1|size0=100|label0=SYSTEM"},
      {nullptr, "CFCreatePart", IDD_CREATE_PARTITIONS, Pick(IDC_CPE_COUNT, 2),
       "CFCreatePart \"HD0\", \"3\", \"34, 'SYSTEM'\", \"33, 'DATA1'\", \"33, 'DATA2'\"",
       "device=HD0|count=3|size0=34|label0=SYSTEM|size1=33|label1=DATA1|size2=33|label2=DATA2"},
      {nullptr, "CFCreatePart", IDD_CREATE_PARTITIONS, Steps({Pick(IDC_CPE_COUNT, 3), Type(IDC_CPE_DEVICE, "HD1")}),
       "CFCreatePart \"HD1\", \"4\", \"25, 'SYSTEM'\", \"25, 'DATA1'\", \"25, 'DATA2'\", \"25, 'USER'\"", nullptr},
      {nullptr, "CFCreatePart", IDD_CREATE_PARTITIONS, Pick(IDC_CPE_COUNT, 1),
       "CFCreatePart \"HD0\", \"2\", \"50, 'SYSTEM'\", \"50, 'USER'\"", nullptr},
      // An edited line keeps its sizes and names: the count rule runs only when the count changes.
      {"CFCreatePart \"1\", \"2\", \"60, 'SYSTEM'\", \"40, 'DATA'\"", "", IDD_CREATE_PARTITIONS,
       Type(IDC_CPE_NAME2, "USER"), "CFCreatePart \"1\", \"2\", \"60, 'SYSTEM'\", \"40, 'USER'\"",
       "device=1|count=2|size0=60|label0=SYSTEM|size1=40|label1=USER"},
      {"CFCreatePart \"HD0\", \"2\", \"60, 'SYSTEM'\", \"40, 'USER'\"", "", IDD_CREATE_PARTITIONS,
       Steps({Type(IDC_CPE_SIZE1, "70"), Type(IDC_CPE_SIZE2, "30"), Type(IDC_CPE_NAME1, "ABCDEFGHIJK")}),
       "CFCreatePart \"HD0\", \"2\", \"70, 'ABCDEFGHIJK'\", \"30, 'USER'\"", nullptr},
  });
}

// Kept as specified: the sizes beyond the count count in the sum and are not written, so such a
// line opens again refused; a size is written as typed and opens again as its number.
TEST_F(CFPartitionEditors, CreatePartSizesBeyondTheCountAndTypedSizes) {
  // With a count of one, 90 in the first size and 10 in the third still add up to 100, so OK
  // accepts them, but only the first partition reaches the line.
  EXPECT_EQ(Edit("CFCreatePart \"HD0\", \"1\", \"100, 'SYSTEM'\"", IDD_CREATE_PARTITIONS,
                 Steps({Type(IDC_CPE_SIZE1, "90"), Type(IDC_CPE_SIZE3, "10")}))
                .lines,
            "CFCreatePart \"HD0\", \"1\", \"90, 'SYSTEM'\"");
  // The line just written holds only the 90, so the sum that passed in the window is no longer 100
  // when the line is read back.
  EXPECT_EQ(Confirmed("CFCreatePart \"HD0\", \"1\", \"90, 'SYSTEM'\""), "REFUSED");
  // The sum check takes "50x" as 50, so 50 + 50 passes, while the line receives the text as it was
  // typed.
  const TRun typed = Edit("CFCreatePart \"HD0\", \"2\", \"50, 'SYSTEM'\", \"50, 'USER'\"", IDD_CREATE_PARTITIONS,
                          Type(IDC_CPE_SIZE2, "50x"));
  EXPECT_EQ(typed.lines, "CFCreatePart \"HD0\", \"2\", \"50, 'SYSTEM'\", \"50x, 'USER'\"");
  EXPECT_EQ(parsetest::ParseToText(typed.lines.c_str()), "device=HD0|count=2|size0=50|label0=SYSTEM|size1=50|label1=USER");
  // One more pass writes the number that was read, so the stray character is gone and the line is
  // canonical from then on.
  EXPECT_EQ(Confirmed(typed.lines), "CFCreatePart \"HD0\", \"2\", \"50, 'SYSTEM'\", \"50, 'USER'\"");
}

// The name edits take at most 11 characters, so a longer name never reaches the line.
TEST_F(CFPartitionEditors, NameEditsHoldElevenCharacters) {
  // This array and ids below are parallel: entry i of one names the dialog that holds control i of
  // the other, so both must be extended together.
  const std::pair<const char*, UINT> editors[] = {{"CFCreatePart", IDD_CREATE_PARTITIONS},
                                                  {"CFFormatPart", IDD_FORMAT_PARTITION}};
  const int ids[] = {IDC_CPE_NAME1, IDC_FPE_NAME};
  for (int i = 0; i < 2; ++i) {
    std::string shown;
    // The text is copied out inside the callback, while the window still exists. The final false
    // ends the dialog without OK, so no line is composed and only the edit's content matters here.
    Insert(editors[i].first, editors[i].second, [&](HWND h) {
      // Twelve characters are typed, one above the limit; the trailing L is the one that must be
      // dropped.
      wintest::TypeText(h, ids[i], "ABCDEFGHIJKL");
      shown = wintest::ControlText(h, ids[i]).str();
    }, false);
    EXPECT_EQ(shown, "ABCDEFGHIJK") << editors[i].first;
  }
}

// The letter combo runs from C at index 0 to F at index 3, so index 2 gives E. An empty name is
// still written as an empty quoted argument, and the record read from it then has no label entry.
TEST_F(CFPartitionEditors, FormatPartLines) {
  RunTable({
      {nullptr, "CFFormatPart", IDD_FORMAT_PARTITION, {}, "CFFormatPart \"HD0\", \"C\", \"\"", "device=HD0|letter=C"},
      {nullptr, "CFFormatPart", IDD_FORMAT_PARTITION, Steps({Pick(IDC_FPE_LETTER, 2), Type(IDC_FPE_NAME, "DATA")}),
       "CFFormatPart \"HD0\", \"E\", \"DATA\"", "device=HD0|letter=E|label=DATA"},
      {"CFFormatPart \"1\", \"E\", \"DATA\"", "", IDD_FORMAT_PARTITION, Pick(IDC_FPE_LETTER, 3),
       "CFFormatPart \"1\", \"F\", \"DATA\"", "device=1|letter=F|label=DATA"},
      // A letter outside C to F selects none: OK composes nothing until a letter is chosen.
      {"CFFormatPart \"1\", \"Z\", \"X\"", "", IDD_FORMAT_PARTITION, {}, "CANCEL", nullptr},
      {"CFFormatPart \"1\", \"Z\", \"X\"", "", IDD_FORMAT_PARTITION, Pick(IDC_FPE_LETTER, 1),
       "CFFormatPart \"1\", \"D\", \"X\"", nullptr},
  });
}

// In the record text, disk=-1 stands for choosing the card by dialog, and a cleared quick format
// leaves out its entry altogether. Without a boot-loader item the record has boot=6, WINCE_42
// gives 5, and a quoted file name gives 256 plus bootName. A line that lacks QUICKFORMAT comes
// back with QUICKFORMAT=1.
TEST_F(CFPartitionEditors, ServiceLines) {
  // The line an untouched new editor writes: three partitions in MB, quick format on, no disk
  // number. It is also the expected result when an edited line with disk 3 is switched back to
  // dialog mode, which drops the number.
  const char* kMB3 = "CFService \"CreatePartitions\", \"\", \"QUICKFORMAT=1 SYSTEM=20 DATA1=10 DATA2=10\"";
  // Switching the unit loads that unit's own default sizes instead of converting: three partitions
  // go from 20, 10 and 10 MB to 30, 35 and 35 percent, and two partitions in percent get 80 and
  // 20.
  RunTable({
      {nullptr, "CFService", IDD_CF_SERVICE, {}, kMB3, "function=1|disk=-1|quick=1|sys=20|d1=10|boot=6"},
      {nullptr, "CFService", IDD_CF_SERVICE, Pick(IDC_CSE_UNIT, 1),
       "CFService \"CreatePartitions\", \"\", \"QUICKFORMAT=1 PERCENT=1 SYSTEM=30 DATA1=35 DATA2=35\"", nullptr},
      {nullptr, "CFService", IDD_CF_SERVICE, Steps({Pick(IDC_CSE_COUNT, 3), Tick(IDC_CSE_QUICK_FORMAT, 0)}),
       "CFService \"CreatePartitions\", \"\", \"QUICKFORMAT=0 SYSTEM=20 DATA1=10 DATA2=10 USER=10\"",
       "function=1|disk=-1|sys=20|d1=10|user=10|boot=6"},
      {nullptr, "CFService", IDD_CF_SERVICE, Steps({Pick(IDC_CSE_COUNT, 1), Pick(IDC_CSE_UNIT, 1)}),
       "CFService \"CreatePartitions\", \"\", \"QUICKFORMAT=1 PERCENT=1 SYSTEM=80 USER=20\"", nullptr},
      {nullptr, "CFService", IDD_CF_SERVICE, Tick(IDC_CFE_FIXED_DISKS),
       "CFService \"CreatePartitions\", \"FIXED_DISKS\", \"QUICKFORMAT=1 SYSTEM=20 DATA1=10 DATA2=10\"", nullptr},
      {nullptr, "CFService", IDD_CF_SERVICE,
       Steps({Click(IDC_CFE_DISK_FIXED), Type(IDC_CFE_DISK_NUMBER, "2"), Tick(IDC_CFE_FIXED_DISKS)}),
       "CFService \"CreatePartitions\", \"2, FIXED_DISKS\", \"QUICKFORMAT=1 SYSTEM=20 DATA1=10 DATA2=10\"",
       "function=1|disk=2|fixed=1|quick=1|sys=20|d1=10|boot=6"},
      // The number preset with dialog mode is 1.
      {nullptr, "CFService", IDD_CF_SERVICE, Click(IDC_CFE_DISK_FIXED),
       "CFService \"CreatePartitions\", \"1\", \"QUICKFORMAT=1 SYSTEM=20 DATA1=10 DATA2=10\"", nullptr},
      {"CFService \"CreatePartitions\", \"3\", \"QUICKFORMAT=1 SYSTEM=20 DATA1=10 DATA2=10\"", "", IDD_CF_SERVICE,
       Click(IDC_CFE_DISK_DIALOG), kMB3, nullptr},
      // The size dialog changes the selected row's size; DATA2 changes DATA1 with it.
      {nullptr, "CFService", IDD_CF_SERVICE, Steps({SelectRow(2), ChangeSizeTo("15")}),
       "CFService \"CreatePartitions\", \"\", \"QUICKFORMAT=1 SYSTEM=20 DATA1=15 DATA2=15\"", nullptr},
      {nullptr, "CFService", IDD_CF_SERVICE, Steps({SelectRow(0), ChangeSizeTo("64")}),
       "CFService \"CreatePartitions\", \"\", \"QUICKFORMAT=1 SYSTEM=64 DATA1=10 DATA2=10\"", nullptr},
      // The unshown boot-loader and file-system items come back unchanged behind the sizes.
      {"CFService \"CreatePartitions\", \"1\", \"BOOTLOADER=WINCE_42 QUICKFORMAT=1 SYSTEM=20 FILESYSTEM=auto\"", "",
       IDD_CF_SERVICE, Pick(IDC_CSE_COUNT, 1),
       "CFService \"CreatePartitions\", \"1\", \"QUICKFORMAT=1 SYSTEM=20 USER=10 BOOTLOADER=WINCE_42 FILESYSTEM=auto\"",
       "function=1|disk=1|quick=1|sys=20|user=10|boot=5"},
      {"CFService \"CreatePartitions\", \"\", \"SYSTEM=20 BOOTLOADER='my loader.bin'\"", "", IDD_CF_SERVICE, {},
       "CFService \"CreatePartitions\", \"\", \"QUICKFORMAT=1 SYSTEM=20 BOOTLOADER='my loader.bin'\"",
       "function=1|disk=-1|quick=1|sys=20|boot=256|bootName=my loader.bin"},
      // Kept as specified: three partitions with DATA 0 read back as one.
      {"CFService \"CreatePartitions\", \"1\", \"QUICKFORMAT=1 SYSTEM=20 DATA1=0 DATA2=0\"", "", IDD_CF_SERVICE, {},
       "CFService \"CreatePartitions\", \"1\", \"QUICKFORMAT=1 SYSTEM=20\"", nullptr},
      // Any PERCENT= other than 0 presets the percent unit.
      {"CFService \"CreatePartitions\", \"\", \"PERCENT=7 SYSTEM=50 USER=50\"", "", IDD_CF_SERVICE, {},
       "CFService \"CreatePartitions\", \"\", \"QUICKFORMAT=1 PERCENT=1 SYSTEM=50 USER=50\"", nullptr},
  });
}

// CFCreatePart demands a sum of exactly 100, while CFService only refuses percentages above 100
// and puts no limit on MB. The DATA size counts twice with four partitions: 30 + 2 x 30 + 20 is
// 110 and is refused, 20 + 2 x 30 + 10 is 90 and passes.
TEST_F(CFPartitionEditors, ChecksAtOkInOrderWithFocus) {
  // Each row ends with the expected message, the control that gets the focus and, where given, the
  // text filled into the message; a pair of zeros means OK goes through. The device takes 31
  // characters, so 32 is the first length refused. A typed disk number beyond the int range is
  // refused here, though the same number in a line is read as the largest int.
  RunChecks({
      {"sizes 50 + 49", nullptr, "CFCreatePart", IDD_CREATE_PARTITIONS,
       Steps({Pick(IDC_CPE_COUNT, 1), Type(IDC_CPE_SIZE2, "49")}), IDS_CFT_SUM_NOT_100, IDC_CPE_SIZE1},
      {"sizes beyond the count count", nullptr, "CFCreatePart", IDD_CREATE_PARTITIONS, Type(IDC_CPE_SIZE4, "1"),
       IDS_CFT_SUM_NOT_100, IDC_CPE_SIZE1},
      {"quote in a name", nullptr, "CFCreatePart", IDD_CREATE_PARTITIONS, Type(IDC_CPE_NAME1, "SYS'TEM"),
       IDS_ED_VALUE_HOLDS_DELIMITER, IDC_CPE_NAME1, "\"'\""},
      {"double quote in the device", nullptr, "CFCreatePart", IDD_CREATE_PARTITIONS, Type(IDC_CPE_DEVICE, "HD\"0"),
       IDS_ED_VALUE_HOLDS_DELIMITER, IDC_CPE_DEVICE, "'\"'"},
      {"device of 32", nullptr, "CFCreatePart", IDD_CREATE_PARTITIONS,
       Type(IDC_CPE_DEVICE, std::string(32, 'd').c_str()), AFX_IDP_PARSE_STRING_SIZE, IDC_CPE_DEVICE, "31"},
      {"format name with a double quote", nullptr, "CFFormatPart", IDD_FORMAT_PARTITION, Type(IDC_FPE_NAME, "a\"b"),
       IDS_ED_VALUE_HOLDS_DELIMITER, IDC_FPE_NAME, "'\"'"},
      {"percent 30 + 2 x 30 + 20", nullptr, "CFService", IDD_CF_SERVICE,
       Steps({Pick(IDC_CSE_UNIT, 1), Pick(IDC_CSE_COUNT, 3), SelectRow(0), ChangeSizeTo("30"), SelectRow(3),
              ChangeSizeTo("20")}),
       IDS_CF_PERCENT_ABOVE_100, IDC_CSE_LIST},
      {"percent 20 + 2 x 30 + 10", nullptr, "CFService", IDD_CF_SERVICE,
       Steps({Pick(IDC_CSE_UNIT, 1), Pick(IDC_CSE_COUNT, 3), SelectRow(3), ChangeSizeTo("10")}), 0, 0},
      {"MB has no sum check", nullptr, "CFService", IDD_CF_SERVICE, Steps({SelectRow(0), ChangeSizeTo("5000")}), 0, 0},
      {"disk number not a number", nullptr, "CFService", IDD_CF_SERVICE,
       Steps({Click(IDC_CFE_DISK_FIXED), Type(IDC_CFE_DISK_NUMBER, "99999999999")}), AFX_IDP_PARSE_INT,
       IDC_CFE_DISK_NUMBER},
      // A kept item whose value the reader would take for a size item is refused, not written.
      {"kept item holding a size key", "CFService \"CreatePartitions\", \"\", \"SYSTEM=20 BOOTLOADER='x USER=7'\"", "",
       IDD_CF_SERVICE, {}, IDS_ED_VALUE_HOLDS_DELIMITER, IDC_CSE_LIST, "\"USER=\""},
  });
}

// All observations go into one vector in the order they are made, so each expected list below
// mirrors the sequence of steps in its callback.
TEST_F(CFPartitionEditors, EnablingRules) {
  std::vector<std::string> seen;
  // Adds one string per call with one digit per control, in the order of the ids: "1" for enabled
  // and "0" for disabled.
  auto enabled = [&](HWND h, std::initializer_list<int> ids) {
    std::string s;
    for (int id : ids) s += wintest::ControlEnabled(h, id) ? "1" : "0";
    seen.push_back(s);
  };
  // One control from each of the four partition groups, each of a different kind, so digit n tells
  // whether partition n is enabled. Count one gives "1000" and count three gives "1110".
  const auto partitions = {IDC_CPE_SIZE1, IDC_CPE_NAME2, IDC_CPE_GROUP3, IDC_CPE_UNIT4};
  Insert("CFCreatePart", IDD_CREATE_PARTITIONS, [&](HWND h) {
    enabled(h, partitions);
    wintest::SelectComboIndex(h, IDC_CPE_COUNT, 2);
    enabled(h, partitions);
    // An empty device disables OK, and a single character is enough to enable it again.
    wintest::TypeText(h, IDC_CPE_DEVICE, "");
    enabled(h, {IDOK});
    wintest::TypeText(h, IDC_CPE_DEVICE, "X");
    enabled(h, {IDOK});
  }, false);
  EXPECT_EQ(seen, (std::vector<std::string>{"1000", "1110", "0", "1"}));

  // The vector is shared by the three parts of this test, so it has to be emptied before the next
  // comparison.
  seen.clear();
  Insert("CFService", IDD_CF_SERVICE, [&](HWND h) {
    // In dialog mode the number and the card button are disabled, while the size button is already
    // enabled although the test has not selected a row.
    enabled(h, {IDC_CFE_DISK_NUMBER, IDC_CFE_SELECT_DISK, IDC_CSE_CHANGE_SIZE});
    wintest::PressButton(h, IDC_CFE_DISK_FIXED);
    enabled(h, {IDC_CFE_DISK_NUMBER, IDC_CFE_SELECT_DISK});
    // Choosing the fixed mode enables the number field with 1 already in it.
    seen.push_back(wintest::ControlText(h, IDC_CFE_DISK_NUMBER).str());
    seen.push_back(Rows(h));
    // The list must show the percent defaults 30, 35 and 35 afterwards, not the MB values with
    // another unit sign.
    wintest::SelectComboIndex(h, IDC_CSE_UNIT, 1);
    seen.push_back(Rows(h));
  }, false);
  EXPECT_EQ(seen, (std::vector<std::string>{"001", "11", "1",
                                            "1   (C:)|SYSTEM|20MB/2   (D:)|DATA1|10MB/3   (E:)|DATA2|10MB",
                                            "1   (C:)|SYSTEM|30%/2   (D:)|DATA1|35%/3   (E:)|DATA2|35%"}));

  // An edited line with a number opens in fixed-number mode with it; without one the number is 1.
  seen.clear();
  // The number field is enabled only in fixed mode, so its state tells which mode the line opened
  // in.
  for (const char* line : {"CFService \"CreatePartitions\", \"3\", \"SYSTEM=20\"",
                           "CFService \"CreatePartitions\", \"\", \"SYSTEM=20\""})
    Edit(line, IDD_CF_SERVICE, [&](HWND h) {
      seen.push_back(std::string(wintest::ControlEnabled(h, IDC_CFE_DISK_NUMBER) ? "fixed " : "dialog ") +
                     wintest::ControlText(h, IDC_CFE_DISK_NUMBER).str());
    }, false);
  EXPECT_EQ(seen, (std::vector<std::string>{"fixed 3", "dialog 1"}));
}

// Row indexes are zero-based, so rows 1 and 3 are DATA1 and USER. Each opening of the size dialog
// adds two entries: what the dialog showed, then the list after it closed.
TEST_F(CFPartitionEditors, SizeDialogGetsTheRowsNameSizeAndUnit) {
  std::vector<std::string> seen;
  // Builds a step that opens the size dialog and answers it; a null answer presses Cancel,
  // otherwise the text is typed and OK pressed.
  auto sizeDialog = [&](const char* answer) {
    // The step runs after sizeDialog has returned, so the answer is captured by value; seen
    // belongs to the test body and outlives the step.
    return [&seen, answer](HWND h) {
      // The response has to be registered before the button is pressed, because the press opens
      // the dialog that it answers.
      wintest::RespondToDialog(IDD_CHANGE_PARTITION_SIZE, [&seen, answer](HWND d) {
        seen.push_back(wintest::ControlText(d, IDC_CPS_PROMPT).str() + " " + wintest::ControlText(d, IDC_CPS_SIZE).str() +
                       " " + wintest::ControlText(d, IDC_CPS_UNIT).str());
        if (answer) {
          wintest::TypeText(d, IDC_CPS_SIZE, answer);
          wintest::PressButton(d, IDOK);
        } else {
          wintest::PressButton(d, IDCANCEL);
        }
      }, 1);
      wintest::PressButton(h, IDC_CSE_CHANGE_SIZE);
      // Read after the dialog has closed: the cancelled one must leave DATA1 at 30%, the confirmed
      // one must bring USER from 20% to 10%.
      seen.push_back(Rows(h));
    };
  };
  // After the change the percentages add up to 20 + 2 x 30 + 10 = 90, which the check at OK
  // allows.
  const TRun r = Edit("CFService \"CreatePartitions\", \"\", \"PERCENT=1 SYSTEM=20 DATA1=30 DATA2=30 USER=20\"",
                      IDD_CF_SERVICE,
                      Steps({SelectRow(1), sizeDialog(nullptr), SelectRow(3), sizeDialog("10")}));
  // The expected prompt is built from the string resource, so rewording it does not break the test
  // as long as the %1 placeholder stays; without it, replace would throw.
  const std::string prompt = StringText(IDS_CFT_SIZE_PROMPT).str();
  auto promptFor = [&](const char* name) {
    std::string p = prompt;
    p.replace(p.find("%1"), 2, name);
    return p;
  };
  EXPECT_EQ(seen, (std::vector<std::string>{
                      promptFor("DATA1") + " 30 %",
                      "1   (C:)|SYSTEM|20%/2   (D:)|DATA1|30%/3   (E:)|DATA2|30%/4   (F:)|USER|20%",
                      promptFor("USER") + " 20 %",
                      "1   (C:)|SYSTEM|20%/2   (D:)|DATA1|30%/3   (E:)|DATA2|30%/4   (F:)|USER|10%",
                  }));
  EXPECT_EQ(r.lines, "CFService \"CreatePartitions\", \"\", \"QUICKFORMAT=1 PERCENT=1 SYSTEM=20 DATA1=30 DATA2=30 USER=10\"");
}

// The list's size cells show a tip when the column is narrower than the text with its margin;
// the list is grabbed with that column for review.
TEST_F(CFPartitionEditors, ListCellTipAndGrab) {
  // The folder is created first because the image is saved into it from inside the callback.
  const fs::path out = fs::path(PROJECT_BINARY_DIR) / "editor_pngs";
  fs::create_directories(out);
  Insert("CFService", IDD_CF_SERVICE, [&](HWND h) {
    // Returns only the object already tied to this window and never a temporary wrapper, which is
    // what makes the cast to the dialog class valid.
    auto* dlg = static_cast<CCFServiceDlg*>(CWnd::FromHandlePermanent(h));
    ASSERT_NE(dlg, nullptr);
    // The margin is given as sample text; its width comes on top of the cell's own text when
    // deciding whether a tip is needed.
    EXPECT_STREQ(dlg->GetCellTip().GetMargin(), "aaaaaa");
    const CToolTipCtrl& tip = dlg->GetCellTip().GetToolTip();
    CListCtrl* list = static_cast<CListCtrl*>(CWnd::FromHandle(::GetDlgItem(h, IDC_CSE_LIST)));
    // The two widths bracket the rule: exactly text plus margin counts as wide enough, while one
    // pixel more than the bare text still needs a tip although the text itself would fit. The
    // narrow case must stay last, because the image taken after the loop shows the column as this
    // case leaves it.
    const struct {
      const char* what;
      int width;
      bool active;
    } cases[] = {
        {"wide enough with the margin", list->GetStringWidth("20MBaaaaaa"), false},
        {"wider than the text only", list->GetStringWidth("20MB") + 1, true},
    };
    for (const auto& c : cases) {
      // The width is set before the cell rectangle is fetched, since the rectangle depends on it.
      list->SetColumnWidth(2, c.width);
      CRect cell;
      ASSERT_TRUE(list->GetSubItemRect(0, 2, 0, cell));
      // A mouse move in the list's client coordinates, two pixels inside the left edge and at half
      // height of the first row's size cell. It is handed straight to the dialog, so the test does
      // not depend on the real pointer.
      MSG msg{list->m_hWnd, WM_MOUSEMOVE, 0, MAKELPARAM(cell.left + 2, cell.top + cell.Height() / 2)};
      dlg->PreTranslateMessage(&msg);
      // An inactive tip must also have lost its text, so both are checked for each width.
      EXPECT_EQ(tip.IsActive() != FALSE, c.active) << c.what;
      EXPECT_STREQ(tip.GetText(), c.active ? "20MB" : "") << c.what;
    }
    EXPECT_EQ(tip.GetDelayTime(TTDT_INITIAL), 1000);
    EXPECT_EQ(tip.GetMaxTipWidth(), 32767);
    // The grab shows the narrowed size column whose cells have the tip.
    EXPECT_TRUE(wintest::GrabWindowPng(h, (out / "cfservice_list.png").c_str()));
  }, false);
  EXPECT_TRUE(fs::exists(out / "cfservice_list.png"));
}

// The card choice: the disk dialog over the disk table, its fixed-disk box locked; the chosen
// row's number becomes the disk number. Without the library nothing changes.
TEST_F(CFPartitionEditors, CardChoiceTakesTheChosenRowsNumber) {
  // Two cards of 64 MB and 128 MB; the second one, list index 1, has the disk number 2.
  SetCards({64ull << 20, 128ull << 20});
  bool locked = false;
  const TRun r = Insert("CFService", IDD_CF_SERVICE, [&](HWND h) {
    // The card button is disabled in dialog mode, so fixed mode has to be chosen first. That
    // presets the number 1, and the 2 in the resulting line can therefore only come from the
    // chosen row.
    wintest::PressButton(h, IDC_CFE_DISK_FIXED);
    wintest::RespondToDialog(IDD_SELECT_DISK, [&](HWND d) {
      // Recorded while the disk dialog is open, because its controls are gone once OK is pressed.
      locked = !wintest::ControlEnabled(d, IDC_SHOW_FIXED_DISKS);
      wintest::SelectListItem(d, IDC_DISK_LIST, 1);
      wintest::PressButton(d, IDOK);
    }, 1);
    wintest::PressButton(h, IDC_CFE_SELECT_DISK);
  });
  EXPECT_TRUE(locked);
  EXPECT_EQ(r.lines, "CFService \"CreatePartitions\", \"2\", \"QUICKFORMAT=1 SYSTEM=20 DATA1=10 DATA2=10\"");

  // Points the program at a folder in which the library is not found, for the second half of the
  // test.
  g_BinDirectory = cftest::Win(root_ / "nolibrary").c_str();
  // The first half did open the disk dialog, so the records are cleared for the check on shown
  // dialogs to cover the second run alone.
  wintest::ClearRecords();
  // The line starts with 3, which differs from both the preset 1 and the 2 chosen before, so a
  // changed number would show.
  const TRun none = Edit("CFService \"CreatePartitions\", \"3\", \"SYSTEM=20\"", IDD_CF_SERVICE, [](HWND h) {
    wintest::PressButton(h, IDC_CFE_SELECT_DISK);
  });
  EXPECT_EQ(none.lines, "CFService \"CreatePartitions\", \"3\", \"QUICKFORMAT=1 SYSTEM=20\"");
  for (UINT id : wintest::DialogsShown()) EXPECT_NE(id, static_cast<UINT>(IDD_SELECT_DISK));
}

// A field is changed in each window, which is then left without OK: the result has to be CANCEL
// and the ini text has to stay empty.
TEST_F(CFPartitionEditors, CancelChangesNothing) {
  const char* lines[][2] = {
      {"CFCreatePart \"1\", \"2\", \"60, 'SYSTEM'\", \"40, 'DATA'\"", nullptr},
      {"CFFormatPart \"1\", \"E\", \"DATA\"", nullptr},
      {"CFService \"CreatePartitions\", \"1\", \"QUICKFORMAT=1 SYSTEM=20 DATA1=10 DATA2=10\"", nullptr},
  };
  const UINT templates[] = {IDD_CREATE_PARTITIONS, IDD_FORMAT_PARTITION, IDD_CF_SERVICE};
  for (int i = 0; i < 3; ++i) {
    // CFService has no device field, so its disk number is changed instead; its line carries a
    // number, which opens the editor in fixed mode with that field enabled.
    const TRun r = Edit(lines[i][0], templates[i], Type(i == 2 ? IDC_CFE_DISK_NUMBER : IDC_CPE_DEVICE, "7"), false);
    EXPECT_EQ(r.lines, "CANCEL") << lines[i][0];
  }
  EXPECT_EQ(Ini(), "");
}

// The canonical lines of these keywords come back unchanged, through the window and without it;
// odd lines are refused or written in a form that comes back identical.
TEST_F(CFPartitionEditors, LinesComeBackUnchangedOrStable) {
  const std::pair<const char*, UINT> canonical[] = {
      {"CFCreatePart \"1\", \"2\", \"60, 'SYSTEM'\", \"40, 'DATA'\"", IDD_CREATE_PARTITIONS},
      {"CFFormatPart \"1\", \"E\", \"DATA\"", IDD_FORMAT_PARTITION},
      {"CFService \"CreatePartitions\", \"1\", \"QUICKFORMAT=1 SYSTEM=20 DATA1=10 DATA2=10\"", IDD_CF_SERVICE},
      {"CFService \"CreatePartitions\", \"\", \"QUICKFORMAT=1 PERCENT=1 SYSTEM=30 DATA1=35 DATA2=35\"", IDD_CF_SERVICE},
      {"CFService \"CreatePartitions\", \"2\", \"QUICKFORMAT=0 SYSTEM=50 USER=50\"", IDD_CF_SERVICE},
  };
  // Edit takes the line through the window and Confirmed takes it without one; both have to give
  // back the identical text.
  for (const auto& [line, id] : canonical) {
    wintest::ClearRecords();
    EXPECT_EQ(Edit(line, id).lines, line);
    EXPECT_EQ(Confirmed(line), line);
  }
  // The wrapping sums in full: 2147483647 + 2 x 1073741825 is 4294967297, one above 2^32, with the
  // DATA size counted twice; 2 x 2147483647 + 2 + 100 is 4294967396, which is 2^32 + 100.
  // Elsewhere, a name without its closing quote is still read, one without its opening quote
  // becomes empty, an empty device becomes HD0, and a lower-case drive letter is refused.
  const struct {
    std::string line;
    const char* expected;
  } odd[] = {
      // A number without digits reads as card 0 (for the run as well), which is kept.
      {"CFService \"CreatePartitions\", \"x, FIXED_DISKS\", \"SYSTEM=20\"",
       "CFService \"CreatePartitions\", \"0, FIXED_DISKS\", \"QUICKFORMAT=1 SYSTEM=20\""},
      {"CFService \"CreatePartitions\", \"99999999999\", \"SYSTEM=20\"",
       "CFService \"CreatePartitions\", \"2147483647\", \"QUICKFORMAT=1 SYSTEM=20\""},
      // Repeated keys: the reader's first value counts, and only the first unshown item is kept.
      {"CFService \"CreatePartitions\", \"\", \"SYSTEM=20 SYSTEM=30 BOOTLOADER=MSDOS BOOTLOADER=None\"",
       "CFService \"CreatePartitions\", \"\", \"QUICKFORMAT=1 SYSTEM=20 BOOTLOADER=MSDOS\""},
      // An unclosed quote runs to the end: the file-system item inside it is part of the value.
      {"CFService \"CreatePartitions\", \"\", \"SYSTEM=20 BOOTLOADER='a FILESYSTEM=AUTO\"",
       "CFService \"CreatePartitions\", \"\", \"QUICKFORMAT=1 SYSTEM=20 BOOTLOADER='a FILESYSTEM=AUTO\""},
      {"CFService \"CreatePartitions\", \"\", \"SYSTEM=20 BOOTLOADER='x USER=7'\"", "REFUSED"},
      {"CFService \"CreatePartitions\", \"\", \"PERCENT=1 SYSTEM=2147483647 DATA1=2147483647\"", "REFUSED"},
      // Sums in 64 bits: in 32 they would wrap to 1 and to 100 and pass.
      {"CFService \"CreatePartitions\", \"\", \"PERCENT=1 SYSTEM=2147483647 DATA1=1073741825\"", "REFUSED"},
      {"CFCreatePart \"HD0\", \"4\", \"2147483647, 'A'\", \"2147483647, 'B'\", \"2, 'C'\", \"100, 'D'\"", "REFUSED"},
      {"CFCreatePart \"HD0\", \"2\", \"50, 'SYSTEM\", \"50, USER'\"",
       "CFCreatePart \"HD0\", \"2\", \"50, 'SYSTEM'\", \"50, ''\""},
      {"CFCreatePart \"\", \"1\", \"100, 'SYSTEM'\"", "CFCreatePart \"HD0\", \"1\", \"100, 'SYSTEM'\""},
      {"CFCreatePart \"HD0\", \"5\", \"100, 'SYSTEM'\"", "NO_EDITOR"},
      {"CFFormatPart \"HD0\", \"e\", \"DATA\"", "REFUSED"},
      {"CFFormatPart", "REFUSED"},
  };
  for (const auto& c : odd) {
    const std::string got = Confirmed(c.line);
    EXPECT_EQ(got, c.expected) << c.line;
    // These two results are outcomes and not lines, so there is nothing to feed back in.
    if (got == "REFUSED" || got == "NO_EDITOR") continue;
    // A rewritten line has to be stable after a single pass: confirming it again must not change
    // it further.
    EXPECT_EQ(Confirmed(got), got) << c.line;
  }
}

}  // namespace

namespace {

using edtest::CFEditorTest;
using CFEditorHelp = CFEditorTest;

// F1 is pressed in each editor's window, which is then left without OK.
TEST_F(CFEditorHelp, F1CallsEachEditorsHelp) {
  const struct {
    const char* keyword;
    UINT templateId;
    int help;
  } cases[] = {
      {"CFCreatePart", IDD_CREATE_PARTITIONS, 140}, {"CFFormatPart", IDD_FORMAT_PARTITION, 141},
      {"CFService", IDD_CF_SERVICE, 146},           {"CFBackupFiles", IDD_CF_BACKUP_FILES, 149},
      {"CFRestoreFiles", IDD_CF_RESTORE_FILES, 150},
  };
  for (const auto& c : cases) {
    // Emptied for each editor so that the comparison with a one-element vector proves that F1
    // asked for help exactly once and with the right number.
    helps_.clear();
    Insert(c.keyword, c.templateId, [](HWND h) { wintest::PressKey(h, VK_F1); }, false);
    EXPECT_EQ(helps_, std::vector<int>{c.help}) << c.keyword;
  }
}

}  // namespace

}  // namespace test_cfpartition_editors
