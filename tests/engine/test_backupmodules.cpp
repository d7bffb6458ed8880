// BackupModules against the simulated controller: the saved modules and lists, the round trip
// through the restore list, and the failures that must fail the line.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "core/globals.h"
#include "engine/commands/ctrlstate.h"
#include "engine/run/ilmanager.h"
#include "engine/run/rundlg.h"
#include "outside/qapcom/qapsim.h"
#include "platform/win/seams.h"
#include "tests/engine/run_support.h"
#include "tests/outside/qapsim_fixture.h"

namespace fs = std::filesystem;

namespace {

struct TModuleSpec {
  const char* name;
  const char* memory;  // Download word
  BYTE type;
};

// Saved kinds in every memory the restore order treats apart, and one module of the system RAM,
// which is not saved.
const TModuleSpec kModules[] = {
    {"MAIN", "RAM", 17},     {"LIB1", "ROM", 38},  {"RETAIN", "FIXRAM", 65}, {"CARDX", "MEMCARD", 65},
    {"DRA", "DRAM", 65},     {"DRB", "DRAM", 65},  {"SYSX", "SYSRAM", 17},  {"$$sysconf", "ROM", 129},
};

std::vector<std::string> SortedLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) lines.push_back(line);
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

std::string Rows(const TRunOutcome& o) { return Dump(o); }

class BackupModulesTest : public ::testing::Test {
protected:
  void SetUp() override {
    FixTestClock();
    wintest::ClearResponders();
    previousState = QapSim::GetStateDirectory();
    QapSim::ResetStations();
    // Short restarts; the station's only task is the module MAIN, so every listed module is a
    // module file.
    ASSERT_EQ(QapSim::LoadStationText("[station S1]\nrestart = 20\ntask = MAIN\nvariable = gx i16 1\n"), 0);
    Wipe("state1");
    g_BackupModulesEnabled = TRUE;
  }
  void TearDown() override {
    g_BackupModulesEnabled = FALSE;
    QapSim::ResetStations();
    QapSim::SetStateDirectory(previousState);
    wintest::ClearResponders();
    ReleaseTestClock();
    g_StartMode = START_INTERACTIVE;
  }
  // A controller with no modules: a fresh module store.
  void Wipe(const std::string& name) {
    fs::create_directories(folder.Host() + "/" + name);
    QapSim::SetStateDirectory(folder.Host() + "/" + name);
  }
  TRunOutcome Run(const std::string& list, const std::string& file = "list.xcl") {
    folder.Write(file, list);
    TRunOptions options;
    return RunListFile(folder.WinPath(file), "Log.txt", options);
  }
  // Downloads the modules (files src/<name>.qv) and returns the controller's module list.
  std::string Load(const TModuleSpec* modules, size_t count) {
    std::string list = kConnection;
    for (size_t i = 0; i < count; ++i) {
      std::vector<BYTE> bytes = simtest::MakeModuleFile(modules[i].name, modules[i].type, 1, BYTE(i), 40 + 13 * i);
      folder.Write(std::string("src/") + modules[i].name + ".qv", std::string(bytes.begin(), bytes.end()));
      list += std::string("Download \"src\\") + modules[i].name + ".qv\", \"" + modules[i].memory + "\"\r\n";
    }
    list += "ModuleList \"loaded.txt\"\r\n";
    TRunOutcome o = Run(list, "load.xcl");
    EXPECT_EQ(o.exitCode, 0) << Rows(o);
    return folder.Read("loaded.txt");
  }
  std::string previousState;
  TestFolder folder;
};

