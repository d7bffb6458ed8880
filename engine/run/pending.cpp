// Work of the user-mode window that a run calls at fixed points, and the stop of a running
// operation, which its family registered.
#include "engine/parse/keywords.h"
#include "engine/run/custommodedlg.h"
#include "engine/run/ilmanager.h"
#include "engine/run/registry.h"

// The user-mode window: busy at the start of each line, ready at the end of the run (on the
// window's thread; the worker waits for it).
void CILManager::CustomModeSetBusy() {
  RunOnMain([this]() { m_Windows.SetCustomModeReady(0); });
}
void CILManager::CustomModeRunEnded() {
  RunOnMain([this]() {
    m_Windows.ShowStatusLine("");
    m_Windows.SetCustomModeReady(1);
  });
}
BOOL CILManager::CancelRunningOperation(const CString& keyword) {
  const TXclKeywordRow* row = FindXclKeyword(keyword);
  TXclCancelFn cancel = row ? FindXclCancel(row->id) : nullptr;
  return cancel ? cancel(*this) : FALSE;
}
