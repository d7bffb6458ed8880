// The output list and the log file of a run, the fixed lines a run writes, and how a failure
// becomes a result text and an exit code.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/run/engineglue.h"
#include "engine/run/errortexts.h"
#include "engine/run/ilmanager.h"
#include "engine/run/registry.h"
#include "engine/run/rundlg.h"
#include "engine/run/scriptvars.h"
#include "platform/win/app.h"
#include "platform/win/controls.h"
#include "platform/win/frame.h"
#include "platform/win/msgbox.h"
#include "platform/files.h"
#include "platform/showntext.h"
#include "platform/thread.h"
#include "resources/str_engine.h"
#include "resources/str_hardening.h"

void CILManager::BindControls(CListCtrl* outputList, int columnWidth, CProgressCtrl* commandBar, CProgressCtrl* totalBar,
                              CWnd* stopButton) {
  m_OutputList = outputList;
  m_OutputColumnWidth = columnWidth;
  m_OutputCharWidths.fill(0);
  m_CommandProgress = commandBar;
  m_TotalProgress = totalBar;
  m_StopButton = static_cast<CButton*>(stopButton);
  RunOnMain([this]() {
    {
      std::lock_guard<std::mutex> lock(m_OutputMutex);
      m_PendingOutput.clear();
    }
    ClearOutputRows();
    if (m_OutputList && m_OutputList->IsWindow()) {
      m_OutputList->SetItemCount(0);
      // The column fills the list from the start: where the list is wider than the column's
      // starting width (larger screen fonts) it starts at the list's width less its frame and
      // the scroll bar the rows will bring, and grows from there.
      CRect client;
      m_OutputList->GetClientRect(&client);
      const int fill = client.Width() - ::GetSystemMetrics(SM_CXVSCROLL) - 4;
      if (fill > m_OutputColumnWidth) {
        m_OutputColumnWidth = fill;
        m_OutputList->SetColumnWidth(0, m_OutputColumnWidth);
      }
      m_OutputList->Invalidate();
    }
    if (m_CommandProgress && m_CommandProgress->IsWindow()) {
      m_CommandProgress->SetRange32(0, XCL_PROGRESS_MAX);
      m_CommandProgress->SetPos(0);
    }
    if (m_TotalProgress && m_TotalProgress->IsWindow()) {
      m_TotalProgress->SetRange32(0, XCL_PROGRESS_MAX);
      m_TotalProgress->SetPos(0);
    }
  });
}

// A text becomes output rows and one log entry. The log entry is written at once by the
// writing thread; the rows reach the list on the main thread: at once when written there, else
// by one posted message for all the rows written meanwhile (the worker does not wait for them).
// Both happen under one lock, so rows and log entries keep the order of the writes. Control
// characters (of names from cards and files) are shown escaped in both.
void CILManager::WriteOutput(LPCTSTR text) {
  if (m_Destroying.load()) return;
  CString copy = ShownText(text);
  const bool onMain = std::this_thread::get_id() == m_MainThread || !WinLayerReady();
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
    RunOnMain([this]() {
      ApplyPendingOutput();
      ReportLogNotWritable();
    });
    return;
  }
  if (!PostScreenUpdate()) RunOnMain([this]() { ApplyPendingOutput(); });
}

bool CILManager::PostScreenUpdate() {
  if (m_ScreenUpdatePosted.exchange(true)) return true;
  if (m_NotifyWnd && ::PostMessage(m_NotifyWnd, WM_XCLAPPLYOUTPUT, 0, 0)) return true;
  m_ScreenUpdatePosted = false;
  return false;
}

void CILManager::ApplyScreenUpdate() {
  m_ScreenUpdatePosted = false;
  ApplyPendingProgress();
  ApplyPendingOutput();
}

const CStringArray& CILManager::GetOutputLines() const {
  if (std::this_thread::get_id() == m_MainThread || !WinLayerReady())
    const_cast<CILManager*>(this)->ApplyPendingOutput();
  return m_OutputLines;
}

