// The output list and the log file of a run: rows and log entries in the order they are written,
// the bars' values on their way to the screen, and the log's failures.
#include "engine/run/outputlog.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "engine/run/engineglue.h"
#include "engine/run/ilmanager.h"
#include "engine/run/rundlg.h"
#include "engine/run/runwindows.h"
#include "engine/run/step.h"
#include "platform/files.h"
#include "platform/pio.h"
#include "platform/showntext.h"
#include "platform/thread.h"
#include "platform/win/app.h"
#include "platform/win/controls.h"
#include "platform/win/msgbox.h"
#include "resources/str_engine.h"
#include "resources/str_hardening.h"

CXclOutputLog::CXclOutputLog(IXclStep& run, CXclRunWindows& windows)
    : m_Run(run), m_Windows(windows), m_MainThread(std::this_thread::get_id()) {}

bool CXclOutputLog::OnMainThread() const { return std::this_thread::get_id() == m_MainThread || !WinLayerReady(); }

// A text becomes output rows and one log entry. The log entry is written at once by the
// writing thread; the rows reach the list on the main thread: at once when written there, else
// by one posted message or the show timer's tick for all the rows written meanwhile (the worker
// does not wait for them).
// Both happen under one lock, so rows and log entries keep the order of the writes. Control
// characters (of names from cards and files) are shown escaped in both.
void CXclOutputLog::Write(LPCTSTR text) {
  if (m_Run.IsTornDown()) return;
  CString copy = ShownText(text);
  const bool onMain = OnMainThread();
  BOOL logged = TRUE;
  {
    std::lock_guard<std::mutex> lock(m_OutputMutex);
    m_PendingOutput.push_back(copy);
    logged = AppendLogEntry(copy);
  }
  if (onMain) {
    ApplyPendingOutput();
    if (!logged) ReportLogNotWritable();
    return;
  }
  if (!logged) {
    // The failure is reported after the rows written so far are shown.
    m_Run.RunOnMain([this]() {
      ApplyPendingOutput();
      ReportLogNotWritable();
    });
    return;
  }
  if (!PostScreenUpdate()) m_Run.RunOnMain([this]() { ApplyPendingOutput(); });
}

bool CXclOutputLog::PostScreenUpdate() {
  if (m_ScreenUpdatePosted.load()) return true;
  // Within kBatchMs of the last update the show timer's next tick takes what was written.
  const long long now = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now().time_since_epoch()).count();
  if (m_Batched.load() && now - m_LastPostMs.load() < kBatchMs) return true;
  if (m_ScreenUpdatePosted.exchange(true)) return true;
  const HWND notify = m_Run.NotifyWindow();
  if (notify && ::PostMessage(notify, WM_XCLAPPLYOUTPUT, 0, 0)) {
    m_LastPostMs = now;
    return true;
  }
  m_ScreenUpdatePosted = false;
  return false;
}

void CXclOutputLog::ApplyScreenUpdate() {
  m_ScreenUpdatePosted = false;
  ApplyPendingProgress();
  ApplyPendingOutput();
}

const CStringArray& CXclOutputLog::Rows() {
  if (OnMainThread()) ApplyPendingOutput();
  return m_Rows;
}

void CXclOutputLog::DropPendingRows() {
  std::lock_guard<std::mutex> lock(m_OutputMutex);
  m_PendingOutput.clear();
}

void CXclOutputLog::ApplyPendingOutput() {
  std::vector<CString> texts;
  {
    std::lock_guard<std::mutex> lock(m_OutputMutex);
    texts.swap(m_PendingOutput);
  }
  if (texts.empty()) return;
  // Rows: TABs become blanks, each line feed starts a new row (a CR before it is dropped).
  const int first = m_Rows.GetSize();
  for (CString& rows : texts) {
    rows.Replace('\t', ' ');
    int start = 0;
    for (;;) {
      int lf = rows.Find('\n', start);
      CString row = lf < 0 ? rows.Mid(start) : rows.Mid(start, lf - start);
      if (!row.IsEmpty() && row[row.GetLength() - 1] == '\r') row = row.Left(row.GetLength() - 1);
      m_Rows.Add(row);
      if (lf < 0) break;
      start = lf + 1;
    }
  }
  const int before = m_Rows.GetSize();
  DropOldestRows();
  const int dropped = before - m_Rows.GetSize();
  if (m_Run.IsTornDown()) return;
  m_Windows.ShowOutputRows(m_Rows, first, dropped);
}

void CXclOutputLog::ClearRows() {
  m_Rows.RemoveAll();
  m_DroppedRows = 0;
}

