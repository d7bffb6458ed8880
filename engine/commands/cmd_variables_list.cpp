// The variable-list commands: the controller's variables, with their values, into the output and
// a file, through the run's variable-list reader.
#include <cstring>

#include "controller/variablelist.h"
#include "engine/commands/ctrlstate.h"
#include "engine/commands/variablecmds.h"
#include "engine/run/engineglue.h"
#include "engine/parse/keywords.h"
#include "engine/commands/xclc_variablelist.h"
#include "engine/parse/xclline.h"
#include "platform/files.h"
#include "platform/win/msgbox.h"
#include "resources/str_engine.h"
#include "resources/str_variables.h"

using namespace XclControl;

namespace {

// Copies a text into a field of the request; FALSE when it does not fit.
BOOL PutField(char* field, size_t size, const CString& text) {
  if (static_cast<size_t>(text.GetLength()) >= size) return FALSE;
  std::memcpy(field, text.GetString(), static_cast<size_t>(text.GetLength()) + 1);
  return TRUE;
}

CString Resolve(const char* file) { return EngineResolvePath(file, EngineBaseDirectory()); }

CString Field(const char* text, size_t size) { return CString(text, static_cast<int>(strnlen(text, size))); }

// The variable-list commands' reader of the run.
struct TVariableListState {
  CVariableListReader reader;
};

void WriteVariableListFile(IXclStep& m, const TVariableListRequest& request);

}  // namespace

int RunVariableList(IXclStep& m, int keywordId, const TXclRecord& rec) {
  TVariableListRequest request;
  std::memset(&request, 0, sizeof request);
  CString output, templateFile;
  switch (keywordId) {
    case XCLK_VARIABLE_LIST_GLOBAL:
    case XCLK_VARIABLE_LIST_ALL: {
      const TFileParams& p = std::get<TFileParams>(rec);
      request.kind = keywordId == XCLK_VARIABLE_LIST_GLOBAL ? XCL_VARLIST_GLOBAL : XCL_VARLIST_ALL;
      if (p.file[0]) output = Resolve(p.file);
      break;
    }
    case XCLK_VARIABLE_LIST_LOCAL: {
      const TVariableListLocalParams& p = std::get<TVariableListLocalParams>(rec);
      request.kind = XCL_VARLIST_LOCAL;
      if (!PutField(request.task, sizeof request.task, Field(p.task, sizeof p.task))) return XCL_ERR_SYNTAX;
      if (p.file[0]) output = Resolve(p.file);
      break;
    }
    default: {
      const TVariableListFileParams& p = std::get<TVariableListFileParams>(rec);
      request.kind = XCL_VARLIST_TEMPLATE;
      templateFile = Resolve(p.file);
      if (p.secondFile[0]) output = Resolve(p.secondFile);
      break;
    }
  }
  m.SetResult("OK");
  if (request.kind == XCL_VARLIST_TEMPLATE) {
    DWORD a = ::GetFileAttributes(templateFile);
    if (a == INVALID_FILE_ATTRIBUTES || (a & FILE_ATTRIBUTE_DIRECTORY)) {
      CString text;
      AfxFormatString1(text, IDS_TEMPLATE_FILE_MISSING, templateFile);
      m.ReportFailure(text, 0);
      return XCL_ERR_REPORTED;
    }
  }
  // A path that does not fit the request would name another file.
  if (!PutField(request.outputFile, sizeof request.outputFile, output) ||
      !PutField(request.templateFile, sizeof request.templateFile, templateFile))
    return XCL_ERR_SYNTAX;
  WriteVariableListFile(m, request);
  return XCL_ERR_REPORTED;
}

namespace {

// Collects the variables of the request with their values into the output and its file, and
// reports the line's end by itself.
void WriteVariableListFile(IXclStep& m, const TVariableListRequest& request) {
  TControllerState& s = State(m);
  DWORD cpu = s.connection.GetCpuLinkId();
  if (cpu == 0) {
    m.ReportQapError(12062);
    return;
  }
  m.SetCommandProgress(0);
  CVariableListReader& reader = FamilyStateOf<TVariableListState>(m).reader;
  reader.SetStopFlag(&m.AbortFlag());
  reader.Init(cpu, m.NotifyWindow());
  CString text;
  text.LoadString(IDS_VARLIST_GETTING);
  m.WriteOutput(text);
  CAtomicFileWriter file;
  const BOOL toFile = request.outputFile[0] != 0;
  BOOL open = toFile && file.Open(request.outputFile);
  BOOL written = open;
  const char* argument = request.kind == XCL_VARLIST_LOCAL      ? request.task
                         : request.kind == XCL_VARLIST_TEMPLATE ? request.templateFile
                                                                : "";
  int r = reader.ReadList(request.kind, argument);
  text.LoadString(IDS_VARLIST_READING);
  m.WriteOutput(text);
  int n = reader.GetCount();
  int step = n ? XCL_PROGRESS_MAX / n : 0;
  int position = 0;
  for (int i = 0; i < n; ++i) {
    TVariableEntry e;
    if (reader.GetEntry(i, e) == -1) break;
    CString line;
    if (e.szName[0]) {
      CString value = reader.ReadEntryValue(e);
      line.Format("%s, %s, %s, %d, %s", Field(e.szName, sizeof e.szName).GetString(),
                  Field(e.szScope, sizeof e.szScope).GetString(), Field(e.szType, sizeof e.szType).GetString(),
                  static_cast<int>(e.dwSize), value.GetString());
    } else if (e.szListLine[0] || e.szScope[0] || e.szSection[0] || e.szType[0] || e.dwSize) {
      line = Field(e.szListLine, sizeof e.szListLine);
    } else {
      continue;
    }
    m.WriteOutput(line);
    if (written) written = file.Write(line + "\r\n");
    position += step;
    m.SetCommandProgress(position);
  }
  if (written) written = file.Commit();
  BOOL stopped = m.IsAborted() || m.IsTornDown();
  if (r == -1 || stopped) return;
  if (r == 0 && toFile && !written) {
    // The list was read but its file cannot be written: the line fails.
    const DWORD error = ::GetLastError();
    file.Abort();
    text = EngineWriteFailureText(CString(request.outputFile), error);
    m.ReportFailure(text, 0);
    return;
  }
  if (r == 0) {
    m.WriteLineSucceeded();
    return;
  }
  m.SetErrorResult(r);
  m.SetRunFailed();
  text.LoadString(IDS_VARLIST_READ_ERROR);
  m.WriteOutput(text);
  // A run that breaks on errors is broken off as by the run window's stop.
  if (m.BreaksOnError() && !m.IsUserMode()) m.UserCancel(FALSE);
}

}  // namespace
