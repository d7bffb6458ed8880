// TransferOSBTL in a run: the session against the simulated loader (COM7), its output lines, its
// failures and the user's stop. The engine's time-outs run ten times as fast.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "controller/btlengine.h"
#include "core/globals.h"
#include "engine/run/ilmanager.h"
#include "engine/run/rundlg.h"
#include "platform/files.h"
#include "tests/controller/btl_fixture.h"
#include "tests/engine/run_support.h"

namespace {

class TransferOSBTLRun : public btltest::SimFixture {
protected:
  void SetUp() override { InstallEngineTestResources(); }

  TRunOutcome RunLine(const std::string& arguments, void (*hook)(void*, void*) = nullptr, void* data = nullptr) {
    m_Folder.Write("list.xcl", "TransferOSBTL \"" + std::string(m_Temp.WinFile("os.s2").GetString()) + "\", " +
                                   arguments + "\r\n");
    TRunOptions options;
    TRunOutcome o = RunListFile(m_Folder.WinPath("list.xcl"), "Log.txt", options, hook, data);
    g_StartMode = START_INTERACTIVE;
    return o;
  }
  static bool Has(const TRunOutcome& o, const std::string& text) {
    return std::any_of(o.rows.begin(), o.rows.end(), [&](const std::string& r) { return r.find(text) != std::string::npos; });
  }
  TestFolder m_Folder;
};

TEST_F(TransferOSBTLRun, OutcomesOfTheCommand) {
  struct Case {
    const char* what;
    std::function<void(TBtlSimConfig&)> sim;
    const char* args;
    bool corruptFile;
    bool ok;
    const char* mustShow;   // a row the output must hold
    const char* mustNotShow;
    int eraseLines;
  } cases[] = {
      {"transfer", [](TBtlSimConfig&) {}, "\"COM7\", \"115200\", \"500000\", \"1598\", \"7\"", false, true,
       "Speicher wird gelöscht...", nullptr, 1},
      {"no erase", [](TBtlSimConfig&) {}, "\"COM7\", \"57600\", \"500000\", \"1598\", \"7\", \"NC\"", false, true,
       "Verbindung wird hergestellt...", "Speicher wird gelöscht...", 0},
      {"silent target", [](TBtlSimConfig& c) { c.silent = true; }, "\"COM7\", \"115200\", \"0\", \"0\", \"0\"", false,
       false, "VERBINDUNGSFEHLER", "Speicher wird gelöscht...", 0},
      {"refused erase", [](TBtlSimConfig& c) { c.refuseErase = true; }, "\"COM7\", \"115200\", \"0\", \"0\", \"0\"",
       false, false, "ÜBERTRAGUNGSFEHLER", nullptr, 1},
      // A refused value stops the line before the erase, which is then not announced either.
      {"CAN baud the CPU cannot hold", [](TBtlSimConfig&) {}, "\"COM7\", \"115200\", \"150000\", \"1598\", \"7\"",
       false, false, "ÜBERTRAGUNGSFEHLER", "Speicher wird gelöscht...", 0},
      {"corrupt OS file", [](TBtlSimConfig&) {}, "\"COM7\", \"115200\", \"0\", \"0\", \"0\"", true, false,
       "ÜBERTRAGUNGSFEHLER", "Verbindung wird hergestellt...", 0},
  };
  const auto image = btltest::RandomBytes(16 * 10 + 3, 11);
  for (const auto& k : cases) {
    TBtlSimConfig c;
    k.sim(c);
    StartSim(c);
    std::string text = btltest::MakeOsFile(image);
    if (k.corruptFile) text[text.find("S214") + 20] ^= 1;
    btltest::WriteFileText(m_Temp.File("os.s2"), text);
    TRunOutcome o = RunLine(k.args);
    EXPECT_EQ(o.exitCode == 0, k.ok) << k.what << " exit " << o.exitCode;
    EXPECT_TRUE(Has(o, k.mustShow)) << k.what;
    if (k.mustNotShow) {
      EXPECT_FALSE(Has(o, k.mustNotShow)) << k.what;
    }
    EXPECT_EQ(CountTrace("S80B0B00"), k.eraseLines) << k.what;
    EXPECT_EQ(m_Sim.Image() == image, k.ok) << k.what;
    if (k.corruptFile) {
      EXPECT_EQ(m_Sim.LinesReceived(), 0) << k.what;
    }
    EXPECT_FALSE(BtlEngine()->open) << k.what;
    m_Sim.Stop();
  }
}

TEST_F(TransferOSBTLRun, AMissingFileIsReported) {
  StartSim(TBtlSimConfig());
  TRunOutcome o = RunLine("\"COM7\", \"115200\", \"0\", \"0\", \"0\"");
  EXPECT_NE(o.exitCode, 0);
  EXPECT_TRUE(Has(o, "Datei nicht gefunden"));
  EXPECT_EQ(m_Sim.LinesReceived(), 0);
}

struct TDownloadStopState {
  CBtlSimulator* sim;
  bool stopped = false;
};

void StopDuringDownload(void* dlgPtr, void* data) {
  auto* state = static_cast<TDownloadStopState*>(data);
  auto* dlg = static_cast<CRunDlg*>(dlgPtr);
  if (state->stopped || !dlg->m_Manager) return;
  int dataLines = 0;
  for (const auto& t : state->sim->Trace()) dataLines += t.find(" S214") != std::string::npos;
  if (dataLines >= 5) {
    state->stopped = true;
    dlg->m_Manager->Abort();
  }
}

TEST_F(TransferOSBTLRun, AStopDuringTheDownloadEndsTheRunAndGivesThePortBack) {
  TBtlSimConfig c;
  c.delayMs = 20;
  StartSim(c);
  btltest::WriteFileText(m_Temp.File("os.s2"), btltest::MakeOsFile(btltest::RandomBytes(16 * 200)));
  TDownloadStopState state{&m_Sim};
  TRunOutcome o = RunLine("\"COM7\", \"115200\", \"0\", \"0\", \"0\"", &StopDuringDownload, &state);
  EXPECT_TRUE(state.stopped);
  EXPECT_EQ(o.exitCode, 28331);
  EXPECT_FALSE(Has(o, "ÜBERTRAGUNGSFEHLER"));
  EXPECT_TRUE(m_Sim.Image().empty());
  EXPECT_FALSE(BtlEngine()->open);
  HANDLE port = CreateFile("COM7", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(port, INVALID_HANDLE_VALUE);
  if (port != INVALID_HANDLE_VALUE) CloseHandle(port);
}

}  // namespace
