// The run's side of the communication: what the connection family does at fixed points of a run
// (engine/run/registry.h, TXclConnectionHooks), the service-mode test of a line, and the
// parameter-text merges of ConnectionChange.
#include <variant>

#include "engine/parse/keywords.h"
#include "engine/parse/xclline.h"
#include "engine/run/engineglue.h"
#include "engine/run/ilmanager.h"
#include "engine/run/qaperrors.h"
#include "engine/run/registry.h"
#include "platform/files.h"

void CILManager::ConnectAtStart() {
  if (XclConnectionHooks().connectAtStart) XclConnectionHooks().connectAtStart(*this);
}

int CILManager::InitializeCommunication() {
  return XclConnectionHooks().initialize ? XclConnectionHooks().initialize(*this) : QAPERR_NOT_INITIALISED;
}

int CILManager::ConnectController() {
  return XclConnectionHooks().connect ? XclConnectionHooks().connect(*this) : QAPERR_NOT_INITIALISED;
}

void CILManager::DeinitializeCommunication() {
  if (XclConnectionHooks().deinitialize) XclConnectionHooks().deinitialize(*this);
}

void CILManager::WriteZeroToAccess128() {
  if (XclConnectionHooks().writeZeroToAccess128) XclConnectionHooks().writeZeroToAccess128(*this);
}

int CILManager::RequestServiceReset() {
  return XclConnectionHooks().requestServiceReset ? XclConnectionHooks().requestServiceReset(*this)
                                                  : QAPERR_NOT_INITIALISED;
}

int CILManager::RequestServiceWarmStart() {
  return XclConnectionHooks().requestServiceWarmStart ? XclConnectionHooks().requestServiceWarmStart(*this)
                                                      : QAPERR_NOT_INITIALISED;
}

void CILManager::FormatOnlineStatus(BOOL online) {
  if (XclConnectionHooks().formatOnlineStatus) XclConnectionHooks().formatOnlineStatus(*this, online);
}

BOOL CILManager::LineEntersServiceMode() {
  if (m_Keyword.CompareNoCase("Delete") == 0) return TRUE;
  if (m_Keyword.CompareNoCase("Download") != 0) return FALSE;
  TXclParseEnv env;
  TXclRecord rec;
  if (ParseXclLine(m_Line, env, rec) != XCL_PARSE_OK) return FALSE;
  const TDownloadParams* p = std::get_if<TDownloadParams>(&rec);
  if (!p) return FALSE;
  CString file = EngineResolvePath(p->file, EngineBaseDirectory());
  // An update file (".upd") is no module file.
  if (file.GetLength() >= 4 && file.Right(4).CompareNoCase(".upd") == 0) return FALSE;
  return ::GetFileAttributes(file) != INVALID_FILE_ATTRIBUTES;
}

void CILManager::SetParameterOption(CString& parameters, LPCTSTR key, LPCTSTR value) {
  CString upper = parameters;
  upper.MakeUpper();
  CString k = key ? key : "";
  k.MakeUpper();
  int at = k.IsEmpty() ? -1 : upper.Find(k);
  CString item = CString(key ? key : "") + (value ? value : "");
  if (at >= 0) {
    int end = parameters.Find(' ', at);
    if (end < 0) end = parameters.GetLength();
    parameters = parameters.Left(at) + item + parameters.Mid(end);
  } else {
    parameters += " ";
    parameters += item;
  }
}

void CILManager::MergeParameterChanges(CString& parameters, LPCTSTR changes) {
  CString change = changes ? changes : "";
  if (parameters.IsEmpty() || change.IsEmpty()) {
    parameters = change;
    return;
  }
  int i = 0, n = change.GetLength();
  while (i < n) {
    while (i < n && change[i] == ' ') ++i;
    if (i >= n) break;
    int end = change.Find(' ', i);
    if (end < 0) end = n;
    CString item = change.Mid(i, end - i);
    int eq = item.Find('=');
    // An item without "=" has no key of its own and is left out.
    if (eq >= 0) SetParameterOption(parameters, item.Left(eq + 1), item.Mid(eq + 1));
    i = end;
  }
}
