/*
 * Starts, finds and ends processes through Windows-style calls and answers a few questions about
 * the host. Lookups go through FindProcess, which gives the id of the first match, and KillPid
 * ends that single process. Both run functions launch through StartProcess; when they wait,
 * WaitAndCollect publishes the handle in g_RunningProcess for as long as it blocks.
 * TerminateLastProcess takes the handle from there on another thread, which is why the variable is
 * atomic.
 */
#include "core/process.h"

#include <cstring>

#include "core/fileutil.h"
#include "core/registrykey.h"
#include "platform/environ.h"
#include "platform/handle.h"
#include "platform/process.h"
#include "platform/sysinfo.h"
#include "platform/topwindows.h"

std::atomic<HANDLE> g_RunningProcess{nullptr};

namespace {

const char* const kPrefixTexts[3] = {"", "/", "-"};

// Executables on this host carry no ".exe": a name asked for with it also matches the bare name.
bool SameExeName(const char* entry, const char* wanted) {
  CString e(entry), w(wanted ? wanted : "");
  if (e.CompareNoCase(w) == 0) return true;
  // The reverse does not hold: a wanted "tool" does not match an entry "tool.exe". The length test
  // keeps a bare ".exe" from matching an empty name.
  return w.GetLength() > 4 && w.Right(4).CompareNoCase(".exe") == 0 && e.CompareNoCase(w.Left(w.GetLength() - 4)) == 0;
}

// Calls fn(entry) for each running process until it returns true; returns that entry's id or 0.
template <class Fn>
DWORD FindProcess(Fn fn) {
  CHandle snap(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snap) return 0;
  PROCESSENTRY32 entry;
  std::memset(&entry, 0, sizeof entry);
  entry.dwSize = 296;
  DWORD pid = 0;
  for (BOOL ok = Process32First(snap.Get(), &entry); ok; ok = Process32Next(snap.Get(), &entry)) {
    if (fn(entry)) {
      pid = entry.th32ProcessID;
      break;
    }
  }
  return pid;
}

bool ProcessHasPath(const PROCESSENTRY32& entry, const char* path) {
  CHandle h(OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, entry.th32ProcessID));
  // A process that cannot be opened counts as no match, so the search goes on to the next one.
  if (!h) return false;
  char buf[MAX_PATH + 1] = "";
  DWORD n = GetModuleFileNameEx(h.Get(), nullptr, buf, sizeof buf);
  return n > 0 && CString(buf).CompareNoCase(path ? path : "") == 0;
}

BOOL KillPid(DWORD pid) {
  // Id 0 is FindProcess's answer for "nothing found", so the kill functions can pass its result on
  // unchecked.
  if (!pid) return FALSE;
  CHandle h(OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ | PROCESS_TERMINATE, FALSE, pid));
  if (!h) return FALSE;
  return TerminateProcess(h.Get(), 0);
}

CString BuildCommandLine(LPCTSTR program, LPCTSTR arguments) {
  CString cmd;
  if (arguments && *arguments)
    cmd.Format("\"%s\" %s", program ? program : "", arguments);
  else if (program && std::strpbrk(program, " \t"))
    cmd.Format("\"%s\"", program);  // a blank in the path must not split off a stray argument
  else
    cmd = program ? program : "";
  return cmd;
}

HANDLE StartProcess(LPCTSTR program, LPCTSTR arguments, const CString& folder, DWORD flags) {
  CString cmd = BuildCommandLine(program, arguments);
  STARTUPINFO si;
  std::memset(&si, 0, sizeof si);
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESHOWWINDOW;
  si.wShowWindow = SW_HIDE;
  PROCESS_INFORMATION pi;
  std::memset(&pi, 0, sizeof pi);
  // CreateProcess may write to the command line, hence the writable buffer. An empty folder is
  // passed as null, which lets the program inherit the current directory.
  BOOL ok = CreateProcess(program, cmd.GetBuffer(), nullptr, nullptr, FALSE, flags, nullptr,
                          folder.IsEmpty() ? nullptr : folder.GetString(), &si, &pi);
  cmd.ReleaseBuffer();
  if (!ok) return nullptr;
  // If both handles are the same value, wrapping the thread would close the process handle
  // returned below.
  CHandle thread(pi.hThread != pi.hProcess ? pi.hThread : nullptr);  // only the process is handed on
  return pi.hProcess;
}

DWORD WaitAndCollect(HANDLE h, DWORD timeoutMs) {
  // The handle must stay open until the slot is cleared again; both callers hold it in a CHandle
  // across this call.
  g_RunningProcess.store(h);
  DWORD w = WaitForSingleObject(h, timeoutMs);
  g_RunningProcess.store(nullptr);
  // Keeps this value on a time-out or a failed wait; 0 stands in only when the process ended but
  // its code cannot be read.
  DWORD code = STILL_ACTIVE;
  if (w == WAIT_OBJECT_0 && !GetExitCodeProcess(h, &code)) code = 0;
  return code;
}

}  // namespace

