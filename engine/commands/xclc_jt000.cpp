// The PC-runtime command object's line.
#include "engine/commands/xclc_jt000.h"

XCLC_JT000::XCLC_JT000(const TJT000FunctionParams& params) : CXCLCommand(-1, nullptr), m_Params(params) {}

CString XCLC_JT000::FormatLine() {
  const bool update = m_Params.Function == XCL_JT000_UPDATE;
  CString options;
  options.Format("%s'%s' %s'%s'", update ? "SourcePath=" : "SourceFile=",
                 update ? m_Params.SystemDir.GetString() : m_Params.XclFile.GetString(), "DestinationPath=",
                 m_Params.TargetDir.GetString());
  CString line;
  line.Format("%s \"%s\", \"%s %s%d\"", "JT000", update ? "Update" : "CreateStructure", options.GetString(), "Start=",
              m_Params.StartAfter ? 1 : 0);
  return line;
}

int XCLC_JT000::Execute() {
  m_ResultCode = 1;
  m_ResultText = "JT000";
  NotifyDone();
  return m_ResultCode;
}
