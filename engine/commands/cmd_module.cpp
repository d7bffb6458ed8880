// Module commands: Download (with CHECK), Upload, Delete, DeleteMemory, CheckModule, ModuleList,
// and the module-list store they share.
#include <cstring>
#include <ctime>

#include "core/fileutil.h"
#include "core/qvmodule.h"
#include "core/qverrors.h"
#include "core/qvfile.h"
#include "core/qvnames.h"
#include "core/versions.h"
#include "engine/commands/ctrlstate.h"
#include "engine/run/engineglue.h"
#include "engine/run/qaperrors.h"
#include "engine/run/xclcommand.h"
#include "engine/parse/keywords.h"
#include "engine/parse/xclline.h"
#include "platform/files.h"
#include "platform/handle.h"
#include "platform/showntext.h"
#include "platform/win/msgbox.h"
#include "resources/str_hardening.h"
#include "resources/str_engine.h"

using namespace XclControl;

namespace {

// The module family's own flags.
struct TModuleFlags {
  // The next Download "CHECK" reads the module list first.
  int checkListNeeded = 1;
  // The diagnose list of a Delete in diagnose mode has arrived.
  std::atomic<int> diagnoseListArrived{0};
  // ModuleList found the CPU in diagnose mode: the diagnose list follows the module list.
  std::atomic<int> inDiagnose{0};
};
TModuleFlags& ModuleFlags(IXclStep& m) { return FamilyStateOf<TModuleFlags>(m); }

BOOL UsesFirstTimeStamp(DWORD type) { return type == 17 || type == 20 || type == 21 || type == 22 || type == 65; }

// The values of a module file that the comparisons read; FALSE when it cannot be loaded.
struct TModuleFacts {
  BYTE v1 = 0, v2 = 0;
  int32_t time1 = 0, time2 = 0, stamp = 0;
  DWORD header = 0;
  BYTE type = 0;
};

BOOL ReadModuleFacts(const CString& file, TModuleFacts& f) {
  CQVModule module;
  if (module.Load(file) != 0) return FALSE;
  module.GetVersionBytes(&f.v1, &f.v2);
  struct tm t1 {}, t2 {};
  module.GetDateTime1(&t1);
  module.GetDateTime2(&t2);
  f.time1 = static_cast<int32_t>(TmToSeconds(&t1));
  f.time2 = static_cast<int32_t>(TmToSeconds(&t2));
  f.type = module.m_byModuleType;
  f.stamp = UsesFirstTimeStamp(f.type) ? f.time1 : f.time2;
  f.header = module.m_dwTotalLength;
  return TRUE;
}

CString Resolve(const char* file) { return EngineResolvePath(file, EngineBaseDirectory()); }

// TRUE when the module-list store holds the module file (name without "$", version, time stamp
// and header value).
BOOL IsModuleOnTarget(IXclStep& m, const char* file) {
  CString path = file ? file : "";
  CString name = GetFileNameOfPath(path);
  name = name.Left(name.GetLength() - 3 > 0 ? name.GetLength() - 3 : 0);
  TModuleFacts f;
  if (!ReadModuleFacts(path, f)) return FALSE;
  for (const TModuleListEntry& e : XclControl::State(m).moduleList) {
    CString entry = EntryName(e.szName);
    entry.Remove('$');
    if (entry.CompareNoCase(name) != 0) continue;
    int32_t stamp = static_cast<int32_t>(UsesFirstTimeStamp(e.dwModuleType) ? e.dwTimeStamp1 : e.dwTimeStamp2);
    return e.byVersion1 == f.v1 && e.byVersion2 == f.v2 && stamp == f.stamp && e.dwHeaderValue == f.header;
  }
  return FALSE;
}

}  // namespace

void GetMemoryTypeName(DWORD code, CString& name) {
  switch (code) {
    case 0: name = "SystemROM"; break;
    case 1: name = "SystemRAM"; break;
    case 2: name = "UserROM"; break;
    case 3: name = "UserRAM"; break;
    case 4: name = "MemCard"; break;
    case 5: name = "FixRAM"; break;
    case 65: name = "DRAM"; break;
    case 240: name = "Permanent"; break;
    default: name = "UNKNOWN"; break;
  }
}

void FormatModuleVersion(BYTE a, BYTE b, CString& out) {
  if ((b & 0x0F) != 0)
    out.Format("V%d.%d%d.%d", a >> 4, a & 0x0F, b >> 4, b & 0x0F);
  else
    out.Format("V%d.%d%d", a >> 4, a & 0x0F, b >> 4);
}

