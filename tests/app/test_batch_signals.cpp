// A batch run that gets SIGINT (Ctrl-C) or SIGTERM while a line waits: the run is broken off as
// by its stop button (the log ends with the break-off line, exit code 28331) and the program
// ends at once, leaving no file behind but its list and log.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <thread>

#include "tests/app/run_program.h"

namespace test_batch_signals {

using namespace apptest;

namespace {

struct TSignalCase {
  int signal;
  const char* name;
};

class BatchSignal : public ::testing::TestWithParam<TSignalCase> {};

TEST_P(BatchSignal, BreaksTheRunOff) {
  ProgramFolder f;
  WriteText(f.Work() / "wait.xcl", "Remark \"vorher\"\r\nWait \"600\"\r\nRemark \"nachher\"\r\n");
  const fs::path log = f.Work() / "wait.log";
  const pid_t pid = f.Start({"-silent", f.WindowsForm(f.Work() / "wait.xcl"), f.WindowsForm(log)});
  ASSERT_GT(pid, 0);
  // The Wait line has started.
  for (int i = 0; i < 600 && ReadText(log).find("Wait \"600\"") == std::string::npos; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_NE(ReadText(log).find("Wait \"600\""), std::string::npos) << ReadText(log);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ASSERT_EQ(kill(pid, GetParam().signal), 0);
  int ws = 0;
  pid_t done = 0;
  for (int i = 0; i < 400 && done == 0; ++i) {
    done = waitpid(pid, &ws, WNOHANG);
    if (done == 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (done == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &ws, 0);
    FAIL() << "the run went on after " << GetParam().name;
  }
  ASSERT_TRUE(WIFEXITED(ws)) << "ended by the signal itself";
  EXPECT_EQ(WEXITSTATUS(ws), 28331 & 0xFF);
  const std::string err = ReadText(f.root / "stderr.txt");
  EXPECT_NE(err.find("exit code 28331\n"), std::string::npos) << err;
  const std::string text = MaskLog(ReadText(log), f.WindowsForm(f.Work()));
  EXPECT_EQ(text.find("nachher"), std::string::npos) << text;
  const std::string end = "ABLAUF ABGEBROCHEN: <TIME>\r\n";
  ASSERT_GE(text.size(), end.size()) << text;
  EXPECT_EQ(text.substr(text.size() - end.size()), end) << text;
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(f.Work())) left.push_back(e.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"wait.log", "wait.xcl"}));
}

INSTANTIATE_TEST_SUITE_P(Signals, BatchSignal,
                         ::testing::Values(TSignalCase{SIGINT, "SIGINT"}, TSignalCase{SIGTERM, "SIGTERM"}),
                         [](const ::testing::TestParamInfo<TSignalCase>& i) { return std::string(i.param.name); });

}  // namespace

}  // namespace test_batch_signals
