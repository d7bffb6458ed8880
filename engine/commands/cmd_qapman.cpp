// StartQapMan and StopQapMan: the manager program started or ended by a command object on the
// window's thread.
#include "core/globals.h"
#include "engine/commands/ctrlstate.h"
#include "engine/commands/xclc_manager.h"
#include "engine/parse/xclline.h"

using namespace XclControl;

namespace {

int RunStartQapMan(CILManager& m, int, int*) {
  TStartQapManParams p;
  if (m.m_XCLLine->ParseStartQapMan(p) != 0) return XCL_ERR_SYNTAX;
  XCLC_StartQapMan* start = new XCLC_StartQapMan(m.m_LineIndex.load(), m.m_NotifyWnd);
  start->loadLocal = p.loadLocal;
  start->programFolder = g_BinDirectory;
  m.SetResult("OK");
  m.PostCommand(start);
  return XCL_ERR_NONE;
}

int RunStopQapMan(CILManager& m, int, int*) {
  m.m_Step.moduleListCurrent = 0;
  m.SetResult("OK");
  m.PostCommand(new XCLC_StopQapMan(m.m_LineIndex.load(), m.m_NotifyWnd));
  return XCL_ERR_NONE;
}

}  // namespace

void RegisterQapManFamily() {
  static const TXclKeywordRun runs[] = {{XCLK_START_QAPMAN, RunStartQapMan}, {XCLK_STOP_QAPMAN, RunStopQapMan}};
  RegisterXclFamily({"qapman", runs, {}, {}, {}, XclControl::StartStep, XclControl::IsCurrent});
}