void CXclOutputLog::DropOldestRows() {
  // The list grows to half as many rows again as it keeps before the oldest go in one step, so
  // each row is moved a bounded number of times however long the run goes on.
  const int held = m_Rows.GetSize();
  if (held <= kMostRows + kMostRows / 2) return;
  // Row 0 is the note once rows were dropped; the rows after it are the output.
  const int noteRows = m_DroppedRows > 0 ? 1 : 0;
  const int drop = held - kMostRows;
  m_Rows.RemoveAt(noteRows, drop + (noteRows ? 0 : 1));
  m_DroppedRows += drop + (noteRows ? 0 : 1);
  CString count, note;
  count.Format("%lld", m_DroppedRows);
  AfxFormatString1(note, IDS_OUTPUT_ROWS_DROPPED, count);
  if (noteRows)
    m_Rows.SetAt(0, note);
  else
    m_Rows.InsertAt(0, note);
}

BOOL CXclOutputLog::AppendLogEntry(const CString& text) {
  // The text as passed with a line end; every line end is written as CR LF once.
  if (!EngineOptionCreateLogFile() || m_LogFile.IsEmpty()) return TRUE;
  CString entry = text;
  entry.Replace("\r\n", "\n");
  entry += "\n";
  entry.Replace("\n", "\r\n");
  if (m_LogHandle && !::IsOpenFileWritableAtItsName(m_LogHandle.Get())) m_LogHandle.Reset();
  if (!m_LogHandle) {
    // A link in place of the log is never followed (it could lead the entries into any file).
    // Opened for appending: each entry lands at the end as it is then (another writer may
    // have appended meanwhile) in one write. A log kept open watches its name from its open
    // on, so the next entries' checks are cheap; a name that changed between the open and the
    // watch is opened once more.
    for (int attempt = 0; attempt < 2; ++attempt) {
      m_LogHandle.Reset(::CreateFile(m_LogFile, GENERIC_READ | FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT,
                                     nullptr));
      if (!m_LogHandle || !m_KeepLogOpen || ::IsOpenFileWritableAtItsName(m_LogHandle.Get())) break;
      m_LogHandle.Reset();
      ::SetLastError(ERROR_FILE_NOT_FOUND);
    }
    if (!m_LogHandle) {
      // A log that is write-protected, could not be created (a read-only folder or medium), is
      // gone or is a link loses every entry: each is reported as a log that cannot be written.
      // Only a passing sharing conflict loses the entry without a word.
      m_LogError = ::GetLastError();
      return m_LogError == ERROR_SHARING_VIOLATION;
    }
  }
  DWORD written = 0;
  BOOL ok = ::WriteFile(m_LogHandle.Get(), entry.GetString(), static_cast<DWORD>(entry.GetLength()), &written,
                        nullptr) &&
            written == static_cast<DWORD>(entry.GetLength());
  if (!ok) m_LogError = ::GetLastError() ? ::GetLastError() : ERROR_WRITE_FAULT;
  if (ok) m_LogWritten = true;
  if (!ok || !m_KeepLogOpen) {
    ok = m_LogHandle.Close() && ok;
  }
  return ok;
}

void CXclOutputLog::SetKeptOpen(bool keep) {
  std::lock_guard<std::mutex> lock(m_OutputMutex);
  m_KeepLogOpen = keep;
  if (!keep) m_LogHandle.Reset();
}

void CXclOutputLog::ReportLogNotWritable() {
  // Once per run. A log that took the run's entries and is then gone, whose folder is gone or
  // whose disk is full no longer records the run, which goes on: the output and standard error
  // say so, and why. A log that is write-protected, a link or could not be written from the
  // start stops the run as the Stop button does (outside user mode).
  if (m_LogAccessReported.load()) return;
  const DWORD attributes = ::GetFileAttributes(m_LogFile);
  // A full disk is no write protection, also when it was full before the first entry: the run
  // goes on and the text names the log and the cause.
  const bool diskFull = m_LogError == ERROR_DISK_FULL || m_LogError == ERROR_HANDLE_DISK_FULL;
  const bool protectedLog = (!m_LogWritten && !diskFull) || ::IsSymbolicLink(m_LogFile) ||
                            (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) ||
                            m_LogError == ERROR_ACCESS_DENIED || m_LogError == ERROR_WRITE_PROTECT;
  if (!protectedLog) {
    m_LogAccessReported = 1;
    CString text;
    AfxFormatString2(text, m_LogWritten ? IDS_LOG_NOT_WRITTEN : IDS_LOG_NOT_WRITABLE, m_LogFile,
                     EngineSystemErrorText(m_LogError));
    std::fprintf(stderr, "%s\n", ShownName(text).GetString());
    Write(text);
    return;
  }
  CString message;
  // A folder, a pipe or a socket in the log's place is no write protection: the text says what it is.
  const UINT id = ::IsSymbolicLink(m_LogFile)   ? IDS_LOG_FILE_IS_LINK
                  : !PioIsFileOrNew(m_LogFile) ? IDS_LOG_NOT_A_FILE
                                                : IDS_FILE_WRITE_PROTECTED;
  AfxFormatString1(message, id, m_LogFile);
  m_LogAccessReported = 1;
  ::MessageBox(m_Run.NotifyWindow(), message, "QAP Transfer", MB_OK | MB_ICONERROR);
  if (!m_Run.IsUserMode()) {
    if (CRunDlg* dlg = m_Windows.RunDlg()) dlg->CloseRun(0);
    m_Run.SetStepDone();
  }
}

