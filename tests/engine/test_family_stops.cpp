// The user's stop of a line whose operation has not started (or has ended): the families whose
// stop ends a running tool or session leave the step to end at once, so the run does not wait
// for an operation that is not there; the CompactFlash engines always see the cancel and end
// their line themselves.
#include <gtest/gtest.h>

#include "engine/commands/commands.h"
#include "engine/parse/keywords.h"
#include "engine/run/ilmanager.h"
#include "engine/run/registry.h"

namespace {

TEST(FamilyStops, WithNothingRunningOnlyTheCompactFlashEnginesClaimTheLine) {
  RegisterXclCommands();
  const struct {
    int keywordId;
    const char* name;
    BOOL endsItsStep;
  } cases[] = {
      {XCLK_TRANSFER_OS_BTL, "TransferOSBTL", FALSE},
      {XCLK_JT_UPDATE_FILE_GENERATE, "JTUpdateFileGenerate", FALSE},
      {XCLK_REMOTE_INSTALL_GENERATE, "RemoteInstallGenerate", FALSE},
      {XCLK_JT000, "JT000", FALSE},
      {XCLK_CF_GENERATE, "CFGenerate", TRUE},
      {XCLK_CF_RESTORE, "CFRestore", TRUE},
      {XCLK_CF_RESTORE_FILES, "CFRestoreFiles", TRUE},
  };
  for (const auto& c : cases) {
    CILManager m;
    const TXclCancelFn cancel = FindXclCancel(c.keywordId);
    ASSERT_NE(cancel, nullptr) << c.name;
    EXPECT_EQ(cancel(m), c.endsItsStep) << c.name;
  }
}

}  // namespace
