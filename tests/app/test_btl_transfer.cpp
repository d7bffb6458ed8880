// End to end: the program reflashes a controller in its bootstrap-loader mode from a command list
// and goes on. The manager program holds COM1 until the transfer asks for it; the simulated
// loader is COM1; the OS file is made by objcopy.
#include <gtest/gtest.h>

#include <signal.h>

#include <thread>

#include "tests/app/run_program.h"

namespace test_btl_transfer {

using namespace apptest;

namespace {

// A helper process with the test's environment and the program folder's state.
class Helper {
public:
  // Starts the program with posix_spawn. With pipeOut the constructor blocks until the child has
  // written its first line or closed its stdout, so the caller can use FirstLine at once; without
  // it stdout goes to /dev/null.
  Helper(const ProgramFolder& f, const std::string& program, const std::vector<std::string>& args,
         const std::vector<std::string>& extraEnv, const fs::path& errFile, bool pipeOut) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      std::string v = *e;
      // The inherited values are dropped because the ones for this folder are appended below. With
      // a name twice in the environment, the child could read the wrong one.
      if (v.rfind("QAPCOM_", 0) == 0 || v.rfind("XDG_CONFIG_HOME=", 0) == 0) continue;
      env.push_back(v);
    }
    env.push_back("QAPCOM_STATE_DIR=" + (f.root / "state").string());
    env.push_back("XDG_CONFIG_HOME=" + (f.root / "cfg").string());
    for (const auto& e : extraEnv) env.push_back(e);
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), args.begin(), args.end());
    // av and ev only point into the strings of argv and env, so both must be complete by here: a
    // later push_back could move the strings.
    std::vector<char*> av, ev;
    for (auto& a : argv) av.push_back(a.data());
    av.push_back(nullptr);
    for (auto& e : env) ev.push_back(e.data());
    ev.push_back(nullptr);
    int out[2] = {-1, -1};
    // Leaves m_Pid at -1 and the first line empty, so Stop does nothing.
    if (pipeOut && pipe(out) != 0) return;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (pipeOut) {
      posix_spawn_file_actions_adddup2(&fa, out[1], 1);
      posix_spawn_file_actions_addclose(&fa, out[0]);
    } else {
      posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    }
    if (posix_spawn(&m_Pid, program.c_str(), &fa, nullptr, av.data(), ev.data()) != 0) m_Pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    if (pipeOut) {
      // As long as the parent holds the write end, the read below would never see end of file, and
      // a child that dies without a newline would hang the test.
      close(out[1]);
      char c;
      while (read(out[0], &c, 1) == 1 && c != '\n') m_FirstLine += c;
      close(out[0]);
    }
  }
  ~Helper() { Stop(); }
  void Stop() {
    // Makes a second call harmless: the test stops its helpers itself, then the destructor calls
    // Stop again.
    if (m_Pid <= 0) return;
    kill(m_Pid, SIGTERM);
    int ws = 0;
    // Waits without a time limit, so the program has to end on SIGTERM. After it the child's
    // output files are complete.
    waitpid(m_Pid, &ws, 0);
    m_Pid = -1;
  }
  // Tells that a child was started and not yet stopped; one that ended by itself still counts.
  bool Running() const { return m_Pid > 0; }
  const std::string& FirstLine() const { return m_FirstLine; }

private:
  pid_t m_Pid = -1;
  std::string m_FirstLine;
};

std::string Bin(const char* name) { return std::string(PROJECT_BINARY_DIR) + "/bin/" + name; }

