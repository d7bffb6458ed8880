// Card lines through the program as a process and the disk service it starts (as the current
// user): a service that cannot be met fails the line at once, its log naming the reason, and the
// service is started once for it; a writing line makes the card durable (the service flushes the
// card's device) before it reports success, on a loop device and on a card file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <regex>
#include <thread>

#include "tests/app/run_program.h"
#include "tests/loop_device.h"
#include "tests/support/diskservice.h"

namespace test_cf_service_faults {

using namespace apptest;

namespace {

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

class CFServiceFaults : public ::testing::Test {
protected:
  void SetUp() override {
    fs::create_directories(pf.root / "run");
    chmod((pf.root / "run").c_str(), 0700);
    UseServiceProgram(std::string(PROJECT_BINARY_DIR) + "/bin/QvDiskImageSvcx");
    std::ofstream(pf.Work() / "card1.img").close();
    fs::resize_file(pf.Work() / "card1.img", 64ull << 20);
  }
  void TearDown() override { testsupport::StopDiskService(pf.root / "run"); }
  void UseServiceProgram(const std::string& command) {
    WriteText(pf.root / "services.txt", "QvDiskImageSvcx|Disk service|" + command + "\n");
  }
  std::vector<std::string> Environment(const std::string& disk, const std::vector<std::string>& extra) {
    std::vector<std::string> env = {"QAPT_DISKS=1=" + disk + ",removable",
                                    "QAPT_SERVICE_TABLE=" + (pf.root / "services.txt").string(),
                                    "QAPT_DISKSVC_USER=" + std::to_string(getuid()),
                                    "XDG_RUNTIME_DIR=" + (pf.root / "run").string(), "ASAN_OPTIONS=detect_leaks=0"};
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
  }
  RunResult RunList(const std::string& lines, const std::string& disk, const std::vector<std::string>& extra = {}) {
    WriteText(pf.Work() / "list.xcl", lines);
    fs::remove(pf.Work() / "list.log");
    return pf.Run({"-silent", pf.WindowsForm(pf.Work() / "list.xcl"), pf.WindowsForm(pf.Work() / "list.log")},
                  Environment(disk, extra));
  }
  std::string Log() { return ReadText(pf.Work() / "list.log"); }
  // The runtime folder's shared objects' folder, where the service publishes its objects' names.
  fs::path Meeting() const { return pf.root / "run" / "qaptransfer" / "global"; }

  ProgramFolder pf;
};

// A process of the test's own making, ended by its id.
struct Child {
  pid_t pid = -1;
  ~Child() {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!testsupport::ProcessEnded(pid) && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (!testsupport::ProcessEnded(pid)) kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
};

}  // namespace

// The shared objects' folder writable by every user or owned by another user: the service the
// line starts refuses it and ends. The line fails at once with the service's reason in its log
// (never as a missing card), and the service is started once for the line (its refusal is on
// standard error once). The card is untouched.
TEST_F(CFServiceFaults, AServiceThatRefusesItsFolderFailsTheLineWithTheReason) {
  const fs::path glob = pf.root / "glob";
  const struct {
    const char* what;
    mode_t mode;
    bool otherOwner;
    const char* reason;
  } cases[] = {
      {"writable by every user", 0777, false, "may be written by every user"},
      {"owned by another user", 0700, true, "belongs to user"},
  };
  const std::string before = ReadText(pf.Work() / "card1.img");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.otherOwner && geteuid() != 0) {
      std::printf("skipped: a folder of another user needs the test to run as root\n");
      continue;
    }
    fs::remove_all(glob);
    fs::create_directories(glob);
    chmod(glob.c_str(), c.mode);
    if (c.otherOwner) ASSERT_EQ(chown(glob.c_str(), 65534, 65534), 0);
    const std::string line = "CFBackupFiles \"1\", \"*\", \"" + pf.WindowsForm(pf.root / "bk") + "\"";
    const RunResult r = RunList(line + "\r\n", (pf.Work() / "card1.img").string(), {"QAPT_GLOBAL_DIR=" + glob.string()});
    testsupport::StopDiskService(pf.root / "run");
    const std::string log = Log();
    EXPECT_NE(r.status, 0);
    EXPECT_NE(log.find("Der Datenträgerdienst kann nicht erreicht werden: the shared objects' folder \"" + glob.string() +
                       "\" " + c.reason),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("existiert nicht"), std::string::npos) << log;
    EXPECT_EQ(Count(r.err, "disk service: not started"), 1u) << r.err;
    EXPECT_FALSE(fs::exists(pf.root / "bk" / "SYSTEM"));
    EXPECT_TRUE(ReadText(pf.Work() / "card1.img") == before);
  }
}