void CXclOutputLog::OnGetDispInfo(NMHDR* hdr) const {
  NMLVDISPINFO* info = reinterpret_cast<NMLVDISPINFO*>(hdr);
  if (!info || !(info->item.mask & LVIF_TEXT) || !info->item.pszText || info->item.cchTextMax <= 0) return;
  int row = info->item.iItem;
  if (m_Rows.IsEmpty() || row < 0 || row >= m_Rows.GetSize()) return;
  const CString& text = m_Rows[row];
  size_t limit = static_cast<size_t>(info->item.cchTextMax - 1);
  if (limit > 250) limit = 250;
  size_t n = static_cast<size_t>(text.GetLength());
  if (n > limit) n = limit;
  std::memcpy(info->item.pszText, text.GetString(), n);
  info->item.pszText[n] = 0;
}

void CXclOutputLog::QueueProgress(int command, int total) {
  if (m_Run.IsTornDown()) return;
  if (!OnMainThread() && m_Run.NotifyWindow()) {
    {
      std::lock_guard<std::mutex> lock(m_ProgressMutex);
      if (command >= 0) m_PendingProgress.command = command;
      if (total >= 0) m_PendingProgress.total = total;
    }
    if (!PostScreenUpdate()) {
      std::lock_guard<std::mutex> lock(m_ProgressMutex);
      m_PendingProgress = TPendingProgress();  // the window is gone: nothing to show
    }
    return;
  }
  m_Run.RunOnMain([this, command, total]() {
    ApplyPendingProgress();  // older values of the worker first
    if (command >= 0) m_Windows.SetCommandBar(command);
    if (total >= 0) m_Windows.SetTotalBar(total);
  });
}

void CXclOutputLog::ApplyPendingProgress() {
  TPendingProgress p;
  {
    std::lock_guard<std::mutex> lock(m_ProgressMutex);
    p = m_PendingProgress;
    m_PendingProgress = TPendingProgress();
  }
  if (m_Run.IsTornDown()) return;
  if (p.command >= 0) m_Windows.SetCommandBar(p.command);
  if (p.total >= 0) m_Windows.SetTotalBar(p.total);
}

void CXclOutputLog::PrepareLog() {
  SetKeptOpen(false);  // a log held by an earlier run is closed before it is made anew
  EngineDebugLog("Log file active: %d", EngineOptionCreateLogFile() ? 1 : 0);
  if (EngineOptionCreateLogFile()) {
    m_LogFile = EngineResolvePath(EngineLogFileName(), EngineBaseDirectory());
    CString folder = EngineFolderOfPath(m_LogFile);
    if (!folder.IsEmpty() && !EngineDirectoryExists(folder)) EngineCreateDirectoryPath(folder);
    if (::GetFileAttributes(m_LogFile) == INVALID_FILE_ATTRIBUTES) {
      if (EngineIsCdRomPath(m_LogFile)) {
        CString name = m_LogFile.Mid(m_LogFile.ReverseFind('\\') + 1);
        CString temp = EngineTempFolder();
        while (!temp.IsEmpty() && temp[temp.GetLength() - 1] == '\\') temp = temp.Left(temp.GetLength() - 1);
        m_LogFile.Format("%s\\%s", temp.GetString(), name.GetString());
      }
      CHandle(::CreateFile(m_LogFile, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    }
    EngineDebugLog("Log file: \"%s\"", m_LogFile.GetString());
    if (EngineOptionOverwriteLogFile()) {
      CHandle(::CreateFile(m_LogFile, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    }
  }
}

void CXclOutputLog::ResetLogReports() {
  m_LogAccessReported = 0;
  m_LogWritten = false;
  m_LogError = 0;
}
