// JTUpdateFileGenerate inside a run: a stop while the tool does not end ends the tool and the run
// (28331), writes no success line and leaves no scratch folder; missing inputs are each reported.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "core/globals.h"
#include "core/process.h"
#include "engine/run/rundlg.h"
#include "outside/qapcom/qapsim.h"
#include "platform/paths.h"
#include "platform/win/seams.h"
#include "tests/compactflash/updatebuilder.h"
#include "tests/engine/run_support.h"

namespace fs = std::filesystem;

namespace {

// Joins the rows into one text, for failure messages and for searches that do not depend on the
// row.
std::string AllRows(const TRunOutcome& o) {
  std::string all;
  for (const auto& r : o.rows) all += r + "\n";
  return all;
}

// Moves the temporary folder, the registry and the simulator's state into the test's own folder,
// so a run neither sees nor leaves anything outside it. TearDown puts the globals and variables
// back.
class JTUpdateRun : public ::testing::Test {
protected:
  void SetUp() override {
    FixTestClock();
    wintest::ClearResponders();
    savedBin = g_BinDirectory;
    g_BinDirectory = HostToWindowsPath((std::string(PROJECT_BINARY_DIR) + "/bin").c_str());
    // Writing a file and removing it leaves an empty folder, which the stop test later expects to
    // find empty again.
    folder.Write("tmp/.keep", "");
    fs::remove(folder.Host() + "/tmp/.keep");
    // An unset variable is kept as an empty text, and TearDown then removes it again instead of
    // setting it to nothing.
    savedTmp = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
    setenv("TMPDIR", (folder.Host() + "/tmp").c_str(), 1);
    setenv("QAPT_REGISTRY_DIR", (folder.Host() + "/reg").c_str(), 1);
    QapSim::SetStateDirectory(folder.Host() + "/state");
    folder.Write("os.s3", "S00600004844521B\r\nS107000001020304EE\r\nS9030000FC\r\n");
    const qvtest::Bytes module = updtest::Module("A", 32);
    folder.Write("a.qv", std::string(module.begin(), module.end()));
  }
  void TearDown() override {
    // Set by the stop test alone; removing a variable that is not set does no harm.
    unsetenv("QAPT_SYSGEN_FAULT");
    unsetenv("QAPT_REGISTRY_DIR");
    if (savedTmp.empty())
      unsetenv("TMPDIR");
    else
      setenv("TMPDIR", savedTmp.c_str(), 1);
    g_BinDirectory = savedBin;
    QapSim::ResetStations();
    wintest::ClearResponders();
    ReleaseTestClock();
  }
  TestFolder folder;
  CString savedBin;
  std::string savedTmp;
};

// Presses Stop once the tool runs.
void PressStopWhileTheToolRuns(void* dlgPtr, void* data) {
  CRunDlg* dlg = static_cast<CRunDlg*>(dlgPtr);
  TStopState* state = static_cast<TStopState*>(data);
  // Waits until the dialog has its manager and a tool process is registered; a press before that
  // would stop the run without testing the end of the tool. The flag limits it to one press.
  if (state->pressed || !dlg->m_Manager || !g_RunningProcess.load()) return;
  // Set before the press, so a further call made during the press returns at once.
  state->pressed = true;
  wintest::PressButton(dlg->GetSafeHwnd(), IDCANCEL);
}

// The fault setting keeps the tool from ending, so the stop surely meets it at work. The SetVar
// line behind it must not show up in the rows, as the run ends with the stopped line.
TEST_F(JTUpdateRun, StopEndsTheToolAndTheRun) {
  setenv("QAPT_SYSGEN_FAULT", "qvsysgen:hang", 1);
  folder.Write("top.xcl",
               "JTUpdateFileGenerate \"os.s3\", \"upd.qv\", \"a.qv\"\r\nSetVar \"Danach\", \"1\"\r\n");
  TStopState state;
  TRunOptions options;
  TRunOutcome o = RunListFile(folder.WinPath("top.xcl"), "Log.txt", options, &PressStopWhileTheToolRuns, &state);
  EXPECT_TRUE(state.pressed);
  EXPECT_EQ(o.exitCode, 28331) << AllRows(o);
  EXPECT_EQ(g_RunningProcess.load(), nullptr);
  for (const auto& row : o.rows) {
    EXPECT_EQ(row.find("ERFOLGREICH"), std::string::npos) << row;
    EXPECT_EQ(row.find("SetVar"), std::string::npos) << row;
  }
  EXPECT_TRUE(fs::is_empty(folder.Host() + "/tmp")) << "scratch folder left";
  EXPECT_FALSE(fs::exists(folder.Host() + "/upd.qv"));
}

// One line names two missing files, the base file and the second module, and both must be
// reported, not just the first. OnErrorResume precedes it in the list.
TEST_F(JTUpdateRun, EachMissingInputIsReported) {
  folder.Write("top.xcl", "OnErrorResume\r\nJTUpdateFileGenerate \"none.s3\", \"upd.qv\", \"a.qv| gone.qv |\"\r\n");
  TRunOptions options;
  TRunOutcome o = RunListFile(folder.WinPath("top.xcl"), "Log.txt", options);
  const std::string rows = AllRows(o);
  for (const char* name : {"none.s3", "gone.qv"}) {
    // The text carries the full path, and gone.qv appears without the blank that stands before it
    // in the list.
    const std::string line = "Datei \"" + std::string(folder.WinPath(name)) + "\" nicht gefunden.";
    EXPECT_NE(rows.find(line), std::string::npos) << line << "\n" << rows;
  }
  // a.qv was written by SetUp, so it must not be named among the missing ones.
  EXPECT_EQ(rows.find("a.qv\" nicht gefunden"), std::string::npos) << rows;
  EXPECT_EQ(rows.find("JTUpdateFileGenerate \"none.s3\", \"upd.qv\", \"a.qv| gone.qv |\" ERFOLGREICH"),
            std::string::npos);
  EXPECT_FALSE(fs::exists(folder.Host() + "/upd.qv"));
}

}  // namespace
