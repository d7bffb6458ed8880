// HWInfo: the controller's hardware configuration, turned into text lines by the hardware list.
#include "engine/ctrlstate.h"
#include "engine/engineglue.h"
#include "engine/keywords.h"
#include "engine/xclline.h"
#include "generators/hardwarelist.h"
#include "platform/win/msgbox.h"

namespace {

// The hardware list's lines go to the output list of the interpreter that handles the answer.
void WriteHardwareLine(CILManager* manager, const CString& text) {
  if (manager) manager->WriteOutput(text);
}

int32_t LE32(const BYTE* p) {
  return static_cast<int32_t>(p[0] | (p[1] << 8) | (p[2] << 16) | (DWORD(p[3]) << 24));
}

}  // namespace

int CXCLControllerCommands::DoHWInfo(CILManager& m, int* commCode) {
  TControllerState& s = State(m);
  TXclParseEnv env;
  TXclRecord rec;
  if (ParseXclLine(m.m_Line, env, rec) != XCL_PARSE_OK) return XCL_ERR_SYNTAX;
  const THWInfoParams* p = std::get_if<THWInfoParams>(&rec);
  if (!p) return XCL_ERR_SYNTAX;
  // The result stays as it is until the answer arrives.
  m.m_HWInfoSlot = p->description;
  m.m_HWInfoFile = p->outputFile[0] ? EngineResolvePath(p->outputFile, EngineBaseDirectory()) : CString();
  Expect(m, QAPID_HARDWARE_INFO);
  DWORD r = s.connection.RequestHardwareInfo();
  if (r != 0) {
    *commCode = static_cast<int>(r);
    return XCL_ERR_COMM;
  }
  return XCL_ERR_NONE;
}

void CXCLControllerCommands::OnHWInfoAnswer(CILManager& m, DWORD handle, BOOL current) {
  std::vector<BYTE> data;
  DWORD r = ReadAnswer(handle, data);
  if (!current) return;
  if (r == 0 && data.size() < sizeof(THWInfoHeader)) r = QAP_E_PROTOCOL;  // not even the header
  if (r != 0) {
    m.ReportQapError(static_cast<int>(r));
    m.SetStepDone();
    return;
  }
  THWInfoHeader header;
  header.count = LE32(data.data());
  header.reserved = LE32(data.data() + 4);
  header.family = LE32(data.data() + 8);
  CHardwareList::SetOutputProc(WriteHardwareLine);
  g_HardwareList.SetManager(&m);
  g_HardwareList.BuildHardwareTree(data.data() + 12, static_cast<int>(data.size() - 12), header);
  g_HardwareList.SetOutputFile(m.m_HWInfoFile);
  // The hardware list writes the result (or, for "ALL", every line) to the output itself.
  m.SetResult(g_HardwareList.GetSlotText(m.m_HWInfoSlot));
  if (!g_HardwareList.OutputFileWritten()) {
    CString text;
    AfxFormatString1(text, 32821, m.m_HWInfoFile);
    m.ReportFailure(text, 0);
    m.SetStepDone();
    return;
  }
  m.WriteLineSucceeded();
  m.SetStepDone();
}
