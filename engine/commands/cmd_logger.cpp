// Logger: logger data uploaded from the controller through the transfer utility and converted,
// or a logger module file on the PC converted; the command object does the work.
#include "core/settings.h"
#include "engine/commands/ctrlstate.h"
#include "engine/run/engineglue.h"
#include "engine/commands/xclc_logger.h"
#include "engine/parse/xclparams.h"

using namespace XclControl;

int CXCLControllerCommands::DoLogger(CILManager& m, int* commCode) {
  (void)commCode;
  TLoggerParams p;
  if (ParseLoggerLine(m.m_Line, p) != 0) return XCL_ERR_SYNTAX;
  m.SetResult("OK");
  CString base = EngineBaseDirectory();
  CString output = EngineResolvePath(p.outputFile, base);
  CString names(p.names);
  if (p.source == XCL_LOGGER_QVFILE) names = EngineResolvePath(names, base);
  TControllerState& s = State(m);
  CXCLC_Logger* logger =
      new CXCLC_Logger(g_GeneralOptions.GetOptions()->TimeOut, m.m_RemoteConnection,
                       s.connection.GetDeviceParameters(), s.connection.GetCpuParameters(), p.source, names,
                       p.format, output,
                       m.m_LineIndex.load(), m.m_NotifyWnd);
  m.PostCommand(logger);
  return XCL_ERR_NONE;
}

void RegisterLoggerFamily() {
  typedef CXCLControllerCommands C;
  static const TXclKeywordRun runs[] = {{XCLK_LOGGER, [](CILManager& m, int, int* c) { return C::DoLogger(m, c); }}};
  // A running Logger object ends its step when the library reports the cancel.
  static const TXclCancel cancels[] = {
      {XCLK_LOGGER, [](CILManager& m) { return LoggerCommandRunning(m.m_Commands, m.CommandsMutex()); }}};
  RegisterXclFamily({"logger", runs, {}, {}, cancels, XclControl::StartStep, XclControl::IsCurrent});
}
