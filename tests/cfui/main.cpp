// Test runner of the CompactFlash tools: the window layer and the resources first (the dialogs
// and message boxes), then the tests on the main thread.
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/commands/commands.h"
#include "platform/win/app.h"
#include "resources/resources.h"

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  WinLayerInit(argc, argv);
  InstallResources();
  RegisterXclCommands();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
