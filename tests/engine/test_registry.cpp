// The families' registration: each keyword, answer id, timer id, stop and answer tap is owned by
// one family, a family that would take one already owned is refused whole, and the program's one
// registration gives every keyword of the table its run function: the run's own keywords through
// the run's family, every controller, CompactFlash and generator keyword through its command family.
#include <gtest/gtest.h>

#include <set>
#include <span>
#include <string>

#include "controller/controllerconnection.h"
#include "engine/commands/commands.h"
#include "engine/parse/keywords.h"
#include "engine/run/ilmanager.h"
#include "engine/run/registry.h"

namespace {

int RunNothing(IXclStep&, int, const TXclRecord&, int*) { return XCL_ERR_NONE; }
void AnswerNothing(IXclStep&, DWORD, LPARAM, BOOL) {}
void TickNothing(IXclStep&, UINT_PTR) {}
BOOL CancelNothing(IXclStep&) { return TRUE; }
void TapNothing(IXclStep&, int, BOOL) {}

// Ids no family of the program uses.
const int kFreeKeyword = 100000;
const LPARAM kFreeAnswer = 100000;
const UINT_PTR kFreeTimer = 100000;

}  // namespace

TEST(Registry, AFamilyTakingWhatAnotherOwnsIsRefusedWholeAndItsOtherIdsStayFree) {
  RegisterXclCommands();
  const size_t families = XclFamilyNames().size();
  const TXclKeywordRun freeRun[] = {{kFreeKeyword, RunNothing}};
  const TXclKeywordRun takenRun[] = {{kFreeKeyword, RunNothing}, {XCLK_UPLOAD, RunNothing}};
  const TXclKeywordRun takenOwnRun[] = {{kFreeKeyword, RunNothing}, {XCLK_GOTO, RunNothing}};
  const TXclKeywordRun twiceRun[] = {{kFreeKeyword, RunNothing}, {kFreeKeyword, RunNothing}};
  const TXclAnswer freeAnswer[] = {{kFreeAnswer, AnswerNothing}};
  const TXclAnswer takenAnswer[] = {{kFreeAnswer, AnswerNothing}, {QAPID_UPLOAD, AnswerNothing}};
  const TXclTimer freeTimer[] = {{kFreeTimer, TickNothing}};
  const TXclTimer takenTimer[] = {{kFreeTimer, TickNothing}, {XCL_TIMER_CPU_STATE, TickNothing}};
  const TXclCancel takenCancel[] = {{XCLK_LOGGER, CancelNothing}};
  struct Case {
    const char* what;
    TXclFamily family;
  } cases[] = {
      {"keyword owned", {"probe", takenRun, freeAnswer, freeTimer}},
      {"keyword of the run's own family", {"probe", takenOwnRun, freeAnswer, freeTimer}},
      {"keyword twice in the family", {"probe", twiceRun, freeAnswer, freeTimer}},
      {"answer id owned", {"probe", freeRun, takenAnswer, freeTimer}},
      {"timer id owned", {"probe", freeRun, freeAnswer, takenTimer}},
      {"stop owned", {"probe", freeRun, freeAnswer, freeTimer, takenCancel}},
      {"no name", {"", freeRun, freeAnswer, freeTimer}},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(RegisterXclFamily(c.family)) << c.what;
    EXPECT_EQ(FindXclKeywordRun(kFreeKeyword), nullptr) << c.what;
    EXPECT_EQ(FindXclAnswer(kFreeAnswer), nullptr) << c.what;
    EXPECT_EQ(FindXclTimer(kFreeTimer), nullptr) << c.what;
  }
  EXPECT_EQ(XclFamilyNames().size(), families);
  // The owners stay as they were.
  EXPECT_NE(FindXclKeywordRun(XCLK_UPLOAD), &RunNothing);
  EXPECT_NE(FindXclKeywordRun(XCLK_GOTO), &RunNothing);
  EXPECT_NE(FindXclAnswer(QAPID_UPLOAD), &AnswerNothing);
  EXPECT_NE(FindXclTimer(XCL_TIMER_CPU_STATE), &TickNothing);
  EXPECT_NE(FindXclCancel(XCLK_LOGGER), &CancelNothing);
}

