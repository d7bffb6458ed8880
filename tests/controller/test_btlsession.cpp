// The bootstrap-loader transfer object: its result texts, the second read at 57600, the missing
// "BOOTMGR.INI", the CPUs without XInfo, the cancel, and a read that succeeds after a failed one.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "btl_fixture.h"
#include "controller/btlsession.h"
#include "core/globals.h"
#include "platform/thread.h"
#include "resources/resources.h"

namespace {

// Drives CBtlSession as a caller would and checks the result text it leaves, together with whether
// it still holds the engine. A successful read keeps the engine open so that the transfer can
// follow on the same connection; a failed read, a transfer or SetResult gives it back. The texts
// compared come from the resources, which SetUp installs first. As in the sequence tests, the
// simulator's trace shows what reached the loader.
class BtlSessionTest : public btltest::SimFixture {
protected:
  void SetUp() override { InstallResources(); }
  static void ReadOn(CBtlSession& s, DWORD baud) {
    s.Data().Clear();
    s.Data().Port = kPort;
    s.Data().Baud = baud;
    s.ReadTargetInfo();
  }
};

TEST_F(BtlSessionTest, ASilentTargetIsReadTwiceThenAConnectionError) {
  TBtlSimConfig c;
  c.silent = true;
  StartSim(c);
  CBtlSession s;
  ReadOn(s, 115200);
  EXPECT_EQ(s.GetResultText(), "VERBINDUNGSFEHLER");
  EXPECT_EQ(s.Data().Baud, 57600u);     // the second read asked for 57600
  // Two reads of 20 lines each.
  EXPECT_EQ(CountTrace("S8030E00EE"), 40);  // ten probes written twice, in each read
  EXPECT_FALSE(s.HoldsEngine());
  EXPECT_FALSE(BtlEngine()->open);
}

TEST_F(BtlSessionTest, AReadAfterAFailedOneSucceeds) {
  TBtlSimConfig silent;
  silent.silent = true;
  StartSim(silent);
  CBtlSession s;
  ReadOn(s, 9600);
  EXPECT_EQ(s.GetResultText(), "VERBINDUNGSFEHLER");
  // The same session object goes on with a new simulator, so nothing left from the failed read may
  // disturb the next open.
  m_Sim.Stop();
  StartSim(TBtlSimConfig());
  ReadOn(s, 115200);
  EXPECT_EQ(s.GetResultText(), "");
  EXPECT_STREQ(s.Data().CpuName, "TQ739");
  EXPECT_TRUE(s.HoldsEngine());  // the ports stay with the program for the transfer
  s.SetResult(BTL_RESULT_SUCCESS);
  EXPECT_FALSE(s.HoldsEngine());
}

TEST_F(BtlSessionTest, MissingBootManagerIni) {
  StartSim(TBtlSimConfig());
  unsetenv("QVPATH");
  // Copied before PATH is changed, because setenv may invalidate the pointer that getenv returned.
  const CString savedPath = getenv("PATH") ? getenv("PATH") : "";
  setenv("PATH", "/nonexistent", 1);
  // Drops a place remembered from an earlier search; otherwise the changed folders would not be
  // looked at.
  BtlForgetBootManagerIni();
  const CString saved = g_BinDirectory;
  g_BinDirectory = "C:\\nowhere";
  CBtlSession s;
  ReadOn(s, 115200);
  // Put back before the checks, so that a failing one cannot leave the changed folder to later
  // tests.
  g_BinDirectory = saved;
  setenv("PATH", savedPath.GetString(), 1);
  EXPECT_EQ(s.GetResultText(), "Die Datei \"C:\\nowhere\\BOOTMGR.INI\" wurde nicht gefunden.");
  // The settings file is looked for before the first line is sent.
  EXPECT_EQ(m_Sim.LinesReceived(), 0);
}

TEST_F(BtlSessionTest, TransferResultsAndCpusWithoutXInfo) {
  struct Case {
    const char* cpu;
    bool refuse;
    const char* result;
    // G799 gets no XInfo although node, rate and identifier are set below, and its transfer still
    // succeeds. After a refused erase the XInfo is not written either.
    bool xinfoWritten;
  } cases[] = {
      {"TQ739", false, "", true},
      {"G799", false, "", false},
      {"TQ739", true, "ÜBERTRAGUNGSFEHLER", false},
  };
  for (const auto& k : cases) {
    TBtlSimConfig c;
    c.cpu = k.cpu;
    c.refuseErase = k.refuse;
    StartSim(c);
    btltest::WriteFileText(m_Temp.File("os.s2"), btltest::MakeOsFile(btltest::RandomBytes(64)));
    CBtlSession s;
    ReadOn(s, 115200);
    ASSERT_EQ(s.GetResultText(), "") << k.cpu;
    TBtlTransferData& d = s.Data();
    std::strncpy(d.OsFile, m_Temp.WinFile("os.s2").GetString(), sizeof d.OsFile - 1);
    d.Node = 5;
    d.CanBaud = 250000;
    d.CanId = 100;
    s.TransferOperatingSystem();
    EXPECT_EQ(s.GetResultText(), k.result) << k.cpu;
    EXPECT_EQ(CountTrace("S80F0C00") > 0, k.xinfoWritten) << k.cpu;
    EXPECT_FALSE(s.HoldsEngine()) << k.cpu;
    m_Sim.Stop();
  }
}

TEST_F(BtlSessionTest, ARefusedOsFileNamesItsLineAndErasesNothing) {
  StartSim(TBtlSimConfig());
  std::string text = btltest::MakeOsFile(btltest::RandomBytes(64));
  // S is no hex digit, so the last "S8" can only be the start of the end record.
  text.resize(text.rfind("S8"));  // the end record gone
  btltest::WriteFileText(m_Temp.File("os.s2"), text);
  CBtlSession s;
  ReadOn(s, 115200);
  ASSERT_EQ(s.GetResultText(), "");
  // Gives the engine back, so the refusal is tested with a session that does not hold it.
  s.SetResult(BTL_RESULT_SUCCESS);
  const int before = m_Sim.LinesReceived();
  TBtlTransferData& d = s.Data();
  std::strncpy(d.OsFile, m_Temp.WinFile("os.s2").GetString(), sizeof d.OsFile - 1);
  s.TransferOperatingSystem();
  const std::string result = s.GetResultText().GetString();
  // rfind with position 0 tests whether the text begins with the prefix.
  EXPECT_EQ(result.rfind("ÜBERTRAGUNGSFEHLER: ", 0), 0u) << result;
  EXPECT_NE(result.find(", Zeile 5: kein Endrecord (S7, S8 oder S9)"), std::string::npos) << result;
  // Compared with the count after the read, since the read itself has sent lines.
  EXPECT_EQ(m_Sim.LinesReceived(), before);
  EXPECT_EQ(CountTrace("S80B0B00"), 0);
  EXPECT_FALSE(s.HoldsEngine());
  EXPECT_FALSE(BtlEngine()->open);
}

TEST_F(BtlSessionTest, CancelFromAnotherThread) {
  TBtlSimConfig c;
  c.delayMs = 20;
  StartSim(c);
  // 200 data lines with 20 ms of delay leave enough time to cancel in the middle of the download.
  btltest::WriteFileText(m_Temp.File("os.s2"), btltest::MakeOsFile(btltest::RandomBytes(16 * 200)));
  CBtlSession s;
  ReadOn(s, 115200);
  ASSERT_EQ(s.GetResultText(), "");
  std::strncpy(s.Data().OsFile, m_Temp.WinFile("os.s2").GetString(), sizeof s.Data().OsFile - 1);
  // The read left the loader's XInfo values (nothing set: 0xFF, 0xFFFF) in the inputs.
  s.Data().Node = 0;
  s.Data().CanBaud = 0;
  // An identifier of 0xFFFF is above the limit of 1950 and would end the transfer before its first
  // data line.
  s.Data().CanId = 0;
  // Ends the wait if the transfer is over before three data lines were seen; without it the join
  // would never return.
  std::atomic<bool> over{false};
  std::thread canceller([&] {
    while (CountTrace("S214") < 3 && !over.load()) Sleep(10);
    s.Cancel();
  });
  s.TransferOperatingSystem();
  over = true;
  canceller.join();
  EXPECT_EQ(s.GetResultText(), "VORGANG ABGEBROCHEN");
  // No image is left, although data lines had arrived before the cancel.
  EXPECT_TRUE(m_Sim.Image().empty());
  EXPECT_FALSE(BtlEngine()->open);
}

}  // namespace
