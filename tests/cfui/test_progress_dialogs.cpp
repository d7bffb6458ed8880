// The progress dialog of the card operations (its bar, its end, the final note, cancel) and the
// warning before a card is erased (picture, red text, the layout without picture, nobody there).
#include "cfui/cfprogressdlg.h"
#include "platform/win/app.h"
#include "resources/dlg_cf.h"
#include "resources/dlg_cftools.h"
#include "resources/pictures.h"
#include "tests/cfui/cft_support.h"
#include "tests/compactflash/cf_support.h"
#include "tests/support/pausepoint.h"

namespace test_progress_dialogs {

using namespace cftest;

namespace {

// Checks the progress arithmetic as plain functions first, then the running dialogs. The progress
// dialog gets a mode, paths and an engine before DoModal, starts its work by itself and closes
// when the work ends, so its tests read the outcome from the dialog and the engine afterwards. The
// warning is mostly examined through a responder registered before DoModal: it measures the open
// window, stores what it saw in captured variables and presses a button, and the checks follow
// once the dialog has closed.
struct BarCase {
  int mode, phase, p, e;
  BOOL quick;
  int expected;
};

TEST(ProgressBar, PositionPerModeAndPhase) {
  // No computed row expects 123, so getting it back means that the old position was kept.
  const int keep = 123;  // the bar's position before the tick
  // In phase 0 the moving rows follow e, not p: {1, 0, 50, 40} gives 40. quick changes the weight
  // of a phase: mode 1, phase 1, p 50 gives 150 when quick and 450 when not. Rows with keep are
  // phases in which the bar must not move, such as mode 3 outside phase 1.
  const BarCase cases[] = {
      // mode 1: generate a card
      {1, 0, 50, 40, TRUE, 40},   {1, 1, 50, 0, TRUE, 150},  {1, 1, 50, 0, FALSE, 450}, {1, 2, 50, 0, TRUE, 600},
      {1, 2, 50, 0, FALSE, 900},  {1, 3, 50, 0, TRUE, keep},
      // mode 2: an image file
      {2, 0, 0, 70, TRUE, 70},    {2, 1, 30, 0, TRUE, 130},  {2, 2, 30, 0, FALSE, 230}, {2, 3, 30, 0, TRUE, 510},
      {2, 4, 30, 0, TRUE, keep},
      // mode 3: an image of a card
      {3, 0, 30, 90, TRUE, keep}, {3, 1, 30, 0, TRUE, 300},  {3, 2, 30, 0, TRUE, keep},
      // mode 4: restore an image
      {4, 0, 0, 20, TRUE, 20},    {4, 1, 40, 0, TRUE, 130},  {4, 2, 40, 0, TRUE, 300},  {4, 3, 40, 0, TRUE, 340},
      {4, 3, 40, 0, FALSE, 500},  {4, 4, 40, 0, TRUE, 640},  {4, 4, 40, 0, FALSE, 880}, {4, 5, 40, 0, TRUE, 460},
      {4, 6, 40, 0, TRUE, keep},
      // beyond the bar: held at its ends
      {1, 2, 120, 0, TRUE, 1000}, {4, 5, 200, 0, TRUE, 1000}, {1, 0, 0, -5, TRUE, 0},
  };
  for (const BarCase& c : cases)
    EXPECT_EQ(c.expected, GetCFProgressPosition(c.mode, c.phase, c.p, c.e, c.quick, keep))
        << "mode " << c.mode << " phase " << c.phase << " p " << c.p << " quick " << c.quick;
}

// The end depends on the mode and the last phase reached: mode 1 ends at 0 if it stopped in phase
// 0 but at 1000 from phase 1, while mode 4 ends at 1000 even from phase 0. The timer id differs
// per mode, here the mode plus 7.
TEST(ProgressBar, EndPositionsAndTimers) {
  const struct {
    int mode, lastPhase, end;
    UINT timer;
  } cases[] = {
      {1, 0, 0, 8}, {1, 1, 1000, 8}, {1, 2, 1000, 8},  // 1000 x phase 2 lies beyond the bar
      {2, 3, 400, 9}, {3, 1, 100, 10}, {4, 5, 1000, 11}, {4, 0, 1000, 11},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.end, GetCFProgressEndPosition(c.mode, c.lastPhase)) << c.mode << "/" << c.lastPhase;
    EXPECT_EQ(c.timer, GetCFProgressTimerId(c.mode)) << c.mode;
  }
}

// ---- the dialog on the real library ----

class ProgressDialogTest : public EngineTest {
protected:
  // A failed ASSERT_TRUE in SetUp makes GoogleTest skip the test body, so no dialog starts without
  // the library.
  void SetUp() override {
    EngineTest::SetUp();
    engine.SetSilent(TRUE);
    ASSERT_TRUE(engine.LoadDiskImageLibrary());
  }
};

// The list file is never created, so the work stops in phase 0 and the bar ends at 0, as in the
// row {1, 0, 0, 8} above. DoModal returns IDOK after a failure too; HasFailed is what tells.
TEST_F(ProgressDialogTest, FailureInPhaseZeroLeavesTheBarAtZeroAndShowsNoNote) {
  CProgressCFDlg dlg;
  dlg.m_Mode = CF_MODE_GENERATE;
  dlg.m_ListPath = Win(dir / "missing.xcl").c_str();
  dlg.m_DiskNumber = 0;
  dlg.m_DiskSize = 64ull << 20;
  dlg.m_Engine = &engine;
  // The empty responder presses nothing, so DoModal returns only because the dialog closes itself.
  wintest::RespondToDialog(IDD_PROGRESS_CF, [&](HWND) {});
  EXPECT_EQ(IDOK, dlg.DoModal());
  EXPECT_EQ(0, dlg.FinalPosition());
  EXPECT_TRUE(dlg.HasFailed());
  EXPECT_FALSE(dlg.NoteShown());
  EXPECT_EQ(0, engine.GetPhase());
}

TEST_F(ProgressDialogTest, ImageOfACardShowsNoNote) {
  SetDisks("0=" + (dir / "card").string());
  MakeCard(dir / "card", 8ull << 20);
  CProgressCFDlg dlg;
  dlg.m_Mode = CF_MODE_IMAGE_FROM_CF;
  dlg.m_DiskNumber = 0;
  dlg.m_ImagePath = Win(dir / "card.zp2").c_str();
  dlg.m_Engine = &engine;
  wintest::RespondToDialog(IDD_PROGRESS_CF, [&](HWND) {});
  EXPECT_EQ(IDOK, dlg.DoModal());
  EXPECT_FALSE(dlg.NoteShown());
  EXPECT_FALSE(dlg.HasFailed()) << engine.GetLastErrorText().GetString();
  EXPECT_EQ(100, dlg.FinalPosition());
  // Looks at the message boxes themselves besides NoteShown; with no box at all the loop passes.
  for (const auto& b : wintest::MessageBoxes()) EXPECT_EQ(std::string::npos, std::string(b.text).find("Hinweis")) << b.text.GetString();
}

TEST_F(ProgressDialogTest, CancelKeepsTheDialogUntilTheWorkerEnds) {
  SetDisks("0=" + (dir / "card").string());
  MakeCard(dir / "card", 64ull << 20);
  CProgressCFDlg dlg;
  dlg.m_Mode = CF_MODE_IMAGE_FROM_CF;
  dlg.m_DiskNumber = 0;
  dlg.m_ImagePath = Win(dir / "card.zp2").c_str();
  dlg.m_Engine = &engine;
  // The worker is held once its operation has begun: the cancel comes while it works, however
  // fast the machine is.
  testsupport::HeldPausePoint begun("cf-image-save-begins");
  // Set before DoModal, or the worker could run past the point before it is held.
  begun.HoldHere();
  bool reached = false, openAfterCancel = false;
  wintest::RespondToDialog(IDD_PROGRESS_CF, [&](HWND h) {
    // If the worker does not arrive within the limit, reached stays false, but the cancel and the
    // release still follow, so the test can report the failure instead of holding the worker.
    reached = PumpUntil([&] { return begun.Reached(); }, 120000);
    wintest::PressButton(h, IDCANCEL);
    openAfterCancel = ::IsWindow(h) && ::IsWindowVisible(h);
    // Released only after the window was examined: a worker let go earlier could finish and close
    // the dialog, and openAfterCancel would depend on timing.
    begun.Release();
  });
  EXPECT_EQ(IDOK, dlg.DoModal());
  EXPECT_TRUE(reached);
  EXPECT_TRUE(openAfterCancel);
  // A cancelled run is no failure and also ends with IDOK; the engine's IsCancelled tells it from
  // a finished one.
  EXPECT_TRUE(engine.IsCancelled());
  EXPECT_FALSE(dlg.HasFailed());
  EXPECT_FALSE(dlg.NoteShown());
}

// ---- the warning ----

using WarningDialog = cfttest::DialogTest;

TEST_F(WarningDialog, CardTypeShowsItsPicture) {
  const struct {
    int type;
    UINT bitmap;
  } cases[] = {{IDC_CF_TYPE_SANDISK, IDB_CF_WARNING_TYPE_B}, {IDC_CF_TYPE_SILICONSYSTEMS, IDB_CF_WARNING_TYPE_A}};
  for (const auto& c : cases) {
    // The start values fail the checks below: 0 is neither expected bitmap, -1 is not red, and 0
    // is not the -1 expected for the question. A responder that never ran cannot pass unnoticed.
    UINT shown = 0;
    bool visible = false;
    CString text;
    long long color = -1, questionColor = 0;
    wintest::RespondToDialog(IDD_WARNING_GENERATE_CF, [&](HWND h) {
      shown = wintest::ShownBitmap(h, IDC_WGCF_PICTURE);
      visible = wintest::ControlVisible(h, IDC_WGCF_PICTURE);
      text = wintest::ControlText(h, IDC_WGCF_TEXT);
      color = wintest::ControlTextColor(h, IDC_WGCF_TEXT);
      questionColor = wintest::ControlTextColor(h, IDC_WGCF_QUESTION);
      wintest::PressButton(h, IDOK);
    }, 1);
    CWarningGenerateCompactFlashDlg dlg;
    dlg.m_CardType = c.type;
    EXPECT_EQ(IDOK, dlg.DoModal());
    EXPECT_EQ(c.bitmap, shown) << c.type;
    EXPECT_TRUE(visible) << c.type;
    EXPECT_EQ(':', text[text.GetLength() - 1]) << text.GetString();
    EXPECT_EQ(static_cast<long long>(RGB(255, 0, 0)), color);
    EXPECT_EQ(-1, questionColor) << "only the warning is red";
  }
}

TEST_F(WarningDialog, WithoutCardTypeThePictureGoesAndTheRestMovesUp) {
  RECT yesWith{}, yesWithout{}, pictureRect{}, dialogWith{};
  wintest::RespondToDialog(IDD_WARNING_GENERATE_CF, [&](HWND h) {
    yesWith = wintest::ControlRect(h, IDOK);
    ::GetWindowRect(h, &dialogWith);
    wintest::PressButton(h, IDCANCEL);
  }, 1);
  CWarningGenerateCompactFlashDlg with;
  with.m_CardType = IDC_CF_TYPE_SANDISK;
  EXPECT_EQ(IDCANCEL, with.DoModal());
  CString text;
  bool visible = true;
  RECT dlgRect{};
  wintest::RespondToDialog(IDD_WARNING_GENERATE_CF, [&](HWND h) {
    yesWithout = wintest::ControlRect(h, IDOK);
    // Taken while the picture is hidden, so the check below relies on hiding it without moving or
    // resizing it.
    pictureRect = wintest::ControlRect(h, IDC_WGCF_PICTURE);
    visible = wintest::ControlVisible(h, IDC_WGCF_PICTURE);
    text = wintest::ControlText(h, IDC_WGCF_TEXT);
    ::GetWindowRect(h, &dlgRect);
    wintest::PressButton(h, IDOK);
  }, 1);
  CWarningGenerateCompactFlashDlg without;
  EXPECT_EQ(IDOK, without.DoModal());
  EXPECT_FALSE(visible);
  EXPECT_EQ('.', text[text.GetLength() - 1]) << text.GetString();
  // The expression reduces to pictureRect.bottom + 35. With the picture ending at 200 and the
  // button at 300, the shift is 300 - 200 - 35 = 65 and the button lands at 235.
  EXPECT_EQ(yesWith.top - (yesWith.top - pictureRect.bottom - 35), yesWithout.top);
  // Rules out a shift of zero or a move downwards, which the equation above would accept.
  EXPECT_LT(yesWithout.top, yesWith.top);
  // The window loses exactly the button's shift: with 65, a height of 400 becomes 335.
  EXPECT_EQ(dialogWith.bottom - dialogWith.top - (yesWith.top - yesWithout.top), dlgRect.bottom - dlgRect.top)
      << "the lower edge moves up with the buttons";
}

// No responder is registered, so no button is pressed. The answer must be IDCANCEL, because IDOK
// would count as consent to erase the card.
TEST_F(WarningDialog, NobodyAtTheScreenAnswersNo) {
  CWarningGenerateCompactFlashDlg dlg;
  dlg.m_CardType = IDC_CF_TYPE_SANDISK;
  EXPECT_EQ(IDCANCEL, dlg.DoModal());
}

}  // namespace

}  // namespace test_progress_dialogs
