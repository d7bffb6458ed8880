// The connection object that builds its own chain in an instance of the communication library.
#include <gtest/gtest.h>

#include "controller/qapcomlib.h"
#include "engine/run/ilmanager.h"
#include "engine/commands/xclc_cpuconnection.h"
#include "outside/qapcom/qapsim.h"
#include "platform/win/app.h"

namespace {

// Receives the object's done message.
class CommandDoneWindow : public CWnd {
public:
  int done = 0;
  // Counts each done message and ends its handling here; every other message goes on to CWnd.
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == WM_XCLCOMMANDDONE) {
      ++done;
      return 0;
    }
    return CWnd::WindowProc(msg, wParam, lParam);
  }
};

TEST(RoadCpuConnection, NamesItsLineByTheOwnerWindow) {
  // The handle serves as a plain number: 0x1234 is 4660 in decimal, the suffix the line name must
  // carry.
  CXCLC_CpuConnection c(10, 1, "", "/CN=1", "/IF=COM1", 0, reinterpret_cast<HWND>(0x1234));
  EXPECT_STREQ(c.GetLineName().GetString(), "@Qap/LINE_QAP_TRANSFER_4660");
  EXPECT_STREQ(c.GetCpuName().GetString(),
               "@Qap/LINE_QAP_TRANSFER_4660/DEVICE_QAP_TRANSFER/STATION_QAP_TRANSFER/CPU_QAP_TRANSFER");
  EXPECT_STREQ(c.GetName().GetString(), "CXCLC_CpuConnection ");
}

TEST(RoadCpuConnection, BuildsTheChainAndCompletesOnce) {
  QapSim::ResetStations();
  CommandDoneWindow w;
  ASSERT_TRUE(w.CreateMessageWindow("done"));
  {
    // The inner block destroys the connection before its owner window goes, so the handle it was
    // given stays valid throughout its life.
    CXCLC_CpuConnection c(10, 1, "", "/CN=1", "/IF=COM1", 0, w.m_hWnd);
    EXPECT_EQ(c.Execute(), 0);
    EXPECT_TRUE(PumpUntil([&]() { return w.done > 0; }, 5000));
    // This condition never holds, so messages are pumped until the limit runs out; a second done
    // message arriving in that time would make the count 2 and fail the next check.
    PumpUntil([]() { return false; }, 100);
    EXPECT_EQ(w.done, 1);
    EXPECT_EQ(c.GetResultCode(), 0) << c.GetResultText().GetString();
    EXPECT_NE(c.GetCpuLinkId(), 0u);
    EXPECT_EQ(c.Cancel(), 0);
  }
  w.DestroyWindow();
}

}  // namespace
