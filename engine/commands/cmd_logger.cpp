// Logger: logger data uploaded from the controller through the transfer utility and converted,
// or a logger module file on the PC converted; the command object does the work.
#include "core/settings.h"
#include "engine/commands/connectionstate.h"
#include "engine/commands/ctrlstate.h"
#include "engine/run/engineglue.h"
#include "engine/commands/xclc_logger.h"
#include "engine/parse/xclparams.h"

using namespace XclControl;

namespace {

int DoLogger(IXclStep& m, const TLoggerParams& p, int* commCode) {
  (void)commCode;
  m.SetResult("OK");
  CString base = EngineBaseDirectory();
  CString output = EngineResolvePath(p.outputFile, base);
  CString names(p.names);
  if (p.source == XCL_LOGGER_QVFILE) names = EngineResolvePath(names, base);
  TControllerState& s = State(m);
  CXCLC_Logger* logger =
      new CXCLC_Logger(g_GeneralOptions.GetOptions()->TimeOut, ConnectionState(m).routing,
                       s.connection.GetDeviceParameters(), s.connection.GetCpuParameters(), p.source, names,
                       p.format, output,
                       m.LineIndex(), m.NotifyWindow());
  m.PostCommand(logger);
  return XCL_ERR_NONE;
}

// A running Logger object ends its step when the library reports the cancel.
BOOL CancelLogger(IXclStep& m) { return LoggerCommandRunning(m.Commands(), m.CommandsMutex()); }

}  // namespace

void RegisterLoggerFamily() {
  static const TXclKeywordRun runs[] = {
      {XCLK_LOGGER,
       [](IXclStep& m, int, const TXclRecord& rec, int* c) { return DoLogger(m, std::get<TLoggerParams>(rec), c); }}};
  static const TXclCancel cancels[] = {{XCLK_LOGGER, [](IXclStep& m) { return CancelLogger(m); }}};
  RegisterXclFamily({"logger", runs, {}, {}, cancels, XclControl::StartStep, XclControl::IsCurrent});
}
