// Releasing and retaking the manager's COM ports: the walk over its devices, against a recording
// library and against the running manager program.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <fstream>
#include <unistd.h>
#include "controller/comdevices.h"
#include "controller/controllerconnection.h"
#include "core/process.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "platform/topwindows.h"
#include "tests/controller/fakeqapcom.h"
#include "tests/outside/qapsim_fixture.h"
#include "tests/support/testfolder.h"

extern char** environ;

namespace {

// A private runtime folder (published windows), registry and state folder for each test.
class ComDevicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(dir_ + "/run");
    std::filesystem::create_directories(dir_ + "/reg");
    saved_ = {Env("XDG_RUNTIME_DIR"), Env("QAPT_REGISTRY_DIR"), Env("QAPCOM_STATE_DIR"), Env("COM1")};
    setenv("XDG_RUNTIME_DIR", (dir_ + "/run").c_str(), 1);
    // The port: COM1 of the layer's port table is the device side of a pseudo-terminal.
    far_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(far_, 0);
    ASSERT_EQ(grantpt(far_), 0);
    ASSERT_EQ(unlockpt(far_), 0);
    setenv("COM1", ptsname(far_), 1);
    setenv("QAPT_REGISTRY_DIR", (dir_ + "/reg").c_str(), 1);
    setenv("QAPCOM_STATE_DIR", dir_.c_str(), 1);
    g_CurrentLineName = "LINE_QAP_TRANSFER_9";
  }
  void TearDown() override {
    for (pid_t pid : children_) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    const char* names[] = {"XDG_RUNTIME_DIR", "QAPT_REGISTRY_DIR", "QAPCOM_STATE_DIR", "COM1"};
    for (int i = 0; i < 4; ++i) {
      if (saved_[i].first) setenv(names[i], saved_[i].second.c_str(), 1);
      else unsetenv(names[i]);
    }
    if (far_ >= 0) close(far_);
  }
  static std::pair<bool, std::string> Env(const char* n) {
    const char* v = getenv(n);
    return {v != nullptr, v ? v : ""};
  }
  // Starts the manager in the test folder; waits until its window is published.
  pid_t StartManager() {
    std::string exe = std::string(PROJECT_BINARY_DIR) + "/bin/QapMan.exe";
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addchdir_np(&fa, dir_.c_str());
    std::string arg0 = "QapMan.exe", arg1 = "/LoadLocal";
    char* argv[] = {arg0.data(), arg1.data(), nullptr};
    pid_t pid = 0;
    int rc = posix_spawn(&pid, exe.c_str(), &fa, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) return 0;
    children_.push_back(pid);
    for (int i = 0; i < 300; ++i) {
      PublishedWindow w;
      if (FindTopLevelWindow("QapManWndx", "QAP Manager", &w) && w.pid == static_cast<DWORD>(pid)) return pid;
      usleep(10000);
    }
    return 0;
  }
  // Waits for the child to end; its exit status, or -1.
  int WaitExit(pid_t pid) {
    for (int i = 0; i < 300; ++i) {
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) == pid) {
        children_.erase(std::find(children_.begin(), children_.end(), pid));
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      usleep(10000);
    }
    return -1;
  }
  // Whether this process can open the port exclusively (the manager holds it otherwise).
  bool CanOpen(const std::string& path) {
    HANDLE h = CreateFile(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    CloseHandle(h);
    return true;
  }
  testsupport::TestFolder folder_{"qapt-qapcomd"};
  std::string dir_ = folder_.Host();
  int far_ = -1;  // the far end of the port's line
  std::vector<std::pair<bool, std::string>> saved_;
  std::vector<pid_t> children_;
};

}  // namespace

TEST_F(ComDevicesTest, WithoutTheManagerNothingIsTouched) {
  FakeBinding b;
  DisconnectComDevices(simtest::Wnd(1));
  ReconnectComDevices(simtest::Wnd(1));
  EXPECT_TRUE(b.fake.calls.empty());
}

