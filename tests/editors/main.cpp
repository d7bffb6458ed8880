// The window tests run inside the application object (offscreen, nobody at the screen).
#include <gtest/gtest.h>

#include "engine/commands/commands.h"
#include "platform/win/app.h"
#include "resources/resources.h"

int main(int argc, char** argv) {
  WinLayerInit(argc, argv);
  InstallResources();
  RegisterXclCommands();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
