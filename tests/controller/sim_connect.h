// Connects a controller connection to the simulated CPU of a SimTest fixture.
#pragma once
#include <gtest/gtest.h>

#include "controller/controllerconnection.h"
#include "tests/outside/qapsim_fixture.h"

namespace simtest {

// Owner window 3, interface COM1: builds the chain through the connection's own answers and
// answers the CPU's first event. Call inside ASSERT_NO_FATAL_FAILURE.
inline void ConnectToSimulatedCpu(IQapCom* lib, Capture& capture, CControllerConnection& conn) {
  ASSERT_EQ(lib->Initialize(30, 0, nullptr, 0), 0u);
  conn.SetOwnerWindow(Wnd(3));
  conn.SetDeviceParameters("/IF=COM1");
  ASSERT_EQ(conn.Connect(), 0u);
  Posted p;
  while (capture.Next(p)) {
    if (p.id == QAPID_CPU_EVENT) {
      lib->AnswerData(p.handle, nullptr, 0);
      break;
    }
    ASSERT_EQ(conn.OnConnectResponse(p.handle, p.id), 0u);
  }
  ASSERT_NE(conn.GetCpuLinkId(), 0u);
}

}  // namespace simtest
