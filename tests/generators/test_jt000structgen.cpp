// The PC-runtime structure generator with the runtime's stand-in programs: the checks of both
// modes, the module folders and their INDEX.TXT records, the clean step (a link is removed as a
// link), stopping a running runtime (by its stop program, else by ending each program, bounded),
// starting the loader, and a cancel while modules are copied.
#include <gtest/gtest.h>
#include <dirent.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "generators/jt000structgen.h"
#include "resources/resources.h"
#include "tests/generators/deploy_fixture.h"
#include "tests/support/testfolder.h"

extern char** environ;

namespace test_jt000structgen {

using namespace deploytest;

namespace {

const fs::path kSystemFiles = fs::path(PROJECT_BINARY_DIR) / "jt000" / "System";
const fs::path kGuard = fs::path(PROJECT_BINARY_DIR) / "bin" / "jt000guard";

std::string ExeOf(pid_t pid) {
  std::error_code ec;
  fs::path p = fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec);
  return ec ? "" : p.string();
}

// The processes whose program lies below the folder.
std::vector<pid_t> ProcessesIn(const fs::path& folder) {
  std::vector<pid_t> found;
  const std::string prefix = folder.string() + "/";
  for (const auto& e : fs::directory_iterator("/proc")) {
    const pid_t pid = static_cast<pid_t>(std::atoi(e.path().filename().c_str()));
    if (pid > 0 && ExeOf(pid).rfind(prefix, 0) == 0) found.push_back(pid);
  }
  return found;
}

bool RunsFrom(const fs::path& program) {
  for (pid_t pid : ProcessesIn(program.parent_path()))
    if (ExeOf(pid) == program.string()) return true;
  return false;
}

template <class Pred>
bool WaitFor(Pred pred, int ms = 5000) {
  for (int waited = 0; waited < ms; waited += 20) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return pred();
}

class JT000Generation : public ::testing::Test {
protected:
  void SetUp() override {
    InstallResources();
    setenv("QAPT_JT000_LOG", (Root() / "runtime.log").c_str(), 1);
    setenv("QAPT_JT000_GUARD", kGuard.c_str(), 1);
    unsetenv("QAPT_JT000_FAULT");
    fs::copy(kSystemFiles, Source(), fs::copy_options::recursive);
    for (const char* name : {"ram.qv", "rom.qv", "sysrom.qv", "dram.qv"}) Write(Root() / "mods" / name, name);
    m_Scanner.target.kind = DEPLOY_TARGET_PC_RUNTIME;
    m_Scanner.target.jt000SourcePath = Win(Source());
    m_Scanner.target.jt000Destination = Win(Target());
    m_Scanner.modules = {ListModule(Root() / "mods" / "ram.qv", DEPLOY_MEMORY_RAM),
                         ListModule(Root() / "mods" / "dram.qv", 1),
                         ListModule(Root() / "mods" / "rom.qv", DEPLOY_MEMORY_ROM),
                         ListModule(Root() / "mods" / "sysrom.qv", DEPLOY_MEMORY_SYSROM)};
  }
  void TearDown() override {
    // Whatever still runs from the test's folders ends with the test, the guards first.
    for (pid_t pid : ProcessesIn(kGuard.parent_path()))
      if (ExeOf(pid) == kGuard.string() && Read("/proc/" + std::to_string(pid) + "/cmdline").find(Root().string()) !=
                                               std::string::npos)
        kill(pid, SIGKILL);
    for (int round = 0; round < 3; ++round)
      for (pid_t pid : ProcessesIn(Root())) kill(pid, SIGKILL);
    unsetenv("QAPT_JT000_FAULT");
  }
  fs::path Root() const { return m_Dir.Host(); }
  fs::path Source() const { return Root() / "System"; }
  fs::path Target() const { return Root() / "rt"; }
  std::string Log() const { return Read(Root() / "runtime.log"); }

