// Test runner of the controller access: the window layer is set up first, so answers can reach
// real windows on the main thread.
#include <gtest/gtest.h>
#include <cstdlib>
#include "platform/win/app.h"

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  WinLayerInit(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