void CILManager::ApplyPendingOutput() {
  std::vector<CString> texts;
  {
    std::lock_guard<std::mutex> lock(m_OutputMutex);
    texts.swap(m_PendingOutput);
  }
  if (texts.empty()) return;
  // Rows: TABs become blanks, each line feed starts a new row (a CR before it is dropped).
  const int first = m_OutputLines.GetSize();
  for (CString& rows : texts) {
    rows.Replace('\t', ' ');
    int start = 0;
    for (;;) {
      int lf = rows.Find('\n', start);
      CString row = lf < 0 ? rows.Mid(start) : rows.Mid(start, lf - start);
      if (!row.IsEmpty() && row[row.GetLength() - 1] == '\r') row = row.Left(row.GetLength() - 1);
      m_OutputLines.Add(row);
      if (lf < 0) break;
      start = lf + 1;
    }
  }
  const int before = m_OutputLines.GetSize();
  DropOldestOutputRows();
  const int dropped = before - m_OutputLines.GetSize();
  if (m_Destroying.load() || !m_OutputList || !m_OutputList->IsWindow()) return;
  // One update for all new rows: the count, the newest row selected and in view, the column
  // as wide as the widest row.
  const int count = m_OutputLines.GetSize();
  m_OutputList->SetItemCount(count);
  m_OutputList->Invalidate();
  SelectOutputLine(count - 1);
  if (dropped > 0) UpdateOutputColumn(0);
  for (int row = std::max(first - dropped, dropped > 0 ? 1 : 0); row < count; ++row) UpdateOutputColumn(row);
}

void CILManager::ClearOutputRows() {
  m_OutputLines.RemoveAll();
  m_DroppedOutputRows = 0;
}

void CILManager::DropOldestOutputRows() {
  // The list grows to half as many rows again as it keeps before the oldest go in one step, so
  // each row is moved a bounded number of times however long the run goes on.
  const int held = m_OutputLines.GetSize();
  if (held <= kMostOutputRows + kMostOutputRows / 2) return;
  // Row 0 is the note once rows were dropped; the rows after it are the output.
  const int noteRows = m_DroppedOutputRows > 0 ? 1 : 0;
  const int drop = held - kMostOutputRows;
  m_OutputLines.RemoveAt(noteRows, drop + (noteRows ? 0 : 1));
  m_DroppedOutputRows += drop + (noteRows ? 0 : 1);
  CString count, note;
  count.Format("%lld", m_DroppedOutputRows);
  AfxFormatString1(note, IDS_OUTPUT_ROWS_DROPPED, count);
  if (noteRows)
    m_OutputLines.SetAt(0, note);
  else
    m_OutputLines.InsertAt(0, note);
}

BOOL CILManager::AppendLogEntry(const CString& text) {
  // The text as passed with a line end; every line end is written as CR LF once.
  if (!EngineOptionCreateLogFile() || m_LogFile.IsEmpty()) return TRUE;
  CString entry = text;
  entry.Replace("\r\n", "\n");
  entry += "\n";
  entry.Replace("\n", "\r\n");
  if (m_LogHandle && !::IsOpenFileWritableAtItsName(m_LogHandle.Get())) m_LogHandle.Reset();
  if (!m_LogHandle) {
    // A link in place of the log is never followed (it could lead the entries into any file).
    m_LogHandle.Reset(::CreateFile(m_LogFile, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT,
                                   nullptr));
    if (!m_LogHandle) {
      // A log that is write-protected, could not be created (a read-only folder or medium), is
      // gone or is a link loses every entry: each is reported as a log that cannot be written.
      // Only a passing sharing conflict loses the entry without a word.
      m_LogError = ::GetLastError();
      return m_LogError == ERROR_SHARING_VIOLATION;
    }
  }
  // At the end as it is now: another writer may have appended meanwhile.
  LARGE_INTEGER zero;
  zero.QuadPart = 0;
  DWORD written = 0;
  BOOL ok = ::SetFilePointerEx(m_LogHandle.Get(), zero, nullptr, FILE_END) &&
            ::WriteFile(m_LogHandle.Get(), entry.GetString(), static_cast<DWORD>(entry.GetLength()), &written,
                        nullptr) &&
            written == static_cast<DWORD>(entry.GetLength());
  if (!ok) m_LogError = ::GetLastError() ? ::GetLastError() : ERROR_WRITE_FAULT;
  if (ok) m_LogWritten = true;
  if (!ok || !m_KeepLogOpen) {
    ok = m_LogHandle.Close() && ok;
  }
  return ok;
}

