// The options dialog: values read and written through the settings, the range checks, the
// log-file name against other running instances, a refused write; OK, Apply and Cancel scripted.
#include <sys/stat.h>

#include "app/optionsdlg.h"
#include "core/sharedloglist.h"
#include "resources/dlg_options.h"
#include "tests/app/shell_fixture.h"

namespace test_shell_options {

using namespace shelltest;

namespace {

std::string Ini(const ShellFixture& f) { return ReadText(f.folder.root / "cfg" / "QV" / "QAPTransfer" / "QAPTransfer.ini"); }

struct OptionsRun {
  int result = 0;
  std::vector<CString> boxes;
};

// Opens the dialog, types the values into the general page and presses OK (then Cancel when the
// dialog stays open).
OptionsRun RunOptions(const char* timeout, const char* retry, const char* logName) {
  wintest::ClearRecords();
  std::string t = timeout, r = retry, l = logName ? logName : "";
  bool setLog = logName != nullptr;
  wintest::RespondToDialog(IDD_OPTIONS, [t, r, l, setLog](HWND dlg) {
    HWND sheet = nullptr;
    // The general page is the sheet's first page: find it as the parent of the Timeout edit.
    CWnd* d = CWnd::FromHandle(dlg);
    (void)d;
    auto* opts = dynamic_cast<COptionsDlg*>(CWnd::FromHandlePermanent(dlg));
    ASSERT_TRUE(opts);
    HWND page = opts->m_General.m_hWnd;
    (void)sheet;
    wintest::TypeText(page, IDC_OPT_TIMEOUT, t.c_str());
    wintest::TypeText(page, IDC_OPT_RETRY, r.c_str());
    if (setLog) wintest::TypeText(page, IDC_OPT_LOG_NAME, l.c_str());
    size_t before = wintest::MessageBoxes().size();
    wintest::PressButton(dlg, IDOK);
    // A refused OK showed its message and left the dialog open.
    if (wintest::MessageBoxes().size() > before) wintest::PressButton(dlg, IDCANCEL);
  }, 1);
  COptionsDlg dlg;
  OptionsRun run;
  run.result = static_cast<int>(dlg.DoModal());
  for (const auto& b : wintest::MessageBoxes()) run.boxes.push_back(b.text);
  return run;
}

TEST(ShellOptions, RangeChecksAndNumbers) {
  struct Case {
    const char* name;
    const char* timeout;
    const char* retry;
    int result;
    UINT message;  // 0: none
    const char* storedTimeout;
  };
  const Case cases[] = {
      {"0 and 3600 are taken", "0", "3600", IDOK, 0, "TimeOut=0"},
      {"3600", "3600", "0", IDOK, 0, "TimeOut=3600"},
      {"3601 is refused", "3601", "0", IDCANCEL, 32813, nullptr},
      {"-1 is refused", "-1", "0", IDCANCEL, 32813, nullptr},
      {"retry 3601 is refused", "10", "3601", IDCANCEL, 32814, nullptr},
      // The platform's message, then the save goes on with the previous value (the script closes
      // the dialog after any message, so the result is Cancel; the write happened before).
      {"not a number keeps the previous value", "abc", "0", IDCANCEL, 61712, "TimeOut=60"},
  };
  for (const Case& c : cases) {
    ShellFixture f;
    OptionsRun run = RunOptions(c.timeout, c.retry, nullptr);
    EXPECT_EQ(run.result, c.result) << c.name;
    if (c.message) {
      CString want;
      want.LoadString(c.message);
      bool seen = false;
      for (const auto& b : run.boxes) seen = seen || b == want || (c.message == 61712 && !b.IsEmpty());
      EXPECT_TRUE(seen) << c.name;
    } else {
      EXPECT_TRUE(run.boxes.empty()) << c.name << ": " << (run.boxes.empty() ? "" : run.boxes[0].GetString());
    }
    if (c.storedTimeout)
      EXPECT_NE(Ini(f).find(c.storedTimeout), std::string::npos) << c.name;
    else
      EXPECT_EQ(Ini(f).find("[OptionsGeneral]"), std::string::npos) << c.name << ": nothing is written";
  }
}

TEST(ShellOptions, LogFileNameAgainstOtherInstances) {
  ShellFixture f;
  CSharedLogFileList list("QAPT_TEST_OPTIONS_LOGS");
  // The program's own list: this instance's name and another instance's name are registered.
  g_SharedLogFileList.Open();
  char own[260], other[260];
  snprintf(own, sizeof own, "%s", f.Win("Log.txt").c_str());
  snprintf(other, sizeof other, "%s", f.Win("Andere.txt").c_str());
  ASSERT_TRUE(g_SharedLogFileList.AddUnique(own));
  ASSERT_TRUE(g_SharedLogFileList.AddUnique(other));
  CString savedLog = g_LogFileName;
  g_LogFileName = own;
  // Another instance's name: 298, nothing written.
  OptionsRun run = RunOptions("60", "0", other);
  EXPECT_EQ(run.result, IDCANCEL);
  ASSERT_FALSE(run.boxes.empty());
  EXPECT_NE(run.boxes[0].Find("wird bereits von einer anderen QAP Transfer Instanz verwendet"), -1);
  // Its own name in other letters: accepted without a check, the name stays.
  std::string ownUpper = f.Win("LOG.TXT");
  run = RunOptions("60", "0", ownUpper.c_str());
  EXPECT_EQ(run.result, IDOK);
  EXPECT_EQ(std::string(g_LogFileName.GetString()), own);
  // An empty name is the base folder's Log.txt, absolute; a new name replaces this instance's entry.
  run = RunOptions("60", "0", "Neu.txt");
  EXPECT_EQ(run.result, IDOK);
  EXPECT_EQ(std::string(g_LogFileName.GetString()), f.Win("Neu.txt"));
  EXPECT_TRUE(g_SharedLogFileList.Contains(f.Win("Neu.txt").c_str()));
  EXPECT_FALSE(g_SharedLogFileList.Contains(own));
  EXPECT_NE(Ini(f).find("LogFileName=" + f.Win("Neu.txt")), std::string::npos);
  g_SharedLogFileList.Remove(f.Win("Neu.txt").c_str());
  g_SharedLogFileList.Remove(other);
  g_LogFileName = savedLog;
}

TEST(ShellOptions, EmptyNameAndReadOnlySettings) {
  ShellFixture f;
  CString savedLog = g_LogFileName;
  g_LogFileName = f.Win("Log.txt").c_str();
  OptionsRun run = RunOptions("60", "0", "");
  EXPECT_EQ(run.result, IDOK);
  EXPECT_NE(Ini(f).find("LogFileName=" + f.Win("Log.txt")), std::string::npos);
  // A settings file that cannot be written: 159 with its path, the dialog stays open.
  fs::path ini = f.folder.root / "cfg" / "QV" / "QAPTransfer" / "QAPTransfer.ini";
  chmod(ini.c_str(), 0444);
  run = RunOptions("30", "0", nullptr);
  EXPECT_EQ(run.result, IDCANCEL);
  ASSERT_FALSE(run.boxes.empty());
  EXPECT_NE(run.boxes[0].Find("schreibgesch\xC3\xBCtzt"), -1);
  chmod(ini.c_str(), 0644);
  g_LogFileName = savedLog;
}

TEST(ShellOptions, CreateLogFileGreysItsFieldsAndCancelWritesNothing) {
  ShellFixture f;
  bool nameEnabledAfter = true;
  wintest::RespondToDialog(IDD_OPTIONS, [&](HWND dlg) {
    auto* opts = dynamic_cast<COptionsDlg*>(CWnd::FromHandlePermanent(dlg));
    ASSERT_TRUE(opts);
    HWND page = opts->m_General.m_hWnd;
    EXPECT_FALSE(wintest::ControlEnabled(dlg, IDC_OPTIONS_APPLY));
    wintest::SetCheck(page, IDC_OPT_CREATE_LOG, 1);
    wintest::SetCheck(page, IDC_OPT_CREATE_LOG, 0);
    nameEnabledAfter = wintest::ControlEnabled(page, IDC_OPT_LOG_NAME) || wintest::ControlEnabled(page, IDC_OPT_BROWSE) ||
                       wintest::ControlEnabled(page, IDC_OPT_OVERWRITE_LOG);
    EXPECT_TRUE(wintest::ControlEnabled(dlg, IDC_OPTIONS_APPLY));
    wintest::PressButton(dlg, IDCANCEL);
  }, 1);
  COptionsDlg dlg;
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  EXPECT_FALSE(nameEnabledAfter);
  EXPECT_EQ(Ini(f).find("[OptionsGeneral]"), std::string::npos);
}

}  // namespace

}  // namespace test_shell_options
