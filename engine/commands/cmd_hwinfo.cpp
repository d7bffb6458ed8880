// HWInfo: the controller's hardware configuration, turned into text lines by the hardware list.
#include "engine/commands/ctrlstate.h"
#include "engine/commands/hwinfostate.h"
#include "engine/run/engineglue.h"
#include "engine/parse/keywords.h"
#include "engine/parse/xclline.h"
#include "generators/hardwarelist.h"
#include "platform/win/msgbox.h"
#include "resources/str_engine.h"

using namespace XclControl;

namespace {

// The slot and the output file go into the family state because OnHWInfoAnswer runs later and is
// not given the line's parameters.
int DoHWInfo(IXclStep& m, const THWInfoParams& p, int* commCode) {
  TControllerState& s = State(m);
  THWInfoState& hw = FamilyStateOf<THWInfoState>(m);
  // The result stays as it is until the answer arrives.
  hw.slot = p.description;
  // An empty argument must stay empty; resolved, it would name the base folder.
  hw.file = p.outputFile[0] ? EngineResolvePath(p.outputFile, EngineBaseDirectory()) : CString();
  Expect(m, QAPID_HARDWARE_INFO);
  DWORD r = s.connection.RequestHardwareInfo();
  return RequestStarted(r, commCode);
}

void OnHWInfoAnswer(IXclStep& m, DWORD handle, BOOL current) {
  std::vector<BYTE> data;
  DWORD r = ReadAnswer(handle, data);
  // The reply is fetched before this test, so a late answer is read from its handle and then
  // dropped without touching the step.
  if (!current) return;
  // This check keeps the header reads at offsets 0, 4 and 8 inside the reply. The tree data starts
  // at byte 12, so a reply of 100 bytes passes on 88.
  if (r == 0 && data.size() < sizeof(THWInfoHeader)) r = QAP_E_PROTOCOL;  // not even the header
  if (r != 0) {
    FailStep(m, static_cast<int>(r));
    return;
  }
  const THWInfoState& hw = FamilyStateOf<THWInfoState>(m);
  THWInfoHeader header;
  header.count = static_cast<int32_t>(GetLE32(data.data()));
  header.reserved = static_cast<int32_t>(GetLE32(data.data() + 4));
  header.family = static_cast<int32_t>(GetLE32(data.data() + 8));
  g_HardwareList.SetOutput(&m);
  g_HardwareList.BuildHardwareTree(data.data() + 12, static_cast<int>(data.size() - 12), header);
  // The file has to be set before GetSlotText, which does the writing; only afterwards can
  // OutputFileWritten tell whether that worked.
  g_HardwareList.SetOutputFile(hw.file);
  // The hardware list writes the result (or, for "ALL", every line) to the output itself.
  m.SetResult(g_HardwareList.GetSlotText(hw.slot));
  if (!g_HardwareList.OutputFileWritten()) {
    const CString text = EngineWriteFailureText(hw.file, 0);
    m.ReportFailure(text, 0);
    m.SetStepDone();
    return;
  }
  m.WriteLineSucceeded();
  m.SetStepDone();
}

}  // namespace

void RegisterHWInfoFamily() {
  static const TXclKeywordRun runs[] = {
      {XCLK_HWINFO, [](IXclStep& m, int, const TXclRecord& rec, int* c) {
         return DoHWInfo(m, std::get<THWInfoParams>(rec), c);
       }}};
  static const TXclAnswer answers[] = {
      {QAPID_HARDWARE_INFO, [](IXclStep& m, DWORD h, LPARAM, BOOL c) { OnHWInfoAnswer(m, h, c); }}};
  // The empty lists are the timers and cancels: a started read is ended by its answer.
  RegisterXclFamily({"hwinfo", runs, answers, {}, {}, XclControl::StartStep, XclControl::IsCurrent});
}