void CILManager::SetLogKeptOpen(bool keep) {
  std::lock_guard<std::mutex> lock(m_OutputMutex);
  m_KeepLogOpen = keep;
  if (!keep) m_LogHandle.Reset();
}

void CILManager::ReportLogNotWritable() {
  // Once per run. A log that took the run's entries and is then gone, whose folder is gone or
  // whose disk is full no longer records the run, which goes on: the output and standard error
  // say so, and why. A log that is write-protected, a link or could not be written from the
  // start stops the run as the Stop button does (outside user mode).
  if (m_LogAccessReported.load()) return;
  const DWORD attributes = ::GetFileAttributes(m_LogFile);
  const bool protectedLog = !m_LogWritten || ::IsSymbolicLink(m_LogFile) ||
                            (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) ||
                            m_LogError == ERROR_ACCESS_DENIED || m_LogError == ERROR_WRITE_PROTECT;
  if (!protectedLog) {
    m_LogAccessReported = 1;
    CString text;
    AfxFormatString2(text, IDS_LOG_NOT_WRITTEN, m_LogFile, EngineSystemErrorText(m_LogError));
    std::fprintf(stderr, "%s\n", ShownName(text).GetString());
    WriteOutput(text);
    return;
  }
  CString message;
  AfxFormatString1(message, ::IsSymbolicLink(m_LogFile) ? IDS_LOG_FILE_IS_LINK : IDS_FILE_WRITE_PROTECTED, m_LogFile);
  m_LogAccessReported = 1;
  ::MessageBox(m_NotifyWnd, message, "QAP Transfer", MB_OK | MB_ICONERROR);
  if (!IsUserMode()) {
    if (m_RunDlg) m_RunDlg->CloseRun(0);
    SetStepDone();
  }
}

void CILManager::SelectOutputLine(int row) {
  if (!m_OutputList || !m_OutputList->IsWindow()) return;
  if (s_SelectedOutputRow != -1 && s_SelectedOutputRow < m_OutputList->GetItemCount())
    m_OutputList->SetItemState(s_SelectedOutputRow, 0, LVIS_SELECTED | LVIS_FOCUSED);
  m_OutputList->SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  m_OutputList->EnsureVisible(row, FALSE);
  s_SelectedOutputRow = row;
}

void CILManager::UpdateOutputColumn(int row) {
  if (!m_OutputList || !m_OutputList->IsWindow() || row < 0 || row >= m_OutputLines.GetSize()) return;
  // Measuring a row shapes its text, the main thread's largest cost per row. A row of printable
  // ASCII characters is at most as wide as its characters' widths, one pixel each added for
  // kerning, together: a row within the column by that bound is not measured.
  const CString& text = m_OutputLines[row];
  int bound = 0;
  for (int i = 0; i < text.GetLength() && bound >= 0; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c > 0x7E) {
      bound = -1;
      break;
    }
    int& w = m_OutputCharWidths[c];
    if (w == 0) w = std::max(1, EngineTextWidth(m_OutputList->GetSafeHwnd(), CString(static_cast<char>(c))));
    bound += w + 1;
  }
  if (bound >= 0 && bound + 20 <= m_OutputColumnWidth) return;
  int width = EngineTextWidth(m_OutputList->GetSafeHwnd(), text) + 20;
  if (width > m_OutputColumnWidth) {
    m_OutputList->SetColumnWidth(0, width);
    m_OutputColumnWidth = width;
  }
}

void CILManager::OnGetOutputDispInfo(NMHDR* hdr) {
  NMLVDISPINFO* info = reinterpret_cast<NMLVDISPINFO*>(hdr);
  if (!info || !(info->item.mask & LVIF_TEXT) || !info->item.pszText || info->item.cchTextMax <= 0) return;
  int row = info->item.iItem;
  if (m_OutputLines.IsEmpty() || row < 0 || row >= m_OutputLines.GetSize()) return;
  const CString& text = m_OutputLines[row];
  size_t limit = static_cast<size_t>(info->item.cchTextMax - 1);
  if (limit > 250) limit = 250;
  size_t n = static_cast<size_t>(text.GetLength());
  if (n > limit) n = limit;
  std::memcpy(info->item.pszText, text.GetString(), n);
  info->item.pszText[n] = 0;
}