// Looks every 20 ms, so 5000 gives 250 tries. Below 20 it returns false without looking.
bool WaitForFile(const fs::path& p, int ms) {
  for (int i = 0; i < ms / 20; ++i) {
    if (fs::exists(p)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// The OS file: random bytes as S2 records (objcopy picks S2 for addresses above 0xFFFF).
void MakeOsFile(const fs::path& bin, const fs::path& srec, size_t bytes) {
  std::string data(bytes, '\0');
  unsigned seed = 12345;
  // The fixed seed gives the same bytes in each run; the unsigned arithmetic wraps by definition.
  for (char& c : data) c = static_cast<char>((seed = seed * 1103515245u + 12345u) >> 16);
  WriteText(bin, data);
  ASSERT_EQ(Shell("objcopy -I binary -O srec --change-addresses 0x100000 '" + bin.string() + "' '" + srec.string() + "'"), 0);
}

int CountLines(const std::string& text, const std::string& prefix) {
  int n = 0;
  std::stringstream ss(text);
  std::string line;
  while (std::getline(ss, line)) n += line.rfind(prefix, 0) == 0;
  return n;
}

TEST(BtlTransferProgram, ReflashesTheControllerAndGoesOn) {
  ProgramFolder f;
  f.CopyExamples();
  // 4800 bytes at 16 per record make about 300 S2 lines; the check below leaves some room.
  MakeOsFile(f.root / "os.bin", f.Work() / "TQ739_V25.s2", 300 * 16);
  const std::string osText = ReadText(f.Work() / "TQ739_V25.s2");
  EXPECT_GE(CountLines(osText, "S2"), 280);
  // The expected image comes from the S-record file itself, the same input the transfer reads.
  ASSERT_EQ(Shell("objcopy -I srec -O binary '" + (f.Work() / "TQ739_V25.s2").string() + "' '" +
                  (f.root / "expected.bin").string() + "'"),
            0);

  Helper sim(f, Bin("btlsim"),
             {"--cpu", "TQ739", "--erase-ms", "400", "--image", (f.root / "image.bin").string(), "--xinfo-out",
              (f.root / "xinfo.bin").string(), "--trace", (f.root / "trace.txt").string()},
             {}, f.root / "sim.err", true);
  // The simulator's first line names the device that stands for COM1, so it must start before the
  // manager and the program, which get it in their environment.
  ASSERT_FALSE(sim.FirstLine().empty());
  const std::string com1 = "COM1=" + sim.FirstLine();
  Helper manager(f, Bin("QapMan.exe"), {}, {com1}, f.root / "qapman.err", false);
  ASSERT_TRUE(WaitForFile(f.root / "state" / "qapman.sock", 5000));

  // The module is on the controller before the list runs, so its first Download CHECK is skipped.
  WriteText(f.Work() / "first.xcl", std::string(kConnection) + "Download \"example.qv\", \"RAM\"\r\n");
  RunResult first = f.Run({"-silent", (f.Work() / "first.xcl").string(), (f.Work() / "first.log").string()}, {com1});
  ASSERT_EQ(first.status, 0) << first.err;

  WriteText(f.Work() / "btl.xcl", std::string(kConnection) + "Download \"example.qv\", \"RAM\", \"CHECK\"\r\n" +
                                      "TransferOSBTL \"TQ739_V25.s2\", \"COM1\", \"115200\", \"500000\", \"1598\", \"7\"\r\n" +
                                      kConnection + "Download \"example.qv\", \"RAM\", \"CHECK\"\r\nPLCStatus\r\n");
  RunResult r = f.Run({"-silent", (f.Work() / "btl.xcl").string(), (f.Work() / "btl.log").string()}, {com1});
  // Both must have ended before their traces and images are read.
  manager.Stop();
  sim.Stop();
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string log = MaskLog(ReadText(f.Work() / "btl.log"), f.WindowsForm(f.Work()));
  EXPECT_EQ(log, ReadText(fs::path(TEST_SOURCE_DIR) / "data" / "btl_transfer.log")) << log;

  EXPECT_EQ(ReadText(f.root / "image.bin"), ReadText(f.root / "expected.bin"));
  const std::string x = ReadText(f.root / "xinfo.bin");
  ASSERT_EQ(x.size(), 64u);
  EXPECT_EQ(static_cast<unsigned char>(x[0]), 7);
  // High byte first: 500 is 0x01F4, from the list's "500000". Without the casts a signed char 0xF4
  // would turn negative and spoil the sum.
  EXPECT_EQ((static_cast<unsigned char>(x[2]) << 8) | static_cast<unsigned char>(x[3]), 500);
  EXPECT_EQ((static_cast<unsigned char>(x[4]) << 8) | static_cast<unsigned char>(x[5]), 1598);

  // The probe at 9600, the switch, the reopen at 115200 and the erase.
  const std::string trace = ReadText(f.root / "trace.txt");
  std::vector<std::string> lines;
  std::stringstream ss(trace);
  for (std::string l; std::getline(ss, l);) lines.push_back(l);
  // Stops here on a short trace, since the lines below are indexed.
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[0], "9600 S8030E00EE");
  EXPECT_EQ(lines[1].rfind("9600 S80B0504", 0), 0u);
  EXPECT_EQ(lines[2], "9600 S8030100FB");
  EXPECT_EQ(lines[3].rfind("115200 ", 0), 0u);
  EXPECT_GE(CountLines(trace, "115200 S80B0B00"), 1);

  // The manager let go of COM1 before the program opened it and took it back after it closed.
  const std::string qapman = ReadText(f.root / "qapman.err");
  const size_t released = qapman.find("released COM1"), retaken = qapman.find("took COM1 back");
  EXPECT_NE(released, std::string::npos) << qapman;
  EXPECT_NE(retaken, std::string::npos) << qapman;
  EXPECT_LT(released, retaken);
  // Only messages after the release count. Without a release the search starts at 0, as one from
  // npos would find nothing and pass.
  EXPECT_EQ(qapman.find("cannot open COM1", released == std::string::npos ? 0 : released), std::string::npos) << qapman;
}

}  // namespace

}  // namespace test_btl_transfer