// The service runs, but the name its area was published under has been replaced (a name file
// planted in the meeting folder): the line fails at once saying that the service's objects are
// not found, never that the card is missing.
TEST_F(CFServiceFaults, AServiceWhoseAreaIsNotFoundFailsTheLineAsUnmet) {
  // The service of the runtime folder, started as the program would start it.
  Child service;
  const std::string program = std::string(PROJECT_BINARY_DIR) + "/bin/QvDiskImageSvcx";
  const std::string table = "1=" + (pf.Work() / "card1.img").string() + ",removable";
  service.pid = fork();
  ASSERT_GE(service.pid, 0);
  if (service.pid == 0) {
    setenv("XDG_RUNTIME_DIR", (pf.root / "run").c_str(), 1);
    setenv("QAPT_DISKS", table.c_str(), 1);
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  const fs::path name = Meeting() / "map-QvDiskImageSvcArea.name";
  const fs::path client = Meeting() / "event-QvDiskImageClientEvent.name";
  for (int i = 0; i < 60000 && !(fs::exists(name) && fs::exists(client)); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(fs::exists(name));
  fs::create_directories(pf.root / "run" / "qaptransfer");
  WriteText(pf.root / "run" / "qaptransfer" / "service-QvDiskImageSvcx.pid", std::to_string(service.pid) + "\n");
  // The table the program would start it with, as a program that started it notes it.
  WriteText(pf.root / "run" / "qaptransfer" / "QvDiskImageSvcx.table", "QAPT_DISK_TABLE=\nQAPT_DISKS=" + table + "\n");
  std::string published = ReadText(name);
  ASSERT_GT(published.size(), 16u);
  published.replace(published.size() - 16, 16, "0123456789abcdef");
  WriteText(name, published);
  const std::string line = "CFBackupFiles \"1\", \"*\", \"" + pf.WindowsForm(pf.root / "bk") + "\"";
  const RunResult r = RunList(line + "\r\n", (pf.Work() / "card1.img").string());
  const std::string log = Log();
  EXPECT_NE(r.status, 0);
  EXPECT_NE(log.find("Der Datenträgerdienst kann nicht erreicht werden: seine gemeinsamen Objekte sind unter den Namen"),
            std::string::npos)
      << log << r.err;
  EXPECT_EQ(log.find("existiert nicht"), std::string::npos) << log;
}

// CFService "CreatePartitions" and CFRestoreFiles each end with the service flushing the card it
// wrote (fdatasync of the card's device, seen by strace in the service), on a loop device over a
// card file and on a card file of the disk table.
TEST_F(CFServiceFaults, AWritingLineFlushesTheCardItWrote) {
  if (std::system("command -v strace > /dev/null 2>&1") != 0) GTEST_SKIP() << "strace is not installed";
  fs::create_directories(pf.Work() / "stage" / "USER");
  WriteText(pf.Work() / "stage" / "USER" / "NOTE.TXT", "note");
  TLoopDevice loop((pf.Work() / "card1.img").string());
  const struct {
    const char* what;
    std::string disk;
  } cases[] = {
      {"a loop device", loop.path},
      {"a card file", (pf.Work() / "card1.img").string()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.disk.empty()) {
      std::printf("skipped: no loop device can be had here (needs root and /dev/loop-control)\n");
      continue;
    }
    const fs::path trace = pf.root / "trace.txt";
    fs::remove(trace);
    UseServiceProgram("strace -f -y -e trace=execve,fdatasync,fsync -o " + trace.string() + " " +
                      std::string(PROJECT_BINARY_DIR) + "/bin/QvDiskImageSvcx");
    const std::string partitions = "CFService \"CreatePartitions\", \"1\", \"SYSTEM=10 DATA1=10 USER=20\"";
    const std::string restore = "CFRestoreFiles \"" + pf.WindowsForm(pf.Work() / "stage") + "\", \"*\", \"1\"";
    const RunResult r = RunList(partitions + "\r\n" + restore + "\r\n", c.disk);
    EXPECT_EQ(r.status, 0) << Log() << r.err;
    EXPECT_NE(Log().find(restore + " ERFOLGREICH"), std::string::npos) << Log();
    // The service under strace ends once it has been told to (strace lets it go on otherwise).
    std::smatch first;
    const std::string traced = ReadText(trace);
    ASSERT_TRUE(std::regex_search(traced, first, std::regex(R"(^(\d+) )"))) << traced;
    const pid_t service = static_cast<pid_t>(std::stol(first[1]));
    kill(service, SIGTERM);
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!testsupport::ProcessEnded(service) && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    testsupport::StopDiskService(pf.root / "run");
    const std::string all = ReadText(trace);
    const std::regex flush("(fdatasync|fsync)\\(\\d+<" + std::regex_replace(c.disk, std::regex(R"([.^$|()\[\]{}*+?\\])"),
                                                                              R"(\$&)") +
                           ">\\) += 0");
    const auto flushes = std::distance(std::sregex_iterator(all.begin(), all.end(), flush), std::sregex_iterator());
    EXPECT_GE(flushes, 2) << all;
  }
}

}  // namespace test_cf_service_faults