void CILManager::SetCommandProgress(int position) { QueueProgress(position, -1); }

void CILManager::SetTotalProgress(int position) { QueueProgress(-1, position); }

void CILManager::QueueProgress(int command, int total) {
  if (m_Destroying.load()) return;
  const bool worker = std::this_thread::get_id() != m_MainThread && WinLayerReady();
  if (worker && m_NotifyWnd) {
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
  RunOnMain([this, command, total]() {
    ApplyPendingProgress();  // older values of the worker first
    if (command >= 0 && m_CommandProgress && m_CommandProgress->IsWindow()) m_CommandProgress->SetPos(command);
    if (total >= 0 && m_TotalProgress && m_TotalProgress->IsWindow()) m_TotalProgress->SetPos(total);
  });
}

void CILManager::ApplyPendingProgress() {
  TPendingProgress p;
  {
    std::lock_guard<std::mutex> lock(m_ProgressMutex);
    p = m_PendingProgress;
    m_PendingProgress = TPendingProgress();
  }
  if (m_Destroying.load()) return;
  if (p.command >= 0 && m_CommandProgress && m_CommandProgress->IsWindow()) m_CommandProgress->SetPos(p.command);
  if (p.total >= 0 && m_TotalProgress && m_TotalProgress->IsWindow()) m_TotalProgress->SetPos(p.total);
}

void CILManager::WriteRunHeader() {
  CString title;
  title.LoadString(IDS_RUN_STARTED);
  SYSTEMTIME t;
  ::GetLocalTime(&t);
  CString line;
  line.Format("%s: %02d-%02d-%04d, %02d:%02d:%02d", title.GetString(), t.wDay, t.wMonth, t.wYear, t.wHour, t.wMinute,
              t.wSecond);
  WriteOutput(line);
}

void CILManager::WriteLineSucceeded() {
  int index = m_LineIndex.load();
  CString line = index >= 0 && index < m_RunLines.GetSize() ? m_RunLines[index] : m_Line;
  CString text;
  AfxFormatString1(text, IDS_KEYWORD_SUCCEEDED, line);
  WriteOutput(text);
}

void CILManager::WriteLineFailed() {
  CString text;
  AfxFormatString1(text, IDS_KEYWORD_FAILED, m_Keyword);
  WriteOutput(text);
}

int CILManager::PrepareLogFile() {
  SetLogKeptOpen(false);  // a log held by an earlier run is closed before it is made anew
  m_FolderStack.RemoveAll();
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
  PrepareXclFamilies(*this);  // the families ready their engines for the run
  m_Abort = 0;
  m_ConsoleStopTaken = false;
  m_LogAccessReported = 0;
  m_LogWritten = false;
  m_LogError = 0;
  return 1;
}

void CILManager::SetErrorResult(int code) {
  if (m_ResultCodeFixed.load()) return;
  m_Result.Format("E#%d", code);
  SetResult(m_Result);
  SetExitCode(code, 0);
}

void CILManager::ReportFailure(LPCTSTR text, int code) {
  CString copy = text ? text : "";
  WriteOutput(copy);
  if (code == 0) code = MatchKnownFailure(copy);
  if (code != 0) {
    SetErrorResult(code);
    m_Result.Format("E#%d", code);
    SetResult(m_Result);
  }
  m_RunSucceeded = 0;
}

void CILManager::ReportQapError(int code) {
  if (code == 12043) return;  // request interrupted: no failure
  CString number;
  number.Format("%d", code);
  CString text;
  AfxFormatString1(text, IDS_QAP_ERROR_NUMBER, number);
  CString errorText;
  if (GetQapErrorText(code, errorText)) text += errorText;
  WriteOutput(text);
  SetErrorResult(code);
  m_Result.Format("E#%d", code);
  SetResult(m_Result);
  m_RunSucceeded = 0;
}
