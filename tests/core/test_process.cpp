#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "core/process.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "tests/support/testfolder.h"

namespace fs = std::filesystem;

namespace {

TEST(CommandLineParameter, TextsAndJoin) {
  struct Case {
    const char* value;
    int kind;
    const char* text;
  } cases[] = {
      {"-x", 2, "-x"}, {"x", 1, "/x"}, {"//x", 1, "/x"}, {"--", 2, "-"}, {"/x", 0, "/x"},
      {"a/b", 1, "/a/b"}, {"", 2, "-"}, {"x", 9, "x"},
  };
  for (const auto& c : cases) EXPECT_STREQ(CommandLineParameter(c.value, c.kind).GetText(), c.text) << c.value;
  CCommandLineParameterArray params;
  EXPECT_STREQ(JoinCommandLineParameters(params), "");
  params.Add(CommandLineParameter("a", 1));
  params.Add(CommandLineParameter("b", 2));
  EXPECT_STREQ(JoinCommandLineParameters(params), "/a -b");
  EXPECT_STREQ(CommandLineParameter().GetText(), "");
}

class ChildProcess : public ::testing::Test {
protected:
  void SetUp() override {
    dir_ = folder_.Host();
  }
  CString Script(const char* name, const std::string& body) {
    fs::path p = dir_ / name;
    std::ofstream(p) << "#!/bin/sh\n" << body << "\n";
    fs::permissions(p, fs::perms::owner_all);
    return HostToWindowsPath(p.string().c_str());
  }
  std::string Read(const char* name) {
    std::ifstream f(dir_ / name);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
  testsupport::TestFolder folder_{"qapt proc"};  // a blank in the folder name
  fs::path dir_;
};

TEST_F(ChildProcess, ExitCodeArgumentsAndFolder) {
  CString prog = Script("child.sh", "pwd > out.txt; for a in \"$@\"; do echo \"[$a]\" >> out.txt; done; exit 7");
  BOOL started = FALSE;
  EXPECT_EQ(RunProgramAndWait(prog, "one \"two three\"", 1, 10000, &started), 7u);
  EXPECT_TRUE(started);
  EXPECT_EQ(Read("out.txt"), dir_.string() + "\n[one]\n[two three]\n");

  fs::remove(dir_ / "out.txt");
  EXPECT_EQ(RunProcessHidden(prog, "", TRUE, nullptr, &started), 7u);  // no arguments: path alone
  EXPECT_TRUE(started);
  EXPECT_EQ(Read("out.txt"), dir_.string() + "\n");
  EXPECT_EQ(g_RunningProcess.load(), nullptr);
}

TEST_F(ChildProcess, ProgramThatCannotStartIsTold) {
  BOOL started = TRUE;
  CString missing = HostToWindowsPath((dir_ / "no-such-program").string().c_str());
  EXPECT_EQ(RunProgramAndWait(missing, "", 1, 1000, &started), 0u);
  EXPECT_FALSE(started);
  started = TRUE;
  HANDLE h = reinterpret_cast<HANDLE>(1);
  EXPECT_EQ(RunProcessHidden(missing, "x", TRUE, &h, &started), 0u);
  EXPECT_FALSE(started);
  EXPECT_EQ(h, nullptr);
  CString ok = Script("zero.sh", "exit 0");
  EXPECT_EQ(RunProgramAndWait(ok, "", 1, 10000, &started), 0u);
  EXPECT_TRUE(started);
}

TEST_F(ChildProcess, TimeOutLeavesItRunningThenKilledByPath) {
  fs::copy_file("/bin/sleep", dir_ / "qapt_sleeper");
  CString sleeper = HostToWindowsPath((dir_ / "qapt_sleeper").string().c_str());
  auto t0 = std::chrono::steady_clock::now();
  // The child sleeps an hour, so a bound far above the 300 ms wait still tells the wait's end from
  // the child's on a loaded machine.
  EXPECT_EQ(RunProgramAndWait(sleeper, "3600", 1, 300), STILL_ACTIVE);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(120));
  EXPECT_TRUE(IsProcessPathRunning(sleeper));
  EXPECT_TRUE(IsProcessRunning("qapt_sleeper"));
  EXPECT_TRUE(IsProcessRunning("QAPT_SLEEPER.exe"));
  EXPECT_NE(FindProcessId("qapt_sleeper"), 0u);
  EXPECT_TRUE(KillProcessByPath(sleeper));
  for (int i = 0; i < 100 && IsProcessPathRunning(sleeper); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(IsProcessPathRunning(sleeper));
}

TEST_F(ChildProcess, TerminateLastProcessEndsTheWait) {
  fs::copy_file("/bin/sleep", dir_ / "qapt_waiter");
  CString waiter = HostToWindowsPath((dir_ / "qapt_waiter").string().c_str());
  std::thread killer([] {
    for (int i = 0; i < 500 && !g_RunningProcess.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    TerminateLastProcess();
  });
  auto t0 = std::chrono::steady_clock::now();
  BOOL started = FALSE;
  EXPECT_EQ(RunProcessHidden(waiter, "3600", TRUE, nullptr, &started), 0u);
  killer.join();
  EXPECT_TRUE(started);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(120));
  TerminateLastProcess();  // nothing running: no effect
}

TEST(CommunicationPackage, RegistryValues) {
  testsupport::TestFolder reg{"qapt-registry"};
  setenv("QAPT_REGISTRY_DIR", reg.Host().c_str(), 1);
  EXPECT_FALSE(IsQapInstalled());
  EXPECT_STREQ(GetSharedFilesPath(), "");
  HKEY k;
  ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "Software\\QV_Automation\\QAP", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr), 0);
  RegSetValueEx(k, "ProgrVersion", 0, REG_SZ, reinterpret_cast<const BYTE*>("1.0"), 4);
  RegCloseKey(k);
  EXPECT_TRUE(IsQapInstalled());
  for (auto [stored, expected] : {std::pair{"C:\\Shared\\", "C:\\Shared"}, {"C:\\Shared", "C:\\Shared"}}) {
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "software\\qv_automation", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr), 0);
    RegSetValueEx(k, "QuVSharedFilesPath", 0, REG_SZ, reinterpret_cast<const BYTE*>(stored), static_cast<DWORD>(strlen(stored) + 1));
    RegCloseKey(k);
    EXPECT_STREQ(GetSharedFilesPath(), expected);
  }
  unsetenv("QAPT_REGISTRY_DIR");
}

