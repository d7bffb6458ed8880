// Module commands: Download (with CHECK), Upload, Delete, DeleteMemory, CheckModule, ModuleList,
// and the module-list store they share.
#include <cstring>
#include <ctime>

#include "core/fileutil.h"
#include "core/qvmodule.h"
#include "core/qverrors.h"
#include "core/qvfile.h"
#include "core/qvnames.h"
#include "engine/ctrlstate.h"
#include "engine/engineglue.h"
#include "engine/keywords.h"
#include "engine/xclline.h"
#include "platform/files.h"
#include "platform/win/msgbox.h"
#include "resources/str_hardening.h"

namespace {

// For these module types the first time stamp counts, for the others the second. File and list
// entry must both be chosen by this rule, or different stamps would be compared.
BOOL UsesFirstTimeStamp(DWORD type) { return type == 17 || type == 20 || type == 21 || type == 22 || type == 65; }

// The values of a module file that the comparisons read; FALSE when it cannot be loaded.
struct TModuleFacts {
  BYTE v1 = 0, v2 = 0;
  // stamp repeats time1 or time2, whichever the type selects. Both originals are kept because
  // CheckModule compares them separately.
  int32_t time1 = 0, time2 = 0, stamp = 0;
  DWORD header = 0;
  BYTE type = 0;
};

// When the load fails, f is left untouched, so a fresh structure still holds its zeros.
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

// A folder with this name counts as not there.
BOOL FileThere(const CString& path) {
  DWORD a = ::GetFileAttributes(path);
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

// 0 when the module-file reader takes the file, else its error code.
WORD CheckModuleFile(const CString& file) {
  CQVFile module;
  return module.Load(file);
}

// The pointer returned points into rec, so the caller's record must outlive it. A line that does
// not parse and one that gives another record type both return nullptr, which the callers answer
// with a syntax error.
template <class T>
const T* ParseAs(CILManager& m, TXclRecord& rec) {
  TXclParseEnv env;
  CString base = EngineBaseDirectory();
  env.baseFolder = base;
  if (ParseXclLine(m.m_Line, env, rec) != XCL_PARSE_OK) return nullptr;
  return std::get_if<T>(&rec);
}

}  // namespace

void CILManager::GetMemoryTypeName(DWORD code, CString& name) {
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

// Looks for the file's module in the stored list, which must have been fetched before. A file that
// cannot be read counts as not on the target.
BOOL CILManager::IsModuleOnTarget(const char* file) {
  CString path = file ? file : "";
  CString name = GetFileNameOfPath(path);
  // Cuts a dot and a two-character extension: "motor.br" becomes "motor". A name of three
  // characters or fewer becomes empty.
  name = name.Left(name.GetLength() - 3 > 0 ? name.GetLength() - 3 : 0);
  TModuleFacts f;
  if (!ReadModuleFacts(path, f)) return FALSE;
  for (const TModuleListEntry& e : CXCLControllerCommands::State(*this).moduleList) {
    CString entry = EntryName(e.szName);
    entry.Remove('$');
    if (entry.CompareNoCase(name) != 0) continue;
    // The first entry with the name decides; later ones are not looked at. Both version bytes, the
    // selected stamp and the header value must all agree.
    int32_t stamp = static_cast<int32_t>(UsesFirstTimeStamp(e.dwModuleType) ? e.dwTimeStamp1 : e.dwTimeStamp2);
    return e.byVersion1 == f.v1 && e.byVersion2 == f.v2 && stamp == f.stamp && e.dwHeaderValue == f.header;
  }
  return FALSE;
}

// The order matters: parse and check the file, fetch the list if CHECK needs it, prepare the copy,
// compare, and only then send. The module list is marked stale at the start, so that happens even
// when the download fails or is skipped.
int CXCLControllerCommands::DoDownload(CILManager& m, int* commCode) {
  TControllerState& s = State(m);
  m.m_ModuleListCurrent = 0;
  m.SetResult("OK");
  TXclRecord rec;
  const TDownloadParams* p = ParseAs<TDownloadParams>(m, rec);
  if (!p) return XCL_ERR_SYNTAX;
  CString file = Resolve(p->file);
  // The module-file reader checks the file before anything is sent: one that cannot be read as a
  // file is missing, one that is no module file fails with the reader's code.
  WORD readError = FileThere(file) ? CheckModuleFile(file) : static_cast<WORD>(QVERR_FILE);
  // A missing file is reported with code 0, an invalid one with the reader's own code.
  if (readError != 0) {
    CString text;
    AfxFormatString1(text, readError == QVERR_FILE ? 32844 : IDS_MODULE_FILE_INVALID, file);
    m.ReportFailure(text, readError == QVERR_FILE ? 0 : readError);
    return XCL_ERR_REPORTED;
  }
  BOOL check = CString(p->check).CompareNoCase("CHECK") == 0;
  // CHECK downloads share one list: the first fetches it and clears the flag, and Delete and
  // DeleteMemory set the flag again because they change what is on the controller. The arrival
  // flag is cleared before the request, or an old arrival would end the wait at once.
  if (check && m.m_CheckListNeeded) {
    m.m_CheckListNeeded = 0;
    m.m_ModuleListArrived = 0;
    Expect(m, QAPID_MODULE_LIST_CHECK);
    DWORD r = s.connection.RequestModuleListForCheck();
    if (r != 0) {
      *commCode = static_cast<int>(r);
      return XCL_ERR_COMM;
    }
    m.WaitForFlag(m.m_ModuleListArrived);
    if (m.m_Abort.load()) return XCL_ERR_REPORTED;
  }
  // The transfer object keeps its own link id, so it is set from the current connection before a
  // transfer.
  s.transfer.SetLinkId(s.connection.GetCpuLinkId());
  // Library information is stripped from a temporary copy; the user's file is never changed.
  CString send = file;
  CString temp;
  if (m.m_StripLibraryInfo) {
    char buffer[MAX_PATH] = {};
    CString folder = EngineTempFolder();
    // GetTempFileName already creates the file, so the copy must be allowed to overwrite it, and
    // it has to be deleted if the copy or the stripping fails. In that case the user's file is
    // sent as it is. An empty buffer means that no file was created.
    if (::GetTempFileName(folder, "qvd", 0, buffer) != 0 && ::CopyFile(file, buffer, FALSE) &&
        StripLibraryInfo(buffer) == 0) {
      temp = buffer;
      send = temp;
    } else {
      if (buffer[0]) ::DeleteFile(buffer);
    }
  }
  if (check && m.IsModuleOnTarget(send)) {
    if (!temp.IsEmpty()) ::DeleteFile(temp);
    CString text;
    text.LoadString(32903);
    m.WriteOutput(text);
    m.WriteLineSucceeded();
    m.SetStepDone();
    return XCL_ERR_NONE;
  }
  Expect(m, QAPID_DOWNLOAD);
  DWORD r = s.transfer.RequestDownloadModule(send, p->extra, p->memory, p->moduleName, p->downloadMode);
  // The block is built from the file when the request is made.
  if (!temp.IsEmpty()) ::DeleteFile(temp);
  if (r != 0) {
    *commCode = static_cast<int>(r);
    return XCL_ERR_COMM;
  }
  return XCL_ERR_NONE;
}

// The module-list flags stay as they are, unlike in Download and Delete. Both ids are registered
// before the request, so either answer is expected.
int CXCLControllerCommands::DoUpload(CILManager& m, int* commCode) {
  TControllerState& s = State(m);
  TXclRecord rec;
  const TUploadParams* p = ParseAs<TUploadParams>(m, rec);
  if (!p) return XCL_ERR_SYNTAX;
  m.SetResult("OK");
  CString file = Resolve(p->file);
  s.transfer.SetLinkId(s.connection.GetCpuLinkId());
  Expect(m, QAPID_UPLOAD);
  Expect(m, QAPID_MODULE_UNLINKED);
  DWORD r = s.transfer.RequestUploadModule(p->module, file, p->extra, p->moduleName);
  if (r != 0) {
    *commCode = static_cast<int>(r);
    return XCL_ERR_COMM;
  }
  return XCL_ERR_NONE;
}

// Both list flags are changed before the parse, so even a line with a syntax error makes later
// checks fetch the list again. The CPU's state picks the way: through the connection in diagnose,
// otherwise through the transfer object.
int CXCLControllerCommands::DoDelete(CILManager& m, int* commCode) {
  TControllerState& s = State(m);
  m.m_ModuleListCurrent = 0;
  m.m_CheckListNeeded = 1;
  m.SetResult("OK");
  TXclRecord rec;
  const TDeleteParams* p = ParseAs<TDeleteParams>(m, rec);
  if (!p) return XCL_ERR_SYNTAX;
  DWORD r;
  if (s.connection.IsCpuInDiagnose()) {
    // Deleting in diagnose takes two requests, as the delete request is given the diagnose module
    // list. The flag is cleared before asking, so the wait ends only with the new list.
    m.m_DiagnoseListArrived = 0;
    Expect(m, QAPID_DIAGNOSE_LIST_DELETE);
    r = s.connection.RequestDiagnoseModuleListForDelete();
    if (r != 0) {
      *commCode = static_cast<int>(r);
      return XCL_ERR_COMM;
    }
    m.WaitForFlag(m.m_DiagnoseListArrived);
    // If the step was ended or aborted during the wait, no delete request is sent.
    if (m.m_StepDone.load() || m.m_Abort.load()) return XCL_ERR_NONE;
    Expect(m, QAPID_DELETE_MODULE_DIAGNOSE);
    r = s.connection.RequestDeleteModuleInDiagnose(p->module, s.diagnoseList.data(),
                                                   static_cast<int>(s.diagnoseList.size()));
  } else {
    s.transfer.SetLinkId(s.connection.GetCpuLinkId());
    Expect(m, QAPID_DELETE_MODULE);
    Expect(m, QAPID_MODULE_UNLINKED);
    r = s.transfer.RequestDeleteModule(p->module);
  }
  if (r != 0) {
    *commCode = static_cast<int>(r);
    return XCL_ERR_COMM;
  }
  return XCL_ERR_NONE;
}

// One request for a whole memory area, with the number passed on as parsed. Like Delete, it makes
// both stored lists count as outdated.
int CXCLControllerCommands::DoDeleteMemory(CILManager& m, int* commCode) {
  TControllerState& s = State(m);
  m.m_ModuleListCurrent = 0;
  m.m_CheckListNeeded = 1;
  m.SetResult("OK");
  TXclRecord rec;
  const TDeleteMemoryParams* p = ParseAs<TDeleteMemoryParams>(m, rec);
  if (!p) return XCL_ERR_SYNTAX;
  Expect(m, QAPID_DELETE_MEMORY);
  DWORD r = s.connection.RequestDeleteMemory(static_cast<DWORD>(p->memory));
  if (r != 0) {
    *commCode = static_cast<int>(r);
    return XCL_ERR_COMM;
  }
  return XCL_ERR_NONE;
}

// The result is a code: "0" no difference, "9" file newer, "11" file older, "10" module not in the
// list, "12" file missing, "13" version, "14" header value, "15" first time stamp, "16" second
// time stamp.
int CXCLControllerCommands::DoCheckModule(CILManager& m, int* commCode) {
  TControllerState& s = State(m);
  m.SetResult("OK");
  TXclRecord rec;
  const TCheckModuleParams* p = ParseAs<TCheckModuleParams>(m, rec);
  if (!p) return XCL_ERR_SYNTAX;
  CString file = Resolve(p->file);
  BOOL optionE = CString(p->option) == "E";
  // Several checks in a row share one list. Commands that may change the controller or the
  // connection clear the flag, and the next check then asks again.
  if (!m.m_ModuleListCurrent.load()) {
    m.m_ModuleListArrived = 0;
    Expect(m, QAPID_MODULE_LIST_CHECK);
    DWORD r = s.connection.RequestModuleListForCheck();
    if (r != 0) {
      *commCode = static_cast<int>(r);
      return XCL_ERR_COMM;
    }
    m.m_ModuleListCurrent = 1;
    m.WaitForFlag(m.m_ModuleListArrived);
    if (m.m_Abort.load()) return XCL_ERR_REPORTED;
  }
  BOOL exists = FileThere(file);
  CString result = "OK";
  // Without timeCheck a missing file settles the result before the list is searched. With
  // timeCheck the list comes first: if file and module are both missing, the result is "10" and
  // not "12".
  if (!p->timeCheck && !exists) result = "12";
  if (result == "OK") {
    const TModuleListEntry* found = nullptr;
    // The name must match exactly, including case and any '$', which is stricter than in
    // IsModuleOnTarget.
    for (const TModuleListEntry& e : s.moduleList)
      if (EntryName(e.szName) == p->moduleName) {
        found = &e;
        break;
      }
    if (!found) {
      result = "10";
    } else if (p->timeCheck && !exists) {
      result = "12";
    } else {
      TModuleFacts f;
      ReadModuleFacts(file, f);
      int32_t e1 = static_cast<int32_t>(found->dwTimeStamp1), e2 = static_cast<int32_t>(found->dwTimeStamp2);
      BOOL sameVersion = found->byVersion1 == f.v1 && found->byVersion2 == f.v2;
      CString mode = p->mode;
      // The first difference wins, so a module with another version and another stamp gives "13".
      // QL is Q without the header value. QC and QM compare one stamp by age: file 500 against
      // controller 400 gives "9", the reverse "11". Only "Q" itself must be in upper case.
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
  // With timeCheck, a mode that matches none of the comparisons ends as "12", so "OK" can remain
  // only without it.
  if (p->timeCheck && result == "OK" && exists) result = "12";
  m.SetResult(result);
  // With option E everything except "0" fails the line, "OK" included: "13" is reported as "E#13".
  // Without it the code is just printed and the line succeeds.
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

int CXCLControllerCommands::DoModuleList(CILManager& m, int* commCode) {
  TControllerState& s = State(m);
  TXclRecord rec;
  const TFileParams* p = ParseAs<TFileParams>(m, rec);
  if (!p) return XCL_ERR_SYNTAX;
  m.SetResult("OK");
  // Resolved now and kept in the state until the answer arrives; an empty name means that no file
  // was given. The diagnose state is likewise recorded at the time of the request.
  s.moduleListFile = p->file[0] ? Resolve(p->file) : CString();
  m.m_InDiagnose = s.connection.IsCpuInDiagnose() ? 1 : 0;
  Expect(m, QAPID_MODULE_LIST);
  DWORD r = s.connection.RequestModuleList();
  if (r != 0) {
    *commCode = static_cast<int>(r);
    return XCL_ERR_COMM;
  }
  return XCL_ERR_NONE;
}

// Writes one line to the output and, when fileText is given, appends the same line with CR LF to
// it, so a caller can gather the whole list before writing the file.
void CXCLControllerCommands::WriteModuleEntry(CILManager& m, const TModuleListEntry& e, BOOL converted,
                                              CString* fileText) {
  CString version, memory, type;
  CILManager::FormatModuleVersion(e.byVersion1, e.byVersion2, version);
  CILManager::GetMemoryTypeName(e.dwMemoryType, memory);
  type = converted ? CString("N/A") : GetModuleTypeName(static_cast<int>(e.dwModuleType));
  // A converted entry shows "N/A" as its type, and its type number is not used to choose the stamp
  // either: it takes the second one.
  DWORD stamp = (!converted && UsesFirstTimeStamp(e.dwModuleType)) ? e.dwTimeStamp1 : e.dwTimeStamp2;
  struct tm t {};
  SecondsToTm(static_cast<int32_t>(stamp), &t);
  CString line;
  line.Format("%s %s, %s, %s, %d-%02d-%02d %02d:%02d:%02d", EntryName(e.szName).GetString(), version.GetString(),
              memory.GetString(), type.GetString(), t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min,
              t.tm_sec);
  m.WriteOutput(line);
  if (fileText) *fileText += line + "\r\n";
}

// The failure is already reported here, so a caller that gets FALSE need not report it again.
BOOL CXCLControllerCommands::WriteModuleListFile(CILManager& m, const CString& file, const CString& text) {
  if (::WriteFileAtomically(file, text.GetString(), static_cast<size_t>(text.GetLength()))) return TRUE;
  CString message;
  AfxFormatString1(message, 32821, file);
  m.ReportFailure(message, 0);
  return FALSE;
}

// Returns the request's own code, 0 when it was accepted. The failure flag is cleared first, so
// that a failure found afterwards belongs to this request.
int CXCLControllerCommands::RequestModuleVersion(CILManager& m, const CString& module) {
  TControllerState& s = State(m);
  m.m_TransferFailed = 0;
  s.transfer.SetLinkId(s.connection.GetCpuLinkId());
  Expect(m, QAPID_MODULE_VERSION);
  Expect(m, QAPID_MODULE_UNLINKED);
  return static_cast<int>(s.transfer.RequestModuleVersion(module));
}
