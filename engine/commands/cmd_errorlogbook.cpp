// ReadErrorLogBook: the controller's error logbook, handed to the error-logbook library.
#include "core/globals.h"
#include "engine/commands/ctrlstate.h"
#include "engine/run/engineglue.h"
#include "engine/parse/keywords.h"
#include "engine/parse/xclline.h"
#include "outside/errorlb/errorlb.h"
#include "platform/dynlib.h"
#include "platform/win/msgbox.h"
#include "resources/str_engine.h"

using namespace XclControl;

namespace {

int DoReadErrorLogBook(IXclStep& m, const TFileParams& p, int* commCode) {
  TControllerState& s = State(m);
  // The logbook needs a file to go to; an empty argument would name the base folder.
  if (!p.file[0]) return XCL_ERR_SYNTAX;
  m.SetResult("OK");
  CString file = EngineResolvePath(p.file, EngineBaseDirectory());
  Expect(m, QAPID_ERROR_LOGBOOK);
  DWORD r = s.connection.RequestErrorLogBook(file);
  return RequestStarted(r, commCode);
}

void OnErrorLogBookAnswer(IXclStep& m, DWORD handle, BOOL current) {
  TControllerState& s = State(m);
  std::vector<BYTE> data;
  DWORD r = ReadAnswer(handle, data);
  if (!current) return;
  if (r != 0) {
    m.ReportQapError(static_cast<int>(r));
    EndStep(m);
    return;
  }

  // The library is loaded for this answer only.
  CString folder = g_BinDirectory;
  while (!folder.IsEmpty() && (folder[folder.GetLength() - 1] == '\\' || folder[folder.GetLength() - 1] == '/'))
    folder = folder.Left(folder.GetLength() - 1);
  CString path;
  path.Format("%s\\%s", folder.GetString(), ERRORLB_LIBRARY_NAME);
  CLibrary library(::LoadLibrary(path));
  if (!library) {
    CString text;
    AfxFormatString1(text, IDS_DLL_LOAD_FAILED, path);
    m.ReportFailure(text, 0);
    EndStep(m);
    return;
  }
  PFN_ReadLogBook readLogBook = reinterpret_cast<PFN_ReadLogBook>(::GetProcAddress(library.Get(), ERRORLB_FUNCTION_NAME));
  if (!readLogBook) {
    library.Reset();
    CString text;
    text.LoadString(IDS_DLL_CALL_FAILED);
    m.ReportFailure(text, 0);
    EndStep(m);
    return;
  }

  const CString file = s.connection.GetLogbookFile();
  int result = readLogBook(data.empty() ? nullptr : data.data(), g_GermanUI ? "dt" : nullptr,
                           static_cast<DWORD>(data.size()), file);
  library.Reset();

  if (result == ERRORLB_E_WRITE) {
    // Why the file was not written: its write protection, or the system's text of the cause.
    const CString text = EngineWriteFailureText(file, 0);
    // The failure is shown once per run, together with the log file's own message.
    if (!m.TakeLogAccessReport()) {
      ::MessageBox(m.NotifyWindow(), text, "QAP Transfer", MB_OK | MB_ICONERROR);
      m.CloseRunWindow();
    }
    // The logbook was not written: the line fails with the library's code.
    m.ReportFailure(text, ERRORLB_E_WRITE);
    EndStep(m);
    return;
  }
  // Other results describe the data (the file notes any damage); the line has done its work.
  if (result != ERRORLB_OK) EngineDebugLog("ReadLogBook: result %d for \"%s\"", result, file.GetString());
  m.WriteLineSucceeded();
  EndStep(m);
}

}  // namespace

void RegisterErrorLogBookFamily() {
  static const TXclKeywordRun runs[] = {
      {XCLK_READ_ERROR_LOGBOOK, [](IXclStep& m, int, const TXclRecord& rec, int* c) {
         return DoReadErrorLogBook(m, std::get<TFileParams>(rec), c);
       }}};
  static const TXclAnswer answers[] = {
      {QAPID_ERROR_LOGBOOK, [](IXclStep& m, DWORD h, LPARAM, BOOL c) { OnErrorLogBookAnswer(m, h, c); }}};
  RegisterXclFamily({"errorlogbook", runs, answers, {}, {}, XclControl::StartStep, XclControl::IsCurrent});
}
