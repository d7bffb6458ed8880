// The PC-runtime folder end to end: the program as a process builds it from a list's JT000
// "CreateStructure" line (system files and ROM, RAM and SYSROM modules) and starts the runtime,
// then updates it from a JT000 "Update" line. Both trees are compared with trees staged here;
// the stand-ins' log and the process list show that the loader starts with "-s" in the target,
// that the update runs the stop program and, when that ends nothing, ends the loader, the
// runtime and the debug runtime in that order, all of them.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>

#include "tests/app/run_program.h"
#include "tests/core/qvbuilder.h"

namespace test_jt000_endtoend {

using namespace apptest;

namespace {

std::string ExeOf(pid_t pid) {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec);
  return ec ? std::string() : exe.string();
}

// The running processes whose program lies in the folder.
std::vector<std::pair<pid_t, std::string>> ProcessesIn(const fs::path& folder) {
  std::vector<std::pair<pid_t, std::string>> found;
  const std::string prefix = folder.string() + "/";
  for (const auto& e : fs::directory_iterator("/proc")) {
    const pid_t pid = static_cast<pid_t>(std::atoi(e.path().filename().c_str()));
    const std::string exe = pid > 0 ? ExeOf(pid) : std::string();
    if (!exe.empty() && exe.rfind(prefix, 0) == 0) found.emplace_back(pid, fs::path(exe).filename().string());
  }
  return found;
}

template <class Pred>
bool WaitFor(Pred pred, int ms = 10000) {
  for (int waited = 0; waited < ms; waited += 20) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return pred();
}

std::string FilledModule(const char* name, uint8_t fill) {
  qvtest::ModuleSpec spec;
  spec.name = name;
  spec.sections = {qvtest::Bytes(40, fill)};
  const qvtest::Bytes b = qvtest::BuildModule(spec);
  return std::string(b.begin(), b.end());
}

// One record of a module folder's index: the file name in 38 bytes, 'C', CR LF.
std::string IndexRecord(const char* name) {
  std::string r(name);
  r.resize(38, '\0');
  return r + "C\r\n";
}

// The log of a one-line list that succeeds, the work folder as <DIR>.
std::string ExpectedLog(const std::string& list, const std::string& line) {
  return "ABLAUF GESTARTET: <TIME>\r\n1: @START@ \"<DIR>\\" + list + "\"\r\n2: " + line + "\r\n" + line +
         " ERFOLGREICH\r\n3: @END@ \"<DIR>\\" + list + "\"\r\nABLAUF FERTIG (ERFOLGREICH): <TIME>\r\n";
}

class PCRuntimeEndToEnd : public ::testing::Test {
protected:
  void SetUp() override {
    fs::copy(kSystemFiles, f.Work() / "System", fs::copy_options::recursive);
    WriteText(f.Work() / "rom.qv", FilledModule("ROMMOD", 0x11));
    WriteText(f.Work() / "ram.qv", FilledModule("RAMMOD", 0x22));
    WriteText(f.Work() / "sys.qv", FilledModule("SYSMOD", 0x33));
  }
  void TearDown() override {
    // The guards of the restarting-loader fault first (their command line names the loader), so
    // that no loader comes back.
    for (const auto& e : fs::directory_iterator("/proc")) {
      const pid_t pid = static_cast<pid_t>(std::atoi(e.path().filename().c_str()));
      if (pid <= 0 || ExeOf(pid).find("jt000guard") == std::string::npos) continue;
      std::string cmdline = ReadText(e.path() / "cmdline");
      if (cmdline.find(Target().string() + "/") != std::string::npos) kill(pid, SIGKILL);
    }
    for (const auto& [pid, name] : ProcessesIn(Target())) kill(pid, SIGKILL);
    if (m_Debug > 0) waitpid(m_Debug, nullptr, 0);
  }
  fs::path Target() const { return f.Work() / "rt"; }
  std::string Log() const { return ReadText(f.root / "runtime.log"); }
  RunResult RunList(const std::string& name, const std::string& list, const std::vector<std::string>& env = {}) const {
    WriteText(f.Work() / name, list);
    std::vector<std::string> all = {"QAPT_JT000_LOG=" + (f.root / "runtime.log").string()};
    all.insert(all.end(), env.begin(), env.end());
    return f.Run({"-silent", (f.Work() / name).string(), (f.Work() / (name + ".log")).string()}, all);
  }
  // The runtime folder: the system files, each module under its number in its memory's folder,
  // and each folder's index.
  void Stage(const fs::path& staged) const {
    fs::copy(kSystemFiles, staged, fs::copy_options::recursive);
    const struct {
      const char* folder;
      const char* source;
      const char* name;
    } modules[] = {{"USERROM", "rom.qv", "00000002.qv"}, {"USERRAM", "ram.qv", "00000003.qv"},
                   {"SYSROM", "sys.qv", "00000004.qv"}};
    for (const auto& m : modules) {
      fs::create_directories(staged / "RPSHD" / m.folder);
      fs::copy_file(f.Work() / m.source, staged / "RPSHD" / m.folder / m.name);
      WriteText(staged / "RPSHD" / m.folder / "INDEX.TXT", IndexRecord(m.name));
    }
  }
  std::string ModulesList() const {
    return "JT000 \"CreateStructure\", \"SourceFile='modules.xcl' SourcePath='System' DestinationPath='" +
           f.WindowsForm(Target()) + "' Start=1\"\r\nDownload \"rom.qv\", \"ROM\"\r\nDownload \"ram.qv\", \"RAM\"\r\n"
           "Download \"sys.qv\", \"SYSROM\"\r\n";
  }
  void ExpectSameTree(const fs::path& expected, const fs::path& actual) const {
    EXPECT_EQ(std::system(("diff -r '" + expected.string() + "' '" + actual.string() + "' >&2").c_str()), 0);
  }
  ProgramFolder f;
  pid_t m_Debug = 0;
};

TEST_F(PCRuntimeEndToEnd, CreateStructureThenUpdate) {
  const std::string target = f.WindowsForm(Target());
  // The modules come from a list of their own that targets the runtime, which the run only reads.
  WriteText(f.Work() / "modules.xcl", ModulesList());
  RunResult r = RunList("create.xcl", "JT000 \"CreateStructure\", \"SourceFile='modules.xcl' SourcePath='System' DestinationPath='" +
                                          target + "' Start=1\"\r\n");
  ASSERT_EQ(r.status, 0) << r.err << ReadText(f.Work() / "create.xcl.log");
  EXPECT_EQ(MaskLog(ReadText(f.Work() / "create.xcl.log"), f.WindowsForm(f.Work())),
            ExpectedLog("create.xcl", "JT000 \"CreateStructure\", \"SourceFile='modules.xcl' SourcePath='System' "
                                      "DestinationPath='<DIR>\\rt' Start=1\""));

  const fs::path staged = f.root / "staged";
  Stage(staged);
  ExpectSameTree(staged, Target());

  // The loader was started with "-s" in the target and started the runtime.
  const std::string loaderStart = "jt000loader.exe] [-s] in " + Target().string() + "\n";
  EXPECT_TRUE(WaitFor([&] { return Log().find(loaderStart) != std::string::npos; })) << Log();
  auto running = [&](const char* name) {
    for (const auto& p : ProcessesIn(Target()))
      if (p.second == name) return p.first;
    return pid_t(0);
  };
  ASSERT_TRUE(WaitFor([&] { return running("JT000.exe") != 0; }));
  // The debug runtime runs as well.
  std::string debug = (Target() / "JT000Debug.exe").string();
  char* argv[] = {debug.data(), nullptr};
  std::vector<std::string> env = {"QAPT_JT000_LOG=" + (f.root / "runtime.log").string()};
  std::vector<char*> ev;
  for (auto& e : env) ev.push_back(e.data());
  ev.push_back(nullptr);
  ASSERT_EQ(posix_spawn(&m_Debug, debug.c_str(), nullptr, nullptr, argv, ev.data()), 0);
  ASSERT_TRUE(WaitFor([&] { return running("JT000Debug.exe") != 0; }));
  const std::vector<std::pair<pid_t, std::string>> before = ProcessesIn(Target());
  ASSERT_EQ(before.size(), 3u);

  // Watch the three processes end, in order of their ending.
  std::atomic<bool> stop{false};
  std::vector<std::string> endings;
  std::thread watcher([&] {
    std::vector<bool> gone(before.size(), false);
    while (!stop && endings.size() < before.size()) {
      for (size_t i = 0; i < before.size(); ++i)
        if (!gone[i] && ExeOf(before[i].first).empty()) {
          gone[i] = true;
          endings.push_back(before[i].second);
        }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  fs::remove(f.root / "runtime.log");
  r = RunList("update.xcl", "JT000 \"Update\", \"SourcePath='System' DestinationPath='" + target + "' Start=1\"\r\n",
              {"QAPT_JT000_FAULT=stop-nothing"});
  stop = true;
  watcher.join();
  waitpid(m_Debug, nullptr, 0);
  m_Debug = 0;
  EXPECT_EQ(r.status, 0) << r.err << ReadText(f.Work() / "update.xcl.log");
  EXPECT_EQ(MaskLog(ReadText(f.Work() / "update.xcl.log"), f.WindowsForm(f.Work())),
            ExpectedLog("update.xcl", "JT000 \"Update\", \"SourcePath='System' DestinationPath='<DIR>\\rt' Start=1\""));
  EXPECT_NE(Log().find("jt000stop.exe] in " + Target().string() + "\ndid nothing"), std::string::npos) << Log();
  EXPECT_EQ(endings, (std::vector<std::string>{"jt000loader.exe", "JT000.exe", "JT000Debug.exe"}));

  // The update leaves the system files alone (the module folders are cleaned) and starts the
  // runtime again.
  fs::remove_all(staged / "RPSHD");
  ExpectSameTree(staged, Target());
  EXPECT_TRUE(WaitFor([&] { return Log().find(loaderStart) != std::string::npos; })) << Log();
}

}  // namespace

namespace {

// "-GenerateCF" on a list that targets the PC runtime builds the same folder, with nobody at the
// screen, and exits 0.
TEST_F(PCRuntimeEndToEnd, GenerateCFBuildsTheSameTree) {
  WriteText(f.Work() / "modules.xcl", ModulesList());
  RunResult r = f.Run({"-GenerateCF", (f.Work() / "modules.xcl").string()},
                      {"QAPT_JT000_LOG=" + (f.root / "runtime.log").string()});
  EXPECT_EQ(r.status, 0) << r.err;
  // The list goes to the head of the recent files, as a batch run's does.
  const std::string ini = ReadText(f.root / "cfg" / "QV" / "QAPTransfer" / "QAPTransfer.ini");
  EXPECT_NE(ini.find("FileName1=" + f.WindowsForm(f.Work() / "modules.xcl") + "\r\n"), std::string::npos) << ini;
  Stage(f.root / "staged");
  ExpectSameTree(f.root / "staged", Target());
  EXPECT_TRUE(WaitFor([&] {
    return Log().find("jt000loader.exe] [-s] in " + Target().string() + "\n") != std::string::npos;
  })) << Log();
}

}  // namespace

namespace {

// A loader that comes back each time it is ended fails the JT000 line after the bounded attempts,
// with the text naming it, and the run does not exit 0.
TEST_F(PCRuntimeEndToEnd, ARestartingLoaderFailsTheLine) {
  const std::string line = "JT000 \"Update\", \"SourcePath='System' DestinationPath='" + f.WindowsForm(Target()) +
                           "' Start=0\"\r\n";
  RunResult r = RunList("update.xcl", line + line,
                        {"QAPT_JT000_FAULT=loader-restart,stop-nothing",
                         "QAPT_JT000_GUARD=" + std::string(PROJECT_BINARY_DIR) + "/bin/jt000guard"});
  const std::string log = ReadText(f.Work() / "update.xcl.log");
  EXPECT_NE(r.status, 0) << log;
  EXPECT_NE(log.find("jt000loader.exe\" konnte nicht beendet werden."), std::string::npos) << log << r.err;
}

// System files of which two names differ only in case: the runtime's folder holds one of them, so
// both lines fail naming both before the target is touched (an earlier runtime's file stays).
TEST_F(PCRuntimeEndToEnd, SystemFilesWithNamesThatDifferOnlyInCaseFailBeforeTheTargetIsTouched) {
  WriteText(f.Work() / "System" / "Dup.cfg", "one");
  WriteText(f.Work() / "System" / "DUP.CFG", "two");
  fs::create_directories(Target());
  WriteText(Target() / "JT000.old", "earlier");
  WriteText(f.Work() / "modules.xcl", ModulesList());
  const std::string target = f.WindowsForm(Target());
  for (const std::string& line :
       {"JT000 \"Update\", \"SourcePath='System' DestinationPath='" + target + "' Start=0\"",
        "JT000 \"CreateStructure\", \"SourceFile='modules.xcl' SourcePath='System' DestinationPath='" + target +
            "' Start=0\""}) {
    SCOPED_TRACE(line);
    const RunResult r = RunList("case.xcl", line + "\r\n");
    const std::string log = MaskLog(ReadText(f.Work() / "case.xcl.log"), f.WindowsForm(f.Work()));
    EXPECT_NE(r.status, 0) << log;
    EXPECT_NE(log.find("Die Namen \"<DIR>\\System\\DUP.CFG\" und \"<DIR>\\System\\Dup.cfg\" unterscheiden sich nur in "
                       "der Groß-/Kleinschreibung"),
              std::string::npos)
        << log;
    EXPECT_EQ(ReadText(Target() / "JT000.old"), "earlier");
    EXPECT_FALSE(fs::exists(Target() / "DUP.CFG"));
  }
}

}  // namespace

}  // namespace test_jt000_endtoend
