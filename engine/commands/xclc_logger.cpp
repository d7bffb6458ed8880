#include "engine/commands/xclc_logger.h"

#include "core/fileutil.h"
#include "core/globals.h"
#include "core/qvnames.h"
#include "engine/run/engineglue.h"
#include "platform/files.h"
#include "platform/pausepoint.h"
#include "platform/win/msgbox.h"
#include "resources/str_engine.h"

// Codes of the Logger line.
#define LOGGER_FILE_NOT_FOUND 28320
#define LOGGER_NOT_ON_CONTROLLER 28338
#define LOGGER_NO_LOGGER_FILE 28339

CXCLC_Logger::CXCLC_Logger(int timeOutSeconds, LPCTSTR remote, LPCTSTR device, LPCTSTR cpu, int sourceKind,
                           LPCTSTR loggerNames, int outputFormat, LPCTSTR output, int lineIndex, HWND ownerWindow)
    : CXCLCommand(lineIndex, ownerWindow),
      timeOut(timeOutSeconds),
      remoteText(remote ? remote : ""),
      deviceParameters(device ? device : ""),
      cpuParameters(cpu ? cpu : ""),
      source(sourceKind),
      names(loggerNames ? loggerNames : ""),
      format(outputFormat),
      outputFile(output ? output : "") {
  // The folder is claimed by creating it: another run that picked the same name gets another.
  ClaimUniqueTempFolder(tempFolder);
  // The names come from the command list: they name the upload file only as a plain name inside
  // the temporary folder.
  CString plain = names;
  for (char bad : {'\\', '/', ':'}) plain.Replace(bad, '_');
  if (plain.IsEmpty() || plain == "." || plain == "..") plain = "logger";
  uploadFile.Format("%s\\%s.bin", tempFolder.GetString(), plain.GetString());
  CreateDirectoryPath(tempFolder);
}

CXCLC_Logger::~CXCLC_Logger() {
  // No notification may reach this object while its parts go.
  ReleaseCallbacks();
  CloseConnection();
  if (!m_Done.load() && !tempFolder.IsEmpty()) DeleteDirectoryTree(tempFolder, TRUE);
}

int CXCLC_Logger::Execute() {
  m_Started = 1;
  m_Running = 1;
  if (source < XCL_LOGGER_SYSTEM || source > XCL_LOGGER_QVFILE) {
    m_ResultCode = m_ResultCode ? m_ResultCode : 1;
    int code = m_ResultCode;
    NotifyDone();
    return code;
  }
  if (source != XCL_LOGGER_QVFILE) {
    m_ResultCode = CZQNBUtility::OpenConnection(timeOut, remoteText, deviceParameters, cpuParameters);
    int code = m_ResultCode;
    // Without an open callback the object completes here, with the library's code.
    if (code != 0) NotifyDone();
    return code;
  }
  // A folder or a link that leads nowhere is no file of the name: it is missing, as for a
  // module of a Download.
  if (!FileExists(names) || DirectoryExists(names) || IsDanglingLink(names)) {
    m_ResultCode = LOGGER_FILE_NOT_FOUND;
    AfxFormatString1(m_ResultText, IDS_FILE_NOT_FOUND, names);
  } else if (ReadModuleType(names) == ZQN_LOGGER_MODULE_TYPE) {
    m_ResultCode = Convert();
  } else {
    m_ResultCode = LOGGER_NO_LOGGER_FILE;
    AfxFormatString1(m_ResultText, IDS_LOGGER_FILE_INVALID, names);
  }
  int code = m_ResultCode;
  NotifyDone();
  return code;
}