void StoreModuleList(IXclStep& m, const std::vector<BYTE>& data) {
  TControllerState& s = State(m);
  size_t n = data.size() / sizeof(TModuleListEntry);
  s.moduleList.resize(n);
  if (n) std::memcpy(s.moduleList.data(), data.data(), n * sizeof(TModuleListEntry));
}

namespace {

// The module name a line asks for, as a module holds it: a name of more than 10 characters is cut
// to its first 10 (lists rely on that) and an output row says so.
CString ModuleNameOfLine(IXclStep& m, const char* asked) {
  CString name = asked ? asked : "";
  if (name.GetLength() <= QV_PACKED_NAME_MAX) return name;
  const CString cut = name.Left(QV_PACKED_NAME_MAX);
  CString text;
  AfxFormatString2(text, IDS_MODULE_NAME_CUT, ShownName(name), ShownName(cut));
  m.WriteOutput(text);
  return cut;
}

int DoDownload(IXclStep& m, const TXclRecord& rec, int* commCode) {
  TControllerState& s = State(m);
  m.Step().moduleListCurrent = 0;
  m.SetResult("OK");
  const TDownloadParams* p = std::get_if<TDownloadParams>(&rec);
  if (!p) return XCL_ERR_SYNTAX;
  CString file = Resolve(p->file);
  // The module-file reader checks the file before anything is sent: a missing file is missing;
  // one that is there but no module file (or none the reader can open as a file, such as a pipe)
  // fails with the reader's code.
  const BOOL there = IsFileThere(file);
  CByteArray image;  // the checked bytes, sent as they are
  WORD readError = there ? ReadCheckedModuleFile(file, image) : static_cast<WORD>(QVERR_FILE);
  if (readError != 0) {
    CString text;
    AfxFormatString1(text, there ? IDS_MODULE_FILE_INVALID : IDS_FILE_NOT_FOUND_NAMED, file);
    m.ReportFailure(text, there ? readError : 0);
    return XCL_ERR_REPORTED;
  }
  BOOL check = CString(p->check).CompareNoCase("CHECK") == 0;
  if (check && ModuleFlags(m).checkListNeeded) {
    ModuleFlags(m).checkListNeeded = 0;
    m.Step().moduleListArrived = 0;
    Expect(m, QAPID_MODULE_LIST_CHECK);
    DWORD r = s.connection.RequestModuleListForCheck();
    if (r != 0) return RequestStarted(r, commCode);
    m.WaitForFlag(m.Step().moduleListArrived);
    if (m.IsAborted()) return XCL_ERR_REPORTED;
  }
  s.transfer.SetLinkId(s.connection.GetCpuLinkId());
  // Library information is stripped from a temporary copy; the user's file is never changed.
  CString send = file;
  CString temp;
  if (m.StripsLibraryInfo()) {
    char buffer[MAX_PATH] = {};
    CString folder = EngineTempFolder();
    if (::GetTempFileName(folder, "qvd", 0, buffer) != 0 && ::CopyFile(file, buffer, FALSE) &&
        StripLibraryInfo(buffer) == 0) {
      temp = buffer;
      send = temp;
    } else {
      if (buffer[0]) ::DeleteFile(buffer);
    }
  }
  if (check && IsModuleOnTarget(m, send)) {
    if (!temp.IsEmpty()) ::DeleteFile(temp);
    CString text;
    text.LoadString(IDS_DOWNLOAD_SKIPPED);
    m.WriteOutput(text);
    m.WriteLineSucceeded();
    m.SetStepDone();
    return XCL_ERR_NONE;
  }
  const CString moduleName = ModuleNameOfLine(m, p->moduleName);
  Expect(m, QAPID_DOWNLOAD);
  DWORD r = temp.IsEmpty()
                ? s.transfer.RequestDownloadModuleImage(image, p->extra, p->memory, moduleName, p->downloadMode)
                : s.transfer.RequestDownloadModule(send, p->extra, p->memory, moduleName, p->downloadMode);
  // The block is built from the file when the request is made.
  if (!temp.IsEmpty()) ::DeleteFile(temp);
  return RequestStarted(r, commCode);
}

int DoUpload(IXclStep& m, const TUploadParams& p, int* commCode) {
  TControllerState& s = State(m);
  m.SetResult("OK");
  CString file = Resolve(p.file);
  s.transfer.SetLinkId(s.connection.GetCpuLinkId());
  // The upload object's progress events (108) move the command progress bar.
  Expect(m, QAPID_MODULE_EVENT);
  Expect(m, QAPID_UPLOAD);
  Expect(m, QAPID_MODULE_UNLINKED);
  DWORD r = s.transfer.RequestUploadModule(p.module, file, p.extra, ModuleNameOfLine(m, p.moduleName));
  return RequestStarted(r, commCode);
}

int DoDelete(IXclStep& m, const TXclRecord& rec, int* commCode) {
  TControllerState& s = State(m);
  m.Step().moduleListCurrent = 0;
  ModuleFlags(m).checkListNeeded = 1;
  m.SetResult("OK");
  const TDeleteParams* p = std::get_if<TDeleteParams>(&rec);
  if (!p) return XCL_ERR_SYNTAX;
  DWORD r;
  if (s.connection.IsCpuInDiagnose()) {
    ModuleFlags(m).diagnoseListArrived = 0;
    Expect(m, QAPID_DIAGNOSE_LIST_DELETE);
    r = s.connection.RequestDiagnoseModuleListForDelete();
    if (r != 0) return RequestStarted(r, commCode);
    m.WaitForFlag(ModuleFlags(m).diagnoseListArrived);
    if (m.IsStepDone() || m.IsAborted()) return XCL_ERR_NONE;
    Expect(m, QAPID_DELETE_MODULE_DIAGNOSE);
    r = s.connection.RequestDeleteModuleInDiagnose(p->module, s.diagnoseList.data(),
                                                   static_cast<int>(s.diagnoseList.size()));
  } else {
    s.transfer.SetLinkId(s.connection.GetCpuLinkId());
    Expect(m, QAPID_DELETE_MODULE);
    Expect(m, QAPID_MODULE_UNLINKED);
    r = s.transfer.RequestDeleteModule(p->module);
  }
  return RequestStarted(r, commCode);
}

int DoDeleteMemory(IXclStep& m, const TXclRecord& rec, int* commCode) {
  TControllerState& s = State(m);
  m.Step().moduleListCurrent = 0;
  ModuleFlags(m).checkListNeeded = 1;
  m.SetResult("OK");
  const TDeleteMemoryParams* p = std::get_if<TDeleteMemoryParams>(&rec);
  if (!p) return XCL_ERR_SYNTAX;
  Expect(m, QAPID_DELETE_MEMORY);
  DWORD r = s.connection.RequestDeleteMemory(static_cast<DWORD>(p->memory));
  return RequestStarted(r, commCode);
}

int DoCheckModule(IXclStep& m, const TCheckModuleParams& p, int* commCode) {
  TControllerState& s = State(m);
  m.SetResult("OK");
  CString file = Resolve(p.file);
  BOOL optionE = CString(p.option) == "E";
  if (!m.Step().moduleListCurrent.load()) {
    m.Step().moduleListArrived = 0;
    Expect(m, QAPID_MODULE_LIST_CHECK);
    DWORD r = s.connection.RequestModuleListForCheck();
    if (r != 0) return RequestStarted(r, commCode);
    m.Step().moduleListCurrent = 1;
    m.WaitForFlag(m.Step().moduleListArrived);
    if (m.IsAborted()) return XCL_ERR_REPORTED;
  }
  BOOL exists = IsFileThere(file);
  CString result = "OK";
  if (!p.timeCheck && !exists) result = "12";
  if (result == "OK") {
    const TModuleListEntry* found = nullptr;
    for (const TModuleListEntry& e : s.moduleList)
      if (EntryName(e.szName) == p.moduleName) {
        found = &e;
        break;
      }
    if (!found) {
      result = "10";
    } else if (p.timeCheck && !exists) {
      result = "12";
    } else {
      TModuleFacts f;
      ReadModuleFacts(file, f);
      int32_t e1 = static_cast<int32_t>(found->dwTimeStamp1), e2 = static_cast<int32_t>(found->dwTimeStamp2);
      BOOL sameVersion = found->byVersion1 == f.v1 && found->byVersion2 == f.v2;
      CString mode = p.mode;
      if (mode == "Q") {
        result = !sameVersion ? "13" : found->dwHeaderValue != f.header ? "14" : e1 != f.time1 ? "15"
                 : e2 != f.time2 ? "16" : "0";
      } else if (mode.CompareNoCase("QL") == 0) {
        result = !sameVersion ? "13" : e1 != f.time1 ? "15" : e2 != f.time2 ? "16" : "0";
      } else if (mode.CompareNoCase("QC") == 0) {
        result = f.time1 > e1 ? "9" : f.time1 < e1 ? "11" : "0";
      } else if (mode.CompareNoCase("QM") == 0) {
        result = f.time2 > e2 ? "9" : f.time2 < e2 ? "11" : "0";
      }
    }
  }
  if (p.timeCheck && result == "OK" && exists) result = "12";
  m.SetResult(result);
  if (optionE && result != "0") {
    CString text;
    text.Format("E#%s", result.GetString());
    m.ReportFailure(text, 0);
  } else {
    m.WriteOutput(result);
    m.WriteLineSucceeded();
  }
  m.SetStepDone();
  return XCL_ERR_NONE;
}

int DoModuleList(IXclStep& m, const TFileParams& p, int* commCode) {
  TControllerState& s = State(m);
  m.SetResult("OK");
  s.moduleListFile = p.file[0] ? Resolve(p.file) : CString();
  ModuleFlags(m).inDiagnose = s.connection.IsCpuInDiagnose() ? 1 : 0;
  Expect(m, QAPID_MODULE_LIST);
  DWORD r = s.connection.RequestModuleList();
  return RequestStarted(r, commCode);
}

// Writes one module-list row to the output and, when fileText is given, appends it to the text
// of the module list file.
void WriteModuleEntry(IXclStep& m, const TModuleListEntry& e, BOOL converted, CString* fileText) {
  CString version, memory, type;
  FormatModuleVersion(e.byVersion1, e.byVersion2, version);
  GetMemoryTypeName(e.dwMemoryType, memory);
  type = converted ? CString("N/A") : GetModuleTypeName(static_cast<int>(e.dwModuleType));
  DWORD stamp = (!converted && UsesFirstTimeStamp(e.dwModuleType)) ? e.dwTimeStamp1 : e.dwTimeStamp2;
  struct tm t {};
  SecondsToTm(static_cast<int32_t>(stamp), &t);
  CString line;
  line.Format("%s %s, %s, %s, %d-%02d-%02d %02d:%02d:%02d", ShownName(EntryName(e.szName)).GetString(), version.GetString(),
              memory.GetString(), type.GetString(), t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min,
              t.tm_sec);
  m.WriteOutput(line);
  if (fileText) {
    *fileText += line;
    *fileText += "\r\n";
  }
}

// GetModuleVersion's request (window thread, from its command object); 0 when started.
int RequestModuleVersion(IXclStep& m, const CString& module) {
  TControllerState& s = State(m);
  m.Step().transferFailed = 0;
  s.transfer.SetLinkId(s.connection.GetCpuLinkId());
  Expect(m, QAPID_MODULE_VERSION);
  Expect(m, QAPID_MODULE_UNLINKED);
  return static_cast<int>(s.transfer.RequestModuleVersion(module));
}

// The tap of the answer while the current keyword runs (FindXclAnswerTap), nullptr when none.
TXclAnswerTapFn CurrentKeywordTap(IXclStep& m, LPARAM id) {
  const TXclKeywordRow* row = FindXclKeyword(m.GetCurrentKeyword());
  return row ? FindXclAnswerTap(row->id, id) : nullptr;
}

// The module list file of a ModuleList line gets its whole text at once; a file that cannot be
// written fails the line (and ends the step).
BOOL WriteModuleListFile(IXclStep& m, const TControllerState& s) {
  if (s.moduleListFile.IsEmpty()) return TRUE;
  if (WriteFileAtomically(s.moduleListFile, s.moduleListText.GetString(),
                          static_cast<size_t>(s.moduleListText.GetLength())))
    return TRUE;
  const CString text = EngineWriteFailureText(s.moduleListFile, ::GetLastError());
  m.ReportFailure(text, 0);
  m.SetStepDone();
  return FALSE;
}

// Upload: the module's data goes to the upload file, renamed when the line names a new module.
void OnUploadAnswer(IXclStep& m, TControllerState& s, DWORD handle, BOOL current) {
  std::vector<BYTE> data;
  DWORD r = XclControl::ReadAnswer(handle, data);
  if (current) {
    if (r != 0) {
      m.Step().transferFailed = 1;
      m.ReportQapError(static_cast<int>(r));
    } else {
      CString file = s.transfer.GetUploadFile();
      // A new module name is given to the module before its file is written: the file never
      // holds the module under another name than the line asked for.
      BOOL written = TRUE;
      TByteBuffer* renamed = nullptr;
      const BYTE* bytes = data.data();
      size_t length = data.size();
      if (!s.transfer.GetNewModuleName().IsEmpty()) {
        CQVFile qv;
        DWORD renamedLength = 0;
        written = qv.Parse(data.data(), static_cast<DWORD>(data.size())) == 0 &&
                  qv.SetName(s.transfer.GetNewModuleName()) == 0 && qv.Serialize(&renamed, &renamedLength) == 0 &&
                  renamed && renamedLength <= renamed->dwSize;
        if (written) {
          bytes = renamed->pData;
          length = renamedLength;
        }
      }
      DWORD error = 0;
      if (written) {
        written = WriteFileAtomically(file, bytes, length);
        if (!written) error = ::GetLastError();
      }
      if (renamed) FreeByteBuffer(renamed);
      if (!written) {
        // The upload file cannot be written (or the module not renamed): the line fails.
        m.Step().transferFailed = 1;
        const CString text = EngineWriteFailureText(file, error);
        m.ReportFailure(text, 0);
      }
    }
  }
  s.transfer.RequestUnlink();
}

void OnModuleVersionAnswer(IXclStep& m, TControllerState& s, DWORD handle, BOOL current) {
  std::vector<BYTE> data;
  DWORD r = XclControl::ReadAnswer(handle, data, 4096);
  if (current) {
    if (r != 0) {
      m.Step().transferFailed = 1;
      m.ReportQapError(static_cast<int>(r));
    } else {
      QVModuleVersion version(XclControl::ReplyText(data));
      m.SetResult(version.GetFormattedText());
      m.WriteOutput(m.GetResult());
    }
  }
  s.transfer.RequestUnlink();
}

// The module list: of a check (Download CHECK, CheckModule, BackupModules) into the store only;
// of ModuleList into the output and its file, followed in diagnose mode by the diagnose list.
void OnModuleListAnswer(IXclStep& m, TControllerState& s, DWORD handle, LPARAM id, BOOL current) {
  std::vector<BYTE> data;
  DWORD r = XclControl::ReadAnswer(handle, data);
  if (!current) return;
  if (r == 0 && !data.empty()) StoreModuleList(m, data);
  if (id == QAPID_MODULE_LIST_CHECK) {
    // The keyword that asked for the check may take the outcome first (BackupModules).
    if (TXclAnswerTapFn tap = CurrentKeywordTap(m, id)) tap(m, static_cast<int>(r), data.empty());
    // A failed read keeps the previous store; the waiting handler goes on.
    m.SignalFlag(m.Step().moduleListArrived);
    return;
  }
  if (r != 0) {
    XclControl::FailStep(m, static_cast<int>(r));
    return;
  }
  CString title, header;
  title.LoadString(IDS_MODULE_LIST);
  header.Format("[%s]", title.GetString());
  m.WriteOutput(header);
  s.moduleListText = header + "\r\n";
  CString* fileText = s.moduleListFile.IsEmpty() ? nullptr : &s.moduleListText;
  for (const TModuleListEntry& e : s.moduleList) WriteModuleEntry(m, e, FALSE, fileText);
  if (!WriteModuleListFile(m, s)) return;
  if (ModuleFlags(m).inDiagnose.load()) {
    XclControl::Expect(m, QAPID_DIAGNOSE_LIST);
    DWORD q = s.connection.RequestDiagnoseModuleList();
    if (q != 0) XclControl::FailStep(m, static_cast<int>(q));
    return;
  }
  m.WriteLineSucceeded();
  m.SetStepDone();
}

// The diagnose list: of a Delete in diagnose mode into the store; of ModuleList appended to the
// module list in the output, its file and the store.
void OnDiagnoseListAnswer(IXclStep& m, TControllerState& s, DWORD handle, LPARAM id, BOOL current) {
  std::vector<BYTE> data;
  DWORD r = XclControl::ReadAnswer(handle, data);
  if (!current) return;
  if (r != 0) {
    XclControl::FailStep(m, static_cast<int>(r));
    if (id == QAPID_DIAGNOSE_LIST_DELETE) m.SignalFlag(ModuleFlags(m).diagnoseListArrived);
    return;
  }
  size_t n = data.size() / sizeof(TDiagnoseModuleEntry);
  std::vector<TDiagnoseModuleEntry> list(n);
  if (n) std::memcpy(list.data(), data.data(), n * sizeof(TDiagnoseModuleEntry));
  if (id == QAPID_DIAGNOSE_LIST_DELETE) {
    if (!data.empty()) s.diagnoseList = list;
    m.SignalFlag(ModuleFlags(m).diagnoseListArrived);
    return;
  }
  CString* fileText = s.moduleListFile.IsEmpty() ? nullptr : &s.moduleListText;
  for (const TDiagnoseModuleEntry& d : list) {
    TModuleListEntry e{};
    e.wWord0 = d.wIndex;
    e.wWord2 = 0xFFFF;
    e.dwValue4 = d.byByte56;
    e.dwAddress = d.dwAddress;
    std::memcpy(e.szName, d.szName, sizeof e.szName);
    e.byVersion1 = d.byVersion1;
    e.byVersion2 = d.byVersion2;
    e.dwTimeStamp1 = d.dwTimeStamp1;
    e.dwTimeStamp2 = d.dwTimeStamp2;
    e.dwMemoryType = d.dwMemoryType;
    WriteModuleEntry(m, e, TRUE, fileText);
    s.moduleList.push_back(e);
  }
  if (!WriteModuleListFile(m, s)) return;
  m.WriteLineSucceeded();
  m.SetStepDone();
}

// The progress events of a module transfer.
void OnModuleEvent(IXclStep& m, DWORD handle, LPARAM, BOOL current) {
  DWORD word = 0, length = 0;
  BYTE info[20] = {};
  QapCom().AnswerInfo(handle, &word, &length, info, sizeof info);
  BYTE buf[40] = {};
  QapCom().AnswerData(handle, buf, length < sizeof buf ? length : sizeof buf);
  DWORD kind = GetLE16(info + 4), sub = GetLE16(info + 8);
  DWORD type = GetLE16(buf), pct = GetLE16(buf + 4);
  if (current && kind == 1 && sub == QAP_SUBKIND_PROGRESS && type == QAP_PROGRESS_MODULE && pct <= 100)
    m.SetCommandProgress(static_cast<int>(pct) * 10000);
}

// Download, the diagnose-mode Delete and DeleteMemory end their step with their answer.
void OnWriteAnswer(IXclStep& m, DWORD handle, LPARAM id, BOOL current) {
  int r = static_cast<int>(QapCom().WriteAnswer(handle));
  if (!current) return;
  // DeleteMemory of a controller that went offline while it cleared its memory succeeded
  // when the CPU parameters ask for it ("CN").
  BOOL ok = r == 0 || (id == QAPID_DELETE_MEMORY && XclControl::IsOfflineCode(r) && XclControl::State(m).connection.CpuParametersContainCN());
  if (ok)
    m.WriteLineSucceeded();
  else
    m.ReportQapError(r);
  m.SetStepDone();
}

void OnDeleteModuleAnswer(IXclStep& m, DWORD handle, LPARAM, BOOL current) {
  int r = static_cast<int>(QapCom().WriteAnswer(handle));
  if (current && r != 0) {
    m.Step().transferFailed = 1;
    m.ReportQapError(r);
  }
  // The module object is released in every case; its answer ends the step.
  XclControl::State(m).transfer.RequestUnlink();
}

void OnUnlinkedAnswer(IXclStep& m, DWORD handle, LPARAM, BOOL current) {
  int r = static_cast<int>(QapCom().UnlinkAnswer(handle));
  if (!current) return;
  // A keyword that goes on after each unlink (BackupModules) ends the transfer itself.
  if (TXclAnswerTapFn tap = CurrentKeywordTap(m, QAPID_MODULE_UNLINKED)) {
    tap(m, r, FALSE);
    return;
  }
  if (r != 0)
    m.ReportQapError(r);
  else if (!m.Step().transferFailed.load())
    m.WriteLineSucceeded();
  m.SetStepDone();
}

// GetModuleVersion's command object: the request goes through the interpreter's module transfer;
// its answers (136, then the unlink 125) end the step. A request that cannot be started ends it
// here with the code.
class XCLC_GetModuleVersion : public CXCLCommand {
public:
  XCLC_GetModuleVersion(const TGetModuleVersionParams& p, IXclStep* step, int lineIndex, HWND owner)
      : CXCLCommand(lineIndex, owner), m_Module(p.module), m_Step(step) {}
  int Execute() override {
    m_ResultCode = m_Step ? RequestModuleVersion(*m_Step, m_Module) : QAPERR_NOT_INITIALISED;
    if (m_ResultCode == 0) return 0;
    int code = m_ResultCode;
    NotifyDone();
    return code;
  }
  int Cancel() override { return m_ResultCode; }

private:
  CString m_Module;
  IXclStep* m_Step;
};

int RunGetModuleVersion(IXclStep& m, const TGetModuleVersionParams& p) {
  m.SetResult("OK");
  m.PostCommand(new XCLC_GetModuleVersion(p, &m, m.LineIndex(), m.NotifyWindow()));
  return XCL_ERR_NONE;
}

}  // namespace

