// The run's side of the communication: what the connection family does at fixed points of a run
// (engine/run/registry.h, TXclConnectionHooks) and the service-mode test of a line.
#include <variant>

#include "compactflash/jtupdatefile.h"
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
  if (::GetFileAttributes(file) == INVALID_FILE_ATTRIBUTES) return FALSE;
  // An operating-system update file is no module file: it is known by its content, whatever its
  // name.
  return IsJTUpdateFile(file) ? FALSE : TRUE;
}
