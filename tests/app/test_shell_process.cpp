// The real program in interactive mode as a process: its window is found by class through the
// published-window registry, shows the list's title and ends on the close request with status 0;
// the list it opened is the first recent file by its absolute path. A missing list is reported.
#include <signal.h>

#include <thread>

#include "platform/topwindows.h"
#include "tests/app/shell_fixture.h"
#include "tests/support/filekinds.h"

namespace test_shell_process {

using namespace shelltest;

namespace {

// Starts the program without waiting (offscreen, settings and simulator state in the folder).
pid_t StartProgram(const ProgramFolder& folder, const std::vector<std::string>& args, const fs::path& workDir) {
  std::string program = std::string(PROJECT_BINARY_DIR) + "/bin/qaptransfer";
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string v = *e;
    if (v.rfind("XDG_CONFIG_HOME=", 0) == 0 || v.rfind("QT_QPA_PLATFORM=", 0) == 0 || v.rfind("QAPCOM_", 0) == 0) continue;
    env.push_back(v);
  }
  env.push_back("QT_QPA_PLATFORM=offscreen");
  env.push_back("XDG_CONFIG_HOME=" + (folder.root / "cfg").string());
  env.push_back("QAPCOM_STATE_DIR=" + (folder.root / "state").string());
  std::vector<std::string> argv = {program};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> av, ev;
  for (auto& a : argv) av.push_back(a.data());
  av.push_back(nullptr);
  for (auto& e : env) ev.push_back(e.data());
  ev.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 2, (folder.root / "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addchdir_np(&fa, workDir.c_str());
  pid_t pid = 0;
  if (posix_spawn(&pid, program.c_str(), &fa, nullptr, av.data(), ev.data()) != 0) pid = 0;
  posix_spawn_file_actions_destroy(&fa);
  return pid;
}

int WaitStatus(pid_t pid, int timeoutMs) {
  for (int waited = 0; waited < timeoutMs; waited += 50) {
    int ws = 0;
    if (waitpid(pid, &ws, WNOHANG) == pid) return WIFEXITED(ws) ? WEXITSTATUS(ws) : -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return -2;
}

TEST(ShellProcess, InteractiveStartIsFoundByClassAndClosesWithStatusZero) {
  const struct {
    std::vector<std::string> args;
    const char* title;
  } cases[] = {
      // The list is given relative to the program's current folder.
      {{"example.xcl"}, "example.xcl - QAP Transfer"},
      // Without a list (and no recent file) the window holds a new list from the start.
      {{}, "Unbenannt - QAP Transfer"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    ProgramFolder folder;
    folder.CopyExamples();
    pid_t pid = StartProgram(folder, c.args, folder.Work());
    ASSERT_GT(pid, 0);
    PublishedWindow w;
    bool found = false;
    for (int i = 0; i < 300 && !found; ++i) {
      for (const PublishedWindow& p : ListTopLevelWindows())
        if (p.pid == DWORD(pid) && p.className == "QAPTransfer_Class") {
          w = p;
          found = true;
        }
      if (!found) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(found) << ReadText(folder.root / "stderr.txt");
    // The title carries the document title once the frame's idle update ran.
    for (int i = 0; i < 100 && w.title != c.title; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      for (const PublishedWindow& p : ListTopLevelWindows())
        if (p.pid == DWORD(pid) && p.number == w.number) w = p;
    }
    EXPECT_EQ(std::string(w.title.GetString()), c.title);
    ASSERT_TRUE(RequestTopLevelWindowClose(w.pid, w.number));
    EXPECT_EQ(WaitStatus(pid, 20000), 0) << ReadText(folder.root / "stderr.txt");
    if (c.args.empty()) continue;
    std::string ini = ReadText(folder.root / "cfg" / "QV" / "QAPTransfer" / "QAPTransfer.ini");
    EXPECT_NE(ini.find("FileName1=" + folder.WindowsForm(folder.Work() / "example.xcl")), std::string::npos) << ini;
  }
}

TEST(ShellProcess, InteractiveStartWithAMissingListReportsIt) {
  ProgramFolder folder;
  RunResult r = folder.Run({folder.WindowsForm(folder.Work() / "fehlt.xcl")});
  EXPECT_EQ(r.status, 28320 & 0xFF);
  EXPECT_NE(r.err.find("Datei \"" + folder.WindowsForm(folder.Work() / "fehlt.xcl") + "\" nicht gefunden."),
            std::string::npos)
      << r.err;
}

// A list named at the start that is no list to read ends the start as a missing one does, with a
// text that says why; a pipe is never waited for.
TEST(ShellProcess, InteractiveStartWithWhatIsNoListReportsWhatItIs) {
  const struct {
    filekinds::TKind kind;
    const char* cause;
  } cases[] = {
      {filekinds::TKind::kOverSizeLimit, "\" wird nicht gelesen: sie ist gr\xC3\xB6\xC3\x9F" "er als 64 MB."},
      {filekinds::TKind::kFolder, "\" wird nicht gelesen: sie ist keine Datei, sondern ein Verzeichnis."},
      {filekinds::TKind::kFifo, "\" wird nicht gelesen: sie ist keine Datei, sondern eine Pipe."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(filekinds::Name(c.kind));
    ProgramFolder folder;
    const filekinds::TMade made = filekinds::Make(c.kind, folder.Work() / "l.xcl", "Stop\r\n", true, 64ull << 20);
    const pid_t pid = folder.Start({folder.WindowsForm(made.path)});
    ASSERT_TRUE(folder.EndsWithin(pid, 120000)) << "the start waited";
    const RunResult r = folder.Finish(pid);
    EXPECT_EQ(r.status, 28320 & 0xFF);
    EXPECT_NE(r.err.find("Datei \"" + folder.WindowsForm(made.path) + c.cause), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("nicht gefunden"), std::string::npos) << r.err;
  }
}

}  // namespace

}  // namespace test_shell_process