CommandLineParameter::CommandLineParameter(LPCTSTR value, int kind) : m_Value(value ? value : ""), m_Kind(kind) {
  // Keeps m_Kind a valid index into kPrefixTexts, which GetText relies on without a check.
  if (m_Kind < 0 || m_Kind > 2) m_Kind = 0;
  // Kind 0 has no prefix character to trim. GetText puts exactly one prefix back, so "--x" with
  // kind 2 reads "-x".
  if (m_Kind) m_Value.TrimLeft(kPrefixTexts[m_Kind][0]);
}

CString CommandLineParameter::GetText() const {
  CString s;
  s.Format("%s%s", kPrefixTexts[m_Kind], m_Value.GetString());
  return s;
}

CString JoinCommandLineParameters(const CCommandLineParameterArray& params) {
  CString s;
  for (int i = 0; i < params.GetSize(); ++i) {
    if (i) s += ' ';
    s += params[i].GetText();
  }
  return s;
}

namespace {
// The manager's process of this session (another session's manager is never this program's).
DWORD FindQapManagerProcess() {
  return FindProcess([](const PROCESSENTRY32& e) {
    return SameExeName(e.szExeFile, "QapMan.exe") && IsProcessOfThisSession(e.th32ProcessID);
  });
}
}  // namespace

BOOL IsQapManagerRunning() {
  if (FindTopLevelWindow("QapManWndx", "QAP Manager", nullptr)) return TRUE;
  // Finds a manager that runs without showing its window.
  return FindQapManagerProcess() != 0 ? TRUE : FALSE;
}

BOOL KillQapManager() { return KillPid(FindQapManagerProcess()); }

BOOL IsQapInstalled() {
  CString v;
  return ReadRegistryString(HKEY_LOCAL_MACHINE, "Software\\QV_Automation\\QAP", "ProgrVersion", v, "") == ERROR_SUCCESS;
}

CString GetSharedFilesPath() {
  CString v;
  if (ReadRegistryString(HKEY_LOCAL_MACHINE, "Software\\QV_Automation", "QuVSharedFilesPath", v, "") != ERROR_SUCCESS)
    return CString();
  // Removes a single trailing backslash: "C:\Shared\" becomes "C:\Shared". The empty test must
  // come first, as it guards the index.
  if (!v.IsEmpty() && v[v.GetLength() - 1] == '\\') v.Truncate(v.GetLength() - 1);
  return v;
}

BOOL IsProcessRunning(LPCTSTR exeName) { return FindProcessId(exeName) != 0 ? TRUE : FALSE; }

DWORD FindProcessId(LPCTSTR exeName) {
  return FindProcess([&](const PROCESSENTRY32& e) { return SameExeName(e.szExeFile, exeName); });
}

BOOL IsProcessPathRunning(LPCTSTR exePath) {
  return FindProcess([&](const PROCESSENTRY32& e) { return ProcessHasPath(e, exePath); }) != 0 ? TRUE : FALSE;
}

BOOL KillProcessByName(LPCTSTR exeName) { return KillPid(FindProcessId(exeName)); }

BOOL KillProcessByPath(LPCTSTR exePath) {
  return KillPid(FindProcess([&](const PROCESSENTRY32& e) { return ProcessHasPath(e, exePath); }));
}

DWORD RunProgramAndWait(LPCTSTR program, LPCTSTR arguments, int show, DWORD timeoutMs, BOOL* started) {
  (void)show;  // shown or hidden makes no difference on this host
  if (started) *started = FALSE;
  DWORD flags = GetExtension(program).CompareNoCase(".bat") == 0 ? CREATE_NEW_CONSOLE : 0;
  CHandle h(StartProcess(program, arguments, GetFolderOfPath(program), flags));
  if (!h) return 0;
  if (started) *started = TRUE;
  return WaitAndCollect(h.Get(), timeoutMs);
}

DWORD RunProcessHidden(LPCTSTR program, LPCTSTR arguments, BOOL wait, HANDLE* process, BOOL* started) {
  if (started) *started = FALSE;
  if (process) *process = nullptr;
  CString folder(program ? program : "");
  StripFileName(folder);
  CHandle h(StartProcess(program, arguments, folder, CREATE_NO_WINDOW));
  if (!h) return 0;
  if (started) *started = TRUE;
  // Without wait the process never enters g_RunningProcess, so TerminateLastProcess does not reach
  // it.
  DWORD code = wait ? WaitAndCollect(h.Get(), INFINITE) : 0;
  // The caller that asks for the process owns it from here.
  if (process) *process = h.Release();
  return code;
}

void TerminateLastProcess() {
  // Read once, so the test and the call use the same value even if the wait ends in between.
  HANDLE h = g_RunningProcess.load();
  // The programs it started go with it: a stopped run leaves nothing of its own running.
  if (h) TerminateProcessTree(h, 0);
}

BOOL IsWindowsNT() {
  OSVERSIONINFO info;
  std::memset(&info, 0, sizeof info);
  info.dwOSVersionInfoSize = sizeof info;
  return GetVersionEx(&info) && info.dwPlatformId == VER_PLATFORM_WIN32_NT ? TRUE : FALSE;
}

BOOL IsUserAdministrator() { return IsUserAnAdmin(); }
