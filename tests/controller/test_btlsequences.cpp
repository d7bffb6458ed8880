// The bootstrap-loader sequences against the simulated loader on a pseudo-terminal pair: the
// connect with its probing and baud switch, the erase, the XInfo writes, the download and their
// faults. The engine's time-outs run ten times as fast (QAPT_BTL_TIME_DIVISOR).
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "btl_fixture.h"
#include "controller/btlengine.h"
#include "platform/thread.h"

namespace {

using btltest::SimFixture;

// Runs whole engine sequences against the simulated loader and then judges them by what the loader
// received. A test fills a TBtlSimConfig, starts the simulator, opens the engine and runs a read
// or a transfer; the trace, the stored image and the XInfo bytes then show which lines were sent,
// how often and at which rate. A trace entry is the line rate, a blank and the line. Tests that
// loop over cases stop the simulator at the end of each pass, so the next pass starts with its own
// configuration and an empty trace.
class BtlSequences : public SimFixture {
protected:
  // Opens the engine on the simulator's port and runs a transfer of 'image' with the inputs set.
  WORD Transfer(const std::vector<unsigned char>& image, TBtlTransferData& d) {
    btltest::WriteFileText(m_Temp.File("os.s2"), btltest::MakeOsFile(image));
    std::strncpy(d.OsFile, m_Temp.WinFile("os.s2").GetString(), sizeof d.OsFile - 1);
    TBtlEngineState* e = nullptr;
    // EXPECT and not ASSERT: a failing ASSERT returns without a value, which does not compile in a
    // function that returns WORD.
    EXPECT_EQ(BtlOpen(kPort, &e), 0);
    const WORD r = BtlTransferOs(d, e);
    BtlClose(e);
    return r;
  }
  // Clears the block first, so the fields that are not parameters, such as OsFile and NoErase,
  // have to be set after this call. Zero for canBaud and canId passes the checks made before the
  // erase.
  static void Inputs(TBtlTransferData& d, DWORD baud, BYTE node, DWORD canBaud, WORD canId) {
    d.Clear();
    d.Port = kPort;
    d.Baud = baud;
    d.Node = node;
    d.CanBaud = canBaud;
    d.CanId = canId;
  }
};

TEST_F(BtlSequences, ReadTargetInfoFindsTheLoaderAndSwitchesTheRate) {
  TBtlSimConfig c;
  c.cpu = "TQ739";
  c.detail = "A7";
  c.hasXInfo = true;
  // 0xFF stands for bytes not set. The bytes filled in below are the node in byte 0, the CAN rate
  // in kbit/s in bytes 2 and 3 and the identifier in bytes 4 and 5, high byte first.
  std::memset(c.xinfo, 0xFF, sizeof c.xinfo);
  c.xinfo[0] = 3;
  c.xinfo[2] = 0x00;
  c.xinfo[3] = 0xFA;  // 250 kbit/s
  c.xinfo[4] = 0x02;
  c.xinfo[5] = 0x00;
  StartSim(c);
  TBtlTransferData d;
  d.Clear();
  d.Port = kPort;
  d.Baud = 115200;
  TBtlEngineState* e = nullptr;
  ASSERT_EQ(BtlOpen(kPort, &e), 0);
  ASSERT_EQ(BtlReadTargetInfo(d, e), 0);
  EXPECT_STREQ(d.CpuName, "TQ739");
  EXPECT_STREQ(d.OsVersion, "V2.5");
  EXPECT_STREQ(d.TargetDetail, "A7");
  EXPECT_EQ(d.Node, 3);
  // The stored 0x00FA is 250 kbit/s, and the read hands it out in bit/s.
  EXPECT_EQ(d.CanBaud, 250000u);
  EXPECT_EQ(d.CanId, 0x200);
  const auto trace = m_Sim.Trace();
  ASSERT_GE(trace.size(), 4u);
  EXPECT_EQ(trace[0], "9600 S8030E00EE");
  // BASISADR 0x00100000 + 0x1020 for a V2 loader, then the rate.
  EXPECT_EQ(trace[1].substr(0, 29), "9600 S80B050400101020" "0001C200");
  // This line still goes out at the old rate; the entry after it is the first at 115200.
  EXPECT_EQ(trace[2], "9600 S8030100FB");
  EXPECT_EQ(trace[3].substr(0, 7), "115200 ");
  EXPECT_EQ(CountTrace("S8031000"), 0);  // a V2.5 loader's system area comes from BOOTMGR.INI
}

TEST_F(BtlSequences, SystemAreaFromTheLoaderOrTheSettings) {
  struct Case {
    const char* version;
    // The boundary lies between V3.0 and V3.1: from V3.1 on the loader is asked for its system
    // area.
    bool asksLoader;
  } cases[] = {{"V2.5", false}, {"V3.0", false}, {"V3.1", true}, {"V4.0", true}};
  for (const auto& c : cases) {
    TBtlSimConfig cfg;
    cfg.cpu = "TQ799";
    cfg.version = c.version;
    StartSim(cfg);
    TBtlTransferData d;
    d.Clear();
    d.Baud = 9600;  // no switch
    TBtlEngineState* e = nullptr;
    ASSERT_EQ(BtlOpen(kPort, &e), 0);
    EXPECT_EQ(BtlReadTargetInfo(d, e), 0) << c.version;
    BtlClose(e);
    EXPECT_EQ(CountTrace("S8031000"), c.asksLoader ? 1 : 0) << c.version;
    EXPECT_EQ(CountTrace("S80B0504"), 0) << c.version;
    // Both ways the XInfo is read at the end of the same system area.
    EXPECT_EQ(CountTrace("S807064000E7FFC0"), 1) << c.version;
    m_Sim.Stop();
  }
}

TEST_F(BtlSequences, ARateOutsideTheTableSwitchesNothing) {
  StartSim(TBtlSimConfig());
  TBtlTransferData d;
  d.Clear();
  // The read still succeeds and goes on at the rate where the loader answered.
  d.Baud = 14400;
  TBtlEngineState* e = nullptr;
  ASSERT_EQ(BtlOpen(kPort, &e), 0);
  EXPECT_EQ(BtlReadTargetInfo(d, e), 0);
  EXPECT_EQ(CountTrace("S80B0504"), 0);
}

TEST_F(BtlSequences, ASilentTargetGetsTenProbesEachWrittenTwice) {
  TBtlSimConfig c;
  c.silent = true;
  StartSim(c);
  TBtlTransferData d;
  d.Clear();
  d.Baud = 115200;
  TBtlEngineState* e = nullptr;
  ASSERT_EQ(BtlOpen(kPort, &e), 0);
  EXPECT_EQ(BtlReadTargetInfo(d, e), BTL_STEP_FAILED);
  const auto trace = m_Sim.Trace();
  // Ten probes are two rounds over the five rates. The entries 0 and 1 are at 9600, and 10 and 11
  // are at 9600 again, since 10 / 2 = 5 and 5 % 5 = 0.
  ASSERT_EQ(trace.size(), 20u);
  const char* rates[] = {"9600", "19200", "38400", "57600", "115200"};
  for (size_t i = 0; i < trace.size(); ++i)
    EXPECT_EQ(trace[i], std::string(rates[(i / 2) % 5]) + " S8030E00EE") << i;
}

TEST_F(BtlSequences, ALoaderAtAnotherRateIsFoundByTheProbe) {
  TBtlSimConfig c;
  c.loaderBaud = 38400;
  StartSim(c);
  TBtlTransferData d;
  d.Clear();
  d.Baud = 57600;
  TBtlEngineState* e = nullptr;
  ASSERT_EQ(BtlOpen(kPort, &e), 0);
  EXPECT_EQ(BtlReadTargetInfo(d, e), 0);
  EXPECT_EQ(CountTrace("S8030E00EE"), 5);  // 9600 and 19200 twice, then 38400 answers
}

TEST_F(BtlSequences, OpenAndCloseRules) {
  StartSim(TBtlSimConfig());
  TBtlEngineState* e = nullptr;
  ASSERT_EQ(BtlOpen(kPort, &e), 0);
  TBtlEngineState* again = nullptr;
  // A second open is refused but still hands out the pointer to the engine block.
  EXPECT_EQ(BtlOpen(kPort, &again), BTL_ERR_ALREADY_OPEN);
  EXPECT_EQ(again, e);
  // A block that is not the engine's own is refused by close and poll, and the real engine stays
  // open.
  TBtlEngineState foreign;
  int status = 0;
  EXPECT_EQ(BtlClose(&foreign), BTL_ERR_NOT_OPEN);
  EXPECT_EQ(BtlPollReply(&foreign, &status, nullptr), BTL_ERR_NOT_OPEN);
  EXPECT_TRUE(e->open);
  EXPECT_EQ(BtlClose(e), 0);
  EXPECT_EQ(BtlClose(e), BTL_ERR_NOT_OPEN);
  // A port that does not exist: 4910, the pointer is handed out and the block stays open.
  setenv("COM9", "/nonexistent/tty", 1);
  EXPECT_EQ(BtlOpen(8, &e), BTL_ERR_PORT);
  EXPECT_EQ(e, BtlEngine());
  EXPECT_TRUE(e->open);
  // Its connect fails at once instead of polling a port that is not there.
  const DWORD before = GetTickCount();
  EXPECT_EQ(BtlConnect(e, 115200, BtlOnStepDone, 0), BTL_ERR_PORT);
  // Far below the time that probing would take, which shows that no reply was waited for.
  EXPECT_LT(GetTickCount() - before, 500u);
  EXPECT_EQ(BtlClose(e), 0);
  unsetenv("COM9");
}

TEST_F(BtlSequences, TransferWritesImageAndXInfo) {
  TBtlSimConfig c;
  c.eraseMs = 300;  // "busy" replies until the erase is done
  StartSim(c);
  // 645 bytes: 40 full records of 16 bytes and a rest of 5, so a last record shorter than the
  // others is covered too.
  const auto image = btltest::RandomBytes(16 * 40 + 5);
  TBtlTransferData d;
  Inputs(d, 115200, 7, 500000, 1598);
  ASSERT_EQ(Transfer(image, d), 0);
  EXPECT_EQ(m_Sim.Image(), image);
  const auto x = m_Sim.XInfo();
  EXPECT_EQ(x[0], 7);
  EXPECT_EQ(x[1], 0xFF);
  // 500000 bit/s is stored as 500, in kbit/s.
  EXPECT_EQ((x[2] << 8) | x[3], 500);
  EXPECT_EQ((x[4] << 8) | x[5], 1598);
  // The erase line is written several times, but the repeats only ask for the state and start no
  // second erase.
  EXPECT_EQ(m_Sim.EraseCount(), 1);
  EXPECT_GT(CountTrace("S80B0B00"), 1);  // asked again while busy
  EXPECT_EQ(d.Progress.load(), 100);
  EXPECT_EQ(d.ErasePassed.load(), 1);
}

TEST_F(BtlSequences, FaultsThatEndInSuccessThroughResends) {
  struct Case {
    const char* what;
    void (*set)(TBtlSimConfig&);
    // Each faulty reply costs one more write of its line. The image must still match, so a line
    // that arrives twice may not be stored twice.
    int extraWrites;  // data lines written more often than the file has them
  } cases[] = {
      {"lost replies", [](TBtlSimConfig& c) { c.loseReplies = {2, 9}; }, 2},
      {"wrong checksums", [](TBtlSimConfig& c) { c.badChecksums = {3, 4}; }, 2},
      {"split replies", [](TBtlSimConfig& c) { c.splitReplies = {5}; }, 1},
      {"rejected lines", [](TBtlSimConfig& c) { c.rejectLines = {1, 6}; }, 2},
  };
  const auto image = btltest::RandomBytes(16 * 12, 3);
  for (const auto& k : cases) {
    TBtlSimConfig c;
    k.set(c);
    StartSim(c);
    TBtlTransferData d;
    Inputs(d, 115200, 0, 0, 0);
    EXPECT_EQ(Transfer(image, d), 0) << k.what;
    EXPECT_EQ(m_Sim.Image(), image) << k.what;
    // S214 marks a full data line: count 0x14 = 20 is 3 address bytes, 16 data bytes and the
    // checksum. 192 bytes make 12 such lines, so two lost replies give 14.
    EXPECT_EQ(CountTrace("S214"), 12 + k.extraWrites) << k.what;
    m_Sim.Stop();
  }
}

TEST_F(BtlSequences, ADataLineNeverAnsweredIsWrittenFourTimes) {
  TBtlSimConfig c;
  c.loseReplies = {1, 2, 3, 4};
  StartSim(c);
  TBtlTransferData d;
  Inputs(d, 115200, 0, 0, 0);
  // 64 bytes are four data lines as well, so the count of 4 alone would also fit a normal
  // transfer. Together with the failed result it means one write and three repeats.
  EXPECT_EQ(Transfer(btltest::RandomBytes(64), d), BTL_STEP_FAILED);
  EXPECT_EQ(CountTrace("S214"), 4);
}

TEST_F(BtlSequences, StepsThatFailBeforeTheirEffect) {
  struct Case {
    const char* what;
    const char* cpu;
    bool refuseErase;
    DWORD canBaud;
    WORD canId;
    // The CAN values are checked before the erase, so a refused value leaves the target as it was:
    // 0 erase lines. A refused erase is seen once and not repeated.
    int eraseLines;   // erase lines the loader saw
    bool downloaded;
  } cases[] = {
      {"refused erase", "TQ739", true, 0, 0, 1, false},
      {"CAN baud 150000 with TAG bit 2", "TQ739", false, 150000, 0, 0, false},
      {"CAN baud 800000 with TAG bit 2", "TQ739", false, 800000, 0, 0, false},
      {"CAN identifier 1951", "TQ739", false, 0, 1951, 0, false},
      {"CAN identifier 1950", "TQ739", false, 0, 1950, 1, true},
      {"CAN baud 150000 without TAG bit 2 is written", "HV838", false, 150000, 0, 1, true},
  };
  const auto image = btltest::RandomBytes(48, 5);
  for (const auto& k : cases) {
    TBtlSimConfig c;
    c.cpu = k.cpu;
    c.refuseErase = k.refuseErase;
    StartSim(c);
    TBtlTransferData d;
    Inputs(d, 57600, 0, k.canBaud, k.canId);
    const WORD r = Transfer(image, d);
    // Only zero or not zero is compared, since the rows fail in different steps.
    EXPECT_EQ(r == 0, k.downloaded) << k.what << " " << r;
    EXPECT_EQ(CountTrace("S80B0B00"), k.eraseLines) << k.what;
    EXPECT_EQ(m_Sim.Image().empty(), !k.downloaded) << k.what;
    if (!k.downloaded) {
      EXPECT_EQ(d.ErasePassed.load(), 0) << k.what;
    }
    m_Sim.Stop();
  }
}

TEST_F(BtlSequences, ACorruptOsFileSendsNothing) {
  StartSim(TBtlSimConfig());
  std::string text = btltest::MakeOsFile(btltest::RandomBytes(64));
  // Four characters of S214 and six address digits come first, so offset 12 is the first digit of
  // the second data byte.
  text[text.find("S214") + 12] = 'x';
  btltest::WriteFileText(m_Temp.File("bad.s2"), text);
  TBtlTransferData d;
  Inputs(d, 115200, 1, 0, 0);
  std::strncpy(d.OsFile, m_Temp.WinFile("bad.s2").GetString(), sizeof d.OsFile - 1);
  TBtlEngineState* e = nullptr;
  ASSERT_EQ(BtlOpen(kPort, &e), 0);
  EXPECT_EQ(BtlTransferOs(d, e), 1);
  // Gives a line sent by mistake time to reach the simulator before its count is read.
  Sleep(100);
  EXPECT_EQ(m_Sim.LinesReceived(), 0);
  std::strncpy(d.OsFile, m_Temp.WinFile("missing.s2").GetString(), sizeof d.OsFile - 1);
  EXPECT_EQ(BtlTransferOs(d, e), 1);
  btltest::WriteFileText(m_Temp.File("empty.s2"), "\r\n");
  std::strncpy(d.OsFile, m_Temp.WinFile("empty.s2").GetString(), sizeof d.OsFile - 1);
  EXPECT_EQ(BtlTransferOs(d, e), 1);
  EXPECT_EQ(m_Sim.LinesReceived(), 0);
}

TEST_F(BtlSequences, NoEraseStillPassesTheErase) {
  StartSim(TBtlSimConfig());
  TBtlTransferData d;
  Inputs(d, 115200, 2, 0, 0);
  d.NoErase = 1;
  ASSERT_EQ(Transfer(btltest::RandomBytes(32), d), 0);
  EXPECT_EQ(CountTrace("S80B0B00"), 0);
  // ErasePassed means that the sequence got beyond the erase step, not that something was erased.
  EXPECT_EQ(d.ErasePassed.load(), 1);
  EXPECT_EQ(m_Sim.XInfo()[0], 2);
}

TEST_F(BtlSequences, CancelEndsTheStepWhenTheReadReturns) {
  TBtlSimConfig c;
  c.silent = true;
  StartSim(c);
  TBtlTransferData d;
  d.Clear();
  d.Baud = 115200;
  TBtlEngineState* e = nullptr;
  ASSERT_EQ(BtlOpen(kPort, &e), 0);
  std::thread canceller([&d] {
    Sleep(150);
    d.Cancel = 1;
  });
  const DWORD start = GetTickCount();
  EXPECT_EQ(BtlReadTargetInfo(d, e), BTL_STEP_CANCELLED);
  // Joined before d goes out of scope, because the thread holds a reference to it. Nothing between
  // its start and here may leave the test early, as destroying a joinable thread ends the program.
  canceller.join();
  EXPECT_LT(GetTickCount() - start, 1500u);
  // An uncancelled read would write 20 probes.
  EXPECT_LT(CountTrace("S8030E00EE"), 6);
}

}  // namespace