  void Prepare(CJT000StructureGenerator& g, int mode, int start = 0) {
    g.SetMode(mode);
    g.SetScanner(&m_Scanner);
    g.SetCommandListFile(Win(Root() / "list.xcl"));
    if (mode == JT000_MODE_UPDATE) {
      g.SetSourceFolder(Win(Source()));
      g.SetTargetFolder(Win(Target()));
    }
    g.SetStartFlag(start);
    g.SetKillWait(100, 5);
  }
  // Starts a program of the target as the runtime would run.
  void StartInTarget(const char* name, std::vector<std::string> args = {}) {
    const std::string program = (Target() / name).string();
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ), 0) << name;
    ASSERT_TRUE(WaitFor([&] { return RunsFrom(Target() / name); })) << name;
  }
  void InstallRuntime() {
    fs::copy(kSystemFiles, Target(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  }

  testsupport::TestFolder m_Dir{"qapt-jt"};
  FakeScanner m_Scanner;
};

TEST_F(JT000Generation, ChecksOfBothModesTouchNothing) {
  struct Case {
    const char* name;
    int mode;
    std::string source, target;
    int kind;
    const char* message;
    const char* unread = "";  // what the scanner could not read of the list
    BOOL missing = FALSE;
  } cases[] = {
      {"update without source", JT000_MODE_UPDATE, "", "", 1, "Kein Quellverzeichnis angegeben."},
      {"update with missing source", JT000_MODE_UPDATE, "C:\\no\\such\\dir", "x", 1, "ist nicht vorhanden"},
      {"update without target", JT000_MODE_UPDATE, "src", "", 1, "Kein Zielverzeichnis angegeben."},
      {"target of three characters", JT000_MODE_UPDATE, "src", "C:\\", 1, "muss mindestens ein Unterverzeichnis"},
      {"list without a JT000 line", JT000_MODE_CREATE_STRUCTURE, "", "", -1, "keine gültigen JT000 Angaben"},
      {"list whose source is missing", JT000_MODE_CREATE_STRUCTURE, "C:\\no\\such\\dir", "", 1, "ist nicht vorhanden"},
      // A structure without what the list names is never made: nothing is touched.
      {"list with an Include it cannot read", JT000_MODE_CREATE_STRUCTURE, "src", "x", 1,
       "Datei \"C:\\l\\gone.xcl\" nicht gefunden.", "Datei \"C:\\l\\gone.xcl\" nicht gefunden.", TRUE},
      {"list with a missing module, unnamed", JT000_MODE_CREATE_STRUCTURE, "src", "x", 1, "FEHLGESCHLAGEN", "", TRUE},
  };
  for (const Case& c : cases) {
    CJT000StructureGenerator g;
    m_Scanner.target.kind = c.kind;
    m_Scanner.unread = c.unread;
    m_Scanner.missing = c.missing;
    g.SetMode(c.mode);
    g.SetScanner(&m_Scanner);
    g.SetSourceFolder(c.source == "src" ? Win(Source()) : CString(c.source.c_str()));
    g.SetTargetFolder(c.target == "x" ? Win(Target()) : CString(c.target.c_str()));
    g.Run();
    EXPECT_NE(std::string(g.GetMessageText().GetString()).find(c.message), std::string::npos)
        << c.name << ": " << g.GetMessageText().GetString();
    EXPECT_FALSE(fs::exists(Target())) << c.name;
  }
}

TEST_F(JT000Generation, CreateStructureLaysOutModulesAndIndexes) {
  InstallRuntime();
  Write(Target() / "qvm" / "old.qv", "old");
  Write(Target() / "JT000old.txt", "old");
  Write(Target() / "keep.txt", "mine");
  Write(Root() / "elsewhere" / "precious.txt", "P");
  fs::create_directory_symlink(Root() / "elsewhere", Target() / "System");
  CJT000StructureGenerator g;
  Prepare(g, JT000_MODE_CREATE_STRUCTURE, 0);
  g.Run();
  ASSERT_STREQ(g.GetMessageText().GetString(), "");
  EXPECT_EQ(g.GetPosition(), 10000);
  EXPECT_TRUE(m_Scanner.lastIncludeRam);
  // RAM, ROM and SYSROM modules numbered from 2; another memory type takes no number.
  struct Row {
    const char* folder;
    const char* file;
    const char* content;
  } rows[] = {{"USERRAM", "00000002.qv", "ram.qv"}, {"USERROM", "00000003.qv", "rom.qv"}, {"SYSROM", "00000004.qv", "sysrom.qv"}};
  for (const Row& r : rows) {
    const fs::path folder = Target() / "RPSHD" / r.folder;
    EXPECT_EQ(Read(folder / r.file), r.content) << r.folder;
    std::string record(JT000_INDEX_RECORD_SIZE, '\0');
    std::memcpy(record.data(), r.file, std::strlen(r.file));
    record[38] = 'C';
    record[39] = '\r';
    record[40] = '\n';
    EXPECT_EQ(Read(folder / "INDEX.TXT"), record) << r.folder;
    EXPECT_EQ(Tree(folder).size(), 2u) << r.folder;
  }
  EXPECT_FALSE(fs::exists(Target() / "qvm"));
  EXPECT_FALSE(fs::exists(Target() / "JT000old.txt"));
  EXPECT_EQ(Read(Target() / "keep.txt"), "mine");
  EXPECT_EQ(Read(Root() / "elsewhere" / "precious.txt"), "P");
  EXPECT_FALSE(fs::is_symlink(Target() / "System"));
  EXPECT_TRUE(fs::exists(Target() / "jtrtk.dll"));
  EXPECT_TRUE(fs::exists(Target() / "jt000loader.exe"));
  // Start flag 0: nothing runs, and with nothing running the stop program was not started.
  EXPECT_TRUE(ProcessesIn(Target()).empty());
  EXPECT_EQ(Log().find("jt000stop"), std::string::npos);
}

TEST_F(JT000Generation, UpdateStopsTheRuntimeAndStartsTheLoaderWhateverTheStartFlag) {
  InstallRuntime();
  StartInTarget("jt000loader.exe", {"-s"});
  ASSERT_TRUE(WaitFor([&] { return RunsFrom(Target() / "JT000.exe"); }));
  // The runtime writes its start line once it runs: only then is the log cleared, so the log
  // below holds what the update started and ended, however late that line came.
  ASSERT_TRUE(WaitFor([&] { return Log().find("JT000.exe] in ") != std::string::npos; }, 30000)) << Log();
  fs::remove(Root() / "runtime.log");
  CJT000StructureGenerator g;
  Prepare(g, JT000_MODE_UPDATE, 0);
  g.Run();
  ASSERT_STREQ(g.GetMessageText().GetString(), "");
  const std::string target = Target().string();
  EXPECT_TRUE(WaitFor([&] { return Log().find("jt000loader.exe] [-s] in " + target + "\n") != std::string::npos; }));
  const std::string log = Log();
  EXPECT_NE(log.find("jt000stop.exe] in " + target + "\nended jt000loader.exe\nended JT000.exe"), std::string::npos)
      << log;
  EXPECT_TRUE(WaitFor([&] { return RunsFrom(Target() / "JT000.exe"); }));
}

TEST_F(JT000Generation, AStopProgramThatDoesNothingLeavesTheKillingToTheGenerator) {
  InstallRuntime();
  setenv("QAPT_JT000_FAULT", "stop-nothing", 1);
  StartInTarget("jt000loader.exe", {"-s"});
  StartInTarget("JT000Debug.exe");
  ASSERT_TRUE(WaitFor([&] { return RunsFrom(Target() / "JT000.exe"); }));
  CJT000StructureGenerator g;
  Prepare(g, JT000_MODE_CREATE_STRUCTURE, 0);
  g.Run();
  ASSERT_STREQ(g.GetMessageText().GetString(), "");
  EXPECT_NE(Log().find("did nothing"), std::string::npos);
  EXPECT_TRUE(WaitFor([&] { return ProcessesIn(Target()).empty(); }));
}

TEST_F(JT000Generation, ARestartingLoaderEndsTheRunAfterBoundedAttempts) {
  InstallRuntime();
  // The stop program ends nothing, so the loader is running when the generator first looks.
  setenv("QAPT_JT000_FAULT", "loader-restart,stop-nothing", 1);
  StartInTarget("jt000loader.exe", {"-s"});
  CJT000StructureGenerator g;
  Prepare(g, JT000_MODE_CREATE_STRUCTURE, 1);
  // Long enough for the guard to bring the loader back after each attempt on a busy machine.
  // A run that tried for ever would never return here: the test's own time-out catches it, so no
  // wall-clock bound is asserted (it would depend on the machine's load).
  g.SetKillWait(1500, 3);
  g.Run();
  EXPECT_NE(std::string(g.GetMessageText().GetString()).find("jt000loader.exe\" konnte nicht beendet werden"),
            std::string::npos)
      << g.GetMessageText().GetString();
  EXPECT_FALSE(fs::exists(Target() / "RPSHD"));
}

TEST_F(JT000Generation, ALoaderThatCannotBeStartedFailsTheRun) {
  CJT000StructureGenerator g;
  Prepare(g, JT000_MODE_CREATE_STRUCTURE, 1);
  fs::remove(Source() / "jt000loader.exe");
  g.Run();
  EXPECT_NE(std::string(g.GetMessageText().GetString()).find("konnte nicht gestartet werden"), std::string::npos)
      << g.GetMessageText().GetString();
}

TEST_F(JT000Generation, CancelWhileModulesAreCopiedLeavesTheRuntimeStopped) {
  CJT000StructureGenerator g;
  Prepare(g, JT000_MODE_CREATE_STRUCTURE, 1);
  // The list is read before the target is touched; the cancel comes after the first module is
  // copied (the second report of the modules' range: once before the first, once after it).
  int reports = 0;
  g.SetProgressCallback(
      [](void* data, int percent) {
        if (percent >= 30 && ++*static_cast<int*>(data) == 2) CancelJT000StructureGeneration();
      },
      &reports);
  g.Run();
  EXPECT_STREQ(g.GetMessageText().GetString(), "");
  EXPECT_TRUE(IsJT000StructureGenerationCancelled());
  EXPECT_TRUE(fs::exists(Target() / "RPSHD" / "USERROM" / "INDEX.TXT"));
  EXPECT_FALSE(fs::exists(Target() / "RPSHD" / "USERROM" / "00000003.qv"));
  EXPECT_TRUE(ProcessesIn(Target()).empty());
  EXPECT_EQ(Log().find("jt000loader"), std::string::npos);
  // The next run starts afresh.
  g.SetProgressCallback(nullptr, nullptr);
  g.Run();
  EXPECT_FALSE(IsJT000StructureGenerationCancelled());
  EXPECT_TRUE(WaitFor([&] { return RunsFrom(Target() / "jt000loader.exe"); }));
}

}  // namespace

}  // namespace test_jt000structgen