int CXCLC_Logger::Convert() {
  CString input = source == XCL_LOGGER_QVFILE ? names : uploadFile;
  CString description;
  description.Format("%s\\%s", g_BinDirectory.GetString(), g_GermanUI ? "VmcLog-de.txt" : "VmcLog-en.txt");
  // The output's folder is made once the line's checks have passed and its input is at hand; a
  // name ending in a separator names a folder, no file, and fails the line with nothing made.
  const TCHAR last = outputFile.IsEmpty() ? 0 : outputFile[outputFile.GetLength() - 1];
  if (last == '\\' || last == '/') {
    AfxFormatString1(m_ResultText, IDS_FILE_WRITE_PROTECTED, outputFile);
    return ZQN_E_WRITE;
  }
  CString outputFolder = outputFile;
  StripFileName(outputFolder);
  if (!outputFolder.IsEmpty()) CreateDirectoryPath(outputFolder);
  int r = m_ResultCode;
  switch (format) {
    case XCL_LOGGER_FORMAT_JTL: r = ConvertToJTL(input, outputFile, description); break;
    case XCL_LOGGER_FORMAT_CSV: r = ConvertToCSV(input, outputFile, description); break;
    case XCL_LOGGER_FORMAT_HTML: r = ConvertToHTM(input, outputFile, description); break;
    default: break;
  }
  // An output file that cannot be written fails the line with the code and a text that names the
  // file and the cause: write-protected only when it is, else its folder missing (a network path
  // not reached), a folder in its place, a full disk or no access.
  if (r == ZQN_E_WRITE) m_ResultText = EngineWriteFailureText(outputFile, 0);
  // A logger module file of the PC whose data the library finds damaged (cut short) or cannot
  // read keeps the library's code and is named, as one of another module type is.
  if (source == XCL_LOGGER_QVFILE && (r == ZQN_E_FORMAT || r == ZQN_E_READ))
    AfxFormatString1(m_ResultText, IDS_LOGGER_FILE_INVALID, names);
  return r;
}

void CXCLC_Logger::OnQapConnectionOpened(int result) {
  m_ResultCode = result;
  if (result != 0) {
    NotifyDone();
    return;
  }
  // A stop that came while the connection was opening.
  if (m_Cancelled.load()) {
    m_ResultCode = ZQN_E_CANCELLED;
    CloseConnection();
    NotifyDone();
    return;
  }
  m_ResultCode = CZQNBUtility::UploadLoggers(names, uploadFile);
  if (m_ResultCode != 0) {
    CloseConnection();
    NotifyDone();
  }
}

void CXCLC_Logger::OnModulesUploaded(int result) {
  m_ResultCode = result;
  if (result == 0) {
    m_ResultCode = Convert();
  } else if (result == ZQN_E_NOTLOGGER) {
    m_ResultCode = LOGGER_NOT_ON_CONTROLLER;
    AfxFormatString1(m_ResultText, IDS_LOGGER_MODULE_MISSING, names);
  }
  CloseConnection();
  NotifyDone();
}

void CXCLC_Logger::OnProceedingInfo(int a, int b, int c, CString text) {
  (void)a;
  (void)b;
  (void)text;
  ReportProgress(c);
}

int CXCLC_Logger::Cancel() {
  m_Cancelled = 1;
  int code = CZQNBUtility::Cancel();
  // The library's answer to the cancel may come on its thread from here on.
  PausePoint("logger-cancel-called");
  // A started object gets its result from the library's answer to the cancel (its own thread
  // writes the result then, perhaps before the cancel call has returned); only an object that
  // never started takes the cancel's code.
  if (!HasStarted()) m_ResultCode = code;
  return code;
}

void CXCLC_Logger::NotifyDone() {
  if (m_Done.exchange(1)) return;
  DeleteDirectoryTree(tempFolder, TRUE);
  m_Running = 0;
  CXCLCommand::NotifyDone();
}

BOOL LoggerCommandRunning(const CXCLCommandArray& commands, std::mutex& lock) {
  std::lock_guard<std::mutex> guard(lock);
  for (int i = 0; i < commands.GetSize(); ++i) {
    const CXCLC_Logger* logger = dynamic_cast<const CXCLC_Logger*>(commands[i]);
    if (logger && logger->HasStarted()) return TRUE;
  }
  return FALSE;
}
