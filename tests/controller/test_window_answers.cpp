// Answers reach a real window: the chain runs in the window procedure on the main thread, as the
// run windows do it; a window that is gone drops its answers.
#include "controller/controllerconnection.h"
#include "platform/win/seams.h"
#include "platform/win/window.h"
#include "tests/outside/qapsim_fixture.h"
#include "tests/support/testfolder.h"

namespace {

// Each answer arrives as one WM_QAPRESPONSE message with the answer handle in wParam and the
// answer id in lParam. The window logs each id and lets the connection object take the next step,
// so the chain advances only while messages are dispatched.
class ChainWindow : public CWnd {
 public:
  CControllerConnection conn;
  std::vector<LPARAM> ids;
  DWORD failure = 0;
  // This start value means that no CPU event has been read yet; the test waits for it to change.
  DWORD cpuCode = 0xFFFFFFFF;

  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg != WM_QAPRESPONSE) return CWnd::WindowProc(msg, wParam, lParam);
    ids.push_back(lParam);
    DWORD handle = static_cast<DWORD>(wParam);
    if (lParam == QAPID_CPU_EVENT) {
      // The CPU event ends the chain, so its code is read here directly and the connection object
      // is not asked.
      cpuCode = QapCom().AnswerData(handle, nullptr, 0);
    } else if (DWORD rc = conn.OnConnectResponse(handle, lParam)) {
      // Set only on a nonzero result, so a later successful step does not clear an earlier
      // failure.
      failure = rc;
    }
    return 0;
  }
};

class WindowAnswers : public ::testing::Test {
 protected:
  void SetUp() override {
    QapSim::ResetStations();
    QapSim::SetStateDirectory(dir_);
    QapSim::SetPoster({});
    QapSim::SetAnswerDelay(1);
    ASSERT_EQ(QapCom().Initialize(30, 0, nullptr, 0), 0u);
  }
  void TearDown() override {
    QapCom().Deinitialize();
  }
  testsupport::TestFolder folder_{"qapt-qapwnd"};
  std::string dir_ = folder_.Host();
};

}  // namespace

TEST_F(WindowAnswers, ChainRunsInTheWindowProcedure) {
  ChainWindow w;
  ASSERT_TRUE(w.CreateMessageWindow("chain"));
  w.conn.SetOwnerWindow(w.m_hWnd);
  w.conn.SetDeviceParameters("/IF=COM1");
  ASSERT_EQ(w.conn.Connect(), 0u);
  // Waiting for either outcome lets a failed step end the wait at once instead of running into the
  // 5000 limit.
  ASSERT_TRUE(wintest::RunUntil([&] { return w.cpuCode != 0xFFFFFFFF || w.failure; }, 5000));
  EXPECT_EQ(w.failure, 0u);
  EXPECT_EQ(w.cpuCode, 0u);
  EXPECT_EQ(w.ids, (std::vector<LPARAM>{100, 101, 102, 103, 104, 105, 106, 107}));
  CString expected;
  expected.Format("LINE_QAP_TRANSFER_%u", HwndToValue(w.m_hWnd));
  EXPECT_EQ(w.conn.GetLineName(), expected);
  w.DestroyWindow();
}

TEST_F(WindowAnswers, AnswersToADestroyedWindowAreDropped) {
  ChainWindow w;
  ASSERT_TRUE(w.CreateMessageWindow("gone"));
  w.conn.SetOwnerWindow(w.m_hWnd);
  w.conn.SetDeviceParameters("/IF=COM1");
  // Raised from the fixture's 1 so that the window is destroyed while answers are still
  // outstanding.
  QapSim::SetAnswerDelay(50);
  ASSERT_EQ(w.conn.Connect(), 0u);
  w.DestroyWindow();
  wintest::RunUntil([] { return QapSim::GetPendingAnswerCount() == 0; }, 2000);
  EXPECT_EQ(QapSim::GetPendingAnswerCount(), 0u);
  EXPECT_TRUE(w.ids.empty());
}
