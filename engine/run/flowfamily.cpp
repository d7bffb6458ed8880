// The run's own family: the markers, the flow and the dialog keywords, registered with the run
// as every command family is, so the dispatch has one path. Their run functions are members of
// the interpreter and read their lines themselves.
#include <mutex>

#include "engine/run/ilmanager.h"
#include "engine/run/registry.h"

namespace {

// A member of the interpreter as a run function. The run's own keywords are run by the
// interpreter only; another step (none runs them) finds them not available.
template <int (CILManager::*F)()>
int RunOwn(IXclStep& m, int, const TXclRecord&, int*) {
  CILManager* run = dynamic_cast<CILManager*>(&m);
  return run ? (run->*F)() : -1;
}

// Remark and Label do nothing when they run.
int RunNothing(IXclStep& m, int, const TXclRecord&, int*) {
  m.SetStepDone();
  return XCL_ERR_NONE;
}

}  // namespace

void RegisterXclRunFamily() {
  static std::once_flag once;
  std::call_once(once, []() {
    static const TXclKeywordRun runs[] = {
        {XCLK_REMARK, RunNothing, XCL_LINE_RAW},
        {XCLK_LABEL, RunNothing, XCL_LINE_RAW},
        {XCLK_START_MARKER, RunOwn<&CILManager::DoStartMarker>, XCL_LINE_RAW},
        {XCLK_END_MARKER, RunOwn<&CILManager::DoEndMarker>, XCL_LINE_RAW},
        {XCLK_MESSAGE, RunOwn<&CILManager::DoMessage>, XCL_LINE_RAW},
        {XCLK_TITLE, RunOwn<&CILManager::DoTitle>, XCL_LINE_RAW},
        {XCLK_WAIT, RunOwn<&CILManager::DoWait>, XCL_LINE_RAW},
        {XCLK_CALL, RunOwn<&CILManager::DoCall>, XCL_LINE_RAW},
        {XCLK_INCLUDE, RunOwn<&CILManager::DoInclude>, XCL_LINE_RAW},
        {XCLK_CHOICE, RunOwn<&CILManager::DoChoice>, XCL_LINE_RAW},
        {XCLK_MESSAGE_BOX, RunOwn<&CILManager::DoMessageBox>, XCL_LINE_RAW},
        {XCLK_INPUT_BOX, RunOwn<&CILManager::DoInputBox>, XCL_LINE_RAW},
        {XCLK_ON_ERROR_RESUME, RunOwn<&CILManager::DoOnErrorResume>, XCL_LINE_RAW},
        {XCLK_ON_ERROR_BREAK, RunOwn<&CILManager::DoOnErrorBreak>, XCL_LINE_RAW},
        {XCLK_CLEAR_ERROR, RunOwn<&CILManager::DoClearError>, XCL_LINE_RAW},
        {XCLK_SET_RETURN_CODE, RunOwn<&CILManager::DoSetReturnCode>, XCL_LINE_RAW},
        {XCLK_SET_VAR, RunOwn<&CILManager::DoSetVar>, XCL_LINE_RAW},
        {XCLK_GET_VAR, RunOwn<&CILManager::DoGetVar>, XCL_LINE_RAW},
        {XCLK_IF, RunOwn<&CILManager::DoIf>, XCL_LINE_RAW},
        {XCLK_GOTO, RunOwn<&CILManager::DoGoto>, XCL_LINE_RAW},
        {XCLK_COMPARE, RunOwn<&CILManager::DoCompare>, XCL_LINE_RAW},
        {XCLK_MENU, RunOwn<&CILManager::DoMenu>, XCL_LINE_RAW},
        {XCLK_CUSTOM_MODE_SETTINGS, RunOwn<&CILManager::DoCustomModeSettings>, XCL_LINE_RAW},
    };
    RegisterXclFamily({"run", runs});
  });
}