TEST_F(ComDevicesTest, WalkReleasesEveryComDeviceOfBothLines) {
  ASSERT_TRUE(PublishTopLevelWindow(77, "QapManWndx", "QAP Manager"));
  FakeBinding b;
  std::string run = "@/Qap/LINE_QAP_TRANSFER_9";
  b.fake.readByPath["@/Qap/LNORU2"] = "SER1 a b\tETH1 c\tSER2 d";
  b.fake.readByPath["@/Qap/LNORU2/SER1"] = "/IF=COM1 /BD=57600";
  b.fake.readByPath["@/Qap/LNORU2/ETH1"] = "/IF=TCPIP";
  b.fake.readByPath["@/Qap/LNORU2/SER2"] = "/if=com2";
  b.fake.readByPath[run] = "DEVICE_QAP_TRANSFER /IF=COM3";
  b.fake.readByPath[run + "/DEVICE_QAP_TRANSFER"] = "/IF=COM3";
  DisconnectComDevices(simtest::Wnd(1));
  std::vector<std::string> written;
  for (const auto& c : b.fake.calls) {
    if (c.ordinal != 24) continue;
    EXPECT_EQ(c.access, QAP_ACC_COMOFF);
    EXPECT_TRUE(c.data.empty());
    written.push_back(b.fake.linkPaths[c.link]);
  }
  EXPECT_EQ(written, (std::vector<std::string>{"@/Qap/LNORU2/SER1", "@/Qap/LNORU2/SER2", run + "/DEVICE_QAP_TRANSFER"}));
  EXPECT_EQ(b.fake.Count(12), b.fake.Count(18)) << "every link is unlinked";
  EXPECT_EQ(b.fake.calls.front().ordinal, 2);
  EXPECT_EQ(b.fake.calls.back().ordinal, 3);
  // An empty child list or a failed read unlinks the line and goes on.
  b.fake.calls.clear();
  b.fake.readByPath["@/Qap/LNORU2"] = "";
  ReconnectComDevices(simtest::Wnd(1));
  int writes = 0;
  for (const auto& c : b.fake.calls)
    if (c.ordinal == 24) {
      ++writes;
      EXPECT_EQ(c.access, QAP_ACC_COMON);
    }
  EXPECT_EQ(writes, 1);
  EXPECT_EQ(b.fake.Count(12), b.fake.Count(18));
  WithdrawTopLevelWindow(77);
}

TEST_F(ComDevicesTest, RunningManagerReleasesAndRetakesItsPort) {
  // The manager and this process open the same port of the table.
  const std::string port = "COM1";
  ASSERT_TRUE(CanOpen(port));
  pid_t pid = StartManager();
  ASSERT_NE(pid, 0) << "manager did not publish its window";
  EXPECT_FALSE(CanOpen(port)) << "the manager holds the port";
  EXPECT_TRUE(IsQapManagerRunning());
  EXPECT_TRUE(IsProcessRunning("QapMan.exe"));
  EXPECT_TRUE(IsQapInstalled());
  QapSim::ResetStations();
  QapSim::SetStateDirectory(dir_);
  DisconnectComDevices(simtest::Wnd(1));
  EXPECT_TRUE(CanOpen(port)) << "released";
  ReconnectComDevices(simtest::Wnd(1));
  EXPECT_FALSE(CanOpen(port)) << "taken back";
  // The installation values the program reads.
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software\\QV_Automation\\QAP", 0, KEY_READ, &key), ERROR_SUCCESS);
  char value[64] = {};
  DWORD size = sizeof value, type = 0;
  EXPECT_EQ(RegQueryValueEx(key, "ProgrVersion", nullptr, &type, reinterpret_cast<BYTE*>(value), &size), ERROR_SUCCESS);
  RegCloseKey(key);
  // The layer's close request ends it.
  PublishedWindow w;
  ASSERT_TRUE(FindTopLevelWindow("QapManWndx", "QAP Manager", &w));
  ASSERT_TRUE(RequestTopLevelWindowClose(w.pid, w.number));
  EXPECT_EQ(WaitExit(pid), 0);
  EXPECT_FALSE(FindTopLevelWindow("QapManWndx", "QAP Manager", nullptr));
  EXPECT_TRUE(CanOpen(port));
  QapSim::SetStateDirectory("");
}

TEST_F(ComDevicesTest, ManagerEndsOnSigterm) {
  pid_t pid = StartManager();
  ASSERT_NE(pid, 0);
  kill(pid, SIGTERM);
  EXPECT_EQ(WaitExit(pid), 0);
  EXPECT_FALSE(FindTopLevelWindow("QapManWndx", "QAP Manager", nullptr));
}
