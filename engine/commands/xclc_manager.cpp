// StartQapMan and StopQapMan: the manager is started from the program folder or its installed
// folder, or told to close; a 500 ms timer of the owner window (the object's address as its id)
// waits until it runs, or is gone. Neither wait has a time limit; the user's stop cancels it.
#include "engine/commands/xclc_manager.h"

#include <mutex>
#include <set>

#include "controller/qapcomlib.h"
#include "core/fileutil.h"
#include "core/process.h"
#include "core/registrykey.h"
#include "platform/registry.h"
#include "platform/topwindows.h"
#include "platform/win/window.h"
#include "resources/str_engine.h"

namespace {

// Objects whose timer may tick; a tick for an object not in the set is ignored.
std::mutex g_LiveMutex;
std::set<CXCLCommand*>& Live() {
  static std::set<CXCLCommand*> live;
  return live;
}

void ManagerTimerProc(HWND, UINT, UINT_PTR id, DWORD) {
  CXCLCommand* object = reinterpret_cast<CXCLCommand*>(id);
  {
    std::lock_guard<std::mutex> lock(g_LiveMutex);
    if (!Live().count(object)) return;
  }
  if (auto* start = dynamic_cast<XCLC_StartQapMan*>(object))
    start->OnTimer();
  else if (auto* stop = dynamic_cast<XCLC_StopQapMan*>(object))
    stop->OnTimer();
}

void StartWaiting(CXCLCommand* object) {
  {
    std::lock_guard<std::mutex> lock(g_LiveMutex);
    Live().insert(object);
  }
  ::SetTimer(object->GetOwnerWindow(), reinterpret_cast<UINT_PTR>(object), 500, &ManagerTimerProc);
}

void StopWaiting(CXCLCommand* object) {
  ::KillTimer(object->GetOwnerWindow(), reinterpret_cast<UINT_PTR>(object));
  std::lock_guard<std::mutex> lock(g_LiveMutex);
  Live().erase(object);
}

}  // namespace

XCLC_StartQapMan::~XCLC_StartQapMan() { StopWaiting(this); }

int XCLC_StartQapMan::Execute() {
  if (IsQapManagerRunning()) {
    NotifyDone();
    return 0;
  }
  CString local = programFolder + "\\QapMan.exe";
  CString shared, installed;
  if (ReadRegistryString(HKEY_LOCAL_MACHINE, "Software\\QV_Automation", "QuVSharedFilesPath", shared, "") ==
          ERROR_SUCCESS &&
      !shared.IsEmpty())
    installed = shared + "\\QapMan.exe";
  CString candidates[2] = {loadLocal ? local : installed, loadLocal ? installed : local};
  for (const CString& program : candidates) {
    if (program.IsEmpty() || !FileExists(program)) continue;
    CCommandLineParameterArray params;
    if (loadLocal && !FileExists(GetFolderOfPath(program) + "\\QapConfig.xml"))
      params.Add(CommandLineParameter("LoadLocal", 1));
    startedProgram = program;
    startedArguments = JoinCommandLineParameters(params);
    RunProgramAndWait(startedProgram, startedArguments, SW_SHOW, 0);
    StartWaiting(this);
    return m_ResultCode;
  }
  m_ResultCode = 1;
  m_ResultText.LoadString(IDS_MANAGER_START_FAILED);
  int code = m_ResultCode;
  NotifyDone();
  return code;
}

void XCLC_StartQapMan::OnTimer() {
  if (!IsQapManagerRunning()) return;
  StopWaiting(this);
  NotifyDone();
}

int XCLC_StartQapMan::Cancel() {
  StopWaiting(this);
  return m_ResultCode;
}

XCLC_StopQapMan::~XCLC_StopQapMan() { StopWaiting(this); }

int XCLC_StopQapMan::Execute() {
  if (!IsQapManagerRunning()) {
    NotifyDone();
    return 0;
  }
  QapCom().Deinitialize();
  PublishedWindow w;
  if (FindTopLevelWindow("QapManWndx", "QAP Manager", &w))
    RequestTopLevelWindowClose(w.pid, w.number);
  else
    KillQapManager();
  StartWaiting(this);
  return m_ResultCode;
}

void XCLC_StopQapMan::OnTimer() {
  if (IsQapManagerRunning()) return;
  StopWaiting(this);
  NotifyDone();
}

int XCLC_StopQapMan::Cancel() {
  StopWaiting(this);
  return m_ResultCode;
}
