// The HDD/CF utility against the simulated controller: reading the devices and partitions,
// formatting, repartitioning with the warm start, and the failures that close it or keep it.
#include <filesystem>
#include <cstring>
#include <functional>

#include <QHeaderView>
#include <QTreeView>

#include "cfui/hddcfutility.h"
#include "controller/qapcomlib.h"
#include "outside/qapcom/qapsim.h"
#include "resources/dlg_cftools.h"
#include "tests/cfui/cft_support.h"
#include "tests/support/testfolder.h"

namespace test_hddcf_utility {

using namespace cfttest;

namespace {

// Each test runs the real dialog modally while a responder works it from inside, so values are
// copied out to locals in the script and mostly compared after DoModal has returned. The station
// and its state directory are set up anew for each test, as formatting and repartitioning change
// what the simulated station reports.
class HDDCFUtilityTest : public DialogTest {
protected:
  void SetUp() override {
    DialogTest::SetUp();
    // The settings path points into the test folder, with 1 to replace a value already set, so a
    // run neither reads nor changes the settings of whoever starts it.
    setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    QapSim::ResetStations();
    QapSim::SetStateDirectory(dir.string());
    QapSim::SetAnswerDelay(1);
  }
  // The library is shut down before the stations it talks to are reset, and the base class goes
  // last, the reverse of SetUp.
  void TearDown() override {
    QapCom().Deinitialize();
    QapSim::ResetStations();
    unsetenv("XDG_CONFIG_HOME");
    DialogTest::TearDown();
  }
  // Runs the utility on a station; script gets the dialog once the first reading has ended
  // (or the utility closed itself).
  INT_PTR Run(const std::string& station, const std::function<void(HWND, CHDDCFUtilityDlg&)>& script) {
    // The section head comes first so that the lines a test passes belong to station S1. A text
    // that does not load is reported here and not as a puzzling dialog failure later.
    EXPECT_EQ(0, QapSim::LoadStationText("[station S1]\nrestart = 20\n" + station));
    CHDDCFUtilityDlg dlg;
    dlg.m_DeviceParam = "/IF=COM1";
    // The responder has to be registered before DoModal, which does not return until the dialog
    // ends. WaitIdle therefore runs inside the modal call.
    wintest::RespondToDialog(IDD_HDDCF_UTILITY, [&](HWND h) {
      const bool read = WaitIdle(h, dlg);
      if (read && script) script(h, dlg);
      // Without this press an open utility would keep DoModal from returning. The window is asked
      // for again because the utility may have closed during the wait or the script.
      if (::IsWindow(h)) wintest::PressButton(h, IDCANCEL);
    });
    return dlg.DoModal();
  }
  // Until the busy dialog has gone after the connection's reading; false when the utility closed.
  static bool WaitIdle(HWND h, CHDDCFUtilityDlg& dlg) {
    // A hidden busy dialog and an empty state also describe the moment before the first request.
    // So a second sign is needed: a recorded message box, or the flags reply that reports the
    // service. A closed window ends the wait at once.
    wintest::RunUntil([&] {
      return !::IsWindow(h) || (dlg.GetState().IsEmpty() && ::IsWindow(dlg.GetWaitingDlg().m_hWnd) &&
                                !::IsWindowVisible(dlg.GetWaitingDlg().m_hWnd) && !wintest::MessageBoxes().empty()) ||
             (dlg.GetState().IsEmpty() && ::IsWindow(dlg.GetWaitingDlg().m_hWnd) &&
              !::IsWindowVisible(dlg.GetWaitingDlg().m_hWnd) && Reads(dlg) > 0);
    }, 10000);
    // The result says only whether the window still exists, not which of the conditions ended the
    // wait.
    return ::IsWindow(h);
  }
  // Not a counter: it turns 1 once a flags reply has reported the service and is 0 before that.
  static int Reads(CHDDCFUtilityDlg& dlg) { return dlg.GetAnswers().m_ServiceAvailable ? 1 : 0; }
  // The busy dialog is hidden and not destroyed between requests, so visibility decides; a window
  // not yet created counts as not busy.
  static bool Busy(CHDDCFUtilityDlg& dlg) {
    return ::IsWindow(dlg.GetWaitingDlg().m_hWnd) && ::IsWindowVisible(dlg.GetWaitingDlg().m_hWnd);
  }
  static std::vector<std::string> Combo(HWND h) {
    std::vector<std::string> items;
    const int n = static_cast<int>(::SendDlgItemMessage(h, IDC_HDD_DEVICES, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
      char text[64] = {};
      ::SendDlgItemMessage(h, IDC_HDD_DEVICES, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
      items.push_back(text);
    }
    return items;
  }
  testsupport::TestFolder folder_{"qapt-hddcf"};
  std::filesystem::path dir{folder_.Host()};
};

// 512 x 3906250 is 2000000000 bytes, or 1907.3486 MB, which rounding would turn into 1907.349. One
// byte below a megabyte stays 0.999. The last case multiplies to 2 to the power of 43, so the
// product must not be held in 32 bits.
TEST(HDDCFSizes, MegabytesAreCutNotRounded) {
  EXPECT_STREQ("1907.348", HDDCFMegabytes(512, 3906250).GetString());
  EXPECT_STREQ("0.000", HDDCFMegabytes(512, 0).GetString());
  EXPECT_STREQ("0.999", HDDCFMegabytes(1, 1048575).GetString());
  EXPECT_STREQ("8388608.000", HDDCFMegabytes(4096, 2147483648u).GetString());
}

// Both sizes of a card line are counts of 512-byte units: 1500000 of them give 732.4218 MB, shown
// as 732.421, and 500 give 0.244. Each device has its own letter, label and total, so a list or
// size field left over from CF0 would be noticed after the switch.
TEST_F(HDDCFUtilityTest, TwoDevicesGiveTwoItemsAndSwitchingRedrawsTheList) {
  std::vector<std::string> items, first, second;
  CString firstSize, secondSize;
  Run("service = yes\nnocards = yes\ncard = CF0 3906250 QAPCF 1500000 C\ncard = HD0 1000000 DATA 500 D\n",
      [&](HWND h, CHDDCFUtilityDlg&) {
        items = Combo(h);
        first = ListRows(h, IDC_HDD_LIST, 4);
        firstSize = wintest::ControlText(h, IDC_HDD_SIZE);
        // Rows and size are read right after the selection with no wait: the switch must be served
        // from the records already read.
        wintest::SelectComboIndex(h, IDC_HDD_DEVICES, 1);
        second = ListRows(h, IDC_HDD_LIST, 4);
        secondSize = wintest::ControlText(h, IDC_HDD_SIZE);
      });
  EXPECT_EQ((std::vector<std::string>{"CF0", "HD0"}), items);
  EXPECT_EQ((std::vector<std::string>{"C|1907.348|QAPCF|732.421"}), first);
  EXPECT_STREQ("1907.348 MB", firstSize.GetString());
  EXPECT_EQ((std::vector<std::string>{"D|488.281|DATA|0.244"}), second);
  EXPECT_STREQ("488.281 MB", secondSize.GetString());
}

// Without a card line the first record names no partition. That is not an error: the utility stays
// open with everything empty, and the size reads "0 MB" without decimals.
TEST_F(HDDCFUtilityTest, NoPartitionInTheFirstRecordLeavesTheListEmpty) {
  std::vector<std::string> items, rows;
  CString size;
  // Starts as true so that the test fails if the script is never run.
  bool busy = true;
  Run("service = yes\nnocards = yes\n", [&](HWND h, CHDDCFUtilityDlg& dlg) {
    items = Combo(h);
    rows = ListRows(h, IDC_HDD_LIST, 4);
    size = wintest::ControlText(h, IDC_HDD_SIZE);
    busy = Busy(dlg);
  });
  EXPECT_TRUE(items.empty());
  EXPECT_TRUE(rows.empty());
  EXPECT_STREQ("0 MB", size.GetString());
  EXPECT_FALSE(busy);
}

// Every column head of the partition list is shown whole ("Buchstabe" too).
TEST_F(HDDCFUtilityTest, EveryColumnHeadFitsItsColumn) {
  std::vector<int> widths, needs;
  Run("service = yes\nnocards = yes\ncard = CF0 3906250 QAPCF 1500000 C\n", [&](HWND h, CHDDCFUtilityDlg&) {
    auto* list = qobject_cast<QTreeView*>(wintest::WidgetOfWindow(::GetDlgItem(h, IDC_HDD_LIST)));
    // An ASSERT inside the lambda leaves only the lambda. The check of four widths after Run is
    // what stops the test if the list was not found.
    ASSERT_NE(list, nullptr);
    for (int i = 0; i < list->header()->count(); ++i) {
      widths.push_back(list->columnWidth(i));
      needs.push_back(list->header()->sectionSizeHint(i));
    }
  });
  ASSERT_EQ(widths.size(), 4u);
  for (size_t i = 0; i < widths.size(); ++i) EXPECT_GE(widths[i], needs[i]) << "column " << i;
}

// The empty script is skipped by Run, which then only waits for the utility to react to the
// missing service.
TEST_F(HDDCFUtilityTest, NoServiceShowsItAndCloses) {
  const INT_PTR r = Run("service = no\n", {});
  EXPECT_EQ(IDCANCEL, r);
  EXPECT_EQ((std::vector<std::string>{Text(IDS_CF_SERVICE_UNSUPPORTED)}), BoxTexts());
}

TEST_F(HDDCFUtilityTest, ConnectionErrorShowsTheCodeAndCloses) {
  const INT_PTR r = Run("reachable = no\n", {});
  EXPECT_EQ(IDCANCEL, r);
  const auto boxes = BoxTexts();
  ASSERT_EQ(1u, boxes.size());
  // rfind with position 0 matches only at the start of the text. The error code after it is left
  // open, and the next check makes sure that the placeholder was replaced by something.
  EXPECT_EQ(0u, boxes[0].rfind("Fehler beim Verbindungsaufbau zur CPU (QAP ErrorCode = ", 0)) << boxes[0];
  EXPECT_EQ(std::string::npos, boxes[0].find("%1")) << boxes[0];
}

// The station refuses changes to the partition layout but not formatting. The edit button must
// answer with one box and no dialog, while the format button still works for the selected row.
TEST_F(HDDCFUtilityTest, UnchangeablePartitionsStillFormatAndTheListIsReadAgain) {
  std::vector<std::string> before, after;
  std::vector<std::string> boxes;
  Run("service = yes\npartitions = no\nnocards = yes\ncard = CF0 3906250 QAPCF 1500000 C\n", [&](HWND h, CHDDCFUtilityDlg& dlg) {
    before = ListRows(h, IDC_HDD_LIST, 4);
    // Cleared so that the texts taken after the press hold only what the edit button caused.
    wintest::ClearRecords();
    wintest::PressButton(h, IDC_HDD_EDIT_PARTITIONS);
    boxes = BoxTexts();
    SelectRow(h, IDC_HDD_LIST, 0);
    EXPECT_TRUE(wintest::ControlEnabled(h, IDC_HDD_FORMAT));
    // The label prompt opens with the letter and label of the selected row. The label typed here
    // is the one the question below must name, so the prompt has to come before the question.
    wintest::RespondToDialog(IDD_PARTITION_LABEL, [](HWND l) {
      EXPECT_STREQ("C", wintest::ControlText(l, IDC_PART_LETTER).GetString());
      EXPECT_STREQ("QAPCF", wintest::ControlText(l, IDC_PART_LABEL).GetString());
      wintest::TypeText(l, IDC_PART_LABEL, "NEWNAME");
      wintest::PressButton(l, IDOK);
    }, 1);
    wintest::RespondToMessageBox("Alle Daten der Partition \"C\" , Bezeichnung \"NEWNAME\" gehen verloren!\nFortfahren?",
                                 IDYES);
    wintest::ClearRecords();
    wintest::PressButton(h, IDC_HDD_FORMAT);
    // Directly after the press the list still shows the old row, so waiting for the busy dialog
    // alone could end too early. The new label and free space make the rows differ once they have
    // been read again.
    wintest::RunUntil([&] { return !Busy(dlg) && ListRows(h, IDC_HDD_LIST, 4) != before; }, 10000);
    after = ListRows(h, IDC_HDD_LIST, 4);
  });
  EXPECT_EQ((std::vector<std::string>{Text(IDS_CFT_NOT_CHANGEABLE)}), boxes);
  // Formatted, the partition is empty: its free space is its size.
  EXPECT_EQ((std::vector<std::string>{"C|1907.348|NEWNAME|1907.348"}), after);
}

// Index 1 of the count box means two partitions. With the preset of 50 percent each, 1907.348 MB
// becomes twice 953.674 MB, and the letters run on from C to D.
TEST_F(HDDCFUtilityTest, RepartitionWarmStartsAndReadsAgain) {
  std::vector<std::string> after;
  CString state;
  Run("service = yes\nnocards = yes\ncard = CF0 3906250 QAPCF 1500000 C\n", [&](HWND h, CHDDCFUtilityDlg& dlg) {
    // Counts the label prompts: 0 gives FIRST to the first partition, and every later prompt gives
    // SECOND.
    int label = 0;
    wintest::RespondToDialog(IDD_PARTITION_LABEL, [&](HWND l) {
      wintest::TypeText(l, IDC_PART_LABEL, label++ ? "SECOND" : "FIRST");
      wintest::PressButton(l, IDOK);
    });
    // A null text leaves the question open to any wording; the exact data-loss question is checked
    // in the partition dialog tests.
    wintest::RespondToMessageBox(nullptr, IDYES);
    wintest::RespondToDialog(IDD_EDIT_PARTITIONS, [](HWND e) {
      EXPECT_STREQ("CF0", wintest::ControlText(e, IDC_PART_DEVICE).GetString());
      EXPECT_STREQ("1907.348 MB", wintest::ControlText(e, IDC_PART_AVAILABLE).GetString());
      wintest::SelectComboIndex(e, IDC_PART_COUNT, 1);
      wintest::PressButton(e, IDOK);
    }, 1);
    wintest::PressButton(h, IDC_HDD_EDIT_PARTITIONS);
    // Taken straight after the press, while the request is still under way. The text is gone again
    // once the utility is idle, so it cannot be read later.
    state = dlg.GetState();
    EXPECT_TRUE(Busy(dlg));
    // All three are needed: the row count tells the new list from the old one with a single row,
    // and the empty state shows that the whole sequence of repartition, warm start and reading has
    // ended.
    wintest::RunUntil([&] { return !Busy(dlg) && dlg.GetState().IsEmpty() && ListRows(h, IDC_HDD_LIST, 4).size() == 2; },
                      10000);
    after = ListRows(h, IDC_HDD_LIST, 4);
  });
  EXPECT_STREQ("Changing Partitions", state.GetString());
  ASSERT_EQ(2u, after.size());
  // Only letter, size and label are compared, up to the bar that ends the label; the free space
  // after it is left open.
  EXPECT_EQ(0u, after[0].rfind("C|953.674|FIRST|", 0)) << after[0];
  EXPECT_EQ(0u, after[1].rfind("D|953.674|SECOND|", 0)) << after[1];
}

// The layout the device dialog composes and the controller's reading of it agree on which
// partition each size belongs to: sizes of unequal partitions come back in their order, the
// last partition taking the rest.
TEST_F(HDDCFUtilityTest, UnequalPartitionsComeBackInTheirOrder) {
  const struct {
    int countIndex;
    std::vector<const char*> percents;  // typed into the size prompt row by row
    std::vector<std::string> rows;      // letter|MB|label after the warm start
  } cases[] = {
      {1, {"70", "30"}, {"C|1335.144|P1", "D|572.204|P2"}},
      {2, {"60", "30", "10"}, {"C|1144.409|P1", "D|572.204|P2", "E|190.734|P3"}},
      {3, {"10", "20", "30", "40"}, {"C|190.734|P1", "D|381.469|P2", "E|572.204|P3", "F|762.939|P4"}},
  };
  for (const auto& c : cases) {
    // The responders of the round before hold references to its label and size counters, which no
    // longer exist, so they must go before new ones are registered.
    wintest::ClearResponders();
    std::vector<std::string> after;
    Run("service = yes\nnocards = yes\ncard = CF0 3906250 QAPCF 1500000 C\n", [&](HWND h, CHDDCFUtilityDlg& dlg) {
      int label = 0;
      size_t size = 0;
      wintest::RespondToDialog(IDD_PARTITION_LABEL, [&](HWND l) {
        wintest::TypeText(l, IDC_PART_LABEL, ("P" + std::to_string(++label)).c_str());
        wintest::PressButton(l, IDOK);
      });
      wintest::RespondToDialog(IDD_PARTITION_SIZE, [&](HWND p) {
        // The n-th prompt takes the n-th percent. This fits only because the loop below changes
        // the rows strictly from the top down.
        wintest::TypeText(p, IDC_PART_PERCENT, c.percents[size++]);
        wintest::PressButton(p, IDOK);
      });
      wintest::RespondToMessageBox(nullptr, IDYES);
      wintest::RespondToDialog(IDD_EDIT_PARTITIONS, [&](HWND e) {
        wintest::SelectComboIndex(e, IDC_PART_COUNT, c.countIndex);
        for (size_t row = 0; row < c.percents.size(); ++row) {
          SelectRow(e, IDC_PART_LIST, static_cast<int>(row));
          wintest::PressButton(e, IDC_PART_CHANGE_SIZE);
        }
        wintest::PressButton(e, IDOK);
      }, 1);
      wintest::PressButton(h, IDC_HDD_EDIT_PARTITIONS);
      wintest::RunUntil([&] {
        // Each case expects two to four rows, so the single partition of the first reading cannot
        // end the wait.
        return !Busy(dlg) && dlg.GetState().IsEmpty() && ListRows(h, IDC_HDD_LIST, 4).size() == c.rows.size();
      }, 10000);
      after = ListRows(h, IDC_HDD_LIST, 4);
    });
    // Stops before the loop, which would otherwise index past a list that came back shorter.
    ASSERT_EQ(c.rows.size(), after.size()) << c.countIndex;
    for (size_t i = 0; i < c.rows.size(); ++i)
      EXPECT_EQ(0u, after[i].rfind(c.rows[i] + "|", 0)) << c.countIndex << " row " << i << ": " << after[i];
  }
}

// Unlike a missing service at the start, a refused repartition leaves the utility open and usable.
// The flags start with the opposite values, so a script that never ran fails the test.
TEST_F(HDDCFUtilityTest, RefusedRepartitionHidesTheBusyDialogAndSaysSo) {
  bool busy = true, open = false;
  std::vector<std::string> boxes;
  Run("service = yes\ncardservicefails = yes\nnocards = yes\ncard = CF0 3906250 QAPCF 1500000 C\n", [&](HWND h, CHDDCFUtilityDlg& dlg) {
    wintest::RespondToDialog(IDD_PARTITION_LABEL, [](HWND l) {
      wintest::TypeText(l, IDC_PART_LABEL, "X");
      wintest::PressButton(l, IDOK);
    });
    wintest::RespondToMessageBox(nullptr, IDYES);
    wintest::RespondToDialog(IDD_EDIT_PARTITIONS, [](HWND e) { wintest::PressButton(e, IDOK); }, 1);
    wintest::ClearRecords();
    wintest::PressButton(h, IDC_HDD_EDIT_PARTITIONS);
    wintest::RunUntil([&] { return !Busy(dlg); }, 10000);
    busy = Busy(dlg);
    boxes = BoxTexts();
    open = ::IsWindow(h);
  });
  EXPECT_FALSE(busy);
  EXPECT_TRUE(open);
  ASSERT_FALSE(boxes.empty());
  // Only the last box counts, because the data-loss question answered on the way is recorded ahead
  // of it.
  EXPECT_EQ(Text(IDS_CF_SERVICE_UNSUPPORTED), boxes.back());
}

}  // namespace

// ---- the reply decisions alone ----

namespace {

// Puts the four-byte header in front, with the payload length in its last byte. A claimed length
// of 0 or more replaces the true one while the payload stays as it is, which gives a reply that
// promises more than it holds.
std::vector<BYTE> Reply(std::vector<BYTE> payload, int claimed = -1) {
  std::vector<BYTE> r = {0x03, 0xFE, 0, static_cast<BYTE>(claimed < 0 ? payload.size() : claimed)};
  r.insert(r.end(), payload.begin(), payload.end());
  return r;
}

// Status low byte first at 0, the more flag at 2, the device name from 4 and the letter at 24. The
// zeros around them end the name, and a letter of 0 stands for no partition.
std::vector<BYTE> PartitionRecord(char letter, BYTE more, WORD status = 0) {
  std::vector<BYTE> p(47, 0);
  p[0] = static_cast<BYTE>(status);
  p[1] = static_cast<BYTE>(status >> 8);
  p[2] = more;
  std::memcpy(p.data() + 4, "CF0", 3);
  p[24] = static_cast<BYTE>(letter);
  return p;
}

// Code 145 answers the flags, 146 a partition record, 147 the format and 148 the repartition. Bit
// 0 of payload byte 4 is the service, so 3 reads on and 2 stops. An unreadable reply is ignored
// for flags and format, but shows the list for a record and counts as failure for a repartition.
TEST(HDDCFAnswers, EachReplyLeadsToItsStep) {
  const struct {
    const char* name;
    LPARAM code;
    BOOL readable;
    std::vector<BYTE> reply;
    EHDDCFAction action;
  } cases[] = {
      {"flags with service", 145, TRUE, Reply({0, 0, 0, 0, 3, 0, 0, 0}), HDDCF_READ_FIRST},
      {"flags without service", 145, TRUE, Reply({0, 0, 0, 0, 2, 0, 0, 0}), HDDCF_NOT_SUPPORTED},
      {"flags byte missing", 145, TRUE, Reply({0, 0, 0, 0}), HDDCF_NOT_SUPPORTED},
      {"flags unreadable", 145, FALSE, {}, HDDCF_IGNORE},
      {"record with more", 146, TRUE, Reply(PartitionRecord('C', 1)), HDDCF_READ_NEXT},
      {"last record", 146, TRUE, Reply(PartitionRecord('C', 0)), HDDCF_SHOW_LIST},
      {"record with status 1", 146, TRUE, Reply(PartitionRecord('C', 1, 1)), HDDCF_SHOW_LIST},
      {"no partition", 146, TRUE, Reply(PartitionRecord(0, 1)), HDDCF_SHOW_LIST},
      {"record claims more than sent", 146, TRUE, Reply({0, 0, 1, 0, 'C'}, 200), HDDCF_SHOW_LIST},
      {"record unreadable", 146, FALSE, {}, HDDCF_SHOW_LIST},
      {"format done", 147, TRUE, Reply({0, 0}), HDDCF_FORMAT_DONE},
      {"format refused", 147, TRUE, Reply({1, 0}), HDDCF_FORMAT_FAILED},
      {"format status cut short", 147, TRUE, Reply({0}), HDDCF_FORMAT_FAILED},
      {"format unreadable", 147, FALSE, {}, HDDCF_IGNORE},
      {"repartition taken", 148, TRUE, Reply({0, 0}), HDDCF_WARMSTART},
      {"repartition refused", 148, TRUE, Reply({1, 0}), HDDCF_REPARTITION_FAILED},
      {"repartition reply empty", 148, TRUE, Reply({}), HDDCF_REPARTITION_FAILED},
      {"repartition unreadable", 148, FALSE, {}, HDDCF_REPARTITION_FAILED},
      {"reply shorter than its header", 148, TRUE, {0x03, 0xFE}, HDDCF_REPARTITION_FAILED},
  };
  for (const auto& c : cases) {
    // A new object for each case, since flags and records stay in it from one reply to the next.
    CHDDCFAnswers a;
    EXPECT_EQ(c.action, a.OnReply(c.code, c.readable, c.reply.empty() ? nullptr : c.reply.data(), c.reply.size()))
        << c.name;
  }
}

// A later flags reply with 0 takes nothing back: 7 raises three flags and they stay raised. The
// size 9 is the four header bytes plus five of payload.
TEST(HDDCFAnswers, FlagsAreOnlyRaisedAndRecordsAreBounded) {
  CHDDCFAnswers a;
  a.OnReply(145, TRUE, Reply({0, 0, 0, 0, 7}).data(), 9);
  a.OnReply(145, TRUE, Reply({0, 0, 0, 0, 0}).data(), 9);
  EXPECT_TRUE(a.m_ServiceAvailable);
  EXPECT_TRUE(a.m_PartitionsChangeable);
  EXPECT_TRUE(a.m_FlagBit2);
  const std::vector<BYTE> more = Reply(PartitionRecord('C', 1));
  int next = 0;
  while (a.OnReply(146, TRUE, more.data(), more.size()) == HDDCF_READ_NEXT) ++next;
  // The reply that fills the list asks for nothing more although its more flag is set. So the
  // number of READ_NEXT answers is one below the number of records kept.
  EXPECT_EQ(HDDCF_MOST_RECORDS - 1, next);
  EXPECT_EQ(static_cast<size_t>(HDDCF_MOST_RECORDS), a.Records().size());
  // Replies that keep coming once the list is full (a record with more, a last one) add nothing
  // and show the list; after the list is cleared, a record is taken again.
  for (const std::vector<BYTE>& reply : {more, Reply(PartitionRecord('D', 0)), more}) {
    EXPECT_EQ(HDDCF_SHOW_LIST, a.OnReply(146, TRUE, reply.data(), reply.size()));
    EXPECT_EQ(static_cast<size_t>(HDDCF_MOST_RECORDS), a.Records().size());
  }
  // The D record came while the list was full, so the last entry must still be a C.
  EXPECT_EQ('C', HDDCFLetter(a.Records().back()));
  a.ClearRecords();
  EXPECT_EQ(HDDCF_READ_NEXT, a.OnReply(146, TRUE, more.data(), more.size()));
  EXPECT_EQ(1u, a.Records().size());
}

}  // namespace

}  // namespace test_hddcf_utility
