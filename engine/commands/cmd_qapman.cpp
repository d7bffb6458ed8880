// StartQapMan and StopQapMan: the manager program started or ended by a command object on the
// window's thread.
#include "core/globals.h"
#include "engine/commands/ctrlstate.h"
#include "engine/commands/xclc_manager.h"
#include "engine/parse/xclline.h"

using namespace XclControl;

namespace {

int RunStartQapMan(IXclStep& m, const TStartQapManParams& p) {
  XCLC_StartQapMan* start = new XCLC_StartQapMan(m.LineIndex(), m.NotifyWindow());
  start->loadLocal = p.loadLocal;
  start->programFolder = g_BinDirectory;
  // The result is set before the command is posted, so "OK" does not tell whether the program came
  // up.
  m.SetResult("OK");
  m.PostCommand(start);
  return XCL_ERR_NONE;
}

int RunStopQapMan(IXclStep& m) {
  // Stopping marks the module list as no longer current, as the variable writes do; starting
  // leaves the flag alone.
  m.Step().moduleListCurrent = 0;
  m.SetResult("OK");
  m.PostCommand(new XCLC_StopQapMan(m.LineIndex(), m.NotifyWindow()));
  return XCL_ERR_NONE;
}

}  // namespace

void RegisterQapManFamily() {
  static const TXclKeywordRun runs[] = {
      {XCLK_START_QAPMAN,
       [](IXclStep& m, int, const TXclRecord& rec, int*) {
         // std::get throws if the record holds another type, so this keyword must be parsed into
         // TStartQapManParams; the stop ignores its record.
         return RunStartQapMan(m, std::get<TStartQapManParams>(rec));
       }},
      {XCLK_STOP_QAPMAN, [](IXclStep& m, int, const TXclRecord&, int*) { return RunStopQapMan(m); }}};
  // The empty lists are answers, timers and cancels: this family registers none.
  RegisterXclFamily({"qapman", runs, {}, {}, {}, XclControl::StartStep, XclControl::IsCurrent});
}