TEST_F(BackupModulesTest, RestoreListBringsBackTheSavedModules) {
  std::string before = Load(kModules, sizeof kModules / sizeof kModules[0]);
  ASSERT_NE(before.find("SYSX"), std::string::npos) << before;

  TRunOutcome o = Run(std::string(kConnection) +
                      "BackupModules \"bk\", \"Upload=1 BackupFile='backup.xcl' RestoreFile='restore.xcl'\"\r\n");
  ASSERT_EQ(o.exitCode, 0) << Rows(o);
  EXPECT_TRUE(HasRow(o, "Modulinformationen ermitteln...")) << Rows(o);
  EXPECT_TRUE(HasRow(o, "Modul MAIN wird geladen...")) << Rows(o);
  EXPECT_TRUE(HasRow(o, "Modul sysconf wird geladen...")) << Rows(o);
  // Every saved module's file is the module as the controller holds it; SYSX is not saved.
  for (const TModuleSpec& m : kModules) {
    std::string saved = folder.Read(std::string("bk/") + (m.type == 129 ? "sysconf" : m.name) + ".qv");
    if (std::string(m.memory) == "SYSRAM") {
      EXPECT_TRUE(saved.empty()) << m.name;
    } else {
      EXPECT_EQ(saved, folder.Read(std::string("src/") + m.name + ".qv")) << m.name;
    }
  }
  std::string restore = folder.Read("bk/restore.xcl");
  EXPECT_EQ(restore.rfind("Connection \"/IF=COM1 /BD=57600\", \"/CN=1\", \"WT=10\"\r\nDiagnose\r\n", 0), 0u) << restore;
  EXPECT_NE(restore.find("Coldstart\r\nDownload \".\\sysconf.qv\", \"ROM\"\r\nColdstart\r\nStop\r\n"),
            std::string::npos)
      << restore;
  EXPECT_NE(restore.find("Warmstart\r\nDownload \".\\DRA.qv\", \"DRAM\"\r\nDownload \".\\DRB.qv\", \"DRAM\"\r\n"),
            std::string::npos)
      << restore;

  // A wiped controller gets its modules back from the restore list, which the program runs.
  Wipe("state2");
  TRunOutcome r = RunListFile(folder.WinPath("bk/restore.xcl"), "Log.txt", TRunOptions());
  ASSERT_EQ(r.exitCode, 0) << Rows(r);
  Run(std::string(kConnection) + "ModuleList \"after.txt\"\r\n");
  std::vector<std::string> expected;
  for (const std::string& line : SortedLines(before))
    if (line.find("SYSX") == std::string::npos) expected.push_back(line);
  EXPECT_EQ(SortedLines(folder.Read("after.txt")), expected);

  // The backup list saves the same modules again.
  fs::remove_all(folder.Host() + "/bk/MAIN.qv");
  TRunOutcome b = RunListFile(folder.WinPath("bk/backup.xcl"), "Log.txt", TRunOptions());
  ASSERT_EQ(b.exitCode, 0) << Rows(b);
  EXPECT_EQ(folder.Read("bk/MAIN.qv"), folder.Read("src/MAIN.qv"));
}

// A station's tasks without modules of their own (as the built-in station's) stand in its module
// list; their modules are saved and restored like the downloaded ones, and the written lists run
// through the program.
TEST_F(BackupModulesTest, TheStationsTasksAreSavedAndRestored) {
  ASSERT_EQ(QapSim::LoadStationText("[station S1]\nrestart = 20\ntask = MAINTASK\ntask = CYCLIC10\n"), 0);
  const TModuleSpec mine[] = {{"APP", "RAM", 65}, {"LIBA", "ROM", 38}};
  std::string before = Load(mine, 2);
  for (const char* name : {"APP", "LIBA", "MAINTASK", "CYCLIC10"})
    ASSERT_NE(before.find(name), std::string::npos) << name << "\n" << before;

  TRunOutcome o = Run(std::string(kConnection) +
                      "BackupModules \"bk\", \"Upload=1 BackupFile='backup.xcl' RestoreFile='restore.xcl'\"\r\n");
  ASSERT_EQ(o.exitCode, 0) << Rows(o);
  const std::string backup = folder.Read("bk/backup.xcl"), restore = folder.Read("bk/restore.xcl");
  for (const char* name : {"APP", "LIBA", "MAINTASK", "CYCLIC10"}) {
    EXPECT_NE(backup.find(std::string("Upload \"") + name + "\""), std::string::npos) << name << "\n" << backup;
    EXPECT_NE(restore.find(std::string("Download \".\\") + name + ".qv\""), std::string::npos) << name << "\n" << restore;
    EXPECT_TRUE(fs::is_regular_file(folder.Host() + "/bk/" + name + ".qv")) << name;
  }

  // The backup list uploads them again; the restore list brings them onto a wiped controller.
  fs::remove(folder.Host() + "/bk/MAINTASK.qv");
  TRunOutcome b = RunListFile(folder.WinPath("bk/backup.xcl"), "Log.txt", TRunOptions());
  ASSERT_EQ(b.exitCode, 0) << Rows(b);
  EXPECT_TRUE(fs::is_regular_file(folder.Host() + "/bk/MAINTASK.qv"));
  Wipe("state2");
  TRunOutcome r = RunListFile(folder.WinPath("bk/restore.xcl"), "Log.txt", TRunOptions());
  ASSERT_EQ(r.exitCode, 0) << Rows(r);
  Run(std::string(kConnection) + "ModuleList \"after.txt\"\r\n");
  EXPECT_EQ(SortedLines(folder.Read("after.txt")), SortedLines(before));
}