void RegisterModuleFamily() {
  static const TXclKeywordRun runs[] = {
      // Download, Delete and DeleteMemory reset the list flags before their line's syntax counts.
      {XCLK_DOWNLOAD, [](IXclStep& m, int, const TXclRecord& rec, int* c) { return DoDownload(m, rec, c); },
       XCL_LINE_PARSED_LATE},
      {XCLK_UPLOAD,
       [](IXclStep& m, int, const TXclRecord& rec, int* c) { return DoUpload(m, std::get<TUploadParams>(rec), c); }},
      {XCLK_DELETE, [](IXclStep& m, int, const TXclRecord& rec, int* c) { return DoDelete(m, rec, c); },
       XCL_LINE_PARSED_LATE},
      {XCLK_DELETE_MEMORY, [](IXclStep& m, int, const TXclRecord& rec, int* c) { return DoDeleteMemory(m, rec, c); },
       XCL_LINE_PARSED_LATE},
      {XCLK_CHECK_MODULE,
       [](IXclStep& m, int, const TXclRecord& rec, int* c) {
         return DoCheckModule(m, std::get<TCheckModuleParams>(rec), c);
       }},
      {XCLK_MODULE_LIST,
       [](IXclStep& m, int, const TXclRecord& rec, int* c) { return DoModuleList(m, std::get<TFileParams>(rec), c); }},
      {XCLK_GET_MODULE_VERSION,
       [](IXclStep& m, int, const TXclRecord& rec, int*) {
         return RunGetModuleVersion(m, std::get<TGetModuleVersionParams>(rec));
       }},
  };
  auto write = [](IXclStep& m, DWORD h, LPARAM id, BOOL c) { OnWriteAnswer(m, h, id, c); };
  auto moduleList = [](IXclStep& m, DWORD h, LPARAM id, BOOL c) { OnModuleListAnswer(m, State(m), h, id, c); };
  auto diagnoseList = [](IXclStep& m, DWORD h, LPARAM id, BOOL c) {
    OnDiagnoseListAnswer(m, State(m), h, id, c);
  };
  static const TXclAnswer answers[] = {
      {QAPID_MODULE_EVENT, [](IXclStep& m, DWORD h, LPARAM id, BOOL c) { OnModuleEvent(m, h, id, c); }},
      {QAPID_DOWNLOAD, write},
      {QAPID_DELETE_MODULE_DIAGNOSE, write},
      {QAPID_DELETE_MEMORY, write},
      {QAPID_DELETE_MODULE, [](IXclStep& m, DWORD h, LPARAM id, BOOL c) { OnDeleteModuleAnswer(m, h, id, c); }},
      {QAPID_UPLOAD, [](IXclStep& m, DWORD h, LPARAM, BOOL c) { OnUploadAnswer(m, State(m), h, c); }},
      {QAPID_MODULE_VERSION, [](IXclStep& m, DWORD h, LPARAM, BOOL c) { OnModuleVersionAnswer(m, State(m), h, c); }},
      {QAPID_MODULE_UNLINKED, [](IXclStep& m, DWORD h, LPARAM id, BOOL c) { OnUnlinkedAnswer(m, h, id, c); }},
      {QAPID_MODULE_LIST, moduleList},
      {QAPID_MODULE_LIST_CHECK, moduleList},
      {QAPID_DIAGNOSE_LIST, diagnoseList},
      {QAPID_DIAGNOSE_LIST_DELETE, diagnoseList},
  };
  RegisterXclFamily({"module", runs, answers, {}, {}, XclControl::StartStep, XclControl::IsCurrent});
}
