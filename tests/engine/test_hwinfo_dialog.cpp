// The hardware-list generation dialog: it writes the list on its worker, ends by itself, and
// reports success unless it was hidden or cancelled.
#include <gtest/gtest.h>

#include "generators/hardwarelist.h"
#include "generators/hwlistdlg.h"
#include "platform/win/seams.h"
#include "resources/resources.h"
#include "tests/engine/run_support.h"

namespace {

struct DialogCase {
  const char* name;
  BOOL hidden;
  bool pressCancel;
  bool message;  // the success message is shown
};

// DoModal returns IDOK in all three cases, even after Cancel, so a caller has to ask IsCancelled
// to tell them apart.
TEST(GenHWListDialog, WritesTheListAndEndsByItself) {
  InstallResources();
  const DialogCase cases[] = {
      {"shown", FALSE, false, true},
      {"hidden", TRUE, false, false},
      {"cancelled", FALSE, true, false},
  };
  for (const DialogCase& c : cases) {
    TestFolder folder;
    // Traced into the expected row: longname becomes the first field, family 7996 the 2, modno 10
    // the third field, and the word cpu the 1 in the fifth.
    folder.Write("hwc/a.hwc", "longname: 7996CPU\r\nmodno: 10 cpu\r\nfamily: 7996\r\n");
    wintest::ClearResponders();
    wintest::ClearRecords();
    bool buttonDisabled = false;
    if (c.pressCancel) {
      // The responder writes to buttonDisabled by reference, which is why it is cleared again
      // before the loop body ends.
      wintest::RespondToDialog(IDD_GEN_HWLIST, [&](HWND h) {
        wintest::PressButton(h, IDCANCEL);
        buttonDisabled = !wintest::ControlEnabled(h, IDCANCEL);
      });
    }
    CGenHWListDlg dlg;
    dlg.m_Folder = folder.WinPath("hwc");
    dlg.m_OutputFile = folder.WinPath("HWList.txt");
    dlg.m_Hidden = c.hidden;
    EXPECT_EQ(dlg.DoModal(), IDOK) << c.name;
    // Comparing with FALSE turns the BOOL into a bool that can be matched with pressCancel.
    EXPECT_EQ(dlg.IsCancelled() != FALSE, c.pressCancel) << c.name;
    if (c.pressCancel) {
      EXPECT_TRUE(buttonDisabled);
    }
    std::vector<wintest::MessageBoxRecord> boxes = wintest::MessageBoxes();
    if (c.message) {
      ASSERT_EQ(boxes.size(), 1u) << c.name;
      EXPECT_EQ(boxes[0].text, CString("Hardwareliste erfolgreich angelegt in \"") + folder.WinPath("HWList.txt") + "\"");
      EXPECT_EQ(boxes[0].caption, CString("QAP Transfer"));
      EXPECT_EQ(folder.Read("HWList.txt"), "7996CPU, 2, 10, -1, 1, 0, 0\r\n");
    } else {
      EXPECT_TRUE(boxes.empty()) << c.name;
    }
    // After a cancel nothing is expected of the file, since the test does not fix how far the
    // worker got.
    if (!c.pressCancel) {
      EXPECT_EQ(folder.Read("HWList.txt"), "7996CPU, 2, 10, -1, 1, 0, 0\r\n") << c.name;
    }
    wintest::ClearResponders();
  }
}

}  // namespace