TEST_F(BackupModulesTest, WithoutUploadOnlyTheListsAreWritten) {
  const TModuleSpec one[] = {{"MAIN", "RAM", 17}};
  Load(one, 1);
  TRunOutcome o = Run(std::string(kConnection) + "BackupModules \"bk\", \"RestoreFile='r.xcl'\"\r\n");
  ASSERT_EQ(o.exitCode, 0) << Rows(o);
  EXPECT_FALSE(fs::exists(folder.Host() + "/bk/MAIN.qv"));
  EXPECT_FALSE(HasRow(o, "Modul MAIN wird geladen..."));
  EXPECT_NE(folder.Read("bk/r.xcl").find("Download \".\\MAIN.qv\", \"RAM\"\r\n"), std::string::npos);
}

TEST_F(BackupModulesTest, FailuresFailTheLine) {
  const TModuleSpec one[] = {{"MAIN", "RAM", 17}};
  Load(one, 1);
  struct Case {
    const char* what;
    const char* folder;
    std::string options;
    void (*prepare)(const TestFolder&);
  };
  const Case cases[] = {
      // The restore list's folder does not exist: the list cannot be written.
      {"list not written", "bk1", "Upload=1 RestoreFile='nichtda\\r.xcl'", nullptr},
      // The module file cannot be written: a folder stands in its place.
      {"module file not written", "bk2", "Upload=1",
       [](const TestFolder& f) { fs::create_directories(f.Host() + "/bk2/MAIN.qv"); }},
  };
  for (const Case& c : cases) {
    if (c.prepare) c.prepare(folder);
    TRunOutcome o = Run(std::string(kConnection) + "OnErrorResume\r\nBackupModules \"" + c.folder + "\", \"" +
                        c.options + "\"\r\n");
    EXPECT_NE(o.exitCode, 0) << c.what << "\n" << Rows(o);
    EXPECT_TRUE(std::any_of(o.rows.begin(), o.rows.end(),
                            [](const std::string& r) { return r.find("BackupModules FEHLGESCHLAGEN") != std::string::npos; }))
        << c.what << "\n" << Rows(o);
  }
}

// Presses Stop once the first module is being saved (its upload is never answered).
void PressStopDuringUpload(void* dlgPtr, void* data) {
  CRunDlg* dlg = static_cast<CRunDlg*>(dlgPtr);
  TStopState* state = static_cast<TStopState*>(data);
  if (state->pressed || !dlg->m_Manager) return;
  const CStringArray& rows = dlg->m_Manager->GetOutputLines();
  for (int i = 0; i < rows.GetSize(); ++i) {
    if (rows[i] == CString("Modul MAIN wird geladen...")) {
      state->pressed = true;
      wintest::PressButton(dlg->GetSafeHwnd(), IDCANCEL);
      return;
    }
  }
}

TEST_F(BackupModulesTest, StopWhileAModuleIsSavedEndsTheRun) {
  const TModuleSpec two[] = {{"MAIN", "RAM", 17}, {"LIB1", "ROM", 38}};
  Load(two, 2);
  QapSim::SetNeverAnswer(26);  // the upload of a module
  folder.Write("list.xcl", std::string(kConnection) + "BackupModules \"bk\", \"Upload=1\"\r\n");
  TStopState state;
  TRunOutcome o = RunListFile(folder.WinPath("list.xcl"), "Log.txt", TRunOptions(), &PressStopDuringUpload, &state);
  EXPECT_TRUE(state.pressed);
  EXPECT_EQ(o.exitCode, 28331) << Rows(o);
  EXPECT_EQ(o.rows.back(), "ABLAUF ABGEBROCHEN: 07-03-2026, 09:05:04");
  for (const auto& row : o.rows) {
    EXPECT_EQ(row.find("LIB1 wird geladen"), std::string::npos) << Rows(o);
    EXPECT_EQ(row.find("BackupModules ERFOLGREICH"), std::string::npos) << Rows(o);
    EXPECT_EQ(row.find("BackupModules FEHLGESCHLAGEN"), std::string::npos) << Rows(o);
  }
}

}  // namespace