// A manager without a published window is found by its program name: a program of that name this
// test starts counts while it runs. (Whether none runs is not asked: another checkout's tests on
// the machine may run one.)
// A manager is looked for among the processes of this session only: one started with this
// session's runtime folder is found and ended, one of another session (another runtime folder of
// the same user, as a test beside this one has) is neither found nor ended.
TEST_F(ChildProcess, AManagerIsFoundByItsProgramNameInThisSessionOnly) {
  fs::copy_file("/bin/sleep", dir_ / "QapMan.exe");
  CString manager = HostToWindowsPath((dir_ / "QapMan.exe").string().c_str());
  fs::create_directories(dir_ / "other-runtime");
  fs::permissions(dir_ / "other-runtime", fs::perms::owner_all);
  const char* own = getenv("XDG_RUNTIME_DIR");
  const std::string ownValue = own ? own : "";
  const struct {
    const char* what;
    std::string runtime;  // the manager's XDG_RUNTIME_DIR; "" for this session's own
    bool ours;
  } cases[] = {
      {"this session's", "", true},
      {"another session's", (dir_ / "other-runtime").string(), false},
  };
  for (const auto& c : cases) {
    if (!c.runtime.empty()) setenv("XDG_RUNTIME_DIR", c.runtime.c_str(), 1);
    EXPECT_EQ(RunProgramAndWait(manager, "30", 1, 0), STILL_ACTIVE) << c.what;
    if (own) setenv("XDG_RUNTIME_DIR", ownValue.c_str(), 1); else unsetenv("XDG_RUNTIME_DIR");
    ASSERT_TRUE(IsProcessPathRunning(manager)) << c.what;
    EXPECT_EQ(IsQapManagerRunning(), c.ours ? TRUE : FALSE) << c.what;
    EXPECT_EQ(KillQapManager(), c.ours ? TRUE : FALSE) << c.what;
    if (!c.ours) EXPECT_TRUE(KillProcessByPath(manager)) << c.what;
    for (int i = 0; i < 250 && IsProcessPathRunning(manager); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(IsProcessPathRunning(manager)) << c.what;
  }
}

}  // namespace
