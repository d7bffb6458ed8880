// The ticks of the run's timers that decide when a step ends: the CPU-state wait and the
// connection check with its time-out.
#include <gtest/gtest.h>

#include "core/globals.h"
#include "engine/commands/connectionstate.h"
#include "engine/commands/cpustatestate.h"
#include "engine/run/engineglue.h"
#include "engine/run/ilmanager.h"
#include "engine/run/qaperrors.h"
#include "outside/qapcom/qapsim.h"

namespace {

TEST(RunTimers, CpuStateWaitEndsOnTheTickThatCompletesTheWaitTime) {
  EngineSetOptions(FALSE, FALSE, TRUE);
  struct Case {
    int seconds;
    int acknowledgedAtTick;  // the state write is answered before this tick
    int endsOnTick;
  };
  const Case cases[] = {{5, 2, 5}, {5, 7, 7}, {0, 1, 1}, {1, 1, 1}};
  for (const Case& c : cases) {
    CILManager m;
    TCpuStateWait& wait = FamilyStateOf<TCpuStateWait>(m);
    wait.seconds = c.seconds;
    wait.elapsed = 0;
    wait.acknowledged = 0;
    m.ResetStepDone();
    int ended = 0;
    for (int tick = 1; tick <= 10 && !ended; ++tick) {
      if (tick == c.acknowledgedAtTick) wait.acknowledged = 1;
      m.OnTimer(XCL_TIMER_CPU_STATE);
      if (m.IsStepDone()) ended = tick;
    }
    EXPECT_EQ(ended, c.endsOnTick) << c.seconds << "/" << c.acknowledgedAtTick;
  }
}

TEST(RunTimers, ConnectionFailuresAreRetriedAndReportedOnlyAfterTheTimeOut) {
  EngineSetOptions(FALSE, FALSE, TRUE);
  // The library refuses every initialisation.
  QapSim::SetInitFailure(QAPERR_NOT_INITIALISED);
  CILManager m;
  ConnectionState(m).connectArmed = 1;
  ConnectionState(m).connectTimedOut = 0;
  for (int i = 0; i < 3; ++i) m.OnTimer(XCL_TIMER_CONNECT_CHECK);  // the initialisation fails each time
  EXPECT_EQ(m.IsStepDone(), 0);
  EXPECT_EQ(m.GetOutputLines().GetSize(), 0);
  m.OnTimer(XCL_TIMER_CONNECT_TIMEOUT);
  m.OnTimer(XCL_TIMER_CONNECT_CHECK);
  EXPECT_EQ(m.IsStepDone(), 1);
  ASSERT_EQ(m.GetOutputLines().GetSize(), 1);
  EXPECT_EQ(m.GetOutputLines()[0].Left(21), CString("QAP Fehler # 12062: K"));
  EXPECT_EQ(m.GetResult(), CString("E#12062"));
  EXPECT_EQ(g_ExitCode.load(), QAPERR_NOT_INITIALISED);
  QapSim::SetInitFailure(0);
}

}  // namespace
