// The bootstrap-loader transfer joins the tool registry under its Extras command, so its
// launcher is no longer greyed.
#include <gtest/gtest.h>

#include "app/btltool.h"
#include "app/shellcommands.h"

namespace {

TEST(BtlTool, RegisteredUnderItsExtrasCommand) {
  UnregisterTool(ID_TRANSFER_OS_BTL);
  ASSERT_FALSE(IsToolRegistered(ID_TRANSFER_OS_BTL));
  RegisterBtlTool();
  EXPECT_TRUE(IsToolRegistered(ID_TRANSFER_OS_BTL));
  UnregisterTool(ID_TRANSFER_OS_BTL);
}

}  // namespace
