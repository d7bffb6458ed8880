// The bootstrap-loader dialog (211) with its progress dialog (212) against the simulated loader:
// the automatic target read, the presets, the refusals before anything is sent, the transfer and
// its cancel. Each dialog is driven by a scripted responder.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QLabel>
#include <QTest>

#include <cstring>
#include <functional>

#include "btl_fixture.h"
#include "controller/btldialogs.h"
#include "core/settings.h"
#include "platform/win/app.h"
#include "platform/win/seams.h"
#include "resources/dlg_btl.h"
#include "resources/resources.h"

namespace {

// Runs the transfer dialog modally against the simulator and checks its controls, its message
// boxes and what reached the target. A test calls StartSim first, which maps the port, then
// RunDialog, whose responder waits for the automatic read, runs the test's script and presses
// Cancel. The recorded boxes outlive the dialog and are checked through Texts and Shown, while the
// simulator's image, trace and line count show what was sent. The BtlDialogNames tests need no
// simulator: they call the dialog's static functions directly.
class BtlDialog : public btltest::SimFixture {
protected:
  void SetUp() override {
    InstallResources();
    // XDG_CONFIG_HOME is the standard place for user settings; pointing it at the temporary folder
    // keeps a test away from the user's own.
    setenv("XDG_CONFIG_HOME", m_Temp.Path().c_str(), 1);
    wintest::ClearResponders();
    wintest::ClearRecords();
  }
  void TearDown() override {
    wintest::ClearResponders();
    unsetenv("XDG_CONFIG_HOME");
    // The override hides the fixture's TearDown, so it must be called here; otherwise the engine
    // is not closed and COM7 and QVPATH stay set for the next test.
    SimFixture::TearDown();
  }
  // Runs the dialog on COM7; 'script' gets the dialog once its automatic read has ended.
  void RunDialog(const std::function<void(HWND, CTransferOSBTLModeDlg&)>& script) {
    CTransferOSBTLModeDlg dlg;
    bool ran = false;
    // The dialog reads the target at once, on the port of the settings.
    CSettingsStore store;
    // Value-initialised, so the port alone is set: index 6 is COM7, the name StartSim maps to the
    // simulator.
    TBTLOptions options{};
    options.COMPort = kPort;
    store.WriteBTL(options);
    // Registered before DoModal, which blocks until the dialog is closed.
    wintest::RespondToDialog(IDD_BTL_TRANSFER, [&](HWND h) {
      WaitIdle(h, dlg);
      ran = true;
      script(h, dlg);
      // Closes the dialog when the worker is idle. During a transfer Cancel just stops the worker,
      // so a script must wait for idle before it returns.
      wintest::PressButton(h, IDCANCEL);
    }, 1);
    dlg.DoModal();
    // Without this check, a responder that was never called would let the test pass with none of
    // the script's expectations run.
    EXPECT_TRUE(ran);
    EXPECT_FALSE(dlg.IsWorkerRunning());
  }
  // The worker's end alone is not enough: the dialog must also have enabled its read button again.
  // The wait is limited to 20 seconds.
  static void WaitIdle(HWND h, CTransferOSBTLModeDlg& dlg) {
    wintest::RunUntil([&] { return !dlg.IsWorkerRunning() && wintest::ControlEnabled(h, IDC_BTL_GET_INFO); }, 20000);
  }
  static std::vector<CString> Texts() {
    std::vector<CString> t;
    for (const auto& m : wintest::MessageBoxes()) t.push_back(m.text);
    return t;
  }
  static bool Shown(UINT stringId) {
    CString want;
    want.LoadString(stringId);
    // Formatted texts are compared up to their first argument.
    const int arg = want.Find('%');
    // A text without '%' must match whole; of "Error %d in x" just "Error " is compared, and it
    // must stand at the start of the box.
    const CString head = arg < 0 ? want : want.Left(arg);
    for (const auto& m : wintest::MessageBoxes())
      if (m.text == want || (arg >= 0 && m.text.Find(head) == 0)) return true;
    return false;
  }
  void WriteOs(const std::string& name) {
    btltest::WriteFileText(m_Temp.File(name), btltest::MakeOsFile(btltest::RandomBytes(16 * 30, 9)));
  }
};

TEST_F(BtlDialog, OpeningReadsTheTargetAndPresetsItsValues) {
  TBtlSimConfig c;
  c.cpu = "RZ847";
  c.detail = "K2";
  c.hasXInfo = true;
  std::memset(c.xinfo, 0xFF, sizeof c.xinfo);  // nothing set: the defaults are taken
  StartSim(c);
  RunDialog([&](HWND h, CTransferOSBTLModeDlg& dlg) {
    EXPECT_EQ(wintest::ControlText(h, IDC_BTL_TARGET_CPU), "RZ847");
    EXPECT_EQ(wintest::ControlText(h, IDC_BTL_TARGET_VERSION), "V2.5");
    EXPECT_EQ(wintest::ControlText(h, IDC_BTL_TARGET_DETAIL), "K2");
    EXPECT_EQ(dlg.m_BaudIndex, 3);  // 57600 for this CPU
    EXPECT_EQ(dlg.m_CanBaudIndex, 7);
    EXPECT_EQ(dlg.m_CanId, 1598);
    EXPECT_EQ(dlg.m_CanNode, 1);
    EXPECT_FALSE(wintest::ControlEnabled(h, IDC_BTL_START));  // no file yet
    wintest::TypeText(h, IDC_BTL_OS_FILE, "C:\\os\\TQ739_V25.s02");
    // The target is an RZ847 and the file name says TQ739, yet Start is enabled: a conflict is
    // raised when the transfer is started, not while typing.
    EXPECT_TRUE(wintest::ControlEnabled(h, IDC_BTL_START));
    EXPECT_EQ(wintest::ControlText(h, IDC_BTL_CPU_TYPE), "TQ739");
    EXPECT_EQ(wintest::ControlText(h, IDC_BTL_OS_VERSION), "V2.52");
    // The large target texts must fit their fields.
    for (int id : {IDC_BTL_TARGET_CPU, IDC_BTL_TARGET_VERSION, IDC_BTL_TARGET_DETAIL}) {
      RECT r = wintest::ControlRect(h, id);
      SIZE s = GetTextExtent(::GetDlgItem(h, id), wintest::ControlText(h, id));
      EXPECT_LE(s.cx, r.right - r.left) << id;
      EXPECT_LE(s.cy, r.bottom - r.top) << id;
      // Inside the sunken frame: a cell 50 pixels high of characters 20 wide on average.
      auto* label = qobject_cast<QLabel*>(wintest::WidgetOfWindow(::GetDlgItem(h, id)));
      // ASSERT leaves just this lambda; the responder in RunDialog still presses Cancel, so the
      // modal dialog ends.
      ASSERT_NE(label, nullptr);
      const QFontMetrics fm(label->font());
      EXPECT_LE(fm.height(), label->contentsRect().height()) << id;
      EXPECT_LE(fm.horizontalAdvance(label->text()), label->contentsRect().width()) << id;
      EXPECT_LE(fm.height(), 50) << id;
      EXPECT_GE(fm.height(), 45) << id;
      EXPECT_NEAR(fm.averageCharWidth(), 20, 2) << id;
    }
    CString png;
    png.Format("%s/dialog_211_target.png", PROJECT_BINARY_DIR);
    EXPECT_TRUE(wintest::GrabWindowPng(h, png));
  });
  EXPECT_TRUE(Texts().empty());
}

TEST_F(BtlDialog, TargetValuesFromItsXInfo) {
  TBtlSimConfig c;
  c.hasXInfo = true;
  std::memset(c.xinfo, 0xFF, sizeof c.xinfo);
  c.xinfo[0] = 9;
  // High byte first: 0x00, 0x7D is 0x007D = 125.
  c.xinfo[2] = 0x00;
  c.xinfo[3] = 0x7D;  // 125 kbit/s
  // Also high byte first: 0x01, 0x00 is 0x0100 = 256, the CAN id expected below; swapped bytes
  // would give 1.
  c.xinfo[4] = 0x01;
  c.xinfo[5] = 0x00;
  StartSim(c);
  RunDialog([&](HWND, CTransferOSBTLModeDlg& dlg) {
    EXPECT_EQ(dlg.m_BaudIndex, 4);
    EXPECT_EQ(dlg.m_CanBaudIndex, 4);
    EXPECT_EQ(dlg.m_CanId, 256);
    EXPECT_EQ(dlg.m_CanNode, 9);
  });
}

TEST_F(BtlDialog, NoTargetShowsNotAvailable) {
  TBtlSimConfig c;
  c.silent = true;
  StartSim(c);
  RunDialog([&](HWND h, CTransferOSBTLModeDlg&) {
    for (int id : {IDC_BTL_TARGET_CPU, IDC_BTL_TARGET_VERSION, IDC_BTL_TARGET_DETAIL})
      EXPECT_EQ(wintest::ControlText(h, id), "N/A") << id;
    wintest::TypeText(h, IDC_BTL_OS_FILE, "C:\\os\\TQ739_V25.s2");
    // A file name is not enough: without a target that answered, Start stays disabled.
    EXPECT_FALSE(wintest::ControlEnabled(h, IDC_BTL_START));
  });
  EXPECT_TRUE(Shown(IDS_BTL_NO_TARGET));
}

// Each case gets its own simulator and dialog. A refused start must leave the count of received
// lines as it was after the automatic read, and no image.
TEST_F(BtlDialog, StartRefusalsAndTheTransfer) {
  struct Case {
    const char* what;
    const char* cpu;
    const char* file;        // created in the folder unless 'missing'
    bool missing;
    // Index in the dialog's baud list: 3 is 57600, 4 is 115200.
    int baudIndex;
    int answerConflict;      // IDYES / IDNO for the hardware conflict question
    UINT message;            // the message the start ends with
    bool transferred;
    bool noEndRecord = false;  // the file lacks its end record: the box names the line
  } cases[] = {
      {"transfer", "TQ739", "TQ739_V25.s2", false, 4, IDYES, IDS_BTL_OS_LOADED, true},
      {"conflict answered No", "TQ739", "NB748_V14.s2", false, 4, IDNO, IDS_BTL_HARDWARE_CONFLICT, false},
      {"RZ847 at 115200", "RZ847", "RZ847_V25.s2", false, 4, IDYES, IDS_BTL_RZ847_BAUD, false},
      {"missing file", "TQ739", "TQ739_V99.s2", true, 4, IDYES, 32810, false},
      {"file without end record", "TQ739", "TQ739_V25.s2", false, 4, IDYES, 0, false, true},
  };
  for (const auto& k : cases) {
    TBtlSimConfig c;
    c.cpu = k.cpu;
    StartSim(c);
    // Shown looks through all recorded boxes, so one left from the case before could satisfy this
    // case.
    wintest::ClearRecords();
    // The folder is shared by the cases; writing anew gives the last case a complete file before
    // its end is cut off.
    if (!k.missing) WriteOs(k.file);
    if (k.noEndRecord) {
      std::string text = btltest::ReadFileText(m_Temp.File(k.file));
      text.resize(text.rfind("S8"));
      btltest::WriteFileText(m_Temp.File(k.file), text);
    }
    CString conflict;
    conflict.LoadString(IDS_BTL_HARDWARE_CONFLICT);
    wintest::RespondToMessageBox(nullptr, k.answerConflict);
    int linesAfterRead = 0;
    RunDialog([&](HWND h, CTransferOSBTLModeDlg& dlg) {
      // Taken after the automatic read and before the start, so the read's own lines don't count
      // against a refusal.
      linesAfterRead = m_Sim.LinesReceived();
      wintest::TypeText(h, IDC_BTL_OS_FILE, m_Temp.WinFile(k.file));
      wintest::SelectComboIndex(h, IDC_BTL_BAUD, k.baudIndex);
      wintest::PressButton(h, IDC_BTL_START);
      // Gives the worker time to begin, else WaitIdle could return at once. A refused start may
      // not run one, so the wait may simply run out.
      wintest::RunUntil([&] { return dlg.IsWorkerRunning(); }, 2000);
      WaitIdle(h, dlg);
    });
    if (k.noEndRecord) {
      CString failed;
      failed.LoadString(IDS_BTL_TRANSFER_FAILED);
      bool named = false;
      for (const auto& m : wintest::MessageBoxes())
        named |= m.text.Find(failed) == 0 && m.text.Find(", Zeile 31: kein Endrecord (S7, S8 oder S9)") > 0;
      EXPECT_TRUE(named) << k.what;
      EXPECT_EQ(CountTrace("S80B0B00"), 0) << k.what;
    } else {
      EXPECT_TRUE(Shown(k.message)) << k.what;
    }
    EXPECT_EQ(!m_Sim.Image().empty(), k.transferred) << k.what;
    if (!k.transferred) {
      EXPECT_EQ(m_Sim.LinesReceived(), linesAfterRead) << k.what;
    }
    // An answer left registered could reply to the next case's question.
    wintest::ClearResponders();
    m_Sim.Stop();
  }
}

TEST_F(BtlDialog, CancelDuringTheTransferShowsNoMessage) {
  TBtlSimConfig c;
  // Slows the simulator so that, with 300 data records, the cancel falls within the transfer.
  c.delayMs = 20;
  StartSim(c);
  btltest::WriteFileText(m_Temp.File("TQ739_V25.s2"), btltest::MakeOsFile(btltest::RandomBytes(16 * 300, 9)));
  CString result;
  RunDialog([&](HWND h, CTransferOSBTLModeDlg& dlg) {
    wintest::ClearRecords();
    wintest::TypeText(h, IDC_BTL_OS_FILE, m_Temp.WinFile("TQ739_V25.s2"));
    wintest::PressButton(h, IDC_BTL_START);
    // "S214" starts a full data record: 3 address bytes, 16 data bytes and 1 checksum make 20, or
    // 0x14. Five of them prove the transfer is under way.
    wintest::RunUntil([&] { return CountTrace("S214") >= 5; }, 20000);
    wintest::PressButton(h, IDCANCEL);  // while the worker runs: cancels, the dialog stays
    WaitIdle(h, dlg);
    EXPECT_TRUE(::IsWindow(h));
    // Copied out here because the dialog object is local to RunDialog and gone once it returns.
    result = dlg.Session().GetResultText();
  });
  EXPECT_EQ(result, "VORGANG ABGEBROCHEN");
  EXPECT_TRUE(Texts().empty());
  EXPECT_TRUE(m_Sim.Image().empty());
}

// The digits after 'V' give "V2.5", and the extension's digits add to it: ".s" nothing, ".s2" a 0,
// ".s02" its second digit, so "V2.52". Underscores are dropped from the CPU name and letters
// raised; a name without a dot gives no CPU.
TEST(BtlDialogNames, ParseOsFileName) {
  struct Case {
    const char* name;
    const char* cpu;
    const char* version;
  } cases[] = {
      {"TQ739_V25.s2", "TQ739", "V2.50"},  {"tq739_V25.s02", "TQ739", "V2.52"}, {"TQ739_V25.s", "TQ739", "V2.5"},
      {"RZ847V31.s3", "RZ847", "V3.10"},    {"abc.s2", "ABC", "N/A"},           {"TQ739", "", "N/A"},
      {"TQ739_Vx5.s2", "TQ739", "N/A"},    {"G_7_99_V20.s12", "G799", "V2.02"},
  };
  for (const auto& c : cases) {
    CString cpu, version;
    CTransferOSBTLModeDlg::ParseOsFileName(c.name, cpu, version);
    EXPECT_EQ(cpu, c.cpu) << c.name;
    EXPECT_EQ(version, c.version) << c.name;
  }
}

// The name starts after the last separator of either kind. A path without any separator gives an
// empty name, as does one that ends in a separator.
TEST(BtlDialogNames, FileNameOfPath) {
  EXPECT_EQ(CTransferOSBTLModeDlg::GetFileNameOfPath("C:\\os\\a.s2"), "a.s2");
  EXPECT_EQ(CTransferOSBTLModeDlg::GetFileNameOfPath("C:\\os\\"), "");
  EXPECT_EQ(CTransferOSBTLModeDlg::GetFileNameOfPath("a.s2"), "");
  EXPECT_EQ(CTransferOSBTLModeDlg::GetFileNameOfPath("C:/os/a.s2"), "a.s2");
  EXPECT_EQ(CTransferOSBTLModeDlg::GetFileNameOfPath("C:\\os/sub\\a.s2"), "a.s2");
  EXPECT_EQ(CTransferOSBTLModeDlg::GetFileNameOfPath("/home/os/"), "");
}

// An OS file typed with "/" between its folders gives its CPU type and version as with "\\".
TEST_F(BtlDialog, APathTypedWithSlashesGivesTheCpuAndVersion) {
  TBtlSimConfig c;
  // Differs from the CPU in the file names, so "TQ739" can't come from the target.
  c.cpu = "RZ847";
  StartSim(c);
  const char* const paths[] = {"C:/os/TQ739_V25.s02", "/home/op/TQ739_V25.s02", "C:\\os/TQ739_V25.s02"};
  for (const char* path : paths) {
    CString cpu, version;
    RunDialog([&](HWND h, CTransferOSBTLModeDlg&) {
      QWidget* edit = wintest::WidgetOfWindow(::GetDlgItem(h, IDC_BTL_OS_FILE));
      ASSERT_NE(edit, nullptr);
      edit->setFocus();
      // Sends single key events to the edit widget, so the dialog sees the path grow as it would
      // for a user.
      QTest::keyClicks(edit, path);
      cpu = wintest::ControlText(h, IDC_BTL_CPU_TYPE);
      version = wintest::ControlText(h, IDC_BTL_OS_VERSION);
    });
    EXPECT_EQ(cpu, "TQ739") << path;
    EXPECT_EQ(version, "V2.52") << path;
  }
}

// An empty name means the number is unknown; GetCpuDisplayName then shows the number itself, as
// for "999".
CString NameOf(int n) { return n == 1234 ? CString("TQ739") : CString(); }

TEST(BtlDialogNames, CpuDisplayNameByModuleNumber) {
  SetBtlModuleNameLookup(&NameOf);
  EXPECT_EQ(CTransferOSBTLModeDlg::GetCpuDisplayName("1234"), "TQ739");
  EXPECT_EQ(CTransferOSBTLModeDlg::GetCpuDisplayName("999"), "999");
  EXPECT_EQ(CTransferOSBTLModeDlg::GetCpuDisplayName("RZ847"), "RZ847");
  EXPECT_EQ(CTransferOSBTLModeDlg::GetCpuDisplayName(""), "");
  // The lookup is shared by the whole program, so it is taken out again for later tests.
  SetBtlModuleNameLookup(nullptr);
}

}  // namespace
