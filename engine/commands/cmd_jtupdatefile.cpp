// JTUpdateFileGenerate: an operating-system update file from an S-record image or an update
// file plus SysRom modules, through the update-file generator. CAN values given as "UPLOAD" are
// read from the connected controller first (the memory-area list, answer 149, and the last 64
// bytes of its XInfo area). The user's stop ends a running tool.
#include <cstring>

#include "compactflash/jtupdatefile.h"
#include "core/fileutil.h"
#include "engine/commands/ctrlstate.h"
#include "engine/commands/jtupdatefilestate.h"
#include "engine/run/engineglue.h"
#include "engine/parse/keywords.h"
#include "engine/run/qaperrors.h"
#include "generators/jtupdatefilegen.h"
#include "platform/byteorder.h"
#include "platform/win/msgbox.h"
#include "resources/str_engine.h"

using namespace XclControl;

namespace {
const DWORD kNotInitialised = 12062;
const char kUpload[] = "UPLOAD";
const char kDefaultBaud[] = "500000";
const char kDefaultId[] = "1598";
const char kDefaultNode[] = "0";

// One entry of the memory-area list and the XInfo block at the end of the type-0 area.
const size_t kAreaEntrySize = 22;
const DWORD kXInfoSize = 64;

BOOL IsUpload(const char* text) { return CString(text).CompareNoCase(kUpload) == 0; }

// Registers the running generator for the stop, and withdraws it at the end of the line.
class CRunningGenerator {
public:
  CRunningGenerator(TJTUpdateFileState& state, CJTUpdateFileGenerator* generator) : m_State(state) {
    std::lock_guard<std::mutex> lock(m_State.mutex);
    m_State.generator = generator;
  }
  ~CRunningGenerator() {
    std::lock_guard<std::mutex> lock(m_State.mutex);
    m_State.generator = nullptr;
  }
  CRunningGenerator(const CRunningGenerator&) = delete;
  CRunningGenerator& operator=(const CRunningGenerator&) = delete;

private:
  TJTUpdateFileState& m_State;
};

int RunJTUpdateFileGenerate(IXclStep& m, const TJTUpdateFileParams& p, int* commCode) {
  TControllerState& s = State(m);
  TJTUpdateFileState& jt = FamilyStateOf<TJTUpdateFileState>(m);
  m.SetResult("OK");

  const CString baseFolder = EngineBaseDirectory();
  const CString base = EngineResolvePath(p.baseFile, baseFolder);
  const CString target = EngineResolvePath(p.updateFile, baseFolder);
  CStringArray modules;
  for (int i = 0; i < p.moduleFiles.GetSize(); ++i)
    // An empty entry (a list ending in "|") names no file.
    if (!p.moduleFiles[i].IsEmpty()) modules.Add(EngineResolvePath(p.moduleFiles[i], baseFolder));

  // Every input must exist; each missing one is reported.
  BOOL missing = FALSE;
  CStringArray inputs;
  inputs.Add(base);
  inputs.Append(modules);
  for (int i = 0; i < inputs.GetSize(); ++i) {
    if (FileExists(inputs[i])) continue;
    CString text;
    AfxFormatString1(text, IDS_FILE_NOT_FOUND, inputs[i]);
    m.ReportFailure(text, 0);
    missing = TRUE;
  }
  if (missing) return XCL_ERR_REPORTED;

  CString baud = p.canBaudRate, id = p.canId, node = p.canNode;
  if (!IsJTUpdateFile(base) && (IsUpload(baud) || IsUpload(id) || IsUpload(node))) {
    TXclStepState& step = m.Step();
    step.serviceStateReached = 0;
    Expect(m, QAPID_MEMORY_AREAS);
    const DWORD r = s.connection.RequestMemoryAreas();
    if (r != 0) {
      step.serviceStateReached = 1;
      if (r == kNotInitialised) {
        CString text;
        text.LoadString(IDS_JTU_NO_CONNECTION);
        m.ReportFailure(text, 0);
        return XCL_ERR_REPORTED;
      }
      *commCode = static_cast<int>(r);
      return XCL_ERR_COMM;
    }
    m.WaitForFlag(step.serviceStateReached);
    if (m.IsAborted()) return XCL_ERR_REPORTED;
    {
      std::lock_guard<std::mutex> lock(jt.mutex);
      if (IsUpload(baud)) baud = jt.canBaudText;
      if (IsUpload(id)) id = jt.canIdText == "65535" ? CString(kDefaultId) : jt.canIdText;
      if (IsUpload(node)) node = jt.canNodeText == "255" ? CString(kDefaultNode) : jt.canNodeText;
    }
  }
  if (baud.IsEmpty()) baud = kDefaultBaud;
  if (id.IsEmpty()) id = kDefaultId;
  if (node.IsEmpty()) node = kDefaultNode;
  EngineDebugLog("JTUpdateFileGenerate \"%s\" -> \"%s\", CAN baud %s, id %s, node %s", base.GetString(),
                 target.GetString(), baud.GetString(), id.GetString(), node.GetString());

  CJTUpdateFileGenerator generator;
  {
    CRunningGenerator running(jt, &generator);
    generator.Generate(base, target, &modules, baud, id, node);
  }
  // A stopped line writes no line of its own.
  if (m.IsAborted()) return XCL_ERR_REPORTED;
  const CString error = generator.GetErrorText();
  if (error.IsEmpty())
    m.WriteLineSucceeded();
  else
    m.ReportFailure(error, 0);
  m.SetStepDone();
  return XCL_ERR_NONE;
}

void OnMemoryAreasAnswer(IXclStep& m, DWORD handle, BOOL current) {
  TControllerState& s = State(m);
  std::vector<BYTE> data;
  const DWORD r = ReadAnswer(handle, data);
  if (!current) return;
  if (r == 0) {
    // Whole 22-byte entries only; the first area of type 0 holds the XInfo block at its end.
    for (size_t at = 0; at + kAreaEntrySize <= data.size(); at += kAreaEntrySize) {
      if (GetLE32(&data[at + 2]) != 0) continue;
      const DWORD size = GetLE32(&data[at + 6]), address = GetLE32(&data[at + 10]);
      BYTE xinfo[kXInfoSize];
      if (size >= kXInfoSize && s.connection.ReadCpuMemory(address + size - kXInfoSize, xinfo, kXInfoSize) == 0) {
        TJTUpdateFileState& jt = FamilyStateOf<TJTUpdateFileState>(m);
        std::lock_guard<std::mutex> lock(jt.mutex);
        jt.canBaudText.Format("%d", GetBE16(xinfo + 2) * 1000);
        jt.canIdText.Format("%d", GetBE16(xinfo + 4));
        jt.canNodeText.Format("%d", xinfo[0]);
      }
      break;
    }
  }
  m.SignalFlag(m.Step().serviceStateReached);
}

BOOL CancelJTUpdateFileGenerate(IXclStep& m) {
  TJTUpdateFileState& jt = FamilyStateOf<TJTUpdateFileState>(m);
  std::lock_guard<std::mutex> lock(jt.mutex);
  if (!jt.generator) return FALSE;
  jt.generator->Cancel();
  return TRUE;
}

}  // namespace

void RegisterJTUpdateFileFamily() {
  static const TXclKeywordRun runs[] = {
      {XCLK_JT_UPDATE_FILE_GENERATE, [](IXclStep& m, int, const TXclRecord& rec, int* c) {
         return RunJTUpdateFileGenerate(m, std::get<TJTUpdateFileParams>(rec), c);
       }}};
  static const TXclAnswer answers[] = {
      {QAPID_MEMORY_AREAS, [](IXclStep& m, DWORD h, LPARAM, BOOL c) { OnMemoryAreasAnswer(m, h, c); }}};
  static const TXclCancel cancels[] = {
      {XCLK_JT_UPDATE_FILE_GENERATE, [](IXclStep& m) { return CancelJTUpdateFileGenerate(m); }}};
  RegisterXclFamily({"jtupdatefile", runs, answers, {}, cancels, XclControl::StartStep, XclControl::IsCurrent});
}
