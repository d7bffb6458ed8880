/*
 * Start picks a file name for this run, creates the file and writes a banner through Write, which
 * serves later entries too. The two share m_Path: while it is empty, Write does nothing, so
 * entries made before Start are dropped. Failures end quietly in both, so logging does not disturb
 * its caller. A single mutex covers the file access of all threads in the process.
 */
#include "core/debuglog.h"

#include <cstdarg>
#include <mutex>

#include "core/appversion.h"
#include "core/globals.h"
#include "core/textutil.h"
#include "platform/files.h"
#include "platform/handle.h"
#include "platform/showntext.h"
#include "platform/thread.h"

CDebugLog g_DebugLog;

namespace {

// One line at a time in this process: a line written by one thread while another thread appends is
// written after it, never dropped.
std::mutex& LineLock() {
  // Created on first use, so it is ready even for an entry written while other globals are still
  // being constructed.
  static std::mutex m;
  return m;
}

}  // namespace

void CDebugLog::Start() {
  if (!m_Enabled) return;
  char temp[MAX_PATH + 1] = "";
  DWORD n = GetTempPath(sizeof temp, temp);
  if (n == 0 || n >= sizeof temp) return;
  CString folder;
  folder.Format("%sQAP Transfer Debug", temp);
  // The folder lives in a shared place: it must be the user's own (0700) and no link.
  if (!CreatePrivateDirectory(folder)) return;

  SYSTEMTIME now;
  GetLocalTime(&now);
  // The tick count tells apart several runs on the same day.
  m_Path.Format("%s\\%s %04d-%02d-%02d (%d) Debug Log.txt", folder.GetString(), DEBUGLOG_TITLE, now.wYear, now.wMonth,
                now.wDay, static_cast<int>(GetTickCount()));
  {
    // This block must end before the first Write, which takes the same non-recursive mutex and
    // opens the file again, while this handle allows no sharing.
    std::lock_guard<std::mutex> lock(LineLock());
    CHandle h(CreateFile(m_Path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!h) return;
  }

  Write("%s STARTED", DEBUGLOG_TITLE);
  char program[MAX_PATH] = "";
  GetModuleFileName(nullptr, program, MAX_PATH);
  Write("Application Path: \"%s\"", program);
  CString params;
  const CStringArray& args = GetProcessArguments();
  // Argument 0 is the program itself, already logged above. The others are joined by blanks
  // without quotes, so an argument containing a blank looks like two.
  for (int i = 1; i < args.GetSize(); ++i) {
    if (i > 1) params += ' ';
    params += args[i];
  }
  Write("Command Line Parameters: \"%s\"", params.GetString());
  char current[MAX_PATH + 1] = "";
  DWORD c = GetCurrentDirectory(sizeof current, current);
  if (c >= sizeof current) current[0] = '\0';
  Write("Current directory: \"%s\"", current);
  Write("FileVersion: %s, ProductVersion: %s, Language: %s", QAPT_FILE_VERSION, QAPT_PRODUCT_VERSION,
        QAPT_LANGUAGE_ID == 0x0407 ? "German" : "English");
  CString os;
  GetWindowsVersion(&os);
  Write("Operating System: %s", os.GetString());
}

void CDebugLog::Write(const char* format, ...) {
  if (!m_Enabled || m_Path.IsEmpty()) return;
  CString text;
  va_list ap;
  va_start(ap, format);
  text.FormatV(format, ap);
  va_end(ap);
  // The time is taken before waiting for the lock, so neighbouring lines of different threads can
  // be slightly out of time order.
  SYSTEMTIME now;
  GetLocalTime(&now);
  CString line;
  // Control characters of the names an entry holds are shown escaped.
  line.Format("%04d-%02d-%02d, %02d:%02d:%02d.%03d: %s\r\n", now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute,
              now.wSecond, now.wMilliseconds, ShownText(text).GetString());

  std::lock_guard<std::mutex> lock(LineLock());
  // Write does not create the file: if it is removed during the run, later entries are dropped.
  CHandle h(CreateFile(m_Path, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!h) return;
  LARGE_INTEGER zero;
  zero.QuadPart = 0;
  // A newly opened file starts at position 0; without this move each entry would overwrite the
  // beginning.
  SetFilePointerEx(h.Get(), zero, nullptr, FILE_END);
  DWORD written = 0;
  WriteFile(h.Get(), line.GetString(), static_cast<DWORD>(line.GetLength()), &written, nullptr);
}