TEST(Registry, AnswerTapsAreFoundByTheirKeywordAndAnswerAndOwnedOnce) {
  RegisterXclCommands();
  const size_t families = XclFamilyNames().size();
  // BackupModules takes the module list of its check and the unlink after each module's upload;
  // any other keyword leaves those answers to their owner, and BackupModules taps no other answer.
  for (LPARAM id : {LPARAM(QAPID_MODULE_LIST_CHECK), LPARAM(QAPID_MODULE_UNLINKED)}) {
    EXPECT_NE(FindXclAnswerTap(XCLK_BACKUP_MODULES, id), nullptr) << id;
    for (int keyword : {int(XCLK_DOWNLOAD), int(XCLK_CHECK_MODULE), int(XCLK_UPLOAD), int(XCLK_DELETE), kFreeKeyword})
      EXPECT_EQ(FindXclAnswerTap(keyword, id), nullptr) << keyword << " " << id;
  }
  for (LPARAM id : {LPARAM(QAPID_MODULE_LIST), LPARAM(QAPID_BACKUP), kFreeAnswer})
    EXPECT_EQ(FindXclAnswerTap(XCLK_BACKUP_MODULES, id), nullptr) << id;

  const TXclKeywordRun freeRun[] = {{kFreeKeyword, RunNothing}};
  const TXclAnswerTap takenTap[] = {{kFreeKeyword, QAPID_MODULE_UNLINKED, TapNothing},
                                    {XCLK_BACKUP_MODULES, QAPID_MODULE_LIST_CHECK, TapNothing}};
  const TXclAnswerTap twiceTap[] = {{kFreeKeyword, QAPID_MODULE_UNLINKED, TapNothing},
                                    {kFreeKeyword, QAPID_MODULE_UNLINKED, TapNothing}};
  struct Case {
    const char* what;
    std::span<const TXclAnswerTap> taps;
  } cases[] = {{"tap owned", takenTap}, {"tap twice in the family", twiceTap}};
  for (const Case& c : cases) {
    EXPECT_FALSE(RegisterXclFamily({"probe", freeRun, {}, {}, {}, nullptr, nullptr, nullptr, c.taps})) << c.what;
    EXPECT_EQ(FindXclKeywordRun(kFreeKeyword), nullptr) << c.what;
    EXPECT_EQ(FindXclAnswerTap(kFreeKeyword, QAPID_MODULE_UNLINKED), nullptr) << c.what;
  }
  EXPECT_EQ(XclFamilyNames().size(), families);
  EXPECT_NE(FindXclAnswerTap(XCLK_BACKUP_MODULES, QAPID_MODULE_LIST_CHECK), &TapNothing);
}

TEST(Registry, TheProgramsRegistrationGivesEveryKeywordItsRunOnce) {
  RegisterXclCommands();
  const size_t families = XclFamilyNames().size();
  RegisterXclCommands();  // a second call registers nothing again
  EXPECT_EQ(XclFamilyNames().size(), families);
  std::set<std::string> names(XclFamilyNames().begin(), XclFamilyNames().end());
  EXPECT_EQ(names.size(), families) << "two families of one name";
  EXPECT_EQ(names.count("run"), 1u) << "the run's own family";
  // Every keyword of the table has a family (a keyword without one fails its line as not
  // available in this program version). The run's own keywords read their lines themselves; every
  // other keyword gets its line parsed by its row, and one that ends a failed parse itself (or
  // takes what a failed parse read) has a parser in its row.
  const std::set<int> runOwn = {XCLK_REMARK,          XCLK_LABEL,      XCLK_START_MARKER,    XCLK_END_MARKER,
                                XCLK_MESSAGE,         XCLK_TITLE,      XCLK_WAIT,            XCLK_CALL,
                                XCLK_INCLUDE,         XCLK_CHOICE,     XCLK_MESSAGE_BOX,     XCLK_INPUT_BOX,
                                XCLK_ON_ERROR_RESUME, XCLK_ON_ERROR_BREAK, XCLK_CLEAR_ERROR, XCLK_SET_RETURN_CODE,
                                XCLK_SET_VAR,         XCLK_GET_VAR,    XCLK_IF,              XCLK_GOTO,
                                XCLK_COMPARE,         XCLK_MENU,       XCLK_CUSTOM_MODE_SETTINGS};
  std::set<std::string> without;
  for (const TXclKeywordRow& row : g_XclKeywords) {
    EXclLineUse use = XCL_LINE_PARSED;
    if (!FindXclKeywordRun(row.id, nullptr, &use)) {
      without.insert(row.keyword);
    } else if (runOwn.count(row.id)) {
      EXPECT_EQ(use, XCL_LINE_RAW) << row.keyword << " is the run's own";
    } else {
      EXPECT_NE(use, XCL_LINE_RAW) << row.keyword << " would read its line a second time";
      if (use != XCL_LINE_PARSED) EXPECT_NE(row.parse, nullptr) << row.keyword << " has no parser to fail";
    }
  }
  EXPECT_EQ(without, (std::set<std::string>{})) << "keywords no family runs";
}
