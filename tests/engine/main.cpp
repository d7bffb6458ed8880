// Test runner of the engine: the window layer is set up first (run dialogs, timers and command
// objects need the main thread's event loop), then the tests run on that main thread.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/win/app.h"
#include "tests/engine/run_support.h"

int main(int argc, char** argv) {
  // Tests never need a display (the test list is also read without the test environment).
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  WinLayerInit(argc, argv);
  InstallEngineTestResources();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
